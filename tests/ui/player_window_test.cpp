// The preview window as a user meets it: a row's thumbnail opens it, the
// clip plays in its picture with the time moving, its buttons pause, resume
// and mute the player, the seek bar seeks, the end shows the replay symbol
// and a press restarts, Escape and Enter leave it open, and closing it stops
// the player. Headless, through the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/preview_thread.h"
#include "platform/afxwin.h"
#include "platform/backend/backend.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"
#include "player/player.h"
#include "tests/app/app_test_env.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"
#include "ui/playerSt.h"

namespace {

using orv::platform::test::Driver;
using orv::test::PumpUntil;
using orv::test::TextOf;

class PlayerWindowTest : public orv::test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    CBrannochApp& app = theApp;
    app.m_arrSourceFiles.RemoveAll();
    app.m_arrThumbnails.RemoveAll();
    app.m_bBusy = 0;
  }
  void TearDown() override {
    EXPECT_TRUE(WaitForPreviewEnd(10000));
    MainWindowFixture::TearDown();
  }

  HWND Player() const { return theApp.m_pPlayerDlg ? theApp.m_pPlayerDlg->GetSafeHwnd() : nullptr; }
  HWND InPlayer(int id) const { return d.FindById(Player(), id); }

  // Lists the file with its row and clicks the row's thumbnail.
  void OpenFromRow(CBrannochDlg& dlg, const std::string& file) {
    const CString path = CString::FromUtf8(file.c_str());
    theApp.m_arrSourceFiles.Add(path);
    dlg.AddListRowFromFile(path, static_cast<int>(theApp.m_arrSourceFiles.GetSize()) - 1);
    d.Click(d.FindById(Main(), 1018));
  }

  // The picture's middle row, as the user sees it (the clip's square moves along it).
  std::vector<std::uint32_t> PictureSample() const {
    std::vector<std::uint32_t> sample;
    const orv::gdi::SurfacePtr shown = orv::platform::CaptureWindow(InPlayer(1065));
    if (!shown) return sample;
    const std::uint32_t* row = shown->Row(shown->Height() / 2);
    for (int x = 0; x < shown->Width(); x += 4) sample.push_back(row[x] & 0xFFFFFF);
    return sample;
  }
  static bool EndsWith(const CString& text, const wchar_t* tail) {
    const std::wstring t = text.Str(), e = tail;
    return t.size() >= e.size() && t.compare(t.size() - e.size(), e.size(), e) == 0;
  }

  void CloseMain() {
    d.Then([this] { d.Click(d.FindById(Main(), IDCANCEL)); });
    d.Then([this] { d.Click(d.Find(IDCANCEL)); });  // Yes
  }
};

