/*
 * Runs the page that makes a GIF from a stretch of a video or from a set of pictures; VideoMode
 * decides between the two at nearly every step. Browse checks the source, and pictures are first
 * written into a video, so both kinds are previewed by the same player. Generate checks the
 * request again, asks where to save, and StartGifJob has a hidden front end build the engine's
 * command line and gives it to the job runner. Progress and the end of the job come back as window
 * messages. Most settings live in the shared App() object, and the preview has to be gone before
 * the engine starts.
 */
#include "gif/GifGenerator.h"

#include <cwchar>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/frontend.h"
#include "app/job_outcome.h"
#include "app/job_runner.h"
#include "app/jobs_common.h"
#include "app/preview_thread.h"
#include "app/preview_view.h"
#include "controls/CDropList.h"
#include "controls/CSkinScrollWnd.h"
#include "controls/edit_checks.h"
#include "gif/gif_clip.h"
#include "gif/gif_images.h"
#include "platform/afx/afx_filedialog.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/sys/fileapi.h"
#include "player/player.h"
#include "player/view_notify.h"
#include "ui/MSGdialog.h"
#include "ui/ProgressAddFile.h"
#include "ui/SaveLocation.h"
#include "ui/dialog_helpers.h"

IMPLEMENT_DYNAMIC(GifGenerator, CDialogEx)

namespace {

// COLORREF holds its bytes as 0xBBGGRR, so 0x484040 is red 0x40, green 0x40 and blue 0x48. The
// other colour constants read the same way.
constexpr COLORREF kPage = 0x484040;
constexpr COLORREF kPlayer = 0x423838;
constexpr COLORREF kLabelText = 0xB4AFB0;

// Both prompts also serve as the mark for "nothing chosen": SourceChosen compares the source field
// with them, so the field must be filled from these constants and not from a copy of the text.
constexpr wchar_t kVideoPrompt[] = L"Select a video file";
constexpr wchar_t kImagesPrompt[] = L"Select image files";
constexpr wchar_t kVideoFilter[] =
    L"Common media formats|*.avi;*.wmv;*.asf;*.mpg;*.mpeg;*.mp4;*.m4v;*.vob;*.mov;*.3gp;*.mkv;|";
constexpr wchar_t kImagesFilter[] = L"Images Format|*.jpeg;*.jpg;*.png;||";
// More than wording: OnBnClickedGenerate shows a problem text that begins with this as a failure
// and any other as a request for a value.
constexpr wchar_t kNotCreated[] = L"GIF not created.";

// The order is that of m_stcLabels, which DoDataExchange binds by index; the array size and the
// loop there go together.
constexpr int kLabelIds[5] = {1123, 1126, 1124, 1125, 1175};
// How long Generate waits for a preview that is still coming up to go.
constexpr DWORD kPreviewGoneMs = 10000;
// Rows of thumbnails the frame-order list shows at once; more scroll.
constexpr int kFrameOrderRows = 2;
const wchar_t* const kFpsItems[] = {L"1", L"2", L"3", L"4", L"5"};
// Number and the text around the 'x' are read back as width and height, so each item must keep the
// form WIDTHxHEIGHT. The 640x360 entry matches the defaults OnInitDialog sets. Once a video is
// chosen, ShowResolutions replaces the heights.
const wchar_t* const kResolutionItems[] = {L"320x180", L"640x360", L"1280x720", L"1920x1080"};

// Shown once, then only hidden and shown again (owned by the page's window).
ProgressAddFile* g_pGifProgressDlg = nullptr;

// The orv::gif functions take paths and give messages as UTF-8 std::string, while the page works
// with CString; U8 and W are the crossing points.
std::string U8(const CString& s) { return s.ToUtf8(); }
CString W(const std::string& s) { return CString::FromUtf8(s.c_str()); }

// Accepts only the characters 0 to 9, so a sign, a space or an empty text is refused before Number
// sees it.
bool AllDigits(const CString& text) {
  if (text.IsEmpty()) return false;
  for (int i = 0; i < text.GetLength(); ++i)
    if (text[i] < L'0' || text[i] > L'9') return false;
  return true;
}

// Reads up to the first character that is not part of a number and gives 0 when there is none:
// "640x360" gives 640. Base 10 is stated so that "08" is 8 and not read as octal.
int Number(const CString& text) { return static_cast<int>(std::wcstol(text.GetString(), nullptr, 10)); }

// The working videos keep the same path from one Browse or rate change to the next, so without the
// search the list would grow by a duplicate each time.
void AddTempFileOnce(const CString& path) {
  CBrannochApp& app = App();
  for (int i = 0; i < static_cast<int>(app.m_arrTempFiles.GetSize()); ++i)
    if (app.m_arrTempFiles[i] == path) return;
  app.m_arrTempFiles.Add(path);
}

// True for a folder as well. Any failure to read the attributes, not just a missing file, counts
// as "not there".
bool Exists(const CString& path) { return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES; }

// Why the chosen video cannot give the clip (empty: it can).
CString ClipProblem(const CString& source, const CString& start, int from, int seconds) {
  if (!Exists(source)) return L"GIF not created. " + orv::jobs::NotFoundText(source);
  // Reads the file itself, not just the length it claims, because a cut-off video can promise more
  // than it holds. Three failures are told apart below: it does not open, it has the pictures but
  // cannot be searched to the start, or its pictures end too early.
  const orv::gif::ClipReach reach = orv::gif::CheckClipReach(U8(source), from, seconds);
  if (!reach.opened) return L"GIF not created. " + orv::jobs::FileNameOf(source) + L" can no longer be read as a video.";
  if (reach.reaches) return CString();
  const CString name = orv::jobs::FileNameOf(source);
  CString text;
  if (reach.dataReaches) {
    // The pictures are there, but the engine could not go to them.
    text.Format(L"GIF not created. %s cannot be searched to %s, so the GIF would show another time.",
                name.GetString(), start.GetString());
    return text;
  }
  // A header without a length gives 0 or less; the duration read when the video was chosen is then
  // quoted instead.
  const double promised = reach.headerSeconds > 0 ? reach.headerSeconds : App().m_nDuration;
  text.Format(L"GIF not created. The pictures of %s end at %s, though the file says it runs to %s: "
              L"a GIF from %s for %d second%s cannot be made of it.",
              name.GetString(), orv::jobs::ClockText(reach.readEnd).GetString(),
              orv::jobs::ClockText(promised).GetString(), start.GetString(), seconds, seconds == 1 ? L"" : L"s");
  return text;
}


// The first chosen picture that can no longer be read (empty: none).
CString PicturesProblem(const std::vector<CString>& pictures) {
  for (const CString& p : pictures) {
    // Tested before the picture is read, so a deleted file is reported as missing and not as
    // unreadable.
    if (!Exists(p)) return L"GIF not created. " + orv::jobs::NotFoundText(p) + L"\n" + p;
    if (!orv::gif::IsReadablePicture(U8(p)))
      return L"GIF not created. " + orv::jobs::FileNameOf(p) + L" can no longer be read as a picture.\n" + p;
  }
  return CString();
}

// The messages the edits' key filters give go to the message dialog.
void ShowAppMessage() {
  MSGdialog box(nullptr);
  box.DoModal();
}

}  // namespace

