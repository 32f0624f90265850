// A fixed 12-pixel vertical bar drawn from six small skin bitmaps that
// scrolls a list view directly: arrows (held: one line every 50 ms after a
// first 250 ms), page clicks on the track and a draggable thumb. The owner
// creates it, sets m_pList, places it and calls UpdateThumbPosition
// whenever the list may have scrolled.
#pragma once

#include "platform/afxwin.h"

class CSkinVerticleScrollbar : public CStatic {
  DECLARE_DYNAMIC(CSkinVerticleScrollbar)
 public:
  CSkinVerticleScrollbar() = default;
  ~CSkinVerticleScrollbar() override = default;

  void UpdateThumbPosition();
  void PageDown();
  void PageUp();
  void LineUp();
  void LineDown();
  void ClampThumbTop();

  CListCtrl* m_pList = nullptr;
  bool m_bUpArrowDown = false;
  bool m_bDownArrowDown = false;
  bool m_bSpare = false;
  bool m_bThumbDragging = false;
  int m_nThumbTop = 36;
  double m_dThumbInterval = 0.0;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void DrawBar(CDC* target);
  void DrawBar();
  void Send(UINT code);
  // Thumb travel per scroll unit; 0 when the list cannot scroll or the bar
  // has no travel.
  double Interval() const;
  int Height() const;

  CBitmap m_bmTop, m_bmUp, m_bmTrack, m_bmDown, m_bmCorner, m_bmThumb;
};
