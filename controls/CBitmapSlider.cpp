/*
 * Turns mouse and key input into a position and paints that position from bitmaps. Input handlers
 * change m_nPos, ask for a repaint, post the new value to the parent and hand it to ApplyIdTable,
 * which writes it into the application object according to the control id. OnPaint and the mouse
 * code share one geometry, ValueToPixel and PixelToValue, which depends on the sizes the bitmap
 * setters record and on the margins. A press opens a drag by taking the capture, and EndDrag
 * closes it. The bitmaps go with the window in OnDestroy while range, position and margins stay,
 * so a slider bound to a new window needs its bitmaps loaded again.
 */
#include "controls/CBitmapSlider.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "app/BrannochApp.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CBitmapSlider, CWnd)

BEGIN_MESSAGE_MAP(CBitmapSlider, CWnd)
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_WM_GETDLGCODE()
  ON_WM_KEYDOWN()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

CSize BitmapSize(const CBitmap& bitmap) {
  BITMAP info{};
  // info starts zeroed, so a bitmap that fills nothing in measures 0 by 0.
  bitmap.GetBitmap(&info);
  return CSize(info.bmWidth, info.bmHeight);
}

// The transparent colour: given, or the pixel at (x, y) of the bitmap.
COLORREF KeyColour(CBitmap& bitmap, COLORREF given, int x, int y) {
  // RGB() leaves the top byte zero, so this marker cannot clash with a real colour and black can
  // still be given as the key.
  if (given != 0xFF000000) return given;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(&bitmap);
  COLORREF c = dc.GetPixel(x, y);
  // A bitmap can be selected into one memory DC at a time, so it is released here for the later
  // paints.
  dc.SelectObject(old);
  return c;
}

// The player threads read these fields while the GUI thread writes them.
template <typename T>
void Store(T& field, T value) {
  // Relaxed order makes each value arrive whole but promises nothing about the order in which
  // another thread sees two different fields change.
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// Copies w by h pixels at their own size, starting at (sx, sy) in the bitmap. With masked set,
// pixels of the key colour are left out and the destination shows through.
void Draw(CDC& dst, int x, int y, int w, int h, CBitmap& bitmap, int sx, int sy, BOOL masked, COLORREF key) {
  CDC src;
  src.CreateCompatibleDC(&dst);
  CBitmap* old = src.SelectObject(&bitmap);
  if (masked)
    dst.TransparentBlt(x, y, w, h, &src, sx, sy, w, h, key);
  else
    dst.BitBlt(x, y, w, h, &src, sx, sy, SRCCOPY);
  src.SelectObject(old);
}

// The bitmap's columns spread over w display columns from x (source column
// sx of a bitmap `total` wide shown `shown` wide).
void DrawStretched(CDC& dst, int x, int y, int w, int h, CBitmap& bitmap, int sx, int total, int shown, BOOL masked,
                   COLORREF key) {
  // Leaves out an empty part, such as the active side when the thumb centre is at 0, and keeps
  // shown from dividing by zero.
  if (w <= 0 || shown <= 0) return;
  CDC src;
  src.CreateCompatibleDC(&dst);
  CBitmap* old = src.SelectObject(&bitmap);
  // A bitmap 300 wide shown 600 wide maps display column 200 to source column 100. The product is
  // taken in 64 bits so that wide values cannot overflow.
  const int from = static_cast<int>(static_cast<long long>(sx) * total / shown);
  // One display column of that example would round down to 0 source columns, so at least one is
  // taken.
  const int width = std::max(1, static_cast<int>(static_cast<long long>(w) * total / shown));
  if (masked)
    dst.TransparentBlt(x, y, w, h, &src, from, 0, width, h, key);
  else
    dst.StretchBlt(x, y, w, h, &src, from, 0, width, h, SRCCOPY);
  src.SelectObject(old);
}

}  // namespace

// Needs a loaded channel, because the stretch is measured against the channel bitmap's width. When
// the two widths are equal the stretch is off and OnPaint copies the bitmap directly.
void CBitmapSlider::FitWidth(int width) {
  if (m_bVertical || width <= 0 || !m_bChannel) return;
  m_nWidth = width;
  m_bStretchChannel = width != m_nChannelBitmapWidth;
  if (m_hWnd) {
    SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(&m_rect);
  } else {
    m_rect = CRect(0, 0, m_nWidth, m_nHeight);
  }
  Repaint();
}

