// The editor's Crop tab (view 2).
#pragma once

#include "platform/afx/afx_dialog.h"

class CropEdit : public CDialogEx {
  DECLARE_DYNAMIC(CropEdit)
 public:
  enum { IDD = 143 };

  explicit CropEdit(CWnd* parent = nullptr);
  ~CropEdit() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
