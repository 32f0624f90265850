// An edit in the colour controls' colours: disabled colours whenever it is
// disabled, hot colours while the pointer is over it (with hot tracking on).
#pragma once

#include "controls/CColorControl.h"

class CColorEdit : public CEdit, public CColorControl {
  DECLARE_DYNAMIC(CColorEdit)
 public:
  CColorEdit() = default;

 protected:
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()
};
