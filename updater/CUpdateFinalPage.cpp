#include "updater/CUpdateFinalPage.h"

#include "app/BrannochApp.h"
#include "app/message_services.h"
#include "platform/afx/afx_msgmap.h"
#include "updater/CAutoUpdater.h"
#include "updater/CUpdateThread.h"
#include "updater/update_wizard.h"

IMPLEMENT_DYNAMIC(CUpdateFinalPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CUpdateFinalPage, CPropertyPage)
  ON_WM_CTLCOLOR()
  ON_WM_TIMER()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_UPDATE_PROGRESS, OnProgress)
  ON_MESSAGE(WM_UPDATE_DONE, OnDone)
END_MESSAGE_MAP()

namespace {
constexpr UINT_PTR kStartTimer = 105;
constexpr COLORREF kText = 0xB4AFB0;
}  // namespace

CUpdateFinalPage::CUpdateFinalPage() : CPropertyPage(IDD) {
  m_brBack.CreateSolidBrush(m_crBack);
  m_brBack2.CreateSolidBrush(m_crBack2);
  m_brOther.CreateSolidBrush(m_crBack);
}

CUpdateFinalPage::~CUpdateFinalPage() { JoinDownload(); }

void CUpdateFinalPage::DoDataExchange(CDataExchange* dx) {
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, 1050, m_progress);
  DDX_Control(dx, 1116, m_picture);
  DDX_Control(dx, 1117, m_stTitle);
  DDX_Control(dx, 1051, m_stStatus);
  DDX_Control(dx, 1048, m_stSaving);
  DDX_Control(dx, 1104, m_stElapsedLabel);
  DDX_Control(dx, 1114, m_stRateLabel);
  DDX_Control(dx, 1118, m_stFinal);
  DDX_Control(dx, 1055, m_stElapsed);
}

void CUpdateFinalPage::ShowSheetButton(int id, bool show) {
  if (CWnd* sheet = GetParent()) {
    if (CWnd* b = sheet->GetDlgItem(id)) b->ShowWindow(show ? SW_SHOW : SW_HIDE);
  }
}

BOOL CUpdateFinalPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_stTitle.SetBackgroundColor(m_crBack, FALSE);
  m_stTitle.SetTextFont(L"Arial", 11, FALSE);
  m_stTitle.SetBold(TRUE, FALSE);
  m_stTitle.SetTextColor(kText, FALSE);
  if (m_bmPicture.LoadBitmap(265)) m_picture.SetBitmap(m_bmPicture);
  ShowSheetButton(ID_WIZBACK, false);
  ShowSheetButton(ID_WIZNEXT, false);
  ShowSheetButton(IDHELP, false);
  ShowSheetButton(IDCANCEL, true);
  if (CWnd* w = GetDlgItem(1052)) w->ShowWindow(SW_HIDE);
  m_stRateLabel.ShowWindow(SW_HIDE);
  m_stSaving.ShowWindow(SW_HIDE);
  m_stStatus.ShowWindow(SW_SHOW);
  for (CXColorStatic* s : {&m_stStatus, &m_stSaving, &m_stElapsedLabel, &m_stRateLabel, &m_stFinal, &m_stElapsed}) {
    s->SetBackgroundColor(m_crBack, FALSE);
    s->SetTextFont(L"Arial", 9, FALSE);
    s->SetTextColor(kText, FALSE);
  }
  // What the page says while a download runs, for every time it is shown.
  m_stTitle.GetWindowText(m_strRunningTitle);
  m_stStatus.GetWindowText(m_strRunningStatus);
  m_stFinal.GetWindowText(m_strRunningFinal);
  return TRUE;
}

// A page shown again (Back, then Next) starts over: the texts and the bar
// tell of the new download, not of the one before.
void CUpdateFinalPage::ShowDownloadStarting() {
  m_stTitle.SetWindowText(m_strRunningTitle);
  m_stStatus.SetWindowText(m_strRunningStatus);
  m_stFinal.SetWindowText(m_strRunningFinal);
  // The time runs from the page's showing: "0 sec" until the first count.
  m_stElapsed.SetWindowText(L"0 sec");
  m_stElapsedLabel.ShowWindow(SW_SHOW);
  m_nScale = 1;
  m_progress.SetRange32(0, 100);
  m_progress.SetPos(0);
  m_progress.ShowWindow(SW_SHOW);
  Invalidate();
}

BOOL CUpdateFinalPage::OnSetActive() {
  JoinDownload();
  m_nResult = -1;
  if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(0);
  ShowSheetButton(ID_WIZBACK, false);
  ShowSheetButton(ID_WIZNEXT, false);
  ShowSheetButton(IDCANCEL, true);
  ShowDownloadStarting();
  SetTimer(kStartTimer, 1000, nullptr);
  return CPropertyPage::OnSetActive();
}

void CUpdateFinalPage::OnTimer(UINT_PTR id) {
  if (id != kStartTimer) return;
  KillTimer(kStartTimer);
  if (App().m_bUpdateCancelled.load() != 0 || m_pThread) return;
  m_pThread = new CUpdateThread(this, GetSheet());
  if (!m_pThread->CreateThread(CREATE_SUSPENDED)) {
    delete m_pThread;
    m_pThread = nullptr;
    OnDone(CAutoUpdater::kFailed, 0);
    return;
  }
  m_pThread->ResumeThread();
}

