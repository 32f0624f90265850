/*
 * Runs the editor tab that puts one picture or one text mark on the open file. Browsing, typing
 * and the font lists change live values on the application object, and ShowLive publishes them to
 * the preview. Apply and OK copy those values into the file's record and a scratch entry, and OK
 * files that entry in the list of watermarked files. A picture mark also gets an engine argument
 * list for a pre-pass, kept at the same index as its entry; a text mark gets an empty one. The
 * caption of the Apply button, "Apply" or "Reset", is itself state that the handlers read.
 */
#include "editor/Watermark.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <vector>

#include "app/BrannochApp.h"
#include "app/bitmap_to_mat.h"
#include "app/frontend.h"
#include "app/frontend_codecs.h"
#include "app/frontend_escape.h"
#include "app/job_runner.h"
#include "app/jobs_common.h"
#include "app/jobs_overlay_sub_audio.h"
#include "app/preview_edits.h"
#include "controls/picture_tracking.h"
#include "editor/boxes.h"
#include "editor/job_tab.h"
#include "editor/tab_common.h"
#include "engine/ffmpeg.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/sys/fileapi.h"
#include "player/view_notify.h"

IMPLEMENT_DYNAMIC(Watermark, CDialogEx)

BEGIN_MESSAGE_MAP(Watermark, CDialogEx)
  ON_WM_CTLCOLOR()
  ON_WM_ERASEBKGND()
  ON_WM_PAINT()
  ON_WM_DESTROY()
  ON_BN_CLICKED(1122, OnBnClickedBrowseImage)
  ON_EN_CHANGE(1045, OnEnChangeText)
  ON_BN_CLICKED(1048, OnBnClickedAddText)
  ON_BN_CLICKED(1047, OnBnClickedAddImage)
  ON_MESSAGE(orv::player::WM_PLAYER_NOTIFY, OnPlayerNotify)
  ON_MESSAGE(WM_JOB_PROGRESS, OnJobProgress)
  ON_BN_CLICKED(1128, OnBnClickedApply)
  ON_BN_CLICKED(1129, OnBnClickedOk)
  ON_MESSAGE(WM_DROPLIST_SELECT, OnDropListSelect)
  ON_MESSAGE(WM_SLIDER_POS_CHANGING, OnSliderMoved)
  ON_MESSAGE(WM_SLIDER_POS_CHANGED, OnSliderMoved)
END_MESSAGE_MAP()

namespace {

using orv::editor::CurrentRecord;

constexpr const wchar_t* kResetFirst = L"You need to click 'Reset' before applying a different effect.";
constexpr const wchar_t* kNoMirror = L"Watermark will not apply on mirror effect.";
constexpr const wchar_t* kTooWide = L"The watermark text is too long to fit on the video.";
// A COLORREF is 0x00BBGGRR, so this panel colour has blue 0x56 and green and red 0x4C.
constexpr COLORREF kPanel = 0x564C4C;
constexpr COLORREF kLabelText = 0x9C9798;
constexpr COLORREF kBar = 0x423838;

constexpr const wchar_t* kFaces[] = {L"Arial", L"Verdana", L"Segoe UI", L"Times New Roman"};
// 26 is also the last size MarginFor has a margin for; with a larger one, MeasureText called
// without a margin would return before measuring.
constexpr const wchar_t* kSizes[] = {L"8", L"10", L"12", L"14", L"16", L"18", L"20", L"22", L"24", L"26"};

// Solid line, resize inside; dotted line, resize inside.
constexpr UINT kImageTrackerStyle = CRectTracker::solidLine | CRectTracker::resizeInside;
constexpr UINT kTextTrackerStyle = CRectTracker::dottedLine | CRectTracker::resizeInside;
// Both boxes are in the whole pane's terms. This one is also the size the text box falls back to
// while the text is empty.
const CRect kTextBox(0, 0, 10, 20);
const CRect kImageBox(0, 0, 100, 60);

// Text that does not start with a number gives 0, which then counts as a size in MarginFor and
// ShrinkToFit.
int TextInt(const CString& text) { return static_cast<int>(std::wcstol(text.GetString(), nullptr, 10)); }

// The margin around the measured text for a size; -1: the box stays as it was.
int MarginFor(int size) {
  // Each limit belongs to its own step: 14 gives 4, 16 gives 12, 26 gives 20 and 27 gives -1.
  if (size <= 14) return 4;
  if (size <= 18) return 12;
  if (size <= 22) return 16;
  if (size <= 26) return 20;
  return -1;
}

// The tracker is drawn on the picture as shown; its place is kept in the
// whole pane's terms.
CRect WholeOf(CBrannochApp& app, const CRect& shown) {
  return orv::controls::ToWholeControl(shown, app.m_rcPlacementPicture);
}
CRect ShownOf(CBrannochApp& app, const CRect& whole) {
  return orv::controls::ToShownPicture(whole, app.m_rcPlacementPicture);
}

}  // namespace

// Finds the GDI+ encoder for a MIME type such as "image/png", copies its class id out and returns
// its index. On -1 (no encoders, no memory or no match) clsid is left untouched.
int GetEncoderClsid(const WCHAR* mime, CLSID* clsid) {
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  if (size == 0) return -1;
  // GDI+ asks for size bytes, more than count structures, because the strings the structures point
  // to lie behind them in the same block. The buffer must therefore live until the loop is done
  // with MimeType.
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[size]);
  if (!buffer) return -1;
  auto* info = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.get());
  if (Gdiplus::GetImageEncoders(count, size, info) != Gdiplus::Ok) return -1;
  for (UINT i = 0; i < count; ++i) {
    if (info[i].MimeType && std::wcscmp(info[i].MimeType, mime) == 0) {
      *clsid = info[i].Clsid;
      return static_cast<int>(i);
    }
  }
  return -1;
}

Watermark::Watermark(CWnd* parent) : CDialogEx(IDD, parent) {}

// The preview pane and its play and mute buttons are members of the application object; the other
// controls belong to the tab.
void Watermark::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  CBrannochApp& app = App();
  DDX_Control(dx, 1071, app.m_picWatermarkPreview);
  DDX_Control(dx, 1187, app.m_btnWatermarkPlay);
  DDX_Control(dx, 1188, app.m_btnWatermarkMute);
  DDX_Control(dx, 1154, m_stcPlayerFrame);
  DDX_Control(dx, 1155, m_stcTime);
  DDX_Control(dx, 1156, m_sldSeek);
  DDX_Control(dx, 1125, m_stcSettings);
  DDX_Control(dx, 1124, m_stcImageLabel);
  DDX_Control(dx, 1127, m_stcTextLabel);
  DDX_Control(dx, 1123, m_stcEditLabel);
  DDX_Control(dx, 1045, m_edit);
  DDX_Control(dx, 1122, m_btnBrowse);
  DDX_Control(dx, 1130, m_stcFontLabel);
  DDX_Control(dx, 1126, m_stcOpacityLabel);
  DDX_Control(dx, 1028, m_sldOpacity);
  DDX_Control(dx, 1128, m_btnApply);
  DDX_Control(dx, 1129, m_btnOk);
  DDX_Control(dx, 1209, m_stcLine1);
  DDX_Control(dx, 1211, m_stcLine2);
}

