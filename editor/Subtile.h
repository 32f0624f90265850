// The editor's Subtitle tab (view 5).
#pragma once

#include "platform/afx/afx_dialog.h"

class Subtile : public CDialogEx {
  DECLARE_DYNAMIC(Subtile)
 public:
  enum { IDD = 146 };

  explicit Subtile(CWnd* parent = nullptr);
  ~Subtile() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
