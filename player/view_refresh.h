// The view side of the player's refresh tick: after each refresh the event
// loop's thread shows the new picture in the current view (through the
// application's display function), and at most every 30 ms reports the
// position, sends WM_PLAYER_NOTIFY (0, 0) to the registered view once per
// second and redraws the guide marks from the published edit snapshot.
//
// Views are reached only through the handles registered with
// set_view_handles (view_notify.h), checked at every use.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace orv::player {

// The application fields and functions the tick uses; null members are
// skipped. Installed while no player runs.
struct ViewRefreshLink {
  std::atomic<int32_t>* current_view = nullptr;   // m_nCurrentView
  std::atomic<int32_t>* position = nullptr;       // m_nPosition
  std::atomic<int32_t>* last_reported = nullptr;  // m_nLastReportedSecond
  // Stores the position text (m_strPositionText); called before the notice.
  std::function<void(int seconds, const std::string& text)> position_report;
  // A new picture became current: load the view's snapshots into its controls.
  std::function<void(int view)> display;
  // A refresh of a file with sound and no pictures: show its picture.
  std::function<void()> audio_display;
  // At each reported tick after the notice: the Trim strip's own marks and seek bar.
  std::function<void(int view, int seconds)> trim_tick;
};

// Sets the player's refresh hook to the view tick; idempotent.
void install_view_refresh(const ViewRefreshLink& link);
// Unhooks the tick and drops the link.
void remove_view_refresh();

// One refresh as the hook sees it (tests feed it directly).
struct RefreshTick {
  int64_t now_us = 0;        // av_gettime_relative
  bool shown = false;        // a new picture became current
  bool audio_only = false;   // the file plays sound and has no video stream
  bool has_format = false;
  int64_t duration_us = -1;  // < 0: the file has no duration
  double clock = 0;          // master clock, seconds; NaN while unset
  std::string status;        // the status line for the log
};
// Runs the tick; true when a position notice was sent.
bool view_refresh_tick(const RefreshTick& tick);
// Forgets the last tick time (a new playback reports at once).
void reset_view_refresh_tick();

}  // namespace orv::player
