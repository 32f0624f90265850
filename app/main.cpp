// The program's entry: the application object already exists (static
// construction); the framework runs InitInstance, which runs the main window
// and returns FALSE, then ExitInstance, and the process ends.
#include "app/BrannochApp.h"

int main() {
  // Naming the object also links its unit in from the library.
  if (AfxGetApp() != &theApp) return 1;
  return AfxWinMain();
}
