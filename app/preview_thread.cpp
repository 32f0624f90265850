#include "app/preview_thread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/BrannochApp.h"
#include "app/jobs_common.h"
#include "app/preview_edits.h"
#include "app/preview_view.h"
#include "app/probe.h"
#include "platform/sys/sysfolders.h"
#include "player/film_strip.h"
#include "player/player.h"
#include "player/player_subtitle.h"
#include "player/preview_road.h"
#include "player/snapshot.h"
#include "player/view_notify.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_waiting = false;  // a started thread has not yet reached its player
bool g_playing = false;  // a preview thread holds the player (or waits to)
int g_threads = 0;       // preview threads alive
std::string g_preview_file;  // the newest start's file, read by the player
std::vector<std::string> g_strip_frames;  // the listed frames, for ShowTrimStrip
bool g_strip_frames_ready = false;
bool g_still = false;  // the newest start is a still (no start notice)
int g_ended_view = -1;  // the view whose preview last played to its end
int g_start_serial = 0;  // counts the starts that made a thread of their own

// Signalled while no preview thread is alive (manual reset, under g_mutex).
HANDLE idle_event() {
  static HANDLE event = CreateEvent(nullptr, TRUE, TRUE, nullptr);
  return event;
}

bool live(HWND h) { return h && IsWindow(h); }

// The player reaches the application's fields through its link, the frame
// road writes the snapshots, the refresh tick reaches the views: set once,
// before the first player runs.
void link_player_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    CBrannochApp& app = App();
    PlayerAppLink link;
    link.m_bPlayerStopRequested = &app.m_bPlayerStopRequested;
    link.m_bHasVideo = &app.m_bHasVideo;
    link.m_bPreviewEnded = &app.m_bPreviewEnded;
    link.m_bPreviewStopRequested = &app.m_bPreviewStopRequested;
    link.m_nSeekStep = &app.m_nSeekStep;
    // Called by player_main once it holds its start token: from then on a
    // new start makes a thread of its own instead of joining this one.
    link.preview_file = [] {
      std::lock_guard lock(g_mutex);
      g_waiting = false;
      return g_preview_file;
    };
    player_set_link(link);
    orv::player::install_preview_road();
    InstallPreviewRefresh();
    app.m_fnSeekPreview = SeekPreview;
    app.m_fnRebuildTrimStrip = RebuildTrimStrip;
  });
}

// Composes the strip of the listed frames at the zoom and replaces
// "trim.jpeg" (temp + rename). False when nothing was written.
bool write_trim_strip(const std::string& folder, const std::vector<std::string>& frames, int zoom) {
  if (frames.empty()) return false;
  const cv::Mat strip = orv::player::build_film_strip(folder, frames, zoom);
  if (strip.empty()) return false;
  const std::string out = orv::player::snapshot_folder();
  return orv::player::write_snapshot(out, "trim.jpeg", strip);
}

std::vector<std::string> strip_list_copy() {
  std::vector<std::string> names;
  for (const CString& name : App().m_vecStripFrameFiles) names.push_back(name.ToUtf8());
  return names;
}

// The notice to the current view when its registered window and control live.
void notify_view(int view, LPARAM what, bool post) {
  const orv::player::ViewHandles h = orv::player::view_handles(view);
  if (!live(h.window) || !live(h.control)) return;
  if (post)
    PostMessage(h.window, orv::player::WM_PLAYER_NOTIFY, 0, what);
  else
    SendMessage(h.window, orv::player::WM_PLAYER_NOTIFY, 0, what);
}

void leave_thread() {
  std::lock_guard lock(g_mutex);
  g_playing = false;
  g_waiting = false;
  if (--g_threads == 0) SetEvent(idle_event());
  g_changed.notify_all();
}

}  // namespace

CString StripFolder() {
  const CString pictures = orv::jobs::WorkingFolder(CSIDL_COMMON_PICTURES);
  if (pictures.IsEmpty() || App().m_strStripFolderName.IsEmpty()) return CString();
  return orv::jobs::JoinPath(pictures, App().m_strStripFolderName);
}

