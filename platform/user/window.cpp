// The window tree: classes, creation and destruction, parent/owner/z-order,
// geometry and the non-client frame, styles, text, properties.
#include <algorithm>
#include <atomic>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>

#include "platform/user/dialog.h"
#include "platform/user/window_internal.h"

namespace orv::platform::detail {

// Reads the stored text straight from the window record, with no WM_GETTEXT sent. GetWindowText
// uses it for a window of another thread, after checking that buffer is not null and maxCount is
// above 0; both are preconditions here, since a terminator is written in either branch.
int CopyWindowText(HWND hwnd, LPTSTR buffer, int maxCount) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) {
    buffer[0] = 0;
    return 0;
  }
  // maxCount includes the terminator: a text of 10 characters with maxCount 5 gives n = 4, and
  // buffer[4] takes the zero.
  int n = std::min<int>(static_cast<int>(w->text.size()), maxCount - 1);
  std::copy_n(w->text.c_str(), n, buffer);
  buffer[n] = 0;
  return n;
}

// Lock held. The core's table can hold entries that are not windows, and the `real` flag is what
// makes the downcast valid. The raw pointer is for use under the lock; code that releases the lock
// to send a message looks the handle up again, because a handler may have destroyed the window.
Window* FindRealLocked(HWND h) {
  CoreWindow* w = FindWindowLocked(h);
  return w && w->real ? static_cast<Window*>(w) : nullptr;
}

namespace {

// What windows add to the message core; in place before any window exists.
[[maybe_unused]] const bool g_hooksSet = [] {
  // The lambda runs during static initialization and returns true just to give the constant a
  // value; its effect is the call that hands these functions to the core.
  WindowLayerHooks hooks;
  hooks.cursorPos = CursorPosLocked;
  hooks.destroyRealWindow = DestroyRealWindow;
  hooks.isChild = IsChildLocked;
  hooks.findPaintWindow = FindPaintWindowLocked;
  hooks.noteRetrieved = NoteRetrievedLocked;
  hooks.rerouteMouse = DispatchingMouse;
  // The core passes its base type, so the reference is cast here. ForgetWindowLocked tests `real`
  // before it touches the fields that a Window adds.
  hooks.forgetWindow = [](HWND h, CoreWindow& w) { ForgetWindowLocked(h, static_cast<Window&>(w)); };
  hooks.takeHover = TakeHoverLocked;
  hooks.nextHoverDue = NextHoverDueLocked;
  SetWindowLayerHooks(hooks);
  return true;
}();

// Class names compare without regard to case: "ScrollBar" and "SCROLLBAR" give the same key. The
// argument is a copy, so the caller's string is left alone.
std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// Two indexes over the same class objects. Windows hold a shared_ptr of their own, so a class
// replaced or removed here lives on until its last window lets go of it. Guarded by CoreMutex.
struct ClassRegistry {
  std::map<std::wstring, std::shared_ptr<WindowClass>> byName;  // lower-case names
  std::map<ATOM, std::shared_ptr<WindowClass>> byAtom;
  ATOM nextAtom = 0xC000;
  // Set once the system classes are in the maps. SetNativeClasses reads it to choose between
  // adding its classes at once and leaving them for the first lookup.
  bool systemDone = false;
};

// Built on the first call and never deleted, so it can be used during static initialization as
// well as at exit.
ClassRegistry& Classes() {
  static auto* r = new ClassRegistry;
  return *r;
}

// Lock held. Resolves a class by name or by atom, and registers the system classes first so that
// the very first lookup in the process can find them. Null for a null or unknown name.
std::shared_ptr<WindowClass> FindClassLocked(LPCTSTR name) {
  RegisterSystemClassesLocked();
  if (!name) return nullptr;
  auto& reg = Classes();
  // An atom travels in the pointer itself, so it must be told apart before the value is read as a
  // string.
  if (IS_INTRESOURCE(name)) {
    auto it = reg.byAtom.find(static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name)));
    return it == reg.byAtom.end() ? nullptr : it->second;
  }
  // An application class registered under a system class's name has taken over this entry, so a
  // lookup by name finds the application's class, while the system class's atom still leads to the
  // old one.
  auto it = reg.byName.find(Lower(name));
  return it == reg.byName.end() ? nullptr : it->second;
}

// Top-level windows in z-order, front element topmost. Hit testing, GetWindow and the enumerations
// rely on that order. Guarded by CoreMutex.
std::vector<HWND>& TopLevelList() {
  static auto* v = new std::vector<HWND>;
  return *v;
}

HWND DesktopHandle() {
  // Never resolves in the table: tag 0xE, index 1.
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0xE0000001));
}

// Callers test for the desktop before they look a handle up, because it has no Window record and
// would otherwise be treated as an invalid handle.
bool IsDesktop(HWND h) { return h == DesktopHandle(); }

// Lock held. The list that holds w: its parent's children, or the top-level list. Null when the
// parent handle no longer resolves, so callers check the result. It goes by w.parent as it stands,
// so unlink a window before changing that field.
std::vector<HWND>* SiblingListLocked(Window& w) {
  if (w.parent) {
    Window* p = FindRealLocked(w.parent);
    return p ? &p->children : nullptr;
  }
  return &TopLevelList();
}

// Does nothing when h is not in the list, which lets callers unlink without checking first.
void Unlink(std::vector<HWND>& v, HWND h) { v.erase(std::remove(v.begin(), v.end(), h), v.end()); }

// Non-client thickness for a style (left/top/right/bottom added to client).
RECT FrameInsets(DWORD style, DWORD exStyle) {
  // One border is chosen, the widest style first, and the edges are then added to it. With
  // WS_THICKFRAME and WS_EX_CLIENTEDGE, b is 4 + 2 = 6 on each side.
  int b = 0;
  if (style & WS_THICKFRAME) {
    b = GetSystemMetrics(SM_CXFRAME);
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    b = GetSystemMetrics(SM_CXDLGFRAME);
  } else if (style & WS_BORDER) {
    b = GetSystemMetrics(SM_CXBORDER);
  }
  if (exStyle & WS_EX_CLIENTEDGE) b += GetSystemMetrics(SM_CXEDGE);
  if (exStyle & WS_EX_STATICEDGE) b += 1;
  RECT r{b, b, b, b};
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; one
  // bit alone gives a border without a title bar. WS_CAPTION with WS_THICKFRAME gives top = 4 + 23
  // = 27 and 4 on the other sides.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  // The bars take their room from the right and the bottom, outside the client area: a thick frame
  // with WS_VSCROLL has right = 4 + 17 = 21.
  if (style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

// Lets the message path skip ObserverMutex while no observer is set. The pointer guarded by that
// mutex has the final say.
std::atomic<bool> g_observing{false};
std::mutex& ObserverMutex() {
  static auto* m = new std::mutex;
  return *m;
}
// Held through a shared_ptr so that a call already running keeps its function alive when
// SetMessageObserver replaces it. Guarded by ObserverMutex.
std::shared_ptr<std::function<void(HWND, UINT, WPARAM, LPARAM)>>& Observer() {
  static auto* o = new std::shared_ptr<std::function<void(HWND, UINT, WPARAM, LPARAM)>>;
  return *o;
}

// A shared handler for every real window: calls the current procedure.
LRESULT CallCurrentProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // Relaxed order is enough because the flag is just a hint: a stale true is caught by the null
  // test on the pointer below.
  if (g_observing.load(std::memory_order_relaxed)) {
    std::shared_ptr<std::function<void(HWND, UINT, WPARAM, LPARAM)>> obs;
    {
      std::lock_guard<std::mutex> lk(ObserverMutex());
      // Copied under the mutex and called after it is released, so an observer can itself send
      // messages or set another observer without deadlock.
      obs = Observer();
    }
    if (obs) (*obs)(h, msg, w, l);
  }
  WNDPROC proc;
  {
    // The procedure is read afresh for each message, so one set through GWLP_WNDPROC gets the next
    // message. The lock must be gone before the call: CoreMutex is not recursive, and procedures
    // call functions that take it.
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* win = FindRealLocked(h);
    if (!win) return 0;
    proc = win->proc;
  }
  return proc ? proc(h, msg, w, l) : DefWindowProc(h, msg, w, l);
}

// One handler object serves every real window, since what differs between them, the procedure, is
// looked up by handle in CallCurrentProc.
std::shared_ptr<const WindowHandler>& RealHandler() {
  static auto* h = new std::shared_ptr<const WindowHandler>(std::make_shared<const WindowHandler>(CallCurrentProc));
  return *h;
}

// Per thread: a hook sees the windows its own thread creates and no others.
thread_local std::function<void(HWND)> t_createHook;

// Properties are stored by string, so an integer atom is turned into one: atom 5 becomes the key
// "#5". The caller has already ruled out a null name.
std::wstring PropKey(LPCTSTR name) {
  if (IS_INTRESOURCE(name)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name));
  return name;
}

}  // namespace

