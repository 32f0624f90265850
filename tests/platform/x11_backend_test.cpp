// The X11 backend on a real X server: an Xvfb started on a free display for
// the test, driven by xdotool as a user would, and read back with XGetImage.
// Skipped when Xvfb is not installed.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#undef Status
#undef Bool
#undef None

#include "platform/afxwin.h"
#include "platform/backend/clipboard.h"
#include "platform/backend/x11_backend.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"
#include "tests/support/x11_session.h"

extern char** environ;

namespace {

using orv::platform::test::MessageSpy;

using orv::test::Clock;
using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::Spawn;
using orv::test::Within;
using orv::test::X11Test;

// The demo dialog, modeless, dragged by its body like the small dialogs.
class CDemoX11 : public CDialogEx {
 public:
  CDemoX11() : CDialogEx(9000) {}
  std::vector<std::wstring> events;
  int closes = 0;

 protected:
  afx_msg void OnPush() { events.push_back(L"push"); }
  afx_msg void OnLButtonDown(UINT flags, CPoint pt) {
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    CDialogEx::OnLButtonDown(flags, pt);
  }
  afx_msg void OnClose() {
    ++closes;
    DestroyWindow();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDemoX11, CDialogEx)
  ON_BN_CLICKED(1012, OnPush)
  ON_WM_LBUTTONDOWN()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

TEST_F(X11Test, DemoDialogIsARealWindowThatTakesClicksKeysAndDrags) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  MessageSpy spy;
  CDemoX11 dlg;
  ASSERT_TRUE(dlg.Create(9000));
  dlg.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  HWND h = dlg.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));

  // Found by its title, as a task bar or a script finds it.
  std::string found;
  ASSERT_EQ(Tool({"xdotool", "search", "--name", "^Demo$"}, &found), 0);
  EXPECT_EQ(std::stoul(found), orv::platform::X11WindowOf(h));

  // What the X server shows is the window's own rendering, pixel for pixel.
  ASSERT_TRUE(PumpUntil([&] {
    auto shown = Grab(h);
    auto own = orv::platform::CaptureWindow(h);
    if (!shown || !own || shown->Width() != own->Width() || shown->Height() != own->Height()) return false;
    for (int y = 0; y < own->Height(); ++y) {
      for (int x = 0; x < own->Width(); ++x) {
        if ((shown->Row(y)[x] & 0xFFFFFF) != (own->Row(y)[x] & 0xFFFFFF)) return false;
      }
    }
    return true;
  }));
  orv::image::SaveSurface(*Grab(h), std::string(::testing::TempDir()) + "x11_demo.png");

  // A click on the push button, then typing into the edit.
  CWnd* push = dlg.GetDlgItem(1012);
  CWnd* edit = dlg.GetDlgItem(1002);
  CRect pr, er;
  push->GetWindowRect(&pr);
  edit->GetWindowRect(&er);
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(pr.CenterPoint().x), std::to_string(pr.CenterPoint().y),
                  "click", "1"}),
            0);
  ASSERT_TRUE(PumpUntil([&] { return !dlg.events.empty(); }));
  EXPECT_GE(spy.Count(WM_LBUTTONDOWN, push->GetSafeHwnd()), 1u);
  EXPECT_EQ(dlg.events, std::vector<std::wstring>{L"push"});

  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(er.CenterPoint().x), std::to_string(er.CenterPoint().y),
                  "click", "1", "type", "--delay", "1", "Ab1"}),
            0);
  CString text;
  ASSERT_TRUE(PumpUntil([&] {
    edit->GetWindowText(text);
    return text.Find(L"Ab1") >= 0;
  })) << CString(text).ToUtf8();
  EXPECT_GE(spy.Count(WM_CHAR, edit->GetSafeHwnd()), 3u);

  // Dragged by its body at a person's pace: the X window moves with it.
  CRect before;
  dlg.GetWindowRect(&before);
  POINT grab{before.left + 6, before.bottom - 6};
  ASSERT_EQ(Tool({"xdotool", "mousemove", std::to_string(grab.x), std::to_string(grab.y), "mousedown", "1", "sleep", "0.3",
                  "mousemove", std::to_string(grab.x + 20), std::to_string(grab.y + 10), "sleep", "0.3", "mousemove",
                  std::to_string(grab.x + 60), std::to_string(grab.y + 40), "sleep", "0.3", "mouseup", "1"}),
            0);
  CRect now;
  ASSERT_TRUE(PumpUntil([&] {
    dlg.GetWindowRect(&now);
    return now.left == before.left + 60 && now.top == before.top + 40;
  })) << "at " << now.left << "," << now.top << " from " << before.left << "," << before.top;
  ASSERT_TRUE(PumpUntil([&] {
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child;
    unsigned long xid = orv::platform::X11WindowOf(h);
    XGetWindowAttributes(dpy_, xid, &a);
    XTranslateCoordinates(dpy_, xid, DefaultRootWindow(dpy_), 0, 0, &x, &y, &child);
    return x == before.left + 60 && y == before.top + 40;
  }));

  // The window manager's close: WM_DELETE_WINDOW becomes WM_CLOSE.
  SendDelete(h);
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(h); }));
  EXPECT_EQ(dlg.closes, 1);
}

