// CCommonDialog: the base of the framework's common dialogs, which run the
// platform's dialog functions instead of a template.
#pragma once

#include "platform/afx/afx_app.h"
#include "platform/afx/afx_dialog.h"
#include "platform/comdlg/commdlg.h"

class CCommonDialog : public CDialog {
 public:
  explicit CCommonDialog(CWnd* parent) { m_pParentWnd = parent; }

 protected:
  HWND OwnerHwnd() const {
    if (m_pParentWnd) return m_pParentWnd->GetSafeHwnd();
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
  }
};
