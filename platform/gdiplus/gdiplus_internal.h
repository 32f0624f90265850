// Shared by the GDI+ sources: an image's pixels and its cairo twin, and the
// start-up state.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdiplus/gdiplus.h"

namespace Gdiplus::detail {

bool Started();

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfaceHandle = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

inline std::uint32_t Premultiply(std::uint32_t p) {
  std::uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  auto ch = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | ch((p >> 16) & 0xFF) << 16 | ch((p >> 8) & 0xFF) << 8 | ch(p & 0xFF);
}
inline std::uint32_t Unpremultiply(std::uint32_t p) {
  std::uint32_t a = p >> 24;
  if (a == 255) return p;
  if (a == 0) return 0;
  auto ch = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return a << 24 | ch((p >> 16) & 0xFF) << 16 | ch((p >> 8) & 0xFF) << 8 | ch(p & 0xFF);
}

struct Frame {
  std::vector<std::uint32_t> argb;
  unsigned delayCs = 0;
};

struct ImageData {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat32bppARGB;
  GUID rawFormat = ImageFormatUndefined;
  std::vector<std::uint32_t> argb;  // the active frame, 0xAARRGGBB, not premultiplied
  std::vector<Frame> frames;        // all frames of a multi-frame GIF (empty otherwise)
  unsigned activeFrame = 0;
  int loopCount = -1;

  // Held while a drawing call reads or writes the pixels: a second thread
  // drawing with the same image gets ObjectBusy, as in GDI+.
  std::mutex busy;

  // Open LockBits.
  bool locked = false;
  Rect lockRect;
  UINT lockFlags = 0;
  std::vector<std::uint8_t> lockBuffer;

  std::size_t Index(int x, int y) const { return static_cast<std::size_t>(y) * width + x; }
  bool HasAlpha() const { return IsAlphaPixelFormat(format); }

  // The premultiplied cairo copy, rebuilt after a change of the pixels; null
  // when cairo cannot hold an image of this size.
  cairo_surface_t* Surface();
  void Changed() { dirty_ = true; }
  // Copies the cairo copy's pixels in the box back (after drawing into it).
  void TakeBack(int x0, int y0, int x1, int y1);

 private:
  SurfaceHandle cache_;
  bool dirty_ = true;
};

// TIFF through libtiff (gdiplus_tiff.cpp).
bool IsTiff(const std::uint8_t* p, std::size_t n);
Status DecodeTiff(const std::vector<std::uint8_t>& bytes, ImageData* d);
bool EncodeTiff(const ImageData& d, std::vector<std::uint8_t>* out);

}  // namespace Gdiplus::detail
