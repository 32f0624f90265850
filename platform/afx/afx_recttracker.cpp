/*
 * Draws a rectangle with grab handles, finds the handle under a point and runs the mouse drag that
 * changes the rectangle. Hit testing and drawing share GetHandleMask and GetHandleRect, so the
 * handles seen are those that can be grabbed. Both work on a normalised copy, while m_rect itself
 * may be inverted; NormalizeHit translates between the two before a drag. TrackHandle then works
 * out each new rectangle, passes it through AdjustRect, stores it in m_rect and reports it by
 * OnChangedRect, or puts the starting rectangle back on cancel.
 */
#include "platform/afx/afx_recttracker.h"

#include <cstdlib>

namespace {

// Works on a copy, so m_rect keeps its orientation.
CRect Normalized(const CRect& r) {
  CRect n = r;
  n.NormalizeRect();
  return n;
}

// Left/right and top/bottom variants of each handle.
int SwapX(int h) {
  switch (h) {
    case CRectTracker::hitTopLeft: return CRectTracker::hitTopRight;
    case CRectTracker::hitTopRight: return CRectTracker::hitTopLeft;
    case CRectTracker::hitBottomLeft: return CRectTracker::hitBottomRight;
    case CRectTracker::hitBottomRight: return CRectTracker::hitBottomLeft;
    case CRectTracker::hitLeft: return CRectTracker::hitRight;
    case CRectTracker::hitRight: return CRectTracker::hitLeft;
    default: return h;
  }
}

int SwapY(int h) {
  switch (h) {
    case CRectTracker::hitTopLeft: return CRectTracker::hitBottomLeft;
    case CRectTracker::hitBottomLeft: return CRectTracker::hitTopLeft;
    case CRectTracker::hitTopRight: return CRectTracker::hitBottomRight;
    case CRectTracker::hitBottomRight: return CRectTracker::hitTopRight;
    case CRectTracker::hitTop: return CRectTracker::hitBottom;
    case CRectTracker::hitBottom: return CRectTracker::hitTop;
    default: return h;
  }
}

bool MovesLeft(int h) {
  return h == CRectTracker::hitTopLeft || h == CRectTracker::hitBottomLeft || h == CRectTracker::hitLeft;
}
bool MovesRight(int h) {
  return h == CRectTracker::hitTopRight || h == CRectTracker::hitBottomRight || h == CRectTracker::hitRight;
}
bool MovesTop(int h) {
  return h == CRectTracker::hitTopLeft || h == CRectTracker::hitTopRight || h == CRectTracker::hitTop;
}
bool MovesBottom(int h) {
  return h == CRectTracker::hitBottomLeft || h == CRectTracker::hitBottomRight || h == CRectTracker::hitBottom;
}

// Keeps one axis at least `min` long, moving the edge being dragged; with
// inverting allowed the length keeps its sign.
void EnforceMin(LONG& lo, LONG& hi, bool movesLo, bool movesHi, int min, bool allowInvert) {
  // An axis that is not being dragged is left alone, even if it is already shorter than the
  // minimum.
  if (!movesLo && !movesHi) return;
  const int len = hi - lo;
  // Without inverting, a negative length is also too short, so an edge dragged past its opposite
  // stops at the minimum distance.
  if ((allowInvert ? std::abs(len) : len) >= min) return;
  // With lo = 10, min = 8 and hi dragged to 7, inverting gives length -3, sign -1 and hi = 2;
  // without inverting hi becomes 18. A length of zero counts as positive.
  const int sign = (allowInvert && len < 0) ? -1 : 1;
  if (movesLo) {
    lo = hi - sign * min;
  } else {
    hi = lo + sign * min;
  }
}

// Field by field: inverted rectangles are all "empty" to EqualRect.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

void CRectTracker::GetTrueRect(LPRECT rect) const {
  CRect r = Normalized(m_rect);
  // Outside handles and hatching reach one handle size beyond the rectangle: with size 4, a span
  // of 10 to 50 becomes 6 to 54. Inside handles add nothing.
  if (m_nStyle & (resizeOutside | hatchedBorder)) r.InflateRect(m_nHandleSize, m_nHandleSize);
  *rect = r;
}

UINT CRectTracker::GetHandleMask() const {
  UINT mask = 0x0F;  // the corners always
  const int size = m_nHandleSize * 3;
  // Bit n of the mask stands for handle n of TrackerHit, so 0x50 is bits 4 and 6. With handle size
  // 4 the side handles need a length over 16: at 17 they appear, at 16 they would crowd the
  // corners.
  if (std::abs(m_rect.Width()) - size > 4) mask |= 0x50;   // top and bottom
  if (std::abs(m_rect.Height()) - size > 4) mask |= 0xA0;  // right and left
  return mask;
}

void CRectTracker::GetHandleRect(int handle, CRect* rect) const {
  const CRect r = Normalized(m_rect);
  const int h = m_nHandleSize;
  const bool outside = (m_nStyle & resizeOutside) != 0;
  // Corner squares sit inside or outside the corner; side squares are centred.
  auto xAt = [&](bool left) { return left ? (outside ? r.left - h : r.left) : (outside ? r.right : r.right - h); };
  auto yAt = [&](bool top) { return top ? (outside ? r.top - h : r.top) : (outside ? r.bottom : r.bottom - h); };
  // With left = 10, width 40 and handle size 4, the square runs from 28 to 32.
  const int cx = r.left + (r.Width() - h) / 2, cy = r.top + (r.Height() - h) / 2;
  int x = 0, y = 0;
  switch (handle) {
    case hitTopLeft: x = xAt(true); y = yAt(true); break;
    case hitTopRight: x = xAt(false); y = yAt(true); break;
    case hitBottomRight: x = xAt(false); y = yAt(false); break;
    case hitBottomLeft: x = xAt(true); y = yAt(false); break;
    case hitTop: x = cx; y = yAt(true); break;
    case hitRight: x = xAt(false); y = cy; break;
    case hitBottom: x = cx; y = yAt(false); break;
    case hitLeft: x = xAt(true); y = cy; break;
    default: break;
  }
  rect->SetRect(x, y, x + h, y + h);
}

int CRectTracker::HitTestHandles(CPoint point) const {
  CRect whole;
  GetTrueRect(&whole);
  if (!whole.PtInRect(point)) return hitNothing;
  if (m_nStyle & (resizeInside | resizeOutside)) {
    const UINT mask = GetHandleMask();
    // Corners have the lowest numbers and are tested first, so they win where handles overlap on a
    // small rectangle.
    for (int i = 0; i < 8; ++i) {
      if (!(mask & (1u << i))) continue;
      CRect hr;
      GetHandleRect(i, &hr);
      if (hr.PtInRect(point)) return i;
    }
  }
  // Without a hatched border only the rectangle itself moves it.
  if (!(m_nStyle & hatchedBorder)) {
    CRect r = Normalized(m_rect);
    // A drawn border may be grabbed one pixel outside the rectangle as well.
    if (m_nStyle & (solidLine | dottedLine)) r.InflateRect(1, 1);
    if (!r.PtInRect(point)) return hitNothing;
  }
  return hitMiddle;
}

int CRectTracker::HitTest(CPoint point) const { return HitTestHandles(point); }

int CRectTracker::NormalizeHit(int handle) const {
  // A miss and the middle have no side to swap.
  if (handle < 0 || handle == hitMiddle) return handle;
  // If right < left, the handle seen on the left is really m_rect's right edge. Inverted on both
  // axes, hitTopLeft becomes hitTopRight and then hitBottomRight.
  if (m_rect.right < m_rect.left) handle = SwapX(handle);
  if (m_rect.bottom < m_rect.top) handle = SwapY(handle);
  return handle;
}

BOOL CRectTracker::SetCursor(CWnd* wnd, UINT hitTest) const {
  if (!wnd || hitTest != HTCLIENT) return FALSE;
  CPoint p;
  ::GetCursorPos(&p);
  wnd->ScreenToClient(&p);
  // The handle as seen picks the cursor, so NormalizeHit is not applied; on a rectangle inverted
  // along one axis it would swap the two diagonals.
  const int h = HitTestHandles(p);
  if (h < 0) return FALSE;
  LPCWSTR cursor = IDC_SIZEALL;
  switch (h) {
    case hitTopLeft:
    case hitBottomRight: cursor = IDC_SIZENWSE; break;
    case hitTopRight:
    case hitBottomLeft: cursor = IDC_SIZENESW; break;
    case hitTop:
    case hitBottom: cursor = IDC_SIZENS; break;
    case hitLeft:
    case hitRight: cursor = IDC_SIZEWE; break;
    default: break;
  }
  ::SetCursor(::LoadCursorW(nullptr, cursor));
  return TRUE;
}

void CRectTracker::Draw(CDC* dc) const {
  if (!dc) return;
  const CRect r = Normalized(m_rect);
  const int saved = dc->SaveDC();
  // Lets what lies beneath show through the gaps of the dotted line and the hatching.
  dc->SetBkMode(TRANSPARENT);
  if (m_nStyle & (solidLine | dottedLine)) {
    CPen pen((m_nStyle & dottedLine) ? PS_DOT : PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&pen);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(r);
    // The stack pen must be out of the DC before it is destroyed at the end of this block.
    if (oldBrush) dc->SelectObject(oldBrush);
    if (oldPen) dc->SelectObject(oldPen);
  }
  if (m_nStyle & (hatchInside | hatchedBorder)) {
    CBrush hatch(HS_BDIAGONAL, RGB(0, 0, 0));
    if (m_nStyle & hatchInside) dc->FillRect(r, &hatch);
    if (m_nStyle & hatchedBorder) {
      const int h = m_nHandleSize;
      // The top and bottom strips include the corners and the side strips run between them, so the
      // four never overlap.
      const CRect strips[4] = {CRect(r.left - h, r.top - h, r.right + h, r.top),
                               CRect(r.left - h, r.bottom, r.right + h, r.bottom + h),
                               CRect(r.left - h, r.top, r.left, r.bottom), CRect(r.right, r.top, r.right + h, r.bottom)};
      for (const CRect& s : strips) dc->FillRect(s, &hatch);
    }
  }
  // Drawn last, so that the handles lie on top of border and hatching.
  if (m_nStyle & (resizeInside | resizeOutside)) {
    const UINT mask = GetHandleMask();
    for (int i = 0; i < 8; ++i) {
      if (!(mask & (1u << i))) continue;
      CRect hr;
      GetHandleRect(i, &hr);
      dc->FillSolidRect(hr, RGB(0, 0, 0));
    }
  }
  dc->RestoreDC(saved);
}

void CRectTracker::DrawTrackerRect(LPCRECT rect, CWnd*, CDC* dc, CWnd*) {
  // An inverting frame: drawing it twice leaves the window as it was.
  CRect r(rect);
  r.NormalizeRect();
  // An empty rectangle is skipped on the erasing call as well as the drawing one, so the pairs
  // stay balanced.
  if (dc && !r.IsRectEmpty()) dc->DrawFocusRect(r);
}

// Does nothing by default. An override may change the rectangle in place, for example to snap or
// limit it, before it is stored.
void CRectTracker::AdjustRect(int, LPRECT) {}

// Called once m_rect already holds the new value; the argument is the previous one.
void CRectTracker::OnChangedRect(const CRect&) {}

BOOL CRectTracker::Track(CWnd* wnd, CPoint point, BOOL allowInvert, CWnd* clipTo) {
  const int handle = HitTestHandles(point);
  if (handle < 0) return FALSE;
  return TrackHandle(NormalizeHit(handle), wnd, point, clipTo, allowInvert);
}

BOOL CRectTracker::TrackRubberBand(CWnd* wnd, CPoint point, BOOL allowInvert) {
  // The band starts with all edges at the press point, and dragging its bottom right corner opens
  // it.
  m_rect.SetRect(point.x, point.y, point.x, point.y);
  // A band grows from nothing: no minimum size while it is drawn.
  const CSize savedMin = m_sizeMin;
  m_sizeMin = CSize(0, 0);
  const BOOL moved = TrackHandle(hitBottomRight, wnd, point, nullptr, allowInvert);
  m_sizeMin = savedMin;
  // Normalised first, since IsRectEmpty also calls an inverted rectangle empty. A band with width
  // but no height gives FALSE.
  return moved && !Normalized(m_rect).IsRectEmpty();
}

BOOL CRectTracker::TrackHandle(int handle, CWnd* wnd, CPoint point, CWnd* clipTo, BOOL allowInvert) {
  if (!wnd || !::IsWindow(wnd->m_hWnd)) return FALSE;
  const HWND hwnd = wnd->m_hWnd;
  const CRect start = m_rect;
  // Pending paints first, so none lands between the frame's two drawings.
  wnd->UpdateWindow();
  ::SetCapture(hwnd);
  CClientDC dc(wnd);
  // Remembers the frame now on screen, because erasing means drawing exactly the same one again.
  CRect drawn = m_rect;
  DrawTrackerRect(&drawn, clipTo, &dc, wnd);

  auto apply = [&](CPoint p) {
    // Measured from the press point and applied to the starting rectangle, so limits do not add
    // up. With width 40 and minimum 8, moving the right edge by -50 gives 8, and coming back to
    // -30 gives 10.
    const int dx = p.x - point.x, dy = p.y - point.y;
    CRect r = start;
    if (handle == hitMiddle) {
      r.OffsetRect(dx, dy);
    } else {
      if (MovesLeft(handle)) r.left += dx;
      if (MovesRight(handle)) r.right += dx;
      if (MovesTop(handle)) r.top += dy;
      if (MovesBottom(handle)) r.bottom += dy;
      EnforceMin(r.left, r.right, MovesLeft(handle), MovesRight(handle), m_sizeMin.cx, allowInvert);
      EnforceMin(r.top, r.bottom, MovesTop(handle), MovesBottom(handle), m_sizeMin.cy, allowInvert);
    }
    // Runs after the minimum size, so an override has the last word.
    AdjustRect(handle, &r);
    // No redraw and no notification when the result is the same, which also avoids flicker.
    if (Same(r, m_rect)) return;
    DrawTrackerRect(&drawn, clipTo, &dc, wnd);
    const CRect old = m_rect;
    m_rect = r;
    drawn = r;
    DrawTrackerRect(&drawn, clipTo, &dc, wnd);
    OnChangedRect(old);
  };
  auto clientPoint = [&](const MSG& m) {
    CPoint p(GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam));
    // The queue is read for all of the thread's windows, so a point may be relative to another
    // one.
    if (m.hwnd && m.hwnd != hwnd) ::MapWindowPoints(m.hwnd, hwnd, &p, 1);
    return p;
  };

