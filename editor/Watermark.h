// The editor's Watermark tab (view 4).
#pragma once

#include "platform/afx/afx_dialog.h"

class Watermark : public CDialogEx {
  DECLARE_DYNAMIC(Watermark)
 public:
  enum { IDD = 145 };

  explicit Watermark(CWnd* parent = nullptr);
  ~Watermark() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
