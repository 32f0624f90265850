// A static in the normal colours of the colour controls.
#pragma once

#include "controls/CColorControl.h"

class CColorStatic : public CStatic, public CColorControl {
  DECLARE_DYNAMIC(CColorStatic)
 public:
  CColorStatic() = default;

 protected:
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  DECLARE_MESSAGE_MAP()
};
