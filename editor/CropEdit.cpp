/*
 * Lets the user crop, turn or flip the picture and carries the choice into the file's edit record.
 * The working state lives in the application object, so the preview, the Editor window and a
 * reopened page see the same values. Clicks and tracker drags change those live values and
 * ShowLive publishes them. Apply copies them into the record and locks the page until Reset, while
 * OK stores the record, committing a pending change first, and posts a notice that makes the
 * Editor close.
 */
#include "editor/CropEdit.h"

#include <algorithm>

#include "app/BrannochApp.h"
#include "app/preview_edits.h"
#include "app/preview_view.h"
#include "controls/group_bands.h"
#include "editor/boxes.h"
#include "editor/Watermark.h"
#include "editor/job_tab.h"
#include "editor/tab_common.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/afx/afx_recttracker.h"
#include "player/view_notify.h"

IMPLEMENT_DYNAMIC(CropEdit, CDialogEx)

BEGIN_MESSAGE_MAP(CropEdit, CDialogEx)
  ON_BN_CLICKED(1036, OnBnClickedRotateCw)
  ON_BN_CLICKED(1037, OnBnClickedRotateAcw)
  ON_BN_CLICKED(1038, OnBnClickedFlipVertical)
  ON_BN_CLICKED(1039, OnBnClickedFlipHorizontal)
  ON_BN_CLICKED(1109, OnBnClickedApply)
  ON_BN_CLICKED(1111, OnBnClickedOk)
  ON_MESSAGE(orv::player::WM_PLAYER_NOTIFY, OnPlayerNotify)
  ON_WM_CTLCOLOR()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

using orv::editor::AppendOrder;
using orv::editor::CurrentRecord;
using orv::editor::RemoveFirstOrder;

CropEdit::CropEdit(CWnd* parent) : CDialogEx(IDD, parent) {}

// The pictures, the play button and the mute button bind to members of the application object,
// because code outside this page uses them: Editor::OnPaint puts a tracker on m_picCropOriginal.
void CropEdit::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  // The application's preview pictures: the original carries the crop tracker.
  DDX_Control(dx, 1066, App().m_picCropOriginal);
  DDX_Control(dx, 1057, App().m_picCropOutput);
  DDX_Control(dx, 1153, App().m_btnCropPlay);
  DDX_Control(dx, 1152, App().m_btnCropMute);
  DDX_Control(dx, 1160, m_stcTimeBox);
  DDX_Control(dx, 1107, m_stcPanel);
  for (int i = 0; i < 4; ++i) DDX_Control(dx, 1067 + i, m_stcLabels[i]);
  DDX_Control(dx, 1161, m_stcTime);
  DDX_Control(dx, 1162, m_sldSeek);
  DDX_Control(dx, 1036, m_btnCw);
  DDX_Control(dx, 1037, m_btnAcw);
  DDX_Control(dx, 1038, m_btnFlipV);
  DDX_Control(dx, 1039, m_btnFlipH);
  DDX_Control(dx, 1109, m_btnApply);
  DDX_Control(dx, 1111, m_btnOk);
}

