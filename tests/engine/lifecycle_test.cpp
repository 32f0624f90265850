// The engine entry: result codes, the job block polls, clean state between
// runs, signals, refusal of overlapping runs, and repeated runs in one process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <sys/syscall.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/ffmpeg.h"
#include "platform/core/message.h"
#include "platform/core/thread.h"
#include "tests/support/engine_runs.h"
#include "tests/support/log_capture.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavutil/cpu.h>
}

namespace {

using test_support::open_fd_count;
using test_support::run_engine;

// True once the thread sits in one of the system calls (read from /proc),
// within a generous ceiling.
bool wait_for_syscall(pid_t tid, std::initializer_list<long> calls)
{
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(path);
        long nr = -1;
        if (in >> nr)
            for (long c : calls)
                if (nr == c)
                    return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string err;
        input_ = dir_.path("in.mkv");
        testmedia::MediaSpec spec;
        spec.path = input_;
        spec.width = 160;
        spec.height = 120;
        spec.duration = 1.0;
        ASSERT_TRUE(testmedia::make_media(spec, &err)) << err;
    }
    testmedia::TempDir dir_;
    std::string input_;
};

TEST(CheckTranscodeJob, ModeTable)
{
    struct Case {
        int mode;
        int expected;
    } cases[] = {
        {0, 0}, {2, AVERROR_EXIT}, {3, 3}, {4, 4}, {5, 5}, {6, 6},
        {7, 7}, {8, 8}, {9, 9},    {10, 10}, {11, 0}, {-3, 0},
    };
    TranscodeJob job;
    transcode_job = &job;
    for (const Case &c : cases) {
        job.mode = c.mode;
        EXPECT_EQ(check_transcode_job(), c.expected) << "mode " << c.mode;
    }
    transcode_job = nullptr;
    EXPECT_EQ(check_transcode_job(), 0);
}

TEST(CheckTranscodeJob, PauseHoldsUntilTheWindowChangesTheMode)
{
    for (int resumed_to : {0, 2}) {
        TranscodeJob job;
        job.mode = TRANSCODE_MODE_PAUSE;
        transcode_job = &job;
        const pid_t checker = gettid();
        std::atomic<bool> held{false};
        // The window changes the mode once the check sits in its pause sleep.
        std::thread window([&] {
            held = wait_for_syscall(checker, {SYS_clock_nanosleep, SYS_nanosleep});
            job.mode = resumed_to;
        });
        int r = check_transcode_job();
        window.join();
        EXPECT_TRUE(held) << "the check never paused";
        EXPECT_EQ(r, resumed_to == 2 ? AVERROR_EXIT : 0);
        transcode_job = nullptr;
    }
}

TEST_F(Lifecycle, ResultCodesAndMessages)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{}, 1, "Use -h to get full help or, even better, run 'man Mireloft'\n"},
        {{"-y"}, 1, "usage: Mireloft [options] [[infile options] -i infile]... {[outfile options] outfile}...\n"},
        {{"-i", input_}, 1, "At least one output file must be specified\n"},
        {{"-bogus", "out.mkv"}, 1, "Unrecognized option 'bogus'.\n"},
        {{"-i"}, 1, "Missing argument for option 'i'.\n"},
        {{"-i", dir_.path("missing.mp4"), dir_.path("o.mkv")}, 1, "No such file or directory"},
    };
    for (auto &c : cases) {
        LogCapture log;
        EXPECT_EQ(run_engine(c.args), c.code) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << log.text();
    }
}

TEST_F(Lifecycle, DashDIsDroppedFromACopyAndUndoneByTheNextRun)
{
    std::vector<std::string> strs = {"1.exe", "-d", "-bogus", "out.mkv"};
    std::vector<char *> argv;
    for (auto &s : strs)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<char *> before = argv;

    LogCapture log;
    TranscodeJob job;
    EXPECT_EQ(ffmpeg_main(&job, 4, argv.data()), 1);
    EXPECT_EQ(argv, before);
    EXPECT_STREQ(argv[1], "-d");
    EXPECT_FALSE(log.contains("Unrecognized option")) << "-d discards the log";

    // The next run logs again through the callback that was there before.
    EXPECT_EQ(run_engine({"-bogus", "out.mkv"}), 1);
    EXPECT_TRUE(log.contains("Unrecognized option 'bogus'.")) << log.text();
}

TEST_F(Lifecycle, LogLevelOfARunEndsWithTheRun)
{
    av_log_set_level(AV_LOG_INFO);
    EXPECT_EQ(run_engine({"-v", "quiet", "-i", input_, "-y", dir_.path("quiet.mkv")}), 0);
    EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);
}

// The allocation limit and the CPU flags are library-wide: the rest of the
// application (player, probes) must not run with a finished run's values.
TEST_F(Lifecycle, LibraryWideSettingsEndWithTheRun)
{
    const int flags = av_get_cpu_flags();
    // The run itself cannot get far with such a limit.
    EXPECT_NE(run_engine({"-max_alloc", "1000", "-cpuflags", "0", "-i", input_, "-y", dir_.path("limits.mkv")}), 0);
    void *p = av_malloc(4096);
    EXPECT_NE(p, nullptr);
    av_free(p);
    EXPECT_EQ(av_get_cpu_flags(), flags);
}

