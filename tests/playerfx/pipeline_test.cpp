// The two pipelines and the live stages: sizes and pixels per case, the
// edit-order choice, neutral colour values, the tracker hand-back and the
// edit snapshot. Frames are solid or gradient pictures made here.
#include <gtest/gtest.h>

#include <random>

#include <opencv2/imgproc.hpp>

#include "player/live_edits.h"
#include "player/pipeline.h"

using namespace orv::player;

namespace {

cv::Mat gradient(cv::Size size) {
  cv::Mat m(size, CV_8UC3);
  for (int y = 0; y < m.rows; ++y)
    for (int x = 0; x < m.cols; ++x)
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x % 256), static_cast<uchar>(y % 256), 120);
  return m;
}

PreviewFrames fresh_frames() {
  PreviewFrames f;
  f.preview_frame = gradient(kPreviewSize);
  f.effect_frame = gradient(kPreviewSize);
  f.effect_aux_frame = gradient({640, 360});
  return f;
}

cv::Vec3b px(const cv::Mat& m, int x, int y) { return m.at<cv::Vec3b>(y, x); }

int differing_pixels(const cv::Mat& a, const cv::Mat& b) {
  cv::Mat diff;
  cv::absdiff(a, b, diff);
  cv::Mat grey;
  cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
  return cv::countNonZero(grey);
}

}  // namespace

struct SizeCase {
  const char* name;
  AppliedEdits edits;
  bool watermark_first;
  cv::Size preview, effect, aux;
};

TEST(Pipelines, SizesPerCase) {
  AppliedEdits none;
  AppliedEdits crop_zero;
  crop_zero.crop_applied = true;
  AppliedEdits crop;
  crop.crop_applied = true;
  crop.crop = {20, 10, 220, 130};
  AppliedEdits crop_text = crop;
  crop_text.watermark_applied = true;
  crop_text.mark_text = L"Orvandel";
  crop_text.mark_font_size = L"16";
  crop_text.watermark_box = {10, 10, 60, 20};
  AppliedEdits mirror;
  mirror.effects_applied = true;
  mirror.colour.effects.mirror = true;
  AppliedEdits text_only;
  text_only.watermark_applied = true;
  text_only.mark_text = L"Mark";

  const SizeCase cases[] = {
      {"no edit, crop-first", none, false, kPreviewSize, kPreviewSize, {640, 360}},
      {"no edit, watermark-first", none, true, kPreviewSize, kPreviewSize, {640, 360}},
      {"crop 0/0 cuts nothing but resizes", crop_zero, false, kCropUnitSize, kCropUnitSize, kCropUnitSize},
      {"crop rectangle", crop, false, kCropUnitSize, {200, 118}, kCropUnitSize},
      {"crop then watermark stretches", crop_text, false, kWatermarkUnitSize, kWatermarkUnitSize, kCropUnitSize},
      {"watermark-first ends with the crop", crop_text, true, kCropUnitSize, {200, 118}, kCropUnitSize},
      {"mirror doubles the width", mirror, false, kPreviewSize, {520, 146}, {260, 146}},
      {"no mirror after a watermark-first order", mirror, true, kPreviewSize, kPreviewSize, {260, 146}},
      {"text watermark last", text_only, false, kWatermarkUnitSize, kWatermarkUnitSize, {640, 360}},
  };
  for (const SizeCase& c : cases) {
    PreviewFrames f = fresh_frames();
    if (c.watermark_first)
      apply_effects_watermark_first(f, c.edits);
    else
      apply_effects_crop_first(f, c.edits);
    EXPECT_EQ(f.preview_frame.size(), c.preview) << c.name;
    EXPECT_EQ(f.effect_frame.size(), c.effect) << c.name;
    EXPECT_EQ(f.effect_aux_frame.size(), c.aux) << c.name;
  }
}

TEST(Pipelines, EditOrderChoosesThePipeline) {
  const std::wstring me = L"/v/a.mkv";
  struct Case { std::vector<EditOrderEntry> order; const PipelineVariant* want; } cases[] = {
      {{}, &kCropFirst},
      {{{me, L"effect"}}, &kCropFirst},
      {{{me, L"watermark"}, {me, L"crop"}}, &kWatermarkFirst},
      {{{me, L"crop"}, {me, L"watermark"}}, &kCropFirst},
      {{{me, L"effect"}, {me, L"watermark"}, {me, L"crop"}}, &kWatermarkFirst},
      {{{L"/v/other.mkv", L"watermark"}, {me, L"crop"}}, &kCropFirst},
      {{{L"/V/A.MKV", L"watermark"}}, &kCropFirst},  // exact case only
  };
  for (const auto& c : cases) EXPECT_EQ(&choose_pipeline(c.order, me), c.want) << c.order.size();
}

