// Tooltips: the control is itself the popup. Relayed mouse messages (or the
// tool windows' own, for TTF_SUBCLASS tools, seen as they are dispatched) pick
// the tool under the pointer; after the initial delay the popup shows near
// the pointer, and it hides when the pointer leaves the tool, on a click or
// after the auto-pop delay.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/comctl/comctl_internal.h"
#include "platform/user/window_internal.h"

namespace orv::comctl {
namespace {

// Turns mouse messages into a delayed popup. They arrive as TTM_RELAYEVENT, sent by the program or
// by WatchMouse for subclassed tools; PointerAt looks up the tool and arms the show timer, and
// OnTimer then calls Show. While the tip is up, a second timer checks the pointer and the elapsed
// time and calls Hide. The ToolTip state belongs to one control, and its index `current` must
// follow changes to the tool list. The watch list is shared by the tooltips of the process and
// guarded by a mutex.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kWatchTimer = 2;
// Both the period of the watch timer and the amount each tick adds to shownFor.
constexpr UINT kWatchMs = 100;

// One registered tool, identified by the pair hwnd and id. With TTF_IDISHWND the id is itself the
// handle of the tool's window, and hwnd is just the window that gets the notifications.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::wstring text;
  // The text is requested from hwnd when needed, and `text` stays empty.
  bool callback = false;
  LPARAM data = 0;
};

struct ToolTip {
  std::vector<Tool> tools;
  bool active = true;
  int initial = 500;
  int autopop = 5000;
  int reshow = 100;
  // Zero or less means a single unwrapped line.
  int maxWidth = -1;
  // An index into tools, -1 for none. It survives a click or a timeout, which keeps the tip from
  // coming back while the pointer rests on the same tool.
  int current = -1;  // tool under the pointer
  bool shown = false;
  DWORD shownFor = 0;  // ms the tip has been up
  // The text as last fetched, so that painting need not ask the owner again.
  std::wstring shownText;
};

HWND ToolWindow(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }

// The windows of TTF_SUBCLASS tools and their tooltips: the mouse messages
// dispatched to such a window are relayed to its tooltips, as the window's
// subclass does it in the system. Nothing is polled, so an idle program
// sleeps.
struct Watched {
  HWND window;
  HWND tip;
};

// Allocated on first use and never freed, so it stays usable while static objects are destroyed at
// exit. WatchList does the same.
std::mutex& WatchMutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::vector<Watched>& WatchList() {
  static auto* v = new std::vector<Watched>;
  return *v;
}

void Relay(HWND tip, const MSG& m) {
  MSG copy = m;
  ::SendMessage(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
}

// Collects the tips under the lock and relays after releasing it. Relaying can notify the tool's
// owner, which may add or delete tools in response; Watch or Unwatch would then lock this
// non-recursive mutex a second time.
void WatchMouse(const MSG& m) {
  std::vector<HWND> tips;
  {
    std::lock_guard<std::mutex> lk(WatchMutex());
    auto& list = WatchList();
    // Destroyed windows are dropped here, on the next mouse message, so nobody has to report their
    // end.
    std::erase_if(list, [](const Watched& w) { return !::IsWindow(w.tip) || !::IsWindow(w.window); });
    for (const Watched& w : list)
      if (w.window == m.hwnd && std::find(tips.begin(), tips.end(), w.tip) == tips.end()) tips.push_back(w.tip);
  }
  for (HWND tip : tips) {
    // A tip is driven just from its own thread; SendMessage to another thread's window would make
    // this one wait for it.
    if (::GetWindowThreadProcessId(tip, nullptr) == ::GetCurrentThreadId()) Relay(tip, m);
  }
}

// Several tools on one window share a single entry for the tip, so adding the same pair again
// changes nothing. Tools without TTF_SUBCLASS rely on the program to relay.
void Watch(HWND tip, const Tool& t) {
  if (!(t.flags & TTF_SUBCLASS) || !ToolWindow(t)) return;
  std::lock_guard<std::mutex> lk(WatchMutex());
  auto& list = WatchList();
  for (const Watched& w : list)
    if (w.window == ToolWindow(t) && w.tip == tip) return;
  list.push_back({ToolWindow(t), tip});
  // The static initialiser runs once per process, so the watcher is installed with the first
  // subclassed tool and not before.
  static const bool hooked = [] {
    orv::platform::detail::SetMouseWatcher(WatchMouse);
    return true;
  }();
  (void)hooked;
}

// Drops the watch of a window no tool of `tip` is on any more.
void Unwatch(HWND tip, HWND window, const std::vector<Tool>& tools) {
  // Expects the deleted tool to be out of `tools` already, otherwise it would find that tool and
  // keep the entry.
  for (const Tool& t : tools)
    if ((t.flags & TTF_SUBCLASS) && ToolWindow(t) == window) return;
  std::lock_guard<std::mutex> lk(WatchMutex());
  std::erase_if(WatchList(), [&](const Watched& w) { return w.tip == tip && w.window == window; });
}

int Find(const ToolTip& s, HWND hwnd, UINT_PTR id) {
  for (std::size_t k = 0; k < s.tools.size(); ++k) {
    if (s.tools[k].hwnd == hwnd && s.tools[k].id == id) return static_cast<int>(k);
  }
  return -1;
}

// Returns the index of the first matching tool, or -1, so the one added earlier wins where
// rectangles overlap. The point is in screen coordinates and is converted for each tool's window.
int ToolAt(const ToolTip& s, POINT screen) {
  for (std::size_t k = 0; k < s.tools.size(); ++k) {
    const Tool& t = s.tools[k];
    HWND w = ToolWindow(t);
    if (!w || !::IsWindowVisible(w)) continue;
    POINT p = screen;
    ::ScreenToClient(w, &p);
    RECT r = t.rect;
    // A tool that is a whole window ignores its stored rectangle and follows the window's current
    // size.
    if (t.flags & TTF_IDISHWND) ::GetClientRect(w, &r);
    if (!::PtInRect(&r, p)) continue;
    // Only a tool the pointer is really over: not one under another window
    // (a modal dialog above it), nor one of a window a modal one disabled.
    HWND root = ::GetAncestor(w, GA_ROOT);
    if (root && !::IsWindowEnabled(root)) continue;
    HWND under = ::WindowFromPoint(screen);
    // Compares top-level windows rather than w itself, so a child window lying over the tool does
    // not hide it.
    if (under && ::GetAncestor(under, GA_ROOT) != root) continue;
    return static_cast<int>(k);
  }
  return -1;
}

// For a callback tool the owner is asked synchronously and may either set lpszText or fill szText.
// The structure starts zeroed, so an owner that does not answer yields an empty string, which Show
// takes as no tip. The result is copied before the owner's buffer can change.
std::wstring TextOf(HWND h, Tool& t) {
  if (!t.callback) return t.text;
  NMTTDISPINFOW di{};
  di.lParam = t.data;
  di.uFlags = t.flags;
  di.hdr.hwndFrom = h;
  di.hdr.idFrom = t.id;
  di.hdr.code = TTN_GETDISPINFOW;
  if (t.hwnd) ::SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&di));
  if (di.lpszText && di.lpszText != LPSTR_TEXTCALLBACKW) return di.lpszText;
  return di.szText;
}

