/*
 * Keeps one set of window handles per view in a table behind a mutex, and uses them to send
 * position notices and to draw marks. Lookups hand out copies, so the lock is not held while a
 * message is sent or a window is drawn on. A view number out of range is ignored on writing and
 * reads as null handles, for which the notice functions return false.
 */
#include "player/view_notify.h"

#include <array>
#include <mutex>

#include "platform/core/message.h"
#include "platform/user/paint.h"

namespace orv::player {

namespace {

std::mutex g_views_mutex;
std::array<ViewHandles, kViewCount> g_views;

}  // namespace

void set_view_handles(int view, ViewHandles handles) {
  if (view < 0 || view >= kViewCount) return;
  std::lock_guard lock(g_views_mutex);
  g_views[static_cast<size_t>(view)] = handles;
}

void clear_view_handles(int view) { set_view_handles(view, {}); }

ViewHandles view_handles(int view) {
  if (view < 0 || view >= kViewCount) return {};
  std::lock_guard lock(g_views_mutex);
  return g_views[static_cast<size_t>(view)];
}

bool notify_view_position(const ViewHandles& view, int seconds, int* last_reported) {
  const bool changed = !last_reported || *last_reported != seconds;
  // Stored before the window checks, so a second that comes while the view has no live window
  // counts as reported and is not sent later.
  if (last_reported) *last_reported = seconds;
  if (!changed) return false;
  if (!view.window || !view.control || !IsWindow(view.control) || !IsWindow(view.window)) return false;
  SendMessage(view.window, WM_PLAYER_NOTIFY, 0, 0);
  return true;
}

bool notify_current_view(int view, int seconds, int* last_reported) {
  return notify_view_position(view_handles(view), seconds, last_reported);
}

bool draw_marks_on_window(HWND control, const std::vector<MarkLine>& lines, COLORREF colour) {
  if (!control || !IsWindow(control)) return false;
  HDC dc = GetDC(control);
  if (!dc) return false;
  draw_marks(dc, lines, colour);
  ReleaseDC(control, dc);
  return true;
}

}  // namespace orv::player
