// The GIF maker on a real X server, driven by xdotool through the main
// window's GIF Maker mode: the chooser's OK opens the page, Generate without
// a source says so, and a start past the clip's end names the bounds. The
// clicks run from a timer on the window thread, so they also reach the modal
// boxes the clicks open.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <functional>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "gif/GifGenerator.h"
#include "gif/GifOption.h"
#include "platform/image/image.h"
#include "platform/sys/shell.h"
#include "tests/app/app_test_env.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::X11Test;

CString TextOf(HWND h) {
  WCHAR buffer[512] = {};
  ::GetWindowTextW(h, buffer, 512);
  return CString(buffer);
}

HWND TopLevel(const wchar_t* title) {
  HWND h = ::FindWindow(nullptr, title);
  return h && ::IsWindowVisible(h) ? h : nullptr;
}

// One user action: taken once `ready` holds; its xdotool arguments are made then.
struct Action {
  std::function<bool()> ready;
  std::function<std::vector<std::string>()> xdotool;
};

struct Script {
  std::vector<Action> actions;
  std::size_t next = 0;
  pid_t running = -1;
  std::string display;
};
Script* g_script = nullptr;

void CALLBACK RunScript(HWND, UINT, UINT_PTR, DWORD) {
  Script& s = *g_script;
  if (s.running > 0) {
    int status = 0;
    if (::waitpid(s.running, &status, WNOHANG) == 0) return;
    s.running = -1;
  }
  if (s.next >= s.actions.size() || !s.actions[s.next].ready()) return;
  std::vector<std::string> args = s.actions[s.next++].xdotool();
  args.insert(args.begin(), "xdotool");
  s.running = orv::test::Spawn(args, {"DISPLAY=" + s.display});
}

std::vector<std::string> ClickOn(HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  return {"mousemove", "--sync", std::to_string((r.left + r.right) / 2), std::to_string((r.top + r.bottom) / 2),
          "click", "1"};
}

class GifMakerX11 : public X11Test {};

TEST_F(GifMakerX11, ChooserPageAndClipChecksTakeRealClicks) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  testmedia::MediaSpec clip;
  clip.path = env.Path("clip.mp4");
  clip.duration = 12.0;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(clip, &error)) << error;
  orv::platform::SetFileDialogHook([&](const OPENFILENAMEW&, bool) {
    orv::platform::FileDialogAnswer a;
    a.ok = true;
    a.paths.push_back(CString::FromUtf8(clip.path.c_str()).Str());
    return a;
  });
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  if (!app.m_pGifOptionDlg) app.m_pGifOptionDlg = new GifOption(nullptr);

  CBrannochDlg dlg;
  ASSERT_TRUE(dlg.Create(CBrannochDlg::IDD));
  app.m_pMainWnd = &dlg;
  dlg.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(dlg.GetSafeHwnd()); }));
  ASSERT_TRUE(ShowsOwnRendering(dlg.GetSafeHwnd()));

  auto page = [&] { return app.m_pGifDlg ? app.m_pGifDlg->GetSafeHwnd() : nullptr; };
  auto item = [&](int id) { return ::GetDlgItem(page(), id); };
  std::vector<CString> seen;
  bool done = false;
  std::vector<CString> pageTexts;
  auto closeBox = [&](bool last) {
    return Action{[&, last] {
                    HWND box = TopLevel(L"Generate GIF");
                    if (!box || !Viewable(box)) return false;
                    seen.push_back(TextOf(::GetDlgItem(box, 1264)));
                    if (last) done = true;
                    return true;
                  },
                  [&] { return ClickOn(::GetDlgItem(TopLevel(L"Generate GIF"), IDOK)); }};
  };
  Script script;
  script.display = server_->Display();
  script.actions = {
      {[] { return true; }, [&] { return ClickOn(dlg.GetDlgItem(1022)->GetSafeHwnd()); }},
      {[&] { return TopLevel(L"GIF Maker") && Viewable(TopLevel(L"GIF Maker")); },
       [] { return ClickOn(::GetDlgItem(TopLevel(L"GIF Maker"), 1255)); }},
      {[&] { return page() && ::IsWindowVisible(page()); },
       [&] {
         for (int id : {1076, 1078, 1079}) pageTexts.push_back(TextOf(item(id)));
         return ClickOn(item(IDOK));
       }},
      closeBox(false),
      {[&] { return !TopLevel(L"Generate GIF"); }, [&] { return ClickOn(item(1075)); }},
      {[&] { return TextOf(item(1076)).Find(L"clip.mp4") >= 0; }, [&] { return ClickOn(item(1078)); }},
      {[] { return true; }, [] { return std::vector<std::string>{"key", "End", "BackSpace", "BackSpace", "BackSpace",
                                                                 "BackSpace", "BackSpace", "BackSpace", "BackSpace",
                                                                 "BackSpace"}; }},
      {[] { return true; }, [] { return std::vector<std::string>{"type", "--delay", "30", "000010"}; }},
      {[&] { return TextOf(item(1078)) == L"00:00:10"; }, [&] { return ClickOn(item(IDOK)); }},
      closeBox(true),
  };
  g_script = &script;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, RunScript);
  const bool finished = PumpUntil([&] { return done && script.running < 0 && !TopLevel(L"Generate GIF"); }, 90000);
  ::KillTimer(nullptr, timer);
  g_script = nullptr;
  EXPECT_TRUE(finished) << "stopped before action " << script.next << " page " << page() << " chooser "
                        << TopLevel(L"GIF Maker");

  EXPECT_EQ(pageTexts, (std::vector<CString>{L"Select a video file", L"00:00:00", L"04"}));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], CString(L"Select a file to create GIF."));
  EXPECT_EQ(seen[1], CString(L"Duration is out of range. Enter value between <00:00:00> and <00:00:12>."));
  if (page()) {
    ASSERT_TRUE(ShowsOwnRendering(dlg.GetSafeHwnd()));
    orv::image::SaveSurface(*Grab(dlg.GetSafeHwnd()), std::string(::testing::TempDir()) + "gif_maker_x11.png");
    std::printf("gif maker screenshot: %sgif_maker_x11.png\n", ::testing::TempDir().c_str());
  }
  orv::platform::SetFileDialogHook(nullptr);
  if (app.m_pGifDlg && app.m_pGifDlg->GetSafeHwnd()) app.m_pGifDlg->DestroyWindow();
  delete app.m_pGifOptionDlg;
  app.m_pGifOptionDlg = nullptr;
  app.m_bGifMode = 0;
  app.m_pMainWnd = nullptr;
  dlg.DestroyWindow();
}

}  // namespace
