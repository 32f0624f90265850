// Adding files: the open-file dialog, the first probe of each chosen file,
// the loading thread and the rows it hands over, and removing a row.
#include <algorithm>
#include <memory>
#include <vector>

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/control_ids.h"
#include "app/jobs_common.h"
#include "platform/sys/fileapi.h"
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

CString LimitText() {
  CString text;
  text.Format(L"Maximum %d files can be added to the list.", App().m_nMaxFiles);
  return text;
}

}  // namespace

void CBrannochDlg::OnBnClickedAdd() {
  if (App().m_bBusy) return;
  AddFiles(true);
}

void CBrannochDlg::OnBnClickedAddFile() {
  CBrannochApp& app = App();
  app.m_bGifFromVideo = app.m_bGifFromImages = 0;
  if (app.m_bBusy) return;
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
  // The dialog's own buffer holds one path: a folder and several names
  // outgrow it, and the whole selection was then dropped as a cancel.
  std::vector<wchar_t> names(65537, L'\0');
  dialog.m_ofn.lpstrFile = names.data();
  dialog.m_ofn.nMaxFile = static_cast<DWORD>(names.size());
  if (dialog.DoModal() != IDOK) {
    if (fromEmptyList && app.m_arrSourceFiles.GetSize() == 0) ApplyEmptyLook();
    return;
  }
  bool limitShown = false;
  for (POSITION pos = dialog.GetStartPosition(); pos;) {
    const CString path = dialog.GetNextPathName(pos);
    if (app.m_arrSourceFiles.GetSize() >= app.m_nMaxFiles) {
      if (!limitShown) ShowMessage(LimitText());
      limitShown = true;
      break;
    }
    app.m_bInvalidFile = 0;
    // A file the probe turns down is invalid, whether or not it says why.
    if (!ProbeFileInfo(path) || app.m_bInvalidFile == 1) {
      const CString name = orv::jobs::FileNameOf(path);
      ShowMessage(name + (fromEmptyList ? L" is an invalid file." : L"  is an invalid file.") +
                      L"\nThe file will not be added to the list.",
                  fromEmptyList ? 4 : 0);
      app.m_strMessage.Empty();
      continue;
    }
    app.m_arrSourceFiles.Add(path);
    app.m_arrDurations.Add(app.m_nDuration);
  }
  if (static_cast<int>(app.m_arrSourceFiles.GetSize()) == before) {
    if (before == 0) ApplyEmptyLook();
    return;
  }
  HighlightMode(0);
  app.m_bThinScrollBars = 0;
  StartLoading(before);
}

void CBrannochDlg::StartLoading(int first) {
  CBrannochApp& app = App();
  // One progress window for every run, made once.
  if (!app.m_pProgressDlg) {
    app.m_pProgressDlg = new ProgressAddFile(nullptr);
    app.m_pProgressDlg->Create(ProgressAddFile::IDD, this);
  }
  ProgressAddFile* progress = app.m_pProgressDlg;
  progress->m_sldBar.SetRange(0, 100);
  progress->ShowBar(false);
  if (CWnd* w = progress->GetDlgItem(1263)) w->ShowWindow(SW_SHOW);
  if (CWnd* w = progress->GetDlgItem(1276)) w->EnableWindow(TRUE);
  progress->SetTitle(L"Adding Files");
  progress->ShowWindow(SW_SHOW);
  if (CWnd* w = progress->GetDlgItem(ProgressAddFile::IDC_COUNTER)) w->ShowWindow(SW_SHOW);

  auto request = std::make_unique<LoadRequest>();
  for (int i = 0; i < static_cast<int>(app.m_arrSourceFiles.GetSize()); ++i)
    request->paths.push_back(app.m_arrSourceFiles[i]);
  request->first = first;
  request->notify = m_hWnd;
  request->progress = progress->GetSafeHwnd();
  app.m_bLoadFinished = 0;
  app.m_bAbortRequested = 0;
  app.m_bBusy = 1;
  CWinThread* thread = AfxBeginThread(LoadFileThread, request.get());
  if (!thread) {
    app.m_bBusy = 0;
    progress->ShowWindow(SW_HIDE);
    return;
  }
  (void)request.release();
  app.m_pLoadThread = thread;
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
  for (auto& panel : m_vecRows) kept.push_back(panel->m_strSourcePath);
  for (int i = static_cast<int>(app.m_arrSourceFiles.GetSize()) - 1; i >= 0; --i) {
    bool has = false;
    for (const CString& p : kept) has = has || p == app.m_arrSourceFiles[i];
    if (has) continue;
    app.m_arrSourceFiles.RemoveAt(i);
    if (i < app.m_arrDurations.GetSize()) app.m_arrDurations.RemoveAt(i);
  }
  app.m_bAbortRequested = 0;
  app.m_bWorkPaused = 0;
  if (app.m_pProgressDlg && app.m_pProgressDlg->GetSafeHwnd()) app.m_pProgressDlg->ShowWindow(SW_HIDE);
  app.m_bBusy = 0;
  if (app.m_arrSourceFiles.GetSize() == 0) ApplyEmptyLook();
  return 0;
}

