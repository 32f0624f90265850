// Mouse and keyboard routing, capture, focus, activation, mouse tracking,
// the caption-drag move mode, key state and TranslateMessage.
#include "platform/user/input.h"

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <mutex>

#include "platform/user/window_internal.h"

namespace orv::platform::detail {


namespace {

// Turns backend mouse and keyboard events into window messages for the thread that owns the target
// window, and keeps the capture, activation, focus and key state behind them. One InputState,
// guarded by CoreMutex, holds what all threads share, such as the cursor, the capture and the
// physical keys. Focus, the active window and the keys as a thread has seen them live in its
// Queue. The Inject* functions record an event in the shared state and post to a target;
// NoteRetrievedLocked later brings the queue's view up to date. The mutex is released before
// SendMessage, so window pointers do not survive such a call.
struct InputState {
  POINT cursor{0, 0};
  // Indexed by virtual key: 0x80 means down now, and 0x01 flips on each fresh key press. Mouse
  // buttons use only the 0x80 bit.
  BYTE async[256] = {};
  HWND capture = nullptr;
  HWND foreground = nullptr;
  HCURSOR cursorShape = nullptr;
  int cursorCount = 0;
  UINT dblClickMs = 500;
  // Last button press, for double clicks.
  HWND lastClickWnd = nullptr;
  // Holds the plain press message even after a double click, so that the next press can be
  // compared with it directly.
  UINT lastClickMsg = 0;
  std::uint64_t lastClickTime = 0;
  POINT lastClickPt{};
  // Stops a third quick press from making another double click: four quick presses in one place
  // give down, double, down, double.
  bool lastWasDouble = false;
  // Windows with a TrackMouseEvent request.
  std::vector<HWND> tracked;
  // Caption drag (WM_NCLBUTTONDOWN with HTCAPTION).
  HWND moving = nullptr;
  // The last left press and its release: a caption drag that starts late
  // (its message was handled after the backend saw the release) still moves.
  POINT leftPressPt{};
  POINT leftReleasePt{};
  // True from a left release until the next left press, or until BeginCaptionDrag has used it for
  // a late drag.
  bool leftReleased = false;
  // The pointer and the window's top left corner when the drag began. Each step places the window
  // at moveStart plus the pointer's distance from moveAnchor, so rounding or lost steps cannot add
  // up.
  POINT moveAnchor{};
  POINT moveStart{};
  // A left press on a window's own scroll bar: the moves and the release
  // that follow go to it as non-client messages with the same hit code, and
  // a press on a scroll-bar control captures at once, so a burst of input
  // faster than the window's thread still reaches the bar that was pressed.
  HWND barTrack = nullptr;
  LRESULT barHit = HTNOWHERE;
  // The scroll-bar control that InjectMouseButton gave the capture to by itself. Kept apart from
  // `capture` so that the release takes back only that capture, not one a window has set since.
  HWND implicitCapture = nullptr;
};

// The state is allocated once and not freed, so it stays valid while static objects are destroyed
// at exit.
InputState& S() {
  static auto* s = new InputState;
  return *s;
}

// Builds the MK_* flags from the physical state at injection, not from a queue's keys: left button
// with Shift gives 0x0001 | 0x0004 = 0x0005.
WPARAM MouseKeys() {
  const BYTE* k = S().async;
  WPARAM m = 0;
  if (k[VK_LBUTTON] & 0x80) m |= MK_LBUTTON;
  if (k[VK_RBUTTON] & 0x80) m |= MK_RBUTTON;
  if (k[VK_MBUTTON] & 0x80) m |= MK_MBUTTON;
  if (k[VK_SHIFT] & 0x80) m |= MK_SHIFT;
  if (k[VK_CONTROL] & 0x80) m |= MK_CONTROL;
  return m;
}

// A disabled parent blocks its children too. The walk follows `parent`, not the owner, so a
// disabled owner leaves its dialog usable. An unknown handle yields true, and callers must check
// for existence themselves.
bool EnabledChainLocked(HWND h) {
  for (Window* w = FindRealLocked(h); w; w = w->parent ? FindRealLocked(w->parent) : nullptr) {
    if (w->style & WS_DISABLED) return false;
  }
  return true;
}

// Lock held. A message for a window that no longer exists is dropped silently.
void PostToOwnerLocked(HWND h, UINT msg, WPARAM w, LPARAM l) {
  CoreWindow* win = FindWindowLocked(h);
  if (win) PostLocked(*win->owner, h, msg, w, l);
}

// Lock held: WM_MOUSELEAVE for tracked windows the pointer is not over now.
void CheckLeaveLocked(HWND over) {
  auto& tr = S().tracked;
  // The iterator moves on at the end of the loop only for entries that stay; erase already returns
  // the next one.
  for (auto it = tr.begin(); it != tr.end();) {
    Window* w = FindRealLocked(*it);
    if (!w) {
      it = tr.erase(it);
      continue;
    }
    // A leave notice ends the whole request, a pending hover included. The window must call
    // TrackMouseEvent again to get another.
    if ((w->trackFlags & TME_LEAVE) && *it != over) {
      PostToOwnerLocked(*it, WM_MOUSELEAVE, 0, 0);
      w->trackFlags = 0;
      it = tr.erase(it);
      continue;
    }
    if ((w->trackFlags & TME_HOVER) && *it == over) {
      POINT c = S().cursor;
      // Small jitter does not restart the hover time: from hoverPt (10,10) the pointer may reach
      // (12,10), but at (13,10) the wait begins again from there.
      if (std::abs(c.x - w->hoverPt.x) > 2 || std::abs(c.y - w->hoverPt.y) > 2) {
        w->hoverPt = c;
        w->hoverStart = ::GetTickCount64();
      }
    }
    ++it;
  }
}

bool IsScrollBarClassLocked(const Window& w) {
  const std::wstring& n = w.cls->name;
  static const std::wstring kName = L"scrollbar";
  // Window class names compare without regard to case. kName is already lower case, so only the
  // window's own name is folded.
  return n.size() == kName.size() && std::equal(n.begin(), n.end(), kName.begin(), [](wchar_t a, wchar_t b) {
           return static_cast<wchar_t>(std::towlower(a)) == b;
         });
}

// Relies on the message numbers of a button being consecutive: down, up, double click.
// WM_LBUTTONDOWN is 0x0201, so its release is 0x0202 and its double click 0x0203. The middle
// button outside the client area starts at 0x00A1 + 6 = 0x00A7.
UINT ButtonMsg(MouseButton b, bool down, bool dbl, bool client) {
  UINT base;
  switch (b) {
    case MouseButton::Left: base = client ? WM_LBUTTONDOWN : WM_NCLBUTTONDOWN; break;
    case MouseButton::Right: base = client ? WM_RBUTTONDOWN : WM_NCRBUTTONDOWN; break;
    default: base = client ? WM_MBUTTONDOWN : WM_NCLBUTTONDOWN + 6; break;
  }
  if (!down) return base + 1;
  return dbl ? base + 2 : base;
}

int ButtonVk(MouseButton b) {
  return b == MouseButton::Left ? VK_LBUTTON : b == MouseButton::Right ? VK_RBUTTON : VK_MBUTTON;
}

// Routes a mouse event: the capture window, or the window under the point.
// Returns the target and the hit-test code (HTCLIENT for capture).
HWND RouteMouse(POINT pt, LRESULT* hit) {
  HWND cap;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    cap = S().capture;
    // A capture held by a destroyed window would swallow all later mouse input, so it is dropped
    // here and the hit test decides.
    if (cap && !FindRealLocked(cap)) cap = S().capture = nullptr;
  }
  if (cap) {
    *hit = HTCLIENT;
    return cap;
  }
  return HitTestScreen(pt, hit);
}

void MoveModeStep(POINT) {
  HWND root;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    root = S().moving;
  }
  // The move runs on the window's own thread, and the mutex is held only to compute the position.
  // With moveStart (100,50), moveAnchor (110,60) and the cursor at (130,65) the window goes to
  // (120,55).
  RunOnWindowThread(root, [=]() -> LRESULT {
    // Where the pointer is when the window's thread gets to it: steps that
    // arrive out of order still end where the pointer is.
    int x, y;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      x = S().moveStart.x + (S().cursor.x - S().moveAnchor.x);
      y = S().moveStart.y + (S().cursor.y - S().moveAnchor.y);
    }
    RECT r{x, y, 0, 0};
    ::SendMessage(root, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    ::SetWindowPos(root, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  });
}

}  // namespace

