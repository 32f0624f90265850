#include "player/pipeline.h"

namespace orv::player {

using S = PipelineStage;

const PipelineVariant kCropFirst{
    "crop-first", {S::Crop, S::Watermark, S::Effects}, {S::Crop, S::Effects, S::Watermark},
    /*grey_text_offset=*/false, /*effect_again_after_text=*/true, /*laplacian_on_text_kind=*/false,
    /*effect_resize_always=*/false, /*aux_turned_in_effects=*/true, /*mirror=*/true};

const PipelineVariant kWatermarkFirst{
    "watermark-first", {S::Watermark, S::Effects, S::Crop}, {S::Effects, S::Watermark, S::Crop},
    /*grey_text_offset=*/true, /*effect_again_after_text=*/false, /*laplacian_on_text_kind=*/true,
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

void watermark_stage(const PipelineVariant& v, PreviewFrames& f, const AppliedEdits& e) {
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
    if (e.effects_applied) {
      const bool laplacian = e.watermark_image || v.laplacian_on_text_kind;
      apply_named_effect(a, picture_effect(e.colour.effects, laplacian));
    }
    blend_picture(f.effect_frame, a, effect_box, e.watermark_opacity);
    blend_picture(f.preview_frame, b, preview_box, e.watermark_opacity);
    return;
  }
  const double scale = text_scale(e.mark_font_size);
  const cv::Scalar bgr(e.text_rgb[2], e.text_rgb[1], e.text_rgb[0]);
  const cv::Point coloured_origin(box.a + 5, box.b + 10);
  if (e.colour.effects.gray)
    stamp_text(f.effect_frame, e.mark_text, scale, bgr, v.grey_text_offset ? coloured_origin : cv::Point(box.a, box.b),
               TextStyle::Grey);
  else
    stamp_text(f.effect_frame, e.mark_text, scale, bgr, coloured_origin, TextStyle::Coloured);
  stamp_text(f.preview_frame, e.mark_text, scale, bgr, coloured_origin, TextStyle::Coloured);
  if (v.effect_again_after_text && e.effects_applied) {
    if (e.colour.effects.blur)
      blur_passes(f.effect_frame, 15);
    else if (e.colour.effects.sepia)
      apply_sepia(f.effect_frame);
  }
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
  apply_colour_steps(f.effect_frame, &f.effect_aux_frame, e.colour, ColourOrder::SaturationFirst, v.mirror, true);
}

}  // namespace

void apply_turns(cv::Mat& frame, const Turns& t, bool both_flips) {
  if (t.rotate_cw) rotate_frame(frame, -static_cast<double>(t.rotate_cw_angle));
  if (t.rotate_acw) rotate_frame(frame, static_cast<double>(t.rotate_acw_angle));
  if (t.flip_horizontal) flip_horizontal(frame);
  if (t.flip_vertical && (both_flips || !t.flip_horizontal)) flip_vertical(frame);
}

NamedEffect picture_effect(const EffectFlags& fx, bool laplacian) {
  if (fx.gray) return NamedEffect::Gray;
  if (fx.blur) return NamedEffect::Blur;
  if (fx.sepia) return NamedEffect::Sepia;
  if (laplacian && fx.laplacian) return NamedEffect::Laplacian;
  if (fx.swap_rb) return NamedEffect::SwapRB;
  if (fx.negative) return NamedEffect::Negative;
  return NamedEffect::None;
}

void apply_colour_steps(cv::Mat& frame, cv::Mat* aux, const ColourEdits& c, ColourOrder order, bool mirror,
                        bool brightness_always) {
  if (brightness_always || c.brightness != 0) adjust_brightness(frame, c.brightness);
  adjust_contrast(frame, c.contrast);
  auto saturation = [&] {
    if (c.saturation_on) set_saturation(frame, c.saturation);
  };
  if (order == ColourOrder::SaturationFirst) saturation();
  adjust_gamma(frame, c.gamma);
  if (order == ColourOrder::GammaFirst) saturation();
  NamedEffect fx = c.effects.first();
  if (fx == NamedEffect::Mirror && !mirror) fx = NamedEffect::None;
  if (fx != NamedEffect::None) apply_named_effect(frame, fx, aux);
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
          watermark_stage(v, f, e);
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
