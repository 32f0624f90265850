#include "ui/ProgressAddFile.h"

#include <memory>

#include "app/BrannochApp.h"
#include "platform/afx/afx_msgmap.h"
#include "ui/dialog_helpers.h"

IMPLEMENT_DYNAMIC(ProgressAddFile, CDialogEx)

BEGIN_MESSAGE_MAP(ProgressAddFile, CDialogEx)
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_BN_CLICKED(1276, OnBnClickedCancel)
  ON_BN_CLICKED(1263, OnBnClickedTitleCancel)
  ON_MESSAGE(WM_PROGRESS_TEXT, OnProgressText)
  ON_MESSAGE(WM_PROGRESS_SHOW, OnProgressShow)
END_MESSAGE_MAP()

ProgressAddFile::ProgressAddFile(CWnd* parent) : CDialogEx(IDD, parent) {}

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
  for (CXColorStatic* s : {&m_stcLine, &m_stcCounter}) {
    s->SetBackgroundColor(0x6C6060, FALSE);
    s->SetTextFont(L"Segoe UI", 9, FALSE);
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
  m_stcTitle.SetWindowText(title);
  SetWindowText(title);
  m_stcTitle.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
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
    control->SetWindowText(*owned);
    control->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
  return 0;
}

LRESULT ProgressAddFile::OnProgressShow(WPARAM show, LPARAM) {
  ShowWindow(show ? SW_SHOW : SW_HIDE);
  return 0;
}

BOOL ProgressAddFile::PreTranslateMessage(MSG* msg) {
  if (PassDialogKeys(msg)) return FALSE;
  return CDialogEx::PreTranslateMessage(msg);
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
// at once, No lets everything go on where it stood.
void ProgressAddFile::AskToStop() {
  if (m_bAsking) return;
  m_bAsking = true;
  CBrannochApp& app = App();
  int32_t before = 0;
  if (m_pJobMode) {
    before = m_pJobMode->load();
    if (before != 2) m_pJobMode->store(1);
  }
  app.m_bWorkPaused = 1;
  const bool stop = AskYesNo(L"Do you want to stop the process?", 4);
  if (stop) {
    app.m_bAbortRequested = 1;
    if (m_pJobMode) m_pJobMode->store(2);
  } else if (m_pJobMode && m_pJobMode->load() == 1) {
    m_pJobMode->store(before);
  }
  app.m_bWorkPaused = 0;
  m_bAsking = false;
  if (stop) EndDialog(IDOK);
}
