// The video editor window; it shows one tab page at a time.
#pragma once

#include "platform/afx/afx_dialog.h"

class Editor : public CDialogEx {
  DECLARE_DYNAMIC(Editor)
 public:
  enum { IDD = 142 };

  explicit Editor(CWnd* parent = nullptr);
  ~Editor() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
