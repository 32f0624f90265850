// The preview thread through the application object, headless (SDL dummy
// drivers): one preview at a time, a stop before the player is up, start and
// end notices per view, the apply-restart rule, the strip rebuild.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "app/BrannochApp.h"
#include "app/preview_thread.h"
#include "app/preview_view.h"
#include "player/player.h"
#include "player/snapshot.h"
#include "player/view_notify.h"
#include "tests/player/player_support.h"
#include "tests/playerfx/gui_thread.h"
#include "tools/testmedia/testmedia.h"

using namespace orv::player;
using player_test::wait_until;

namespace {

// Runs the preview thread through the shared application object and counts the start and end
// notices that reach a window on a GuiThread. A clip of one second is made once for the suite. A
// typical test registers its window with show_view, calls StartPreviewThread, perhaps stops it
// with user_stop, then polls with wait_until before reading counters and application fields. Those
// fields and the view table outlive a test, so SetUp resets the ones playback depends on, and
// TearDown clears the views once no preview is active. The strip test starts no preview and pumps
// a message window of its own.
class PreviewThread : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testmedia::TempDir;
    ::setenv("XDG_RUNTIME_DIR", dir_->dir().c_str(), 1);
    ::setenv("XDG_DATA_HOME", dir_->path("data").c_str(), 1);
    testmedia::MediaSpec spec;
    spec.path = dir_->path("clip.mkv");
    spec.duration = 1.0;
    spec.width = 160;
    spec.height = 90;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
    clip_ = spec.path;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    CBrannochApp& app = App();
    // Set again for each test because the subtitle test points the application at a different
    // file.
    app.m_strPreviewFile = CString(clip_.c_str());
    app.m_nDuration = 1;
    // user_stop leaves this flag raised and a finished playback leaves the next one raised. Tests
    // compare the ended flag with both 0 and 1, so a leftover value would decide their result.
    app.m_bPreviewStopRequested = 0;
    app.m_bPreviewEnded = 0;
  }
  void TearDown() override {
    // Must come before the views are cleared, since a running preview still uses them. On a
    // timeout the assertion returns at once and the views stay registered.
    ASSERT_TRUE(wait_until([] { return !PreviewThreadActive(); })) << "a preview thread never ended";
    for (int v = 0; v < kViewCount; ++v) ClearPreviewView(v);
  }
  void show_view(int view, GuiThread& gui) {
    App().m_nCurrentView = view;
    set_view_handles(view, {gui.window, gui.control});
  }
  static void user_stop() {
    // Raised before the player is told to stop, so that when the playback ends on the other thread
    // the stop already counts as the user's and no end notice is sent.
    App().m_bPreviewStopRequested = 1;
    player_stop();
  }

  static testmedia::TempDir* dir_;
  static std::string clip_;
};
testmedia::TempDir* PreviewThread::dir_ = nullptr;
std::string PreviewThread::clip_;

// A restart: the old preview is stopped and two starts follow at once; they
// wait for the old player on their own thread and make one player.
TEST_F(PreviewThread, QuickStartsAfterAStopMakeOnePlayer) {
  GuiThread gui;
  show_view(6, gui);
  StartPreviewThread();
  // Both conditions matter: stopping before the player is live would exercise the early stop case,
  // which has its own test below.
  ASSERT_TRUE(wait_until([&] { return gui.starts == 1 && player_is_live(); }));
  user_stop();
  StartPreviewThread();
  StartPreviewThread();
  ASSERT_TRUE(wait_until([] { return !PreviewThreadActive(); }));
  ASSERT_TRUE(wait_until([&] { return gui.ends == 1; }));
  // Three calls to StartPreviewThread give two start notices: one for the first preview and one
  // for the pair that followed the stop.
  EXPECT_EQ(gui.starts.load(), 2) << "the stopped preview and one new one";
  EXPECT_EQ(gui.ends.load(), 1) << "only the new preview ended by itself";
  EXPECT_EQ(App().m_bPreviewEnded.load(), 1);
  EXPECT_EQ(App().m_strDurationText, CString(L"00:00:01"));
}

TEST_F(PreviewThread, StopBeforeThePlayerIsUpIsKept) {
  GuiThread gui;
  show_view(6, gui);
  StartPreviewThread();
  // If this early stop were lost while the player is set up, the clip would play through, giving
  // one end notice and an ended flag of 1.
  user_stop();  // before the thread can have its player up
  ASSERT_TRUE(wait_until([] { return !PreviewThreadActive(); }));
  EXPECT_EQ(gui.ends.load(), 0) << "a user stop gets no end notice";
  EXPECT_EQ(App().m_bPreviewEnded.load(), 0);
}

TEST_F(PreviewThread, AStaleUserStopDoesNotSilenceTheNextEnd) {
  GuiThread gui;
  show_view(6, gui);
  user_stop();  // the player window closed with nothing playing
  // The start has to discard the flag left by the idle stop. Otherwise the natural end would pass
  // for a user stop and the wait below would time out.
  StartPreviewThread();
  ASSERT_TRUE(wait_until([&] { return gui.ends == 1; }));
  EXPECT_EQ(App().m_bPreviewEnded.load(), 1);
}

