// The window tree: creation and destruction order, the destroy cascade with
// reparenting and destruction from WM_DESTROY, z-order, coordinates,
// SetWindowPos, subclassing, and calls from other threads.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;
using orv::platform::test::MessageSpy;

// One class whose procedure runs per-window hooks set by the tests.
std::map<HWND, std::function<void(UINT, WPARAM, LPARAM)>>& Hooks() {
  // Shared by all tests in the program. Hooks capture locals of their test by reference, so a test
  // that sets some has to clear them before it returns.
  static std::map<HWND, std::function<void(UINT, WPARAM, LPARAM)>> h;
  return h;
}

// A hook only observes: the result comes from DefWindowProc either way. Messages sent during
// creation find no hook, because tests add it under the handle that creation returns.
LRESULT CALLBACK HookProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  auto it = Hooks().find(h);
  if (it != Hooks().end()) it->second(m, w, l);
  return DefWindowProc(h, m, w, l);
}

LPCTSTR TestClass() {
  // The static initialiser registers the class on the first call only; registering the same name
  // twice would fail.
  static bool done = [] {
    WNDCLASS wc{CS_DBLCLKS, HookProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, L"TreeTest"};
    return RegisterClass(&wc) != 0;
  }();
  (void)done;
  return L"TreeTest";
}

// Takes edges, not sizes: {10, 20, 210, 120} becomes position 10, 20 with size 200 by 100. With a
// parent the window is a child and its id travels in the menu parameter; without one it is a
// popup.
HWND Make(HWND parent, int id, RECT r, DWORD style = WS_VISIBLE) {
  return CreateWindowEx(0, TestClass(), L"", style | (parent ? WS_CHILD : WS_POPUP), r.left, r.top,
                        r.right - r.left, r.bottom - r.top, parent,
                        reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
}

const std::vector<UINT> kLife = {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                 WM_DESTROY, WM_NCDESTROY};

TEST(WindowTreeTest, CreationSendsMessagesInWin32Order) {
  Driver d;
  // Has to exist before the window does, or the creation messages would be missed.
  MessageSpy spy;
  HWND top = Make(nullptr, 0, RECT{10, 20, 210, 120});
  EXPECT_EQ(spy.Messages(top, kLife),
            (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  HWND child = Make(top, 5, RECT{1, 2, 11, 12});
  EXPECT_EQ(spy.Count(WM_PARENTNOTIFY, top), 1u);
  EXPECT_EQ(GetDlgItem(top, 5), child);
  EXPECT_EQ(GetDlgCtrlID(child), 5);
  EXPECT_EQ(GetParent(child), top);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  // The child's position is added to the parent's client origin: 10 + 1 and 20 + 2. The bottom
  // edge below is 20 + 12.
  EXPECT_EQ(p.x, 11);
  EXPECT_EQ(p.y, 22);
  RECT rc;
  GetWindowRect(child, &rc);
  EXPECT_EQ(rc.left, 11);
  EXPECT_EQ(rc.bottom, 32);
  DestroyWindow(top);
  EXPECT_FALSE(IsWindow(child));
}

TEST(WindowTreeTest, DestroyCascadeSurvivesReparentingAndDestroyFromWmDestroy) {
  Driver d;
  HWND other = Make(nullptr, 0, RECT{0, 0, 50, 50});
  HWND top = Make(nullptr, 0, RECT{0, 0, 100, 100});
  HWND a = Make(top, 1, RECT{0, 0, 10, 10});
  HWND b = Make(top, 2, RECT{10, 0, 20, 10});
  HWND a1 = Make(a, 11, RECT{0, 0, 5, 5});
  HWND c = Make(top, 3, RECT{20, 0, 30, 10});
  std::vector<std::pair<HWND, UINT>> order;
  for (HWND h : {top, a, b, a1, c}) {
    Hooks()[h] = [h, &order](UINT m, WPARAM, LPARAM) {
      if (m == WM_DESTROY || m == WM_NCDESTROY) order.emplace_back(h, m);
    };
  }
  // The parent's WM_DESTROY moves c away and destroys b itself.
  auto parentHook = Hooks()[top];
  // The recording hook was copied out first, since this assignment replaces it. It runs before the
  // changes to the tree, so the WM_DESTROY of top is noted ahead of that of b.
  Hooks()[top] = [&, parentHook](UINT m, WPARAM w, LPARAM l) {
    parentHook(m, w, l);
    if (m == WM_DESTROY) {
      SetParent(c, other);
      DestroyWindow(b);
    }
  };
  EXPECT_TRUE(DestroyWindow(top));
  // b is finished while top is still handling WM_DESTROY. For a and a1, WM_DESTROY goes from
  // parent to child and WM_NCDESTROY from child to parent. c is missing because it had a new
  // parent before the cascade went through the children.
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{top, WM_DESTROY},
                                                         {b, WM_DESTROY},
                                                         {b, WM_NCDESTROY},
                                                         {a, WM_DESTROY},
                                                         {a1, WM_DESTROY},
                                                         {a1, WM_NCDESTROY},
                                                         {a, WM_NCDESTROY},
                                                         {top, WM_NCDESTROY}}));
  EXPECT_TRUE(IsWindow(c));
  EXPECT_EQ(GetParent(c), other);
  for (HWND h : {top, a, b, a1}) EXPECT_FALSE(IsWindow(h));
  // Destroys c as well, whose hook still writes to order, so the hooks are cleared only
  // afterwards.
  DestroyWindow(other);
  Hooks().clear();
}

