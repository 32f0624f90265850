// Adding files: the open-file dialog, the first probe of each chosen file,
// the loading thread and the rows it hands over, and removing a row.
#include <algorithm>
#include <memory>
#include <vector>

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/control_ids.h"
#include "app/job_outcome.h"
#include "app/jobs_common.h"
#include "controls/CListCtrlCustom.h"
#include "controls/CSkinScrollWnd.h"
#include "platform/sys/fileapi.h"
#include "ui/AdvancedSetting.h"
#include "ui/CBrannochDlg.h"
#include "ui/DlgList.h"
#include "ui/ProgressAddFile.h"
#include "ui/dialog_helpers.h"

namespace {

const wchar_t kAddFilter[] =
    L"All Supported formats|*.avi;*.wmv;*.asf;*.mpg;*.mpeg;*.mpe;*.m1v;*.m2v;*.mpv2;"
    L"*.mp4;*.m4v;*.m4p;*.vob;*.ac3;*.mov;*.3gp;*.3g2;*.3gp2;*.ogg;*.wma;*.wav;"
    L"*.mp2;*.mp3;*.m4a;*.aac;*.mkv;*.ogm;*.m4b;"
    L"*.flv;*.swf;*.f4v;"
    L"*.au;*.mka;*.divx;*.ape;*.flac;*.dv;*.ogv;*.webm;*.m4r;"
    L"*.aiff;*.acc|"
    L"Windows Media Video(*.avi;*wmv;*asf)|*.avi;*.wmv;*.asf|"
    L"Windows Media Audio(*.wma;*.wav;*.aiff)|*.wma;*.wav;*.aiff|"
    L"MPEG Video(*mpeg;*mp4;*m4v;*m4b;)|"
    L"*.mpeg;*.mp4;*.m4v;*.m4b;|"
    L"MPEG Audio(*mp2;*m4a;*aac)|*.mp2;*.m4a;*.aac|"
    L"DVD(*.vob;*ac3)|*.vob;*.ac3|MP3(*.mp3)|*.mp3|"
    L"Quicktime(*.mov;*3gp;*3g2;*3gp2)|*.mov;*.3gp;*.3g2;*.3gp2|"
    L"Flash Files(*.flv;*swf;*.f4v)|*.flv;*.swf;*.f4v|"
    L"Others(*.au;*.ogg;*.mkv;*.mka;*.divx;*.ape;*.flac;*.dv;*.ogv;*.webm;*.m4r)"
    L"|*.au;*.ogg;*.mkv;*.mka;*.divx;*.ape;*.flac;*.dv;*.ogv;*.webm;*.m4r|";

// The list's row-layout callback: panels and list boxes are the list's to
// place; any other child is centred on its cell (a combo box spans it).
BOOL CenterRowChild(CListCtrlCustom*, CWnd* child, const CRect& r) {
  if (!child || !child->GetSafeHwnd() || child->IsKindOf(RUNTIME_CLASS(DlgList)) ||
      child->IsKindOf(RUNTIME_CLASS(CListBox)))
    return FALSE;
  CRect own;
  child->GetWindowRect(&own);
  if (child->IsKindOf(RUNTIME_CLASS(CComboBox))) {
    child->MoveWindow(r.left, r.top + (r.Height() - own.Height()) / 2, r.Width(), own.Height());
    return TRUE;
  }
  child->MoveWindow(r.left + (r.Width() - own.Width()) / 2, r.top + (r.Height() - own.Height()) / 2, own.Width(),
                    own.Height());
  return TRUE;
}

// The width of the file list's skinned scroll bar.
constexpr int kSkinBarWidth = 18;

CString LimitText() {
  CString text;
  text.Format(L"Maximum %d files can be added to the list.", App().m_nMaxFiles);
  return text;
}

}  // namespace

void CBrannochDlg::OnBnClickedAdd() {
  if (App().m_bBusy || Busy()) return;
  OpenRoad road(this);
  AddFiles(true);
}

void CBrannochDlg::OnBnClickedAddFile() {
  CBrannochApp& app = App();
  if (app.m_bBusy || Busy()) return;
  OpenRoad road(this);
  app.m_bGifFromVideo = app.m_bGifFromImages = 0;
  if (app.m_arrSourceFiles.GetSize() >= app.m_nMaxFiles) {
    ShowMessage(LimitText());
    return;
  }
  AddFiles(false);
}

