#include "ui/ProgressAddFile.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "app/BrannochApp.h"
#include "app/job_runner.h"
#include "platform/afx/afx_msgmap.h"
#include "ui/YesNoMsg.h"
#include "ui/dialog_helpers.h"

IMPLEMENT_DYNAMIC(ProgressAddFile, CDialogEx)

namespace {

// The yes/no boxes open on this thread.
std::vector<HWND> OpenQuestionBoxes() {
  std::vector<HWND> open;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND h, LPARAM list) -> BOOL {
        if (DYNAMIC_DOWNCAST(YesNoMsg, CWnd::FromHandlePermanent(h)))
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&open));
  return open;
}

}  // namespace

BEGIN_MESSAGE_MAP(ProgressAddFile, CDialogEx)
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_BN_CLICKED(1276, OnBnClickedCancel)
  ON_BN_CLICKED(1263, OnBnClickedTitleCancel)
  ON_MESSAGE(WM_PROGRESS_TEXT, OnProgressText)
  ON_MESSAGE(WM_PROGRESS_SHOW, OnProgressShow)
  ON_MESSAGE(WM_PROGRESS_BAR, OnProgressBar)
  ON_MESSAGE(WM_PROGRESS_QUESTION, OnQuestionOpen)
  ON_WM_SHOWWINDOW()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// The job runner's job is held and stopped by any window's question: a
// window showing another kind of work finds no runner job (both are no-ops).
ProgressAddFile::ProgressAddFile(CWnd* parent)
    : CDialogEx(IDD, parent),
      m_fnPauseJob([](bool pause) { orv::jobs::PauseJob(pause); }),
      m_fnStopJob([] { orv::jobs::StopJob(); }) {}

// Deleted while its question is open (the job's owner went): the question
// goes with it, and AskToStop touches nothing of it afterwards.
ProgressAddFile::~ProgressAddFile() {
  if (m_bAsking) CloseQuestion();
  if (m_pAskerAlive) *m_pAskerAlive = false;
}

void ProgressAddFile::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, IDC_LINE, m_stcLine);
  DDX_Control(dx, IDC_COUNTER, m_stcCounter);
  DDX_Control(dx, 1251, m_stcBand);
  DDX_Control(dx, IDC_BAR, m_sldBar);
  DDX_Control(dx, 1263, m_btnTitleCancel);
  DDX_Control(dx, 1256, m_stcLineLeft);
  DDX_Control(dx, 1257, m_stcLineBottom);
  DDX_Control(dx, 1258, m_stcLineRight);
  DDX_Control(dx, 1276, m_btnCancel);
  DDX_Control(dx, IDC_TITLE, m_stcTitle);
}

BOOL ProgressAddFile::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  m_brBody.CreateSolidBrush(0x6C6060);
  SetBackgroundColor(0x6C6060, FALSE);
  LOGFONT lf{};
  std::wcsncpy(lf.lfFaceName, L"Segoe UI", 31);
  lf.lfHeight = font_height_from_points(9);
  lf.lfWeight = 400;
  m_fontLine.CreateFontIndirect(&lf);
  for (CXColorStatic* s : {&m_stcLine, &m_stcCounter}) {
    s->SetBackgroundColor(0x6C6060, FALSE);
    s->SetTextFont(&m_fontLine, FALSE);
    s->SetTextColor(0xB4AFB0, FALSE);
  }
  m_stcCounter.ShowWindow(SW_HIDE);
  m_sldBar.SetChannelBitmaps(238, 239);
  m_sldBar.EnableFocusRect(FALSE, FALSE);
  m_btnCancel.UpdateCaptionFont();
  m_btnCancel.m_crText = 0xFFFFFF;
  // A GIF job's loop count is no range: the bar always spans 0..100 until a
  // starter sets its own.
  m_sldBar.SetRange(0, 100, FALSE);
  for (CXColorStatic* s : {&m_stcBand, &m_stcLineLeft, &m_stcLineBottom, &m_stcLineRight, &m_stcTitle})
    s->SetBackgroundColor(0x382423, FALSE);
  m_stcTitle.SetTextFont(L"Arial", 10, FALSE);
  m_stcTitle.SetTextColor(0x7D6867, FALSE);
  m_btnTitleCancel.LoadNormalImage(196, L"PNG");
  SendBandsBehind(this, {1251});
  if (app.m_bCloseAfterApply == 1) {
    m_btnTitleCancel.EnableWindow(FALSE);
    m_btnCancel.ShowWindow(SW_HIDE);
    SetTitle(L"Applying");
  }
  return TRUE;
}

