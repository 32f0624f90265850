// The preview in the editor's tabs, as a user meets it: a tab opens with its
// preview stopped, its play button plays the file in the tab's pictures with
// the time moving, a colour slider shows in the output picture at once, a
// second press pauses; another tab takes the preview over paused where it
// stood (Watermark to Overlay too) and plays on from there; closing the
// editor stops the player; a pause pressed before the player is up still
// pauses it; an ended preview shows a seek or an edit at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "app/job_runner.h"
#include "app/preview_thread.h"
#include "editor/CropEdit.h"
#include "editor/Editor.h"
#include "editor/Effectedit.h"
#include "editor/Overlay.h"
#include "editor/Trim.h"
#include "editor/Watermark.h"
#include "platform/backend/backend.h"
#include "platform/comdlg/commdlg.h"
#include "platform/testing/test_driver.h"
#include "player/player.h"
#include "player/player_state.h"
#include "tests/app/jobs_test_support.h"
#include "tests/editor/tab_host.h"
#include "ui/ProgressAddFile.h"

namespace {

using jobs_test::ServeUntil;
using jobs_test::W;
using orv::platform::test::Driver;

std::wstring TextOf(HWND hwnd) {
  wchar_t buf[256] = {};
  GetWindowText(hwnd, buf, 256);
  return buf;
}

struct Picture {
  std::vector<std::uint32_t> pixels;  // every 4th pixel of every 4th row
  double mean = 0;                    // mean of R, G and B
  int blue = 0;                       // pixels of the clip's blue corner mark
  bool operator!=(const Picture& o) const { return pixels != o.pixels; }
};

// The picture control as the user sees it.
Picture Sample(HWND control) {
  Picture p;
  const orv::gdi::SurfacePtr shown = orv::platform::CaptureWindow(control);
  if (!shown) return p;
  double sum = 0;
  for (int y = 0; y < shown->Height(); y += 4) {
    const std::uint32_t* row = shown->Row(y);
    for (int x = 0; x < shown->Width(); x += 4) {
      const std::uint32_t c = row[x] & 0xFFFFFF;
      p.pixels.push_back(c);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      sum += r + g + b;
      p.blue += b > 180 && r < 80 && g < 80;
    }
  }
  if (!p.pixels.empty()) p.mean = sum / (3.0 * static_cast<double>(p.pixels.size()));
  return p;
}

// The frame number of the test pattern a picture control shows, from the
// place of its moving square (4 source pixels a frame); -1 without one.
int ShownFrame(HWND control, int sourceWidth) {
  const orv::gdi::SurfacePtr shown = orv::platform::CaptureWindow(control);
  if (!shown || shown->Width() <= 0) return -1;
  testmedia::RgbImage image;
  image.width = shown->Width();
  image.height = shown->Height();
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t c = shown->Row(y)[x];
      image.pixels.push_back(static_cast<uint8_t>(c >> 16));
      image.pixels.push_back(static_cast<uint8_t>(c >> 8));
      image.pixels.push_back(static_cast<uint8_t>(c));
    }
  const auto square = testmedia::find_square(image);
  if (!square) return -1;
  return static_cast<int>(std::lround(square->x * static_cast<double>(sourceWidth) / image.width / 4.0));
}

// What the preview stood at, for a failed wait.
std::string PreviewState() {
  const CBrannochApp& app = theApp;
  const PlayerStatus st = player_status();
  std::string text = "thread " + std::to_string(PreviewThreadActive()) + ", live " + std::to_string(player_is_live()) +
                     ", paused " + std::to_string(st.paused) + ", clock " + std::to_string(st.clock) + ", frames " +
                     std::to_string(st.frames_shown) + ", ended flag " + std::to_string(app.m_bPreviewEnded.load()) +
                     ", playing flag " + std::to_string(app.m_bPreviewPlaying.load()) + ", player error '" +
                     player_last_error() + "'";
  for (const auto& box : orv::platform::MessageBoxLog()) text += ", box '" + CString(box.text.c_str()).ToUtf8() + "'";
  if (HWND captured = GetCapture()) text += ", capture held by control " + std::to_string(GetDlgCtrlID(captured));
  return text;
}

