// Clips played through the player core (headless, SDL dummy drivers) with the
// frame road and the view tick installed: the view hears its position once per
// second and nothing once its window is gone, and "ffplay.jpeg" with a crop, a
// named effect and a text watermark is the pipeline's result for the same
// decoded frame, in each applied order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "player/live_edits.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/preview_road.h"
#include "player/snapshot.h"
#include "player/view_refresh.h"
#include "tests/playerfx/gui_thread.h"
#include "tools/testmedia/testmedia.h"

using namespace orv::player;

namespace {

struct PlayedClip : ::testing::Test {
  testmedia::TempDir dir;
  std::string clip;

  void SetUp() override {
    ::setenv("XDG_RUNTIME_DIR", dir.dir().c_str(), 1);
    testmedia::MediaSpec spec;
    spec.path = dir.path("clip.mkv");
    spec.duration = 2.0;
    spec.width = 320;
    spec.height = 180;
    spec.audio = false;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
    clip = spec.path;
  }
  void TearDown() override {
    player_frame_hook_fn = nullptr;
    remove_view_refresh();
    clear_edit_snapshot();
    for (int v = 0; v < kViewCount; ++v) clear_view_handles(v);
    ::unsetenv("XDG_RUNTIME_DIR");
  }

  // Plays the clip to its end on a thread of its own, as the preview thread does.
  void play() {
    PlayerFields& f = player_fields();
    f.m_bPlayerStopRequested = 0;
    f.m_bPreviewEnded = 0;
    f.m_bPreviewStopRequested = 0;
    player_set_preview_file(clip);
    player_prepare();
    std::thread t([] { player_main(); });
    t.join();
    EXPECT_EQ(f.m_bPreviewEnded, 1) << "played to its end";
  }
};

struct ViewLink {
  std::atomic<int32_t> view{0}, position{0}, last{-1};
  std::mutex mutex;
  std::vector<int> reported;
  std::string text;
  std::atomic<int> displays{0};

  ViewRefreshLink link() {
    ViewRefreshLink l;
    l.current_view = &view;
    l.position = &position;
    l.last_reported = &last;
    l.position_report = [this](int s, const std::string& t) {
      std::lock_guard lock(mutex);
      if (reported.empty() || reported.back() != s) reported.push_back(s);
      text = t;
    };
    l.display = [this](int) { ++displays; };
    return l;
  }
};

TEST_F(PlayedClip, ViewHearsItsPositionOncePerSecondAndNothingOnceItsWindowIsGone) {
  GuiThread gui;
  ViewLink v;
  v.view = 5;
  set_view_handles(5, {gui.window, gui.control});
  install_view_refresh(v.link());
  play();
  {
    std::lock_guard lock(v.mutex);
    ASSERT_GE(v.reported.size(), 2u) << "seconds 0 and 1 of a 2 s clip";
    EXPECT_EQ(v.reported.front(), 0);
    EXPECT_EQ(gui.notices.load(), static_cast<int>(v.reported.size())) << "one notice per second reported";
    EXPECT_EQ(v.text, "00:00:01");
  }
  EXPECT_EQ(v.position.load(), 1);
  EXPECT_EQ(v.last.load(), 1);
  EXPECT_GT(v.displays.load(), 10) << "the view loads each shown picture";

  // A view that is not registered, then a registered one whose window is gone.
  const int before = gui.notices;
  v.view = 6;
  v.last = -1;
  play();
  EXPECT_EQ(gui.notices.load(), before);
  v.view = 5;
  v.last = -1;
  DestroyWindow(gui.window);
  play();
  EXPECT_EQ(gui.notices.load(), before) << "nothing reaches a destroyed window";
  EXPECT_EQ(v.last.load(), 1) << "the tick still reports the position";
}

// A transport stream's timestamps start near 1.4 s (the working files of the
// editor's jobs are such): the position shown still counts from the file's
// start, so the time text and the seek slider name the picture shown.
TEST_F(PlayedClip, PositionOfATransportStreamCountsFromItsStart) {
  testmedia::MediaSpec spec;
  spec.path = dir.path("clip.ts");
  spec.format_options = {{"max_delay", "700000"}};  // as the engine writes them
  spec.duration = 2.0;
  spec.width = 160;
  spec.height = 90;
  spec.audio = false;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  clip = spec.path;
  GuiThread gui;
  ViewLink v;
  v.view = 5;
  set_view_handles(5, {gui.window, gui.control});
  install_view_refresh(v.link());
  play();
  std::lock_guard lock(v.mutex);
  EXPECT_EQ(v.reported, (std::vector<int>{0, 1}));
  EXPECT_EQ(v.text, "00:00:01");
  EXPECT_EQ(v.position.load(), 1);
}

// The video thread's frames, kept so the test can run the pure pipeline on
// the frame that became the last snapshot.
std::mutex g_frame_mutex;
AVFrame* g_last_frame = nullptr;

void keep_and_forward(VideoState* is, AVFrame* frame, double pts, int64_t pos) {
  {
    std::lock_guard lock(g_frame_mutex);
    av_frame_free(&g_last_frame);
    g_last_frame = av_frame_clone(frame);
  }
  preview_road_frame(is, frame, pts, pos);
}

cv::Mat difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat d;
  cv::absdiff(a, b, d);
  return d.reshape(1);
}

