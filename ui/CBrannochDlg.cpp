/*
 * Runs the main window, which switches between converting files, making GIFs and editing metadata.
 * Most state lives in the application object: the source files, the mode flags and the busy flag,
 * which the handlers here read and change. In convert mode the window has two looks, an empty one
 * with a big Add button and one with the file list and its tools. Row panels report clicks through
 * OnRowAction, and requests to change Select All are flags that PreTranslateMessage picks up.
 * Handlers that start work first test both the application's busy flag and Busy().
 */
#include "ui/CBrannochDlg.h"

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/control_ids.h"
#include "app/frontend_codecs.h"
#include "app/job_outcome.h"
#include "app/jobs_common.h"
#include "controls/CListCtrlCustom.h"
#include "editor/Editor.h"
#include "gif/GifGenerator.h"
#include "gif/GifOption.h"
#include "gif/MetaDataAdd.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/ini.h"
#include "platform/sys/process.h"
#include "platform/sys/shell.h"
#include "player/player.h"
#include "ui/AdvancedSetting.h"
#include "ui/CAboutDlg.h"
#include "ui/DlgList.h"
#include "ui/MSGdialog.h"
#include "ui/ProgressAddFile.h"
#include "ui/dialog_helpers.h"
#include "ui/playerSt.h"
#include "updater/update_wizard.h"

IMPLEMENT_DYNAMIC(CBrannochDlg, CDialogEx)

namespace {

constexpr UINT WM_JOB_PROGRESS = WM_USER + 1;
// Posted when this window was made active while a job's progress window shows.
constexpr UINT WM_GIVE_TO_JOB = WM_USER + 131;
// Windows keeps the low four bits of a system command for itself, so a custom id has to be a
// multiple of 16. OnSysCommand masks those bits off before comparing.
constexpr UINT kAboutCommand = 16;

constexpr COLORREF kText = 0xB4AFB0;
constexpr COLORREF kActiveLabel = 0xFFB6B6;

// The ids hidden while the list is empty.
constexpr int kListTools[] = {1021, 1020, 1027, 1084, 1086};

}  // namespace

BEGIN_MESSAGE_MAP(CBrannochDlg, CDialogEx)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEACTIVATE()
  ON_WM_ACTIVATE()
  ON_MESSAGE(WM_GIVE_TO_JOB, OnGiveToJob)
  ON_WM_MOVE()
  ON_MESSAGE(WM_JOB_PROGRESS, OnJobProgress)
  ON_MESSAGE(WM_USER + 103, OnIgnored)
  ON_MESSAGE(WM_USER + 104, OnIgnored)
  ON_MESSAGE(WM_CONVERT_DONE, OnConvertDone)
  ON_MESSAGE(WM_MAKE_THUMBNAILS, OnMakeThumbnails)
  ON_MESSAGE(WM_ROW_ACTION, OnRowAction)
  ON_MESSAGE(WM_ADD_LIST_ROW, OnAddListRow)
  ON_MESSAGE(WM_LOAD_FINISHED, OnLoadFinished)
  ON_MESSAGE(WM_FILES_PROBED, OnFilesProbed)
  ON_BN_CLICKED(IDC_MAIN_CONVERT, OnBnClickedConvert)
  ON_BN_CLICKED(1200, OnBnClickedAdd)
  ON_BN_CLICKED(IDC_MAIN_ADD_FILE, OnBnClickedAddFile)
  ON_BN_CLICKED(1023, OnBnClickedConvertMode)
  ON_BN_CLICKED(1022, OnBnClickedGifMaker)
  ON_BN_CLICKED(1025, OnBnClickedMetaData)
  ON_BN_CLICKED(1021, OnBnClickedOutputFormat)
  ON_BN_CLICKED(1020, OnBnClickedSelectAll)
  ON_BN_CLICKED(1027, OnBnClickedMergeSelected)
  ON_BN_CLICKED(1111, OnBnClickedMenu)
  ON_BN_CLICKED(1114, OnBnClickedAbout)
  ON_BN_CLICKED(1115, OnBnClickedHelp)
  ON_BN_CLICKED(1116, OnBnClickedUpdate)
  ON_BN_CLICKED(3, OnBnClickedMinimize)
  ON_BN_CLICKED(IDCANCEL, OnBnClickedClose)
END_MESSAGE_MAP()

CBrannochDlg::CBrannochDlg(CWnd* parent) : CDialogEx(IDD, parent) {}

