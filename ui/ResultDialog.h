// The list of converted files shown after each run.
#pragma once

#include "platform/afx/afx_dialog.h"

class ResultDialog : public CDialogEx {
  DECLARE_DYNAMIC(ResultDialog)
 public:
  enum { IDD = 277 };

  explicit ResultDialog(CWnd* parent = nullptr);
  ~ResultDialog() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