void Notify(HWND h, const Tool& t, UINT code) {
  NMHDR nm{h, t.id, code};
  if (t.hwnd) ::SendMessage(t.hwnd, WM_NOTIFY, t.id, reinterpret_cast<LPARAM>(&nm));
}

// Can be called at any time: it cancels a pending show even when no tip is up. TTN_POP goes to the
// tool in `current`, so callers must change that index after this call, not before.
void Hide(HWND h, ToolTip& s) {
  ::KillTimer(h, kShowTimer);
  if (!s.shown) return;
  // Cleared before the notification, so a nested call from the owner's handler stops at the check
  // above.
  s.shown = false;
  ::KillTimer(h, kWatchTimer);
  ::ShowWindow(h, SW_HIDE);
  if (s.current >= 0 && s.current < static_cast<int>(s.tools.size())) Notify(h, s.tools[static_cast<std::size_t>(s.current)], TTN_POP);
}

// Must use the same font and wrapping flags as OnPaint, or the text will not fit. The extra 8 and
// 4 are the margins OnPaint leaves on both sides: text of 60 by 13 gives a window of 68 by 17.
SIZE Measure(HWND h, const ToolTip& s, const std::wstring& text) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, FontOf(h));
  RECT r{0, 0, s.maxWidth > 0 ? s.maxWidth : 4000, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | (s.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return SIZE{r.right - r.left + 8, r.bottom - r.top + 4};
}

void Show(HWND h, ToolTip& s) {
  // The index is checked against the list because the call may come with no tool under the
  // pointer.
  if (s.current < 0 || s.current >= static_cast<int>(s.tools.size()) || !s.active) return;
  Tool& t = s.tools[static_cast<std::size_t>(s.current)];
  s.shownText = TextOf(h, t);
  if (s.shownText.empty()) return;  // nothing to say: no tip
  const SIZE size = Measure(h, s, s.shownText);
  POINT at{};
  ::GetCursorPos(&at);
  ::SetWindowText(h, s.shownText.c_str());
  ::SetWindowPos(h, HWND_TOPMOST, at.x, at.y + 20, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  s.shown = true;
  // The auto-pop time starts anew with each showing.
  s.shownFor = 0;
  Notify(h, t, TTN_SHOW);
  ::InvalidateRect(h, nullptr, TRUE);
  ::SetTimer(h, kWatchTimer, kWatchMs, nullptr);
}

void PointerAt(HWND h, ToolTip& s, POINT screen) {
  const int tool = ToolAt(s, screen);
  // Movement inside one tool neither restarts the delay nor reopens a tip that was closed by a
  // click or by time.
  if (tool == s.current) return;
  // Read before Hide clears it. Going straight from one visible tip to another tool uses the short
  // delay, 100 ms by default instead of 500.
  const bool wasShown = s.shown;
  Hide(h, s);
  s.current = tool;
  if (tool >= 0 && s.active) ::SetTimer(h, kShowTimer, static_cast<UINT>(wasShown ? s.reshow : s.initial), nullptr);
}

LRESULT OnRelayEvent(HWND h, ToolTip& s, UINT, WPARAM, LPARAM l) {
  auto* m = reinterpret_cast<const MSG*>(l);
  if (!m || !s.active) return 0;
  switch (m->message) {
    case WM_MOUSEMOVE: {
      // The coordinates are signed: during mouse capture they can be negative, left of or above
      // the window.
      POINT p{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)};
      ::ClientToScreen(m->hwnd, &p);
      PointerAt(h, s, p);
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSELEAVE:
      Hide(h, s);
      // Forgetting the tool makes the next move over it count as a new entry. After a click it is
      // kept, so the tip stays away until the pointer has left.
      if (m->message == WM_MOUSELEAVE) s.current = -1;
      break;
    default: break;
  }
  return 0;
}

LRESULT OnTimer(HWND h, ToolTip& s, UINT, WPARAM w, LPARAM) {
  // Windows timers repeat, so this one is stopped first to fire once. The pointer is looked up
  // again because it may have moved since without a relayed message.
  if (w == kShowTimer) {
    ::KillTimer(h, kShowTimer);
    POINT p{};
    ::GetCursorPos(&p);
    if (ToolAt(s, p) == s.current) Show(h, s);
    else s.current = -1;
    return 0;
  }
  if (w == kWatchTimer && s.shown) {
    // Leaving the tool hides the tip even when no message is relayed.
    POINT p{};
    ::GetCursorPos(&p);
    // Time is counted in ticks, so the default of 5000 ms takes 50 of them.
    s.shownFor += kWatchMs;
    if (ToolAt(s, p) != s.current || static_cast<int>(s.shownFor) >= s.autopop) {
      Hide(h, s);
      // On a timeout with the pointer still on the tool, the index stays and the tip does not
      // reappear at once.
      if (ToolAt(s, p) != s.current) s.current = -1;
    }
  }
  return 0;
}

// Copies the text, so the caller's buffer need not outlive the message.
void Fill(Tool& t, const TTTOOLINFOW& in, bool withText) {
  t.flags = in.uFlags;
  t.hwnd = in.hwnd;
  t.id = in.uId;
  t.rect = in.rect;
  t.data = in.lParam;
  if (withText) {
    // LPSTR_TEXTCALLBACKW is a marker, not an address, and must be compared before anything reads
    // through the pointer. A null text becomes an empty one.
    t.callback = in.lpszText == LPSTR_TEXTCALLBACKW;
    t.text = (in.lpszText && !t.callback) ? in.lpszText : L"";
  }
}

LRESULT OnAddTool(HWND h, ToolTip& s, UINT, WPARAM, LPARAM l) {
  auto* in = reinterpret_cast<const TTTOOLINFOW*>(l);
  if (!in) return FALSE;
  // Adding a pair that is already registered overwrites that tool instead of creating a second
  // one.
  int i = Find(s, in->hwnd, in->uId);
  if (i < 0) {
    s.tools.emplace_back();
    i = static_cast<int>(s.tools.size()) - 1;
  }
  Fill(s.tools[static_cast<std::size_t>(i)], *in, true);
  Watch(h, s.tools[static_cast<std::size_t>(i)]);
  return TRUE;
}

LRESULT OnDelTool(HWND h, ToolTip& s, UINT, WPARAM, LPARAM l) {
  auto* in = reinterpret_cast<const TTTOOLINFOW*>(l);
  const int i = in ? Find(s, in->hwnd, in->uId) : -1;
  if (i < 0) return 0;
  // The tip is hidden while its tool still exists, so TTN_POP can be sent. Deleting an earlier
  // tool shifts the rest down: with current 3, deleting index 1 makes it 2.
  if (i == s.current) {
    Hide(h, s);
    s.current = -1;
  } else if (i < s.current) {
    --s.current;
  }
  // Taken before the erase, which destroys the tool; Unwatch then has to see the list without it.
  const HWND window = ToolWindow(s.tools[static_cast<std::size_t>(i)]);
  s.tools.erase(s.tools.begin() + i);
  Unwatch(h, window, s.tools);
  return 0;
}

// Serves five messages that name a tool by hwnd and uId; an unknown tool or a null pointer gives
// FALSE. The same structure carries input for the setters and receives output for the getters.
LRESULT OnToolInfo(HWND h, ToolTip& s, UINT msg, WPARAM, LPARAM l) {
  auto* io = reinterpret_cast<TTTOOLINFOW*>(l);
  const int i = io ? Find(s, io->hwnd, io->uId) : -1;
  if (i < 0) return FALSE;
  Tool& t = s.tools[static_cast<std::size_t>(i)];
  switch (msg) {
    case TTM_NEWTOOLRECTW: t.rect = io->rect; break;
    case TTM_SETTOOLINFOW:
      Fill(t, *io, true);
      Watch(h, t);
      break;
    case TTM_UPDATETIPTEXTW:
      t.callback = io->lpszText == LPSTR_TEXTCALLBACKW;
      t.text = (io->lpszText && !t.callback) ? io->lpszText : L"";
      // A tip on screen displays a copy of the text, so the copy has to be refreshed too.
      if (s.shown && i == s.current) {
        s.shownText = TextOf(h, t);
        ::SetWindowText(h, s.shownText.c_str());
        ::InvalidateRect(h, nullptr, TRUE);
      }
      break;
    case TTM_GETTEXTW:
      // The caller's buffer: 80 characters, as in Win32 before TTM_GETTEXT took a size.
      if (io->lpszText) CopyText(t.callback ? std::wstring() : t.text, io->lpszText, 80);
      break;
    default:  // TTM_GETTOOLINFOW
      io->uFlags = t.flags;
      io->rect = t.rect;
      io->lParam = t.data;
      if (io->lpszText) CopyText(t.text, io->lpszText, 80);
      break;
  }
  return TRUE;
}

LRESULT OnGetToolCount(HWND, ToolTip& s, UINT, WPARAM, LPARAM) { return static_cast<LRESULT>(s.tools.size()); }

LRESULT OnActivate(HWND h, ToolTip& s, UINT, WPARAM w, LPARAM) {
  s.active = w != 0;
  // Clearing the index lets the first move after reactivation start the delay again.
  if (!s.active) {
    Hide(h, s);
    s.current = -1;
  }
  return 0;
}

LRESULT OnDelayTime(HWND, ToolTip& s, UINT msg, WPARAM w, LPARAM l) {
  if (msg == TTM_GETDELAYTIME) {
    switch (w) {
      case TTDT_AUTOPOP: return s.autopop;
      case TTDT_RESHOW: return s.reshow;
      default: return s.initial;
    }
  }
  // The time is a signed 16-bit value, and a negative one restores the default.
  int ms = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(l)));
  switch (w) {
    // Derives the other two delays from the initial one: 500 gives 5000 and 100, the same as the
    // defaults in ToolTip, and 200 gives 2000 and 40.
    case TTDT_AUTOMATIC:
      if (ms < 0) ms = 500;
      s.initial = ms;
      s.autopop = ms * 10;
      s.reshow = ms / 5;
      break;
    case TTDT_AUTOPOP: s.autopop = ms < 0 ? 5000 : ms; break;
    case TTDT_RESHOW: s.reshow = ms < 0 ? 100 : ms; break;
    default: s.initial = ms < 0 ? 500 : ms; break;
  }
  return 0;
}