int CollectStripFrames() {
  const std::vector<std::string> frames = orv::player::list_strip_frames(StripFolder().ToUtf8());
  if (frames.empty()) return 0;
  std::vector<CString> list;
  for (const std::string& f : frames) list.push_back(CString(f.c_str()));
  App().m_vecStripFrameFiles = std::move(list);
  return 1;
}

void StartPreviewThread() {
  CBrannochApp& app = App();
  link_player_once();
  ForgetAudioPicture();
  // Set here, on the GUI thread, before the thread can show it.
  app.m_strDurationText = orv::probe::TimeText(std::max(app.m_nDuration, 0));
  orv::app::publish_preview_edits(app);
  {
    std::lock_guard lock(g_mutex);
    g_ended_view = -1;
    g_preview_file = app.m_strPreviewFile.ToUtf8();
    // A user stop left over with no preview running (the window closed after
    // the end) would make this preview's natural end look like a user stop.
    if (g_threads == 0) app.m_bPreviewStopRequested = 0;
    if (g_waiting) return;  // the start still waiting takes this one's file
    g_waiting = true;
    ++g_start_serial;
    if (g_threads++ == 0) ResetEvent(idle_event());
  }
  // A stop from now on is kept for this preview, even before its player is up.
  player_prepare();
  // Every player starts with sound: the muted face asks it for silence first.
  if (app.m_bPreviewMuted.load() == 1) player_toggle_mute();
  if (!AfxBeginThread(PreviewThreadProc, nullptr)) {
    player_abandon_start();
    leave_thread();
  }
}

UINT PreviewThreadProc(LPVOID) {
  CBrannochApp& app = App();
  int serial = 0;
  {
    // One player at a time: the old preview ends first (its end notice too).
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [] { return !g_playing; });
    g_playing = true;
    // Starts made meanwhile joined this one (g_waiting): this is its serial.
    serial = g_start_serial;
  }
  if (app.m_bTrimStripShown.load() == 1) app.m_bRebuildStrip = 0;
  const int view = app.m_nCurrentView.load();
  const bool strip_view = view < 0 || view > 8 || view == 1;
  if ((app.m_bRebuildStrip.load() == 1 && strip_view) || app.m_bTrimDelete == 1) {
    const std::string folder = StripFolder().ToUtf8();
    const std::vector<std::string> frames = orv::player::list_strip_frames(folder);
    if (folder.empty() || frames.empty()) {  // no frames: no strip, no playback
      player_abandon_start();
      app.m_bPreviewEnded = 1;  // stopped: a play press tries again
      leave_thread();
      return 0;
    }
    write_trim_strip(folder, frames, app.m_nStripZoom.load());
    app.m_bTrimStripShown = 1;
    // The list goes to the GUI thread by copy; the tracker is made there.
    {
      std::lock_guard lock(g_mutex);
      g_strip_frames = frames;
      g_strip_frames_ready = true;
    }
    const HWND trim = orv::player::view_handles(1).window;
    if (live(trim)) SendMessage(trim, WM_TRIM_STRIP_READY, 0, 0);
  }

  app.m_bPreviewEnded = 0;
  bool still = false;
  {
    std::lock_guard lock(g_mutex);
    still = std::exchange(g_still, false);
  }
  // A still stands paused: its tab keeps the play face.
  if (!still && (view == 0 || view == 5 || view == 6 || view == 7)) notify_view(view, 6, false);

  player_main();
  // The subtitle thread's last text, kept as the application's once the
  // player's threads are gone (it is written nowhere else).
  app.m_strSubtitleText = CString(subtitle_current_text().c_str());

  if ((app.m_bSubtitleApplyRestart.load() && app.m_bSubtitleJob) ||
      (app.m_bOverlayApplyRestart.load() && app.m_bOverlayApplyJob) ||
      (app.m_bTrimApplyRestart.load() && app.m_bTrimSaveJob))
    app.m_bPreviewEnded = 0;
  app.m_bSubtitleApplyRestart = 0;
  app.m_bOverlayApplyRestart = 0;
  app.m_bTrimApplyRestart = 0;
  if (app.m_bStoppedByReset.exchange(0) == 1) app.m_bPreviewEnded = 0;
  const int end_view = app.m_nCurrentView.load();
  bool superseded = false;
  {
    std::lock_guard lock(g_mutex);
    superseded = serial != g_start_serial;
  }
  // A newer preview was started while this one ended (a stop that outlived
  // the starter's wait): its view and its flags are the new one's now.
  if (!superseded && app.m_bPreviewEnded.load() == 1) {
    {
      std::lock_guard lock(g_mutex);
      g_ended_view = end_view;
    }
    notify_view(end_view, 7, end_view == 1 || end_view == 2);
  }
  leave_thread();
  return 0;
}

