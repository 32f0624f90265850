// The application object as a command target (ID_HELP from its own map and
// from a dialog), its profile under the registry key, and the common
// controls' registration.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/afx/afx_msgmap.h"
#include "platform/afxwin.h"
#include "platform/sys/registry.h"
#include "platform/testing/test_driver.h"

namespace {

// Checks how an application object built on CWinApp takes commands, keeps profile values and
// survives exceptions. A command given to OnCmdMsg, or sent as WM_COMMAND to a dialog that does
// not handle it, ends in the base class's OnHelp, which m_nHelpRequests counts. The exception test
// lets a window procedure and a worker thread throw, then reads the message box log and the
// thread's exit code. The profile test points the registry store at a file named after the process
// before any value is read or written.
class CHelpApp : public CWinApp {
 public:
  CHelpApp() : CWinApp(L"TestApp") {}

 protected:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CHelpApp, CWinApp)
  ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

// What a user's input makes a library throw ends the action, not the
// program: the user is told, the window and what it holds stay.
class CThrowingWnd : public CWnd {
 public:
  // Raised before the throw, so a count of 1 shows that the message arrived once and was not sent
  // again after the exception.
  int calls = 0;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_APP + 1) {
      ++calls;
      throw std::filesystem::filesystem_error("Cannot convert character sequence",
                                              std::make_error_code(std::errc::illegal_byte_sequence));
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

// Never returns a value, so the exit code 1 checked later has to come from the code that catches
// the exception around the worker.
UINT ThrowingWorker(LPVOID) { throw std::runtime_error("no such file"); }

TEST(AfxAppTest, AThrowingHandlerOrWorkerIsReportedAndTheProgramGoesOn) {
  orv::platform::test::Driver d;
  // The size check further down expects exactly one box, so entries left by earlier tests have to
  // go first.
  orv::platform::ClearMessageBoxLog();
  CThrowingWnd w;
  ASSERT_TRUE(w.CreateEx(0, L"Static", L"list", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr));
  EXPECT_EQ(::SendMessage(w.m_hWnd, WM_APP + 1, 0, 0), 0);
  EXPECT_EQ(w.calls, 1);
  EXPECT_TRUE(::IsWindow(w.m_hWnd));
  const auto boxes = orv::platform::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(L"The action could not be completed."), std::wstring::npos);
  EXPECT_NE(boxes[0].text.find(L"Cannot convert character sequence"), std::wstring::npos);
  wchar_t text[16] = {};
  ::GetWindowText(w.m_hWnd, text, 16);
  EXPECT_EQ(std::wstring(text), L"list");
  w.DestroyWindow();

  // Starts suspended so that m_bAutoDelete can be cleared before the worker runs. A thread object
  // that deletes itself at its end would leave the wait, the exit code query and the delete using
  // freed memory.
  CWinThread* t = AfxBeginThread(ThrowingWorker, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  ASSERT_EQ(::WaitForSingleObject(t->m_hThread, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(::GetExitCodeThread(t->m_hThread, &code));
  EXPECT_EQ(code, 1u);
  delete t;
}

TEST(AfxAppTest, HelpCommandReachesTheApplicationFromItsMapAndFromADialog) {
  orv::platform::test::Driver d;
  CHelpApp app;
  EXPECT_TRUE(app.IsKindOf(RUNTIME_CLASS(CCmdTarget)));
  EXPECT_TRUE(app.IsKindOf(RUNTIME_CLASS(CWinThread)));
  EXPECT_EQ(app.m_dwRestartManagerSupportFlags, 0u);
  EXPECT_EQ(AFX_RESTART_MANAGER_SUPPORT_RESTART, 1u);

  EXPECT_TRUE(app.OnCmdMsg(ID_HELP, 0, nullptr, nullptr));
  // No map entry matches this id, so the routing reports FALSE and the help count stays at 1.
  EXPECT_FALSE(app.OnCmdMsg(ID_HELP + 1, 0, nullptr, nullptr));
  EXPECT_EQ(app.m_nHelpRequests, 1);

  // A dialog passes a menu command its own map does not take to the app;
  // control notifications stay with the dialog.
  CDialog dlg(9000);
  ASSERT_TRUE(dlg.Create(9000));
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
  EXPECT_EQ(app.m_nHelpRequests, 2);
  // BN_CLICKED is 0, so wParam equals that of the menu command above. The non-zero lParam alone
  // marks this as a control notification, which must not raise the count.
  dlg.SendMessage(WM_COMMAND, MAKEWPARAM(ID_HELP, BN_CLICKED), reinterpret_cast<LPARAM>(dlg.m_hWnd));
  EXPECT_EQ(app.m_nHelpRequests, 2);
  dlg.DestroyWindow();
}

TEST(AfxAppTest, ProfileValuesLiveUnderTheRegistryKey) {
  // The process id keeps parallel runs apart, and the unlink removes a store left by an earlier
  // process with the same id, which would spoil the default-value checks.
  const std::string store = "/tmp/afx_app_test_registry_" + std::to_string(::getpid());
  ::unlink(store.c_str());
  orv::platform::SetRegistryStorePath(store);
  {
    CHelpApp app;
    // No key yet: reads give the default, writes fail.
    EXPECT_EQ(app.GetProfileInt(L"Settings", L"Count", 3), 3u);
    EXPECT_FALSE(app.WriteProfileInt(L"Settings", L"Count", 7));

    app.SetRegistryKey(L"Local AppWizard-Generated Applications");
    EXPECT_STREQ(app.m_pszRegistryKey, L"Local AppWizard-Generated Applications");
    EXPECT_STREQ(app.m_pszProfileName, L"TestApp");
    EXPECT_EQ(app.GetProfileString(L"Settings", L"Name", L"none"), L"none");
    EXPECT_TRUE(app.WriteProfileInt(L"Settings", L"Count", 7));
    EXPECT_TRUE(app.WriteProfileString(L"Settings", L"Name", L"clip"));
    EXPECT_EQ(app.GetProfileInt(L"Settings", L"Count", 3), 7u);
    EXPECT_EQ(app.GetProfileString(L"Settings", L"Name"), L"clip");
    // Reads without the app object to pin the layout: Software, registry key, profile name, then
    // section, with the entry as the value name.
    auto raw = orv::platform::RegistryReadDword(
        HKEY_CURRENT_USER, L"Software\\Local AppWizard-Generated Applications\\TestApp\\Settings", L"Count");
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(*raw, 7u);
  }
  orv::platform::SetRegistryStorePath("");
  ::unlink(store.c_str());
  ::unlink((store + ".lock").c_str());
}

TEST(AfxAppTest, InitCommonControlsRegistersTheListView) {
  orv::platform::test::Driver d;
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
  // The structure's first field carries its own size: two 4-byte fields, so 8.
  INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
  EXPECT_EQ(sizeof(icc), 8u);
  EXPECT_TRUE(InitCommonControlsEx(&icc));
  EXPECT_TRUE(InitCommonControlsEx(&icc));  // again: still fine
  HWND list = ::CreateWindowEx(0, WC_LISTVIEW, L"", WS_POPUP | LVS_REPORT, 0, 0, 100, 50, nullptr, nullptr, nullptr,
                               nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0), 0);
  ::DestroyWindow(list);
  AfxEnableControlContainer();
}

}  // namespace
