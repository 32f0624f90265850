// Slot + generation handle table (internal to the platform layer, but kept as
// a reusable template: later GDI objects, timers... can use it too).
//
// A handle value is a pointer-sized integer:
//
//   bits  0..27  slot index + 1   (never 0, so a valid handle is never null)
//   bits 28..31  table tag        (window = 1, kernel object = 2, ...)
//   bits 32..63  slot generation  (starts at 1, bumped whenever the slot is freed)
//
// Freeing a slot bumps its generation, so every handle that referred to the
// old occupant stops resolving, even after the slot is reused. The tag keeps
// a handle of one table from resolving in another (an HWND passed where a
// HANDLE is expected). All-ones values (INVALID_HANDLE_VALUE, (HWND)-1) have
// tag 0xF and never resolve.
//
// Not thread-safe: callers hold the lock that guards the table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orv::platform::detail {

// A handle as the integer the tables key on.
inline std::uintptr_t handle_value(const void* h) { return reinterpret_cast<std::uintptr_t>(h); }

template <class T, unsigned Tag>
class HandleTable {
  static_assert(sizeof(std::uintptr_t) >= 8, "handle encoding needs 64-bit pointers");
  static_assert(Tag > 0 && Tag < 0xF, "tag must fit in 4 bits and not be 0 or 0xF");

 public:
  static constexpr std::uintptr_t kIndexMask = (std::uintptr_t{1} << 28) - 1;

  // Stores obj and returns its handle value, or 0 when the table is full.
  std::uintptr_t Insert(std::shared_ptr<T> obj) {
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= kIndexMask) return 0;
      index = static_cast<std::uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    Slot& s = slots_[index];
    s.obj = std::move(obj);
    ++live_;
    return Encode(index, s.gen);
  }

  // The object behind a handle value, or null for a stale/foreign/garbage value.
  T* Find(std::uintptr_t h) const {
    const Slot* s = Resolve(h);
    return s ? s->obj.get() : nullptr;
  }
  std::shared_ptr<T> Get(std::uintptr_t h) const {
    const Slot* s = Resolve(h);
    return s ? s->obj : nullptr;
  }

  // Frees the slot; returns the object it held (null if the handle was stale).
  std::shared_ptr<T> Remove(std::uintptr_t h) {
    Slot* s = const_cast<Slot*>(Resolve(h));
    if (!s) return nullptr;
    std::shared_ptr<T> obj = std::move(s->obj);
    s->obj.reset();
    if (++s->gen == 0) s->gen = 1;
    free_.push_back(static_cast<std::uint32_t>(DecodeIndex(h)));
    --live_;
    return obj;
  }

  // Calls f(handleValue, const std::shared_ptr<T>&) for every live entry.
  // f must not modify the table; collect handles first to remove them.
  template <class F>
  void ForEach(F&& f) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].obj) f(Encode(static_cast<std::uint32_t>(i), slots_[i].gen), slots_[i].obj);
    }
  }

  std::size_t Size() const { return live_; }

 private:
  struct Slot {
    std::uint32_t gen = 1;
    std::shared_ptr<T> obj;
  };

  static std::uintptr_t Encode(std::uint32_t index, std::uint32_t gen) {
    return (static_cast<std::uintptr_t>(gen) << 32) | (static_cast<std::uintptr_t>(Tag) << 28) |
           (static_cast<std::uintptr_t>(index) + 1);
  }
  static std::uintptr_t DecodeIndex(std::uintptr_t h) { return (h & kIndexMask) - 1; }

  const Slot* Resolve(std::uintptr_t h) const {
    if (((h >> 28) & 0xF) != Tag) return nullptr;
    if ((h & kIndexMask) == 0) return nullptr;
    std::uintptr_t index = DecodeIndex(h);
    if (index >= slots_.size()) return nullptr;
    const Slot& s = slots_[index];
    if (!s.obj || s.gen != static_cast<std::uint32_t>(h >> 32)) return nullptr;
    return &s;
  }

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t live_ = 0;
};

}  // namespace orv::platform::detail