class TabPreviewTest : public jobs_test::JobsTest {
 protected:
  void SetUp() override {
    JobsTest::SetUp();
    InitCommonControls();  // the Effects tab's list
    // The snapshots of this test's own previews, nobody else's.
    const std::string run = Media("run");
    std::filesystem::create_directories(run);
    std::filesystem::permissions(run, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    CBrannochApp& app = theApp;
    app.m_bBusy.store(0);
    app.m_arrEditedFiles.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    app.m_stCurrentEffects = AllEffectApplied{};
    app.m_bCropApplied = app.m_bEffectsApplied = 0;
    app.m_bPreviewMuted = 0;
    orv::platform::ClearMessageBoxLog();
    orv::platform::SetMessageBoxAnswer(0);
    InstallJobProgressWindow();
  }
  void TearDown() override {
    player_stop();
    EXPECT_TRUE(WaitForPreviewEnd(10000));
    orv::jobs::SetProgressWindowMaker({});
  }
  // Long enough that a slow (sanitizer) build still plays at every press: on
  // a loaded machine its window thread lags behind a playing preview, so the
  // clip is long in playing time and light on pictures and sound.
  static std::string Source(double seconds = 600.0) {
    return Clip("walk " + std::to_string(static_cast<int>(seconds)) + " s.mp4", seconds, [](testmedia::MediaSpec& s) {
      s.width = 320;
      s.height = 180;
      s.frame_rate = {5, 1};
      s.sample_rate = 8000;
      s.channels = 1;
    });
  }
  // A press on the editor's own control (its tab labels, Close).
  static void Press(Driver& d, int id) {
    d.AdvanceClock(1000);
    d.Click(d.Find(id));
  }
  // A press on a control of the tab (its ids repeat the editor's).
  static void PressIn(Driver& d, CWnd* tab, int id) {
    d.AdvanceClock(1000);
    d.Click(d.FindById(tab->m_hWnd, id));
  }
  static bool Stopped() { return !PreviewThreadActive() && !player_is_live(); }
};

TEST_F(TabPreviewTest, EffectsPlayMovesThePictureABrightnessDragShowsAtOnceAndAnotherTabPlaysOn) {
  CBrannochApp& app = theApp;
  const std::string source = Source();
  Driver d;
  bool played = false, switched = false;
  d.Then([&] {
    Press(d, 1034);
    ASSERT_NE(app.m_pEffectsDlg, nullptr);
    // The preview the Trim tab started stands paused here: the play face.
    ASSERT_TRUE(ServeUntil([] { return player_status().live && player_status().paused; }, 60000)) << PreviewState();
    EXPECT_EQ(app.m_btnEffectsPlay.Face(), CMyBitmapButton::kPlay);
    CWnd* tab = app.m_pEffectsDlg;
    const HWND original = d.FindById(tab->m_hWnd, 1070), output = d.FindById(tab->m_hWnd, 1071),
               time = d.FindById(tab->m_hWnd, 1165);
    // The time names the file's length.
    EXPECT_NE(TextOf(time).find(L"/00:10:00"), std::wstring::npos) << TextOf(time);

    // Play: frames reach both pictures and keep changing, the time moves.
    const Picture before = Sample(output);
    PressIn(d, tab, 1185);
    ASSERT_TRUE(ServeUntil([&] { return Sample(output) != before; }, 30000)) << "no frame reached the output";
    const Picture first = Sample(output);
    ASSERT_TRUE(ServeUntil([&] { return Sample(output) != first; }, 30000)) << "the picture never moved";
    EXPECT_TRUE(ServeUntil([&] { return TextOf(time).substr(0, 8) != L"00:00:00"; }, 30000));
    EXPECT_NE(TextOf(time).find(L"/00:10:00"), std::wstring::npos);
    const Picture plain = Sample(output);
    EXPECT_LT(std::abs(plain.mean - Sample(original).mean), 25.0);

    // Brightness to its top: the output turns bright while it plays, the
    // original stays as it was.
    const HWND brightness = d.FindById(tab->m_hWnd, 1037);
    CRect rc;
    GetClientRect(brightness, &rc);
    d.AdvanceClock(1000);
    d.Click(d.ScreenPoint(brightness, CPoint(rc.right - 2, rc.bottom / 2)));
    EXPECT_GT(app.m_nBrightness, 80);
    EXPECT_TRUE(ServeUntil([&] { return Sample(output).mean > Sample(original).mean + 60; }, 30000))
        << Sample(output).mean << " vs " << Sample(original).mean;
    const std::string png = std::string(::testing::TempDir()) + "effects_tab_playing.png";
    EXPECT_TRUE(d.SaveWindow(app.m_pEditorDlg->m_hWnd, png));
    std::printf("effects tab playing: %s\n", png.c_str());

    // A second press pauses: the play triangle shows.
    PressIn(d, tab, 1185);
    EXPECT_TRUE(ServeUntil([] { return player_status().paused; }, 60000)) << PreviewState();
    EXPECT_EQ(app.m_btnEffectsPlay.Face(), CMyBitmapButton::kPlay) << "under the pointer: control "
        << GetDlgCtrlID(WindowFromPoint(d.ScreenPoint(app.m_btnEffectsPlay.GetSafeHwnd(), CPoint(5, 5))));
    // Paused, brightness to its bottom: the paused picture turns dark.
    d.AdvanceClock(1000);
    d.Click(d.ScreenPoint(brightness, CPoint(2, rc.bottom / 2)));
    EXPECT_LT(app.m_nBrightness, -80);
    EXPECT_TRUE(ServeUntil([&] { return Sample(output).mean < Sample(original).mean - 40; }, 30000))
        << Sample(output).mean << " vs " << Sample(original).mean;
    EXPECT_TRUE(player_status().paused);
    played = true;

    // Another tab: the same preview, still paused where it stood.
    const double pausedAt = player_status().clock;
    Press(d, 1032);
    ASSERT_NE(app.m_pCropDlg, nullptr);
    EXPECT_TRUE(player_status().live && player_status().paused);
    EXPECT_EQ(app.m_btnCropPlay.Face(), CMyBitmapButton::kPlay);
    // Its play button plays on from there in the tab's own pictures.
    const HWND cropped = d.FindById(app.m_pCropDlg->m_hWnd, 1066);
    const Picture cropBefore = Sample(cropped);
    PressIn(d, app.m_pCropDlg, 1153);
    EXPECT_EQ(app.m_btnCropPlay.Face(), CMyBitmapButton::kPause);
    EXPECT_TRUE(ServeUntil([&] { return Sample(cropped) != cropBefore; }, 30000));
    EXPECT_TRUE(ServeUntil(player_is_live, 60000)) << PreviewState();
    EXPECT_GE(player_status().clock, pausedAt - 0.5) << "played again from the start";
    const HWND cropOutput = d.FindById(app.m_pCropDlg->m_hWnd, 1057);
    EXPECT_TRUE(ServeUntil([&] { return Sample(cropped).blue > 0; }, 20000));
    // Paused, the crop dragged to the top-left quarter: the paused output
    // shows that quarter blown up, the corner mark four times its size.
    PressIn(d, app.m_pCropDlg, 1153);
    EXPECT_TRUE(ServeUntil([] { return player_status().paused; }, 60000));
    orv::test::DragCornerToMiddle(d, cropped);  // the top-left quarter
    EXPECT_LT(app.m_rcSelection.right, 140);
    EXPECT_TRUE(ServeUntil([&] { return Sample(cropOutput).blue > 3 * Sample(cropped).blue; }, 30000))
        << Sample(cropOutput).blue << " vs " << Sample(cropped).blue;
    EXPECT_TRUE(player_status().paused);
    const std::string cropPng = std::string(::testing::TempDir()) + "crop_tab_live.png";
    EXPECT_TRUE(d.SaveWindow(app.m_pEditorDlg->m_hWnd, cropPng));
    std::printf("crop tab with a live crop: %s\n", cropPng.c_str());
    switched = true;
    Press(d, 1033);  // close, and Yes to "close the Editor?"
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(played);
  EXPECT_TRUE(switched);
  // Closing the editor left no player.
  EXPECT_TRUE(Stopped());
}

// Holds a player's event loop in its refresh (it stays up, a stop cannot
// end it) until released; the app's own refresh runs after.
std::atomic<PlayerRefreshHookFn> g_app_refresh{nullptr};
std::atomic<bool> g_hold{false};
std::atomic<bool> g_held{false};
void HoldingRefresh(VideoState* is, bool shown) {
  while (g_hold) {
    g_held = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (PlayerRefreshHookFn f = g_app_refresh.load()) f(is, shown);
}

// Each tab switch made while the playing player is held in its refresh
// (the pause reaches it only after the new tab stands): the preview stands
// paused in the new tab, its play button plays it on from where it was, and
// a pause pauses it, face and player agreeing.
TEST_F(TabPreviewTest, EverySwitchPausesThePlayingPreviewAndTheNextTabPlaysItOn) {
  CBrannochApp& app = theApp;
  const std::string source = Source();
  struct Tab {
    int label;
    CMyBitmapButton* button;  // the tab's play button
  };
  // From Trim (playing as the editor opens) through every other switch the
  // tests make.
  const Tab tabs[] = {{1036, &app.m_btnSubtitlePlay}, {1038, &app.m_btnAudioPlay}, {1035, &app.m_btnWatermarkPlay},
                      {1037, &app.m_btnOverlayPlay},  {1034, &app.m_btnEffectsPlay}, {1032, &app.m_btnCropPlay}};
  Driver d;
  int checked = 0;
  g_app_refresh = nullptr;
  d.Then([&] {
    ASSERT_TRUE(ServeUntil([] { return player_status().frames_shown > 0; }, 60000)) << "Trim did not play";
    for (const Tab& t : tabs) {
      if (!g_app_refresh.load()) g_app_refresh = player_refresh_hook_fn.load();
      g_held = false;
      g_hold = true;
      player_refresh_hook_fn = HoldingRefresh;
      ASSERT_TRUE(ServeUntil([] { return g_held.load(); }, 30000)) << t.label;

      const double before = player_status().clock;
      Press(d, t.label);  // the pause waits for the held player
      EXPECT_TRUE(PreviewThreadActive()) << t.label;
      g_hold = false;
      EXPECT_TRUE(ServeUntil([] { return player_status().live && player_status().paused; }, 30000)) << t.label;
      player_refresh_hook_fn = g_app_refresh.load();
      const auto press = [&] {
        d.AdvanceClock(1000);
        d.Click(t.button->GetSafeHwnd());
      };
      EXPECT_EQ(t.button->Face(), CMyBitmapButton::kPlay) << t.label;

      press();  // play on
      EXPECT_EQ(t.button->Face(), CMyBitmapButton::kPause) << t.label;
      EXPECT_TRUE(ServeUntil([] { return player_status().live && !player_status().paused; }, 30000))
          << t.label << ": did not play on: " << PreviewState();
      EXPECT_GE(player_status().clock, before - 0.5) << t.label << ": played again from the start";
      press();  // pause
      EXPECT_EQ(t.button->Face(), CMyBitmapButton::kPlay) << t.label;
      EXPECT_TRUE(ServeUntil([] { return player_status().live && player_status().paused; }, 60000)) << t.label;
      press();  // plays on, for the next switch to outwait
      EXPECT_TRUE(ServeUntil([] { return player_status().live && !player_status().paused; }, 60000)) << t.label;
      ++checked;
    }
    Press(d, 1033);
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  g_hold = false;
  if (player_refresh_hook_fn.load() == HoldingRefresh) player_refresh_hook_fn = g_app_refresh.load();
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(checked, 6);
  EXPECT_TRUE(ServeUntil(Stopped, 30000));
}

// Play pressed in a paused tab and another tab picked before the player took
// the press (its loop held in a refresh): the next tab still gets the preview
// paused, and its play button plays it on from there, never pausing it.
TEST_F(TabPreviewTest, ATabPickedRightAfterPlayTakesThePreviewOverPaused) {
  CBrannochApp& app = theApp;
  const std::string source = Source(120.0);  // three presses: a shorter clip is enough
  Driver d;
  bool checked = false;
  g_app_refresh = nullptr;
  d.Then([&] {
    Press(d, 1032);
    ASSERT_NE(app.m_pCropDlg, nullptr);
    ASSERT_TRUE(ServeUntil([] { return player_status().live && player_status().paused; }, 60000)) << PreviewState();
    // Played a little, then paused there.
    PressIn(d, app.m_pCropDlg, 1153);
    ASSERT_TRUE(ServeUntil([] { return !player_status().paused && player_status().clock > 0.5; }, 30000));
    PressIn(d, app.m_pCropDlg, 1153);
    ASSERT_TRUE(ServeUntil([] { return player_status().live && player_status().paused; }, 30000));
    g_app_refresh = player_refresh_hook_fn.load();
    g_held = false;
    g_hold = true;
    player_refresh_hook_fn = HoldingRefresh;
    player_redraw_paused();  // a refresh of the paused picture, held
    ASSERT_TRUE(ServeUntil([] { return g_held.load(); }, 30000));
    const double before = player_status().clock;
    PressIn(d, app.m_pCropDlg, 1153);  // play: waits behind the held refresh
    EXPECT_EQ(app.m_btnCropPlay.Face(), CMyBitmapButton::kPause);
    Press(d, 1034);
    ASSERT_NE(app.m_pEffectsDlg, nullptr);
    g_hold = false;
    player_refresh_hook_fn = g_app_refresh.load();
    EXPECT_EQ(app.m_btnEffectsPlay.Face(), CMyBitmapButton::kPlay);
    EXPECT_TRUE(ServeUntil([] { return player_status().live && player_status().paused; }, 30000));
    PressIn(d, app.m_pEffectsDlg, 1185);  // plays on
    EXPECT_EQ(app.m_btnEffectsPlay.Face(), CMyBitmapButton::kPause);
    const int64_t shown = player_status().frames_shown;
    EXPECT_TRUE(ServeUntil(
        [shown] { return player_status().live && !player_status().paused && player_status().frames_shown > shown + 2; },
        30000))
        << "the play press paused a preview that played on behind the switch: " << PreviewState();
    EXPECT_GE(player_status().clock, before - 0.5) << "played again from the start";
    checked = true;
    Press(d, 1033);
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  g_hold = false;
  if (player_refresh_hook_fn.load() == HoldingRefresh) player_refresh_hook_fn = g_app_refresh.load();
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(checked);
  EXPECT_TRUE(ServeUntil(Stopped, 30000));
}

// Playing in Watermark, then Overlay: the preview stands paused by the time
// Overlay shows (one player, drawing into live windows only), and Overlay's
// play button plays it on in its own picture; a chosen overlay shows on it
// while it plays.
TEST_F(TabPreviewTest, OverlayAfterAPlayingWatermarkTakesItsPreviewOverPausedAndPlaysItOn) {
  CBrannochApp& app = theApp;
  const std::string source = Source();
  const std::string red = Media("red.mp4");
  ASSERT_EQ(Run({L"1.exe", L"-i", W(Clip("plain.mp4", 3.0)), L"-vf", L"lutrgb=r=230:g=0:b=0", L"-an", L"-y", W(red)}),
            0);
  Driver d;
  bool checked = false;
  d.Then([&] {
    Press(d, 1035);
    ASSERT_NE(app.m_pWatermarkDlg, nullptr);
    ASSERT_TRUE(ServeUntil([] { return player_status().live && player_status().paused; }, 60000)) << PreviewState();
    EXPECT_EQ(app.m_btnWatermarkPlay.Face(), CMyBitmapButton::kPlay);
    const HWND marked = d.FindById(app.m_pWatermarkDlg->m_hWnd, 1071);
    const Picture before = Sample(marked);
    PressIn(d, app.m_pWatermarkDlg, 1187);
    ASSERT_TRUE(ServeUntil([&] { return Sample(marked) != before; }, 30000)) << "no frame reached the watermark tab";
    ASSERT_TRUE(ServeUntil(player_is_live, 60000)) << PreviewState();

    Press(d, 1037);
    ASSERT_NE(app.m_pOverlayDlg, nullptr);
    EXPECT_EQ(app.m_pWatermarkDlg, nullptr);
    EXPECT_TRUE(ServeUntil([] { return player_status().live && player_status().paused; }, 60000))
        << "the watermark tab's preview plays on behind its closed tab: " << PreviewState();
    EXPECT_EQ(app.m_btnOverlayPlay.Face(), CMyBitmapButton::kPlay);
    CWnd* tab = app.m_pOverlayDlg;
    const HWND picture = d.FindById(tab->m_hWnd, 1054), time = d.FindById(tab->m_hWnd, 1145);
    const Picture still = Sample(picture);
    PressIn(d, tab, 1143);
    ASSERT_TRUE(ServeUntil([&] { return Sample(picture) != still; }, 30000)) << "no frame reached the overlay tab";
    const Picture first = Sample(picture);
    EXPECT_TRUE(ServeUntil([&] { return Sample(picture) != first; }, 30000)) << "the picture never moved";
    EXPECT_TRUE(ServeUntil([&] { return TextOf(time).substr(0, 8) != L"00:00:00"; }, 30000));

    // A red overlay chosen while it plays shows over the playing picture.
    auto reds = [&] {
      const orv::gdi::SurfacePtr shown = orv::platform::CaptureWindow(picture);
      int n = 0;
      for (int y = 0; shown && y < shown->Height(); ++y)
        for (int x = 0; x < shown->Width(); ++x) {
          const std::uint32_t c = shown->Row(y)[x];
          n += ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 90 && (c & 0xFF) < 90;
        }
      return n;
    };
    const int redBefore = reds();
    orv::platform::SetFileDialogHook([red](const OPENFILENAMEW&, bool) {
      orv::platform::FileDialogAnswer a;
      a.ok = true;
      a.paths.push_back(W(red).Str());
      return a;
    });
    PressIn(d, tab, 1135);
    orv::platform::SetFileDialogHook(nullptr);
    EXPECT_EQ(app.m_bOverlayLive.load(), 1);
    EXPECT_TRUE(ServeUntil([&] { return reds() > redBefore + 2000; }, 30000)) << reds() << " vs " << redBefore;
    EXPECT_TRUE(player_is_live());
    const std::string png = std::string(::testing::TempDir()) + "overlay_tab_live.png";
    EXPECT_TRUE(d.SaveWindow(app.m_pEditorDlg->m_hWnd, png));
    std::printf("overlay tab with a live overlay: %s\n", png.c_str());
    checked = true;
    Press(d, 1033);
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(checked);
  EXPECT_TRUE(Stopped());
}

// The player is held back before it comes up; a play press starts it and a
// second one, made meanwhile, pauses it once it is up: face and player agree.
TEST_F(TabPreviewTest, APausePressedBeforeThePlayerIsUpPausesIt) {
  CBrannochApp& app = theApp;
  const std::string source = Source();
  Driver d;
  bool checked = false;
  d.Then([&] {
    Press(d, 1032);
    ASSERT_NE(app.m_pCropDlg, nullptr);
    // The preview the Trim tab started stands paused here; once it is gone
    // the next press starts a new one.
    player_stop();
    ASSERT_TRUE(ServeUntil(Stopped, 20000));
    const PlayerAppLink linked = player_link();
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    PlayerAppLink held = linked;
    held.preview_file = [open, inner = linked.preview_file] {
      open.wait();
      return inner();
    };
    player_set_link(held);

    PressIn(d, app.m_pCropDlg, 1153);  // play
    EXPECT_TRUE(PreviewThreadActive());
    EXPECT_FALSE(player_is_live());
    PressIn(d, app.m_pCropDlg, 1153);  // pause, before the first frame
    EXPECT_EQ(app.m_btnCropPlay.Face(), CMyBitmapButton::kPlay);
    gate.set_value();
    EXPECT_TRUE(ServeUntil([] { return player_status().live && player_status().paused; }, 30000));
    EXPECT_EQ(app.m_btnCropPlay.Face(), CMyBitmapButton::kPlay);
    // The next press resumes it.
    PressIn(d, app.m_pCropDlg, 1153);
    EXPECT_TRUE(ServeUntil([] { return player_status().live && !player_status().paused; }, 30000));
    EXPECT_EQ(app.m_btnCropPlay.Face(), CMyBitmapButton::kPause);
    checked = true;
    Press(d, 1033);
    player_set_link(linked);
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(checked);
  EXPECT_TRUE(Stopped());
}

// The Trim tab plays the file as it opens (no frames were extracted for this
// one, so without a strip), and plays it again once a Save has run.
TEST_F(TabPreviewTest, TrimPlaysAsItOpensAndAgainAfterASave) {
  CBrannochApp& app = theApp;
  const std::string source = Source();
  app.m_strOutputFolder = W(OutputFolder());
  app.m_arrTrimOutputs.RemoveAll();
  Driver d;
  bool saved = false;
  d.Then([&] {
    CWnd* trim = app.m_pTrimDlg;
    ASSERT_NE(trim, nullptr);
    const HWND picture = d.FindById(trim->m_hWnd, 1005), time = d.FindById(trim->m_hWnd, 1148);
    ASSERT_TRUE(ServeUntil(player_is_live, 30000));
    const Picture first = Sample(picture);
    ASSERT_TRUE(ServeUntil([&] { return Sample(picture) != first && Sample(picture).mean > 5; }, 30000));
    EXPECT_TRUE(ServeUntil([&] { return TextOf(time).substr(0, 8) != L"00:00:00"; }, 30000));
    EXPECT_EQ(app.m_btnTrimPlay.Face(), CMyBitmapButton::kPause);

    // Seconds 1 to 3, as a drag on the strip would mark them, kept and saved.
    app.m_nTrimStart = 1;
    app.m_nTrimEnd = 3;
    PressIn(d, trim, 1226);
    ASSERT_EQ(app.m_arrTrimSegments.GetSize(), 1);
    PressIn(d, trim, 1131);
    ASSERT_TRUE(ServeUntil([&] { return app.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
    EXPECT_EQ(app.m_bTrimSaved, 1);
    ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 1);
    EXPECT_TRUE(std::filesystem::exists(app.m_arrTrimOutputs[0].ToUtf8()));
    // The job stopped the preview; it plays again, from the start.
    EXPECT_TRUE(ServeUntil(player_is_live, 30000));
    const Picture after = Sample(picture);
    EXPECT_TRUE(ServeUntil([&] { return Sample(picture) != after; }, 30000));
    EXPECT_EQ(app.m_btnTrimPlay.Face(), CMyBitmapButton::kPause);
    saved = true;
    Press(d, 1033);
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(saved);
  EXPECT_TRUE(Stopped());
}

// A short clip played to its end, then a Save: the preview it restarts
// plays to its own end and shows the replay face, and Play plays again.
TEST_F(TabPreviewTest, TrimAfterASaveOnAnEndedPreviewEndsWithTheReplayFaceAndPlaysAgain) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("short walk.mp4", 6.0, [](testmedia::MediaSpec& s) {
    s.width = 320;
    s.height = 180;
  });
  app.m_strOutputFolder = W(OutputFolder());
  app.m_arrTrimOutputs.RemoveAll();
  Driver d;
  bool checked = false;
  const auto ended = [&] { return app.m_btnTrimPlay.Face() == CMyBitmapButton::kReplay && !player_is_live(); };
  d.Then([&] {
    CWnd* trim = app.m_pTrimDlg;
    ASSERT_NE(trim, nullptr);
    const HWND picture = d.FindById(trim->m_hWnd, 1005);
    ASSERT_TRUE(ServeUntil(ended, 60000)) << "the first preview showed no end";
    app.m_nTrimStart = 1;
    app.m_nTrimEnd = 4;
    PressIn(d, trim, 1226);
    ASSERT_EQ(app.m_arrTrimSegments.GetSize(), 1);
    PressIn(d, trim, 1131);
    ASSERT_TRUE(ServeUntil([&] { return app.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
    ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 1);
    EXPECT_TRUE(ServeUntil(player_is_live, 30000));
    EXPECT_TRUE(ServeUntil(ended, 60000)) << "the restarted preview showed no end";
    // Play plays again: the picture moves (on a slow machine the short piece
    // may have played to its end again before the picture is looked at).
    PressIn(d, trim, 1184);
    EXPECT_TRUE(ServeUntil(player_is_live, 30000));
    const Picture again = Sample(picture);
    EXPECT_TRUE(ServeUntil([&] { return Sample(picture) != again || ended(); }, 30000));
    EXPECT_NE(app.m_btnTrimPlay.Face(), CMyBitmapButton::kPlay);
    checked = true;
    Press(d, 1033);
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(checked);
  EXPECT_TRUE(Stopped());
}

}  // namespace

// A preview played to its end still answers: a brightness change shows on a
// still of where it stands, a seek shows the frame of the new place, paused
// with the play face, so does a seek made then, and Play plays on from there.
TEST_F(TabPreviewTest, AnEndedPreviewShowsAnEditAndASeekAtOnceAndPlaysFromThere) {
  CBrannochApp& app = theApp;
  // One key frame only: a still of a later place is decoded up to it.
  const std::string source = Clip("short walk.mp4", 3.0, [](testmedia::MediaSpec& s) {
    s.width = 320;
    s.height = 180;
    s.gop = 100;
  });
  Driver d;
  bool checked = false;
  const auto ended = [&] {
    return app.m_btnEffectsPlay.Face() == CMyBitmapButton::kReplay && !player_is_live() && !PreviewThreadActive();
  };
  const auto still = [&] {
    return player_status().live && player_status().paused && app.m_btnEffectsPlay.Face() == CMyBitmapButton::kPlay;
  };
  d.Then([&] {
    Press(d, 1034);
    ASSERT_NE(app.m_pEffectsDlg, nullptr);
    CWnd* tab = app.m_pEffectsDlg;
    const HWND original = d.FindById(tab->m_hWnd, 1070), output = d.FindById(tab->m_hWnd, 1071),
               seek = d.FindById(tab->m_hWnd, 1163), brightness = d.FindById(tab->m_hWnd, 1037);
    PressIn(d, tab, 1185);
    ASSERT_TRUE(ServeUntil(ended, 60000)) << "the preview showed no end";

    // Brightness to its top: the output turns bright without a play press.
    const Picture atEnd = Sample(output);
    CRect rc;
    GetClientRect(brightness, &rc);
    d.AdvanceClock(1000);
    d.Click(d.ScreenPoint(brightness, CPoint(rc.right - 2, rc.bottom / 2)));
    EXPECT_TRUE(ServeUntil([&] { return Sample(output).mean > Sample(original).mean + 60; }, 30000))
        << Sample(output).mean << " vs " << Sample(original).mean;
    EXPECT_TRUE(ServeUntil(still, 30000));
    EXPECT_NE(Sample(output), atEnd);

    // Play plays the rest, to the end again (the still stands at the end,
    // so the replay face may already be back).
    PressIn(d, tab, 1185);
    EXPECT_NE(app.m_btnEffectsPlay.Face(), CMyBitmapButton::kPlay);
    ASSERT_TRUE(ServeUntil(ended, 60000)) << "the still did not play on to its end";

    // A click at the seek bar's start: the first frames show, paused.
    const Picture ended2 = Sample(original);
    GetClientRect(seek, &rc);
    d.AdvanceClock(1000);
    d.Click(d.ScreenPoint(seek, CPoint(3, rc.bottom / 2)));
    EXPECT_EQ(app.m_nPosition.load(), 0);
    EXPECT_TRUE(ServeUntil([&] { return Sample(original) != ended2; }, 30000)) << "the seek showed nothing";
    EXPECT_TRUE(ServeUntil(still, 30000));
    const Picture first = Sample(original);
    EXPECT_LT(player_status().clock, 1.5);

    // Paused, a click at two thirds: that place shows, still paused.
    d.AdvanceClock(1000);
    d.Click(d.ScreenPoint(seek, CPoint(rc.right * 2 / 3, rc.bottom / 2)));
    const int place = app.m_nPosition.load();
    EXPECT_GE(place, 1);
    EXPECT_TRUE(ServeUntil([&] { return Sample(original) != first; }, 30000)) << "the paused seek showed nothing";
    EXPECT_TRUE(ServeUntil([&] { return still() && player_status().clock > 0.9; }, 30000));
    // The picture of that place, not the key frame at the start, and the
    // place stays where the click put it.
    const auto atPlace = [&] {
      const int f = ShownFrame(original, 320);
      return f >= 25 * place - 3 && f <= 25 * (place + 1) + 3;
    };
    EXPECT_TRUE(ServeUntil(atPlace, 30000)) << "frame " << ShownFrame(original, 320) << " at " << place << " s";
    EXPECT_EQ(app.m_nPosition.load(), place);
    const Picture there = Sample(original);

    // Play plays on from there: the picture moves, the face turns.
    PressIn(d, tab, 1185);
    EXPECT_TRUE(ServeUntil([&] { return Sample(original) != there; }, 30000)) << "Play did not play";
    // Playing, or already at the end of the short clip again.
    EXPECT_NE(app.m_btnEffectsPlay.Face(), CMyBitmapButton::kPlay);
    EXPECT_TRUE(ServeUntil([] { return !player_status().paused; }, 10000));
    checked = true;
    Press(d, 1033);
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(checked);
  EXPECT_TRUE(Stopped());
}
