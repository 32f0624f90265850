/*
 * Turns a picture file, or a GDI+ bitmap already in memory, into an OpenCV picture. For a file,
 * the bytes are read whole, copied into a global memory block, wrapped in a stream and decoded by
 * GDI+; the bitmap then goes through the same pixel copy that direct callers use. Failures before
 * that copy give an empty picture.
 */
#include "app/bitmap_to_mat.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/afx/afx_string.h"
#include "platform/ole/ole.h"
#include "platform/core/thread.h"
#include "platform/sys/fileapi.h"
#include "player/padded_picture.h"

namespace {
// Appends to `bytes`; after a read error it returns false with the blocks read so far still in
// there.
bool ReadWholeFile(const CString& path, std::vector<unsigned char>* bytes) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  unsigned char block[1024];
  DWORD got = 0;
  bool ok = true;
  while (true) {
    if (!ReadFile(file, block, sizeof block, &got, nullptr)) {
      ok = false;
      break;
    }
    // A successful read of 0 bytes marks the end: a 2500-byte file comes as 1024, 1024, 452, then
    // 0.
    if (got == 0) break;
    bytes->insert(bytes->end(), block, block + got);
  }
  CloseHandle(file);
  return ok;
}
}  // namespace

cv::Mat BitmapToMat(Gdiplus::Bitmap* bitmap) {
  if (!bitmap) return cv::Mat();
  const int width = static_cast<int>(bitmap->GetWidth()), height = static_cast<int>(bitmap->GetHeight());
  if (width <= 0 || height <= 0) return cv::Mat();
  // The picture goes on to the preview's scalers and filters: padded as
  // every picture they write into or read with vector code.
  cv::Mat picture = orv::player::padded_picture(cv::Size(width, height), CV_8UC3);
  picture.setTo(cv::Scalar::all(0));
  Gdiplus::Rect all(0, 0, width, height);
  Gdiplus::BitmapData data;
  if (bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat24bppRGB, &data) != Gdiplus::Ok) return picture;
  const auto* rows = static_cast<const unsigned char*>(data.Scan0);
  // Copied by row because GDI+ pads rows to 4 bytes: 5 pixels are 15 bytes, but the stride is 16.
  for (int y = 0; y < height; ++y)
    std::memcpy(picture.ptr(y), rows + static_cast<std::ptrdiff_t>(y) * data.Stride, static_cast<size_t>(width) * 3);
  bitmap->UnlockBits(&data);
  return picture;
}

cv::Mat PictureFileToMat(const CString& path) {
  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path, &bytes) || bytes.empty()) return cv::Mat();
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block) return cv::Mat();
  if (void* dst = ::GlobalLock(block)) {
    std::memcpy(dst, bytes.data(), bytes.size());
    ::GlobalUnlock(block);
  }
  IStream* stream = nullptr;
  // TRUE hands the block to the stream, whose release frees it; only on failure is it freed here.
  if (::CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK) {
    ::GlobalFree(block);
    return cv::Mat();
  }
  // A token of its own: GDI+ stays up for the decode whoever else holds one.
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  const bool started = Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
  cv::Mat picture;
  {
    // The inner scope destroys the bitmap before its stream is released and GDI+ shut down.
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream, FALSE));
    if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok) picture = BitmapToMat(bitmap.get());
  }
  stream->Release();
  if (started) Gdiplus::GdiplusShutdown(token);
  return picture;
}
