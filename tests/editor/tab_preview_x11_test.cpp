// The Effects tab's preview on a real X server, driven by xdotool: the play
// button plays the clip in both pictures, the brightness slider lights the
// output picture while it plays and darkens it once paused, and another tab
// takes the paused preview over and plays it on from where it stood.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/preview_thread.h"
#include "editor/CropEdit.h"
#include "editor/Editor.h"
#include "editor/Effectedit.h"
#include "platform/image/image.h"
#include "player/player.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"

namespace {

namespace fs = std::filesystem;
using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::X11Test;

class TabPreviewX11 : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InitCommonControls();  // the Effects tab's list
    for (const char* d : {"home", "data", "run"}) fs::create_directories(root_.path(d));
    fs::permissions(root_.path("run"), fs::perms::owner_all, fs::perm_options::replace);
    setenv("HOME", root_.path("home").c_str(), 1);
    setenv("XDG_DATA_HOME", root_.path("data").c_str(), 1);
    // The snapshots of this test's own preview, nobody else's.
    setenv("XDG_RUNTIME_DIR", root_.path("run").c_str(), 1);
  }
  void TearDown() override {
    player_stop();
    EXPECT_TRUE(WaitForPreviewEnd(10000));
    X11Test::TearDown();
  }
  // The mean of R, G and B over a control's part of the grabbed editor.
  static double Mean(const orv::gdi::Surface& shown, HWND editor, HWND control) {
    CRect er, cr;
    ::GetWindowRect(editor, &er);
    ::GetWindowRect(control, &cr);
    double sum = 0;
    int n = 0;
    for (int y = cr.top - er.top + 4; y < cr.bottom - er.top - 4; y += 3) {
      const std::uint32_t* row = shown.Row(y);
      for (int x = cr.left - er.left + 4; x < cr.right - er.left - 4; x += 3, ++n)
        sum += ((row[x] >> 16) & 0xFF) + ((row[x] >> 8) & 0xFF) + (row[x] & 0xFF);
    }
    return n ? sum / (3.0 * n) : 0;
  }
  static std::vector<std::uint32_t> Pixels(const orv::gdi::Surface& shown, HWND editor, HWND control) {
    CRect er, cr;
    ::GetWindowRect(editor, &er);
    ::GetWindowRect(control, &cr);
    std::vector<std::uint32_t> out;
    for (int y = cr.top - er.top + 4; y < cr.bottom - er.top - 4; y += 6)
      for (int x = cr.left - er.left + 4; x < cr.right - er.left - 4; x += 6) out.push_back(shown.Row(y)[x] & 0xFFFFFF);
    return out;
  }
  testmedia::TempDir root_;
};