std::vector<HWND>& TopLevels() { return TopLevelList(); }

// Lock held. True at any depth below parent, but not for parent itself. Only `parent` links are
// followed, so an owned popup is not a child of its owner.
bool IsChildLocked(HWND parent, HWND h) {
  Window* w = FindRealLocked(h);
  while (w && w->parent) {
    if (w->parent == parent) return true;
    w = FindRealLocked(w->parent);
  }
  return false;
}

// Lock held. A window's rectangles are in its parent's client coordinates, or in screen
// coordinates for a top-level window, so the screen origin is the sum up the chain. A child's
// client corner at (10, 20) in a parent whose client starts at (104, 127) gives (114, 147).
POINT ClientOriginLocked(const Window& w) {
  POINT p{w.client.left, w.client.top};
  const Window* cur = &w;
  while (cur->parent) {
    const Window* par = FindRealLocked(cur->parent);
    if (!par) break;
    p.x += par->client.left;
    p.y += par->client.top;
    cur = par;
  }
  return p;
}

// rect and client share one coordinate system, so the difference of their corners is the frame's
// thickness. A client origin of (104, 127) with insets 4 and 27 puts the window's corner at (100,
// 100).
POINT WindowOriginLocked(const Window& w) {
  POINT c = ClientOriginLocked(w);
  return POINT{c.x - (w.client.left - w.rect.left), c.y - (w.client.top - w.rect.top)};
}

// Lock held. Whether the window can be on screen: the whole chain must be WS_VISIBLE and not
// minimized, and must end at a top-level window. A parent that does not resolve counts as
// invisible. IsWindowVisible is looser, as it ignores minimizing.
bool VisibleLocked(const Window* w) {
  while (w) {
    if (!(w->style & WS_VISIBLE) || w->minimized) return false;
    if (!w->parent) return true;
    w = FindRealLocked(w->parent);
  }
  return false;
}

// Lock held. Climbs to the window without a parent, which may be h itself. Null when h or a link
// on the way up does not resolve.
HWND RootLocked(HWND h) {
  Window* w = FindRealLocked(h);
  while (w && w->parent) {
    h = w->parent;
    w = FindRealLocked(h);
  }
  return w ? h : nullptr;
}

// Lock held. Follows owners at any distance, so a popup owned by a dialog that `owner` owns counts
// as well. A window does not own itself unless its chain loops.
bool OwnedByLocked(HWND owner, HWND h) {
  Window* w = FindRealLocked(h);
  // Bounded: an owner chain set by hand could loop.
  for (int depth = 0; w && w->ownerWnd && depth < 64; ++depth) {
    if (w->ownerWnd == owner) return true;
    w = FindRealLocked(w->ownerWnd);
  }
  return false;
}

namespace {

// Moves everything 'owner' owns, in its present order, to just above it.
void PullOwnedAboveLocked(HWND owner) {
  // The owned windows are gathered before the list is changed, because unlinking during the walk
  // would invalidate the iteration.
  std::vector<HWND>& tops = TopLevelList();
  std::vector<HWND> owned;
  for (HWND t : tops) {
    if (t != owner && OwnedByLocked(owner, t)) owned.push_back(t);
  }
  if (owned.empty()) return;
  for (HWND t : owned) Unlink(tops, t);
  // The owner is searched for after the removals, which have shifted it. Inserting before it means
  // above it: with [A, B, C] and A and C owned by B, the list shrinks to [B] and ends as [A, C,
  // B].
  auto at = std::find(tops.begin(), tops.end(), owner);
  tops.insert(at, owned.begin(), owned.end());
}

}  // namespace

// Lock held. Restores the rule that owned windows lie above their owner after `top` has moved:
// first for what top owns, then for its owner, and on up the chain. The depth limit ends the climb
// if the owners form a loop.
void KeepOwnedAboveLocked(HWND top) {
  Window* w = FindRealLocked(top);
  for (int depth = 0; w && depth < 64; ++depth) {
    PullOwnedAboveLocked(top);
    top = w->ownerWnd;
    w = top ? FindRealLocked(top) : nullptr;
  }
}

// Lock held. Called by the core when a window's entry goes away. It removes the handle from the
// places that would keep it: lists, the queue's focus and active window, timers and input state.
// An entry that is not a real window has none of these.
void ForgetWindowLocked(HWND h, Window& w) {
  if (!w.real) return;
  // The sibling list is missing when the parent has already gone. The top-level list is then
  // cleared of the handle as well, which changes nothing if it was not there.
  if (std::vector<HWND>* sib = SiblingListLocked(w)) Unlink(*sib, h);
  Unlink(TopLevelList(), h);
  // paintCount belongs to the thread's queue and must drop together with the flag, or the queue
  // would go on counting a window that no longer exists.
  if (w.needsPaint) {
    w.needsPaint = false;
    --w.owner->paintCount;
  }
  if (w.owner->focus == h) w.owner->focus = nullptr;
  if (w.owner->active == h) w.owner->active = nullptr;
  RemoveTimersLocked(*w.owner, h);
  InputForgetLocked(h);
  for (HWND c : w.children) {
    if (Window* cw = FindRealLocked(c)) cw->parent = nullptr;  // orphans are freed by the cascade
  }
}

namespace {

std::vector<SystemClass>& NativeClasses() {
  static auto* classes = new std::vector<SystemClass>;  // never destroyed, like the core
  return *classes;
}

// Lock held. Enters one built-in class in both maps. A class with an atom of its own keeps it; one
// with atom 0 gets the next free number.
void AddSystemClassLocked(const SystemClass& s) {
  auto& reg = Classes();
  auto c = std::make_shared<WindowClass>();
  c->name = s.name;
  c->proc = s.proc;
  c->style = s.style;
  c->wndExtra = s.extra;
  c->cursor = nullptr;
  c->system = true;
  c->atom = s.atom ? s.atom : reg.nextAtom++;
  reg.byName[Lower(s.name)] = c;
  reg.byAtom[c->atom] = c;
}

}  // namespace

// Replaces the list of native classes, which is copied. Before the first class lookup that is
// enough, as RegisterSystemClassesLocked reads the list then; afterwards the classes have to be
// added here.
void SetNativeClasses(const SystemClass* classes, std::size_t count) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  NativeClasses().assign(classes, classes + count);
  if (Classes().systemDone) {
    for (const SystemClass& s : NativeClasses()) AddSystemClassLocked(s);
  }
}

// Lock held. Does its work once, on the first class lookup or registration, and returns at once
// after that.
void RegisterSystemClassesLocked() {
  auto& reg = Classes();
  if (reg.systemDone) return;
  reg.systemDone = true;
  for (const SystemClass& s : NativeClasses()) AddSystemClassLocked(s);
  // The dialog class has a fixed atom because CreateWindowEx recognizes a dialog by comparing the
  // class's atom with WC_DIALOG.
  AddSystemClassLocked({L"#32770", DialogClassProc, CS_DBLCLKS | CS_SAVEBITS, 32, 0x8002});
}

// Lock held: marks the whole subtree rooted at h (pre-order) destroying.
namespace {

// Phase 1 of the destroy cascade: WM_DESTROY to the window, then to the
// children it still has afterwards (pre-order). No lock held.
void SendDestroyMessages(HWND h, std::vector<HWND>& marked) {
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(h);
    // The flag gives each window a single WM_DESTROY, even when a handler calls DestroyWindow
    // again on a window whose destruction is under way.
    if (!w || w->destroying) return;
    w->destroying = true;
    // Kept for DestroyRealWindow, which must still free a window that a handler moves out of this
    // subtree before phase 2 reaches it.
    marked.push_back(h);
  }
  ::SendMessage(h, WM_DESTROY, 0, 0);
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(h);
    if (!w) return;
    // Read after WM_DESTROY was handled, so children the handler destroyed or moved away are left
    // out. A copy, because the handlers of these children can change the list again.
    kids = w->children;
  }
  for (HWND c : kids) {
    bool still;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* cw = FindRealLocked(c);
      // An earlier sibling's handler may have destroyed this child, given it another parent or
      // started its destruction, so it is checked again just before its turn.
      still = cw && cw->parent == h && !cw->destroying;
    }
    if (still) SendDestroyMessages(c, marked);
  }
}

