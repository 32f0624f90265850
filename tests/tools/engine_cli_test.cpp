// The engine's driver as a user runs it: its own process, ended by a signal.
#include "tools/testmedia/testmedia.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr auto kCeiling = std::chrono::seconds(60);

// env: "NAME=value" entries added to the test's own environment.
pid_t spawn_driver(const std::vector<std::string>& args, const std::string& log,
                   const std::vector<std::string>& env = {}) {
    std::vector<char*> argv = {const_cast<char*>(ORV_ENGINE_CLI)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        execve(ORV_ENGINE_CLI, argv.data(), envp.data());
        _exit(127);
    }
    return pid;
}

pid_t spawn_driver(const std::string& input, const std::string& output, const std::string& log) {
    return spawn_driver({"-i", input, "-y", output}, log);
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The signals the process has handlers for (SigCgt of /proc/pid/status).
unsigned long long caught_signals(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

bool catches(pid_t pid, int sig) { return (caught_signals(pid) >> (sig - 1)) & 1; }

// True once one of the process's threads sits in the system call nr.
bool blocked_in(pid_t pid, long nr) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "syscall");
        long n = -1;
        if (in >> n && n == nr) return true;
    }
    return false;
}

bool blocked_in_open(pid_t pid) { return blocked_in(pid, SYS_openat); }

