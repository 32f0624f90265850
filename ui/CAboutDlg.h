// The About box: product name, version and edition.
#pragma once

#include "platform/afx/afx_dialog.h"

class CAboutDlg : public CDialogEx {
  DECLARE_DYNAMIC(CAboutDlg)
 public:
  enum { IDD = 100 };

  explicit CAboutDlg(CWnd* parent = nullptr);
  ~CAboutDlg() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
