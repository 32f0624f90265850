// Input: hit-test routing (transparent statics), capture, double clicks,
// mouse tracking, focus order, key state, timers, and the edit control.
#include <gtest/gtest.h>

#include <cwctype>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::CommandsOf;
using orv::platform::test::Driver;
using orv::platform::test::MessageSpy;

LPCTSTR Cls(UINT style) {
  static std::map<UINT, std::wstring>* names = new std::map<UINT, std::wstring>;
  auto& n = (*names)[style];
  if (n.empty()) {
    n = L"Input" + std::to_wstring(style);
    WNDCLASS wc{style, DefWindowProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, n.c_str()};
    RegisterClass(&wc);
  }
  return n.c_str();
}

HWND Top(UINT classStyle = 0) {
  return CreateWindowEx(0, Cls(classStyle), L"", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr, nullptr,
                        nullptr, nullptr);
}

HWND Child(HWND parent, LPCTSTR cls, LPCTSTR text, DWORD style, int id, RECT r) {
  return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
}

TEST(InputRoutingTest, StaticsWithoutNotifyAreTransparent) {
  Driver d;
  HWND top = Top();
  HWND plain = Child(top, WC_STATIC, L"plain", SS_LEFT, 1, RECT{0, 0, 50, 20});
  HWND notify = Child(top, WC_STATIC, L"notify", SS_NOTIFY, 2, RECT{0, 30, 50, 50});
  MessageSpy spy;
  d.Click(plain);
  EXPECT_EQ(spy.Count(WM_LBUTTONDOWN, top), 1u);  // went through to the parent
  EXPECT_EQ(spy.Count(WM_LBUTTONDOWN, plain), 0u);
  spy.Clear();
  d.Click(notify);
  EXPECT_EQ(spy.Count(WM_LBUTTONDOWN, notify), 1u);
  EXPECT_EQ(CommandsOf(spy, top), (std::vector<std::pair<int, int>>{{2, STN_CLICKED}}));
  DestroyWindow(top);
}

TEST(InputRoutingTest, DoubleClicksNeedTheClassStyleAndTheTime) {
  Driver d;
  struct Case {
    UINT classStyle;
    DWORD gapMs;
    bool dbl;
  } cases[] = {{CS_DBLCLKS, 100, true}, {CS_DBLCLKS, 600, false}, {0, 100, false}};
  for (const Case& c : cases) {
    HWND top = Top(c.classStyle);
    MessageSpy spy(top);
    POINT p = d.CenterOf(top);
    d.Click(p);
    d.AdvanceClock(c.gapMs);
    d.Click(p);
    EXPECT_EQ(spy.Count(WM_LBUTTONDBLCLK) == 1, c.dbl) << c.classStyle << " " << c.gapMs;
    EXPECT_EQ(spy.Count(WM_LBUTTONDOWN), c.dbl ? 1u : 2u);
    DestroyWindow(top);
  }
}

TEST(InputRoutingTest, CaptureTakesMovesOutsideTheWindow) {
  Driver d;
  HWND top = Top();
  HWND a = Child(top, Cls(0), L"", 0, 1, RECT{0, 0, 50, 50});
  MessageSpy spy(a);
  d.ButtonDown(d.CenterOf(a));
  SetCapture(a);
  d.MoveTo(POINT{500, 500});
  EXPECT_EQ(spy.Count(WM_MOUSEMOVE), 2u);  // the press move, and the captured one
  auto last = spy.Entries().back();
  EXPECT_EQ(GET_X_LPARAM(last.lParam), 500 - 100);
  ReleaseCapture();
  EXPECT_EQ(spy.Count(WM_CAPTURECHANGED), 1u);
  d.ButtonUp(POINT{500, 500});
  EXPECT_EQ(spy.Count(WM_LBUTTONUP), 0u);
  DestroyWindow(top);
}

// Releases the capture when a move leaves it, as a hover that captured does.
LRESULT CALLBACK LetGoOutside(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_MOUSEMOVE && GetCapture() == h) {
    RECT r;
    GetClientRect(h, &r);
    if (!PtInRect(&r, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)})) ReleaseCapture();
  }
  return DefWindowProc(h, msg, w, l);
}

