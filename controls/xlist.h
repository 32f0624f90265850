// A tree view drawn through an off-screen bitmap on the dark skin's list
// colour 0x423838 instead of the window colour, keeping the items as the
// tree draws them.
#pragma once

#include "platform/afxwin.h"

class xlist : public CTreeCtrl {
  DECLARE_DYNAMIC(xlist)
 public:
  xlist() = default;

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()
};
