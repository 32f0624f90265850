// Xvfb, the X11 backend and xdotool for window tests.
#include "tests/support/x11_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#undef Status
#undef Bool
#undef None

#include "platform/backend/x11_backend.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"

// Gives a window test an X server of its own and works the windows on it from outside, as a user
// would. SetUp starts the server, then the platform backend, then a separate Xlib connection for
// looking at windows, and TearDown undoes them in reverse. Input goes through xdotool processes,
// and Tool serves this thread's messages while they run, so the test's own windows can respond.
// Programs in a process of their own are started with a fresh home, found by title and then
// handled by X window id.
extern char** environ;

namespace orv::test {

// Empty parts of PATH are skipped, and an unset PATH counts as "/usr/bin:/bin". For "/a:/b" the
// parts start at 0 and 3, and the next start, 6, is past the length of 5 and ends the loop.
bool OnPath(const char* tool) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Starts argv[0], looked up on PATH, with this process's environment, where an entry of extraEnv
// takes the place of an inherited one of the same name. A negative descriptor leaves that stream
// inherited. Returns -1 when the start fails; otherwise the caller has to wait for the child.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int stdoutFd,
            int stderrFd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    bool replaced = false;
    for (const std::string& x : extraEnv) {
      // The names are compared with their "=", so "DISPLAY=:5" replaces "DISPLAY=:0" but leaves a
      // variable that merely begins with DISPLAY alone.
      if (kv.substr(0, kv.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
    }
    if (!replaced) envStore.push_back(kv);
  }
  for (const std::string& x : extraEnv) envStore.push_back(x);
  std::vector<char*> env;
  // The pointers are taken once envStore is complete, since adding to it could move the strings
  // they point into.
  for (std::string& e : envStore) env.push_back(e.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The copy made in the child loses the close-on-exec mark, so a pipe end opened with O_CLOEXEC
  // still serves as its output.
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&fa, stderrFd, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Returns the raw wait status, to be read with WIFEXITED and WEXITSTATUS, not the exit code
// itself. A child still running at the ceiling is killed and reaped, and the result is -1.
int WaitForExit(pid_t pid, int ceilingMs) {
  int status = -1;
  const auto end = Clock::now() + std::chrono::milliseconds(ceilingMs);
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    ::poll(nullptr, 0, 50);
  }
  return status;
}

// Asks a window to close the way a window manager does, so the program can still put a question
// first. With an empty event mask the server hands the event to the client that created the
// window.
void SendDeleteOn(::Display* dpy, unsigned long xid) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = xid;
  ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", 0);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", 0));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, xid, 0, NoEventMask, &ev);
  XFlush(dpy);
}

std::vector<std::string> ProgramEnv(const std::string& display, const std::string& home) {
  const std::filesystem::path h = home;
  return {"DISPLAY=" + display,
          "HOME=" + home,
          "XDG_CONFIG_HOME=" + (h / ".config").string(),
          "XDG_DATA_HOME=" + (h / ".local/share").string(),
          "XDG_CACHE_HOME=" + (h / ".cache").string(),
          "XDG_RUNTIME_DIR=" + home,
          "ORVANDEL_HEADLESS="};
}

// Waits while serving this thread's messages. The condition is looked at before the ceiling, so
// even a ceiling of 0 gives it one chance after a round of messages.
bool PumpUntil(const std::function<bool()>& done, int ceilingMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(ceilingMs);
  for (;;) {
    // A queue that never runs dry (a picture repainted at every frame, on a
    // build slower than the frame rate) must not hide the condition or the
    // ceiling: both are looked at between messages too.
    const auto look = Clock::now() + std::chrono::milliseconds(50);
    bool drained = true;
    MSG m;
    while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!AfxPreTranslateMessage(&m)) {
        ::TranslateMessage(&m);
        ::DispatchMessage(&m);
      }
      if (Clock::now() >= look) {
        drained = false;
        break;
      }
    }
    if (done()) return true;
    if (Clock::now() >= end) return false;
    // Sleeps only once the queue has run dry, and for at most 20 ms, because a condition such as a
    // child's exit brings no message to wake it.
    if (drained) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
}

// Serves no messages while it waits, so it suits conditions met by other processes; a window of
// this thread would not repaint meanwhile. PumpUntil is the one for those.
bool Within(int ceilingMs, const std::function<bool()>& done) {
  const auto end = Clock::now() + std::chrono::milliseconds(ceilingMs);
  while (!done()) {
    if (Clock::now() >= end) return false;
    ::poll(nullptr, 0, 20);
  }
  return true;
}

