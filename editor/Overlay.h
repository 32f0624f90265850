// The editor's Overlay tab (view 7).
#pragma once

#include "platform/afx/afx_dialog.h"

class Overlay : public CDialogEx {
  DECLARE_DYNAMIC(Overlay)
 public:
  enum { IDD = 148 };

  explicit Overlay(CWnd* parent = nullptr);
  ~Overlay() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