BOOL CropEdit::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  orv::editor::PlaceInHost(this, app);
  // The application holds the tracker by an owning raw pointer, so every delete is paired with
  // setting it to null. Editor::OnPaint tests that pointer before it creates a new one.
  delete app.m_pTracker;
  app.m_pTracker = nullptr;
  // Turns that are already applied must survive reopening the page, because OK copies the live
  // angles into the record again.
  if (!app.m_bCropApplied) {
    app.m_nRotateCwCount = app.m_nRotateAcwCount = 0;
    app.m_nRotateCwAngle = app.m_nRotateAcwAngle = 0;
  }
  // An applied crop opens in the Reset state. m_bCropChanged has to be 1 here, or OnBnClickedApply
  // would return before reaching its Reset branch. m_bCropLive at 0 keeps Editor::OnPaint from
  // adding a tracker.
  if (app.m_bCropApplied == 1) {
    app.m_bCropChanged = 1;
    app.m_bCropLive = 0;
    m_btnApply.SetWindowText(L"Reset");
  } else {
    app.m_bCropLive = 1;
  }
  app.m_bEffectsLive = 0;
  app.m_bWatermarkEditing = 0;
  app.m_bOverlayLive = 0;
  for (CIconButton* b : {&m_btnCw, &m_btnAcw, &m_btnFlipV, &m_btnFlipH}) {
    b->m_crText = b == &m_btnAcw ? 0x0C0B0A : 0x192424;
    b->UpdateCaptionFont();
  }
  for (CIconButton* b : {&m_btnApply, &m_btnOk}) {
    b->m_crText = 0xFFFFFF;
    b->UpdateCaptionFont();
  }
  m_btnCw.SetIconId(184);
  m_btnAcw.SetIconId(185);
  m_btnFlipV.SetIconId(187);
  m_btnFlipH.SetIconId(186);
  // The source size from the row's text, else from the file itself.
  int w = 0, h = 0;
  orv::editor::SourceSize(app.m_strOriginalInfo, app.m_strPreviewFile, &w, &h);
  // Opened without a file row: the label names what the file itself holds.
  CString original = app.m_strOriginalInfo;
  int rowW = 0, rowH = 0;
  if (!orv::editor::ParseOriginalInfo(original, &rowW, &rowH) && w > 0 && h > 0)
    original.Format(L"Original Resolution : %dx%d", w, h);
  SetDlgItemText(1067, original);
  app.m_nCropSourceWidth = w;
  app.m_nCropSourceHeight = h;
  // An unknown size passes a ratio of 0.0, which also avoids dividing by a zero height. For
  // 1920x1080 the ratio is about 1.78.
  app.m_rcCropPicture = orv::app::picture_span_in(app.m_picCropOriginal.GetSafeHwnd(),
                                                  w > 0 && h > 0 ? static_cast<double>(w) / h : 0.0);
  NewTracker();
  // Source pixels per preview unit. The selection runs from 0 to 259 and 0 to 139, which is 260 by
  // 140 units counted inclusively, so a 1920x1080 source gives about 7.38 and 7.71.
  app.m_dCropScaleX = w / 260.0;
  app.m_dCropScaleY = h / 140.0;
  m_strWidth.Format(L"%d", w);
  m_strHeight.Format(L"%d", h);
  if (app.m_bCropApplied) {
    // An applied crop with no stored crop size shows the full source size instead.
    if (app.m_strCropWidth.IsEmpty())
      SetDlgItemText(1070, m_strWidth + L" x " + m_strHeight);
    else
      SetDlgItemText(1070, app.m_strCropWidth + L" x " + app.m_strCropHeight);
  } else {
    ShowSizeLabel(false);
  }
  for (CXColorStatic* s : {&m_stcTimeBox, &m_stcTime}) {
    s->SetBackgroundColor(0x423838, FALSE);
    s->SetTextColor(0xFFFFFF, FALSE);
  }
  m_stcTimeBox.SetTextFont(L"Segoe UI", 9, FALSE);
  m_stcTime.SetTextFont(L"Segoe UI", 8, FALSE);
  // The lower panel is one filled band, so its labels sit on their own colour.
  m_stcPanel.SetBackgroundColor(0x564C4C, FALSE);
  for (CXColorStatic& label : m_stcLabels) {
    label.SetBackgroundColor(0x564C4C, FALSE);
    label.SetTextColor(0xB4AFB0, FALSE);
    label.SetTextFont(L"Segoe UI", 10, FALSE);
  }
  m_sldSeek.KeepWindowWidth();
  m_sldSeek.SetChannelBitmaps(242, 243);
  m_sldSeek.SetThumbBitmaps(222, 0, TRUE);
  m_sldSeek.EnableFocusRect(FALSE, FALSE);
  m_sldSeek.SetRange(0, app.m_nDuration);
  m_sldSeek.SetPos(0);
  // Takes the starting rectangle as already shown, so PreTranslateMessage publishes only after the
  // tracker has moved.
  m_rcShown = app.m_pTracker ? app.m_pTracker->m_rect : CRect();
  SendBandsBehind(this, {1160, 1107});
  ShowWindow(SW_SHOW);
  orv::editor::OpenTabPreview(kView, this, &app.m_picCropOriginal, &app.m_picCropOutput, app.m_btnCropPlay,
                              app.m_btnCropMute, m_stcTime, false);
  // The focus is set by hand, so the method must return FALSE; TRUE would let the dialog manager
  // move it to the first control.
  m_btnApply.SetFocus();
  return FALSE;
}

// A fresh full-frame selection with its tracker over the original picture.
void CropEdit::NewTracker() {
  CBrannochApp& app = App();
  app.m_rcSelection = FullFrame();
  NewTrackerOn(app, app.m_picCropOriginal);
  // The selection is in preview units, while the tracker's rectangle is in the picture window's
  // own coordinates. Both mean the full frame here although their numbers can differ.
  if (app.m_pTracker) app.m_pTracker->m_rect = WholePicture();
}