// Counts pixels whose lower 24 bits differ; the top byte is ignored. Sizes that differ give -1, so
// 0 means the same picture.
int DifferingPixels(const orv::gdi::Surface& a, const orv::gdi::Surface& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) n += (a.Row(y)[x] & 0xFFFFFF) != (b.Row(y)[x] & 0xFFFFFF);
  return n;
}

// An X server of the test's own, on a display it picks (-displayfd).
XServer::XServer() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // The child keeps the write end: -displayfd names it. No auto-repeat
    // (-r): xdotool starved between a key's press and its release would
    // otherwise type the letter again.
    int child = ::dup(fds[1]);
    // The duplicate lacks the close-on-exec mark, so it reaches the server under the number named
    // here. This process then closes both of its write ends; otherwise a server that died would
    // not show as the end of the pipe.
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(child), "-nolisten", "tcp", "-r", "-screen", "0", "1024x768x24"},
                 {});
    ::close(child);
    ::close(fds[1]);
    std::string num;
    pollfd p{fds[0], POLLIN, 0};
    // A loaded machine can take a minute to start it (its keymap is
    // compiled on the way); it ends the pipe itself when it fails.
    const auto end = Clock::now() + std::chrono::seconds(180);
    while (Clock::now() < end) {
      // Wakes at least once a second so the loop can look at its deadline.
      if (::poll(&p, 1, 1000) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      char buf[16];
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      // The end of the pipe without a number leaves the display name empty, which SetUp reports as
      // a failed start.
      if (n <= 0) break;
      num.append(buf, static_cast<std::size_t>(n));
      // The number may arrive in pieces; the newline marks it complete. "7" and a newline become
      // the display ":7".
      if (num.find('\n') != std::string::npos) break;
    }
    ::close(fds[0]);
    while (!num.empty() && (num.back() == '\n' || num.back() == ' ')) num.pop_back();
    if (!num.empty()) display_ = ":" + num;
  }
XServer::~XServer() {
    if (pid_ > 0) {
      // A server busy with a client still closing can ignore the TERM for
      // minutes: it is killed past a few seconds.
      ::kill(pid_, SIGTERM);
      WaitForExit(pid_, 5000);
    }
  }

void X11Test::SetUp() {
  // A machine without Xvfb skips the test, while an Xvfb that is there but does not start fails
  // it.
  if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  server_ = std::make_unique<XServer>();
  ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
  std::string why;
  auto backend = orv::platform::MakeX11Backend(server_->Display().c_str(), &why);
  ASSERT_TRUE(backend) << why;
  orv::platform::SetBackend(std::move(backend));
  dpy_ = XOpenDisplay(server_->Display().c_str());
  ASSERT_NE(dpy_, nullptr);
}

// GoogleTest calls this even when SetUp skipped or failed, so the connection may still be null.
// Both connections are closed before the server goes, since Xlib by default ends the process when
// its server disappears.
void X11Test::TearDown() {
  if (dpy_) XCloseDisplay(dpy_);
  dpy_ = nullptr;
  orv::platform::SetBackend(nullptr);
  server_.reset();
}

