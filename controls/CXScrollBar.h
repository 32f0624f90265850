// A stand-alone scroll bar drawn from bitmaps: a coloured thumb with shaded
// grips, hot tracking, a hand cursor over the thumb, repeating arrows and
// keys. It reports to its owner with WM_HSCROLL or WM_VSCROLL. The
// application object keeps three that no window creates.
#pragma once

#include "platform/afxwin.h"

class CXScrollBar : public CWnd {
  DECLARE_DYNAMIC(CXScrollBar)
 public:
  CXScrollBar();
  // The scroll-bar style bit that makes the bar vertical (SBS_VERT).
  static constexpr DWORD kVertical = 0x0001;
  ~CXScrollBar() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* owner, UINT id);
  BOOL CreateFromStatic(DWORD style, CWnd* owner, UINT placeholderId, UINT id);

  void SetScrollRange(int minimum, int maximum, BOOL redraw = TRUE);
  int SetScrollPos(int position, BOOL redraw = TRUE);
  int GetScrollPos() const { return m_nPos; }
  int GetRange() const { return m_nRange; }
  void SetThumbColor(COLORREF color);
  void EnableThumbColor(BOOL enable);
  BOOL IsHorizontal() const { return m_bHorizontal; }
  CRect GetThumbRect() const { return m_rectThumb; }

  void LineLeft();
  void LineRight();
  void LineUp() { LineLeft(); }
  void LineDown() { LineRight(); }

  BOOL PreTranslateMessage(MSG* msg) override;

  // How many times the thumb faces were built (they are built once per
  // colour and kept, not rebuilt per mouse move).
  int ThumbBuilds() const { return m_nThumbBuilds; }

 protected:
  void LoadHandCursor();
  void PositionFromThumb();
  void ThumbFromPosition();
  void UpdateThumbRect();
  void ColourThumbBitmaps();
  void Draw(CDC* dc);
  void DrawArrow(CDC* dc, const CRect& r, BOOL pressed, BOOL hot, int direction);
  void Notify(UINT code);
  int TrackLength() const;
  BOOL OverThumb(CPoint p) const { return m_nRange != 0 && m_rectThumb.PtInRect(p); }
  void UpdateArrowHover(CPoint p);
  void StepTimerTick();

  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point) { OnLButtonDown(flags, point); }
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg void OnMouseLeave();

  CWnd* m_pOwner = nullptr;
  int m_nThumbLeft = 25;  // along the bar: left edge, or top edge when vertical
  int m_nBitmapHeight = 12;
  int m_nBitmapWidth = 25;
  int m_nPos = 0, m_nMinPos = 0, m_nMaxPos = 0, m_nRange = 0;
  CRect m_rectThumb{-1, -1, -1, -1}, m_rectClient{-1, -1, -1, -1};
  CRect m_rectLeftArrow{-1, -1, -1, -1}, m_rectRightArrow{-1, -1, -1, -1};
  CRect m_rectUpArrow{-1, -1, -1, -1}, m_rectDownArrow{-1, -1, -1, -1};
  CBitmap m_bmpThumb, m_bmpThumbHot;
  CBitmap m_bmpTrack, m_bmpGrip;  // the track, and its copy shaded before the thumb
  HCURSOR m_hHand = nullptr;
  BOOL m_bOwnHand = FALSE;
  COLORREF m_crThumb = static_cast<COLORREF>(-1);
  COLORREF m_crHotThumb = 0x00CCFF;
  COLORREF m_crHighlight = 0x49BDF9;
  BOOL m_bThumbColor = FALSE, m_bThumbGripper = TRUE, m_bDarkMarker = TRUE;
  BOOL m_bMouseOverThumb = FALSE;
  BOOL m_bMouseOverArrow[2] = {FALSE, FALSE};  // first, second
  BOOL m_bArrowDown[2] = {FALSE, FALSE};
  BOOL m_bThumbDown = FALSE, m_bDragging = FALSE;
  BOOL m_bHorizontal = TRUE;
  // The faces built last: colour, colouring switch and direction.
  COLORREF m_crBuilt = 0;
  int m_nBuiltState = -1;
  int m_nThumbBuilds = 0;

  DECLARE_MESSAGE_MAP()
};
