// orv-bench-add-x11: adding files as a user sees it. The real program on an
// Xvfb of its own, driven by xdotool: Add, the open-file dialog, the folder
// typed and Return, the names typed (quoted) and Return; timed from that
// Return until the "Adding Files" window is gone and the first row shows its
// thumbnail. Every run starts the program afresh with a home of its own;
// afterwards the rows are counted by wheeling through the list, and a run
// whose count is wrong does not count. Prints medians with min and max of
// wall time and of the program's CPU time, the cores allowed and the load.
// One more add per case, not timed, has its user press Cancel every second
// (and No in the question): how soon the question shows is how the window
// answers a click while the files are read. Beside each case, the decoding
// floors of its files on one thread (bench/strip_floor.h): F_exact, what a
// frame-exact strip must decode (measured after each run, the median), and
// F_full, every picture once; and the budgets they give: CPU 1.2 × F_exact +
// 30 ms a file, wall 0.55 of that.
//
//   build/bench/orv-bench-add-x11 [--runs N] [--cache DIR] [--only FILES] [--sets k30,k60,...] [--film] [--old-set]
//
// The default clips are footage like a user's (bench/add_clips.h: grain,
// constant bit rate, 720p30 at 4 Mb/s, 1080p30 at 8 Mb/s, scene cuts, key
// frames at most every 30, 60 or 250 pictures, one set with B pictures
// forced on, AAC), made once into DIR/sets; --sets picks others (the x265
// ones among them); --film takes issue 55's film set (DIR/film), --old-set
// the earlier nearly still clips (H.264 preset veryfast, 25 fps, links of
// two clips) from DIR/add-x11 (default DIR $TMPDIR/orv-bench-cache).
#include "tests/support/x11_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#if ORV_BENCH_XTEST
#include <X11/extensions/XTest.h>
#endif
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#undef Status
#undef Bool
#undef None

#include "app/MediaLoader.h"
#include "app/probe.h"
#include "bench/add_clips.h"
#include "bench/strip_floor.h"

namespace fs = std::filesystem;
using orv::test::Clock;
using orv::test::DialogPx;

namespace {

constexpr const char* kProgress = "Adding Files";
constexpr const char* kOpen = "Open";
constexpr const char* kMain = "Orvandel";

double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// The server's top-level windows as they come and go (no window manager:
// they are the root's children), from its map and unmap events.
class Desktop {
 public:
  explicit Desktop(const std::string& display) : display_(display) {
    XSetErrorHandler(IgnoreXError);
    dpy_ = XOpenDisplay(display.c_str());
    if (!dpy_) return;
    root_ = DefaultRootWindow(dpy_);
    netWmName_ = XInternAtom(dpy_, "_NET_WM_NAME", 0);
    XSelectInput(dpy_, root_, SubstructureNotifyMask);
    XSync(dpy_, 0);
  }
  ~Desktop() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  bool Ok() const { return dpy_ != nullptr; }
  const std::string& Display() const { return display_; }

  // Takes the events that have come, waiting up to ms for the first.
  void Pump(int ms) {
    if (!XPending(dpy_)) {
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      ::poll(&p, 1, ms);
    }
    while (XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
      if (e.type == MapNotify) {
        Win& w = windows_[e.xmap.window];
        w.name = NameOf(e.xmap.window);
        w.mapped = true;
        ++maps_[w.name];
        seen_.push_back(w.name);
      } else if (e.type == UnmapNotify) {
        windows_[e.xunmap.window].mapped = false;
      } else if (e.type == DestroyNotify) {
        windows_.erase(e.xdestroywindow.window);
      }
    }
  }
  // A shown window of that name (0: none). Its name is read again: a title
  // may change while the window is up.
  unsigned long Shown(const std::string& name) {
    for (auto& [xid, w] : windows_) {
      if (!w.mapped) continue;
      w.name = NameOf(xid);
      if (w.name == name) return xid;
    }
    return 0;
  }
  // The same from the names the windows had when they were mapped, with no
  // round trip to the server (for the timed part).
  bool MappedNow(const std::string& name) const {
    for (const auto& [xid, w] : windows_)
      if (w.mapped && w.name == name) return true;
    return false;
  }
  unsigned long WaitShown(const std::string& name, int ceilingMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(ceilingMs);
    for (;;) {
      Pump(0);
      if (unsigned long xid = Shown(name)) return xid;
      if (Clock::now() >= end) return 0;
      Pump(20);
    }
  }
  bool WaitGone(const std::string& name, int ceilingMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(ceilingMs);
    for (;;) {
      Pump(0);
      if (!Shown(name)) return true;
      if (Clock::now() >= end) return false;
      Pump(20);
    }
  }
  // How often a window of that name has been mapped, and the names of the
  // windows mapped since the last Forget.
  int Maps(const std::string& name) const {
    const auto at = maps_.find(name);
    return at == maps_.end() ? 0 : at->second;
  }
  const std::vector<std::string>& Seen() const { return seen_; }
  void Forget() {
    maps_.clear();
    seen_.clear();
  }