// Another program on the display, holding the CLIPBOARD selection.
class ClipboardOwner {
 public:
  ClipboardOwner(const std::string& display, std::string text) : text_(std::move(text)) {
    dpy_ = XOpenDisplay(display.c_str());
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy_, XInternAtom(dpy_, "CLIPBOARD", 0), win_, CurrentTime);
    XSync(dpy_, 0);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ClipboardOwner() {
    stop_.store(true);
    thread_.join();
    XCloseDisplay(dpy_);
  }

 private:
  void Serve() {
    const Atom utf8 = XInternAtom(dpy_, "UTF8_STRING", 0);
    while (!stop_.load()) {
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      if (!XPending(dpy_)) ::poll(&p, 1, 50);
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type != SelectionRequest) continue;
        const XSelectionRequestEvent& rq = ev.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = rq.requestor;
        reply.selection = rq.selection;
        reply.target = rq.target;
        reply.time = rq.time;
        if (rq.target == utf8) {
          XChangeProperty(dpy_, rq.requestor, rq.property, utf8, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
          reply.property = rq.property;
        }
        XSendEvent(dpy_, rq.requestor, 0, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(dpy_);
      }
    }
  }
  Display* dpy_;
  Window win_;
  std::string text_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(X11Test, ClipboardTextGoesThroughTheClipboardSelection) {
  // Copied here, pasted by another program.
  ASSERT_TRUE(orv::platform::SetClipboardText(L"/srv/m\u00E9dia/\U0001F3B5.mkv"));
  Window probe = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(dpy_, "CLIPBOARD", 0), utf8 = XInternAtom(dpy_, "UTF8_STRING", 0);
  const Atom prop = XInternAtom(dpy_, "PROBE", 0);
  std::string got;
  ASSERT_TRUE(PumpUntil([&] {
    XEvent ev;
    if (!XCheckTypedWindowEvent(dpy_, probe, SelectionNotify, &ev)) {
      if (XGetSelectionOwner(dpy_, clipboard) != 0 && got.empty()) {
        XConvertSelection(dpy_, clipboard, utf8, prop, probe, CurrentTime);
        XFlush(dpy_);
        got = "?";
      }
      return false;
    }
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    got.clear();
    if (ev.xselection.property &&
        XGetWindowProperty(dpy_, probe, prop, 0, 4096, 1, AnyPropertyType, &type, &format, &n, &after, &data) == 0 &&
        data) {
      got.assign(reinterpret_cast<char*>(data), n);
      XFree(data);
    }
    return true;
  }));
  EXPECT_EQ(got, "/srv/m\xC3\xA9" "dia/\xF0\x9F\x8E\xB5.mkv");

  // Copied by another program, pasted here.
  ClipboardOwner other(server_->Display(), "/home/u/Vid\xC3\xA9os");
  ASSERT_TRUE(PumpUntil([&] { return orv::platform::GetClipboardText() == std::wstring(L"/home/u/Vid\u00E9os"); }));
}

TEST_F(X11Test, MessageBoxIsAWindowAPersonAnswers) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  HWND owner = ::CreateWindowEx(0, L"#32770", L"Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(owner); }));
  std::atomic<bool> ownerDisabled{false};
  std::thread person([&] {
    const std::string env = "DISPLAY=" + server_->Display();
    auto run = [&](std::vector<std::string> argv) {
      pid_t pid = Spawn(argv, {env});
      int st = -1;
      if (pid > 0) ::waitpid(pid, &st, 0);
    };
    run({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Question$"});
    ownerDisabled.store(!::IsWindowEnabled(owner));
    // Enter takes the default button, the second one here.
    run({"xdotool", "search", "--name", "^Question$", "windowfocus", "--sync", "key", "Return"});
  });
  int answer = ::MessageBox(owner, L"Replace the file?", L"Question", MB_YESNO | MB_DEFBUTTON2);
  person.join();
  EXPECT_EQ(answer, IDNO);
  EXPECT_TRUE(ownerDisabled.load());
  EXPECT_TRUE(::IsWindowEnabled(owner));
  EXPECT_EQ(::FindWindow(nullptr, L"Question"), nullptr);
  ::DestroyWindow(owner);
}

TEST_F(X11Test, TitlesBeyondTheBasicPlaneReachTheWindowManager) {
  HWND h = ::CreateWindowEx(0, L"#32770", L"Music \U0001F3B5 \u00E9t\u00E9", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10,
                            10, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));
  EXPECT_EQ(NetWmName(orv::platform::X11WindowOf(h)), "Music \xF0\x9F\x8E\xB5 \xC3\xA9t\xC3\xA9");
  ::SetWindowText(h, L"\U0001F600");
  ASSERT_TRUE(PumpUntil([&] { return NetWmName(orv::platform::X11WindowOf(h)) == "\xF0\x9F\x98\x80"; }));
  ::DestroyWindow(h);
}

// Where a top-level X window is in the server's stacking order (higher is
// nearer the top); -1 when it is not a child of the root.
int StackIndex(::Display* dpy, unsigned long xid) {
  ::Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) return -1;
  int at = -1;
  for (unsigned i = 0; i < n; ++i) {
    if (kids[i] == xid) at = static_cast<int>(i);
  }
  if (kids) XFree(kids);
  return at;
}

TEST_F(X11Test, AnOwnedWindowComesUpWithItsOwnerOnAClick) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  auto make = [](const wchar_t* title, HWND owner, int x, int y) {
    return ::CreateWindowEx(0, L"#32770", title, WS_POPUP | WS_CAPTION | WS_VISIBLE, x, y, 240, 160, owner, nullptr,
                            nullptr, nullptr);
  };
  HWND owner = make(L"Owner", nullptr, 10, 10);
  HWND owned = make(L"Owned", owner, 80, 60);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(owner) && Viewable(owned); }));
  HWND other = make(L"Other", nullptr, 200, 40);  // covers both in part
  auto index = [&](HWND h) { return StackIndex(dpy_, orv::platform::X11WindowOf(h)); };
  // Mapped last, it is on top; being the foreground window, nothing raises the owner again.
  ::SetForegroundWindow(other);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(other) && index(other) > index(owned) && index(other) > index(owner); }))
      << "owner " << index(owner) << ", owned " << index(owned) << ", other " << index(other);
  ASSERT_TRUE(ClickAt(30, 150));  // the owner, where nothing lies over it
  EXPECT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == owner && index(owner) > index(other); }));
  EXPECT_TRUE(PumpUntil([&] { return index(owned) > index(owner); }))
      << "owner " << index(owner) << ", owned " << index(owned) << ", other " << index(other);
  ::DestroyWindow(owner);
  ::DestroyWindow(other);
}

