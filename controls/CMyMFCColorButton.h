// A push button whose face colour follows the mouse: pressed, released and
// hovered each set their own colour.
#pragma once

#include "platform/afxwin.h"

class CMyMFCColorButton : public CMFCButton {
  DECLARE_DYNAMIC(CMyMFCColorButton)
 public:
  CMyMFCColorButton();

 protected:
  void OnDraw(CDC* dc, const CRect& rect, UINT state) override;
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
};