  RECT Rect(unsigned long xid) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy_, xid, &a)) return RECT{};
    return RECT{a.x, a.y, a.x + a.width, a.y + a.height};
  }
  // 0x00RRGGBB; 0xFFFFFFFF while the window is not shown.
  unsigned long Pixel(unsigned long xid, int x, int y) {
    const std::vector<unsigned long> p = Pixels(xid, x, y, 1, 1);
    return p.empty() ? 0xFFFFFFFF : p[0];
  }
  std::vector<unsigned long> Pixels(unsigned long xid, int x, int y, int w, int h) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy_, xid, &a) || a.map_state != IsViewable) return {};
    XImage* img = XGetImage(dpy_, xid, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return {};
    std::vector<unsigned long> out;
    out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) out.push_back(XGetPixel(img, i, j) & 0xFFFFFF);
    XDestroyImage(img);
    return out;
  }
  // The window manager's close.
  void Delete(unsigned long xid) { orv::test::SendDeleteOn(dpy_, xid); }

  // A click at a point of a window as the mouse gives it; false without
  // XTEST. Returns once the server has taken it.
  bool FakeClick(unsigned long xid, int x, int y) {
#if ORV_BENCH_XTEST
    const RECT r = Rect(xid);
    XTestFakeMotionEvent(dpy_, -1, r.left + x, r.top + y, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, 1, CurrentTime);
    XTestFakeButtonEvent(dpy_, 1, 0, CurrentTime);
    XSync(dpy_, 0);
    return true;
#else
    (void)xid, (void)x, (void)y;
    return false;
#endif
  }

 private:
  struct Win {
    std::string name;
    bool mapped = false;
  };
  std::string NameOf(unsigned long xid) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(dpy_, xid, netWmName_, 0, 1024, 0, AnyPropertyType, &type, &format, &n, &after, &data) ==
            0 &&
        data) {
      out.assign(reinterpret_cast<char*>(data), n);
      XFree(data);
    }
    return out;
  }

  std::string display_;
  ::Display* dpy_ = nullptr;
  ::Window root_ = 0;
  Atom netWmName_ = 0;
  std::map<unsigned long, Win> windows_;
  std::map<std::string, int> maps_;
  std::vector<std::string> seen_;
};

// A process of ours: xdotool, the program, orv-register; its output goes to
// the log (the program reports each file it reads), else nowhere.
pid_t Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log = {}) {
  const int fd = ::open(log.empty() ? "/dev/null" : log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const pid_t pid = orv::test::Spawn(argv, env, fd, fd);
  if (fd >= 0) ::close(fd);
  return pid;
}

bool Xdo(Desktop& screen, std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  const int status = orv::test::WaitForExit(Start(args, {"DISPLAY=" + screen.Display()}), 60000);
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ClickAt(Desktop& screen, int x, int y) {
  return Xdo(screen, {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

// Types into the window that has the focus, as the X11 tests do.
bool TypeInto(Desktop& screen, unsigned long xid, const std::string& text) {
  return Xdo(screen, {"windowfocus", "--sync", std::to_string(xid)}) &&
         Xdo(screen, {"type", "--delay", "20", "--window", std::to_string(xid), text});
}

// The program's clock ticks so far (utime + stime of all its threads).
unsigned long long TicksOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  // state is field 3; utime and stime are 14 and 15.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return utime + stime;
}

// Each allowed core's busy and total clock ticks so far (/proc/stat; idle
// and iowait are not busy).
std::vector<std::pair<unsigned long long, unsigned long long>> CoreTicks() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  std::vector<std::pair<unsigned long long, unsigned long long>> out;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return out;
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 3, "cpu") != 0 || !std::isdigit(static_cast<unsigned char>(line[3]))) continue;
    std::istringstream fields(line.substr(3));
    int core = -1;
    fields >> core;
    if (core < 0 || !CPU_ISSET(core, &allowed)) continue;
    unsigned long long v = 0, busy = 0, all = 0;
    for (int i = 0; i < 8 && fields >> v; ++i) {
      all += v;
      if (i != 3 && i != 4) busy += v;
    }
    out.emplace_back(busy, all);
  }
  return out;
}

// The program's CPU time so far (all its threads), seconds.
double CpuOf(pid_t pid) { return static_cast<double>(TicksOf(pid)) / static_cast<double>(sysconf(_SC_CLK_TCK)); }

// The main window's places (dialog units of its template): the list from
// y 108 to 389, the rows 150 high; a point of the first row's thumbnail
// right of the play mark on its middle.
const int kThumbX = DialogPx(182), kFirstThumbY = DialogPx(172), kRowStep = DialogPx(150);
const int kListTop = DialogPx(108), kListBottom = DialogPx(108 + 281);
// The progress window's Cancel and the stop question's No (dialog units).
const int kCancelX = DialogPx(249) + DialogPx(55) / 2, kCancelY = DialogPx(74) + DialogPx(16) / 2;
const int kNoX = DialogPx(249) + DialogPx(55) / 2, kNoY = DialogPx(76) + DialogPx(16) / 2;
constexpr const char* kStop = "Stop";

