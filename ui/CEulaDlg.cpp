#include "ui/CEulaDlg.h"

#include <fstream>
#include <string>

#include "app/jobs_common.h"
#include "app/product_info.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CEulaDlg, CDialog)

BEGIN_MESSAGE_MAP(CEulaDlg, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CEulaDlg::CEulaDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CEulaDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, 1281, m_list);
  DDX_Control(dx, IDOK, m_btnClose);
  DDX_Control(dx, 1282, m_stBand);
  DDX_Control(dx, 1283, m_stTitle);
  DDX_Control(dx, 1001, m_btnBandClose);
}

BOOL CEulaDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_brWhite.CreateSolidBrush(0xFFFFFF);
  m_btnBandClose.LoadNormalImage(196, L"PNG");
  m_btnBandClose.LoadAlternateImage(197, L"PNG");
  m_btnBandClose.SetImageState(0);
  m_stBand.SetBackgroundColor(0x382423, FALSE);
  m_stTitle.SetBackgroundColor(0x372627, FALSE);
  m_stTitle.SetTextFont(L"Segoe UI", 9, FALSE);
  m_stTitle.SetBold(TRUE, FALSE);
  m_stTitle.SetTextColor(0xB4AFB0, FALSE);
  m_btnClose.m_crText = 0xFFFFFF;
  m_btnClose.UpdateCaptionFont();

  CString folder;
  ReadProductString(L"Path", folder);
  const CString path = orv::jobs::JoinPath(folder, L"eula.dat");
  m_list.InsertColumn(0, L"ID", LVCFMT_LEFT, 505);
  std::ifstream in(path.ToUtf8());
  if (in) {
    m_list.DeleteAllItems();
    std::string line;
    int row = 0;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      m_list.InsertItem(row++, CString::FromUtf8(line));
    }
  }
  return TRUE;
}

HBRUSH CEulaDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // The base lets the image button render its faces (a reflected message).
  HBRUSH base = CDialog::OnCtlColor(dc, wnd, ctlColor);
  if (wnd && wnd->GetDlgCtrlID() == 1001) return base;
  return static_cast<HBRUSH>(m_brWhite.GetSafeHandle());
}
