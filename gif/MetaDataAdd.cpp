/*
 * Shows the listed media files in a tree beside editable tag fields and writes the tags of one
 * file through a background job. Selecting an item or adding a file puts its path in the file
 * field, and Save reads the path back from that field. Save copies the fields to the application
 * object, has the front end build one command line and gives it to the job runner. Progress and
 * end come back as window messages, and JobEnded restores the controls. The application's busy
 * flag keeps selection, adding and saving from acting during a job.
 */
#include "gif/MetaDataAdd.h"

#include <utility>

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/control_ids.h"
#include "app/frontend.h"
#include "app/job_outcome.h"
#include "app/job_runner.h"
#include "app/jobs_common.h"
#include "controls/CSkinScrollWnd.h"
#include "gif/gif_clip.h"
#include "platform/afx/afx_filedialog.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/sys/fileapi.h"
#include "ui/ProgressAddFile.h"
#include "ui/SaveLocation.h"
#include "ui/dialog_helpers.h"

namespace {

constexpr COLORREF kPage = 0x484040;
constexpr COLORREF kEdit = 0x423838;
constexpr COLORREF kLabelText = 0xB4AFB0;
constexpr COLORREF kLine = 0x6C6060;
constexpr COLORREF kBottomBar = 0x564C4C;
constexpr int kFirstLabel = 1215;
constexpr int kLines[2] = {1234, 1235};
// More listed files than this give the tree skinned scroll bars.
constexpr int kPlainTreeFiles = 21;

// The progress window of the running save; made anew for every Save.
ProgressAddFile* g_pMetaProgressDlg = nullptr;

// Works only while the nine field ids are consecutive from IDC_META_FILE to IDC_META_COMMENTS; the
// arrays of fields and labels are indexed by the same distance.
bool IsFieldId(int id) { return id >= IDC_META_FILE && id <= IDC_META_COMMENTS; }

}  // namespace

IMPLEMENT_DYNAMIC(MetaDataAdd, CDialogEx)

BEGIN_MESSAGE_MAP(MetaDataAdd, CDialogEx)
  ON_NOTIFY(TVN_SELCHANGED, IDC_META_TREE, OnTvnSelchangedFileTree)
  ON_NOTIFY(NM_CLICK, IDC_META_TREE, OnNMClickFileTree)
  ON_BN_CLICKED(IDC_META_ADD_FILE, OnBnClickedAddFile)
  ON_BN_CLICKED(IDC_META_SAVE, OnBnClickedSave)
  ON_MESSAGE(WM_JOB_PROGRESS, OnJobProgress)
  ON_MESSAGE(WM_JOB_FINISHED, OnJobFinished)
  ON_WM_CTLCOLOR()
  ON_WM_PAINT()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

MetaDataAdd::MetaDataAdd(CWnd* parent) : CDialogEx(IDD, parent) {}

MetaDataAdd::~MetaDataAdd() {
  if (m_hScrollBitmap) ::DeleteObject(m_hScrollBitmap);
}

// Pairs of shown name and pattern list, parted by |; within one list the patterns are parted by
// semicolons.
const wchar_t* MetaDataAdd::AddFileFilter() {
  return L"Common media formats|*.avi;*.wmv;*.asf;*.mpg;*.mpeg;*.mpe;*.m1v;*.m2v;*.mpv2;*.gif;"
         L"*.mp4;*.m4v;*.m4p;*.vob;*.ac3;*.mov;*.3gp;*.3g2;*.3gp2;*.swf;*.ogg;*.wma;*.wav;"
         L"*.mp2;*.mp3;*.m4a;*.aac;*.mkv;*.ogm;*.m4b;"
         L"*.aiff;*.au;*.acc|"
         L"Windows Media Video(*.avi;*wmv;*asf)|*.avi;*.wmv;*.asf|"
         L"Windows Media Audio(*.wma;*.wav;*.aiff)|*.wma;*.wav;*.aiff|"
         L"MPEG Video(*mpeg;*mp4;*m4v;*m4b;)|"
         L"*.mpeg;*.mp4;*.m4v;*.m4b;|"
         L"MPEG Audio(*mp2;*m4a;*aac)|*.mp2;*.m4a;*.aac|"
         L"DVD(*.vob;*ac3)|*.vob;*.ac3|MP3(*.mp3)|*.mp3|"
         L"Quicktime(*.mov;*3gp;*3g2;*3gp2)|*.mov;*.3gp;*.3g2;*.3gp2|"
         L"Flash Files(*.flv;*swf;*.f4v)|*.flv;*.swf;*.f4v|"
         L"Others(*au;*ogg;*mkv;*mka;*divx;*.ape;*.flac;*.dv;*.ogv;*.webm;*.m4r)"
         L"|*.au;*.ogg;*.mkv;*.mka;*.divx;*.ape;*.flac;*.dv;*.ogv;*.webm;*.m4r|";
}