// How far the list's picture moved up between two grabs (rows of `width`
// pixels): the shift under which the most of the rows still shown match,
// at least 100 of them; 0 when none fits.
int ShiftBetween(const std::vector<unsigned long>& before, const std::vector<unsigned long>& after, int width) {
  const int height = static_cast<int>(before.size()) / width;
  if (height == 0 || after.size() != before.size()) return 0;
  auto hashes = [&](const std::vector<unsigned long>& px) {
    std::vector<std::uint64_t> out(static_cast<std::size_t>(height), 1469598103934665603ull);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out[static_cast<std::size_t>(y)] = (out[static_cast<std::size_t>(y)] ^ px[static_cast<std::size_t>(y * width + x)]) * 1099511628211ull;
    return out;
  };
  const std::vector<std::uint64_t> a = hashes(before), b = hashes(after);
  int best = 0;
  double bestScore = 0.9;  // the pointer's hover may light one row up
  for (int shift = 1; shift <= height - 100; ++shift) {
    int same = 0;
    for (int y = 0; y + shift < height; ++y) same += a[static_cast<std::size_t>(y + shift)] == b[static_cast<std::size_t>(y)];
    const double score = static_cast<double>(same) / (height - shift);
    if (score > bestScore) {
      bestScore = score;
      best = shift;
    }
  }
  return best;
}

// A pixel of a row's picture where the empty list showed `empty`: a list
// with rows shades its ground a step differently, a picture (a grey one
// too) differs by more.
bool NotEmpty(unsigned long pixel, unsigned long empty) {
  if (pixel == 0xFFFFFFFF) return false;
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((empty >> shift) & 0xFF)));
  return most > 16;
}

// The rows as a user counts them: the wheel moves the list until it stops
// moving; the last row whose thumbnail then shows, counted from how far the
// list has moved (a row a notch; the last notch may move less, to the end).
int CountRows(Desktop& screen, unsigned long main, const std::vector<unsigned long>& empty) {
  const RECT m = screen.Rect(main);
  // Left of the scroll bar, whose thumb moves on its own.
  const int width = m.right - m.left - 40, height = kListBottom - kListTop;
  if (!Xdo(screen, {"mousemove", "--sync", std::to_string(m.left + width / 2), std::to_string(m.top + kListTop + height / 2)}))
    return -1;
  auto grab = [&] { return screen.Pixels(main, 0, kListTop, width, height); };
  // Settled: the same picture twice.
  auto settle = [&](std::vector<unsigned long> now) {
    for (int i = 0; i < 100; ++i) {
      ::poll(nullptr, 0, 30);
      std::vector<unsigned long> again = grab();
      if (again == now) break;
      now = std::move(again);
    }
    return now;
  };
  int offset = 0;
  std::vector<unsigned long> before = settle(grab());
  for (;;) {
    if (!Xdo(screen, {"click", "5"})) return -1;
    // A notch that moves nothing changes no pixel, or only repaints (a row
    // lit up under the pointer); one that moves the list shows within a
    // moment even on a busy machine.
    int shift = 0;
    const auto end = Clock::now() + std::chrono::seconds(3);
    while (shift == 0 && Clock::now() < end) {
      ::poll(nullptr, 0, 30);
      std::vector<unsigned long> now = grab();
      if (now == before) continue;
      now = settle(std::move(now));
      shift = ShiftBetween(before, now, width);
      before = std::move(now);
    }
    if (shift == 0) break;
    offset += shift;
  }
  int last = 0;
  for (int row = offset / kRowStep;; ++row) {
    const int y = kFirstThumbY + row * kRowStep - offset;
    if (y < kListTop) continue;
    if (y >= kListBottom) break;
    if (NotEmpty(screen.Pixel(main, kThumbX, y), empty[static_cast<std::size_t>(y - kListTop)])) last = row + 1;
  }
  return last;
}

struct Case {
  std::string title;
  std::vector<std::string> names;
  double earlier;  // seconds, measured the same way before (see the table's heading); 0: none
  std::string folder = {};  // empty: the clips folder
  std::vector<std::string> sources = {};  // the clip each name is a copy of; empty: its own
};

// The decoding floors of one clip, its strip planned as the add plans it;
// F_full only with `full`.
orv::bench::DecodeFloor FloorOf(const std::string& clip, bool full) {
  const int seconds = orv::probe::CheckFile(CString::FromUtf8(clip.c_str())).seconds;
  return orv::bench::MeasureDecodeFloor(clip, MediaLoader::StripSeconds(MediaLoader::PlanStrip(seconds)), full);
}

struct Run {
  double wall = 0, cpu = 0;
  // Each allowed core's busy share of the wall time (all programs on it).
  std::vector<double> busy;
  // A run that answers clicks: how soon each Cancel showed its question,
  // and how many did not within 2 s.
  std::vector<double> clicks;
  int unanswered = 0;
};

struct Paths {
  std::string program, registerTool, clips, work;
};