BOOL Watermark::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  AllEffectApplied& r = CurrentRecord(app);
  orv::editor::PlaceInHost(this, app);
  // The entry being built belongs to the file the editor has open.
  if (app.m_stWatermarkScratch.m_strSourcePath != r.m_strSourcePath) {
    // Opening the tab again on the same file keeps the scratch entry with its picture path and
    // rectangle; only another source path starts a blank one.
    app.m_stWatermarkScratch = structEdidW{};
    app.m_stWatermarkScratch.m_strSourcePath = r.m_strSourcePath;
    app.m_stWatermarkScratch.m_nFileIndex = app.m_nEditFileIndex;
  }
  m_edit.SetReadOnly(FALSE);
  m_sldOpacity.SetChannelBitmaps(203, 204);
  m_sldOpacity.SetThumbBitmaps(202, 0, TRUE);
  m_sldOpacity.EnableFocusRect(FALSE, FALSE);
  m_sldOpacity.SetRange(0, 100);
  // From here on an applied mark is shown as it was recorded, locked until Reset, while a file
  // without one starts from the defaults.
  const bool applied = app.m_bWatermarkApplied == 1;
  if (applied) {
    for (int i = 0; i < 3; ++i) app.m_clrWatermarkTextLive[i] = app.m_clrWatermarkText[i];
    CheckKind(app.m_bWatermarkImage == 1);
    m_sldOpacity.SetPos(app.m_nWatermarkOpacity);
    m_sldOpacity.SetEnabled(FALSE);
    app.m_strMarkFont = r.m_strFontFace;
    app.m_strMarkFontSize = r.m_strFontSize;
    app.m_strMarkColour = r.m_strFontColour;
  } else {
    // The live defaults only: the record changes when a mark is applied.
    app.m_strMarkFont = L"Arial";
    app.m_strMarkFontSize = L"16";
    app.m_strMarkColour = L"ffffff";
    for (int& c : app.m_clrWatermarkTextLive) c = 255;
    app.m_bWatermarkImage = 1;
    CheckKind(true);
    m_sldOpacity.SetPos(60);
    m_sldOpacity.SetEnabled(TRUE);
    app.m_nWatermarkOpacity = 60;
  }
  app.m_bSliderTabShown = 1;
  app.m_bCropLive = 0;
  app.m_bEffectsLive = 0;
  app.m_bOverlayLive = 0;

  // Looks.
  m_stcPlayerFrame.SetBackgroundColor(kBar);
  m_stcPlayerFrame.SetTextColor(0xFFFFFF);
  m_stcTime.SetBackgroundColor(kBar);
  m_stcTime.SetTextColor(0xFFFFFF);
  m_stcTime.SetTextFont(L"Segoe UI", 8);
  m_stcSettings.SetBackgroundColor(kPanel);
  m_stcSettings.SetTextColor(kLabelText);
  m_stcSettings.SetTextFont(L"Segoe UI", 10);
  m_stcSettings.SetBold(TRUE);
  for (CXColorStatic* s : {&m_stcImageLabel, &m_stcTextLabel, &m_stcEditLabel, &m_stcFontLabel, &m_stcOpacityLabel}) {
    s->SetBackgroundColor(kPanel);
    s->SetTextColor(kLabelText);
    if (s != &m_stcImageLabel && s != &m_stcTextLabel) s->SetTextFont(L"Segoe UI", 9);
  }
  m_stcLine1.SetBackgroundColor(0x5C5252);
  m_stcLine2.SetBackgroundColor(0x5C5252);
  m_sldSeek.KeepWindowWidth();
  m_sldSeek.SetChannelBitmaps(242, 243);
  m_sldSeek.SetThumbBitmaps(222, 0, TRUE);
  m_sldSeek.SetRange(0, app.m_nDuration);
  m_sldSeek.EnableFocusRect(FALSE, FALSE);
  m_btnBrowse.LoadBitmaps(217, 217, 217, 217);
  for (CIconButton* b : {&m_btnApply, &m_btnOk}) {
    b->m_crText = 0xFFFFFF;
    b->UpdateCaptionFont();
  }

  if (applied) {
    m_btnApply.SetWindowText(L"Reset");
  } else {
    m_btnApply.SetWindowText(L"Apply");
    app.m_strBrowsedMedia.Empty();
    app.m_strMarkText.Empty();
    // The edit starts empty: OK must not apply a picture the tab does not show.
    app.m_strWatermarkImage.Empty();
  }
  DropTracker();

  // The three drop buttons over the font row.
  m_fontDrop.CreateFont(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI");
  // One row for each button made at run time. A listHeight of 0 means no limit is set, and the ids
  // are the ones OnDropListSelect and the list filling below test for.
  struct Drop {
    CDropButton* button;
    UINT id;
    CRect rect;
    int listHeight;
    CString caption;
  } drops[] = {{&m_btnFont, 1276, CRect(155, 382, 350, 414), 100, app.m_strMarkFont},
               {&m_btnSize, 1277, CRect(356, 382, 401, 414), 200, app.m_strMarkFontSize},
               {&m_btnColour, 1278, CRect(406, 382, 488, 414), 0, CString(L"Color")}};
  for (Drop& drop : drops) {
    // A button that cannot be created is skipped and the others still come up, which is why
    // ShowImageControls tests each handle before using it.
    if (!drop.button->CreateDropList(drop.caption, drop.rect, this, drop.id, kBar, kBar, 0xFFFFFF, 0xFFFFFF,
                                     &m_fontDrop, 0xE57E00))
      continue;
    if (drop.listHeight > 0) drop.button->SetMaxListHeight(drop.listHeight);
    ::SetWindowPos(drop.button->m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (CDropList* list = drop.button->GetDropList()) {
      list->SetHighlightColor(kBar);
      list->SetBackColor(0xE57E00);
      if (drop.id == 1276)
        for (const wchar_t* face : kFaces)
          list->AddGroupItem(face, 0, face == kFaces[0] ? 0xB4AFBA : 0xB4AFB0, 0xB4AFB0);
      if (drop.id == 1277)
        for (const wchar_t* size : kSizes) list->AddGroupItem(size, 0, 0xB4AFB0, 0xB4AFB0);
    }
  }

  const bool image = app.m_bWatermarkImage == 1;
  ShowImageControls(image);
  if (image) m_edit.SetReadOnly(TRUE);
  m_edit.SetLimitText(128);
  if (applied) {
    m_edit.SetReadOnly(TRUE);
    // Setting the text raises the edit's change message. Without the flag OnEnChangeText would
    // take it for typing and, with a text mark applied, tell the user to click Reset just for
    // opening the tab.
    m_bRestoringText = true;
    m_edit.SetWindowText(image ? app.m_strWatermarkImage : app.m_strMarkText);
    m_bRestoringText = false;
  }
  // This is what TakeText goes back to when the first text typed turns out too wide.
  m_strFittedText = app.m_strMarkText;

  ShowWindow(SW_SHOW);
  orv::editor::OpenTabPreview(kView, this, &app.m_picWatermarkPreview, nullptr, app.m_btnWatermarkPlay,
                              app.m_btnWatermarkMute, m_stcTime, false);
  Invalidate();
  return TRUE;
}

void Watermark::OnDestroy() {
  orv::editor::CloseTabPreview(kView);
  // The tracker belongs to the open tab.
  DropTracker();
  CDialogEx::OnDestroy();
}

// The caption is compared letter for letter, so a changed or translated "Reset" must be changed
// here as well as where Apply and OnInitDialog set it. Otherwise the button would apply again
// instead of resetting.
bool Watermark::ShowsReset() {
  CString caption;
  m_btnApply.GetWindowText(caption);
  return caption == L"Reset";
}

// True means the user has been told and the caller must stop. It takes both flags: a mirror that
// is chosen but not applied does not refuse.
bool Watermark::MirrorRefuses() {
  CBrannochApp& app = App();
  if (app.m_bEffectMirror != 1 || app.m_bEffectsApplied != 1) return false;
  orv::editor::Say(kNoMirror);
  return true;
}

// Sets both kind buttons, so exactly one is checked. The click handlers also use it to put the
// check back after a click they refuse.
void Watermark::CheckKind(bool image) {
  CheckDlgButton(1047, image ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(1048, image ? BST_UNCHECKED : BST_CHECKED);
}

// Swaps the picture controls for the font controls. It leaves the edit's read-only state alone;
// callers set that themselves.
void Watermark::ShowImageControls(bool image) {
  m_btnBrowse.ShowWindow(image ? SW_SHOW : SW_HIDE);
  m_btnBrowse.EnableWindow(image ? TRUE : FALSE);
  m_stcOpacityLabel.ShowWindow(image ? SW_SHOW : SW_HIDE);
  m_sldOpacity.ShowWindow(image ? SW_SHOW : SW_HIDE);
  m_stcFontLabel.ShowWindow(image ? SW_HIDE : SW_SHOW);
  for (CDropButton* b : {&m_btnFont, &m_btnSize, &m_btnColour})
    if (b->GetSafeHwnd()) b->ShowWindow(image ? SW_HIDE : SW_SHOW);
}

// Replaces the tracker with a new one at rc, given in the whole pane's terms. A handleSize of 0
// keeps the tracker's own default. It ends in ShowLive, so the new box counts as already shown and
// LiveMoved stays quiet.
void Watermark::NewTracker(const CRect& rc, UINT style, int handleSize) {
  CBrannochApp& app = App();
  DropTracker();
  // Must be renewed before ShownOf, which converts rc with this very span.
  app.m_rcPlacementPicture = orv::app::placement_picture_span(app, app.m_picWatermarkPreview.GetSafeHwnd());
  const CRect shown = ShownOf(app, rc);
  // The application object holds this as a raw pointer; DropTracker is the place that deletes it.
  app.m_pTracker = new CRectTracker(&shown, style);
  if (handleSize > 0) app.m_pTracker->m_nHandleSize = handleSize;
  if (app.m_picWatermarkPreview.GetSafeHwnd()) app.m_picWatermarkPreview.Invalidate(FALSE);
  ShowLive();
}

// Does nothing when there is no tracker. It does not publish the change: either the caller runs
// ShowLive, or LiveMoved sees the difference at the tab's next message.
void Watermark::DropTracker() {
  CBrannochApp& app = App();
  if (!app.m_pTracker) return;
  delete app.m_pTracker;
  app.m_pTracker = nullptr;
  // A paused preview gets no new frame: the box must go now.
  if (app.m_picWatermarkPreview.GetSafeHwnd()) app.m_picWatermarkPreview.Invalidate(FALSE);
}

// Remembers the box and the colour that are published, as the state LiveMoved compares with, then
// hands the live values to the preview.
void Watermark::ShowLive() {
  CBrannochApp& app = App();
  m_rcShown = app.m_pTracker ? app.m_pTracker->m_rect : CRect();
  for (int i = 0; i < 3; ++i) m_clrShown[i] = app.m_clrWatermarkTextLive[i];
  orv::editor::PublishLiveEdits(app);
}

// A missing tracker counts as an empty rectangle here and in ShowLive, so having none twice in a
// row is no change. Font, size and opacity are not compared, because their handlers call ShowLive
// themselves.
bool Watermark::LiveMoved() const {
  const CBrannochApp& app = App();
  const CRect now = app.m_pTracker ? app.m_pTracker->m_rect : CRect();
  if (now != m_rcShown) return true;
  for (int i = 0; i < 3; ++i)
    if (m_clrShown[i] != app.m_clrWatermarkTextLive[i]) return true;
  return false;
}

LRESULT Watermark::OnSliderMoved(WPARAM id, LPARAM) {
  // Both slider messages of both sliders arrive here with the control's id; only the opacity
  // slider changes the mark, so the seek slider is ignored.
  if (static_cast<int>(id) == 1028) ShowLive();
  return 0;
}

BOOL Watermark::PreTranslateMessage(MSG* msg) {
  CBrannochApp& app = App();
  if (msg->message == WM_KEYDOWN) {
    if (IsDlgButtonChecked(1048) != BST_CHECKED) {
      // The focused control gets them, not the dialog manager.
      if (orv::editor::SwallowTabKey(msg)) return FALSE;
    } else {
      // While a text is edited these keys go no further. Enter and Escape would otherwise reach
      // the dialog manager, whose defaults for them are OK and Cancel.
      switch (msg->wParam) {
        case VK_RETURN:
        case VK_ESCAPE:
        case VK_UP:
        case VK_DOWN: return TRUE;
        default: break;
      }
    }
  }
  // A one-shot request: the flag is cleared before the repaint, so one request gives one
  // Invalidate. A key that returned above leaves it standing for the next message.
  if (app.m_bTabNeedsRepaint == 1) {
    app.m_bTabNeedsRepaint = 0;
    Invalidate();
  }
  // A tracker drag or a colour pick ends inside the control's own loop: the
  // next message takes it to the playing preview.
  if (LiveMoved()) ShowLive();
  return CDialogEx::PreTranslateMessage(msg);
}

BOOL Watermark::OnEraseBkgnd(CDC* dc) {
  CRect r;
  GetClientRect(&r);
  dc->FillRect(&r, &m_brBack);
  return TRUE;
}

void Watermark::OnPaint() {
  // Nothing is drawn with it, but constructing it validates the update region; without that
  // Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  // The skinned controls draw themselves.
  for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) child->Invalidate(FALSE);
}

HBRUSH Watermark::OnCtlColor(CDC* dc, CWnd* wnd, UINT) {
  // The choice goes by control id and not by message kind, because a read-only edit asks for its
  // colours as a static control does. This way it looks the same locked or open. The brushes are
  // members, since the caller does not take ownership of what is returned.
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == 1047 || id == 1048) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(kLabelText);
    return static_cast<HBRUSH>(m_brPanel.GetSafeHandle());
  }
  if (id == 1045) {
    dc->SetTextColor(0xFFFFFF);
    dc->SetBkColor(kBar);
    return static_cast<HBRUSH>(m_brEdit.GetSafeHandle());
  }
  return static_cast<HBRUSH>(m_brBack.GetSafeHandle());
}

