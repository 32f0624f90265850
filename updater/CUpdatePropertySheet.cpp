#include "updater/CUpdatePropertySheet.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CUpdatePropertySheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CUpdatePropertySheet, CPropertySheet)
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CUpdatePropertySheet::CUpdatePropertySheet(UINT idCaption, CWnd* parent, UINT selectPage)
    : CPropertySheet(idCaption, parent, selectPage) {
  AddPage(&m_processPage);
  AddPage(&m_finalPage);
  m_brBack.CreateSolidBrush(m_crBack);
}

CUpdatePropertySheet::CUpdatePropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : CPropertySheet(caption, parent, selectPage) {
  AddPage(&m_processPage);
  AddPage(&m_finalPage);
  m_brBack.CreateSolidBrush(m_crBack);
}

CUpdatePropertySheet::~CUpdatePropertySheet() = default;

BOOL CUpdatePropertySheet::OnInitDialog() {
  // The sheet's own layout already puts Next and Cancel at the right edge
  // when there is no Help button, so nothing is moved.
  return CPropertySheet::OnInitDialog();
}

BOOL CUpdatePropertySheet::OnEraseBkgnd(CDC* dc) {
  CRect rc;
  GetClientRect(&rc);
  dc->FillSolidRect(&rc, m_crBack);
  return TRUE;
}

HBRUSH CUpdatePropertySheet::OnCtlColor(CDC* dc, CWnd*, UINT) {
  dc->SetBkColor(m_crBack);
  dc->SetTextColor(0xB4AFB0);
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}