// Closes the program as a user does (the window's close, then Yes in the
// Exit box); killed when it will not.
void Close(Desktop& screen, unsigned long main, pid_t app) {
  unsigned long exitBox = 0;
  for (int i = 0; i < 5 && !exitBox && main; ++i) {
    screen.Delete(main);
    exitBox = screen.WaitShown("Exit", 5000);
  }
  if (exitBox) {
    Xdo(screen, {"windowfocus", "--sync", std::to_string(exitBox)});
    Xdo(screen, {"key", "space"});
  }
  const int status = orv::test::WaitForExit(app, 30000);
  if (status == -1) std::fprintf(stderr, "  the program did not close: killed\n");
}

// What the program does at rest: called with the window drawn and empty
// (added false) and again once the files are listed (added true); false
// stops the road.
using AtRest = std::function<bool(Desktop& screen, unsigned long main, pid_t app, bool added)>;

// One add of a case's files by a program started afresh; nullopt (and why
// on stderr) when the road did not go as a user's would.
// With `asking`, the user presses Cancel and No every second meanwhile.
std::optional<Run> AddOnce(Desktop& screen, const Paths& paths, const Case& c, const std::string& home,
                           bool asking = false, const AtRest& rest = {}) {
  fs::remove_all(home);
  fs::create_directories(home);
  const std::vector<std::string> env = orv::test::ProgramEnv(screen.Display(), home);
  const std::string log = home + "/output.log";
  const int reg = orv::test::WaitForExit(Start({paths.registerTool}, env, log), 60000);
  if (reg == -1 || !WIFEXITED(reg) || WEXITSTATUS(reg) != 0) {
    std::fprintf(stderr, "  orv-register failed\n");
    return std::nullopt;
  }
  screen.Forget();
  const pid_t app = Start({paths.program}, env, log);
  if (app <= 0) {
    std::fprintf(stderr, "  the program did not start\n");
    return std::nullopt;
  }
  std::optional<Run> result;
  auto fail = [&](const char* why) {
    std::fprintf(stderr, "  %s; windows shown:", why);
    for (const std::string& n : screen.Seen()) std::fprintf(stderr, " \"%s\"", n.c_str());
    std::fprintf(stderr, "\n");
  };
  unsigned long main = screen.WaitShown(kMain, 120000);
  [&] {
    // The window is drawn once its top bar has its colour.
    if (!main || !orv::test::Within(60000, [&] { return screen.Pixel(main, 400, 3) == 0x272637; }))
      return fail("the main window did not show");
    // What the empty list shows down the thumbnails' column: any other
    // colour there is a row's picture, a grey clip's too.
    const std::vector<unsigned long> empty = screen.Pixels(main, kThumbX, kListTop, 1, kListBottom - kListTop);
    if (empty.size() != static_cast<std::size_t>(kListBottom - kListTop)) return fail("the list could not be read");
    if (rest && !rest(screen, main, app, false)) return fail("the empty window's rest went wrong");
    const RECT g = screen.Rect(main);
    if (!ClickAt(screen, g.left + DialogPx(295) + DialogPx(72) / 2, g.top + DialogPx(217) + DialogPx(66) / 2))
      return fail("clicking Add failed");
    const unsigned long open = screen.WaitShown(kOpen, 30000);
    if (!open) return fail("no open-file dialog");
    if (!TypeInto(screen, open, c.folder.empty() ? paths.clips : c.folder) || !Xdo(screen, {"key", "Return"}))
      return fail("typing the folder failed");
    // Return on a folder goes into it; the dialog stays.
    ::poll(nullptr, 0, 300);
    screen.Pump(0);
    if (screen.Shown(kOpen) != open) return fail("Return on the folder ended the dialog");
    std::string names;
    for (const std::string& n : c.names) names += (names.empty() ? "\"" : " \"") + n + "\"";
    if (!TypeInto(screen, open, names)) return fail("typing the names failed");
    screen.Pump(0);
    const int progressBefore = screen.Maps(kProgress);
    const double cpu0 = CpuOf(app);
    const auto cores0 = CoreTicks();
    const auto t0 = Clock::now();
    // Return as a keyboard gives it, to whatever has the focus.
    const pid_t key = Start({"xdotool", "key", "Return"}, {"DISPLAY=" + screen.Display()});
    bool keyDone = false;
    double goneAt = 0, clickedAt = 0;
    Run r;
    for (;;) {
      // Events wake the wait at once; only the thumbnail is looked for.
      const bool gone = screen.Maps(kProgress) > progressBefore && !screen.MappedNow(kProgress);
      if (gone && NotEmpty(screen.Pixel(main, kThumbX, kFirstThumbY),
                           empty[static_cast<std::size_t>(kFirstThumbY - kListTop)]))
        break;
      // The run that answers clicks: every second the user presses Cancel,
      // and No in the question (the load waits while it is open).
      if (asking && !gone && screen.MappedNow(kProgress) && Since(t0) - clickedAt > 1.0) {
        const unsigned long progress = screen.Shown(kProgress);
        const int asked = screen.Maps(kStop);
        if (progress && screen.FakeClick(progress, kCancelX, kCancelY)) {
          const auto c0 = Clock::now();
          while (screen.Maps(kStop) == asked && Since(c0) < 2) screen.Pump(1);
          if (screen.Maps(kStop) == asked) {
            ++r.unanswered;
          } else {
            r.clicks.push_back(Since(c0));
            if (const unsigned long box = screen.WaitShown(kStop, 5000)) {
              screen.FakeClick(box, kNoX, kNoY);
              if (!screen.WaitGone(kStop, 10000)) return fail("the stop question stayed after No");
            }
          }
        }
        clickedAt = Since(t0);
      }
      screen.Pump(gone ? 2 : 20);
      if (!keyDone && ::waitpid(key, nullptr, WNOHANG) == key) keyDone = true;
      const double t = Since(t0);
      if (t > 10 && screen.MappedNow(kOpen)) return fail("the open-file dialog stayed after Return");
      if (t > 30 && screen.Maps(kProgress) == progressBefore) return fail("\"Adding Files\" never showed");
      if (t > 600) return fail("the add did not end within 600 s");
      if (!gone) goneAt = t;
      else if (t - goneAt > 30) return fail("\"Adding Files\" went, but the first row shows no thumbnail");
    }
    r.wall = Since(t0);
    r.cpu = CpuOf(app) - cpu0;
    const auto cores1 = CoreTicks();
    for (std::size_t k = 0; k < cores0.size() && k < cores1.size(); ++k) {
      const unsigned long long all = cores1[k].second - cores0[k].second;
      r.busy.push_back(all ? static_cast<double>(cores1[k].first - cores0[k].first) / static_cast<double>(all) : 0);
    }
    if (!keyDone) orv::test::WaitForExit(key, 10000);
    const int rows = CountRows(screen, main, empty);
    screen.Pump(0);
    if (screen.Maps(kProgress) > progressBefore + 1) return fail("\"Adding Files\" came back after it had gone");
    if (rows != static_cast<int>(c.names.size())) {
      std::fprintf(stderr, "  %d rows listed, not %zu\n", rows, c.names.size());
      return;
    }
    if (rest && !rest(screen, main, app, true)) return fail("the rest after the add went wrong");
    result = r;
  }();
  Close(screen, screen.Shown(kMain), app);
  // A run that did not count keeps its home, to look at.
  if (result) fs::remove_all(home);
  else std::fprintf(stderr, "  kept: %s (the programs' output: output.log)\n", home.c_str());
  return result;
}