BOOL CBitmapSlider::SetChannelBitmaps(UINT channelId, UINT activeId, BOOL transparent, COLORREF transparentColor,
                                      int x, int y) {
  m_bmChannel.DeleteObject();
  m_bmChannelActive.DeleteObject();
  // The flag stays false until everything has loaded, so a failed load leaves a slider without a
  // channel. Id 0 removes the channel and counts as success.
  m_bChannel = FALSE;
  if (channelId == 0) return TRUE;
  if (!m_bmChannel.LoadBitmap(channelId)) return FALSE;
  if (activeId != 0 && !m_bmChannelActive.LoadBitmap(activeId)) {
    m_bmChannel.DeleteObject();
    return FALSE;
  }
  m_bChannelActive = activeId != 0;
  // The key is taken from the plain channel and serves the active one as well, so both bitmaps
  // must use the same transparent colour.
  m_crChannelKey = KeyColour(m_bmChannel, transparentColor, x, y);
  CSize size = BitmapSize(m_bmChannel);
  m_nChannelBitmapWidth = size.cx;
  m_nWidth = size.cx;
  m_bStretchChannel = FALSE;
  m_nHeight = size.cy;
  // A bitmap 400 wide in a window 250 wide gives a width of 250, while m_nChannelBitmapWidth stays
  // 400; OnPaint sees from that difference that the track is cut. A narrower bitmap still shrinks
  // the window to itself.
  if (m_bKeepWidth && m_hWnd && !m_bVertical) {
    CRect own;
    GetClientRect(&own);
    if (own.Width() > 0) m_nWidth = std::min(m_nWidth, own.Width());
  }
  if (m_hWnd) {
    SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(&m_rect);
  } else {
    m_rect = CRect(0, 0, m_nWidth, m_nHeight);
  }
  m_bTransparentChannel = transparent;
  m_bChannel = TRUE;
  return TRUE;
}

BOOL CBitmapSlider::SetThumbBitmaps(UINT thumbId, UINT activeId, BOOL transparent, COLORREF transparentColor, int x,
                                    int y) {
  m_bmThumb.DeleteObject();
  m_bmThumbActive.DeleteObject();
  // The saved background has the size of the old thumb, so it is dropped here and made again by
  // OnPaint. A position of -1 means that nothing is saved.
  m_bmThumbBg.DeleteObject();
  m_nThumbBgX = m_nThumbBgY = -1;
  m_bThumb = FALSE;
  if (thumbId == 0) return TRUE;
  if (!m_bmThumb.LoadBitmap(thumbId)) return FALSE;
  if (activeId != 0 && !m_bmThumbActive.LoadBitmap(activeId)) {
    m_bmThumb.DeleteObject();
    return FALSE;
  }
  m_bThumbActive = activeId != 0;
  m_crThumbKey = KeyColour(m_bmThumb, transparentColor, x, y);
  CSize size = BitmapSize(m_bmThumb);
  m_nThumbWidth = size.cx;
  m_nThumbHeight = size.cy;
  // Without a channel no bitmap sets the slider's size, so the travel is measured on the client
  // area of the window.
  if (!m_bChannel && m_hWnd) {
    GetClientRect(&m_rect);
    m_nWidth = m_rect.Width();
    m_nHeight = m_rect.Height();
  }
  m_bTransparentThumb = transparent;
  m_bThumb = TRUE;
  return TRUE;
}

void CBitmapSlider::Repaint() {
  if (m_hWnd) Invalidate(FALSE);
}

void CBitmapSlider::SetRange(int min, int max, BOOL redraw) {
  m_nMin = min;
  m_nMax = max;
  // The position follows the range: 80 becomes 50 when the maximum drops to 50. If min is above
  // max the result is min, as the minimum is applied last.
  m_nPos = std::max(std::min(m_nPos, m_nMax), m_nMin);
  if (redraw) Repaint();
}

// Neither posts to the parent nor calls ApplyIdTable, so code can move the slider without it
// counting as user input. The seek sliders rely on this to set one another.
void CBitmapSlider::SetPos(int pos) {
  m_nPos = std::max(std::min(pos, m_nMax), m_nMin);
  Repaint();
}

int CBitmapSlider::SetPageSize(int page) {
  int old = m_nPage;
  m_nPage = page;
  return old;
}

