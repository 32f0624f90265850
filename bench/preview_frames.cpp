// Preview frame road figures: per-frame cost of the video thread's snapshot
// work at 1080p30 and 720p60 without edits and at 720p30 with Effects, Blur
// and a text watermark; JPEG encode times at the two preview sizes; the whole
// live pipeline at preview size. Clips are generated here.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "player/player.h"
#include "player/player_state.h"
#include "player/preview_road.h"
#include "player/snapshot.h"
#include "tools/testmedia/testmedia.h"

using namespace orv::player;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Rounds to the nearest index: ten values and p 0.5 give 0.5 * 9 + 0.5 = 5, the sixth value. An
// empty list gives 0, which would pass a limit, so callers that may have no samples need a test of
// their own.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

template <typename F>
int decode_frames(const std::string& path, F&& on_frame) {
  // Returns the number of frames handed over, or -1 if the file cannot be opened. The frame is
  // unreferenced right after the callback, so `on_frame` must not keep the pointer.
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
  // One packet may yield no frame or several, so frames are taken until the decoder has none
  // ready.
  auto drain = [&] {
    for (; avcodec_receive_frame(dec, frame) == 0; av_frame_unref(frame), ++count) on_frame(frame);
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == index && avcodec_send_packet(dec, pkt) >= 0) drain();
    av_packet_unref(pkt);
  }
  // A null packet starts the flush. Without it the frames the decoder still holds back at the end
  // of the file would be missing from the count.
  avcodec_send_packet(dec, nullptr);
  drain();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return count;
}

struct RoadCase {
  const char* name;
  int width, height, fps;
  int edits;  // 0 none, 1 blur and text, 2 the four colour sliders and text
  // Milliseconds for one frame's road at the 50th and 95th percentile; both must be kept.
  double p50_limit, p95_limit;
};

// Also the starting point of colour_text, so a change here alters both edited cases.
EditSnapshot effects_blur_text() {
  EditSnapshot e;
  e.view = 3;
  e.applied.effects_applied = true;
  e.applied.colour.effects.blur = true;
  e.applied.watermark_applied = true;
  e.applied.mark_text = L"Orvandel";
  e.applied.mark_font_size = L"20";
  e.applied.watermark_box = {20, 20, 120, 30};
  return e;
}

// The colour sliders moved: the eq runs on the decoded planes.
EditSnapshot colour_text() {
  EditSnapshot e = effects_blur_text();
  e.applied.colour.effects.blur = false;
  e.applied.colour.brightness = 20;
  e.applied.colour.contrast = 60;
  e.applied.colour.saturation_on = true;
  e.applied.colour.saturation = 200;
  e.applied.colour.gamma = 60;
  return e;
}

// Times the road on each decoded frame of a fresh 2 s clip, then repeats its parts one by one to
// show where the time goes. Only the first timing is judged; the parts are just printed.
bool run_road(const testmedia::TempDir& dir, const RoadCase& c) {
  testmedia::MediaSpec spec;
  spec.path = dir.path(std::string(c.name) + ".mkv");
  spec.duration = 2.0;
  spec.audio = false;
  spec.width = c.width;
  spec.height = c.height;
  spec.frame_rate = {c.fps, 1};
  std::string error;
  if (!testmedia::make_media(spec, &error)) {
    std::printf("%s: cannot make the clip: %s\n", c.name, error.c_str());
    return false;
  }
  // Lives across all frames of the clip, so what the road keeps in it carries over from one frame
  // to the next.
  FrameRoadState state;
  state.folder = snapshot_folder();  // where the player writes them
  const EditSnapshot edits = c.edits == 1 ? effects_blur_text() : c.edits == 2 ? colour_text() : EditSnapshot{};
  std::vector<double> cost, with_decode, convert, pipeline, write;
  int written = 0;
  SwsContext* scaler = nullptr;
  // The default value means that no frame has been handled yet. The first frame therefore gets no
  // figure with decoding.
  Clock::time_point last_end{};
  const int frames = decode_frames(spec.path, [&](const AVFrame* f) {
    const auto t0 = Clock::now();
    // The one call inside the judged time. Anything added between the two clock readings counts
    // against the limits.
    const FrameRoadResult r = player_frame_road(f, edits, state);
    cost.push_back(ms_since(t0));
    // Decoding this frame (from the end of the previous callback) plus its road.
    if (last_end != Clock::time_point{})
      with_decode.push_back(std::chrono::duration<double, std::milli>(t0 - last_end).count() + cost.back());
    written += r.wrote_frame;
    // The parts: the one source-size conversion, and the pipeline at preview size.
    const auto t1 = Clock::now();
    cv::Mat src = frame_to_bgr(f, &scaler);
    convert.push_back(ms_since(t1));
    PreviewFrames pf;
    cv::resize(src, pf.preview_frame, kPreviewSize);
    cv::resize(src, pf.effect_frame, kPreviewSize);
    // Assigning a Mat shares the pixels and copies nothing, so this is the full-size picture
    // itself.
    pf.effect_aux_frame = src;
    const auto t2 = Clock::now();
    apply_effects_crop_first(pf, edits.applied);
    pipeline.push_back(ms_since(t2));
    const auto t3 = Clock::now();
    write_snapshot(state.folder, "bench.jpeg", pf.preview_frame);
    write.push_back(ms_since(t3));
    // Taken after the repeated parts, so their time is not mistaken for decoding of the next
    // frame.
    last_end = Clock::now();
  });
  sws_freeContext(scaler);
  const double p50 = percentile(cost, 0.5), p95 = percentile(cost, 0.95);
  // At 99 %, a clip of 60 frames may not miss one (59 of 60 is 98.3 %), while one of 120 may miss
  // one (99.2 %). A clip that gave no frames has a share of 0 and fails here, although its empty
  // cost list would keep both limits.
  const double share = frames > 0 ? 100.0 * written / frames : 0.0;
  const bool ok = share >= 99.0 && p50 <= c.p50_limit && p95 <= c.p95_limit;
  std::printf("%-22s %4dx%-4d @%2d  frames %3d  snapshots %5.1f %%  cost p50 %6.2f ms  p95 %6.2f ms  (limit %.0f/%.0f)  %s\n",
              c.name, c.width, c.height, c.fps, frames, share, p50, p95, c.p50_limit, c.p95_limit, ok ? "ok" : "MISSED");
  std::printf("%-22s   with decoding: p50 %6.2f ms  p95 %6.2f ms\n", "", percentile(with_decode, 0.5),
              percentile(with_decode, 0.95));
  std::printf("%-22s   of which: conversion p50 %6.2f ms, pipeline p50 %6.2f ms, one snapshot write p50 %6.2f ms\n", "",
              percentile(convert, 0.5), percentile(pipeline, 0.5), percentile(write, 0.5));
  return ok;
}