CBrannochDlg::~CBrannochDlg() {
  DestroyFileList();
  if (m_hListScrollBitmap) ::DeleteObject(m_hListScrollBitmap);
  // The token stays zero until OnInitDialog has started GDI+, so a dialog that was never opened
  // skips the shutdown.
  if (m_gdiplusToken) Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

void CBrannochDlg::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  const std::pair<int, CWnd*> bound[] = {
      {1067, &m_stcModeBand},    {1068, &m_stcListBand},       {1069, &m_stcBottomBand},
      {1085, &m_stcTitle},       {1252, &m_stcTopBand},        {1123, &m_stcLabelConvert},
      {1126, &m_stcLabelGif},    {1127, &m_stcLabelMeta},      {1084, &m_stcLabelSelectAll},
      {1199, &m_stcEmptyFrame},  {1231, &m_stcHeaderLine},     {1241, &m_stcSeparator},
      {1086, &m_stcLabelMerge},  {1200, &m_btnAdd},            {1023, &m_btnModeConvert},
      {1022, &m_btnModeGif},     {1025, &m_btnModeMeta},       {1111, &m_btnMenu},
      {1289, &m_btnLogo},        {1114, &m_btnAbout},          {1115, &m_btnHelp},
      {1116, &m_btnUpdate},      {IDCANCEL, &m_btnClose},      {3, &m_btnMinimize},
      {1021, &m_btnOutputFormat}, {1020, &m_chkSelectAll}, {1027, &m_chkMerge}};
  for (auto [id, w] : bound) DDX_Control(dx, id, *w);
  // These three controls belong to the application object rather than to this dialog, yet they are
  // bound to this dialog's windows.
  DDX_Control(dx, IDC_MAIN_CONVERT, App().m_btnConvert);
  DDX_Control(dx, IDC_MAIN_ADD_FILE, App().m_btnAddFile);
  DDX_Control(dx, IDC_MAIN_PAGE_HOST, App().m_stcPageHost);
}

BOOL CBrannochDlg::OnInitDialog() {
  // GDI+ has to run before the base call, which binds the image buttons, and before their PNG
  // faces are loaded further down. The token test keeps it from being started twice for one
  // object.
  if (!m_gdiplusToken) {
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &in, nullptr);
  }
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  m_hIcon = ::LoadIcon(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(128));
  EnumerateFormats();
  SetWindowText(L"Orvandel");
  app.m_bTrimSaveJob = 0;
  app.m_bSubtitleJob = 0;
  app.m_bMainNeedsRepaint = 0;
  app.m_btnAddFile.ShowWindow(SW_HIDE);
  app.m_btnConvert.ShowWindow(SW_HIDE);
  app.m_stcPageHost.ShowWindow(SW_HIDE);
  m_brBackground.CreateSolidBrush(0x433939);
  m_brAddArea.CreateSolidBrush(0x383838);
  m_brListHeader.CreateSolidBrush(0x564C4C);
  SetBackgroundColor(0x433939, FALSE);
  GetWindowRect(&app.m_rcMainWindow);
  CString about;
  about.LoadString(101);
  // The About entry is added only when its text could be loaded, so a missing string leaves the
  // system menu as it was.
  if (CMenu* menu = GetSystemMenu(FALSE); menu && !about.IsEmpty()) {
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, kAboutCommand, about);
  }
  SendMessage(WM_SETICON, 1 /* big */, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(WM_SETICON, 0 /* small */, reinterpret_cast<LPARAM>(m_hIcon));
  app.m_btnConvert.m_crText = 0xFFFFFF;
  app.m_btnConvert.UpdateCaptionFont();
  // The loader is kept in the application object, and an existing one is used again.
  if (!app.m_pMediaLoader) app.m_pMediaLoader = new MediaLoader;
  m_hListScrollBitmap = ::LoadBitmap(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(135));

  // Bands and labels.
  m_stcTopBand.SetBackgroundColor(0x372627, FALSE);
  m_stcTitle.SetBackgroundColor(0x372627, FALSE);
  m_stcTitle.SetTextFont(L"Segoe UI", 9, FALSE);
  m_stcTitle.SetBold(TRUE, FALSE);
  m_stcTitle.SetTextColor(kText, FALSE);
  m_stcSeparator.SetBackgroundColor(kText, FALSE);
  // One pixel wide, whatever a dialog unit comes to.
  CRect line;
  m_stcSeparator.GetWindowRect(&line);
  ScreenToClient(&line);
  m_stcSeparator.SetWindowPos(nullptr, line.left, line.top, 1, line.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
  m_stcModeBand.SetBackgroundColor(0x484040, FALSE);
  m_stcListBand.SetBackgroundColor(0x423838, FALSE);
  m_stcHeaderLine.SetBackgroundColor(0x6C6060, FALSE);
  for (CXColorStatic* s : {&m_stcLabelSelectAll, &m_stcLabelMerge}) {
    s->SetBackgroundColor(0x564C4C, FALSE);
    s->SetTextFont(L"Segoe UI", 10, FALSE);
    s->SetTextColor(kText, FALSE);
  }
  m_stcEmptyFrame.SetBackgroundColor(0x423838, FALSE);
  m_stcBottomBand.SetBackgroundColor(0x564C4C, FALSE);
  // Edges in the header line's colour: the drop area and the bottom band
  // barely differ from the window's background.
  m_stcEmptyFrame.SetBorder(0x6C6060, BF_RECT, FALSE);
  m_stcBottomBand.SetBorder(0x6C6060, BF_TOP, FALSE);

  // Image buttons.
  m_btnAdd.LoadNormalImage(214, L"PNG");
  m_btnModeConvert.LoadNormalImage(170, L"PNG");
  m_btnModeConvert.LoadAlternateImage(247, L"PNG");
  m_btnModeGif.LoadNormalImage(161, L"PNG");
  m_btnModeGif.LoadAlternateImage(245, L"PNG");
  m_btnModeMeta.LoadNormalImage(162, L"PNG");
  m_btnModeMeta.LoadAlternateImage(246, L"PNG");
  m_btnLogo.LoadNormalImage(280, L"PNG");
  m_btnMenu.LoadNormalImage(190, L"PNG");
  m_btnAbout.LoadNormalImage(188, L"PNG");
  m_btnHelp.LoadNormalImage(189, L"PNG");
  m_btnUpdate.LoadNormalImage(191, L"PNG");
  m_btnMinimize.LoadNormalImage(194, L"PNG");
  m_btnMinimize.LoadAlternateImage(195, L"PNG");
  m_btnClose.LoadNormalImage(196, L"PNG");
  m_btnClose.LoadAlternateImage(197, L"PNG");
  // Comes after the images are loaded, because it picks between the normal and the alternate face
  // of each mode button.
  HighlightMode(0);

  m_fontButtons.CreateFont(18, 0, 0, 0, FW_NORMAL, FALSE, FALSE, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Segoe UI");
  // WM_SETFONT hands over only the handle, so the font is a member and has to outlive the buttons
  // that draw with it.
  app.m_btnAddFile.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_fontButtons.GetSafeHandle()), TRUE);
  m_btnOutputFormat.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_fontButtons.GetSafeHandle()), TRUE);
  app.m_btnAddFile.m_nIconId = 212;
  app.m_btnAddFile.m_crText = kText;
  m_btnOutputFormat.m_crText = kText;

  // The list takes the place of 1026 when files are listed.
  if (CWnd* place = GetDlgItem(1026)) place->ShowWindow(SW_HIDE);
  SendBandsBehind(this, {1199, 1068, 1067, 1252, 1069});
  ApplyEmptyLook();

  m_tooltip.Create(this);
  const std::pair<CWnd*, UINT> tips[] = {{&m_btnAbout, 134}, {&m_btnHelp, 135}, {&m_btnUpdate, 136}};
  for (auto [w, text] : tips) {
    m_tooltip.AddTool(w, text);
    m_tooltip.Activate(TRUE);
  }
  return TRUE;
}

