/*
 * Loads encoded pictures into a slot from any thread and paints them on the control's thread. Load
 * and LoadBytes take a ticket and pass the bytes to Install, which decodes them and swaps the
 * image in under the lock. Draw copies the image pointer and its generation under that lock, then
 * works without it on bitmaps that belong to the drawing thread. A changed generation is what
 * makes those bitmaps be rebuilt.
 */
#include "controls/picture_file.h"

#include <string>

#include "app/BrannochApp.h"
#include "controls/CMemDCC.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/strconv.h"

namespace orv::controls {

PictureSlot::~PictureSlot() {
  if (m_cached) ::DeleteObject(m_cached);
  if (m_scaled) ::DeleteObject(m_scaled);
}

bool PictureSlot::Load(LPCWSTR path) {
  if (!path) return false;
  // The ticket is taken before the file is read, so the order in which loads begin decides which
  // one wins, not the order in which they finish.
  const unsigned ticket = ++m_loads;
  std::string bytes;
  if (!orv::platform::ReadWholeFile(orv::platform::to_utf8(path), bytes)) return false;
  return Install(bytes.data(), bytes.size(), ticket);
}

bool PictureSlot::LoadBytes(const void* data, std::size_t size) { return Install(data, size, ++m_loads); }

bool PictureSlot::Install(const void* data, std::size_t size, unsigned ticket) {
  if (!data || size == 0) return false;
  // Decoding happens before the lock is taken, so a slow picture does not hold up a paint.
  auto image = std::make_shared<orv::image::Image>();
  if (!orv::image::Decode(data, size, image.get()) || image->Empty()) return false;
  std::lock_guard<std::mutex> hold(m_lock);
  // A load begun later already shows a newer picture.
  if (ticket < m_installed) return true;
  m_installed = ticket;
  m_image = std::move(image);
  ++m_generation;
  return true;
}

bool PictureSlot::HasPicture() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_image != nullptr;
}

void PictureSlot::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  // Clear takes a ticket as well: if load 4 is still decoding, this sets 5, and Install then drops
  // 4 because 4 < 5.
  m_installed = ++m_loads;  // a load still on its way is older
  m_image.reset();
  ++m_generation;
}

RECT FitInside(const RECT& rc, int width, int height) {
  const long w = rc.right - rc.left, h = rc.bottom - rc.top;
  if (width <= 0 || height <= 0 || w <= 0 || h <= 0) return rc;
  RECT r = rc;
  // Compares the two shapes by cross-multiplying, in 64 bits against overflow. A 100 x 100 picture
  // in a 400 x 200 rectangle gives 40000 > 20000, so the height is filled, the width becomes 200
  // and the left edge moves in by 100.
  if (static_cast<long long>(w) * height > static_cast<long long>(h) * width) {
    const long fw = static_cast<long>((static_cast<long long>(h) * width + height / 2) / height);
    r.left = rc.left + (w - fw) / 2;
    r.right = r.left + fw;
  } else {
    const long fh = static_cast<long>((static_cast<long long>(w) * height + width / 2) / width);
    r.top = rc.top + (h - fh) / 2;
    r.bottom = r.top + fh;
  }
  return r;
}

void PictureSlot::Draw(HDC dc, const RECT& whole, COLORREF empty, bool keepAspect) {
  std::shared_ptr<const orv::image::Image> image;
  unsigned generation = 0;
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // The shared pointer keeps this image alive for the conversion below even if another thread
    // replaces it meanwhile.
    image = m_image;
    generation = m_generation;
  }
  // The second condition tries the conversion again when an earlier one gave no bitmap for the
  // same generation.
  if (generation != m_cachedGeneration || (image && !m_cached)) {
    if (m_cached) ::DeleteObject(m_cached);
    m_cached = image ? orv::image::ToBitmap(*image) : nullptr;
    m_cachedWidth = image ? image->width : 0;
    m_cachedHeight = image ? image->height : 0;
    m_cachedGeneration = generation;
    if (m_scaled) ::DeleteObject(m_scaled);
    m_scaled = nullptr;
  }
  if (whole.right <= whole.left || whole.bottom <= whole.top) return;
  const RECT rc = m_cached && keepAspect ? FitInside(whole, m_cachedWidth, m_cachedHeight) : whole;
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  // The background is filled only where the picture will not cover all of `whole`, which avoids a
  // flash of the empty colour under a full picture.
  if (!m_cached || w <= 0 || h <= 0 || !::EqualRect(&rc, &whole)) {
    HBRUSH fill = ::CreateSolidBrush(empty);
    ::FillRect(dc, &whole, fill);
    ::DeleteObject(fill);
  }
  if (!m_cached || w <= 0 || h <= 0) return;
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, m_cached);
  // Stretched once per picture and size (a list repaints its thumbnails
  // often while files are added); drawn by a copy.
  if (m_scaled && (m_scaledWidth != w || m_scaledHeight != h)) {
    ::DeleteObject(m_scaled);
    m_scaled = nullptr;
  }
  if (!m_scaled) {
    m_scaled = ::CreateCompatibleBitmap(dc, w, h);
    HDC to = m_scaled ? ::CreateCompatibleDC(dc) : nullptr;
    if (to) {
      HGDIOBJ was = ::SelectObject(to, m_scaled);
      ::SetStretchBltMode(to, HALFTONE);
      ::StretchBlt(to, 0, 0, w, h, mem, 0, 0, m_cachedWidth, m_cachedHeight, SRCCOPY);
      ::SelectObject(to, was);
      ::DeleteDC(to);
      m_scaledWidth = w;
      m_scaledHeight = h;
    } else if (m_scaled) {
      ::DeleteObject(m_scaled);
      // Without a memory DC the bitmap would stay blank, so it is dropped and the picture is
      // stretched straight onto the target.
      m_scaled = nullptr;
    }
  }
  if (m_scaled) {
    ::SelectObject(mem, m_scaled);
    ::BitBlt(dc, rc.left, rc.top, w, h, mem, 0, 0, SRCCOPY);
  } else {
    ::SetStretchBltMode(dc, HALFTONE);
    ::StretchBlt(dc, rc.left, rc.top, w, h, mem, 0, 0, m_cachedWidth, m_cachedHeight, SRCCOPY);
  }
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

bool CanShowPictures(HWND window) {
  auto* app = static_cast<CBrannochApp*>(AfxGetApp());
  if (app && app->m_bSuspendDisplay) return false;
  return window && ::IsWindow(window);
}

bool ShowPictureIn(HWND window, PictureSlot& slot, LPCWSTR path) {
  if (!CanShowPictures(window) || !slot.Load(path)) return false;
  ::InvalidateRect(window, nullptr, FALSE);
  return true;
}

void PaintPicture(CWnd* window, PictureSlot& slot, const std::function<void(CDC*, const CRect&)>& over) {
  // Constructed even for an empty client area: it validates the update region, without which
  // WM_PAINT would keep coming.
  CPaintDC dc(window);
  CRect rc;
  window->GetClientRect(&rc);
  DrawPictureOn(&dc, rc, slot, over);
}

void DrawPictureOn(CDC* target, const CRect& rc, PictureSlot& slot, const std::function<void(CDC*, const CRect&)>& over,
                   bool keepAspect) {
  if (rc.IsRectEmpty()) return;
  CMemDCC mem(target, rc);
  slot.Draw(mem.m_hDC, rc, 0x000000, keepAspect);
  if (over) over(&mem, rc);
}

}  // namespace orv::controls
