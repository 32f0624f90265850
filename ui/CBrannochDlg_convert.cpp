// Convert and the conversion worker of the main window.
//
// The batch owns everything its worker touches while it runs: a copy of the
// queued argument lists, the watermark pre-pass lists and their matches, its
// engine job block and its statuses. The GUI never changes them while the
// worker lives; it only writes the job's mode (stop, pause) and the abort
// flag. The worker never touches a window: it posts the progress texts and,
// at the end, WM_CONVERT_DONE, and the window shows the results on its own
// thread.
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "app/BrannochApp.h"
#include "app/argv.h"
#include "app/job_outcome.h"
#include "app/jobs_common.h"
#include "app/ui_language.h"
#include "editor/AudioVolume.h"
#include "editor/CropEdit.h"
#include "editor/Editor.h"
#include "editor/Effectedit.h"
#include "editor/Overlay.h"
#include "editor/Subtile.h"
#include "editor/Trim.h"
#include "editor/Watermark.h"
#include "engine/ffmpeg.h"
#include "gif/GifGenerator.h"
#include "gif/MetaDataAdd.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysfolders.h"
#include "ui/DlgList.h"
#include "player/player.h"
#include "ui/CBrannochDlg.h"
#include "ui/ProgressAddFile.h"
#include "ui/ResultDialog.h"
#include "ui/SaveLocation.h"
#include "ui/dialog_helpers.h"

struct ConvertBatch {
  TranscodeJob job;
  std::vector<EngineArgList> lists;
  // Per list: its output is the user's file, written under a temporary
  // name and named only once whole (a merge's parts are working files).
  std::vector<bool> publish;
  std::vector<EngineArgList> prepass;
  // One image watermark: the source it belongs to, its edited working file
  // (the pre-pass's "Select" input) and its picture.
  struct Watermark {
    CString source, edited, image;
  };
  std::vector<Watermark> watermarks;
  // The edit records' (input, source) pairs the pre-pass detection reads.
  std::vector<std::pair<CString, CString>> effects;
  bool percentProgress = false;
  bool merge = false;
  HWND progress = nullptr;
  HWND owner = nullptr;
  std::vector<CString> statuses;  // per list run, in order
  // The result list's rows of a conversion, in the order of the result
  // files: the list whose status is the row's, or (list -1) the status
  // decided before the run. Empty for a merge, a GIF or metadata.
  struct Row {
    int list = -1;
    CString status;
  };
  std::vector<Row> rows;
  CWinThread* thread = nullptr;
};

