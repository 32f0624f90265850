// The windows a person answers at the end of a run, on a real X server with
// no window manager: each takes the keyboard focus as it appears, and the
// keys xdotool types (to whatever has the focus, as a person types) answer
// it without a click.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#undef Status
#undef Bool
#undef None

#include <functional>
#include <string>

#include "app/BrannochApp.h"
#include "platform/backend/x11_backend.h"
#include "platform/testing/test_driver.h"
#include "tests/support/x11_script.h"
#include "tests/support/x11_session.h"
#include "ui/ProgressAddFile.h"
#include "ui/ResultDialog.h"
#include "ui/dialog_helpers.h"

namespace {

using orv::test::OnPath;
using orv::test::ShownWindow;
using orv::test::X11Script;

class DialogKeysX11 : public orv::test::X11Test {
 protected:
  // Has the window with this title the X server's keyboard focus?
  bool Focused(const wchar_t* title) {
    HWND h = ShownWindow(title);
    if (!h || !Viewable(h)) return false;
    ::Window f = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &f, &revert);
    return f == orv::platform::X11WindowOf(h);
  }
};

TEST_F(DialogKeysX11, TheResultListAndTheEndMessageTakeTheFocusAndAnswerReturnAndEsc) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  InitCommonControls();  // the result list is a list view
  CBrannochApp& app = theApp;
  app.m_arrResultFiles.RemoveAll();
  app.m_arrJobStatus.RemoveAll();
  app.m_arrNoMediaInfo.RemoveAll();
  app.m_arrResultFiles.Add(L"/videos/a.mp4");
  app.m_arrJobStatus.Add(L"Completed");
  struct Case {
    const wchar_t* title;
    const char* key;
    INT_PTR answer;  // -1: the message box, which has none
  } cases[] = {{L"List Of Converted File(s)", "Return", IDOK},
               {L"List Of Converted File(s)", "Escape", IDCANCEL},
               {L"Information", "Return", -1},
               {L"Information", "Escape", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " on " + CString(c.title).ToUtf8());
    X11Script s(server_->Display());
    bool focused = false;
    s.Then([&] { return Focused(c.title); },
           [&] {
             focused = true;
             return X11Script::Args{"key", c.key};
           });
    INT_PTR answer = -2;
    const bool done = s.Run(
        [&] {
          if (c.answer == -1) {
            ShowMessage(L"GIF created successfully.\n/videos/a.gif");
            answer = -1;
          } else {
            ResultDialog results(nullptr);
            answer = results.DoModal();
          }
        },
        [&] {
          if (HWND h = ShownWindow(c.title)) ::EndDialog(h, -3);
        },
        60000);
    EXPECT_TRUE(done);
    EXPECT_TRUE(focused) << "the window never had the keyboard focus";
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(ShownWindow(c.title), nullptr);
  }
}

// A status longer than its column is read by the keys too: with a row
// clicked, Right scrolls the list sideways as the bar's arrow does, Left
// brings it back.
TEST_F(DialogKeysX11, TheResultListScrollsSidewaysByTheArrows) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  InitCommonControls();
  CBrannochApp& app = theApp;
  app.m_arrResultFiles.RemoveAll();
  app.m_arrJobStatus.RemoveAll();
  app.m_arrNoMediaInfo.RemoveAll();
  app.m_arrResultFiles.Add(L"/videos/a.mp4");
  app.m_arrJobStatus.Add(L"Completed");
  app.m_arrResultFiles.Add(L"/videos/gone.mp4");
  app.m_arrJobStatus.Add(L"Failed: gone.mp4 was not found. It may have been moved or deleted.");
  const wchar_t* title = L"List Of Converted File(s)";
  auto list = [&]() -> HWND {
    HWND d = ShownWindow(title);
    return d ? ::GetDlgItem(d, 1064) : nullptr;
  };
  auto left = [&] { return ::GetScrollPos(list(), SB_HORZ); };
  int scrolled = -1, back = -1;
  X11Script s(server_->Display());
  s.Then([&] { return Focused(title) && list(); }, [&] { return X11Script::ClickAt(orv::test::ListRowPoint(list(), 0)); });
  s.Then([&] { return ::GetFocus() == list(); }, [&] { return X11Script::Args{"key", "Right", "Right", "Right"}; });
  s.Then([&] { return left() > 0; },
         [&] {
           scrolled = left();
           return X11Script::Args{"key", "Left", "Left", "Left"};
         });
  s.Then([&] { return left() == 0; },
         [&] {
           back = left();
           return X11Script::Args{"key", "Escape"};
         });
  const bool done = s.Run([&] { ResultDialog(nullptr).DoModal(); },
                          [&] {
                            if (HWND h = ShownWindow(title)) ::EndDialog(h, -3);
                          },
                          60000);
  EXPECT_TRUE(done) << "stopped before action " << s.Next();
  EXPECT_GT(scrolled, 0) << "Right did not scroll the list";
  EXPECT_EQ(back, 0);
}