// Mode 0 is convert, 1 is GIF and 2 is metadata, matching the order of both arrays. With mode 1
// the GIF button shows its alternate face and its label the active colour, while the other two go
// back to the normal face and text colour. It changes only the looks; the mode flags are set by
// the callers.
void CBrannochDlg::HighlightMode(int mode) {
  CGdipButton* buttons[3] = {&m_btnModeConvert, &m_btnModeGif, &m_btnModeMeta};
  CXColorStatic* labels[3] = {&m_stcLabelConvert, &m_stcLabelGif, &m_stcLabelMeta};
  for (int i = 0; i < 3; ++i) {
    buttons[i]->SetImageState(i == mode ? 1 : 0);
    buttons[i]->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    labels[i]->SetBackgroundColor(0x484040, FALSE);
    labels[i]->SetTextFont(L"Segoe UI", 8, FALSE);
    labels[i]->SetBold(TRUE, FALSE);
    labels[i]->SetTextColor(i == mode ? kActiveLabel : kText, TRUE);
  }
}

// Drops the per-file edits and thumbnails along with the list window, then hides the list tools.
// The source file array is left alone, so call this only when no files are listed.
void CBrannochDlg::ApplyEmptyLook() {
  CBrannochApp& app = App();
  app.m_arrEffectOrder.RemoveAll();
  app.m_arrFileEffects.RemoveAll();
  app.m_arrWatermarkFiles.RemoveAll();
  app.m_arrEditedFiles.RemoveAll();
  app.m_arrThumbnails.RemoveAll();
  // An empty list would cover the big Add: the next file makes a new one.
  DestroyFileList();
  // The big Add button and its frame belong to convert mode alone. A caller that is changing mode
  // must therefore update the mode flags before coming here.
  const bool convertMode = !app.m_bGifMode && !app.m_bMetadataMode;
  m_btnAdd.ShowWindow(convertMode ? SW_SHOW : SW_HIDE);
  m_stcEmptyFrame.ShowWindow(convertMode ? SW_SHOW : SW_HIDE);
  m_btnAdd.Invalidate();
  app.m_btnAddFile.ShowWindow(SW_HIDE);
  app.m_btnConvert.ShowWindow(SW_HIDE);
  app.m_stcPageHost.ShowWindow(SW_HIDE);
  for (int id : kListTools)
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  SetListBandColor(0x423838);
  m_bEmptyLookShown = true;
}

