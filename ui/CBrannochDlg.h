// The main window: a modal dialog (template 102) whose end ends the process.
// The same class carries the conversion front end; a hidden instance (no
// window) serves the other windows as their job builder.
#pragma once

#include "app/frontend.h"
#include "platform/afx/afx_dialog.h"

class CBrannochDlg : public CDialogEx, public CBrannochFrontEnd {
  DECLARE_DYNAMIC(CBrannochDlg)
 public:
  enum { IDD = 102 };

  explicit CBrannochDlg(CWnd* parent = nullptr);
  ~CBrannochDlg() override;

  BOOL OnInitDialog() override;

  // The front end's view of the window: the row panel (DlgList) of a row
  // of the file list, and the message box.
  HWND FrontEndRowPanel(int row) override;
  void FrontEndShowMessage() override;

 protected:
  // Binds the controls the application object owns (Convert 1062, Add File
  // 1055, the page placeholder 1072) to this window's controls.
  void DoDataExchange(CDataExchange* dx) override;

  DECLARE_MESSAGE_MAP()
};
