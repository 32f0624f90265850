// The program on an X server of its own, driven by xdotool: the main window
// opens looking right, the window manager's close asks first (No keeps the
// window), and Yes ends the program with status 0.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <filesystem>
#include <string>

#undef Status
#undef Bool
#undef None

#include "tests/support/x11_session.h"

namespace {

using orv::test::Clock;
using orv::test::OnPath;
using orv::test::Spawn;
using orv::test::X11Test;

class MainWindowX11 : public X11Test {
 protected:
  unsigned long Find(const std::string& name) {
    std::string found;
    if (Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", name}, &found) != 0 || found.empty())
      return 0;
    return std::stoul(found);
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
};

TEST_F(MainWindowX11, OpensLookingRightAsksOnCloseAndEndsWithStatusZero) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  pid_t app = SpawnProgram(ORVANDEL_EXE, "ui_x11_home");
  ASSERT_GT(app, 0);
  const unsigned long main = Find("^Orvandel$");
  ASSERT_NE(main, 0u);
  // The top bar's colour (0x372627 as a COLORREF is 0x272637 as RGB).
  unsigned long top = 0;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while ((top = PixelAt(main, 400, 3)) != 0x272637 && Clock::now() < until) ::poll(nullptr, 0, 50);
  EXPECT_EQ(top, 0x272637u) << std::hex << top;

  // The window manager's close asks; the question's close button answers No.
  SendDeleteTo(main);
  unsigned long exitBox = Find("^Exit$");
  ASSERT_NE(exitBox, 0u);
  EXPECT_TRUE(Xdo({"key", "--window", std::to_string(exitBox), "Tab"}));
  SendDeleteTo(exitBox);
  std::string still;
  EXPECT_EQ(Tool({"xdotool", "search", "--name", "^Orvandel$"}, &still), 0);
  EXPECT_FALSE(still.empty());

  // Asked again: Yes (the focused first button, pressed by Space) ends the program.
  SendDeleteTo(main);
  exitBox = Find("^Exit$");
  ASSERT_NE(exitBox, 0u);
  EXPECT_TRUE(Xdo({"windowfocus", "--sync", std::to_string(exitBox)}));
  EXPECT_TRUE(Xdo({"key", "--window", std::to_string(exitBox), "space"}));
  const int status = WaitForExit(app);
  ASSERT_NE(status, -1) << "the program did not end after Yes";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
