#include "app/job_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "app/job_outcome.h"
#include "app/jobs_common.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysfolders.h"
#include "player/player.h"

namespace orv::jobs {

namespace {

struct Run {
  JobSpec spec;
  WPARAM number = 0;
  TranscodeJob block;
  std::vector<std::vector<std::string>> argv;  // the worker's own copy
  std::thread worker;
  std::atomic<int32_t> outcome{static_cast<int32_t>(JobOutcome::Failed)};
  std::atomic<int32_t> code{-1};
  std::atomic<int32_t> posted{0};
  std::atomic<int32_t> step{0};  // the step running (steps done)
  // Written by the worker, read once it was joined.
  CString cause;
  CString warning;
  bool missingCodec = false;
  std::unique_ptr<ProgressWindow> progress;  // GUI thread only
  std::vector<CString> temporary;  // per step: where a published step writes ("" when it does not)
  std::vector<EngineArgList> stepArgs;  // per step: the arguments run (the checks read them)
  CString checked;                 // the file Done is decided on: the output or its temporary file
};

std::unique_ptr<Run> g_run;  // GUI thread only
WPARAM g_lastNumber = 0;
ProgressWindowMaker g_progressMaker;
std::function<void(const CString&)> g_failureBox;
std::function<void(const CString&)> g_warningBox;

// The bar's place at the start of step k, and the bar's length.
int StepBase(const JobSpec& spec, std::size_t k) {
  int base = 0;
  for (std::size_t i = 0; i < k && i < spec.steps.size(); ++i) base += std::max(spec.steps[i].seconds, 0);
  return base;
}

int BarRange(const JobSpec& spec) {
  const int steps = StepBase(spec, spec.steps.size());
  return steps > 0 ? steps : std::max(spec.progressRange, 0);
}

bool HoldsMedia(const CString& path) {
  if (path.IsEmpty()) return false;
  const StreamKinds kinds = ProbeStreamKinds(path);
  return kinds.opened && (kinds.video || kinds.audio);
}

CString FolderOfOutput(const CString& path) {
  const int slash = path.ReverseFind(L'/');
  return slash > 0 ? path.Left(slash) : path;
}

bool Exists(const CString& path) {
  return !path.IsEmpty() && GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES;
}

void RunSteps(Run* run) {
  int code = 0;
  bool stopped = false;
  for (std::size_t k = 0; k < run->argv.size(); ++k) {
    std::vector<std::string>& args = run->argv[k];
    if (run->block.mode.load() == TRANSCODE_MODE_CANCEL) {
      stopped = true;
      break;
    }
    run->step.store(static_cast<int32_t>(k));
    const CString own = CheckBeforeRun(run->stepArgs[k]);
    if (!own.IsEmpty()) {
      code = -1;
      run->cause = own;
      break;
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    code = ffmpeg_main(&run->block, static_cast<int>(args.size()), argv.data());
    // Only a stop the user asked for is a stop: a run stopped before its
    // first frame may end as a failure, one stopped later as a success.
    if (run->block.mode.load() == TRANSCODE_MODE_CANCEL) {
      stopped = true;
      break;
    }
    if (code != 0) {
      run->cause = FailureCause(run->stepArgs[k], run->block.report, code);
      run->missingCodec = MissingCodec(run->block.report);
      break;
    }
    if (run->warning.IsEmpty()) run->warning = ShortReadWarning(run->block.report);
    if (run->spec.stepProgress) {
      run->step.store(static_cast<int32_t>(k + 1));
      PostMessage(run->spec.owner, WM_JOB_PROGRESS, 0, 0);
    }
  }
  JobOutcome outcome = JobOutcome::Failed;
  if (stopped) {
    outcome = JobOutcome::Stopped;
    code = TRANSCODE_ABORT;
  } else if (code == 0 && HoldsMedia(run->checked)) {
    outcome = JobOutcome::Done;
  } else if (code == 0) {
    run->cause = L"The conversion wrote no playable file.";
  }
  run->code.store(code);
  run->outcome.store(static_cast<int32_t>(outcome));
  run->posted.store(PostMessage(run->spec.owner, WM_JOB_FINISHED, run->number, 0) ? 1 : 0);
}

void DeleteIfNotInput(const CString& path, const CString& input) {
  if (!path.IsEmpty() && path != input && Exists(path)) DeleteFileW(path.GetString());
}

bool Published(const JobSpec& spec, const CString& path) {
  for (const JobStep& step : spec.steps)
    if (step.publish && step.output == path) return true;
  return false;
}

// A job that did not finish: its own outputs go, never a user's file it
// was to publish (that name was not written yet).
void UndoOutputs(const Run& run) {
  const JobSpec& spec = run.spec;
  for (std::size_t k = 0; k < spec.steps.size(); ++k) {
    if (spec.steps[k].publish) {
      if (!run.temporary[k].IsEmpty() && Exists(run.temporary[k])) DeleteFileW(run.temporary[k].GetString());
    } else {
      DeleteIfNotInput(spec.steps[k].output, spec.input);
    }
  }
  if (!Published(spec, spec.output)) DeleteIfNotInput(spec.output, spec.input);
}

// A finished job's temporary files take their final names (the next free
// one when a file came meanwhile). Returns the name the job's output got.
CString PublishOutputs(Run& run) {
  CString output = run.spec.output;
  for (std::size_t k = 0; k < run.spec.steps.size(); ++k) {
    const JobStep& step = run.spec.steps[k];
    if (!step.publish || run.temporary[k].IsEmpty()) continue;
    const CString given = PublishOutput(run.temporary[k], step.output);
    if (step.output == run.spec.output) output = given;
  }
  return output;
}

// A worker whose owner was gone when it posted: nobody will finish it.
void ReapOrphan() {
  if (!g_run || !g_run->worker.joinable()) return;
  if (IsWindow(g_run->spec.owner)) return;
  g_run->worker.join();
  const JobSpec& spec = g_run->spec;
  if (static_cast<JobOutcome>(g_run->outcome.load()) != JobOutcome::Done) {
    UndoOutputs(*g_run);
  } else {
    PublishOutputs(*g_run);
  }
  for (const CString& t : spec.temporaries) DeleteIfNotInput(t, spec.input);
  g_run.reset();
  App().m_bAbortRequested = 0;
  App().m_bBusy.store(0);
}

// Busy is set and the preview stopped: the worker starts.
void StartRun(JobSpec spec) {
  App().m_bAbortRequested = 0;  // a stop answered for an earlier job is no request for this one
  auto run = std::make_unique<Run>();
  run->number = ++g_lastNumber;
  run->block.owner_window = spec.owner;
  run->block.mode.store(spec.mode);
  run->checked = spec.output;
  for (const JobStep& step : spec.steps) {
    EngineArgList stepArgs = step.args;
    CString temporary;
    if (step.publish && !step.output.IsEmpty() && !stepArgs.empty() && stepArgs.back() == step.output) {
      temporary = TemporaryOutputName(step.output);
      stepArgs.back() = temporary;
      if (step.output == spec.output) run->checked = temporary;
    }
    run->temporary.push_back(temporary);
    run->stepArgs.push_back(stepArgs);
    std::vector<std::string> args;
    for (const CString& a : stepArgs) args.push_back(a.ToUtf8());
    if (args.empty()) args.emplace_back("1.exe");
    run->argv.push_back(std::move(args));
  }
  run->spec = std::move(spec);
  if (g_progressMaker && !run->spec.progressTitle.IsEmpty())
    run->progress = g_progressMaker(run->spec.owner, run->spec.progressTitle, BarRange(run->spec), run->spec.cancellable);
  Run* raw = run.get();
  g_run = std::move(run);
  g_run->worker = std::thread(RunSteps, raw);
}

}  // namespace

BOOL StartJob(JobSpec spec) {
  CBrannochApp& app = App();
  ReapOrphan();
  if (g_run || app.m_bBusy.load() != 0 || spec.steps.empty() || !IsWindow(spec.owner)) return FALSE;
  app.m_bBusy.store(1);
  StopPreviewAndWait();
  StartRun(std::move(spec));
  return TRUE;
}

BOOL FinishJob(WPARAM number) {
  if (!g_run || g_run->number != number) return FALSE;
  std::unique_ptr<Run> run = std::move(g_run);
  run->worker.join();
  run->progress.reset();  // the window goes first, before any other window work
  CBrannochApp& app = App();
  const JobSpec& spec = run->spec;

  JobResult result;
  result.outcome = static_cast<JobOutcome>(run->outcome.load());
  result.code = run->code.load();
  // A stop asked after the last step ended still undoes the job and keeps
  // a following one from starting.
  if (result.outcome == JobOutcome::Done && run->block.mode.load() == TRANSCODE_MODE_CANCEL)
    result.outcome = JobOutcome::Stopped;
  result.input = spec.input;
  result.output = spec.output;
  if (result.outcome == JobOutcome::Failed) {
    result.cause = run->cause;
    result.missingCodec = run->missingCodec;
  }
  if (result.outcome == JobOutcome::Done) {
    result.output = PublishOutputs(*run);
    if (result.output.IsEmpty()) {
      result.outcome = JobOutcome::Failed;
      result.output = spec.output;
      result.cause = L"The finished file could not be given its name in " + FolderOfOutput(spec.output) + L".";
    } else {
      result.warning = run->warning;
    }
  }
  if (result.outcome == JobOutcome::Done) {
    if (spec.adopt) app.m_strPreviewFile = result.output;
  } else {
    // Undo: the job's own outputs go, its own input is the working file again.
    UndoOutputs(*run);
    if (spec.adopt) app.m_strPreviewFile = spec.input;
  }
  for (const CString& t : spec.temporaries) DeleteIfNotInput(t, spec.input);
  if (result.outcome == JobOutcome::Failed && !spec.failureText.IsEmpty()) {
    const CString text = spec.failureText + L" failed.\n" + result.cause;
    if (g_failureBox)
      g_failureBox(text);
    else
      AfxMessageBox(text.GetString(), MB_OK | MB_ICONERROR);
  }
  // A job whose failure would be told is told when it kept less than its
  // source promised, too: its result is shorter or patched.
  if (result.outcome == JobOutcome::Done && !result.warning.IsEmpty() && !spec.failureText.IsEmpty()) {
    const CString text = spec.failureText + L" done." + WarningLine(result.warning);
    if (g_warningBox)
      g_warningBox(text);
    else
      AfxMessageBox(text.GetString(), MB_OK | MB_ICONWARNING);
  }
  if (spec.finished) spec.finished(result);
  app.m_bAbortRequested = 0;
  if (result.outcome == JobOutcome::Done && spec.then) {
    JobSpec next = spec.then(result);
    if (!next.steps.empty() && IsWindow(next.owner)) {
      StartRun(std::move(next));  // busy stays set
      return TRUE;
    }
  }
  app.m_bBusy.store(0);
  return TRUE;
}

void StopJob() {
  if (g_run) g_run->block.mode.store(TRANSCODE_MODE_CANCEL);
}

void PauseJob(bool pause) {
  if (!g_run) return;
  // A stop is final: going on after the stop question never undoes it.
  const int32_t want = pause ? TRANSCODE_MODE_PAUSE : g_run->spec.mode;
  int32_t now = g_run->block.mode.load();
  while (now != TRANSCODE_MODE_CANCEL && !g_run->block.mode.compare_exchange_weak(now, want)) {
  }
}

void StopPreviewAndWait() {
  if (!player_is_live()) return;
  player_stop();
  // Real time (the window tests' virtual clock must not stretch the bound);
  // sent messages are served meanwhile: the player may be sending to this thread.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPreviewStopWaitMs);
  while (player_is_live() && std::chrono::steady_clock::now() < until)
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
}

const TranscodeJob* RunningJob() { return g_run ? &g_run->block : nullptr; }

void ReportProgress(LPARAM seconds) {
  if (!g_run) return;
  if (App().m_bAbortRequested == 1) StopJob();
  if (!g_run->progress) return;
  const JobSpec& spec = g_run->spec;
  const std::size_t k = static_cast<std::size_t>(std::max(g_run->step.load(), 0));
  const int share = k < spec.steps.size() ? std::max(spec.steps[k].seconds, 0) : 0;
  // Elapsed seconds past the step's length (or a stray value) never run the bar back or over.
  const long long within = share > 0 ? std::clamp<long long>(seconds, 0, share) : std::max<long long>(seconds, 0);
  const int pos = static_cast<int>(std::clamp<long long>(StepBase(spec, k) + within, 0, BarRange(spec)));
  g_run->progress->SetPos(pos);
}

void SetProgressWindowMaker(ProgressWindowMaker maker) { g_progressMaker = std::move(maker); }

void SetFailureBox(std::function<void(const CString&)> box) { g_failureBox = std::move(box); }

void SetWarningBox(std::function<void(const CString&)> box) { g_warningBox = std::move(box); }

CString NextWorkingName(const CString& stem, const CString& extension) {
  static std::atomic<int> counter{0};
  const CString folder = WorkingFolder(CSIDL_COMMON_VIDEO);
  if (folder.IsEmpty()) return CString();
  for (;;) {
    CString name;
    name.Format(L"%s%d.%s", stem, ++counter, extension);
    const CString path = JoinPath(folder, name);
    if (!Exists(path)) return path;
  }
}

}  // namespace orv::jobs
