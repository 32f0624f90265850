// An installed program registers its install folder on first start, once,
// and a build tree or a stray binary registers nothing. An installed copy
// and a registered source build find every file of their install folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/install_folder.h"
#include "app/jobs_common.h"
#include "platform/sys/registry.h"
#include "platform/sys/mutex.h"
#include "tests/app/app_test_env.h"
#include "tools/register/orv_register.h"

namespace {

TEST(InstallFolder, FirstStartOfAnInstalledProgramRegistersItsFolderOnce) {
  orv::test::ScratchEnv env;
  const std::string prefix = env.Path("prefix");
  std::filesystem::create_directories(prefix + "/bin");
  std::filesystem::create_directories(prefix + "/share/orvandel");
  const std::string exe = prefix + "/bin/orvandel";

  EXPECT_EQ(orv::app::InstalledDataFolder(env.Path("build/app/orvandel")), "");
  EXPECT_FALSE(orv::app::RegisterInstallFolderOnce(env.Path("build/app/orvandel")));
  EXPECT_FALSE(orv::platform::RegistryReadString(HKEY_LOCAL_MACHINE, orv::tools::kProductKey, L"Path"));

  ASSERT_TRUE(orv::app::RegisterInstallFolderOnce(exe));
  auto path = orv::platform::RegistryReadString(HKEY_LOCAL_MACHINE, orv::tools::kProductKey, L"Path");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, std::filesystem::path(prefix + "/share/orvandel").wstring());
  // A key that exists (orv-register, or an earlier start) is left alone.
  EXPECT_FALSE(orv::app::RegisterInstallFolderOnce(exe));
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file the program reads from its install folder, by what it must hold.
void ExpectEveryDataFile(const std::string& how) {
  const std::string folder = orv::jobs::InstallFolder().ToUtf8();
  ASSERT_FALSE(folder.empty()) << how;
  struct File {
    const char* name;
    std::string head;  // the first bytes, "" for any
    const char* contains;
  } files[] = {
      {"play.png", "\x89PNG", ""},
      {"dummy.bmp", "BM", ""},
      {"audio.bmp", "BM", ""},
      {"gifdummy.bmp", "BM", ""},
      {"Audio-pic.jpeg", "\xFF\xD8\xFF", ""},
      {"eula.dat", "", "SPDX-License-Identifier: GPL-2.0-or-later"},
      {"License.htm", "<!DOCTYPE html>", "/usr/share/common-licenses/GPL-2"},
      {"help.htm", "<!DOCTYPE html>", "Orvandel help"},
  };
  for (const File& f : files) {
    const std::string text = Slurp(folder + "/" + f.name);
    EXPECT_GT(text.size(), f.head.size() + 16) << how << ": " << f.name;
    EXPECT_EQ(text.substr(0, f.head.size()), f.head) << how << ": " << f.name;
    EXPECT_NE(text.find(f.contains), std::string::npos) << how << ": " << f.name;
  }
  // The licence document lists the libraries the program links.
  const std::string licence = Slurp(folder + "/eula.dat");
  for (const char* library : {"FFmpeg", "libx264", "SDL", "OpenCV", "libcurl", "OpenSSL"})
    EXPECT_NE(licence.find(library), std::string::npos) << how << ": " << library;
}

// The program started as a second instance (this process holds the
// single-instance lock) registers its folder and ends at once, headless.
class RunningInstance {
 public:
  RunningInstance() : lock_(CreateMutexW(nullptr, TRUE, L"zelq")) {
    // A lock an earlier test of this process kept lives in that test's folders.
    fresh_ = lock_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
    ::setenv("ORVANDEL_HEADLESS", "1", 1);
  }
  bool Fresh() const { return fresh_; }
  ~RunningInstance() {
    ::unsetenv("ORVANDEL_HEADLESS");
    if (lock_) {
      ReleaseMutex(lock_);
      CloseMutexHandle(lock_);
    }
  }
  RunningInstance(const RunningInstance&) = delete;
  RunningInstance& operator=(const RunningInstance&) = delete;

 private:
  HANDLE lock_;
  bool fresh_ = false;
};

#define SKIP_UNLESS_LOCK_IS_OURS(running) \
  if (!(running).Fresh()) GTEST_SKIP() << "an earlier test of this process holds the single-instance lock"

TEST(InstallFolder, AnInstalledCopyFindsEveryFile) {
  orv::test::ScratchEnv env;
  RunningInstance running;
  SKIP_UNLESS_LOCK_IS_OURS(running);
  const std::string prefix = env.Path("usr local");  // a prefix with a space
  ASSERT_EQ(orv::test::RunProgram(ORV_CMAKE_COMMAND,
                                  {"--install", ORV_BUILD_DIR, "--prefix", prefix, "--component", "data"}, 120000),
            0);
  EXPECT_FALSE(std::filesystem::exists(prefix + "/share/orvandel/update-key.pub"));
  std::filesystem::create_directories(prefix + "/bin");
  std::filesystem::copy_file(ORVANDEL_EXE, prefix + "/bin/orvandel");
  // Its first start registers <prefix>/share/orvandel.
  ASSERT_EQ(orv::test::RunProgram(prefix + "/bin/orvandel", {}, 60000), 0);
  auto path = orv::platform::RegistryReadString(HKEY_LOCAL_MACHINE, orv::tools::kProductKey, L"Path");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, std::filesystem::path(prefix + "/share/orvandel").wstring());
  ExpectEveryDataFile("installed");
}

TEST(InstallFolder, ARegisteredSourceBuildFindsEveryFile) {
  orv::test::ScratchEnv env;
  RunningInstance running;
  SKIP_UNLESS_LOCK_IS_OURS(running);
  // Twice: a second registration replaces the copies in place.
  for (int run = 0; run < 2; ++run) ASSERT_EQ(orv::test::RunProgram(ORV_REGISTER_EXE, {}, 60000), 0) << run;
  // The build's program keeps what orv-register wrote.
  ASSERT_EQ(orv::test::RunProgram(ORVANDEL_EXE, {}, 60000), 0);
  auto path = orv::platform::RegistryReadString(HKEY_LOCAL_MACHINE, orv::tools::kProductKey, L"Path");
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, std::filesystem::path(env.Path("data/orvandel")).wstring());
  ExpectEveryDataFile("registered");
}

TEST(InstallFolder, ACopiedKeyFileStaysReadOnlyAndANewOneReplacesIt) {
  orv::test::ScratchEnv env;
  const std::string data = env.Path("stage");
  orv::tools::ProductRegistration reg = orv::tools::DefaultProductRegistration();
  reg.dataFolder = data;
  reg.writeSystemName = false;
  for (const char* key : {"aaaa\n", "bbbb\n"}) {
    std::filesystem::remove(data + "/update-key.pub");
    orv::test::ScratchEnv::WriteText(data + "/update-key.pub", key);
    std::filesystem::permissions(data + "/update-key.pub", std::filesystem::perms::owner_read |
                                                               std::filesystem::perms::group_read |
                                                               std::filesystem::perms::others_read);
    std::string error;
    ASSERT_EQ(orv::tools::RegisterProduct(reg, &error), ERROR_SUCCESS) << error;
    const std::string copy = reg.installFolder + "/update-key.pub";
    EXPECT_EQ(Slurp(copy), key);
    EXPECT_EQ(std::filesystem::status(copy).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                  std::filesystem::perms::others_read);
  }
}

}  // namespace
