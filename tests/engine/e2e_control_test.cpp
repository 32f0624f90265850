// Run control seen from the window that started the job: cancel, pause, the
// progress messages per mode, the abort code, failing and damaged runs, and
// what repeated real runs leave behind.

#include <csignal>
#include <sys/stat.h>

#include "tests/engine/e2e_support.h"
#include "tests/support/log_capture.h"

using testmedia::Count;
using testmedia::MediaInfo;
using testmedia::probe_media;

namespace {

class Control : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        av_log_set_level(AV_LOG_ERROR);
        dir_ = new testmedia::TempDir;
        clip_ = e2e::make_media_file(e2e::small_clip(dir_->path("in.mkv"), 2));
        long_clip_ = e2e::make_media_file(e2e::small_clip(dir_->path("long.mkv"), 4));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string out(const std::string &name) { return dir_->path(name); }

    static testmedia::TempDir *dir_;
    static std::string clip_;
    static std::string long_clip_;
};
testmedia::TempDir *Control::dir_ = nullptr;
std::string Control::clip_;
std::string Control::long_clip_;

using test_support::open_fd_count;

// Cancelled from the progress handler while -re holds the input back: the
// output ends near the cancel point and is complete.
TEST_F(Control, CancelFromTheProgressHandlerLeavesAFinishedFile)
{
    const std::string path = out("cancelled.mkv");
    e2e::WindowedRun r = e2e::run_windowed({"-re", "-i", long_clip_, "-c:v", "mpeg4", "-c:a", "aac", "-y", path},
                                           TRANSCODE_MODE_CONVERT, [](TranscodeJob &job, int n) {
                                               if (n == 2)
                                                   job.mode = TRANSCODE_MODE_CANCEL;
                                           });
    EXPECT_EQ(r.result, 0);
    ASSERT_GE(r.messages.size(), 3u); // two, and the final report's
    EXPECT_EQ(r.messages.back().wparam, 102u);
    EXPECT_EQ(r.total_seconds, 4);
    EXPECT_LT(r.percent, 100) << "a cancelled run is not complete";
    MediaInfo info = probe_media(path, Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->decode_errors, 0);
    EXPECT_GT(v->end_time, 1.0);
    EXPECT_LT(v->end_time, 3.5);
}

// A silent job sends nothing until it is cancelled; its final report then
// speaks to the main window.
TEST_F(Control, CancelledSilentJobReportsOnceToTheMainWindow)
{
    const std::string path = out("silent.mkv");
    // Cancelled once the run has reported a second of output to the job.
    e2e::WindowedRun r = e2e::run_windowed(
        {"-re", "-i", long_clip_, "-c:v", "mpeg4", "-an", "-y", path}, TRANSCODE_MODE_SILENT, {},
        [&](TranscodeJob &job) {
            if (job.elapsed_seconds >= 1)
                job.mode = TRANSCODE_MODE_CANCEL;
        });
    EXPECT_EQ(r.result, 0);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].wparam, 102u);
    EXPECT_GE(r.elapsed_seconds, 1);
    MediaInfo info = probe_media(path, Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_LT(info.find(AVMEDIA_TYPE_VIDEO)->end_time, 3.5) << "the output ends where the run stopped";
}

// Held while the output stands still: the paused run's output file keeps its
// size over this many idle polls (50 ms each) before the mode changes back.
constexpr int kStillPolls = 20;

struct StillOutput {
    std::string path;
    long long last = -1;
    int still = 0;
    // True once the file kept its size for kStillPolls polls in a row.
    bool standing()
    {
        struct stat st {};
        const long long size = stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
        still = size == last ? still + 1 : 0;
        last = size;
        return still >= kStillPolls;
    }
};

