// Arithmetic of the picture refresh: pacing, the per-view display table,
// the position text and the guide marks' geometry. Pure functions; the
// player's refresh handler feeds them its clocks and the copied rectangles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/win_types.h"
#include "player/effects.h"

namespace orv::player {

// --- Pacing -----------------------------------------------------------------
// The picture's duration when pts - last_pts lies strictly within (0, 10) s,
// else the previous one.
double picture_duration(double pts, double last_pts, double last_duration);
// Not yet due: time < frame_timer + delay.
bool picture_due(double time, double frame_timer, double delay);
// frame_timer += delay * max(1, floor((time - frame_timer) / delay)) when delay > 0.
double advance_frame_timer(double frame_timer, double delay, double time);
// A late picture is dropped when at least two are queued, dropping is on
// (framedrop > 0, or not 0 with audio open) and time > frame_timer + next_duration.
bool drop_late_picture(int queued, int framedrop, bool audio_open, double time, double frame_timer,
                       double next_duration);

// --- Display table ----------------------------------------------------------
inline constexpr int kViewCount = 9;
inline constexpr int kGifMakerView = 8;
struct ViewDisplay {
  bool valid = false;
  bool two_controls = false;       // views 2 and 3: "Original" and "Output"
  const char* first = "";          // file for the (first) control
  const char* second = "";         // file for the "Output" control
};
ViewDisplay view_display(int view, bool crop_live, bool crop_applied, bool effects_live, bool effects_applied);

// --- Position ---------------------------------------------------------------
// Whole seconds of the clock, truncated toward zero.
int position_seconds(double clock);
// "%02d:%02d:%02d" of the truncated clock.
std::string position_text(double clock);

// Ticks at most every 30 ms: due when none happened yet (last 0) or 30000 us passed.
bool status_tick_due(int64_t now_us, int64_t last_tick_us);
// A tick reports only with a format context, a duration and a clock not below zero
// (NaN, an unset clock, reports nothing).
bool position_reportable(bool has_format, int64_t duration_us, double clock);
// The status line, for the media libraries' log at verbose level.
std::string status_line(double master, double av_diff, int drops, int64_t aq_bytes, int64_t vq_bytes, int64_t sq_bytes,
                        int64_t faulty_dts, int64_t faulty_pts);
void log_status_line(const std::string& line);

// --- Guide marks -------------------------------------------------------------
struct MarkLine {
  int x1, y1, x2, y2;
  int width;
  bool operator==(const MarkLine&) const = default;
};
// Pen colours (COLORREF order: red, green, blue).
inline constexpr COLORREF kTrimMarkColour = 0x00E57E00;       // RGB(0, 126, 229)
inline constexpr COLORREF kSelectionMarkColour = 0x0010C903;  // RGB(3, 201, 16)
inline constexpr COLORREF kTextBoxColour = 0x00FF0000;        // RGB(0, 0, 255)

// Rectangles are left, top, right, bottom of the tracker in control pixels.
std::vector<MarkLine> crop_marks(const EditRect& ltrb);       // edge ticks, brackets (4) and cross (2)
std::vector<MarkLine> bracket_marks(const EditRect& ltrb);    // brackets (4) and cross (2)
std::vector<MarkLine> trim_marks(const EditRect& ltrb);       // four vertical lines (3)
// The text box: left L, top T - d, width R - L + 2, height B - T (as x, y, w, h).
EditRect watermark_text_box(const EditRect& ltrb, std::wstring_view font_size);

// The four sides of a box x, y, w, h (the text box is drawn with width 2).
std::vector<MarkLine> box_lines(const EditRect& xywh, int width);

// Draws the lines with pens made and released in this call.
void draw_marks(HDC dc, const std::vector<MarkLine>& lines, COLORREF colour);

}  // namespace orv::player
