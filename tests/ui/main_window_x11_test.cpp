// The program on an X server of its own, driven by xdotool: the main window
// opens centred and looking right, the window manager's close asks first
// over the window (No keeps it), Yes ends the program with status 0.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"

// Last: its macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using orv::test::OnPath;
using orv::test::Within;
using orv::test::X11Test;

int Px(int du) { return orv::test::DialogPx(du); }

class MainWindowX11 : public X11Test {};

TEST_F(MainWindowX11, OpensCentredLookingRightAsksOnCloseAndEndsWithStatusZero) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  pid_t app = SpawnProgram(ORVANDEL_EXE, "ui_x11_home");
  ASSERT_GT(app, 0);
  const unsigned long main = FindShown("^Orvandel$");
  ASSERT_NE(main, 0u);
  // The top bar's colour (0x372627 as a COLORREF is 0x272637 as RGB).
  EXPECT_TRUE(WaitForPixel(main, 400, 3, [](unsigned long p) { return p == 0x272637; }));
  const RECT g = ScreenRect(main);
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
  unsigned long exitBox = FindShown("^Exit$");
  ASSERT_NE(exitBox, 0u);
  const RECT e = ScreenRect(exitBox);
  EXPECT_NEAR((e.left + e.right) / 2, (g.left + g.right) / 2, 1);
  EXPECT_NEAR((e.top + e.bottom) / 2, (g.top + g.bottom) / 2, 1);
  Shot(exitBox, "exit_box_x11.png");
  EXPECT_TRUE(Xdo({"key", "--window", std::to_string(exitBox), "Tab"}));
  SendDeleteTo(exitBox);
  // xdotool's search ends with an X error when a window it reads is being
  // destroyed (the box here): the box's going is waited for first, and a
  // search that met a window on its way out is asked again.
  auto listed = [this](const char* name) {
    std::string out;
    return Tool({"xdotool", "search", "--name", name}, &out) == 0 && !out.empty();
  };
  EXPECT_TRUE(Within(30000, [&] { return !listed("^Exit$"); }));
  bool still = false;
  for (int tries = 0; tries < 3 && !still; ++tries) still = listed("^Orvandel$");
  EXPECT_TRUE(still) << "the main window went with the question's close";

  CloseProgram(main, app);
}

// Minimise, then the window given back as a taskbar or window manager
// gives it (mapped from outside the program): it comes back drawn whole and
// answers clicks.
TEST_F(MainWindowX11, MinimisedThenMappedFromOutsideComesBackDrawnAndAnswering) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  pid_t app = SpawnProgram(ORVANDEL_EXE, "ui_x11_minimise");
  ASSERT_GT(app, 0);
  const unsigned long main = FindShown("^Orvandel$");
  ASSERT_NE(main, 0u);
  auto topBar = [](unsigned long p) { return p == 0x272637; };
  ASSERT_TRUE(WaitForPixel(main, 400, 3, topBar));
  const RECT g = ScreenRect(main);
  // The top bar's minimise button, then its About button.
  ASSERT_TRUE(ClickAt(g.left + 937, g.top + 29));
  EXPECT_TRUE(Within(60000, [&] { return GrabXid(main) == nullptr; })) << "the window stayed on the screen";
  EXPECT_TRUE(Xdo({"windowmap", std::to_string(main)}));
  EXPECT_TRUE(WaitForPixel(main, 400, 3, topBar)) << "the top bar was not drawn again";
  EXPECT_TRUE(WaitForPixel(main, Px(200), Px(250), [](unsigned long p) { return p == 0x60606C; }))
      << "the drop area was not drawn again";
  Shot(main, "main_window_restored_x11.png");
  ASSERT_TRUE(ClickAt(g.left + 832, g.top + 29));
  const unsigned long about = FindShown("^About$");
  EXPECT_NE(about, 0u) << "the restored window did not answer its About button";
  if (about != 0) {
    // Esc to the box, which has the focus as it opens.
    EXPECT_TRUE(Xdo({"key", "Escape"}));
    EXPECT_TRUE(Within(30000, [&] { return GrabXid(about) == nullptr; }));
  }
  CloseProgram(main, app);
}