void MetaDataAdd::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, 1170, m_stcTitle);
  DDX_Control(dx, IDC_META_SAVE, m_btnSave);
  DDX_Control(dx, IDC_META_ADD_FILE, m_btnAddFile);
  // Field i and label i belong together: both arrays are bound in id order, and OnInitDialog greys
  // the director's label by the index of its field.
  for (int i = 0; i < 9; ++i) DDX_Control(dx, IDC_META_FILE + i, m_edtFields[i]);
  DDX_Control(dx, 1092, m_stcBottomBar);
  for (int i = 0; i < 9; ++i) DDX_Control(dx, kFirstLabel + i, m_stcLabels[i]);
  for (int i = 0; i < 2; ++i) DDX_Control(dx, kLines[i], m_stcLines[i]);
  DDX_Control(dx, IDC_META_TREE, m_treeFiles);
}

BOOL MetaDataAdd::OnInitDialog() {
  CDialogEx::OnInitDialog();
  CBrannochApp& app = App();
  // The object outlives its windows: every window starts from nothing.
  m_vecFiles.clear();
  // The brushes and the font may still hold the handles of an earlier window, so they are freed
  // before being created again.
  m_brPage.DeleteObject();
  m_brEdit.DeleteObject();
  m_fontTree.DeleteObject();
  m_brPage.CreateSolidBrush(kPage);
  m_brEdit.CreateSolidBrush(kEdit);
  SetBackgroundColor(kPage, FALSE);
  // The page is made at the main window's client origin: the host's top in
  // its own coordinates is the host's top in the main window's. It goes
  // over the main window's bands, which would otherwise cover its Save.
  CRect host = app.m_rcMainPageHost;
  ScreenToClient(&host);
  ::SetWindowPos(m_hWnd, HWND_TOP, 0, host.top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(SW_SHOW);

  for (CXColorStatic& label : m_stcLabels) {
    label.SetBackgroundColor(kPage, FALSE);
    label.SetTextColor(kLabelText, FALSE);
    label.SetTextFont(L"Arial", 10, FALSE);
    label.SetBold(TRUE, FALSE);
  }
  m_stcTitle.SetBackgroundColor(kPage, FALSE);
  m_stcTitle.SetTextColor(0xFFFFFF, FALSE);
  m_stcTitle.SetTextFont(L"Arial", 10, FALSE);
  m_stcTitle.SetBold(TRUE, FALSE);
  for (CXColorStatic& line : m_stcLines) line.SetBackgroundColor(kLine, FALSE);
  m_stcBottomBar.SetBackgroundColor(kBottomBar, FALSE);
  SendBandsBehind(this, {1092});

  m_imlTree.Create(22, 22, ILC_COLOR32 | ILC_MASK, 0, 0);
  CBitmap film;
  // Magenta pixels of the bitmap become the transparent mask. The picture gets index 0, the one
  // that the tree items ask for.
  if (film.LoadBitmap(180)) m_imlTree.Add(&film, RGB(255, 0, 255));
  m_treeFiles.SetImageList(&m_imlTree, TVSIL_NORMAL);
  if (m_hScrollBitmap) ::DeleteObject(m_hScrollBitmap);
  m_hScrollBitmap = ::LoadBitmap(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(135));
  const int listed = static_cast<int>(app.m_arrSourceFiles.GetSize());
  // With 21 listed files the tree keeps its plain scroll bars; with 22 it is skinned.
  if (listed > kPlainTreeFiles && m_hScrollBitmap) SkinWndScroll(&m_treeFiles, m_hScrollBitmap);

  // The tree control only borrows the font's handle, so the font is a member and not a local.
  m_fontTree.CreateFont(13, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"Arial");
  m_treeFiles.SetFont(&m_fontTree);
  m_treeFiles.SetTextColor(kLabelText);
  m_treeFiles.SetBkColor(kPage);

  // Item data 0 marks the root as no file; file items count from 1.
  m_hRoot = m_treeFiles.InsertItem(L" All Files", 0, 0, TVI_ROOT, TVI_LAST);
  m_treeFiles.SetItemData(m_hRoot, 0);
  // Save takes its file from this field, so the first listed file can be saved without a selection
  // in the tree.
  if (listed > 0) SetDlgItemText(IDC_META_FILE, app.m_arrSourceFiles[0]);
  // The list of durations may be shorter than the list of files; a file without an entry gets -1,
  // meaning unknown.
  for (int i = 0; i < listed; ++i)
    AppendFileItem(app.m_arrSourceFiles[i], i < app.m_arrDurations.GetSize() ? app.m_arrDurations[i] : -1);
  m_treeFiles.Expand(m_hRoot, TVE_EXPAND);
  m_treeFiles.ShowWindow(SW_SHOW);

  m_btnSave.m_crText = 0xFFFFFF;
  m_btnSave.UpdateCaptionFont();
  m_btnAddFile.m_crText = 0x9B989A;
  m_btnAddFile.UpdateCaptionFont();

  for (CEditVC& edit : m_edtFields) edit.RecalcFrameOnce();
  m_edtFields[IDC_META_EPISODE - IDC_META_FILE].SetLimitText(12);
  m_edtFields[IDC_META_YEAR - IDC_META_FILE].SetLimitText(4);
  if (listed > 0) SetDefaultTags();
  // No tag of the MP4 output takes a director: the field is not offered.
  m_edtFields[IDC_META_DIRECTOR - IDC_META_FILE].SetWindowText(L"");
  m_edtFields[IDC_META_DIRECTOR - IDC_META_FILE].EnableWindow(FALSE);
  m_stcLabels[IDC_META_DIRECTOR - IDC_META_FILE].SetTextColor(0x7D7878, FALSE);
  return TRUE;
}

// The file is stored before its item is numbered, so the item data is its index plus one: the
// first file has index 0 and data 1. Entries must therefore not be removed or reordered while the
// tree shows them.
void MetaDataAdd::AppendFileItem(const CString& path, int duration) {
  m_vecFiles.push_back({path, duration});
  HTREEITEM item = m_treeFiles.InsertItem(L" " + orv::jobs::FileNameOf(path), 0, 0, m_hRoot, TVI_LAST);
  m_treeFiles.SetItemData(item, static_cast<DWORD_PTR>(m_vecFiles.size()));
}

// The word Default is ordinary field text: Save copies it to the application object like typed
// text.
void MetaDataAdd::SetDefaultTags() {
  for (int id = IDC_META_EPISODE; id <= IDC_META_COMMENTS; ++id)
    if (id != IDC_META_DIRECTOR) SetDlgItemText(id, L"Default");
}

// Each file item names its own file; the root leaves the chosen file as it is.
void MetaDataAdd::OnTvnSelchangedFileTree(NMHDR* nm, LRESULT* result) {
  *result = 0;
  CBrannochApp& app = App();
  // During a job a selection must not change the application's chosen file or its duration.
  if (app.m_bBusy.load() != 0) return;
  const auto* tv = reinterpret_cast<const NMTREEVIEWW*>(nm);
  HTREEITEM item = tv->itemNew.hItem ? tv->itemNew.hItem : m_treeFiles.GetSelectedItem();
  if (!item) return;
  const DWORD_PTR data = m_treeFiles.GetItemData(item);
  // Data 0 is the root, and data above the size has no entry. Data 3, for example, names
  // m_vecFiles[2].
  if (data == 0 || data > m_vecFiles.size()) return;
  const TreeFile& file = m_vecFiles[data - 1];
  app.m_strMetaFile = file.path;
  // An unknown duration, -1, leaves the application's value as it was.
  if (file.duration >= 0) app.m_nDuration = file.duration;
  SetDlgItemText(IDC_META_FILE, file.path);
}

void MetaDataAdd::OnNMClickFileTree(NMHDR*, LRESULT* result) { *result = 0; }

// Checks the picked file for a video or audio stream before anything on the page changes, so a
// refused file leaves the fields and the tree as they were.
void MetaDataAdd::OnBnClickedAddFile() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, AddFileFilter(), this);
  if (dialog.DoModal() != IDOK) return;
  const CString path = dialog.GetPathName();
  if (app.m_pMediaLoader) app.m_pMediaLoader->ReadMediaInfo(path);
  // A file without media could only fail at Save: it is refused here.
  const orv::jobs::StreamKinds kinds = orv::jobs::ProbeStreamKinds(path);
  if (!kinds.opened || (!kinds.video && !kinds.audio)) {
    ShowFailure(orv::jobs::FileNameOf(path) + L" is an invalid file.", 4);
    return;
  }
  SetDlgItemText(IDC_META_FILE, path);
  app.m_strMetaFile = path;
  // No duration is passed on, so selecting this item later leaves m_nDuration alone.
  AppendFileItem(path, -1);
  m_treeFiles.Expand(m_hRoot, TVE_EXPAND);
  SetDefaultTags();
  app.m_strPreviewFile = path;
}

