/*
 * Shows the player's snapshot pictures in the windows' controls, one view number at a time.
 * Windows register their handles with the player; InstallPreviewRefresh then hands the player the
 * display, sound-only and strip functions to call at its refresh ticks. Each of these checks the
 * suspend or drag flags and that the registered window is live before it loads a picture through
 * the application's control objects. The position text crosses threads under a mutex, the
 * sound-only picture's owner through an atomic handle.
 */
#include "app/preview_view.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "app/BrannochApp.h"
#include "app/jobs_common.h"
#include "platform/afx/afx_recttracker.h"
#include "player/live_edits.h"
#include "player/refresh.h"
#include "player/snapshot.h"
#include "player/view_notify.h"
#include "player/view_refresh.h"

namespace {

// Guards m_strPositionText: the hook below assigns it while PreviewPositionText may be copying it
// on another thread.
std::mutex g_position_mutex;
// The preview window's control that shows the sound-only picture now; the
// picture is loaded once per showing, not at every refresh.
std::atomic<HWND> g_audio_picture_on{nullptr};

HWND handle_of(CWnd* w) { return w ? w->GetSafeHwnd() : nullptr; }

bool live(HWND h) { return h && IsWindow(h); }

// An empty folder gives an empty path, so a bare file name is never looked up in the current
// directory.
CString snapshot_file(const std::string& folder, const char* name) {
  if (folder.empty()) return CString();
  return CString(orv::player::snapshot_path(folder, name).c_str());
}

// The picture control(s) of a view as the application holds them.
template <typename F>
void with_view_controls(CBrannochApp& app, int view, F&& show) {
  // Views 2 and 3 pass two controls, the others one, so the callback must take a variable number
  // of pointers. An unknown view calls nothing.
  switch (view) {
    case 0: show(&app.m_picPlayerPreview); break;
    case 1: show(&app.m_picTrimPreview); break;
    case 2: show(&app.m_picCropOriginal, &app.m_picCropOutput); break;
    case 3: show(&app.m_picEffectsOriginal, &app.m_picEffectsOutput); break;
    case 4: show(&app.m_picWatermarkPreview); break;
    case 5: show(&app.m_picSubtitlePreview); break;
    case 6: show(&app.m_picAudioPreview); break;
    case 7: show(&app.m_picOverlayPreview); break;
    case 8: show(&app.m_picGifPreview); break;
    default: break;
  }
}

// Preview thread: the view's snapshots into its controls, only while the
// registered handles are live windows.
void display_view(int view) {
  CBrannochApp& app = App();
  if (app.m_bSuspendDisplay.load() != 0) return;
  const orv::player::ViewHandles h = orv::player::view_handles(view);
  if (!live(h.control)) return;
  // The shared pointer keeps this snapshot alive while its flags are read; with no snapshot every
  // flag counts as false.
  const std::shared_ptr<const orv::player::EditSnapshot> e = orv::player::current_edit_snapshot();
  const bool crop_live = e && e->live.crop_live, crop_applied = e && e->applied.crop_applied;
  const bool effects_live = e && e->live.effects_live, effects_applied = e && e->applied.effects_applied;
  const orv::player::ViewDisplay d =
      orv::player::view_display(view, crop_live, crop_applied, effects_live, effects_applied);
  if (!d.valid) return;
  if (d.two_controls && !live(h.second)) return;
  const std::string folder = orv::player::snapshot_folder();
  // View 0 draws into the control that also shows the sound-only picture; forgetting it makes
  // display_audio_picture load that picture again when next needed.
  if (view == 0) g_audio_picture_on = nullptr;
  with_view_controls(app, view, [&](auto* first, auto*... second) {
    first->ShowPicture(snapshot_file(folder, d.first));
    // The fold expands to nothing for a view with one control.
    if (d.two_controls) (second->ShowPicture(snapshot_file(folder, d.second)), ...);
  });
}

// A file with sound only shows the install folder's picture in the preview
// window, whichever view plays it; a window that is not open gets nothing.
void display_audio_picture() {
  CBrannochApp& app = App();
  if (app.m_bSuspendDisplay.load() != 0) return;
  const HWND control = orv::player::view_handles(0).control;
  if (!live(control) || g_audio_picture_on.load() == control) return;
  const CString install = orv::jobs::InstallFolder();
  if (install.IsEmpty()) return;
  // The handle is remembered only after ShowPicture succeeds, so a failed load is tried again at
  // the next call.
  if (app.m_picPlayerPreview.GetSafeHwnd() == control &&
      app.m_picPlayerPreview.ShowPicture(orv::jobs::JoinPath(install, L"Audio-pic.jpeg")))
    g_audio_picture_on = control;
}

// The Trim tab's strip: reloaded at every tick (its marks vanish when it
// repaints) and marked at the tracker's copied rectangle.
void trim_tick(int, int) {
  CBrannochApp& app = App();
  if (app.m_bTrimStripShown.load() != 1 || app.m_bSeekDragging.load() != 0) return;
  const HWND strip = orv::player::view_handles(1).second;
  if (!live(strip)) return;
  // Picture first, marks second: loading the picture repaints the strip and would wipe marks drawn
  // before it.
  app.m_picTrimStrip.ShowPicture(TrimStripImagePath());
  const std::shared_ptr<const orv::player::EditSnapshot> e = orv::player::current_edit_snapshot();
  if (e && e->live.tracker_present)
    orv::player::draw_marks_on_window(strip, orv::player::trim_marks(e->live.tracker), orv::player::kTrimMarkColour);
}

}  // namespace

