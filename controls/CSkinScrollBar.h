// A scroll-bar control drawn from a skin bitmap: a grid of square cells
// (rows normal, hot, pressed; columns up, down, thumb, track for a vertical
// bar and the same four for a horizontal one). It keeps its own scroll state,
// set and read with SBM_SETSCROLLINFO / SBM_GETSCROLLINFO, and tells its
// parent with WM_VSCROLL / WM_HSCROLL.
#pragma once

#include "platform/afxwin.h"

class CSkinScrollBar : public CScrollBar {
  DECLARE_DYNAMIC(CSkinScrollBar)
 public:
  // Parts, numbered as the scroll codes they send.
  static constexpr int kFirstArrow = 0, kSecondArrow = 1, kTrackBefore = 2, kTrackAfter = 3, kThumb = 5, kNone = -1;

  CSkinScrollBar();
  ~CSkinScrollBar() override = default;

  void SetBitmap(HBITMAP bitmap);
  BOOL IsVertical() const;
  BOOL IsDragging() const { return m_bDragging; }
  int CellSize() const { return m_nCell; }
  const SCROLLINFO& State() const { return m_si; }
  // The part under a point along the bar (client coordinates).
  int HitTest(CPoint point) const;
  // A part's rectangle in client coordinates (empty when it has no size).
  CRect GetPartRect(int part) const;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  struct Geometry {
    int track = 0, thumb = 0, arrow = 0, offset = 0;
  };
  Geometry Measure(bool keepThumb) const;
  int Range() const { return m_si.nMax - m_si.nMin - static_cast<int>(m_si.nPage) + 1; }
  CRect Span(int from, int to) const;
  CRect CellRect(int part, int state) const;
  void DrawArrow(CDC* dc, int part, int state);
  void DrawThumb(CDC* dc, const CRect& rect, const CRect& cell);
  void TileBitmap(CDC* dc, const CRect& dest, const CRect& cell);
  void DrawPart(CDC* dc, int part, int state);
  void Notify(WORD code, int pos);
  void MouseMoved(CPoint point, bool fromLeave);

  HBITMAP m_hBmp = nullptr;
  int m_nCell = 13;
  int m_nLength = 0;
  SCROLLINFO m_si{};
  BOOL m_bDragging = FALSE;
  CPoint m_ptDragStart;
  int m_nDragStartPos = 0;
  int m_nPressedPart = kNone;
  BOOL m_bPressOutside = FALSE;
  int m_nHotPart = kNone;
  BOOL m_bTracking = FALSE;
};
