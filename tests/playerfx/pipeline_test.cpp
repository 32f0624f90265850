// The two pipelines and the live stages: sizes and pixels per case, the
// edit-order choice, neutral colour values, the tracker hand-back and the
// edit snapshot. Frames are solid or gradient pictures made here.
#include <gtest/gtest.h>

#include <atomic>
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

// The text is stamped before the colour edits, in both orders, so that the
// edits reach it as the conversion's filters reach its drawtext: red text
// under BGR turns blue, as the output's does.
// A quarter turn shows the whole turned picture over the frame, as the
// output (transposed) holds it: corners go round, no black bands, nothing of
// the picture's ends cut off.
TEST(Pipelines, QuarterTurnKeepsTheWholePicture) {
  cv::Mat corners(140, 260, CV_8UC3, cv::Scalar(90, 90, 90));
  corners(cv::Rect(0, 0, 20, 20)).setTo(cv::Scalar(0, 0, 255));       // top-left red
  corners(cv::Rect(240, 120, 20, 20)).setTo(cv::Scalar(255, 0, 0));   // bottom-right blue
  struct Case { bool cw; int angle; cv::Point red, blue; } cases[] = {
      {true, 90, {250, 5}, {5, 130}},    // clockwise: top-left goes top-right
      {false, 90, {5, 130}, {250, 5}},   // anticlockwise: top-left goes bottom-left
      {true, 180, {250, 130}, {5, 5}},
  };
  for (const auto& c : cases) {
    AppliedEdits e;
    e.crop_applied = true;
    (c.cw ? e.turns.rotate_cw : e.turns.rotate_acw) = true;
    (c.cw ? e.turns.rotate_cw_angle : e.turns.rotate_acw_angle) = c.angle;
    PreviewFrames f;
    f.preview_frame = corners.clone();
    f.effect_frame = corners.clone();
    f.effect_aux_frame = corners.clone();
    apply_effects_crop_first(f, e);
    SCOPED_TRACE(c.angle);
    ASSERT_EQ(f.effect_frame.size(), kCropUnitSize);
    const cv::Vec3b red = px(f.effect_frame, c.red.x, c.red.y), blue = px(f.effect_frame, c.blue.x, c.blue.y);
    EXPECT_GT(red[2], 200);
    EXPECT_LT(red[0], 60);
    EXPECT_GT(blue[0], 200);
    EXPECT_LT(blue[2], 60);
    for (const cv::Point side : {cv::Point(5, 70), cv::Point(254, 70)})
      EXPECT_GT(px(f.effect_frame, side.x, side.y)[1], 60) << "no black band at x " << side.x;
  }
}

TEST(Pipelines, TextWatermarkTakesTheColourEdits) {
  AppliedEdits e;
  e.watermark_applied = true;
  e.mark_text = L"IIIIIIII";
  e.mark_font_size = L"26";
  e.watermark_box = {40, 40, 150, 40};
  e.text_rgb = {255, 0, 0};
  for (bool wm_first : {false, true}) {
    PreviewFrames f = fresh_frames();
    apply_pipeline(wm_first ? kWatermarkFirst : kCropFirst, f, e);
    PreviewFrames plain = fresh_frames();
    resize_frame(plain.effect_frame, kWatermarkUnitSize);
    cv::Mat expect = plain.effect_frame.clone();
    cv::putText(expect, "IIIIIIII", {45, 50}, cv::FONT_HERSHEY_SIMPLEX | cv::FONT_ITALIC, 0.66, cv::Scalar(0, 0, 255),
                1, 12);
    EXPECT_EQ(differing_pixels(f.effect_frame, expect), 0) << wm_first;
    EXPECT_EQ(differing_pixels(f.preview_frame, expect), 0) << wm_first;

    AppliedEdits swapped = e;
    swapped.effects_applied = true;
    swapped.colour.effects.swap_rb = true;
    PreviewFrames g = fresh_frames();
    apply_pipeline(wm_first ? kWatermarkFirst : kCropFirst, g, swapped);
    const cv::Mat out = to_bgr8(g.effect_frame);
    int blue = 0, red = 0;
    for (int y = 0; y < out.rows; ++y)
      for (int x = 0; x < out.cols; ++x) {
        const cv::Vec3b p = out.at<cv::Vec3b>(y, x);
        blue += p[0] > 200 && p[2] < 60;
        red += p[2] > 200 && p[0] < 60 && p[1] < 60;
      }
    EXPECT_GT(blue, 20) << wm_first;
    EXPECT_EQ(red, 0) << wm_first;
  }
}