void CBrannochDlg::SetListBandColor(COLORREF color) {
  // Nothing is drawn when the colour is already right, so callers may set it freely without
  // causing a repaint.
  if (!m_stcListBand.GetSafeHwnd() || m_stcListBand.GetBackgroundColor() == color) return;
  m_stcListBand.SetBackgroundColor(color, FALSE);
  // The band lies under the controls on it: they are drawn again over it.
  CRect band;
  m_stcListBand.GetWindowRect(&band);
  ScreenToClient(&band);
  RedrawWindow(&band, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// The counterpart of ApplyEmptyLook. Clearing m_bEmptyLookShown at the end lets
// PreTranslateMessage apply the empty look again once the last file has gone.
void CBrannochDlg::ShowListTools() {
  CBrannochApp& app = App();
  m_btnAdd.ShowWindow(SW_HIDE);
  m_stcEmptyFrame.ShowWindow(SW_HIDE);
  if (CWnd* place = GetDlgItem(1026)) place->ShowWindow(SW_HIDE);
  app.m_btnAddFile.ShowWindow(SW_SHOW);
  app.m_btnConvert.ShowWindow(SW_SHOW);
  // The header band takes its labels' colour while it carries them.
  SetListBandColor(0x564C4C);
  for (int id : kListTools)
    if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_SHOW);
  m_bEmptyLookShown = false;
}

int CBrannochDlg::FrontEndRowCount() {
  if (App().m_pFileList && App().m_pFileList->GetSafeHwnd()) return App().m_pFileList->GetItemCount();
  return 0;
}

CString CBrannochDlg::FrontEndRowTarget(HWND panel) {
  // The permanent lookup finds only windows that already have a lasting C++ object, and the class
  // test then makes the cast valid. Any other panel is answered by the base class.
  CWnd* cell = panel ? CWnd::FromHandlePermanent(panel) : nullptr;
  if (cell && cell->IsKindOf(RUNTIME_CLASS(DlgList))) return static_cast<DlgList*>(cell)->m_strTarget;
  return CBrannochFrontEnd::FrontEndRowTarget(panel);
}

HWND CBrannochDlg::FrontEndRowPanel(int row) {
  CBrannochApp& app = App();
  if (app.m_pFileList && app.m_pFileList->GetSafeHwnd()) {
    // A row's panel sits in column 1 of the list. A row without a panel, or with a window of
    // another class there, gives null, and callers skip it.
    CWnd* cell = app.m_pFileList->GetCellWindow(row, 1);
    return cell && cell->IsKindOf(RUNTIME_CLASS(DlgList)) ? cell->m_hWnd : nullptr;
  }
  return nullptr;
}

void CBrannochDlg::FrontEndShowMessage() {
  MSGdialog box(nullptr);
  box.m_bFailure = true;  // the front end speaks only of files it cannot read
  box.DoModal();
}

// Returns 1 only when the row is ticked and belongs to the current file, so the caller must set
// app.m_strCurrentFileName first, and m_strCurrentSource too when names may repeat. It is more
// than a query: a match copies the row's format and target into the application object and, during
// a conversion, appends the file to the results.
int CBrannochDlg::IsRowChecked(int row) {
  CBrannochApp& app = App();
  HWND panel = FrontEndRowPanel(row);
  DlgList* dlg = panel ? static_cast<DlgList*>(CWnd::FromHandlePermanent(panel)) : nullptr;
  if (!dlg || !dlg->IsKindOf(RUNTIME_CLASS(DlgList))) return 0;
  if (dlg->IsDlgButtonChecked(IDC_ROW_SELECT) != BST_CHECKED) return 0;
  // The row belongs to its file's full path; a panel without one by its name.
  CString listed;
  // Finds the full path of the current file. With a.mp4 listed from two folders, the name alone
  // would stop at the first one; m_strCurrentSource narrows the search to the intended one. When
  // that is empty, the first file of the name is taken.
  for (int i = 0; i < static_cast<int>(app.m_arrSourceFiles.GetSize()); ++i)
    if (orv::jobs::FileNameOf(app.m_arrSourceFiles[i]) == app.m_strCurrentFileName &&
        (m_strCurrentSource.IsEmpty() || app.m_arrSourceFiles[i] == m_strCurrentSource)) {
      listed = app.m_arrSourceFiles[i];
      break;
    }
  // A panel with a path must equal the path found above, and an empty result never matches it.
  // Only a panel without a path is compared by the name it shows.
  const bool match = dlg->m_strSourcePath.IsEmpty() ? ControlTextOf(panel, IDC_ROW_NAME) == app.m_strCurrentFileName
                                                     : (!listed.IsEmpty() && dlg->m_strSourcePath == listed);
  if (!match) return 0;
  app.m_strOutputFormat = ControlTextOf(panel, IDC_ROW_FORMAT);
  app.m_strTargetInfo = dlg->m_strTarget;
  if (app.m_bConverting == 1) app.m_arrResultFiles.Add(listed.IsEmpty() ? app.m_strCurrentFileName : listed);
  return 1;
}

// Text longer than 2047 characters is cut off, as the buffer also holds the closing null.
CString CBrannochDlg::ControlTextOf(HWND panel, int id) {
  WCHAR buffer[2048] = {};
  ::GetDlgItemText(panel, id, buffer, 2048);
  return CString(buffer);
}

// Looks for configure.ini beside the program: /opt/app/prog leads to /opt/app/configure.ini. The
// mode is set to 0 first, so each early return, for a path without a slash or a file that does not
// exist, leaves it at 0.
void CBrannochDlg::ReadTranscodeMode() {
  m_nTranscodeMode = 0;
  char exe[4096] = {};
  if (GetModuleFileNameA(nullptr, exe, sizeof exe) == 0) return;
  CString folder = CString::FromUtf8(exe);
  const int slash = folder.ReverseFind(L'/');
  if (slash < 0) return;
  const CString ini = folder.Left(slash) + L"/configure.ini";
  if (GetFileAttributesW(ini) == INVALID_FILE_ATTRIBUTES) return;
  WCHAR value[301] = {};
  GetPrivateProfileStringW(L"Settings", L"transcodemode", L"", value, 300, ini);
  // The comparison is exact, capitals included; an absent entry reads as empty and gives 0.
  m_nTranscodeMode = CString(value) == L"External" ? 1 : 0;
}

HWND CBrannochDlg::ShownJobWindow() const { return ShownProgressWindowOf(m_hWnd); }

// Any one of the three is enough: an open road, a batch, or a visible job window. This is separate
// from the application's m_bBusy, which is why handlers test both.
bool CBrannochDlg::Busy() const { return m_nOpenRoads > 0 || m_pBatch || ShownJobWindow(); }

namespace {
// A press, a key, a character or the wheel: input that starts something
// (the releases and moves that follow one are left alone).
bool StartsAction(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR: return true;
    default: return false;
  }
}
}  // namespace