// Input comes faster than the window's thread: a move and a click are routed
// to the capture, and handling the move ends it. The click goes to the window
// under the pointer, as it would had the move been handled first.
TEST(InputRoutingTest, AClickQueuedBehindTheMoveThatEndsACaptureGoesWhereThePointerIs) {
  Driver d;
  WNDCLASS wc{0, LetGoOutside, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, L"InputLetGoOutside"};
  RegisterClass(&wc);
  HWND top = Top();
  HWND hover = Child(top, L"InputLetGoOutside", L"", 0, 1, RECT{0, 0, 50, 50});
  HWND other = Child(top, Cls(0), L"", 0, 2, RECT{100, 0, 150, 50});
  d.MoveTo(d.CenterOf(hover));
  SetCapture(hover);
  MessageSpy spy;
  const POINT at = d.CenterOf(other);
  orv::platform::InjectMouseMove(at);
  orv::platform::InjectMouseButton(at, orv::platform::MouseButton::Left, true);
  orv::platform::InjectMouseButton(at, orv::platform::MouseButton::Left, false);
  d.RunUntilIdle();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(spy.Count(WM_LBUTTONDOWN, hover) + spy.Count(WM_LBUTTONUP, hover), 0u);
  EXPECT_EQ(spy.Count(WM_LBUTTONDOWN, other), 1u);
  EXPECT_EQ(spy.Count(WM_LBUTTONUP, other), 1u);
  // Still held: the capture keeps what it was sent.
  SetCapture(other);
  spy.Clear();
  orv::platform::InjectMouseButton(d.CenterOf(hover), orv::platform::MouseButton::Left, true);
  orv::platform::InjectMouseButton(d.CenterOf(hover), orv::platform::MouseButton::Left, false);
  d.RunUntilIdle();
  EXPECT_EQ(spy.Count(WM_LBUTTONDOWN, other), 1u);
  EXPECT_EQ(spy.Count(WM_LBUTTONDOWN, hover), 0u);
  ReleaseCapture();
  DestroyWindow(top);
}

TEST(InputRoutingTest, TrackMouseEventLeaveAndHover) {
  Driver d;
  HWND top = Top();
  HWND a = Child(top, Cls(0), L"", 0, 1, RECT{0, 0, 50, 50});
  MessageSpy spy(a);
  d.MoveTo(d.CenterOf(a));
  TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE | TME_HOVER, a, 300};
  TrackMouseEvent(&tme);
  d.AdvanceClock(299);
  EXPECT_EQ(spy.Count(WM_MOUSEHOVER), 0u);
  d.AdvanceClock(1);
  EXPECT_EQ(spy.Count(WM_MOUSEHOVER), 1u);
  d.AdvanceClock(1000);
  EXPECT_EQ(spy.Count(WM_MOUSEHOVER), 1u);  // once per request
  d.MoveTo(POINT{250, 200});
  EXPECT_EQ(spy.Count(WM_MOUSELEAVE), 1u);
  d.MoveTo(POINT{110, 110});
  EXPECT_EQ(spy.Count(WM_MOUSELEAVE), 1u);
  DestroyWindow(top);
}

TEST(InputRoutingTest, FocusMessagesAndKeyState) {
  Driver d;
  HWND top = Top();
  HWND a = Child(top, Cls(0), L"", 0, 1, RECT{0, 0, 50, 50});
  HWND b = Child(top, Cls(0), L"", 0, 2, RECT{60, 0, 110, 50});
  SetFocus(a);
  MessageSpy spy;
  SetFocus(b);
  EXPECT_EQ(spy.Messages(nullptr, {WM_KILLFOCUS, WM_SETFOCUS}), (std::vector<UINT>{WM_KILLFOCUS, WM_SETFOCUS}));
  EXPECT_EQ(spy.Entries().front().hwnd, a);
  EXPECT_EQ(GetFocus(), b);
  EnableWindow(b, FALSE);
  EXPECT_EQ(GetFocus(), top);  // a disabled window loses the focus, here to its window (no Tab stops)
  EXPECT_EQ(SetFocus(b), nullptr);  // and cannot take it
  SetFocus(a);
  short during = 0;
  spy.Clear();
  d.KeyDown(VK_SHIFT);
  d.KeyDown('X');
  for (auto& e : spy.Entries()) {
    if (e.message == WM_CHAR) during = static_cast<short>(e.wParam);
  }
  EXPECT_EQ(during, L'X');
  EXPECT_LT(GetKeyState(VK_SHIFT), 0);
  d.KeyUp('X');
  d.KeyUp(VK_SHIFT);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  DestroyWindow(top);
}