POINT CursorPosLocked() { return S().cursor; }

// Lock held. Clears the handle from each InputState field that can hold one, so no later event is
// routed to a window that is gone. No WM_CAPTURECHANGED is sent from here.
void InputForgetLocked(HWND h) {
  InputState& s = S();
  if (s.capture == h) s.capture = nullptr;
  if (s.foreground == h) s.foreground = nullptr;
  if (s.lastClickWnd == h) s.lastClickWnd = nullptr;
  if (s.moving == h) s.moving = nullptr;
  if (s.barTrack == h) s.barTrack = nullptr;
  if (s.implicitCapture == h) s.implicitCapture = nullptr;
  s.tracked.erase(std::remove(s.tracked.begin(), s.tracked.end(), h), s.tracked.end());
}

// Expects `lk` locked and returns it locked, but releases it in between while handlers run.
// Callers must look up again any window they held a pointer to.
void ActivateAfterLossLocked(std::unique_lock<std::mutex>& lk, HWND lost) {
  Window* w = FindRealLocked(lost);
  if (!w) return;
  Queue& q = *w->owner;
  HWND next = nullptr;
  auto usable = [&](HWND h) {
    Window* c = FindRealLocked(h);
    // The heir must belong to the same queue, because SetActiveWindow refuses windows of other
    // threads.
    return c && h != lost && c->owner.get() == &q && VisibleLocked(c) && !(c->style & WS_DISABLED) &&
           !c->destroying;
  };
  // The owner comes first, so closing a dialog returns to the window it belongs to. Otherwise the
  // first usable top-level window in list order is taken; SetActiveWindow moves what it activates
  // to the front of that list.
  if (w->ownerWnd && usable(w->ownerWnd)) next = w->ownerWnd;
  if (!next) {
    for (HWND t : TopLevels()) {
      if (usable(t)) {
        next = t;
        break;
      }
    }
  }
  lk.unlock();
  // WM_ACTIVATE(WA_INACTIVE) to the window that loses activation.
  ::SendMessage(lost, WM_NCACTIVATE, FALSE, 0);
  ::SendMessage(lost, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(next));
  lk.lock();
  // The handlers may have destroyed the window or moved the activation, so it is looked up again
  // and only state that still refers to it is cleared. With `active` null, SetActiveWindow below
  // does not send the deactivation messages a second time.
  if (Window* lw = FindRealLocked(lost)) {
    if (lw->owner->active == lost) lw->owner->active = nullptr;
    HWND f = lw->owner->focus;
    if (f && (f == lost || IsChildLocked(lost, f))) lw->owner->focus = nullptr;
  }
  if (S().foreground == lost) S().foreground = nullptr;
  lk.unlock();
  if (next) ::SetActiveWindow(next);
  lk.lock();
}

