#include "player/preview_road.h"

#include <memory>

#include "player/live_edits.h"
#include "player/player_state.h"
#include "player/snapshot.h"

namespace orv::player {
namespace {

// One state per video thread: each playback runs a video thread of its own,
// so the scaler and the folder never cross from one player to the next.
FrameRoadState& road_state()
{
    thread_local FrameRoadState state;
    if (state.folder.empty())
        state.folder = snapshot_folder();
    return state;
}

void on_decoded_frame(VideoState*, AVFrame* frame, double, int64_t)
{
    if (!frame)
        return;
    const std::shared_ptr<const EditSnapshot> edits = current_edit_snapshot();
    if (!edits)
        return;
    player_frame_road(frame, *edits, road_state());
}

}  // namespace

void install_preview_road()
{
    player_frame_hook_fn = on_decoded_frame;
}

}  // namespace orv::player