// Encodes the same picture 400 times into one reused buffer, so growing the buffer weighs only on
// the first rounds. Only the 95th percentile is judged.
bool run_encode(cv::Size size, double limit) {
  cv::Mat img(size, CV_8UC3);
  cv::randu(img, cv::Scalar::all(0), cv::Scalar::all(255));
  cv::GaussianBlur(img, img, cv::Size(5, 5), 0);  // closer to a picture than noise
  std::vector<double> cost;
  std::vector<unsigned char> buf;
  for (int i = 0; i < 400; ++i) {
    const auto t0 = Clock::now();
    cv::imencode(".jpeg", img, buf);
    cost.push_back(ms_since(t0));
  }
  const double p95 = percentile(cost, 0.95);
  std::printf("JPEG encode %dx%d          p50 %6.3f ms  p95 %6.3f ms  (limit %.1f)  %s\n", size.width, size.height,
              percentile(cost, 0.5), p95, limit, p95 <= limit ? "ok" : "MISSED");
  return p95 <= limit;
}

bool run_live(double limit) {
  EditSnapshot e;
  e.view = 3;
  e.live.effects_live = true;
  e.live.watermark_editing = true;
  e.live.tracker_present = true;
  e.live.selection = {20, 20, 120, 30};
  e.live.tracker = {30, 30, 200, 60};
  e.live.mark_text_width = 80;
  e.live.mark_text_height = 20;
  e.applied.mark_text = L"Orvandel";
  e.applied.mark_font_size = L"20";
  // Filled by position, so reordering the fields of the colour struct would silently change what
  // these numbers set.
  e.applied.colour = {10, 60, true, 120.0, 30, {}};
  e.applied.colour.effects.vignette = true;
  cv::Mat source(720, 1280, CV_8UC3);
  cv::randu(source, cv::Scalar::all(0), cv::Scalar::all(255));
  std::vector<double> cost;
  for (int i = 0; i < 300; ++i) {
    // Built anew each round, outside the timed part, so the stages start from unedited preview
    // pictures and not from their own last result.
    PreviewFrames f;
    cv::resize(source, f.preview_frame, kPreviewSize);
    cv::resize(source, f.effect_frame, kPreviewSize);
    f.effect_aux_frame = source;
    const auto t0 = Clock::now();
    run_live_stages(f, e);
    cost.push_back(ms_since(t0));
  }
  const double p95 = percentile(cost, 0.95);
  std::printf("live pipeline 260x146 (colour + vignette + text)  p50 %6.3f ms  p95 %6.3f ms  (limit %.0f)  %s\n",
              percentile(cost, 0.5), p95, limit, p95 <= limit ? "ok" : "MISSED");
  return p95 <= limit;
}