// Margins change the travel but ask for no repaint; the new geometry shows with the next one.
void CBitmapSlider::SetMargins(int left, int top, int right, int bottom) {
  m_nMarginLeft = left;
  m_nMarginTop = top;
  m_nMarginRight = right;
  m_nMarginBottom = bottom;
}

void CBitmapSlider::EnableFocusRect(BOOL enable, BOOL redraw) {
  m_bDrawFocusRect = enable;
  if (redraw) Repaint();
}

void CBitmapSlider::SetEnabled(BOOL enable) {
  m_bEnable = enable;
  // A drag under way has to end here, because OnLButtonUp returns at once on a disabled slider and
  // the capture would stay held.
  if (!enable && m_bLButtonDown) EndDrag();
  Repaint();
}

void CBitmapSlider::EndDrag() {
  m_bLButtonDown = FALSE;
  // The capture is released only if this window holds it, so another window's capture is left
  // alone.
  if (m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
}

// Pixels the thumb can move: a width of 220 with margins of 10 and a thumb of 20 leaves 180. The
// result can be zero or negative, which both conversions check before dividing.
int CBitmapSlider::TravelLength() const {
  return m_bVertical ? m_nHeight - m_nMarginBottom - m_nMarginTop - m_nThumbHeight
                     : m_nWidth - m_nMarginRight - m_nMarginLeft - m_nThumbWidth;
}

int CBitmapSlider::ValueToPixel(int value) const {
  int travel = TravelLength();
  if (m_nMax <= m_nMin || travel <= 0) return TravelStart() + HalfThumb();
  // With that travel of 180 and a range of 0 to 100, value 50 moves the thumb by 90, so its centre
  // is at 10 + 90 + 10 = 110.
  double t = static_cast<double>(value - m_nMin) / (m_nMax - m_nMin) * travel;
  return TravelStart() + static_cast<int>(t) + HalfThumb();
}

int CBitmapSlider::PixelToValue(int pixel) const {
  int travel = TravelLength();
  if (m_nMax <= m_nMin || travel <= 0) return m_nMin;
  double v = m_nMin + static_cast<double>(pixel - HalfThumb() - TravelStart()) / travel * (m_nMax - m_nMin);
  // The fraction is cut off, so a round trip can lose one: value 1 stands at pixel 21, and pixel
  // 21 gives 0.55, which becomes 0. OnMouseMove therefore compares pixels before it converts.
  return static_cast<int>(v);
}

void CBitmapSlider::OnPaint() {
  CPaintDC paint(this);
  // The paint DC is made before this return, so an empty slider still validates its area and is
  // not asked to paint again and again.
  if (m_rect.IsRectEmpty() || !paint.GetSafeHdc()) return;
  CDC mem;
  mem.CreateCompatibleDC(&paint);
  CBitmap buffer;
  // Made to match the screen DC; a new memory DC holds a one-bit bitmap, and a buffer made to
  // match that would be monochrome.
  buffer.CreateCompatibleBitmap(&paint, m_rect.Width(), m_rect.Height());
  CBitmap* oldBuffer = mem.SelectObject(&buffer);
  if (m_bTransparentChannel || !m_bChannel)
    mem.BitBlt(0, 0, m_rect.Width(), m_rect.Height(), &paint, 0, 0, SRCCOPY);
  m_bFocusRect = FALSE;

  int centre = ValueToPixel(m_nPos);
  if (m_bChannel && m_bStretchChannel && !m_bVertical) {
    // The active bitmap covers the columns before the thumb centre and the plain one those after
    // it. Both use the same scale, so the pictures meet at the centre.
    const bool split = m_bChannelActive;
    DrawStretched(mem, 0, 0, split ? centre : m_nWidth, m_nHeight, split ? m_bmChannelActive : m_bmChannel, 0,
                  m_nChannelBitmapWidth, m_nWidth, m_bTransparentChannel, m_crChannelKey);
    if (split)
      DrawStretched(mem, centre, 0, m_nWidth - centre, m_nHeight, m_bmChannel, centre, m_nChannelBitmapWidth, m_nWidth,
                    m_bTransparentChannel, m_crChannelKey);
  } else if (m_bChannel) {
    if (m_bChannelActive) {
      if (m_bVertical) {
        Draw(mem, 0, centre, m_nWidth, m_nHeight - centre, m_bmChannel, 0, centre, m_bTransparentChannel,
             m_crChannelKey);
        Draw(mem, 0, 0, m_nWidth, centre, m_bmChannelActive, 0, 0, m_bTransparentChannel, m_crChannelKey);
      } else {
        Draw(mem, centre, 0, m_nWidth - centre, m_nHeight, m_bmChannel, centre, 0, m_bTransparentChannel,
             m_crChannelKey);
        Draw(mem, 0, 0, centre, m_nHeight, m_bmChannelActive, 0, 0, m_bTransparentChannel, m_crChannelKey);
      }
    } else {
      Draw(mem, 0, 0, m_nWidth, m_nHeight, m_bmChannel, 0, 0, m_bTransparentChannel, m_crChannelKey);
    }
    // A cut track ends as the bitmap does (its rounded end).
    const int tail = std::min(m_nHeight, m_nWidth);
    if (!m_bVertical && m_nWidth < m_nChannelBitmapWidth && tail > 0) {
      // For a bitmap 400 wide cut to 250 and 20 high, source columns 380 to 399 go to 230 to 249.
      // They come from the active bitmap once the centre reaches 230.
      const bool active = m_bChannelActive && centre >= m_nWidth - tail;
      Draw(mem, m_nWidth - tail, 0, tail, m_nHeight, active ? m_bmChannelActive : m_bmChannel,
           m_nChannelBitmapWidth - tail, 0, m_bTransparentChannel, m_crChannelKey);
    }
  }
  // Here the buffer began as a copy of the screen, old thumb included, so the pixels saved under
  // that thumb are put back before the new place is saved.
  if (m_nThumbBgX != -1) {
    Draw(mem, m_nThumbBgX, m_nThumbBgY, m_nThumbWidth, m_nThumbHeight, m_bmThumbBg, 0, 0, FALSE, 0);
    m_nThumbBgX = m_nThumbBgY = -1;
  }
  if (m_bThumb) {
    CBitmap& face = (m_bLButtonDown && m_bThumbActive) ? m_bmThumbActive : m_bmThumb;
    int x = m_bVertical ? m_nMarginLeft : centre - m_nThumbWidth / 2;
    int y = m_bVertical ? centre - m_nThumbHeight / 2 : m_nMarginTop;
    if (m_bTransparentChannel || !m_bChannel) {
      if (!m_bmThumbBg.GetSafeHandle()) m_bmThumbBg.CreateCompatibleBitmap(&paint, m_nThumbWidth, m_nThumbHeight);
      CDC save;
      save.CreateCompatibleDC(&mem);
      CBitmap* old = save.SelectObject(&m_bmThumbBg);
      // Saved before the thumb is drawn; afterwards the copy would contain the thumb itself.
      save.BitBlt(0, 0, m_nThumbWidth, m_nThumbHeight, &mem, x, y, SRCCOPY);
      save.SelectObject(old);
      m_nThumbBgX = x;
      m_nThumbBgY = y;
    }
    Draw(mem, x, y, m_nThumbWidth, m_nThumbHeight, face, 0, 0, m_bTransparentThumb, m_crThumbKey);
  }
  // Disabled: the value stays in view, half faded into the plain channel.
  if (!m_bEnable && m_bChannel && !m_bTransparentChannel) {
    CDC plain;
    plain.CreateCompatibleDC(&paint);
    CBitmap plainBuffer;
    plainBuffer.CreateCompatibleBitmap(&paint, m_rect.Width(), m_rect.Height());
    CBitmap* oldPlain = plain.SelectObject(&plainBuffer);
    if (m_bStretchChannel && !m_bVertical)
      DrawStretched(plain, 0, 0, m_nWidth, m_nHeight, m_bmChannel, 0, m_nChannelBitmapWidth, m_nWidth, FALSE, 0);
    else
      Draw(plain, 0, 0, m_nWidth, m_nHeight, m_bmChannel, 0, 0, FALSE, 0);
    const int tail = std::min(m_nHeight, m_nWidth);
    if (!m_bVertical && m_nWidth < m_nChannelBitmapWidth && tail > 0)
      Draw(plain, m_nWidth - tail, 0, tail, m_nHeight, m_bmChannel, m_nChannelBitmapWidth - tail, 0, FALSE, 0);
    // A constant alpha of 128 out of 255 weighs both pictures about equally: a thumb pixel of 200
    // over a channel pixel of 100 ends near 150.
    BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    mem.AlphaBlend(0, 0, m_rect.Width(), m_rect.Height(), &plain, 0, 0, m_rect.Width(), m_rect.Height(), half);
    plain.SelectObject(oldPlain);
  }
  if (m_bDrawFocusRect && m_bFocus && m_bEnable) {
    mem.DrawFocusRect(&m_rect);
    m_bFocusRect = TRUE;
  }
  paint.BitBlt(0, 0, m_rect.Width(), m_rect.Height(), &mem, 0, 0, SRCCOPY);
  // The buffer is destroyed before the DC, and a bitmap still selected into a DC cannot be
  // deleted, so it is taken out first.
  mem.SelectObject(oldBuffer);
}

void CBitmapSlider::OnLButtonDown(UINT flags, CPoint point) {
  if (!m_bEnable) return;
  // With the capture, moves and the release arrive even when the pointer leaves the slider.
  SetCapture();
  SetFocus();
  m_bLButtonDown = TRUE;
  int along = m_bVertical ? point.y : point.x;
  int d = along - ValueToPixel(m_nPos);
  // A press on the thumb keeps its distance to the centre: centre 110 pressed at 115 gives 5 and
  // nothing jumps. A press at 150 is off a thumb 20 wide, gives 0, and the centre goes there.
  m_nMouseOffset = std::abs(d) > HalfThumb() ? 0 : d;
  // Moves the thumb to the press at once, which needs m_bLButtonDown set already. It also runs the
  // Drag step, so the Press step below has the last word on the stored value.
  OnMouseMove(flags, point);
  Repaint();
  ApplyIdTable(Step::Press);
  Default();
}

void CBitmapSlider::OnMouseMove(UINT, CPoint point) {
  if (!m_bLButtonDown || !m_bEnable) return;
  int lo = TravelStart() + HalfThumb();
  int hi = (m_bVertical ? m_nHeight - m_nMarginBottom : m_nWidth - m_nMarginRight) - HalfThumb();
  int p = (m_bVertical ? point.y : point.x) - m_nMouseOffset;
  p = std::max(p, lo);
  p = std::min(p, hi);
  if (p != ValueToPixel(m_nPos)) {
    // With an odd thumb width the limit hi lies one pixel past the end of the travel, so the
    // converted value can exceed the maximum and is clamped again.
    m_nPos = std::max(std::min(PixelToValue(p), m_nMax), m_nMin);
    Repaint();
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_SLIDER_POS_CHANGING, GetDlgCtrlID(), m_nPos);
  }
  ApplyIdTable(Step::Drag);
}

