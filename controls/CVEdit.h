// An edit whose single text line is centred vertically: the non-client
// calculation moves the client area in by the margin above and below.
#pragma once

#include "platform/afxwin.h"

class CVEdit : public CEdit {
  DECLARE_DYNAMIC(CVEdit)
 public:
  CVEdit() = default;
  ~CVEdit() override = default;

  // Asks for the frame to be recalculated once per size (the first call
  // after creation centres the text from the start).
  void RecalcFrameOnce();

  CRect m_rectNCBottom;
  CRect m_rectNCTop;

 protected:
  afx_msg void OnNcCalcSize(BOOL calcValidRects, NCCALCSIZE_PARAMS* params);
  afx_msg void OnNcPaint();
  afx_msg HBRUSH CtlColor(CDC* dc, UINT code);
  DECLARE_MESSAGE_MAP()

  // The margins of the last calculation and the window size they were made for.
  CSize m_sizeCentred;
  int m_nMargin = 0, m_nBorderX = 0, m_nBorderY = 0;
  // The least non-client width at the sides and above and below, for a
  // frame a subclass paints there (the client would cover it).
  CSize m_sizeMinBorder{0, 0};
  CSize m_sizeAsked;
};