// While a job runs this window is busy: a click on it brings the job's
// progress window forward, where Esc and Return keep working.
int CBrannochDlg::OnMouseActivate(CWnd* top, UINT hit, UINT message) {
  if (HWND job = ShownJobWindow()) {
    ::SetActiveWindow(job);
    // The click neither activates this window nor reaches a control, so it cannot start something
    // behind the job's progress window.
    return MA_NOACTIVATEANDEAT;
  }
  return CDialogEx::OnMouseActivate(top, hit, message);
}

void CBrannochDlg::OnActivate(UINT state, CWnd* other, BOOL minimized) {
  CDialogEx::OnActivate(state, other, minimized);
  // Made active some other way (the window manager, the taskbar): the job's
  // window takes the activation back once this one has it.
  if (state != WA_INACTIVE && ShownJobWindow()) PostMessage(WM_GIVE_TO_JOB);
}

LRESULT CBrannochDlg::OnGiveToJob(WPARAM, LPARAM) {
  // The message was posted, so things may have changed since: the job may have ended or another
  // window become active. A disabled window is left alone too, since a modal dialog is then in
  // front.
  HWND job = ShownJobWindow();
  if (job && ::GetActiveWindow() == m_hWnd && IsWindowEnabled()) ::SetActiveWindow(job);
  return 0;
}

// Messages pass here before they are dispatched, and TRUE swallows them. Input during a job is
// stopped first, so it reaches neither the tooltip nor the dialog keys. The request flags come
// after that and are cleared once served; a message swallowed earlier leaves them for the next
// one.
BOOL CBrannochDlg::PreTranslateMessage(MSG* msg) {
  CBrannochApp& app = App();
  // Input that reached this window or its controls during a job (it came
  // before the job's window was active) does nothing.
  if (msg && StartsAction(msg->message) && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)))
    if (HWND job = ShownJobWindow()) {
      ::SetActiveWindow(job);
      return TRUE;
    }
  if (m_tooltip.GetSafeHwnd()) m_tooltip.RelayEvent(msg);
  if (PassDialogKeys(msg)) return TRUE;
  if (app.m_bUncheckAllRequest == 1) {
    CheckDlgButton(1020, BST_UNCHECKED);
    app.m_bUncheckAllRequest = 0;
  }
  if (app.m_bCheckAllRequest == 1) {
    CheckDlgButton(1020, BST_CHECKED);
    app.m_bCheckAllRequest = 0;
  }
  if (app.m_bMainNeedsRepaint == 1) {
    Invalidate();
    app.m_bMainNeedsRepaint = 0;
  }
  // The empty look once per emptying: applying it on every message made
  // every paint ask for the next one.
  if (app.m_arrSourceFiles.GetSize() == 0 && !m_bEmptyLookShown) ApplyEmptyLook();
  return CDialogEx::PreTranslateMessage(msg);
}

void CBrannochDlg::OnSysCommand(UINT id, LPARAM lParam) {
  // The masked id is a multiple of 16, so within this range only 16 itself can match. An id of
  // 0x13, for example, becomes 0x10 and opens the About box.
  if ((id & 0xFFF0) >= kAboutCommand && (id & 0xFFF0) <= 31) {
    OpenAbout();
    return;
  }
  CDialogEx::OnSysCommand(id, lParam);
}

// No SetForegroundWindow after painting: it pushed every other window,
// the result list among them, behind the main window.
void CBrannochDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    CRect rc;
    GetClientRect(&rc);
    // Centres the icon, with the added 1 rounding an odd remainder up: a client width of 99 and an
    // icon of 32 give (99 - 32 + 1) / 2 = 34.
    const int x = (rc.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (rc.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
    return;
  }
  CDialogEx::OnPaint();
}

HCURSOR CBrannochDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

HBRUSH CBrannochDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // The base is called for what it does with the control, and the brush it returns is dropped in
  // favour of those below.
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == 1020 || id == 1027) {
    // The two tick boxes lie on the list's header band. Transparent text lets the header brush
    // show behind their captions instead of a block of another colour.
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(m_brListHeader.GetSafeHandle());
  }
  if (id == 1200) return static_cast<HBRUSH>(m_brAddArea.GetSafeHandle());
  return static_cast<HBRUSH>(m_brBackground.GetSafeHandle());
}

