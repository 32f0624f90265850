/*
 * Routes the demo dialog's tree, list, trackbar and button messages to the handlers that its
 * header defines inline.
 */
#include "tests/platform/comctl_demo.h"

namespace comctl_demo {

BEGIN_MESSAGE_MAP(CComctlDemoDlg, CDialogEx)
  ON_NOTIFY(TVN_SELCHANGED, 3001, OnTreeSel)
  ON_NOTIFY(LVN_ITEMCHANGED, 3003, OnListChange)
  ON_WM_HSCROLL()
  ON_BN_CLICKED(3006, OnOpenFile)
  ON_BN_CLICKED(3007, OnColor)
  ON_BN_CLICKED(3008, OnFolder)
  ON_BN_CLICKED(3009, OnWizard)
END_MESSAGE_MAP()

}  // namespace comctl_demo