TEST_F(PlayerWindowTest, RowThumbnailOpensAPlayerThatPlaysPausesMutesSeeksAndStopsOnClose) {
  // Long enough that a slow (sanitizer) build is still playing at every
  // press, at few frames a second and light sound: quick to make, and few
  // pictures for a slow build to repaint.
  testmedia::MediaSpec spec;
  spec.path = env.Path("walk.mkv");
  spec.duration = 300.0;
  spec.width = 160;
  spec.height = 120;
  spec.frame_rate = {5, 1};
  spec.sample_rate = 22050;
  spec.channels = 1;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  const std::string clip = spec.path;
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool opened = false, played = false;
  d.Then([&] { OpenFromRow(dlg, clip); });
  d.Then([&] {
    ASSERT_NE(Player(), nullptr);
    opened = true;
    EXPECT_EQ(TextOf(InPlayer(1270)), CString(L"Orvandel"));
    EXPECT_TRUE(EndsWith(TextOf(InPlayer(1272)), L"/00:05:00")) << TextOf(InPlayer(1272)).ToUtf8();
    EXPECT_EQ(theApp.m_btnPlayerPlay.Face(), CMyBitmapButton::kPause);
    EXPECT_EQ(theApp.m_btnAudioMute.Face(), CMyBitmapButton::kSound);
    // Frames reach the picture, and the picture moves on.
    const std::vector<std::uint32_t> empty = PictureSample();
    ASSERT_TRUE(PumpUntil([&] { return PictureSample() != empty; }, 30000)) << "no frame reached the picture";
    const std::vector<std::uint32_t> first = PictureSample();
    ASSERT_TRUE(PumpUntil([&] { return PictureSample() != first; }, 30000)) << "the picture never changed";
    // The time moves on: position "/" duration.
    ASSERT_TRUE(PumpUntil([&] { return TextOf(InPlayer(1272)).Left(8) != L"00:00:00"; }, 30000));
    const CString time = TextOf(InPlayer(1272));
    EXPECT_TRUE(time.GetLength() == 17 && time[2] == L':' && EndsWith(time, L"/00:05:00")) << time.ToUtf8();
    const std::string png = std::string(::testing::TempDir()) + "player_window.png";
    EXPECT_TRUE(d.SaveWindow(Player(), png));
    std::printf("player window: %s\n", png.c_str());
    // Escape and Enter leave the window open.
    d.Key(VK_ESCAPE);
    d.Key(VK_RETURN);
    EXPECT_TRUE(::IsWindowVisible(Player()));

    // Play/pause: the first press pauses (the play triangle shows), the next resumes.
    d.Click(InPlayer(1082));
    EXPECT_TRUE(PumpUntil([] { return player_status().paused; }));
    EXPECT_EQ(theApp.m_btnPlayerPlay.Face(), CMyBitmapButton::kPlay);
    d.Click(InPlayer(1082));
    EXPECT_TRUE(PumpUntil([] { return !player_status().paused; }));
    EXPECT_EQ(theApp.m_btnPlayerPlay.Face(), CMyBitmapButton::kPause);
    // Sound off and on again.
    d.Click(InPlayer(1271));
    EXPECT_TRUE(PumpUntil([] { return player_status().muted; }));
    EXPECT_EQ(theApp.m_bPreviewMuted.load(), 1);
    EXPECT_EQ(theApp.m_btnAudioMute.Face(), CMyBitmapButton::kMuted);
    d.Click(InPlayer(1271));
    EXPECT_TRUE(PumpUntil([] { return !player_status().muted; }));
    EXPECT_EQ(theApp.m_btnAudioMute.Face(), CMyBitmapButton::kSound);

    // A click near the seek bar's end jumps the time forward.
    HWND seek = InPlayer(1273);
    RECT rc{};
    ::GetClientRect(seek, &rc);
    d.Click(d.ScreenPoint(seek, POINT{rc.right * 7 / 8, rc.bottom / 2}));
    EXPECT_TRUE(PumpUntil([] { return theApp.m_nPosition.load() >= 200; }, 30000)) << theApp.m_nPosition.load();
    EXPECT_TRUE(player_is_live());
    played = true;
    d.Click(InPlayer(IDCANCEL));
    // The player has stopped by the time the window goes.
    EXPECT_FALSE(player_is_live());
    EXPECT_FALSE(PreviewThreadActive());
  });
  d.Then([&] {
    EXPECT_EQ(Player(), nullptr);
    EXPECT_EQ(theApp.m_bPreviewEnded.load(), 0);
  });
  CloseMain();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_TRUE(opened);
  EXPECT_TRUE(played);
  EXPECT_FALSE(d.Stuck());
}