LRESULT OnSetMaxTipWidth(HWND, ToolTip& s, UINT, WPARAM, LPARAM l) {
  return std::exchange(s.maxWidth, static_cast<int>(l));
}

LRESULT OnPop(HWND h, ToolTip& s, UINT, WPARAM, LPARAM) {
  // `current` is kept, so the tip does not return until the pointer enters another tool or leaves
  // this one.
  Hide(h, s);
  return 0;
}

// Shows the tip of the tool under the pointer now.
LRESULT OnPopup(HWND h, ToolTip& s, UINT, WPARAM, LPARAM) {
  POINT p{};
  ::GetCursorPos(&p);
  // Skips the delay. With no tool there the index is -1 and Show returns without doing anything.
  s.current = ToolAt(s, p);
  Show(h, s);
  return 0;
}

LRESULT OnUpdate(HWND h, ToolTip& s, UINT, WPARAM, LPARAM) {
  if (s.shown && s.current >= 0) {
    // For a callback tool this asks the owner again, so changed text appears without closing the
    // tip.
    s.shownText = TextOf(h, s.tools[static_cast<std::size_t>(s.current)]);
    ::SetWindowText(h, s.shownText.c_str());
    ::InvalidateRect(h, nullptr, TRUE);
  }
  return 0;
}

