/*
 * Works out the install folder from the program's path and registers it in the machine-wide
 * product key unless a path is already there.
 */
#include "app/install_folder.h"

#include "platform/sys/registry.h"
#include "tools/register/orv_register.h"

namespace orv::app {

std::string InstalledDataFolder(const std::string& exePath) { return orv::tools::DefaultDataFolder(exePath, {}); }

bool RegisterInstallFolderOnce(const std::string& exePath) {
  auto existing = orv::platform::RegistryReadString(HKEY_LOCAL_MACHINE, orv::tools::kProductKey, L"Path");
  // An empty "Path" counts as missing and is replaced; any other value stays, even one naming a
  // different folder.
  if (existing && !existing->empty()) return false;
  const std::string folder = InstalledDataFolder(exePath);
  if (folder.empty()) return false;
  orv::tools::ProductRegistration reg = orv::tools::DefaultProductRegistration();
  reg.installFolder = folder;
  // A failed write also returns false, so callers cannot tell it from "already registered" or "not
  // installed".
  return orv::tools::RegisterProduct(reg) == static_cast<LSTATUS>(ERROR_SUCCESS);
}

}  // namespace orv::app
