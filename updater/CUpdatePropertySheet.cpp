/*
 * Builds the wizard from its two pages, shifts its buttons and paints its background in one
 * colour. Both constructors do the same work and differ only in how the caption is given.
 */
#include "updater/CUpdatePropertySheet.h"

#include <algorithm>
#include <utility>

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CUpdatePropertySheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CUpdatePropertySheet, CPropertySheet)
  ON_WM_ERASEBKGND()
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDHELP, OnHelp)
END_MESSAGE_MAP()

CUpdatePropertySheet::CUpdatePropertySheet(UINT idCaption, CWnd* parent, UINT selectPage)
    : CPropertySheet(idCaption, parent, selectPage) {
  // The order of adding is the order of the wizard: the check comes first, and Next leads to the
  // download.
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
  // The buttons exist only once the base has built the dialog.
  const BOOL result = CPropertySheet::OnInitDialog();
  // Next and Cancel move right into the unused Help button's place; neither
  // leaves the sheet, whatever a dialog unit comes to.
  CRect client;
  GetClientRect(&client);
  for (auto [id, dx] : {std::pair{ID_WIZNEXT, 65}, std::pair{IDCANCEL, 86}})
    if (CWnd* button = GetDlgItem(id)) {
      CRect rc;
      button->GetWindowRect(&rc);
      ScreenToClient(&rc);
      // With a client width of 400, a Cancel button 75 wide at 300 would go to 386; the limit 400
      // - 75 - 4 puts it at 321.
      const int x = std::min(static_cast<int>(rc.left) + dx, static_cast<int>(client.right) - rc.Width() - 4);
      button->SetWindowPos(nullptr, x, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  return result;
}

BOOL CUpdatePropertySheet::OnEraseBkgnd(CDC* dc) {
  CRect rc;
  GetClientRect(&rc);
  dc->FillSolidRect(&rc, m_crBack);
  // TRUE tells Windows the background is done, so no default erase follows.
  return TRUE;
}

HBRUSH CUpdatePropertySheet::OnCtlColor(CDC* dc, CWnd*, UINT) {
  dc->SetBkColor(m_crBack);
  dc->SetTextColor(0xB4AFB0);
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}