// Uses the span OnInitDialog worked out. If that is empty it falls back to the control's client
// area, or to an empty rectangle when the control has no window. Editor::OnPaint also calls it.
CRect CropEdit::WholePicture() {
  CBrannochApp& app = App();
  if (!app.m_rcCropPicture.IsRectEmpty()) return app.m_rcCropPicture;
  CRect r(0, 0, 0, 0);
  if (app.m_picCropOriginal.GetSafeHwnd()) app.m_picCropOriginal.GetClientRect(&r);
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::max<LONG>(r.right, 0);
  r.bottom = std::max<LONG>(r.bottom, 0);
  return r;
}

// A missing tracker compares as a default CRect. Turns, flips, Apply and Reset pass false, because
// they can change the picture without moving the tracker and the comparison would hide that.
void CropEdit::ShowLive(bool onlyWhenMoved) {
  CBrannochApp& app = App();
  const CRect now = app.m_pTracker ? app.m_pTracker->m_rect : CRect();
  if (onlyWhenMoved && now == m_rcShown) return;
  m_rcShown = now;
  orv::editor::PublishLiveEdits(app);
}

void CropEdit::OnDestroy() {
  // The preview was given pointers to this page's controls when it opened, so it is closed before
  // the base class handles the destruction.
  orv::editor::CloseTabPreview(kView);
  CDialogEx::OnDestroy();
}

LRESULT CropEdit::OnPlayerNotify(WPARAM, LPARAM what) {
  orv::editor::ShowPlayerReport(m_sldSeek, m_stcTime, App().m_btnCropPlay, what);
  return 0;
}

void CropEdit::ShowSizeLabel(bool spaced) {
  SetDlgItemText(1070, m_strWidth + (spaced ? L" x " : L"x") + m_strHeight);
}

// This runs for each message the loop retrieves, so the comparison in ShowLive is what keeps the
// preview from being republished every time.
BOOL CropEdit::PreTranslateMessage(MSG* msg) {
  if (orv::editor::SwallowTabKey(msg)) return TRUE;
  // A drag of the tracker ends inside the picture's own handler: the next
  // message takes the new rectangle to the preview.
  ShowLive(true);
  return CDialogEx::PreTranslateMessage(msg);
}

BOOL CropEdit::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillRect(&r, &m_brBack);
  return TRUE;
}

// The tests by control ID come first, since a static control with one of those IDs would otherwise
// get the general static colours. The returned brushes stay owned by the page and must live as
// long as its controls paint.
HBRUSH CropEdit::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  dc->SetBkMode(TRANSPARENT);
  if (id == 1101 || id == 1102) {
    dc->SetTextColor(0xFFFFFF);
    return static_cast<HBRUSH>(m_brPanel.GetSafeHandle());
  }
  // The panel's rule shows against the panel.
  if (id == 1110) return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
  if (ctlColor == CTLCOLOR_STATIC) {
    dc->SetTextColor(0xB4AFB0);
    dc->SetBkColor(0x564C4C);
    return static_cast<HBRUSH>(m_brPanel.GetSafeHandle());
  }
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

// Refusing turns and flips after Apply keeps the live fields equal to what was recorded; OK relies
// on that when it copies them again.
bool CropEdit::RefusedWhileApplied() {
  if (!App().m_bCropApplied) return false;
  orv::editor::Say(L"You need to click 'Reset' before applying a different effect.");
  return true;
}

// Clicks add up in one direction only, and the other direction and both flips are cleared. Three
// clockwise clicks give 270; an anticlockwise click after them gives 90 anticlockwise, not 180
// clockwise.
void CropEdit::Rotate(bool clockwise) {
  if (RefusedWhileApplied()) return;
  CBrannochApp& app = App();
  int& count = clockwise ? app.m_nRotateCwCount : app.m_nRotateAcwCount;
  int& angle = clockwise ? app.m_nRotateCwAngle : app.m_nRotateAcwAngle;
  (clockwise ? app.m_bRotateCw : app.m_bRotateAcw) = 1;
  (clockwise ? app.m_bRotateAcw : app.m_bRotateCw) = 0;
  (clockwise ? app.m_nRotateAcwAngle : app.m_nRotateCwAngle) = 0;
  (clockwise ? app.m_nRotateAcwCount : app.m_nRotateCwCount) = 0;
  app.m_bFlipVertical = app.m_bFlipHorizontal = 0;
  ++count;
  // The angle is derived from the count, so the first click after a full turn starts again at 90.
  angle = 90 * count;
  app.m_bCropChanged = 1;
  if (count == 4) {
    // A full turn is back where it started: nothing left to apply.
    count = 0;
    app.m_bCropChanged = 0;
  }
  ShowLive(false);
}