TEST_F(PlayerWindowTest, TheEndShowsReplayAndAPressPlaysAgain) {
  const std::string clip = Clip("short.mp4", 1.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool replayed = false;
  d.Then([&] { OpenFromRow(dlg, clip); });
  d.Then([&] {
    ASSERT_NE(Player(), nullptr);
    ASSERT_TRUE(PumpUntil([] { return theApp.m_btnPlayerPlay.Face() == CMyBitmapButton::kReplay; }, 30000));
    EXPECT_EQ(theApp.m_bPreviewEnded.load(), 1);
    EXPECT_TRUE(PumpUntil([] { return !PreviewThreadActive(); }));
    // A press restarts the same file; its start notice brings the pause bars back.
    d.Click(InPlayer(1082));
    EXPECT_TRUE(PumpUntil([] { return player_is_live(); }, 30000));
    EXPECT_TRUE(PumpUntil([] { return theApp.m_btnPlayerPlay.Face() == CMyBitmapButton::kPause; }));
    replayed = true;
    d.Click(InPlayer(IDCANCEL));
    EXPECT_FALSE(player_is_live());
  });
  CloseMain();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_TRUE(replayed);
  EXPECT_FALSE(d.Stuck());
}

// Opened and closed at once, twenty times: every close stops its player,
// and the next window is a fresh one.
TEST_F(PlayerWindowTest, TwentyFastOpenAndCloseCycles) {
  const std::string clip = Clip("cycle.mkv", 4.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  int closed = 0;
  d.Then([&] {
    const CString path = CString::FromUtf8(clip.c_str());
    theApp.m_arrSourceFiles.Add(path);
    dlg.AddListRowFromFile(path, 0);
  });
  for (int i = 0; i < 20; ++i) {
    d.Then([&] { d.Click(d.FindById(Main(), 1018)); });
    d.Then([&] {
      ASSERT_NE(Player(), nullptr);
      d.Click(InPlayer(IDCANCEL));
    });
    d.Then([&] {
      if (Player() == nullptr && !PreviewThreadActive() && !player_is_live()) ++closed;
    });
  }
  CloseMain();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(closed, 20);
  EXPECT_FALSE(player_is_live());
  EXPECT_FALSE(d.Stuck());
}

// A song plays with the install folder's sound picture in the preview,
// not an empty black picture.
TEST_F(PlayerWindowTest, ASongShowsTheSoundPicture) {
  std::filesystem::copy_file(std::string(ORV_DATA_STAGE) + "/Audio-pic.jpeg", env.Path("install/Audio-pic.jpeg"),
                             std::filesystem::copy_options::overwrite_existing);
  testmedia::MediaSpec spec;
  spec.path = env.Path("a song ü.m4a");
  spec.video = false;
  spec.duration = 3.0;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool shown = false;
  d.Then([&] { OpenFromRow(dlg, spec.path); });
  d.Then([&] {
    ASSERT_NE(Player(), nullptr);
    // The picture's middle row is the sound picture's, scaled to the control
    // (an earlier preview's last frame would stay there otherwise).
    orv::image::Image picture;
    ASSERT_TRUE(orv::image::DecodeFile(env.Path("install/Audio-pic.jpeg"), &picture));
    shown = PumpUntil(
        [&] {
          const std::vector<std::uint32_t> sample = PictureSample();
          if (sample.empty()) return false;
          const int width = static_cast<int>(sample.size()) * 4;
          int alike = 0;
          for (std::size_t i = 0; i < sample.size(); ++i) {
            const std::uint32_t want = picture.At(static_cast<int>(i) * 4 * picture.width / width, picture.height / 2);
            int far = 0;
            for (int shift : {0, 8, 16}) far = std::max(far, std::abs(int((want >> shift) & 0xFF) - int((sample[i] >> shift) & 0xFF)));
            alike += far < 40;
          }
          return alike * 10 >= static_cast<int>(sample.size()) * 9;
        },
        30000);
    d.Click(InPlayer(IDCANCEL));
  });
  CloseMain();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_TRUE(shown);
  EXPECT_FALSE(d.Stuck());
}

// A file gone since it was listed: the user is told it is gone, from the
// preview and from Edit, and no window opens.
TEST_F(PlayerWindowTest, AFileGoneSinceListingIsSaidAndOpensNothing) {
  const std::string clip = Clip("gone.mp4", 1.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<CString> said;
  bool editorOpened = false;
  auto readBox = [&] {
    HWND box = d.FindTopLevel(L"Error");
    ASSERT_NE(box, nullptr);
    said.push_back(TextOf(d.FindById(box, 1264)));
    editorOpened = editorOpened || theApp.m_pEditorDlg != nullptr;
    d.Click(d.FindById(box, IDOK));
  };
  d.Then([&] {
    const CString path = CString::FromUtf8(clip.c_str());
    theApp.m_arrSourceFiles.Add(path);
    dlg.AddListRowFromFile(path, 0);
    std::remove(clip.c_str());
    d.Click(d.FindById(Main(), 1018));
  });
  d.Then(readBox);
  d.Then([&] {
    d.AdvanceClock(1000);
    d.Click(d.FindById(Main(), 1016));
  });
  d.Then(readBox);
  CloseMain();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  const CString gone = L"gone.mp4 was not found. It may have been moved or deleted.";
  EXPECT_EQ(said, (std::vector<CString>{gone, gone}));
  EXPECT_FALSE(editorOpened);
  EXPECT_FALSE(PreviewThreadActive());
  EXPECT_FALSE(d.Stuck());
}

}  // namespace