// Switches to a text mark and starts it empty. A refused click has already moved the check to the
// text button, so both refusals put it back before leaving.
void Watermark::OnBnClickedAddText() {
  CBrannochApp& app = App();
  if (MirrorRefuses()) {
    CheckKind(true);
    return;
  }
  if (ShowsReset()) {
    orv::editor::Say(kResetFirst);
    // Apply and OK keep the kind they applied in m_bWatermarkImageLoaded, so the check returns to
    // the mark that is really there.
    CheckKind(app.m_bWatermarkImageLoaded == 1);
    return;
  }
  m_edit.SetReadOnly(FALSE);
  m_edit.SetLimitText(64);
  // The edit is emptied under the flag; the stored text and the last fitted text are emptied by
  // hand below, since OnEnChangeText does not run for it.
  m_bRestoringText = true;
  m_edit.SetWindowText(L"");
  m_bRestoringText = false;
  m_strFittedText.Empty();
  app.m_strMarkText.Empty();
  CheckKind(false);
  app.m_bWatermarkImage = 0;
  app.m_bWatermarkEditing = 0;
  app.m_rcSelection = kTextBox;
  app.m_rcPreview = kTextBox;
  ShowImageControls(false);
  NewTracker(app.m_rcPreview, kTextTrackerStyle);
}