// Under a window manager (here a small one of the test's: it holds the
// screen's WM_S0 and answers iconify requests as one does) the minimise
// button iconifies the window, so that the taskbar keeps it; the manager's
// restore gives it back drawn and answering.
TEST_F(MainWindowX11, MinimisedUnderAWindowManagerIsIconifiedAndComesBackFromIt) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  ::Display* wm = XOpenDisplay(server_->Display().c_str());
  ASSERT_NE(wm, nullptr);
  const ::Window root = DefaultRootWindow(wm);
  const ::Window owner = XCreateSimpleWindow(wm, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(wm, XInternAtom(wm, "WM_S0", False), owner, CurrentTime);
  XSelectInput(wm, root, SubstructureNotifyMask);
  XSync(wm, False);
  ASSERT_EQ(XGetSelectionOwner(wm, XInternAtom(wm, "WM_S0", False)), owner);
  const Atom changeState = XInternAtom(wm, "WM_CHANGE_STATE", False);

  pid_t app = SpawnProgram(ORVANDEL_EXE, "ui_x11_iconify");
  ASSERT_GT(app, 0);
  const unsigned long main = FindShown("^Orvandel$");
  ASSERT_NE(main, 0u);
  auto topBar = [](unsigned long p) { return p == 0x272637; };
  ASSERT_TRUE(WaitForPixel(main, 400, 3, topBar));
  const RECT g = ScreenRect(main);
  ASSERT_TRUE(ClickAt(g.left + 937, g.top + 29));
  bool asked = false;
  EXPECT_TRUE(Within(60000, [&] {
    while (XPending(wm) > 0) {
      XEvent ev;
      XNextEvent(wm, &ev);
      if (ev.type == ClientMessage && ev.xclient.message_type == changeState && ev.xclient.window == main &&
          ev.xclient.data.l[0] == IconicState)
        asked = true;
    }
    return asked;
  })) << "the window was not iconified through the window manager";
  // The manager takes it off the screen, then a taskbar click gives it back.
  XUnmapWindow(wm, main);
  XSync(wm, False);
  EXPECT_TRUE(Within(60000, [&] { return GrabXid(main) == nullptr; }));
  XMapWindow(wm, main);
  XSync(wm, False);
  EXPECT_TRUE(WaitForPixel(main, 400, 3, topBar)) << "the top bar was not drawn again";
  EXPECT_TRUE(WaitForPixel(main, Px(200), Px(250), [](unsigned long p) { return p == 0x60606C; }))
      << "the drop area was not drawn again";
  Shot(main, "main_window_deiconified_x11.png");
  ASSERT_TRUE(ClickAt(g.left + 832, g.top + 29));
  const unsigned long about = FindShown("^About$");
  EXPECT_NE(about, 0u) << "the restored window did not answer its About button";
  if (about != 0) {
    EXPECT_TRUE(Xdo({"key", "Escape"}));
    EXPECT_TRUE(Within(30000, [&] { return GrabXid(about) == nullptr; }));
  }
  CloseProgram(main, app);
  XCloseDisplay(wm);
}