TEST(WindowTreeTest, ZOrderSetWindowPosAndChildFromPoint) {
  Driver d;
  HWND top = Make(nullptr, 0, RECT{0, 0, 100, 100});
  HWND first = Make(top, 1, RECT{0, 0, 50, 50});
  HWND second = Make(top, 2, RECT{25, 25, 75, 75});
  // Children are added at the bottom: creation order is tab order.
  EXPECT_EQ(GetWindow(top, GW_CHILD), first);
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  // 30, 30 lies in both children, and the one higher in z-order wins.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{30, 30}), first);
  MessageSpy spy(second);
  SetWindowPos(second, HWND_TOP, 30, 30, 40, 40, SWP_NOACTIVATE);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{35, 35}), second);
  EXPECT_EQ(spy.Messages(second, {WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  spy.Clear();
  // The flags make the zero size and the null insert-after handle count for nothing; only the
  // position changes.
  SetWindowPos(second, nullptr, 31, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // a move: no WM_SIZE
  EXPECT_EQ(spy.Count(WM_MOVE), 1u);
  EXPECT_EQ(spy.Count(WM_SIZE), 0u);
  // Inside the parent but on no child gives the parent itself; outside the parent gives null.
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{99, 99}), top);
  EXPECT_EQ(ChildWindowFromPoint(top, POINT{150, 10}), nullptr);
  ShowWindow(second, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(second));
  // The point is inside second, now at 31, 30 to 71, 70, but a hidden child is passed over.
  EXPECT_EQ(RealChildWindowFromPoint(top, POINT{60, 60}), top);
  DestroyWindow(top);
}

// An owned window stays above its owner however the owner is brought up.
TEST(WindowTreeTest, OwnedWindowsComeUpWithTheirOwner) {
  Driver d;
  HWND other = Make(nullptr, 0, RECT{40, 0, 300, 300});  // leaves the owner's left edge bare
  HWND owner = Make(nullptr, 0, RECT{0, 0, 200, 200});
  // Make would turn a window with a parent into a child. Here WS_POPUP makes the same argument the
  // owner.
  auto popup = [](HWND own, RECT r) {
    return CreateWindowEx(0, TestClass(), L"", WS_POPUP | WS_VISIBLE, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, own, nullptr, nullptr, nullptr);
  };
  HWND owned = popup(owner, RECT{50, 50, 150, 150});
  HWND nested = popup(owned, RECT{90, 90, 130, 130});  // owned by the owned one
  ASSERT_EQ(GetWindow(owned, GW_OWNER), owner);
  // The first point is in other, owner and owned but left of nested, which starts at 90. The
  // second is in all four.
  const POINT both{60, 60}, nestedAt{120, 120};
  struct Raise {
    const char* how;
    bool ownerOnTop;
    std::function<void()> run;
  };
  // The click at 10, 10 hits the owner because other starts at x 40. In the last two rows only the
  // order among the three is checked, not their place relative to other.
  const std::vector<Raise> raises = {
      {"SetWindowPos HWND_TOP", true, [&] { SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }},
      {"BringWindowToTop", true, [&] { BringWindowToTop(owner); }},
      {"SetForegroundWindow", true, [&] { SetForegroundWindow(owner); }},
      {"click on the owner", true, [&] { d.Click(POINT{10, 10}); }},
      {"owner sent to the bottom", false, [&] { SetWindowPos(owner, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }},
      {"owned sent below its owner", false, [&] { SetWindowPos(owned, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }},
  };
  for (const Raise& r : raises) {
    SCOPED_TRACE(r.how);
    // The unrelated window goes over all three first.
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // Activation moves away too, so that the foreground and click rows start with the owner
    // inactive.
    SetActiveWindow(other);
    ASSERT_EQ(WindowFromPoint(both), other);
    r.run();
    d.RunUntilIdle();
    EXPECT_EQ(GetWindow(nested, GW_HWNDNEXT), owned);
    EXPECT_EQ(GetWindow(owned, GW_HWNDNEXT), owner);
    EXPECT_EQ(GetWindow(owned, GW_HWNDPREV), nested);
    if (r.ownerOnTop) {
      EXPECT_EQ(GetWindow(owner, GW_HWNDNEXT), other);
      EXPECT_EQ(WindowFromPoint(both), owned);
      EXPECT_EQ(WindowFromPoint(nestedAt), nested);
    }
  }
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(owned));
  DestroyWindow(other);
}

TEST(WindowTreeTest, FrameStylesGiveTheClientRectangle) {
  Driver d;
  // Frame widths add up on each side: a border takes 1, a client edge 2, both together 3. A
  // caption has the 3 of the dialog frame and 23 more at the top.
  struct Case {
    DWORD style, exStyle;
    RECT expected;  // client rectangle in window coordinates
  } cases[] = {
      {0, 0, {0, 0, 100, 80}},
      {WS_BORDER, 0, {1, 1, 99, 79}},
      {WS_DLGFRAME, 0, {3, 3, 97, 77}},
      {0, WS_EX_CLIENTEDGE, {2, 2, 98, 78}},
      {WS_BORDER, WS_EX_CLIENTEDGE, {3, 3, 97, 77}},
      {WS_CAPTION, 0, {3, 3 + 23, 97, 77}},
  };
  for (const Case& c : cases) {
    HWND h = CreateWindowEx(c.exStyle, TestClass(), L"", WS_POPUP | c.style, 100, 100, 100, 80, nullptr, nullptr,
                            nullptr, nullptr);
    RECT wr, cr;
    GetWindowRect(h, &wr);
    GetClientRect(h, &cr);
    POINT o{0, 0};
    ClientToScreen(h, &o);
    // Turns the client area into window coordinates. With WS_BORDER the client origin is at 101 on
    // screen and the window at 100, so left is 1, and right is 1 + 98 = 99.
    RECT got{o.x - wr.left, o.y - wr.top, o.x - wr.left + cr.right, o.y - wr.top + cr.bottom};
    EXPECT_TRUE(EqualRect(&got, &c.expected)) << "style " << std::hex << c.style << " ex " << c.exStyle;
    // The way back: growing the client rectangle by the same styles must give the window's width
    // of 100 again.
    RECT adj{0, 0, cr.right, cr.bottom};
    AdjustWindowRectEx(&adj, WS_POPUP | c.style, FALSE, c.exStyle);
    EXPECT_EQ(adj.right - adj.left, 100);
    DestroyWindow(h);
  }
}

LRESULT CALLBACK Upper(HWND h, UINT m, WPARAM w, LPARAM l);
WNDPROC g_old = nullptr;
// Passes everything on to the procedure it replaced, but swaps the text of WM_SETTEXT, so the
// title shows whether the call came through here.
LRESULT CALLBACK Upper(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_SETTEXT) return CallWindowProc(g_old, h, m, w, reinterpret_cast<LPARAM>(L"SUB"));
  return CallWindowProc(g_old, h, m, w, l);
}

TEST(WindowTreeTest, SubclassingPropsAndWindowLongs) {
  Driver d;
  HWND h = Make(nullptr, 0, RECT{0, 0, 10, 10});
  g_old = reinterpret_cast<WNDPROC>(SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Upper)));
  EXPECT_EQ(g_old, &HookProc);
  SetWindowText(h, L"text");
  wchar_t buf[16];
  GetWindowText(h, buf, 16);
  EXPECT_STREQ(buf, L"SUB");
  SetWindowLongPtr(h, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 1234);
  EXPECT_TRUE(GetWindowLongPtr(h, GWL_STYLE) & WS_VISIBLE);
  // The property holds just the pointer, so value has to live until the property is removed.
  int value = 7;
  SetProp(h, L"key", &value);
  EXPECT_EQ(GetProp(h, L"key"), &value);
  EXPECT_EQ(RemoveProp(h, L"key"), &value);
  EXPECT_EQ(GetProp(h, L"key"), nullptr);
  DestroyWindow(h);
}

