#include "player/preview_road.h"

#include <deque>
#include <memory>

#include "player/live_edits.h"
#include "player/player_state.h"
#include "player/player_subtitle.h"
#include "player/snapshot.h"

namespace orv::player {
namespace {

// One state per video thread: each playback runs a video thread of its own,
// so the scaler, the folder and the shown subtitle never cross from one
// player to the next.
struct RoadThreadState {
  FrameRoadState road;
  SubtitleShown subtitle;
};

RoadThreadState& road_state()
{
    thread_local RoadThreadState state;
    if (state.road.folder.empty())
        state.road.folder = snapshot_folder();
    return state;
}

}  // namespace

std::wstring preview_subtitle_at(double t, SubtitleShown& shown)
{
    std::deque<SubtitleLine> due;
    subtitleStr line;
    if (t > shown.end && subtitle_lines_take_due(t, &line))
        due.push_back({line.start, line.duration, line.text});
    if (due.empty())
        return (shown.start < t && t < shown.end) ? shown.text : std::wstring();
    return subtitle_step(due, t, shown);
}

void preview_road_frame(VideoState*, AVFrame* frame, double pts, int64_t)
{
    if (!frame)
        return;
    const std::shared_ptr<const EditSnapshot> edits = current_edit_snapshot();
    if (!edits)
        return;
    RoadThreadState& state = road_state();
    player_frame_road(frame, *edits, state.road, preview_subtitle_at(pts, state.subtitle));
}

void install_preview_road()
{
    player_frame_hook_fn = preview_road_frame;
}

}  // namespace orv::player
