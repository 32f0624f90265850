/*
 * Paints the edit's frame over the whole window rectangle, and drops left clicks on the ids
 * IgnoresClicks names before CEdit can act on them.
 */
#include "controls/editcolor.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(editcolor, CEdit)

BEGIN_MESSAGE_MAP(editcolor, CEdit)
  ON_WM_NCPAINT()
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void editcolor::OnNcPaint() {
  CWindowDC dc(this);
  CRect rc;
  GetWindowRect(&rc);
  // A window DC starts at the window's own corner, while GetWindowRect answers in screen
  // coordinates.
  rc.OffsetRect(-rc.left, -rc.top);
  CBrush frame;
  frame.CreateSolidBrush(kFrame);
  dc.FrameRect(&rc, &frame);
}

void editcolor::OnLButtonDown(UINT flags, CPoint point) {
  if (IgnoresClicks(GetDlgCtrlID())) return;
  CEdit::OnLButtonDown(flags, point);
}