// Paused from the handler: nothing moves until the mode changes back, then
// the run finishes everything.
TEST_F(Control, PauseHoldsTheRunAndResumeFinishesIt)
{
    const std::string path = out("paused.mkv");
    StillOutput output{path};
    size_t messages_at_resume = 0;
    size_t messages_seen = 0;
    e2e::WindowedRun r = e2e::run_windowed(
        {"-re", "-i", clip_, "-c:v", "mpeg4", "-c:a", "aac", "-y", path}, TRANSCODE_MODE_CONVERT,
        [&](TranscodeJob &job, int n) {
            messages_seen = static_cast<size_t>(n);
            if (n == 1)
                job.mode = TRANSCODE_MODE_PAUSE;
        },
        [&](TranscodeJob &job) {
            if (job.mode == TRANSCODE_MODE_PAUSE && output.standing()) {
                messages_at_resume = messages_seen;
                job.mode = TRANSCODE_MODE_CONVERT;
            }
        });
    EXPECT_EQ(r.result, 0);
    ASSERT_GE(r.messages.size(), 2u);
    EXPECT_EQ(messages_at_resume, 1u) << "the pause holds the report too";
    MediaInfo info = probe_media(path, Count::Frames);
    ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->frames, 50);
}

TEST_F(Control, CancelDuringAPauseEndsAtOnce)
{
    const std::string path = out("pause-cancel.mkv");
    StillOutput output{path};
    e2e::WindowedRun r = e2e::run_windowed(
        {"-re", "-i", long_clip_, "-c:v", "mpeg4", "-an", "-y", path}, TRANSCODE_MODE_CONVERT,
        [&](TranscodeJob &job, int n) {
            if (n == 1)
                job.mode = TRANSCODE_MODE_PAUSE;
        },
        [&](TranscodeJob &job) {
            if (job.mode == TRANSCODE_MODE_PAUSE && output.standing())
                job.mode = TRANSCODE_MODE_CANCEL;
        });
    EXPECT_EQ(r.result, 0);
    MediaInfo info = probe_media(path, Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_LT(info.find(AVMEDIA_TYPE_VIDEO)->end_time, 3.0) << "nothing was read after the pause";
}

// A signal during the run ends the loop like a cancel: files finished.
TEST_F(Control, SignalEndsTheLoopWithFinishedFiles)
{
    const std::string path = out("signalled.mkv");
    e2e::WindowedRun r = e2e::run_windowed({"-re", "-i", long_clip_, "-c:v", "mpeg4", "-an", "-y", path},
                                           TRANSCODE_MODE_CONVERT, [](TranscodeJob &, int n) {
                                               if (n == 1)
                                                   sigterm_handler(SIGTERM);
                                           });
    EXPECT_EQ(r.result, 0);
    MediaInfo info = probe_media(path, Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->decode_errors, 0);
    EXPECT_LT(info.find(AVMEDIA_TYPE_VIDEO)->end_time, 2.5);
}

struct ModeCase {
    int mode;
    WPARAM wparam; // 0: no message
    bool seconds;  // lParam is elapsed_seconds, else percent
};

TEST_F(Control, ProgressMessagesFollowTheModeTable)
{
    const ModeCase cases[] = {{0, 102, false},  {3, 182, false}, {4, 145, true}, {5, 148, true},
                              {6, 147, true},   {7, 129, true},  {8, 146, true}, {9, 0, false},
                              {10, 151, true},  {11, 102, false}};
    for (const ModeCase &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        e2e::WindowedRun r =
            e2e::run_windowed({"-i", clip_, "-c", "copy", "-y", out("mode.mkv")}, c.mode);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.total_seconds, 2);
        EXPECT_EQ(r.elapsed_seconds, 2);
        EXPECT_EQ(r.percent, 100);
        if (!c.wparam) {
            EXPECT_TRUE(r.messages.empty());
            continue;
        }
        ASSERT_FALSE(r.messages.empty());
        for (const e2e::Message &m : r.messages)
            EXPECT_EQ(m.wparam, c.wparam);
        EXPECT_EQ(r.messages.back().lparam, c.seconds ? 2 : 100);
    }
}