// IDOK is the Generate button, so the dialog's own OK handling, which would close the page, does
// not run. The two WM_JOB messages reach this window because StartGifJob names it as the job's
// owner.
BEGIN_MESSAGE_MAP(GifGenerator, CDialogEx)
  ON_BN_CLICKED(1075, OnBnClickedBrowse)
  ON_BN_CLICKED(IDOK, OnBnClickedGenerate)
  ON_BN_CLICKED(1090, OnPlay)
  ON_BN_CLICKED(1000, OnBnClickedCancel)
  ON_MESSAGE(WM_DROPLIST_SELECT, OnDropListSelect)
  ON_MESSAGE(WM_JOB_PROGRESS, OnJobProgress)
  ON_MESSAGE(WM_JOB_FINISHED, OnJobFinished)
  ON_MESSAGE(orv::player::WM_PLAYER_NOTIFY, OnPlayerNotify)
  ON_WM_CTLCOLOR()
  ON_WM_PAINT()
  ON_WM_NCPAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

GifGenerator::GifGenerator(CWnd* parent) : CDialogEx(IDD, parent) { App().m_bThinScrollBars = 0; }

// The window goes first, while the object is still a whole GifGenerator: OnDestroy then runs with
// its members alive. The bitmap is deleted after that, since the list's skinned scroll bars were
// set up with it.
GifGenerator::~GifGenerator() {
  if (GetSafeHwnd()) DestroyWindow();
  if (m_hScrollBitmap) ::DeleteObject(m_hScrollBitmap);
}

// Keeps at most one page: an earlier one loses its window and is deleted before the new one is
// made. If Create fails, the object stays in m_pGifDlg without a window and the next call deletes
// it, which is why the window handle is tested separately.
void GifGenerator::OpenPage(CWnd* mainWindow) {
  CBrannochApp& app = App();
  if (app.m_pGifDlg && app.m_pGifDlg->GetSafeHwnd()) app.m_pGifDlg->DestroyWindow();
  delete app.m_pGifDlg;
  app.m_pGifDlg = new GifGenerator(mainWindow);
  if (!app.m_pGifDlg->Create(IDD, mainWindow)) return;
  // A new child goes below its siblings: the page lies over the file list's
  // bands and buttons, so it goes above them, for the eye and for clicks.
  app.m_pGifDlg->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  app.m_pGifDlg->ShowWindow(SW_SHOW);
  app.m_pGifDlg->Invalidate();
}

void GifGenerator::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  CBrannochApp& app = App();
  // The preview, play and mute controls are members of the app object, not of the page, so they
  // are still there after the page has been deleted. The other controls bound below belong to the
  // page.
  DDX_Control(dx, 1073, app.m_picGifPreview);
  DDX_Control(dx, 1090, app.m_btnGifPlay);
  DDX_Control(dx, 1193, app.m_btnGifMute);
  DDX_Control(dx, 1074, m_lstFrameOrder);
  DDX_Control(dx, 1088, m_stcSettings);
  DDX_Control(dx, 1169, m_stcFrameOrder);
  DDX_Control(dx, 1076, m_edtSource);
  DDX_Control(dx, 1078, m_edtStart);
  DDX_Control(dx, 1079, m_edtLength);
  DDX_Control(dx, IDOK, m_btnGenerate);
  for (int i = 0; i < 5; ++i) DDX_Control(dx, kLabelIds[i], m_stcLabels[i]);
  DDX_Control(dx, 1168, m_sldSeek);
  DDX_Control(dx, 1166, m_stcPlayerFrame);
  DDX_Control(dx, 1167, m_stcTime);
  DDX_Control(dx, 1198, m_stcBottomBar);
  DDX_Control(dx, 1232, m_stcLines[0]);
  DDX_Control(dx, 1233, m_stcLines[1]);
  DDX_Control(dx, 1075, m_btnBrowse);
  // The constructor set this to 0, so the controls are bound while it is off, and it goes back to
  // 1 here.
  app.m_bThinScrollBars = 1;
}

// Read from the app on each call and not stored, so the flag has to stay as it is while the page
// is open: the controls were laid out for one mode in OnInitDialog.
bool GifGenerator::VideoMode() const { return App().m_bGifFromVideo == 1; }

