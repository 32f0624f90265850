#include "player/preview_road.h"

#include <deque>
#include <memory>
#include <mutex>

#include "player/live_edits.h"
#include "player/player_state.h"
#include "player/player_subtitle.h"
#include "player/snapshot.h"
#include "player/upright.h"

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

// The last frame that went through the road, with its subtitle line: what
// the pictures show, drawn again when an edit is made while paused.
struct LastFrame {
    std::mutex mutex;
    uint64_t generation = 0;
    AVFrame* frame = nullptr;
    std::wstring subtitle;
    ~LastFrame() { av_frame_free(&frame); }
};

LastFrame& last_frame()
{
    static LastFrame last;
    return last;
}

void keep_last_frame(const VideoState* is, const AVFrame* frame, const std::wstring& subtitle)
{
    LastFrame& last = last_frame();
    std::lock_guard lock(last.mutex);
    if (!last.frame)
        last.frame = av_frame_alloc();
    if (!last.frame)
        return;
    av_frame_unref(last.frame);
    if (av_frame_ref(last.frame, frame) < 0)
        return;
    last.generation = is ? is->generation : 0;
    last.subtitle = subtitle;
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

void preview_road_frame(VideoState* is, AVFrame* frame, double pts, int64_t)
{
    if (!frame)
        return;
    const std::shared_ptr<const EditSnapshot> edits = current_edit_snapshot();
    if (!edits)
        return;
    RoadThreadState& state = road_state();
    state.road.upright_turns = upright_quarter_turns(is ? is->video_stream : nullptr);
    const std::wstring subtitle = preview_subtitle_at(pts, state.subtitle);
    if (player_frame_road(frame, *edits, state.road, subtitle).converted)
        keep_last_frame(is, frame, subtitle);
}

bool preview_road_redraw(VideoState* is)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return false;
    std::wstring subtitle;
    {
        LastFrame& last = last_frame();
        std::lock_guard lock(last.mutex);
        // Only this player's own picture.
        const bool ours = last.frame && last.frame->buf[0] && (!is || last.generation == is->generation);
        if (!ours || av_frame_ref(frame, last.frame) < 0) {
            av_frame_free(&frame);
            return false;
        }
        subtitle = last.subtitle;
    }
    bool drawn = false;
    if (const std::shared_ptr<const EditSnapshot> edits = current_edit_snapshot()) {
        FrameRoadState& road = road_state().road;
        road.upright_turns = upright_quarter_turns(is ? is->video_stream : nullptr);
        drawn = player_frame_road(frame, *edits, road, subtitle).converted;
    }
    av_frame_free(&frame);
    return drawn;
}

void install_preview_road()
{
    player_frame_hook_fn = preview_road_frame;
    player_redraw_hook_fn = preview_road_redraw;
}

}  // namespace orv::player
