/*
 * Asks the server for a newer version on a worker thread and turns the answer into the page's text
 * and the sheet's buttons. OnInitDialog starts the worker, which posts its result to the window;
 * OnChecked joins it, stores the result and opens Next only for a found update. OnSetActive
 * applies the stored result again when the user returns from the download page. Closing the page
 * sets the application's cancel flag first and then joins, so the wait can end early.
 */
#include "updater/CUpdateProcessPage.h"

#include "app/BrannochApp.h"
#include "platform/afx/afx_msgmap.h"
#include "updater/CAutoUpdater.h"
#include "updater/update_wizard.h"

IMPLEMENT_DYNAMIC(CUpdateProcessPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CUpdateProcessPage, CPropertyPage)
  ON_WM_CTLCOLOR()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_UPDATE_CHECKED, OnChecked)
END_MESSAGE_MAP()

CUpdateProcessPage::CUpdateProcessPage() : CPropertyPage(IDD) {
  m_brBack.CreateSolidBrush(m_crBack);
  m_brRed.CreateSolidBrush(m_crRed);
  m_brLight.CreateSolidBrush(m_crLight);
}

// Destroying a std::thread that is still joinable ends the program, so the join is repeated here
// for a page that never got OnDestroy.
CUpdateProcessPage::~CUpdateProcessPage() { JoinCheck(); }

void CUpdateProcessPage::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, 1115, m_picture);
  DDX_Control(dx, 1161, m_stTitle);
  DDX_Control(dx, 1044, m_stText);
  DDX_Control(dx, 1045, m_stText2);
  const int lines[4] = {1123, 1126, 1124, 1127};
  for (int i = 0; i < 4; ++i) DDX_Control(dx, lines[i], m_lines[i]);
}

BOOL CUpdateProcessPage::OnInitDialog() {
  // The base call runs DoDataExchange, which attaches the controls; styling them has to come after
  // it.
  CPropertyPage::OnInitDialog();
  for (CXColorStatic& line : m_lines) line.SetBackgroundColor(0x484040, FALSE);
  for (CXColorStatic* s : {&m_stText, &m_stText2}) {
    s->SetBackgroundColor(m_crBack, FALSE);
    s->SetTextFont(L"Arial", 9, FALSE);
    s->SetTextColor(0xB4AFB0, FALSE);
  }
  m_stTitle.SetBackgroundColor(m_crBack, FALSE);
  m_stTitle.SetTextFont(L"Arial", 11, FALSE);
  m_stTitle.SetBold(TRUE, FALSE);
  m_stTitle.SetTextColor(0xB4AFB0, FALSE);
  if (m_bmPicture.LoadBitmap(265)) m_picture.SetBitmap(m_bmPicture);
  if (CWnd* sheet = GetParent()) {
    if (CWnd* back = sheet->GetDlgItem(ID_WIZBACK)) back->ShowWindow(SW_HIDE);
    if (CWnd* help = sheet->GetDlgItem(IDHELP)) help->ShowWindow(SW_HIDE);
  }
  // The check runs on a worker with bounded timeouts; the page answers meanwhile.
  m_nResult = -1;
  // The worker gets copies of the handle, the address and the updater pointer, never the page
  // itself, so it touches no window object from its own thread.
  HWND self = GetSafeHwnd();
  const CString base = CAutoUpdater::UpdateBaseUrl();
  CAutoUpdater* updater = App().m_pAutoUpdater;
  m_check = std::thread([self, base, updater] {
    // Without an updater the result is kOffline, so OnChecked can use the updater unchecked in its
    // three found cases. Posting rather than sending matters: the window's thread may be waiting
    // in JoinCheck, and a sent message would leave both threads waiting.
    const int result = updater ? updater->CheckForUpdate(base) : CAutoUpdater::kOffline;
    ::PostMessage(self, WM_UPDATE_CHECKED, static_cast<WPARAM>(result), 0);
  });
  return TRUE;
}