// A dialog with no caption bar, owned by another window (the skin's boxes,
// progress and result windows), is a window a person answers, not a drop
// list: it takes the keyboard focus as it appears, whatever the display saw
// of it first, and the keys typed go to it without a click.
TEST_F(X11Test, AnOwnedDialogWithoutACaptionTakesTheKeyboardWhenItAppears) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  HWND owner = ::CreateWindowEx(0, L"#32770", L"Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 300, 200,
                                nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(owner); }));
  auto xFocus = [&] {
    ::Window f = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &f, &revert);
    return static_cast<unsigned long>(f);
  };
  ASSERT_TRUE(PumpUntil([&] { return xFocus() == orv::platform::X11WindowOf(owner); }));
  HWND box = ::CreateWindowEx(0, L"#32770", L"Box", WS_POPUP | WS_BORDER, 60, 40, 200, 120, owner, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(box, nullptr);
  // The display has its window before it is shown.
  ASSERT_TRUE(PumpUntil([&] { return orv::platform::X11WindowOf(box) != 0; }));
  MessageSpy spy(box);
  ::ShowWindow(box, SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(box); }));
  EXPECT_TRUE(PumpUntil([&] { return xFocus() == orv::platform::X11WindowOf(box); }, 20000))
      << "focus on " << xFocus() << ", the box is " << orv::platform::X11WindowOf(box);
  ASSERT_TRUE(Xdo({"key", "x"}));
  EXPECT_TRUE(PumpUntil([&] { return spy.Count(WM_KEYDOWN, box) > 0; }, 20000));
  ::DestroyWindow(box);
  ::DestroyWindow(owner);
}

