// Snapshot files and the frame road: atomic replacement under a reading loop,
// an unusable folder, the per-view flags, the subtitle line, and a pattern
// clip played through the road frame by frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "player/snapshot.h"
#include "tools/testmedia/testmedia.h"

using namespace orv::player;

namespace {

// Decodes every video frame of path and hands it to on_frame.
template <typename F>
int for_each_frame(const std::string& path, F&& on_frame) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(fmt, nullptr);
  const int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, fmt->streams[index]->codecpar);
  avcodec_open2(dec, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int count = 0;
  auto drain = [&] {
    while (avcodec_receive_frame(dec, frame) == 0) {
      on_frame(frame);
      ++count;
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) drain();
    av_packet_unref(pkt);
  }
  avcodec_send_packet(dec, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return count;
}

std::string pattern_clip(const testmedia::TempDir& dir, double seconds) {
  testmedia::MediaSpec spec;
  spec.path = dir.path("pattern.mkv");
  spec.duration = seconds;
  spec.audio = false;
  spec.width = 320;
  spec.height = 240;
  std::string error;
  EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
  return spec.path;
}

testmedia::RgbImage to_rgb_image(const cv::Mat& bgr) {
  testmedia::RgbImage img;
  img.width = bgr.cols;
  img.height = bgr.rows;
  cv::Mat rgb;
  cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
  img.pixels.assign(rgb.datastart, rgb.dataend);
  return img;
}

double mean_difference(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  const cv::Scalar m = cv::mean(diff);
  return (m[0] + m[1] + m[2]) / 3.0;
}

}  // namespace

TEST(SnapshotWriter, ReplacesTheFileWholeWhileAReaderLoops) {
  testmedia::TempDir dir;
  const cv::Mat a(146, 260, CV_8UC3, cv::Scalar(0, 0, 255)), b(146, 260, CV_8UC3, cv::Scalar(255, 0, 0));
  ASSERT_TRUE(write_snapshot(dir.dir(), kFrameSnapshot, a));
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, failures{0};
  std::thread reader([&] {
    const std::string path = snapshot_path(dir.dir(), kFrameSnapshot);
    while (!done) {
      const cv::Mat m = cv::imread(path);
      if (m.empty() || m.size() != a.size())
        ++failures;
      ++reads;
    }
  });
  for (int i = 0; i < 400; ++i) ASSERT_TRUE(write_snapshot(dir.dir(), kFrameSnapshot, i % 2 ? a : b));
  while (reads < 50) std::this_thread::yield();
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0) << "of " << reads << " reads";
  // No temporary file is left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.dir())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(SnapshotWriter, UnusableFolderOrImageSkipsTheWrite) {
  testmedia::TempDir dir;
  std::ofstream(dir.path("plain-file")) << "x";
  const cv::Mat img(10, 10, CV_8UC3, cv::Scalar::all(0));
  EXPECT_FALSE(write_snapshot("", kFrameSnapshot, img));
  EXPECT_FALSE(write_snapshot(dir.path("plain-file"), kFrameSnapshot, img));
  EXPECT_FALSE(write_snapshot(dir.path("missing/deeper"), kFrameSnapshot, img));
  EXPECT_FALSE(write_snapshot(dir.dir(), kFrameSnapshot, cv::Mat()));
  // A 16-bit or 4-channel frame is written as 8-bit BGR.
  EXPECT_TRUE(write_snapshot(dir.dir(), kPlaySnapshot, cv::Mat(10, 10, CV_16SC3, cv::Scalar(-4, 300, 9))));
  EXPECT_EQ(cv::imread(snapshot_path(dir.dir(), kPlaySnapshot)).type(), CV_8UC3);
}

// Restores an environment variable on scope exit.
struct EnvSetting {
  std::string name, saved;
  bool had;
  EnvSetting(const char* n, const std::string& value) : name(n) {
    const char* old = std::getenv(n);
    had = old != nullptr;
    if (had) saved = old;
    setenv(n, value.c_str(), 1);
  }
  ~EnvSetting() {
    if (had) setenv(name.c_str(), saved.c_str(), 1);
    else unsetenv(name.c_str());
  }
};

