/*
 * Turns each player refresh into a tick and runs the application's view work from it. Installing
 * stores a copy of the link and sets the hook; the hook gathers clock, duration and stream facts,
 * and view_refresh_tick acts on them. The display callbacks run on every tick that asks for them,
 * while the log, position, notice and marks wait until the tick is due. The time of the last
 * report is shared between both steps and is cleared to make the next one due at once.
 */
#include "player/view_refresh.h"

#include <cmath>
#include <memory>
#include <mutex>

extern "C" {
#include <libavutil/time.h>
}

#include "player/live_edits.h"
#include "player/player_state.h"
#include "player/refresh.h"
#include "player/view_notify.h"

namespace orv::player {

namespace {

std::mutex g_link_mutex;
std::shared_ptr<const ViewRefreshLink> g_link;
std::atomic<int64_t> g_last_tick_us{0};

// Hands out a shared reference, so a tick in progress keeps its link alive even if
// remove_view_refresh drops it meanwhile.
std::shared_ptr<const ViewRefreshLink> current_link() {
  std::lock_guard lock(g_link_mutex);
  return g_link;
}

int view_of(const ViewRefreshLink& link) { return link.current_view ? link.current_view->load() : 0; }

// The marks of the live tabs, on their controls' windows; each reads the
// tracker's copied rectangle from the snapshot, never the tracker itself.
void draw_live_marks(const EditSnapshot& e) {
  if (!e.live.tracker_present) return;
  const EditRect& t = e.live.shown_tracker;
  if (e.live.crop_live) draw_marks_on_window(view_handles(2).control, crop_marks(t), kSelectionMarkColour);
  if (e.live.watermark_editing) {
    const HWND control = view_handles(4).control;
    if (e.applied.watermark_image)
      draw_marks_on_window(control, bracket_marks(t), kSelectionMarkColour);
    else
      draw_marks_on_window(control, box_lines(watermark_text_box(t, e.applied.mark_font_size), 2), kTextBoxColour);
  }
  if (e.live.overlay_live) draw_marks_on_window(view_handles(7).control, bracket_marks(t), kSelectionMarkColour);
}

void on_refresh(VideoState* is, bool shown) {
  // The refresh that paused the player (a step's end) reports its place at
  // once: no refresh follows while it stands paused.
  static std::atomic<bool> was_paused{false};
  const bool paused = is->paused.load() != 0;
  // The exchange runs only while paused and gives false just on the first paused refresh, so the
  // tick time is cleared once per pause. The store below rearms it when playing resumes.
  if (paused && !was_paused.exchange(paused)) reset_view_refresh_tick();
  was_paused = paused;
  RefreshTick tick;
  tick.now_us = av_gettime_relative();
  tick.shown = shown;
  tick.audio_only = is->video_stream_index < 0 && is->audio_stream_index >= 0;
  const double duration = is->duration.load();
  tick.has_format = true;
  // Seconds to microseconds: 12.5 becomes 12500000. NaN is tested first because converting it to
  // an integer is undefined.
  tick.duration_us = std::isnan(duration) ? -1 : static_cast<int64_t>(duration * 1e6);
  tick.clock = get_position(is);
  // The status line reads clocks and queues, so it is built only when a report looks due;
  // view_refresh_tick makes the same test again.
  if (status_tick_due(tick.now_us, g_last_tick_us.load())) {
    double av_diff = 0;
    if (is->audio_stream_index >= 0 && is->video_stream_index >= 0) {
      const double d = get_audio_clock(is) - get_video_clock(is);
      // An unset clock makes the difference NaN, and the line then shows 0.
      if (!std::isnan(d)) av_diff = d;
    }
    tick.status = status_line(std::isnan(tick.clock) ? 0.0 : tick.clock, av_diff,
                              is->frame_drops_early + is->frame_drops_late, packet_queue_size(&is->audio_queue),
                              packet_queue_size(&is->video_queue), packet_queue_size(&is->subtitle_queue), 0, 0);
  }
  view_refresh_tick(tick);
}

}  // namespace

void install_view_refresh(const ViewRefreshLink& link) {
  {
    std::lock_guard lock(g_link_mutex);
    g_link = std::make_shared<const ViewRefreshLink>(link);
  }
  // The link and the cleared time are in place before the hook is set, so the first refresh finds
  // both.
  reset_view_refresh_tick();
  player_refresh_hook_fn = on_refresh;
}

void remove_view_refresh() {
  // The hook goes first, then the link; a refresh already under way either holds its own reference
  // or finds no link and returns false.
  player_refresh_hook_fn = nullptr;
  std::lock_guard lock(g_link_mutex);
  g_link.reset();
}

void reset_view_refresh_tick() { g_last_tick_us = 0; }

bool view_refresh_tick(const RefreshTick& tick) {
  const std::shared_ptr<const ViewRefreshLink> link = current_link();
  if (!link) return false;
  const int view = view_of(*link);
  if (tick.shown && link->display) link->display(view);
  if (tick.audio_only && link->audio_display) link->audio_display();

  if (!status_tick_due(tick.now_us, g_last_tick_us.load())) return false;
  if (!tick.status.empty()) log_status_line(tick.status);
  // Without a duration or a clock there is nothing to report; a later refresh retries.
  if (!position_reportable(tick.has_format, tick.duration_us, tick.clock)) return false;

  const int seconds = position_seconds(tick.clock);
  if (link->position) *link->position = seconds;
  if (link->position_report) link->position_report(seconds, position_text(tick.clock));
  // A plain copy, as the notifier takes an int pointer; it is written back below. Without the
  // field it starts at -1 on every report, so each second from 0 up counts as changed.
  int last = link->last_reported ? link->last_reported->load() : -1;
  const bool sent = notify_current_view(view, seconds, &last);
  if (link->trim_tick) link->trim_tick(view, seconds);
  if (const std::shared_ptr<const EditSnapshot> edits = current_edit_snapshot()) draw_live_marks(*edits);
  if (link->last_reported) *link->last_reported = last;
  // 0 stands for no report yet, so a tick at time 0 is stored as 1.
  g_last_tick_us = tick.now_us == 0 ? 1 : tick.now_us;
  return sent;
}

}  // namespace orv::player
