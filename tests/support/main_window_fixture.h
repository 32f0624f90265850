// What the tests of the main window and its pages share: window texts, a
// message pump that lets modal loops run the driver's steps, files entered
// into the list, and a fixture with a scratch environment, an output folder
// the folder dialog answers with, and the main window's controls at hand.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"
#include "tests/app/app_test_env.h"
#include "tests/support/badge.h"

class CBrannochDlg;

namespace orv::test {

CString TextOf(HWND h);

// The badge of a message box (tests/support/badge.h), from its own surface.
// The badge is a GDI+ picture: a test that reads it starts GDI+ first, as
// the program's start does (ScopedGdiplus).
Badge BoxBadge(HWND box);
struct ScopedGdiplus {
  ScopedGdiplus();
  ~ScopedGdiplus();
  ScopedGdiplus(const ScopedGdiplus&) = delete;
  ScopedGdiplus& operator=(const ScopedGdiplus&) = delete;
  ULONG_PTR token = 0;
};

// Once the running job's file is in `folder`: its progress window's Cancel
// holds the engine at the stop question, the folder is made immutable
// (chattr +i, as root where the file system takes it) and No lets the job go
// on to a last rename that fails. *locked: the lock held. UnlockFolder
// undoes it (after the run).
void LockFolderUnderTheJob(orv::platform::test::Driver& d, const wchar_t* progressTitle, const std::string& folder,
                           bool* locked);
void UnlockFolder(const std::string& folder);

// Serves messages (modal loops opened on the way run the driver's steps)
// until done holds; false after the ceiling or on WM_QUIT.
bool ServeUntil(const std::function<bool()>& done, int ceilingMs = 120000);

// Holds this thread, serving nothing, until `message` (a job's end) is
// posted to `owner`, then presses Escape on the progress window titled
// `progressTitle` with that end still to come: the job ends while its stop
// question is open. Called from a driver step. False when the end did not
// come within the ceiling or the window was not there.
bool EscapeAsTheJobEnds(orv::platform::test::Driver& d, HWND owner, UINT message, const wchar_t* progressTitle,
                        int ceilingMs = 120000);

// Escape on the shown progress window of that title (it takes the focus
// first, as a person's click would give it). False when it is not there.
bool EscapeOn(orv::platform::test::Driver& d, const wchar_t* progressTitle);

// The names in `folder` that start with a dot: the hidden part files an
// unfinished job writes.
std::vector<std::string> HiddenFilesIn(const std::string& folder);

// Files enter the list as the loader hands them over: listed, then a row.
void ListFiles(CBrannochDlg& dlg, const std::vector<std::string>& paths);

// A clip with sound, made with the test media tool.
std::string MakeClip(const std::string& path, double seconds, int width = 160, int height = 120);

class MainWindowFixture : public ::testing::Test {
 protected:
  // Registers the product, makes `out` and answers the folder dialog with it.
  void SetUp() override;
  void TearDown() override;

  std::string Clip(const std::string& rel, double seconds) { return MakeClip(env.Path(rel), seconds); }
  void List(CBrannochDlg& dlg, const std::vector<std::string>& paths) { ListFiles(dlg, paths); }

  HWND Main() const { return theApp.m_pMainWnd ? theApp.m_pMainWnd->m_hWnd : nullptr; }
  void ClickMain(int id) { d.Click(d.FindById(Main(), id)); }
  // The row panels of the file list, in list order (scrolled out ones too).
  std::vector<HWND> Rows() const;
  // Close (the top bar's X) → Yes.
  void CloseWithYes();
  // The result list is up. A wait for its reading ends here too: when a fast
  // batch put it up before the wait began, the wait runs inside the list's own
  // loop and the reading step can only come after it.
  bool ResultsUp() const { return d.FindTopLevel(L"List Of Converted File(s)") != nullptr; }

  ScratchEnv env;
  std::string out;
  orv::platform::test::Driver d;
};

}  // namespace orv::test