template <class F>
bool wait_for(F done) {
    const auto end = std::chrono::steady_clock::now() + kCeiling;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Waits for the child to end; kills it and reports false past the ceiling.
bool wait_child(pid_t pid, int* status) {
    const auto end = std::chrono::steady_clock::now() + kCeiling;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

// A 160x120 clip with sound in dir.
testmedia::MediaSpec small_clip(const testmedia::TempDir& dir, double seconds) {
    testmedia::MediaSpec spec;
    spec.path = dir.path("source clip.mkv");
    spec.duration = seconds;
    spec.width = 160;
    spec.height = 120;
    return spec;
}

class SignalWhileOpening : public ::testing::TestWithParam<int> {};

// An input that never arrives: the open blocks in the kernel on the engine's
// thread while the signal lands on the driver's main thread. The handlers
// are in place by then, a closed terminal included, and the run stops
// without an output.
TEST_P(SignalWhileOpening, StopsTheRunBeforeAnyOutput) {
    testmedia::TempDir dir;
    const std::string fifo = dir.path("never.fifo");
    const std::string out = dir.path("out.mkv");
    const std::string log = dir.path("driver.log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const pid_t pid = spawn_driver(fifo, out, log);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for([&] { return blocked_in_open(pid); })) << "the driver never started opening its input";
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) EXPECT_TRUE(catches(pid, sig)) << "no handler for " << sig;

    ASSERT_EQ(kill(pid, GetParam()), 0);
    int status = 0;
    ASSERT_TRUE(wait_child(pid, &status)) << "the driver ignored the signal";
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_FALSE(fs::exists(out));
    const std::string text = read_text(log);
    EXPECT_NE(text.find(fifo), std::string::npos) << text;
    EXPECT_NE(text.find("Exiting normally, received signal " + std::to_string(GetParam())), std::string::npos)
        << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileOpening, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                             return info.param == SIGTERM ? "Term" : info.param == SIGINT ? "Int" : "Hup";
                         });

class EarlySignal : public ::testing::TestWithParam<int> {};

// A stop while the input is still being probed (half of it has arrived)
// ends as cleanly as a later one: no failure, no empty output.
TEST_P(EarlySignal, WhileTheInputIsProbedStopsCleanly) {
    testmedia::TempDir dir;
    testmedia::MediaSpec spec;
    spec.path = dir.path("source.ts");
    spec.duration = 6;
    ASSERT_TRUE(testmedia::make_media(spec, nullptr));
    const std::string data = read_text(spec.path);
    const std::string fifo = dir.path("slow input.fifo");
    const std::string out = dir.path("out put.mkv");
    const std::string log = dir.path("driver.log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const pid_t pid = spawn_driver({"-f", "mpegts", "-i", fifo, "-c:v", "mpeg4", "-y", out}, log);
    ASSERT_GT(pid, 0);
    // Opening for writing waits for the reader: the driver's open.
    const int w = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(w, 0);
    // A third of the file: too little for the probe, which waits for more.
    const size_t part = data.size() / 3;
    ASSERT_EQ(write(w, data.data(), part), static_cast<ssize_t>(part));
    ASSERT_TRUE(wait_for([&] { return blocked_in(pid, SYS_read); })) << "the driver never waited for more input";

    ASSERT_EQ(kill(pid, GetParam()), 0);
    int status = 0;
    const bool ended = wait_child(pid, &status);
    close(w);
    ASSERT_TRUE(ended) << "the driver ignored the signal";
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_FALSE(fs::exists(out));
    const std::string text = read_text(log);
    EXPECT_EQ(text.find("Cannot determine format"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;
    EXPECT_NE(text.find("Exiting normally, received signal"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, EarlySignal, ::testing::Values(SIGINT, SIGHUP),
                         [](const auto& info) { return info.param == SIGINT ? "Int" : "Hup"; });

// A terminal closed while the run converts: the output is finished as for
// SIGTERM, and plays to where the run stopped.
TEST(DriverSignals, HangUpFinishesTheOutput) {
    testmedia::TempDir dir;
    const testmedia::MediaSpec spec = small_clip(dir, 20);
    ASSERT_TRUE(testmedia::make_media(spec, nullptr));
    const std::string out = dir.path("hung up.mp4");
    const std::string log = dir.path("driver.log");

    const pid_t pid = spawn_driver({"-re", "-i", spec.path, "-c:v", "mpeg4", "-c:a", "aac", "-y", out}, log);
    ASSERT_GT(pid, 0);
    // Signalled once a tenth of the 20 s clip (two seconds) is reported written,
    // so a loaded machine still has a second's pictures in the file.
    ASSERT_TRUE(wait_for([&] {
        const std::string text = read_text(log);
        const std::size_t at = text.rfind("progress:");
        return at != std::string::npos && std::atoi(text.c_str() + at + 9) >= 10;
    }));
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    int status = 0;
    ASSERT_TRUE(wait_child(pid, &status));
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(read_text(log).find("Exiting normally, received signal 1."), std::string::npos) << read_text(log);

    const testmedia::MediaInfo info = testmedia::probe_media(out, testmedia::Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    const testmedia::StreamInfo* v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_GE(v->frames, 25);
    EXPECT_EQ(v->decode_errors, 0);
    EXPECT_LT(v->end_time, 19.0);
    ASSERT_NE(info.find(AVMEDIA_TYPE_AUDIO), nullptr);
}

// The driver loads the filter library when a run first filters. A folder on
// the library path whose libavfilter cannot be loaded shows who needs it: a
// stream copy runs without it, a filtering run ends with a clear error (and
// no crash); with the real library the filters do their work.
TEST(DriverFilters, OnlyARunThatFiltersLoadsTheFilterLibrary) {
    testmedia::TempDir dir;
    const testmedia::MediaSpec spec = small_clip(dir, 2);
    ASSERT_TRUE(testmedia::make_media(spec, nullptr));
    const testmedia::MediaInfo src = testmedia::probe_media(spec.path, testmedia::Count::Packets);
    fs::create_directory(dir.path("libs"));
    std::ofstream(dir.path("libs/libavfilter.so.8")) << "not a library";
    const std::vector<std::string> unusable = {"LD_LIBRARY_PATH=" + dir.path("libs")};
    auto filtering = [&](const std::string& out) {
        return std::vector<std::string>{"-i",    spec.path, "-vf",  "scale=80:60", "-af", "volume=0.5", "-c:v",
                                        "mpeg4", "-c:a",    "aac", "-y",          out};
    };

    struct Run {
        const char* what;
        std::vector<std::string> args;  // the output last
        std::vector<std::string> env;
        bool filters;
        bool works;
    };
    const Run runs[] = {
        {"copy without the library", {"-i", spec.path, "-c", "copy", "-y", dir.path("copy.mkv")}, unusable, false,
         true},
        {"filters without the library", filtering(dir.path("none.mp4")), unusable, true, false},
        {"filters with the library", filtering(dir.path("scaled.mp4")), {}, true, true},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        const std::string log = dir.path("driver.log");
        const pid_t pid = spawn_driver(run.args, log, run.env);
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_TRUE(wait_child(pid, &status));
        const std::string text = read_text(log);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status) << "\n" << text;
        if (!run.works) {
            EXPECT_NE(WEXITSTATUS(status), 0) << text;
            EXPECT_NE(text.find("Cannot load libavfilter.so.8: "), std::string::npos) << text;
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 0) << text;
        const testmedia::MediaInfo info = testmedia::probe_media(run.args.back(), testmedia::Count::Packets);
        ASSERT_TRUE(info.opened) << info.error;
        const testmedia::StreamInfo* v = info.find(AVMEDIA_TYPE_VIDEO);
        const testmedia::StreamInfo* a = info.find(AVMEDIA_TYPE_AUDIO);
        ASSERT_NE(v, nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(v->packets, src.find(AVMEDIA_TYPE_VIDEO)->packets);
        EXPECT_EQ(v->width, run.filters ? 80 : 160);
        EXPECT_EQ(v->height, run.filters ? 60 : 120);
        if (!run.filters) {
            EXPECT_EQ(a->packets, src.find(AVMEDIA_TYPE_AUDIO)->packets);
        }
    }
}

}  // namespace
