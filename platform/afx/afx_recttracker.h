// CRectTracker: a rectangle the user moves and resizes with the mouse, with
// its drawing (border, handles, hatching), hit testing and cursors.
//
// Track and TrackRubberBand run their own loop on the calling thread's queue
// with the capture on the window, until the left button goes up (commit),
// Escape, the right button or a lost capture (cancel). When the queue is
// empty and the button is already up (as the thread last saw it), the loop
// commits at the last point instead of waiting.
#pragma once

#include "platform/afx/afx_wnd.h"

class CRectTracker {
 public:
  enum StyleFlags {
    solidLine = 1,
    dottedLine = 2,
    hatchedBorder = 4,
    resizeInside = 8,
    resizeOutside = 16,
    hatchInside = 32,
  };
  enum TrackerHit {
    hitNothing = -1,
    hitTopLeft = 0,
    hitTopRight = 1,
    hitBottomRight = 2,
    hitBottomLeft = 3,
    hitTop = 4,
    hitRight = 5,
    hitBottom = 6,
    hitLeft = 7,
    hitMiddle = 8,
  };

  CRectTracker() { Construct(); }
  CRectTracker(LPCRECT rect, UINT style) : m_rect(rect), m_nStyle(style) { Construct(); }
  virtual ~CRectTracker() = default;

  CRect m_rect;
  UINT m_nStyle = 0;
  int m_nHandleSize = 4;
  CSize m_sizeMin;

  void Draw(CDC* dc) const;
  // The rectangle with its outside handles and hatching.
  void GetTrueRect(LPRECT rect) const;
  // A TrackerHit for a point in the window's client coordinates.
  int HitTest(CPoint point) const;
  // For WM_SETCURSOR: the resize or move cursor over the tracker; FALSE when
  // the cursor is not over it (or not in the client area).
  BOOL SetCursor(CWnd* wnd, UINT hitTest) const;
  // Moves or resizes from a press at `point`; TRUE when the rectangle was
  // changed and committed. m_rect may come out inverted only with allowInvert.
  BOOL Track(CWnd* wnd, CPoint point, BOOL allowInvert = FALSE, CWnd* clipTo = nullptr);
  // A new rectangle from `point` to the release point; TRUE when the mouse
  // moved and the rectangle is not empty.
  BOOL TrackRubberBand(CWnd* wnd, CPoint point, BOOL allowInvert = TRUE);
  // Maps a handle of the normalised rectangle to the same corner or side of
  // the (possibly inverted) m_rect.
  int NormalizeHit(int handle) const;

  // Hooks, as in the framework.
  virtual void DrawTrackerRect(LPCRECT rect, CWnd* clipTo, CDC* dc, CWnd* wnd);
  virtual void AdjustRect(int handle, LPRECT rect);
  virtual void OnChangedRect(const CRect& oldRect);
  virtual UINT GetHandleMask() const;

 protected:
  void GetHandleRect(int handle, CRect* rect) const;
  int HitTestHandles(CPoint point) const;
  BOOL TrackHandle(int handle, CWnd* wnd, CPoint point, CWnd* clipTo, BOOL allowInvert);

 private:
  void Construct() { m_sizeMin = CSize(m_nHandleSize * 2, m_nHandleSize * 2); }
};