// A played file with subtitles leaves the last cue's text (letters kept,
// every other byte a space) in the application's field; one without leaves it empty.
TEST_F(PreviewThread, TheLastSubtitleTextStaysAfterThePlayback) {
  testmedia::MediaSpec spec;
  spec.path = dir_->path("subs.mkv");
  spec.duration = 1.0;
  spec.width = 160;
  spec.height = 90;
  spec.subtitles = {{0.0, 0.4, "First one"}, {0.5, 0.9, "Last, 2 words"}};
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  GuiThread gui;
  show_view(6, gui);
  App().m_strPreviewFile = CString(spec.path.c_str());
  // A value that no cue contains, so the final check proves the playback replaced the text.
  App().m_strSubtitleText = L"stale";
  StartPreviewThread();
  ASSERT_TRUE(wait_until([] { return !PreviewThreadActive(); }));
  // The comma, the space, the digit 2 and the next space each become one space, which gives the
  // four between the words.
  EXPECT_EQ(App().m_strSubtitleText, CString(L"Last    words"));
  ClearPreviewView(6);
}

TEST_F(PreviewThread, StartAndEndNoticesPerView) {
  // Views 1, 2 and 3 expect an end notice but no start notice. View 5 is listed twice because a
  // subtitle apply restart suppresses its end notice while the start notice still arrives.
  struct Case { int view; int starts; bool subtitle_restart; int ends; } cases[] = {
      {0, 1, false, 1}, {1, 0, false, 1}, {2, 0, false, 1}, {3, 0, false, 1},
      {5, 1, false, 1}, {5, 1, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "view " << c.view << (c.subtitle_restart ? ", subtitle apply restart" : ""));
    // A new window thread per row, so the counters start from zero.
    GuiThread gui;
    show_view(c.view, gui);
    App().m_bSubtitleApplyRestart = c.subtitle_restart;
    App().m_bSubtitleJob = c.subtitle_restart;
    StartPreviewThread();
    ASSERT_TRUE(wait_until([] { return !PreviewThreadActive(); }));
    // Views 1 and 2 get theirs posted: wait for it to be handled.
    if (c.ends) {
      ASSERT_TRUE(wait_until([&] { return gui.ends == c.ends; }));
    }
    EXPECT_EQ(gui.starts.load(), c.starts);
    EXPECT_EQ(gui.ends.load(), c.ends);
    EXPECT_EQ(App().m_bSubtitleApplyRestart.load(), 0) << "cleared after every playback";
    // The last row raises this flag and SetUp does not lower it, so it is reset here to keep it
    // out of later tests.
    App().m_bSubtitleJob = 0;
    ClearPreviewView(c.view);
  }
}

TEST_F(PreviewThread, RebuildWritesTheStripAndTellsTheZoomLevel) {
  CBrannochApp& app = App();
  app.m_strStripFolderName = L"strip-test";
  // The folder depends on the name set just above, so the order of the two lines matters.
  const std::string folder = StripFolder().ToUtf8();
  ASSERT_FALSE(folder.empty());
  std::filesystem::create_directories(folder);
  // Scaled to the strip's 50 rows, a 64 x 36 frame is 64 * 50 / 36 = 88.9, so 89 columns wide, the
  // factor used in the table of widths.
  const cv::Mat frame(36, 64, CV_8UC3, cv::Scalar(0, 200, 0));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(cv::imwrite(folder + "/" + std::to_string(i) + ".jpeg", frame));
  ASSERT_EQ(CollectStripFrames(), 1);
  ASSERT_EQ(app.m_vecStripFrameFiles.size(), 40u);

  std::atomic<int> level{-1};
  std::atomic<HWND> trim{nullptr};
  std::atomic<DWORD> id{0};
  std::thread gui([&] {
    // Stored before the window handle, so once the test sees a handle the thread id is valid for
    // the closing WM_QUIT.
    id = GetCurrentThreadId();
    trim = CreateMessageWindow([&](HWND, UINT msg, WPARAM, LPARAM l) -> LRESULT {
      if (msg == WM_TRIM_TIMELINE) level = static_cast<int>(l);
      return 0;
    });
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  });
  ASSERT_TRUE(wait_until([&] { return trim.load() != nullptr; }));
  set_view_handles(1, {trim, trim});
  const std::string strip = snapshot_path(snapshot_folder(), "trim.jpeg");
  // The integer quotient is the number of frames skipped after each one kept. At zoom 90 it is 2,
  // so every third of the 40 frames stays: 14 frames, 1246 columns. At zoom 40 it is 1, which
  // leaves 20 frames and 1780 columns.
  struct Case { int zoom; int level; int width; } cases[] = {
      {90, 4, 14 * 89},   // 40 / 16 = 2: frames 0, 3, ..., 39
      {40, 2, 20 * 89},   // 40 / 32 = 1: frames 0, 2, ..., 38
      {25, -1, 40 * 89},  // every frame, no level
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    // Reset for each row, so the last one shows that no message came and not the level of the row
    // before.
    level = -1;
    app.m_nStripZoom = c.zoom;
    RebuildTrimStrip();
    // Read without waiting, so the message must have been handled by the time the rebuild returns.
    EXPECT_EQ(level.load(), c.level);
    const cv::Mat written = cv::imread(strip);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.rows, 50);
    EXPECT_EQ(written.cols, c.width);
  }
  // Makes GetMessage return 0, which ends the loop and lets the join finish.
  PostThreadMessage(id, WM_QUIT, 0, 0);
  gui.join();
}

}  // namespace
