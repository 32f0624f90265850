// Where decoded frames join the frame road (snapshots, edits) and where the
// view refresh follows each display tick: calls through pointers that the
// snapshot and view code installs; nothing happens while they are unset.
#include "player/player_state.h"

std::atomic<PlayerFrameHookFn> player_frame_hook_fn{nullptr};
std::atomic<PlayerRefreshHookFn> player_refresh_hook_fn{nullptr};
std::atomic<PlayerRedrawHookFn> player_redraw_hook_fn{nullptr};

void player_frame_hook(VideoState* is, AVFrame* frame, double pts, int64_t pos)
{
    if (PlayerFrameHookFn fn = player_frame_hook_fn.load())
        fn(is, frame, pts, pos);
}

void player_refresh_hook(VideoState* is, bool shown)
{
    if (PlayerRefreshHookFn fn = player_refresh_hook_fn.load())
        fn(is, shown);
}

bool player_redraw_hook(VideoState* is)
{
    PlayerRedrawHookFn fn = player_redraw_hook_fn.load();
    return fn && fn(is);
}