// A process that is gone: its id, reaped.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(SnapshotWriter, FolderIsTheProcessesOwnAndPrivate) {
  namespace fs = std::filesystem;
  testmedia::TempDir dir;
  {
    // Left by others: a process that is gone (removed with its pictures),
    // one that runs (kept), and a folder that is no process's (kept).
    const std::string base = dir.path("orvandel-preview");
    const std::string gone = base + "/" + std::to_string(GonePid()), running = base + "/" + std::to_string(::getppid());
    for (const std::string& f : {gone, running, base + "/notes"}) {
      fs::create_directories(f);
      std::ofstream(f + "/ffplay.jpeg") << "x";
    }
    EnvSetting runtime("XDG_RUNTIME_DIR", dir.dir());
    const std::string folder = snapshot_folder();
    EXPECT_EQ(folder, base + "/" + std::to_string(::getpid()));
    EXPECT_EQ(snapshot_folder(), folder);
    for (const std::string& f : {base, folder}) {
      EXPECT_TRUE(fs::is_directory(f)) << f;
      EXPECT_EQ(fs::status(f).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << f;
    }
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(running + "/ffplay.jpeg"));
    EXPECT_TRUE(fs::exists(base + "/notes/ffplay.jpeg"));
    // Another process of the same user writes elsewhere.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      const std::string theirs = snapshot_folder();
      const bool wrote = write_snapshot(theirs, kPlaySnapshot, cv::Mat(8, 8, CV_8UC3, cv::Scalar(0, 0, 255)));
      const std::string said = (wrote ? theirs : std::string("not written")) + "\n";
      (void)!::write(out[1], said.data(), said.size());
      ::_exit(0);
    }
    ::close(out[1]);
    std::string theirs;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') theirs += c;
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(theirs, base + "/" + std::to_string(child));
    EXPECT_FALSE(fs::exists(snapshot_path(folder, kPlaySnapshot)));
  }
  // A folder that cannot be private (a file in the way) falls back to the
  // program's own working folder, never the install folder.
  std::ofstream(dir.path("blocked")) << "x";
  EnvSetting runtime("XDG_RUNTIME_DIR", dir.path("blocked"));
  EnvSetting data("XDG_DATA_HOME", dir.path("data"));
  const std::string folder = snapshot_folder();
  EXPECT_TRUE(folder.rfind("/dev/shm/", 0) == 0 || folder.rfind(dir.path("data"), 0) == 0) << folder;
}

TEST(SnapshotFlagsTable, PlaySnapshotPerView) {
  struct Case { const char* name; void (*set)(EditSnapshot&); bool play; } cases[] = {
      {"nothing", [](EditSnapshot&) {}, false},
      {"watermark tab alone", [](EditSnapshot& e) { e.watermark_tab = true; e.view = 4; }, false},
      {"trim tab", [](EditSnapshot& e) { e.trim_tab = true; e.view = 1; }, true},
      {"crop live", [](EditSnapshot& e) { e.live.crop_live = true; }, true},
      {"crop applied", [](EditSnapshot& e) { e.applied.crop_applied = true; }, true},
      {"effects live", [](EditSnapshot& e) { e.live.effects_live = true; }, true},
      {"effects applied", [](EditSnapshot& e) { e.applied.effects_applied = true; }, true},
      {"watermark applied only", [](EditSnapshot& e) { e.applied.watermark_applied = true; }, false},
  };
  // One grey frame through the road per case: "ffframe.jpeg" always,
  // "ffplay.jpeg" only where the flag says.
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_BGR24;
  frame->width = 320;
  frame->height = 180;
  ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
  for (int y = 0; y < frame->height; ++y) std::memset(frame->data[0] + y * frame->linesize[0], 128, 320 * 3);
  for (const auto& c : cases) {
    EditSnapshot e;
    c.set(e);
    EXPECT_EQ(snapshot_flags(e).play, c.play) << c.name;
    testmedia::TempDir dir;
    FrameRoadState state;
    state.folder = dir.dir();
    const FrameRoadResult r = player_frame_road(frame, e, state);
    EXPECT_TRUE(r.wrote_frame) << c.name;
    EXPECT_FALSE(cv::imread(snapshot_path(dir.dir(), kFrameSnapshot)).empty()) << c.name;
    EXPECT_EQ(r.wrote_play, c.play) << c.name;
    EXPECT_EQ(std::filesystem::exists(snapshot_path(dir.dir(), kPlaySnapshot)), c.play) << c.name;
  }
  av_frame_free(&frame);
}

