// A real X server for window tests: an Xvfb of the test's own on a display it
// picks, the platform's X11 backend on it, xdotool to act as a user and
// XGetImage to read back what the server shows. Tests that derive from
// X11Test are skipped when Xvfb is not installed.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/gdi/gdi_surface.h"

// Xlib's display record, kept opaque here so window code never sees Xlib's macros.
typedef struct _XDisplay Display;

namespace orv::test {

using Clock = std::chrono::steady_clock;

bool OnPath(const char* tool);

// Starts a program with the caller's environment plus (or overriding) extraEnv.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int stdoutFd = -1);

// Pixels whose colour (RGB) differs between two renderings of one size;
// -1 when the sizes differ.
int DifferingPixels(const orv::gdi::Surface& a, const orv::gdi::Surface& b);

// Runs the calling thread's messages until `done` holds or the ceiling passes.
bool PumpUntil(const std::function<bool()>& done, int ceilingMs = 20000);

// An X server of the test's own, on a display it picks (-displayfd).
class XServer {
 public:
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class X11Test : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs an X tool (xdotool, xwd, ...) on the test's display while the
  // windows keep answering; its standard output goes to *out.
  int Tool(std::vector<std::string> argv, std::string* out = nullptr);
  // xdotool with the given arguments; fails the test's expectation when it does.
  bool Xdo(std::vector<std::string> args);
  // Moves the pointer to a point on the screen and clicks button 1.
  bool ClickAt(int x, int y);
  // Clicks the centre of a window (a control) as a user would.
  bool Click(HWND h);
  bool Viewable(HWND h);
  // The window's pixels as the X server has them (0x00RRGGBB).
  orv::gdi::SurfacePtr Grab(HWND h);
  // Places and shows a window, waits until the server shows exactly what it
  // renders and returns that picture (also saved as `pngName` in the test's
  // temporary folder, to look at); null when it never does.
  orv::gdi::SurfacePtr ShowOnScreen(HWND h, int x, int y, const std::string& pngName);
  // True once the server shows exactly what the window renders.
  bool ShowsOwnRendering(HWND h, int ceilingMs = 20000);
  std::string NetWmName(unsigned long xid);
  // Starts the program on the test's display with a fresh home of its own
  // (settings, working folders and single-instance lock apart from the
  // user's and from other tests').
  pid_t SpawnProgram(const std::string& exe, const std::string& homeName);
  void SendDelete(HWND h);
  // The window manager's close (WM_DELETE_WINDOW) on any X window, another
  // process's too.
  void SendDeleteTo(unsigned long xid);
  // Waits for a spawned program to end; kills it past the ceiling and
  // returns -1, else its wait status.
  int WaitForExit(pid_t pid, int ceilingMs = 30000);

  std::unique_ptr<XServer> server_;
  ::Display* dpy_ = nullptr;
};

}  // namespace orv::test
