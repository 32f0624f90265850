// An installed program (<prefix>/bin/orvandel beside <prefix>/share/orvandel)
// registers its install folder in the product key on its first start, as
// orv-register does for a source build. Nothing is written into the folder.
#pragma once

#include <string>

namespace orv::app {

// The install folder of a program at exePath ("" when it is not installed).
std::string InstalledDataFolder(const std::string& exePath);

// Writes the product key when it has no "Path" yet and the program is
// installed; true when it wrote it.
bool RegisterInstallFolderOnce(const std::string& exePath);

}  // namespace orv::app
