/*
 * Turns a left press into a preview command: OnLButtonDown picks a Press method by control id, and
 * that method sets the face and the flags and runs the callbacks held by the application object.
 * The base class gets the press only afterwards. Because the flags live in the application object,
 * buttons in different windows act on the same preview state. Hover tracking runs beside this and
 * only causes repaints.
 */
#include "controls/CMyBitmapButton.h"

#include <algorithm>
#include <initializer_list>

#include "app/BrannochApp.h"
#include "platform/afx/afx_msgmap.h"

namespace {

CBrannochApp* AppObject() { return static_cast<CBrannochApp*>(AfxGetApp()); }

bool OneOf(int id, std::initializer_list<int> ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

constexpr std::initializer_list<int> kTabPlayIds = {1184, 1153, 1185, 1187, 1189, 1191, 1143};
constexpr std::initializer_list<int> kSoundIds = {1001, 1152, 1186, 1188, 1190, 1192, 1271, 1144, 1193};
constexpr int kPlayerWindowPlay = 1082;
constexpr int kGifPlay = 1090;

void Call(const std::function<void()>& f) {
  if (f) f();
}

// A control with no player linked takes every toggle (its face flips).
bool Call(const std::function<bool()>& f) { return !f || f(); }

}  // namespace

IMPLEMENT_DYNAMIC(CMyBitmapButton, CBitmapButton)

BEGIN_MESSAGE_MAP(CMyBitmapButton, CBitmapButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_MOUSELEAVE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CMyBitmapButton::~CMyBitmapButton() { CancelTracking(); }

BOOL CMyBitmapButton::ShowFace(UINT bitmapId) {
  if (!LoadBitmaps(bitmapId, bitmapId, bitmapId, bitmapId)) return FALSE;
  m_nFace = bitmapId;
  if (m_hWnd) Invalidate(FALSE);
  return TRUE;
}

BOOL CMyBitmapButton::PreTranslateMessage(MSG* msg) {
  // Changed before dispatch, so the second press of a quick pair also reaches OnLButtonDown.
  if (msg->message == WM_LBUTTONDBLCLK) msg->message = WM_LBUTTONDOWN;
  return CBitmapButton::PreTranslateMessage(msg);
}

void CMyBitmapButton::CancelTracking() {
  // The destructor also comes here, possibly with no window left, so the handle is tested before
  // it is used.
  if (!m_hWnd || !::IsWindow(m_hWnd)) return;
  TRACKMOUSEEVENT tme{};
  tme.cbSize = sizeof(tme);
  tme.dwFlags = TME_CANCEL | TME_LEAVE | TME_HOVER;
  tme.hwndTrack = m_hWnd;
  ::TrackMouseEvent(&tme);
}

void CMyBitmapButton::OnDestroy() {
  CancelTracking();
  m_bHover = false;
  CBitmapButton::OnDestroy();
}

void CMyBitmapButton::OnLButtonDown(UINT flags, CPoint point) {
  CBrannochApp* app = AppObject();
  const int id = GetDlgCtrlID();
  // The Press methods use the application object without testing it, so this check has to come
  // first. While m_bBusy is nonzero the press changes no preview state, but it is still repainted
  // and passed to the base class.
  if (app && app->m_bBusy.load() == 0) {
    if (OneOf(id, kTabPlayIds))
      PressPlay(false);
    else if (id == kPlayerWindowPlay)
      PressPlay(true);
    else if (id == kGifPlay)
      PressGifPlay();
    else if (OneOf(id, kSoundIds))
      PressSound();
  }
  Invalidate(FALSE);
  CBitmapButton::OnLButtonDown(flags, point);
}

// The toggle callback runs inside the first condition, and only if the preview has not ended; when
// it returns true, the code below just brings face and flags into line. On a new preview the
// player window shows kReplay and leaves the playing and paused flags alone.
void CMyBitmapButton::PressPlay(bool playerWindow) {
  CBrannochApp& app = *AppObject();
  // Ended or stopped, or no player took the toggle (the old preview's end
  // came after its tab's stop had given up waiting): a new preview.
  if (app.m_bPreviewEnded.load() != 0 || !Call(app.m_fnTogglePreviewPause)) {
    app.m_bPreviewEnded = 0;
    if (playerWindow) {
      ShowFace(kReplay);
    } else {
      ShowFace(kPause);
      app.m_bPreviewPlaying = 0;
      app.m_bPreviewPaused = 1;
    }
    Call(app.m_fnStartPreview);
    if (playerWindow) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return;
  }
  // The two flags swap together: playing 1, paused 0 becomes 0 and 1, and the next press turns
  // them back.
  if (app.m_bPreviewPlaying.load() == 1) {
    ShowFace(kPause);
    app.m_bPreviewPaused = 1;
    app.m_bPreviewPlaying = 0;
  } else {
    ShowFace(kPlay);
    app.m_bPreviewPaused = 0;
    app.m_bPreviewPlaying = 1;
  }
}

void CMyBitmapButton::PressGifPlay() {
  CBrannochApp& app = *AppObject();
  // Cleared on every press, even one that returns early; only the kPlay branch at the end sets it
  // again.
  app.m_bGifPreviewStarted = 0;
  if (app.m_strPreviewFile.IsEmpty()) return;  // no source chosen yet
  if (app.m_bPreviewEnded.load() != 0) {
    ShowFace(kPause);
    app.m_bPreviewEnded = 0;
    app.m_bPreviewPlaying = 0;
    app.m_bPreviewPaused = 1;
    Call(app.m_fnStopPreview);
    Call(app.m_fnStartPreview);
    return;
  }
  // Playing is set to 1 after the callbacks, so the same press normally goes on into the kPause
  // branch below and calls the toggle as well.
  if (app.m_bGifPreviewRestart == 1) {
    app.m_nCurrentView = 8;
    Call(app.m_fnStopPreview);
    Call(app.m_fnStartPreview);
    app.m_bGifPreviewRestart = 0;
    app.m_bPreviewPlaying = 1;
  }
  // If playing is not 1, m_bGifFromVideo is 1 and paused is not 1, neither branch runs and the
  // press changes nothing more.
  if (app.m_bPreviewPlaying.load() == 1) {
    ShowFace(kPause);
    app.m_bPreviewPaused = 1;
    app.m_bPreviewPlaying = 0;
    Call(app.m_fnTogglePreviewPause);
  } else if (app.m_bGifFromVideo != 1 || app.m_bPreviewPaused.load() == 1) {
    ShowFace(kPlay);
    app.m_bGifPreviewStarted = 1;
    app.m_bPreviewPaused = 0;
    app.m_bPreviewPlaying = 1;
    Call(app.m_fnTogglePreviewPause);
  }
}

void CMyBitmapButton::PressSound() {
  CBrannochApp& app = *AppObject();
  if (app.m_bPreviewMuted.load() == 1) {
    ShowFace(kSound);
    app.m_bPreviewMuted = 0;
  } else {
    ShowFace(kMuted);
    app.m_bPreviewMuted = 1;
  }
  // Called after the flag is flipped, so the callback already finds the new value there.
  Call(app.m_fnTogglePreviewMute);
}

void CMyBitmapButton::OnMouseMove(UINT flags, CPoint point) {
  // A leave request is spent once WM_MOUSELEAVE arrives, so it is made again on the first move
  // after each leave, not on every move.
  if (!m_bHover) {
    m_bHover = true;
    Invalidate(FALSE);
    m_tme.cbSize = sizeof(m_tme);
    m_tme.dwFlags = TME_LEAVE;
    m_tme.hwndTrack = m_hWnd;
    ::TrackMouseEvent(&m_tme);
  }
  CBitmapButton::OnMouseMove(flags, point);
}

void CMyBitmapButton::OnMouseLeave() {
  m_bHover = false;
  Invalidate(FALSE);
  CBitmapButton::OnMouseLeave();
}

void CMyBitmapButton::OnLButtonUp(UINT flags, CPoint point) {
  Invalidate(FALSE);
  CBitmapButton::OnLButtonUp(flags, point);
}