void CBrannochDlg::AddFiles(bool fromEmptyList) {
  CBrannochApp& app = App();
  const int before = static_cast<int>(app.m_arrSourceFiles.GetSize());
  if (fromEmptyList) {
    app.m_arrFileInfo.RemoveAll();
    app.m_bGifFromVideo = app.m_bGifFromImages = 0;
    m_btnAdd.ShowWindow(SW_HIDE);
  }
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_HIDEREADONLY, kAddFilter, this);
  if (dialog.DoModal() != IDOK) {
    if (fromEmptyList && app.m_arrSourceFiles.GetSize() == 0) ApplyEmptyLook();
    return;
  }
  auto request = std::make_unique<ProbeRequest>();
  for (POSITION pos = dialog.GetStartPosition(); pos;) request->paths.push_back(dialog.GetNextPathName(pos));
  request->room = std::max(0, app.m_nMaxFiles - before);
  request->fromEmptyList = fromEmptyList;
  request->before = before;
  request->notify = m_hWnd;
  // The progress window is up before any file is read; the window stays live
  // while the chosen files are checked on a thread of their own.
  ShowAddingProgress();
  if (ProgressAddFile* progress = app.m_pProgressDlg) {
    progress->SetDlgItemText(ProgressAddFile::IDC_LINE, L"Please wait while the process is running.");
    progress->SetDlgItemText(ProgressAddFile::IDC_COUNTER, L"");
  }
  app.m_bAbortRequested = 0;
  app.m_bBusy = 1;
  if (AfxBeginThread(ProbeFilesThread, request.get())) {
    (void)request.release();
    return;
  }
  ProbeFilesThread(request.release());  // no thread to be had: checked here, as before
}

LRESULT CBrannochDlg::OnFilesProbed(WPARAM, LPARAM lParam) {
  std::unique_ptr<ProbeRequest> request(reinterpret_cast<ProbeRequest*>(lParam));
  CBrannochApp& app = App();
  if (!request) return 0;
  const bool fromEmptyList = request->fromEmptyList;
  const int before = request->before;
  // A stop while the files were checked adds none of them.
  const std::size_t usable = request->stopped ? 0 : request->paths.size();
  for (std::size_t i = 0; i < usable; ++i) {
    if (app.m_arrSourceFiles.GetSize() >= app.m_nMaxFiles) {
      ShowMessage(LimitText());
      break;
    }
    if (i >= request->checks.size()) break;
    const CString& path = request->paths[i];
    const orv::probe::FileCheck& check = request->checks[i];
    app.m_bInvalidFile = check.invalid ? 1 : 0;
    if (check.bitrateRead) app.m_llVideoBitrate = check.bitrateKbps;
    // A file the probe turns down is invalid, whether or not it says why.
    if (!check.valid || check.invalid) {
      const CString name = orv::jobs::FileNameOf(path);
      ShowFailure(name + (fromEmptyList ? L" is an invalid file." : L"  is an invalid file.") +
                      L"\nThe file will not be added to the list.",
                  fromEmptyList ? 4 : 0);
      app.m_strMessage.Empty();
      continue;
    }
    app.m_nDuration = check.seconds;
    app.m_arrSourceFiles.Add(path);
    app.m_arrDurations.Add(app.m_nDuration);
  }
  if (static_cast<int>(app.m_arrSourceFiles.GetSize()) == before) {
    app.m_bAbortRequested = 0;
    app.m_bBusy = 0;
    if (app.m_pProgressDlg && app.m_pProgressDlg->GetSafeHwnd()) app.m_pProgressDlg->ShowWindow(SW_HIDE);
    if (before == 0) ApplyEmptyLook();
    return 0;
  }
  HighlightMode(0);
  app.m_bThinScrollBars = 0;
  StartLoading(before);
  return 0;
}

void CBrannochDlg::ShowAddingProgress() {
  CBrannochApp& app = App();
  // One progress window for every run, made once.
  if (!app.m_pProgressDlg) {
    app.m_pProgressDlg = new ProgressAddFile(nullptr);
    app.m_pProgressDlg->Create(ProgressAddFile::IDD, this);
  }
  ProgressAddFile* progress = app.m_pProgressDlg;
  progress->m_pJobMode = nullptr;
  progress->m_sldBar.SetRange(0, 100);
  progress->ShowBar(false);
  if (CWnd* w = progress->GetDlgItem(1263)) w->ShowWindow(SW_SHOW);
  if (CWnd* w = progress->GetDlgItem(1276)) w->EnableWindow(TRUE);
  progress->SetTitle(L"Adding Files");
  progress->ShowWindow(SW_SHOW);
  if (CWnd* w = progress->GetDlgItem(ProgressAddFile::IDC_COUNTER)) w->ShowWindow(SW_SHOW);
}