void ShowTrimStrip() {
  CBrannochApp& app = App();
  {
    std::lock_guard lock(g_mutex);
    if (g_strip_frames_ready) {
      std::vector<CString> list;
      for (const std::string& f : g_strip_frames) list.push_back(CString(f.c_str()));
      app.m_vecStripFrameFiles = std::move(list);
      g_strip_frames_ready = false;
    }
  }
  app.m_bTrimStripShown = 1;
  delete app.m_pTracker;
  app.m_pTracker = nullptr;
  if (app.m_sldTrimSeek.GetSafeHwnd()) {
    app.m_sldTrimSeek.SetRange(0, app.m_nDuration);
    app.m_sldTrimSeek.SetPos(0);
  }
  NewTrackerOn(app, app.m_picTrimStrip);
  if (app.m_picTrimStrip.GetSafeHwnd()) app.m_picTrimStrip.ShowPicture(TrimStripImagePath());
  orv::app::publish_preview_edits(app);
}

void RebuildTrimStrip() {
  CBrannochApp& app = App();
  const int level = orv::player::strip_zoom_level(app.m_nStripZoom.load());
  const HWND trim = orv::player::view_handles(1).window;
  if (level && live(trim)) SendMessage(trim, WM_TRIM_TIMELINE, 0, level);
  write_trim_strip(StripFolder().ToUtf8(), strip_list_copy(), app.m_nStripZoom.load());
}

void ForgetPreviewEnd() {
  std::lock_guard lock(g_mutex);
  g_ended_view = -1;
}

bool ShowPreviewStill(bool stoppedToo) {
  CBrannochApp& app = App();
  const int view = app.m_nCurrentView.load();
  if (view < 1 || view > 7 || app.m_bPreviewEnded.load() == 0 || app.m_bBusy.load() != 0) return false;
  bool stopped = false;
  {
    // A preview that played to its end in this view, or (when asked) one the
    // tab opened stopped, at its start; none running now.
    std::lock_guard lock(g_mutex);
    if (g_threads > 0) return false;
    stopped = g_ended_view == -1;
    if (g_ended_view != view && !(stoppedToo && stopped)) return false;
  }
  const orv::player::ViewHandles h = orv::player::view_handles(view);
  if (!live(h.window) || !live(h.control)) return false;
  if (stopped) app.m_nPosition = 0;
  player_start_still(std::clamp(app.m_nPosition.load(), 0, std::max(app.m_nDuration, 0)));
  {
    std::lock_guard lock(g_mutex);
    g_still = true;
  }
  // Paused, not ended: the next play press resumes it from here.
  app.m_bPreviewEnded = 0;
  app.m_bPreviewPlaying = 1;
  app.m_bPreviewPaused = 0;
  notify_view(view, 8, false);
  StartPreviewThread();
  return true;
}

void SeekPreview(int seconds) {
  App().m_nSeekStep = seconds;
  if (ShowPreviewStill()) return;
  player_seek_seconds(seconds);
}

bool PreviewThreadActive() {
  std::lock_guard lock(g_mutex);
  return g_threads > 0;
}

bool StopPreviewByUser(DWORD ceilingMs) {
  if (!PreviewThreadActive()) return true;
  App().m_bPreviewStopRequested = 1;
  player_stop();
  return WaitForPreviewEnd(ceilingMs);
}

bool WaitForPreviewEnd(DWORD ceilingMs) {
  const HANDLE idle = idle_event();
  {
    std::lock_guard lock(g_mutex);
    if (g_threads == 0) return true;
  }
  // Sent messages are served meanwhile: the preview thread may be sending to this thread.
  return idle && MsgWaitForMultipleObjects(1, &idle, FALSE, ceilingMs, QS_SENDMESSAGE) == WAIT_OBJECT_0;
}
