// The X11 backend. One thread owns the Display: it makes, moves, maps and
// names the X windows from the window table's state, puts damaged parts of
// the surfaces through a MIT-SHM segment (XPutImage where the server cannot
// attach one), shows the cursors, and turns X events into Inject* calls and
// posted calls on the windows' own threads. Other threads only record what
// changed and wake it through a pipe.
#include "platform/backend/x11_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/thread.h"
#include "platform/res/resources.h"
#include "platform/sys/strconv.h"
#include "platform/user/input.h"
#include "platform/user/window_internal.h"

// Xlib last: its macros (None, Bool, Status, True, False) must not reach the
// platform headers.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

namespace orv::platform {
namespace {

namespace dt = orv::platform::detail;
using XWindow = ::Window;

int IgnoreXError(Display*, XErrorEvent*) { return 0; }  // races with unmapped windows are expected

// The display went away: nothing can be shown or asked any more. Xlib's own
// handler calls exit(), which runs the static destructors while worker
// threads still use what they destroy; end without them.
int DisplayLost(Display*) {
  static const char kMessage[] = "orvandel: the connection to the X display was lost\n";
  [[maybe_unused]] const ssize_t n = ::write(2, kMessage, sizeof kMessage - 1);
  std::_Exit(1);
}

std::atomic<bool> gTrappedError{false};
int TrapXError(Display*, XErrorEvent*) {
  gTrappedError.store(true);
  return 0;
}

std::string Utf8(const std::wstring& w) { return orv::platform::to_utf8(w); }

std::wstring Wide(const char* s, int len) {
  return orv::platform::from_utf8(std::string_view(s, static_cast<std::size_t>(len)));
}

// What the X thread knows of one top-level window.
struct XState {
  XWindow xid = 0;
  RECT rect{};          // geometry last requested or reported
  unsigned long moveSerial = 0;  // request serial of our last move/resize
  bool mapped = false;  // mapped by us
  bool viewable = false;
  bool overrideRedirect = false;
  std::wstring title;
  HWND ownerWnd = nullptr;
  int deferrals = 0;    // damage held back while a paint was pending
};

struct ImageCursorEntry {
  std::vector<std::uint32_t> pixels;
  SIZE size{};
  POINT hotspot{};
  Cursor cursor = 0;
};

// WM_SYSCOMMAND's SC_RESTORE.
constexpr WPARAM kRestoreCommand = 0xF120;

struct Snapshot {
  bool exists = false;
  bool topLevel = false;
  bool visible = false;
  bool minimized = false;
  RECT rect{};
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool isDialog = false;
  HWND ownerWnd = nullptr;
  bool enabled = true;
};

class X11Backend final : public Backend {
 public:
  X11Backend(Display* dpy) : dpy_(dpy) {
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    visual_ = DefaultVisual(dpy_, screen_);
    depth_ = DefaultDepth(dpy_, screen_);
    size_ = SIZE{DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)};
    fastPixels_ = visual_->red_mask == 0xFF0000 && visual_->green_mask == 0xFF00 && visual_->blue_mask == 0xFF &&
                  (depth_ == 24 || depth_ == 32);
    XSetErrorHandler(IgnoreXError);
    int evBase = 0, errBase = 0, major = 0, minor = 0;
    render_ = XRenderQueryExtension(dpy_, &evBase, &errBase) && XRenderQueryVersion(dpy_, &major, &minor) &&
              (major > 0 || minor >= 5);
    const char* noShm = std::getenv(kNoShmVariable);
    if (fastPixels_ && !(noShm && std::strcmp(noShm, "1") == 0) && XShmQueryExtension(dpy_)) EnsureShm(64, 64);
    Bool detectable = 0;
    XkbSetDetectableAutoRepeat(dpy_, 1, &detectable);  // held keys repeat as presses only
    const char* names[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING",
                           "_MOTIF_WM_HINTS", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG",
                           "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_ICON_NAME", "CLIPBOARD", "TARGETS", "ORV_PASTE",
                           "TEXT"};
    XInternAtoms(dpy_, const_cast<char**>(names), kAtomCount, 0, atoms_);
    im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    // Owns the CLIPBOARD selection and receives pasted text.
    XSetWindowAttributes ha{};
    helper_ = XCreateWindow(dpy_, root_, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, 0, &ha);
    pasted_ = ::CreateEvent(nullptr, FALSE, FALSE, nullptr);
    thread_ = std::thread([this] { Run(); });
  }

  ~X11Backend() override {
    stop_.store(true);
    Wake();
    if (thread_.joinable()) thread_.join();
    for (auto& [h, s] : wins_) {
      if (s.xid) XDestroyWindow(dpy_, s.xid);
    }
    for (auto& [id, c] : cursors_) XFreeCursor(dpy_, c);
    for (auto& [h, e] : imageCursors_) XFreeCursor(dpy_, e.cursor);
    DropShm();
    if (gc_) XFreeGC(dpy_, gc_);
    if (ic_) XDestroyIC(ic_);
    XDestroyWindow(dpy_, helper_);
    if (pasted_) ::CloseHandle(pasted_);
    if (im_) XCloseIM(im_);
    XCloseDisplay(dpy_);
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
  }

  SIZE ScreenSize() const override { return size_; }
  bool ShowsWindows() const override { return true; }

  void WindowChanged(HWND toplevel) override {
    {
      std::lock_guard<std::mutex> lk(mu_);
      changed_.insert(toplevel);
    }
    Wake();
  }

  void SurfaceDamaged(HWND toplevel, const RECT& area) override {
    {
      std::lock_guard<std::mutex> lk(mu_);
      damage_[toplevel].Add(area);
    }
    Wake();
  }

