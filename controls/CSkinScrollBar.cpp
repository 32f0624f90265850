/*
 * Runs a scroll bar drawn from cells of one bitmap, with its own copy of the scroll values in
 * m_si. WindowProc stores and reports those values, Measure turns them into pixel lengths, and
 * GetPartRect and HitTest build on Measure for drawing and for the mouse. A drag keeps its
 * position in m_si.nTrackPos, which Measure prefers to nPos until the button is released and it
 * returns to -1. Notify passes scroll requests to the parent, which is expected to answer by
 * setting a new position. The length comes from OnSize, so there is no geometry before the first
 * size message.
 */
#include "controls/CSkinScrollBar.h"

#include <algorithm>

#include "app/BrannochApp.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CSkinScrollBar, CScrollBar)

BEGIN_MESSAGE_MAP(CSkinScrollBar, CScrollBar)
  ON_WM_SIZE()
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONUP()
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

namespace {
// These are also the row numbers of the bitmap's cells, which CellRect multiplies by the cell
// size.
constexpr int kNormal = 0, kHot = 1, kPressed = 2;
}

// -1 marks that no drag is running; a 0 here would make Measure hold the thumb at the start.
CSkinScrollBar::CSkinScrollBar() { m_si.nTrackPos = -1; }

BOOL CSkinScrollBar::IsVertical() const { return m_hWnd && (GetStyle() & SBS_VERT); }