TEST(WindowTreeTest, WorkerCallsAreCarriedToTheWindowThread) {
  Driver d;
  HWND top = Make(nullptr, 0, RECT{0, 0, 50, 50});
  DWORD gui = GetCurrentThreadId();
  std::vector<DWORD> threads;
  // threads has no lock: the hook is expected to run on the window's thread alone, which the ids
  // then confirm.
  Hooks()[top] = [&](UINT m, WPARAM, LPARAM) {
    if (m == WM_SETTEXT || m == WM_SHOWWINDOW || m == WM_ENABLE || m == WM_DESTROY) threads.push_back(GetCurrentThreadId());
  };
  std::atomic<bool> done{false};
  std::thread worker([&] {
    SetWindowText(top, L"worker");
    ShowWindow(top, SW_HIDE);
    EnableWindow(top, FALSE);
    DestroyWindow(top);  // posted: never blocks
    done = true;
  });
  // The window's thread must keep handling messages while the worker runs. Joining straight away
  // would block both, as the worker's calls are carried out here.
  while (!done) {
    // The 10 ms limit lets the loop see done even when no message arrives.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    d.RunUntilIdle();
  }
  worker.join();
  // The destruction is only posted, so it may still be in the queue when the worker has ended.
  d.RunUntilIdle();
  EXPECT_FALSE(IsWindow(top));
  // One each for the text, the hiding, the disabling and the destruction.
  ASSERT_EQ(threads.size(), 4u);
  for (DWORD t : threads) EXPECT_EQ(t, gui);
  Hooks().clear();
}

}  // namespace
