/*
 * Decides when a picture is due, late or reportable, formats the position and status texts, and
 * computes the overlay marks of the edit views. The functions keep no state: the caller holds the
 * frame timer and last tick and passes them in. For pacing, the due test takes the old timer, and
 * the late test takes the timer already advanced. Mark builders only return line lists, which
 * draw_marks then paints on a device context.
 */
#include "player/refresh.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/gdi/gdi.h"

namespace orv::player {

// A gap outside 0 to 10 seconds, as after a seek, or a NaN time keeps the previous duration. For
// example, 12.04 after 12.00 gives 0.04, but 95 after 12 keeps the old value.
double picture_duration(double pts, double last_pts, double last_duration) {
  const double d = pts - last_pts;
  return (d > 0.0 && d < 10.0) ? d : last_duration;
}

// Written as a negated "less than" so that a NaN timer counts as due instead of blocking the
// picture for good.
bool picture_due(double time, double frame_timer, double delay) { return !(time < frame_timer + delay); }

// Moves on by whole delays, at least one, so a stall is not followed by a burst of catching up:
// timer 10.0, delay 0.04 and time 10.13 give three delays, 10.12. A zero or NaN delay returns
// early and never reaches the division.
double advance_frame_timer(double frame_timer, double delay, double time) {
  if (!(delay > 0.0)) return frame_timer;
  return frame_timer + delay * std::max(1.0, std::floor((time - frame_timer) / delay));
}

// A positive framedrop drops regardless of audio, 0 never drops, and a negative one drops only
// with audio open. Two queued pictures are required so that one remains to show after the drop.
bool drop_late_picture(int queued, int framedrop, bool audio_open, double time, double frame_timer,
                       double next_duration) {
  const bool dropping = framedrop > 0 || (framedrop != 0 && audio_open);
  return queued >= 2 && dropping && time > frame_timer + next_duration;
}

// An out-of-range view returns before valid is set. In the two-control views, the second control
// repeats ffframe.jpeg until the edit is live or applied, then switches to ffplay.jpeg.
ViewDisplay view_display(int view, bool crop_live, bool crop_applied, bool effects_live, bool effects_applied) {
  ViewDisplay d;
  if (view < 0 || view >= kViewCount) return d;
  d.valid = true;
  switch (view) {
    case 1:
      d.first = "ffplay.jpeg";
      break;
    case 2:
      d.two_controls = true;
      d.first = "ffframe.jpeg";
      d.second = (crop_live || crop_applied) ? "ffplay.jpeg" : "ffframe.jpeg";
      break;
    case 3:
      d.two_controls = true;
      d.first = "ffframe.jpeg";
      d.second = (effects_live || effects_applied) ? "ffplay.jpeg" : "ffframe.jpeg";
      break;
    default:
      d.first = "ffframe.jpeg";
  }
  return d;
}

int position_seconds(double clock) {
  // The negated test also catches NaN; the upper bound is the largest int, beyond which the cast
  // would be undefined.
  if (!(clock >= 0.0) || clock > 2147483647.0) return 0;
  return static_cast<int>(clock);
}

// 3725.9 gives 01:02:05. Hours are not wrapped and may take more than two digits; even the largest
// int fits the buffer.
std::string position_text(double clock) {
  const int s = position_seconds(clock);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
  return text;
}

// Times are in microseconds, so ticks are at least 30 ms apart; a last tick of 0 means none yet
// and is due at once.
bool status_tick_due(int64_t now_us, int64_t last_tick_us) {
  return last_tick_us == 0 || now_us - last_tick_us >= 30000;
}

bool position_reportable(bool has_format, int64_t duration_us, double clock) {
  if (!has_format) return false;
  if (duration_us / 1000000 < 0) return false;
  return clock >= 0.0 && clock <= 2147483647.0;  // false for NaN
}

std::string status_line(double master, double av_diff, int drops, int64_t aq_bytes, int64_t vq_bytes, int64_t sq_bytes,
                        int64_t faulty_dts, int64_t faulty_pts) {
  char line[160];
  // The carriage return lets the next status overwrite this one on a console. Audio and video
  // queue sizes are cut to whole KB, while the subtitle queue stays in bytes.
  std::snprintf(line, sizeof line, "%7.2f A-V:%7.3f fd=%4d aq=%5dKB vq=%5dKB sq=%5dB f=%" PRId64 "/%" PRId64 "   \r",
                master, av_diff, drops, static_cast<int>(aq_bytes / 1024), static_cast<int>(vq_bytes / 1024),
                static_cast<int>(sq_bytes), faulty_dts, faulty_pts);
  return line;
}

// The text goes through "%s" so that a percent sign in it is not read as a format.
void log_status_line(const std::string& line) { av_log(nullptr, AV_LOG_VERBOSE, "%s", line.c_str()); }

namespace {

void add_cross(std::vector<MarkLine>& out, int cx, int cy) {
  out.push_back({cx, cy - 10, cx, cy + 10, 2});
  out.push_back({cx - 10, cy, cx + 10, cy, 2});
}

// Two 20-pixel strokes per corner, each running inwards; the fifth value is the pen width.
void add_brackets(std::vector<MarkLine>& out, int l, int t, int r, int b) {
  out.push_back({l, t, l, t + 20, 4});
  out.push_back({l, t, l + 20, t, 4});
  out.push_back({l, b, l + 20, b, 4});
  out.push_back({l, b, l, b - 20, 4});
  out.push_back({r, t, r - 20, t, 4});
  out.push_back({r, t, r, t + 20, 4});
  out.push_back({r, b, r - 20, b, 4});
  out.push_back({r, b, r, b - 20, 4});
}

}  // namespace

// Reads the rectangle as left, top, right and bottom edges. The list holds four ticks at the side
// midpoints, then eight bracket strokes, then the two cross lines.
std::vector<MarkLine> crop_marks(const EditRect& r) {
  const int l = r.a, t = r.b, rt = r.c, b = r.d;
  const int cx = l + (rt - l) / 2, cy = t + (b - t) / 2;
  std::vector<MarkLine> out{{l, cy - 10, l, cy + 10, 4},
                            {rt, cy - 10, rt, cy + 10, 4},
                            {cx - 10, t, cx + 10, t, 4},
                            {cx - 10, b, cx + 10, b, 4}};
  add_brackets(out, l, t, rt, b);
  add_cross(out, cx, cy);
  return out;
}

std::vector<MarkLine> bracket_marks(const EditRect& r) {
  std::vector<MarkLine> out;
  add_brackets(out, r.a, r.b, r.c, r.d);
  add_cross(out, r.a + (r.c - r.a) / 2, r.b + (r.d - r.b) / 2);
  return out;
}

// A pair of upright bars inside each side edge. With b = 0 and d = 100 they run from y 16 to 80.
std::vector<MarkLine> trim_marks(const EditRect& r) {
  const int y1 = r.b + 16, y2 = r.b + r.d - 20;
  return {{r.a, y1, r.a, y2, 3}, {r.a + 4, y1, r.a + 4, y2, 3}, {r.c - 5, y1, r.c - 5, y2, 3}, {r.c - 1, y1, r.c - 1, y2, 3}};
}

EditRect watermark_text_box(const EditRect& r, std::wstring_view font_size) {
  int d = 0;
  if (font_size == L"18") d = 2;
  else if (font_size == L"20") d = 4;
  else if (font_size == L"22") d = 6;
  else if (font_size == L"24") d = 8;
  else if (font_size == L"26") d = 9;
  // Turns edges into origin and size, the form box_lines expects. The box moves up whole, so its
  // height is kept: {10, 50, 110, 80} at size 24 gives {10, 42, 102, 30}. Sizes not listed get no
  // shift.
  return {r.a, r.b - d, r.c - r.a + 2, r.d - r.b};
}

void draw_marks(HDC dc, const std::vector<MarkLine>& lines, COLORREF colour) {
  if (!dc) return;
  for (const MarkLine& line : lines) {
    HPEN pen = CreatePen(PS_SOLID, line.width, colour);
    if (!pen) continue;
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, line.x1, line.y1, nullptr);
    LineTo(dc, line.x2, line.y2);
    // The old pen goes back first, since GDI does not delete an object still selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

// Here c and d are width and height, not edges: {10, 42, 102, 30} spans x 10 to 112 and y 42 to
// 72. The sides form a closed loop, so each one starts on the end pixel that LineTo leaves
// undrawn.
std::vector<MarkLine> box_lines(const EditRect& b, int width) {
  const int l = b.a, t = b.b, r = b.a + b.c, bt = b.b + b.d;
  return {{l, t, r, t, width}, {r, t, r, bt, width}, {r, bt, l, bt, width}, {l, bt, l, t, width}};
}

}  // namespace orv::player
