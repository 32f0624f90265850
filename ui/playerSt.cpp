/*
 * Plays one file in a modal preview window. OpenForPreview resets the shared preview state, probes
 * the file and runs the dialog; OnInitDialog dresses the controls, registers the window as view 0
 * and starts the preview thread. The player's notices then come back as messages that move the
 * time text and the seek thumb. The play, mute, seek and picture controls belong to the
 * application object, not to the dialog. Closing stops the player and waits for it, up to a limit,
 * before the window goes.
 */
#include "ui/playerSt.h"

#include "app/BrannochApp.h"
#include "app/jobs_common.h"
#include "app/preview_thread.h"
#include "app/preview_view.h"
#include "app/probe.h"
#include "platform/afx/afx_msgmap.h"
#include "player/player.h"
#include "player/view_notify.h"
#include "ui/DlgList.h"
#include "ui/dialog_helpers.h"

namespace {

constexpr COLORREF kBackground = RGB(56, 56, 66);
constexpr COLORREF kTitleBar = RGB(35, 36, 56);
constexpr COLORREF kCaptionText = RGB(103, 104, 125);
constexpr COLORREF kTimeBackground = RGB(57, 57, 67);

// A negative time is shown as zero.
CString ClockText(int seconds) { return orv::probe::TimeText(seconds < 0 ? 0 : seconds); }

// A user stop: the preview thread then sends no end notice.
void StopAndWait() {
  CBrannochApp& app = App();
  // Cancel and OnDestroy both come here on the usual way out; once the thread has ended, the
  // second call has nothing to do.
  if (!PreviewThreadActive()) return;
  // Set before player_stop, so the request is already visible when the thread winds down.
  app.m_bPreviewStopRequested = 1;
  player_stop();
  WaitForPreviewEnd(playerSt::kStopWaitMs);
}

}  // namespace

IMPLEMENT_DYNAMIC(playerSt, CDialogEx)

BEGIN_MESSAGE_MAP(playerSt, CDialogEx)
  ON_WM_CTLCOLOR()
  ON_BN_CLICKED(IDCANCEL, OnBnClickedCancel)
  ON_WM_HSCROLL()
  ON_WM_LBUTTONDOWN()
  ON_MESSAGE(orv::player::WM_PLAYER_NOTIFY, OnPlayerNotify)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

playerSt::playerSt(CWnd* parent) : CDialogEx(IDD, parent) {}

playerSt::~playerSt() {
  // The pointer is cleared just when it names this window, so another player's registration is
  // left alone.
  if (App().m_pPlayerDlg == this) App().m_pPlayerDlg = nullptr;
}

INT_PTR playerSt::OpenForPreview(const CString& path, CWnd* parent) {
  CBrannochApp& app = App();
  // Cleared ahead of the early return: a result of -1 with this flag at 0 means busy or an empty
  // path, with 1 a file that could not be probed.
  app.m_bInvalidFile = 0;
  if (app.m_bBusy.load() != 0 || path.IsEmpty()) return -1;
  app.m_nCurrentView = 0;
  app.m_bOverlayApplied = app.m_bAudioApplied = app.m_bSubtitleApplied = 0;
  app.m_strWatermarkSource.Empty();
  app.m_bSubtitleApplyJob = app.m_bAudioApplyJob = 0;
  app.m_bNoVideoStream = 0;
  app.m_strStripFolderName = orv::jobs::FileNameOf(path);

  // Probed before the window is built, so an unreadable file gives a message box and no player.
  if (!DlgList::ProbeStreams(path)) {
    app.m_bInvalidFile = 1;
    ShowFailure(app.m_strStripFolderName + L" is an invalid file.", 4);
    return -1;
  }
  app.m_strPreviewFile = path;
  app.m_strWatermarkSource = path;
  // A new player starts playing with sound: the buttons' state says so.
  app.m_bPreviewEnded = app.m_bPreviewPlaying = app.m_bPreviewPaused = 0;
  app.m_bPreviewMuted = 0;
  app.m_bLargePreview = 1;

  playerSt window(parent);
  // The window lives on this stack frame, so the shared pointer is valid just while DoModal runs
  // and is cleared right after it.
  app.m_pPlayerDlg = &window;
  const INT_PTR result = window.DoModal();
  app.m_pPlayerDlg = nullptr;
  app.m_bLargePreview = 0;
  return result;
}

void playerSt::DoDataExchange(CDataExchange* dx) {
  CBrannochApp& app = App();
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, IDCANCEL, m_btnClose);
  // Controls held by the application object can be attached to one window at a time, so two player
  // dialogs must not be open together.
  DDX_Control(dx, 1082, app.m_btnPlayerPlay);
  DDX_Control(dx, 1271, app.m_btnAudioMute);
  DDX_Control(dx, 1272, m_stcTime);
  DDX_Control(dx, 1273, app.m_sldPlayerSeek);
  DDX_Control(dx, 1269, m_stcTitleBar);
  DDX_Control(dx, 1065, app.m_picPlayerPreview);
  DDX_Control(dx, 1270, m_stcCaption);
}

