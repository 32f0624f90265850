// One file row of the main window's list (a child panel embedded in a list cell).
#pragma once

#include "platform/afx/afx_dialog.h"

class DlgList : public CDialogEx {
  DECLARE_DYNAMIC(DlgList)
 public:
  enum { IDD = 134 };

  explicit DlgList(CWnd* parent = nullptr);
  ~DlgList() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
