// The program's start: single-instance lock, product information, the
// long-lived objects, the main window run modally, and a clean end.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "gif/GifGenerator.h"
#include "gif/GifOption.h"
#include "platform/testing/test_driver.h"
#include "tests/app/app_test_env.h"

namespace {

using orv::test::RunProgram;
using orv::test::ScratchEnv;

// Runs the program (with a ceiling) and gives what it wrote on standard
// error, and its exit status.
std::string ErrorOutput(const std::string& program, int* status) {
  std::string out;
  FILE* p = ::popen(("timeout 120 '" + program + "' 2>&1 >/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int st = ::pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

TEST(Startup, RunsTheMainWindowHoldingTheLockAndEndsCleanly) {
  ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  ::setenv("ORVANDEL_HEADLESS", "1", 1);  // the second starts below run without a display
  // Without a running first instance the program would sit in its window.
  ASSERT_EQ(theApp.m_pMainWnd, nullptr);
  // What a run that died left in the working folders, and a file of the user's.
  const std::string stale = env.Path("data/orvandel/work/Videos/tr3.mp4");
  const std::string users = env.Path("home/clip.mp4");
  ASSERT_EQ(std::system(("mkdir -p '" + env.Path("data/orvandel/work/Videos") + "'").c_str()), 0);
  ScratchEnv::WriteText(stale, "x");
  ScratchEnv::WriteText(users, "x");

  orv::platform::test::Driver driver;
  HWND main = nullptr;
  int secondInstance = -1;
  std::string secondMessage;
  driver.Then([&] {
    ASSERT_NE(theApp.m_pMainWnd, nullptr);
    main = theApp.m_pMainWnd->m_hWnd;
    ASSERT_TRUE(IsWindow(main));
    EXPECT_TRUE(IsWindowVisible(main));
    RECT want{0, 0, 662, 434};  // template 102, in dialog units
    MapDialogRect(main, &want);
    RECT got{};
    GetClientRect(main, &got);
    EXPECT_EQ(got.right, want.right);
    EXPECT_EQ(got.bottom, want.bottom);
    // The application's own controls are bound to the window's.
    EXPECT_EQ(theApp.m_btnConvert.m_hWnd, GetDlgItem(main, 1062));
    EXPECT_EQ(theApp.m_btnAddFile.m_hWnd, GetDlgItem(main, 1055));
    EXPECT_EQ(theApp.m_stcPageHost.m_hWnd, GetDlgItem(main, 1072));
    EXPECT_FALSE(theApp.m_stcPageHost.IsWindowVisible());
    EXPECT_NE(theApp.m_pMediaLoader, nullptr);
    // The pages are objects only; their windows come later.
    ASSERT_NE(theApp.m_pGifDlg, nullptr);
    ASSERT_NE(theApp.m_pMetadataDlg, nullptr);
    ASSERT_NE(theApp.m_pGifOptionDlg, nullptr);
    EXPECT_EQ(theApp.m_pGifDlg->m_hWnd, nullptr);
    EXPECT_EQ(theApp.m_pGifOptionDlg->m_hWnd, nullptr);
    // This start holds the lock: what the working folders held is gone.
    EXPECT_FALSE(Exists(stale));
    EXPECT_TRUE(Exists(users));
    // A second start while this one runs ends at once, with no window, and
    // says why; it touches nothing of the first one's.
    ScratchEnv::WriteText(stale, "x");
    secondMessage = ErrorOutput(ORVANDEL_EXE, &secondInstance);
    EXPECT_TRUE(Exists(stale));
    // The same from another session of this user (an ssh or su shell has
    // no runtime folder, or another one): the working files are the same.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    int otherSession = -1;
    EXPECT_EQ(ErrorOutput(ORVANDEL_EXE, &otherSession), secondMessage);
    EXPECT_EQ(otherSession, 0);
    EXPECT_TRUE(Exists(stale));
    if (!runtime.empty()) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  });
  driver.Then([&] { driver.Click(driver.FindById(main, IDCANCEL)); });
  // The close question: Yes (the box's cancel button) ends the window.
  driver.Then([&] { driver.Click(driver.Find(IDCANCEL)); });

  EXPECT_EQ(AfxWinMain(), 0);
  EXPECT_FALSE(driver.Stuck());
  EXPECT_EQ(driver.PendingSteps(), 0u);
  EXPECT_EQ(secondInstance, 0);
  EXPECT_EQ(secondMessage, "orvandel: another copy is already running for this user.\n");

  EXPECT_EQ(theApp.m_strVersion, CString(L"3.1.0.2"));
  EXPECT_EQ(theApp.m_strEdition, CString(L"Home"));
  EXPECT_NE(theApp.m_pAutoUpdater, nullptr);
  // The pages went with the application's exit.
  EXPECT_EQ(theApp.m_pGifDlg, nullptr);
  EXPECT_EQ(theApp.m_pMetadataDlg, nullptr);
  EXPECT_EQ(theApp.m_pGifOptionDlg, nullptr);
  EXPECT_EQ(theApp.m_pMainWnd, nullptr);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(theApp.m_btnConvert.m_hWnd, nullptr);

  // The lock stays held until the process ends.
  EXPECT_EQ(RunProgram(ORVANDEL_EXE, {}, 120000), 0);
  ::unsetenv("ORVANDEL_HEADLESS");
}

}  // namespace
