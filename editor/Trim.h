// The editor's Trim tab (view 1).
#pragma once

#include "platform/afx/afx_dialog.h"

class Trim : public CDialogEx {
  DECLARE_DYNAMIC(Trim)
 public:
  enum { IDD = 129 };

  explicit Trim(CWnd* parent = nullptr);
  ~Trim() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
