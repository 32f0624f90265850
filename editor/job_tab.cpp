/*
 * Carries a rendering tab's edit from Apply to its end. BeginRender notes the working file as the
 * one to go back to, BuildEditJob makes the engine list, StartRender hands it to the job runner,
 * and EndRender keeps the output or rolls the edit back. ResetRender undoes a finished edit, and
 * OkRender commits the tab and closes it, now or when the job it started ends. State passes
 * between these steps through the application object and the current file's record, so the order
 * in which flags and paths are set, read and emptied matters throughout.
 */
#include "editor/job_tab.h"

#include <algorithm>
#include <utility>

#include "app/frontend.h"
#include "app/job_outcome.h"
#include "app/preview_view.h"
#include "app/probe.h"
#include "controls/CBitmapSlider.h"
#include "controls/CMyBitmapButton.h"
#include "editor/Watermark.h"
#include "editor/boxes.h"
#include "editor/tab_common.h"
#include "platform/sys/fileapi.h"
#include "player/player.h"

namespace orv::editor {

EngineArgList BuildEditJob(CBrannochApp& app) {
  // A copy, because the build overwrites m_strPreviewFile; it is written back below before
  // anything else can read the output's name as the working file.
  const CString working = app.m_strPreviewFile;
  CBrannochFrontEnd frontEnd;
  frontEnd.ClearCommandLines();
  frontEnd.InitJobSettings();
  app.m_bProbeFailed = 0;
  frontEnd.SetSourceFile(working);
  frontEnd.m_strJobSource = working;
  frontEnd.PrepareJobSettings();
  frontEnd.ListCurrentJob();
  frontEnd.BuildAllCommandLines();
  std::vector<EngineArgList> lists = std::move(app.m_vecJobs);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly and no job of this
  // edit stays queued.
  app.m_vecJobs.clear();
  app.m_strPreviewFile = working;
  // The kind flags choose the form of every later list (a conversion's, a
  // Trim save's): once built, this job's kind must not linger.
  app.m_bSubtitleJob = 0;
  app.m_bAudioApplyJob = 0;
  app.m_bOverlayJob = 0;
  // Only the first list is used, and one with fewer than two elements counts as nothing built.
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
  // KeepRender undoes a finished job when this is 1, so a stop request left from an earlier job
  // must be gone before the new one starts.
  app.m_bAbortRequested = 0;
  return orv::jobs::StartJob(std::move(spec)) != FALSE;
}

CString NotStartedText(const CString& title, std::initializer_list<CString> inputs) {
  // Empty names are skipped as inputs the edit does not use. With inputs "", a present file and a
  // missing one, the text names the third.
  for (const CString& in : inputs)
    if (!in.IsEmpty() && GetFileAttributesW(in.GetString()) == INVALID_FILE_ATTRIBUTES)
      return title + L" failed.\n" + orv::jobs::NotFoundText(in);
  return title + L" failed.\nThe edit could not be set up from these files.";
}

bool KeepRender(CBrannochApp& app, const orv::jobs::JobResult& result) {
  bool keep = result.outcome == orv::jobs::JobOutcome::Done;
  // The job finished, but a stop was asked for meanwhile: its output is deleted, unless it is the
  // source itself, and the working file goes back to the job's input.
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
  // Read after the probe, so that the range follows the new file's length and not that of the file
  // shown before.
  seek.SetRange(0, app.m_nDuration);
  seek.SetPos(0);
}

void UndoRender(CBrannochApp& app, CString& output, const CString& restore) {
  // Stopped before the delete below, since Windows refuses to delete a file that is open without
  // delete sharing.
  player_stop();
  app.m_bTrimSaveJob = app.m_bOverlayApplyJob = app.m_bOverlayJob = 0;
  app.m_bSubtitleApplyJob = app.m_bSubtitleJob = app.m_bWatermarkApplyJob = 0;
  app.m_bRebuildStrip = 0;
  app.m_bPreviewEnded = 0;
  app.m_bPreviewPaused = 1;
  app.m_bPreviewPlaying = 0;
  const CString& source = CurrentRecord(app).m_strSourcePath;
  DeleteOutput(output, source);
  // `output` refers to the caller's field, so emptying it also keeps a later undo from deleting
  // the same path again.
  output.Empty();
  app.m_strPreviewFile = ReadableOr(restore, source);
}

bool ApplyBeforeClosing(CBrannochApp& app, bool pending, const std::function<void()>& apply) {
  if (!pending || !Ask(L"Do you want to save changes before exiting editor?", kCloseEditorTitle, false, true))
    return false;
  // Set before apply() because EndRender reads it when the job ends. Whether a job started is
  // judged by m_bBusy afterwards; if none did, the flag is taken back, or the next ordinary Apply
  // would close the editor.
  app.m_bCloseAfterApply = 1;
  apply();
  const bool started = app.m_bBusy.load() != 0;
  if (!started) app.m_bCloseAfterApply = 0;
  return started;
}

void EndTab(CWnd* tab, int view) {
  App().m_bTabOkPressed = 1;
  // Posted, not sent, so the parent handles it only after the tab's current handler has returned
  // to the message loop.
  if (CWnd* parent = tab->GetParent()) parent->PostMessage(WM_EDITOR_TAB_DONE, static_cast<WPARAM>(view), 0);
}

CString ReadableOr(const CString& restore, const CString& source) {
  if (!restore.IsEmpty()) {
    // Opening the file tests more than existence: a file that another process holds open for
    // writing fails here too, and the source is used instead.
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
  // Runs from the end because a match is removed and appended again: entries A1, B, A2 become B,
  // A2, A1, each match handled once. Going forwards, the loop would meet the appended entries
  // again and never finish.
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

// Copies from the application to the record only, so the application's live values must be final
// when this is called.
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
  // The live gamma is held in tenths: 12 is stored as 1.2.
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
  // The record takes the file name only when an entry for the same source is already stored;
  // otherwise m_strCurrentFile stays as it was.
  if (applyStarted) {
    for (INT_PTR i = 0; i < app.m_arrFileEffects.GetSize(); ++i)
      if (app.m_arrFileEffects[i].m_strSourcePath == r.m_strSourcePath) r.m_strCurrentFile = r.m_strEditInput;
  }
  StoreCurrentRecord(app);
  Watermark::CommitMarkOfFile();
  app.m_bEditsUnchanged = 0;
}

bool FilterTabMessage(CWnd* tab, const MSG* msg) {
  if (SwallowTabKey(msg)) return true;
  CBrannochApp& app = App();
  // A swallowed key returns before this point, so the repaint request stays set for the next
  // message that gets through.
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
  // TRUE tells Windows that the background is done, so it does no erasing of its own.
  return TRUE;
}

void ShowPlayerReport(CBitmapSlider& seek, CWnd& timeLabel, CMyBitmapButton& play, LPARAM what) {
  CBrannochApp& app = App();
  const int position = app.m_nPosition.load();
  // A thumb the user holds stays where it is held.
  if (app.m_bSeekDragging.load() == 0) seek.SetPos(position);
  // Written by the preview thread: read under its lock, never emptied here.
  const CString positionText = PreviewPositionText();
  // A position beyond the duration leaves the label as it stands, while the seek bar above has
  // already been given it.
  if (!app.m_strDurationText.IsEmpty() && position <= app.m_nDuration) {
    // The text names the second the seek bar stands at: a seek by the strip
    // or a still moves the position before the player writes its own text.
    const CString shown = positionText.IsEmpty() ? app.m_strDurationText : orv::probe::TimeText(std::max(position, 0));
    timeLabel.SetWindowText(shown + L"/" + app.m_strDurationText);
    timeLabel.Invalidate();
  }
  // A start's "playing" notice read after a pause was asked (a switch to this
  // tab while the thread was still coming up) is stale: the face stays Play.
  const bool pauseAsked = app.m_bPreviewPlaying.load() == 1;
  // The ended report sets the replay face even when a pause was asked; only the started report is
  // held back by it. A plain position report, 0, changes no face.
  if (what == 7 || (what == 6 && !pauseAsked))
    play.ShowFace(what == 7 ? CMyBitmapButton::kReplay : CMyBitmapButton::kPause);
  if (what == 8) play.ShowFace(CMyBitmapButton::kPlay);  // a still: paused where it stands
}

void RenderTabControls::Style(CBrannochApp& app) {
  playerBar.SetBackgroundColor(0x423838, FALSE);
  playerBar.SetTextColor(0xFFFFFF, FALSE);
  playerBar.SetTextFont(L"Segoe UI", 9, FALSE);
  playerBar.SetBold(TRUE, FALSE);
  time.SetBackgroundColor(0x423838, FALSE);
  time.SetTextColor(0xFFFFFF, FALSE);
  time.SetTextFont(L"Segoe UI", 8, FALSE);
  for (CXColorStatic& line : lines) line.SetBackgroundColor(0x5C5252, FALSE);
  seek.KeepWindowWidth();
  seek.SetChannelBitmaps(242, 243);
  seek.SetThumbBitmaps(222, 222);
  seek.EnableFocusRect(FALSE, FALSE);
  // Takes the duration as it is now, so the working file must have been probed before the controls
  // are styled.
  seek.SetRange(0, app.m_nDuration);
  seek.SetPos(0);
  browse.LoadBitmaps(217, 217, 217, 217);
  for (CIconButton* b : {&apply, &ok}) {
    b->m_crText = 0xFFFFFF;
    b->UpdateCaptionFont();
  }
}

// The caption itself is the state, with no separate flag, so the text compared here must stay the
// same as the one ShowApply writes.
bool RenderTabControls::ApplyShown() {
  CString caption;
  apply.GetWindowText(caption);
  return caption == L"Apply";
}

void RenderTabControls::ShowApply(bool showApply) {
  apply.SetWindowText(showApply ? L"Apply" : L"Reset");
  apply.Invalidate();
}

// Clears the job kind flags, so a tab has to set its own after this call and before BuildEditJob,
// which goes by them.
void BeginRender(CBrannochApp& app, const RenderEdit& edit) {
  AllEffectApplied& r = CurrentRecord(app);
  app.m_bTrimSaveJob = app.m_bOverlayApplyJob = app.m_bOverlayJob = app.m_bWatermarkApplyJob = 0;
  app.m_bSubtitleApplyJob = app.m_bSubtitleJob = app.m_bAudioApplyJob = 0;
  app.m_bRebuildStrip = 0;
  app.m_bStoppedByReset = 0;
  app.*edit.restoreFile = app.m_strPreviewFile;
  // Marked as applied before the job has run; an Apply that starts nothing must therefore call
  // ForgetRender to take it back.
  r.*edit.flag = 1;
  r.*edit.input = app.m_strPreviewFile;
  r.*edit.restore = app.*edit.restoreFile;
}

void ForgetRender(CBrannochApp& app, const RenderEdit& edit) {
  AllEffectApplied& r = CurrentRecord(app);
  r.*edit.flag = 0;
  (r.*edit.input).Empty();
  (r.*edit.restore).Empty();
  (app.*edit.restoreFile).Empty();
}

void EndRender(CWnd* tab, int view, RenderTabControls& c, CMyBitmapButton& play, const RenderEdit& edit,
               const orv::jobs::JobResult& result, const std::function<void()>& undone) {
  CBrannochApp& app = App();
  AllEffectApplied& r = CurrentRecord(app);
  if (KeepRender(app, result)) {
    r.*edit.output = result.output;
    r.m_strCurrentFile = result.output;
    // Only a finished job is undone by "Reset"; while it runs the edit is not there yet.
    c.ShowApply(false);
  } else {
    // Back to the file before Apply.
    (r.*edit.output).Empty();
    // Empties the restore names as well, which is possible here because KeepRender and the
    // runner's result have already settled the working file.
    ForgetRender(app, edit);
    app.*edit.applied = 0;
    c.ShowApply(true);
    r.m_strCurrentFile = app.m_strPreviewFile;
    if (undone) undone();
  }
  ShowWorkingFile(app, c.seek);
  // Cleared as it is used, so that one OK closes the editor once. The record is stored before the
  // mark's entry is renewed, and the preview is not restarted on this path.
  if (app.m_bCloseAfterApply == 1) {
    app.m_bCloseAfterApply = 0;
    StoreCurrentRecord(app);
    // The mark's pre-pass reads the file this job made.
    Watermark::CommitMarkOfFile();
    EndTab(tab, view);
    return;
  }
  RestartTabPreview(play);
}

void ResetRender(CBrannochApp& app, RenderTabControls& c, CMyBitmapButton& play, const RenderEdit& edit) {
  AllEffectApplied& r = CurrentRecord(app);
  c.path.SetWindowText(L"");
  c.ShowApply(true);
  app.m_bEditsUnchanged = 0;
  app.*edit.applied = 0;
  // Has to be read before UndoRender, which clears m_bPreviewEnded.
  if (app.m_bPreviewEnded.load() == 0) app.m_bStoppedByReset = 1;
  app.m_bSubtitleApplyRestart = 0;
  // The next three calls depend on their order: UndoRender needs the restore file and sets the
  // working file, ForgetStoredEdit copies that working file into the stored entries, and only then
  // may ForgetRender empty the restore file.
  UndoRender(app, r.*edit.output, app.*edit.restoreFile);
  ForgetStoredEdit(app, edit.flag);
  ForgetRender(app, edit);
  ShowWorkingFile(app, c.seek);
  RestartTabPreview(play);
}

void OkRender(CWnd* tab, int view, bool pending, const std::function<void()>& apply) {
  CBrannochApp& app = App();
  // OK does nothing while a job runs, since committing now would record a working file that the
  // job's end may replace.
  if (app.m_bBusy.load() != 0) return;
  const bool started = ApplyBeforeClosing(app, pending, apply);
  app.m_bPreviewPlaying = 0;
  app.m_bPreviewEnded = 0;
  CommitRenderingTab(app, started);
  // When a job was started, EndRender closes the tab at its end; closing here too would report the
  // tab as done before the output exists.
  if (!started) EndTab(tab, view);
}

}  // namespace orv::editor