// Lock held. Advances the queue's key state one message at a time, so that GetKeyState answers as
// of the message being handled even if the user has typed on since.
void NoteRetrievedLocked(Queue& q, const MSG& m, wchar_t ch) {
  q.lastPos = MAKELONG(static_cast<WORD>(m.pt.x), static_cast<WORD>(m.pt.y));
  q.lastTime = static_cast<LONG>(m.time);
  auto set = [&](int vk, bool down) {
    BYTE& k = q.keys[vk & 0xFF];
    if (down) {
      // The toggle bit flips only when the key was up, so auto-repeat of a held key does not flip
      // it again.
      if (!(k & 0x80)) k ^= 0x01;
      k |= 0x80;
    } else {
      k &= static_cast<BYTE>(~0x80);
    }
  };
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
      int vk = static_cast<int>(m.wParam & 0xFF);
      set(vk, down);
      // Remembered per key for TranslateMessage. A zero is stored as well, so a character from an
      // earlier press of the same key is not used again.
      if (down) q.keyChars[vk] = ch;
      // A left or right modifier also sets the general one, which is the one TranslateMessage
      // looks at.
      if (vk == VK_LSHIFT || vk == VK_RSHIFT) set(VK_SHIFT, down);
      if (vk == VK_LCONTROL || vk == VK_RCONTROL) set(VK_CONTROL, down);
      if (vk == VK_LMENU || vk == VK_RMENU) set(VK_MENU, down);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: set(VK_LBUTTON, true); break;
    case WM_LBUTTONUP:
    case WM_NCLBUTTONUP: set(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: set(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: set(VK_RBUTTON, false); break;
    default: break;
  }
}

// DefWindowProc(WM_NCLBUTTONDOWN, HTCAPTION): the window follows the pointer
// until the left button is released (without a nested loop, so a driver on
// the same thread can go on injecting input).
void BeginCaptionDrag(HWND hwnd) {
  HWND root;
  bool over;
  POINT now{};
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    over = !(S().async[VK_LBUTTON] & 0x80);
    const bool travelled = S().leftReleasePt.x != S().leftPressPt.x || S().leftReleasePt.y != S().leftPressPt.y;
    // A press at (50,10) released at (80,10) before this message was handled still moves the
    // window, in one step. Released where it was pressed, it returns before WM_ENTERSIZEMOVE is
    // sent.
    if (over && !(S().leftReleased && travelled)) return;  // a plain click, or no press at all
    root = RootLocked(hwnd);
    Window* w = FindRealLocked(root);
    if (!w) return;
    S().moving = root;
    // From where the press was, not where the pointer is by now.
    S().moveAnchor = S().leftPressPt;
    S().moveStart = POINT{w->rect.left, w->rect.top};
    now = over ? S().leftReleasePt : S().cursor;
  }
  ::SendMessage(root, WM_ENTERSIZEMOVE, 0, 0);
  MoveModeStep(now);
  // With the button still down, `moving` stays set: InjectMouseMove carries on the drag, and
  // InjectMouseButton ends it and sends WM_EXITSIZEMOVE.
  if (!over) return;
  {
    // The press is already over: the whole move at once.
    std::lock_guard<std::mutex> lk(CoreMutex());
    S().moving = nullptr;
    // The release is used up, so another caption message for the same press cannot repeat the
    // move.
    S().leftReleased = false;
  }
  ::SendMessage(root, WM_EXITSIZEMOVE, 0, 0);
}