// Works in stages: check the file, collect the tags, ask for the save location, build the command
// line, then start the job. Each stage can return early, and the controls are disabled only once
// the job has started.
void MetaDataAdd::OnBnClickedSave() {
  CBrannochApp& app = App();
  if (app.m_bBusy.load() != 0) return;
  CString file;
  GetDlgItemText(IDC_META_FILE, file);
  // The field can hold this prompt in place of a path.
  if (file.IsEmpty() || file == L"Select a file") {
    ShowMessage(L"Select a file");
    return;
  }
  // A file gone since it was chosen is said to be gone, before any question.
  if (GetFileAttributesW(file.GetString()) == INVALID_FILE_ATTRIBUTES) {
    ShowFailure(L"Saving metadata failed. " + orv::jobs::NotFoundText(file), 7);
    return;
  }
  app.m_bMetadataJob = 1;
  GetDlgItemText(IDC_META_EPISODE, app.m_strMetaEpisode);
  GetDlgItemText(IDC_META_YEAR, app.m_strMetaYear);
  GetDlgItemText(IDC_META_ACTOR, app.m_strMetaActor);
  GetDlgItemText(IDC_META_GENRE, app.m_strMetaGenre);
  GetDlgItemText(IDC_META_TITLE, app.m_strMetaTitle);
  GetDlgItemText(IDC_META_COPYRIGHT, app.m_strMetaCopyright);
  GetDlgItemText(IDC_META_COMMENTS, app.m_strMetaComments);
  // Emptied so that the front of the queue, taken further down, is the job built by this Save.
  app.m_vecJobs.clear();

  // Reset before the dialog opens, because a 1 left from an earlier save would pass for
  // acceptance. Both the dialog's result and this flag must agree.
  app.m_bSaveLocationAccepted = 0;
  {
    SaveLocation where(nullptr);
    if (where.DoModal() != IDOK || app.m_bSaveLocationAccepted != 1) return;
  }
  app.m_bSubtitleApplyJob = app.m_bOverlayApplyJob = app.m_bSubtitleJob = app.m_bTrimSaveJob = 0;
  app.m_bAudioApplyJob = app.m_bOverlayJob = app.m_bWatermarkApplyJob = 0;
  // A flag left by another page would build its job instead of this one.
  app.m_bFrameGrabJob = app.m_bGifJob = 0;

  CBrannochFrontEnd frontEnd;
  frontEnd.m_vecJobSettings.clear();
  frontEnd.ClearCommandLines();
  frontEnd.InitJobSettings();
  app.m_arrNoMediaInfo.RemoveAll();
  app.m_bProbeFailed = 0;
  app.m_strMetaFile = file;
  // Kept aside because building the job may change the preview file; it is put back on the failing
  // path as well as on the normal one.
  const CString working = app.m_strPreviewFile;
  // Emptied first, so that an output still empty after SetSourceFile shows that the file could not
  // be taken.
  frontEnd.m_strJobOutput.Empty();
  frontEnd.SetSourceFile(file);
  frontEnd.m_strJobSource = file;
  if (app.m_bProbeFailed == 1 || frontEnd.m_strJobOutput.IsEmpty()) {
    app.m_arrNoMediaInfo.Add(file);
    app.m_strPreviewFile = working;
    ShowFailure(L"Saving metadata failed. " + orv::jobs::FileNameOf(file) + L" can no longer be read as media.", 7);
    return;
  }
  frontEnd.PrepareJobSettings();
  frontEnd.ListCurrentJob();
  frontEnd.BuildAllCommandLines();
  app.m_strPreviewFile = working;  // tagging makes a copy: the working file stays
  if (app.m_vecJobs.empty()) {
    ShowFailure(L"Saving metadata failed. " + orv::jobs::FileNameOf(file) + L" can no longer be read as media.", 7);
    return;
  }
  // The runner owns the steps from here: nothing else iterates the queue.
  const EngineArgList list = app.m_vecJobs.front();
  // The argument list was copied out above, so clearing the queue does not touch it.
  app.m_vecJobs.clear();

  DestroyProgress();
  g_pMetaProgressDlg = new ProgressAddFile(nullptr);
  // If the window cannot be created, the job still runs; OnJobProgress tests for the window before
  // moving its bar.
  if (g_pMetaProgressDlg->Create(ProgressAddFile::IDD, nullptr)) {
    g_pMetaProgressDlg->ShowBar(true);
    g_pMetaProgressDlg->m_sldBar.SetRange(0, 100, FALSE);
    g_pMetaProgressDlg->SetTitle(L"Saving metadata");
    g_pMetaProgressDlg->ShowWindow(SW_SHOW);
  }

  orv::jobs::JobSpec spec;
  // The page's window is the job's owner; WM_JOB_PROGRESS and WM_JOB_FINISHED are handled in its
  // message map.
  spec.owner = GetSafeHwnd();
  spec.mode = TRANSCODE_MODE_METADATA;
  spec.input = file;
  // The last argument of the command line is the output path.
  spec.output = list.back();
  spec.adopt = false;
  spec.steps.push_back({list, list.back(), 0, true});
  // The callback holds a bare pointer to this page, so the page object must outlive the job.
  spec.finished = [this](const orv::jobs::JobResult& r) { JobEnded(r); };
  // A stop request left from an earlier run would end this job at its first progress message.
  app.m_bAbortRequested = 0;
  // When the start is refused, the progress window has to go at once, since no JobEnded will
  // follow to remove it.
  if (!orv::jobs::StartJob(std::move(spec))) {
    DestroyProgress();
    ShowFailure(L"Saving metadata failed. Another job is still running: try again when it has ended.", 7);
    return;
  }
  SetBusyLook(true);
}

