// The update wizard's welcome page (template 262); the sheet does not add it.
#pragma once

#include "controls/CXColorStatic.h"
#include "platform/afx/afx_propertypage.h"

class CUpdateStartPage : public CPropertyPage {
  DECLARE_DYNAMIC(CUpdateStartPage)
 public:
  enum { IDD = 262 };
  CUpdateStartPage();

  BOOL OnInitDialog() override;
  LRESULT OnWizardNext() override;
  BOOL OnQueryCancel() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

  CBrush m_brBack, m_brBack2;
  CXColorStatic m_stBar, m_stCaption;
};