void CSkinScrollBar::SetBitmap(HBITMAP bitmap) {
  m_hBmp = bitmap;
  BITMAP bm{};
  if (bitmap) ::GetObjectW(bitmap, sizeof(bm), &bm);
  auto* app = static_cast<CBrannochApp*>(AfxGetApp());
  // The cell size is both the bar's thickness and the side of a bitmap cell: a bitmap 126 px wide
  // gives 14. It is at least 1, even for a null bitmap.
  m_nCell = (app && app->m_bThinScrollBars) ? 7 : std::max(1, static_cast<int>(bm.bmWidth) / 9);
  if (!m_hWnd) return;
  CRect rc;
  GetWindowRect(&rc);
  if (CWnd* parent = GetParent()) parent->ScreenToClient(&rc);
  // Only the thickness changes; position and length stay as they are.
  if (IsVertical())
    SetWindowPos(nullptr, 0, 0, m_nCell, rc.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  else
    SetWindowPos(nullptr, 0, 0, rc.Width(), m_nCell, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The bar's measures along its length. Every division is guarded: an empty
// range or a thumb that fills the track has no travel.
CSkinScrollBar::Geometry CSkinScrollBar::Measure(bool keepThumb) const {
  // Worked through for a length of 200 and a cell of 14: the track is 172. With nMin 0, nMax 99
  // and a page of 20 the thumb is 20 * 172 / 100 = 34. If Range() is 80, position 40 puts it at 40
  // * 138 / 80 = 69 from the first arrow.
  Geometry g;
  g.track = std::max(0, m_nLength - 2 * m_nCell);
  const int range = Range();
  const int span = m_si.nMax - m_si.nMin + 1;
  // keepThumb keeps a thumb size even when there is nothing to scroll; a track of 5 px or less has
  // none either way.
  if (g.track <= 5 || (range <= 0 && !keepThumb) || span <= 0) {
    g.thumb = 0;
  } else {
    g.thumb = std::max(6, static_cast<int>(static_cast<long long>(m_si.nPage) * g.track / span));
    g.thumb = std::min(g.thumb, g.track);
  }
  // With no track left the two arrows share the length: 20 px with a cell of 14 gives two arrows
  // of 10, which DrawArrow squeezes to fit.
  g.arrow = g.track == 0 ? m_nLength / 2 : m_nCell;
  int p = m_si.nTrackPos != -1 ? m_si.nTrackPos : m_si.nPos;
  if (range > 0)
    g.offset = static_cast<int>(static_cast<long long>(p) * (g.track - g.thumb) / range);
  else
    g.offset = (g.track - g.thumb) / 2;
  g.offset = std::clamp(g.offset, 0, std::max(0, g.track - g.thumb));
  return g;
}

CRect CSkinScrollBar::Span(int from, int to) const {
  if (to <= from) return CRect();
  return IsVertical() ? CRect(0, from, m_nCell, to) : CRect(from, 0, to, m_nCell);
}

CRect CSkinScrollBar::GetPartRect(int part) const {
  // The five parts lie end to end, each starting where the one before it stops, so they cover the
  // length without gaps or overlap.
  Geometry g = Measure(false);
  const int thumbEnd = g.arrow + g.offset + g.thumb;
  switch (part) {
    case kFirstArrow: return Span(0, g.arrow);
    case kTrackBefore: return Span(g.arrow, g.arrow + g.offset);
    case kThumb: return Span(g.arrow + g.offset, thumbEnd);
    case kTrackAfter: return Span(thumbEnd, m_nLength - g.arrow);
    case kSecondArrow: return Span(m_nLength - g.arrow, m_nLength);
    default: return CRect();
  }
}

int CSkinScrollBar::HitTest(CPoint point) const {
  // Only the place along the bar counts, so a captured pointer beside it still hits a part.
  // OnMouseLeave relies on a negative value giving kNone.
  int at = IsVertical() ? point.y : point.x;
  if (at < 0) return kNone;
  Geometry g = Measure(true);
  if (at < g.arrow) return kFirstArrow;
  if (at < g.arrow + g.offset) return kTrackBefore;
  if (at < g.arrow + g.offset + g.thumb) return kThumb;
  if (at < m_nLength - g.arrow) return kTrackAfter;
  if (at < m_nLength) return kSecondArrow;
  return kNone;
}

CRect CSkinScrollBar::CellRect(int part, int state) const {
  // Columns 0 to 3 serve the vertical bar and 4 to 7 the horizontal one. With a cell of 14, the
  // hot horizontal thumb is column 6, row 1: left 84, top 14.
  int column = part == kFirstArrow ? 0 : part == kSecondArrow ? 1 : part == kThumb ? 2 : 3;
  if (!IsVertical()) column += 4;
  return CRect(column * m_nCell, state * m_nCell, (column + 1) * m_nCell, (state + 1) * m_nCell);
}

void CSkinScrollBar::TileBitmap(CDC* dc, const CRect& dest, const CRect& cell) {
  // The empty-cell test also protects the loops, which step by the cell's size and would not end
  // with 0.
  if (!m_hBmp || dest.IsRectEmpty() || cell.IsRectEmpty()) return;
  CDC mem;
  mem.CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem.m_hDC, m_hBmp);
  for (int y = dest.top; y < dest.bottom; y += cell.Height())
    for (int x = dest.left; x < dest.right; x += cell.Width())
      dc->BitBlt(x, y, std::min(cell.Width(), dest.right - x), std::min(cell.Height(), dest.bottom - y), &mem,
                 cell.left, cell.top, SRCCOPY);
  ::SelectObject(mem.m_hDC, old);
}

void CSkinScrollBar::DrawArrow(CDC* dc, int part, int state) {
  CRect dest = GetPartRect(part), cell = CellRect(part, state);
  if (!m_hBmp || dest.IsRectEmpty()) return;
  CDC mem;
  mem.CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem.m_hDC, m_hBmp);
  if (dest.Width() == cell.Width() && dest.Height() == cell.Height())
    dc->BitBlt(dest.left, dest.top, dest.Width(), dest.Height(), &mem, cell.left, cell.top, SRCCOPY);
  else
    dc->StretchBlt(dest.left, dest.top, dest.Width(), dest.Height(), &mem, cell.left, cell.top, cell.Width(),
                   cell.Height(), SRCCOPY);
  ::SelectObject(mem.m_hDC, old);
}

// The thumb's 3-px ends are copied as they are and its middle tiled, so a
// long thumb keeps its rounded caps.
void CSkinScrollBar::DrawThumb(CDC* dc, const CRect& rect, const CRect& cell) {
  if (rect.IsRectEmpty()) return;
  constexpr int cap = 3;
  if (IsVertical()) {
    // A thumb 4 px long gets caps of 2 and no middle, which TileBitmap skips as empty. At 34 px
    // with a cell of 14 the middle is 28 px, filled by tiles of 8, 8, 8 and 4.
    int c = std::min(cap, rect.Height() / 2);
    TileBitmap(dc, CRect(rect.left, rect.top, rect.right, rect.top + c), CRect(cell.left, cell.top, cell.right, cell.top + c));
    TileBitmap(dc, CRect(rect.left, rect.bottom - c, rect.right, rect.bottom),
               CRect(cell.left, cell.bottom - c, cell.right, cell.bottom));
    TileBitmap(dc, CRect(rect.left, rect.top + c, rect.right, rect.bottom - c),
               CRect(cell.left, cell.top + cap, cell.right, cell.bottom - cap));
  } else {
    int c = std::min(cap, rect.Width() / 2);
    TileBitmap(dc, CRect(rect.left, rect.top, rect.left + c, rect.bottom), CRect(cell.left, cell.top, cell.left + c, cell.bottom));
    TileBitmap(dc, CRect(rect.right - c, rect.top, rect.right, rect.bottom),
               CRect(cell.right - c, cell.top, cell.right, cell.bottom));
    TileBitmap(dc, CRect(rect.left + c, rect.top, rect.right - c, rect.bottom),
               CRect(cell.left + cap, cell.top, cell.right - cap, cell.bottom));
  }
}

void CSkinScrollBar::DrawPart(CDC* dc, int part, int state) {
  if (part == kThumb)
    DrawThumb(dc, GetPartRect(kThumb), CellRect(kThumb, state));
  else if (part == kFirstArrow || part == kSecondArrow)
    DrawArrow(dc, part, state);
}

void CSkinScrollBar::OnPaint() {
  // Created before the bitmap test, because it is what validates the window; returning without it
  // would bring WM_PAINT back again and again.
  CPaintDC dc(this);
  if (!m_hBmp) return;
  // A window thicker than the bitmap's cells shows track beside them, not
  // whatever was drawn there before.
  CRect client;
  GetClientRect(&client);
  const CRect beside =
      IsVertical() ? CRect(m_nCell, 0, client.right, client.bottom) : CRect(0, m_nCell, client.right, client.bottom);
  TileBitmap(&dc, beside, CellRect(kTrackAfter, kNormal));
  DrawArrow(&dc, kFirstArrow, kNormal);
  DrawArrow(&dc, kSecondArrow, kNormal);
  TileBitmap(&dc, GetPartRect(kTrackBefore), CellRect(kTrackBefore, kNormal));
  TileBitmap(&dc, GetPartRect(kTrackAfter), CellRect(kTrackAfter, kNormal));
  DrawThumb(&dc, GetPartRect(kThumb), CellRect(kThumb, kNormal));
}

void CSkinScrollBar::OnSize(UINT type, int cx, int cy) {
  CScrollBar::OnSize(type, cx, cy);
  m_nLength = IsVertical() ? cy : cx;
}

void CSkinScrollBar::Notify(WORD code, int pos) {
  CWnd* parent = GetParent();
  if (!parent) return;
  // The message has 16 bits for the position, so 70000 arrives as 4464. A parent with larger
  // ranges can read the full value through SBM_GETSCROLLINFO with SIF_TRACKPOS.
  WPARAM w = MAKEWPARAM(code, (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? static_cast<WORD>(pos) : 0);
  parent->SendMessage(IsVertical() ? WM_VSCROLL : WM_HSCROLL, w, reinterpret_cast<LPARAM>(m_hWnd));
}

void CSkinScrollBar::OnLButtonDown(UINT, CPoint point) {
  // Capture keeps moves and the release coming here when the pointer leaves the bar. The base
  // class is not called, so its own scroll tracking doesn't start.
  SetCapture();
  int part = HitTest(point);
  if (part == kThumb) {
    m_bDragging = TRUE;
    m_ptDragStart = point;
    m_si.nTrackPos = m_nDragStartPos = m_si.nPos;
    CClientDC dc(this);
    DrawPart(&dc, kThumb, kPressed);
  } else if (part == kTrackBefore || part == kTrackAfter) {
    m_nPressedPart = part;
    Notify(part == kTrackBefore ? SB_PAGEUP : SB_PAGEDOWN, 0);  // once: a held press does not repeat
    m_bPressOutside = FALSE;
  }
}

void CSkinScrollBar::MouseMoved(CPoint point, bool fromLeave) {
  // Leave tracking is armed once per visit. A call from OnMouseLeave must not arm it again, as the
  // pointer is already gone.
  if (!m_bTracking && !fromLeave) {
    TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 1};
    m_bTracking = ::TrackMouseEvent(&tme);
  }
  if (m_bDragging) {
    Geometry g = Measure(true);
    const int range = Range();
    int travel = IsVertical() ? point.y - m_ptDragStart.y : point.x - m_ptDragStart.x;
    // The inverse of Measure: 69 px over a travel of 138 with a range of 80 moves 40. It is
    // counted from where the drag began, so rounding doesn't add up from move to move.
    int moved = g.track == g.thumb ? 0 : static_cast<int>(static_cast<long long>(travel) * range / (g.track - g.thumb));
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    int next = std::clamp(m_nDragStartPos + moved, m_si.nMin, std::max(m_si.nMin, range));
    if (next == m_si.nTrackPos) return;
    // Must be read before nTrackPos changes, as GetPartRect depends on it.
    CRect before = GetPartRect(kThumb);
    m_si.nTrackPos = next;
    CRect after = GetPartRect(kThumb);
    CClientDC dc(this);
    // The track the thumb uncovered, then the thumb at its new place.
    CRect uncovered = before;
    // Trims the old rectangle to what the new one leaves free: from 20..54 to 30..64 uncovers
    // 20..30. When the thumb jumps clear of its old place, min and max keep the whole old
    // rectangle.
    if (IsVertical()) {
      if (after.top > before.top) uncovered.bottom = std::min(before.bottom, after.top);
      else uncovered.top = std::max(before.top, after.bottom);
    } else {
      if (after.left > before.left) uncovered.right = std::min(before.right, after.left);
      else uncovered.left = std::max(before.left, after.right);
    }
    TileBitmap(&dc, uncovered, CellRect(kTrackAfter, kNormal));
    DrawThumb(&dc, after, CellRect(kThumb, kPressed));
    Notify(SB_THUMBTRACK, m_si.nTrackPos);
    return;
  }
  if (m_nPressedPart != kNone) {
    m_bPressOutside = !GetPartRect(m_nPressedPart).PtInRect(point);
    return;
  }
  int hot = HitTest(point);
  // The track has no hot look, so moving onto it just returns the last hot part to normal.
  if (hot == kTrackBefore || hot == kTrackAfter) hot = kNone;
  if (hot == m_nHotPart) return;
  CClientDC dc(this);
  if (m_nHotPart != kNone) DrawPart(&dc, m_nHotPart, kNormal);
  if (hot != kNone) DrawPart(&dc, hot, kHot);
  m_nHotPart = hot;
}

void CSkinScrollBar::OnMouseMove(UINT, CPoint point) { MouseMoved(point, false); }

LRESULT CSkinScrollBar::OnMouseLeave(WPARAM, LPARAM) {
  // Windows ends leave tracking once it has sent this message, so the next move has to arm it
  // again.
  m_bTracking = FALSE;
  MouseMoved(CPoint(-1, -1), true);
  return Default();
}

void CSkinScrollBar::OnLButtonUp(UINT, CPoint point) {
  if (GetCapture() == this) ::ReleaseCapture();
  if (m_bDragging) {
    m_bDragging = FALSE;
    // Taken while nTrackPos still holds the drag position; after the reset below, GetPartRect
    // gives the settled place.
    CRect atTrack = GetPartRect(kThumb);
    // SendMessage returns after the parent has handled it, so a position it sets in reply is
    // already in nPos for the lines below. If it sets none, the thumb goes back to its old place.
    Notify(SB_THUMBPOSITION, m_si.nTrackPos);
    CClientDC dc(this);
    if (m_si.nTrackPos != m_si.nPos) TileBitmap(&dc, atTrack, CellRect(kTrackAfter, kNormal));
    m_si.nTrackPos = -1;
    // The track on both sides of the thumb at its settled place.
    TileBitmap(&dc, GetPartRect(kTrackBefore), CellRect(kTrackBefore, kNormal));
    TileBitmap(&dc, GetPartRect(kTrackAfter), CellRect(kTrackAfter, kNormal));
    DrawPart(&dc, kThumb, GetPartRect(kThumb).PtInRect(point) ? kHot : kNormal);
  } else if (m_nPressedPart != kNone) {
    m_nPressedPart = kNone;
  }
}

LRESULT CSkinScrollBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDBLCLK: return 1;
    case SBM_SETSCROLLINFO: {
      const auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (!si) return 0;
      // Only the fields named in the mask are taken, and nTrackPos is not among them, so an update
      // from the parent during a drag leaves the thumb under the pointer.
      if (si->fMask & SIF_PAGE) m_si.nPage = si->nPage;
      if (si->fMask & SIF_POS) m_si.nPos = si->nPos;
      if (si->fMask & SIF_RANGE) {
        m_si.nMin = si->nMin;
        m_si.nMax = si->nMax;
      }
      // No erase is needed, as OnPaint covers the bar itself.
      if (wParam && m_hWnd) Invalidate(FALSE);
      return 1;
    }
    case SBM_GETSCROLLINFO: {
      auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!si) return 0;
      if (si->fMask & SIF_PAGE) si->nPage = m_si.nPage;
      if (si->fMask & SIF_POS) si->nPos = m_si.nPos;
      // Outside a drag this is -1, not the current position.
      if (si->fMask & SIF_TRACKPOS) si->nTrackPos = m_si.nTrackPos;
      if (si->fMask & SIF_RANGE) {
        si->nMin = m_si.nMin;
        si->nMax = m_si.nMax;
      }
      return 1;
    }
    default: return CScrollBar::WindowProc(message, wParam, lParam);
  }
}