LRESULT OnWindowFromPoint(HWND, ToolTip& s, UINT, WPARAM, LPARAM l) {
  auto* p = reinterpret_cast<const POINT*>(l);
  // The point is in screen coordinates, as ToolAt expects; a null pointer counts as no tool and
  // gives 0.
  const int i = p ? ToolAt(s, *p) : -1;
  return i >= 0 ? reinterpret_cast<LRESULT>(ToolWindow(s.tools[static_cast<std::size_t>(i)])) : 0;
}

LRESULT OnPaint(HWND h, ToolTip& s, UINT, WPARAM, LPARAM) {
  PAINTSTRUCT ps{};
  HDC dc = ::BeginPaint(h, &ps);
  RECT rc{};
  ::GetClientRect(h, &rc);
  ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_INFOBK));
  ::FrameRect(dc, &rc, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  HGDIOBJ old = ::SelectObject(dc, FontOf(h));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_INFOTEXT));
  // These insets add up to the 8 and 4 that Measure put on the window size.
  RECT tr{rc.left + 4, rc.top + 2, rc.right - 4, rc.bottom - 2};
  ::DrawTextW(dc, s.shownText.c_str(), static_cast<int>(s.shownText.size()), &tr,
              DT_NOPREFIX | (s.maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  ::SelectObject(dc, old);
  ::EndPaint(h, &ps);
  return 0;
}

LRESULT OnEraseBkgnd(HWND, ToolTip&, UINT, WPARAM, LPARAM) { return 1; }
// The tip never takes the pointer: clicks go to what is below.
LRESULT OnNcHitTest(HWND, ToolTip&, UINT, WPARAM, LPARAM) { return HTTRANSPARENT; }
// Keeps a click from activating the popup and taking the focus from the program's window.
LRESULT OnMouseActivate(HWND, ToolTip&, UINT, WPARAM, LPARAM) { return MA_NOACTIVATE; }

const MessageHandler<ToolTip> kToolTipHandlers[] = {
    {TTM_RELAYEVENT, OnRelayEvent},   {WM_TIMER, OnTimer},                {TTM_ADDTOOLW, OnAddTool},
    {TTM_DELTOOLW, OnDelTool},        {TTM_NEWTOOLRECTW, OnToolInfo},     {TTM_SETTOOLINFOW, OnToolInfo},
    {TTM_GETTOOLINFOW, OnToolInfo},   {TTM_UPDATETIPTEXTW, OnToolInfo},   {TTM_GETTEXTW, OnToolInfo},
    {TTM_GETTOOLCOUNT, OnGetToolCount}, {TTM_ACTIVATE, OnActivate},       {TTM_SETDELAYTIME, OnDelayTime},
    {TTM_GETDELAYTIME, OnDelayTime},  {TTM_SETMAXTIPWIDTH, OnSetMaxTipWidth}, {TTM_POP, OnPop},
    {TTM_POPUP, OnPopup},             {TTM_UPDATE, OnUpdate},             {TTM_WINDOWFROMPOINT, OnWindowFromPoint},
    {WM_PAINT, OnPaint},              {WM_ERASEBKGND, OnEraseBkgnd},      {WM_NCHITTEST, OnNcHitTest},
    {WM_MOUSEACTIVATE, OnMouseActivate},
};

// Styles are rewritten during WM_NCCREATE, before the window can appear, whatever the creator
// passed. Without WS_VISIBLE it stays hidden until Show displays it. The message still goes on to
// ControlProc.
LRESULT CALLBACK ToolTipProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // A tooltip is always a hidden popup until it has something to show.
  if (msg == WM_NCCREATE) {
    ::SetWindowLongPtr(h, GWL_STYLE, (::GetWindowLongPtr(h, GWL_STYLE) | WS_POPUP) & ~static_cast<LONG_PTR>(WS_CHILD | WS_VISIBLE | WS_CAPTION));
    ::SetWindowLongPtr(h, GWL_EXSTYLE, ::GetWindowLongPtr(h, GWL_EXSTYLE) | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  }
  return ControlProc(kToolTipHandlers, h, msg, w, l);
}

}  // namespace

// CS_SAVEBITS lets the system keep the screen area under the tip, so hiding it need not repaint
// the windows below.
void RegisterToolTips() { RegisterControlClass(TOOLTIPS_CLASS, ToolTipProc, CS_SAVEBITS); }

}  // namespace orv::comctl