// Input is routed when the backend hands it over, but a capture ends when
// the window's thread handles an earlier message. A button message that went
// to a capture which has ended since, for a point outside that window, goes
// where it goes now (the window under the point, or a newer capture) rather
// than being lost on the old holder, e.g. a click right after a hover that
// captured.
bool RerouteAfterCaptureEnded(const MSG& m, MSG* out) {
  // Only client-area button messages qualify; moves, the wheel and non-client messages go on
  // unchanged.
  if (m.message < WM_LBUTTONDOWN || m.message > WM_MBUTTONDBLCLK || !m.hwnd) return false;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    // A window that still has the capture is the right target, and a destroyed one has no
    // rectangle to test the point against.
    if (S().capture == m.hwnd || !FindRealLocked(m.hwnd)) return false;
  }
  RECT r{};
  if (!::GetWindowRect(m.hwnd, &r) || ::PtInRect(&r, m.pt)) return false;
  LRESULT hit = HTNOWHERE;
  HWND target = RouteMouse(m.pt, &hit);
  if (!target || target == m.hwnd) return false;
  // The nine messages form three groups of three. WM_RBUTTONUP is 0x0205, so (0x0205 - 0x0201) % 3
  // = 1, an up, and the comparisons below find the right button.
  const UINT offset = (m.message - WM_LBUTTONDOWN) % 3;  // down, up, double
  const MouseButton button = m.message <= WM_LBUTTONDBLCLK   ? MouseButton::Left
                             : m.message <= WM_RBUTTONDBLCLK ? MouseButton::Right
                                                             : MouseButton::Middle;
  const bool client = hit == HTCLIENT;
  // A double click belonged to the old window's clicks: a plain press here.
  *out = m;
  out->hwnd = target;
  out->message = ButtonMsg(button, offset != 1, false, client);
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(target);
  if (!w) return false;
  // The coordinates must be rebuilt for the new target: relative to its client area, with the key
  // flags kept, or in screen coordinates with the hit code in wParam.
  if (client) {
    POINT o = ClientOriginLocked(*w);
    out->lParam = MAKEPOINTSLPARAM(m.pt.x - o.x, m.pt.y - o.y);
  } else {
    out->wParam = static_cast<WPARAM>(hit);
    out->lParam = MAKEPOINTSLPARAM(m.pt.x, m.pt.y);
  }
  // A window procedure has to run on its own thread. The result is still true here, with a null
  // hwnd telling the caller that nothing is left to dispatch.
  if (w->owner.get() != CurrentQueue(false)) {
    PostToOwnerLocked(target, out->message, out->wParam, out->lParam);
    out->hwnd = nullptr;  // handed to its own thread
  }
  return true;
}

namespace {
// Atomic because it is read on whichever thread dispatches a message, without CoreMutex. Null
// means no watcher.
std::atomic<void (*)(const MSG&)> g_mouseWatcher{nullptr};
}  // namespace

void SetMouseWatcher(void (*watcher)(const MSG&)) { g_mouseWatcher.store(watcher); }

// On true the caller goes on with *out instead of `m`. On false *out must be ignored, since it may
// have been partly filled in.
bool DispatchingMouse(const MSG& m, MSG* out) {
  if (RerouteAfterCaptureEnded(m, out)) return true;  // seen when dispatched where it goes now
  const bool mouse = (m.message >= WM_MOUSEFIRST && m.message <= WM_MBUTTONDBLCLK) || m.message == WM_MOUSELEAVE;
  if (auto* watch = g_mouseWatcher.load(); watch && mouse && m.hwnd) watch(m);
  return false;
}

}  // namespace orv::platform::detail

using namespace orv::platform::detail;

namespace orv::platform {

bool InputForDisabledWindow(const MSG& m) {
  switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR: break;
    // Moves and releases are let through: they start nothing, and a window that saw the press can
    // still see its end.
    default: return false;
  }
  if (!m.hwnd) return false;
  std::lock_guard<std::mutex> lk(CoreMutex());
  return FindRealLocked(m.hwnd) && !EnabledChainLocked(m.hwnd);
}

// Tries three destinations in order: a running caption drag, a pressed scroll bar, then normal
// routing. The first two return early, so no leave, hover or cursor handling happens while they
// last.
void InjectMouseMove(POINT pt) {
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    S().cursor = pt;
    if (S().moving && !FindRealLocked(S().moving)) S().moving = nullptr;
  }
  bool moving;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    moving = S().moving != nullptr;
  }
  if (moving) {
    MoveModeStep(pt);
    return;
  }
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    InputState& st = S();
    if (st.barTrack && !FindRealLocked(st.barTrack)) st.barTrack = nullptr;
    if (st.barTrack) {
      // The hit code stays that of the press even when the pointer has slid off the bar, so the
      // window goes on treating the moves as scrolling.
      PostToOwnerLocked(st.barTrack, WM_NCMOUSEMOVE, static_cast<WPARAM>(st.barHit), MAKEPOINTSLPARAM(pt.x, pt.y));
      return;
    }
  }
  LRESULT hit = HTNOWHERE;
  HWND target = RouteMouse(pt, &hit);
  bool captured;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    // Done before the test for a missing target, so that a pointer leaving all windows still
    // produces WM_MOUSELEAVE.
    CheckLeaveLocked(target);
    captured = S().capture != nullptr;
  }
  if (!target) return;
  // While a window holds the capture, the cursor shape is left to it. The handler runs without the
  // lock and may destroy the target, hence the new lookup below.
  if (!captured) ::SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
  std::lock_guard<std::mutex> lk(CoreMutex());
  if (!FindRealLocked(target)) return;
  if (hit == HTCLIENT) {
    Window* w = FindRealLocked(target);
    POINT o = ClientOriginLocked(*w);
    PostToOwnerLocked(target, WM_MOUSEMOVE, MouseKeys(), MAKEPOINTSLPARAM(pt.x - o.x, pt.y - o.y));
  } else {
    PostToOwnerLocked(target, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), MAKEPOINTSLPARAM(pt.x, pt.y));
  }
}

