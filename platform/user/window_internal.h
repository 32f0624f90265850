// Internals of the window half: queues, windows, classes, shared by
// message.cpp, window.cpp, paint.cpp, input.cpp, timer.cpp and dialog.cpp.
// Not part of the public API. Everything here is guarded by CoreMutex()
// unless a comment says otherwise.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdi_surface.h"
#include "platform/core/handle_table.h"
#include "platform/user/input.h"
#include "platform/core/platform_internal.h"
#include "platform/user/window.h"

namespace orv::platform::detail {

// A set of pixels kept as non-overlapping rectangles (update regions, visible
// areas). Small and exact; the drawing half's HRGN is used only at the API.
class RectSet {
 public:
  RectSet() = default;
  explicit RectSet(const RECT& r) { Add(r); }
  bool Empty() const { return rects_.empty(); }
  const std::vector<RECT>& Rects() const { return rects_; }
  RECT Bounds() const;
  void Clear() { rects_.clear(); }
  void Add(const RECT& r);
  void Add(const RectSet& s) {
    for (const RECT& r : s.rects_) Add(r);
  }
  void Subtract(const RECT& r);
  void Subtract(const RectSet& s) {
    for (const RECT& r : s.rects_) Subtract(r);
  }
  void Intersect(const RECT& r);
  void Intersect(const RectSet& s);
  void Offset(int dx, int dy);
  bool Contains(POINT p) const;
  bool Intersects(const RECT& r) const;

 private:
  std::vector<RECT> rects_;
};

bool RectEmpty(const RECT& r);
RECT RectIntersect(const RECT& a, const RECT& b);
RECT RectOffset(RECT r, int dx, int dy);
bool RectContains(const RECT& r, POINT p);

struct SentMessage;
struct Queue;

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  TIMERPROC proc;
  std::uint64_t due;
  bool pending = false;  // a WM_TIMER for it was generated and not yet dispatched
};

struct Queue {
  explicit Queue(DWORD t) : tid(t) {}
  const DWORD tid;
  std::condition_variable cv;  // the owner thread sleeps here, whatever it waits for
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;       // incoming, not started
  std::vector<std::shared_ptr<SentMessage>> inflight;  // incoming, handler running (stack)
  bool quitPending = false;
  int quitCode = 0;
  bool dead = false;

  // Window half.
  std::vector<Timer> timers;
  int paintCount = 0;  // windows of this thread that need WM_PAINT
  HWND focus = nullptr;
  HWND active = nullptr;
  BYTE keys[256] = {};  // GetKeyState: as of the last key/mouse message retrieved
  DWORD lastPos = 0;
  LONG lastTime = 0;
  int modalDepth = 0;
};

struct WindowClass {
  std::wstring name;  // empty for atom-only names
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSm = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::wstring menuName;
  std::vector<LONG_PTR> extra;
};

struct Window {
  std::shared_ptr<const WindowHandler> handler;  // copied out before each call
  std::shared_ptr<Queue> owner;
  bool destroying = false;  // WM_DESTROY/WM_NCDESTROY in progress on the owner

  // Real windows (CreateWindowEx); message windows leave these alone.
  bool real = false;
  bool created = false;  // WM_CREATE returned
  HWND self = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;     // children: the parent; top-level: null
  HWND ownerWnd = nullptr;   // top-level: the owner
  std::vector<HWND> children;  // z-order, topmost first
  RECT rect{};    // window rectangle, in the parent's client coordinates (top-level: screen)
  RECT client{};  // client rectangle, same coordinates
  std::wstring text;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  std::vector<LONG_PTR> extra;
  std::vector<std::pair<std::wstring, HANDLE>> props;  // atoms stored as "#<n>"

  // Painting (client coordinates).
  RectSet update;
  bool erase = false;
  bool ncPaint = false;
  bool internalPaint = false;
  bool needsPaint = false;  // counted in owner->paintCount
  bool minimized = false;
  bool maximized = false;

  // Mouse tracking.
  DWORD trackFlags = 0;
  DWORD hoverTime = 0;
  std::uint64_t hoverStart = 0;
  POINT hoverPt{};

  // Dialog manager.
  bool isDialog = false;
  bool dlgEnded = false;
  INT_PTR dlgResult = 0;
  HWND dlgSavedFocus = nullptr;
  HFONT dlgFont = nullptr;
  int dlgBaseX = 0;
  int dlgBaseY = 0;
  HFONT font = nullptr;  // WM_SETFONT default storage
  std::shared_ptr<void> controlData;  // state of a built-in control

  // A top-level window's pixels (the window's size); children draw into
  // their top-level window's surface.
  orv::gdi::SurfacePtr surface;
};

constexpr unsigned kWindowTag = 1;
using WindowTable = HandleTable<Window, kWindowTag>;