std::string LoadText() {
  double l[3] = {0, 0, 0};
  if (getloadavg(l, 3) < 1) return "?";
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%.1f", l[0]);
  return buf;
}

}  // namespace

// The idle window: the program at rest for `seconds` each time, empty, with
// a file listed, and after that file was converted (Convert, Save in the
// destination dialog, OK in the result list); its clock ticks from
// /proc/<pid>/stat over each rest. The pointer rests on the window, as a
// user's does.
int IdleMain(Desktop& screen, const Paths& paths, int seconds) {
  const std::string clip = "idle-720p-10s.mp4";
  if (!fs::exists(paths.clips + "/" + clip)) {
    std::fprintf(stderr, "making %s/%s ...\n", paths.clips.c_str(), clip.c_str());
    std::string error;
    if (!orv::bench::MakeFilmClip(paths.clips + "/" + clip, 1280, 720, 10.0, 4000000, 7, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  struct Rest {
    std::string what;
    unsigned long long ticks;
    double seconds;
  };
  std::vector<Rest> rests;
  const long hz = sysconf(_SC_CLK_TCK);
  auto rest = [&](Desktop& d, unsigned long main, pid_t app, const std::string& what) {
    const RECT g = d.Rect(main);
    Xdo(d, {"mousemove", "--sync", std::to_string(g.left + DialogPx(420)), std::to_string(g.top + DialogPx(300))});
    d.Pump(3000);  // what the last step started settles
    const unsigned long long t0 = TicksOf(app);
    const auto c0 = Clock::now();
    std::fprintf(stderr, "  at rest %d s: %s\n", seconds, what.c_str());
    d.Pump(seconds * 1000);
    rests.push_back({what, TicksOf(app) - t0, Since(c0)});
  };
  auto atRest = [&](Desktop& d, unsigned long main, pid_t app, bool added) {
    if (!added) {
      rest(d, main, app, "empty window");
      return true;
    }
    rest(d, main, app, "one file listed (10 s 720p)");
    const RECT g = d.Rect(main);
    if (!ClickAt(d, g.left + DialogPx(582 + 35), g.top + DialogPx(400 + 11))) return false;
    const unsigned long dest = d.WaitShown("   Destination Path", 30000);
    if (!dest) return false;
    const RECT dr = d.Rect(dest);
    if (!ClickAt(d, dr.left + DialogPx(336 + 35), dr.top + DialogPx(99 + 9))) return false;
    const unsigned long list = d.WaitShown("List Of Converted File(s)", 600000);
    if (!list) return false;
    const RECT lr = d.Rect(list);
    if (!ClickAt(d, lr.left + DialogPx(226 + 27), lr.top + DialogPx(169 + 8)) ||
        !d.WaitGone("List Of Converted File(s)", 30000))
      return false;
    rest(d, main, app, "after converting it");
    return true;
  };
  const Case c{"idle", {clip}, 0};
  const std::string before = LoadText();
  if (!AddOnce(screen, paths, c, paths.work + "/home-idle", false, atRest) || rests.size() != 3) {
    std::fprintf(stderr, "the idle road did not go through\n");
    return 1;
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int cores = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  std::printf("\n%s, %d of %ld cores allowed, Xvfb %s, load average %s–%s; the main window at rest, its "
              "process's clock ticks (utime + stime, %ld a second)\n\n",
              date, cores, sysconf(_SC_NPROCESSORS_ONLN), screen.Display().c_str(), before.c_str(),
              LoadText().c_str(), hz);
  std::printf("| at rest | seconds | ticks | share of a core |\n|---|---|---|---|\n");
  for (const Rest& r : rests)
    std::printf("| %s | %.0f | %llu | %.3f %% |\n", r.what.c_str(), r.seconds, r.ticks,
                100.0 * static_cast<double>(r.ticks) / static_cast<double>(hz) / r.seconds);
  return 0;
}

int main(int argc, char** argv) {
  int runs = 3, idleSeconds = 0;
  bool oldSet = false, film = false;
  std::vector<std::string> sets = orv::bench::DefaultSets();
  std::vector<std::size_t> only;
  std::string cache = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                      "/orv-bench-cache";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--cache" && i + 1 < argc) cache = argv[++i];
    else if (a == "--only" && i + 1 < argc) only.push_back(static_cast<std::size_t>(std::atoi(argv[++i])));
    else if (a == "--old-set") oldSet = true;
    else if (a == "--idle") idleSeconds = i + 1 < argc && std::isdigit(static_cast<unsigned char>(argv[i + 1][0])) ? std::max(1, std::atoi(argv[++i])) : 60;
    else if (a == "--film") film = true;
    else if (a == "--sets" && i + 1 < argc) {
      sets.clear();
      const std::string list = argv[++i];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) sets.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--cache DIR] [--only FILES]... [--sets k30,k60,...] [--film] [--old-set] | --idle [SECONDS]\n",
                   argv[0]);
      return 2;
    }
  }
  for (const char* tool : {"Xvfb", "xdotool"}) {
    if (!orv::test::OnPath(tool)) {
      std::printf("skipped: %s is not installed (this benchmark runs the program on an Xvfb, driven by xdotool)\n",
                  tool);
      return 0;
    }
  }

  Paths paths{ORVANDEL_EXE, ORV_REGISTER_EXE,
              fs::absolute(cache + (oldSet ? "/add-x11" : film ? "/film" : "/sets")).lexically_normal().string(), ""};
  fs::create_directories(paths.clips);
  if (idleSeconds > 0) {
    const std::string tmp = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                            "/orv-bench-idle-x11.XXXXXX";
    std::vector<char> tmpl(tmp.begin(), tmp.end());
    tmpl.push_back('\0');
    if (!::mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      return 1;
    }
    paths.work = tmpl.data();
    orv::test::XServer server;
    Desktop screen(server.Display());
    if (server.Display().empty() || !screen.Ok()) {
      std::fprintf(stderr, "Xvfb did not start\n");
      return 1;
    }
    const int rc = IdleMain(screen, paths, idleSeconds);
    if (rc == 0) fs::remove_all(paths.work);
    return rc;
  }
  std::vector<Case> cases;
  std::vector<std::string> warm;  // the clips read once before the runs
  std::string earlierWhat;
  if (oldSet) {
    const std::string short720 = paths.clips + "/720p-10s.mp4", long1080 = paths.clips + "/1080p-60s.mp4";
    for (const auto& [path, w, h, s] : {std::tuple{short720, 1280, 720, 10.0}, std::tuple{long1080, 1920, 1080, 60.0}}) {
      if (fs::exists(path)) continue;
      std::fprintf(stderr, "making %s ...\n", path.c_str());
      std::string error;
      if (!orv::bench::MakeAddClip(path, w, h, s, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
      }
    }
    // Short names the dialog takes typed: a01.mp4 ... (10 s 720p), b01.mp4 ... (60 s 1080p).
    auto names = [&](char stem, int n, const std::string& source) {
      std::vector<std::string> out;
      for (int i = 1; i <= n; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "%c%02d.mp4", stem, i);
        const std::string p = paths.clips + "/" + name;
        if (!fs::exists(p)) {
          std::error_code ec;
          fs::create_hard_link(source, p, ec);
          if (ec) fs::copy_file(source, p);
        }
        out.push_back(name);
      }
      return out;
    };
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    cases = {
        {"1 clip (10 s 720p)", names('a', 1, short720), 0.64},
        {"10 clips (8 × 10 s 720p, 2 × 60 s 1080p)", join(names('a', 8, short720), names('b', 2, long1080)), 9.8},
        {"30 clips (26 × 10 s 720p, 4 × 60 s 1080p)", join(names('a', 26, short720), names('b', 4, long1080)), 22.2},
    };
    warm = {short720, long1080};
    earlierWhat = "earlier wall (6 cores)";
  } else if (film) {
    std::string error;
    if (!orv::bench::MakeFilmSet(paths.clips, &error)) {
      std::fprintf(stderr, "%s: %s\n", paths.clips.c_str(), error.c_str());
      return 1;
    }
    auto some = [&](char stem, int n) {
      std::vector<std::string> out;
      for (const orv::bench::FilmClip& c : orv::bench::FilmSet())
        if (c.name[0] == stem && static_cast<int>(out.size()) < n) out.push_back(c.name);
      return out;
    };
    // The earlier figures: the same road on 2 cores before the loader's
    // work queue and key-frame strip (issue 55's table).
    cases = {{"1 × 10 s 720p", some('f', 1), 1.23},
             {"10 × 10 s 720p", some('f', 10), 5.69},
             {"30 × 10 s 720p", some('f', 30), 23.4},
             {"5 × 60 s 1080p", some('g', 5), 35.1}};
    for (const orv::bench::FilmClip& c : orv::bench::FilmSet()) warm.push_back(paths.clips + "/" + c.name);
    earlierWhat = "earlier wall (2 cores)";
  } else {
    // The earlier figures: the same road on 2 cores before the key frames
    // were entered where the index puts them (issue 61's table).
    const std::vector<std::tuple<std::string, double, double>> earlier = {
        {"k30", 9.4, 11.4}, {"k60", 13.6, 18.4}, {"k250", 20.5, 40.6}};
    for (const std::string& name : sets) {
      const orv::bench::ClipSet* set = orv::bench::FindSet(name);
      if (!set || set->filmOfIssue55) {
        std::fprintf(stderr, "no clip set %s (sets: k30 k60 k250 b60 b250 h30 h60 h250)\n", name.c_str());
        return 2;
      }
      // Only the sizes asked for with --only are made (a 60 s 1080p x265
      // clip takes a quarter of an hour).
      auto asked = [&](std::size_t n) { return only.empty() || std::find(only.begin(), only.end(), n) != only.end(); };
      const std::string sizes = std::string(asked(30) ? "s" : "") + (asked(5) ? "l" : "");
      std::string error;
      if (!orv::bench::MakeClipSet(*set, paths.clips, &error, sizes)) {
        std::fprintf(stderr, "%s: %s\n", paths.clips.c_str(), error.c_str());
        return 1;
      }
      double short720 = 0, long1080 = 0;
      for (const auto& [n, s720, l1080] : earlier)
        if (n == name) short720 = s720, long1080 = l1080;
      std::vector<std::string> s, l, sFrom, lFrom;
      for (const orv::bench::FilmClip& c : orv::bench::ClipsOf(*set)) {
        (c.width == 1280 ? s : l).push_back(c.name);
        (c.width == 1280 ? sFrom : lFrom).push_back(c.copyOf.empty() ? c.name : c.copyOf);
        if (sizes.find(c.width == 1280 ? 's' : 'l') != std::string::npos) warm.push_back(paths.clips + "/" + c.name);
      }
      cases.push_back({set->title + ": 30 × 10 s 720p", s, short720, {}, sFrom});
      cases.push_back({set->title + ": 5 × 60 s 1080p", l, long1080, {}, lFrom});
    }
    earlierWhat = "earlier wall (2 cores)";
  }
  // The files come from the page cache in every run, the first one too.
  for (const std::string& p : warm) {
    std::ifstream in(p, std::ios::binary);
    std::vector<char> buf(1 << 20);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    }
  }

  // The programs' homes, one a run, in a temporary folder of our own.
  const std::string tmp = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                          "/orv-bench-add-x11.XXXXXX";
  std::vector<char> tmpl(tmp.begin(), tmp.end());
  tmpl.push_back('\0');
  if (!::mkdtemp(tmpl.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  paths.work = tmpl.data();

  orv::test::XServer server;
  if (server.Display().empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  Desktop screen(server.Display());
  if (!screen.Ok()) {
    std::fprintf(stderr, "cannot open display %s\n", server.Display().c_str());
    return 1;
  }

  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  const int cores = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof(date), "%Y-%m-%d", std::gmtime(&now));
  std::printf("\n%s, %d of %ld cores allowed, Xvfb %s; seconds from Return on the names until \"Adding Files\" "
              "is gone and the rows are listed, median (min–max)\n\n",
              date, cores, online, server.Display().c_str());
  std::printf("| files | runs | wall | program CPU | F_exact | F_full | CPU budget | wall budget | cores busy (median) | "
              "load average | %s | faster | Cancel during the add: its question shown after, ms, median (max) |\n",
              earlierWhat.c_str());
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  std::map<std::string, orv::bench::DecodeFloor> floors;  // by clip, measured once
  std::fflush(stdout);
  int failed = 0;
  for (const Case& c : cases) {
    if (!only.empty() && std::find(only.begin(), only.end(), c.names.size()) == only.end()) continue;
    const std::string loadBefore = LoadText();
    std::vector<double> wall, cpu, exacts;
    std::vector<std::vector<double>> busy;  // per core, one a run
    auto clipOf = [&](std::size_t k) {
      return (c.folder.empty() ? paths.clips : c.folder) + "/" + (k < c.sources.size() ? c.sources[k] : c.names[k]);
    };
    // F_exact of the case's files, measured right after each run on the same
    // cores: the machine moves both alike (a tenth from one minute to the
    // next), so each run is held to the floor of its own moment.
    auto exactNow = [&] {
      std::map<std::string, double> byClip;
      double sum = 0;
      for (std::size_t k = 0; k < c.names.size(); ++k) {
        const std::string clip = clipOf(k);
        auto it = byClip.find(clip);
        if (it == byClip.end()) it = byClip.emplace(clip, FloorOf(clip, false).exactCpu).first;
        sum += it->second;
      }
      return sum;
    };
    int attempts = 0;
    while (static_cast<int>(wall.size()) < runs && attempts < runs + 3) {
      ++attempts;
      const std::string home = paths.work + "/home-" + std::to_string(c.names.size()) + "-" + std::to_string(attempts);
      const std::optional<Run> r = AddOnce(screen, paths, c, home);
      if (!r) {
        std::fprintf(stderr, "%s: run %d did not count\n", c.title.c_str(), attempts);
        ++failed;
        continue;
      }
      std::fprintf(stderr, "%s: run %d: %.3f s wall, %.3f s CPU\n", c.title.c_str(), attempts, r->wall, r->cpu);
      wall.push_back(r->wall);
      cpu.push_back(r->cpu);
      exacts.push_back(exactNow());
      busy.resize(std::max(busy.size(), r->busy.size()));
      for (std::size_t k = 0; k < r->busy.size(); ++k) busy[k].push_back(r->busy[k]);
    }
    if (wall.empty()) continue;
    // One more add, not timed, whose user presses Cancel and No meanwhile.
    std::string clicked = "not measured (no XTEST)";
#if ORV_BENCH_XTEST
    const std::optional<Run> asked = AddOnce(screen, paths, c, paths.work + "/home-asking", true);
    if (!asked) {
      clicked = "the run did not count";
      ++failed;
    } else if (asked->clicks.empty() && !asked->unanswered) {
      clicked = "none (the add took less than a second)";
    } else {
      clicked = "none answered";
      if (!asked->clicks.empty()) {
        std::vector<double> ms;
        for (double d : asked->clicks) ms.push_back(d * 1000);
        const orv::bench::Stats k = orv::bench::Of(ms);
        char text[96];
        std::snprintf(text, sizeof(text), "%.1f (%.1f) of %zu", k.median, k.max, ms.size());
        clicked = text;
      }
      if (asked->unanswered) clicked += ", " + std::to_string(asked->unanswered) + " not within 2 s";
    }
#endif
    const orv::bench::Stats w = orv::bench::Of(wall), u = orv::bench::Of(cpu);
    char earlier[32] = "–", faster[32] = "–";
    if (c.earlier > 0) {
      std::snprintf(earlier, sizeof(earlier), "%.2f", c.earlier);
      std::snprintf(faster, sizeof(faster), "%.1f×", w.median > 0 ? c.earlier / w.median : 0.0);
    }
    std::string cores;
    for (const std::vector<double>& k : busy) {
      char text[16];
      std::snprintf(text, sizeof(text), "%s%.0f %%", cores.empty() ? "" : ", ", 100 * orv::bench::Of(k).median);
      cores += text;
    }
    const std::string loadAfter = LoadText();
    // F_exact as measured after each run; F_full once, after the runs, on the
    // same cores, one thread.
    const double exact = orv::bench::Of(exacts).median;
    double full = 0;
    for (std::size_t k = 0; k < c.names.size(); ++k) {
      const std::string clip = clipOf(k);
      orv::bench::DecodeFloor& f = floors[clip];
      if (!f.ok) f = FloorOf(clip, true);
      full += f.fullCpu;
    }
    const double budget = 1.2 * exact + 0.03 * static_cast<double>(c.names.size());
    std::printf("| %s | %zu | %s | %s | %.2f | %.2f | %.2f | %.2f | %s | %s–%s | %s | %s | %s |\n", c.title.c_str(),
                wall.size(), orv::bench::Text(w).c_str(), orv::bench::Text(u).c_str(), exact, full, budget,
                0.55 * budget, cores.c_str(), loadBefore.c_str(), loadAfter.c_str(), earlier, faster, clicked.c_str());
    std::fflush(stdout);
  }
  if (!failed) fs::remove_all(paths.work);
  if (failed) std::printf("\n%d run%s did not count (see above)\n", failed, failed == 1 ? "" : "s");
  return 0;
}
