// Progress messages of whole runs: the half-second schedule, the parameters
// per job kind, cancelling from the handler and pausing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "engine/ffmpeg.h"
#include "platform/core/message.h"
#include "tests/support/log_capture.h"
#include "tools/testmedia/testmedia.h"

namespace {

using Clock = std::chrono::steady_clock;

// Polls cond every `step` until it holds, within a generous ceiling.
void wait_for(const std::function<bool()> &cond, std::chrono::milliseconds step = std::chrono::milliseconds(10))
{
    // A condition that already holds returns before the first sleep. On a timeout the function
    // just returns, so the caller's own checks must notice it.
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!cond() && Clock::now() < end)
        std::this_thread::sleep_for(step);
}

struct Message {
    WPARAM wparam;
    LPARAM lparam;
    Clock::time_point at;
    int mode; // job mode when it arrived
};

// gtest builds a new fixture object for each test, so job_, window_ and messages_ start fresh,
// while the static directory and input are made once and shared by the suite.
class Messages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new testmedia::TempDir;
        input_ = make(dir_->path("in.mkv"), 3.0);
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string make(const std::string &path, double seconds)
    {
        testmedia::MediaSpec spec;
        spec.path = path;
        spec.duration = seconds;
        spec.width = 160;
        spec.height = 120;
        std::string err;
        // An ASSERT would not compile here, because it returns nothing from a function that must
        // return a string.
        EXPECT_TRUE(testmedia::make_media(spec, &err)) << err;
        return path;
    }

    void SetUp() override
    {
        window_ = CreateMessageWindow([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            if (msg == WM_JOB_PROGRESS) {
                // The message is stored before the callback runs, so the count handed on includes
                // it (1 for the first) and the recorded mode is the one from before the callback
                // changes it.
                messages_.push_back({w, l, Clock::now(), job_.mode.load()});
                if (on_message_)
                    on_message_(messages_.size());
            }
            return 0;
        });
        job_.owner_window = window_;
    }
    // The window's handler captures this, so the window has to go before the fixture object does.
    void TearDown() override { DestroyWindow(window_); }

    // The window's own thread runs the engine, so each message is handled at
    // once, as the modal loop of the real window would.
    int run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "1.exe");
        std::vector<char *> argv;
        // The pointers refer to the strings inside args, so the program name has to be inserted
        // before this loop; a later insert could move the strings and leave argv dangling.
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        transcode_job = &job_;
        return ffmpeg_main(&job_, static_cast<int>(args.size()), argv.data());
    }

    static testmedia::TempDir *dir_;
    static std::string input_;
    TranscodeJob job_;
    HWND window_ = nullptr;
    std::vector<Message> messages_;
    std::function<void(size_t)> on_message_;
};

testmedia::TempDir *Messages::dir_ = nullptr;
std::string Messages::input_;

TEST_F(Messages, HalfSecondScheduleAtRealTime)
{
    std::string out = dir_->path("sched.mkv");
    auto start = Clock::now();
    // With -re the input is read at its own speed, so 3 seconds of media take about 3 seconds and
    // several reports fall due on the way.
    ASSERT_EQ(run({"-re", "-i", input_, "-c", "copy", "-y", out}), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2500));

    // Reports at about 1, 1.5, 2 and 2.5 seconds plus the final one make five; asking for four
    // leaves room for a late one.
    ASSERT_GE(messages_.size(), 4u);
    EXPECT_EQ(job_.total_seconds, 3);
    // None before the output reached a second.
    EXPECT_GE(messages_[0].at - start, std::chrono::milliseconds(900));
    for (size_t i = 0; i < messages_.size(); i++) {
        EXPECT_EQ(messages_[i].wparam, 102u);
        if (i) {
            EXPECT_GE(messages_[i].lparam, messages_[i - 1].lparam);
        }
        // The final report may follow the last one at once.
        if (i && i + 1 < messages_.size()) {
            EXPECT_GE(messages_[i].at - messages_[i - 1].at, std::chrono::milliseconds(450)) << i;
        }
    }
    EXPECT_EQ(messages_.back().lparam, 100);
    EXPECT_EQ(job_.percent, 100);
    EXPECT_EQ(job_.elapsed_seconds, 3);
}

TEST_F(Messages, FinalMessageParametersPerJobKind)
{
    // The seconds flag tells what lparam holds: whole seconds of output when true, percent when
    // false. For the 3-second input, mode 4 expects 145 with 3, and mode 0 expects 102 with 100.
    struct Case {
        int mode;
        bool sent;
        WPARAM wparam;
        bool seconds;
    } cases[] = {
        {0, true, 102, false},  {3, true, 182, false}, {4, true, 145, true}, {5, true, 148, true},
        {6, true, 147, true},   {7, true, 129, true},  {8, true, 146, true}, {9, false, 0, false},
        {10, true, 151, true},  {11, true, 102, false},
    };
    std::string out = dir_->path("kind.mkv");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        messages_.clear();
        job_.mode = c.mode;
        // Cleared so that the 100 checked below comes from this run, also for mode 9, which sends
        // no message but still has its fields written.
        job_.percent = 0;
        ASSERT_EQ(run({"-i", input_, "-c", "copy", "-y", out}), 0);
        EXPECT_EQ(job_.elapsed_seconds, 3);
        EXPECT_EQ(job_.percent, 100);
        ASSERT_EQ(messages_.size(), c.sent ? 1u : 0u) << "a fast run reports only at its end";
        if (c.sent) {
            EXPECT_EQ(messages_[0].wparam, c.wparam);
            EXPECT_EQ(messages_[0].lparam, c.seconds ? 3 : 100);
        }
    }
}

