#include "app/install_folder.h"

#include <sys/stat.h>

#include "platform/sys/paths.h"
#include "platform/sys/registry.h"
#include "tools/register/orv_register.h"

namespace orv::app {

namespace {
bool IsFolder(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

std::string InstalledDataFolder(const std::string& exePath) {
  if (exePath.empty() || exePath[0] != '/') return {};
  const std::string_view bin = orv::platform::folder_of(std::string_view(exePath));
  if (orv::platform::file_name_of(bin) != "bin") return {};
  const std::string data = orv::platform::join_path(orv::platform::folder_of(bin), "share/orvandel");
  return IsFolder(data) ? data : std::string();
}

bool RegisterInstallFolderOnce(const std::string& exePath) {
  auto existing = orv::platform::RegistryReadString(HKEY_LOCAL_MACHINE, orv::tools::kProductKey, L"Path");
  if (existing && !existing->empty()) return false;
  const std::string folder = InstalledDataFolder(exePath);
  if (folder.empty()) return false;
  orv::tools::ProductRegistration reg = orv::tools::DefaultProductRegistration();
  reg.installFolder = folder;
  return orv::tools::RegisterProduct(reg) == static_cast<LSTATUS>(ERROR_SUCCESS);
}

}  // namespace orv::app