TEST(Pipelines, FlipsAndTurns) {
  AppliedEdits e;
  e.crop_applied = true;
  e.turns.flip_horizontal = true;
  e.turns.flip_vertical = true;
  e.effects_applied = true;
  PreviewFrames f = fresh_frames();
  apply_effects_crop_first(f, e);
  // Crop stage: horizontal only on the effect frame (x grows to the left, y stays).
  auto reference = [](cv::Size from) {
    cv::Mat m = gradient(from);
    cv::resize(m, m, kCropUnitSize, 0, 0, cv::INTER_LINEAR);
    return m;
  };
  const cv::Mat effect_ref = reference(kPreviewSize), aux_ref = reference({640, 360});
  EXPECT_EQ(px(f.effect_frame, 0, 0), px(effect_ref, 259, 0));
  // Effects stage: the auxiliary frame both ways.
  EXPECT_EQ(px(f.effect_aux_frame, 0, 0), px(aux_ref, 259, 139));
}

TEST(Pipelines, TextWatermarkStyles) {
  AppliedEdits e;
  e.watermark_applied = true;
  e.mark_text = L"IIIIIIII";
  e.mark_font_size = L"26";
  e.watermark_box = {40, 40, 150, 40};
  e.text_rgb = {255, 0, 0};
  e.colour.effects.gray = true;  // grey style even with the effects not applied
  for (bool wm_first : {false, true}) {
    PreviewFrames f = fresh_frames();
    apply_pipeline(wm_first ? kWatermarkFirst : kCropFirst, f, e);
    PreviewFrames plain = fresh_frames();
    resize_frame(plain.effect_frame, kWatermarkUnitSize);
    resize_frame(plain.preview_frame, kWatermarkUnitSize);
    const cv::Point origin = wm_first ? cv::Point(45, 50) : cv::Point(40, 40);
    cv::Mat expect = plain.effect_frame.clone();
    cv::putText(expect, "IIIIIIII", origin, cv::FONT_HERSHEY_SIMPLEX, 0.66, cv::Scalar(128, 128, 128), 1, 12);
    EXPECT_EQ(differing_pixels(f.effect_frame, expect), 0) << wm_first;
    EXPECT_EQ(f.effect_frame.type(), CV_8UC3) << "the frame itself stays in colour";
    cv::Mat expect_preview = plain.preview_frame.clone();
    cv::putText(expect_preview, "IIIIIIII", {45, 50}, cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC, 0.66,
                cv::Scalar(0, 0, 255), 1, 12);
    EXPECT_EQ(differing_pixels(f.preview_frame, expect_preview), 0) << wm_first;
  }
}

TEST(Pipelines, PictureWatermarkOpacity) {
  AppliedEdits e;
  e.watermark_applied = true;
  e.watermark_image = true;
  e.watermark_image_loaded = true;
  e.watermark_picture = cv::Mat(30, 30, CV_8UC3, cv::Scalar(10, 200, 30));
  e.watermark_box = {50, 20, 40, 30};
  e.watermark_opacity = 100;
  PreviewFrames f = fresh_frames();
  apply_effects_crop_first(f, e);
  EXPECT_EQ(px(f.effect_frame, 60, 30), cv::Vec3b(10, 200, 30));
  EXPECT_EQ(px(f.preview_frame, 60, 30), cv::Vec3b(10, 200, 30));
  e.watermark_opacity = 0;
  PreviewFrames g = fresh_frames();
  apply_effects_crop_first(g, e);
  PreviewFrames plain = fresh_frames();
  resize_frame(plain.effect_frame, kWatermarkUnitSize);
  EXPECT_EQ(px(g.effect_frame, 60, 30), px(plain.effect_frame, 60, 30));
  // Gray on the copy (the blend would throw on formats): the box turns grey.
  e.watermark_opacity = 100;
  e.effects_applied = true;
  e.colour.effects.gray = true;
  PreviewFrames h = fresh_frames();
  apply_effects_crop_first(h, e);
  const cv::Vec3b g3 = px(h.preview_frame, 60, 30);  // the untouched copy B
  EXPECT_EQ(g3, cv::Vec3b(10, 200, 30));
}

TEST(Pipelines, SaturationFirstThenGammaAndTheLiveOrderDiffers) {
  ColourEdits c;
  c.saturation_on = true;
  c.saturation = 40;
  c.gamma = 30;
  cv::Mat a = gradient(kPreviewSize), b = a.clone();
  apply_colour_steps(a, nullptr, c, ColourOrder::SaturationFirst, true, true);
  apply_colour_steps(b, nullptr, c, ColourOrder::GammaFirst, true, false);
  EXPECT_GT(differing_pixels(a, b), 0);
}

// --- Live stages -------------------------------------------------------------