void CBrannochDlg::OnLButtonDown(UINT flags, CPoint point) {
  CBrannochApp& app = App();
  if (!app.m_bBusy) DragByClientArea(this, point);
  // Only arms the preview; OnMove starts it when the window really moves. Once the preview has
  // started, later presses do not arm it again.
  if (app.m_bGifFromVideo == 1 && app.m_bGifPreviewStarted == 0) app.m_bGifResumeOnMove = 1;
  CDialogEx::OnLButtonDown(flags, point);
}

void CBrannochDlg::OnMove(int x, int y) {
  CDialogEx::OnMove(x, y);
  CBrannochApp& app = App();
  if (app.m_bGifResumeOnMove != 1) return;
  // Cleared before anything else, because a drag sends many moves and a second pass would toggle
  // the player back.
  app.m_bGifResumeOnMove = 0;
  app.m_bGifPreviewStarted = 1;
  app.m_bPreviewPlaying = 1;
  app.m_bPauseKeySent = 1;
  app.m_btnGifPlay.LoadBitmaps(206, 206, 206, 206);
  player_toggle_pause();
}

// The box has already flipped by the time its click arrives, so refusing the click means flipping
// it back.
void CBrannochDlg::UndoCheckClick(int id) {
  CheckDlgButton(id, IsDlgButtonChecked(id) == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
}

void CBrannochDlg::OnBnClickedSelectAll() {
  if (App().m_bBusy || Busy()) {
    UndoCheckClick(1020);
    return;
  }
  const UINT state = IsDlgButtonChecked(1020) == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
  // The count is asked for again on every pass, and rows without a panel are stepped over.
  for (int row = 0; row < FrontEndRowCount(); ++row)
    if (HWND panel = FrontEndRowPanel(row)) ::CheckDlgButton(panel, IDC_ROW_SELECT, state);
}

namespace {
// A source moved or deleted after it was added is said to be gone.
bool StillThere(const CString& path) {
  if (GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES) return true;
  ShowFailure(orv::jobs::NotFoundText(path));
  return false;
}
}  // namespace

LRESULT CBrannochDlg::OnRowAction(WPARAM action, LPARAM lParam) {
  // A tick is still handled during a job, since it only raises a request flag. Every other action
  // is dropped while the window is busy.
  if (action != DlgList::kRowChecked && Busy()) return 0;
  if (action == DlgList::kRowRemove) {
    RemoveRow(reinterpret_cast<DlgList*>(lParam));
    return 0;
  }
  if (action == DlgList::kRowEdit) {
    // The panel may be gone by now: only a listed row opens the editor.
    if (DlgList* row = ListedPanel(lParam); row && !App().m_bBusy && StillThere(row->m_strSourcePath)) {
      // ListedPanel is asked again after the editor closes instead of reusing the row pointer,
      // which may no longer be valid by then.
      Editor::OpenForFile(row->m_strSourcePath, this);
      // The editor is modal; the row may have gone while it was open.
      if (DlgList* edited = ListedPanel(lParam)) edited->ShowOutputPicture();
    }
    return 0;
  }
  if (action == DlgList::kRowPreview) {
    if (DlgList* row = ListedPanel(lParam); row && !App().m_bBusy && StillThere(row->m_strSourcePath))
      playerSt::OpenForPreview(row->m_strSourcePath, this);
    return 0;
  }
  if (action == DlgList::kRowSettings) {
    CBrannochApp& app = App();
    if (DlgList* row = ListedPanel(lParam); row && !app.m_bBusy && StillThere(row->m_strSourcePath)) {
      app.m_nCurrentView = 0;
      // The old tracker is deleted and its pointer cleared before the dialog opens, so nothing can
      // reach the deleted object through it.
      delete app.m_pTracker;
      app.m_pTracker = nullptr;
      AdvancedSetting::OpenForFile(row->m_strSourcePath);
    }
    return 0;
  }
  // The conditional picks which of the two flags receives the 1. The Select All box itself changes
  // later, when PreTranslateMessage serves that flag.
  if (action == DlgList::kRowChecked) (AllRowsTicked() ? App().m_bCheckAllRequest : App().m_bUncheckAllRequest) = 1;
  return 0;
}

// Stops at the first unticked row. A list without panels counts as not all ticked, so Select All
// does not show a tick over nothing.
bool CBrannochDlg::AllRowsTicked() {
  int rows = 0;
  for (int row = 0; row < FrontEndRowCount(); ++row)
    if (HWND panel = FrontEndRowPanel(row)) {
      if (::IsDlgButtonChecked(panel, IDC_ROW_SELECT) != BST_CHECKED) return false;
      ++rows;
    }
  return rows > 0;
}

// Select All shows ticked exactly when every row is.
void CBrannochDlg::ShowSelectAllAsRows() { CheckDlgButton(1020, AllRowsTicked() ? BST_CHECKED : BST_UNCHECKED); }

void CBrannochDlg::OnBnClickedMergeSelected() {
  CBrannochApp& app = App();
  if (app.m_bBusy || Busy()) {
    UndoCheckClick(1027);
    return;
  }
  OpenRoad road(this);
  // The box already holds its new state: a click that cleared it needs no check, while one that
  // ticked it has to find at least two ticked files below.
  if (IsDlgButtonChecked(1027) != BST_CHECKED) return;
  if (app.m_arrSourceFiles.GetSize() < 2) {
    CheckDlgButton(1027, BST_UNCHECKED);
    return;
  }
  int checked = 0;
  // Makes each source file the current one in turn and looks for its ticked row, stopping at the
  // second hit. With five files of which the first and third are ticked, the fourth is never
  // looked at.
  for (int i = 0; i < static_cast<int>(app.m_arrSourceFiles.GetSize()) && checked < 2; ++i) {
    app.m_strCurrentFileName = orv::jobs::FileNameOf(app.m_arrSourceFiles[i]);
    m_strCurrentSource = app.m_arrSourceFiles[i];
    for (int row = 0; row < FrontEndRowCount(); ++row)
      if (IsRowChecked(row) == 1) {
        ++checked;
        break;
      }
  }
  // IsRowChecked reads this path, so a leftover value would narrow a later search to the last file
  // tried here.
  m_strCurrentSource.Empty();
  if (checked >= 2) return;
  ShowMessage(L"Select atleast 2 files to merge video.", 2);
  CheckDlgButton(1027, BST_UNCHECKED);
}

void CBrannochDlg::EnumerateFormats() { orv::frontend::ListFormatsAndCodecs(App()); }

void CBrannochDlg::OnBnClickedConvertMode() {
  CBrannochApp& app = App();
  if ((!app.m_bGifMode && !app.m_bMetadataMode) || app.m_bBusy || Busy()) return;
  // Both flags have to be down before ApplyEmptyLook runs below, as it shows the big Add button
  // only when neither is set.
  app.m_bGifMode = app.m_bMetadataMode = 0;
  HighlightMode(0);
  app.m_bDropButtonLightBorder = 0;
  player_stop();
  app.m_bPreviewEnded = 0;
  if (app.m_pGifDlg && app.m_pGifDlg->GetSafeHwnd()) app.m_pGifDlg->DestroyWindow();
  if (app.m_pMetadataDlg && app.m_pMetadataDlg->GetSafeHwnd()) app.m_pMetadataDlg->DestroyWindow();
  // The other two modes disable these controls, and hiding or showing them again does not undo
  // that, so they are enabled here first.
  for (int id : {1200, IDC_MAIN_ADD_FILE, IDC_MAIN_CONVERT, 1021, 1020, 1027, 1084, 1086})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(TRUE);
  ShowFileList(true);
  if (app.m_arrSourceFiles.GetSize() > 0)
    ShowListTools();
  else
    ApplyEmptyLook();
  app.m_bGifFromVideo = app.m_bGifFromImages = 0;
  app.m_bMetadataJob = 0;
}

void CBrannochDlg::OnBnClickedGifMaker() {
  CBrannochApp& app = App();
  if (app.m_bBusy || Busy() || !app.m_pGifOptionDlg) return;
  OpenRoad road(this);
  HighlightMode(1);
  if (app.m_pGifOptionDlg->DoModal() != IDOK) {
    // The GIF button was lit before the options opened. On cancel the light returns to the mode
    // that is still set, so cancelling from the metadata page gives 2 and from convert mode 0.
    HighlightMode(app.m_bGifMode ? 1 : app.m_bMetadataMode ? 2 : 0);
    if (app.m_bGifMode || app.m_bMetadataMode) app.m_bEffectsApplied = app.m_bWatermarkApplied = app.m_bCropApplied = 0;
    return;
  }
  app.m_bGifMode = 1;
  app.m_bEffectsApplied = app.m_bWatermarkApplied = app.m_bCropApplied = 0;
  app.m_bMetadataMode = 0;
  // The page lies over the empty list's big Add: left shown, it drew
  // itself over the page wherever it repainted.
  m_btnAdd.ShowWindow(SW_HIDE);
  m_stcEmptyFrame.ShowWindow(SW_HIDE);
  for (int id : {1200, IDC_MAIN_ADD_FILE, IDC_MAIN_CONVERT, 1021})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
  for (int id : {1020, 1027})
    if (CWnd* w = GetDlgItem(id)) {
      w->ShowWindow(SW_HIDE);
      w->EnableWindow(FALSE);
    }
  for (int id : {1084, 1086})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(FALSE);
  ShowFileList(false);
  app.m_bTrimTabShown = 0;
  app.m_bPreviewEnded = 0;
  player_stop();
  if (app.m_pMetadataDlg && app.m_pMetadataDlg->GetSafeHwnd()) app.m_pMetadataDlg->DestroyWindow();
  app.m_bTrimSaveJob = 0;
  // The GIF page opens only when a video or images were chosen as its source. The host's rectangle
  // is stored just before that, in screen coordinates.
  if (app.m_bGifFromVideo == 1 || app.m_bGifFromImages == 1) {
    app.m_stcPageHost.GetWindowRect(&app.m_rcMainPageHost);
    GifGenerator::OpenPage(this);
  }
}

void CBrannochDlg::OnBnClickedMetaData() {
  CBrannochApp& app = App();
  if (app.m_bMetadataMode == 1 || app.m_bBusy || Busy()) return;
  OpenRoad road(this);
  app.m_bGifMode = 0;
  app.m_bMetadataMode = 1;
  HighlightMode(2);
  for (int id : {1200, IDC_MAIN_ADD_FILE, IDC_MAIN_CONVERT, 1021, 1020, 1027, 1084, 1086, 1199})
    if (CWnd* w = GetDlgItem(id)) {
      w->ShowWindow(SW_HIDE);
      w->EnableWindow(FALSE);
    }
  ShowFileList(false);
  app.m_bTrimTabShown = 0;
  player_stop();
  app.m_bTrimSaveJob = 0;
  if (app.m_pGifDlg && app.m_pGifDlg->GetSafeHwnd()) app.m_pGifDlg->DestroyWindow();
  app.m_bGifFromVideo = app.m_bGifFromImages = 0;
  app.m_stcPageHost.GetWindowRect(&app.m_rcMainPageHost);
  app.m_bDropButtonLightBorder = 1;
  // Marks the empty look as already shown, so that PreTranslateMessage does not apply it while the
  // metadata page is up. Returning to convert mode sets the flag afresh through whichever look it
  // chooses.
  m_bEmptyLookShown = true;
  // A fresh page each time, from its template, as a child of this window.
  if (app.m_pMetadataDlg) {
    // The dialog object is reused, and it can be attached to only one window at a time, so the old
    // window must go before Create makes the next.
    if (app.m_pMetadataDlg->GetSafeHwnd()) app.m_pMetadataDlg->DestroyWindow();
    // Above the list's bands it lies over, as the GIF page.
    if (app.m_pMetadataDlg->Create(MetaDataAdd::IDD, this))
      app.m_pMetadataDlg->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void CBrannochDlg::OnBnClickedOutputFormat() {
  if (App().m_bBusy || Busy()) return;
  OpenRoad road(this);
  // Cleared before the dialog opens, as this button makes the choice for all files rather than for
  // one row.
  App().m_bFileSettingsMode = 0;
  OpenOutputFormat();
}

void CBrannochDlg::OpenOutputFormat() { AdvancedSetting::OpenForAllFiles(); }

// A wizard that ends with Finish has started the installer: the program
// closes as after the user's own Close.
void CBrannochDlg::OpenUpdateWizard() {
  if (RunUpdateWizard(this, &m_pUpdateSheet)) CleanUpAndQuit();
}

// Shared by the About button and the system menu entry. Unlike Help and Update, it has no busy
// test of its own.
void CBrannochDlg::OpenAbout() {
  CAboutDlg about(this);
  about.DoModal();
}

void CBrannochDlg::OnBnClickedMenu() {
  CWnd* top[] = {&m_btnUpdate, &m_btnHelp, &m_btnAbout, &m_stcSeparator};
  // The direction is settled once from the stored state, used for all four controls, and written
  // back only after the bar has been redrawn.
  const bool hide = m_bTopBarHidden == 0;
  for (CWnd* w : top) w->ShowWindow(hide ? SW_HIDE : SW_SHOWNORMAL);
  // The whole bar at once, the window under its controls first: a control
  // drawn before the window's own background would be painted over.
  CRect bar;
  m_stcTopBand.GetWindowRect(&bar);
  ScreenToClient(&bar);
  RedrawWindow(&bar, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  m_bTopBarHidden = hide ? 1 : 0;
}

void CBrannochDlg::OnBnClickedAbout() { OpenAbout(); }

void CBrannochDlg::OnBnClickedHelp() {
  if (App().m_bBusy || Busy()) return;
  // The help is a web page here: a desktop opens it in the browser.
  const CString page = orv::jobs::JoinPath(orv::jobs::InstallFolder(), L"help.htm");
  OpenOrSay(m_hWnd, page, L"No program for opening web pages is installed (xdg-open). The help is",
            L"The help was not found in the install folder:");
}

void CBrannochDlg::OnBnClickedUpdate() {
  if (App().m_bBusy || Busy()) return;
  OpenRoad road(this);
  OpenUpdateWizard();
}

void CBrannochDlg::OnBnClickedMinimize() {
  CBrannochApp& app = App();
  if (app.m_bBusy || Busy()) return;
  ShowWindow(SW_MINIMIZE);
  app.m_bRepaintAfterMinimize = 1;
  app.m_bMinimized = 1;
  app.m_nRepaintCount = 0;
}

void CBrannochDlg::OnBnClickedClose() {
  CBrannochApp& app = App();
  // A window manager's close while a modal window (or this close's own box)
  // is open waits for that window.
  if (!IsWindowEnabled()) return;
  // A close during a conversion (also between its jobs) is first a stop,
  // asked as the progress window's Cancel asks; other work must end, or be
  // stopped in its own progress window, first.
  if (m_pBatch && app.m_pProgressDlg && app.m_pProgressDlg->GetSafeHwnd()) {
    // Yes leads straight to quitting, with no second question. After a refusal the return below
    // keeps the window open and the batch running.
    if (app.m_pProgressDlg->AskToStop()) CleanUpAndQuit();
    return;
  }
  // Reached when no batch has its progress window open. Work of another kind is not stopped from
  // here; the user is told to wait or stop it, and the close is given up.
  if (app.m_bBusy) {
    ShowMessage(L"Please wait until the running work ends, or stop it, before closing.");
    return;
  }
  if (!AskYesNo(L"Do you want to close the application?", 1)) return;
  CleanUpAndQuit();
}
