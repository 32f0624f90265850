#include "editor/job_tab.h"

#include <utility>

#include "app/frontend.h"
#include "controls/CBitmapSlider.h"
#include "controls/CMyBitmapButton.h"
#include "editor/tab_common.h"
#include "platform/sys/fileapi.h"
#include "player/player.h"

namespace orv::editor {

EngineArgList BuildEditJob(CBrannochApp& app) {
  const CString working = app.m_strPreviewFile;
  CBrannochFrontEnd frontEnd;
  frontEnd.ClearCommandLines();
  frontEnd.InitJobSettings();
  app.m_bProbeFailed = 0;
  frontEnd.SetSourceFile(working);
  frontEnd.m_strJobSource = working;
  frontEnd.PrepareJobSettings();
  frontEnd.AddJob(frontEnd.m_stCurrentJob);
  frontEnd.BuildAllCommandLines();
  std::vector<EngineArgList> lists = std::move(app.m_vecJobs);
  app.m_vecJobs.clear();
  app.m_strPreviewFile = working;
  // The kind flags choose the form of every later list (a conversion's, a
  // Trim save's): once built, this job's kind must not linger.
  app.m_bSubtitleJob = 0;
  app.m_bAudioApplyJob = 0;
  app.m_bOverlayJob = 0;
  if (lists.empty() || lists.front().size() < 2) return {};
  return std::move(lists.front());
}

bool StartRender(CWnd* tab, const EngineArgList& list, const CString& output, int mode, const CString& title,
                 std::vector<CString> temporaries, std::function<void(const orv::jobs::JobResult&)> done) {
  CBrannochApp& app = App();
  orv::jobs::JobSpec spec;
  spec.owner = tab->GetSafeHwnd();
  spec.mode = mode;
  spec.input = app.m_strPreviewFile;
  spec.output = output;
  spec.failureText = title;
  spec.steps.push_back({list, output});
  spec.temporaries = std::move(temporaries);
  spec.finished = std::move(done);
  spec.progressTitle = title;
  spec.progressRange = app.m_nDuration;
  app.m_bAbortRequested = 0;
  return orv::jobs::StartJob(std::move(spec)) != FALSE;
}

bool KeepRender(CBrannochApp& app, const orv::jobs::JobResult& result) {
  bool keep = result.outcome == orv::jobs::JobOutcome::Done;
  if (keep && app.m_bAbortRequested == 1) {
    DeleteOutput(result.output, CurrentRecord(app).m_strSourcePath);
    app.m_strPreviewFile = result.input;
    keep = false;
  }
  app.m_bAbortRequested = 0;
  app.m_bPreviewEnded = 0;
  return keep;
}

void ShowWorkingFile(CBrannochApp& app, CBitmapSlider& seek) {
  app.m_strSelectInput = app.m_strPreviewFile;
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewPaused = 1;
  CBrannochFrontEnd probe;
  probe.ProbeFileInfo(app.m_strPreviewFile);
  seek.SetRange(0, app.m_nDuration);
  seek.SetPos(0);
}

void UndoRender(CBrannochApp& app, CString& output, const CString& restore) {
  player_stop();
  app.m_bTrimSaveJob = app.m_bOverlayApplyJob = app.m_bOverlayJob = 0;
  app.m_bSubtitleApplyJob = app.m_bSubtitleJob = app.m_bWatermarkApplyJob = 0;
  app.m_bRebuildStrip = 0;
  app.m_bPreviewEnded = 0;
  app.m_bPreviewPaused = 1;
  app.m_bPreviewPlaying = 0;
  const CString& source = CurrentRecord(app).m_strSourcePath;
  DeleteOutput(output, source);
  output.Empty();
  app.m_strPreviewFile = ReadableOr(restore, source);
}

bool ApplyBeforeClosing(CBrannochApp& app, bool pending, const std::function<void()>& apply) {
  if (!pending || AfxMessageBox(L"Do you want to save changes before exiting editor?", MB_YESNO) != IDYES)
    return false;
  app.m_bCloseAfterApply = 1;
  apply();
  const bool started = app.m_bBusy.load() != 0;
  if (!started) app.m_bCloseAfterApply = 0;
  return started;
}

void EndTab(CWnd* tab, int view) {
  App().m_bTabOkPressed = 1;
  if (CWnd* parent = tab->GetParent()) parent->PostMessage(WM_EDITOR_TAB_DONE, static_cast<WPARAM>(view), 0);
}

CString ReadableOr(const CString& restore, const CString& source) {
  if (!restore.IsEmpty()) {
    HANDLE h = CreateFileW(restore.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return restore;
    }
  }
  return source;
}

void DeleteOutput(const CString& output, const CString& source) {
  if (!output.IsEmpty() && output != source) DeleteFileW(output.GetString());
}

void ForgetStoredEdit(CBrannochApp& app, int AllEffectApplied::*flag) {
  AllEffectApplied& record = CurrentRecord(app);
  if (app.m_arrFileEffects.GetSize() == 0) {
    record.m_strCurrentFile.Empty();
    return;
  }
  for (INT_PTR i = app.m_arrFileEffects.GetSize() - 1; i >= 0; --i) {
    if (app.m_arrFileEffects[i].m_strSourcePath != record.m_strSourcePath) continue;
    app.m_stEffectsScratch = app.m_arrFileEffects[i];
    app.m_arrFileEffects.RemoveAt(i);
    app.m_stEffectsScratch.*flag = 0;
    app.m_stEffectsScratch.m_strCurrentFile = app.m_strPreviewFile;
    app.m_arrFileEffects.Add(app.m_stEffectsScratch);
    record.m_strCurrentFile = app.m_strPreviewFile;
  }
}

void CommitRenderingTab(CBrannochApp& app, bool applyStarted) {
  AllEffectApplied& r = CurrentRecord(app);
  r.m_strEditInput = app.m_strPreviewFile;
  r.m_strFontFace = app.m_strMarkFont;
  r.m_strFontSize = app.m_strMarkFontSize;
  r.m_strFontColour = app.m_strMarkColour;
  r.m_nTextRed = app.m_clrWatermarkTextLive[0];
  r.m_nTextGreen = app.m_clrWatermarkTextLive[1];
  r.m_nTextBlue = app.m_clrWatermarkTextLive[2];
  r.m_nMarkLeft = app.m_rcWatermark.left;
  r.m_nMarkTop = app.m_rcWatermark.top;
  r.m_nMarkRight = app.m_rcWatermark.right;
  r.m_nMarkBottom = app.m_rcWatermark.bottom;
  r.m_nCropLeft = app.m_rcCrop.left;
  r.m_nCropTop = app.m_rcCrop.top;
  r.m_nCropRight = app.m_rcCrop.right;
  r.m_nCropBottom = app.m_rcCrop.bottom;
  r.m_bRotateCw = app.m_bRotateCw;
  r.m_bRotateCcw = app.m_bRotateAcw;
  r.m_nRotateCwAngle = app.m_nRotateCwAngle;
  r.m_nRotateCcwAngle = app.m_nRotateAcwAngle;
  r.m_bFlipH = app.m_bFlipHorizontal;
  r.m_bFlipV = app.m_bFlipVertical;
  r.m_dGamma = app.m_nGamma / 10.0;
  r.m_dSaturationSet = app.m_bSaturationOn;
  r.m_bGray = app.m_bEffectGray;
  r.m_bSepia = app.m_bEffectSepia;
  r.m_bNegate = app.m_bEffectNegative;
  r.m_bVignette = app.m_bEffectVignette;
  r.m_bSwapRB = app.m_bEffectSwapRB;
  r.m_bMirror = app.m_bEffectMirror;
  r.m_bEdges = app.m_bEffectLaplacian;
  r.m_bBlur = app.m_bEffectBlur;
  r.m_bTextMark = app.m_bWatermarkApplied;
  r.m_bCrop = app.m_bCropApplied;
  r.m_bColourAdjust = app.m_bEffectsApplied;
  if (applyStarted) {
    for (INT_PTR i = 0; i < app.m_arrFileEffects.GetSize(); ++i)
      if (app.m_arrFileEffects[i].m_strSourcePath == r.m_strSourcePath) r.m_strCurrentFile = r.m_strEditInput;
  }
  StoreCurrentRecord(app);
  app.m_bEditsUnchanged = 0;
}

bool FilterTabMessage(CWnd* tab, const MSG* msg) {
  if (SwallowTabKey(msg)) return true;
  CBrannochApp& app = App();
  if (app.m_bTabNeedsRepaint == 1) {
    tab->Invalidate();
    app.m_bTabNeedsRepaint = 0;
  }
  return false;
}

BOOL EraseTab(CWnd* tab, CDC* dc, CBrush& brush) {
  CRect r;
  tab->GetClientRect(&r);
  dc->FillRect(&r, &brush);
  return TRUE;
}

void ShowPlayerReport(CBitmapSlider& seek, CWnd& timeLabel, CMyBitmapButton& play, LPARAM what) {
  CBrannochApp& app = App();
  const int position = app.m_nPosition.load();
  seek.SetPos(position);
  if (!app.m_strDurationText.IsEmpty() && position <= app.m_nDuration) {
    const CString& shown = app.m_strPositionText.IsEmpty() ? app.m_strDurationText : app.m_strPositionText;
    timeLabel.SetWindowText(shown + L"/" + app.m_strDurationText);
  }
  if (what == 7 || what == 6) {
    play.LoadBitmaps(what == 7 ? 234 : 207);
    play.Invalidate();
  }
  app.m_strPositionText.Empty();
}

}  // namespace orv::editor
