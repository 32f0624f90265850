// Position notices to the current view, by window handle.
//
// The GUI registers each view's window and picture control as handles and
// clears them before it destroys the window; the refresh handler checks both
// handles at every use, so nothing reaches a destroyed view. The notice is a
// send: the GUI must never wait for the preview thread with a plain wait
// (MsgWaitForMultipleObjects serves sent messages while it waits).
#pragma once

#include <vector>

#include "platform/core/win_types.h"
#include "player/refresh.h"

namespace orv::player {

inline constexpr UINT WM_PLAYER_NOTIFY = WM_USER + 105;  // 0x469

struct ViewHandles {
  HWND window = nullptr;   // the view's dialog
  HWND control = nullptr;  // its (first) picture control
  HWND second = nullptr;   // views 2 and 3: the "Output" control; view 1: the film strip
};

// GUI thread: registers or clears (nulls) a view's handles.
void set_view_handles(int view, ViewHandles handles);
void clear_view_handles(int view);
ViewHandles view_handles(int view);

// Sends WM_PLAYER_NOTIFY (0, 0) to the view when `seconds` differs from
// *last_reported and both handles are live windows; *last_reported becomes
// `seconds` either way. True when a notice was sent.
bool notify_view_position(const ViewHandles& view, int seconds, int* last_reported);
// The same for a registered view.
bool notify_current_view(int view, int seconds, int* last_reported);

// Draws the marks on the control's window through a DC taken and released in
// this call (no DC is kept between ticks). False when the handle is stale.
bool draw_marks_on_window(HWND control, const std::vector<MarkLine>& lines, COLORREF colour);

}  // namespace orv::player
