// The yes/no question box; "Yes" ends it with IDCANCEL, "No" with IDOK.
#pragma once

#include "platform/afx/afx_dialog.h"

class YesNoMsg : public CDialogEx {
  DECLARE_DYNAMIC(YesNoMsg)
 public:
  enum { IDD = 250 };

  explicit YesNoMsg(CWnd* parent = nullptr);
  ~YesNoMsg() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