void CBitmapSlider::OnLButtonUp(UINT, CPoint) {
  // A release without a press on this slider (a double click that closed a
  // window above it) must not seek or rebuild anything.
  if (!m_bEnable || !m_bLButtonDown) return;
  EndDrag();
  Repaint();
  // The message is posted, so a parent on this thread handles it after ApplyIdTable has stored the
  // final value.
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_SLIDER_POS_CHANGED, GetDlgCtrlID(), m_nPos);
  ApplyIdTable(Step::Release);
  Default();
}

UINT CBitmapSlider::OnGetDlgCode() {
  // While Tab is down the default answer lets the dialog move the focus; otherwise the slider
  // claims all keys.
  if (::GetKeyState(VK_TAB) < 0) return static_cast<UINT>(Default());
  return DLGC_WANTALLKEYS;
}

void CBitmapSlider::OnKeyDown(UINT key, UINT, UINT) {
  if (!m_bEnable) return;
  int pos = m_nPos;
  switch (key) {
    case VK_PRIOR: pos -= m_nPage; break;
    case VK_NEXT: pos += m_nPage; break;
    case VK_END: pos = m_nMax; break;
    case VK_HOME: pos = m_nMin; break;
    case VK_LEFT:
    case VK_UP: pos -= 1; break;
    case VK_RIGHT:
    case VK_DOWN: pos += 1; break;
    default: Default(); return;
  }
  // Compared after SetPos has clamped: Right at the maximum changes nothing and skips the Press
  // and Release pair, though the parent is still told. During a mouse drag the pair is skipped
  // too, as its Release would end the seek.
  const int before = m_nPos;
  SetPos(pos);
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_SLIDER_POS_CHANGED, GetDlgCtrlID(), m_nPos);
  // A keyed move is a click at the new place: the value the thumb shows is
  // the one the owner uses (and a seek bar seeks there).
  if (m_nPos != before && !m_bLButtonDown) {
    ApplyIdTable(Step::Press);
    ApplyIdTable(Step::Release);
  }
  Default();
}

