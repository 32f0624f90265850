// The demo dialog (template 9000) under the test driver, modal and
// modeless: clicks, keys, focus, timers and painting, checked by message
// order and by pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;
using orv::platform::test::MessageSpy;

// The three channels differ, so a swap of red and blue between COLORREF and image pixels would
// show up in the PNG check.
constexpr COLORREF kOwnerFill = RGB(0x12, 0x34, 0x56);
constexpr COLORREF kBackground = RGB(0x60, 0x60, 0x6C);
constexpr UINT_PTR kTimer = 7;

// Records each handled notification in events as a short string, so a test can check the order in
// which they arrived. The values in m_name, m_auto and m_radio follow the controls only when the
// data exchange runs, at start-up and on OK.
class CDemoDlg : public CDialogEx {
 public:
  // Without sharedEdit, control 1002 is bound to the dialog's own member. A sharedEdit stays the
  // caller's and must outlive the dialog, which keeps just the pointer.
  explicit CDemoDlg(CWnd* parent = nullptr, CEdit* sharedEdit = nullptr)
      : CDialogEx(9000, parent), edit_(sharedEdit ? sharedEdit : &ownEdit_) {}

  CString m_name;
  int m_auto = 0;
  // Zero-based index within the radio group that starts at 1007, so 1008 gives 1; -1 means no
  // button is selected.
  int m_radio = -1;
  std::vector<std::wstring> events;
  int ticks = 0;
  bool swallowEnter = false;

 protected:
  // Runs in both directions: values to controls from the base OnInitDialog, controls to values
  // from OnOK. The DDX_Control lines attach the windows to their objects, which later code such as
  // LimitText relies on.
  void DoDataExchange(CDataExchange* dx) override {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, 1002, *edit_);
    DDX_Control(dx, 1010, owner_);
    DDX_Text(dx, 1002, m_name);
    DDX_Check(dx, 1005, m_auto);
    DDX_Radio(dx, 1007, m_radio);
  }

  // The base call comes first because its data exchange binds edit_; before that there is no
  // window for LimitText to act on. It also means the "change" from filling the edit is recorded
  // ahead of "init".
  BOOL OnInitDialog() override {
    CDialogEx::OnInitDialog();
    SetBackgroundColor(kBackground);
    brush_.CreateSolidBrush(kBackground);
    SetTimer(kTimer, 100, nullptr);
    edit_->LimitText(8);
    events.push_back(L"init");
    // TRUE leaves the initial focus to the dialog manager, which gives it to the first tab stop.
    return TRUE;
  }

  // Returning FALSE for Enter skips the base class's dialog key handling, so the key goes on to
  // the focused control as an ordinary message and the default button is not pressed.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (swallowEnter && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return FALSE;
    return CDialogEx::PreTranslateMessage(msg);
  }

  afx_msg void OnPush() { events.push_back(L"push"); }
  afx_msg void OnClickMe() { events.push_back(L"static"); }
  afx_msg void OnNameChange() { events.push_back(L"change"); }
  afx_msg void OnAutoCheck() { events.push_back(L"auto"); }
  afx_msg void OnRadio(UINT id) { events.push_back(L"radio" + std::to_wstring(id)); }
  afx_msg void OnTimer(UINT_PTR id) {
    if (id == kTimer) ++ticks;
  }
  // Control 1010 is filled with one flat colour that the pixel checks can look for; other
  // owner-drawn items go to the base class.
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis) {
    if (id == 1010) {
      CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, kOwnerFill);
      return;
    }
    CDialogEx::OnDrawItem(id, dis);
  }
  // Static controls get a transparent text background and a brush of the dialog's own colour, so
  // no differently coloured box shows behind them. The brush is a member because it must still
  // exist when the control paints after this returns.
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl) {
    HBRUSH hbr = CDialogEx::OnCtlColor(dc, wnd, ctl);
    if (ctl == CTLCOLOR_STATIC) {
      dc->SetBkMode(TRANSPARENT);
      return brush_;
    }
    return hbr;
  }

  DECLARE_MESSAGE_MAP()

 private:
  CEdit ownEdit_;
  CEdit* edit_;
  CStatic owner_;
  CBrush brush_;
};