// Add on the real X server: the window behind the open-file dialog stays
// drawn; in the dialog a folder's path typed into the file name field and
// Open (the button) goes there, names typed and Open add the files; the
// first row shows whole beside the list's skin bar, the header band matches
// its labels and the top bar keeps its buttons.
TEST_F(MainWindowX11, OpenButtonGoesToAFolderThenAddsTheFileAndItsRowShowsWhole) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const std::filesystem::path clips =
      std::filesystem::path(::testing::TempDir()) / ("open_button_" + std::to_string(::getpid()));
  std::filesystem::remove_all(clips);
  std::filesystem::create_directories(clips);
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
    testmedia::MediaSpec spec;
    spec.path = (clips / name).string();
    spec.duration = 1.0;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  }
  pid_t app = SpawnProgram(ORVANDEL_EXE, "ui_x11_open_button");
  ASSERT_GT(app, 0);
  const unsigned long main = FindShown("^Orvandel$");
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(WaitForPixel(main, 400, 3, [](unsigned long p) { return p == 0x272637; }));
  ASSERT_TRUE(ClickDu(main, 295, 217, 72, 66));
  const unsigned long open = FindShown("^Open$");
  ASSERT_NE(open, 0u);
  // The window behind the dialog keeps its top bar and its bottom band.
  EXPECT_TRUE(WaitForPixel(main, 400, 3, [](unsigned long p) { return p == 0x272637; }));
  EXPECT_TRUE(WaitForPixel(main, 300, Px(389) + 6, [](unsigned long p) { return p == 0x4C4C56; }));
  // The dialog's client area starts 3 pixels in and 3 + 23 down; Open is at
  // (245,145 48x14).
  auto clickAt = [&](int x, int y, int cx, int cy) {
    const RECT g = ScreenRect(open);
    return ClickAt(g.left + 3 + Px(x) + Px(cx) / 2, g.top + 26 + Px(y) + Px(cy) / 2);
  };
  auto clickOpen = [&] { return clickAt(245, 145, 48, 14); };
  auto type = [&](const std::string& text) {
    return Xdo({"windowfocus", "--sync", std::to_string(open)}) &&
           Xdo({"type", "--delay", "20", text});
  };
  ASSERT_TRUE(type(clips.string()));
  ASSERT_TRUE(clickOpen());
  // Still open, in that folder: its one file is listed (the list's first
  // row no longer shows the list's white ground only).
  ASSERT_NE(FindShown("^Open$", 2000), 0u);
  Shot(open, "open_button_folder.png");
  ASSERT_TRUE(clickAt(50, 146, 190, 12));  // back into the file name field
  ASSERT_TRUE(type("\"a.mp4\" \"b.mp4\" \"c.mp4\""));
  ASSERT_TRUE(clickOpen());
  const auto gone = [&](const char* name) {
    return Within(120000, [&] {
      std::string found;
      Tool({"xdotool", "search", "--onlyvisible", "--name", name}, &found);
      return found.empty();
    });
  };
  ASSERT_TRUE(gone("^Open$"));
  ASSERT_TRUE(gone("^Adding Files$"));
  // The row's thumbnail, then the end of its bottom separator (0x574D4D)
  // inside the window, and the top bar's close button (its light cross).
  const int rowTop = Px(108);
  EXPECT_TRUE(WaitForPixel(main, Px(22 + 100), rowTop + Px(60), orv::test::PicturePixel));
  // Both drawn once the row has been painted whole: looked at until then.
  EXPECT_TRUE(Within(60000, [&] {
    for (int y = rowTop + Px(146); y <= rowTop + Px(148); ++y)
      if (PixelAt(main, Px(644), y) == 0x4D4D57 && PixelAt(main, Px(650), y) != 0x4D4D57) return true;
    return false;
  })) << "the row's separator does not end inside the window";
  EXPECT_TRUE(Within(60000, [&] {
    for (int x = Px(638); x < Px(657); ++x)
      for (int y = Px(12); y < Px(27); ++y)
        if (PixelAt(main, x, y) != 0x272637) return true;
    return false;
  })) << "the top bar's close button is missing";
  // The header band in its labels' colour (0x564C4C) beside them.
  EXPECT_TRUE(WaitForPixel(main, Px(400), Px(96), [](unsigned long p) { return p == 0x4C4C56; }));
  Shot(main, "open_button_row.png");
  CloseProgram(main, app);
  std::filesystem::remove_all(clips);
}

// The display going away ends the program at once with status 1: no
// destructor runs under the threads still at work (a sanitizer build would
// report them, and its leak check would change the status).
TEST(DisplayLost, TheProgramEndsWithStatusOne) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  auto server = std::make_unique<orv::test::XServer>();
  const std::filesystem::path home = std::filesystem::path(::testing::TempDir()) / ("display_lost_" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  const std::string display = server->Display();
  const pid_t app = ::fork();
  ASSERT_GE(app, 0);
  if (app == 0) {
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    ::unsetenv("ORVANDEL_HEADLESS");
    ::execl(ORVANDEL_EXE, ORVANDEL_EXE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Up once its main window shows on that display.
  const std::string shown = "timeout 60 env DISPLAY=" + display +
                            " xdotool search --sync --onlyvisible --name '^Orvandel$' >/dev/null 2>&1";
  ASSERT_EQ(std::system(shown.c_str()), 0);
  server.reset();
  int status = 0;
  pid_t ended = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((ended = ::waitpid(app, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
    ::poll(nullptr, 0, 50);
  if (ended == 0) {
    ::kill(app, SIGKILL);
    ::waitpid(app, &status, 0);
    FAIL() << "the program kept running without its display";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::filesystem::remove_all(home);
}

}  // namespace