// Phase 2: WM_NCDESTROY, children first (post-order), then the slot is freed.
void FreeWindow(HWND h) {
  // Takes the front child until none is left, reading the list again each time, since the messages
  // sent in between can add or remove children.
  for (;;) {
    HWND child = nullptr;
    bool childMarked = false;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(h);
      if (!w) return;
      if (!w->children.empty()) {
        child = w->children.front();
        Window* cw = FindRealLocked(child);
        childMarked = cw && cw->destroying;
        // A handle that no longer resolves is dropped from the list here, or it would stay in
        // front and block the loop.
        if (!cw) Unlink(w->children, child);
      }
    }
    if (!child) break;
    if (childMarked) {
      FreeWindow(child);
    } else {
      ::DestroyWindow(child);  // joined during WM_DESTROY: full cascade
    }
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(h);
    // Guarantees progress: a child that is still in front after its turn is unlinked, so the loop
    // cannot meet it again.
    if (w && !w->children.empty() && w->children.front() == child) Unlink(w->children, child);
  }
  ::SendMessage(h, WM_NCDESTROY, 0, 0);
  std::lock_guard<std::mutex> lk(CoreMutex());
  // The entry goes last, since the handle must still resolve while WM_NCDESTROY is handled.
  RemoveWindowForDestroyLocked(h);
}

}  // namespace

// Runs on the owner's thread in a fixed order: tell the parent, destroy owned windows, hide, move
// focus and activation away, send WM_DESTROY down the tree, then free it from the leaves up.
// Handlers run between these steps with no lock held, so the window is looked up again after them.
// FALSE for a handle that is invalid or already being destroyed.
BOOL DestroyRealWindow(HWND hwnd) {
  if (!OnOwnerThread(hwnd)) {
    // Never blocks: the window goes when its thread next pumps.
    return PostToWindowThread(hwnd, [hwnd]() -> LRESULT { return ::DestroyWindow(hwnd); });
  }
  HWND parent = nullptr;
  bool notify = false, wasVisible = false;
  RECT area{};
  std::vector<HWND> owned;
  {
    std::unique_lock<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    parent = w->parent;
    // Only a child without WS_EX_NOPARENTNOTIFY reports to its parent. The decision is taken under
    // the lock, and the message goes out after it is released.
    notify = parent && (w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY);
    // Visibility and area are recorded while the window is whole; the parent's area is repainted
    // from them once the window is hidden.
    wasVisible = VisibleLocked(w);
    area = w->rect;
    // Only windows owned directly are gathered. Each one's own DestroyWindow call takes care of
    // what it owns in turn.
    for (HWND t : TopLevelList()) {
      Window* tw = FindRealLocked(t);
      if (tw && tw->ownerWnd == hwnd) owned.push_back(t);
    }
  }
  if (notify) {
    ::SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(GetDlgCtrlID(hwnd))),
                  reinterpret_cast<LPARAM>(hwnd));
  }
  for (HWND o : owned) ::DestroyWindow(o);
  {
    // A unique_lock because ActivateAfterLossLocked is handed the lock object itself. That call
    // comes last in the block, so `w` is not used after it.
    std::unique_lock<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w || w->destroying) return TRUE;  // destroyed by a handler above
    if (wasVisible) {
      // The visible bit is cleared before the area is invalidated, so the window already counts as
      // hidden when what lies beneath is repainted.
      w->style &= ~WS_VISIBLE;
      InvalidateParentAreaLocked(parent, area);
    }
    // Focus and activation leave the subtree before WM_DESTROY.
    HWND f = w->owner->focus;
    // The focus may be on the window or on anything inside it; both cases are cleared, so the
    // queue does not keep a focus handle that is about to die.
    if (f && (f == hwnd || IsChildLocked(hwnd, f))) w->owner->focus = nullptr;
    if (!parent && w->owner->active == hwnd) ActivateAfterLossLocked(lk, hwnd);
  }
  // The display is told twice about a top-level window: now that it is hidden, and again at the
  // end when its handle is gone.
  if (!parent) BackendWindowChanged(hwnd);
  std::vector<HWND> marked;
  SendDestroyMessages(hwnd, marked);
  FreeWindow(hwnd);
  // Windows marked in phase 1 but moved out of the subtree meanwhile.
  for (HWND m : marked) {
    bool alive;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      alive = FindRealLocked(m) != nullptr;
    }
    if (alive) FreeWindow(m);
  }
  if (!parent) BackendWindowChanged(hwnd);
  return TRUE;
}

}  // namespace orv::platform::detail

using namespace orv::platform::detail;

namespace orv::platform {
// Applies to the calling thread; an empty function removes the hook, as CreateWindowEx tests it
// before calling.
void SetThreadCreateHook(std::function<void(HWND)> hook) { t_createHook = std::move(hook); }

// The observer sees each message to a real window before the window's procedure does, on the
// thread that handles it. An empty function turns observing off.
void SetMessageObserver(std::function<void(HWND, UINT, WPARAM, LPARAM)> observer) {
  std::lock_guard<std::mutex> lk(ObserverMutex());
  Observer() = observer ? std::make_shared<std::function<void(HWND, UINT, WPARAM, LPARAM)>>(std::move(observer))
                        : nullptr;
  // Stored while the mutex is still held, so that of two competing calls the later one sets both
  // the pointer and the flag.
  g_observing.store(Observer() != nullptr);
}
}  // namespace orv::platform

// ---- classes -------------------------------------------------------------------

ATOM RegisterClassEx(const WNDCLASSEX* wc) {
  // Builds the class completely before entering it in the maps, so a call that fails leaves the
  // registry as it was.
  if (!wc || !wc->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lk(CoreMutex());
  RegisterSystemClassesLocked();
  auto& reg = Classes();
  auto c = std::make_shared<WindowClass>();
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSm = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menuName = wc->lpszMenuName;
  // Extra bytes are kept in 8-byte slots, rounded up: 0 bytes give no slot, 1 to 8 give one, 9
  // give two. A negative count is taken as 0.
  c->extra.assign(static_cast<std::size_t>(std::max(0, wc->cbClsExtra) + 7) / 8, 0);
  if (IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring key = Lower(wc->lpszClassName);
  auto it = reg.byName.find(key);
  // A name held by an application class is refused, while one held by a system class is let
  // through and replaced below.
  if (it != reg.byName.end() && it->second->atom >= 0xC000 && !it->second->system) {
    SetLastError(1410);  // ERROR_CLASS_ALREADY_EXISTS
    return 0;
  }
  c->name = wc->lpszClassName;
  c->atom = reg.nextAtom++;
  reg.byName[key] = c;  // an application class may replace a system one
  // The replaced system class keeps its own atom entry, and windows already made from it keep
  // their class object.
  reg.byAtom[c->atom] = c;
  return c->atom;
}

// WNDCLASS lacks the size and the small icon; the first is filled in and the second passed as
// null, and RegisterClassEx does the rest.
ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc) return 0;
  WNDCLASSEX ex{sizeof(WNDCLASSEX), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra,
                wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName,
                wc->lpszClassName, nullptr};
  return RegisterClassEx(&ex);
}

// Fails for an unknown class and for one that still has windows. The instance is not looked at.
BOOL UnregisterClass(LPCTSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  std::shared_ptr<WindowClass> c = FindClassLocked(className);
  if (!c) return FALSE;
  bool used = false;
  Windows().ForEach([&](std::uintptr_t, const std::shared_ptr<CoreWindow>& w) {
    // Compares class objects rather than names, so windows made from a system class do not hold
    // back the application class that replaced it under the same name.
    if (w->real && static_cast<const Window&>(*w).cls == c) used = true;
  });
  if (used) return FALSE;
  auto& reg = Classes();
  reg.byName.erase(Lower(c->name));
  reg.byAtom.erase(c->atom);
  return TRUE;
}