WindowTable& Windows();
// Lock held.
Window* FindWindowLocked(HWND h);
Window* FindRealLocked(HWND h);  // real windows only
std::uintptr_t HV(HWND h);
// Lock held. The calling thread's queue, created when `create` is set.
Queue* CurrentQueue(bool create);
std::shared_ptr<Queue> CurrentQueueShared();
DWORD CurrentTid();
// Lock held: posts a message to a queue (pt = cursor position).
void PostLocked(Queue& q, HWND hwnd, UINT msg, WPARAM w, LPARAM l);
// Lock held: wakes every queue (the clock moved, input arrived).
void WakeAllQueues();

// Top-level windows in z-order, topmost first.
std::vector<HWND>& TopLevels();

// The internal message that carries a call to a window's own thread: lParam
// points to a std::function<LRESULT()> that lives on the sender's stack.
constexpr UINT kInvokeMessage = 0x03FE;
// Posted form: lParam is a heap std::function<LRESULT()> owned by the message.
constexpr UINT kInvokePosted = 0x03FD;
// Runs fn on the window's thread: directly when called there, else by a
// synchronous send. Returns 0 if the window is gone.
LRESULT RunOnWindowThread(HWND hwnd, const std::function<LRESULT()>& fn);
// Posts fn to the window's thread (runs when it pumps). FALSE if gone.
BOOL PostToWindowThread(HWND hwnd, std::function<LRESULT()> fn);
// True when hwnd belongs to the calling thread.
bool OnOwnerThread(HWND hwnd);

// Lock held. Screen offset of the window's client origin / window origin.
POINT ClientOriginLocked(const Window& w);
POINT WindowOriginLocked(const Window& w);
bool VisibleLocked(const Window* w);  // WS_VISIBLE up the chain, not minimised
HWND RootLocked(HWND h);              // top-level ancestor

// Paint bookkeeping (paint.cpp). Lock held.
void SetNeedsPaintLocked(Window& w);
// Invalidates a rectangle given in the window's client coordinates (null =
// whole client area), with children unless noChildren.
void InvalidateLocked(Window& w, const RECT* rc, bool erase, bool children);
// Invalidate the area of the parent (or the screen for a top-level) that a
// window covered, in parent client coordinates.
void InvalidateParentAreaLocked(HWND parent, const RECT& area);
// Lock held: is there a window of this queue to paint? Returns it (parents
// before children) or null.
HWND FindPaintWindowLocked(Queue& q);
// Lock held: a due timer of this queue, marked pending; false if none. Also
// fires due mouse hovers (posting WM_MOUSEHOVER).
bool TakeTimerLocked(Queue& q, MSG* out, bool remove);
std::uint64_t NextTimerDueLocked(Queue& q);  // UINT64_MAX when none
void RemoveTimersLocked(Queue& q, HWND hwnd);

// Called (lock held) when a window is removed from the table.
void ForgetWindowLocked(HWND hwnd, Window& w);

// Input bookkeeping. Lock held. Updates the queue's key state for a message
// being retrieved.
void NoteRetrievedLocked(Queue& q, const MSG& m);

// Per-thread idle hook (input.h); runs it when set, without the lock.
bool RunIdleHook();
// Lock held: `h` is a descendant of `parent`.
bool IsChildLocked(HWND parent, HWND h);

// Lock held: creates or resizes a top-level window's surface to its size.
void EnsureSurfaceLocked(Window& w);
// Lock held: the visible part of a window's client area (or whole window),
// in that area's own coordinates, and the area's origin on its surface.
RectSet VisibleRegionLocked(const Window& w, bool wholeWindow, bool clipChildren, POINT* surfaceOrigin);
orv::gdi::SurfacePtr SurfaceOfLocked(const Window& w);

// Backend notifications (backend.cpp): a top-level window appeared, moved or
// changed; called without the lock.
void BackendWindowChanged(HWND toplevel);
void BackendSurfaceDamaged(HWND toplevel, const RECT& area);  // window coordinates
void BackendCursorChanged(HCURSOR cursor);
// MessageBox as a modal window, for a display that shows windows.
int ShowMessageBoxWindow(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

// The state of a built-in control, created on first use (owner thread).
template <class T>
std::shared_ptr<T> ControlData(HWND h) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(h);
  if (!w) return nullptr;
  if (!w->controlData) w->controlData = std::make_shared<T>();
  return std::static_pointer_cast<T>(w->controlData);
}
// Replaces the stored text without sending WM_SETTEXT (edit controls).
void SetTextDirect(HWND h, const std::wstring& text);
std::wstring GetTextDirect(HWND h);
// WM_COMMAND notification to the parent.
void NotifyParent(HWND h, WORD code);
// Paint helpers of the built-in controls (native_common.cpp).
HBRUSH ControlColor(HWND h, UINT ctlColorMsg, HDC dc);
HFONT ControlFont(HWND h);

// Default procedures of the built-in classes.
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);
void RegisterSystemClassesLocked();

}  // namespace orv::platform::detail