// A FocusIn the program did not ask for (the focus going back from an
// unmapped progress window to its owner under the pointer) is taken on the
// window thread later; a message box the program has opened over the owner
// by then keeps the activation and the focus (the box after a GIF run came
// up without the keyboard).
TEST_F(X11Test, AFocusInNoOneAskedForDoesNotTakeTheActivationFromANewBox) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  HWND owner = ::CreateWindowEx(0, L"#32770", L"Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 400, 300,
                                nullptr, nullptr, nullptr, nullptr);
  HWND progress = ::CreateWindowEx(0, L"#32770", L"Progress", WS_POPUP | WS_BORDER | WS_VISIBLE, 240, 200, 150, 80,
                                   owner, nullptr, nullptr, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(owner) && Viewable(progress); }));
  auto xFocus = [&] {
    ::Window f = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &f, &revert);
    return static_cast<unsigned long>(f);
  };
  ASSERT_TRUE(PumpUntil([&] { return xFocus() == orv::platform::X11WindowOf(progress); }));
  auto ownerFocusIn = std::make_shared<std::atomic<bool>>(false);
  orv::platform::SetX11EventHook([ownerFocusIn, owner](int type, HWND h) {
    if (type == FocusIn && h == owner) ownerFocusIn->store(true);
  });
  struct Unhook {
    ~Unhook() { orv::platform::SetX11EventHook(nullptr); }
  } unhook;
  // Hidden as the backend sees it, the activation not yet moved on; the X
  // focus lands on the owner.
  ::SetWindowPos(progress, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return !Viewable(progress); }));
  XSetInputFocus(dpy_, orv::platform::X11WindowOf(owner), RevertToParent, CurrentTime);
  XSync(dpy_, False);
  ASSERT_TRUE(Within(20000, [&] { return ownerFocusIn->load(); })) << "no FocusIn for the owner";
  // The box's X window is made after that FocusIn was handled (one X thread).
  HWND box = ::CreateWindowEx(0, L"#32770", L"Box", WS_POPUP | WS_BORDER, 80, 60, 200, 100, owner, nullptr, nullptr,
                              nullptr);
  ASSERT_TRUE(Within(20000, [&] { return orv::platform::X11WindowOf(box) != 0; }));
  ::EnableWindow(owner, FALSE);  // as a modal box does
  ::ShowWindow(box, SW_SHOW);
  EXPECT_TRUE(PumpUntil([&] {
    return Viewable(box) && ::GetForegroundWindow() == box && xFocus() == orv::platform::X11WindowOf(box);
  }, 20000)) << "foreground " << (::GetForegroundWindow() == owner ? "the owner" : "another window");
  ::DestroyWindow(box);
  ::EnableWindow(owner, TRUE);
  ::DestroyWindow(progress);
  ::DestroyWindow(owner);
}