BOOL GifGenerator::OnInitDialog() {
  // Must come first: the base class runs DoDataExchange, which binds the controls used below.
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  // A brush object must be empty before a new brush is created in it, hence DeleteObject before
  // each CreateSolidBrush.
  m_brPage.DeleteObject();
  m_brPage.CreateSolidBrush(kPage);
  m_brEdit.DeleteObject();
  m_brEdit.CreateSolidBrush(kPlayer);
  SetBackgroundColor(kPage, FALSE);
  app.m_bGifPreviewStarted = 0;
  // A handler that is already in place is kept.
  if (!app.m_fnShowMessage) app.m_fnShowMessage = ShowAppMessage;

  // These texts have to agree with what the drop buttons show at first, "1" and "640x360", since a
  // setting is otherwise changed only by a pick or a new source.
  app.m_strGifLoop = L"0";
  app.m_strGifWidth = L"640";
  app.m_strGifHeight = L"360";
  app.m_strGifResolution = L"640x360";
  app.m_strGifFps = L"1";

  // The page host's place in the main window's client area.
  if (CWnd* main = GetParent()) {
    // The rectangle has to be in screen coordinates at this point; it is converted and stored back
    // in those of the main window's client area. Only the top is used: the page sits at x 0 and
    // keeps its size.
    CRect host = app.m_rcMainPageHost;
    main->ScreenToClient(&host);
    app.m_rcMainPageHost = host;
    SetWindowPos(nullptr, 0, host.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(SW_SHOW);

  for (CXColorStatic& line : m_stcLines) line.SetBackgroundColor(0x6C6060, FALSE);
  m_btnBrowse.LoadBitmaps(217, 217, 217, 217);
  m_fontLabel.CreateFont(16, 0, 0, 0, 600, FALSE, FALSE, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                         DEFAULT_QUALITY, FF_SWISS, L"Arial");
  m_stcSettings.SetFont(&m_fontLabel);
  m_stcFrameOrder.SetFont(&m_fontLabel);
  m_btnGenerate.m_crText = 0xFFFFFF;
  m_btnGenerate.UpdateCaptionFont();
  for (CXColorStatic& label : m_stcLabels) {
    label.SetBackgroundColor(kPage, FALSE);
    label.SetTextColor(kLabelText, FALSE);
    label.SetTextFont(L"Arial", 9, FALSE);
    label.SetBold(TRUE, FALSE);
  }

  if (VideoMode()) {
    SetDlgItemText(1125, L"Resolution");
    m_edtLength.ShowWindow(SW_SHOW);
  } else {
    m_edtLength.ShowWindow(SW_HIDE);
    // Made in picture mode only, so the pointer is null for a video; it is also reset when the
    // list cannot be created. Code that uses the button tests the pointer first.
    m_pFpsButton = std::make_unique<CDropButton>();
    if (m_pFpsButton->CreateDropList(L"1", CRect(718, 170, 965, 203), this, IDC_FPS, kPlayer, kPlayer, 0xFFFFFF,
                                     0xFFFFFF, nullptr, 0xFFFFFF)) {
      if (CDropList* list = m_pFpsButton->GetDropList()) {
        for (const wchar_t* item : kFpsItems) list->AddGroupItem(item, 0, kLabelText, kLabelText);
        list->SetHighlightColor(kPlayer);
        list->SetBackColor(0xE57E00);
      }
      m_pFpsButton->SetMaxListHeight(100);
      m_pFpsButton->SetAutoCaption(false);
    } else {
      m_pFpsButton.reset();
    }
    SetDlgItemText(1124, L"Frames(fps)");
    SetDlgItemText(1125, L"Resolution");
  }
  GetDlgItem(1175)->ShowWindow(SW_HIDE);
  m_pResolutionButton = std::make_unique<CDropButton>();
  if (m_pResolutionButton->CreateDropList(L"640x360", CRect(718, 220, 965, 253), this, IDC_RESOLUTION, kPlayer,
                                          kPlayer, 0xFFFFFF, 0xFFFFFF, nullptr, 0xFFFFFF)) {
    if (CDropList* list = m_pResolutionButton->GetDropList()) {
      for (const wchar_t* item : kResolutionItems) list->AddGroupItem(item, 0, kLabelText, kLabelText);
      list->SetHighlightColor(kPlayer);
      list->SetBackColor(0xE57E00);
    }
    m_pResolutionButton->SetMaxListHeight(100);
    m_pResolutionButton->SetAutoCaption(false);
  } else {
    m_pResolutionButton.reset();
  }

  m_stcBottomBar.SetBackgroundColor(0x564C4C, FALSE);
  SendBandsBehind(this, {1198, 1166});
  // The start and length shown here already pass CheckVideoClip for any video of 4 seconds or
  // more.
  SetDlgItemText(1078, L"00:00:00");
  SetDlgItemText(1079, L"04");
  SetDlgItemText(1076, VideoMode() ? kVideoPrompt : kImagesPrompt);

  m_sldSeek.SetChannelBitmaps(242, 243);
  m_sldSeek.SetThumbBitmaps(222, 222);
  // The duration may be left from an earlier source or be unknown; a value below 0 would give a
  // reversed range, so 0 is used.
  m_sldSeek.SetRange(0, app.m_nDuration > 0 ? app.m_nDuration : 0, FALSE);
  m_sldSeek.SetPos(0);
  m_sldSeek.EnableFocusRect(FALSE, FALSE);
  m_stcPlayerFrame.SetTextFont(L"Arial", 9, FALSE);
  m_stcPlayerFrame.SetBold(TRUE, FALSE);
  m_stcTime.SetTextFont(L"Arial", 8, FALSE);
  m_stcTime.SetBold(TRUE, FALSE);
  for (CXColorStatic* s : {&m_stcPlayerFrame, &m_stcTime}) {
    s->SetTextColor(0xFFFFFF, FALSE);
    s->SetBackgroundColor(kPlayer, FALSE);
  }

  m_lstFrameOrder.SetBkColor(kPage);
  m_lstFrameOrder.SetTextColor(0xFFFFFF);
  m_lstFrameOrder.SetTextBkColor(0x564C4C);
  // Eight characters are exactly "hh:mm:ss", and two digits allow at most 99 seconds. The limits
  // hold what the user enters to that size, not to that form, so CheckVideoClip still checks the
  // text.
  m_edtStart.SetLimitText(8);
  m_edtLength.SetLimitText(2);
  // Comes after m_fontLabel is created and the controls are bound, because it measures a cell with
  // that font and moves those controls.
  if (!VideoMode()) LayoutFrameOrder();

  m_edtStart.EnableWindow(VideoMode());
  m_edtLength.EnableWindow(VideoMode());
  m_stcFrameOrder.ShowWindow(VideoMode() ? SW_HIDE : SW_SHOW);
  m_lstFrameOrder.ShowWindow(VideoMode() ? SW_HIDE : SW_SHOW);
  if (m_pFpsButton) m_pFpsButton->EnableWindow(TRUE);

  app.m_btnGifPlay.LoadBitmaps(207, 207, 207, 207);
  app.m_btnGifMute.LoadBitmaps(208, 208, 208, 208);

  app.m_bGifPlaceholderShown = 1;
  // The preview control outlives the page: no frame of an earlier visit
  // stays when the placeholder cannot be read.
  app.m_picGifPreview.FreeData();
  // The source at its own shape, as the GIF will be.
  app.m_picGifPreview.SetKeepAspect(true);
  const CString install = orv::jobs::InstallFolder();
  if (!install.IsEmpty()) app.m_picGifPreview.ShowPicture(orv::jobs::JoinPath(install, L"gifdummy.bmp"));
  // Undone by ClearPreviewView in OnDestroy, since the registration holds a pointer to this page.
  RegisterPreviewView(kView, this, &app.m_picGifPreview);
  return TRUE;
}

// Makes the frame-order list tall enough for kFrameOrderRows rows by taking the height from the
// preview above it. With cells of 80 and a list 110 high inside, 2 * 80 - 110 = 50: the preview
// gets 50 shorter, the bar between them moves up by 50, and the list starts 50 higher while its
// bottom stays in place.
void GifGenerator::LayoutFrameOrder() {
  // The row height of the list's cells, measured with the thumbnails' size
  // and the labels' font on one passing item.
  if (!m_imlThumbnails.GetSafeHandle()) {
    // The size and depth match the bitmaps FillFrameOrderList draws. ChooseImages makes the same
    // list if none exists yet, so change both places and the drawing together.
    m_imlThumbnails.Create(100, 50, ILC_COLOR24, 0, 1);
    m_lstFrameOrder.SetImageList(&m_imlThumbnails, LVSIL_NORMAL);
  }
  m_lstFrameOrder.SetFont(&m_fontLabel);
  m_lstFrameOrder.InsertItem(LVIF_TEXT | LVIF_IMAGE, 0, L"0", 0, 0, 0, 0);
  CRect cell;
  m_lstFrameOrder.GetItemRect(0, &cell, LVIR_BOUNDS);
  m_lstFrameOrder.DeleteAllItems();
  CRect list;
  m_lstFrameOrder.GetWindowRect(&list);
  ScreenToClient(&list);
  CRect client;
  m_lstFrameOrder.GetClientRect(&client);
  // Measured on the client area, because borders show no rows. The move at the end adds the same
  // amount to the outer height, which leaves the borders as they are.
  const int grow = kFrameOrderRows * cell.Height() - client.Height();
  if (cell.Height() <= 0 || grow <= 0) return;
  CRect preview;
  App().m_picGifPreview.GetWindowRect(&preview);
  ScreenToClient(&preview);
  // The preview must keep at least a quarter of its width as height. At 360 wide and 200 high,
  // taking 50 leaves 150 against a minimum of 90, so the list grows.
  if (preview.Height() - grow < preview.Width() / 4) return;  // no room: the list scrolls row by row
  App().m_picGifPreview.MoveWindow(preview.left, preview.top, preview.Width(), preview.Height() - grow, FALSE);
  // The player bar and the list's label move up with the preview's bottom.
  for (int id : {1166, 1090, 1193, 1167, 1168, 1169}) {
    CWnd* w = GetDlgItem(id);
    if (!w) continue;
    CRect r;
    w->GetWindowRect(&r);
    ScreenToClient(&r);
    w->MoveWindow(r.left, r.top - grow, r.Width(), r.Height(), FALSE);
  }
  m_lstFrameOrder.MoveWindow(list.left, list.top - grow, list.Width(), list.Height() + grow, FALSE);
}

// The view is unregistered before the player is stopped, and the base class comes last. The player
// is stopped only if this page is its current view, so that a preview of another page goes on.
void GifGenerator::OnDestroy() {
  CBrannochApp& app = App();
  ClearPreviewView(kView);
  // No player may outlive the page it paints into.
  if (app.m_nCurrentView.load() == kView) StopPreviewByUser(5000);
  if (g_pGifProgressDlg) {
    if (g_pGifProgressDlg->GetSafeHwnd()) g_pGifProgressDlg->DestroyWindow();
    delete g_pGifProgressDlg;
    // The pointer outlives the page, so it is cleared: StartGifJob of a later page tests it and
    // creates a dialog with its own parent.
    g_pGifProgressDlg = nullptr;
  }
  CDialogEx::OnDestroy();
}

// FALSE means "not handled here", so the message is still dispatched. For keys that PassDialogKeys
// picks out, that skips the dialog's own key handling and lets the focused control have them.
BOOL GifGenerator::PreTranslateMessage(MSG* msg) {
  if (PassDialogKeys(msg)) return FALSE;
  if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_MENU) {
    Invalidate();
    return FALSE;
  }
  CBrannochApp& app = App();
  // The flag is raised elsewhere; the first message to come through repaints the controls once and
  // lowers it again.
  if (app.m_bRepaintAfterMinimize == 1) {
    ++app.m_nRepaintCount;
    m_btnGenerate.Invalidate();
    app.m_picGifPreview.Invalidate();
    app.m_btnGifPlay.Invalidate();
    app.m_btnGifMute.Invalidate();
    app.m_bRepaintAfterMinimize = 0;
  }
  return CDialogEx::PreTranslateMessage(msg);
}

// The dialog paints its own background; repainting every control on each
// paint would make every paint ask for the next one.
void GifGenerator::OnPaint() { CDialogEx::OnPaint(); }

// Windows uses the returned brush after this method has ended, so the brushes are members and not
// locals. The base class is called for its effect on the device context and its brush is dropped.
// The three edit fields get the darker brush with transparent text; everything else gets the page
// colour.
HBRUSH GifGenerator::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == 0 || id == -1 || id == IDOK || id == 1088 || id == 1169) {
    dc->SetTextColor(0xFFFFFF);
    dc->SetBkColor(kPage);
    return static_cast<HBRUSH>(m_brPage.GetSafeHandle());
  }
  if (id == 1076 || id == 1078 || id == 1079) {
    dc->SetTextColor(0xFFFFFF);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brEdit.GetSafeHandle());
  }
  return static_cast<HBRUSH>(m_brPage.GetSafeHandle());
}

