// The progress window of every long run (created modeless, reused).
#pragma once

#include "platform/afx/afx_dialog.h"

class ProgressAddFile : public CDialogEx {
  DECLARE_DYNAMIC(ProgressAddFile)
 public:
  enum { IDD = 227 };

  explicit ProgressAddFile(CWnd* parent = nullptr);
  ~ProgressAddFile() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
