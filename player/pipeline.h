// The two pipelines that render a file's applied edits into the preview
// frames: crop-first and watermark-first. Both are one table-driven walk over
// three stages (crop, watermark, effects); the tables below hold the order per
// watermark kind and the points where the two differ. Every stage catches the
// image library's errors and is skipped for that frame.
#pragma once

#include <array>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "player/effects.h"

namespace orv::player {

// The three images of a frame's pass.
struct PreviewFrames {
  cv::Mat preview_frame;     // becomes "ffframe.jpeg"
  cv::Mat effect_frame;      // becomes "ffplay.jpeg"
  cv::Mat effect_aux_frame;  // source size: the applied crop's copy, Mirror's right half
};

// Rotation and flips, shared by the applied crop and the live crop.
struct Turns {
  bool rotate_cw = false;
  int rotate_cw_angle = 0;
  bool rotate_acw = false;
  int rotate_acw_angle = 0;
  bool flip_horizontal = false;
  bool flip_vertical = false;
};

struct ColourEdits {
  int brightness = 0;
  int contrast = 0;
  bool saturation_on = false;
  double saturation = 0.0;
  int gamma = 0;
  EffectFlags effects;
  bool bt709 = false;  // the frame's planes are read as BT.709 (set per frame by the frame road)
  // The frame road ran the eq on the decoded planes already (set per frame):
  // the frame's colour steps skip it, what is drawn into the frame still gets it.
  bool eq_on_planes = false;
};

// What the application object holds of the applied edits, as one value.
struct AppliedEdits {
  bool crop_applied = false;
  EditRect crop;  // left, top, right, bottom in 260 x 140 pixels
  Turns turns;

  bool watermark_image = false;  // kind: picture (true) or text; decides the stage order
  bool watermark_applied = false;
  bool watermark_image_loaded = false;
  cv::Mat watermark_picture;     // a clone owned by the snapshot
  int watermark_opacity = 0;
  EditRect watermark_box;        // x, y, width, height in 267 x 140 pixels
  std::wstring mark_text;
  std::wstring mark_font_size;
  std::array<int, 3> text_rgb{255, 255, 255};
  // The text as the output draws it (its font, any letter, its size), drawn
  // by the GUI at the 267 x 140 frame's scale: coverage 0..255, the text's
  // top-left at the box's corner + mark_offset. Empty: the simplex stamp.
  cv::Mat mark_mask;
  cv::Point mark_offset;

  bool effects_applied = false;
  ColourEdits colour;
};

enum class PipelineStage { Crop, Watermark, Effects };

struct PipelineVariant {
  const char* name;
  std::array<PipelineStage, 3> text_order;     // watermark kind text
  std::array<PipelineStage, 3> picture_order;  // watermark kind picture
  bool effect_resize_always;        // effect frame to 260 x 146 at the start of the effects stage
  bool aux_turned_in_effects;       // aux frame rotated and flipped in the effects stage
  bool mirror;                      // Mirror exists
};

extern const PipelineVariant kCropFirst;
extern const PipelineVariant kWatermarkFirst;

// Runs the variant's stages; returns 0.
int apply_pipeline(const PipelineVariant& variant, PreviewFrames& frames, const AppliedEdits& edits);
int apply_effects_crop_first(PreviewFrames& frames, const AppliedEdits& edits);
int apply_effects_watermark_first(PreviewFrames& frames, const AppliedEdits& edits);

// One entry of the edit order list.
struct EditOrderEntry {
  std::wstring file;
  std::wstring effect;  // "crop", "watermark", "effect"
};
// The first entry of `key`'s file (exact case) named "crop" or "watermark"
// decides: "watermark" gives the watermark-first pipeline, anything else crop-first.
const PipelineVariant& choose_pipeline(const std::vector<EditOrderEntry>& order, const std::wstring& key);

// Colour steps on effect_frame: the conversion's eq (brightness, contrast,
// saturation, gamma in one go, as apply_eq) and then the named effect. Shared
// by the effects stage and the live colour stage, so that the picture before
// and after Apply, and the output, agree.
void apply_colour_steps(cv::Mat& frame, cv::Mat* aux, const ColourEdits& colour, bool mirror);
// The colour values change a picture: a brightness, a contrast or gamma off
// their neutral 0 or 50, a saturation switched on away from 150, or a named
// effect.
bool colour_changes_picture(const ColourEdits& colour);
// The same steps on something drawn into the frame (a watermark picture, the
// overlay's thumbnail, the text's colour): the conversion runs its colour
// filters over the whole picture, what was drawn into it included. Mirror,
// which doubles the frame, is the frame's alone. Leaves 8-bit BGR.
void colour_drawn_picture(cv::Mat& picture, const ColourEdits& colour);

// Rotations (clockwise, then anticlockwise) and flips. With both_flips false
// the horizontal flip wins; with true both apply.
void apply_turns(cv::Mat& frame, const Turns& turns, bool both_flips);

// Calls step() and swallows what the image library (or anything else) throws,
// so one bad rectangle or format skips that step for one frame only.
template <typename F>
bool guarded_stage(F&& step) noexcept {
  try {
    step();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace orv::player
