// The metadata page's file tree: a tree view whose vertical scrolling keeps
// its position inside the range, also when a skin bar drives it.
#pragma once

#include "platform/afx/afx_treectrl.h"

class Treelist : public CTreeCtrl {
  DECLARE_DYNAMIC(Treelist)
 public:
  Treelist() = default;
  ~Treelist() override = default;

 protected:
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
  DECLARE_MESSAGE_MAP()
};
