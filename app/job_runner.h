// The one road for the editor's, the GIF maker's and the metadata editor's
// engine jobs. The starter (GUI thread) sets busy, stops the preview and
// starts a worker that runs its own copy of the steps; the worker posts one
// WM_JOB_FINISHED to the owner, whose handler calls FinishJob: the output is
// adopted or the job undone, a failure shown, the window's work run, and busy
// cleared last.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/BrannochApp.h"
#include "engine/ffmpeg.h"

inline constexpr UINT WM_JOB_FINISHED = WM_USER + 140;  // wParam: the job's number

namespace orv::jobs {

enum class JobOutcome { Done, Stopped, Failed };

// Done, Stopped (only when the user asked for the stop: StopJob) or Failed;
// a non-zero result of the engine, its abort code among them, is a failure.
struct JobResult {
  JobOutcome outcome = JobOutcome::Failed;
  int code = -1;   // the engine's result of the last step run
  // A failure's cause in the user's words: the program's own check (a source
  // that is gone, a folder that cannot be written, a full disk) or the
  // failing run's own error line. "" for Done and Stopped.
  CString cause;
  // Done on less than a source promised (its data ended early or was
  // damaged): what the user is told; "" otherwise.
  CString warning;
  bool missingCodec = false;  // the failure is an encoder or decoder that is not there
  CString input;   // what the job started from (the working file after an undo)
  CString output;  // the job's output (deleted after an undo); a published one
                   // under the name it was given
};

struct JobStep {
  EngineArgList args;  // element 0 is the engine's placeholder
  CString output;      // the file the step writes; deleted when the job is undone
  int seconds = 0;     // the step's share of the progress bar (its output's length)
  // The output is the user's file: the step writes a temporary file beside
  // it (its last element), named `output` only once the whole job is done.
  // A stop or failure deletes the temporary file and never `output`.
  bool publish = false;
};

struct JobSpec {
  HWND owner = nullptr;  // gets WM_JOB_PROGRESS and WM_JOB_FINISHED
  std::vector<JobStep> steps;
  CString input;         // the working file the job starts from
  CString output;        // the job's result: must exist and hold media for Done
  CString failureText;   // "<failureText> failed." and the cause after a failure, "<failureText> done."
                         // and the warning after a short read; empty: no box
  int mode = TRANSCODE_MODE_CONVERT;
  bool adopt = true;     // Done makes output the working file (m_strPreviewFile)
  std::vector<CString> temporaries;  // deleted on every outcome
  // Window work, on the GUI thread, before busy is cleared.
  std::function<void(const JobResult&)> finished;
  // After a Done and `finished`: a further job run at once with busy kept
  // set (its steps may depend on this job's output); none when it has no steps.
  std::function<JobSpec(const JobResult&)> then;
  // The progress window shown while the job runs (none when empty). Its bar
  // spans the steps' seconds (or progressRange when they give none).
  CString progressTitle;
  int progressRange = 0;
  bool cancellable = true;  // the window's stop question is offered
  // Each finished step moves the bar by its share (for modes without
  // progress messages).
  bool stepProgress = false;
};

// FALSE (nothing started) while busy or without steps or owner.
BOOL StartJob(JobSpec spec);
// The owner's WM_JOB_FINISHED handler calls it with the message's wParam; a
// number that is not the running job's is ignored. TRUE when it finished one.
BOOL FinishJob(WPARAM number);
// Ask the running job to stop (mode 2) or pause (1) and go on (the job's mode).
// A stop asked at any point of a run ends it as Stopped and runs no further
// step nor `then`; going on after it does not undo it.
void StopJob();
void PauseJob(bool pause);
// The running job's engine block (progress figures); null when none runs.
const TranscodeJob* RunningJob();
// The owner's WM_JOB_PROGRESS handler: a confirmed stop request
// (m_bAbortRequested) stops the job; the bar goes to the running step's
// share plus lParam seconds, kept inside the bar.
void ReportProgress(LPARAM seconds);

// The progress window of the runner's jobs, made by the user interface
// (SetProgressWindowMaker); the runner destroys it when the job ends.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  virtual void SetPos(int pos) = 0;
};
using ProgressWindowMaker =
    std::function<std::unique_ptr<ProgressWindow>(HWND owner, const CString& title, int range, bool cancellable)>;
void SetProgressWindowMaker(ProgressWindowMaker maker);

// The box that tells a job's failure, made by the user interface; a plain
// error box when none is set.
void SetFailureBox(std::function<void(const CString& text)> box);
// The box that tells a job of those (a failureText) done on less than its
// source promised: "<failureText> done." and the warning; a plain warning box
// when none is set.
void SetWarningBox(std::function<void(const CString& text)> box);

// A fresh name in the program's per-user Videos working folder: stem, a
// counter unique to this run of the program, '.', extension. Never the name
// of an existing file. Empty when the folder cannot be made.
CString NextWorkingName(const CString& stem, const CString& extension);

// Stops a playing preview and waits for it (at most kPreviewStopWaitMs),
// serving sent messages meanwhile: the player may be sending to this thread.
void StopPreviewAndWait();

// How long StartJob waits for a running preview to stop.
inline constexpr DWORD kPreviewStopWaitMs = 3000;

}  // namespace orv::jobs