void RegisterPreviewView(int view, CWnd* window, CWnd* control, CWnd* second) {
  // A null window pointer is stored as a null handle, which live() rejects later.
  orv::player::set_view_handles(view, {handle_of(window), handle_of(control), handle_of(second)});
}

void ClearPreviewView(int view) { orv::player::clear_view_handles(view); }

void ShowPreviewSnapshots(int view) { display_view(view); }

void ForgetAudioPicture() { g_audio_picture_on = nullptr; }

void InstallPreviewRefresh() {
  CBrannochApp& app = App();
  orv::player::ViewRefreshLink link;
  // The link carries addresses, not values, so these application fields must stay in place as long
  // as the hooks are installed.
  link.current_view = &app.m_nCurrentView;
  link.position = &app.m_nPosition;
  link.last_reported = &app.m_nLastReportedSecond;
  link.position_report = [](int, const std::string& text) {
    std::lock_guard lock(g_position_mutex);
    App().m_strPositionText = CString(text.c_str());
  };
  link.display = display_view;
  link.audio_display = display_audio_picture;
  link.trim_tick = trim_tick;
  orv::player::install_view_refresh(link);
}

CString PreviewPositionText() {
  std::lock_guard lock(g_position_mutex);
  // The returned copy is made before the lock is released.
  return App().m_strPositionText;
}

void NewTrackerOn(CBrannochApp& app, CWnd& picture) {
  delete app.m_pTracker;
  // Cleared before the new tracker is built, so the field never holds the deleted one.
  app.m_pTracker = nullptr;
  // Without a window the rectangle stays empty, but a tracker is still made, so m_pTracker is set
  // on return.
  CRect rc(0, 0, 0, 0);
  if (picture.GetSafeHwnd()) picture.GetClientRect(&rc);
  rc.left = std::max<LONG>(rc.left, 0);
  rc.top = std::max<LONG>(rc.top, 0);
  rc.right = std::max<LONG>(rc.right, 0);
  rc.bottom = std::max<LONG>(rc.bottom, 0);
  app.m_rcPreview = rc;
  app.m_pTracker = new CRectTracker(&rc, CRectTracker::solidLine | CRectTracker::resizeInside);
  app.m_pTracker->m_nHandleSize = 16;
  if (picture.GetSafeHwnd()) picture.Invalidate(FALSE);
}

CString TrimStripImagePath() { return snapshot_file(orv::player::snapshot_folder(), "trim.jpeg"); }