  bool commit = false;
  for (;;) {
    if (::GetCapture() != hwnd) break;  // taken away: cancel
    // The button state as this thread last saw it, read before looking at
    // the queue: up with nothing queued means the release was already taken.
    const bool buttonUp = ::GetKeyState(VK_LBUTTON) >= 0;
    MSG msg;
    if (!::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (buttonUp) {
        commit = true;
        break;
      }
      ::WaitMessage();
      continue;
    }
    // The quit message has been taken off the queue here, so it is posted again for the outer
    // message loop, and the drag is cancelled.
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (msg.message == WM_MOUSEMOVE || msg.message == WM_LBUTTONUP) {
      // The release point counts too, so the rectangle ends there even if no move came before.
      apply(clientPoint(msg));
      if (msg.message == WM_LBUTTONUP) {
        commit = true;
        break;
      }
      continue;
    }
    if (msg.message == WM_RBUTTONDOWN) break;
    if (msg.message == WM_KEYDOWN) {
      if (msg.wParam == VK_ESCAPE) break;
      // Other keys are swallowed during a drag rather than sent to the window.
      continue;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }

  DrawTrackerRect(&drawn, clipTo, &dc, wnd);
  // If the capture was lost, it may belong to another window by now and must not be released.
  if (::GetCapture() == hwnd) ::ReleaseCapture();
  if (!commit) {
    const CRect old = m_rect;
    m_rect = start;
    // Tells an override that followed the drag that the rectangle has gone back.
    if (!Same(old, start)) OnChangedRect(old);
    return FALSE;
  }
  // A drag that ends where it began counts as no change.
  return !Same(m_rect, start);
}