TEST_F(PlayedClip, PlaySnapshotIsThePipelineResultInEachAppliedOrder) {
  const std::wstring key = L"/media/clip.mkv";
  EditSnapshot e;
  e.view = 3;
  e.current_key = key;
  AppliedEdits& a = e.applied;
  a.crop_applied = true;
  // Kept near the pane's shape, so the snapshot is the pipeline's picture without bars.
  a.crop = {40, 20, 240, 120};
  a.watermark_applied = true;
  a.mark_text = L"Hello";
  a.mark_font_size = L"20";
  a.text_rgb = {255, 0, 0};
  a.watermark_box = {150, 90, 100, 40};
  a.effects_applied = true;
  a.colour.effects.sepia = true;

  const std::vector<EditOrderEntry> orders[] = {
      {{key, L"crop"}, {key, L"watermark"}, {key, L"effect"}},
      {{key, L"watermark"}, {key, L"crop"}, {key, L"effect"}},
  };
  std::vector<cv::Mat> results;
  for (const auto& order : orders) {
    e.order = order;
    publish_edit_snapshot(e);
    player_frame_hook_fn = keep_and_forward;
    play();
    player_frame_hook_fn = nullptr;

    const cv::Mat played = cv::imread(snapshot_path(snapshot_folder(), kPlaySnapshot));
    ASSERT_FALSE(played.empty());
    std::lock_guard lock(g_frame_mutex);
    ASSERT_NE(g_last_frame, nullptr);
    // The pure pipeline on the same decoded frame, in the order the edits were applied.
    SwsContext* scaler = nullptr;
    PreviewFrames f;
    f.effect_aux_frame = frame_to_bgr(g_last_frame, &scaler);
    FrameRoadState cleanup;  // frees the scaler
    cleanup.scaler = scaler;
    ASSERT_FALSE(f.effect_aux_frame.empty());
    cv::resize(f.effect_aux_frame, f.preview_frame, kPreviewSize, 0, 0, cv::INTER_LINEAR);
    cv::resize(f.effect_aux_frame, f.effect_frame, kPreviewSize, 0, 0, cv::INTER_LINEAR);
    if (&order == &orders[0])
      apply_effects_crop_first(f, a);
    else
      apply_effects_watermark_first(f, a);
    ASSERT_TRUE(write_snapshot(dir.dir(), "expected.jpeg", f.effect_frame));
    const cv::Mat expected = cv::imread(dir.path("expected.jpeg"));
    ASSERT_EQ(played.size(), expected.size());
    double peak = 0;
    cv::minMaxLoc(difference(played, expected), nullptr, &peak);
    EXPECT_EQ(peak, 0) << "the played snapshot is the pipeline's result for its frame";
    results.push_back(expected);
    av_frame_free(&g_last_frame);
  }
  // The two orders give different pictures, so the check above tells them apart.
  ASSERT_EQ(results.size(), 2u);
  if (results[0].size() == results[1].size()) {
    EXPECT_GT(cv::norm(results[0], results[1], cv::NORM_L1), 0.0);
  }
}

}  // namespace
