// Internals of the window layer: windows, classes, painting and input, shared by
// window.cpp, paint.cpp, input.cpp, dialog.cpp, the native controls and the backend.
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
  bool system = false;  // built in (may be replaced by an application class)
};

// A window made by CreateWindowEx: the message core's record (owner, handler)
// and everything the window layer keeps. Message windows are plain CoreWindow
// records; FindRealLocked tells the two apart.
struct Window : CoreWindow {
  Window() { real = true; }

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
  std::shared_ptr<struct ScrollBars> scroll;  // the window's bars (scroll.cpp), made on first use

  // A top-level window's pixels (the window's size); children draw into
  // their top-level window's surface.
  orv::gdi::SurfacePtr surface;
};

// Lock held. The real window behind a handle, or null (stale handle or a
// message window).
Window* FindRealLocked(HWND h);
// No lock held: copies the stored text (at most maxCount - 1 characters and a
// terminator; maxCount > 0) and returns its length; "" for a stale handle.
int CopyWindowText(HWND hwnd, LPTSTR buffer, int maxCount);

// A window procedure's message map: one handler per message. `Call` carries
// the message and what the procedure looked up for it.
template <class Call>
struct MessageHandler {
  UINT msg;
  LRESULT (*on)(const Call&);
};
// The handler of a message, or null when the map has none.
template <class Call, std::size_t N>
const MessageHandler<Call>* FindHandler(const MessageHandler<Call> (&map)[N], UINT msg) {
  for (const MessageHandler<Call>& h : map) {
    if (h.msg == msg) return &h;
  }
  return nullptr;
}

// Top-level windows in z-order, topmost first.
std::vector<HWND>& TopLevels();

// Lock held. Screen offset of the window's client origin / window origin.
POINT ClientOriginLocked(const Window& w);
POINT WindowOriginLocked(const Window& w);
bool VisibleLocked(const Window* w);  // WS_VISIBLE up the chain, not minimised
HWND RootLocked(HWND h);              // top-level ancestor
// After a top-level window moved in z-order: the windows it owns, and the
// window itself with its owners' other owned ones, go back above their owners.
void KeepOwnedAboveLocked(HWND top);
bool OwnedByLocked(HWND owner, HWND h);  // owned by 'owner' directly or through other owned windows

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
// Called (lock held) when a real window is removed from the table.
void ForgetWindowLocked(HWND hwnd, Window& w);
// Lock held: the window layer's hover timers (input.cpp), for the core's timers.
bool TakeHoverLocked(Queue& q, MSG* out, bool remove);
std::uint64_t NextHoverDueLocked(Queue& q);
// Lock held: the cursor position the last input left (input.cpp).
POINT CursorPosLocked();
// The destroy cascade of a real window (window.cpp); no lock held.
BOOL DestroyRealWindow(HWND hwnd);
// Lock held: input state a window leaves behind (capture, tracking, move
// mode), and the activation that follows losing the active window (input.cpp).
void InputForgetLocked(HWND h);
void ActivateAfterLossLocked(std::unique_lock<std::mutex>& lk, HWND lost);
// Lock held: removes a window from the core's table (message.cpp's clean-up).
void RemoveWindowForDestroyLocked(HWND h);
void RemoveWindowForeignLocked(HWND h);
// Lock held: a hit test in screen coordinates (window.cpp).
HWND HitTestScreen(POINT pt, LRESULT* hitOut);
// Default frame and background painting (paint.cpp), frame sizes (window.cpp)
// and the caption drag (input.cpp), for the default window procedure.
LRESULT DefNcPaint(HWND hwnd);
LRESULT DefEraseBackground(HWND hwnd, HDC dc);
RECT FrameInsetsFor(DWORD style, DWORD exStyle);
void BeginCaptionDrag(HWND hwnd);
// The screen's size as the backend reports it (backend.cpp).
SIZE BackendScreenSize();

// Input bookkeeping. Lock held. Updates the queue's key state for a message
// being retrieved.
void NoteRetrievedLocked(Queue& q, const MSG& m, wchar_t ch);
// No lock: a button message whose capture ended before it was dispatched,
// routed anew into *out (hwnd null when posted to another thread).
bool RerouteAfterCaptureEnded(const MSG& m, MSG* out);
// No lock: what the dispatch does with a mouse message before its window
// gets it: the watcher sees it (unless it is routed anew), then the reroute.
bool DispatchingMouse(const MSG& m, MSG* out);
// Sees every mouse message dispatched on any thread, on that thread, with no
// lock held: how the tooltips follow the windows of their TTF_SUBCLASS tools
// as a subclass of those windows would, without polling the pointer.
void SetMouseWatcher(void (*watcher)(const MSG&));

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

// Default procedures of the built-in classes: the dialog class here, the
// controls in platform/native (native_internal.h).
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);
void RegisterSystemClassesLocked();

// A built-in class of a layer above (the native controls register theirs
// this way, before their first use).
struct SystemClass {
  const wchar_t* name;
  WNDPROC proc;
  UINT style;
  int extra;
  ATOM atom;  // 0: the next free one
};
void SetNativeClasses(const SystemClass* classes, std::size_t count);

}  // namespace orv::platform::detail

namespace orv::platform {
struct DialogDesc;
// Dialog templates compiled into the program's resources (dialog_resources.cpp).
bool FindDialogDescFromResources(int id, DialogDesc* out);
}  // namespace orv::platform