// Switches to a picture mark. There is no box yet: the tracker comes when a file is browsed.
void Watermark::OnBnClickedAddImage() {
  CBrannochApp& app = App();
  if (ShowsReset()) {
    orv::editor::Say(kResetFirst);
    CheckKind(app.m_bWatermarkImageLoaded == 1);
    return;
  }
  app.m_bWatermarkImage = 1;
  m_bRestoringText = true;
  m_edit.SetWindowText(L"");
  m_bRestoringText = false;
  m_edit.SetReadOnly(TRUE);
  CheckKind(true);
  app.m_bWatermarkEditing = 0;
  DropTracker();
  ShowImageControls(true);
  ShowLive();
}

// Reads the file and makes it the current mark picture; false when nothing usable was read.
bool Watermark::LoadPicture(const CString& path) {
  CBrannochApp& app = App();
  // Decoded before the loading flag goes up, so the flag covers only the swap. Assigning a cv::Mat
  // shares the pixels and copies none.
  const cv::Mat picture = PictureFileToMat(path);
  // Never the previous picture: a file that cannot be read leaves none.
  app.m_bWatermarkImageLoading = 1;
  app.m_matWatermarkImage = picture;
  app.m_bWatermarkImageLoading = 0;
  return !picture.empty() && picture.cols > 0 && picture.rows > 0;
}

// Picks a picture file and starts placing it in the default box. The box is made before the file
// is decoded, so a failed read has to take it down again.
void Watermark::OnBnClickedBrowseImage() {
  CBrannochApp& app = App();
  if (MirrorRefuses()) return;
  if (ShowsReset()) {
    orv::editor::Say(kResetFirst);
    return;
  }
  m_edit.SetLimitText(128);
  // Raised while the dialog is open and the picture is changing. Each way out below, cancelled,
  // unreadable or loaded, must lower it again.
  app.m_bSuspendDisplay = 1;
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY,
                     L"Images|*.jpeg;*.jpg;*.bmp;*.png;|", this);
  if (dialog.DoModal() != IDOK) {
    app.m_bSuspendDisplay = 0;
    return;
  }
  const CString path = dialog.GetPathName();
  app.m_bWatermarkEditing = 0;
  app.m_rcPreview = kImageBox;
  NewTracker(app.m_rcPreview, kImageTrackerStyle, 16);
  const CRect t = app.m_rcPreview;
  // The selection is the box at two thirds of its width and five eighths of its height: the 100 by
  // 60 default gives 66 by 37, as the divisions round down.
  app.m_rcSelection = CRect(2 * t.left / 3, 5 * t.top / 8, 2 * t.right / 3, 5 * t.bottom / 8);
  // The edges are stored in an order of their own: right, left, top, bottom. The default box
  // becomes CRect(100, 0, 0, 60), so its members must not be read by name; BuildImageWatermarkArgs
  // goes through PlacementLeft and PlacementTop.
  app.m_rcPlacement = CRect(t.right, t.left, t.top, t.bottom);
  app.m_dPlacementWidth = t.right - t.left;
  app.m_dPlacementHeight = t.bottom - t.top;
  app.m_bWatermarkEditing = 1;
  app.m_bWatermarkImage = 1;
  app.m_strBrowsedMedia = path;
  m_bRestoringText = true;
  m_edit.SetWindowText(path);
  m_bRestoringText = false;

  // The stored watermark of this file for the previous picture goes.
  for (int i = 0; i < static_cast<int>(app.m_arrWatermarkFiles.GetSize()); ++i) {
    // The comparison is with the previous picture's path, so this loop has to run before
    // m_strWatermarkImage takes the new one below.
    const structEdidW& w = app.m_arrWatermarkFiles[i];
    if (w.m_strSourcePath == app.m_stWatermarkScratch.m_strSourcePath && w.m_bImageMark == 1 &&
        w.m_strImagePath == app.m_strWatermarkImage) {
      // The entry w refers to is gone after this call and the later ones move down by one, so the
      // loop must end here.
      RemoveWatermarkEntry(i);
      m_btnApply.SetWindowText(L"Apply");
      break;
    }
  }
  // A new picture is not applied yet, even if the one before it was.
  app.m_bWatermarkApplied = 0;

  app.m_strWatermarkImage = path;
  const bool decoded = LoadPicture(path);
  if (!decoded) {
    // Nothing to place: the kind stays picture, the path goes.
    DropTracker();
    // With the edit and the path both empty, Apply asks for a file and OK finds nothing to apply.
    app.m_bWatermarkEditing = 0;
    app.m_strWatermarkImage.Empty();
    app.m_strBrowsedMedia.Empty();
    m_bRestoringText = true;
    m_edit.SetWindowText(L"");
    m_bRestoringText = false;
    app.m_nImageWidth = app.m_nImageHeight = 0;
    app.m_bSuspendDisplay = 0;
    ShowLive();
    orv::editor::SayFailure(L"Unsupported image format");
    return;
  }
  app.m_nImageWidth = app.m_matWatermarkImage.cols;
  app.m_nImageHeight = app.m_matWatermarkImage.rows;
  app.m_bSuspendDisplay = 0;
  if (app.m_picWatermarkPreview.GetSafeHwnd()) app.m_picWatermarkPreview.Invalidate(FALSE);
  ShowLive();
}

