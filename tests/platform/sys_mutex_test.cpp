// Named mutex across processes: the single-instance guard.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/sys/fileapi.h"
#include "platform/sys/mutex.h"
#include "platform/core/thread.h"
#include "tests/platform/sys_test_env.h"

extern char** environ;

namespace {

using orv::test::RunHelper;
using orv::test::SysTest;

// A helper process holding the mutex until its stdin closes (or it is killed).
class Holder {
 public:
  explicit Holder(const std::string& name) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t fa;
    ::posix_spawn_file_actions_init(&fa);
    ::posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    ::posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    ::posix_spawn_file_actions_addclose(&fa, in[1]);
    ::posix_spawn_file_actions_addclose(&fa, out[0]);
    std::string helper = SYS_TEST_HELPER, mode = "hold", n = name;
    char* argv[] = {helper.data(), mode.data(), n.data(), nullptr};
    EXPECT_EQ(::posix_spawn(&pid_, argv[0], &fa, nullptr, argv, environ), 0);
    ::posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    char buf[16] = {};
    ssize_t got = 0, r;
    while (got < 15 && (r = ::read(out[0], buf + got, 1)) == 1 && buf[got] != '\n') ++got;
    ::close(out[0]);
    reply_ = std::string(buf, static_cast<std::size_t>(got));
  }
  ~Holder() { Release(); }
  const std::string& reply() const { return reply_; }
  void Release() {  // closes its stdin: it exits normally
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
    Reap();
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    Reap();
  }

 private:
  void Reap() {
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int stdin_ = -1;
  std::string reply_;
};

class SysMutex : public SysTest {};

TEST_F(SysMutex, SecondProcessSeesItWhileTheFirstHoldsIt) {
  HANDLE h = CreateMutexW(nullptr, TRUE, L"zelq");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(RunHelper({"probe", "zelq"}), 1);     // another process: already exists
  EXPECT_EQ(RunHelper({"probe", "other"}), 0);    // names are separate
  HANDLE again = CreateMutexW(nullptr, TRUE, L"zelq");  // this process, again
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CloseMutexHandle(again));
  EXPECT_EQ(RunHelper({"probe", "zelq"}), 1);     // one handle still open
  EXPECT_TRUE(CloseHandle(h));                    // the generic close reaches mutexes
  EXPECT_EQ(RunHelper({"probe", "zelq"}), 0);     // closed: gone
  EXPECT_FALSE(CloseMutexHandle(h));
  EXPECT_FALSE(CloseHandle(h));
}

TEST_F(SysMutex, FreedWhenTheHolderEndsOrDies) {
  {
    Holder first("zelq");
    ASSERT_EQ(first.reply(), "new");
    HANDLE h = CreateMutexW(nullptr, TRUE, L"zelq");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseMutexHandle(h);
    first.Release();
  }
  EXPECT_EQ(RunHelper({"probe", "zelq"}), 0);

  Holder crashing("zelq");
  ASSERT_EQ(crashing.reply(), "new");
  EXPECT_EQ(RunHelper({"probe", "zelq"}), 1);
  crashing.Kill();
  EXPECT_EQ(RunHelper({"probe", "zelq"}), 0);
}

TEST_F(SysMutex, OwnershipAndOddNames) {
  HANDLE h = CreateMutexW(nullptr, TRUE, L"Global\\a/b \u4e2d");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(RunHelper({"probe", "a/b \xE4\xB8\xAD"}), 1);  // Global\ and Local\ share the namespace
  EXPECT_TRUE(ReleaseMutex(h));
  EXPECT_FALSE(ReleaseMutex(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  EXPECT_TRUE(orv::platform::CloseSystemHandle(h));

  HANDLE anon = CreateMutexW(nullptr, FALSE, nullptr);
  ASSERT_NE(anon, nullptr);
  EXPECT_FALSE(ReleaseMutex(anon));
  CloseMutexHandle(anon);
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, L"never"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(orv::platform::MutexLockFolder(), Path("data/orvandel/locks"));
}

// A desktop without a runtime folder (a plain ssh or su session): the lock
// still lives in a folder of this user's own, and still holds.
TEST_F(SysMutex, HoldsWithoutARuntimeFolder) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string folder = orv::platform::MutexLockFolder();
  ASSERT_FALSE(folder.empty());
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
  // A name of this test's own: the folder is shared with this user's other runs.
  const std::string name = "norun-" + std::to_string(::getpid());
  Holder first(name);
  ASSERT_EQ(first.reply(), "new");
  EXPECT_EQ(RunHelper({"probe", name}), 1);
  first.Release();
  EXPECT_EQ(RunHelper({"probe", name}), 0);
}

// Two sessions of one user (a desktop and an ssh shell) have runtime folders
// of their own but one set of working files: the lock holds across them.
TEST_F(SysMutex, HoldsAcrossSessionsWithTheirOwnRuntimeFolders) {
  Holder first("zelq");
  ASSERT_EQ(first.reply(), "new");
  ASSERT_EQ(::mkdir(Path("run2").c_str(), 0700), 0);
  ::setenv("XDG_RUNTIME_DIR", Path("run2").c_str(), 1);
  EXPECT_EQ(RunHelper({"probe", "zelq"}), 1);
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(RunHelper({"probe", "zelq"}), 1);
  first.Release();
  EXPECT_EQ(RunHelper({"probe", "zelq"}), 0);
}

}  // namespace