// Clears both turns and the other flip, so a flip is never combined with either. A second click on
// the same flip takes it back, and m_bCropChanged follows it to 0.
void CropEdit::Flip(bool vertical) {
  if (RefusedWhileApplied()) return;
  CBrannochApp& app = App();
  app.m_bRotateCw = app.m_bRotateAcw = 0;
  int& flip = vertical ? app.m_bFlipVertical : app.m_bFlipHorizontal;
  flip = !flip;
  app.m_bCropChanged = flip;
  (vertical ? app.m_bFlipHorizontal : app.m_bFlipVertical) = 0;
  app.m_nRotateCwAngle = app.m_nRotateAcwAngle = 0;
  app.m_nRotateCwCount = app.m_nRotateAcwCount = 0;
  ShowLive(false);
}

void CropEdit::OnBnClickedRotateCw() { Rotate(true); }
void CropEdit::OnBnClickedRotateAcw() { Rotate(false); }
void CropEdit::OnBnClickedFlipVertical() { Flip(true); }
void CropEdit::OnBnClickedFlipHorizontal() { Flip(false); }

// Also called by Editor::CommitStoredEdits, so closing with Yes records the same turns as OK does.
void CropEdit::RecordLiveTurns(AllEffectApplied& r) {
  CBrannochApp& app = App();
  r.m_bRotateCw = app.m_bRotateCw;
  r.m_bRotateCcw = app.m_bRotateAcw;
  r.m_nRotateCwAngle = app.m_nRotateCwAngle;
  r.m_nRotateCcwAngle = app.m_nRotateAcwAngle;
  r.m_bFlipH = app.m_bFlipHorizontal;
  r.m_bFlipV = app.m_bFlipVertical;
}

// The untouched full frame (within one unit, as the tracker leaves it) is
// no crop: a turn alone keeps the picture's size.
static bool IsFullFrame(const CRect& r) { return r.left <= 1 && r.top <= 1 && r.right >= 259 && r.bottom >= 139; }

// Burned-in subtitles are set upright for the crop and turn they were burned
// with: another turn would lay them on their side, another crop cut them.
static bool RefusedForSubtitles() {
  if (App().m_bSubtitleApplied != 1) return false;
  orv::editor::Say(L"The subtitles are burned in for the picture as it is now. Reset them in the Subtitle tab, "
                   L"crop or turn the picture, then apply them again.");
  return true;
}

// The subtitle check comes before the caption is read, so burned-in subtitles block Reset as well
// as Apply.
void CropEdit::OnBnClickedApply() {
  CBrannochApp& app = App();
  if (app.m_bCropChanged != 1) return;
  if (RefusedForSubtitles()) return;
  AllEffectApplied& r = CurrentRecord(app);
  CString caption;
  m_btnApply.GetWindowText(caption);
  // The button's caption is the state that picks the branch. Any other text, including a reworded
  // "Apply", runs the Reset branch.
  if (caption == L"Apply") {
    m_btnApply.SetWindowText(L"Reset");
    app.m_rcCrop = app.m_rcSelection;
    r.m_nCropLeft = app.m_rcSelection.left;
    r.m_nCropTop = app.m_rcSelection.top;
    r.m_nCropRight = app.m_rcSelection.right;
    r.m_nCropBottom = app.m_rcSelection.bottom;
    r.m_strCropWidth = app.m_strCropWidth.IsEmpty() ? m_strWidth : app.m_strCropWidth;
    r.m_strCropHeight = app.m_strCropHeight.IsEmpty() ? m_strHeight : app.m_strCropHeight;
    app.m_bCropApplied = 1;
    app.m_bCropLive = 0;
    // A selection of (1, 0, 259, 139) still counts as the full frame and stores 0; (0, 0, 258,
    // 139) has its right edge below 259 and stores 1.
    r.m_bCrop = IsFullFrame(app.m_rcSelection) ? 0 : 1;
    r.m_strEditInput = app.m_strPreviewFile;
    RecordLiveTurns(r);
    delete app.m_pTracker;
    app.m_pTracker = nullptr;
    // The Reset branch removes the entry with the same path and name, so the two calls must keep
    // matching.
    AppendOrder(app, r.m_strSourcePath, L"crop");
    app.m_bEditsUnchanged = 0;
  } else {
    // Reset clears the recorded and the live edits and starts a new full-frame selection. It
    // leaves m_bCropChanged at 0, so another click does nothing until a new change is made.
    RemoveFirstOrder(app, r.m_strSourcePath, L"crop");
    app.m_bEditsUnchanged = 0;
    r.m_bCrop = 0;
    r.m_nCropLeft = r.m_nCropTop = r.m_nCropRight = r.m_nCropBottom = 0;
    r.m_strEditInput.Empty();
    r.m_bRotateCw = r.m_bRotateCcw = r.m_nRotateCwAngle = r.m_nRotateCcwAngle = r.m_bFlipH = r.m_bFlipV = 0;
    app.m_nRotateCwAngle = app.m_nRotateAcwAngle = app.m_nRotateCwCount = app.m_nRotateAcwCount = 0;
    m_btnApply.SetWindowText(L"Apply");
    app.m_bCropLive = 1;
    NewTracker();
    app.m_bCropApplied = 0;
    app.m_bRotateCw = app.m_bRotateAcw = app.m_bFlipVertical = app.m_bFlipHorizontal = 0;
    ShowSizeLabel(true);
    app.m_bCropChanged = 0;
  }
  ShowLive(false);
  m_btnApply.Invalidate();
}