// Works out the size of the text's box and fits the tracker to it. A negative margin means the one
// MarginFor gives for the current size. When MarginFor has none, or the font cannot be made, the
// earlier measurements stay.
void Watermark::MeasureText(const CString& text, int margin) {
  CBrannochApp& app = App();
  const int size = TextInt(app.m_strMarkFontSize);
  if (margin < 0) margin = MarginFor(size);
  if (margin < 0) return;
  // The box frames the text as the file will have it: its font, its size on
  // the picture it is placed on; without the picture's size, as the edit shows it.
  CSize box = text.IsEmpty() ? CSize(0, 0) : orv::app::mark_text_box(app, text);
  if (box.cx > 0) {
    // A box measured as the file will have it needs little room, so 2 replaces the caller's
    // margin. The fallback keeps it: at size 16 a text of 80 by 20 becomes 92 by 32 with margin
    // 12.
    margin = 2;
  } else if (!text.IsEmpty()) {
    CFont font;
    // CreatePointFont counts in tenths of a point, so size 16 is passed as 160.
    if (!font.CreatePointFont(size * 10, app.m_strMarkFont)) return;
    CClientDC dc(&m_edit);
    CFont* old = dc.SelectObject(&font);
    box = dc.GetTextExtent(text);
    // The old font goes back in before font is destroyed, because GDI does not delete an object
    // still selected into a device context.
    dc.SelectObject(old);
  }
  app.m_nMarkTextWidth = box.cx + margin;
  app.m_nMarkTextHeight = box.cy + margin;
  FitTrackerToText(text);
}

// The text box follows the text from its top-left corner, so the tracker
// frames what will be drawn and a drag moves all of it.
void Watermark::FitTrackerToText(const CString& text) {
  CBrannochApp& app = App();
  // Only a text box follows its content; a picture's box keeps the size the user gave it.
  if (!app.m_pTracker || app.m_bWatermarkImage != 0) return;
  const CRect before = WholeOf(app, app.m_pTracker->m_rect);
  CRect r = before;
  r.NormalizeRect();
  // The width is capped at the pane for the tracker only. m_nMarkTextWidth keeps the full value,
  // which is what ShrinkToFit tests.
  const int width = text.IsEmpty() ? kTextBox.Width() : std::min(app.m_nMarkTextWidth + 2, kPreviewWidth);
  const int height = text.IsEmpty() ? kTextBox.Height() : std::min(app.m_nMarkTextHeight, kPreviewHeight);
  // Near the right or bottom edge the box is pushed back to stay in the pane. std::clamp needs an
  // upper bound not below the lower, and the caps above see to that for a text.
  r.left = std::clamp(static_cast<int>(r.left), 0, kPreviewWidth - width);
  r.top = std::clamp(static_cast<int>(r.top), 0, kPreviewHeight - height);
  r.right = r.left + width;
  r.bottom = r.top + height;
  if (r == before) return;
  // The resize is treated as if the user had dragged the box, so the tracker, the placement and
  // the selection all come from one calculation and agree.
  const auto placed = orv::controls::PlacementFromDrag(r, before, orv::controls::PlacementKind::TextWatermark);
  app.m_pTracker->m_rect = ShownOf(app, placed.tracker);
  // The same right, left, top, bottom order as in OnBnClickedBrowseImage.
  app.m_rcPlacement =
      CRect(placed.placement.right, placed.placement.left, placed.placement.top, placed.placement.bottom);
  app.m_dPlacementWidth = placed.placement.Width();
  app.m_dPlacementHeight = placed.placement.Height();
  app.m_rcSelection = placed.selection;
  app.m_rcPreview = placed.tracker;
  if (app.m_picWatermarkPreview.GetSafeHwnd()) app.m_picWatermarkPreview.Invalidate(FALSE);
}

// Lowers the font size by 2 and measures again until the text fits the pane, for instance 16, 14,
// 12. False means the next step would go below kSmallestFontSize; the size then stays at the last
// one tried. Without a tracker it returns true untested.
bool Watermark::ShrinkToFit(const CString& text) {
  CBrannochApp& app = App();
  while (app.m_nMarkTextWidth > kPreviewWidth && app.m_pTracker) {
    const int size = TextInt(app.m_strMarkFontSize);
    if (size - 2 < kSmallestFontSize) return false;
    // The size drops on each pass whether or not the measuring succeeds, so the loop comes to an
    // end.
    app.m_strMarkFontSize.Format(L"%d", size - 2);
    MeasureText(text, 4);
    m_btnSize.SetWindowText(app.m_strMarkFontSize);
    m_btnSize.Invalidate();
  }
  return true;
}

void Watermark::OnEnChangeText() {
  // Passes over changes made by the tab itself and the path shown for a picture; only typed text
  // goes on.
  if (m_bRestoringText || App().m_bWatermarkImage != 0) return;
  TakeText();
  ShowLive();
}

