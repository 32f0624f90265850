// The destination dialog run before every save: the output folder (the
// user's documents folder at start) and the job defaults written on Save.
#pragma once

#include "controls/CEditVC.h"
#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class SaveLocation : public CDialogEx {
  DECLARE_DYNAMIC(SaveLocation)
 public:
  enum { IDD = 233 };

  explicit SaveLocation(CWnd* parent = nullptr);
  ~SaveLocation() override = default;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // Empty when the folder can take the outputs, else the message to show.
  static CString FolderProblem(const CString& folder);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnBnClickedSave();
  afx_msg void OnBnClickedBrowse();

  CXColorStatic m_stc[11];
  CGdipButton m_btnClose;
  CIconButton m_btnSave;
  CIconButton m_btnBrowse;
  CEditVC m_edtFolder;
  CBrush m_brBody;
  CBrush m_brFolder;

  DECLARE_MESSAGE_MAP()
};