// Static 1009 reports clicks only if its template style includes SS_NOTIFY. The range entry passes
// the control id to OnRadio, which is how "radio1008" gets its number.
BEGIN_MESSAGE_MAP(CDemoDlg, CDialogEx)
  ON_BN_CLICKED(1012, OnPush)
  ON_STN_CLICKED(1009, OnClickMe)
  ON_EN_CHANGE(1002, OnNameChange)
  ON_BN_CLICKED(1005, OnAutoCheck)
  ON_CONTROL_RANGE(BN_CLICKED, 1007, 1008, OnRadio)
  ON_WM_TIMER()
  ON_WM_DRAWITEM()
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

// Dragged by its body, as the small dialogs are.
class CDragDlg : public CDemoDlg {
 public:
  std::vector<CPoint> moves;

 protected:
  // Posting a caption press makes the system start its window-move loop as if the title bar were
  // held. Being posted, it is handled after this handler has returned.
  afx_msg void OnLButtonDown(UINT flags, CPoint pt) {
    PostMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    CDemoDlg::OnLButtonDown(flags, pt);
  }
  afx_msg void OnMove(int x, int y) {
    moves.push_back(CPoint(x, y));
    CDemoDlg::OnMove(x, y);
  }
  DECLARE_MESSAGE_MAP()
};

// Chains to the CDemoDlg map, so the timer, drawing and command handlers there still work.
BEGIN_MESSAGE_MAP(CDragDlg, CDemoDlg)
  ON_WM_LBUTTONDOWN()
  ON_WM_MOVE()
END_MESSAGE_MAP()

std::string TempPng(const char* name) { return std::string(::testing::TempDir()) + name; }

TEST(DemoDialogTest, ModalDialogTakesInputTimersAndPaints) {
  Driver d;
  CDemoDlg dlg;
  std::wstring focusAtStart;
  HWND ownerDraw = nullptr;
  COLORREF fill = 0, back = 0;
  bool savedPng = false;
  POINT inPng{};
  // The steps are queued before DoModal because that call blocks until the dialog ends; they run
  // from inside its message loop.
  d.Then([&] {
    HWND focus = ::GetFocus();
    focusAtStart = std::to_wstring(::GetDlgCtrlID(focus));
    d.Type(L"Hello World");  // 11 characters, the edit takes 8
  });
  d.Then([&] { d.Click(d.Find(1005)); });
  d.Then([&] { d.Click(d.Find(1008)); });
  d.Then([&] { d.Click(d.Find(1009)); });
  d.Then([&] { d.Click(d.Find(1012)); });
  // With a 100 ms timer, 350 ms of driver time gives ticks at 100, 200 and 300, hence the expected
  // 3.
  d.Then([&] { d.AdvanceClockBy(350, 50); });
  d.Then([&] {
    // Pixels and positions are taken while the dialog is up, since its windows no longer exist
    // once DoModal returns.
    ownerDraw = d.Find(1010);
    fill = d.ClientPixel(ownerDraw, 5, 5);
    back = d.ClientPixel(dlg.m_hWnd, 2, 60);
    savedPng = d.SaveWindow(dlg.m_hWnd, TempPng("demo_modal.png"));
    RECT wr;
    ::GetWindowRect(dlg.m_hWnd, &wr);
    // The screenshot starts at the window's outer corner, not the client area. With the window at
    // (100, 80) and the point at (130, 120) on screen, the pixel to read is (30, 40).
    POINT p = d.ScreenPoint(ownerDraw, POINT{5, 5});
    inPng = POINT{p.x - wr.left, p.y - wr.top};
  });
  d.Then([&] { d.Click(d.Find(IDOK)); });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(focusAtStart, L"1002");  // the first tab stop
  EXPECT_EQ(dlg.m_name, L"Hello Wo");
  EXPECT_EQ(dlg.m_auto, BST_CHECKED);
  EXPECT_EQ(dlg.m_radio, 1);
  EXPECT_EQ(dlg.ticks, 3);
  EXPECT_EQ(fill, kOwnerFill);
  EXPECT_EQ(back, kBackground);
  ASSERT_TRUE(savedPng);
  orv::image::Image png;
  ASSERT_TRUE(orv::image::DecodeFile(TempPng("demo_modal.png"), &png));
  // A COLORREF keeps red in the low byte, so kOwnerFill is 0x563412 as a number while the image
  // pixel reads 0x123456. The mask drops the top byte.
  EXPECT_EQ(png.At(inPng.x, inPng.y) & 0xFFFFFF, 0x123456u);  // 0xRRGGBB of kOwnerFill
  std::vector<std::wstring> clicks;
  for (auto& e : dlg.events) {
    if (e != L"change") clicks.push_back(e);
  }
  EXPECT_EQ(clicks, (std::vector<std::wstring>{L"init", L"auto", L"radio1008", L"static", L"push"}));
  // One EN_CHANGE from the data exchange of OnInitDialog, one per typed character.
  EXPECT_EQ(std::count(dlg.events.begin(), dlg.events.end(), L"change"), 1 + 8);
  EXPECT_EQ(dlg.m_hWnd, nullptr);  // the window is gone after DoModal
}

