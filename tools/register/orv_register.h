// Writes the product key HKEY_LOCAL_MACHINE\SOFTWARE\Kestrowyn\Pellavine
// ("Path", "Version", "Edition", "ExeName", "SupLink") into the registry
// store, and the operating system's name where the About box reads it.
#pragma once

#include <string>

#include "platform/sys/registry.h"

namespace orv::tools {

inline constexpr const wchar_t* kProductKey = L"SOFTWARE\\Kestrowyn\\Pellavine";

struct ProductRegistration {
  std::string installFolder;  // "Path": a folder the program can write (created)
  std::string version = "1.0.0.0";
  std::string edition = "Standard";
  std::string exeName = "orvandel";
  std::string supportLink = "https://orvandel.example.org/support";
  std::string dataFolder;      // when set, its regular files are copied into installFolder
  bool writeSystemName = true;  // HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion "ProductName"
};

// installFolder = $XDG_DATA_HOME/orvandel (the program's per-user data folder).
ProductRegistration DefaultProductRegistration();

// The folder whose files make an install folder complete: <prefix>/share/orvandel
// beside an installed <prefix>/bin/<exe>, else the build tree's gathered
// files (buildData), "" when neither exists.
std::string DefaultDataFolder(const std::string& exePath, const std::string& buildData);

// The operating system's name from /etc/os-release (PRETTY_NAME), "Linux"
// when it cannot be read.
std::string SystemProductName(const std::string& osReleasePath = "/etc/os-release");

// Creates the install folder, copies the data files, writes the values.
// ERROR_SUCCESS, or the first failing code (with a message in *error).
LSTATUS RegisterProduct(const ProductRegistration& reg, std::string* error = nullptr);

}  // namespace orv::tools
