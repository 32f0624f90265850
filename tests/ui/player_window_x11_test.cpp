// The preview window on a real X server, used by a person through xdotool:
// a row's thumbnail opens it, the clip plays in its picture with the time
// moving, the play button pauses it and the close button stops the player.
// The person acts from a thread of its own while the windows' thread runs
// the window's modal loop, as a user's clicks would arrive.
#include <gtest/gtest.h>

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#undef Status
#undef Bool
#undef None

#include "app/BrannochApp.h"
#include "app/preview_thread.h"
#include "platform/backend/backend.h"
#include "platform/backend/x11_backend.h"
#include "platform/image/image.h"
#include "player/player.h"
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


// The visible top-level window with a play button: the preview window.
HWND FindPlayer() {
  HWND found = nullptr;
  ::EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        if (::IsWindowVisible(h) && ::GetDlgItem(h, 1082)) {
          *reinterpret_cast<HWND*>(p) = h;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// What the server shows of a top-level window, through the person's own
// connection (0x00RRGGBB).
orv::gdi::SurfacePtr Shown(::Display* dpy, HWND h) {
  const unsigned long xid = orv::platform::X11WindowOf(h);
  XWindowAttributes a{};
  if (!xid || !XGetWindowAttributes(dpy, xid, &a) || a.map_state != IsViewable) return nullptr;
  XImage* img = XGetImage(dpy, xid, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                          AllPlanes, ZPixmap);
  if (!img) return nullptr;
  auto s = std::make_shared<orv::gdi::Surface>(a.width, a.height);
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) s->Row(y)[x] = static_cast<std::uint32_t>(XGetPixel(img, x, y) & 0xFFFFFF);
  XDestroyImage(img);
  return s;
}

// The picture's middle row in a grab (the clip's square moves along it).
std::vector<std::uint32_t> PictureSample(const orv::gdi::Surface& s, const RECT& pic) {
  std::vector<std::uint32_t> sample;
  const int y = (pic.top + pic.bottom) / 2;
  for (int x = pic.left; x < pic.right && x < s.Width(); x += 8)
    if (x >= 0 && y >= 0 && y < s.Height()) sample.push_back(s.Row(y)[x]);
  return sample;
}

class PlayerWindowX11 : public X11Test {};

TEST_F(PlayerWindowX11, APersonOpensARowsPreviewWatchesItPausesAndClosesIt) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  testmedia::MediaSpec spec;
  spec.path = env.Path("walk.mkv");
  spec.duration = 10.0;
  spec.width = 320;
  spec.height = 180;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  CBrannochApp& app = theApp;
  app.m_arrSourceFiles.RemoveAll();
  app.m_bBusy = 0;

  CBrannochDlg main;
  app.m_pMainWnd = &main;
  ASSERT_TRUE(main.Create(CBrannochDlg::IDD));
  main.SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  const CString path = CString::FromUtf8(spec.path.c_str());
  app.m_arrSourceFiles.Add(path);
  main.AddListRowFromFile(path, 0);
  const HWND mainWnd = main.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(mainWnd); }));
  const HWND thumbnail = ::GetDlgItem(main.FrontEndRowPanel(0), 1018);
  ASSERT_NE(thumbnail, nullptr);
  ASSERT_TRUE(ShowsOwnRendering(mainWnd));

  std::atomic<bool> done{false}, sawFrames{false}, pictureMoved{false}, timeMoved{false}, paused{false},
      sameAsRendered{false}, stopped{false};
  std::string shot = std::string(::testing::TempDir()) + "player_window_x11.png";
  std::thread person([&] {
    ::Display* dpy = XOpenDisplay(server_->Display().c_str());
    auto finish = [&] {
      if (dpy) XCloseDisplay(dpy);
      done = true;
    };
    HWND player = nullptr;
    if (!dpy || !Click(thumbnail) || !Within(30000, [&] { return (player = FindPlayer()) != nullptr; })) return finish();
    RECT win{}, pic{};
    ::GetWindowRect(player, &win);
    ::GetWindowRect(::GetDlgItem(player, 1065), &pic);
    ::OffsetRect(&pic, -win.left, -win.top);
    std::vector<std::uint32_t> first;
    sawFrames = Within(30000, [&] {
      auto s = Shown(dpy, player);
      if (!s) return false;
      first = PictureSample(*s, pic);
      return std::set<std::uint32_t>(first.begin(), first.end()).size() > 2;
    });
    pictureMoved = sawFrames && Within(30000, [&] {
      auto s = Shown(dpy, player);
      return s && PictureSample(*s, pic) != first;
    });
    timeMoved = Within(30000, [&] {
      wchar_t text[64] = {};
      ::GetWindowTextW(::GetDlgItem(player, 1272), text, 64);
      return std::wstring(text) != L"00:00:00/00:00:10" && std::wstring(text).rfind(L"00:00:0", 0) == 0;
    });
    paused = Click(::GetDlgItem(player, 1082)) && Within(20000, [] { return player_status().paused; });
    // Paused, the window stands still: the server shows what it renders.
    orv::gdi::SurfacePtr last;
    sameAsRendered = Within(20000, [&] {
      last = Shown(dpy, player);
      auto own = orv::platform::CaptureWindow(player);
      return last && own && orv::test::DifferingPixels(*last, *own) == 0;
    });
    if (last) orv::image::SaveSurface(*last, shot);
    stopped = Click(::GetDlgItem(player, IDCANCEL)) &&
              Within(20000, [&] { return !::IsWindow(player) && !player_is_live() && !PreviewThreadActive(); });
    finish();
  });
  const bool ended = PumpUntil([&] { return done.load(); }, 180000);
  person.join();
  std::printf("player window screenshot: %s\n", shot.c_str());
  EXPECT_TRUE(ended);
  EXPECT_TRUE(sawFrames);
  EXPECT_TRUE(pictureMoved);
  EXPECT_TRUE(timeMoved);
  EXPECT_TRUE(paused);
  EXPECT_TRUE(sameAsRendered);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(WaitForPreviewEnd(10000));
  main.DestroyWindow();
  app.m_pMainWnd = nullptr;
}

}  // namespace