// Returns the tool's exit code, or -1 when it could not start, was ended by a signal or ran past
// the ceiling. Messages are served meanwhile because an xdotool call may be waiting for one of
// this thread's own windows to react. With `out` given, the tool's standard output is appended to
// it.
int X11Test::Tool(std::vector<std::string> argv, std::string* out) {
  int fds[2] = {-1, -1};
  if (out && ::pipe2(fds, O_CLOEXEC) != 0) return -1;
  // A blocking read would hold up the message loop for as long as the tool is alive and silent.
  if (out) ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  pid_t pid = Spawn(argv, {"DISPLAY=" + server_->Display()}, out ? fds[1] : -1);
  if (out) ::close(fds[1]);
  if (pid < 0) {
    if (out) ::close(fds[0]);
    return -1;
  }
  int status = -1;
  // The pipe is emptied at each look, so a tool with much to say does not stall on a full pipe and
  // fail to exit.
  bool ended = PumpUntil([&] {
    if (out) {
      char buf[256];
      ssize_t n;
      while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<std::size_t>(n));
    }
    return ::waitpid(pid, &status, WNOHANG) == pid;
  });
  // Picks up what the tool wrote between the last read and its exit.
  if (out) {
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool X11Test::Xdo(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  int rc = Tool(args);
  EXPECT_EQ(rc, 0) << "xdotool " << args.size() - 1 << " arguments, first: " << (args.size() > 1 ? args[1] : "");
  return rc == 0;
}

bool X11Test::ClickAt(int x, int y) {
  return Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

bool X11Test::Click(HWND h) {
  RECT r{};
  if (!::GetWindowRect(h, &r)) return false;
  return ClickAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Asks the server, not the program's own record of the window. IsViewable needs the window and its
// ancestors mapped; a handle without an X window gives false.
bool X11Test::Viewable(HWND h) {
  unsigned long xid = orv::platform::X11WindowOf(h);
  if (!xid) return false;
  XWindowAttributes a{};
  return XGetWindowAttributes(dpy_, xid, &a) && a.map_state == IsViewable;
}

// Compares with the focus the server reports, so it holds for the window that has the X focus
// itself, not for a parent of it.
bool X11Test::HasFocus(HWND h) {
  if (!h || !::IsWindowVisible(h) || !Viewable(h)) return false;
  ::Window f = 0;
  int revert = 0;
  XGetInputFocus(dpy_, &f, &revert);
  return f == orv::platform::X11WindowOf(h);
}

orv::gdi::SurfacePtr X11Test::Grab(HWND h) { return GrabXid(orv::platform::X11WindowOf(h)); }

namespace {
// A repaint still to come for the window or a child of it: what both show
// now may be half a picture.
bool PaintPending(HWND h) {
  if (::GetUpdateRect(h, nullptr, FALSE)) return true;
  bool pending = false;
  ::EnumChildWindows(
      h,
      [](HWND c, LPARAM p) -> BOOL {
        // Hidden children are passed over, as an update waiting there does not change the picture.
        // The first visible child with one ends the enumeration.
        if (!::IsWindowVisible(c) || !::GetUpdateRect(c, nullptr, FALSE)) return TRUE;
        *reinterpret_cast<bool*>(p) = true;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&pending));
  return pending;
}
}  // namespace

// Compares what the server shows with what the platform layer holds for the window, in size and in
// the 24 colour bits of each pixel. It runs inside PumpUntil, so repaints are served between
// attempts and the two can come to agree.
bool X11Test::ShowsOwnRendering(HWND h, int ceilingMs) {
  return PumpUntil(
      [&] {
        if (PaintPending(h)) return false;
        auto shown = Grab(h);
        auto own = orv::platform::CaptureWindow(h);
        if (!shown || !own || shown->Width() != own->Width() || shown->Height() != own->Height()) return false;
        for (int y = 0; y < own->Height(); ++y) {
          for (int x = 0; x < own->Width(); ++x) {
            if ((shown->Row(y)[x] & 0xFFFFFF) != (own->Row(y)[x] & 0xFFFFFF)) return false;
          }
        }
        return true;
      },
      ceilingMs);
}

// Returns null when the window does not become viewable or its picture does not settle. On success
// the picture is also saved under the test's temporary folder.
orv::gdi::SurfacePtr X11Test::ShowOnScreen(HWND h, int x, int y, const std::string& pngName) {
  ::SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ::ShowWindow(h, SW_SHOW);
  if (!PumpUntil([&] { return Viewable(h); }) || !ShowsOwnRendering(h)) return nullptr;
  auto shown = Grab(h);
  if (shown) orv::image::SaveSurface(*shown, std::string(::testing::TempDir()) + pngName);
  return shown;
}

std::string X11Test::ProgramHome(const std::string& homeName) {
  // The process id keeps test processes that run side by side out of each other's home.
  return (std::filesystem::path(::testing::TempDir()) / (homeName + "_" + std::to_string(::getpid()))).string();
}

pid_t X11Test::SpawnProgram(const std::string& exe, const std::string& homeName,
                            const std::vector<std::string>& extraEnv) {
  const std::filesystem::path home = ProgramHome(homeName);
  // Settings left by an earlier start would change what the program shows, so the home is emptied
  // before each start.
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  std::vector<std::string> env = ProgramEnv(server_->Display(), home.string());
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  return Spawn({exe}, env);
}

// The name is a pattern for xdotool's search. When several windows match, their ids come one to a
// line and the first is taken. A ceiling of 0 still searches once, which CloseProgram uses to ask
// whether a box is gone.
unsigned long X11Test::FindShown(const std::string& namePattern, int ceilingMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(ceilingMs);
  for (;;) {
    std::string found;
    if (Tool({"xdotool", "search", "--onlyvisible", "--name", namePattern}, &found) == 0 && !found.empty())
      return std::stoul(found);
    if (Clock::now() >= until) return 0;
    ::poll(nullptr, 0, 100);
  }
}

RECT X11Test::ScreenRect(unsigned long xid) {
  XWindowAttributes a{};
  int x = 0, y = 0;
  ::Window child;
  XGetWindowAttributes(dpy_, xid, &a);
  // The position among the attributes is relative to the parent window, so the window's own origin
  // is translated to the root to get screen coordinates.
  XTranslateCoordinates(dpy_, xid, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
  return RECT{x, y, x + a.width, y + a.height};
}

namespace {
// A window that is not mapped (yet, or any more) is an X error, not a
// reason to end the test process.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }
}  // namespace

// Reads the window's pixels from the server, including whatever covers it there. Null when the
// window is not viewable or the image cannot be had; XGetImage also refuses a window that reaches
// past the screen's edge.
orv::gdi::SurfacePtr X11Test::GrabXid(unsigned long xid) {
  XSetErrorHandler(IgnoreXError);
  XWindowAttributes a{};
  if (!xid || !XGetWindowAttributes(dpy_, xid, &a) || a.map_state != IsViewable) return nullptr;
  XImage* img = XGetImage(dpy_, xid, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                          ZPixmap);
  if (!img) return nullptr;
  auto s = std::make_shared<orv::gdi::Surface>(a.width, a.height);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) s->Row(y)[x] = static_cast<std::uint32_t>(XGetPixel(img, x, y) & 0xFFFFFF);
  }
  XDestroyImage(img);
  return s;
}

void X11Test::Shot(unsigned long xid, const std::string& pngName) {
  auto s = GrabXid(xid);
  ASSERT_TRUE(s) << pngName << ": the window is not shown";
  const std::string path = std::string(::testing::TempDir()) + pngName;
  orv::image::SaveSurface(*s, path);
  std::printf("screenshot: %s\n", path.c_str());
}

// 0xFFFFFFFF stands for no pixel. It cannot be mistaken for a colour, because real ones are masked
// to 24 bits: white is 0xFFFFFF.
unsigned long X11Test::PixelAt(unsigned long xid, int x, int y) {
  XSetErrorHandler(IgnoreXError);
  XWindowAttributes a{};
  if (!XGetWindowAttributes(dpy_, xid, &a) || a.map_state != IsViewable) return 0xFFFFFFFF;
  XImage* image = XGetImage(dpy_, xid, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0xFFFFFFFF;
  const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
  XDestroyImage(image);
  return p;
}

// The check also receives PixelAt's 0xFFFFFFFF while the window is not shown, so it has to refuse
// that value; "not black", for one, would accept it. No messages are served, which suits windows
// of another process.
bool X11Test::WaitForPixel(unsigned long xid, int x, int y, const std::function<bool(unsigned long)>& ok,
                           int ceilingMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(ceilingMs);
  while (!ok(PixelAt(xid, x, y))) {
    if (Clock::now() >= until) return false;
    ::poll(nullptr, 0, 50);
  }
  return true;
}

// Clicks the middle of a control given by its place and size in dialog units. They are counted
// from the window's top left corner on the screen, which is asked for anew at each click.
bool X11Test::ClickDu(unsigned long xid, int x, int y, int cx, int cy) {
  const RECT g = ScreenRect(xid);
  return ClickAt(g.left + DialogPx(x) + DialogPx(cx) / 2, g.top + DialogPx(y) + DialogPx(cy) / 2);
}

void X11Test::CloseProgram(unsigned long mainXid, pid_t app) {
  // While the program is busy (a sanitizer build on a loaded machine can
  // still be adding files) a close says to wait: that box is taken (Return)
  // and the close asked again, as a user would.
  unsigned long exitBox = 0;
  for (int i = 0; i < 6 && !exitBox; ++i) {
    SendDeleteTo(mainXid);
    // The anchors keep a window whose title merely contains one of these words from matching. If
    // no box comes within 10 seconds, the next round asks for the close again.
    const unsigned long box = FindShown("^(Exit|Information)$", 10000);
    if (box && NetWmName(box) == "Information") {
      EXPECT_TRUE(Xdo({"windowfocus", "--sync", std::to_string(box)}));
      EXPECT_TRUE(Xdo({"key", "Return"}));
      // The next round must not find this same box again, so it has to be gone before the close is
      // repeated.
      Within(10000, [&] { return FindShown("^Information$", 0) == 0; });
      continue;
    }
    exitBox = box;
  }
  ASSERT_NE(exitBox, 0u);
  EXPECT_TRUE(Xdo({"windowfocus", "--sync", std::to_string(exitBox)}));
  EXPECT_TRUE(Xdo({"key", "space"}));
  // This also reaps the program, so the caller must not wait for the same process again.
  const int status = WaitForExit(app);
  ASSERT_NE(status, -1) << "the program did not end after Yes";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

bool X11Test::TypeLine(unsigned long xid, const std::string& text) {
  // The letters and the Return go the keyboard's way, to the focused window,
  // one after the other, as a user types them. Sent to the window, a Return
  // that closes it leaves xdotool failing before the release.
  return Xdo({"windowfocus", "--sync", std::to_string(xid)}) && Xdo({"type", "--delay", "20", text}) &&
         Xdo({"key", "Return"});
}

// Puts letters the server's keyboard lacks onto unused keycodes, so that they can be typed as
// keys. False when the keyboard cannot be read or the unused keycodes run out; letters placed
// before that stay on the keyboard.
bool X11Test::KeysFor(const std::string& utf8) {
  const CString wide = CString::FromUtf8(utf8);
  int low = 0, high = 0, per = 0;
  XDisplayKeycodes(dpy_, &low, &high);
  // One row of `per` keysyms for each keycode, starting at `low`: with low 8 and per 7, keycode 10
  // begins at index 14.
  KeySym* map = XGetKeyboardMapping(dpy_, static_cast<KeyCode>(low), high - low + 1, &per);
  if (!map) return false;
  auto held = [&](KeySym sym) {
    for (int i = 0; i < (high - low + 1) * per; ++i)
      if (map[i] == sym) return true;
    return false;
  };
  bool ok = true;
  int spare = high;
  for (const wchar_t* c = wide.GetString(); *c && ok; ++c) {
    const auto cp = static_cast<unsigned long>(*c);
    if (cp < 0x80) continue;
    // Beyond Latin-1 a keysym is the code point with 0x01000000 added: U+00E9 stays 0xE9, while
    // U+65E5 becomes 0x010065E5.
    const KeySym sym = cp <= 0xFF ? cp : 0x01000000 | cp;  // Latin-1 keysyms are the code points
    if (held(sym)) continue;
    ok = false;
    // The search goes down from the highest keycode and goes on where the last letter left off, so
    // a keycode just given away is not looked at again. If none is free, `ok` stays false and ends
    // the outer loop too.
    for (; spare >= low && !ok; --spare) {
      KeySym* at = map + (spare - low) * per;
      if (std::any_of(at, at + per, [](KeySym k) { return k != NoSymbol; })) continue;
      KeySym both[2] = {sym, sym};  // the same letter with Shift
      XChangeKeyboardMapping(dpy_, spare, 2, both, 1);
      // The local copy is kept in step, so a letter that comes twice in the text is found by
      // `held` and takes one keycode.
      at[0] = sym;
      ok = true;
    }
  }
  XFree(map);
  // Waits until the server has handled the changes, since xdotool reads the keyboard over a
  // connection of its own.
  XSync(dpy_, False);
  return ok;
}

std::string X11Test::NetWmName(unsigned long xid) {
  Atom name = XInternAtom(dpy_, "_NET_WM_NAME", 0);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  std::string out;
  // The length is counted in units of 4 bytes, so up to 4096 bytes of the title are read. A window
  // without the property yields no data, and the result is an empty string.
  if (XGetWindowProperty(dpy_, xid, name, 0, 1024, 0, AnyPropertyType, &type, &format, &n, &after, &data) == 0 &&
      data) {
    out.assign(reinterpret_cast<char*>(data), n);
    XFree(data);
  }
  return out;
}

void X11Test::SendDelete(HWND h) { SendDeleteTo(orv::platform::X11WindowOf(h)); }

}  // namespace orv::test