TEST(SubtitleLineOnFrames, DrawnStrictlyInsideItsTime) {
  std::deque<SubtitleLine> lines{{2.0, 3.0, L"Hello"}};
  SubtitleShown shown;
  EXPECT_EQ(subtitle_step(lines, 1.0, shown), L"");
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_EQ(subtitle_step(lines, 2.0, shown), L"") << "not at exactly the start";
  EXPECT_TRUE(lines.empty()) << "taken by the first frame at its start";
  EXPECT_EQ(shown.end, 5.0);
  EXPECT_EQ(subtitle_step(lines, 2.5, shown), L"") << "an empty list draws nothing";
  std::deque<SubtitleLine> two{{2.0, 3.0, L"A"}, {8.0, 1.0, L"B"}};
  SubtitleShown s2;
  EXPECT_EQ(subtitle_step(two, 2.04, s2), L"A");
  EXPECT_EQ(subtitle_step(two, 4.9, s2), L"A");
  EXPECT_EQ(subtitle_step(two, 5.5, s2), L"");
  EXPECT_EQ(two.size(), 1u);
  EXPECT_EQ(subtitle_step(two, 8.5, s2), L"B");
}

TEST(FrameRoad, ZeroSizeOrMissingFrameWritesNothing) {
  testmedia::TempDir dir;
  FrameRoadState state;
  state.folder = dir.dir();
  EditSnapshot e;
  EXPECT_FALSE(player_frame_road(nullptr, e, state).converted);
  AVFrame* empty = av_frame_alloc();
  EXPECT_FALSE(player_frame_road(empty, e, state).wrote_frame);
  av_frame_free(&empty);
  EXPECT_FALSE(std::filesystem::exists(snapshot_path(dir.dir(), kFrameSnapshot)));
}

// The frame index recovered from each "ffframe.jpeg" advances to the last
// frame, while another thread decodes the same file in a loop.
TEST(FrameRoad, PatternClipSnapshotsAdvanceToTheLastFrame) {
  testmedia::TempDir dir;
  const std::string clip = pattern_clip(dir, 1.2);
  const std::string out = dir.path("snap");
  std::filesystem::create_directory(out);
  FrameRoadState state;
  state.folder = out;
  EditSnapshot view0;
  view0.large_preview = true;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, reads{0};
  std::thread reader([&] {
    const std::string path = snapshot_path(out, kFrameSnapshot);
    while (!done) {
      if (!std::filesystem::exists(path)) continue;
      if (cv::imread(path).size() != kLargePreviewSize) ++failures;
      ++reads;
    }
  });
  std::vector<int> indices;
  const int frames = for_each_frame(clip, [&](const AVFrame* f) {
    const FrameRoadResult r = player_frame_road(f, view0, state);
    ASSERT_TRUE(r.wrote_frame);
    EXPECT_FALSE(r.wrote_play) << "view 0 never writes the edited snapshot";
    const cv::Mat snap = cv::imread(snapshot_path(out, kFrameSnapshot));
    ASSERT_EQ(snap.size(), kLargePreviewSize);
    const auto square = testmedia::find_square(to_rgb_image(snap));
    ASSERT_TRUE(square);
    // Back to source pixels (the 4:3 picture sits between bars); the
    // pattern moves 4 px per frame at 320 wide.
    const LetterboxSpan span = letterbox_span(kLargePreviewSize, 320.0 / 240.0, 0.0);
    ASSERT_LT(span.width, kLargePreviewSize.width);
    indices.push_back(static_cast<int>(std::lround((square->x - span.left) * 320.0 / span.width / 4.0)));
  });
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0) << "of " << reads << " reads";
  ASSERT_EQ(frames, 30);
  for (size_t i = 1; i < indices.size(); ++i) EXPECT_GT(indices[i], indices[i - 1]) << i;
  EXPECT_NEAR(indices.back(), frames - 1, 1);
  EXPECT_FALSE(std::filesystem::exists(snapshot_path(out, kPlaySnapshot)));
}