void InjectMouseButton(POINT pt, MouseButton button, bool down) {
  const int vk = ButtonVk(button);
  bool endMove = false;
  HWND moved = nullptr;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    S().cursor = pt;
    // The physical state changes before any early return, so GetAsyncKeyState is right even when
    // the click reaches no window or a disabled one.
    if (down) {
      S().async[vk] |= 0x80;
    } else {
      S().async[vk] &= static_cast<BYTE>(~0x80);
    }
    if (button == MouseButton::Left) {
      if (down) {
        S().leftPressPt = pt;
        S().leftReleased = false;
      } else {
        S().leftReleasePt = pt;
        S().leftReleased = true;
      }
    }
    if (!down && button == MouseButton::Left && S().moving) {
      endMove = true;
      moved = S().moving;
    }
  }
  if (endMove) {
    // A last step to where the button came up: a release that follows its
    // moves faster than the window's thread still ends the move there.
    MoveModeStep(pt);
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      // Handlers run during the last step, so the drag is cleared only if it is still the same
      // one.
      if (S().moving == moved) S().moving = nullptr;
    }
    RunOnWindowThread(moved, [moved]() -> LRESULT { return ::SendMessage(moved, WM_EXITSIZEMOVE, 0, 0); });
    // The release that ends a drag is consumed; the window gets WM_EXITSIZEMOVE rather than a
    // button message.
    return;
  }
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    InputState& st = S();
    if (st.barTrack && !FindRealLocked(st.barTrack)) st.barTrack = nullptr;
    // The release goes to the bar that was pressed wherever the pointer is now; otherwise the
    // window would never learn that scrolling has ended.
    if (st.barTrack && button == MouseButton::Left && !down) {
      PostToOwnerLocked(st.barTrack, WM_NCLBUTTONUP, static_cast<WPARAM>(st.barHit), MAKEPOINTSLPARAM(pt.x, pt.y));
      st.barTrack = nullptr;
      return;
    }
  }
  LRESULT hit = HTNOWHERE;
  HWND target = RouteMouse(pt, &hit);
  if (!target) return;
  const bool client = hit == HTCLIENT;
  HWND root;
  bool disabled, needActivate;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    root = RootLocked(target);
    disabled = !EnabledChainLocked(target);
    Window* rw = FindRealLocked(root);
    // Activation is judged against the target's own queue, since each thread has its own active
    // window.
    needActivate = rw && rw->owner->active != root && !(rw->exStyle & WS_EX_NOACTIVATE);
  }
  if (disabled) return;  // e.g. the owner of a modal dialog
  UINT plain = ButtonMsg(button, down, false, client);
  if (down && needActivate && S().capture == nullptr) {
    // The answer settles two separate questions: whether to activate and whether to deliver the
    // press. MA_NOACTIVATE delivers without activating, and MA_ACTIVATEANDEAT activates but drops
    // the press.
    LRESULT ma = ::SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root),
                               MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(plain)));
    if (ma != MA_NOACTIVATE && ma != MA_NOACTIVATEANDEAT) {
      RunOnWindowThread(root, [root]() -> LRESULT {
        ::SetActiveWindow(root);
        return 0;
      });
    }
    if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
  }
  if (down) ::SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(plain)));
  std::lock_guard<std::mutex> lk(CoreMutex());
  // WM_MOUSEACTIVATE, the activation and WM_SETCURSOR all ran handlers, so the target may be gone
  // by now.
  Window* w = FindRealLocked(target);
  if (!w) return;
  bool dbl = false;
  InputState& s = S();
  std::uint64_t now = ::GetTickCount64();
  if (down) {
    // Client double clicks need CS_DBLCLKS on the class; outside the client area each window gets
    // them, for example for its caption.
    const bool classDbl = (w->cls->style & CS_DBLCLKS) != 0 || !client;
    if (classDbl && !s.lastWasDouble && s.lastClickWnd == target && s.lastClickMsg == plain &&
        now - s.lastClickTime <= s.dblClickMs && std::abs(pt.x - s.lastClickPt.x) <= 2 &&
        std::abs(pt.y - s.lastClickPt.y) <= 2) {
      dbl = true;
    }
    s.lastWasDouble = dbl;
    s.lastClickWnd = target;
    s.lastClickMsg = plain;
    s.lastClickTime = now;
    s.lastClickPt = pt;
  }
  UINT msg = ButtonMsg(button, down, dbl, client);
  if (client) {
    POINT o = ClientOriginLocked(*w);
    PostToOwnerLocked(target, msg, MouseKeys(), MAKEPOINTSLPARAM(pt.x - o.x, pt.y - o.y));
  } else {
    PostToOwnerLocked(target, msg, static_cast<WPARAM>(hit), MAKEPOINTSLPARAM(pt.x, pt.y));
  }
  if (button != MouseButton::Left) return;
  if (down && !client && (hit == HTVSCROLL || hit == HTHSCROLL)) {
    s.barTrack = target;
    s.barHit = hit;
  } else if (down && client && !s.capture && IsScrollBarClassLocked(*w)) {
    // Set directly and without WM_CAPTURECHANGED, as there is no earlier holder to tell.
    s.capture = s.implicitCapture = target;
  } else if (!down && s.implicitCapture) {
    // The bar took or let go of the capture itself by now, or will when it
    // gets the press and the release in order.
    if (s.capture == s.implicitCapture) s.capture = nullptr;
    s.implicitCapture = nullptr;
  }
}