// A focused control hidden or disabled hands the focus on as Tab would, so
// no key reaches it; Return in a window whose default button is hidden or
// disabled presses nothing.
TEST(InputRoutingTest, AHiddenOrDisabledFocusMovesToTheNextTabStop) {
  Driver d;
  HWND top = Top();
  HWND first = Child(top, WC_BUTTON, L"First", BS_PUSHBUTTON | WS_TABSTOP, 11, RECT{0, 0, 50, 20});
  HWND second = Child(top, WC_BUTTON, L"Second", BS_PUSHBUTTON | WS_TABSTOP, 12, RECT{0, 30, 50, 50});
  HWND third = Child(top, WC_BUTTON, L"Third", BS_PUSHBUTTON | WS_TABSTOP, 13, RECT{0, 60, 50, 80});
  SetFocus(second);
  ShowWindow(second, SW_HIDE);
  EXPECT_EQ(GetFocus(), third);
  EnableWindow(third, FALSE);
  EXPECT_EQ(GetFocus(), first);  // round to the first stop
  ShowWindow(third, SW_HIDE);
  ShowWindow(second, SW_SHOW);
  EXPECT_EQ(GetFocus(), first);  // hiding what has no focus moves nothing

  HWND field = Child(top, WC_EDIT, L"", WS_TABSTOP, 14, RECT{60, 0, 150, 20});
  HWND ok = Child(top, WC_BUTTON, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, RECT{60, 30, 150, 50});
  SetFocus(field);
  d.RunUntilIdle();
  for (int hide : {1, 0}) {
    if (hide)
      ShowWindow(ok, SW_HIDE);
    else
      EnableWindow(ok, FALSE), ShowWindow(ok, SW_SHOW);
    MessageSpy spy;
    MSG m{field, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
    EXPECT_TRUE(IsDialogMessage(top, &m));
    EXPECT_TRUE(CommandsOf(spy, top).empty()) << (hide ? "hidden" : "disabled") << " OK was pressed";
  }
  EnableWindow(ok, TRUE);
  MessageSpy spy;
  MSG m{field, WM_KEYDOWN, VK_RETURN, 1, 0, {}};
  IsDialogMessage(top, &m);
  EXPECT_EQ(CommandsOf(spy, top), (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}}));
  DestroyWindow(top);
}

// Keys typed right after a click, all queued before the window's thread gets
// to any of them: they reach the field the click focused, each with the
// character of its own press (two letters without keys of their own, a
// capital whose Shift is let go before the thread reads it).
TEST(InputRoutingTest, KeysQueuedBehindAClickReachTheFieldItFocused) {
  Driver d;
  HWND top = Top();
  HWND a = Child(top, WC_EDIT, L"", 0, 1, RECT{0, 0, 90, 20});
  HWND b = Child(top, WC_EDIT, L"", 0, 2, RECT{0, 40, 90, 60});
  SetFocus(a);
  d.RunUntilIdle();
  using orv::platform::InjectKey;
  const POINT at = d.CenterOf(b);
  orv::platform::InjectMouseMove(at);
  orv::platform::InjectMouseButton(at, orv::platform::MouseButton::Left, true);
  orv::platform::InjectMouseButton(at, orv::platform::MouseButton::Left, false);
  InjectKey('X', true, L'x');
  InjectKey('X', false);
  InjectKey(VK_SHIFT, true);
  InjectKey('Y', true, L'Y');
  InjectKey('Y', false);
  InjectKey(VK_SHIFT, false);
  for (wchar_t ch : {L'\u00FC', L'\u00F1'}) {
    InjectKey(0xE7, true, ch);  // VK_PACKET
    InjectKey(0xE7, false);
  }
  d.RunUntilIdle();
  wchar_t buf[16] = {};
  GetWindowText(b, buf, 16);
  EXPECT_EQ(std::wstring(buf), L"xY\u00FC\u00F1");
  GetWindowText(a, buf, 16);
  EXPECT_EQ(std::wstring(buf), L"");
  EXPECT_EQ(GetFocus(), b);
  DestroyWindow(top);
}

WNDPROC g_editProc = nullptr;
std::vector<std::wstring> g_fieldSeen;
LRESULT CALLBACK FieldAtReturnOrClick(HWND h, UINT m, WPARAM w, LPARAM l) {
  if ((m == WM_KEYDOWN && w == VK_RETURN) || m == WM_LBUTTONDOWN) {
    wchar_t buf[32] = {};
    GetWindowText(h, buf, 32);
    g_fieldSeen.push_back(buf);
  }
  return CallWindowProc(g_editProc, h, m, w, l);
}

// Letters typed ahead of a busy thread, then Return, a letter and a click,
// all queued before the thread reads any: the Return and the click find
// every letter typed before them in the field (a character is taken before
// the input that came after its key, as a dialog's Enter needs).
TEST(InputRoutingTest, AReturnOrAClickQueuedBehindTypedLettersFindsThemInTheField) {
  Driver d;
  HWND top = Top();
  HWND field = Child(top, WC_EDIT, L"", 0, 1, RECT{0, 0, 90, 20});
  g_editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(field, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FieldAtReturnOrClick)));
  g_fieldSeen.clear();
  SetFocus(field);
  d.RunUntilIdle();
  using orv::platform::InjectKey;
  for (wchar_t ch : {L'a', L'b'}) {
    InjectKey(static_cast<int>(std::towupper(ch)), true, ch);
    InjectKey(static_cast<int>(std::towupper(ch)), false);
  }
  InjectKey(VK_RETURN, true);
  InjectKey(VK_RETURN, false);
  InjectKey('C', true, L'c');
  InjectKey('C', false);
  const POINT at = d.CenterOf(field);
  orv::platform::InjectMouseMove(at);
  orv::platform::InjectMouseButton(at, orv::platform::MouseButton::Left, true);
  orv::platform::InjectMouseButton(at, orv::platform::MouseButton::Left, false);
  d.RunUntilIdle();
  EXPECT_EQ(g_fieldSeen, (std::vector<std::wstring>{L"ab", L"abc"}));
  wchar_t buf[16] = {};
  GetWindowText(field, buf, 16);
  EXPECT_EQ(std::wstring(buf), L"abc");
  DestroyWindow(top);
}

