/*
 * Creates a page's window inside its sheet and supplies default answers to the sheet's questions.
 * The constructors only record template and caption; CreatePage later turns the template into a
 * child window. From then on OnSetActive and OnKillActive move data between members and controls
 * through UpdateData as the user changes pages.
 */
#include "platform/afx/afx_propertypage.h"

#include "platform/afx/afx_propertysheet.h"

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage() : m_psp{} { m_psp.dwSize = sizeof(PROPSHEETPAGE); }

CPropertyPage::CPropertyPage(UINT idTemplate, UINT idCaption) : CDialog(idTemplate), m_psp{} {
  m_psp.dwSize = sizeof(PROPSHEETPAGE);
  m_psp.pszTemplate = MAKEINTRESOURCE(idTemplate);
  if (idCaption) {
    m_strCaption.LoadString(idCaption);
    m_psp.dwFlags |= PSP_USETITLE;
  }
}

CPropertyPage::CPropertyPage(LPCTSTR templateName, UINT idCaption) : CDialog(templateName), m_psp{} {
  m_psp.dwSize = sizeof(PROPSHEETPAGE);
  m_psp.pszTemplate = templateName;
  if (idCaption) {
    m_strCaption.LoadString(idCaption);
    m_psp.dwFlags |= PSP_USETITLE;
  }
}

BOOL CPropertyPage::CreatePage(CPropertySheet* sheet) {
  m_pSheet = sheet;
  orv::platform::DialogDesc desc;
  // Templates are looked up by number, so a null or a real string name ends in FALSE.
  if (!m_lpszTemplateName || !IS_INTRESOURCE(m_lpszTemplateName) ||
      !orv::platform::FindDialogDesc(static_cast<int>(reinterpret_cast<ULONG_PTR>(m_lpszTemplateName)), &desc)) {
    return FALSE;
  }
  // A page is a child of the sheet whatever its template says.
  desc.style = (desc.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_BORDER | WS_VISIBLE |
                               DS_CENTER)) |
               WS_CHILD | DS_CONTROL;
  desc.x = desc.y = 0;
  AfxHookWindowCreate(this);
  HWND h = orv::platform::CreateDialogFromDesc(desc, sheet->GetSafeHwnd(), nullptr, 0);
  AfxUnhookWindowCreate();
  // The hook ties the new window to this object during creation; a handle that differs from m_hWnd
  // means this did not happen, and counts as failure.
  return h != nullptr && h == m_hWnd;
}

BOOL CPropertyPage::OnSetActive() {
  // The first activation leaves the controls as they are; each later one refills them from the
  // members.
  if (m_bFirstSetActive) m_bFirstSetActive = false;
  else UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
LRESULT CPropertyPage::OnWizardBack() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
BOOL CPropertyPage::OnApply() {
  m_bChanged = FALSE;
  return TRUE;
}
void CPropertyPage::OnReset() {}
// Empty, so that CDialog's handling, which would end the dialog, does not run for a page.
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::PreTranslateMessage(MSG* msg) {
  // FALSE leaves the message unconsumed and skips CDialog's own key handling.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) return FALSE;
  // Alt and a letter may name a button of the sheet (Alt+N, Alt+B): the sheet reads it.
  if (msg->message == WM_SYSCHAR) return FALSE;
  return CDialog::PreTranslateMessage(msg);
}