// Makes the edit's content the live text and keeps it only if it can be made to fit. The text is
// measured first, since ShrinkToFit relies on the width found there.
void Watermark::TakeText() {
  CBrannochApp& app = App();
  CString text;
  m_edit.GetWindowText(text);
  app.m_strMarkText = text;
  MeasureText(text);
  app.m_bWatermarkEditing = 1;
  if (ShowsReset()) {
    orv::editor::Say(kResetFirst);
    return;
  }
  if (ShrinkToFit(text)) {
    m_strFittedText = text;
    return;
  }
  // Too wide even at the smallest size: the text goes back to the last one
  // that fitted.
  orv::editor::Say(kTooWide);
  m_bRestoringText = true;
  m_edit.SetWindowText(m_strFittedText);
  // Puts the caret at the end, so the user goes on typing where the text was cut back.
  m_edit.SetSel(m_strFittedText.GetLength(), m_strFittedText.GetLength());
  m_bRestoringText = false;
  app.m_strMarkText = m_strFittedText;
  // The box must be measured again for the restored text. The font size stays at what ShrinkToFit
  // lowered it to.
  MeasureText(m_strFittedText, 4);
}

// Takes a pick from the font or the size list; wParam is the button's id and lParam the row. Other
// ids, and rows outside the list, change nothing. A picked colour is noticed by LiveMoved instead.
LRESULT Watermark::OnDropListSelect(WPARAM wParam, LPARAM lParam) {
  CBrannochApp& app = App();
  const int id = static_cast<int>(wParam);
  CDropButton* button = id == 1276 ? &m_btnFont : id == 1277 ? &m_btnSize : nullptr;
  CDropList* list = button ? button->GetDropList() : nullptr;
  const int index = static_cast<int>(lParam);
  if (!list || index < 0 || index >= list->GetCount()) return 1;
  CString picked;
  list->GetText(index, picked);
  button->SetWindowText(picked);
  button->Invalidate();
  if (id == 1276) {
    app.m_strMarkFont = picked;
    // Without a text being edited there is no box to fit, so only the name is kept.
    if (app.m_bWatermarkEditing == 1) {
      CString text;
      m_edit.GetWindowText(text);
      MeasureText(text);
    }
    ShowLive();
    return 1;
  }
  app.m_strMarkFontSize = picked;
  if (app.m_bWatermarkEditing == 1) {
    CString text;
    m_edit.GetWindowText(text);
    MeasureText(text, 4);
    // ShrinkToFit may lower the size just picked, and it then rewrites the button's caption too.
    // If even the smallest size is too wide the user is told, and the text stays.
    if (!ShrinkToFit(text)) orv::editor::Say(kTooWide);
  }
  ShowLive();
  return 1;
}

