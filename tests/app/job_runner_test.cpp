// The one job runner on real engine runs: what each engine result leaves
// (working file, outputs, message box, busy flag), the stop road, the
// refusal while busy, and the working names.
#include "app/job_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "platform/sys/fileapi.h"
#include "tests/app/jobs_test_support.h"

namespace {

using jobs_test::N;
using jobs_test::W;
using orv::jobs::JobOutcome;
using orv::jobs::JobResult;

bool Exists(const CString& path) { return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES; }

class JobRunnerTest : public jobs_test::JobsTest {
 protected:
  void SetUp() override {
    JobsTest::SetUp();
    owner_ = jobs_test::MakeJobOwner();
    orv::platform::ClearMessageBoxLog();
  }
  void TearDown() override { DestroyWindow(owner_); }

  bool WaitFinished() {
    return jobs_test::ServeUntil([this] { return finished_; });
  }

  orv::jobs::JobSpec Spec(const CString& input, const EngineArgList& args, const CString& writes,
                          const CString& output) {
    orv::jobs::JobSpec spec;
    spec.owner = owner_;
    spec.input = input;
    spec.output = output;
    spec.failureText = L"Trim";
    spec.mode = TRANSCODE_MODE_TRIM;
    spec.steps.push_back({args, writes});
    spec.finished = [this](const JobResult& r) {
      result_ = r;
      busyDuringWork_ = App().m_bBusy.load();
      finished_ = true;
    };
    return spec;
  }

  static EngineArgList Cut(const CString& in, const CString& out, bool realTime = false) {
    EngineArgList args{L"1.exe", L"-y"};
    if (realTime) args.push_back(L"-re");
    args.push_back(L"-i");
    args.push_back(in);
    for (const wchar_t* a : {L"-t", L"1", L"-c:v", L"mpeg4", L"-c:a", L"aac"}) args.push_back(a);
    args.push_back(out);
    return args;
  }

