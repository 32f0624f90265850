// The destination dialog run before every save.
#pragma once

#include "platform/afx/afx_dialog.h"

class SaveLocation : public CDialogEx {
  DECLARE_DYNAMIC(SaveLocation)
 public:
  enum { IDD = 233 };

  explicit SaveLocation(CWnd* parent = nullptr);
  ~SaveLocation() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
