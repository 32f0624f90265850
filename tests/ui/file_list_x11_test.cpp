// The file list on a real X server: a person turns the mouse wheel over the
// rows (xdotool, from a thread of its own while the windows' thread serves
// the window) and the list scrolls down to its last row.
#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "controls/CListCtrlCustom.h"
#include "platform/image/image.h"
#include "tests/app/app_test_env.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

using orv::test::Clock;
using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::Within;
using orv::test::X11Test;


// The row is shown inside the list's visible area (the clipping child 200).
bool RowInView(HWND main, HWND row) {
  // This flag says nothing about clipping: a row scrolled out of the list can still count as
  // visible, so the rectangles are compared below.
  if (!::IsWindowVisible(row)) return false;
  RECT r, area, both;
  ::GetWindowRect(row, &r);
  HWND limit = nullptr;
  // Control 200 is looked up in each direct child of the main window in turn, and the first match
  // ends the walk.
  for (HWND c = ::GetWindow(main, GW_CHILD); c && !limit; c = ::GetWindow(c, GW_HWNDNEXT)) limit = ::GetDlgItem(c, 200);
  if (!limit) return false;
  ::GetWindowRect(limit, &area);
  // Any overlap counts, so a partly shown row is in view. A row spanning y 300 to 340 under an
  // area ending at y 300 only touches it, which gives an empty intersection and false.
  return ::IntersectRect(&both, &r, &area) != FALSE;
}

class FileListX11 : public X11Test {};

TEST_F(FileListX11, TheWheelOverTheRowsShowsTheLastRow) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  CBrannochApp& app = theApp;
  // The app object outlives a single test, and leftover entries would shift the row indexes
  // computed from the array size below.
  app.m_arrSourceFiles.RemoveAll();
  app.m_arrThumbnails.RemoveAll();
  app.m_bBusy = 0;
  CBrannochDlg main;
  app.m_pMainWnd = &main;
  ASSERT_TRUE(main.Create(CBrannochDlg::IDD));
  main.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"}) {
    testmedia::MediaSpec spec;
    spec.path = env.Path(name);
    spec.duration = 1.0;
    spec.width = 160;
    spec.height = 120;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
    const CString path = CString::FromUtf8(spec.path.c_str());
    app.m_arrSourceFiles.Add(path);
    // The path was added just before, so the index is the size less one: 0 for a.mp4 up to 4 for
    // e.mp4, the rows fetched below.
    main.AddListRowFromFile(path, static_cast<int>(app.m_arrSourceFiles.GetSize()) - 1);
  }
  const HWND mainWnd = main.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(mainWnd); }));
  ASSERT_TRUE(ShowsOwnRendering(mainWnd));
  const HWND first = main.FrontEndRowPanel(0), last = main.FrontEndRowPanel(4);
  ASSERT_TRUE(RowInView(mainWnd, first));
  // Without this start condition the last row could count as shown with no scrolling at all.
  ASSERT_FALSE(RowInView(mainWnd, last));

  std::atomic<bool> done{false}, lastShown{false}, firstGone{false};
  std::thread person([&] {
    RECT r;
    ::GetWindowRect(first, &r);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    if (Xdo({"mousemove", std::to_string(x), std::to_string(y)})) {
      // Button 5 is the wheel turned towards the user.
      for (int notch = 0; notch < 12 && !lastShown; ++notch) {
        Xdo({"click", "5"});
        // The wait ends as soon as the row appears, and a true result also stops further notches.
        lastShown = Within(300, [&] { return RowInView(mainWnd, last); });
      }
      firstGone = !RowInView(mainWnd, first);
    }
    // Set even when the pointer could not be moved, so the pump below ends without using up its
    // time limit.
    done = true;
  });
  // Pumping has to come before the join, because the wheel messages are handled on this thread
  // while the other one waits for their effect.
  const bool ended = PumpUntil([&] { return done.load(); }, 60000);
  person.join();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(lastShown);
  EXPECT_TRUE(firstGone);
  ASSERT_TRUE(ShowsOwnRendering(mainWnd));
  if (auto shot = Grab(mainWnd)) {
    const std::string png = std::string(::testing::TempDir()) + "file_list_x11_scrolled.png";
    orv::image::SaveSurface(*shot, png);
    std::printf("file list screenshot: %s\n", png.c_str());
  }
  main.DestroyWindow();
  app.m_pMainWnd = nullptr;
}

}  // namespace