// Progress is measured against what the run writes: a cut or limited run
// ends at 100 %, and its messages count up to it.
TEST_F(Control, ProgressReachesTheEndOfWhatTheRunWrites)
{
    struct Case {
        const char *what;
        std::vector<std::string> args;
        int total;
    };
    const Case cases[] = {
        {"-t", {"-i", long_clip_, "-t", "3"}, 3},
        {"-to", {"-i", long_clip_, "-to", "3"}, 3},
        {"input cut", {"-ss", "1", "-i", long_clip_}, 3},
        {"input -t", {"-t", "2", "-i", long_clip_}, 2},
        {"output -ss and -t", {"-i", long_clip_, "-ss", "1", "-t", "2"}, 2},
        {"-t past the end", {"-i", long_clip_, "-t", "10"}, 4},
        {"-copyts -to, a position", {"-copyts", "-ss", "2", "-i", long_clip_, "-to", "3"}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-c:v", "mpeg4", "-c:a", "aac", "-y", out("cut progress.mkv")});
        e2e::WindowedRun r = e2e::run_windowed(args, TRANSCODE_MODE_CONVERT);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.total_seconds, c.total);
        EXPECT_EQ(r.percent, 100);
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages.back().lparam, 100);
        for (const e2e::Message &m : r.messages)
            EXPECT_LE(m.lparam, 100);
    }
}

TEST_F(Control, ProgressIsSentAtMostEveryHalfSecond)
{
    e2e::WindowedRun r = e2e::run_windowed({"-re", "-i", clip_, "-c:v", "mpeg4", "-an", "-y", out("sched.mkv")},
                                           TRANSCODE_MODE_TRIM);
    EXPECT_EQ(r.result, 0);
    ASSERT_GE(r.messages.size(), 2u);
    // Counted against the output's seconds, not timed on receipt (a loaded
    // machine bunches them up): two a second and the last one, where a sender
    // per frame would send 50.
    EXPECT_LE(r.messages.size(), static_cast<size_t>(2 * r.elapsed_seconds + 2));
    for (const e2e::Message &m : r.messages)
        EXPECT_GE(m.lparam, 1); // only once the output has reached a second
}

// An output stream whose encoder cannot open once frames arrive ends the run
// with the abort code and no trailer; the next run is not affected.
TEST_F(Control, EncoderFailureInsideTheLoopAborts)
{
    const std::string path = out("abort.mkv");
    {
        // H.263 takes only its own picture sizes, which 160x120 is not.
        LogCapture log(AV_LOG_ERROR);
        EXPECT_EQ(e2e::run_engine({"-i", clip_, "-c:v", "h263", "-an", "-y", path}), TRANSCODE_ABORT);
        EXPECT_TRUE(log.contains("Error initializing output stream 0:0 --"));
    }
    MediaInfo info = probe_media(path, Count::None);
    EXPECT_FALSE(info.opened && info.find(AVMEDIA_TYPE_VIDEO));

    const std::string next = out("after-abort.mkv");
    EXPECT_EQ(e2e::run_engine({"-i", clip_, "-c:v", "mpeg4", "-an", "-y", next}), 0);
    EXPECT_EQ(probe_media(next, Count::Frames).find(AVMEDIA_TYPE_VIDEO)->frames, 50);
}