// No modal loop blocks here, so the test calls the driver directly instead of queuing steps.
TEST(DemoDialogTest, EnterEscapeAndTabInModelessDialog) {
  Driver d;
  CDemoDlg dlg;
  ASSERT_TRUE(dlg.Create(9000));
  dlg.ShowWindow(SW_SHOW);
  d.RunUntilIdle();
  EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), 1002);
  d.Key(VK_TAB);
  EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), 1005);
  d.Key(VK_TAB);
  EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), 1006);
  d.KeyWithShift(VK_TAB);
  EXPECT_EQ(::GetDlgCtrlID(::GetFocus()), 1005);
  d.Key(VK_SPACE);  // presses the focused check box
  EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, 1005), BST_CHECKED);

  dlg.swallowEnter = true;  // as the small dialogs do: Enter never closes
  d.Key(VK_RETURN);
  EXPECT_TRUE(dlg.IsWindowVisible());
  dlg.swallowEnter = false;
  d.Key(VK_RETURN);  // default button IDOK: OnOK hides the modeless dialog
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
  // The space key changed just the button; m_auto was written by the data exchange that OnOK ran.
  EXPECT_EQ(dlg.m_auto, BST_CHECKED);
  // Closing a modeless dialog with OK hides it but keeps the window, so it has to be destroyed
  // explicitly.
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(DemoDialogTest, ApplicationOwnedControlIsBoundAgainToEachNewDialog) {
  Driver d;
  CEdit shared;  // outlives both dialogs
  for (int round = 0; round < 2; ++round) {
    CDemoDlg dlg(nullptr, &shared);
    d.Then([&] {
      EXPECT_EQ(shared.m_hWnd, ::GetDlgItem(dlg.m_hWnd, 1002));
      shared.SetWindowText(round == 0 ? L"first" : L"second");
      d.Click(d.Find(IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_name, round == 0 ? L"first" : L"second");
    // The handle must be cleared when the dialog goes: DDX_Control attaches only an object without
    // a window, so a stale handle would keep the second round from binding.
    EXPECT_EQ(shared.m_hWnd, nullptr);
  }
}

TEST(DemoDialogTest, ModalDisablesItsOwnerAndNestedBoxesStack) {
  Driver d;
  CDemoDlg outer;
  bool ownerDisabled = false, innerOwnerDisabled = false;
  INT_PTR innerResult = 0;
  d.Then([&] {
    CDemoDlg inner(&outer);
    // Queued from within a running step, this has to run in the inner dialog's loop, ahead of the
    // outer step queued below. Otherwise outer would be ended while inner is still open and
    // ownerDisabled would be true.
    d.Then([&] {
      innerOwnerDisabled = !::IsWindowEnabled(outer.m_hWnd);
      d.Key(VK_ESCAPE);
    });
    innerResult = inner.DoModal();
  });
  d.Then([&] {
    ownerDisabled = !::IsWindowEnabled(outer.m_hWnd);
    outer.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(outer.DoModal(), IDCANCEL);
  EXPECT_TRUE(innerOwnerDisabled);
  EXPECT_FALSE(ownerDisabled);  // enabled again when the inner box ended
  EXPECT_EQ(innerResult, IDCANCEL);
}

// A box asked for while a modeless window the main dialog owns is active
// (a progress window), or for a hidden window, holds the main dialog too: a
// click on the main dialog's OK, and a press queued for it before the box
// opened, end nothing. Both windows take input again after the box.
TEST(DemoDialogTest, ABoxOverAnOwnedWindowHoldsTheMainDialog) {
  Driver d;
  CDemoDlg main;
  CDemoDlg progress, hidden;
  struct Seen {
    bool mainHeld = false, progressHeld = false;
  } overProgress, overHidden;
  bool enabledAfter = false;
  HWND progressWnd = nullptr, activeBefore = nullptr, activeAfter = nullptr;
  d.Then([&] {
    ASSERT_TRUE(hidden.Create(9000, &main));
    hidden.ShowWindow(SW_HIDE);
    ASSERT_TRUE(progress.Create(9000, &main));
    progress.ShowWindow(SW_SHOW);
    progressWnd = progress.m_hWnd;
  });
  d.Then([&] {
    // Checked later against progressWnd: the case is meaningful only if the owned window, not the
    // main dialog, is active when the box opens.
    activeBefore = ::GetActiveWindow();
    CDemoDlg box;  // no parent: the active window owns it
    // The press and release wait in the queue when the box opens, so the box's own loop is what
    // dispatches them. If the disabled main dialog acted on them, it would end with IDOK instead
    // of IDCANCEL.
    HWND ok = ::GetDlgItem(main.m_hWnd, IDOK);
    ::PostMessage(ok, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    ::PostMessage(ok, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    d.Then([&] {
      overProgress = {!::IsWindowEnabled(main.m_hWnd), !::IsWindowEnabled(progress.m_hWnd)};
      d.Click(d.FindById(main.m_hWnd, IDOK));
    });
    d.Then([&] { d.Key(VK_ESCAPE); });
    box.DoModal();
    enabledAfter = ::IsWindowEnabled(main.m_hWnd) && ::IsWindowEnabled(progress.m_hWnd);
    activeAfter = ::GetActiveWindow();
  });
  d.Then([&] {
    // The named parent is an invisible window, yet the visible main dialog and the progress window
    // must be disabled as well.
    CDemoDlg box(&hidden);
    d.Then([&] {
      overHidden = {!::IsWindowEnabled(main.m_hWnd), !::IsWindowEnabled(progress.m_hWnd)};
      d.Key(VK_ESCAPE);
    });
    box.DoModal();
  });
  // The main dialog ends last, with IDCANCEL, so an IDOK result can only come from one of the
  // presses on its OK button.
  d.Then([&] {
    progress.DestroyWindow();
    hidden.DestroyWindow();
    main.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(main.DoModal(), IDCANCEL) << "the main dialog's OK took a press under the box";
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(activeBefore, progressWnd);
  EXPECT_TRUE(overProgress.mainHeld);
  EXPECT_TRUE(overProgress.progressHeld);
  EXPECT_TRUE(overHidden.mainHeld);
  EXPECT_TRUE(overHidden.progressHeld);
  EXPECT_TRUE(enabledAfter);
  EXPECT_EQ(activeAfter, progressWnd) << "the activation goes back to the window active before the box";
}

TEST(DemoDialogTest, WorkerThreadEndsTheModalDialog) {
  Driver d;
  CDemoDlg dlg;
  d.Then([&] {
    // The worker gets the plain window handle by value and uses no dialog object, because MFC ties
    // window objects to the thread that created them.
    HWND h = dlg.m_hWnd;
    std::thread worker([h] {
      ::SetWindowText(::GetDlgItem(h, 1011), L"from the worker");  // carried to the GUI thread
      ::EndDialog(h, 42);                                             // posted
    });
    // Serve the worker's send while it waits (the driver's loop would too).
    while (::IsWindowVisible(h) && ::GetWindowTextLength(::GetDlgItem(h, 1011)) != 15) d.RunUntilIdle();
    // Joining earlier would deadlock, as SetWindowText from another thread waits for this one to
    // process the message. The loop above ends once the 15 characters of "from the worker" have
    // arrived; EndDialog is posted and needs no answer, so the join can finish.
    worker.join();
  });
  EXPECT_EQ(dlg.DoModal(), 42);
  EXPECT_FALSE(d.Stuck());
}

TEST(DemoDialogTest, CaptionlessDragByClientArea) {
  Driver d;
  CDragDlg dlg;
  ASSERT_TRUE(dlg.Create(9000));
  dlg.ShowWindow(SW_SHOW);
  d.RunUntilIdle();
  CRect before;
  dlg.GetWindowRect(&before);
  POINT body = d.ScreenPoint(dlg.m_hWnd, POINT{3, 130});  // no control there
  // The press lands on bare dialog surface, reaches OnLButtonDown and becomes a caption drag, so
  // the window should shift by exactly the pointer's 40 and 25 pixels.
  d.Drag(body, POINT{body.x + 40, body.y + 25});
  CRect after;
  dlg.GetWindowRect(&after);
  EXPECT_EQ(after.left - before.left, 40);
  EXPECT_EQ(after.top - before.top, 25);
  EXPECT_FALSE(dlg.moves.empty());
}

}  // namespace