// Fails for an unknown class or a null `out`. The class name in the result is the caller's own
// pointer, so it is good for as long as the caller's string is.
BOOL GetClassInfoEx(HINSTANCE, LPCTSTR className, WNDCLASSEX* out) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  std::shared_ptr<WindowClass> c = FindClassLocked(className);
  if (!c || !out) {
    SetLastError(1411);  // ERROR_CLASS_DOES_NOT_EXIST
    return FALSE;
  }
  *out = WNDCLASSEX{sizeof(WNDCLASSEX), c->style, c->proc, c->clsExtra, c->wndExtra, c->instance,
                    c->icon, c->cursor, c->background, nullptr, className, c->iconSm};
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE instance, LPCTSTR className, WNDCLASS* out) {
  WNDCLASSEX ex;
  // `out` is tested first, and `ex` is read only after GetClassInfoEx has filled it.
  if (!out || !GetClassInfoEx(instance, className, &ex)) return FALSE;
  *out = WNDCLASS{ex.style, ex.lpfnWndProc, ex.cbClsExtra, ex.cbWndExtra, ex.hInstance,
                  ex.hIcon, ex.hCursor, ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
  return TRUE;
}

// Returns the number of characters copied, without the terminator, and 0 on failure. A longer name
// is cut: "ScrollBar" with maxCount 5 gives "Scro" and 4.
int GetClassName(HWND hwnd, LPTSTR buffer, int maxCount) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w || !buffer || maxCount <= 0) return 0;
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), maxCount - 1);
  std::copy_n(w->cls->name.c_str(), n, buffer);
  buffer[n] = 0;
  return n;
}

ULONG_PTR GetClassLongPtr(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return 0;
  WindowClass& c = *w->cls;
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c.clsExtra);
    default:
      // A non-negative index is a byte offset into the class's extra space, held in 8-byte slots:
      // 0 reads slot 0 and 8 reads slot 1. An offset past the end gives 0.
      if (index >= 0 && static_cast<std::size_t>(index / 8) < c.extra.size()) return c.extra[index / 8];
      return 0;
  }
}

// Changes the class object that its windows share, so a new cursor or background holds for all of
// them. Returns the former value, or 0 when the index names nothing that can be set here.
ULONG_PTR SetClassLongPtr(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return 0;
  WindowClass& c = *w->cls;
  ULONG_PTR old = 0;
  switch (index) {
    case GCLP_HBRBACKGROUND:
      old = reinterpret_cast<ULONG_PTR>(c.background);
      c.background = reinterpret_cast<HBRUSH>(value);
      break;
    case GCLP_HCURSOR:
      old = reinterpret_cast<ULONG_PTR>(c.cursor);
      c.cursor = reinterpret_cast<HCURSOR>(value);
      break;
    case GCLP_HICON:
      old = reinterpret_cast<ULONG_PTR>(c.icon);
      c.icon = reinterpret_cast<HICON>(value);
      break;
    case GCL_STYLE:
      old = c.style;
      c.style = static_cast<UINT>(value);
      break;
    default:
      if (index >= 0 && static_cast<std::size_t>(index / 8) < c.extra.size()) {
        old = c.extra[index / 8];
        c.extra[index / 8] = value;
      }
  }
  return old;
}

// ---- creation -------------------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Enters the window in the table and the tree first, then sends WM_NCCREATE, WM_NCCALCSIZE,
  // WM_CREATE, WM_SIZE and WM_MOVE, and shows it last. The handle is thus valid throughout, and
  // the handlers may use it, or destroy it, in which case null is returned.
  HWND hwnd;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    std::shared_ptr<WindowClass> cls = FindClassLocked(className);
    if (!cls) {
      SetLastError(1407);  // ERROR_CANNOT_FIND_WND_CLASS
      return nullptr;
    }
    // The desktop as parent means no parent, so the window is created as an unowned top-level one.
    if (IsDesktop(parent)) parent = nullptr;
    Window* pw = parent ? FindRealLocked(parent) : nullptr;
    if (parent && !pw) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if ((style & WS_CHILD) && !pw) {
      SetLastError(1406);  // ERROR_TLW_WITH_WSCHILD
      return nullptr;
    }
    // A window belongs to the queue of the thread that creates it, so without a queue it cannot be
    // made.
    if (!CurrentQueue(true)) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return nullptr;
    }
    auto w = std::make_shared<Window>();
    w->handler = RealHandler();
    w->owner = CurrentQueueShared();
    w->real = true;
    w->cls = cls;
    w->proc = cls->proc;
    // A dialog is one from its creation: the display decides how to show a
    // window (an unmanaged popup or a window that takes the keyboard) when it
    // first sees it, which can be before the dialog manager has set it up.
    w->isDialog = cls->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(WC_DIALOG));
    // WS_VISIBLE is held back, so the window stays hidden while its handlers set it up. ShowWindow
    // at the end then finds it hidden and goes through the full showing.
    w->style = style & ~WS_VISIBLE;
    if (!(style & WS_CHILD)) w->style |= WS_CLIPSIBLINGS;
    w->exStyle = exStyle;
    w->instance = instance;
    w->extra.assign(static_cast<std::size_t>(std::max(0, cls->wndExtra) + 7) / 8, 0);
    // The `menu` argument of a child is its control ID. For other windows `parent` names an owner,
    // raised to its top-level window: a popup created with a button as parent is owned by the
    // window around the button.
    if (style & WS_CHILD) {
      w->parent = parent;
      w->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (pw) {
      w->ownerWnd = RootLocked(parent);
    }
    // A default x sets both coordinates to 0, whatever y holds; a default width likewise sets both
    // sizes, to 640 by 480.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = 640;
      height = 480;
    }
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    // Until WM_NCCALCSIZE has been answered the client area equals the window, so geometry calls
    // made in WM_NCCREATE get a defined result.
    w->client = w->rect;
    hwnd = reinterpret_cast<HWND>(Windows().Insert(w));
    if (!hwnd) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    w->self = hwnd;
    if (pw && (style & WS_CHILD)) {
      // A child goes behind its siblings, while a new top-level window goes in front of the others
      // and needs a surface of its own to draw on.
      pw->children.push_back(hwnd);  // new children go to the bottom: tab order = creation order
    } else {
      TopLevelList().insert(TopLevelList().begin(), hwnd);
      EnsureSurfaceLocked(*w);
    }
  }
  // Runs before the first message, so a hook can replace the procedure and still see WM_NCCREATE.
  // No lock is held.
  if (t_createHook) t_createHook(hwnd);

  // Carries the position and size after defaults were resolved. windowName is not stored by this
  // function; it reaches the window through this structure.
  CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                  windowName, className, exStyle};
  // FALSE from WM_NCCREATE, or -1 from WM_CREATE further down, refuses the window: it is destroyed
  // and the caller gets null.
  if (!::SendMessage(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    ::DestroyWindow(hwnd);
    return nullptr;
  }
  RECT rc;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    // The window is looked up again after each message, because a handler may have destroyed it.
    if (!w) return nullptr;
    rc = w->rect;
  }
  ::SendMessage(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rc));
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return nullptr;
    // WM_NCCALCSIZE received the window's rectangle in rc and has turned it into the client
    // rectangle, in the same coordinates.
    w->client = rc;
  }
  if (::SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    ::DestroyWindow(hwnd);
    return nullptr;
  }
  RECT client;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return nullptr;
    // Set only after WM_CREATE has accepted the window, and before WM_SIZE and WM_MOVE go out.
    w->created = true;
    client = w->client;
  }
  ::SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                MAKELPARAM(static_cast<WORD>(client.right - client.left), static_cast<WORD>(client.bottom - client.top)));
  ::SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(client.left), static_cast<WORD>(client.top)));
  if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY)) {
    ::SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, LOWORD(reinterpret_cast<ULONG_PTR>(menu))),
                  reinterpret_cast<LPARAM>(hwnd));
  }
  // The messages above can end in the window's destruction, and a dead handle must not be
  // returned.
  if (!IsWindow(hwnd)) return nullptr;
  if (style & WS_VISIBLE) ::ShowWindow(hwnd, SW_SHOW);
  if (!(style & WS_CHILD)) BackendWindowChanged(hwnd);
  return hwnd;
}