// An output whose header cannot be written (segments into a missing folder)
// says why on its last line, encoded or copied.
TEST_F(Control, AFailedOutputEndsWithItsReason)
{
    const std::string segments = out("no such folder") + "/part%03d.ts";
    struct Case {
        const char *what;
        std::vector<std::string> codecs;
        int result;
    };
    const Case cases[] = {{"encoded", {"-c:v", "mpeg4", "-c:a", "aac"}, TRANSCODE_ABORT}, {"copied", {"-c", "copy"}, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log(AV_LOG_ERROR);
        std::vector<std::string> args = {"-i", clip_};
        args.insert(args.end(), c.codecs.begin(), c.codecs.end());
        args.insert(args.end(), {"-f", "segment", "-segment_time", "1", "-y", segments});
        EXPECT_EQ(e2e::run_engine(args), c.result);
        std::string last;
        for (const LogLine &l : log.lines())
            if (l.text.find_first_not_of(" \n") != std::string::npos)
                last = l.text;
        EXPECT_NE(last.find("No such file or directory"), std::string::npos) << log.text();
        EXPECT_EQ(last.find("-- \n"), std::string::npos) << log.text();
    }
}

// A graph that cannot be configured is a failure, never a success.
TEST_F(Control, FilterFailureIsNoSuccess)
{
    EXPECT_EQ(e2e::run_engine({"-i", clip_, "-vf", "crop=4000:4000", "-c:v", "mpeg4", "-an", "-y", out("badfilter.mkv")}),
              TRANSCODE_ABORT);
    EXPECT_EQ(e2e::run_engine({"-i", clip_, "-c:v", "mpeg4", "-an", "-y", out("after-filter.mkv")}), 0);
}

TEST_F(Control, DamagedInputsConvertWhatCanBeRead)
{
    testmedia::MediaSpec spec = e2e::small_clip(out("good.ts"), 3);
    e2e::make_media_file(spec);
    struct Damage {
        testmedia::DamageKind kind;
        const char *name;
        int result; // -1: any failure code but not 0
    } cases[] = {{testmedia::DamageKind::Garbage, "garbage.ts", 0},
                 {testmedia::DamageKind::Truncated, "truncated.ts", 0},
                 {testmedia::DamageKind::HeaderDestroyed, "noheader.ts", -1},
                 {testmedia::DamageKind::Empty, "empty.ts", -1}};
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.name);
        std::string error;
        ASSERT_TRUE(testmedia::make_damaged(spec.path, out(d.name), d.kind, &error)) << error;
        const std::string path = out(std::string("from-") + d.name + ".mkv");
        int rc = e2e::run_engine({"-i", out(d.name), "-c:v", "mpeg4", "-c:a", "aac", "-y", path});
        if (d.result < 0) {
            EXPECT_NE(rc, 0);
            EXPECT_NE(rc, TRANSCODE_ABORT);
            continue;
        }
        EXPECT_EQ(rc, d.result);
        MediaInfo info = probe_media(path, Count::Frames);
        ASSERT_TRUE(info.opened) << info.error;
        ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
        EXPECT_GT(info.find(AVMEDIA_TYPE_VIDEO)->frames, 10);
        EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->decode_errors, 0);
    }
    // After all that, a good run is clean.
    EXPECT_EQ(e2e::run_engine({"-i", spec.path, "-c:v", "mpeg4", "-an", "-y", out("after-damage.mkv")}), 0);
}

// Real conversions, failures and aborts leave no descriptor open (the leak
// check of the sanitizer build covers memory).
TEST_F(Control, RepeatedRealRunsKeepDescriptorsFlat)
{
    const int before = open_fd_count();
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(e2e::run_engine({"-i", clip_, "-c:v", "mpeg4", "-c:a", "aac", "-y", out("rep.mp4")}), 0);
        EXPECT_EQ(e2e::run_engine({"-i", clip_, "-c", "copy", "-t", "1", "-y", out("rep.mkv")}), 0);
        EXPECT_EQ(e2e::run_engine({"-i", clip_, "-vf", "crop=4000:4000", "-an", "-y", out("rep-fail.mkv")}), TRANSCODE_ABORT);
        EXPECT_NE(e2e::run_engine({"-i", out("missing.mkv"), "-y", out("rep-missing.mkv")}), 0);
        // An abort with a -progress target and a two-pass log open.
        EXPECT_EQ(e2e::run_engine({"-i", clip_, "-progress", out("progress.txt"), "-pass", "1", "-passlogfile", out("pass"),
                            "-c:v", "h263", "-an", "-y", out("rep-abort.mkv")}),
                  TRANSCODE_ABORT);
        // A finished run with both.
        EXPECT_EQ(e2e::run_engine({"-i", clip_, "-progress", out("progress.txt"), "-pass", "1", "-passlogfile", out("pass"),
                            "-c:v", "mpeg4", "-an", "-y", out("rep-pass.mkv")}),
                  0);
    }
    EXPECT_EQ(open_fd_count(), before);
    // The last run's progress blocks were written out and ended.
    FILE *f = fopen(out("progress.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string text(1 << 16, '\0');
    text.resize(fread(text.data(), 1, text.size(), f));
    fclose(f);
    EXPECT_NE(text.find("progress=end"), std::string::npos);
}

} // namespace