namespace {

bool Cancelled(const ConvertBatch& b) { return App().m_bAbortRequested == 1 || b.job.mode.load() == 2; }

// Waits while the stop question is open; the engine job itself waits in its
// pause mode.
void WaitWhilePaused(const ConvertBatch& b) {
  while (App().m_bWorkPaused == 1 && !Cancelled(b)) Sleep(20);
}

// The status of a finished run of `list`: done (with a warning when the
// source gave less than it promised), or failed with its cause.
CString StatusOf(const EngineArgList& list, const TranscodeJob& job, int result) {
  if (result == 0) return orv::jobs::CompletedText(orv::jobs::ShortReadWarning(job.report));
  if (orv::jobs::MissingCodec(job.report)) return L"Codec not found";
  return L"Failed: " + orv::jobs::FailureCause(list, job.report, result);
}

// One engine run of a list; returns the engine's result.
int RunList(ConvertBatch& b, const EngineArgList& list) {
  CBrannochApp& app = App();
  char** argv = MakeEngineArgv(list);
  app.m_bBusy = 1;
  b.job.mode = 0;
  b.job.report = TranscodeReport{};
  // The program's own checks first: a source gone since it was added, a
  // folder gone or replaced.
  const CString own = orv::jobs::CheckBeforeRun(list);
  if (!own.IsEmpty()) {
    b.job.report.error = own.ToUtf8();
    app.m_bBusy = 0;
    FreeEngineArgv();
    return -1;
  }
  const int result = ffmpeg_main(&b.job, app.m_nEngineArgc, argv);
  app.m_bBusy = 0;
  FreeEngineArgv();
  return result;
}

UINT ConvertThreadProc(LPVOID param) {
  auto* b = static_cast<ConvertBatch*>(param);
  CBrannochApp& app = App();
  b->job.worker_thread = GetCurrentThread();
  SetUiLanguageFromConfig();
  for (std::size_t k = 0; k < b->lists.size(); ++k) {
    WaitWhilePaused(*b);
    if (Cancelled(*b)) {
      // Stopped before this job began (the question held it at the start):
      // its row says so, and the list ends there.
      b->statuses.push_back(L"Aborted");
      break;
    }
    const EngineArgList& list = b->lists[k];
    if (list.size() < 3) {
      b->statuses.push_back(L"Failed");
      continue;
    }
    if (b->percentProgress) {
      // The progress window fits the name to its line. A merge names the
      // file being joined, and the joined output at the last step.
      const bool joining = b->merge && list[2].Left(7) != L"concat:";
      const CString name = orv::jobs::FileNameOf(joining ? list[2] : list.back());
      const CString line = b->merge ? CString(L"Merging File: ") + name + L" in process."
                                    : CString(L"Saving File: ") + name;
      ProgressAddFile::PostText(b->progress, ProgressAddFile::IDC_LINE, line);
      // The counter is this batch's, not what adding left in it.
      if (!b->merge) {
        CString counter;
        counter.Format(L"(%d/%d)", static_cast<int>(k) + 1, static_cast<int>(b->lists.size()));
        ProgressAddFile::PostText(b->progress, ProgressAddFile::IDC_COUNTER, counter);
      }
    }
    // An image watermark of this input runs its pre-pass first; the main run
    // reads the pre-pass output.
    const CString& input = list[2];
    int prepass = -1;
    for (std::size_t w = 0; w < b->watermarks.size() && prepass < 0; ++w) {
      bool applies = false;
      for (const auto& [editInput, source] : b->effects)
        if (editInput == input) {
          applies = source == b->watermarks[w].source;
          break;
        }
      if (!applies) continue;
      if (b->watermarks[w].image.IsEmpty()) break;
      prepass = static_cast<int>(w);
      // The pre-pass reads what the conversion reads: the file with every
      // edit burned in since (subtitles, overlay, sound), not the one the
      // watermark was applied on.
      app.m_strSelectInput = input;
    }
    if (prepass >= 0) {
      // A pre-pass list must hold its output (element 14) and the source after it.
      if (prepass >= static_cast<int>(b->prepass.size()) || b->prepass[prepass].size() < 16) {
        b->statuses.push_back(L"Failed");
        continue;
      }
      app.m_nPrepassIndex = prepass;
      app.m_vecWatermarkPrepassJobs = b->prepass;
      app.m_bPrepassArgv = 1;
      const int pre = RunList(*b, b->prepass[prepass]);
      app.m_bPrepassArgv = 0;
      if (Cancelled(*b)) {
        b->statuses.push_back(L"Aborted");
        break;
      }
      // A failed pre-pass fails its job: the main run is skipped.
      if (pre != 0) {
        b->statuses.push_back(StatusOf(b->prepass[prepass], b->job, pre));
        continue;
      }
      app.m_bUsePrepassOutput = 1;
    }
    // A cancel or failure removes only the temporary file: no partial file
    // ever stands under the final name, and a file that was there stays.
    EngineArgList run = list;
    const bool publish = k < b->publish.size() && b->publish[k];
    if (publish) run.back() = orv::jobs::TemporaryOutputName(list.back());
    int result = RunList(*b, run);
    app.m_bUsePrepassOutput = 0;
    const bool cancelled = Cancelled(*b);
    CString status;
    if (publish) {
      if (result == 0 && !cancelled) {
        if (orv::jobs::PublishOutput(run.back(), list.back()).IsEmpty()) {
          result = -1;
          const CString own = orv::jobs::CheckBeforeRun(list);
          status = L"Failed: " + (own.IsEmpty() ? L"the finished file could not be named " + list.back() + L"." : own);
        }
      } else if (PathFileExistsW(run.back())) {
        DeleteFileW(run.back());
      }
    }
    if (cancelled) {
      b->statuses.push_back(L"Aborted");
      break;
    }
    b->statuses.push_back(status.IsEmpty() ? StatusOf(list, b->job, result) : status);
  }
  ::PostMessage(b->owner, WM_CONVERT_DONE, 0, reinterpret_cast<LPARAM>(b));
  return 0;
}

}  // namespace

