// Phone and square clips on a real X server, used by a person through
// xdotool: the row's preview window plays the clip in its picture, then the
// row's Edit button opens the editor and its play button plays it there.
// These widths (1080: eight more than a multiple of 16) once made the
// scaler write past the pictures' buffers and the program abort.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#undef Status
#undef Bool
#undef None

#include "app/BrannochApp.h"
#include "app/preview_thread.h"
#include "editor/Editor.h"
#include "platform/backend/x11_backend.h"
#include "player/player.h"
#include "tests/app/app_test_env.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::Within;
using orv::test::X11Test;

// The first visible top-level window that `is`.
HWND TopLevel(bool (*is)(HWND)) {
  struct Find {
    bool (*is)(HWND);
    HWND found = nullptr;
  } find{is};
  ::EnumWindows(
      [](HWND h, LPARAM p) -> BOOL {
        auto* f = reinterpret_cast<Find*>(p);
        if (!::IsWindowVisible(h) || !f->is(h)) return TRUE;
        f->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&find));
  return find.found;
}

// The preview window: the one with a play button.
HWND FindPlayer() {
  return TopLevel([](HWND h) { return ::GetDlgItem(h, 1082) != nullptr; });
}

// What the server shows of a control of a top-level window, through the
// person's own connection: every fourth pixel of its middle row and column.
std::vector<unsigned long> Sample(::Display* dpy, HWND top, HWND control) {
  const unsigned long xid = orv::platform::X11WindowOf(top);
  XWindowAttributes a{};
  if (!xid || !control || !XGetWindowAttributes(dpy, xid, &a) || a.map_state != IsViewable) return {};
  RECT win{}, pic{};
  ::GetWindowRect(top, &win);
  ::GetWindowRect(control, &pic);
  ::OffsetRect(&pic, -win.left, -win.top);
  if (pic.left < 0 || pic.top < 0 || pic.right > a.width || pic.bottom > a.height || pic.right <= pic.left)
    return {};
  XImage* img = XGetImage(dpy, xid, pic.left, pic.top, static_cast<unsigned>(pic.right - pic.left),
                          static_cast<unsigned>(pic.bottom - pic.top), AllPlanes, ZPixmap);
  if (!img) return {};
  std::vector<unsigned long> s;
  for (int x = 0; x < img->width; x += 4) s.push_back(XGetPixel(img, x, img->height / 2) & 0xFFFFFF);
  for (int y = 0; y < img->height; y += 4) s.push_back(XGetPixel(img, img->width / 2, y) & 0xFFFFFF);
  XDestroyImage(img);
  return s;
}

// A picture plays in the control: the clip's colours show, then change.
bool PicturePlays(::Display* dpy, HWND top, HWND control) {
  std::vector<unsigned long> first;
  const bool shown = Within(60000, [&] {
    first = Sample(dpy, top, control);
    int picture = 0;
    for (unsigned long p : first) picture += orv::test::PicturePixel(p);
    return picture > 8 && std::set<unsigned long>(first.begin(), first.end()).size() > 4;
  });
  return shown && Within(60000, [&] {
    const std::vector<unsigned long> now = Sample(dpy, top, control);
    return !now.empty() && now != first;
  });
}

// No preview plays: none is left, or the one the tab started stands paused.
bool PreviewStands() {
  if (!PreviewThreadActive()) return true;
  const PlayerStatus status = player_status();
  return status.live && status.paused;
}

struct Clip {
  int width, height;
};

class PictureSizesX11 : public X11Test, public ::testing::WithParamInterface<Clip> {};

TEST_P(PictureSizesX11, TheRowsPreviewAndTheEditorPlayTheClip) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const Clip clip = GetParam();
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  testmedia::MediaSpec spec;
  spec.path = env.Path("phone " + std::to_string(clip.width) + "x" + std::to_string(clip.height) + ".mp4");
  spec.duration = 8.0;
  spec.frame_rate = {10, 1};
  spec.width = clip.width;
  spec.height = clip.height;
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
  const HWND row = main.FrontEndRowPanel(0);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(ShowsOwnRendering(mainWnd));

  std::atomic<bool> done{false}, previewPlayed{false}, previewClosed{false}, editorOpened{false},
      editorPlayed{false}, editorClosed{false};
  std::thread person([&] {
    ::Display* dpy = XOpenDisplay(server_->Display().c_str());
    auto finish = [&] {
      if (dpy) XCloseDisplay(dpy);
      done = true;
    };
    HWND player = nullptr;
    if (!dpy || !Click(::GetDlgItem(row, 1018)) || !Within(60000, [&] { return (player = FindPlayer()) != nullptr; }))
      return finish();
    previewPlayed = PicturePlays(dpy, player, ::GetDlgItem(player, 1065));
    previewClosed = Click(::GetDlgItem(player, IDCANCEL)) &&
                    Within(30000, [&] { return !::IsWindow(player) && !player_is_live() && !PreviewThreadActive(); });
    if (!previewClosed) return finish();

    HWND editor = nullptr;
    editorOpened = Click(::GetDlgItem(row, 1016)) && Within(60000, [&] {
                     editor = app.m_pEditorDlg ? app.m_pEditorDlg->GetSafeHwnd() : nullptr;
                     return editor && ::IsWindowVisible(editor) && app.m_pTrimDlg &&
                            ::IsWindowVisible(app.m_btnTrimPlay.GetSafeHwnd()) && PreviewStands();
                   });
    if (!editorOpened) return finish();
    editorPlayed = Click(app.m_btnTrimPlay.GetSafeHwnd()) &&
                   Within(60000, [] { return player_status().live && !player_status().paused; }) &&
                   PicturePlays(dpy, editor, app.m_picTrimPreview.GetSafeHwnd());
    // Closing asks first; Yes closes it.
    HWND box = nullptr;
    editorClosed = Click(::GetDlgItem(editor, 1033)) && Within(30000, [&] {
                     box = TopLevel([](HWND h) { return ::GetDlgItem(h, IDYES) != nullptr; });
                     return box != nullptr;
                   }) && Click(::GetDlgItem(box, IDYES)) &&
                   Within(30000, [&] { return !::IsWindow(editor) && !PreviewThreadActive(); });
    finish();
  });
  const bool ended = PumpUntil([&] { return done.load(); }, 400000);
  person.join();
  EXPECT_TRUE(ended);
  EXPECT_TRUE(previewPlayed);
  EXPECT_TRUE(previewClosed);
  EXPECT_TRUE(editorOpened);
  EXPECT_TRUE(editorPlayed);
  EXPECT_TRUE(editorClosed);
  EXPECT_TRUE(WaitForPreviewEnd(10000));
  main.DestroyWindow();
  app.m_pMainWnd = nullptr;
}

INSTANTIATE_TEST_SUITE_P(PhoneAndSquare, PictureSizesX11, ::testing::Values(Clip{1080, 1920}, Clip{1080, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