void GifGenerator::Say(const CString& text, int title) { ShowMessage(text, title); }

// The text in the field is the record of a choice, with no flag beside it. For pictures the field
// holds the path of the last one.
bool GifGenerator::SourceChosen() {
  CString shown;
  GetDlgItemText(1076, shown);
  return !shown.IsEmpty() && shown != kVideoPrompt && shown != kImagesPrompt;
}

void GifGenerator::OnBnClickedCancel() { EndDialog(IDCANCEL); }

// The player is stopped before the file dialog opens, because ChooseImages writes aa.avi anew and
// that is the file a picture preview plays. If the dialog is cancelled while an earlier source
// stands, ShowSource runs all the same and starts its preview again.
void GifGenerator::OnBnClickedBrowse() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  app.m_strPositionText.Empty();
  player_stop();
  const bool chosen = VideoMode() ? ChooseVideo() : ChooseImages();
  if (!chosen && !SourceChosen()) return;
  // A cancelled dialog keeps the source chosen before.
  CString source = app.m_strPreviewFile;
  // In picture mode the field shows a picture, not something to play, so the path there is the one
  // in m_strPreviewFile.
  if (VideoMode()) GetDlgItemText(1076, source);
  ShowSource(source);
}

bool GifGenerator::ChooseVideo() {
  CBrannochApp& app = App();
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kVideoFilter, this);
  if (dialog.DoModal() != IDOK) return false;
  const CString path = dialog.GetPathName();
  if (!Exists(path)) {
    ShowFailure(orv::jobs::NotFoundText(path), 4);
    return false;
  }
  CWaitCursor wait;
  // The duration is zeroed so that one from the previous video cannot pass the test below if the
  // reader finds none, and it is put back when the new file is refused, as the old source then
  // stays in use.
  const int before = app.m_nDuration;
  app.m_bInvalidFile = 0;
  app.m_nDuration = 0;
  if (app.m_pMediaLoader) app.m_pMediaLoader->ReadMediaInfo(path);
  // A file the probe cannot open, without a picture or without a length is
  // no GIF source either.
  const orv::jobs::StreamKinds kinds = orv::jobs::ProbeStreamKinds(path);
  if (app.m_bInvalidFile == 1 || !kinds.opened || !kinds.video || app.m_nDuration <= 0) {
    app.m_nDuration = before;
    app.m_bInvalidFile = 0;
    ShowFailure(orv::jobs::FileNameOf(path) + L" is an invalid file.", 4);
    return false;
  }
  SetDlgItemText(1076, path);
  app.m_strPreviewFile = path;
  ShowResolutions(kinds.width, kinds.height);
  return true;
}