// The way for a subclassing procedure to pass a message on to the one it replaced. A null
// procedure answers 0.
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// ---- window long values -----------------------------------------------------------

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // A child reports its parent and a top-level window its owner, both through the same index.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->ownerWnd);
    case GWLP_ID: return w->id;
    // Passes through LONG, so the value is sign-extended: a style with the top bit set, such as
    // WS_POPUP, comes back negative.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default:
      // Byte offsets into the extra space, in 8-byte slots as for class data: offset 8 reads slot
      // 1. An offset beyond the space the class asked for is an error.
      if (index >= 0 && static_cast<std::size_t>(index / 8) < w->extra.size()) return w->extra[index / 8];
      SetLastError(1413);  // ERROR_INVALID_INDEX
      return 0;
  }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  // Style changes are announced before and after, so they run on the window's thread, with the
  // lock released around both messages.
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    return RunOnWindowThread(hwnd, [&]() -> LRESULT {
      DWORD oldV;
      {
        std::lock_guard<std::mutex> lk(CoreMutex());
        Window* w = FindRealLocked(hwnd);
        if (!w) return 0;
        oldV = index == GWL_STYLE ? w->style : w->exStyle;
      }
      // The handler of WM_STYLECHANGING gets this structure and may edit styleNew. What it leaves
      // there is what is stored.
      STYLESTRUCT ss{oldV, static_cast<DWORD>(value)};
      ::SendMessage(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      {
        std::lock_guard<std::mutex> lk(CoreMutex());
        Window* w = FindRealLocked(hwnd);
        if (!w) return 0;
        (index == GWL_STYLE ? w->style : w->exStyle) = ss.styleNew;
      }
      ::SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      // The frame is not recomputed here. A caller that changes a border, caption or scroll bar
      // bit follows up with SetWindowPos and SWP_FRAMECHANGED.
      return static_cast<LONG_PTR>(static_cast<LONG>(oldV));
    });
  }
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  switch (index) {
    case GWLP_WNDPROC:
      // The former procedure is returned so that a subclassing caller can hand messages on to it
      // with CallWindowProc.
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT:
      old = reinterpret_cast<LONG_PTR>(w->ownerWnd);
      // Sets the owner of a top-level window. A child is left as it is; SetParent is what moves
      // it.
      if (!w->parent) w->ownerWnd = reinterpret_cast<HWND>(value);
      break;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      break;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      break;
    default:
      if (index >= 0 && static_cast<std::size_t>(index / 8) < w->extra.size()) {
        old = w->extra[index / 8];
        w->extra[index / 8] = value;
      } else {
        SetLastError(1413);
      }
  }
  return old;
}

// ---- tree ----------------------------------------------------------------------------

HWND GetDesktopWindow() { return DesktopHandle(); }

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return nullptr;
  // The WS_CHILD bit decides which link is given: the parent for a child, the owner otherwise,
  // which may be null.
  return (w->style & WS_CHILD) ? w->parent : w->ownerWnd;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    // Owners do not count here: a top-level window's parent is the desktop even when it is owned.
    case GA_PARENT: return w->parent ? w->parent : DesktopHandle();
    case GA_ROOT: return RootLocked(hwnd);
    case GA_ROOTOWNER: {
      // Climbs to the root and then along the owners. For a button in a dialog owned by a main
      // window, GA_ROOT gives the dialog and GA_ROOTOWNER the main window.
      HWND h = RootLocked(hwnd);
      for (Window* r = FindRealLocked(h); r && r->ownerWnd; r = FindRealLocked(h)) h = r->ownerWnd;
      return h;
    }
    default: return nullptr;
  }
}

// Returns the former parent, the desktop for a window that was top-level, or null when the move is
// refused.
HWND SetParent(HWND child, HWND newParent) {
  if (IsDesktop(newParent)) newParent = nullptr;
  HWND result = nullptr;
  RunOnWindowThread(child, [&]() -> LRESULT {
    bool wasTop = false;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(child);
      if (!w) return 0;
      Window* np = newParent ? FindRealLocked(newParent) : nullptr;
      // A window cannot go under itself or under one of its own descendants: that would make a
      // loop in the tree, and the climbs through `parent` would not end.
      if (newParent && (!np || newParent == child || IsChildLocked(child, newParent))) return 0;
      result = w->parent ? w->parent : DesktopHandle();
      bool visible = VisibleLocked(w);
      // The old place is invalidated and the window unlinked while `parent` still holds the old
      // value, since both steps depend on it.
      if (visible) InvalidateParentAreaLocked(w->parent, w->rect);
      if (std::vector<HWND>* sib = SiblingListLocked(*w)) Unlink(*sib, child);
      wasTop = !w->parent;
      RECT r = w->rect, c = w->client;
      if (!np) {  // becoming top-level: keep the screen position
        POINT o = WindowOriginLocked(*w);
        // The shift from parent coordinates to the screen: a child at (10, 20) in a parent whose
        // client starts at (104, 127) has o = (114, 147), so both rectangles move by (104, 127).
        // When the window gets a new parent instead, its numbers stay and count from that parent's
        // client corner.
        int dx = o.x - r.left, dy = o.y - r.top;
        w->rect = RectOffset(r, dx, dy);
        w->client = RectOffset(c, dx, dy);
      }
      w->parent = newParent;
      if (!np) EnsureSurfaceLocked(*w);
      if (np) {
        np->children.insert(np->children.begin(), child);
      } else {
        TopLevelList().insert(TopLevelList().begin(), child);
      }
      if (VisibleLocked(w)) InvalidateLocked(*w, nullptr, true, true);
    }
    // The display follows top-level windows, so it is told when the window was one or has become
    // one.
    if (wasTop || !newParent) BackendWindowChanged(child);
    return 0;
  });
  return result;
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  if (IsDesktop(hwnd)) {
    if (cmd == GW_CHILD) return TopLevelList().empty() ? nullptr : TopLevelList().front();
    return nullptr;
  }
  Window* w = FindRealLocked(hwnd);
  if (!w) return nullptr;
  // dir: 0 first, 1 last, 2 next, 3 previous. Lists run from top to bottom, so "next" is the
  // sibling just below. Null at either end.
  auto sibling = [&](int dir) -> HWND {
    std::vector<HWND>* sib = SiblingListLocked(*w);
    if (!sib || sib->empty()) return nullptr;
    if (dir == 0) return sib->front();
    if (dir == 1) return sib->back();
    auto it = std::find(sib->begin(), sib->end(), hwnd);
    if (it == sib->end()) return nullptr;
    if (dir == 2) return (it + 1 == sib->end()) ? nullptr : *(it + 1);
    return it == sib->begin() ? nullptr : *(it - 1);
  };
  switch (cmd) {
    case GW_HWNDFIRST: return sibling(0);
    case GW_HWNDLAST: return sibling(1);
    case GW_HWNDNEXT: return sibling(2);
    case GW_HWNDPREV: return sibling(3);
    case GW_OWNER: return w->ownerWnd;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front();
    case GW_ENABLEDPOPUP:
      // The topmost popup that hwnd owns directly and that is visible and enabled; null when there
      // is none.
      for (HWND t : TopLevelList()) {
        Window* tw = FindRealLocked(t);
        if (tw && tw->ownerWnd == hwnd && !(tw->style & WS_DISABLED) && (tw->style & WS_VISIBLE)) return t;
      }
      return nullptr;
    default: return nullptr;
  }
}

HWND GetTopWindow(HWND hwnd) {
  // Null stands for the desktop, whose first child is the topmost top-level window.
  if (!hwnd) hwnd = DesktopHandle();
  return GetWindow(hwnd, GW_CHILD);
}

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  return IsChildLocked(parent, hwnd) ? TRUE : FALSE;
}

namespace {
// Lock held. Lists a window's descendants with each child directly followed by its own subtree; h
// itself is not added.
void CollectDescendants(HWND h, std::vector<HWND>& out) {
  Window* w = FindRealLocked(h);
  if (!w) return;
  for (HWND c : w->children) {
    out.push_back(c);
    CollectDescendants(c, out);
  }
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
  // The handles are gathered under the lock and the callback runs without it, so it may create,
  // destroy or move windows. Windows created meanwhile are not visited.
  std::vector<HWND> all;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    if (!parent || IsDesktop(parent)) {
      for (HWND t : TopLevelList()) {
        all.push_back(t);
        CollectDescendants(t, all);
      }
    } else {
      CollectDescendants(parent, all);
    }
  }
  for (HWND h : all) {
    // A window destroyed by an earlier callback is skipped. The first FALSE from the callback ends
    // the walk and becomes the result.
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  }
  return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> tops;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    // A copy, so callbacks can change the z-order without disturbing the walk.
    tops = TopLevelList();
  }
  for (HWND h : tops) {
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  }
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param) {
  std::vector<HWND> tops;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    for (HWND t : TopLevelList()) {
      Window* w = FindRealLocked(t);
      // Kept if the window's queue belongs to the thread, which is the thread that created the
      // window.
      if (w && w->owner->tid == threadId) tops.push_back(t);
    }
  }
  for (HWND h : tops) {
    if (IsWindow(h) && !proc(h, param)) return FALSE;
  }
  return TRUE;
}