std::vector<UINT_PTR> g_procTicks;
void CALLBACK OnTick(HWND, UINT, UINT_PTR id, DWORD) { g_procTicks.push_back(id); }

TEST(InputRoutingTest, TimersFireFromTheClockOncePerDueTime) {
  Driver d;
  HWND top = Top();
  MessageSpy spy(top);
  SetTimer(top, 1, 100, nullptr);
  SetTimer(top, 2, 250, nullptr);
  UINT_PTR threadTimer = SetTimer(nullptr, 0, 100, OnTick);
  d.AdvanceClockBy(500, 50);
  std::vector<UINT_PTR> ids;
  for (auto& e : spy.Entries()) {
    if (e.message == WM_TIMER) ids.push_back(e.wParam);
  }
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 1u), 5);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 2u), 2);
  EXPECT_EQ(g_procTicks.size(), 5u);
  d.AdvanceClock(10000);  // a late timer fires once, not once per missed period
  EXPECT_EQ(g_procTicks.size(), 6u);
  EXPECT_TRUE(KillTimer(nullptr, threadTimer));
  EXPECT_TRUE(KillTimer(top, 1));
  EXPECT_FALSE(KillTimer(top, 1));
  d.AdvanceClock(1000);
  EXPECT_EQ(g_procTicks.size(), 6u);
  DestroyWindow(top);
}

TEST(InputRoutingTest, EditControlTyping) {
  Driver d;
  struct Case {
    DWORD style;
    int limit;
    std::wstring keys;  // typed text; '<' left, '>' right, '#' backspace, '~' delete, '^' home, '$' end
    std::wstring result;
  } cases[] = {
      {0, 0, L"abc", L"abc"},
      {0, 0, L"abc<<#X", L"Xbc"},
      {0, 0, L"abc^~$Z", L"bcZ"},
      {0, 3, L"abcdef", L"abc"},
      {ES_NUMBER, 0, L"a1b2", L"12"},
      {ES_READONLY, 0, L"abc", L""},
      {ES_UPPERCASE, 0, L"ab", L"AB"},
  };
  for (const Case& c : cases) {
    HWND top = Top();
    HWND e = Child(top, WC_EDIT, L"", c.style, 1, RECT{0, 0, 150, 20});
    if (c.limit) SendMessage(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
    SetFocus(e);
    MessageSpy spy(top);
    for (wchar_t k : c.keys) {
      switch (k) {
        case L'<': d.Key(VK_LEFT); break;
        case L'>': d.Key(VK_RIGHT); break;
        case L'#': d.Key(VK_BACK); break;
        case L'~': d.Key(VK_DELETE); break;
        case L'^': d.Key(VK_HOME); break;
        case L'$': d.Key(VK_END); break;
        default: d.Type(std::wstring(1, k));
      }
    }
    wchar_t buf[64];
    GetWindowText(e, buf, 64);
    EXPECT_EQ(std::wstring(buf), c.result) << c.keys;
    int changes = 0;
    for (auto& cmd : CommandsOf(spy, top)) changes += cmd.second == EN_CHANGE;
    EXPECT_EQ(changes > 0, !c.result.empty());
    DestroyWindow(top);
  }
}

TEST(InputRoutingTest, EditSelectionAndReplace) {
  Driver d;
  HWND top = Top();
  HWND e = Child(top, WC_EDIT, L"hello world", 0, 1, RECT{0, 0, 150, 20});
  SendMessage(e, EM_SETSEL, 6, -1);
  DWORD a = 0, b = 0;
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 6u);
  EXPECT_EQ(b, 11u);
  SetFocus(e);
  d.Type(L"there");
  wchar_t buf[64];
  GetWindowText(e, buf, 64);
  EXPECT_STREQ(buf, L"hello there");
  d.KeyDown(VK_SHIFT);
  d.Key(VK_HOME);
  d.KeyUp(VK_SHIFT);
  SendMessage(e, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L"bye"));
  GetWindowText(e, buf, 64);
  EXPECT_STREQ(buf, L"bye");
  DestroyWindow(top);
}

}  // namespace