// Rewrites the items so that the heights follow the shape of the source while the widths stay. If
// ScaledHeight gives 480 for a width of 640, the item reads "640x480". The current choice is found
// again by its width, and only its height and caption change.
void GifGenerator::ShowResolutions(int sourceWidth, int sourceHeight) {
  CBrannochApp& app = App();
  CDropList* list = m_pResolutionButton ? m_pResolutionButton->GetDropList() : nullptr;
  if (!list) return;
  const int picked = Number(app.m_strGifWidth);
  CString caption;
  list->ResetContent();
  for (const wchar_t* item : kResolutionItems) {
    CString text = item;
    const int width = Number(text.Left(text.Find(L'x')));
    // A height of 0 or less means none could be worked out; the item then keeps its preset text.
    if (const int height = orv::gif::ScaledHeight(width, sourceWidth, sourceHeight); height > 0)
      text.Format(L"%dx%d", width, height);
    list->AddGroupItem(text, 0, kLabelText, kLabelText);
    if (width == picked) caption = text;
  }
  if (caption.IsEmpty()) return;
  app.m_strGifResolution = caption;
  app.m_strGifHeight = caption.Mid(caption.ReverseFind(L'x') + 1);
  m_pResolutionButton->SetWindowText(caption);
  m_pResolutionButton->Invalidate();
}

// Leaves out the unreadable pictures with a message for each and goes on with the rest in the
// dialog's order. The list of pictures and the settings that go with it are replaced only after
// the preview video has been written, so a failure before that keeps the previous list.
bool GifGenerator::ChooseImages() {
  CBrannochApp& app = App();
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_HIDEREADONLY,
                     kImagesFilter, this);
  // A cancelled dialog keeps the pictures chosen before.
  if (dialog.DoModal() != IDOK) return false;
  std::vector<CString> pictures;
  {
    CWaitCursor wait;
    app.m_nImageHeight = app.m_nImageWidth = 0;
    app.m_strGifImageFolder = dialog.GetFolderPath();
    for (POSITION pos = dialog.GetStartPosition(); pos;) {
      const CString path = dialog.GetNextPathName(pos);
      if (orv::gif::IsReadablePicture(U8(path)))
        pictures.push_back(path);
      else
        ShowFailure(W(orv::gif::InvalidImageMessage(U8(path))), 0);
    }
  }
  if (pictures.empty()) return false;

  // The videos go to the program's own working folder, never among the pictures.
  const std::string folder = orv::gif::GifImagesFolder();
  if (folder.empty()) {
    ShowFailure(L"The pictures could not be made into a video. Can't create GIF.", 5);
    return false;
  }
  const CString preview = W(folder + "/aa.avi");
  app.m_nImageWidth = Number(app.m_strGifWidth);
  app.m_nImageHeight = Number(app.m_strGifHeight);
  std::vector<std::string> paths;
  for (const CString& p : pictures) paths.push_back(U8(p));
  orv::gif::ImagesVideo written;
  {
    CWaitCursor wait;
    written = orv::gif::WriteImagesVideo(paths, U8(preview), 1, app.m_nImageWidth, app.m_nImageHeight);
  }
  // Registered before the result is looked at, because a failed write may leave part of a file
  // behind.
  AddTempFileOnce(preview);
  if (!written.ok) {
    ShowFailure(W(written.error), 5);
    return false;
  }
  app.m_vecGifImageFiles = std::move(pictures);
  app.m_strGifPreviewVideo = preview;
  app.m_strGifImagesInput = preview;
  app.m_strPreviewFile = preview;
  // One picture a second makes the frame count equal to the length in seconds: 7 frames, 7
  // seconds.
  app.m_nDuration = written.frames;
  // Until a rate is picked the GIF shows one picture a second.
  app.m_strGifFps = L"1";
  app.m_nGifImagesLength = orv::gif::GifImagesLength(static_cast<int>(app.m_vecGifImageFiles.size()), 1);

  if (!m_imlThumbnails.GetSafeHandle()) {
    m_imlThumbnails.Create(100, 50, ILC_COLOR24, 0, 1);
    m_lstFrameOrder.SetImageList(&m_imlThumbnails, LVSIL_NORMAL);
  }
  m_lstFrameOrder.SetBkColor(kPage);
  m_lstFrameOrder.SetTextColor(kLabelText);
  m_lstFrameOrder.SetTextBkColor(kPage);
  m_lstFrameOrder.SetFont(&m_fontLabel);
  // Loaded once for the life of the page and deleted in the destructor.
  if (!m_hScrollBitmap) m_hScrollBitmap = ::LoadBitmap(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(219));
  // More pictures than one row holds: the list scrolls with skinned bars.
  if (app.m_vecGifImageFiles.size() >= 5 && m_hScrollBitmap) {
    // The skin of an earlier choice is taken off first, so that it is not put on twice. Five is
    // the first count that does not fit in one row of four.
    UnskinWndScroll(&m_lstFrameOrder);
    SkinWndScroll(&m_lstFrameOrder, m_hScrollBitmap);
  }
  m_lstFrameOrder.DeleteAllItems();
  FillFrameOrderList();
  m_lstFrameOrder.SetFocus();
  m_lstFrameOrder.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  m_lstFrameOrder.RedrawWindow();

  // Besides showing a path, this replaces the prompt, which is what makes SourceChosen true.
  SetDlgItemText(1076, app.m_vecGifImageFiles.back());
  if (m_pFpsButton) {
    m_pFpsButton->SetWindowText(L"1");
    m_pFpsButton->Invalidate();
  }
  m_edtStart.EnableWindow(FALSE);
  return true;
}

// Expects m_nDuration to belong to path already, since the slider takes its range from it. Making
// this page the current view is what lets OnDestroy know that the player is its own.
void GifGenerator::ShowSource(const CString& path) {
  CBrannochApp& app = App();
  m_nSeekMax = 100;
  m_nSeekMin = 0;
  m_nSeekPos = 0;
  m_sldSeek.SetRange(0, app.m_nDuration > 0 ? app.m_nDuration : 0, FALSE);
  m_sldSeek.SetPos(m_nSeekPos);
  app.m_strPreviewFile = path;
  if (VideoMode()) SetDlgItemText(1076, path);
  app.m_nCurrentView = kView;
  m_btnGenerate.Invalidate();
  app.m_picGifPreview.Invalidate();
  app.m_btnGifPlay.Invalidate();
  app.m_btnGifMute.Invalidate();
  if (!app.m_strPreviewFile.IsEmpty()) RestartPreview();
}

