/*
 * Draws the bar and turns mouse input into scrolling of the attached list. The list's own scroll
 * position is the reference: arrows and page clicks send it WM_VSCROLL through Send, then
 * UpdateThumbPosition works out the thumb from where the list ended up and redraws. A thumb drag
 * runs the other way, from mouse to thumb to list position. The button-down handler records what
 * was hit in flags, which the timers, the mouse-move and the button-up handlers read and the last
 * of these clears.
 */
#include "controls/CSkinVerticleScrollbar.h"

#include "controls/CMemDCC.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CSkinVerticleScrollbar, CStatic)

BEGIN_MESSAGE_MAP(CSkinVerticleScrollbar, CStatic)
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_PAINT()
  ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {
constexpr COLORREF kFill = 0x6B524A;
constexpr int kWidth = 12;
constexpr int kThumbMin = 36;     // top of the thumb's travel
constexpr int kThumbHeight = 26;
constexpr UINT_PTR kRepeatTimer = 1, kDelayTimer = 2;

// Draws a bitmap at the given size, stretched only when its own size differs. A bitmap that did
// not load is skipped, so the fill colour shows there. The old bitmap is selected back so that the
// DC no longer holds the skin bitmap.
void Blit(CDC& dst, CDC& src, CBitmap& bitmap, int x, int y, int w, int h) {
  if (!bitmap.GetSafeHandle()) return;
  BITMAP info{};
  bitmap.GetBitmap(&info);
  CBitmap* old = src.SelectObject(&bitmap);
  if (info.bmWidth == w && info.bmHeight == h)
    dst.BitBlt(x, y, w, h, &src, 0, 0, SRCCOPY);
  else
    dst.StretchBlt(x, y, w, h, &src, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  src.SelectObject(old);
}
}  // namespace

int CSkinVerticleScrollbar::Height() const {
  CRect rc;
  GetClientRect(&rc);
  return rc.Height();
}

double CSkinVerticleScrollbar::Interval() const {
  if (!m_pList || !m_pList->GetSafeHwnd()) return 0.0;
  const int limit = m_pList->GetScrollLimit(SB_VERT);
  // The thumb's top runs from kThumbMin (36) to h - 62, which is h - 98 pixels. A bar 298 high has
  // 200 pixels of travel, and with a scroll limit of 50 each unit is worth 4 pixels.
  const int travel = Height() - 98;
  return limit > 0 && travel > 0 ? static_cast<double>(travel) / limit : 0.0;
}

void CSkinVerticleScrollbar::ClampThumbTop() {
  const int h = Height();
  // At height 298 a top of 236 or more becomes 236. The upper end is tested last, so it wins on a
  // bar too short for any travel.
  if (m_nThumbTop + kThumbHeight > h - 37) m_nThumbTop = h - 62;
  if (m_nThumbTop < kThumbMin) m_nThumbTop = kThumbMin;
}

void CSkinVerticleScrollbar::UpdateThumbPosition() {
  if (!GetSafeHwnd()) return;
  m_dThumbInterval = Interval();
  const int pos = m_pList && m_pList->GetSafeHwnd() ? m_pList->GetScrollPos(SB_VERT) : 0;
  // At 4 pixels per unit, position 10 puts the thumb at 76. The fraction is dropped only after
  // multiplying, so rounding errors do not add up along the bar.
  m_nThumbTop = static_cast<int>(m_dThumbInterval * pos) + kThumbMin;
  ClampThumbTop();
  DrawBar();
}

void CSkinVerticleScrollbar::Send(UINT code) {
  // SendMessage returns after the list has handled the scroll, so the update below reads the new
  // position.
  if (m_pList && m_pList->GetSafeHwnd()) m_pList->SendMessage(WM_VSCROLL, MAKEWPARAM(code, 0), 0);
  UpdateThumbPosition();
}

void CSkinVerticleScrollbar::PageDown() { Send(SB_PAGEDOWN); }
void CSkinVerticleScrollbar::PageUp() { Send(SB_PAGEUP); }
void CSkinVerticleScrollbar::LineUp() { Send(SB_LINEUP); }
void CSkinVerticleScrollbar::LineDown() { Send(SB_LINEDOWN); }

void CSkinVerticleScrollbar::DrawBar() {
  if (!GetSafeHwnd()) return;
  CClientDC dc(this);
  DrawBar(&dc);
}

void CSkinVerticleScrollbar::DrawBar(CDC* target) {
  // The bitmaps are loaded on the first draw, and the handle of this one stands for all six.
  if (!m_bmTop.GetSafeHandle()) {
    m_bmTop.LoadBitmap(139);
    m_bmUp.LoadBitmap(140);
    m_bmTrack.LoadBitmap(141);
    m_bmDown.LoadBitmap(136);
    m_bmCorner.LoadBitmap(137);
    m_bmThumb.LoadBitmap(138);
  }
  CRect rc;
  GetClientRect(&rc);
  if (rc.IsRectEmpty()) return;
  const int h = rc.Height();
  CMemDCC mem(target, rc);
  mem.FillSolidRect(&rc, kFill);
  CDC src;
  src.CreateCompatibleDC(target);
  Blit(mem, src, m_bmTop, 0, 0, kWidth, 11);
  Blit(mem, src, m_bmUp, 0, 11, kWidth, 26);
  // Each end takes 37 pixels, an 11-pixel cap and a 26-pixel arrow, so the track gets h - 74 and
  // is left out when nothing remains.
  if (h - 74 > 0) Blit(mem, src, m_bmTrack, 0, 37, kWidth, h - 74);
  Blit(mem, src, m_bmDown, 0, h - 37, kWidth, 26);
  Blit(mem, src, m_bmCorner, 1, h - 11, 11, 11);
  // Drawn last so that it lies over the track, and left out when the list has nothing to scroll.
  if (m_pList && m_pList->GetSafeHwnd() && m_pList->GetScrollLimit(SB_VERT) != 0)
    Blit(mem, src, m_bmThumb, 0, m_nThumbTop, kWidth, kThumbHeight);
}

BOOL CSkinVerticleScrollbar::OnEraseBkgnd(CDC* dc) { return CStatic::OnEraseBkgnd(dc); }

void CSkinVerticleScrollbar::OnPaint() {
  CPaintDC dc(this);
  DrawBar(&dc);
}

void CSkinVerticleScrollbar::OnLButtonDown(UINT flags, CPoint point) {
  // With the capture the button-up arrives even if the mouse has left the bar, so timers and flags
  // are cleared there. A press on the track sets no flag; paging waits for the release.
  SetCapture();
  const int h = Height();
  const CRect up(0, 11, kWidth, 37), down(0, h - 37, kWidth, h - 11);
  const CRect thumb(0, m_nThumbTop, kWidth, m_nThumbTop + kThumbHeight);
  if (thumb.PtInRect(point)) {
    m_bThumbDragging = true;
  } else if (up.PtInRect(point)) {
    m_bUpArrowDown = true;
    SetTimer(kDelayTimer, 250, nullptr);
  } else if (down.PtInRect(point)) {
    m_bDownArrowDown = true;
    SetTimer(kDelayTimer, 250, nullptr);
  }
  CStatic::OnLButtonDown(flags, point);
}

// A quick second press on an arrow scrolls again, not eaten as a double-click.
void CSkinVerticleScrollbar::OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }

