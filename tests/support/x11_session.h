// A real X server for window tests: an Xvfb of the test's own on a display it
// picks, the platform's X11 backend on it, xdotool to act as a user and
// XGetImage to read back what the server shows. Tests that derive from
// X11Test are skipped when Xvfb is not installed.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/gdi/gdi_surface.h"
#include "tests/support/sanitizer_build.h"

// Xlib's display record, kept opaque here so window code never sees Xlib's macros.
typedef struct _XDisplay Display;

namespace orv::test {

using Clock = std::chrono::steady_clock;

bool OnPath(const char* tool);

// Starts a program with the caller's environment plus (or overriding) extraEnv.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int stdoutFd = -1,
            int stderrFd = -1);
// Waits for a spawned program to end; kills it past the ceiling and returns
// -1, else its wait status.
int WaitForExit(pid_t pid, int ceilingMs = 30000);
// The window manager's close (WM_DELETE_WINDOW) sent to any X window.
void SendDeleteOn(::Display* dpy, unsigned long xid);
// The environment that starts the program on a display with `home` as its
// home (settings, working folders and single-instance lock under it), not
// headless.
std::vector<std::string> ProgramEnv(const std::string& display, const std::string& home);

// Pixels whose colour (RGB) differs between two renderings of one size;
// -1 when the sizes differ.
int DifferingPixels(const orv::gdi::Surface& a, const orv::gdi::Surface& b);
// A pixel of a picture (a thumbnail, a frame), not of the skin's greys:
// its colour channels differ.
inline bool PicturePixel(unsigned long p) {
  const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
            b = static_cast<int>(p & 0xFF);
  return p != 0xFFFFFFFF && std::max({r, g, b}) - std::min({r, g, b}) > 24;
}

// Runs the calling thread's messages until `done` holds or the ceiling passes.
// The dialogs' font gives 6 x 12 base units: a dialog unit is 1.5 pixels
// both ways, rounded as MulDiv rounds.
inline int DialogPx(int du) { return (du * 3 + 1) / 2; }

// The ceilings here are a loaded machine's: a starved X server took over 20 s
// to map a window or show a repaint (two suites beside busy loops on two cores).
bool PumpUntil(const std::function<bool()>& done, int ceilingMs = 60000);
// Polls a condition without serving messages (on a thread of its own, or
// while another process answers), within a ceiling.
bool Within(int ceilingMs, const std::function<bool()>& done);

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
  // Has this shown window of the program the X server's keyboard focus?
  bool HasFocus(HWND h);
  // The window's pixels as the X server has them (0x00RRGGBB).
  orv::gdi::SurfacePtr Grab(HWND h);
  // Places and shows a window, waits until the server shows exactly what it
  // renders and returns that picture (also saved as `pngName` in the test's
  // temporary folder, to look at); null when it never does.
  orv::gdi::SurfacePtr ShowOnScreen(HWND h, int x, int y, const std::string& pngName);
  // True once the server shows exactly what the window renders.
  bool ShowsOwnRendering(HWND h, int ceilingMs = 60000);
  std::string NetWmName(unsigned long xid);
  // Starts the program on the test's display with a fresh home of its own
  // (settings, working folders and single-instance lock apart from the
  // user's and from other tests').
  pid_t SpawnProgram(const std::string& exe, const std::string& homeName,
                     const std::vector<std::string>& extraEnv = {});
  // The home SpawnProgram gives the program of that name.
  static std::string ProgramHome(const std::string& homeName);

  // Another process's windows, by their X ids.
  // The first shown top-level whose name matches the pattern; 0 after the ceiling.
  unsigned long FindShown(const std::string& namePattern, int ceilingMs = 60000);
  // Where the window is on the screen.
  RECT ScreenRect(unsigned long xid);
  // What the server shows of the window; null while it is not mapped.
  orv::gdi::SurfacePtr GrabXid(unsigned long xid);
  // Saves what the server shows of a window in the test's temporary folder, to look at.
  void Shot(unsigned long xid, const std::string& pngName);
  // Focuses the window, types the text into whatever has its focus, then Return.
  bool TypeLine(unsigned long xid, const std::string& text);
  // xdotool types a letter the keyboard lacks by remapping a spare key to
  // it, letter after letter; a client slower than that (the sanitizer build
  // on a loaded machine) can read a key after it was remapped again. Texts
  // beyond ASCII are typed only where the client keeps up.
  static bool NonAsciiTypingHolds() { return !SanitizerRuntimeLoaded(); }
  // Gives each letter of the text beyond ASCII a key of its own on the
  // server's keyboard (spare key codes), so that xdotool types it by that key
  // rather than by remapping a spare key letter after letter. Call it before
  // the program connects: the program reads the keyboard when it starts.
  bool KeysFor(const std::string& utf8);
  // One pixel as the server shows it (0x00RRGGBB); 0xFFFFFFFF while unmapped.
  unsigned long PixelAt(unsigned long xid, int x, int y);
  bool WaitForPixel(unsigned long xid, int x, int y, const std::function<bool(unsigned long)>& ok,
                    int ceilingMs = 60000);
  // Clicks a control of a dialog by its template place (dialog units from
  // the window's top left corner).
  bool ClickDu(unsigned long xid, int x, int y, int cx, int cy);
  // Closes the program through its close question (Yes, the focused first
  // button, pressed by Space) and expects it to end with status 0.
  void CloseProgram(unsigned long mainXid, pid_t app);
  void SendDelete(HWND h);
  // The window manager's close (WM_DELETE_WINDOW) on any X window, another
  // process's too.
  void SendDeleteTo(unsigned long xid) { SendDeleteOn(dpy_, xid); }
  int WaitForExit(pid_t pid, int ceilingMs = 30000) { return orv::test::WaitForExit(pid, ceilingMs); }

  std::unique_ptr<XServer> server_;
  ::Display* dpy_ = nullptr;
};

}  // namespace orv::test
