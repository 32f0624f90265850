/*
 * Gives the application tests a throwaway user environment, a registered product inside it, and a
 * way to run programs under a time limit. The constructor saves the environment variables and
 * points them at a new folder; the destructor restores them and deletes the folder. These settings
 * belong to the whole process, so environments that overlap must end in reverse order of their
 * making. Programs started by RunProgram inherit them.
 */
#include "tests/app/app_test_env.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sys/registry.h"
#include "tools/register/orv_register.h"

extern char** environ;

namespace orv::test {

ScratchEnv::ScratchEnv() {
  std::string tmpl = ::testing::TempDir() + "orv-app-XXXXXX";
  // mkdtemp writes the real name over the X characters, so tmpl is copied only afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
  root_ = tmpl;
  const std::pair<const char*, std::string> vars[] = {
      {"HOME", Path("home")},           {"XDG_CONFIG_HOME", Path("config")}, {"XDG_DATA_HOME", Path("data")},
      {"XDG_CACHE_HOME", Path("cache")}, {"XDG_RUNTIME_DIR", Path("run")},    {"XDG_DOCUMENTS_DIR", ""},
      {"ORVANDEL_REGISTRY", ""},
  };
  for (const auto& [name, value] : vars) {
    const char* old = std::getenv(name);
    // The flag keeps a variable that was not set apart from one set to empty text, so the
    // destructor can restore either state.
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
    if (value.empty())
      ::unsetenv(name);
    else
      ::setenv(name, value.c_str(), 1);
  }
  ::mkdir(Path("home").c_str(), 0700);
  ::mkdir(Path("run").c_str(), 0700);
  orv::platform::SetRegistryStorePath("");
  orv::platform::SetRegistryReadOnly(false);
}

ScratchEnv::~ScratchEnv() {
  orv::platform::SetRegistryStorePath("");
  orv::platform::SetRegistryReadOnly(false);
  for (const auto& [name, old] : saved_) {
    if (old.first)
      ::setenv(name.c_str(), old.second.c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  std::error_code ec;
  // With an error code the removal reports failure instead of throwing, which in a destructor
  // would end the process.
  std::filesystem::remove_all(root_, ec);
}

void ScratchEnv::WriteText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
  ASSERT_TRUE(out.good()) << path;
}

void RegisterTestProduct(const ScratchEnv& env, const std::string& version, const std::string& edition) {
  orv::tools::ProductRegistration reg = orv::tools::DefaultProductRegistration();
  reg.installFolder = env.Path("install");
  reg.version = version;
  reg.edition = edition;
  reg.writeSystemName = false;
  std::string error;
  ASSERT_EQ(orv::tools::RegisterProduct(reg, &error), ERROR_SUCCESS) << error;
}

int RunProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, which must not change until the spawn is done.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    // With WNOHANG the call gives 0 while the child runs, so the loop looks again every 10 ms.
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    // After the kill a blocking wait collects the child, so no zombie is left.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Exit codes are 0 to 255, so -1 (not started, or ended by a signal) and -2 (time ran out)
  // cannot be mistaken for one.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace orv::test
