// The yes/no question box; "Yes" ends it with IDCANCEL, "No" with IDOK.
// Callers go through AskYesNo (ui/dialog_helpers.h), which returns a bool.
#pragma once

#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class YesNoMsg : public CDialogEx {
  DECLARE_DYNAMIC(YesNoMsg)
 public:
  enum { IDD = 250 };

  explicit YesNoMsg(CWnd* parent = nullptr);
  ~YesNoMsg() override = default;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The title of a code of CBrannochApp::m_nQuestionTitle; empty for a code
  // that keeps the template's title.
  static CString TitleOf(int code);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnBnClickedClose();
  afx_msg void OnClose();
  afx_msg void OnBnClickedNo();

  CXColorStatic m_stcLineLeft, m_stcLineBottom, m_stcLineRight, m_stcTitle, m_stcBand, m_stcText;
  CIconButton m_btnNo;
  CIconButton m_btnYes;
  CGdipButton m_btnClose;
  CGdipButton m_btnPicture;
  CBrush m_brBody;

  DECLARE_MESSAGE_MAP()
};