TEST_F(Messages, CancelFromTheHandlerFinishesTheOutput)
{
    std::string out = dir_->path("cancel.mkv");
    job_.mode = TRANSCODE_MODE_TRIM;
    // The handler runs on the engine's thread, so the cancel falls at a known point, inside the
    // second report. The output has passed one second by then and the 3-second input is still far
    // from its end.
    on_message_ = [this](size_t n) {
        if (n == 2)
            job_.mode = TRANSCODE_MODE_CANCEL;
    };
    ASSERT_EQ(run({"-re", "-i", input_, "-c", "copy", "-y", out}), 0);
    ASSERT_EQ(messages_.size(), 3u) << "two reports, then the final one";
    EXPECT_EQ(messages_[0].wparam, 129u);
    EXPECT_EQ(messages_[1].wparam, 129u);
    EXPECT_EQ(messages_[2].wparam, 102u) << "a cancelled job reports with the main window's number";

    testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    const testmedia::StreamInfo *v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->decode_errors, 0);
    EXPECT_GT(v->end_time, 1.0);
    EXPECT_LT(v->end_time, 2.9) << "the output ends where the run stopped";
}

TEST_F(Messages, SilentJobCancelledFromAnotherThreadSendsOnlyTheFinalMessage)
{
    std::string out = dir_->path("silent.mkv");
    job_.mode = TRANSCODE_MODE_SILENT;
    // Another thread cancels once the run has told the job of a second of output.
    std::thread window([this] {
        wait_for([this] { return job_.elapsed_seconds >= 1; });
        job_.mode = TRANSCODE_MODE_CANCEL;
    });
    // The result is checked after join(), because an ASSERT leaving the test here would destroy a
    // joinable thread, which ends the process.
    int ret = run({"-re", "-i", input_, "-c", "copy", "-y", out});
    window.join();
    EXPECT_EQ(ret, 0);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].wparam, 102u);
}

TEST_F(Messages, PauseHoldsTheRunAndResumes)
{
    std::string out = dir_->path("pause.mkv");
    std::thread resume;
    std::atomic<size_t> messages_at_resume{0}, seen{0};
    on_message_ = [&](size_t n) {
        seen = n;
        if (n == 1) {
            job_.mode = TRANSCODE_MODE_PAUSE;
            // Resumed once the paused run's output stands still for a second.
            resume = std::thread([&, out] {
                long long last = -1;
                int still = 0;
                wait_for([&] {
                    struct stat st {};
                    const long long size = stat(out.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
                    // A change of size starts the count again; 20 equal polls in a row at 50 ms
                    // make up the second of standstill.
                    still = size == last ? still + 1 : 0;
                    last = size;
                    return still >= 20;
                }, std::chrono::milliseconds(50));
                // Taken before the mode changes, or a report sent just after the resume could be
                // counted as one sent during the pause.
                messages_at_resume = seen.load();
                job_.mode = TRANSCODE_MODE_CONVERT;
            });
        }
    };
    int ret = run({"-re", "-i", input_, "-c", "copy", "-y", out});
    // The thread exists only if a first message came. It uses locals by reference, so it must be
    // joined before the ASSERT below can leave the test.
    if (resume.joinable())
        resume.join();
    EXPECT_EQ(ret, 0);
    ASSERT_GE(messages_.size(), 2u);
    EXPECT_EQ(messages_at_resume.load(), 1u) << "no report while paused";
    EXPECT_EQ(messages_[1].mode, TRANSCODE_MODE_CONVERT);

    testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Packets);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_GT(info.find(AVMEDIA_TYPE_VIDEO)->end_time, 2.9) << "the whole input after the pause";
}

TEST_F(Messages, ProgressTargetAndStatusLine)
{
    std::string out = dir_->path("progress.mkv");
    std::string progress = dir_->path("progress.txt");
    LogCapture log(AV_LOG_INFO);
    ASSERT_EQ(run({"-progress", progress, "-i", input_, "-c", "copy", "-y", out}), 0);
    std::ifstream f(progress);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string text = ss.str();
    // Guards the substr below: with fewer than the 13 characters of the closing line, the unsigned
    // subtraction would wrap and substr would throw.
    ASSERT_GE(text.size(), 13u);
    EXPECT_EQ(text.substr(text.size() - 13), "progress=end\n") << text;
    EXPECT_NE(text.find("out_time_ms="), std::string::npos) << text;
    EXPECT_TRUE(log.contains("Lsize=")) << log.text();
    EXPECT_TRUE(log.contains("video:")) << log.text();
}

} // namespace
