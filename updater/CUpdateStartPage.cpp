/*
 * Runs one wizard page in fixed colours. The constructor creates the brushes, OnInitDialog colours
 * the two statics once the base call has attached them through DoDataExchange, and OnCtlColor
 * lends the brushes out while painting. Leaving by Next or Cancel goes through the sheet's buttons
 * or the application's cancel flag.
 */
#include "updater/CUpdateStartPage.h"

#include "app/BrannochApp.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/afx/afx_propertysheet.h"

IMPLEMENT_DYNAMIC(CUpdateStartPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CUpdateStartPage, CPropertyPage)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CUpdateStartPage::CUpdateStartPage() : CPropertyPage(IDD) {
  m_brBack.CreateSolidBrush(0x6C6060);
  m_brBack2.CreateSolidBrush(0x6C6060);
}

void CUpdateStartPage::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, 1287, m_stBar);
  DDX_Control(dx, 1288, m_stCaption);
}

BOOL CUpdateStartPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(PSWIZB_NEXT);
  // A COLORREF is 0x00BBGGRR, so 0x382423 means red 0x23, green 0x24, blue 0x38.
  m_stBar.SetBackgroundColor(0x382423, FALSE);
  m_stCaption.SetBackgroundColor(0x382423, FALSE);
  m_stCaption.SetTextColor(0xB4AFB0, FALSE);
  return TRUE;
}

LRESULT CUpdateStartPage::OnWizardNext() {
  if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  return CPropertyPage::OnWizardNext();
}

BOOL CUpdateStartPage::OnQueryCancel() {
  App().m_bUpdateCancelled = 1;
  return TRUE;
}

HBRUSH CUpdateStartPage::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
  dc->SetBkColor(0x6C6060);
  if (wnd && wnd->GetDlgCtrlID() == 1039) {
    dc->SetTextColor(0x000000);
    // The handle stays owned by the member brush, which must outlive the painting that uses it.
    return static_cast<HBRUSH>(m_brBack2.GetSafeHandle());
  }
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}