// Sets the flags and the file to play before the thread starts, as the thread works from that
// shared state. Browse, WriteImagesVideo and OnBnClickedGenerate call player_stop before they come
// here.
void GifGenerator::RestartPreview() {
  CBrannochApp& app = App();
  app.m_bPreviewEnded = 0;
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewPaused = 1;
  app.m_bGifPreviewRestart = 0;
  app.m_btnGifPlay.LoadBitmaps(207, 207, 207, 207);
  app.m_btnGifPlay.Invalidate();
  app.m_bGifPlaceholderShown = 0;
  app.m_nCurrentView = kView;
  // The preview always plays the source (aa.avi for pictures).
  if (!VideoMode() && !app.m_strGifPreviewVideo.IsEmpty()) app.m_strPreviewFile = app.m_strGifPreviewVideo;
  StartPreviewThread();
}

// Keeps one number for three things: picture i, image i in the image list and item i in the view.
// All the slots are made at once and then replaced, so a picture that gives no thumbnail leaves
// its own slot blank and does not shift those after it.
void GifGenerator::FillFrameOrderList() {
  CBrannochApp& app = App();
  if (app.m_vecGifImageFiles.empty() || !m_imlThumbnails.GetSafeHandle()) return;
  m_lstFrameOrder.SetRedraw(FALSE);
  const int n = static_cast<int>(app.m_vecGifImageFiles.size());
  while (m_imlThumbnails.GetImageCount() > 0) m_imlThumbnails.Remove(0);
  m_imlThumbnails.SetImageCount(static_cast<UINT>(n));
  m_lstFrameOrder.DeleteAllItems();
  for (int i = 0; i < n; ++i) {
    Gdiplus::Bitmap picture(app.m_vecGifImageFiles[static_cast<std::size_t>(i)].GetString());
    Gdiplus::Bitmap thumb(100, 50, Gdiplus::PixelFormat24bppRGB);
    {
      // Lives in its own block so that drawing is finished and the bitmap released before
      // GetHBITMAP reads it. The picture is stretched to 100 by 50, whatever its shape.
      Gdiplus::Graphics g(&thumb);
      g.DrawImage(&picture, 0, 0, 100, 50);
    }
    HBITMAP handle = nullptr;
    // GetHBITMAP hands over a new handle that the caller must delete. Attaching it to the local
    // CBitmap does that at the end of the block, and the image list keeps its own copy of the
    // pixels.
    if (thumb.GetHBITMAP(Gdiplus::Color(0, 0, 0), &handle) == Gdiplus::Ok && handle) {
      CBitmap bitmap;
      bitmap.Attach(handle);
      m_imlThumbnails.Replace(i, &bitmap, nullptr);
    }
    CString text;
    text.Format(L"%d", i);
    m_lstFrameOrder.InsertItem(LVIF_TEXT | LVIF_IMAGE, i, text, 0, 0, i, 0);
    // Four to a row: each row of four takes the next row of cells, so a
    // fifth picture never lands on the first.
    CRect cell;
    m_lstFrameOrder.GetItemRect(0, &cell, LVIR_BOUNDS);
    // For i = 5 the column is 5 % 4 = 1 and the row 5 / 4 = 1, so x is 36 + 136 = 172 and y is one
    // cell height.
    const POINT at{36 + 136 * (i % 4), (i / 4) * cell.Height()};
    m_lstFrameOrder.SetItemPosition(i, at);
  }
  m_lstFrameOrder.SetRedraw(TRUE);
}

// Writes the pictures at the picked rate into gif.avi, apart from aa.avi, so the one-a-second
// preview is still there to play and to fall back on. When it succeeds the GIF's input changes,
// but RestartPreview goes on playing aa.avi.
void GifGenerator::WriteImagesVideo(int fps) {
  CBrannochApp& app = App();
  player_stop();
  const std::string folder = orv::gif::GifImagesFolder();
  if (folder.empty() || app.m_vecGifImageFiles.empty()) return;
  const CString video = W(folder + "/gif.avi");
  app.m_nImageWidth = Number(app.m_strGifWidth);
  app.m_nImageHeight = Number(app.m_strGifHeight);
  std::vector<std::string> paths;
  for (const CString& p : app.m_vecGifImageFiles) paths.push_back(U8(p));
  orv::gif::ImagesVideo written;
  {
    CWaitCursor wait;
    written = orv::gif::WriteImagesVideo(paths, U8(video), fps, app.m_nImageWidth, app.m_nImageHeight);
  }
  AddTempFileOnce(video);
  if (!written.ok) {
    // Nothing half-written stands in for the pictures: the 1 a second video stays the input.
    app.m_strGifImagesInput = app.m_strGifPreviewVideo;
    // The length is worked out again for one picture a second, so that it fits the video that
    // stays the input; the rate and the button's caption go back with it.
    app.m_nGifImagesLength = orv::gif::GifImagesLength(static_cast<int>(paths.size()), 1);
    app.m_strGifFps = L"1";
    if (m_pFpsButton) m_pFpsButton->SetWindowText(L"1");
    ShowFailure(W(written.error), 5);
    return;
  }
  app.m_strGifImagesInput = video;
  app.m_nGifImagesLength = orv::gif::GifImagesLength(static_cast<int>(paths.size()), fps);
  m_sldSeek.SetRange(0, app.m_nDuration > 0 ? app.m_nDuration : 0, FALSE);
  m_sldSeek.SetPos(0);
  RestartPreview();
}

LRESULT GifGenerator::OnDropListSelect(WPARAM id, LPARAM index) {
  CBrannochApp& app = App();
  CDropButton* button = DropButton(static_cast<int>(id));
  CDropList* list = button ? button->GetDropList() : nullptr;
  // While a job runs the pick is dropped here, before the caption or any setting changes.
  if (!list || index < 0 || index >= list->GetCount() || app.m_bBusy.load() != 0) return 1;
  CString text;
  list->GetText(static_cast<int>(index), text);
  button->SetWindowText(text);
  button->Invalidate();
  if (id == IDC_FPS) {
    app.m_strGifFps = text;
    // Without pictures the rate is only stored.
    if (!VideoMode() && SourceChosen()) WriteImagesVideo(Number(text));
  } else if (id == IDC_RESOLUTION) {
    app.m_strGifResolution = text;
    // "1280x720" is split into "1280" and "720"; the values stay text and are turned into numbers
    // where they are used.
    app.m_strGifWidth = text.Left(text.Find(L'x'));
    app.m_strGifHeight = text.Mid(text.ReverseFind(L'x') + 1);
  }
  m_btnGenerate.Invalidate();
  app.m_picGifPreview.Invalidate();
  app.m_btnGifPlay.Invalidate();
  app.m_btnGifMute.Invalidate();
  return 1;
}

LRESULT GifGenerator::OnPlayerNotify(WPARAM, LPARAM lParam) {
  CBrannochApp& app = App();
  m_stcTime.Invalidate();
  m_sldSeek.SetPos(app.m_nPosition);
  CString position = PreviewPositionText();
  // The field has room for "hh:mm:ss", 8 characters; a longer text is replaced by zeros.
  if (position.GetLength() >= 9) position = L"00:00:00";
  m_stcTime.SetWindowText(position);
  if (lParam == 7) {
    app.m_btnGifPlay.LoadBitmaps(234, 234, 234, 234);
    app.m_btnGifPlay.Invalidate();
  }
  return 0;
}