void CBrannochDlg::OnBnClickedConvert() {
  CBrannochApp& app = App();
  // A second Convert while a batch lives would free its job block; one
  // inside this one's own dialogs would run two roads at once.
  if (Busy()) return;
  OpenRoad road(this);
  app.m_arrResultFiles.RemoveAll();
  app.m_stDefaultOutput = DefaultJobSettings();
  app.m_nMergePart = 0;
  app.m_strCurrentFileName.Empty();
  app.m_arrMergeParts.RemoveAll();
  app.m_arrMergePartNumbers.RemoveAll();
  if (app.m_bBusy) return;
  const bool single = app.m_bGifJob == 1 || app.m_bMetadataJob == 1;
  const int listed = static_cast<int>(app.m_arrSourceFiles.GetSize());
  if (!single) {
    app.m_bPercentProgress = 1;
    bool any = listed == 0;
    for (int i = 0; i < listed && !any; ++i) {
      app.m_strCurrentFileName = orv::jobs::FileNameOf(app.m_arrSourceFiles[i]);
      m_strCurrentSource = app.m_arrSourceFiles[i];
      for (int row = 0; row < FrontEndRowCount() && !any; ++row) any = IsRowChecked(row) == 1;
    }
    m_strCurrentSource.Empty();
    if (!any) {
      ShowMessage(L"No file selected for conversion.", 1);
      return;
    }
  }
  app.m_bConverting = 1;
  app.m_arrResultFiles.RemoveAll();
  app.m_bSaveLocationAccepted = 0;
  {
    SaveLocation where(nullptr);
    if (where.DoModal() != IDOK || app.m_bSaveLocationAccepted != 1) {
      app.m_bConverting = 0;
      return;
    }
  }
  app.m_bSubtitleApplyJob = app.m_bOverlayApplyJob = app.m_bSubtitleJob = app.m_bTrimSaveJob = 0;
  app.m_bAudioApplyJob = app.m_bOverlayJob = app.m_bWatermarkApplyJob = 0;

  if (!app.m_pProgressDlg) {
    app.m_pProgressDlg = new ProgressAddFile(nullptr);
    app.m_pProgressDlg->Create(ProgressAddFile::IDD, this);
    app.m_pProgressDlg->m_sldBar.SetRange(0, 100);
  }
  ProgressAddFile* progress = app.m_pProgressDlg;
  progress->ShowBar(true);
  // Adding files leaves its own range (the film strip's frames) and counter:
  // the engine reports per cent.
  progress->m_sldBar.SetRange(0, 100);
  progress->m_sldBar.SetPos(0);
  progress->SetDlgItemText(ProgressAddFile::IDC_COUNTER, L"");
  if (CWnd* counter = progress->GetDlgItem(ProgressAddFile::IDC_COUNTER)) counter->ShowWindow(SW_HIDE);
  progress->SetTitle(L"Saving File");
  if (app.m_bGifJob == 1) {
    progress->ShowBar(false);
    progress->SetTitle(L"Saving Gif");
    app.m_bMergeJob = 0;
  }
  // A merge says so from its first line on.
  const bool merging = !single && listed > 1 && IsDlgButtonChecked(1027) == BST_CHECKED;
  if (merging) progress->SetTitle(L"Merging File");
  progress->ShowWindow(SW_SHOW);

  m_vecJobSettings.clear();
  ClearCommandLines();
  InitJobSettings();
  if (!single) {
    if (IsDlgButtonChecked(1027) == BST_CHECKED) {
      app.m_bMergeJob = 1;
      PrepareMergeJobs();
      if (app.m_bMergeJob == 0) {
        ShowFailure(app.m_strMergeRefusal.IsEmpty()
                        ? CString(L"Merge option not apply on selected file because Video files not identical!")
                        : app.m_strMergeRefusal);
        progress->ShowWindow(SW_HIDE);
        app.m_bConverting = 0;
        return;
      }
    } else {
      app.m_bMergeJob = 0;
    }
  }
  app.m_arrNoMediaInfo.RemoveAll();
  // Each ticked row's status belongs to its own file: rows in the order of
  // the result files, and the row of each job setting.
  std::vector<ConvertBatch::Row> rows;
  std::vector<std::size_t> rowOfJob;
  const int n = single ? 1 : listed;
  progress->ShowBar(!single);
  if (CWnd* cancel = progress->GetDlgItem(1276)) cancel->EnableWindow(!single);
  for (int k = 0; k < n; ++k) {
    const int i = n - 1 - k;
    m_bEditedSource = 0;
    app.m_strCurrentFileName.Empty();
    app.m_bProbeFailed = 0;
    CString source = app.m_bGifJob ? app.m_strPreviewFile
                     : app.m_bMetadataJob ? app.m_strMetaFile
                                          : app.m_arrSourceFiles[i];
    const CString listedSource = single ? source : app.m_arrSourceFiles[i];
    for (int e = 0; e < static_cast<int>(app.m_arrEditedFiles.GetSize()); ++e) {
      app.m_stEditedScratch = app.m_arrEditedFiles[e];
      if (app.m_stEditedScratch.m_strSourcePath == source) {
        source = app.m_stEditedScratch.m_strEditedPath;
        m_bEditedSource = 1;
        break;
      }
    }
    if (!single) {
      app.m_strCurrentFileName = orv::jobs::FileNameOf(listedSource);
      m_strCurrentSource = listedSource;
      bool matched = false;
      if (app.m_bMergeJob == 1 && MatchRowForCurrentFile(0) == 1) {
        source = m_strMatchedSource;
        matched = true;
      } else {
        for (int row = 0; row < FrontEndRowCount() && !matched; ++row) matched = IsRowChecked(row) == 1;
      }
      m_strCurrentSource.Empty();
      if (!matched) continue;
    }
    // A source the probe cannot open makes no output name: it gets no job
    // (a stale name of another file would be overwritten) and is listed.
    m_strJobOutput.Empty();
    SetSourceFile(source);
    if (listed <= 1) app.m_bMergeJob = 0;
    m_strJobSource = source;
    if (app.m_bProbeFailed == 1 || m_strJobOutput.IsEmpty()) {
      app.m_arrNoMediaInfo.Add(single ? source : listedSource);
      rows.push_back({-1, PathFileExistsW(source) ? CString(L"Media information not found")
                                                  : L"Failed: " + orv::jobs::NotFoundText(listedSource)});
    } else {
      PrepareJobSettings();
      AddJob(m_stCurrentJob);
      rowOfJob.push_back(rows.size());
      rows.push_back({-1, CString()});
    }
    if (app.m_bMergeJob == 1) break;
  }
  app.m_bMergePerFile = 0;
  BuildAllCommandLines();
  if (!single && app.m_bMergeJob != 1) {
    for (std::size_t k = 0; k < m_vecBuiltFrom.size(); ++k)
      if (m_vecBuiltFrom[k] < rowOfJob.size()) rows[rowOfJob[m_vecBuiltFrom[k]]].list = static_cast<int>(k);
    // A job that got no engine list had nothing the format can take.
    for (std::size_t j = 0; j < rowOfJob.size() && j < m_vecJobSettings.size(); ++j) {
      ConvertBatch::Row& row = rows[rowOfJob[j]];
      if (row.list < 0)
        row.status = L"No audio stream to convert to " +
                     orv::jobs::ExtensionOf(m_vecJobSettings[j].m_strOutputPath).MakeUpper();
    }
  } else {
    rows.clear();
  }

  // A preview still playing gives way to the batch's engine runs.
  player_stop();
  auto batch = std::make_unique<ConvertBatch>();
  batch->job.owner_window = m_hWnd;
  batch->lists = app.m_vecJobs;
  app.m_vecJobs.clear();
  for (const EngineArgList& list : batch->lists) {
    bool part = list.empty();
    for (int p = 0; p < static_cast<int>(app.m_arrMergeParts.GetSize()) && !part; ++p)
      part = app.m_arrMergeParts[p] == list.back();
    batch->publish.push_back(!part);
  }
  batch->prepass = app.m_vecWatermarkPrepassJobs;
  for (int w = 0; w < static_cast<int>(app.m_arrWatermarkFiles.GetSize()); ++w) {
    const structEdidW& mark = app.m_arrWatermarkFiles[w];
    batch->watermarks.push_back({mark.m_strSourcePath, mark.m_strEditedPath, mark.m_strImagePath});
  }
  for (int e = 0; e < static_cast<int>(app.m_arrFileEffects.GetSize()); ++e)
    batch->effects.emplace_back(app.m_arrFileEffects[e].m_strEditInput, app.m_arrFileEffects[e].m_strSourcePath);
  batch->percentProgress = app.m_bPercentProgress == 1;
  batch->merge = app.m_bMergeJob == 1;
  batch->rows = std::move(rows);
  batch->progress = progress->GetSafeHwnd();
  if (CWnd* counter = progress->GetDlgItem(ProgressAddFile::IDC_COUNTER))
    counter->ShowWindow(batch->percentProgress && !batch->merge && batch->lists.size() > 1 ? SW_SHOW : SW_HIDE);
  batch->owner = m_hWnd;
  app.m_bAbortRequested = 0;
  app.m_bWorkPaused = 0;
  progress->m_pJobMode = &batch->job.mode;

  CWinThread* thread = AfxBeginThread(ConvertThreadProc, batch.get(), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  if (!thread) {
    progress->m_pJobMode = nullptr;
    progress->ShowWindow(SW_HIDE);
    app.m_bConverting = 0;
    return;
  }
  thread->m_bAutoDelete = FALSE;
  batch->thread = thread;
  app.m_pWorkerThread = thread;
  m_pBatch = batch.release();
  thread->ResumeThread();
  app.m_bConverting = 0;
}

LRESULT CBrannochDlg::OnJobProgress(WPARAM, LPARAM lParam) {
  CBrannochApp& app = App();
  if (m_pBatch && app.m_bAbortRequested == 1) m_pBatch->job.mode = 2;
  ProgressAddFile* progress = app.m_pProgressDlg;
  if (!progress || !progress->GetSafeHwnd()) return 0;
  progress->m_sldBar.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  int pos = static_cast<int>(lParam);
  if (app.m_bPercentProgress != 1 && pos > app.m_nDuration) pos = 0;
  // A full bar stays full: the value is kept inside the bar's range.
  pos = std::max(progress->m_sldBar.GetRangeMin(), std::min(pos, progress->m_sldBar.GetRangeMax()));
  progress->m_sldBar.SetPos(pos);
  return 0;
}

LRESULT CBrannochDlg::OnConvertDone(WPARAM, LPARAM lParam) {
  CBrannochApp& app = App();
  std::unique_ptr<ConvertBatch> batch(reinterpret_cast<ConvertBatch*>(lParam));
  if (!batch || batch.get() != m_pBatch) {
    (void)batch.release();
    return 0;
  }
  if (batch->thread) {
    WaitForSingleObject(batch->thread->m_hThread, INFINITE);
    delete batch->thread;
  }
  m_pBatch = nullptr;
  app.m_pWorkerThread = nullptr;
  app.m_bBusy = 0;
  app.m_bAbortRequested = 0;
  app.m_bWorkPaused = 0;
  app.m_arrJobStatus.RemoveAll();
  if (batch->rows.empty()) {
    for (const CString& s : batch->statuses) app.m_arrJobStatus.Add(s);
  } else {
    // One status per result file, in its order; rows past a stop got none.
    app.m_arrNoMediaInfo.RemoveAll();
    for (const ConvertBatch::Row& row : batch->rows) {
      if (row.list >= static_cast<int>(batch->statuses.size())) break;
      app.m_arrJobStatus.Add(row.list < 0 ? row.status : batch->statuses[static_cast<std::size_t>(row.list)]);
    }
  }
  if (app.m_pProgressDlg) {
    app.m_pProgressDlg->m_pJobMode = nullptr;
    if (app.m_pProgressDlg->GetSafeHwnd()) {
      app.m_pProgressDlg->ShowBar(false);
      app.m_pProgressDlg->ShowWindow(SW_HIDE);
    }
  }
  app.m_bGifJob = 0;
  app.m_bPercentProgress = 0;
  if (m_bClosing) return 0;
  ResultDialog results(nullptr);
  results.DoModal();
  return 0;
}

void CBrannochDlg::StopAndJoinWorker() {
  if (!m_pBatch) return;
  CBrannochApp& app = App();
  app.m_bAbortRequested = 1;
  m_pBatch->job.mode = 2;
  app.m_bWorkPaused = 0;
  // The worker may be sending a progress message: serve messages while
  // waiting; its "done" message frees the batch.
  MSG msg;
  while (m_pBatch) {
    while (m_pBatch && ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    if (m_pBatch) Sleep(10);
  }
}

void CBrannochDlg::CleanUpAndQuit() {
  CBrannochApp& app = App();
  m_bClosing = true;
  player_stop();
  StopAndJoinWorker();
  std::vector<std::string> roots;
  const CString install = orv::jobs::InstallFolder();
  if (!install.IsEmpty()) roots.push_back(install.ToUtf8());
  for (int i = 0; i < static_cast<int>(app.m_arrTempFolders.GetSize()); ++i) DeleteFolderTree(app.m_arrTempFolders[i]);
  // Only the program's own working files: never a path outside its folders.
  for (int i = 0; i < static_cast<int>(app.m_arrTempFiles.GetSize()); ++i)
    if (orv::platform::IsInsideProgramFolders(app.m_arrTempFiles[i].ToUtf8(), roots))
      DeleteFileW(app.m_arrTempFiles[i]);
  app.m_vecWatermarkPrepassJobs.clear();
  m_vecJobSettings.clear();
  // The tabs, the pages and the editor, each only when it exists.
  CWnd* windows[] = {app.m_pCropDlg,     app.m_pEffectsDlg, app.m_pTrimDlg, app.m_pWatermarkDlg,
                     app.m_pSubtitleDlg, app.m_pAudioDlg,   app.m_pOverlayDlg, app.m_pGifDlg,
                     app.m_pMetadataDlg, app.m_pEditorDlg};
  for (CWnd* w : windows)
    if (w && w->GetSafeHwnd()) w->DestroyWindow();
  app.m_vecJobs.clear();
  DestroyFileList();
  if (app.m_pProgressDlg) {
    if (app.m_pProgressDlg->GetSafeHwnd()) app.m_pProgressDlg->DestroyWindow();
    delete app.m_pProgressDlg;
    app.m_pProgressDlg = nullptr;
  }
  EndDialog(IDCANCEL);
}