// Looks through one level, in z-order, and returns the first match. A null class or window name
// matches everything.
HWND FindWindowEx(HWND parent, HWND childAfter, LPCTSTR className, LPCTSTR windowName) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  std::vector<HWND>* list = &TopLevelList();
  if (parent && !IsDesktop(parent)) {
    Window* p = FindRealLocked(parent);
    if (!p) return nullptr;
    list = &p->children;
  }
  std::shared_ptr<WindowClass> cls = className ? FindClassLocked(className) : nullptr;
  // A class name that is not registered finds nothing, rather than being treated as if no class
  // was given.
  if (className && !cls) return nullptr;
  // With childAfter the search begins behind it; if that window is not in the list, nothing is
  // found. Passing the last result back in walks through all matches.
  bool started = childAfter == nullptr;
  for (HWND h : *list) {
    if (!started) {
      started = h == childAfter;
      continue;
    }
    Window* w = FindRealLocked(h);
    if (!w) continue;
    if (cls && w->cls != cls) continue;
    // The text must be equal in full, case included, and is the stored text: no WM_GETTEXT is
    // sent.
    if (windowName && w->text != windowName) continue;
    return h;
  }
  return nullptr;
}

HWND FindWindow(LPCTSTR className, LPCTSTR windowName) { return FindWindowEx(nullptr, nullptr, className, windowName); }

HWND GetDlgItem(HWND dialog, int id) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(dialog);
  if (!w) return nullptr;
  // Only direct children are searched, from the top of the z-order, so of two controls with the
  // same ID the upper one is found.
  for (HWND c : w->children) {
    Window* cw = FindRealLocked(c);
    if (cw && static_cast<int>(cw->id) == id) return c;
  }
  SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  // The field means a control ID only on a child; other windows give 0.
  return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

// Returns the ID that was set before.
int SetDlgCtrlID(HWND hwnd, int id) { return static_cast<int>(SetWindowLongPtr(hwnd, GWLP_ID, id)); }

// ---- state -----------------------------------------------------------------------------

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return FALSE;
  // Checks the WS_VISIBLE bits up the chain and nothing else, so a window inside a minimized one
  // still counts as visible here, unlike in VisibleLocked.
  for (Window* cur = w; cur; cur = cur->parent ? FindRealLocked(cur->parent) : nullptr) {
    if (!(cur->style & WS_VISIBLE)) return FALSE;
  }
  return TRUE;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  return w && w->minimized ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  return w && w->maximized ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsWindowUnicode(HWND hwnd) { return IsWindow(hwnd); }

namespace {
// The focus leaving a control that is being hidden or disabled goes where
// the next Tab stop would, so no key reaches a control the user cannot see
// or use. The heir is found before the change, while the focus is still a
// stop of the Tab order, and given the focus after it.
HWND FocusHeir(HWND gone) {
  HWND f = ::GetFocus();
  // No heir is needed unless the focus is on the control or inside it. A top-level window gets
  // none either; its callers handle that case separately.
  if (!f || (f != gone && !::IsChild(gone, f))) return nullptr;
  const HWND root = ::GetAncestor(gone, GA_ROOT);
  if (!root || root == gone) return nullptr;
  HWND next = ::GetNextDlgTabItem(root, f, FALSE);
  // With no other Tab stop the top-level window itself takes the focus.
  return next ? next : root;
}

void FocusLeaves(HWND gone, HWND heir) {
  HWND f = ::GetFocus();
  // Checked again after the change: a handler may have moved the focus already, and its choice
  // stands.
  if (!f || (f != gone && !::IsChild(gone, f))) return;
  const HWND root = ::GetAncestor(gone, GA_ROOT);
  if (!root || root == gone) return;
  // The heir was picked before the messages went out, so it may be gone, hidden or disabled by
  // now.
  auto usable = [&](HWND h) {
    return h && ::IsWindow(h) && h != gone && !::IsChild(gone, h) && ::IsWindowVisible(h) && ::IsWindowEnabled(h);
  };
  // Falls back in steps: the chosen heir, the first Tab stop of the window, then the window
  // itself.
  if (!usable(heir)) heir = ::GetNextDlgTabItem(root, nullptr, FALSE);
  if (!usable(heir)) heir = root;
  if (::GetActiveWindow() != root) heir = nullptr;  // never activates a window
  ::SetFocus(heir);
}
}  // namespace

// Returns whether the window had WS_VISIBLE before the call, not whether the call succeeded.
BOOL ShowWindow(HWND hwnd, int cmd) {
  BOOL was = FALSE;
  RunOnWindowThread(hwnd, [&]() -> LRESULT {
    bool child, minimized;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(hwnd);
      if (!w) return 0;
      was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
      child = (w->style & WS_CHILD) != 0;
      minimized = w->minimized;
    }
    const bool hide = cmd == SW_HIDE;
    const bool minimize = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE ||
                          cmd == SW_FORCEMINIMIZE;
    // A command that neither hides nor minimizes brings a minimized window back.
    const bool restore = !hide && !minimize && minimized;
    const bool activate = !child && !hide && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE &&
                          cmd != SW_SHOWMINNOACTIVE && cmd != SW_MINIMIZE && cmd != SW_FORCEMINIMIZE;
    if (hide) {
      // Hiding a hidden window does nothing and sends no messages.
      if (!was) return 0;
      // Must come before the hiding: afterwards the focused control is no longer a Tab stop from
      // which the next one could be found.
      const HWND heir = child ? FocusHeir(hwnd) : nullptr;
      ::SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
      ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (child) FocusLeaves(hwnd, heir);
      std::unique_lock<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(hwnd);
      // A hidden top-level window cannot stay active. A unique_lock is taken because the function
      // is handed the lock object.
      if (w && !child && w->owner->active == hwnd) ActivateAfterLossLocked(lk, hwnd);
      return 0;
    }
    // WM_SHOWWINDOW goes out only when visibility changes. The SetWindowPos call is told not to
    // activate; that is decided once, at the end.
    if (!was) {
      ::SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
      ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (minimize && !minimized) {
      RECT c{};
      {
        std::lock_guard<std::mutex> lk(CoreMutex());
        Window* w = FindRealLocked(hwnd);
        if (!w) return 0;
        // With the flag set, VisibleLocked is false for the window and all inside it, so what lay
        // behind has to be repainted.
        w->minimized = true;
        c = w->client;
        if (!child) InvalidateParentAreaLocked(nullptr, w->rect);
      }
      ::SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
      if (!child) BackendWindowChanged(hwnd);
    } else if (restore) {
      RECT c{};
      {
        std::lock_guard<std::mutex> lk(CoreMutex());
        Window* w = FindRealLocked(hwnd);
        if (!w) return 0;
        w->minimized = false;
        c = w->client;
        InvalidateLocked(*w, nullptr, true, true);
        // The frame needs painting too, not just the client area, which InvalidateLocked has
        // marked.
        w->ncPaint = true;
      }
      ::SendMessage(hwnd, WM_SIZE, SIZE_RESTORED,
                    MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
      if (!child) BackendWindowChanged(hwnd);
    }
    // Comes after a restore, so the window is no longer minimized when it is activated.
    if (activate && !minimize) ::SetActiveWindow(hwnd);
    return 0;
  });
  return was;
}

// Returns whether the window was disabled before. Disabling also takes the focus and the mouse
// capture away from it.
BOOL EnableWindow(HWND hwnd, BOOL enable) {
  BOOL wasDisabled = FALSE;
  RunOnWindowThread(hwnd, [&]() -> LRESULT {
    bool loseFocus = false;
    // Found before the window is disabled, while its focused control is still part of the Tab
    // order.
    const HWND heir = enable ? nullptr : FocusHeir(hwnd);
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(hwnd);
      if (!w) return 0;
      wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
      // Nothing to do if the state already matches: for an enabled window wasDisabled is 0, so
      // !wasDisabled is 1, which equals !!enable when TRUE is asked for. WM_ENABLE is then not
      // sent.
      if (!wasDisabled == !!enable) return 0;
      if (enable) {
        w->style &= ~WS_DISABLED;
      } else {
        w->style |= WS_DISABLED;
        HWND f = w->owner->focus;
        loseFocus = f && (f == hwnd || IsChildLocked(hwnd, f));
        // A dialog disabled under a modal box gets its focus back when it is
        // active again, as its own deactivation would have kept it.
        if (f && f != hwnd && IsChildLocked(hwnd, f)) w->dlgSavedFocus = f;
      }
    }
    if (!enable) {
      if (loseFocus) {
        // A child passes the focus on within its window. A disabled top-level window has nowhere
        // to pass it, so the focus is cleared.
        if (::GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)
          FocusLeaves(hwnd, heir);
        else
          ::SetFocus(nullptr);
      }
      if (::GetCapture() == hwnd) ::ReleaseCapture();
    }
    ::SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return 0;
  });
  return wasDisabled;
}

