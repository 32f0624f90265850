// Global memory blocks. Fixed blocks are keyed by their address, moveable
// ones by a handle value that can never be an address (4 mod 16, while our
// block addresses are 16-aligned).
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/ole/ole.h"
#include "platform/ole/ole_internal.h"

namespace {

// Keeps global blocks in one map from handle to record, guarded by one mutex. A call takes the
// mutex, looks the handle up through Find and works on the record in place, so a record pointer
// must not be used after the lock is dropped. Data comes from Allocate and goes back through
// std::free. Failures set the last error beside the return value. The live-object counter behind
// LiveToken is defined here too.
struct Block {
  std::uint8_t* data = nullptr;
  SIZE_T size = 0;
  bool moveable = false;
  unsigned locks = 0;
};

struct Table {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, Block> blocks;
  std::uintptr_t next = 1;
};
// Built on first use, so a call made while another source file's statics are being initialised
// finds the table ready.
Table& T() {
  static Table t;
  return t;
}

std::uintptr_t Key(HGLOBAL h) { return reinterpret_cast<std::uintptr_t>(h); }

// The block of a handle (table lock held), or null with ERROR_INVALID_HANDLE.
Block* Find(Table& t, HGLOBAL h) {
  auto it = t.blocks.find(Key(h));
  if (it != t.blocks.end()) return &it->second;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// A request for 17 bytes gets 32. Zeroing covers the rounded length, not just the bytes asked for.
std::uint8_t* Allocate(SIZE_T bytes, bool zero) {
  // At least 16 bytes so every block, even an empty one, has its own address.
  std::size_t n = (std::max<SIZE_T>(bytes, 1) + 15) / 16 * 16;
  void* p = std::aligned_alloc(16, n);
  if (p && zero) std::memset(p, 0, n);
  return static_cast<std::uint8_t*>(p);
}

}  // namespace

namespace orv::ole::detail {
std::atomic<std::size_t>& LiveObjects() {
  static std::atomic<std::size_t> n{0};
  return n;
}
}  // namespace orv::ole::detail

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  // The cap of 1 TiB also keeps the rounding in Allocate from wrapping for sizes near the top of
  // SIZE_T.
  std::uint8_t* p = bytes > (SIZE_T{1} << 40) ? nullptr : Allocate(bytes, flags & GMEM_ZEROINIT);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block b{p, bytes, (flags & GMEM_MOVEABLE) != 0, 0};
  // Moveable handles run 0x14, 0x24, 0x34 and so on: the counter sits above the low four bits,
  // which stay 4.
  std::uintptr_t key = b.moveable ? (t.next++ << 4 | 4) : reinterpret_cast<std::uintptr_t>(p);
  t.blocks.emplace(key, b);
  return reinterpret_cast<HGLOBAL>(key);
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* found = Find(t, mem);
  if (!found) return nullptr;
  Block& b = *found;
  // The spare room is not remembered, so growing again takes a new allocation even back to the old
  // size. A locked block may shrink too, since its address stays the same.
  if (bytes <= b.size) {  // shrinking stays in place
    b.size = bytes;
    return mem;
  }
  bool mayMove = b.moveable ? b.locks == 0 : (flags & GMEM_MOVEABLE) != 0;
  if (!mayMove) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::uint8_t* p = bytes > (SIZE_T{1} << 40) ? nullptr : Allocate(bytes, false);
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(p, b.data, b.size);
  if (flags & GMEM_ZEROINIT) std::memset(p + b.size, 0, bytes - b.size);
  std::free(b.data);
  // A separate copy, because the erase below destroys the record that b refers to.
  Block moved{p, bytes, b.moveable, b.locks};
  if (moved.moveable) {
    b = moved;
    return mem;
  }
  t.blocks.erase(Key(mem));
  t.blocks.emplace(reinterpret_cast<std::uintptr_t>(p), moved);
  return reinterpret_cast<HGLOBAL>(p);
}

LPVOID GlobalLock(HGLOBAL mem) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* found = Find(t, mem);
  if (!found) return nullptr;
  Block& b = *found;
  if (!b.moveable) return b.data;
  if (b.size == 0) return nullptr;
  // Stops at 255, the most that the low byte of GlobalFlags can report.
  if (b.locks < GMEM_LOCKCOUNT) ++b.locks;
  return b.data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* found = Find(t, mem);
  if (!found) return FALSE;
  Block& b = *found;
  // A fixed block ends here as well, since GlobalLock does not count its locks.
  if (b.locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b.locks == 0) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  return TRUE;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  if (!mem) return nullptr;
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* b = Find(t, mem);
  if (!b) return mem;
  // Freed and erased under one lock: another thread may be given this address at once, but it
  // cannot register it until the old entry is gone.
  std::free(b->data);
  t.blocks.erase(Key(mem));
  return nullptr;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  // An empty block and a bad handle both give 0; the bad handle also sets the last error.
  Block* b = Find(t, mem);
  return b ? b->size : 0;
}

UINT GlobalFlags(HGLOBAL mem) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  Block* b = Find(t, mem);
  return b ? b->locks & GMEM_LOCKCOUNT : GMEM_INVALID_HANDLE;
}

HGLOBAL GlobalHandle(LPCVOID address) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Scans the whole table and matches the start of a block, not an address inside it.
  for (const auto& [key, b] : t.blocks)
    if (b.data == address) return reinterpret_cast<HGLOBAL>(key);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

namespace orv::ole {
std::size_t LiveGlobalCount() {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.blocks.size();
}
std::size_t LiveObjectCount() { return detail::LiveObjects().load(); }
}  // namespace orv::ole