LRESULT Watermark::OnPlayerNotify(WPARAM, LPARAM lParam) {
  ::SetWindowPos(m_edit.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  orv::editor::ShowPlayerReport(m_sldSeek, m_stcTime, App().m_btnWatermarkPlay, lParam);
  return 0;
}

LRESULT Watermark::OnJobProgress(WPARAM, LPARAM seconds) {
  orv::jobs::ReportProgress(seconds);
  return 0;
}

// Entries and pre-pass lists belong together by index, so both lose the same position: removing
// entry 1 of 3 moves entry 2 to 1 in both. The job vector can be shorter than the array and has
// its own bounds test.
void Watermark::RemoveWatermarkEntry(int index) {
  CBrannochApp& app = App();
  if (index < 0 || index >= static_cast<int>(app.m_arrWatermarkFiles.GetSize())) return;
  app.m_arrWatermarkFiles.RemoveAt(index);
  if (static_cast<std::size_t>(index) < app.m_vecWatermarkPrepassJobs.size())
    app.m_vecWatermarkPrepassJobs.erase(app.m_vecWatermarkPrepassJobs.begin() + index);
}

// Builds the engine's argument list for drawing the picture into the file before the conversion,
// and notes picture and output for the entry. It reads the placement fields, not the tracker, so
// callers may drop the tracker first.
void Watermark::BuildImageWatermarkArgs() {
  CBrannochApp& app = App();
  const CString source = app.m_strPreviewFile;
  {
    // The file's target video bitrate, as the conversion would set it.
    CBrannochFrontEnd frontEnd;
    frontEnd.m_vecJobSettings.clear();
    frontEnd.ClearCommandLines();
    frontEnd.InitJobSettings();
    app.m_bWatermarkApplyJob = 1;
    app.m_bProbeFailed = 0;
    frontEnd.SetSourceFile(source);
    frontEnd.m_strJobSource = source;
    frontEnd.PrepareJobSettings();
    frontEnd.ListCurrentJob();
  }
  if (app.m_bWatermarkImage != 1) {
    // CommitWatermarkEntry takes an empty picture path to mean that there is no pre-pass.
    app.m_stWatermarkScratch.m_strImagePath.Empty();
    return;
  }
  // The size of what the pre-pass reads, else the row's, else the one known.
  int W = 0, H = 0;
  if (!orv::editor::ProbeVideoSize(source, &W, &H) && !orv::editor::ParseOriginalInfo(app.m_strOriginalInfo, &W, &H)) {
    W = app.m_nVideoWidth;
    H = app.m_nVideoHeight;
  }
  app.m_nVideoWidth = W;
  app.m_nVideoHeight = H;
  // The box is placed on the picture as the preview shows it, cropped and
  // turned when a crop is applied: it goes where that place lies on the
  // source, and the picture is turned so that the conversion's turn sets it upright.
  const orv::jobs::SourcePlacement placed = orv::jobs::PlaceOnSource(
      W, H, CurrentRecord(app), app.m_bCropApplied == 1, app.m_dPlacementWidth, app.m_dPlacementHeight,
      orv::jobs::PlacementLeft(app.m_rcPlacement), orv::jobs::PlacementTop(app.m_rcPlacement), app.m_nWatermarkOpacity);
  const orv::jobs::OverlayGeometry& g = placed.g;
  // A picture without alpha (JPEG, BMP) gets one before its opacity is set.
  CString graph;
  // Despite its label, [top] is the video underneath, as overlay draws its second input over its
  // first. For a 1280x720 source and a 200x120 mark at 10,20 with opacity 0.6 and no turn, this
  // gives scale=1280x720[top];scale=200x120,format=yuva420p,lut=a=val*0.6[bottom];
  // [top][bottom]overlay=x=(10):y=(20). A turn stands directly before the second scale, so it has
  // to bring its own comma.
  graph.Format(
      L"scale=%dx%d[top];%sscale=%dx%d,format=yuva420p,lut=a=val*%s[bottom]; [top][bottom]overlay=x=(%d):y=(%d)", W, H,
      placed.turn.GetString(), g.w, g.h, g.opacity.GetString(), g.x, g.y);
  // The list's places are fixed (its output is element 14): the delivery
  // format ends the graph instead of taking an option of its own.
  graph += orv::frontend::DeliveryFormatFilter(L"libxvid");
  const CString output = orv::jobs::NextWorkingName(L"wat", L"ts");
  // Counted from 0, element 2 is the input's place, 4 the picture, 6 the graph, 10 the bitrate
  // (three times the target) and 14 the output. An option added before the output would shift it.
  app.m_vecWatermarkPrepassArgs = {L"1.exe",  L"-i",      L"Select", L"-i",
                                   orv::frontend::LiteralPicturePath(app.m_strWatermarkImage), L"-filter_complex", graph, L"-c:v",
                                   L"libxvid", L"-b:v", orv::jobs::KbpsText(3 * app.m_llVideoBitrate), L"-qscale:v",
                                   L"1",      L"-y",      output,    app.m_strWatermarkSource};
  app.m_strSelectInput = source;
  app.m_strWatermarkOutput = output;
  if (!output.IsEmpty()) orv::jobs::AddTempFile(output);
  app.m_stWatermarkScratch.m_strImagePath = app.m_strWatermarkImage;
  app.m_stWatermarkScratch.m_bImageMark = 1;
}

void Watermark::OnBnClickedApply() {
  if (ShowsReset())
    Reset();
  else
    Apply();
  m_btnApply.Invalidate();
}

static void SetMarkRect(AllEffectApplied& r, const CRect& rc) {
  r.m_nMarkLeft = rc.left;
  r.m_nMarkTop = rc.top;
  r.m_nMarkRight = rc.right;
  r.m_nMarkBottom = rc.bottom;
}

static void SetScratchRect(structEdidW& w, const CRect& rc) {
  w.m_nMarkLeft = rc.left;
  w.m_nMarkTop = rc.top;
  w.m_nMarkRight = rc.right;
  w.m_nMarkBottom = rc.bottom;
}

// Turns the live mark into the applied one and locks the tab until Reset. Both refusals come
// before the caption and the applied flag change. The entry is not filed here; that is left to
// OnBnClickedOk or CommitMarkOfFile.
void Watermark::Apply() {
  CBrannochApp& app = App();
  AllEffectApplied& r = CurrentRecord(app);
  const bool image = app.m_bWatermarkImage == 1;
  // Refused with nothing to apply: the tab stays as it was.
  if (image) {
    CString path;
    m_edit.GetWindowText(path);
    if (path.IsEmpty()) {
      orv::editor::Say(L"Select the file path to add a watermark image.");
      return;
    }
  } else if (app.m_strMarkText.IsEmpty()) {
    orv::editor::Say(L"Enter the watermark text in textbox.");
    app.m_rcSelection = kTextBox;
    NewTracker(app.m_rcPreview, kImageTrackerStyle);
    return;
  }
  m_edit.SetReadOnly(TRUE);
  app.m_strAppliedWatermarkImage = app.m_strBrowsedMedia;
  app.m_bWatermarkImageLoaded = app.m_bWatermarkImage;
  // From this line on ShowsReset is true and the other handlers refuse changes.
  m_btnApply.SetWindowText(L"Reset");
  m_sldOpacity.SetEnabled(FALSE);
  m_sldOpacity.Invalidate();
  app.m_bWatermarkApplied = 1;
  // RecordMarkLook later takes the mark's place from m_rcWatermark, so a selection changed
  // afterwards does not move an applied mark.
  app.m_rcWatermark = app.m_rcSelection;
  SetScratchRect(app.m_stWatermarkScratch, app.m_rcSelection);
  app.m_bWatermarkEditing = 0;
  DropTracker();
  if (image) {
    m_edit.GetWindowText(app.m_strWatermarkImage);
    app.m_bWatermarkApplyRestart = 1;
    app.m_bRebuildStrip = 0;
    // Needs the picture path and the placement already set; both go into the list it builds.
    BuildImageWatermarkArgs();
    app.m_bOverlayLive = 0;
    r.m_strMarkText.Empty();
  } else {
    app.m_stWatermarkScratch.m_strImagePath.Empty();
    app.m_stWatermarkScratch.m_bImageMark = 0;
    SetMarkRect(r, app.m_rcSelection);
    // The applied colour is kept apart from the live one, and OnInitDialog restores it when the
    // tab is opened again.
    for (int i = 0; i < 3; ++i) app.m_clrWatermarkText[i] = app.m_clrWatermarkTextLive[i];
    r.m_bTextMark = 1;
    r.m_strMarkText = app.m_strMarkText;
    r.m_strEditInput = app.m_strPreviewFile;
    r.m_strFontColour = app.m_strMarkColour;
    r.m_strFontSize = app.m_strMarkFontSize;
    r.m_strFontFace = app.m_strMarkFont;
  }
  ++app.m_nEffectOrderCounter;
  // Reset takes this entry out again with RemoveFirstOrder, so the name must be the same in both
  // places.
  orv::editor::AppendOrder(app, r.m_strSourcePath, L"watermark");
  ShowLive();
}

// Undoes Apply: the order entry, the record's mark and the filed entry go, and the tab opens for
// editing again.
void Watermark::Reset() {
  CBrannochApp& app = App();
  AllEffectApplied& r = CurrentRecord(app);
  orv::editor::RemoveFirstOrder(app, r.m_strSourcePath, L"watermark");
  r.m_strFontColour = L"ffffff";
  r.m_bTextMark = 0;
  r.m_strMarkText.Empty();
  r.m_strEditInput = app.m_strPreviewFile;
  app.m_bEditsUnchanged = 0;
  app.m_stWatermarkScratch.m_bImageMark = 0;
  app.m_strAppliedWatermarkImage.Empty();
  app.m_strBrowsedMedia.Empty();
  m_btnApply.SetWindowText(L"Apply");
  app.m_bWatermarkEditing = 1;
  m_sldOpacity.SetPos(60);
  m_sldOpacity.SetEnabled(TRUE);
  m_sldOpacity.Invalidate();
  app.m_bWatermarkApplied = 0;
  DropTracker();
  m_bRestoringText = true;
  m_edit.SetWindowText(L"");
  m_bRestoringText = false;
  app.m_strWatermarkImage.Empty();
  // A reference into the scratch entry, which RemoveWatermarkEntry does not touch, so it stays
  // valid through the loop.
  const CString& source = app.m_stWatermarkScratch.m_strSourcePath;
  for (int i = 0; i < static_cast<int>(app.m_arrWatermarkFiles.GetSize()); ++i) {
    if (app.m_arrWatermarkFiles[i].m_strSourcePath == source) {
      RemoveWatermarkEntry(i);
      break;
    }
  }
  // A picture mark waits without a box for the next browse; a text mark goes on below with an
  // empty text, a white colour and a new default box.
  if (app.m_bWatermarkImage == 1) {
    app.m_bWatermarkEditing = 0;
    ShowLive();
    return;
  }
  m_edit.SetReadOnly(FALSE);
  m_strFittedText.Empty();
  app.m_strMarkText.Empty();
  app.m_rcSelection = kTextBox;
  for (int i = 0; i < 3; ++i) app.m_clrWatermarkTextLive[i] = app.m_clrWatermarkText[i] = 255;
  app.m_strMarkColour = L"ffffff";
  app.m_rcPreview = kTextBox;
  NewTracker(app.m_rcPreview, kImageTrackerStyle);
}

// Files the scratch entry with its pre-pass list. An older entry for the same source is removed
// first, so a file does not collect several marks.
void Watermark::CommitWatermarkEntry() {
  CBrannochApp& app = App();
  structEdidW& scratch = app.m_stWatermarkScratch;
  scratch.m_strEditedPath = app.m_strPreviewFile;
  for (int i = 0; i < static_cast<int>(app.m_arrWatermarkFiles.GetSize()); ++i) {
    if (app.m_arrWatermarkFiles[i].m_strSourcePath == scratch.m_strSourcePath) {
      RemoveWatermarkEntry(i);
      break;
    }
  }
  // The pre-pass list at the entry's index; a text has none to run.
  app.m_vecWatermarkPrepassJobs.resize(static_cast<std::size_t>(app.m_arrWatermarkFiles.GetSize()));
  // The job vector was just brought to the array's old length, so both additions land on the same
  // index: with two entries and one list, the vector is padded to two and the new pair goes to
  // index 2.
  app.m_arrWatermarkFiles.Add(scratch);
  app.m_vecWatermarkPrepassJobs.push_back(scratch.m_strImagePath.IsEmpty() ? EngineArgList{}
                                                                            : app.m_vecWatermarkPrepassArgs);
}

// The mark's font, colour and place into the record and the scratch entry.
static void RecordMarkLook(CBrannochApp& app, AllEffectApplied& r) {
  // Colours come from the live values but the place from m_rcWatermark, so that must hold the
  // applied selection before this is called.
  r.m_strFontFace = app.m_strMarkFont;
  r.m_strFontSize = app.m_strMarkFontSize;
  r.m_strFontColour = app.m_strMarkColour;
  r.m_nTextRed = app.m_clrWatermarkTextLive[0];
  r.m_nTextGreen = app.m_clrWatermarkTextLive[1];
  r.m_nTextBlue = app.m_clrWatermarkTextLive[2];
  SetMarkRect(r, app.m_rcWatermark);
  SetScratchRect(app.m_stWatermarkScratch, app.m_rcWatermark);
}

void Watermark::StoreAppliedMark() {
  CBrannochApp& app = App();
  AllEffectApplied& r = CurrentRecord(app);
  RecordMarkLook(app, r);
  r.m_bTextMark = 1;
  // The record must be complete before it is stored, so the look and the mark flag are set first.
  orv::editor::StoreCurrentRecord(app);
  CommitWatermarkEntry();
}

// Brings the list in line with the tab without OK being pressed: an applied mark is filed, and
// without one the file's entry is removed.
void Watermark::CommitMarkOfFile() {
  CBrannochApp& app = App();
  if (app.m_bWatermarkApplied == 1) {
    StoreAppliedMark();
    return;
  }
  const CString& source = CurrentRecord(app).m_strSourcePath;
  for (int i = 0; i < static_cast<int>(app.m_arrWatermarkFiles.GetSize()); ++i)
    if (app.m_arrWatermarkFiles[i].m_strSourcePath == source) {
      RemoveWatermarkEntry(i);
      break;
    }
}

// Closes the tab with its mark filed. A mark already applied is only written to the record again;
// otherwise what the tab shows goes through the same steps as Apply, provided there is a picture
// or a text.
void Watermark::OnBnClickedOk() {
  CBrannochApp& app = App();
  AllEffectApplied& r = CurrentRecord(app);
  DropTracker();
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewEnded = 0;
  r.m_strEditInput = app.m_strPreviewFile;
  const bool image = app.m_bWatermarkImage == 1;
  auto recordLook = [&] { RecordMarkLook(app, r); };
  if (app.m_bWatermarkApplied == 1) {
    recordLook();
    r.m_bTextMark = 1;
  } else {
    // OK applies what the tab shows, when there is something to apply.
    app.m_strAppliedWatermarkImage = app.m_strBrowsedMedia;
    app.m_bWatermarkImageLoaded = app.m_bWatermarkImage;
    app.m_rcWatermark = app.m_rcSelection;
    SetScratchRect(app.m_stWatermarkScratch, app.m_rcSelection);
    app.m_bWatermarkEditing = 0;
    bool applies = false;
    if (image) {
      // The flag is set for a picture as well, so in this handler it means that the file has a
      // mark of either kind.
      r.m_bTextMark = app.m_strWatermarkImage.IsEmpty() ? 0 : 1;
      if (!app.m_strWatermarkImage.IsEmpty()) {
        app.m_bWatermarkApplyRestart = 1;
        app.m_bRebuildStrip = 0;
        BuildImageWatermarkArgs();
        app.m_bOverlayLive = 0;
        r.m_strMarkText.Empty();
        applies = true;
      }
    } else {
      app.m_stWatermarkScratch.m_strImagePath.Empty();
      app.m_stWatermarkScratch.m_bImageMark = 0;
      for (int i = 0; i < 3; ++i) app.m_clrWatermarkText[i] = app.m_clrWatermarkTextLive[i];
      r.m_bTextMark = app.m_strMarkText.IsEmpty() ? 0 : 1;
      r.m_strMarkText = app.m_strMarkText;
      applies = r.m_bTextMark == 1;
    }
    if (applies) {
      // Runs only when something applies, so an empty tab leaves the font, colour and place in the
      // record as they were.
      recordLook();
      ++app.m_nEffectOrderCounter;
      orv::editor::AppendOrder(app, r.m_strSourcePath, L"watermark");
    }
  }
  orv::editor::StoreCurrentRecord(app);
  app.m_bEditsUnchanged = 0;
  // An OK without applying leaves m_bWatermarkApplied at 0, so the record's flag is tested too.
  if (app.m_bWatermarkApplied == 1 || r.m_bTextMark == 1) CommitWatermarkEntry();
  app.m_bTabOkPressed = 1;
  // Posted and not sent, so this handler has finished before the parent acts on the closing tab.
  if (CWnd* parent = GetParent()) parent->PostMessage(orv::editor::WM_EDITOR_TAB_DONE, kView, 0);
}