// Cancel is drawn as the progress window's default button: Return and Esc
// ask its stop question (they never close the window themselves); Esc there
// answers No and the run goes on, Return answers Yes and stops it. A run
// that cannot be stopped takes neither key.
TEST_F(DialogKeysX11, TheProgressWindowsKeysAskTheStopQuestion) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  auto* progress = new ProgressAddFile(nullptr);
  ASSERT_TRUE(progress->Create(ProgressAddFile::IDD, nullptr));
  int pauses = 0, stops = 0;
  progress->m_fnPauseJob = [&](bool pause) { pauses += pause ? 1 : 0; };
  progress->m_fnStopJob = [&] { ++stops; };
  progress->SetTitle(L"Saving File");
  progress->CenterWindow();
  progress->ShowWindow(SW_SHOW);
  const HWND h = progress->GetSafeHwnd();

  X11Script s(server_->Display());
  int focusedAtStart = 0;
  s.Then([&] { return Focused(L"Saving File"); },
         [&] {
           ++focusedAtStart;
           return X11Script::Args{"key", "Escape"};
         });
  s.Then([&] { return Focused(L"Stop"); }, [] { return X11Script::Args{"key", "Escape"}; });  // No
  bool goesOn = false;
  s.Then([&] { return !ShownWindow(L"Stop") && Focused(L"Saving File"); },
         [&] {
           goesOn = stops == 0 && ::IsWindowVisible(h);
           return X11Script::Args{"key", "Return"};
         });
  s.Then([&] { return Focused(L"Stop"); }, [] { return X11Script::Args{"key", "Return"}; });  // Yes
  s.Then([&] { return stops == 1 && !::IsWindowVisible(h); }, [] { return X11Script::Args{}; });
  EXPECT_TRUE(s.Run({}, [] {
    if (HWND q = ShownWindow(L"Stop")) ::PostMessage(q, WM_COMMAND, IDOK, 0);
  }, 60000)) << "stopped before action " << s.Next();
  EXPECT_EQ(focusedAtStart, 1);
  EXPECT_TRUE(goesOn);
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(stops, 1);

  // The same window for a run that cannot be stopped: the keys reach it
  // (their releases are seen after the presses were handled) and ask nothing.
  progress->GetDlgItem(1276)->ShowWindow(SW_HIDE);
  progress->GetDlgItem(1263)->EnableWindow(FALSE);
  progress->SetTitle(L"Applying");
  progress->ShowWindow(SW_SHOW);
  orv::platform::test::MessageSpy spy;
  auto released = [&](WPARAM vk) {
    for (const auto& e : spy.Entries())
      if (e.message == WM_KEYUP && e.wParam == vk && (e.hwnd == h || ::IsChild(h, e.hwnd))) return true;
    return false;
  };
  X11Script still(server_->Display());
  still.Then([&] { return Focused(L"Applying"); }, [] { return X11Script::Args{"key", "Return"}; });
  still.Then([&] { return released(VK_RETURN); }, [] { return X11Script::Args{"key", "Escape"}; });
  still.Then([&] { return released(VK_ESCAPE); }, [] { return X11Script::Args{}; });
  EXPECT_TRUE(still.Run({}, [] {
    if (HWND q = ShownWindow(L"Stop")) ::PostMessage(q, WM_COMMAND, IDOK, 0);
  }, 60000)) << "stopped before action " << still.Next();
  EXPECT_EQ(ShownWindow(L"Stop"), nullptr);
  EXPECT_TRUE(::IsWindowVisible(h));
  EXPECT_EQ(pauses, 2);
  progress->DestroyWhenDone();
}

}  // namespace
