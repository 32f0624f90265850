// An installed program registers its install folder on first start, once,
// and a build tree or a stray binary registers nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/install_folder.h"
#include "platform/sys/registry.h"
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

}  // namespace
