// The GIF maker page of the main window (view 8); the object is made at
// start-up, its window later as a child of the main window.
#pragma once

#include "platform/afx/afx_dialog.h"

class GifGenerator : public CDialogEx {
  DECLARE_DYNAMIC(GifGenerator)
 public:
  enum { IDD = 151 };

  explicit GifGenerator(CWnd* parent = nullptr);
  ~GifGenerator() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