  void CursorChanged(HCURSOR cursor) override {
    {
      std::lock_guard<std::mutex> lk(mu_);
      cursor_ = cursor;
      cursorDirty_ = true;
    }
    Wake();
  }

  bool SetClipboardText(const std::wstring& text) override {
    {
      std::lock_guard<std::mutex> lk(mu_);
      clipText_ = text;
      ownsClip_ = true;
      claimClip_ = true;
    }
    Wake();
    return true;
  }

  std::optional<std::wstring> GetClipboardText() override {
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (ownsClip_) return clipText_;
      pasteWanted_ = true;
      pasteResult_.reset();
      ::ResetEvent(pasted_);  // a late answer to an earlier request
    }
    Wake();
    // Sent messages are served meanwhile: the X thread may be sending one.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      DWORD r = ::MsgWaitForMultipleObjects(1, &pasted_, FALSE, static_cast<DWORD>(left.count()), QS_SENDMESSAGE);
      if (r == WAIT_OBJECT_0) break;
      if (r == WAIT_TIMEOUT || r == WAIT_FAILED) return std::nullopt;
    }
    std::lock_guard<std::mutex> lk(mu_);
    return pasteResult_;
  }

  bool PutsWithShm() const { return shmOk_.load(); }

  void SetEventHook(std::function<void(int, HWND)> hook) {
    std::lock_guard<std::mutex> lk(mu_);
    hooked_.store(static_cast<bool>(hook));
    eventHook_ = std::move(hook);
  }

  unsigned long XidOf(HWND h) {
    std::lock_guard<std::mutex> lk(mu_);
    auto it = xids_.find(h);
    return it == xids_.end() ? 0 : it->second;
  }

 private:
  enum Atom_ {
    kProtocols, kDeleteWindow, kNetWmName, kUtf8String, kMotifHints, kNetWmPid, kWindowType, kTypeDialog,
    kTypeNormal, kNetWmIconName, kClipboard, kTargets, kPasteProp, kText, kAtomCount
  };

  void Wake() {
    if (wake_[1] < 0) return;
    char c = 1;
    [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);
  }

  void Run() {
    const int xfd = ConnectionNumber(dpy_);
    while (!stop_.load()) {
      bool deferred = ApplyChanges();
      XFlush(dpy_);
      while (XPending(dpy_) > 0) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        Handle(ev);
      }
      {
        std::lock_guard<std::mutex> lk(mu_);
        if (!changed_.empty() || cursorDirty_ || claimClip_ || pasteWanted_) continue;
        deferred = deferred || !damage_.empty();
      }
      pollfd fds[2] = {{xfd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      // Sleeps until X or a window thread has something; held-back damage
      // is looked at again shortly.
      int n = poll(fds, wake_[0] >= 0 ? 2 : 1, deferred ? 40 : -1);
      if (n > 0 && (fds[1].revents & POLLIN)) {
        char buf[64];
        while (read(wake_[0], buf, sizeof buf) > 0) {
        }
      }
    }
  }

  // Returns true when damage is held back for a pending paint.
  bool ApplyChanges() {
    std::unordered_set<HWND> changed;
    std::unordered_map<HWND, dt::RectSet> damage;
    HCURSOR cursor = nullptr;
    bool cursorDirty = false, claim = false, paste = false;
    {
      std::lock_guard<std::mutex> lk(mu_);
      claim = claimClip_;
      paste = pasteWanted_;
      claimClip_ = pasteWanted_ = false;
      changed.swap(changed_);
      damage.swap(damage_);
      cursor = cursor_;
      cursorDirty = cursorDirty_;
      cursorDirty_ = false;
    }
    for (HWND h : changed) Reconcile(h);
    if (claim) XSetSelectionOwner(dpy_, atoms_[kClipboard], helper_, CurrentTime);
    if (paste) XConvertSelection(dpy_, atoms_[kClipboard], atoms_[kUtf8String], atoms_[kPasteProp], helper_, CurrentTime);
    if (cursorDirty) ApplyCursor(cursor);
    bool held = false;
    for (auto& [h, area] : damage) {
      if (!Put(h, area, false)) {
        held = true;
        std::lock_guard<std::mutex> lk(mu_);
        damage_[h].Add(area);
      }
    }
    return held;
  }

  // A window manager holds the screen's WM_Sn selection.
  bool WindowManagerRuns() {
    const std::string name = "WM_S" + std::to_string(DefaultScreen(dpy_));
    return XGetSelectionOwner(dpy_, XInternAtom(dpy_, name.c_str(), False)) != None;
  }

  static Snapshot Snap(HWND h) {
    Snapshot s;
    std::lock_guard<std::mutex> lk(dt::CoreMutex());
    dt::Window* w = dt::FindRealLocked(h);
    if (!w) return s;
    s.exists = true;
    s.topLevel = w->parent == nullptr && !(w->style & WS_CHILD);
    s.visible = dt::VisibleLocked(w);
    s.minimized = w->minimized;
    s.rect = w->rect;
    s.title = w->text;
    s.style = w->style;
    s.exStyle = w->exStyle;
    s.isDialog = w->isDialog;
    s.ownerWnd = w->ownerWnd;
    s.enabled = !(w->style & WS_DISABLED);
    return s;
  }

  // Is a paint of some visible window of this tree still to come?
  static bool PaintPendingLocked(HWND h) {
    dt::Window* w = dt::FindRealLocked(h);
    if (!w || !dt::VisibleLocked(w)) return false;
    if (w->needsPaint) return true;
    for (HWND c : w->children) {
      if (PaintPendingLocked(c)) return true;
    }
    return false;
  }

  void Reconcile(HWND h) {
    Snapshot s = Snap(h);
    auto it = wins_.find(h);
    if (!s.exists || !s.topLevel) {
      if (it != wins_.end()) {
        if (it->second.xid) {
          byXid_.erase(it->second.xid);
          XDestroyWindow(dpy_, it->second.xid);
        }
        wins_.erase(it);
        std::lock_guard<std::mutex> lk(mu_);
        xids_.erase(h);
        damage_.erase(h);
      }
      return;
    }
    if (it == wins_.end()) it = wins_.emplace(h, Create(h, s)).first;
    XState& x = it->second;
    const int w = std::max<int>(1, s.rect.right - s.rect.left), ht = std::max<int>(1, s.rect.bottom - s.rect.top);
    if (!EqualRect(x.rect, s.rect)) {
      x.moveSerial = NextRequest(dpy_);
      XMoveResizeWindow(dpy_, x.xid, s.rect.left, s.rect.top, static_cast<unsigned>(w), static_cast<unsigned>(ht));
      x.rect = s.rect;
      SetSizeHints(x, s);
    }
    if (s.title != x.title) SetTitle(x, s.title);
    if (s.ownerWnd != x.ownerWnd) {
      x.ownerWnd = s.ownerWnd;
      auto o = wins_.find(s.ownerWnd);
      if (o != wins_.end()) XSetTransientForHint(dpy_, x.xid, o->second.xid);
    }
    if (s.visible && !x.mapped) {
      XMapRaised(dpy_, x.xid);
      x.mapped = true;
      RaiseOwned(h);
    } else if (!s.visible && x.mapped) {
      // Under a window manager a minimised window is iconified, so that its
      // taskbar entry stays and gives it back; an unmapped one would count
      // as withdrawn for good.
      if (!(s.minimized && WindowManagerRuns() && XIconifyWindow(dpy_, x.xid, DefaultScreen(dpy_))))
        XUnmapWindow(dpy_, x.xid);
      x.mapped = false;
      x.viewable = false;
    }
    if (s.visible && x.viewable && !x.overrideRedirect && ::GetForegroundWindow() == h && focused_ != x.xid) {
      XRaiseWindow(dpy_, x.xid);
      RaiseOwned(h);
      FocusX(x.xid);
      focused_ = x.xid;
    }
  }

  // The transient hint alone does not keep owned windows over their owner
  // (no window manager, or one that ignores it): after the owner goes up,
  // its mapped owned windows are raised over it, lowest first.
  void RaiseOwned(HWND owner) {
    std::vector<HWND> owned;
    {
      std::lock_guard<std::mutex> lk(dt::CoreMutex());
      const auto& tops = dt::TopLevels();
      for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        if (dt::OwnedByLocked(owner, *it)) owned.push_back(*it);
      }
    }
    for (HWND o : owned) {
      auto it = wins_.find(o);
      if (it != wins_.end() && it->second.mapped) XRaiseWindow(dpy_, it->second.xid);
    }
  }

  static bool EqualRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }

  XState Create(HWND h, const Snapshot& s) {
    XState x;
    // Drop lists, tooltips and menus: unmanaged popups.
    x.overrideRedirect = (s.style & WS_POPUP) && !s.isDialog && (s.style & WS_CAPTION) != WS_CAPTION &&
                         (s.ownerWnd || (s.exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE)));
    XSetWindowAttributes a{};
    a.background_pixmap = 0;  // None: X never clears it, the surface fills it
    a.bit_gravity = NorthWestGravity;
    a.override_redirect = x.overrideRedirect ? 1 : 0;
    a.event_mask = ExposureMask | StructureNotifyMask | FocusChangeMask | KeyPressMask | KeyReleaseMask |
                   ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask;
    const int w = std::max<int>(1, s.rect.right - s.rect.left), ht = std::max<int>(1, s.rect.bottom - s.rect.top);
    x.xid = XCreateWindow(dpy_, root_, s.rect.left, s.rect.top, static_cast<unsigned>(w), static_cast<unsigned>(ht), 0,
                          CopyFromParent, InputOutput, CopyFromParent,
                          CWBackPixmap | CWBitGravity | CWOverrideRedirect | CWEventMask, &a);
    x.rect = s.rect;
    byXid_[x.xid] = h;
    {
      std::lock_guard<std::mutex> lk(mu_);
      xids_[h] = x.xid;
    }
    XSetWMProtocols(dpy_, x.xid, &atoms_[kDeleteWindow], 1);
    long pid = static_cast<long>(getpid());
    XChangeProperty(dpy_, x.xid, atoms_[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XClassHint cls{const_cast<char*>("orvandel"), const_cast<char*>("Orvandel")};
    XSetClassHint(dpy_, x.xid, &cls);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = 1;
    hints.initial_state = NormalState;
    XSetWMHints(dpy_, x.xid, &hints);
    if (!x.overrideRedirect) {
      // The window draws its own frame and caption: no decoration.
      long motif[5] = {2 /*MWM_HINTS_DECORATIONS*/, 0, 0, 0, 0};
      XChangeProperty(dpy_, x.xid, atoms_[kMotifHints], atoms_[kMotifHints], 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(motif), 5);
      long type = static_cast<long>(s.ownerWnd ? atoms_[kTypeDialog] : atoms_[kTypeNormal]);
      XChangeProperty(dpy_, x.xid, atoms_[kWindowType], XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&type), 1);
    }
    SetSizeHints(x, s);
    SetTitle(x, s.title);
    if (current_) XDefineCursor(dpy_, x.xid, current_);
    return x;
  }

  void SetSizeHints(XState& x, const Snapshot& s) {
    XSizeHints sh{};
    sh.flags = USPosition | PPosition | PSize;
    sh.x = s.rect.left;
    sh.y = s.rect.top;
    sh.width = s.rect.right - s.rect.left;
    sh.height = s.rect.bottom - s.rect.top;
    if (!(s.style & WS_THICKFRAME)) {
      sh.flags |= PMinSize | PMaxSize;
      sh.min_width = sh.max_width = sh.width;
      sh.min_height = sh.max_height = sh.height;
    }
    XSetWMNormalHints(dpy_, x.xid, &sh);
  }

  void SetTitle(XState& x, const std::wstring& title) {
    x.title = title;
    // A captionless main window still needs a name for the task bar.
    std::string u = title.empty() ? std::string("Orvandel") : Utf8(title);
    auto* data = reinterpret_cast<unsigned char*>(u.data());
    const int len = static_cast<int>(u.size());
    XChangeProperty(dpy_, x.xid, atoms_[kNetWmName], atoms_[kUtf8String], 8, PropModeReplace, data, len);
    XChangeProperty(dpy_, x.xid, atoms_[kNetWmIconName], atoms_[kUtf8String], 8, PropModeReplace, data, len);
    // WM_NAME for older tools: the same bytes, typed UTF8_STRING.
    XChangeProperty(dpy_, x.xid, XA_WM_NAME, atoms_[kUtf8String], 8, PropModeReplace, data, len);
    XChangeProperty(dpy_, x.xid, XA_WM_ICON_NAME, atoms_[kUtf8String], 8, PropModeReplace, data, len);
  }

  // Puts the damaged part of a window's surface on its X window. False when
  // held back because a paint of the window is still to come.
  bool Put(HWND h, dt::RectSet area, bool force) {
    auto it = wins_.find(h);
    if (it == wins_.end()) return true;
    XState& x = it->second;
    if (!x.mapped) return true;
    orv::gdi::SurfacePtr surface;
    {
      std::lock_guard<std::mutex> lk(dt::CoreMutex());
      dt::Window* w = dt::FindRealLocked(h);
      if (!w) return true;
      if (!force && x.deferrals < 3 && PaintPendingLocked(h)) {
        ++x.deferrals;
        return false;
      }
      surface = dt::SurfaceOfLocked(*w);
    }
    x.deferrals = 0;
    if (!surface) return true;
    if (!gc_) gc_ = XCreateGC(dpy_, x.xid, 0, nullptr);
    std::lock_guard<std::mutex> slk(surface->mutex);
    area.Intersect(RECT{0, 0, surface->Width(), surface->Height()});
    if (shmImg_ && surface->Stride() > 0 && EnsureShm(surface->Width(), surface->Height())) {
      bool put = false;
      for (const RECT& r : area.Rects()) put = PutShmRect(x.xid, *surface, r) || put;
      // The segment is written again by the next put: the server must be done reading it.
      if (put) XSync(dpy_, 0);
      return true;
    }
    for (const RECT& r : area.Rects()) PutRect(x.xid, *surface, r);
    return true;
  }

  // A shared segment at least w x h, attached on the server. On failure (a
  // remote display, no permission) the backend stays with XPutImage.
  bool EnsureShm(int w, int h) {
    if (shmImg_ && shmImg_->width >= w && shmImg_->height >= h) return true;
    const bool first = !shmImg_ && !shmTried_;
    if (!first && !shmImg_) return false;
    shmTried_ = true;
    const int cw = std::max(w, shmImg_ ? shmImg_->width : 0), ch = std::max(h, shmImg_ ? shmImg_->height : 0);
    DropShm();
    XImage* img = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &shmInfo_,
                                  static_cast<unsigned>(cw), static_cast<unsigned>(ch));
    if (!img) return ShmFailed();
    if (img->bits_per_pixel != 32 || img->byte_order != LSBFirst) {
      XDestroyImage(img);
      return ShmFailed();
    }
    shmInfo_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(img->bytes_per_line) * img->height, IPC_CREAT | 0600);
    if (shmInfo_.shmid < 0) {
      XDestroyImage(img);
      return ShmFailed();
    }
    void* mem = shmat(shmInfo_.shmid, nullptr, 0);
    if (mem == reinterpret_cast<void*>(-1)) {
      shmctl(shmInfo_.shmid, IPC_RMID, nullptr);
      XDestroyImage(img);
      return ShmFailed();
    }
    shmInfo_.shmaddr = img->data = static_cast<char*>(mem);
    shmInfo_.readOnly = 0;
    XSync(dpy_, 0);
    gTrappedError.store(false);
    auto old = XSetErrorHandler(TrapXError);
    const bool attached = XShmAttach(dpy_, &shmInfo_) != 0;
    XSync(dpy_, 0);
    XSetErrorHandler(old);
    // Gone once both sides detach, whatever happens to the program.
    shmctl(shmInfo_.shmid, IPC_RMID, nullptr);
    if (!attached || gTrappedError.load()) {
      shmdt(shmInfo_.shmaddr);
      img->data = nullptr;
      XDestroyImage(img);
      return ShmFailed();
    }
    shmImg_ = img;
    shmOk_.store(true);
    return true;
  }

  bool ShmFailed() {
    shmImg_ = nullptr;
    shmOk_.store(false);
    return false;
  }

  void DropShm() {
    if (!shmImg_) return;
    XShmDetach(dpy_, &shmInfo_);
    XSync(dpy_, 0);
    shmdt(shmInfo_.shmaddr);
    shmImg_->data = nullptr;
    XDestroyImage(shmImg_);
    shmImg_ = nullptr;
  }

  bool PutShmRect(XWindow xid, orv::gdi::Surface& s, const RECT& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return false;
    for (int y = r.top; y < r.bottom; ++y) {
      std::memcpy(shmImg_->data + static_cast<std::ptrdiff_t>(y) * shmImg_->bytes_per_line + r.left * 4, s.Row(y) + r.left,
                  static_cast<std::size_t>(w) * 4);
    }
    XShmPutImage(dpy_, xid, gc_, shmImg_, r.left, r.top, r.left, r.top, static_cast<unsigned>(w),
                 static_cast<unsigned>(h), 0);
    return true;
  }

  void PutRect(XWindow xid, orv::gdi::Surface& s, const RECT& r) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    if (fastPixels_ && s.Stride() > 0) {
      XImage* img = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0,
                                 reinterpret_cast<char*>(s.Row(0)), static_cast<unsigned>(s.Width()),
                                 static_cast<unsigned>(s.Height()), 32, static_cast<int>(s.Stride()));
      if (!img) return;
      img->byte_order = LSBFirst;
      XPutImage(dpy_, xid, gc_, img, r.left, r.top, r.left, r.top, static_cast<unsigned>(w), static_cast<unsigned>(h));
      img->data = nullptr;  // the surface owns the pixels
      XDestroyImage(img);
      return;
    }
    // Another visual: convert pixel by pixel.
    XImage* img = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
    if (!img) return;
    img->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(img->bytes_per_line) * h));
    if (!img->data) {
      XDestroyImage(img);
      return;
    }
    auto scale = [](std::uint32_t v, unsigned long mask) -> unsigned long {
      if (!mask) return 0;
      int shift = __builtin_ctzl(mask);
      unsigned long top = mask >> shift;
      return ((v * top + 127) / 255) << shift;
    };
    for (int y = 0; y < h; ++y) {
      const std::uint32_t* row = s.Row(r.top + y) + r.left;
      for (int xx = 0; xx < w; ++xx) {
        std::uint32_t p = row[xx];
        XPutPixel(img, xx, y,
                  scale((p >> 16) & 0xFF, visual_->red_mask) | scale((p >> 8) & 0xFF, visual_->green_mask) |
                      scale(p & 0xFF, visual_->blue_mask));
      }
    }
    XPutImage(dpy_, xid, gc_, img, 0, 0, r.left, r.top, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XDestroyImage(img);
  }

  Cursor CursorFor(UINT id) {
    auto it = cursors_.find(id);
    if (it != cursors_.end()) return it->second;
    unsigned shape = XC_left_ptr;
    switch (id) {
      case 32513: shape = XC_xterm; break;
      case 32514: case 32650: shape = XC_watch; break;
      case 32515: shape = XC_crosshair; break;
      case 32516: shape = XC_sb_up_arrow; break;
      case 32640: case 32646: shape = XC_fleur; break;
      case 32642: shape = XC_bottom_right_corner; break;
      case 32643: shape = XC_bottom_left_corner; break;
      case 32644: shape = XC_sb_h_double_arrow; break;
      case 32645: shape = XC_sb_v_double_arrow; break;
      case 32648: shape = XC_X_cursor; break;
      case 32649: shape = XC_hand2; break;
      case 32651: shape = XC_question_arrow; break;
      default: break;
    }
    Cursor c = XCreateFontCursor(dpy_, shape);
    cursors_[id] = c;
    return c;
  }

  // A cursor of the program's own (a .cur resource): its picture with its
  // alpha through XRender where the server has it, else a two-colour pixmap
  // cursor from the same picture. Remade when the handle's picture changed
  // (a destroyed handle's number may come back for another cursor).
  Cursor ImageCursor(HCURSOR handle) {
    ImageCursorEntry e;
    if (!orv::res::CursorPixels(handle, &e.pixels, &e.size, &e.hotspot)) return 0;
    auto it = imageCursors_.find(handle);
    if (it != imageCursors_.end()) {
      if (it->second.pixels == e.pixels && it->second.hotspot.x == e.hotspot.x &&
          it->second.hotspot.y == e.hotspot.y && it->second.size.cx == e.size.cx) {
        return it->second.cursor;
      }
      if (it->second.cursor == current_) {
        for (auto& [h, x] : wins_) XUndefineCursor(dpy_, x.xid);
        current_ = 0;
      }
      XFreeCursor(dpy_, it->second.cursor);
      imageCursors_.erase(it);
    }
    const unsigned w = static_cast<unsigned>(e.size.cx), h = static_cast<unsigned>(e.size.cy);
    const unsigned hx = static_cast<unsigned>(std::clamp<LONG>(e.hotspot.x, 0, e.size.cx - 1));
    const unsigned hy = static_cast<unsigned>(std::clamp<LONG>(e.hotspot.y, 0, e.size.cy - 1));
    e.cursor = render_ ? RenderCursor(e, w, h, hx, hy) : 0;
    if (!e.cursor) e.cursor = PixmapCursor(e, w, h, hx, hy);
    if (!e.cursor) return 0;
    Cursor c = e.cursor;
    imageCursors_[handle] = std::move(e);
    return c;
  }

  Cursor RenderCursor(const ImageCursorEntry& e, unsigned w, unsigned h, unsigned hx, unsigned hy) {
    XRenderPictFormat* fmt = XRenderFindStandardFormat(dpy_, PictStandardARGB32);
    if (!fmt) return 0;
    // Premultiplied, as Render composes it.
    std::vector<std::uint32_t> pre(e.pixels.size());
    for (std::size_t i = 0; i < pre.size(); ++i) {
      const std::uint32_t p = e.pixels[i], a = p >> 24;
      auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      pre[i] = (a << 24) | (mul((p >> 16) & 0xFF) << 16) | (mul((p >> 8) & 0xFF) << 8) | mul(p & 0xFF);
    }
    Pixmap pm = XCreatePixmap(dpy_, root_, w, h, 32);
    XImage* img = XCreateImage(dpy_, nullptr, 32, ZPixmap, 0, reinterpret_cast<char*>(pre.data()), w, h, 32,
                               static_cast<int>(w * 4));
    if (!img) {
      XFreePixmap(dpy_, pm);
      return 0;
    }
    img->byte_order = LSBFirst;
    GC gc = XCreateGC(dpy_, pm, 0, nullptr);
    XPutImage(dpy_, pm, gc, img, 0, 0, 0, 0, w, h);
    XFreeGC(dpy_, gc);
    img->data = nullptr;  // the vector owns the pixels
    XDestroyImage(img);
    Picture pic = XRenderCreatePicture(dpy_, pm, fmt, 0, nullptr);
    Cursor c = XRenderCreateCursor(dpy_, pic, hx, hy);
    XRenderFreePicture(dpy_, pic);
    XFreePixmap(dpy_, pm);
    return c;
  }

  Cursor PixmapCursor(const ImageCursorEntry& e, unsigned w, unsigned h, unsigned hx, unsigned hy) {
    const unsigned stride = (w + 7) / 8;
    std::vector<char> shape(stride * h, 0), mask(stride * h, 0);
    for (unsigned y = 0; y < h; ++y) {
      for (unsigned x = 0; x < w; ++x) {
        const std::uint32_t p = e.pixels[y * w + x];
        if ((p >> 24) < 128) continue;
        const unsigned lum = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
        const char bit = static_cast<char>(1 << (x % 8));
        mask[y * stride + x / 8] |= bit;
        if (lum < 128) shape[y * stride + x / 8] |= bit;  // foreground: black
      }
    }
    Pixmap src = XCreateBitmapFromData(dpy_, root_, shape.data(), w, h);
    Pixmap msk = XCreateBitmapFromData(dpy_, root_, mask.data(), w, h);
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    black.flags = white.flags = DoRed | DoGreen | DoBlue;
    Cursor c = XCreatePixmapCursor(dpy_, src, msk, &black, &white, hx, hy);
    XFreePixmap(dpy_, src);
    XFreePixmap(dpy_, msk);
    return c;
  }

  void ApplyCursor(HCURSOR cursor) {
    const UINT stock = cursor ? orv::res::StockCursorId(cursor) : 32512;
    Cursor c = stock ? CursorFor(stock) : ImageCursor(cursor);
    if (!c) c = CursorFor(32512);
    if (c == current_) return;
    current_ = c;
    for (auto& [h, x] : wins_) XDefineCursor(dpy_, x.xid, c);
  }

  // Focus events the server made before this request are old news: acting
  // on them would activate a window the program has since left.
  void FocusX(XWindow xid) {
    focusSerial_ = NextRequest(dpy_);
    focusAsked_ = xid;
    XSetInputFocus(dpy_, xid, RevertToParent, CurrentTime);
  }

  HWND HwndOf(XWindow xid) const {
    auto it = byXid_.find(xid);
    return it == byXid_.end() ? nullptr : it->second;
  }

  void ServeSelection(const XSelectionRequestEvent& rq) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = rq.display;
    reply.requestor = rq.requestor;
    reply.selection = rq.selection;
    reply.target = rq.target;
    reply.time = rq.time;
    reply.property = 0;
    std::string text;
    bool owns;
    {
      std::lock_guard<std::mutex> lk(mu_);
      owns = ownsClip_;
      text = Utf8(clipText_);
    }
    const Atom prop = rq.property ? rq.property : rq.target;  // old clients leave it None
    if (owns && rq.selection == atoms_[kClipboard]) {
      if (rq.target == atoms_[kTargets]) {
        Atom list[] = {atoms_[kTargets], atoms_[kUtf8String], XA_STRING, atoms_[kText]};
        XChangeProperty(dpy_, rq.requestor, prop, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(list), 4);
        reply.property = prop;
      } else if (rq.target == atoms_[kUtf8String] || rq.target == XA_STRING || rq.target == atoms_[kText]) {
        XChangeProperty(dpy_, rq.requestor, prop, rq.target == atoms_[kText] ? atoms_[kUtf8String] : rq.target, 8,
                        PropModeReplace, reinterpret_cast<unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
        reply.property = prop;
      }
    }
    XSendEvent(dpy_, rq.requestor, 0, NoEventMask, reinterpret_cast<XEvent*>(&reply));
  }

  void TakePasted(const XSelectionEvent& sel) {
    std::optional<std::wstring> result;
    if (sel.property) {
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy_, helper_, sel.property, 0, 1 << 22, 1, AnyPropertyType, &type, &format, &n, &after,
                             &data) == 0 &&
          data) {
        if (format == 8 && (type == atoms_[kUtf8String] || type == XA_STRING)) {
          result = Wide(reinterpret_cast<char*>(data), static_cast<int>(n));
        }
        XFree(data);
      }
    }
    {
      std::lock_guard<std::mutex> lk(mu_);
      pasteResult_ = std::move(result);
    }
    ::SetEvent(pasted_);
  }

  void Handle(XEvent& ev) {
    switch (ev.type) {
      case SelectionRequest: ServeSelection(ev.xselectionrequest); return;
      case SelectionClear: {
        std::lock_guard<std::mutex> lk(mu_);
        ownsClip_ = false;
        return;
      }
      case SelectionNotify:
        if (ev.xselection.requestor == helper_) TakePasted(ev.xselection);
        return;
      default: break;
    }
    HWND h = HwndOf(ev.xany.window);
    if (!h) return;  // e.g. an Expose queued before the window went
    if (hooked_.load()) {
      std::function<void(int, HWND)> hook;
      {
        std::lock_guard<std::mutex> lk(mu_);
        hook = eventHook_;
      }
      if (hook) hook(ev.type, h);
    }
    XState& x = wins_[h];
    switch (ev.type) {
      case Expose: {
        dt::RectSet area(RECT{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width,
                              ev.xexpose.y + ev.xexpose.height});
        Put(h, area, true);  // the surface is the backing store
        break;
      }
      case MapNotify:
        x.viewable = true;
        // Mapped by someone else while minimised: a taskbar or window
        // manager giving the window back. It is restored as a restore
        // command would, or it would stay on the screen unpainted.
        if (!x.mapped && !x.overrideRedirect && ::IsIconic(h)) ::PostMessage(h, WM_SYSCOMMAND, kRestoreCommand, 0);
        if (::GetForegroundWindow() == h && !x.overrideRedirect) {
          // Another window may have been raised since this one was mapped
          // on top; the foreground window goes up again with its focus, or
          // it would stay under it (the sync raises only when unfocused).
          XRaiseWindow(dpy_, x.xid);
          RaiseOwned(h);
          FocusX(x.xid);
          focused_ = x.xid;
        }
        break;
      case UnmapNotify: x.viewable = false; break;
      case ConfigureNotify: OnConfigure(h, x, ev.xconfigure); break;
      case ClientMessage:
        if (ev.xclient.message_type == atoms_[kProtocols] &&
            static_cast<Atom>(ev.xclient.data.l[0]) == atoms_[kDeleteWindow]) {
          // A disabled window (the owner of a modal dialog) does not close.
          if (::IsWindowEnabled(h)) ::PostMessage(h, WM_CLOSE, 0, 0);
        }
        break;
      case FocusIn: {
        if (ev.xfocus.mode == NotifyGrab || ev.xfocus.mode == NotifyUngrab) break;
        // The focus went to the root (a focused window was unmapped and the
        // focus reverted to its parent): the window under the pointer only
        // hears of it. It has not got the focus, and the window the program
        // makes foreground next must still ask for it.
        if (ev.xfocus.detail == NotifyPointer || ev.xfocus.detail == NotifyPointerRoot ||
            ev.xfocus.detail == NotifyDetailNone)
          break;
        if (ev.xfocus.serial < focusSerial_) break;
        // The answer to our own request. The window was foreground when we
        // asked; if the program has made another one foreground since (one
        // this thread may not know yet), activating it now would put it
        // over that later one.
        const bool ours = x.xid == focusAsked_;
        focusAsked_ = 0;
        if (!ours) {
          // A window just made foreground whose focus request is still to
          // be sent: this focus is the one before it, and must not take the
          // activation back (the request that follows moves it anyway).
          auto f = wins_.find(::GetForegroundWindow());
          if (f != wins_.end() && f->first != h && f->second.mapped && !f->second.overrideRedirect &&
              f->second.xid != focused_)
            break;
        }
        if (ic_) XSetICFocus(ic_);
        focused_ = x.xid;
        if (ours) break;
        if (!::IsWindowEnabled(h)) {
          // Focus goes back to the modal dialog in front of it.
          HWND fg = ::GetForegroundWindow();
          auto f = wins_.find(fg);
          if (fg != h && f != wins_.end() && f->second.viewable) {
            FocusX(f->second.xid);
            focused_ = f->second.xid;
          }
          break;
        }
        if (HWND before = ::GetForegroundWindow(); before != h) {
          // Taken on the window's thread later: a window that thread has made
          // foreground since (a message box just opened over this one, which
          // got the focus only as the window before it was unmapped) keeps
          // the activation, as does the modal dialog of a now disabled one.
          dt::PostToWindowThread(h, [h, before]() -> LRESULT {
            if (::GetForegroundWindow() == before && ::IsWindowEnabled(h) && ::IsWindowVisible(h))
              ::SetActiveWindow(h);
            return 0;
          });
        }
        break;
      }
      case FocusOut:
        if (ev.xfocus.mode != NotifyNormal) break;
        if (ic_) XUnsetICFocus(ic_);
        // Focus left the window we asked for (it had it already, so no
        // answer came): its next FocusIn is someone else's doing.
        if (x.xid == focusAsked_ && ev.xfocus.serial >= focusSerial_) focusAsked_ = 0;
        break;
      case MotionNotify: {
        // Only the latest of a run of motions matters; a motion after a
        // button event is a step of its own (a press, moves and a release in
        // one burst keep their order).
        while (XPending(dpy_) > 0) {
          XEvent next;
          XPeekEvent(dpy_, &next);
          if (next.type != MotionNotify || next.xany.window != ev.xany.window) break;
          XNextEvent(dpy_, &ev);
        }
        InjectMouseMove(POINT{ev.xmotion.x_root, ev.xmotion.y_root});
        break;
      }
      case ButtonPress:
      case ButtonRelease: OnButton(ev.xbutton); break;
      case EnterNotify: InjectMouseMove(POINT{ev.xcrossing.x_root, ev.xcrossing.y_root}); break;
      case LeaveNotify:
        if (ev.xcrossing.mode == NotifyNormal && ev.xcrossing.detail != NotifyInferior) {
          // Into another program's window, which may lie over one of ours:
          // off every window, so tracked windows get WM_MOUSELEAVE. With a
          // button held (a drag, a move) the pointer stays where it is.
          const bool held = (ev.xcrossing.state & (Button1Mask | Button2Mask | Button3Mask)) != 0;
          InjectMouseMove(held ? POINT{ev.xcrossing.x_root, ev.xcrossing.y_root} : POINT{-32000, -32000});
        }
        break;
      case KeyPress:
      case KeyRelease: OnKey(ev.xkey); break;
      default: break;
    }
  }

  void OnConfigure(HWND h, XState& x, const XConfigureEvent& c) {
    if (c.serial < x.moveSerial) return;  // older than our own last move
    int rx = c.x, ry = c.y;
    if (!c.send_event) {
      XWindow child;
      XTranslateCoordinates(dpy_, x.xid, root_, 0, 0, &rx, &ry, &child);
    }
    RECT r{rx, ry, rx + c.width, ry + c.height};
    if (EqualRect(r, x.rect)) return;
    x.rect = r;
    // The window manager placed or sized it: the window follows.
    dt::PostToWindowThread(h, [h, r]() -> LRESULT {
      ::SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    });
  }

  void OnButton(const XButtonEvent& b) {
    const POINT pt{b.x_root, b.y_root};
    const bool down = b.type == ButtonPress;
    switch (b.button) {
      case Button1: InjectMouseButton(pt, MouseButton::Left, down); break;
      case Button2: InjectMouseButton(pt, MouseButton::Middle, down); break;
      case Button3: InjectMouseButton(pt, MouseButton::Right, down); break;
      case Button4:
        if (down) InjectMouseWheel(pt, WHEEL_DELTA);
        break;
      case Button5:
        if (down) InjectMouseWheel(pt, -WHEEL_DELTA);
        break;
      default: break;  // 6 and 7: horizontal wheel, which no window here uses
    }
  }

  void OnKey(XKeyEvent& k) {
    XKeyEvent plain = k;
    plain.state &= ~(ShiftMask | LockMask);
    KeySym base = XLookupKeysym(&plain, 0);
    int vk = x11::VirtualKeyOf(base);
    if (k.type == KeyRelease) {
      if (vk) InjectKey(vk, false);
      return;
    }
    if (im_ && !ic_) {
      ic_ = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, k.window,
                      XNFocusWindow, k.window, nullptr);
    }
    char buf[64] = {};
    KeySym sym = 0;
    int n = 0;
    if (ic_) {
      Status st = 0;
      n = Xutf8LookupString(ic_, &k, buf, sizeof buf - 1, &sym, &st);
      if (st != XLookupChars && st != XLookupBoth) n = 0;
    } else {
      n = XLookupString(&k, buf, sizeof buf - 1, &sym, nullptr);
      if (n == 1 && static_cast<unsigned char>(buf[0]) >= 0x80) n = 0;  // Latin-1, not UTF-8
    }
    std::wstring text = n > 0 ? Wide(buf, n) : std::wstring();
    // Control characters come from TranslateMessage; keep only what a key types.
    wchar_t ch = !text.empty() && text[0] >= 0x20 && text[0] != 0x7F ? text[0] : 0;
    if (!vk && !ch) return;
    if (!vk) vk = 0xE7;  // VK_PACKET: a character without a key of its own
    InjectKey(vk, true, ch);
    if (vk == 0xE7) InjectKey(vk, false);
  }

  Display* dpy_;
  int screen_ = 0;
  XWindow root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  SIZE size_{};
  bool fastPixels_ = false;
  Atom atoms_[kAtomCount] = {};
  XIM im_ = nullptr;
  XIC ic_ = nullptr;
  GC gc_ = nullptr;
  XShmSegmentInfo shmInfo_{};
  XImage* shmImg_ = nullptr;  // the shared segment, as large as the largest surface put
  bool shmTried_ = false;
  std::atomic<bool> shmOk_{false};
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::thread thread_;

  // Shared with the window threads.
  std::mutex mu_;
  std::unordered_set<HWND> changed_;
  std::unordered_map<HWND, dt::RectSet> damage_;
  HCURSOR cursor_ = nullptr;
  bool cursorDirty_ = false;
  std::unordered_map<HWND, unsigned long> xids_;
  std::wstring clipText_;
  bool ownsClip_ = false;
  bool claimClip_ = false;
  bool pasteWanted_ = false;
  std::optional<std::wstring> pasteResult_;
  std::function<void(int, HWND)> eventHook_;
  std::atomic<bool> hooked_{false};
  HANDLE pasted_ = nullptr;  // set when a paste request was answered
  XWindow helper_ = 0;

  // The X thread's own.
  std::unordered_map<HWND, XState> wins_;
  std::unordered_map<XWindow, HWND> byXid_;
  std::unordered_map<UINT, Cursor> cursors_;
  std::unordered_map<HCURSOR, ImageCursorEntry> imageCursors_;
  Cursor current_ = 0;  // defined on every window
  bool render_ = false;  // the server has RENDER with ARGB cursors
  XWindow focused_ = 0;
  unsigned long focusSerial_ = 0;  // request serial of our last XSetInputFocus
  XWindow focusAsked_ = 0;         // its window, until the FocusIn answering it
};

}  // namespace

