// Snapshot files and the frame road: a decoded frame becomes "ffframe.jpeg"
// (and "ffplay.jpeg" with the edits) in the per-user working folder.
//
// A snapshot is encoded to memory, written to a temporary file beside its name
// and renamed over it, so a reader never meets half a file; nothing is synced
// to disk (a frame's file is replaced within the next frame anyway).
#pragma once

#include <deque>
#include <optional>
#include <string>

#include <opencv2/core.hpp>

#include "player/live_edits.h"

struct AVFrame;
struct SwsContext;

namespace orv::player {

inline constexpr char kFrameSnapshot[] = "ffframe.jpeg";
inline constexpr char kPlaySnapshot[] = "ffplay.jpeg";

// The folder the snapshots live in: the process's own folder <pid> in a
// private per-user folder in memory ($XDG_RUNTIME_DIR/orvandel-preview, else
// /dev/shm/orvandel-preview-<uid>), else in the program's Pictures working
// folder (orvandel-preview there); created when missing, "" when there is
// none. Folders of processes that are gone are removed the first time, the
// own one when the process ends. Read once per playback; the picture
// controls read the same.
std::string snapshot_folder();
// folder + '/' + name.
std::string snapshot_path(const std::string& folder, const char* name);

// Encodes image (any format, brought to 8-bit BGR) as JPEG and replaces
// folder/name atomically. False, leaving the old file, when the folder is
// empty or unwritable, the image empty, or the encoder fails.
bool write_snapshot(const std::string& folder, const char* name, const cv::Mat& image);

// Which snapshots a pass writes besides "ffframe.jpeg" (every pass):
// "ffplay.jpeg" when a crop or effects edit is live or applied, or the Trim
// tab is on.
struct SnapshotFlags {
  bool play = false;
};
SnapshotFlags snapshot_flags(const EditSnapshot& edits);

// One subtitle record as the subtitle thread leaves it; seconds.
struct SubtitleLine {
  double start = 0.0;
  double duration = 0.0;
  std::wstring text;
};
struct SubtitleShown {
  std::wstring text;
  double start = 0.0;
  double end = 0.0;
};
// Takes the due record from lines when t has passed the shown line's end and
// returns the text to burn in at t (strictly inside the shown line), or "".
std::wstring subtitle_step(std::deque<SubtitleLine>& lines, double t, SubtitleShown& shown);

// What one playback keeps between frames.
struct FrameRoadState {
  FrameRoadState() = default;
  FrameRoadState(const FrameRoadState&) = delete;
  FrameRoadState& operator=(const FrameRoadState&) = delete;
  ~FrameRoadState();

  std::string folder;  // snapshot_folder() at the start of the playback
  SwsContext* scaler = nullptr;
  // Quarter turns clockwise that stand the stream's pictures upright, as the
  // engine turns them (upright_quarter_turns): the panes show the output.
  int upright_turns = 0;
};

struct FrameRoadResult {
  bool converted = false;    // the frame was usable (non-empty, convertible)
  bool wrote_frame = false;  // "ffframe.jpeg" replaced
  bool wrote_play = false;   // "ffplay.jpeg" replaced
  std::optional<EditRect> wanted_tracker;
};

// The video thread's pass for one decoded frame: one colour conversion at the
// source size, the preview sizes, the applied pipeline (Editor views), the
// live stages, the subtitle line, the snapshots. Throws nothing; a frame that
// cannot be used writes nothing. frames_out (optional) receives the images
// in the filters' colours (the snapshots hold them as a player shows them).
FrameRoadResult player_frame_road(const AVFrame* frame, const EditSnapshot& edits, FrameRoadState& state,
                                  const std::wstring& subtitle_text = {}, PreviewFrames* frames_out = nullptr);

// The source frame as 8-bit BGR at its own size (empty when it cannot be
// converted), read with the matrix the conversion's filters use.
cv::Mat frame_to_bgr(const AVFrame* frame, SwsContext** scaler);

// Colour matrices (AVColorSpace values). The conversion's filters read a
// frame with its own tag, else BT.601; the planes keep that matrix unless a
// colour mixer (Gray, Sepia, BGR) took the picture through RGB, which is
// written back as BT.601 and tagged so. Otherwise the output carries no
// colour tag, and a player reads an untagged picture taller than 576 lines as
// BT.709 (the source's height stands for the output's). So the output looks,
// in a player, as the filters' colours written with one matrix and read with
// the other.
// Width over height of the picture the conversion makes: the source's, or
// its crop's, sides swapped by a quarter turn; 0 when the size is unknown.
double picture_aspect(cv::Size source, const AppliedEdits& a);

// The picture turned clockwise by `turns` quarters, as the engine's
// transpose and flips stand it upright (upright_quarter_turns).
cv::Mat upright(const cv::Mat& image, int turns);

// Where a picture of `aspect` sits in an `area` (a snapshot or a pane's
// client) that a pane of `pane_aspect` (width over height; 0: the area's
// own) shows: at its own shape between bars, or the whole area when the
// shapes are within kFillTolerance of each other.
inline constexpr double kFillTolerance = 1.08;
struct LetterboxSpan {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
LetterboxSpan letterbox_span(cv::Size area, double aspect, double pane_aspect);

int filter_colour_matrix(const AVFrame* frame);
int written_colour_matrix(const AVFrame* frame, const EditSnapshot& edits);
// `upright_turns`: the engine's turn of the frame, which makes the output's
// height the frame's width.
int viewer_colour_matrix(const AVFrame* frame, const EditSnapshot& edits, int upright_turns = 0);
// 8-bit BGR as the filters left it becomes BGR as the player shows it.
void as_viewer_shows(cv::Mat& bgr, int filter_matrix, int viewer_matrix);

}  // namespace orv::player