void ProgressAddFile::SetTitle(const CString& title) {
  SetWindowText(title);
  m_stcTitle.SetWindowText(title);
  // The band under the title paints first, also on a window already shown.
  if (m_stcBand.GetSafeHwnd()) m_stcBand.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  m_stcTitle.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

CString ProgressAddFile::FitLine(CDC& dc, const CString& text, int width) {
  if (dc.GetTextExtent(text).cx <= width) return text;
  const int colon = text.Find(L": ");
  const CString label = colon >= 0 ? text.Left(colon + 2) : CString();
  const CString name = text.Mid(label.GetLength());
  // The end keeps about a third of what is left, so the extension shows.
  for (int keep = name.GetLength() - 1; keep > 0; --keep) {
    const int tail = keep / 3;
    const CString shown = label + name.Left(keep - tail) + L"\u2026" + name.Right(tail);
    if (dc.GetTextExtent(shown).cx <= width) return shown;
  }
  return label + L"\u2026";
}

void ProgressAddFile::ShowBar(bool show) { m_sldBar.ShowWindow(show ? SW_SHOW : SW_HIDE); }

bool ProgressAddFile::PostText(HWND progress, int id, const CString& text) {
  if (!progress || !::IsWindow(progress)) return false;
  auto copy = std::make_unique<CString>(text);
  if (!::PostMessage(progress, WM_PROGRESS_TEXT, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(copy.get())))
    return false;
  copy.release();
  return true;
}

bool ProgressAddFile::PostShow(HWND progress, bool show) {
  return progress && ::PostMessage(progress, WM_PROGRESS_SHOW, show ? 1 : 0, 0);
}

LRESULT ProgressAddFile::OnProgressText(WPARAM id, LPARAM text) {
  std::unique_ptr<CString> owned(reinterpret_cast<CString*>(text));
  CWnd* control = GetDlgItem(static_cast<int>(id));
  if (control && owned) {
    if (static_cast<int>(id) == IDC_LINE && m_fontLine.GetSafeHandle()) {
      CClientDC dc(control);
      CFont* old = dc.SelectObject(&m_fontLine);
      CRect rc;
      control->GetClientRect(&rc);
      *owned = FitLine(dc, *owned, rc.Width());
      dc.SelectObject(old);
    }
    control->SetWindowText(*owned);
    control->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
  return 0;
}

LRESULT ProgressAddFile::OnProgressShow(WPARAM show, LPARAM) {
  ShowWindow(show ? SW_SHOW : SW_HIDE);
  return 0;
}

LRESULT ProgressAddFile::OnProgressBar(WPARAM pos, LPARAM range) {
  m_sldBar.SetRange(0, std::max(1, static_cast<int>(range)), FALSE);
  m_sldBar.SetPos(static_cast<int>(pos));
  ShowBar(true);
  return 0;
}

BOOL ProgressAddFile::PreTranslateMessage(MSG* msg) {
  if (PassButtonKeys(msg)) return FALSE;
  return CDialogEx::PreTranslateMessage(msg);
}

// Return and Esc are Cancel's, the button drawn as the default one: they ask
// the stop question and never close the window themselves. A run that
// cannot be stopped takes neither.
void ProgressAddFile::OnOK() { CancelByKey(); }
void ProgressAddFile::OnCancel() { CancelByKey(); }

void ProgressAddFile::CancelByKey() {
  CWnd* cancel = GetDlgItem(1276);
  if (cancel && cancel->IsWindowVisible() && cancel->IsWindowEnabled()) AskToStop();
}

HBRUSH ProgressAddFile::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  return static_cast<HBRUSH>(m_brBody.GetSafeHandle());
}

void ProgressAddFile::OnLButtonDown(UINT flags, CPoint point) {
  DragByClientArea(this, point);
  CDialogEx::OnLButtonDown(flags, point);
}

void ProgressAddFile::OnBnClickedCancel() { AskToStop(); }
void ProgressAddFile::OnBnClickedTitleCancel() { AskToStop(); }

// No thread is suspended: while the question is open the engine job waits in
// its pause mode and the workers wait at their next step; Yes stops the job
// at once, No lets everything go on where it stood. A job that ends while
// the question is open (its finished message was already on its way) closes
// the question: the answer then stops nothing and no stop request is left
// for the next run.
bool ProgressAddFile::AskToStop() {
  if (m_bAsking) return false;
  m_bAsking = true;
  m_bJobEnded = false;
  m_hQuestion = nullptr;
  m_vecBoxesBefore = OpenQuestionBoxes();
  bool alive = true;
  m_pAskerAlive = &alive;
  CBrannochApp& app = App();
  int32_t before = 0;
  if (m_pJobMode) {
    before = m_pJobMode->load();
    if (before != 2) m_pJobMode->store(1);
  }
  if (m_fnPauseJob) m_fnPauseJob(true);
  app.m_bWorkPaused = 1;
  PostMessage(WM_PROGRESS_QUESTION);
  bool stop = AskYesNo(L"Do you want to stop the process?", 4);
  if (!alive) {
    // Deleted meanwhile: its job is over.
    app.m_bWorkPaused = 0;
    return false;
  }
  m_pAskerAlive = nullptr;
  m_hQuestion = nullptr;
  m_vecBoxesBefore.clear();
  if (m_bJobEnded) stop = false;
  if (stop) {
    app.m_bAbortRequested = 1;
    if (m_pJobMode) m_pJobMode->store(2);
    if (m_fnStopJob) m_fnStopJob();
  } else {
    if (m_pJobMode && m_pJobMode->load() == 1) m_pJobMode->store(before);
    if (m_fnPauseJob) m_fnPauseJob(false);
  }
  app.m_bWorkPaused = 0;
  m_bAsking = false;
  if (m_bDestroyAfterQuestion) {
    DestroyWhenDone();  // last: deletes this object
    return false;
  }
  if (stop) EndDialog(IDOK);
  return stop;
}

// The question's box: the one yes/no box that was not open before it.
HWND ProgressAddFile::FindQuestion() const {
  for (HWND h : OpenQuestionBoxes())
    if (std::find(m_vecBoxesBefore.begin(), m_vecBoxesBefore.end(), h) == m_vecBoxesBefore.end()) return h;
  return nullptr;
}

LRESULT ProgressAddFile::OnQuestionOpen(WPARAM, LPARAM) {
  if (m_bAsking && !m_hQuestion) m_hQuestion = FindQuestion();
  if (m_bAsking && m_bJobEnded) CloseQuestion();
  return 0;
}

void ProgressAddFile::CloseQuestion() {
  m_bJobEnded = true;
  if (!m_hQuestion) m_hQuestion = FindQuestion();
  if (!m_hQuestion || !::IsWindow(m_hQuestion)) return;
  // Hidden at once: a box the job's end shows next stands alone, over the
  // job's owner rather than over the question on its way out.
  const bool active = ::GetActiveWindow() == m_hQuestion;
  ::ShowWindow(m_hQuestion, SW_HIDE);
  ::EndDialog(m_hQuestion, IDOK);
  HWND owner = GetSafeHwnd() ? ::GetWindow(m_hWnd, GW_OWNER) : nullptr;
  if (active && owner && ::IsWindowVisible(owner)) ::SetActiveWindow(owner);
}

// The job's end hides or destroys its window.
void ProgressAddFile::OnShowWindow(BOOL show, UINT) {
  Default();
  if (!show && m_bAsking) CloseQuestion();
}

void ProgressAddFile::OnDestroy() {
  if (m_bAsking) CloseQuestion();
  CDialogEx::OnDestroy();
}

void ProgressAddFile::DestroyWhenDone() {
  if (m_bAsking) {
    m_bDestroyAfterQuestion = true;
    if (GetSafeHwnd()) ShowWindow(SW_HIDE);
    CloseQuestion();
    return;
  }
  if (!GetSafeHwnd()) {
    delete this;
    return;
  }
  m_bDeleteOnDestroy = true;
  DestroyWindow();  // PostNcDestroy deletes the object
}

void ProgressAddFile::PostNcDestroy() {
  if (m_bDeleteOnDestroy) delete this;
}

namespace {

// One window per job, a popup of the job's owner; its stop question goes
// through the runner.
class RunnerProgress : public orv::jobs::ProgressWindow {
 public:
  RunnerProgress(HWND owner, const CString& title, int range, bool cancellable) {
    CWnd* parent = CWnd::FromHandle(owner);
    m_pDlg = new ProgressAddFile(parent);
    if (!m_pDlg->Create(ProgressAddFile::IDD, parent)) {
      delete m_pDlg;
      m_pDlg = nullptr;
      return;
    }
    App().m_strProgressLine1 = title;
    m_pDlg->SetTitle(title);
    m_pDlg->m_sldBar.SetRange(0, std::max(range, 1));
    m_pDlg->m_sldBar.SetPos(0);
    m_pDlg->ShowBar(true);
    if (!cancellable) {
      if (CWnd* w = m_pDlg->GetDlgItem(1263)) w->EnableWindow(FALSE);
      if (CWnd* w = m_pDlg->GetDlgItem(1276)) w->ShowWindow(SW_HIDE);
    }
    m_pDlg->CenterWindow(parent);
    m_pDlg->ShowWindow(SW_SHOW);
  }
  ~RunnerProgress() override {
    if (m_pDlg) m_pDlg->DestroyWhenDone();
  }
  void SetPos(int pos) override {
    if (m_pDlg && m_pDlg->GetSafeHwnd()) m_pDlg->m_sldBar.SetPos(pos);
  }

 private:
  ProgressAddFile* m_pDlg = nullptr;
};

}  // namespace

void InstallJobProgressWindow() {
  orv::jobs::SetProgressWindowMaker([](HWND owner, const CString& title, int range, bool cancellable) {
    return std::unique_ptr<orv::jobs::ProgressWindow>(new RunnerProgress(owner, title, range, cancellable));
  });
}