void InjectMouseWheel(POINT pt, int delta) {
  LRESULT hit = HTNOWHERE;
  // The wheel ignores the capture and goes to the window under the pointer; with none there, the
  // calling thread's focus window gets it.
  HWND target = HitTestScreen(pt, &hit);
  std::lock_guard<std::mutex> lk(CoreMutex());
  S().cursor = pt;
  if (!target) {
    Queue* q = CurrentQueue(false);
    target = q ? q->focus : nullptr;
  }
  if (!target || !EnabledChainLocked(target)) return;
  // The high word of wParam carries the signed delta, so -120 travels as 0xFF88. The point stays
  // in screen coordinates, unlike that of WM_MOUSEMOVE.
  PostToOwnerLocked(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(MouseKeys()), static_cast<WORD>(static_cast<short>(delta))),
                    MAKEPOINTSLPARAM(pt.x, pt.y));
}

void InjectKey(int virtKey, bool down, wchar_t ch) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  InputState& s = S();
  const int vk = virtKey & 0xFF;
  const bool wasDown = (s.async[vk] & 0x80) != 0;
  if (down) {
    if (!wasDown) s.async[vk] ^= 0x01;
    s.async[vk] |= 0x80;
  } else {
    s.async[vk] &= static_cast<BYTE>(~0x80);
  }
  // The general modifier copies the whole byte of the side that changed, toggle bit included.
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) s.async[VK_SHIFT] = s.async[vk];
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) s.async[VK_CONTROL] = s.async[vk];
  // The focus window of the foreground window's thread.
  HWND target = nullptr;
  Window* fg = FindRealLocked(s.foreground);
  // Keys go to the foreground window itself when its thread has no focus window. Without a
  // foreground window the key only changes the physical state.
  if (fg) target = fg->owner->focus ? fg->owner->focus : s.foreground;
  if (!target || !FindRealLocked(target)) return;
  // Alt itself is a system key too (a menu key press starts with it).
  const bool altKey = vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
  const bool alt = altKey || (s.async[VK_MENU] & 0x80) != 0;
  UINT msg = down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
  // The low bits are a repeat count of 1; bit 30 says the key was already down and bit 31 that it
  // is being released. A first press of A gives 0x00000001, a repeat 0x40000001 and the release
  // 0xC0000001.
  LPARAM l = 1;
  if (wasDown) l |= (1 << 30);
  if (!down) l |= (1 << 30) | static_cast<LPARAM>(1u << 31);
  // Bit 29 says Alt is held, so it is set for Alt's own press but not for its release.
  if (alt && (down || !altKey)) l |= (1 << 29);
  // Which control takes it is decided when the thread reads it: after the
  // click before it has been handled.
  PostInputLocked(*fg->owner, target, msg, static_cast<WPARAM>(vk), l, ch);
}

}  // namespace orv::platform

// ---- public API ----------------------------------------------------------------

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  std::lock_guard<std::mutex> lk(CoreMutex());
  Queue* q = CurrentQueue(false);
  if (!q) return FALSE;
  // The key state as of this message, not as the backend has it by now
  // (a key typed later, Shift let go since).
  const int vk = static_cast<int>(msg->wParam & 0xFF);
  wchar_t ch = q->keyChars[vk];
  // A character the backend supplied with the key wins. This fallback knows only simple keys: 'A'
  // without Shift gives 65 + 32 = 97, 'a', while a digit with Shift gives no character and the
  // call returns FALSE.
  if (!ch) {
    const bool shift = (q->keys[VK_SHIFT] & 0x80) != 0;
    if (vk >= 'A' && vk <= 'Z') ch = static_cast<wchar_t>(shift ? vk : vk + 32);
    else if (vk >= '0' && vk <= '9' && !shift) ch = static_cast<wchar_t>(vk);
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) ch = static_cast<wchar_t>('0' + vk - VK_NUMPAD0);
    else if (vk == VK_SPACE) ch = L' ';
    else if (vk == VK_RETURN) ch = L'\r';
    else if (vk == VK_TAB) ch = L'\t';
    else if (vk == VK_BACK) ch = L'\b';
    else if (vk == VK_ESCAPE) ch = 0x1B;
  }
  if (!ch) return FALSE;
  // Ctrl with a letter becomes a control character: Ctrl+C gives 'c' - 'a' + 1 = 3.
  if ((q->keys[VK_CONTROL] & 0x80) && ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - L'a' + 1);
  CoreWindow* w = FindWindowLocked(msg->hwnd);
  if (!w) return FALSE;
  // Ahead of the keys and clicks queued since the press: text typed ahead of
  // a busy thread is in its field before the Return or the click after it.
  PostAheadOfInputLocked(*w->owner, msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg->lParam,
                         [](UINT m) {
                           return (m >= WM_NCMOUSEMOVE && m <= WM_NCRBUTTONUP) ||
                                  (m >= WM_MOUSEMOVE && m <= WM_MOUSEHWHEEL);
                         });
  return TRUE;
}

HWND SetCapture(HWND hwnd) {
  HWND old;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    if (!FindRealLocked(hwnd)) return nullptr;
    old = S().capture;
    S().capture = hwnd;
  }
  // Sent after the change and without the lock, so the old holder already sees the new one in
  // GetCapture. An unknown handle returned earlier and left the capture alone.
  if (old && old != hwnd) ::SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

