// The About box: product name, edition and version, the operating system,
// the user licence and the support link.
#pragma once

#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

// The operating system's name ("ProductName" of the system's version key,
// else of the older key; "Error" when neither opens).
CString GetWindowsProductName();

class CAboutDlg : public CDialogEx {
  DECLARE_DYNAMIC(CAboutDlg)
 public:
  enum { IDD = 100 };

  explicit CAboutDlg(CWnd* parent = nullptr);
  ~CAboutDlg() override = default;

  BOOL OnInitDialog() override;
  int m_bLinkVisited = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void FillSystemInfo();
  afx_msg void OnBnClickedViewLicense();
  afx_msg void OnBnClickedClose();
  afx_msg void OnStnClickedContactSupport();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

  CBrush m_brBack;
  CFont m_fontLink;  // made once, not per paint
  HCURSOR m_hLinkCursor = nullptr;
  CGdipButton m_btnBandClose;
  CIconButton m_btnLicense, m_btnClose;
  CXColorStatic m_stBand, m_stTitle, m_stLine1, m_stLine2;
  CXColorStatic m_stTexts[14];
  CStatic m_stLink;
  CStatic m_stPicture;  // the picture on the left (bitmap 188)
  CBitmap m_bmPicture;
};