// Crop, a named effect and a text watermark applied: "ffplay.jpeg" holds the
// crop-first rendering of the same frame, and each edit shows.
TEST(FrameRoad, AppliedEditsReachTheSnapshotInOrder) {
  testmedia::TempDir dir;
  const std::string clip = pattern_clip(dir, 0.2);
  FrameRoadState state;
  state.folder = dir.dir();
  EditSnapshot e;
  e.view = 3;
  e.current_key = L"/clips/pattern.mkv";
  e.order = {{e.current_key, L"crop"}, {e.current_key, L"watermark"}, {e.current_key, L"effect"}};
  e.applied.crop_applied = true;
  e.applied.crop = {20, 10, 220, 130};
  // A pane of the kept picture's own shape: the snapshot is the pipeline's picture, without bars.
  e.pane_aspect = (200 * 320.0 / 260) / (120 * 240.0 / 140);
  e.applied.watermark_applied = true;
  e.applied.mark_text = L"ORV";
  e.applied.mark_font_size = L"26";
  e.applied.watermark_box = {60, 60, 100, 30};
  e.applied.text_rgb = {255, 255, 0};
  e.applied.effects_applied = true;
  e.applied.colour.effects.negative = true;
  int checked = 0;
  for_each_frame(clip, [&](const AVFrame* f) {
    if (checked) return;
    PreviewFrames got;
    const FrameRoadResult r = player_frame_road(f, e, state, {}, &got);
    ASSERT_TRUE(r.wrote_play && r.wrote_frame);
    // The same frame through the pure functions.
    SwsContext* scaler = nullptr;
    cv::Mat src = frame_to_bgr(f, &scaler);
    sws_freeContext(scaler);
    PreviewFrames want;
    cv::resize(src, want.preview_frame, kPreviewSize, 0, 0, cv::INTER_LINEAR);
    cv::resize(src, want.effect_frame, kPreviewSize, 0, 0, cv::INTER_LINEAR);
    want.effect_aux_frame = src;
    apply_effects_crop_first(want, e.applied);
    const cv::Mat play = cv::imread(snapshot_path(dir.dir(), kPlaySnapshot));
    ASSERT_EQ(play.size(), want.effect_frame.size());
    EXPECT_EQ(play.size(), kWatermarkUnitSize) << "the watermark after the crop stretches it";
    EXPECT_LT(mean_difference(play, want.effect_frame), 4.0);
    // Crop: the pattern's blue marker (top left of the frame) is cut away.
    // Negative: the background's blue 85 shows as 170.
    EXPECT_NEAR(play.at<cv::Vec3b>(130, 260)[0], 255 - 85, 12);
    // Text: the watermark's box differs from the same render without text.
    AppliedEdits no_text = e.applied;
    no_text.mark_text.clear();
    PreviewFrames bare{};
    cv::resize(src, bare.preview_frame, kPreviewSize, 0, 0, cv::INTER_LINEAR);
    cv::resize(src, bare.effect_frame, kPreviewSize, 0, 0, cv::INTER_LINEAR);
    bare.effect_aux_frame = src;
    apply_effects_crop_first(bare, no_text);
    EXPECT_GT(mean_difference(want.effect_frame(cv::Rect(60, 40, 100, 30)), bare.effect_frame(cv::Rect(60, 40, 100, 30))),
              3.0);
    ++checked;
  });
  EXPECT_EQ(checked, 1);
}

// Every output pane shows the picture the conversion makes at its own shape:
// between black bars at the sides (upright, square, 4:3) or above and below
// (wider than the pane); a picture near the pane's shape fills it.
// A phone's 1080-pixel-wide picture (3240 bytes a BGR row) and other widths
// whose rows are no multiple of the scaler's blocks: its vector code wrote
// past the picture and corrupted the heap (Edit on a 1080 x 1920 clip
// aborted). The sanitizer build reports any write past the end; both builds
// check the picture arrives whole.
TEST(FrameRoad, PicturesOfAnyWidthConvertWithinTheirBuffer) {
  for (const int width : {1080, 1078, 642, 1082}) {
    SCOPED_TRACE(width);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = 96;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < (p ? 48 : 96); ++y)
        std::memset(frame->data[p] + y * frame->linesize[p], p ? 128 : 180, p ? (width + 1) / 2 : width);
    EditSnapshot e;
    e.view = 2;
    testmedia::TempDir dir;
    FrameRoadState state;
    state.folder = dir.dir();
    PreviewFrames got;
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(player_frame_road(frame, e, state, {}, &got).converted);
    ASSERT_FALSE(got.effect_aux_frame.empty());
    EXPECT_EQ(got.effect_aux_frame.cols, width);
    EXPECT_EQ(got.effect_aux_frame.rows, 96);
    const cv::Vec3b last = got.effect_aux_frame.at<cv::Vec3b>(95, width - 1);
    EXPECT_NEAR(last[1], 190, 12) << "the last pixel is the picture's grey";
    av_frame_free(&frame);
  }
}

