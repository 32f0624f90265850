// The picture shared by the picture controls. Any thread may hand in a new
// picture: it is decoded on that thread and swapped in under the slot's lock;
// only the control's own thread draws it (from its WM_PAINT).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/afxwin.h"
#include "platform/gdi/gdi.h"
#include "platform/image/image.h"

namespace orv::controls {

class PictureSlot {
 public:
  PictureSlot() = default;
  ~PictureSlot();
  PictureSlot(const PictureSlot&) = delete;
  PictureSlot& operator=(const PictureSlot&) = delete;

  // Decodes the file; false (the kept picture unchanged) when it cannot be
  // read or decoded, e.g. a snapshot that is still being written.
  bool Load(LPCWSTR path);
  // The same from an encoded image in memory.
  bool LoadBytes(const void* data, std::size_t size);
  bool HasPicture() const;
  void Clear();
  // GUI thread: the picture stretched over `rc` of `dc`; `empty` fills the
  // rectangle when there is no picture. With `keepAspect` the picture keeps
  // its own shape, centred, and `empty` fills the bars beside it.
  void Draw(HDC dc, const RECT& rc, COLORREF empty, bool keepAspect = false);

 private:
  bool Install(const void* data, std::size_t size, unsigned ticket);

  mutable std::mutex m_lock;
  std::shared_ptr<const orv::image::Image> m_image;
  unsigned m_generation = 0;
  // Loads run on two threads at once (the preview's and the window's): the
  // one begun last read the newest file, whichever decodes first.
  std::atomic<unsigned> m_loads{0};
  unsigned m_installed = 0;  // under m_lock
  // Owned by the drawing thread: the bitmap of the last picture drawn.
  HBITMAP m_cached = nullptr;
  unsigned m_cachedGeneration = 0;
  int m_cachedWidth = 0, m_cachedHeight = 0;
  // The same stretched to the size last drawn: a repaint is then a copy.
  HBITMAP m_scaled = nullptr;
  int m_scaledWidth = 0, m_scaledHeight = 0;
};

// The window shows pictures now: bound, and the application does not
// suspend the display.
bool CanShowPictures(HWND window);

// From any thread: the file into the slot and the window invalidated; false
// (the kept picture unchanged) when the window cannot show pictures now or
// the file cannot be read.
bool ShowPictureIn(HWND window, PictureSlot& slot, LPCWSTR path);
// The window's WM_PAINT: the picture, then `over` (guides), in one buffer.
void PaintPicture(CWnd* window, PictureSlot& slot, const std::function<void(CDC*, const CRect&)>& over);
// The same onto a DC given for the rectangle `rc` (an owner-draw paint).
void DrawPictureOn(CDC* target, const CRect& rc, PictureSlot& slot, const std::function<void(CDC*, const CRect&)>& over,
                   bool keepAspect = false);

// The largest rectangle of a `width` x `height` picture's shape centred in `rc`.
RECT FitInside(const RECT& rc, int width, int height);

}  // namespace orv::controls