BOOL ReleaseCapture() {
  HWND old;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    old = S().capture;
    // Cleared before the message goes out, so a handler that calls ReleaseCapture again finds
    // nothing to release and does not recurse.
    S().capture = nullptr;
  }
  if (old) ::SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture() {
  std::lock_guard<std::mutex> lk(CoreMutex());
  return S().capture;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> lk(CoreMutex());
  *point = S().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  // Takes the same path as a real move, so it also posts move messages, checks for leaves and
  // advances a caption drag.
  orv::platform::InjectMouseMove(POINT{x, y});
  return TRUE;
}

DWORD GetMessagePos() {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Queue* q = CurrentQueue(false);
  // The position of the last message noted for this thread's queue, which may lag behind
  // GetCursorPos.
  return q ? q->lastPos : 0;
}

LONG GetMessageTime() {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Queue* q = CurrentQueue(false);
  return q ? q->lastTime : 0;
}

UINT GetDoubleClickTime() {
  std::lock_guard<std::mutex> lk(CoreMutex());
  return S().dblClickMs;
}

BOOL SetDoubleClickTime(UINT ms) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  S().dblClickMs = ms ? ms : 500;
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    old = S().cursorShape;
    S().cursorShape = cursor;
  }
  // The backend is told only about a real change, and after the lock has been released.
  if (old != cursor) BackendCursorChanged(cursor);
  return old;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lk(CoreMutex());
  return S().cursorShape;
}