std::unique_ptr<Backend> MakeX11Backend(const char* display, std::string* error) {
  const char* name = display && *display ? display : std::getenv("DISPLAY");
  if (!name || !*name) {
    if (error) *error = "DISPLAY is not set";
    return nullptr;
  }
  Display* dpy = XOpenDisplay(name);
  XSetIOErrorHandler(DisplayLost);
  if (!dpy) {
    if (error) *error = std::string("cannot open display \"") + name + "\"";
    return nullptr;
  }
  return std::make_unique<X11Backend>(dpy);
}

bool X11PutsWithShm() {
  auto* x = dynamic_cast<X11Backend*>(&CurrentBackend());
  return x && x->PutsWithShm();
}

unsigned long X11WindowOf(HWND hwnd) {
  auto* x = dynamic_cast<X11Backend*>(&CurrentBackend());
  return x ? x->XidOf(hwnd) : 0;
}

void SetX11EventHook(std::function<void(int, HWND)> hook) {
  if (auto* x = dynamic_cast<X11Backend*>(&CurrentBackend())) x->SetEventHook(std::move(hook));
}

DisplayChoice ChooseDisplay(std::string* error) {
  const char* forced = std::getenv(kHeadlessVariable);
  if (forced && std::strcmp(forced, "1") == 0) {
    SetBackend(nullptr);
    return DisplayChoice::Headless;
  }
  auto x = MakeX11Backend(nullptr, error);
  if (!x) return DisplayChoice::NoDisplay;
  SetBackend(std::move(x));
  return DisplayChoice::X11;
}

}  // namespace orv::platform
