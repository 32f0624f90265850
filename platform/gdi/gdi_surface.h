// The hook between GDI and the window half: 32-bit surfaces and DCs that
// draw into them. Not for window code; the window half (GetDC, BeginPaint,
// the backend) and the image codecs use it.
//
// The surface rule:
//  * A Surface's pixels and size are guarded by its `mutex`. Every GDI call
//    that reads or writes pixels locks the surfaces it touches (both, in a
//    deadlock-free order, for a blit between two surfaces) for the duration
//    of that one call, never longer.
//  * Anyone else touching the pixels (the backend composing the screen,
//    a PNG encoder, Resize) locks `mutex` too. Hold it only for short copies.
//  * GDI takes no other lock while holding a surface mutex except its own
//    internal leaf locks, and never CoreMutex(); so the window half may call
//    these functions with CoreMutex() held, but must not take CoreMutex()
//    while holding a surface mutex.
//  * GDI writes 0 into the alpha byte (as on a 32-bit DIB); whoever shows
//    or saves a window's pixels treats them as opaque (orv::image::SaveSurface
//    does).
//  * A DC keeps its surface alive (shared ownership), so a window may be
//    destroyed while another thread still draws through a DC of it: the
//    drawing goes into a surface no one shows.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace orv::gdi {

struct Surface {
  // Owned pixels, zero-filled (black, alpha 0).
  Surface(int width, int height);
  // Borrowed pixels: `row0` is the top row, `strideBytes` the distance to
  // the next row down (negative for bottom-up memory). The memory must
  // outlive the surface.
  Surface(void* row0, int width, int height, std::ptrdiff_t strideBytes);
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  std::uint32_t* Row(int y) { return reinterpret_cast<std::uint32_t*>(row0_ + y * stride_); }
  const std::uint32_t* Row(int y) const {
    return reinterpret_cast<const std::uint32_t*>(row0_ + y * stride_);
  }
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::ptrdiff_t Stride() const { return stride_; }
  bool Owned() const { return !borrowed_; }

  // Owned surfaces only (lock held): new size, the overlapping top-left
  // pixels kept, new pixels zero. FALSE for a borrowed surface.
  bool Resize(int width, int height);

  std::mutex mutex;
  // Monochrome bitmaps: every pixel is 0x000000 or 0xFFFFFF.
  bool mono = false;

 private:
  int width_ = 0;
  int height_ = 0;
  std::ptrdiff_t stride_ = 0;
  std::uint8_t* row0_ = nullptr;
  bool borrowed_ = false;
  std::vector<std::uint32_t> pixels_;
};
using SurfacePtr = std::shared_ptr<Surface>;

// A DC drawing into `surface`: logical (0, 0) of the DC (before any
// SetViewportOrgEx) is pixel `origin` of the surface, and drawing is limited
// to `clip` (a region in DC coordinates, i.e. relative to origin; copied;
// null = the whole surface). Returns a window-kind DC (OBJ_DC): SelectObject
// of a bitmap fails on it. `screenOrigin` is what GetDCOrgEx reports.
HDC CreateSurfaceDC(SurfacePtr surface, POINT origin, HRGN clip, POINT screenOrigin = {0, 0});
// Replaces origin and clip of such a DC (e.g. the window moved while a DC
// was held); safe from any thread.
BOOL SetSurfaceDCArea(HDC dc, POINT origin, HRGN clip);
// Deletes a DC made by CreateSurfaceDC (DeleteDC does the same).
void ReleaseSurfaceDC(HDC dc);

// The surface behind a DC (its bitmap for a memory DC) and behind a bitmap.
SurfacePtr SurfaceOfDC(HDC dc);
SurfacePtr SurfaceOfBitmap(HBITMAP bitmap);
// A bitmap sharing an existing surface (e.g. to blit a window's pixels
// through a memory DC).
HBITMAP CreateBitmapOnSurface(SurfacePtr surface);

// Regions to and from rectangle lists (rectangles may overlap on input;
// output is sorted, non-overlapping bands).
HRGN CreateRgnFromRects(const RECT* rects, std::size_t count);
std::vector<RECT> RegionRects(HRGN rgn);

// The font family and file a font resolves to (after the face mapping and
// fontconfig), e.g. "Liberation Sans" for "Arial". Empty for a bad handle.
std::string FontFamilyOf(HFONT font);
std::string FontFileOf(HFONT font);

}  // namespace orv::gdi