void CSkinVerticleScrollbar::OnTimer(UINT_PTR id) {
  // The delay timer fires once and hands over to the faster repeat timer.
  if (id == kDelayTimer && (m_bUpArrowDown || m_bDownArrowDown)) {
    KillTimer(kDelayTimer);
    SetTimer(kRepeatTimer, 50, nullptr);
  } else if (id == kRepeatTimer) {
    if (m_bDownArrowDown)
      LineDown();
    else if (m_bUpArrowDown)
      LineUp();
  }
  CStatic::OnTimer(id);
}

void CSkinVerticleScrollbar::OnMouseMove(UINT flags, CPoint point) {
  if (m_bThumbDragging && m_pList && m_pList->GetSafeHwnd()) {
    // Centres the thumb on the mouse. The value is clamped only after the list has been scrolled.
    m_nThumbTop = point.y - kThumbHeight / 2;
    m_dThumbInterval = Interval();
    CRect item;
    // Nothing to scroll by when the list cannot scroll or has no rows.
    if (m_dThumbInterval > 0 && m_pList->GetItemCount() > 0 && m_pList->GetItemRect(0, &item, LVIR_BOUNDS)) {
      // Scroll takes pixels while the position counts rows, hence the row height. At 4 pixels per
      // unit a thumb top of 76 asks for row 10; if the list is at 7 and rows are 16 high, it
      // scrolls by 48.
      const int want = static_cast<int>((m_nThumbTop - kThumbMin) / m_dThumbInterval);
      const int dy = item.Height() * (want - m_pList->GetScrollPos(SB_VERT));
      if (dy) m_pList->Scroll(CSize(0, dy));
    }
    ClampThumbTop();
    DrawBar();
  }
  CStatic::OnMouseMove(flags, point);
}

void CSkinVerticleScrollbar::OnLButtonUp(UINT flags, CPoint point) {
  // Read before ReleaseCapture, since it tells whether the press began on this bar.
  const bool pressed = GetCapture() == this;
  UpdateThumbPosition();
  KillTimer(kRepeatTimer);
  KillTimer(kDelayTimer);
  if (pressed) ReleaseCapture();
  const int h = Height();
  const CRect up(0, 11, kWidth, 37), down(0, h - 37, kWidth, h - 11);
  const CRect thumb(0, m_nThumbTop, kWidth, m_nThumbTop + kThumbHeight);
  bool sent = false;
  // An arrow released under the mouse scrolls one line here, so a click shorter than the repeat
  // delay still has its effect.
  if (up.PtInRect(point) && m_bUpArrowDown) {
    LineUp();
    sent = true;
  } else if (down.PtInRect(point) && m_bDownArrowDown) {
    LineDown();
    sent = true;
  }
  // A press on the track pages; a button released here after a press
  // elsewhere does not.
  if (pressed && !sent && !thumb.PtInRect(point) && !m_bThumbDragging) {
    if (point.y > m_nThumbTop)
      PageDown();
    else
      PageUp();
  }
  m_bUpArrowDown = m_bDownArrowDown = m_bSpare = m_bThumbDragging = false;
  CStatic::OnLButtonUp(flags, point);
}