bool IsSliderKey(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return false;
  switch (msg->wParam) {
    case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: break;
    default: return false;
  }
  // The permanent map yields the object attached to the window rather than a temporary wrapper, so
  // the cast can tell a slider from other controls.
  auto* slider = dynamic_cast<CBitmapSlider*>(CWnd::FromHandlePermanent(msg->hwnd));
  // Both states are checked because SetEnabled changes the slider's own flag and not the window's.
  return slider && slider->IsEnabled() && ::IsWindowEnabled(msg->hwnd);
}

void CBitmapSlider::OnSetFocus(CWnd*) {
  m_bFocus = TRUE;
  Repaint();
}

void CBitmapSlider::OnKillFocus(CWnd*) {
  m_bFocus = FALSE;
  Repaint();
}

void CBitmapSlider::OnDestroy() {
  EndDrag();
  m_bmChannel.DeleteObject();
  m_bmChannelActive.DeleteObject();
  m_bmThumb.DeleteObject();
  m_bmThumbActive.DeleteObject();
  m_bmThumbBg.DeleteObject();
  m_nThumbBgX = m_nThumbBgY = -1;
  m_bChannel = m_bThumb = FALSE;
  m_rect.SetRectEmpty();
  Default();
}

void CBitmapSlider::ApplyIdTable(Step step) {
  CBrannochApp& app = App();
  const int pos = m_nPos;
  // Without a window the id is 0, which matches no case, so nothing is written.
  const int id = m_hWnd ? GetDlgCtrlID() : 0;
  auto seekRelease = [&](CBitmapSlider1* mirror) {
    // The step is measured before m_nPosition is overwritten: from 400 to 460 it is 60. The drag
    // flag is cleared last, when the new position is in place.
    int delta = pos - app.m_nPosition.load();
    app.m_nSeekSliderPos = pos;
    if (mirror && mirror != this) mirror->SetPos(pos);
    app.m_nPosition = pos;
    app.m_nSeekStep = delta;
    if (app.m_fnSeekPreview) app.m_fnSeekPreview(delta);
    app.m_bSeekDragging = 0;
  };
  switch (id) {
    case 1028: if (step != Step::Release) Store(app.m_nWatermarkOpacity, pos); break;
    case 1139: if (step != Step::Release) Store(app.m_nOverlayOpacity, pos); break;
    case 1267: if (step != Step::Release) Store(app.m_nAudioVolume, pos); break;
    case 1037: if (step != Step::Release) Store(app.m_nBrightness, pos); break;
    case 1038:
      if (step == Step::Press) Store(app.m_nContrast, pos);
      // A drag to 0 stores 1, while a press at 0 stores 0. A click on 0 runs both steps, Drag
      // first, and so ends with 0.
      if (step == Step::Drag) Store(app.m_nContrast, pos == 0 ? 1 : pos);
      break;
    case 1039:
      if (step == Step::Release) break;
      Store(app.m_bSaturationOn, 1);
      Store(app.m_dSaturation, pos == 0 && step == Step::Drag ? 1.0 : static_cast<double>(pos));
      // Only a press at 0 switches saturation off; a drag through 0 keeps it on with the value
      // 1.0.
      if (step == Step::Press && pos == 0) Store(app.m_bSaturationOn, 0);
      break;
    case 1040:
      if (step == Step::Press) Store(app.m_nGamma, pos);
      if (step == Step::Drag) Store(app.m_nGamma, pos == 0 ? 1 : pos);
      break;
    case 1243:
      app.m_nStripZoom = pos;
      // The zoom value follows every step, but the strip is rebuilt once, at the release.
      if (step == Step::Release && app.m_fnRebuildTrimStrip) app.m_fnRebuildTrimStrip();
      break;
    case 1142: case 1150: case 1156: case 1158: case 1162: case 1163: case 1168:
    case 1147: case 1246: case 1273:
      if (step == Step::Press) {
        app.m_bSeekDragging = 1;
        app.m_nSeekSliderPos = pos;
      } else if (step == Step::Drag) {
        // Slider 1273 reports its position at the press and the release, not while it is being
        // dragged.
        if (id != 1273) app.m_nSeekSliderPos = pos;
      } else {
        seekRelease(id == 1147 ? &app.m_sldTrimSeek : id == 1246 ? &app.m_sldTrimSeek
                                                     : id == 1273 ? &app.m_sldPlayerSeek : nullptr);
      }
      break;
    default: break;
  }
}
