// The program on an X server of its own, driven by xdotool: the main window
// opens centred and looking right, the window manager's close asks first
// over the window (No keeps it), Yes ends the program with status 0.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <filesystem>
#include <functional>
#include <string>

#undef Status
#undef Bool
#undef None

#include "platform/image/image.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"

namespace {

namespace fs = std::filesystem;
using orv::test::Clock;
using orv::test::OnPath;
using orv::test::X11Test;

// The dialogs' font gives 6 x 12 base units: a dialog unit is 1.5 pixels
// both ways, rounded as MulDiv rounds.
int Px(int du) { return (du * 3 + 1) / 2; }

class MainWindowX11 : public X11Test {
 protected:
  // The first shown window whose name matches, waiting up to the ceiling.
  unsigned long Find(const std::string& name, int ceilingMs = 20000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ceilingMs);
    for (;;) {
      std::string found;
      if (Tool({"xdotool", "search", "--onlyvisible", "--name", name}, &found) == 0 && !found.empty())
        return std::stoul(found);
      if (Clock::now() >= until) return 0;
      ::poll(nullptr, 0, 100);
    }
  }
  // A grab of a window that is not mapped yet is an X error, not a reason
  // to end the test process.
  static int IgnoreXError(::Display*, XErrorEvent*) { return 0; }
  unsigned long PixelAt(unsigned long xid, int x, int y) {
    XSetErrorHandler(IgnoreXError);
    XImage* image = XGetImage(dpy_, xid, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFF;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
  }
  bool WaitForPixel(unsigned long xid, int x, int y, const std::function<bool(unsigned long)>& ok,
                    int ceilingMs = 20000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ceilingMs);
    while (!ok(PixelAt(xid, x, y))) {
      if (Clock::now() >= until) return false;
      ::poll(nullptr, 0, 50);
    }
    return true;
  }
  RECT Geometry(unsigned long xid) {
    XWindowAttributes a{};
    int x = 0, y = 0;
    ::Window child;
    XGetWindowAttributes(dpy_, xid, &a);
    XTranslateCoordinates(dpy_, xid, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    return RECT{x, y, x + a.width, y + a.height};
  }
  // Clicks a control of a captionless dialog by its template place.
  bool ClickDu(unsigned long xid, int x, int y, int cx, int cy) {
    const RECT g = Geometry(xid);
    return ClickAt(g.left + Px(x) + Px(cx) / 2, g.top + Px(y) + Px(cy) / 2);
  }
  // Saves what the server shows of a window, to look at.
  void Shot(unsigned long xid, const std::string& png) {
    XSetErrorHandler(IgnoreXError);
    const RECT g = Geometry(xid);
    const int w = g.right - g.left, h = g.bottom - g.top;
    XImage* img = XGetImage(dpy_, xid, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    orv::gdi::Surface s(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s.Row(y)[x] = static_cast<std::uint32_t>(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    const std::string path = std::string(::testing::TempDir()) + png;
    orv::image::SaveSurface(s, path);
    std::printf("screenshot: %s\n", path.c_str());
  }
  bool Type(unsigned long xid, const std::string& text) {
    return Xdo({"windowfocus", "--sync", std::to_string(xid)}) &&
           Xdo({"type", "--delay", "20", "--window", std::to_string(xid), text}) &&
           Xdo({"key", "--window", std::to_string(xid), "Return"});
  }
  // The close question's Yes (the focused first button, pressed by Space).
  void CloseProgram(unsigned long main, pid_t app) {
    SendDeleteTo(main);
    const unsigned long exitBox = Find("^Exit$");
    ASSERT_NE(exitBox, 0u);
    EXPECT_TRUE(Xdo({"windowfocus", "--sync", std::to_string(exitBox)}));
    EXPECT_TRUE(Xdo({"key", "--window", std::to_string(exitBox), "space"}));
    const int status = WaitForExit(app);
    ASSERT_NE(status, -1) << "the program did not end after Yes";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
};

TEST_F(MainWindowX11, OpensCentredLookingRightAsksOnCloseAndEndsWithStatusZero) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  pid_t app = SpawnProgram(ORVANDEL_EXE, "ui_x11_home");
  ASSERT_GT(app, 0);
  const unsigned long main = Find("^Orvandel$");
  ASSERT_NE(main, 0u);
  // The top bar's colour (0x372627 as a COLORREF is 0x272637 as RGB).
  EXPECT_TRUE(WaitForPixel(main, 400, 3, [](unsigned long p) { return p == 0x272637; }));
  const RECT g = Geometry(main);
  const int w = g.right - g.left, h = g.bottom - g.top;
  EXPECT_EQ(w, Px(662));
  EXPECT_EQ(g.left, (1024 - w) / 2);
  EXPECT_EQ(g.top, (768 - h) / 2);
  // The drop area's and the bottom band's edges, the one-pixel divider.
  auto is = [](unsigned long want) { return [want](unsigned long p) { return p == want; }; };
  EXPECT_TRUE(WaitForPixel(main, Px(200), Px(250), is(0x60606C)));
  EXPECT_TRUE(WaitForPixel(main, 300, Px(389), is(0x60606C)));
  EXPECT_TRUE(WaitForPixel(main, Px(541), Px(20), is(0xB0AFB4)));
  EXPECT_TRUE(WaitForPixel(main, Px(541) + 1, Px(20), is(0x272637)));
  Shot(main, "main_window_x11.png");

  // The window manager's close asks over the window; the question's close
  // button answers No.
  SendDeleteTo(main);
  unsigned long exitBox = Find("^Exit$");
  ASSERT_NE(exitBox, 0u);
  const RECT e = Geometry(exitBox);
  EXPECT_NEAR((e.left + e.right) / 2, (g.left + g.right) / 2, 1);
  EXPECT_NEAR((e.top + e.bottom) / 2, (g.top + g.bottom) / 2, 1);
  Shot(exitBox, "exit_box_x11.png");
  EXPECT_TRUE(Xdo({"key", "--window", std::to_string(exitBox), "Tab"}));
  SendDeleteTo(exitBox);
  std::string still;
  EXPECT_EQ(Tool({"xdotool", "search", "--name", "^Orvandel$"}, &still), 0);
  EXPECT_FALSE(still.empty());

  CloseProgram(main, app);
}

}  // namespace
