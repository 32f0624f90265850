// The update wizard's first page: checks the server (on a worker thread)
// and says whether a newer version exists.
#pragma once

#include <thread>

#include "controls/CXColorStatic.h"
#include "platform/afx/afx_propertypage.h"

class CUpdateProcessPage : public CPropertyPage {
  DECLARE_DYNAMIC(CUpdateProcessPage)
 public:
  enum { IDD = 263 };
  CUpdateProcessPage();
  ~CUpdateProcessPage() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  BOOL OnQueryCancel() override;
  // The check's result once it has come (-1 while it runs).
  int GetCheckResult() const { return m_nResult; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg LRESULT OnChecked(WPARAM result, LPARAM);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
  void JoinCheck();

  CBrush m_brBack, m_brRed, m_brLight;
  COLORREF m_crBack = 0x6C6060, m_crRed = 0xFF0000, m_crLight = 0xA6E2FF;
  CStatic m_picture;
  CBitmap m_bmPicture;
  CXColorStatic m_stTitle, m_stText, m_stText2;
  CXColorStatic m_lines[4];
  std::thread m_check;
  int m_nResult = -1;
};