// Neutral values show the frame as it is; a step off neutral on any one
// slider, or a named effect, shows in the "Output" picture.
TEST(LiveStages, NeutralValuesLeaveTheOutputAsTheFrame) {
  EditSnapshot e;
  e.live.effects_live = true;
  e.applied.colour = {0, 50, true, 150.0, 50, {}};
  PreviewFrames f = fresh_frames();
  run_live_stages(f, e);
  EXPECT_EQ(differing_pixels(f.effect_frame, gradient(kPreviewSize)), 0);
  struct Change { const char* what; void (*set)(ColourEdits&); } changes[] = {
      {"brightness", [](ColourEdits& c) { c.brightness = 1; }},
      {"contrast", [](ColourEdits& c) { c.contrast = 51; }},
      {"gamma", [](ColourEdits& c) { c.gamma = 49; }},
      {"saturation", [](ColourEdits& c) { c.saturation = 100.0; }},
      {"named effect", [](ColourEdits& c) { c.effects.blur = true; }},
  };
  for (const auto& ch : changes) {
    EditSnapshot s = e;
    ch.set(s.applied.colour);
    PreviewFrames g = fresh_frames();
    run_live_stages(g, s);
    EXPECT_GT(differing_pixels(g.effect_frame, gradient(kPreviewSize)), 0) << ch.what;
  }
}

TEST(LiveStages, CropSelection) {
  EditSnapshot e;
  e.live.crop_live = true;
  e.live.tracker_present = true;
  e.live.selection = {0, 0, 259, 139};
  PreviewFrames f = fresh_frames();
  run_live_stages(f, e);
  EXPECT_EQ(f.effect_frame.size(), cv::Size(259, 137));
  EXPECT_EQ(f.preview_frame.size(), kCropUnitSize);
  e.live.tracker_present = false;  // no tracker: no stage
  PreviewFrames g = fresh_frames();
  run_live_stages(g, e);
  EXPECT_EQ(g.effect_frame.size(), kPreviewSize);
}

TEST(LiveStages, TrackerSizedToTheText) {
  struct Case { EditRect in; int w, h; EditRect out; } cases[] = {
      {{10, 20, 420, 60}, 30, 12, {10, 20, 401, 60}},   // right beyond 401: cut back, bottom kept
      {{380, 20, 400, 60}, 30, 12, {380, 20, 401, 32}},  // left 380 + 30 + 2 > 401
      {{10, 20, 100, 60}, 30, 12, {10, 20, 42, 32}},
  };
  for (const auto& c : cases) EXPECT_EQ(tracker_for_text(c.in, c.w, c.h), c.out);
}

TEST(LiveStages, TextIsStampedOnThePreviewAndTheTrackerIsHandedBack) {
  EditSnapshot e;
  e.live.watermark_editing = true;
  e.live.tracker_present = true;
  e.live.selection = {30, 40, 100, 20};
  e.live.tracker = {10, 20, 420, 60};
  e.live.text_rgb_live = {0, 255, 0};
  e.applied.mark_text = L"Live";
  e.applied.mark_font_size = L"16";
  PreviewFrames f = fresh_frames();
  const LiveResult r = run_live_stages(f, e);
  ASSERT_TRUE(r.wanted_tracker);
  EXPECT_EQ(r.wanted_tracker->c, 401);
  PreviewFrames plain = fresh_frames();
  resize_frame(plain.preview_frame, kWatermarkUnitSize);
  cv::putText(plain.preview_frame, "Live", {34, 50}, cv::FONT_HERSHEY_SIMPLEX, 0.36, cv::Scalar(0, 255, 0), 1, 12);
  EXPECT_EQ(differing_pixels(f.preview_frame, plain.preview_frame), 0);
  EXPECT_EQ(f.effect_frame.size(), kWatermarkUnitSize);

  // With Negative applied only the text ends up inverted.
  e.applied.effects_applied = true;
  e.applied.colour.effects.negative = true;
  PreviewFrames g = fresh_frames();
  run_live_stages(g, e);
  cv::Mat plain_neg = fresh_frames().preview_frame;
  resize_frame(plain_neg, kWatermarkUnitSize);
  EXPECT_EQ(px(g.preview_frame, 5, 5), px(plain_neg, 5, 5));

  // The hand-back mailbox: the GUI takes the last rectangle once.
  post_wanted_tracker_rect(nullptr, {1, 2, 3, 4});
  EXPECT_EQ(take_wanted_tracker_rect(), (EditRect{1, 2, 3, 4}));
  EXPECT_FALSE(take_wanted_tracker_rect());
}