// The tree and Save stay enabled: they do nothing while busy.
void MetaDataAdd::SetBusyLook(bool busy) {
  m_btnAddFile.EnableWindow(!busy);
  // The director field is left out, since enabling it after a job would undo what OnInitDialog
  // set.
  for (int id = IDC_META_FILE; id <= IDC_META_COMMENTS; ++id)
    if (id != IDC_META_DIRECTOR) GetDlgItem(id)->EnableWindow(!busy);
}

// Cleans up before reporting: the progress window goes and the fields are enabled before a message
// appears. An outcome that is neither Done nor Failed ends without a message.
void MetaDataAdd::JobEnded(const orv::jobs::JobResult& result) {
  App().m_bAbortRequested = 0;
  DestroyProgress();
  SetBusyLook(false);
  if (result.outcome == orv::jobs::JobOutcome::Done)
    ShowMessage(L"Metadata saved in " + orv::jobs::FileNameOf(result.output) + L"." + orv::jobs::WarningLine(result.warning), 7);
  else if (result.outcome == orv::jobs::JobOutcome::Failed)
    ShowFailure(L"Saving metadata failed.\n" + orv::gif::FailureLine(result.input, result.cause), 7);
}

// A job that ends while the stop question is open closes the question; the
// window itself goes once the question's loop has ended.
void MetaDataAdd::DestroyProgress() {
  if (!g_pMetaProgressDlg) return;
  // The pointer is cleared before the call, so a nested call to DestroyProgress finds null and
  // does nothing.
  std::exchange(g_pMetaProgressDlg, nullptr)->DestroyWhenDone();
}