// Goes through WM_SETTEXT on the window's thread, so a control's own procedure can react to its
// new text.
BOOL SetWindowText(HWND hwnd, LPCTSTR text) {
  return static_cast<BOOL>(RunOnWindowThread(
      hwnd, [&]() -> LRESULT { return ::SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }));
}

int GetWindowText(HWND hwnd, LPTSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  // On the owner's thread the window is asked, and its procedure may answer with something else
  // than the stored text. From another thread the stored text is copied, so the caller does not
  // wait for the owner to handle a message.
  if (OnOwnerThread(hwnd)) {
    return static_cast<int>(::SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                          reinterpret_cast<LPARAM>(buffer)));
  }
  return CopyWindowText(hwnd, buffer, maxCount);
}

int GetWindowTextLength(HWND hwnd) {
  // Splits by thread as GetWindowText does. The length leaves out the terminator, so a buffer
  // needs one more character.
  if (OnOwnerThread(hwnd)) return static_cast<int>(::SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  return w ? static_cast<int>(w->text.size()) : 0;
}

BOOL SetProp(HWND hwnd, LPCTSTR name, HANDLE data) {
  if (!name) return FALSE;
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return FALSE;
  std::wstring key = PropKey(name);
  // A name occurs at most once: setting it again replaces the value. The handle is stored as given
  // and is not freed here.
  for (auto& p : w->props) {
    if (p.first == key) {
      p.second = data;
      return TRUE;
    }
  }
  w->props.emplace_back(key, data);
  return TRUE;
}

HANDLE GetProp(HWND hwnd, LPCTSTR name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return nullptr;
  std::wstring key = PropKey(name);
  for (auto& p : w->props) {
    if (p.first == key) return p.second;
  }
  return nullptr;
}

HANDLE RemoveProp(HWND hwnd, LPCTSTR name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return nullptr;
  std::wstring key = PropKey(name);
  for (auto it = w->props.begin(); it != w->props.end(); ++it) {
    if (it->first == key) {
      // The value is returned to the caller, who then disposes of it if need be; removing the
      // entry does not.
      HANDLE h = it->second;
      w->props.erase(it);
      return h;
    }
  }
  return nullptr;
}

// ---- geometry -----------------------------------------------------------------------------

namespace {
// Extra bits reported in WM_WINDOWPOSCHANGED when the client area kept its size or its position,
// which can happen even though the window itself changed.
constexpr UINT kSwpNoClientSize = 0x0800;
constexpr UINT kSwpNoClientMove = 0x1000;
}  // namespace

// Works in four steps: propose the change in WM_WINDOWPOSCHANGING, work out the client area, store
// it all under one lock, then report it in WM_WINDOWPOSCHANGED. Coordinates are relative to the
// parent's client area, or to the screen for a top-level window.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  return static_cast<BOOL>(RunOnWindowThread(hwnd, [=]() -> LRESULT {
    WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
    RECT oldRect, oldClient;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(hwnd);
      if (!w) return FALSE;
      oldRect = w->rect;
      oldClient = w->client;
      // Values the caller asked to ignore are replaced with the present ones, so the handler of
      // WM_WINDOWPOSCHANGING sees a complete position and the code below needs no special case.
      if (flags & SWP_NOMOVE) {
        wp.x = oldRect.left;
        wp.y = oldRect.top;
      }
      if (flags & SWP_NOSIZE) {
        wp.cx = oldRect.right - oldRect.left;
        wp.cy = oldRect.bottom - oldRect.top;
      }
    }
    if (!(flags & SWP_NOSENDCHANGING)) ::SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);
    // Built from wp after the message, so changes the handler made to position or size take
    // effect. Negative sizes have become 0.
    RECT newRect{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    // Compares the rectangles rather than the flags: a call that names the present position and
    // size counts as neither moved nor sized.
    const bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    const bool sized = (newRect.right - newRect.left) != (oldRect.right - oldRect.left) ||
                       (newRect.bottom - newRect.top) != (oldRect.bottom - oldRect.top);
    // A plain move carries the client area along without asking the window: going from (10, 10) to
    // (30, 15) shifts it by (20, 5).
    RECT newClient = RectOffset(oldClient, newRect.left - oldRect.left, newRect.top - oldRect.top);
    if (sized || (flags & SWP_FRAMECHANGED)) {
      // The first rectangle goes in as the new window rectangle and comes back as the new client
      // rectangle; the other two tell the handler where the window and client were.
      NCCALCSIZE_PARAMS p{{newRect, oldRect, oldClient}, &wp};
      ::SendMessage(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&p));
      newClient = p.rgrc[0];
    }
    bool top = false, visibilityChanged = false;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(hwnd);
      if (!w) return FALSE;
      top = !w->parent;
      // Taken before anything is stored; the comparison further down needs the state from before
      // the change.
      const bool wasVisible = VisibleLocked(w);
      w->rect = newRect;
      w->client = newClient;
      EnsureSurfaceLocked(*w);
      if (!(wp.flags & SWP_NOZORDER)) {
        std::vector<HWND>* sib = SiblingListLocked(*w);
        if (sib) {
          // The window leaves the list before its new place is looked up, so it cannot appear
          // twice.
          Unlink(*sib, hwnd);
          HWND after = wp.hwndInsertAfter;
          if (after == HWND_BOTTOM) {
            sib->push_back(hwnd);
          } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST || !after) {
            sib->insert(sib->begin(), hwnd);
          } else {
            auto it = std::find(sib->begin(), sib->end(), after);
            // Placed right behind `after`: moving C after A in [A, B, C] gives [A, B], then [A, C,
            // B]. If `after` is not a sibling, the window goes to the top.
            sib->insert(it == sib->end() ? sib->begin() : it + 1, hwnd);
          }
          if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
          if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
          // Its owned windows must follow, or they would now lie below it.
          if (top) KeepOwnedAboveLocked(hwnd);
        }
      }
      if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
      if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
      const bool nowVisible = VisibleLocked(w);
      visibilityChanged = wasVisible != nowVisible;
      if (!(wp.flags & SWP_NOREDRAW)) {
        // The old area is repainted by what is underneath, which matters only if the window was
        // visible there. A change of z-order counts as well, as it can uncover other windows.
        if (wasVisible && (moved || sized || visibilityChanged || !(wp.flags & SWP_NOZORDER)))
          InvalidateParentAreaLocked(w->parent, oldRect);
        // In its new place the window is repainted completely, frame included.
        if (nowVisible && (moved || sized || visibilityChanged || (wp.flags & SWP_FRAMECHANGED) ||
                           !(wp.flags & SWP_NOZORDER))) {
          InvalidateLocked(*w, nullptr, true, true);
          w->ncPaint = true;
          SetNeedsPaintLocked(*w);
        }
      }
    }
    // Only top-level windows are activated, and only after the lock is released, since activation
    // sends messages.
    if (!(wp.flags & SWP_NOACTIVATE) && top && !(wp.flags & SWP_HIDEWINDOW)) ::SetActiveWindow(hwnd);
    WINDOWPOS done{hwnd, wp.hwndInsertAfter, newRect.left, newRect.top, wp.cx, wp.cy, wp.flags};
    // The flags in the report tell what really happened: a move to the same place is reported with
    // SWP_NOMOVE.
    if (!moved) done.flags |= SWP_NOMOVE;
    if (!sized) done.flags |= SWP_NOSIZE;
    if (newClient.left == oldClient.left && newClient.top == oldClient.top) done.flags |= kSwpNoClientMove;
    if (newClient.right - newClient.left == oldClient.right - oldClient.left &&
        newClient.bottom - newClient.top == oldClient.bottom - oldClient.top)
      done.flags |= kSwpNoClientSize;
    // When nothing changed the message is left out, so a handler that answers it by setting the
    // same position again does not recurse forever.
    if (moved || sized || visibilityChanged || !(wp.flags & SWP_NOZORDER) || (wp.flags & SWP_FRAMECHANGED))
      ::SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    if (top) BackendWindowChanged(hwnd);
    return TRUE;
  }));
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // Keeps the z-order and the activation. Without `repaint` neither the old nor the new area is
  // invalidated.
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// SWP_NOACTIVATE is not given, so a top-level window is activated as well as raised.
BOOL BringWindowToTop(HWND hwnd) { return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> lk(CoreMutex());
  if (IsDesktop(hwnd)) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  Window* w = FindRealLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The stored rectangle of a child is relative to its parent, so the screen origin is worked out
  // and only width and height are taken from it.
  POINT o = WindowOriginLocked(*w);
  *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> lk(CoreMutex());
  if (IsDesktop(hwnd)) {
    *rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
  }
  Window* w = FindRealLocked(hwnd);
  // Client coordinates start at the client area's own corner, so left and top are 0 in the result,
  // and right and bottom are the width and height.
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  return TRUE;
}

