// Joins the player's video thread to the frame road: once installed, every
// decoded frame becomes the preview snapshots with the file's edits and the
// subtitle line due at its time.
#pragma once

#include <cstdint>
#include <string>

struct AVFrame;
struct VideoState;

namespace orv::player {

struct SubtitleShown;

// Sets the player's frame hook to the frame road; idempotent.
void install_preview_road();

// The hook itself: one decoded frame (pts in seconds) through the road with
// the last published edits. A caller wrapping the hook forwards to it.
void preview_road_frame(VideoState* is, AVFrame* frame, double pts, int64_t pos);
// The redraw hook: the last frame of this player through the road again
// with the edits published since; false when there is none.
bool preview_road_redraw(VideoState* is);

// The subtitle text to burn in at t: takes the due line from the subtitle
// thread's list once the shown one has ended ("" outside a line).
std::wstring preview_subtitle_at(double t, SubtitleShown& shown);

}  // namespace orv::player
