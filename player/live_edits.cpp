/*
 * Holds the latest edit settings for sharing between threads and draws the edits in progress onto
 * the preview frames. Publishing swaps in a new immutable snapshot under a mutex; run_live_stages
 * then takes one such snapshot through crop, colour, watermark and overlay in that order, each
 * stage changing the frames the previous one left. A tracker rectangle travels the other way
 * through a one-place slot: it is stored first, then a window message tells the receiver to take
 * it.
 */
#include "player/live_edits.h"

#include <mutex>

#include <opencv2/imgproc.hpp>

#include "platform/core/message.h"

namespace orv::player {

namespace {

std::mutex g_snapshot_mutex;
std::shared_ptr<const EditSnapshot> g_snapshot;

std::mutex g_tracker_mutex;
std::optional<EditRect> g_wanted_tracker;

}  // namespace

// Copying a cv::Mat shares its pixels, so the three pictures are cloned; otherwise later drawing
// by the caller would show up in a snapshot another thread is reading.
void publish_edit_snapshot(const EditSnapshot& edits) {
  auto copy = std::make_shared<EditSnapshot>(edits);
  copy->applied.watermark_picture = edits.applied.watermark_picture.clone();
  copy->applied.mark_mask = edits.applied.mark_mask.clone();
  copy->live.overlay_thumb = edits.live.overlay_thumb.clone();
  std::shared_ptr<const EditSnapshot> published = std::move(copy);
  // The clones are made before the lock is taken, and the replaced snapshot is released after it
  // is dropped, because published was declared first. The mutex is thus held for the swap alone.
  std::lock_guard lock(g_snapshot_mutex);
  g_snapshot.swap(published);
}

// Never returns null: before the first publish, or after a clear, a default snapshot is created
// and kept. The returned pointer keeps its snapshot alive even when a newer one replaces it
// meanwhile.
std::shared_ptr<const EditSnapshot> current_edit_snapshot() {
  std::lock_guard lock(g_snapshot_mutex);
  if (!g_snapshot) g_snapshot = std::make_shared<const EditSnapshot>();
  return g_snapshot;
}

void clear_edit_snapshot() {
  // Declared before the lock so that the old pictures are freed after the mutex is released.
  std::shared_ptr<const EditSnapshot> old;
  std::lock_guard lock(g_snapshot_mutex);
  old.swap(g_snapshot);
}

void live_crop(PreviewFrames& f, const EditSnapshot& e) {
  if (!e.live.crop_live || !e.live.tracker_present) return;
  // The frames are brought to the crop unit size first because the selection is used as
  // coordinates in a frame of that size. Turning comes after the cut, so the selection refers to
  // the unturned picture.
  resize_frame(f.preview_frame, kCropUnitSize);
  resize_frame(f.effect_frame, kCropUnitSize);
  region_crop(f.effect_frame, e.live.selection);
  apply_turns(f.effect_frame, e.applied.turns, false);
}

void live_colour(PreviewFrames& f, const EditSnapshot& e) {
  if (!e.live.effects_live) return;
  const AppliedEdits& a = e.applied;
  resize_frame(f.preview_frame, kPreviewSize);
  if (a.crop_applied) {
    // A crop whose right and bottom are both 0 cuts nothing; the turns still run.
    if (a.crop.c != 0 || a.crop.d != 0) {
      resize_frame(f.effect_aux_frame, kWatermarkUnitSize);
      region_crop(f.effect_aux_frame, a.crop);
    }
    apply_turns(f.effect_aux_frame, a.turns, true);
  } else {
    resize_frame(f.effect_aux_frame, kPreviewSize);
    resize_frame(f.effect_frame, kPreviewSize);
  }
  apply_colour_steps(f.effect_frame, &f.effect_aux_frame, a.colour, true);
  // Set only when the colour settings alter the picture, and not reset here.
  if (e.live.preview_changed && colour_changes_picture(a.colour)) e.live.preview_changed->store(1);
}

// Here the rectangle is left, top, right, bottom. With left 10 and a text 50 wide, right becomes
// 62, or the control's width if that is smaller. A box already reaching past the control has only
// its right edge pulled in.
EditRect tracker_for_text(const EditRect& t, int text_width, int text_height) {
  EditRect out = t;
  if (t.c > kWatermarkControlWidth) {
    out.c = kWatermarkControlWidth;
    return out;
  }
  // Summed as long long so that a large left edge or text width cannot overflow int before the
  // cap.
  const long long right = static_cast<long long>(t.a) + text_width + 2;
  out.c = right > kWatermarkControlWidth ? kWatermarkControlWidth : static_cast<int>(right);
  out.d = t.b + text_height;
  return out;
}

// Text is drawn on preview_frame and yields a new tracker rectangle; a picture is blended into
// effect_frame and yields none.
std::optional<EditRect> live_watermark(PreviewFrames& f, const EditSnapshot& e) {
  if (!e.live.watermark_editing || !e.live.tracker_present) return std::nullopt;
  const AppliedEdits& a = e.applied;
  const EditRect& box = e.live.selection;
  if (!a.watermark_image) {
    if (a.mark_text.empty()) return std::nullopt;
    resize_frame(f.preview_frame, kWatermarkUnitSize);
    resize_frame(f.effect_frame, kWatermarkUnitSize);
    const double scale = text_scale(a.mark_font_size);
    const cv::Point origin(box.a + 4, box.b + 10);
    const auto& rgb = e.live.text_rgb_live;
    cv::Scalar colour(rgb[2], rgb[1], rgb[0]);
    // The frame already shows the applied colour edits; the text gets them
    // too, as the conversion's filters reach its drawtext.
    if (a.effects_applied) {
      // A single pixel of the text colour is run through the colour steps and read back, in BGR
      // order throughout.
      cv::Mat swatch(1, 1, CV_8UC3, colour);
      colour_drawn_picture(swatch, a.colour);
      const cv::Vec3b c = swatch.at<cv::Vec3b>(0, 0);
      colour = cv::Scalar(c[0], c[1], c[2]);
    }
    if (!a.mark_mask.empty())
      paint_mask(f.preview_frame, a.mark_mask, cv::Point(box.a, box.b) + a.mark_offset, colour);
    else
      stamp_text_face(f.preview_frame, a.mark_text, scale, colour, origin, cv::FONT_HERSHEY_SIMPLEX);
    return tracker_for_text(e.live.tracker, e.live.mark_text_width, e.live.mark_text_height);
  }
  if (!e.live.browsed_media || e.live.watermark_image_loading) return std::nullopt;
  resize_frame(f.preview_frame, kWatermarkUnitSize);
  resize_frame(f.effect_frame, kWatermarkUnitSize);
  const cv::Rect inside = clamp_box(box, f.effect_frame.size());
  // sized_copy returns pixels of its own, so the colour steps below do not touch the snapshot's
  // picture, which other readers may share.
  cv::Mat picture = sized_copy(a.watermark_picture, inside.size());
  if (a.effects_applied) colour_drawn_picture(picture, a.colour);
  blend_picture(f.effect_frame, picture, inside, a.watermark_opacity);
  // This assignment copies no pixels: both frames now refer to the same buffer, so drawing in
  // place on one shows in the other.
  f.preview_frame = f.effect_frame;
  return std::nullopt;
}

void live_overlay(PreviewFrames& f, const EditSnapshot& e) {
  if (!e.live.overlay_live || !e.live.tracker_present) return;
  resize_frame(f.preview_frame, kWatermarkUnitSize);
  resize_frame(f.effect_frame, kWatermarkUnitSize);
  const cv::Rect inside = clamp_box(e.live.selection, f.effect_frame.size());
  cv::Mat thumb = sized_copy(e.live.overlay_thumb, inside.size());
  // The overlay is burned into the working file; the conversion's colour
  // filters then run over it as over the rest of the picture.
  if (e.applied.effects_applied) colour_drawn_picture(thumb, e.applied.colour);
  blend_picture(f.effect_frame, thumb, inside, e.live.overlay_opacity);
  f.preview_frame = f.effect_frame;
}

// Each stage has a guard of its own, and wanted_tracker is filled only by the watermark stage.
LiveResult run_live_stages(PreviewFrames& frames, const EditSnapshot& edits) {
  LiveResult result;
  guarded_stage([&] { live_crop(frames, edits); });
  guarded_stage([&] { live_colour(frames, edits); });
  guarded_stage([&] { result.wanted_tracker = live_watermark(frames, edits); });
  guarded_stage([&] { live_overlay(frames, edits); });
  return result;
}

// The slot holds one rectangle, so a newer one overwrites one not yet taken. With no valid window
// it is still stored, but no message goes out.
void post_wanted_tracker_rect(HWND window, const EditRect& rect) {
  {
    std::lock_guard lock(g_tracker_mutex);
    g_wanted_tracker = rect;
  }
  if (window && IsWindow(window)) PostMessage(window, WM_PLAYER_TRACKER_RECT, 0, 0);
}

// Taking empties the slot: after two quick posts the first take gets the latest rectangle and the
// second gets nothing, which the caller must expect.
std::optional<EditRect> take_wanted_tracker_rect() {
  std::lock_guard lock(g_tracker_mutex);
  std::optional<EditRect> out;
  out.swap(g_wanted_tracker);
  return out;
}

}  // namespace orv::player
