// The metadata page of the main window; the object is made at start-up,
// its window later as a child of the main window.
#pragma once

#include "platform/afx/afx_dialog.h"

class MetaDataAdd : public CDialogEx {
  DECLARE_DYNAMIC(MetaDataAdd)
 public:
  enum { IDD = 182 };

  explicit MetaDataAdd(CWnd* parent = nullptr);
  ~MetaDataAdd() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
