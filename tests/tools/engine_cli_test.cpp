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
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr auto kCeiling = std::chrono::seconds(60);

pid_t spawn_driver(const std::string& input, const std::string& output, const std::string& log) {
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
        }
        execl(ORV_ENGINE_CLI, ORV_ENGINE_CLI, "-i", input.c_str(), "-y", output.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// True once one of the process's threads sits in an openat() call.
bool blocked_in_open(pid_t pid) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "syscall");
        long nr = -1;
        if (in >> nr && nr == SYS_openat) return true;
    }
    return false;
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

class SignalWhileOpening : public ::testing::TestWithParam<int> {};

// An input that never arrives: the open blocks in the kernel on the engine's
// thread while the signal lands on the driver's main thread.
TEST_P(SignalWhileOpening, EndsTheRunWithAFailure) {
    testmedia::TempDir dir;
    const std::string fifo = dir.path("never.fifo");
    const std::string out = dir.path("out.mkv");
    const std::string log = dir.path("driver.log");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const pid_t pid = spawn_driver(fifo, out, log);
    ASSERT_GT(pid, 0);
    const auto end = std::chrono::steady_clock::now() + kCeiling;
    while (!blocked_in_open(pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(blocked_in_open(pid)) << "the driver never started opening its input";

    ASSERT_EQ(kill(pid, GetParam()), 0);
    int status = 0;
    ASSERT_TRUE(wait_child(pid, &status)) << "the driver ignored the signal";
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(out));
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(fifo), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileOpening, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "Term" : "Int"; });

}  // namespace
