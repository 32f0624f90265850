// The information box; the caller writes the text and title code into the
// application object before DoModal.
#pragma once

#include "platform/afx/afx_dialog.h"

class MSGdialog : public CDialogEx {
  DECLARE_DYNAMIC(MSGdialog)
 public:
  enum { IDD = 236 };

  explicit MSGdialog(CWnd* parent = nullptr);
  ~MSGdialog() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