// A text drawn by the GUI (its font, any letter) is painted through its mask
// at the box's corner plus the output's offset, on both pictures.
TEST(Pipelines, DrawnTextIsPaintedAtTheOutputsPlace) {
  AppliedEdits e;
  e.watermark_applied = true;
  e.mark_text = L"\u00f1";
  e.text_rgb = {255, 255, 0};
  e.watermark_box = {40, 30, 100, 40};
  e.mark_mask = cv::Mat(6, 8, CV_8UC1, cv::Scalar(255));
  e.mark_offset = {3, 2};
  PreviewFrames f = fresh_frames();
  apply_effects_crop_first(f, e);
  for (const cv::Mat* m : {&f.effect_frame, &f.preview_frame}) {
    EXPECT_EQ(px(*m, 43, 32), cv::Vec3b(0, 255, 255));
    EXPECT_EQ(px(*m, 50, 37), cv::Vec3b(0, 255, 255));
    EXPECT_NE(px(*m, 51, 37), cv::Vec3b(0, 255, 255));
    EXPECT_NE(px(*m, 42, 32), cv::Vec3b(0, 255, 255));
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

// A picture mark under colour edits that clip (brightness up, BGR): the
// picture as the output gets it, burned in first and coloured with the
// frame, not coloured apart and laid over the coloured frame.
TEST(Pipelines, PictureMarkIsColouredWithTheFrameAsTheOutputColoursIt) {
  AppliedEdits e;
  e.watermark_applied = true;
  e.watermark_image = true;
  e.watermark_image_loaded = true;
  e.watermark_picture = cv::Mat(30, 30, CV_8UC3, cv::Scalar(0, 128, 255));  // orange
  e.watermark_box = {50, 20, 40, 30};
  e.watermark_opacity = 60;
  e.effects_applied = true;
  e.colour = {20, 50, true, 150.0, 50, {}};
  e.colour.effects.swap_rb = true;
  for (bool watermark_first : {false, true}) {
    SCOPED_TRACE(watermark_first ? "watermark-first" : "crop-first");
    PreviewFrames f = fresh_frames();
    watermark_first ? apply_effects_watermark_first(f, e) : apply_effects_crop_first(f, e);
    // The output's road: the picture blended into the frame, then the colour steps.
    cv::Mat burned = gradient(kPreviewSize);
    resize_frame(burned, kWatermarkUnitSize);
    blend_picture(burned, sized_copy(e.watermark_picture, {40, 30}), cv::Rect(50, 20, 40, 30), 60);
    resize_frame(burned, f.effect_frame.size());
    apply_colour_steps(burned, nullptr, e.colour, false);
    burned = to_bgr8(burned);
    const cv::Mat shown = to_bgr8(f.effect_frame);
    ASSERT_EQ(shown.size(), burned.size());
    const cv::Point in(70 * shown.cols / 267, 35 * shown.rows / 140);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(shown.at<cv::Vec3b>(in)[k], burned.at<cv::Vec3b>(in)[k], 3) << "channel " << k;
  }
}

// The picture before Apply (live) and after (applied) is one: the same steps
// in the same order with the same numbers.
TEST(Pipelines, LiveAndAppliedColourAgree) {
  EditSnapshot live;
  live.live.effects_live = true;
  live.applied.colour = {30, 20, true, 220.0, 70, {}};
  live.applied.colour.effects.swap_rb = true;
  PreviewFrames a = fresh_frames();
  run_live_stages(a, live);
  AppliedEdits applied = live.applied;
  applied.effects_applied = true;
  PreviewFrames b = fresh_frames();
  apply_effects_crop_first(b, applied);
  ASSERT_EQ(a.effect_frame.size(), b.effect_frame.size());
  EXPECT_EQ(differing_pixels(to_bgr8(a.effect_frame), to_bgr8(b.effect_frame)), 0);
}

// --- Live stages -------------------------------------------------------------

// Neutral values show the frame as it is; a step off neutral on any one
// slider, or a named effect, shows in the "Output" picture.
// The owner hears of a changed picture only then.
TEST(LiveStages, NeutralValuesLeaveTheOutputAsTheFrame) {
  std::atomic<int32_t> changed{0};
  EditSnapshot e;
  e.live.effects_live = true;
  e.live.preview_changed = &changed;
  e.applied.colour = {0, 50, true, 150.0, 50, {}};
  PreviewFrames f = fresh_frames();
  run_live_stages(f, e);
  EXPECT_EQ(differing_pixels(f.effect_frame, gradient(kPreviewSize)), 0);
  EXPECT_EQ(changed.load(), 0);
  // A fresh start's 0 for contrast and gamma is neutral too.
  e.applied.colour = {0, 0, false, 0.0, 0, {}};
  run_live_stages(f, e);
  EXPECT_EQ(changed.load(), 0);
  e.applied.colour = {0, 50, true, 150.0, 50, {}};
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
    changed = 0;
    run_live_stages(g, s);
    EXPECT_GT(differing_pixels(g.effect_frame, gradient(kPreviewSize)), 0) << ch.what;
    EXPECT_EQ(changed.load(), 1) << ch.what;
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

  // Red text under an applied BGR is drawn blue, as the output will have it.
  e.applied.colour.effects.negative = false;
  e.applied.colour.effects.swap_rb = true;
  e.live.text_rgb_live = {255, 0, 0};
  PreviewFrames h = fresh_frames();
  run_live_stages(h, e);
  cv::Mat plain_swap = fresh_frames().preview_frame;
  resize_frame(plain_swap, kWatermarkUnitSize);
  cv::putText(plain_swap, "Live", {34, 50}, cv::FONT_HERSHEY_SIMPLEX, 0.36, cv::Scalar(255, 0, 0), 1, 12);
  EXPECT_EQ(differing_pixels(h.preview_frame, plain_swap), 0);

  // The hand-back mailbox: the GUI takes the last rectangle once.
  post_wanted_tracker_rect(nullptr, {1, 2, 3, 4});
  EXPECT_EQ(take_wanted_tracker_rect(), (EditRect{1, 2, 3, 4}));
  EXPECT_FALSE(take_wanted_tracker_rect());
}

// The overlay is burned in before the conversion's colour filters run: the
// live picture gives its thumbnail the applied edits too, so that a black and
// white pinwheel under brightness and Gray looks as it will in the output.
TEST(LiveStages, OverlayTakesTheAppliedColourEdits) {
  EditSnapshot e;
  e.live.overlay_live = true;
  e.live.tracker_present = true;
  e.live.selection = {20, 20, 40, 40};
  e.live.overlay_opacity = 100;
  cv::Mat thumb(40, 40, CV_8UC3, cv::Scalar(0, 0, 0));
  thumb(cv::Rect(0, 0, 20, 40)).setTo(cv::Scalar(0, 0, 255));
  e.live.overlay_thumb = thumb;
  e.applied.effects_applied = true;
  e.applied.colour.brightness = 20;
  e.applied.colour.effects.gray = true;
  PreviewFrames f = fresh_frames();
  run_live_stages(f, e);
  cv::Mat expect = thumb.clone();
  colour_drawn_picture(expect, e.applied.colour);
  EXPECT_EQ(px(f.effect_frame, 25, 30), px(expect, 5, 10));
  EXPECT_EQ(px(f.effect_frame, 45, 30), px(expect, 25, 10));
  const cv::Vec3b red = px(f.effect_frame, 25, 30), black = px(f.effect_frame, 45, 30);
  EXPECT_EQ(red[0], red[2]) << "grey";
  EXPECT_GT(black[0], 30) << "brightened";
  EXPECT_LT(black[0], red[0]);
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