int ShowCursor(BOOL show) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  return show ? ++S().cursorCount : --S().cursorCount;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
  if (!tme || tme->cbSize < sizeof(TRACKMOUSEEVENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (tme->dwFlags & TME_QUERY) {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(tme->hwndTrack);
    tme->dwFlags = w ? w->trackFlags : 0;
    tme->dwHoverTime = w ? w->hoverTime : 0;
    return TRUE;
  }
  // Must come before the lock below: GetCursorPos takes CoreMutex itself, and a std::mutex cannot
  // be locked twice by one thread.
  HWND over = ::WindowFromPoint([] {
    POINT p;
    ::GetCursorPos(&p);
    return p;
  }());
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(tme->hwndTrack);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const DWORD kinds = tme->dwFlags & (TME_HOVER | TME_LEAVE);
  if (tme->dwFlags & TME_CANCEL) {
    // The window stays in `tracked`; entries without flags are passed over, and the search below
    // keeps a later request from adding a duplicate.
    w->trackFlags &= ~kinds;
    return TRUE;
  }
  // The pointer is already outside, so the leave is posted at once and nothing is armed, not even
  // a hover asked for in the same call.
  if ((kinds & TME_LEAVE) && over != tme->hwndTrack) {
    PostLocked(*w->owner, tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  w->trackFlags |= kinds;
  if (kinds & TME_HOVER) {
    w->hoverTime = tme->dwHoverTime == HOVER_DEFAULT ? 400 : tme->dwHoverTime;
    w->hoverStart = ::GetTickCount64();
    w->hoverPt = S().cursor;
  }
  auto& tr = S().tracked;
  if (std::find(tr.begin(), tr.end(), tme->hwndTrack) == tr.end()) tr.push_back(tme->hwndTrack);
  return TRUE;
}

namespace orv::platform::detail {

// Lock held: a due hover of this queue (generated as WM_MOUSEHOVER).
bool TakeHoverLocked(Queue& q, MSG* out, bool remove) {
  std::uint64_t now = ::GetTickCount64();
  for (HWND h : S().tracked) {
    Window* w = FindRealLocked(h);
    if (!w || w->owner.get() != &q || !(w->trackFlags & TME_HOVER)) continue;
    // A hover begun at tick 1000 with a time of 400 ms is due from tick 1400 on.
    if (now - w->hoverStart < w->hoverTime) continue;
    POINT o = ClientOriginLocked(*w);
    *out = MSG{h, WM_MOUSEHOVER, MouseKeys(), MAKEPOINTSLPARAM(S().cursor.x - o.x, S().cursor.y - o.y),
               static_cast<DWORD>(now), S().cursor};
    if (remove) w->trackFlags &= ~TME_HOVER;
    return true;
  }
  return false;
}

// Returns a GetTickCount64 time, which may already have passed, or UINT64_MAX when this queue
// waits for no hover.
std::uint64_t NextHoverDueLocked(Queue& q) {
  std::uint64_t best = UINT64_MAX;
  for (HWND h : S().tracked) {
    Window* w = FindRealLocked(h);
    if (!w || w->owner.get() != &q || !(w->trackFlags & TME_HOVER)) continue;
    best = std::min(best, w->hoverStart + w->hoverTime);
  }
  return best;
}

}  // namespace orv::platform::detail

// ---- focus and activation -------------------------------------------------------

HWND GetFocus() {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Queue* q = CurrentQueue(false);
  if (!q) return nullptr;
  if (q->focus && !FindRealLocked(q->focus)) q->focus = nullptr;
  return q->focus;
}

HWND SetFocus(HWND hwnd) {
  HWND old, root = nullptr;
  bool activate = false;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Queue* q = CurrentQueue(true);
    if (!q) return nullptr;
    old = q->focus;
    if (old && !FindRealLocked(old)) old = q->focus = nullptr;
    if (hwnd) {
      Window* w = FindRealLocked(hwnd);
      // The focus belongs to one queue, so a window of another thread is refused, and so is one
      // that is being destroyed.
      if (!w || w->owner.get() != q || w->destroying) return nullptr;
      if (!EnabledChainLocked(hwnd)) return nullptr;
      if (hwnd == old) return old;
      root = RootLocked(hwnd);
      activate = q->active != root;
    }
  }
  if (activate) {
    ::SetActiveWindow(root);
    std::lock_guard<std::mutex> lk(CoreMutex());
    Queue* q = CurrentQueue(true);
    // Activation runs handlers that may have set the focus themselves, in which case the focus
    // messages are already sent. Otherwise `old` is read again, because SetActiveWindow may have
    // cleared the focus.
    if (q->focus == hwnd) return old;  // activation gave it the focus already
    old = q->focus;
  }
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    // Stored before the messages go out, so a WM_KILLFOCUS handler that calls GetFocus sees the
    // new window. A null `hwnd` only takes the focus away.
    CurrentQueue(true)->focus = hwnd;
  }
  if (old) ::SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && IsWindow(hwnd)) {
    std::lock_guard<std::mutex> lk(CoreMutex());
    // A nested SetFocus has already told its own window; sending WM_SETFOCUS here too would leave
    // two windows believing they have the focus.
    if (CurrentQueue(true)->focus != hwnd) return old;  // WM_KILLFOCUS moved it elsewhere
  }
  if (hwnd) ::SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetActiveWindow() {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Queue* q = CurrentQueue(false);
  if (!q) return nullptr;
  if (q->active && !FindRealLocked(q->active)) q->active = nullptr;
  return q->active;
}

HWND SetActiveWindow(HWND hwnd) {
  HWND old, root;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Queue* q = CurrentQueue(true);
    if (!q) return nullptr;
    // A child handle stands for its top-level window. Only the calling thread's windows are
    // accepted, which is why other code reaches this function through RunOnWindowThread.
    root = RootLocked(hwnd);
    Window* w = FindRealLocked(root);
    if (!w || w->owner.get() != q || w->destroying) return nullptr;
    old = q->active;
    if (old && !FindRealLocked(old)) old = q->active = nullptr;
    // Already active on this thread, but another thread's window may have been in front, so the
    // foreground is still updated; no messages are needed.
    if (old == root) {
      S().foreground = root;
      return old;
    }
  }
  if (old) {
    ::SendMessage(old, WM_NCACTIVATE, FALSE, 0);
    ::SendMessage(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), reinterpret_cast<LPARAM>(root));
  }
  HWND lostFocus = nullptr;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Queue* q = CurrentQueue(true);
    Window* w = FindRealLocked(root);
    // The deactivation handlers may have destroyed the window that was to become active.
    if (!w) return old;
    q->active = root;
    S().foreground = root;
    HWND f = q->focus;
    // Only focus inside the window losing activation is taken away; its WM_KILLFOCUS waits until
    // the lock is released.
    if (old && f && (f == old || IsChildLocked(old, f))) {
      lostFocus = f;
      q->focus = nullptr;
    }
    auto& tops = TopLevels();
    // Moves the window to the front of the top-level list, after which its owned windows are put
    // back above it.
    tops.erase(std::remove(tops.begin(), tops.end(), root), tops.end());
    tops.insert(tops.begin(), root);
    KeepOwnedAboveLocked(root);
  }
  if (lostFocus) ::SendMessage(lostFocus, WM_KILLFOCUS, 0, 0);
  BackendWindowChanged(root);
  ::SendMessage(root, WM_NCACTIVATE, TRUE, 0);
  ::SendMessage(root, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), reinterpret_cast<LPARAM>(old));
  return old;
}

HWND GetForegroundWindow() {
  std::lock_guard<std::mutex> lk(CoreMutex());
  if (S().foreground && !FindRealLocked(S().foreground)) S().foreground = nullptr;
  return S().foreground;
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  // SetActiveWindow refuses windows of other threads, so it has to run on the one that owns this
  // window.
  RunOnWindowThread(hwnd, [hwnd]() -> LRESULT {
    ::SetActiveWindow(hwnd);
    return 0;
  });
  return TRUE;
}

// ---- key state -------------------------------------------------------------------

short GetKeyState(int virtKey) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Queue* q = CurrentQueue(false);
  BYTE k = q ? q->keys[virtKey & 0xFF] : 0;
  // 0x8000 reports a key that is down, which makes the short negative, and 0x0001 the toggle
  // state; a key both down and toggled gives 0x8001.
  return static_cast<short>(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

short GetAsyncKeyState(int virtKey) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  // Reads the physical state, ahead of messages the thread has not yet retrieved, and leaves out
  // the toggle bit.
  BYTE k = S().async[virtKey & 0xFF];
  return static_cast<short>((k & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* state256) {
  if (!state256) return FALSE;
  std::lock_guard<std::mutex> lk(CoreMutex());
  Queue* q = CurrentQueue(false);
  // A thread without a queue gets 256 zeros and still TRUE.
  for (int i = 0; i < 256; ++i) state256[i] = q ? q->keys[i] : 0;
  return TRUE;
}