namespace {
// The caller holds CoreMutex. Null and the desktop stand for the screen, whose origin is (0, 0);
// this is how MapWindowPoints converts to and from screen coordinates.
bool ClientOrigin(HWND hwnd, POINT& o) {
  if (!hwnd || IsDesktop(hwnd)) {
    o = POINT{0, 0};
    return true;
  }
  Window* w = FindRealLocked(hwnd);
  if (!w) return false;
  o = ClientOriginLocked(*w);
  return true;
}
}  // namespace

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> lk(CoreMutex());
  POINT o;
  if (!ClientOrigin(hwnd, o)) return FALSE;
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> lk(CoreMutex());
  POINT o;
  if (!ClientOrigin(hwnd, o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  POINT a, b;
  if (!ClientOrigin(from, a) || !ClientOrigin(to, b)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The shift between the two origins: from (114, 147) to (104, 127) is (10, 20), so the point (5,
  // 5) becomes (15, 25).
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // A shift of zero returns 0, just like a failure, so the last error is cleared for callers that
  // need to tell the two apart.
  SetLastError(ERROR_SUCCESS);
  // The horizontal shift is in the low word and the vertical one in the high word.
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  // Turns a client rectangle into the window rectangle around it, using the same insets for both.
  // With WS_CAPTION and WS_THICKFRAME, (0, 0, 640, 480) becomes (-4, -27, 644, 484). The menu
  // argument has no effect.
  RECT in = FrameInsets(style, exStyle);
  rect->left -= in.left;
  rect->top -= in.top;
  rect->right += in.right;
  rect->bottom += in.bottom;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// ShowWindow returns the former visibility, so a hidden window would look like a failure; IsWindow
// makes the result TRUE for any window that still exists.
BOOL CloseWindow(HWND hwnd) { return ShowWindow(hwnd, SW_MINIMIZE) || IsWindow(hwnd); }

// ---- hit testing ------------------------------------------------------------------------------

namespace {

// Lock held: child of `parent` containing a point in parent client coords.
HWND ChildAtLocked(Window& parent, POINT p, UINT flags) {
  // Children are kept topmost first, so the first hit is the one the user sees. A child skipped
  // because of a flag lets the ones below it be found.
  for (HWND c : parent.children) {
    Window* cw = FindRealLocked(c);
    if (!cw) continue;
    if ((flags & CWP_SKIPINVISIBLE) && !(cw->style & WS_VISIBLE)) continue;
    if ((flags & CWP_SKIPDISABLED) && (cw->style & WS_DISABLED)) continue;
    if ((flags & CWP_SKIPTRANSPARENT) && (cw->exStyle & WS_EX_TRANSPARENT)) continue;
    if (RectContains(cw->rect, p)) return c;
  }
  return nullptr;
}

}  // namespace

HWND ChildWindowFromPointEx(HWND parent, POINT point, UINT flags) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(parent);
  if (!w) return nullptr;
  RECT cr{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
  // Outside the client area the result is null; inside it, but on no child, it is the parent
  // itself. Only direct children are considered, and WM_NCHITTEST is not sent.
  if (!RectContains(cr, point)) return nullptr;
  HWND c = ChildAtLocked(*w, point, flags);
  return c ? c : parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) { return ChildWindowFromPointEx(parent, point, CWP_ALL); }

HWND RealChildWindowFromPoint(HWND parent, POINT point) {
  return ChildWindowFromPointEx(parent, point, CWP_SKIPINVISIBLE);
}

namespace orv::platform::detail {

// The window that mouse input at a screen point goes to: the deepest visible
// window under it whose WM_NCHITTEST does not say HTTRANSPARENT (then its
// siblings below are tried, then the parent). Disabled windows take the
// point (the input is then discarded by the caller). Sends WM_NCHITTEST.
HWND HitTestScreen(POINT pt, LRESULT* hitOut) {
  std::vector<HWND> tops;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    // Copied, because the WM_NCHITTEST messages below are sent without the lock and their handlers
    // may change the list.
    tops = TopLevelList();
  }
  std::function<HWND(HWND, LRESULT*)> descend = [&](HWND h, LRESULT* hit) -> HWND {
    std::vector<HWND> kids;
    POINT local;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(h);
      if (!w) return nullptr;
      POINT o = ClientOriginLocked(*w);
      local = POINT{pt.x - o.x, pt.y - o.y};
      RECT cr{0, 0, w->client.right - w->client.left, w->client.bottom - w->client.top};
      // `kids` stays empty when the point is on the frame, as children lie in the client area, and
      // when the window is disabled, so that it takes the point instead of its children.
      if (RectContains(cr, local) && !(w->style & WS_DISABLED)) kids = w->children;
    }
    for (HWND c : kids) {
      bool inside;
      {
        std::lock_guard<std::mutex> lk(CoreMutex());
        Window* cw = FindRealLocked(c);
        // Checked child by child at its turn, since the hit test of an earlier one ran foreign
        // code.
        inside = cw && (cw->style & WS_VISIBLE) && RectContains(cw->rect, local);
      }
      if (!inside) continue;
      HWND r = descend(c, hit);
      if (r) return r;
    }
    // Asked only after the children have declined, so the deepest window answers first. Null on
    // HTTRANSPARENT sends the caller on to the next sibling and, after the last one, to the
    // parent's own test.
    LRESULT ht = ::SendMessage(h, WM_NCHITTEST, 0, MAKEPOINTSLPARAM(pt.x, pt.y));
    if (ht == HTTRANSPARENT) return nullptr;
    *hit = ht;
    return h;
  };
  for (HWND t : tops) {
    bool inside;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(t);
      inside = w && VisibleLocked(w) && RectContains(w->rect, pt);
    }
    if (!inside) continue;
    // A fresh value for each top-level window; descend writes to it only when it returns a window.
    LRESULT hit = HTNOWHERE;
    HWND r = descend(t, &hit);
    if (r) {
      if (hitOut) *hitOut = hit;
      return r;
    }
  }
  if (hitOut) *hitOut = HTNOWHERE;
  return nullptr;
}

}  // namespace orv::platform::detail

HWND WindowFromPoint(POINT screenPoint) { return HitTestScreen(screenPoint, nullptr); }

// ---- system metrics ------------------------------------------------------------------------------

int GetSystemMetrics(int index) {
  // The sizes are fixed, and only the screen's extent comes from the display backend. FrameInsets
  // builds on the frame, caption and scroll bar values, so changing one of those changes the
  // client area of windows. An index not listed gives 0.
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return BackendScreenSize().cx;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYVIRTUALSCREEN: return BackendScreenSize().cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 17;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CYMENU: return 20;
    case SM_CXMIN: return 136;
    case SM_CYMIN: return 39;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CMONITORS: return 1;
    default: return 0;
  }
}

namespace orv::platform::detail {
// Makes the insets available outside the unnamed namespace, so other code can measure a frame
// exactly as AdjustWindowRectEx does.
RECT FrameInsetsFor(DWORD style, DWORD exStyle) { return FrameInsets(style, exStyle); }
}  // namespace orv::platform::detail