TEST_F(Lifecycle, SignalHandlersAreRestoredAndCountersStartAtZero)
{
    struct sigaction mine {}, seen {};
    static std::atomic<int> hits{0};
    mine.sa_handler = [](int) { hits++; };
    sigemptyset(&mine.sa_mask);
    sigaction(SIGINT, &mine, nullptr);

    // A signal counted outside a run must not stop the next run.
    sigterm_handler(SIGINT);
    std::string out = dir_.path("signal.mkv");
    EXPECT_EQ(run_engine({"-i", input_, "-y", out}), 0);
    EXPECT_EQ(received_nb_signals, 0);

    sigaction(SIGINT, nullptr, &seen);
    EXPECT_EQ(seen.sa_handler, mine.sa_handler);
    signal(SIGINT, SIG_DFL);
}

TEST(LifecycleDeath, FourthSignalEndsTheProcess)
{
    EXPECT_EXIT(
        {
            received_nb_signals = 0;
            for (int i = 0; i < 4; i++)
                sigterm_handler(SIGTERM);
        },
        ::testing::ExitedWithCode(123), "Received > 3 system signals, hard exiting");
}

TEST_F(Lifecycle, OverlappingRunIsRefused)
{
    std::string fifo = dir_.path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int first = -1;
    // The first run blocks opening the pipe until we open its other end.
    std::atomic<pid_t> runner_tid{0};
    std::thread runner([&] {
        runner_tid = gettid();
        first = run_engine({"-i", fifo, "-y", dir_.path("x.mkv")});
    });
    while (!runner_tid)
        std::this_thread::yield();
    ASSERT_TRUE(wait_for_syscall(runner_tid, {SYS_openat})) << "the first run never blocked in its open";
    {
        LogCapture log;
        EXPECT_EQ(run_engine({"-i", input_, "-y", dir_.path("y.mkv")}), 1);
        EXPECT_TRUE(log.contains("already running")) << log.text();
    }
    int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    close(fd);
    runner.join();
    EXPECT_EQ(first, 1) << "an empty pipe is not a media file";
    EXPECT_FALSE(access(dir_.path("y.mkv").c_str(), F_OK) == 0);
}

TEST_F(Lifecycle, RepeatedRunsKeepFilesAndStateFlat)
{
    std::string out = dir_.path("rep.mkv");
    // Warm up once so lazily opened library files are counted in the baseline.
    ASSERT_EQ(run_engine({"-i", input_, "-y", out}), 0);
    int fds = open_fd_count();
    for (int i = 0; i < 200; i++) {
        switch (i % 4) {
        case 0:
            ASSERT_EQ(run_engine({"-i", input_, "-y", "-t", "0.2", out}), 0) << i;
            break;
        case 1:
            ASSERT_EQ(run_engine({"-bogus", out}), 1) << i;
            break;
        case 2:
            ASSERT_EQ(run_engine({"-i", dir_.path("none.mp4"), "-y", out}), 1) << i;
            break;
        case 3:
            ASSERT_EQ(run_engine({"-i", input_, "-y", "-c:v", "no_such_encoder", out}), 1) << i;
            break;
        }
    }
    EXPECT_EQ(open_fd_count(), fds);
}

TEST_F(Lifecycle, GlobalOptionsDoNotLeakIntoTheNextRun)
{
    std::string out = dir_.path("exists.mkv");
    ASSERT_EQ(run_engine({"-i", input_, "-y", out}), 0);
    // Without -y and without a terminal, an existing output is not overwritten.
    struct stat before {};
    stat(out.c_str(), &before);
    LogCapture log;
    EXPECT_EQ(run_engine({"-i", input_, out}), 1);
    struct stat after {};
    stat(out.c_str(), &after);
    EXPECT_EQ(before.st_mtime, after.st_mtime);
    EXPECT_EQ(before.st_size, after.st_size);
}

// A stop that landed just before the engine's thread entered a blocking open
// is recorded but interrupts nothing: the open of a FIFO that never gets a
// writer would hold the run for ever. Whoever waits for the run nudges the
// engine's thread until the run ends.
TEST_F(Lifecycle, StopThatMissedTheOpenIsPassedOnUntilTheRunEnds)
{
    const std::string fifo = dir_.path("never");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<pid_t> runner_tid{0};
    std::atomic<bool> done{false};
    int result = -1;
    std::thread runner([&] {
        runner_tid = gettid();
        result = run_engine({"-i", fifo, "-y", dir_.path("never.mkv")});
        done = true;
    });
    while (!runner_tid)
        std::this_thread::yield();
    ASSERT_TRUE(wait_for_syscall(runner_tid, {SYS_openat}));
    // What the handler leaves when the signal came just before the call.
    received_sigterm = SIGTERM;
    ++received_nb_signals;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < end) {
        term_nudge();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!done) {  // release the run so the test can end
        int fd = open(fifo.c_str(), O_WRONLY);
        if (fd >= 0)
            close(fd);
    }
    runner.join();
    EXPECT_TRUE(done);
    EXPECT_NE(result, 0);
    EXPECT_FALSE(term_nudge()) << "nothing to nudge between runs";
    EXPECT_FALSE(access(dir_.path("never.mkv").c_str(), F_OK) == 0);
}

} // namespace
