#include "player/pipeline.h"

#include <algorithm>

#include "player/effects.h"

namespace orv::player {

using S = PipelineStage;

// A picture, like a text, is coloured with the frame: its pre-pass burns it
// into the file before the conversion's colour filters run, and colouring it
// apart then blending it over the coloured frame gives other colours
// wherever the colour edits clip.
const PipelineVariant kCropFirst{
    "crop-first", {S::Crop, S::Watermark, S::Effects}, {S::Crop, S::Watermark, S::Effects},
    /*effect_resize_always=*/false, /*aux_turned_in_effects=*/true, /*mirror=*/true};

const PipelineVariant kWatermarkFirst{
    "watermark-first", {S::Watermark, S::Effects, S::Crop}, {S::Watermark, S::Effects, S::Crop},
    /*effect_resize_always=*/true, /*aux_turned_in_effects=*/false, /*mirror=*/false};

namespace {

bool has_crop_rect(const EditRect& r) { return r.c != 0 || r.d != 0; }

void crop_stage(PreviewFrames& f, const AppliedEdits& e) {
  if (!e.crop_applied) return;
  resize_frame(f.preview_frame, kCropUnitSize);
  resize_frame(f.effect_aux_frame, kCropUnitSize);
  resize_frame(f.effect_frame, kCropUnitSize);
  if (has_crop_rect(e.crop)) region_crop(f.effect_frame, e.crop);
  apply_turns(f.effect_frame, e.turns, false);
}

void watermark_stage(PreviewFrames& f, const AppliedEdits& e) {
  if (!e.watermark_applied) return;
  resize_frame(f.preview_frame, kWatermarkUnitSize);
  resize_frame(f.effect_frame, kWatermarkUnitSize);
  const EditRect& box = e.watermark_box;
  if (e.watermark_image_loaded) {
    const cv::Rect effect_box = clamp_box(box, f.effect_frame.size());
    const cv::Rect preview_box = clamp_box(box, f.preview_frame.size());
    if (effect_box.empty() && preview_box.empty()) return;
    const cv::Size size = effect_box.empty() ? preview_box.size() : effect_box.size();
    cv::Mat a = sized_copy(e.watermark_picture, size);
    cv::Mat b = sized_copy(e.watermark_picture, size);
    // The effects stage that follows colours it with the frame.
    blend_picture(f.effect_frame, a, effect_box, e.watermark_opacity);
    blend_picture(f.preview_frame, b, preview_box, e.watermark_opacity);
    return;
  }
  // One text for both pictures: the colour edits that follow reach it as
  // the conversion's reach its drawtext.
  const double scale = text_scale(e.mark_font_size);
  const cv::Scalar bgr(e.text_rgb[2], e.text_rgb[1], e.text_rgb[0]);
  // A frame whose planes got the eq already: the text drawn into it gets
  // the eq now (the named effect follows with the frame's).
  cv::Scalar effect_bgr = bgr;
  if (e.effects_applied && e.colour.eq_on_planes) {
    const ColourEdits& c = e.colour;
    cv::Mat swatch(1, 1, CV_8UC3, bgr);
    apply_eq(swatch, c.brightness, c.contrast, c.saturation_on ? c.saturation : 0.0, c.gamma, c.bt709);
    const cv::Vec3b v = swatch.at<cv::Vec3b>(0, 0);
    effect_bgr = cv::Scalar(v[0], v[1], v[2]);
  }
  if (!e.mark_mask.empty()) {
    // Kept inside the frame as the output keeps it: moved in where it would
    // run off, from the left edge when wider than the frame.
    const auto inside = [&](const cv::Mat& frame) {
      const int x = std::min(box.a + e.mark_offset.x, frame.cols - e.mark_mask.cols);
      const int y = std::min(box.b + e.mark_offset.y, frame.rows - e.mark_mask.rows);
      return cv::Point(std::max(0, x), std::max(0, y));
    };
    paint_mask(f.effect_frame, e.mark_mask, inside(f.effect_frame), effect_bgr);
    paint_mask(f.preview_frame, e.mark_mask, inside(f.preview_frame), bgr);
    return;
  }
  const cv::Point origin(box.a + 5, box.b + 10);
  stamp_text(f.effect_frame, e.mark_text, scale, effect_bgr, origin, TextStyle::Coloured);
  stamp_text(f.preview_frame, e.mark_text, scale, bgr, origin, TextStyle::Coloured);
}

void effects_stage(const PipelineVariant& v, PreviewFrames& f, const AppliedEdits& e) {
  if (!e.effects_applied) return;
  resize_frame(f.preview_frame, kPreviewSize);
  if (v.effect_resize_always) resize_frame(f.effect_frame, kPreviewSize);
  if (e.crop_applied) {
    if (has_crop_rect(e.crop)) {
      resize_frame(f.effect_aux_frame, kWatermarkUnitSize);
      region_crop(f.effect_aux_frame, e.crop);
    }
    if (v.aux_turned_in_effects) apply_turns(f.effect_aux_frame, e.turns, true);
  } else {
    resize_frame(f.effect_aux_frame, kPreviewSize);
    resize_frame(f.effect_frame, kPreviewSize);
  }
  apply_colour_steps(f.effect_frame, &f.effect_aux_frame, e.colour, v.mirror);
}

}  // namespace

namespace {

// The conversion transposes: a quarter turn keeps the whole picture and swaps
// its sides. The preview frame stands for the output frame, whatever its
// shape (the boxes of the text, picture and overlay are parts of it), so the
// turned picture fills the frame's own size; a turn about the centre would
// cut off the ends the output keeps.
void turn_whole(cv::Mat& frame, int anticlockwise_degrees) {
  if (frame.empty()) return;
  const int quarter = ((anticlockwise_degrees / 90) % 4 + 4) % 4;
  if (anticlockwise_degrees % 90 != 0) {
    rotate_frame(frame, anticlockwise_degrees);
    return;
  }
  if (quarter == 0) return;
  const cv::Size size = frame.size();
  static constexpr cv::RotateFlags kCodes[] = {cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180,
                                               cv::ROTATE_90_CLOCKWISE};
  cv::Mat out;
  cv::rotate(frame, out, kCodes[quarter - 1]);
  frame = out;
  resize_frame(frame, size);
}

}  // namespace

void apply_turns(cv::Mat& frame, const Turns& t, bool both_flips) {
  if (t.rotate_cw) turn_whole(frame, -t.rotate_cw_angle);
  if (t.rotate_acw) turn_whole(frame, t.rotate_acw_angle);
  if (t.flip_horizontal) flip_horizontal(frame);
  if (t.flip_vertical && (both_flips || !t.flip_horizontal)) flip_vertical(frame);
}

void apply_colour_steps(cv::Mat& frame, cv::Mat* aux, const ColourEdits& c, bool mirror) {
  if (!c.eq_on_planes) apply_eq(frame, c.brightness, c.contrast, c.saturation_on ? c.saturation : 0.0, c.gamma, c.bt709);
  NamedEffect fx = c.effects.first();
  if (fx == NamedEffect::Mirror && !mirror) fx = NamedEffect::None;
  if (fx != NamedEffect::None) apply_named_effect(frame, fx, aux);
}

bool colour_changes_picture(const ColourEdits& c) {
  const auto off = [](int v) { return v != 0 && v != 50; };
  return c.brightness != 0 || off(c.contrast) || off(c.gamma) || (c.saturation_on && c.saturation != 150.0) ||
         c.effects.any();
}

void colour_drawn_picture(cv::Mat& picture, const ColourEdits& c) {
  if (picture.empty()) return;
  ColourEdits own = c;
  own.eq_on_planes = false;
  apply_colour_steps(picture, nullptr, own, false);
  if (picture.type() != CV_8UC3) picture = to_bgr8(picture);
}

int apply_pipeline(const PipelineVariant& v, PreviewFrames& f, const AppliedEdits& e) {
  const auto& order = e.watermark_image ? v.picture_order : v.text_order;
  for (PipelineStage stage : order) {
    guarded_stage([&] {
      switch (stage) {
        case S::Crop:
          crop_stage(f, e);
          break;
        case S::Watermark:
          watermark_stage(f, e);
          break;
        case S::Effects:
          effects_stage(v, f, e);
          break;
      }
    });
  }
  return 0;
}

int apply_effects_crop_first(PreviewFrames& frames, const AppliedEdits& edits) {
  return apply_pipeline(kCropFirst, frames, edits);
}

int apply_effects_watermark_first(PreviewFrames& frames, const AppliedEdits& edits) {
  return apply_pipeline(kWatermarkFirst, frames, edits);
}

const PipelineVariant& choose_pipeline(const std::vector<EditOrderEntry>& order, const std::wstring& key) {
  for (const EditOrderEntry& entry : order) {
    if (entry.file != key) continue;
    if (entry.effect == L"watermark") return kWatermarkFirst;
    if (entry.effect == L"crop") return kCropFirst;
  }
  return kCropFirst;
}

}  // namespace orv::player
