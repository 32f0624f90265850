/*
 * Gives each system-service test a private environment and undoes it afterwards. SetUp makes a
 * temporary folder, saves the variables it is about to change, points them below that folder and
 * resets the registry settings; TearDown clears the shell and registry overrides, restores the
 * variables and deletes the folder. The order in SetUp matters, since Path builds on root_.
 * RunHelper starts the second process with the current environment, so the helper sees the same
 * scratch folders as the test.
 */
#include "tests/platform/sys_test_env.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sys/registry.h"
#include "platform/sys/shell.h"

extern char** environ;

namespace orv::test {

void SysTest::SetUp() {
  std::string tmpl = ::testing::TempDir() + "orv-sys-XXXXXX";
  // mkdtemp replaces the X characters in place, which is why it gets a writable buffer and root_
  // is copied only afterwards.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  root_ = tmpl;
  const std::pair<const char*, std::string> vars[] = {
      {"HOME", Path("home")},           {"XDG_CONFIG_HOME", Path("config")}, {"XDG_DATA_HOME", Path("data")},
      {"XDG_CACHE_HOME", Path("cache")}, {"XDG_RUNTIME_DIR", Path("run")},    {"XDG_DOCUMENTS_DIR", ""},
      {"XDG_DESKTOP_DIR", ""},           {"ORVANDEL_REGISTRY", ""},
  };
  for (const auto& [name, value] : vars) {
    const char* old = std::getenv(name);
    // The flag keeps "was not set" apart from "was set to nothing", so TearDown can restore either
    // state.
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
    if (value.empty()) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value.c_str(), 1);
    }
  }
  ::mkdir(Path("home").c_str(), 0700);
  ::mkdir(Path("run").c_str(), 0700);
  orv::platform::SetRegistryStorePath("");
  orv::platform::SetRegistryReadOnly(false);
}

void SysTest::TearDown() {
  orv::platform::SetShellExecuteRecorder({});
  orv::platform::SetShellOpener({});
  orv::platform::SetRegistryStorePath("");
  orv::platform::SetRegistryReadOnly(false);
  for (const auto& [name, old] : saved_) {
    if (old.first) {
      ::setenv(name.c_str(), old.second.c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::error_code ec;
  // The overload with an error code does not throw, so a leftover file cannot turn a passed test
  // into a failed one.
  std::filesystem::remove_all(root_, ec);  // does not follow links
}

void SysTest::WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened reads as an empty string, so callers compare the content to notice
// it.
std::string SysTest::ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool SysTest::IsDir(const std::string& path) {
  struct stat st;
  // lstat looks at the link itself, so a link to a folder counts as a link and not as a folder.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SysTest::IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int RunHelper(const std::vector<std::string>& args) {
  std::vector<std::string> all{SYS_TEST_HELPER};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv holds pointers into the strings of all, so all must not change from here until the
  // process has been started.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A helper ended by a signal has no exit code and counts as -1, the same as one that never
  // started.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace orv::test
