// The program's entry: the application object already exists (static
// construction). The display is chosen first (X11, or the headless screen
// when ORVANDEL_HEADLESS=1); then the framework runs InitInstance, which runs
// the main window and returns FALSE, then ExitInstance, and the process ends.
#include <cstdio>
#include <string>

#include "app/BrannochApp.h"
#include "app/install_folder.h"
#include "platform/backend/x11_backend.h"
#include "platform/sys/process.h"

int main() {
  // Naming the object also links its unit in from the library.
  if (AfxGetApp() != &theApp) return 1;
  std::string why;
  if (orv::platform::ChooseDisplay(&why) == orv::platform::DisplayChoice::NoDisplay) {
    std::fprintf(stderr,
                 "orvandel: no display (%s). Run it on a desktop, or set %s=1 to run without one.\n",
                 why.c_str(), orv::platform::kHeadlessVariable);
    return 2;
  }
  char exe[4096] = {};
  if (GetModuleFileNameA(nullptr, exe, sizeof exe) > 0) orv::app::RegisterInstallFolderOnce(exe);
  return AfxWinMain();
}
