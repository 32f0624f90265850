// Live edit previews and the edit snapshot.
//
// The GUI thread owns every edit value; it publishes them, pictures cloned, as
// one immutable EditSnapshot (publish_edit_snapshot). The video thread takes
// the current snapshot once per frame (current_edit_snapshot) and reads only
// that, so nothing it reads is written while it reads. The selection tracker
// stays the GUI's: the snapshot carries a copy of its rectangle, and the
// rectangle the live text wants is handed back (post_wanted_tracker_rect),
// never written by the video thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/core/win_types.h"
#include "player/pipeline.h"

namespace orv::player {

// Posted to the Watermark tab when the live text wants the tracker resized;
// the tab takes the rectangle with take_wanted_tracker_rect.
inline constexpr UINT WM_PLAYER_TRACKER_RECT = WM_USER + 120;

// Pixels of the Watermark tab's picture control.
inline constexpr int kWatermarkControlWidth = 401;

struct LiveEdits {
  bool crop_live = false;
  bool effects_live = false;
  bool watermark_editing = false;
  bool overlay_live = false;
  bool tracker_present = false;  // the selection tracker exists
  EditRect tracker;              // a copy of its rectangle: left, top, right, bottom, on the whole output
  EditRect selection;            // crop: ltrb in 260 x 140; watermark/overlay: xywh in 267 x 140
  std::array<int, 3> text_rgb_live{0, 0, 0};
  int mark_text_width = 0;
  int mark_text_height = 0;
  bool browsed_media = false;         // a picture path was browsed
  bool watermark_image_loading = false;
  cv::Mat overlay_thumb;              // clone
  int overlay_opacity = 0;
  EditRect shown_tracker;  // the tracker where the pane shows it (the marks are drawn there)
  // Set to 1 when a live colour step changes the picture (the owner's flag).
  std::atomic<int32_t>* preview_changed = nullptr;
};

// Everything one pass of the video thread reads.
struct EditSnapshot {
  int view = 0;  // m_nCurrentView
  bool large_preview = false;
  bool trim_tab = false, watermark_tab = false, subtitle_tab = false, audio_tab = false, overlay_tab = false;
  std::vector<EditOrderEntry> order;
  std::wstring current_key;  // m_stCurrentEffects.m_strSourcePath
  AppliedEdits applied;
  LiveEdits live;
  HWND watermark_tab_window = nullptr;  // where a wanted tracker rectangle is posted
  double pane_aspect = 0.0;  // width / height of the control the turned picture is shown in; 0: unknown
};

// GUI side: publishes a copy whose pictures own their pixels.
void publish_edit_snapshot(const EditSnapshot& edits);
// Video thread: the snapshot as last published (an empty default one before any).
std::shared_ptr<const EditSnapshot> current_edit_snapshot();
void clear_edit_snapshot();

struct LiveResult {
  std::optional<EditRect> wanted_tracker;  // ltrb the live text wants for the tracker
};

// The four live stages in their order; each skips itself on any error.
LiveResult run_live_stages(PreviewFrames& frames, const EditSnapshot& edits);

void live_crop(PreviewFrames& frames, const EditSnapshot& edits);
void live_colour(PreviewFrames& frames, const EditSnapshot& edits);
std::optional<EditRect> live_watermark(PreviewFrames& frames, const EditSnapshot& edits);
void live_overlay(PreviewFrames& frames, const EditSnapshot& edits);

// The tracker rectangle sized to the measured text, within the control's 401 pixels.
EditRect tracker_for_text(const EditRect& tracker, int text_width, int text_height);

// Video thread: keeps the rectangle and posts WM_PLAYER_TRACKER_RECT to the
// window when it is one (checked first); GUI: takes the last one posted.
void post_wanted_tracker_rect(HWND window, const EditRect& rect);
std::optional<EditRect> take_wanted_tracker_rect();

}  // namespace orv::player