// A stop the progress window asked for ends the run at the engine's next step.
LRESULT MetaDataAdd::OnJobProgress(WPARAM, LPARAM percent) {
  CBrannochApp& app = App();
  // The request is taken back before StopJob, so one press asks the runner to stop only once.
  if (app.m_bAbortRequested == 1) {
    app.m_bAbortRequested = 0;
    orv::jobs::StopJob();
  }
  if (g_pMetaProgressDlg && g_pMetaProgressDlg->GetSafeHwnd())
    g_pMetaProgressDlg->m_sldBar.SetPos(static_cast<int>(percent));
  return 0;
}

LRESULT MetaDataAdd::OnJobFinished(WPARAM number, LPARAM) {
  // Passes the job's number to the runner; the result reaches the page through the callback that
  // Save stored in the job.
  orv::jobs::FinishJob(number);
  return 0;
}

BOOL MetaDataAdd::PreTranslateMessage(MSG* msg) {
  // Returning FALSE keeps these keys from the base class, where dialog handling could turn Return
  // or Esc into OK or Cancel and use the arrows to move the focus. They go on to the focused
  // control instead, so the arrows can move through the tree.
  if (msg->message == WM_KEYDOWN) {
    switch (msg->wParam) {
      case VK_RETURN:
      case VK_ESCAPE:
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        return FALSE;
      default:
        break;
    }
  }
  // Pressing Alt repaints the page, and the key still takes its normal way.
  if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_MENU) {
    Invalidate();
    return FALSE;
  }
  return CDialogEx::PreTranslateMessage(msg);
}

