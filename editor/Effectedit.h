// The editor's Effects tab (view 3).
#pragma once

#include "platform/afx/afx_dialog.h"

class Effectedit : public CDialogEx {
  DECLARE_DYNAMIC(Effectedit)
 public:
  enum { IDD = 144 };

  explicit Effectedit(CWnd* parent = nullptr);
  ~Effectedit() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