void CBrannochDlg::AddRowPanel(const LoadedRow& loaded) {
  CBrannochApp& app = App();
  auto row = std::make_unique<DlgList>(this);
  if (!row->Create(DlgList::IDD, this)) return;
  row->m_strSourcePath = loaded.path;
  row->m_nVideoStream = loaded.videoStream;
  row->m_nAudioStream = loaded.audioStream;
  row->SetDlgItemText(IDC_ROW_NAME, loaded.name);
  row->SetDlgItemText(1057, loaded.time);
  row->SetDlgItemText(1059, loaded.time);
  row->SetDlgItemText(1058, loaded.resolution);
  row->SetDlgItemText(IDC_ROW_TARGET, loaded.resolution);
  row->SetDlgItemText(1060, loaded.size);
  row->SetDlgItemText(IDC_ROW_FORMAT, orv::jobs::ExtensionOf(loaded.path));
  if (!loaded.thumbnail.IsEmpty()) {
    row->m_picThumbnail.ShowPicture(loaded.thumbnail);
    orv::jobs::AddTempFile(loaded.thumbnail);
  }
  app.m_arrThumbnails.Add(loaded.thumbnail);
  m_vecRows.push_back(std::move(row));
  LayoutRows();
  ShowListTools();
  CheckDlgButton(1020, BST_CHECKED);
  CheckDlgButton(1027, BST_UNCHECKED);
}

void CBrannochDlg::LayoutRows() {
  CRect place;
  if (CWnd* list = GetDlgItem(1026)) {
    list->GetWindowRect(&place);
    ScreenToClient(&place);
  }
  CRect band;
  if (CWnd* bottom = GetDlgItem(1069)) {
    bottom->GetWindowRect(&band);
    ScreenToClient(&band);
    place.bottom = std::min(place.bottom, band.top);
  }
  CRect client;
  GetClientRect(&client);
  const int rowHeight = m_vecRows.empty() ? 0 : [&] {
    CRect own;
    m_vecRows.front()->GetWindowRect(&own);
    return own.Height();
  }();
  const int rows = static_cast<int>(m_vecRows.size());
  const int whole = rowHeight > 0 ? std::max(1, place.Height() / rowHeight) : rows;
  const bool scrolls = rows > whole;
  m_nFirstRow = std::clamp(m_nFirstRow, 0, std::max(0, rows - 1));
  if (!scrolls) m_nFirstRow = 0;
  // Rows lie under the bands' controls; only rows that start inside the
  // list area show, from the first scrolled-to one.
  int y = place.top - m_nFirstRow * rowHeight;
  for (int i = 0; i < rows; ++i, y += rowHeight) {
    DlgList* row = m_vecRows[static_cast<std::size_t>(i)].get();
    // A row reaches into the bottom band: it must not paint over the
    // buttons there, nor over the scroll bar, which lie above it.
    row->ModifyStyle(0, WS_CLIPSIBLINGS);
    ::SetWindowPos(row->m_hWnd, HWND_BOTTOM, place.left, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    row->ShowWindow(i >= m_nFirstRow && y < place.bottom ? SW_SHOW : SW_HIDE);
  }
  const int barWidth = ::GetSystemMetrics(SM_CXVSCROLL);
  const CRect bar(client.right - barWidth, place.top, client.right, place.bottom);
  if (!m_sbRows.GetSafeHwnd()) m_sbRows.Create(WS_CHILD | SBS_VERT, bar, this, IDC_MAIN_ROW_SCROLL);
  m_sbRows.MoveWindow(&bar);
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, rows - 1), 1, m_nFirstRow, 0};
  m_sbRows.SetScrollInfo(&info, TRUE);
  m_sbRows.ShowWindow(scrolls ? SW_SHOW : SW_HIDE);
  if (scrolls) m_sbRows.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
  SendBandsBehind(this, {1199, 1068, 1067, 1252, 1069});
}