// The FocusIn that answers the backend's own focus request, held on the X
// thread until the next window is made foreground (one the X thread does not
// know yet), must not activate its window again: that activation reached the
// window thread after the last window was made foreground and raised the
// owner and its owned window over it ("owner 2, owned 3, other 1").
TEST_F(X11Test, AFocusAnswerHeldUntilTheNextWindowIsForegroundLeavesTheLastOneOnTop) {
  struct Gate {
    std::atomic<HWND> holdFor{nullptr};
    std::atomic<bool> holding{false}, release{false};
  };
  const wchar_t* titles[] = {L"Owner", L"Owned", L"Other"};
  for (int held : {0, 1}) {  // the owner's answer, then the owned window's
    SCOPED_TRACE(held == 0 ? "the owner's focus answer held" : "the owned window's focus answer held");
    auto gate = std::make_shared<Gate>();
    orv::platform::SetX11EventHook([gate](int type, HWND h) {
      if (type != FocusIn || !h || h != gate->holdFor.load()) return;
      gate->holdFor.store(nullptr);
      gate->holding.store(true);
      Within(20000, [&] { return gate->release.load(); });
    });
    HWND w[3] = {};
    for (int i = 0; i < 3; ++i) {
      // Shown after it is created, so that its first focus answer is the one held.
      w[i] = ::CreateWindowEx(0, L"#32770", titles[i], WS_POPUP | WS_CAPTION, 10 + 90 * i, 10 + 40 * i, 240, 160,
                              i == 1 ? w[0] : nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(w[i], nullptr);
      if (i == held) gate->holdFor.store(w[i]);
      ::ShowWindow(w[i], SW_SHOW);  // and makes it foreground
      if (i == held) {
        ASSERT_TRUE(Within(20000, [&] { return gate->holding.load(); }));
      }
      if (i == held + 1) {
        gate->release.store(true);
        // Mapped after the held answer was handled; nothing is pumped yet.
        ASSERT_TRUE(Within(20000, [&] { return Viewable(w[i]); }));
      }
    }
    ::SetForegroundWindow(w[2]);
    auto index = [&](HWND h) { return StackIndex(dpy_, orv::platform::X11WindowOf(h)); };
    auto lastOnTop = [&] {
      return ::GetForegroundWindow() == w[2] && Viewable(w[2]) && index(w[2]) > index(w[1]) &&
             index(w[2]) > index(w[0]);
    };
    EXPECT_TRUE(PumpUntil(lastOnTop)) << "owner " << index(w[0]) << ", owned " << index(w[1]) << ", other "
                                      << index(w[2]) << ", foreground " << (::GetForegroundWindow() == w[2]);
    // Whatever the X thread posted about those focus changes has come once a
    // later title reaches the server; the order holds after it.
    ::SetWindowText(w[2], L"Other again");
    EXPECT_TRUE(PumpUntil([&] { return NetWmName(orv::platform::X11WindowOf(w[2])) == "Other again"; }));
    EXPECT_TRUE(PumpUntil(lastOnTop)) << "owner " << index(w[0]) << ", owned " << index(w[1]) << ", other "
                                      << index(w[2]);
    orv::platform::SetX11EventHook(nullptr);
    gate->release.store(true);
    for (HWND h : {w[1], w[0], w[2]}) ::DestroyWindow(h);
  }
}

// A click on field B and letters typed right after it, all handled by the
// X thread while the window's thread is held (it serves what the X thread
// sends it, but takes no posted input): the letters land in B, which the
// click focuses once the thread gets to it, not in A that had the focus.
TEST_F(X11Test, LettersTypedRightAfterAClickLandInTheClickedFieldOnAHeldThread) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  HWND top = ::CreateWindowEx(0, L"#32770", L"Fields", WS_POPUP | WS_CAPTION | WS_VISIBLE, 40, 40, 260, 120,
                              nullptr, nullptr, nullptr, nullptr);
  auto field = [&](int id, int y) {
    return ::CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, y, 200, 24, top,
                            reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
  };
  HWND a = field(1, 10), b = field(2, 50);
  ::SetForegroundWindow(top);
  ::SetFocus(a);
  ASSERT_TRUE(PumpUntil([&] {
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    return Viewable(top) && focus == orv::platform::X11WindowOf(top);
  }));
  // The move after the letters marks the end: when the X thread comes to
  // it, it has handed the click and every key over.
  struct Gate {
    std::atomic<bool> keys{false};
    HANDLE done = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
  };
  auto gate = std::make_shared<Gate>();
  orv::platform::SetX11EventHook([gate](int type, HWND) {
    if (type == KeyRelease) gate->keys.store(true);
    if (type == MotionNotify && gate->keys.load()) ::SetEvent(gate->done);
  });
  RECT br{};
  ::GetWindowRect(b, &br);
  const int bx = (br.left + br.right) / 2, by = (br.top + br.bottom) / 2;
  // Nothing posted is taken meanwhile: only what the X thread sends is served.
  auto serveUntil = [](const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (Clock::now() > until) return false;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_SENDMESSAGE);
    }
    return true;
  };
  const std::vector<std::string> env{"DISPLAY=" + server_->Display()};
  const pid_t typing = Spawn({"xdotool", "mousemove", "--sync", std::to_string(bx), std::to_string(by), "click", "1",
                              "type", "--delay", "1", "Bc"},
                             env);
  ASSERT_GT(typing, 0);
  int status = -1;
  EXPECT_TRUE(serveUntil([&] { return ::waitpid(typing, &status, WNOHANG) == typing; }));
  const pid_t mark = Spawn({"xdotool", "mousemove", std::to_string(bx + 5), std::to_string(by)}, env);
  ASSERT_GT(mark, 0);
  const DWORD held = ::MsgWaitForMultipleObjects(1, &gate->done, FALSE, 20000, QS_SENDMESSAGE);
  orv::platform::SetX11EventHook(nullptr);
  EXPECT_EQ(held, WAIT_OBJECT_0) << "the X thread never came to the move after the letters";
  EXPECT_NE(orv::test::WaitForExit(mark), -1);
  auto text = [](HWND h) {
    wchar_t buf[32] = {};
    ::GetWindowText(h, buf, 32);
    return CString(buf).ToUtf8();
  };
  EXPECT_TRUE(PumpUntil([&] { return text(b) == "Bc"; })) << "B: " << text(b) << ", A: " << text(a);
  EXPECT_EQ(text(a), "");
  EXPECT_EQ(::GetFocus(), b);
  ::CloseHandle(gate->done);
  ::DestroyWindow(top);
}