// Gives an empty text when the clip fits and the message to show when it does not. lengthSeconds
// is written only in the first case, so a caller must look at the text before using it.
CString GifGenerator::CheckVideoClip(const CString& start, const CString& length, int duration, int* lengthSeconds) {
  // The edits' key filters are bypassed by pasting and editing: the texts
  // are checked here, where they are used.
  if (start.GetLength() != 8 || !orv::controls::IsValidTimeText(start)) return L"Select time in hh:mm:ss format.";
  // Comes before the digit test and starts with kNotCreated, so the caller shows it as a failure.
  if (length == L"00" || length == L"0") return CString(kNotCreated) + L" GIF duration is 0 second.";
  if (length.GetLength() > 2 || !AllDigits(length)) return L"Select time in seconds";
  // The fixed positions are right only because the length and form were checked above. "01:02:05"
  // gives 3600 + 120 + 5 = 3725.
  const int from = Number(start.Mid(0, 2)) * 3600 + Number(start.Mid(3, 2)) * 60 + Number(start.Mid(6, 2));
  const int seconds = Number(length);
  // In a video of 10 seconds, a start at 6 with length 4 just fits, since 10 - 6 = 4. A start at 7
  // leaves 3 and is refused.
  if (from > duration || duration - from < seconds)
    return L"Duration is out of range. Enter value between <00:00:00> and <" + W(orv::gif::FormatGifTime(duration)) +
           L">.";
  *lengthSeconds = seconds;
  return CString();
}

// Goes from the cheap checks to the costly ones and touches nothing of the preview or the job list
// until all have passed. A refusal up to that point therefore leaves the page as it was.
void GifGenerator::OnBnClickedGenerate() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  if (!SourceChosen()) {
    Say(L"Select a file to create GIF.");
    return;
  }
  int seconds = 0;
  if (VideoMode()) {
    CString start, length;
    GetDlgItemText(1078, start);
    GetDlgItemText(1079, length);
    app.m_strGifLength = length;
    if (start.IsEmpty()) {
      Say(L"Select the start time.");
      return;
    }
    if (length.IsEmpty()) {
      Say(L"Specify the lenght of GIF.");
      return;
    }
    app.m_strGifStart = start;
    // Compares with the length the file claims; ClipProblem then looks at the file itself. This
    // order also means the start text is well formed when it is taken apart again for that call.
    const CString problem = CheckVideoClip(start, length, app.m_nDuration, &seconds);
    if (!problem.IsEmpty()) {
      // A box that says no GIF was made is a failure's; the others ask for a value.
      if (problem.Find(kNotCreated) == 0)
        ShowFailure(problem, 5);
      else
        Say(problem);
      return;
    }
    CString source;
    GetDlgItemText(1076, source);
    const CString fault = ClipProblem(source, start, Number(start.Mid(0, 2)) * 3600 + Number(start.Mid(3, 2)) * 60 +
                                                         Number(start.Mid(6, 2)), seconds);
    if (!fault.IsEmpty()) {
      ShowFailure(fault, 5);
      return;
    }
  } else {
    seconds = app.m_nGifImagesLength;
    app.m_strGifLength.Format(L"%d", seconds);
    app.m_strGifStart = L"00:00:00";
    if (seconds <= 0 || app.m_strGifImagesInput.IsEmpty()) {
      Say(L"Select a file to create GIF.");
      return;
    }
    // One picture a second is the slowest rate, so each second needs at least one picture: 3
    // pictures cannot fill 4 seconds.
    if (static_cast<int>(app.m_vecGifImageFiles.size()) < seconds) {
      ShowFailure(CString(kNotCreated) + L" GIF duration is more than the duration of source.", 5);
      return;
    }
    // Every chosen picture is in the GIF, or no GIF is made.
    const CString fault = PicturesProblem(app.m_vecGifImageFiles);
    if (!fault.IsEmpty()) {
      ShowFailure(fault, 5);
      return;
    }
  }
  // "hh:mm:ss": the engine refuses "00:00:61".
  app.m_strGifLength = W(orv::gif::FormatGifTime(seconds));
  app.m_bDropButtonLightBorder = 1;

  app.m_btnGifPlay.LoadBitmaps(VideoMode() ? 206 : 207, VideoMode() ? 206 : 207, VideoMode() ? 206 : 207,
                               VideoMode() ? 206 : 207);
  app.m_btnGifPlay.Invalidate();
  player_stop();
  app.m_bGifPreviewRestart = 1;
  // Emptied so that the first list StartGifJob finds there is the GIF's own.
  app.m_vecJobs.clear();

  FileOutputSet& defaults = app.m_stDefaultOutput;
  // Starts from a fresh set, so that output settings chosen for other jobs do not reach the GIF.
  defaults = FileOutputSet{};
  defaults.m_strFormat = defaults.m_strVideoCodec = defaults.m_strAudioCodec = L"Auto";
  defaults.m_nVideoStream = defaults.m_nAudioStream = -1;
  app.m_nMergePart = 0;
  app.m_strCurrentFileName.Empty();
  app.m_arrMergeParts.RemoveAll();
  app.m_arrMergePartNumbers.RemoveAll();

  // Lowered before the dialog opens: going on takes both IDOK and the flag, and a value left from
  // an earlier save would count as consent. Without both, the preview that was stopped above is
  // started again.
  app.m_bSaveLocationAccepted = 0;
  SaveLocation where(nullptr);
  if (where.DoModal() != IDOK || app.m_bSaveLocationAccepted != 1) {
    RestartPreview();
    app.m_bPreviewEnded = 0;
    return;
  }
  StartGifJob(seconds);
  app.m_bPreviewEnded = 0;
}

