// A combo box in the colour controls' colours: hot while the pointer is over
// it, normal otherwise; it has no disabled colours.
#pragma once

#include "controls/CColorControl.h"

class CColorComboBox : public CComboBox, public CColorControl {
  DECLARE_DYNAMIC(CColorComboBox)
 public:
  CColorComboBox() = default;

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  HBRUSH StateColours(CDC* dc) { return m_bHot ? ApplyHot(dc) : ApplyNormal(dc); }
  DECLARE_MESSAGE_MAP()
};