TEST_F(X11Test, WindowGoneWhileItsExposeIsQueuedAndTheNextOneStillShows) {
  for (int i = 0; i < 20; ++i) {
    HWND h = ::CreateWindowEx(0, L"#32770", L"Brief", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10 + i, 10, 120, 80,
                              nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ::UpdateWindow(h);
    ::DestroyWindow(h);
  }
  HWND last = ::CreateWindowEx(0, L"#32770", L"Last", WS_POPUP | WS_CAPTION | WS_VISIBLE, 300, 10, 120, 80, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(last); }));
  std::string found;
  ASSERT_EQ(Tool({"xwininfo", "-root", "-tree"}, &found), 0);
  EXPECT_EQ(found.find("\"Brief\""), std::string::npos) << found;
  EXPECT_NE(found.find("\"Last\""), std::string::npos) << found;
  ::DestroyWindow(last);
}

class CSendTarget : public CDialogEx {
 public:
  CSendTarget() : CDialogEx(9000) {}
  std::atomic<bool> shown{false};

 protected:
  BOOL OnInitDialog() override {
    CDialogEx::OnInitDialog();
    shown.store(true);
    return TRUE;
  }
  afx_msg LRESULT OnWorker(WPARAM w, LPARAM) {
    EndDialog(static_cast<int>(w));
    return 55;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSendTarget, CDialogEx)
  ON_MESSAGE(WM_APP + 3, OnWorker)
END_MESSAGE_MAP()

TEST_F(X11Test, WorkerSendReachesAModalLoopAndAnIdleProgramUsesNoCpu) {
  CSendTarget dlg;
  std::atomic<LRESULT> reply{0};
  std::thread worker([&] {
    // Wait for the dialog, then talk to it from this thread.
    HWND h = nullptr;
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < end && !(dlg.shown.load() && (h = ::FindWindow(nullptr, L"Demo")) != nullptr)) {
      std::this_thread::yield();
    }
    timespec a{}, b{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    // Two seconds of an idle dialog on the display (this thread sleeps too).
    HANDLE never = ::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    ::WaitForSingleObject(never, 2000);
    ::CloseHandle(never);
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    const double cpu = static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9;
    EXPECT_LT(cpu, 0.2) << "CPU seconds used by an idle program over 2 s";
    if (h) reply.store(::SendMessage(h, WM_APP + 3, 77, 0));
  });
  EXPECT_EQ(dlg.DoModal(), 77);
  worker.join();
  EXPECT_EQ(reply.load(), 55);
}

#ifdef ORVANDEL_EXE
TEST_F(X11Test, TheProgramShowsItsMainWindowAndEndsWhenClosed) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  pid_t app = SpawnProgram(ORVANDEL_EXE, "x11_home");
  ASSERT_GT(app, 0);
  std::string found;
  EXPECT_EQ(Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Orvandel$"}, &found), 0);
  unsigned long xid = found.empty() ? 0 : std::stoul(found);
  if (xid) {
    SendDeleteTo(xid);
    // The program asks before it closes: Yes is the focused first button.
    std::string box;
    EXPECT_EQ(Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Exit$"}, &box), 0);
    if (!box.empty()) {
      box = box.substr(0, box.find('\n'));
      Xdo({"windowfocus", "--sync", box});
      Xdo({"key", "--window", box, "space"});
    }
  }
  const int status = WaitForExit(app);
  ASSERT_NE(status, -1) << "the program did not end when its window was closed";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
#endif

TEST(X11ChoiceTest, NoDisplayIsReportedAndTheVariableForcesHeadless) {
  std::string why;
  EXPECT_EQ(orv::platform::MakeX11Backend(":997", &why), nullptr);
  EXPECT_NE(why.find(":997"), std::string::npos) << why;
  ::setenv("ORVANDEL_HEADLESS", "1", 1);
  EXPECT_EQ(orv::platform::ChooseDisplay(&why), orv::platform::DisplayChoice::Headless);
  ::unsetenv("ORVANDEL_HEADLESS");
  std::string saved = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  ::unsetenv("DISPLAY");
  EXPECT_EQ(orv::platform::ChooseDisplay(&why), orv::platform::DisplayChoice::NoDisplay);
  EXPECT_EQ(why, "DISPLAY is not set");
  if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
  orv::platform::SetBackend(nullptr);
}

// A window whose vertical bar is followed as programs do.
class CScrolledX11 : public CWnd {
 public:
  afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar*) {
    if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) SetScrollPos(SB_VERT, static_cast<int>(pos));
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CScrolledX11, CWnd)
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

class BurstTest : public X11Test {
 protected:
  // xdotool while the window's thread is busy (not pumping) until it ends:
  // everything it does reaches the program in one burst.
  bool XdoWhileBusy(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const pid_t pid = Spawn(args, {"DISPLAY=" + server_->Display()});
    int status = -1;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};

TEST_F(BurstTest, DragsInOneBurstMoveTheBodyAndTheThumbAllTheWay) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  CDemoX11 dlg;
  ASSERT_TRUE(dlg.Create(9000));
  dlg.SetWindowPos(nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(dlg.GetSafeHwnd()); }));
  // Press, moves and release in one xdotool run, faster than the window's
  // thread: the body drag still ends where the button came up.
  for (int round = 0; round < 4; ++round) {
    CRect before;
    dlg.GetWindowRect(&before);
    const int gx = before.left + 6, gy = before.bottom - 6;
    const int dx = round % 2 ? -30 : 50, dy = round % 2 ? -20 : 35;
    ASSERT_TRUE(XdoWhileBusy({"mousemove", std::to_string(gx), std::to_string(gy), "mousedown", "1", "mousemove",
                              std::to_string(gx + dx / 2), std::to_string(gy + dy / 2), "mousemove",
                              std::to_string(gx + dx), std::to_string(gy + dy), "mouseup", "1"}));
    CRect now;
    ASSERT_TRUE(PumpUntil([&] {
      dlg.GetWindowRect(&now);
      return now.left == before.left + dx && now.top == before.top + dy;
    })) << "round " << round << " at " << now.left << "," << now.top << " from " << before.left << "," << before.top;
    // The X server has it there too before the next press.
    ASSERT_TRUE(PumpUntil([&] {
      int x = 0, y = 0;
      Window child;
      XTranslateCoordinates(dpy_, orv::platform::X11WindowOf(dlg.GetSafeHwnd()), DefaultRootWindow(dpy_), 0, 0, &x, &y,
                            &child);
      return x == now.left && y == now.top;
    }));
  }
  dlg.DestroyWindow();