BOOL playerSt::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  m_brBackground.CreateSolidBrush(kBackground);
  SetBackgroundColor(kBackground);

  CBitmapSlider1& seek = app.m_sldPlayerSeek;
  seek.SetChannelBitmaps(240, 241);
  seek.SetThumbBitmaps(222, 222);
  seek.EnableFocusRect(FALSE, FALSE);
  // The bar counts in seconds, the same unit ClockText takes for this duration, so a thumb
  // position is a second of the file.
  seek.SetRange(0, app.m_nDuration);
  seek.SetPos(0);
  app.m_nStripZoom = seek.GetPos();

  app.m_btnAudioMute.ShowFace(CMyBitmapButton::kSound);
  m_stcTitleBar.SetBackgroundColor(kTitleBar, FALSE);
  m_stcCaption.SetBackgroundColor(kTitleBar, FALSE);
  m_stcCaption.SetBold(TRUE, FALSE);
  m_stcCaption.SetTextFont(L"Arial", 9, FALSE);
  m_stcCaption.SetTextColor(kCaptionText, FALSE);
  m_btnClose.LoadNormalImage(196, L"PNG");
  m_btnClose.Invalidate();
  app.m_btnPlayerPlay.ShowFace(CMyBitmapButton::kPause);
  m_stcTime.SetBackgroundColor(kTimeBackground, FALSE);
  m_stcTime.SetBold(TRUE, FALSE);
  m_stcTime.SetTextFont(L"Segoe UI", 8, FALSE);
  m_stcTime.SetTextColor(0xFFFFFF, FALSE);
  m_strTotal = ClockText(app.m_nDuration);
  m_strTimeLine = ClockText(0) + L"/" + m_strTotal;
  m_stcTime.SetWindowText(m_strTimeLine);
  SendBandsBehind(this, {1269});

  // Registered before the start, so the start notice and the first
  // pictures reach this window.
  RegisterPreviewView(0, this, &app.m_picPlayerPreview);
  app.m_nCurrentView = 0;
  // Last step of the setup: notices may arrive from here on, and OnPlayerNotify needs the controls
  // and m_strTotal ready.
  StartPreviewThread();
  return TRUE;
}

BOOL playerSt::PreTranslateMessage(MSG* msg) {
  // FALSE without asking the base class keeps Enter and Esc from the dialog manager, so neither
  // closes the player.
  if (PassDialogKeys(msg)) return FALSE;
  return CDialogEx::PreTranslateMessage(msg);
}

HBRUSH playerSt::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // The base lets the image button render its faces (a reflected message).
  HBRUSH base = CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  if (wnd && wnd->GetDlgCtrlID() == IDCANCEL) return base;
  return static_cast<HBRUSH>(m_brBackground.GetSafeHandle());
}

// The kind of notice is in lParam: 6 is the start and shows the pause face, 7 shows the replay
// face, and other values just refresh the time and the thumb.
LRESULT playerSt::OnPlayerNotify(WPARAM, LPARAM lParam) {
  CBrannochApp& app = App();
  m_stcTime.Invalidate();
  // At the start the position is 0, whatever an earlier preview reported last.
  const bool start = lParam == 6;
  const CString position = PreviewPositionText();
  m_strTimeLine = (start || position.IsEmpty() ? ClockText(0) : position) + L"/" + m_strTotal;
  // A thumb the user holds stays where it is held.
  if (app.m_bSeekDragging.load() == 0) app.m_sldPlayerSeek.SetPos(start ? 0 : app.m_nPosition.load());
  m_stcTime.SetWindowText(m_strTimeLine);
  if (lParam == 7 || lParam == 6) {
    CMyBitmapButton& play = app.m_btnPlayerPlay;
    play.ShowFace(lParam == 7 ? CMyBitmapButton::kReplay : CMyBitmapButton::kPause);
    if (play.GetSafeHwnd()) {
      play.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
      play.Invalidate();
    }
  }
  return 0;
}

void playerSt::OnBnClickedCancel() {
  CBrannochApp& app = App();
  StopAndWait();
  app.m_bPreviewEnded = app.m_bPreviewPlaying = app.m_bPreviewPaused = 0;
  // The queue belongs to a running conversion while one runs.
  if (app.m_bBusy.load() == 0) app.m_vecJobs.clear();
  // Ends DoModal with IDCANCEL, which OpenForPreview passes on to its caller.
  CDialog::OnCancel();
}

void playerSt::OnHScroll(UINT code, UINT pos, CScrollBar* bar) { CDialogEx::OnHScroll(code, pos, bar); }

void playerSt::OnLButtonDown(UINT flags, CPoint point) {
  DragByClientArea(this, point);
  CDialogEx::OnLButtonDown(flags, point);
}

void playerSt::OnDestroy() {
  // Nothing reaches the window once it is going, and no player outlives it.
  ClearPreviewView(0);
  // Covers a window that is destroyed without passing through Cancel.
  StopAndWait();
  CDialogEx::OnDestroy();
}