HBRUSH MetaDataAdd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  (void)ctlColor;
  dc->SetTextColor(0xFFFFFF);
  dc->SetBkMode(TRANSPARENT);
  // The choice goes by control id and not by ctlColor, because a disabled edit asks for its
  // colours as a static; the greyed director field thus gets the edit brush too.
  if (wnd && IsFieldId(wnd->GetDlgCtrlID())) {
    dc->SetBkColor(kEdit);
    return static_cast<HBRUSH>(m_brEdit.GetSafeHandle());
  }
  dc->SetBkColor(kPage);
  return static_cast<HBRUSH>(m_brPage.GetSafeHandle());
}

void MetaDataAdd::OnPaint() {
  { CPaintDC dc(this); }
  // The CPaintDC above has already validated the page, without which WM_PAINT would keep coming.
  // Each direct child is then marked for a full redraw.
  for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
    child->InvalidateRect(nullptr, TRUE);
}

void MetaDataAdd::OnDestroy() {
  CDialogEx::OnDestroy();
  DestroyProgress();
  // OnInitDialog and the destructor also free this handle; setting it to null keeps them from
  // deleting it twice.
  if (m_hScrollBitmap) {
    ::DeleteObject(m_hScrollBitmap);
    m_hScrollBitmap = nullptr;
  }
}

// Recomputes the mark of the given item from its children, then does the same for each ancestor up
// to the root. Pass a parent: an item with no counted children gets image 1, unchecked.
void MetaDataAdd::UpdateParentCheckState(HTREEITEM item) {
  for (HTREEITEM at = item; at;) {
    int counted = 0, checked = 0, partly = 0;
    for (HTREEITEM c = m_treeFiles.GetChildItem(at); c; c = m_treeFiles.GetNextSiblingItem(c)) {
      // The state image index sits in bits 12 to 15: 0x2000 shifted down by 12 is 2. Image 1 is
      // unchecked, 2 checked and 3 partly checked; a child with another index is not counted.
      const UINT state = (m_treeFiles.GetItemState(c, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >> 12;
      if (state < 1 || state > 3) continue;
      ++counted;
      if (state == 2) ++checked;
      if (state == 3) ++partly;
    }
    // Children marked 2, 2 and 1 give counted 3 and checked 2, so the parent gets 3; with 2, 2 and
    // 2 it gets 2. One partly checked child is enough for 3.
    const UINT image = counted > 0 && checked == counted ? 2 : (checked + partly > 0 ? 3 : 1);
    m_treeFiles.SetItemState(at, INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK);
    if (at == m_treeFiles.GetRootItem()) break;
    at = m_treeFiles.GetParentItem(at);
  }
}

// Copies the item's state bits unshifted to its direct children; deeper levels are not touched.
void MetaDataAdd::SetChildrenCheckState(HTREEITEM item) {
  const UINT state = m_treeFiles.GetItemState(item, TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK;
  for (HTREEITEM c = m_treeFiles.GetChildItem(item); c; c = m_treeFiles.GetNextSiblingItem(c))
    m_treeFiles.SetItemState(c, state, TVIS_STATEIMAGEMASK);
}