  CScrolledX11 w;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)), L"Scrolled",
                         WS_POPUP | WS_VISIBLE | WS_VSCROLL, 60, 60, 200, 150, nullptr, nullptr));
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 0, 0};
  w.SetScrollInfo(SB_VERT, &si);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(w.GetSafeHwnd()); }));
  // The thumb (11 px at the top of a 116 px track) dragged past the end
  // and out of the bar, in one burst.
  const int x = 60 + 191, y = 60 + 22;
  ASSERT_TRUE(XdoWhileBusy({"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "mousemove",
                   std::to_string(x - 80), std::to_string(y + 40), "mousemove", std::to_string(x - 80),
                   std::to_string(y + 300), "mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return w.GetScrollPos(SB_VERT) == 90; })) << w.GetScrollPos(SB_VERT);
  // What the X server shows is the bar drawn with its thumb at the end.
  ASSERT_TRUE(PumpUntil([&] {
    auto shown = Grab(w.GetSafeHwnd());
    return shown && (shown->Row(150 - 17 - 5)[191] & 0xFFFFFF) ==
                        (orv::platform::CaptureWindow(w.GetSafeHwnd())->Row(150 - 17 - 5)[191] & 0xFFFFFF);
  }));
  w.DestroyWindow();
}

}  // namespace