// Snapshot lead: a 720p30 clip played through the player core with the road
// installed; at every shown picture, how many frames the last snapshot
// written is ahead of the picture now current.
std::atomic<double> g_snapshot_pts{-1.0};
// Guards g_leads, which the refresh hook fills and run_lead reads.
std::mutex g_lead_mutex;
std::vector<double> g_leads;
// Turns a time difference into frames. It must agree with the frame rate of the clip made in
// run_lead.
double g_frame_seconds = 1.0 / 30;

// The mark moves only after the road has returned, so a frame still being worked on does not count
// as ahead.
void road_and_mark(VideoState* is, AVFrame* frame, double pts, int64_t pos) {
  preview_road_frame(is, frame, pts, pos);
  g_snapshot_pts = pts;
}

void lead_at_refresh(VideoState* is, bool shown) {
  if (!shown) return;
  double shown_pts;
  {
    // Held just for the read and released before g_lead_mutex is taken, so the two locks are never
    // held together here.
    std::lock_guard lock(is->clock_mutex);
    shown_pts = is->video_current_pts;
  }
  const double snap = g_snapshot_pts.load();
  // A negative mark means no frame has been through the road yet. A value unequal to itself is
  // NaN, so a picture without a time is left out.
  if (snap < 0 || shown_pts != shown_pts) return;
  std::lock_guard lock(g_lead_mutex);
  // With a snapshot at 2.100 s and a picture at 2.033 s the difference is 0.067 s, or 2 frames at
  // 30 fps. A snapshot behind the picture counts as 0.
  g_leads.push_back(std::max(0.0, std::round((snap - shown_pts) / g_frame_seconds)));
}

bool run_lead(const testmedia::TempDir& dir, double limit) {
  testmedia::MediaSpec spec;
  spec.path = dir.path("lead-720p30.mkv");
  spec.duration = 4.0;
  spec.width = 1280;
  spec.height = 720;
  spec.frame_rate = {30, 1};
  std::string error;
  if (!testmedia::make_media(spec, &error)) {
    std::printf("lead: cannot make the clip: %s\n", error.c_str());
    return false;
  }
  // Headless: no window and, where there is no sound device, a silent one.
  ::setenv("SDL_VIDEODRIVER", "dummy", 0);
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Publishes an empty set of edits, so the lead is measured on the road without edits.
  publish_edit_snapshot(EditSnapshot{});
  // Both hooks are set before the player thread starts and cleared after it is joined, so they do
  // not change while it runs.
  player_frame_hook_fn = road_and_mark;
  player_refresh_hook_fn = lead_at_refresh;
  player_set_preview_file(spec.path);
  player_prepare();
  std::thread t([] { player_main(); });
  t.join();
  player_frame_hook_fn = nullptr;
  player_refresh_hook_fn = nullptr;
  std::lock_guard lock(g_lead_mutex);
  const double p50 = percentile(g_leads, 0.5), p95 = percentile(g_leads, 0.95);
  const double max = g_leads.empty() ? 0.0 : *std::max_element(g_leads.begin(), g_leads.end());
  // The test for samples is needed because an empty list has a percentile of 0 and would pass.
  const bool ok = !g_leads.empty() && p95 <= limit;
  std::printf("snapshot lead over the displayed picture (%s, 4 s with audio, %zu shown)  p50 %.0f  p95 %.0f  max %.0f "
              "frames  (limit %.0f)  %s\n",
              "1280x720 @30", g_leads.size(), p50, p95, max, limit, ok ? "ok" : "MISSED");
  return ok;
}

}  // namespace

int main() {
  if (std::getenv("BENCH_CV_THREADS")) cv::setNumThreads(std::atoi(std::getenv("BENCH_CV_THREADS")));
  const std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", std::gmtime(&now));
  std::printf("preview frame road, %s; clips: generated pattern (mpeg4 in Matroska, 2 s); snapshots in %s\n", date,
              snapshot_folder().c_str());
  testmedia::TempDir dir;
  bool ok = true;
  const RoadCase cases[] = {
      {"1080p30", 1920, 1080, 30, 0, 8, 12},
      {"720p60", 1280, 720, 60, 0, 4, 6},
      {"720p30-effects-blur-text", 1280, 720, 30, 1, 4, 6},
      {"720p30-colour-text", 1280, 720, 30, 2, 4, 6},
  };
  // `&=` does not short-circuit as && would, so after a miss the remaining cases still run and
  // print their figures.
  for (const RoadCase& c : cases) ok &= run_road(dir, c);
  ok &= run_encode(kPreviewSize, 0.5);
  ok &= run_encode(kLargePreviewSize, 1.0);
  ok &= run_live(4.0);
  ok &= run_lead(dir, 2.0);
  // One missed limit or one clip that could not be made is enough for exit code 1.
  return ok ? 0 : 1;
}