  HWND owner_ = nullptr;
  bool finished_ = false;
  JobResult result_;
  int busyDuringWork_ = -1;
};

// Every outcome with its cause: only a stop the user asked for is a stop; the
// engine's abort code of a run nobody stopped is a failure with the run's own
// error line.
TEST_F(JobRunnerTest, OutcomeTable) {
  const CString source = W(Clip("src.mp4", 2.0));
  const struct {
    const char* name;
    bool missingInput;  // the program's own check
    bool otherOutput;   // result 0, but the expected file never made
    bool stop;          // result 100, asked for
    bool swf;           // result 100 of a failing muxer, nobody asked
    JobOutcome outcome;
    const wchar_t* cause;  // a part of the box's and the result's cause
  } rows[] = {
      {"done", false, false, false, false, JobOutcome::Done, nullptr},
      {"no file", false, true, false, false, JobOutcome::Failed, L"The conversion wrote no playable file."},
      {"stopped", false, false, true, false, JobOutcome::Stopped, nullptr},
      {"failed", true, false, false, false, JobOutcome::Failed,
       L"absent.mp4 was not found. It may have been moved or deleted."},
      {"abort not asked", false, false, false, true, JobOutcome::Failed, L"sample rate"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    finished_ = false;
    orv::platform::ClearMessageBoxLog();
    const CString input = r.missingInput ? W(Media("absent.mp4")) : source;
    const CString ext = r.swf ? L"swf" : L"mp4";
    const CString out = orv::jobs::NextWorkingName(L"tr", ext);
    const CString writes = r.otherOutput ? orv::jobs::NextWorkingName(L"other", L"mp4") : out;
    EngineArgList args = Cut(input, writes, r.stop);
    if (r.swf) {
      args = {L"1.exe", L"-y", L"-i", input, L"-c:v", L"flv1", L"-c:a", L"libmp3lame", L"-ar", L"48000", writes};
    }
    App().m_strPreviewFile = L"before";
    ASSERT_TRUE(orv::jobs::StartJob(Spec(input, args, writes, out)));
    EXPECT_EQ(App().m_bBusy.load(), 1);  // set by the starter, before the worker runs
    if (r.stop) orv::jobs::StopJob();
    ASSERT_TRUE(WaitFinished());

    EXPECT_EQ(result_.outcome, r.outcome);
    EXPECT_EQ(busyDuringWork_, 1);  // the window work runs before busy is cleared
    EXPECT_EQ(App().m_bBusy.load(), 0);
    EXPECT_EQ(orv::jobs::RunningJob(), nullptr);
    if (r.outcome == JobOutcome::Done) {
      EXPECT_EQ(result_.code, 0);
      EXPECT_EQ(App().m_strPreviewFile, out);
      EXPECT_TRUE(Exists(out));
    } else {
      EXPECT_EQ(App().m_strPreviewFile, input);  // the job's own input, not the first source
      EXPECT_FALSE(Exists(out));
      EXPECT_FALSE(Exists(writes));
    }
    if (r.stop) {
      EXPECT_EQ(result_.code, TRANSCODE_ABORT);
    }
    const auto boxes = orv::platform::MessageBoxLog();
    if (r.cause) {
      EXPECT_NE(result_.cause.Find(r.cause), -1) << result_.cause.ToUtf8();
      EXPECT_FALSE(result_.missingCodec);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, (L"Trim failed.\n" + result_.cause).Str());
    } else {
      EXPECT_TRUE(result_.cause.IsEmpty());
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_TRUE(Exists(source));
  }
}

// A job that takes only the pictures of a whole source whose own sound runs
// on after them (a new sound, an overlay) read all it needed: no "the source
// ends at" warning. A source cut short still gets it on the same road.
TEST_F(JobRunnerTest, ASourceWhoseUnusedSoundOutlastsItsPicturesIsNotShort) {
  const CString pictures = W(Clip("pictures.mp4", 2.0, [](auto& s) { s.audio = false; }));
  const CString sound = W(Clip("sound.m4a", 4.0, [](auto& s) { s.video = false; }));
  const CString newSound = W(Clip("new.m4a", 6.0, [](auto& s) {
    s.video = false;
    s.tone_hz = 1000;
  }));
  const CString whole = W(Media("longer_sound.mp4"));
  ASSERT_EQ(Run({L"1.exe", L"-y", L"-i", pictures, L"-i", sound, L"-map", L"0:v", L"-map", L"1:a", L"-c", L"copy",
                 whole}),
                0);
  const CString cut = W(Clip("cut.mkv", 12.0));
  std::filesystem::resize_file(N(cut), std::filesystem::file_size(N(cut)) * 2 / 5);
  const struct {
    const char* name;
    CString source;
    const wchar_t* warning;  // the start of the warning; null: none
  } rows[] = {
      {"whole, its sound longer", whole, nullptr},
      {"cut at 40 %", cut, L"the source ends at 0:0"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    finished_ = false;
    const CString out = orv::jobs::NextWorkingName(L"au", L"mp4");
    const EngineArgList args{L"1.exe", L"-y", L"-i", r.source, L"-i", newSound, L"-map", L"0:v:0", L"-map", L"1:a:0",
                             L"-c:v", L"mpeg4", L"-c:a", L"aac", L"-shortest", out};
    ASSERT_TRUE(orv::jobs::StartJob(Spec(r.source, args, out, out)));
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(result_.outcome, JobOutcome::Done);
    if (r.warning)
      EXPECT_EQ(result_.warning.Find(r.warning), 0) << result_.warning.ToUtf8();
    else
      EXPECT_TRUE(result_.warning.IsEmpty()) << result_.warning.ToUtf8();
  }
}

// A stop ends the job as Stopped wherever it lands: while the engine is held
// before its first frame (it then fails with nothing written), with the
// job going on after it, or after the last step ended but before the owner
// finished the job.
TEST_F(JobRunnerTest, AStopIsAStopWhereverItLands) {
  const CString source = W(Clip("src.mp4", 2.0));
  {
    SCOPED_TRACE("before the first frame");
    finished_ = false;
    // A GIF of the first second, as the GIF maker makes it.
    const CString out = orv::jobs::NextWorkingName(L"gif", L"gif");
    const CString later = orv::jobs::NextWorkingName(L"later", L"mp4");
    const EngineArgList gif{L"1.exe", L"-v", L"warning", L"-ss", L"0", L"-t", L"1", L"-i", source,
                            L"-vf", L"scale=160:-1:sws_dither=ed", L"-loop", L"0", L"-y", out};
    orv::jobs::JobSpec spec = Spec(source, gif, out, later);
    spec.steps.push_back({Cut(out, later), later});
    // The stop question holds the engine at its first poll; stopped there,
    // the GIF muxer fails on a file with no frame.
    spec.mode = TRANSCODE_MODE_PAUSE;
    ASSERT_TRUE(orv::jobs::StartJob(std::move(spec)));
    // The engine has opened its output: the step runs, no frame is written.
    ASSERT_TRUE(jobs_test::ServeUntil([&] { return Exists(out); }));
    orv::jobs::StopJob();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(result_.outcome, JobOutcome::Stopped);
    EXPECT_EQ(result_.code, TRANSCODE_ABORT);
    EXPECT_FALSE(Exists(out));
    EXPECT_FALSE(Exists(later));
    EXPECT_TRUE(orv::platform::MessageBoxLog().empty());
  }
  {
    SCOPED_TRACE("going on after the stop");
    finished_ = false;
    const CString out = orv::jobs::NextWorkingName(L"tr", L"mp4");
    ASSERT_TRUE(orv::jobs::StartJob(Spec(source, Cut(source, out, true), out, out)));
    orv::jobs::PauseJob(true);
    orv::jobs::StopJob();
    orv::jobs::PauseJob(false);  // the question closes after its Yes
    EXPECT_EQ(orv::jobs::RunningJob()->mode.load(), TRANSCODE_MODE_CANCEL);
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(result_.outcome, JobOutcome::Stopped);
    EXPECT_FALSE(Exists(out));
  }
  {
    SCOPED_TRACE("after the last step");
    finished_ = false;
    const CString out = orv::jobs::NextWorkingName(L"tr", L"mp4");
    const CString next = orv::jobs::NextWorkingName(L"next", L"mp4");
    bool thenAsked = false;
    orv::jobs::JobSpec spec = Spec(source, Cut(source, out), out, out);
    spec.then = [&](const JobResult&) {
      thenAsked = true;
      return Spec(out, Cut(out, next), next, next);
    };
    App().m_strPreviewFile = L"before";
    ASSERT_TRUE(orv::jobs::StartJob(std::move(spec)));
    // The worker has posted its end; the owner has not served it yet.
    MSG msg;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!PeekMessage(&msg, owner_, WM_JOB_FINISHED, WM_JOB_FINISHED, PM_NOREMOVE) &&
           std::chrono::steady_clock::now() < until)
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_POSTMESSAGE);
    orv::jobs::StopJob();
    ASSERT_TRUE(WaitFinished());
    EXPECT_EQ(result_.outcome, JobOutcome::Stopped);
    EXPECT_FALSE(thenAsked);
    EXPECT_EQ(orv::jobs::RunningJob(), nullptr);
    EXPECT_EQ(App().m_bBusy.load(), 0);
    EXPECT_EQ(App().m_strPreviewFile, source);
    EXPECT_FALSE(Exists(out));
    EXPECT_FALSE(Exists(next));
  }
}

TEST_F(JobRunnerTest, OneJobAtATimeAndPauseKeepsTheJobsMode) {
  const CString source = W(Clip("src.mp4", 2.0));
  const CString out = orv::jobs::NextWorkingName(L"tr", L"mp4");
  ASSERT_TRUE(orv::jobs::StartJob(Spec(source, Cut(source, out, true), out, out)));
  // Busy: a second start is refused and changes nothing.
  orv::jobs::JobSpec second = Spec(source, Cut(source, out), out, out);
  EXPECT_FALSE(orv::jobs::StartJob(std::move(second)));
  ASSERT_NE(orv::jobs::RunningJob(), nullptr);
  orv::jobs::PauseJob(true);
  EXPECT_EQ(orv::jobs::RunningJob()->mode.load(), TRANSCODE_MODE_PAUSE);
  orv::jobs::PauseJob(false);
  EXPECT_EQ(orv::jobs::RunningJob()->mode.load(), TRANSCODE_MODE_TRIM);
  ASSERT_TRUE(WaitFinished());
  EXPECT_EQ(result_.outcome, JobOutcome::Done);

  // No owner or no steps: nothing starts.
  orv::jobs::JobSpec empty = Spec(source, Cut(source, out), out, out);
  empty.steps.clear();
  EXPECT_FALSE(orv::jobs::StartJob(std::move(empty)));
  orv::jobs::JobSpec orphan = Spec(source, Cut(source, out), out, out);
  orphan.owner = nullptr;
  EXPECT_FALSE(orv::jobs::StartJob(std::move(orphan)));
  EXPECT_EQ(App().m_bBusy.load(), 0);
  EXPECT_FALSE(orv::jobs::FinishJob(12345));
}

TEST_F(JobRunnerTest, WorkingNamesAreFreshAndInTheUsersFolder) {
  std::set<std::wstring> names;
  const CString first = orv::jobs::NextWorkingName(L"au", L"ts");
  jobs_test::JobsTest::Run({L"1.exe", L"-y", L"-i", W(Clip("src.mp4", 2.0)), L"-t", L"0.5", first});
  ASSERT_TRUE(Exists(first));
  names.insert(first.Str());
  for (int i = 0; i < 5; ++i) names.insert(orv::jobs::NextWorkingName(L"au", L"ts").Str());
  EXPECT_EQ(names.size(), 6u);
  for (const std::wstring& n : names) {
    EXPECT_EQ(n.rfind(W(VideosFolder()).Str(), 0), 0u) << N(CString(n));
    EXPECT_EQ(n.find(L"//"), std::wstring::npos);
  }
}

}  // namespace