TEST_F(TabPreviewX11, EffectsPreviewPlaysAndBrightensByRealClicks) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  CBrannochApp& app = theApp;
  testmedia::MediaSpec clip;
  clip.path = root_.path("clip.mp4");
  clip.duration = 120.0;
  clip.width = 320;
  clip.height = 180;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(clip, &error)) << error;
  const CString path = CString::FromUtf8(clip.path.c_str());
  app.m_bBusy.store(0);
  app.m_strPreviewFile = path;
  app.m_stCurrentEffects = AllEffectApplied{};
  app.m_stCurrentEffects.m_strSourcePath = path;
  app.m_stEditedScratch.m_strSourcePath = path;
  app.m_arrTrimSegments.RemoveAll();
  app.m_bEffectsApplied = 0;
  app.m_bPreviewMuted = 0;
  app.m_nCurrentView.store(0);
  CBrannochFrontEnd probe;
  ASSERT_TRUE(probe.ProbeFileInfo(path));

  Editor editor;
  ASSERT_TRUE(editor.Create(Editor::IDD));
  editor.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  editor.ShowWindow(SW_SHOW);
  const HWND h = editor.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));
  ASSERT_TRUE(Click(editor.GetDlgItem(1034)->GetSafeHwnd()));
  // The preview the Trim tab started stands paused here.
  ASSERT_TRUE(PumpUntil([&] {
    return app.m_pEffectsDlg != nullptr && player_status().live && player_status().paused;
  }));
  const HWND tab = app.m_pEffectsDlg->GetSafeHwnd();
  const HWND original = ::GetDlgItem(tab, 1070), output = ::GetDlgItem(tab, 1071);
  ASSERT_TRUE(ShowsOwnRendering(h));

  ASSERT_TRUE(Click(::GetDlgItem(tab, 1185)));
  ASSERT_TRUE(PumpUntil(player_is_live, 30000));
  std::vector<std::uint32_t> seen;
  ASSERT_TRUE(PumpUntil(
      [&] {
        auto shown = Grab(h);
        if (!shown) return false;
        const std::vector<std::uint32_t> now = Pixels(*shown, h, output);
        const bool moved = !seen.empty() && now != seen && Mean(*shown, h, output) > 5;
        seen = now;
        return moved;
      },
      30000))
      << "the output picture never moved";

  // Brightness at its top: the output turns bright, the original does not.
  const HWND brightness = ::GetDlgItem(tab, 1037);
  CRect br;
  ::GetWindowRect(brightness, &br);
  ASSERT_TRUE(ClickAt(br.right - 3, br.top + br.Height() / 2));
  ASSERT_TRUE(PumpUntil([&] { return app.m_nBrightness > 80; }));
  double lit = 0, plain = 0;
  ASSERT_TRUE(PumpUntil(
      [&] {
        auto shown = Grab(h);
        if (!shown) return false;
        lit = Mean(*shown, h, output);
        plain = Mean(*shown, h, original);
        return lit > plain + 60;
      },
      30000))
      << lit << " vs " << plain;
  // The time moves on beside the buttons.
  const HWND time = ::GetDlgItem(tab, 1165);
  EXPECT_TRUE(PumpUntil(
      [&] {
        wchar_t text[64] = {};
        ::GetWindowText(time, text, 64);
        const std::wstring t = text;
        return t.size() == 17 && t.substr(0, 8) != L"00:00:00" && t.substr(8) == L"/00:02:00";
      },
      30000));
  auto shown = Grab(h);
  ASSERT_TRUE(shown);
  orv::image::SaveSurface(*shown, std::string(::testing::TempDir()) + "effects_preview_x11.png");

  // Paused, brightness at its bottom: the paused output turns dark.
  ASSERT_TRUE(Click(::GetDlgItem(tab, 1185)));
  ASSERT_TRUE(PumpUntil([] { return player_status().paused; }, 30000));
  ASSERT_TRUE(ClickAt(br.left + 2, br.top + br.Height() / 2));
  ASSERT_TRUE(PumpUntil([&] { return app.m_nBrightness < -80; }));
  double dark = 0;
  EXPECT_TRUE(PumpUntil(
      [&] {
        auto now = Grab(h);
        if (!now) return false;
        dark = Mean(*now, h, output);
        plain = Mean(*now, h, original);
        return dark < plain - 40;
      },
      30000))
      << dark << " vs " << plain;
  EXPECT_TRUE(player_status().paused);

  // The Crop label: the preview stands paused where it was, and the Crop
  // tab's play button plays it on from there in its pictures.
  const double pausedAt = player_status().clock;
  ASSERT_TRUE(Click(editor.GetDlgItem(1032)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return app.m_pCropDlg != nullptr && ::IsWindowVisible(app.m_pCropDlg->GetSafeHwnd()); }));
  EXPECT_TRUE(player_status().live && player_status().paused);
  EXPECT_EQ(app.m_btnCropPlay.Face(), CMyBitmapButton::kPlay);
  ASSERT_TRUE(ShowsOwnRendering(h));
  ASSERT_TRUE(Click(::GetDlgItem(app.m_pCropDlg->GetSafeHwnd(), 1153)));
  EXPECT_TRUE(PumpUntil([] { return player_status().live && !player_status().paused; }, 30000));
  EXPECT_GE(player_status().clock, pausedAt - 0.5) << "played again from the start";
  EXPECT_EQ(app.m_btnCropPlay.Face(), CMyBitmapButton::kPause);
  editor.DestroyWindow();
}

}  // namespace