BOOL CUpdateProcessPage::OnSetActive() {
  const BOOL ok = CPropertyPage::OnSetActive();
  // Next waits for a found update.
  const bool found = m_nResult >= CAutoUpdater::kMinor && m_nResult <= CAutoUpdater::kBoth;
  if (CPropertySheet* sheet = GetSheet()) {
    sheet->SetWizardButtons(found ? PSWIZB_NEXT : 0);
    // Back from the download page: the first page has no Back, and Cancel
    // (hidden by a finished download) closes the wizard again.
    if (CWnd* back = sheet->GetDlgItem(ID_WIZBACK)) back->ShowWindow(SW_HIDE);
    if (CWnd* cancel = sheet->GetDlgItem(IDCANCEL)) cancel->ShowWindow(SW_SHOW);
    // A result of -1 means the check is still running: Next stays visible but disabled. Once kNone
    // (9) is in, for example, Next is hidden.
    if (m_nResult >= 0 && !found)
      if (CWnd* next = sheet->GetDlgItem(ID_WIZNEXT)) next->ShowWindow(SW_HIDE);
  }
  return ok;
}

LRESULT CUpdateProcessPage::OnChecked(WPARAM wParam, LPARAM) {
  // The result is posted as the worker's last act, so this wait is short. After it the updater's
  // version and error texts can be read without a lock.
  JoinCheck();
  m_nResult = static_cast<int>(wParam);
  CPropertySheet* sheet = GetSheet();
  CWnd* next = sheet ? sheet->GetDlgItem(ID_WIZNEXT) : nullptr;
  CWnd* back = sheet ? sheet->GetDlgItem(ID_WIZBACK) : nullptr;
  CAutoUpdater* updater = App().m_pAutoUpdater;
  CString text;
  switch (m_nResult) {
    case CAutoUpdater::kMinor:
    case CAutoUpdater::kMajor:
    case CAutoUpdater::kBoth: {
      text.LoadString(110);
      // The version goes in after the first 13 characters of string 110, so a change to that
      // text's opening must move this index too.
      text.Insert(13, updater->GetOfferedVersion());
      if (sheet) sheet->SetWizardButtons(PSWIZB_NEXT);
      break;
    }
    case CAutoUpdater::kNone:
      text.LoadString(117);
      break;
    default:
      // Offline, unreachable (or untrusted), no installed version: say why.
      text = updater ? updater->GetLastErrorText() : CString();
      // Covers both a missing updater and a failure that left no reason.
      if (text.IsEmpty()) text.LoadString(107);
      break;
  }
  if (m_nResult < CAutoUpdater::kMinor || m_nResult > CAutoUpdater::kBoth) {
    if (sheet) sheet->SetWizardButtons(0);
    if (next) next->ShowWindow(SW_HIDE);
    if (back) back->ShowWindow(SW_HIDE);
  }
  m_stText.SetWindowText(text);
  m_stText.Invalidate();
  return 0;
}

LRESULT CUpdateProcessPage::OnWizardBack() {
  if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(PSWIZB_NEXT);
  return CPropertyPage::OnWizardBack();
}

BOOL CUpdateProcessPage::OnQueryCancel() {
  // Only raises the flag; the wait for the worker happens in OnDestroy.
  App().m_bUpdateCancelled = 1;
  return TRUE;
}

HBRUSH CUpdateProcessPage::OnCtlColor(CDC* dc, CWnd*, UINT) {
  dc->SetBkColor(m_crBack);
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

void CUpdateProcessPage::OnDestroy() {
  // A check still running stops at its next poll of the cancel flag.
  if (m_check.joinable()) App().m_bUpdateCancelled = 1;
  JoinCheck();
  CPropertyPage::OnDestroy();
}

// May be called repeatedly: after the first join the thread is no longer joinable and the call
// does nothing.
void CUpdateProcessPage::JoinCheck() {
  if (m_check.joinable()) m_check.join();
}