void CBrannochDlg::StartLoading(int first) {
  CBrannochApp& app = App();
  ShowAddingProgress();
  ProgressAddFile* progress = app.m_pProgressDlg;
  if (!app.m_pMediaLoader) app.m_pMediaLoader = new MediaLoader;
  auto request = std::make_unique<LoadRequest>();
  for (int i = 0; i < static_cast<int>(app.m_arrSourceFiles.GetSize()); ++i) {
    request->paths.push_back(app.m_arrSourceFiles[i]);
    request->durations.push_back(i < app.m_arrDurations.GetSize() ? app.m_arrDurations[i] : 0);
    // Strip folders are working files, whether or not their file gets a row.
    if (i < first) continue;
    const CString folder = MediaLoader::StripFolderOf(app.m_arrSourceFiles[i]);
    bool listed = folder.IsEmpty();
    for (INT_PTR k = 0; k < app.m_arrTempFolders.GetSize() && !listed; ++k) listed = app.m_arrTempFolders[k] == folder;
    if (!listed) app.m_arrTempFolders.Add(folder);
  }
  request->first = first;
  request->progress = progress->GetSafeHwnd();
  app.m_bLoadFinished = 0;
  app.m_bAbortRequested = 0;
  app.m_bBusy = 1;
  auto* thread = static_cast<LoadFileThread*>(
      AfxBeginThread(RUNTIME_CLASS(LoadFileThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
  if (!thread) {
    app.m_bBusy = 0;
    progress->m_pJobMode = nullptr;
    progress->ShowWindow(SW_HIDE);
    return;
  }
  thread->m_pRequest = std::move(request);
  thread->m_hNotifyWnd = m_hWnd;
  app.m_pLoadThread = thread;
  thread->ResumeThread();
}

LRESULT CBrannochDlg::OnAddListRow(WPARAM, LPARAM lParam) {
  std::unique_ptr<LoadedRow> row(reinterpret_cast<LoadedRow*>(lParam));
  if (row) AddRowPanel(*row);
  return 0;
}

// A stopped load drops the files that got no row from every list together,
// so no row ever shows another file's texts.
LRESULT CBrannochDlg::OnLoadFinished(WPARAM, LPARAM) {
  CBrannochApp& app = App();
  app.m_pLoadThread = nullptr;
  app.m_bLoadFinished = 1;
  std::vector<CString> kept;
  for (DlgList* panel : RowPanels()) kept.push_back(panel->m_strSourcePath);
  for (int i = static_cast<int>(app.m_arrSourceFiles.GetSize()) - 1; i >= 0; --i) {
    bool has = false;
    for (const CString& p : kept) has = has || p == app.m_arrSourceFiles[i];
    if (has) continue;
    app.m_arrSourceFiles.RemoveAt(i);
    if (i < app.m_arrDurations.GetSize()) app.m_arrDurations.RemoveAt(i);
  }
  app.m_bAbortRequested = 0;
  app.m_bWorkPaused = 0;
  if (app.m_pProgressDlg) {
    app.m_pProgressDlg->m_pJobMode = nullptr;
    if (app.m_pProgressDlg->GetSafeHwnd()) app.m_pProgressDlg->ShowWindow(SW_HIDE);
  }
  app.m_bBusy = 0;
  if (app.m_arrSourceFiles.GetSize() == 0) ApplyEmptyLook();
  return 0;
}

void CBrannochDlg::AddRowPanel(const LoadedRow& loaded) {
  CBrannochApp& app = App();
  CreateFileList();
  CListCtrlCustom* list = app.m_pFileList;
  if (!list) return;
  CString number;
  number.Format(L"%d", loaded.index);
  const int item = list->InsertItem(list->GetItemCount(), number);
  if (item < 0) return;
  auto row = std::make_unique<DlgList>(this);
  if (!row->Create(DlgList::IDD, list)) {
    list->DeleteItem(item);
    return;
  }
  row->m_strSourcePath = loaded.path;
  // The row's settings are made for this file as it is now.
  orv::jobs::RememberListedSource(loaded.path, loaded.resolution);
  row->m_nVideoStream = loaded.videoStream;
  row->m_nAudioStream = loaded.audioStream;
  row->SetDlgItemText(IDC_ROW_NAME, loaded.name);
  row->SetDlgItemText(1057, loaded.time);
  row->SetDlgItemText(1059, loaded.time);
  row->SetDlgItemText(1058, loaded.resolution);
  DlgList::ShowTarget(row->GetSafeHwnd(), loaded.resolution);
  row->SetDlgItemText(1060, loaded.size);
  row->SetDlgItemText(IDC_ROW_FORMAT, orv::jobs::ExtensionOf(loaded.path));
  DlgList::FitInfoIcons(row->GetSafeHwnd());
  // What "Same as source" brings a row back to.
  app.m_stFileInfo = {loaded.path, loaded.resolution, loaded.size};
  bool known = false;
  for (INT_PTR i = 0; i < app.m_arrFileInfo.GetSize() && !known; ++i)
    if (app.m_arrFileInfo[i].m_strPath == loaded.path) {
      app.m_arrFileInfo[i] = app.m_stFileInfo;
      known = true;
    }
  if (!known) app.m_arrFileInfo.Add(app.m_stFileInfo);
  // A file added after a choice for all files gets the whole choice, and its
  // row says so (its format and target are what Convert reads).
  if (app.m_arrGlobalSettings.GetSize() > 0)
    AdvancedSetting::ShowChoiceOnAddedRow(row->GetSafeHwnd(), loaded.path, app.m_arrGlobalSettings[0]);
  if (!loaded.thumbnail.IsEmpty()) row->m_picThumbnail.ShowPicture(loaded.thumbnail);
  // The placeholder belongs to the install folder, not to the working files.
  if (!loaded.frame.IsEmpty()) {
    orv::jobs::AddTempFile(loaded.frame);
    if (loaded.thumbnail != MediaLoader::PlaceholderThumbnail() && loaded.thumbnail != MediaLoader::AudioThumbnail())
      orv::jobs::AddTempFile(loaded.thumbnail);
  }
  app.m_arrThumbnails.Add(loaded.thumbnail);
  if (item == 0) {
    CRect own;
    row->GetWindowRect(&own);
    list->SetRowHeight(own.Height());
  }
  // The list owns its cell windows from here on.
  if (!list->SetCellWindow(item, 1, row.get())) {
    row->DestroyWindow();
    list->DeleteItem(item);
    return;
  }
  (void)row.release();
  FitRowColumn();
  ShowListTools();
  ShowSelectAllAsRows();
  CheckDlgButton(1027, BST_UNCHECKED);
}

void CBrannochDlg::CreateFileList() {
  CBrannochApp& app = App();
  if (app.m_pFileList && app.m_pFileList->GetSafeHwnd()) return;
  CRect place;
  if (CWnd* holder = GetDlgItem(1026)) {
    holder->GetWindowRect(&place);
    ScreenToClient(&place);
    holder->ShowWindow(SW_HIDE);
  }
  auto list = std::make_unique<CListCtrlCustom>();
  // Sort styles are dropped by the list itself: rows keep file order.
  constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS |
                           LVS_AUTOARRANGE | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER;
  if (!list->Create(kStyle, place, this, 1027)) return;
  list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
  list->m_pfnPlaceCell = CenterRowChild;
  list->SetRowHeight(25);
  list->SetBkColor(0x423838);
  list->InsertColumn(0, L"", LVCFMT_CENTER, 0);
  list->InsertColumn(1, L"", LVCFMT_CENTER, place.Width());
  app.m_pFileList = list.release();
  if (m_hListScrollBitmap) SkinWndScroll(app.m_pFileList, m_hListScrollBitmap);
  SendBandsBehind(this, {1199, 1068, 1067, 1252, 1069});
}

void CBrannochDlg::DestroyFileList() {
  CBrannochApp& app = App();
  CListCtrlCustom* list = app.m_pFileList;
  if (!list) return;
  app.m_pFileList = nullptr;
  if (list->GetSafeHwnd()) {
    // The frame goes first, while the bitmap it paints with still exists.
    UnskinWndScroll(list);
    list->DestroyWindow();
  }
  delete list;
}

void CBrannochDlg::ShowFileList(bool show) {
  CListCtrlCustom* list = App().m_pFileList;
  if (!list || !list->GetSafeHwnd()) return;
  // The skin frame stands in the list's place; hiding it hides the list.
  CWnd* frame = list;
  if (CWnd* limit = list->GetParent(); limit && limit != this && limit->GetParent()) frame = limit->GetParent();
  frame->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CBrannochDlg::FitRowColumn() {
  CListCtrlCustom* list = App().m_pFileList;
  if (!list || !list->GetSafeHwnd()) return;
  CRect client, frame;
  list->GetClientRect(&client);
  list->GetWindowRect(&frame);
  // From the second row on the skin bar covers the list's right edge: the
  // rows end where it starts.
  int width = client.Width();
  if (list->GetItemCount() > 1) width = std::min(width, frame.Width() - kSkinBarWidth);
  if (list->GetColumnWidth(1) != width) list->SetColumnWidth(1, width);
  list->RepositionCellWindows();
}

std::vector<DlgList*> CBrannochDlg::RowPanels() const {
  std::vector<DlgList*> panels;
  CListCtrlCustom* list = App().m_pFileList;
  if (!list || !list->GetSafeHwnd()) return panels;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    CWnd* cell = list->GetCellWindow(row, 1);
    if (cell && cell->GetSafeHwnd() && cell->IsKindOf(RUNTIME_CLASS(DlgList))) panels.push_back(static_cast<DlgList*>(cell));
  }
  return panels;
}

DlgList* CBrannochDlg::ListedPanel(LPARAM panel) const {
  for (DlgList* row : RowPanels())
    if (reinterpret_cast<LPARAM>(row) == panel) return row;
  return nullptr;
}

void CBrannochDlg::AddListRowFromFile(CString path, int index) {
  CBrannochFrontEnd probe;
  CBrannochApp& app = App();
  app.m_strInfoTime.Empty();
  app.m_strInfoResolution.Empty();
  app.m_strInfoSize.Empty();
  probe.ProbeRowInfo(path);
  LoadedRow row;
  row.index = index;
  row.path = path;
  row.name = orv::jobs::FileNameOf(path);
  row.time = app.m_strInfoTime;
  row.resolution = app.m_strInfoResolution;
  row.size = app.m_strInfoSize;
  row.frame = MediaLoader::CreateThumbnail(path, index);
  row.videoStream = probe.m_nProbedVideoStream;
  row.audioStream = probe.m_nProbedAudioStream;
  row.thumbnail = MediaLoader::RowThumbnailOf(row.frame, index, row.videoStream < 0 && row.audioStream >= 0);
  m_bNoFirstFrame = row.frame.IsEmpty() ? 1 : 0;
  AddRowPanel(row);
  m_bNoFirstFrame = 0;
}

namespace {

// A removed file leaves nothing behind: its edits, edited file, watermark
// entry with its pre-pass, order entries and own output settings go.
void ForgetFileRecords(CBrannochApp& app, const CString& path) {
  for (INT_PTR i = app.m_arrFileEffects.GetSize() - 1; i >= 0; --i)
    if (app.m_arrFileEffects[i].m_strSourcePath == path) app.m_arrFileEffects.RemoveAt(i);
  for (INT_PTR i = app.m_arrEditedFiles.GetSize() - 1; i >= 0; --i)
    if (app.m_arrEditedFiles[i].m_strSourcePath == path) app.m_arrEditedFiles.RemoveAt(i);
  for (INT_PTR i = app.m_arrEffectOrder.GetSize() - 1; i >= 0; --i)
    if (app.m_arrEffectOrder[i].m_strFile == path) app.m_arrEffectOrder.RemoveAt(i);
  for (INT_PTR i = app.m_arrFileSettings.GetSize() - 1; i >= 0; --i)
    if (app.m_arrFileSettings[i].m_strFileName == path) app.m_arrFileSettings.RemoveAt(i);
  for (INT_PTR i = app.m_arrWatermarkFiles.GetSize() - 1; i >= 0; --i) {
    if (app.m_arrWatermarkFiles[i].m_strSourcePath != path) continue;
    app.m_arrWatermarkFiles.RemoveAt(i);
    // The pre-pass lists stay index-parallel to the entries.
    if (static_cast<std::size_t>(i) < app.m_vecWatermarkPrepassJobs.size())
      app.m_vecWatermarkPrepassJobs.erase(app.m_vecWatermarkPrepassJobs.begin() + i);
    app.m_bWatermarkApplied = 0;
  }
}

}  // namespace

void CBrannochDlg::RemoveRow(DlgList* panel) {
  CBrannochApp& app = App();
  CListCtrlCustom* list = app.m_pFileList;
  if (!list || !list->GetSafeHwnd()) return;
  for (int r = 0; r < list->GetItemCount(); ++r) {
    if (list->GetCellWindow(r, 1) != panel) continue;
    // The row's own file: matched by its full path, not its name.
    for (int i = 0; i < static_cast<int>(app.m_arrSourceFiles.GetSize()); ++i)
      if (app.m_arrSourceFiles[i] == panel->m_strSourcePath) {
        app.m_arrSourceFiles.RemoveAt(i);
        if (i < app.m_arrDurations.GetSize()) app.m_arrDurations.RemoveAt(i);
        break;
      }
    if (r < static_cast<int>(app.m_arrThumbnails.GetSize())) app.m_arrThumbnails.RemoveAt(r);
    ForgetFileRecords(app, panel->m_strSourcePath);
    list->DeleteItem(r);  // the list disposes of the panel after this message
    break;
  }
  FitRowColumn();
  ShowSelectAllAsRows();
  Invalidate();
}
