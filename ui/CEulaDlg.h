// The licence agreement viewer: the lines of the install folder's eula.dat.
#pragma once

#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"
#include "platform/afx/afx_listctrl.h"

class CEulaDlg : public CDialog {
  DECLARE_DYNAMIC(CEulaDlg)
 public:
  enum { IDD = 257 };
  explicit CEulaDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  CListCtrl m_list;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  CBrush m_brWhite;
  CIconButton m_btnClose;
  CXColorStatic m_stBand, m_stTitle;
  CGdipButton m_btnBandClose;
};
