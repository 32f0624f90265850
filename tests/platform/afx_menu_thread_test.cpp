// The system menu (entries kept per window, WM_SYSCOMMAND to OnSysCommand)
// and threads made from a runtime class.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;

// Checks that a window's system menu can be edited without touching another window's, and that
// threads created from a runtime class report the right exit code. WM_SYSCOMMAND goes through the
// message map to a handler that records the id and then calls CWnd, whose default handling
// performs the close. The thread half runs one class twice, steered by a static flag, since the
// framework and not the test constructs the object.
class MenuWnd : public CWnd {
 public:
  std::vector<UINT> commands;
  afx_msg void OnSysCommand(UINT id, LPARAM l) {
    commands.push_back(id);
    CWnd::OnSysCommand(id, l);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MenuWnd, CWnd)
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

TEST(SystemMenuTest, EachWindowKeepsItsOwnEntriesAndPicksReachOnSysCommand) {
  Driver d;
  MenuWnd a, b;
  ASSERT_TRUE(a.CreateEx(0, AfxRegisterWndClass(0), L"a", WS_POPUP | WS_VISIBLE | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0,
                         100, 100, nullptr, nullptr));
  ASSERT_TRUE(b.CreateEx(0, AfxRegisterWndClass(0), L"b", WS_POPUP | WS_VISIBLE | WS_SYSMENU, 0, 0, 100, 100, nullptr,
                         nullptr));
  CMenu* menu = a.GetSystemMenu(FALSE);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(a.GetSystemMenu(FALSE), menu);
  EXPECT_NE(b.GetSystemMenu(FALSE), menu);
  const UINT base = menu->GetMenuItemCount();
  EXPECT_EQ(menu->GetMenuState(SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // A missing entry reads as -1, which has every bit set. The MF_GRAYED check on the first window
  // would therefore also fail if its entry were absent.
  EXPECT_EQ(b.GetSystemMenu(FALSE)->GetMenuState(SC_MINIMIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, 0x10, L"&About...");
  ASSERT_EQ(menu->GetMenuItemCount(), base + 2);
  CString text;
  menu->GetMenuString(0x10, text, MF_BYCOMMAND);
  EXPECT_EQ(text, CString(L"&About..."));
  // The separator took index base, so the new text entry sits at base + 1.
  EXPECT_EQ(menu->GetMenuItemID(static_cast<int>(base) + 1), 0x10u);
  EXPECT_EQ(b.GetSystemMenu(FALSE)->GetMenuString(0x10, text, MF_BYCOMMAND), 0);

  a.SendMessage(WM_SYSCOMMAND, 0x10, 0);
  EXPECT_EQ(a.commands, (std::vector<UINT>{0x10}));
  EXPECT_TRUE(::IsWindow(a));
  // Reverting brings the style's entries back.
  EXPECT_EQ(a.GetSystemMenu(TRUE), nullptr);
  // Fetched again, not read through the old pointer, because the revert discards the changed menu.
  EXPECT_EQ(a.GetSystemMenu(FALSE)->GetMenuItemCount(), base);
  // Close goes on to the default: the window closes.
  a.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(::IsWindow(a.m_hWnd));
  b.DestroyWindow();
}

// Atomic because InitInstance raises it on the new thread while the test reads it on its own.
std::atomic<int> g_made{0};

class CountingThread : public CWinThread {
  DECLARE_DYNCREATE(CountingThread)
 public:
  static std::atomic<bool> loop;
  BOOL InitInstance() override {
    ++g_made;
    if (!loop) {
      // Returning FALSE skips the message loop, so this value is what the thread ends with.
      m_nExitCode = 3;
      return FALSE;  // work done in InitInstance, no loop
    }
    ::PostQuitMessage(7);
    // The quit message is already in this thread's queue, so the loop that TRUE starts ends at
    // once with code 7.
    return TRUE;
  }
};
std::atomic<bool> CountingThread::loop{false};
IMPLEMENT_DYNCREATE(CountingThread, CWinThread)

class NotAThread : public CObject {
  DECLARE_DYNCREATE(NotAThread)
};
IMPLEMENT_DYNCREATE(NotAThread, CObject)

DWORD RunToEnd(bool loop) {
  // Set before the thread exists, so InitInstance cannot read the previous run's value.
  CountingThread::loop = loop;
  CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CountingThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  EXPECT_NE(t, nullptr);
  if (!t) return 0;
  EXPECT_TRUE(dynamic_cast<CountingThread*>(t));
  // Keeps the object alive past the thread's end; the handle is still needed, and the delete below
  // frees it.
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  EXPECT_EQ(::WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeThread(t->m_hThread, &code);
  delete t;
  return code;
}

TEST(RuntimeClassThreadTest, RunsInitInstanceThenItsLoopOrItsExit) {
  g_made = 0;
  EXPECT_EQ(RunToEnd(false), 3u);  // InitInstance FALSE: ExitInstance's code
  EXPECT_EQ(RunToEnd(true), 7u);   // the loop's quit code
  EXPECT_EQ(g_made.load(), 2);
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(NotAThread)), nullptr);
  EXPECT_EQ(AfxBeginThread(static_cast<CRuntimeClass*>(nullptr)), nullptr);
  EXPECT_EQ(::GetCurrentThread(), ::GetCurrentThread());
  EXPECT_NE(::GetCurrentThread(), nullptr);
}

}  // namespace