void CBrannochDlg::ShowRows(bool show) {
  if (show) {
    LayoutRows();
    return;
  }
  for (auto& row : m_vecRows) row->ShowWindow(SW_HIDE);
  if (m_sbRows.GetSafeHwnd()) m_sbRows.ShowWindow(SW_HIDE);
}

void CBrannochDlg::ScrollRowsTo(int first) {
  if (!m_sbRows.GetSafeHwnd() || !m_sbRows.IsWindowVisible()) return;
  first = std::clamp(first, 0, std::max(0, static_cast<int>(m_vecRows.size()) - 1));
  if (first == m_nFirstRow) return;
  m_nFirstRow = first;
  LayoutRows();
}

void CBrannochDlg::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  if (!bar || bar->GetSafeHwnd() != m_sbRows.GetSafeHwnd()) {
    CDialogEx::OnVScroll(code, pos, bar);
    return;
  }
  switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP: ScrollRowsTo(m_nFirstRow - 1); break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN: ScrollRowsTo(m_nFirstRow + 1); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollRowsTo(static_cast<int>(pos)); break;
    case SB_TOP: ScrollRowsTo(0); break;
    case SB_BOTTOM: ScrollRowsTo(static_cast<int>(m_vecRows.size()) - 1); break;
    default: break;
  }
}

BOOL CBrannochDlg::OnMouseWheel(UINT, short delta, CPoint) {
  if (delta != 0) ScrollRowsTo(m_nFirstRow + (delta > 0 ? -1 : 1));
  return TRUE;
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
  row.thumbnail = MediaLoader::CreateThumbnail(path, index);
  m_bNoFirstFrame = row.thumbnail.IsEmpty() ? 1 : 0;
  AddRowPanel(row);
  m_bNoFirstFrame = 0;
}

void CBrannochDlg::RemoveRow(DlgList* panel) {
  CBrannochApp& app = App();
  for (std::size_t r = 0; r < m_vecRows.size(); ++r) {
    if (m_vecRows[r].get() != panel) continue;
    // The row's own file: matched by its full path, not its name.
    for (int i = 0; i < static_cast<int>(app.m_arrSourceFiles.GetSize()); ++i)
      if (app.m_arrSourceFiles[i] == panel->m_strSourcePath) {
        app.m_arrSourceFiles.RemoveAt(i);
        if (i < app.m_arrDurations.GetSize()) app.m_arrDurations.RemoveAt(i);
        break;
      }
    if (r < static_cast<std::size_t>(app.m_arrThumbnails.GetSize())) app.m_arrThumbnails.RemoveAt(static_cast<int>(r));
    panel->DestroyWindow();
    m_vecRows.erase(m_vecRows.begin() + static_cast<std::ptrdiff_t>(r));
    break;
  }
  LayoutRows();
  Invalidate();
}