LRESULT CUpdateFinalPage::OnProgress(WPARAM seconds, LPARAM received) {
  if (App().m_bUpdateCancelled.load() != 0) return 0;
  const std::uint64_t size = App().m_pAutoUpdater ? App().m_pAutoUpdater->GetInstallerSize() : 0;
  const auto got = static_cast<std::uint64_t>(received);
  if (size > 0) {
    m_nScale = size > 0x7FFFFFFF ? 1024 : 1;
    m_progress.SetRange32(0, static_cast<int>(size / m_nScale));
    m_progress.SetPos(static_cast<int>(got / m_nScale));
  }
  CString text;
  if (size > 0) {
    text.Format(L"%d sec (%s of %s copied)", static_cast<int>(seconds),
                static_cast<LPCWSTR>(FormatFileSize(static_cast<std::int64_t>(got))),
                static_cast<LPCWSTR>(FormatFileSize(static_cast<std::int64_t>(size))));
  } else {
    text.Format(L"%d KB in %d sec", static_cast<int>(got / 1024), static_cast<int>(seconds));
  }
  m_stElapsed.SetWindowText(text);
  m_stElapsed.Invalidate();
  return 0;
}

LRESULT CUpdateFinalPage::OnDone(WPARAM result, LPARAM) {
  JoinDownload();
  m_nResult = static_cast<int>(result);
  if (App().m_bUpdateCancelled.load() != 0) return 0;
  CPropertySheet* sheet = GetSheet();
  if (m_nResult == CAutoUpdater::kDownloaded && !App().m_strInstallerPath.IsEmpty()) {
    int low = 0, high = 0;
    m_progress.GetRange(low, high);
    m_progress.SetPos(high);
    CString done, finish;
    done.LoadString(129);
    finish.LoadString(130);
    m_stStatus.SetWindowText(done);
    m_stElapsedLabel.ShowWindow(SW_HIDE);
    m_stFinal.SetWindowText(finish);
    m_stTitle.SetWindowText(L"");
    m_stElapsed.SetWindowText(L"");
    ShowSheetButton(IDCANCEL, false);
    if (sheet) sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    ShowSheetButton(ID_WIZBACK, true);
  } else {
    // Nothing verified to run: say why and offer only Cancel.
    CAutoUpdater* updater = App().m_pAutoUpdater;
    const CString why = updater ? updater->GetLastErrorText() : CString();
    // The heading no longer says a download is going on.
    m_stTitle.SetWindowText(updater && updater->WasRefused() ? L"Download refused" : L"Download failed");
    m_progress.ShowWindow(SW_HIDE);
    m_stStatus.SetWindowText(L"The update could not be downloaded.");
    m_stFinal.SetWindowText(why);
    m_stElapsedLabel.ShowWindow(SW_HIDE);
    m_stElapsed.SetWindowText(L"");
    OfferBackAfterFailure();
  }
  Invalidate();
  if (sheet) sheet->Invalidate();
  return 0;
}

BOOL CUpdateFinalPage::OnQueryCancel() {
  // Any cancel counts, before, during or after the download.
  App().m_bUpdateCancelled = 1;
  return TRUE;
}

// Finish closes the wizard (and the program, which then starts the
// installer) only for an installer that is still the one checked; any other
// reason is told first, and the wizard stays with Cancel as the way out.
BOOL CUpdateFinalPage::OnWizardFinish() {
  if (m_nResult != CAutoUpdater::kDownloaded || App().m_strInstallerPath.IsEmpty()) return FALSE;
  CAutoUpdater* updater = App().m_pAutoUpdater;
  const CString why = updater ? updater->InstallerProblem() : CString(L"The updater is not there.");
  if (why.IsEmpty()) return TRUE;
  ShowUpdateFailure(L"The update was not installed. " + why);
  if (updater) updater->DiscardDownload();
  App().m_strInstallerPath.Empty();
  m_nResult = CAutoUpdater::kFailed;
  m_stTitle.SetWindowText(L"Installer not started");
  m_stStatus.SetWindowText(L"The update was not installed.");
  m_stFinal.SetWindowText(why);
  OfferBackAfterFailure();
  Invalidate();
  return FALSE;
}

// Nothing to run: Back leads to the first page, whose Next downloads again,
// and it takes Return; Cancel stays the way out.
void CUpdateFinalPage::OfferBackAfterFailure() {
  CPropertySheet* sheet = GetSheet();
  if (sheet) sheet->SetWizardButtons(PSWIZB_BACK);
  ShowSheetButton(ID_WIZNEXT, false);
  ShowSheetButton(ID_WIZBACK, true);
  ShowSheetButton(IDCANCEL, true);
  if (CWnd* back = sheet ? sheet->GetDlgItem(ID_WIZBACK) : nullptr) {
    sheet->SetDefID(ID_WIZBACK);
    sheet->SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(back->GetSafeHwnd()), TRUE);
  }
}

HBRUSH CUpdateFinalPage::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
  dc->SetBkColor(m_crBack);
  if (wnd && wnd->GetDlgCtrlID() == 1055) {
    dc->SetTextColor(kText);
    return static_cast<HBRUSH>(m_brBack2.GetSafeHandle());
  }
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

void CUpdateFinalPage::OnDestroy() {
  KillTimer(kStartTimer);
  // The sheet is closing: a download still running stops and is joined here.
  if (m_pThread) App().m_bUpdateCancelled = 1;
  JoinDownload();
  CPropertyPage::OnDestroy();
}

void CUpdateFinalPage::JoinDownload() {
  if (!m_pThread) return;
  ::WaitForSingleObject(m_pThread->m_hThread, INFINITE);
  delete m_pThread;
  m_pThread = nullptr;
}