TEST(LiveStages, OverlayBlendsTheUnblurredThumbnail) {
  EditSnapshot e;
  e.live.overlay_live = true;
  e.live.tracker_present = true;
  e.live.selection = {20, 20, 40, 40};
  e.live.overlay_opacity = 100;
  cv::Mat thumb(40, 40, CV_8UC3, cv::Scalar(0, 0, 0));
  thumb(cv::Rect(0, 0, 20, 40)).setTo(cv::Scalar(255, 255, 255));
  e.live.overlay_thumb = thumb;
  e.applied.effects_applied = true;
  e.applied.colour.effects.blur = true;
  PreviewFrames f = fresh_frames();
  run_live_stages(f, e);
  EXPECT_EQ(px(f.effect_frame, 39, 30), cv::Vec3b(255, 255, 255));
  EXPECT_EQ(px(f.effect_frame, 40, 30), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(f.preview_frame.data, f.effect_frame.data) << "the preview shows the same image";
}

TEST(EditSnapshotSlot, PublishesClonesReadOncePerFrame) {
  EditSnapshot e;
  e.applied.watermark_picture = cv::Mat(4, 4, CV_8UC3, cv::Scalar(1, 2, 3));
  e.applied.mark_text = L"first";
  publish_edit_snapshot(e);
  const auto held = current_edit_snapshot();
  e.applied.watermark_picture.setTo(cv::Scalar(9, 9, 9));  // the GUI changes its picture
  e.applied.mark_text = L"second";
  publish_edit_snapshot(e);
  EXPECT_EQ(held->applied.mark_text, L"first");
  EXPECT_EQ(held->applied.watermark_picture.at<cv::Vec3b>(0, 0), cv::Vec3b(1, 2, 3));
  EXPECT_EQ(current_edit_snapshot()->applied.mark_text, L"second");
  clear_edit_snapshot();
  EXPECT_TRUE(current_edit_snapshot()->applied.mark_text.empty());
}

// Random rectangles, opacities and effects through both pipelines and the
// live stages: nothing escapes.
TEST(PipelineRobustness, TenThousandRandomEditsThrowNothing) {
  std::mt19937 rng(42);
  auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto rect = [&] { return EditRect{any(-100, 400), any(-100, 300), any(-100, 400), any(-100, 300)}; };
  const cv::Mat picture_types[] = {cv::Mat(), cv::Mat(20, 30, CV_8UC3, cv::Scalar(5, 6, 7)),
                                   cv::Mat(20, 30, CV_8UC4, cv::Scalar(5, 6, 7, 8)),
                                   cv::Mat(20, 30, CV_8UC1, cv::Scalar(5)), cv::Mat(20, 30, CV_16SC3, cv::Scalar(-1))};
  PreviewFrames base;
  base.preview_frame = gradient(kPreviewSize);
  base.effect_frame = gradient(kPreviewSize);
  base.effect_aux_frame = gradient({96, 54});
  for (int i = 0; i < 10000; ++i) {
    EditSnapshot e;
    AppliedEdits& a = e.applied;
    a.crop_applied = any(0, 1);
    a.crop = rect();
    a.turns = {bool(any(0, 1)), any(0, 4) * 90, bool(any(0, 1)), any(0, 4) * 90, bool(any(0, 1)), bool(any(0, 1))};
    a.watermark_image = any(0, 1);
    a.watermark_applied = any(0, 1);
    a.watermark_image_loaded = any(0, 1);
    a.watermark_picture = picture_types[any(0, 4)];
    a.watermark_opacity = any(-10, 110);
    a.watermark_box = rect();
    a.mark_text = any(0, 1) ? L"Text" : L"";
    a.mark_font_size = any(0, 1) ? L"16" : L"4";
    a.effects_applied = any(0, 1);
    a.colour = {any(-100, 100), any(0, 100), bool(any(0, 1)), double(any(0, 300)), any(0, 100), {}};
    switch (any(0, 8)) {
      case 1: a.colour.effects.gray = true; break;
      case 2: a.colour.effects.blur = true; break;
      case 3: a.colour.effects.sepia = true; break;
      case 4: a.colour.effects.negative = true; break;
      case 5: a.colour.effects.laplacian = true; break;
      case 6: a.colour.effects.swap_rb = true; break;
      case 7: a.colour.effects.vignette = true; break;
      case 8: a.colour.effects.mirror = true; break;
      default: break;
    }
    e.live = {bool(any(0, 1)), bool(any(0, 1)), bool(any(0, 1)), bool(any(0, 1)), bool(any(0, 1)), rect(), rect(),
              {any(0, 255), any(0, 255), any(0, 255)}, any(-10, 500), any(-10, 100), bool(any(0, 1)), false,
              picture_types[any(0, 4)], any(-10, 110)};
    PreviewFrames f{base.preview_frame.clone(), base.effect_frame.clone(), base.effect_aux_frame.clone()};
    ASSERT_NO_THROW({
      apply_pipeline(any(0, 1) ? kCropFirst : kWatermarkFirst, f, a);
      run_live_stages(f, e);
    }) << "iteration " << i;
  }
}