TEST(FrameRoad, ThePicturesOwnShapeIsShownBetweenBars) {
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_BGR24;
  frame->width = 320;
  frame->height = 180;
  ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
  for (int y = 0; y < frame->height; ++y) std::memset(frame->data[0] + y * frame->linesize[0], 200, 320 * 3);
  const double watermark = 401.0 / 210.0;
  struct Case {
    const char* name;
    int view;
    bool turned, subtitle_tab, watermark_tab, overlay_tab;
    int crop_w, crop_h;  // crop units; 0: no crop applied
    const char* snapshot;
    double pane_aspect;  // 0: the snapshot's own shape
  } cases[] = {
      {"crop output, turned", 2, true, false, false, false, 260, 140, kPlaySnapshot, 0.0},
      {"crop output, 16:9", 2, false, false, false, false, 260, 140, kPlaySnapshot, 0.0},
      {"crop output, square", 2, false, false, false, false, 146, 140, kPlaySnapshot, 390.0 / 226.0},
      {"subtitle pane, turned", 5, true, true, false, false, 260, 140, kFrameSnapshot, 0.0},
      {"trim pane wider than its snapshot", 1, true, false, false, false, 260, 140, kPlaySnapshot, 2.0},
      {"watermark pane, turned", 4, true, false, true, false, 260, 140, kFrameSnapshot, watermark},
      {"watermark pane, 16:9 fills it", 4, false, false, true, false, 260, 140, kFrameSnapshot, watermark},
      {"watermark pane, 4:3", 4, false, false, true, false, 195, 140, kFrameSnapshot, watermark},
      {"watermark pane, crop and turn to 360 x 322", 4, true, false, true, false, 131, 140, kFrameSnapshot,
       watermark},
      {"watermark pane, a wide strip", 4, false, false, true, false, 260, 60, kFrameSnapshot, watermark},
      {"overlay pane, turned", 7, true, false, false, true, 260, 140, kFrameSnapshot, watermark},
      {"overlay pane, square", 7, false, false, false, true, 146, 140, kFrameSnapshot, watermark},
  };
  for (const auto& c : cases) {
    EditSnapshot e;
    e.view = c.view;
    e.subtitle_tab = c.subtitle_tab;
    e.watermark_tab = c.watermark_tab;
    e.overlay_tab = c.overlay_tab;
    e.trim_tab = c.view == 1;
    e.pane_aspect = c.pane_aspect;
    e.applied.crop_applied = true;
    e.applied.crop = {0, 0, c.crop_w, c.crop_h};
    e.applied.turns.rotate_cw = c.turned;
    e.applied.turns.rotate_cw_angle = 90;
    testmedia::TempDir dir;
    FrameRoadState state;
    state.folder = dir.dir();
    player_frame_road(frame, e, state);
    cv::Mat grey;
    cv::cvtColor(cv::imread(snapshot_path(dir.dir(), c.snapshot)), grey, cv::COLOR_BGR2GRAY);
    ASSERT_FALSE(grey.empty()) << c.name;
    // The picture's columns along the middle row, and its rows down the middle column.
    int left = -1, right = -1, top = -1, bottom = -1;
    for (int x = 0; x < grey.cols; ++x)
      if (grey.at<uchar>(grey.rows / 2, x) > 100) {
        if (left < 0) left = x;
        right = x;
      }
    for (int y = 0; y < grey.rows; ++y)
      if (grey.at<uchar>(y, grey.cols / 2) > 100) {
        if (top < 0) top = y;
        bottom = y;
      }
    // The output's shape once the pane stretches the snapshot over itself.
    const double w = 320.0 * c.crop_w / 260.0, h = 180.0 * c.crop_h / 140.0;
    const double aspect = c.turned ? h / w : w / h;
    const double pane = c.pane_aspect > 0 ? c.pane_aspect : double(grey.cols) / grey.rows;
    const double ratio = aspect / pane;
    const int want_w = ratio < 1 / kFillTolerance ? static_cast<int>(std::lround(grey.cols * ratio)) : grey.cols;
    const int want_h = ratio > kFillTolerance ? static_cast<int>(std::lround(grey.rows / ratio)) : grey.rows;
    EXPECT_NEAR(right - left + 1, want_w, 3) << c.name;
    EXPECT_NEAR(bottom - top + 1, want_h, 3) << c.name;
    EXPECT_NEAR(left, grey.cols - 1 - right, 2) << c.name << ": centred";
    EXPECT_NEAR(top, grey.rows - 1 - bottom, 2) << c.name << ": centred";
    if (want_w < grey.cols) {
      EXPECT_LT(grey.at<uchar>(grey.rows / 2, 2), 20) << c.name << ": black bar";
    }
    if (want_h < grey.rows) {
      EXPECT_LT(grey.at<uchar>(2, grey.cols / 2), 20) << c.name << ": black bar";
    }
    if (std::string(c.name).find("16:9") != std::string::npos) {
      EXPECT_EQ(want_w, grey.cols) << c.name;
      EXPECT_EQ(want_h, grey.rows) << c.name;
    }
  }
  av_frame_free(&frame);
}
