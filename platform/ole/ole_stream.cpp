// IStream over a global memory block. Clones share the block (and its size)
// and keep their own position; the block is freed with the last of them
// when the stream was made with delete-on-release.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/ole/ole.h"
#include "platform/ole/ole_internal.h"

// Reads and writes a global memory block through IStream, going straight to the block with no
// buffer between. Each stream holds a shared pointer to a SharedBlock and a position of its own.
// The SharedBlock's mutex makes a size check, a resize and a copy one step among the streams on
// that block. Data is reached through a BlockLock that lasts for one copy, and a resize has to
// come before it, because a locked moveable block cannot grow.
const IID IID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_ISequentialStream{0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
const IID IID_IStream{0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// The destructor runs when the last stream drops its shared pointer, so no stream has to know
// whether it is the last one.
struct SharedBlock {
  std::mutex mutex;
  HGLOBAL mem = nullptr;
  bool deleteOnRelease = false;
  ~SharedBlock() {
    if (deleteOnRelease) GlobalFree(mem);
  }
};

// Pointer and size of a locked block for the scope.
class BlockLock {
 public:
  explicit BlockLock(HGLOBAL mem) : mem_(mem), data_(static_cast<std::uint8_t*>(GlobalLock(mem))) {}
  ~BlockLock() {
    // A null address means no lock was taken, as with an empty moveable block, so there is none to
    // give back.
    if (data_) GlobalUnlock(mem_);
  }
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
  std::uint8_t* data() const { return data_; }

 private:
  HGLOBAL mem_;
  std::uint8_t* data_;
};

class HGlobalStream final : public orv::ole::detail::ComObject<IStream> {
 public:
  explicit HGlobalStream(std::shared_ptr<SharedBlock> block, ULONGLONG pos = 0)
      : ComObject({&IID_IUnknown, &IID_ISequentialStream, &IID_IStream}), block_(std::move(block)), pos_(pos) {}

  HRESULT Read(void* buffer, ULONG bytes, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && bytes) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(block_->mutex);
    SIZE_T size = GlobalSize(block_->mem);
    // With 10 bytes in the block and the position at 8, a request for 5 gives 2. The position can
    // lie past the end after a Seek or a shrink, and the first test keeps the subtraction from
    // wrapping.
    ULONG n = pos_ >= size ? 0 : static_cast<ULONG>(std::min<ULONGLONG>(bytes, size - pos_));
    // Reading nothing at the end is a success. The block is not locked then, since an empty
    // moveable block locks to null and would look like a fault.
    if (n) {
      BlockLock data(block_->mem);
      if (!data.data()) return STG_E_READFAULT;
      std::memcpy(buffer, data.data() + pos_, n);
      pos_ += n;
    }
    if (read) *read = n;
    return S_OK;
  }

  HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && bytes) return STG_E_INVALIDPOINTER;
    if (!bytes) return S_OK;
    std::lock_guard<std::mutex> lock(block_->mutex);
    ULONGLONG end = pos_ + bytes;
    // Grown before the BlockLock below is taken. A lock held elsewhere on a moveable block makes
    // the growth fail, and the position then stays where it was.
    if (end > GlobalSize(block_->mem)) {
      HRESULT hr = Resize(end);
      if (FAILED(hr)) return hr;
    }
    BlockLock data(block_->mem);
    if (!data.data()) return STG_E_MEDIUMFULL;
    // When the position was past the end, the gap reads as zeros: with 4 bytes in the block and 3
    // written at 10, the size becomes 13 and bytes 4 to 9 are zero.
    std::memcpy(data.data() + pos_, buffer, bytes);
    pos_ = end;
    if (written) *written = bytes;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    std::lock_guard<std::mutex> lock(block_->mutex);
    long long base;
    switch (origin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<long long>(pos_);
        break;
      case STREAM_SEEK_END:
        base = static_cast<long long>(GlobalSize(block_->mem));
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    long long to = base + move.QuadPart;
    // A position before the start is refused and pos_ is kept. One past the end is accepted
    // without growing the block; that waits for a Write.
    if (to < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<ULONGLONG>(to);
    if (newPosition) newPosition->QuadPart = pos_;
    return S_OK;
  }

  // The position is left alone, so after a shrink it may lie past the end, where Read gives 0
  // bytes.
  HRESULT SetSize(ULARGE_INTEGER newSize) override {
    std::lock_guard<std::mutex> lock(block_->mutex);
    return Resize(newSize.QuadPart);
  }

  HRESULT CopyTo(IStream* target, ULARGE_INTEGER bytes, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (!target) return STG_E_INVALIDPOINTER;
    ULONGLONG left = bytes.QuadPart, in = 0, out = 0;
    std::uint8_t chunk[4096];
    HRESULT hr = S_OK;
    // The mutex is not held across the loop: Read takes it, and so does Write when the target is a
    // clone on the same block, which would deadlock. A copy of 10000 bytes goes as 4096, 4096 and
    // 1808.
    while (left > 0) {
      ULONG got = 0;
      hr = Read(chunk, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof chunk)), &got);
      if (FAILED(hr) || got == 0) break;
      in += got;
      ULONG put = 0;
      hr = target->Write(chunk, got, &put);
      out += put;
      if (FAILED(hr)) break;
      left -= got;
    }
    if (read) read->QuadPart = in;
    if (written) written->QuadPart = out;
    return FAILED(hr) ? hr : S_OK;
  }

  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    if (flags > STATFLAG_NONAME) return STG_E_INVALIDFLAG;
    std::lock_guard<std::mutex> lock(block_->mutex);
    // Leaves pwcsName null whichever flag was given, so the caller has no name to free.
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = GlobalSize(block_->mem);
    stat->grfMode = STGM_READWRITE;
    return S_OK;
  }

  // The clone starts at this stream's position and moves on its own from there. Its first
  // reference belongs to the caller.
  HRESULT Clone(IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(block_->mutex);
    *stream = new HGlobalStream(block_, pos_);
    return S_OK;
  }

  // Read without the mutex: the handle is set before the first stream exists, and Resize keeps it
  // the same.
  HGLOBAL Memory() const { return block_->mem; }

 private:
  ~HGlobalStream() override = default;

  // Block mutex held.
  HRESULT Resize(ULONGLONG size) {
    // Caps the block at 4 GiB less one byte; a larger size is refused before the block is touched.
    if (size > 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
    SIZE_T old = GlobalSize(block_->mem);
    if (size == old) return S_OK;
    // GMEM_MOVEABLE is left out so a fixed block (whose handle would change)
    // is not moved.
    HGLOBAL h = GlobalReAlloc(block_->mem, static_cast<SIZE_T>(size), GMEM_ZEROINIT);
    return h ? S_OK : STG_E_MEDIUMFULL;
  }

  std::shared_ptr<SharedBlock> block_;
  ULONGLONG pos_ = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL mem, BOOL deleteOnRelease, LPSTREAM* stream) {
  if (!stream) return E_INVALIDARG;
  *stream = nullptr;
  // The caller keeps its block on this error. The flag 0x8000 lies outside the lock count's low
  // byte, so a locked block is not mistaken for a bad handle.
  if (mem && (GlobalFlags(mem) & GMEM_INVALID_HANDLE)) return E_INVALIDARG;
  auto block = std::make_shared<SharedBlock>();
  // If deleteOnRelease is FALSE, the new block outlives its streams, and the caller has to fetch
  // it with GetHGlobalFromStream and free it.
  if (!mem) {
    mem = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (!mem) return E_OUTOFMEMORY;
  }
  block->mem = mem;
  block->deleteOnRelease = deleteOnRelease != FALSE;
  *stream = new HGlobalStream(std::move(block));
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* mem) {
  if (!mem) return E_INVALIDARG;
  *mem = nullptr;
  // The cast gives null for a null stream and for an IStream of another class, so both end as
  // E_INVALIDARG. The handle returned is still the stream's to free when it was made with
  // deleteOnRelease.
  auto* s = dynamic_cast<HGlobalStream*>(stream);
  if (!s) return E_INVALIDARG;
  *mem = s->Memory();
  return S_OK;
}