void CropEdit::OnBnClickedOk() {
  CBrannochApp& app = App();
  // Checked before anything is altered, so a refusal leaves the page and its tracker as they were.
  if (!app.m_bCropApplied && app.m_bCropChanged == 1 && RefusedForSubtitles()) return;
  AllEffectApplied& r = CurrentRecord(app);
  delete app.m_pTracker;
  app.m_pTracker = nullptr;
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewEnded = 0;
  if (app.m_bCropApplied) {
    // Saves the rectangle that Apply froze in m_rcCrop, not the current selection.
    r.m_nSavedCropLeft = app.m_rcCrop.left;
    r.m_nSavedCropTop = app.m_rcCrop.top;
    r.m_nSavedCropRight = app.m_rcCrop.right;
    r.m_nSavedCropBottom = app.m_rcCrop.bottom;
    RecordLiveTurns(r);
    r.m_bCrop = IsFullFrame(app.m_rcCrop) ? 0 : 1;
  } else if (app.m_bCropChanged == 1) {
    // A pending change is applied on the way out.
    app.m_rcCrop = app.m_rcSelection;
    // Apply has not run for a pending change, so both the working and the saved edges are filled
    // here.
    r.m_nCropLeft = r.m_nSavedCropLeft = app.m_rcSelection.left;
    r.m_nCropTop = r.m_nSavedCropTop = app.m_rcSelection.top;
    r.m_nCropRight = r.m_nSavedCropRight = app.m_rcSelection.right;
    r.m_nCropBottom = r.m_nSavedCropBottom = app.m_rcSelection.bottom;
    app.m_bCropLive = 0;
    r.m_strCropWidth = app.m_strCropWidth;
    r.m_strCropHeight = app.m_strCropHeight;
    r.m_strEditInput = app.m_strPreviewFile;
    RecordLiveTurns(r);
    r.m_bCrop = IsFullFrame(app.m_rcSelection) ? 0 : 1;
    // Only the pending case appends an order, since Apply has already added one for an applied
    // crop.
    AppendOrder(app, r.m_strSourcePath, L"crop");
  }
  // What every OK copies of the other tabs' live state.
  r.m_dSaturationSet = app.m_bSaturationOn;
  r.m_bColourAdjust = app.m_bEffectsApplied;
  r.m_bTextMark = app.m_bWatermarkApplied;
  orv::editor::StoreCurrentRecord(app);
  // An applied mark is kept by any tab's OK, not only the Watermark tab's.
  Watermark::CommitMarkOfFile();
  // With this flag set, Editor::OnBnClickedClose commits the file without asking.
  app.m_bTabOkPressed = 1;
  // Posted rather than sent, because the Editor's handler destroys this page, which must not
  // happen while this method is still running. The Editor ignores the notice unless kView matches
  // its current tab plus one.
  if (CWnd* parent = GetParent()) parent->PostMessage(orv::editor::WM_EDITOR_TAB_DONE, kView, 0);
}