void GifGenerator::StartGifJob(int lengthSeconds) {
  CBrannochApp& app = App();
  // Flags of other kinds of job are cleared, since the command line is built from shared state.
  for (int* flag : {&app.m_bSubtitleApplyJob, &app.m_bOverlayApplyJob, &app.m_bSubtitleJob, &app.m_bTrimSaveJob,
                    &app.m_bAudioApplyJob, &app.m_bOverlayJob, &app.m_bWatermarkApplyJob})
    *flag = 0;
  app.m_bMergeJob = 0;
  app.m_bMergePerFile = 0;

  // A preview still starting (Browse just before) must be gone before the
  // copy is made and the engine runs: a player coming up beside the engine
  // left the GIF without a frame.
  player_stop();
  if (!WaitForPreviewEnd(kPreviewGoneMs)) {
    // Never run beside it: nothing is queued and the user can press again.
    Say(L"The preview is still stopping. Press Generate GIF again in a moment.");
    return;
  }

  // The one source through the hidden front end, with the GIF flag up only
  // while the list is built.
  const CString source = app.m_strPreviewFile;
  // There must be no return between here and the line that lowers the flag, or later lists would
  // be built as GIF jobs.
  app.m_bGifJob = 1;
  CBrannochFrontEnd frontEnd;
  frontEnd.m_vecJobSettings.clear();
  frontEnd.ClearCommandLines();
  frontEnd.InitJobSettings();
  app.m_arrNoMediaInfo.RemoveAll();
  app.m_strCurrentFileName.Empty();
  // Cleared just before SetSourceFile, so that the test after it sees the result of this probe
  // alone.
  app.m_bProbeFailed = 0;
  frontEnd.SetSourceFile(source);
  if (app.m_bProbeFailed == 1) {
    app.m_arrNoMediaInfo.Add(source);
  } else {
    frontEnd.m_strJobSource = source;
    frontEnd.PrepareJobSettings();
    frontEnd.ListCurrentJob();
    frontEnd.BuildAllCommandLines();
  }
  app.m_bGifJob = 0;
  // The path was kept in a local and is put back here, because RestartPreview plays whatever
  // m_strPreviewFile names.
  app.m_strPreviewFile = source;
  // The lists are taken out of the shared vector. What a moved-from vector contains is not
  // guaranteed, hence the clear() that follows.
  std::vector<EngineArgList> lists = std::move(app.m_vecJobs);
  app.m_vecJobs.clear();
  // The last argument is used as the output path below, so a list with fewer than two entries is
  // no command line. No job takes over the private copy of the video on this path, so it is
  // deleted here.
  if (lists.empty() || lists.front().size() < 2) {
    if (!app.m_strGifVideoCopy.IsEmpty()) DeleteFileW(app.m_strGifVideoCopy);
    ShowFailure(L"GIF not created. " + (Exists(source) ? orv::jobs::FileNameOf(source) + L" could not be read."
                                                        : orv::jobs::NotFoundText(source)),
                5);
    RestartPreview();
    return;
  }

  // The dialog is kept from one job to the next and made again only if its window is gone.
  if (!g_pGifProgressDlg || !g_pGifProgressDlg->GetSafeHwnd()) {
    delete g_pGifProgressDlg;
    g_pGifProgressDlg = new ProgressAddFile(this);
    g_pGifProgressDlg->Create(ProgressAddFile::IDD, this);
  }
  // The engine reports seconds of output: the bar runs to the GIF's length.
  g_pGifProgressDlg->m_sldBar.SetRange(0, lengthSeconds > 0 ? lengthSeconds : 1);
  g_pGifProgressDlg->m_sldBar.SetPos(0);
  g_pGifProgressDlg->ShowBar(true);
  g_pGifProgressDlg->SetTitle(L"Saving Gif");
  g_pGifProgressDlg->ShowWindow(SW_SHOW);
  if (CWnd* cancel = g_pGifProgressDlg->GetDlgItem(1263)) {
    cancel->ShowWindow(SW_SHOW);
    cancel->EnableWindow(TRUE);
  }
  // A cancel left over from an earlier job would otherwise stop this one at its first progress
  // message.
  app.m_bAbortRequested = 0;

  orv::jobs::JobSpec spec;
  spec.owner = GetSafeHwnd();
  spec.mode = TRANSCODE_MODE_GIF;
  spec.input = source;
  // The command line ends with the path the engine writes to.
  spec.output = lists.front().back();
  spec.adopt = false;
  // An earlier GIF of that name is never replaced, nor lost to a stop.
  spec.steps.push_back({lists.front(), spec.output, 0, true});
  // The private copy of the video goes once the engine is done with it.
  if (VideoMode() && !app.m_strGifVideoCopy.IsEmpty()) spec.temporaries.push_back(app.m_strGifVideoCopy);
  // Holds a pointer to the page, so the page must still exist when it runs; the progress dialog
  // may be gone and is tested. The inputs come back before the message, which would otherwise hold
  // them disabled until it is closed. An outcome that is neither Done nor Failed gives no message.
  spec.finished = [this](const orv::jobs::JobResult& r) {
    CBrannochApp& a = App();
    if (g_pGifProgressDlg && g_pGifProgressDlg->GetSafeHwnd()) {
      g_pGifProgressDlg->ShowBar(false);
      g_pGifProgressDlg->ShowWindow(SW_HIDE);
    }
    a.m_bAbortRequested = 0;
    a.m_bPercentProgress = 0;
    a.m_pWorkerThread = nullptr;
    SetInputsEnabled(true);
    if (r.outcome == orv::jobs::JobOutcome::Done)
      Say(L"GIF created successfully.\n" + r.output + orv::jobs::WarningLine(r.warning));
    else if (r.outcome == orv::jobs::JobOutcome::Failed)
      ShowFailure(L"Saving Gif failed. The GIF was not created.\n" + orv::gif::FailureLine(r.input, r.cause), 5);
  };
  // Done before StartJob, so the inputs are already locked when the job begins. If the job is
  // refused, this is undone below, along with the dialog and the copy of the video.
  SetInputsEnabled(false);
  if (!orv::jobs::StartJob(std::move(spec))) {
    SetInputsEnabled(true);
    g_pGifProgressDlg->ShowWindow(SW_HIDE);
    if (!app.m_strGifVideoCopy.IsEmpty()) DeleteFileW(app.m_strGifVideoCopy);
  }
}

void GifGenerator::SetInputsEnabled(bool enabled) {
  m_btnBrowse.EnableWindow(enabled);
  m_edtSource.EnableWindow(enabled);
  // The start time has no meaning for pictures, so it stays disabled there even when the rest is
  // enabled.
  m_edtStart.EnableWindow(enabled && VideoMode());
  m_edtLength.EnableWindow(enabled);
  for (CDropButton* b : {m_pFpsButton.get(), m_pResolutionButton.get()})
    if (b) b->EnableWindow(enabled);
}

// A cancel is only noticed here, when the next progress message comes in. The flag is lowered
// before StopJob so that one request leads to one stop. The bar takes the seconds as they are,
// since its range was set to the GIF's length.
LRESULT GifGenerator::OnJobProgress(WPARAM, LPARAM seconds) {
  CBrannochApp& app = App();
  if (app.m_bAbortRequested == 1) {
    app.m_bAbortRequested = 0;
    orv::jobs::StopJob();
  }
  if (g_pGifProgressDlg && g_pGifProgressDlg->GetSafeHwnd())
    g_pGifProgressDlg->m_sldBar.SetPos(static_cast<int>(seconds));
  return 0;
}

// Being a message handler, this runs on the thread that owns the window, so the job is closed
// there. The number tells FinishJob which job has ended.
LRESULT GifGenerator::OnJobFinished(WPARAM number, LPARAM) {
  orv::jobs::FinishJob(number);
  return 0;
}
