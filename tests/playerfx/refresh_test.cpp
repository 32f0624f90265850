// Refresh arithmetic, guide marks (geometry and pixels) and the position
// notice to a view's window across threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "platform/core/message.h"
#include "platform/core/thread.h"
#include "platform/gdi/gdi.h"
#include "player/view_notify.h"
#include "tests/playerfx/gui_thread.h"

using namespace orv::player;

// Checks the calculations behind the player's refresh and the notices they lead to. Tables of
// fixed inputs cover the position text, frame pacing, late picture drops and the files each view
// shows. Guide marks are checked first as lists of lines and then as pixels after drawing those
// lists into a memory bitmap. The notice test uses live windows on another thread and carries the
// last reported second from call to call, so the order of its steps matters.
TEST(PositionText, Table) {
  // Fractions are cut off, not rounded: 3725.9 gives 3725, which is 1 h, 2 min and 5 s. Hours do
  // not wrap at 24, so 360000 s reads as 100 hours.
  struct Case { double clock; const char* text; int seconds; } cases[] = {
      {3725.9, "01:02:05", 3725}, {59.99, "00:00:59", 59}, {0.0, "00:00:00", 0}, {360000.0, "100:00:00", 360000}};
  for (const auto& c : cases) {
    EXPECT_EQ(position_text(c.clock), c.text);
    EXPECT_EQ(position_seconds(c.clock), c.seconds);
  }
  EXPECT_FALSE(position_reportable(true, -1000000, 5.0)) << "no duration";
  // NaN compares false with every number, so a test for a negative clock alone would let it
  // through.
  EXPECT_FALSE(position_reportable(true, 10000000, std::nan(""))) << "clock unset";
  EXPECT_FALSE(position_reportable(true, 10000000, -1.0));
  EXPECT_FALSE(position_reportable(false, 10000000, 1.0));
  EXPECT_TRUE(position_reportable(true, 10000000, 1.0));
  // A previous time of 0 makes the tick due at once, although only 5 units have passed. Otherwise
  // the gap must reach 30000: 29999 is too early and 30000 itself is enough.
  EXPECT_TRUE(status_tick_due(5, 0));
  EXPECT_FALSE(status_tick_due(1029999, 1000000));
  EXPECT_TRUE(status_tick_due(1030000, 1000000));
}

TEST(Pacing, Table) {
  // The gap between the two timestamps wins over the last duration of 0.5. The next two lines fall
  // back to the last duration, for a gap of 11 s and for a gap of zero.
  EXPECT_NEAR(picture_duration(1.04, 1.0, 0.5), 0.04, 1e-12);
  EXPECT_DOUBLE_EQ(picture_duration(12.0, 1.0, 0.04), 0.04) << "10 s or more keeps the last duration";
  EXPECT_DOUBLE_EQ(picture_duration(1.0, 1.0, 0.04), 0.04);
  // The picture falls due at 0.99 + 0.04 = 1.03, with that moment included.
  EXPECT_FALSE(picture_due(1.0, 0.99, 0.04));
  EXPECT_TRUE(picture_due(1.03, 0.99, 0.04));
  EXPECT_DOUBLE_EQ(advance_frame_timer(1.0, 0.04, 1.01), 1.04) << "at least one step";
  // The clock is 0.21 ahead, which holds five whole steps of 0.04, so the timer moves to 1.2 and
  // not to the clock itself. With a zero duration, as in the next line, the timer stays where it
  // is.
  EXPECT_NEAR(advance_frame_timer(1.0, 0.04, 1.21), 1.2, 1e-9) << "catch-up in whole steps";
  EXPECT_DOUBLE_EQ(advance_frame_timer(1.0, 0.0, 5.0), 1.0);
  // A drop needs at least two queued pictures and a time later than 1.0 + 0.04. A framedrop of 1
  // allows it with or without audio, -1 only with audio, and 0 forbids it. The last row is kept
  // because 1.01 is still within the picture's duration.
  struct Drop { int queued, framedrop; bool audio; double time; bool drop; } drops[] = {
      {2, -1, true, 2.0, true}, {2, -1, false, 2.0, false}, {1, 1, true, 2.0, false}, {3, 1, false, 2.0, true},
      {2, 0, true, 2.0, false}, {2, 1, true, 1.01, false}};
  for (const auto& d : drops)
    EXPECT_EQ(drop_late_picture(d.queued, d.framedrop, d.audio, d.time, 1.0, 0.04), d.drop) << d.queued << d.framedrop;
}

TEST(DisplayTable, FilesPerView) {
  // Views 2 and 3 fill two panes, and the second changes to the edited snapshot for a live crop in
  // view 2 or applied effects in view 3. View 4 has both flags set and still shows the plain
  // frame. The valid range ends at 8, as the checks after the loop show.
  struct Case { int view; bool crop_live, effects_applied; const char* first; const char* second; } cases[] = {
      {0, false, false, "ffframe.jpeg", ""}, {1, false, false, "ffplay.jpeg", ""},
      {2, false, false, "ffframe.jpeg", "ffframe.jpeg"}, {2, true, false, "ffframe.jpeg", "ffplay.jpeg"},
      {3, false, false, "ffframe.jpeg", "ffframe.jpeg"}, {3, false, true, "ffframe.jpeg", "ffplay.jpeg"},
      {4, true, true, "ffframe.jpeg", ""}, {8, false, false, "ffframe.jpeg", ""}};
  for (const auto& c : cases) {
    const ViewDisplay d = view_display(c.view, c.crop_live, false, false, c.effects_applied);
    EXPECT_TRUE(d.valid);
    EXPECT_STREQ(d.first, c.first) << c.view;
    EXPECT_STREQ(d.second, c.second) << c.view;
  }
  EXPECT_FALSE(view_display(9, false, false, false, false).valid);
  EXPECT_FALSE(view_display(-1, false, false, false, false).valid);
}

TEST(GuideMarks, Geometry) {
  const auto crop = crop_marks({10, 10, 110, 70});
  ASSERT_GE(crop.size(), 4u);
  // The first four marks are ticks in the order left, right, top, bottom. Each reaches 10 either
  // side of the centre (60, 40), so the upright ones run from y 30 to 50 and the level ones from x
  // 50 to 70.
  EXPECT_EQ(crop[0], (MarkLine{10, 30, 10, 50, 4}));
  EXPECT_EQ(crop[1], (MarkLine{110, 30, 110, 50, 4}));
  EXPECT_EQ(crop[2], (MarkLine{50, 10, 70, 10, 4}));
  EXPECT_EQ(crop[3], (MarkLine{50, 70, 70, 70, 4}));
  EXPECT_EQ(crop.back(), (MarkLine{50, 40, 70, 40, 2})) << "centre cross at (60, 40)";
  // Each end gets a pair of upright lines: at the left edge and 4 to its right, then at 5 and 1
  // before the right edge.
  EXPECT_EQ(trim_marks({100, 0, 180, 50}),
            (std::vector<MarkLine>{{100, 16, 100, 30, 3}, {104, 16, 104, 30, 3}, {175, 16, 175, 30, 3},
                                   {179, 16, 179, 30, 3}}));
  // The input holds edges, the result a position and size. The width is 120 - 20 + 2 = 102 and the
  // height 50 - 30 = 20. Size 26 lifts the top from 30 to 21, while size 12 leaves it alone.
  EXPECT_EQ(watermark_text_box({20, 30, 120, 50}, L"26"), (EditRect{20, 21, 102, 20}));
  EXPECT_EQ(watermark_text_box({20, 30, 120, 50}, L"12"), (EditRect{20, 30, 102, 20}));
  EXPECT_EQ(bracket_marks({0, 0, 100, 60}).size(), 10u);
}

TEST(GuideMarks, PixelsAtTheTablesPositions) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(200, 120, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  draw_marks(dc, crop_marks({10, 10, 110, 70}), kSelectionMarkColour);
  EXPECT_EQ(GetPixel(dc, 10, 40), kSelectionMarkColour) << "left edge tick";
  EXPECT_EQ(GetPixel(dc, 60, 10), kSelectionMarkColour) << "top edge tick";
  EXPECT_EQ(GetPixel(dc, 60, 40), kSelectionMarkColour) << "centre cross";
  EXPECT_EQ(GetPixel(dc, 40, 10), RGB(0, 0, 0)) << "between bracket and tick";
  EXPECT_EQ(GetPixel(dc, 40, 40), RGB(0, 0, 0));
  // Drawn on the same bitmap as the crop marks, so the points expected to be black must miss both
  // sets.
  draw_marks(dc, trim_marks({100, 0, 180, 50}), kTrimMarkColour);
  EXPECT_EQ(GetPixel(dc, 104, 20), kTrimMarkColour);
  EXPECT_EQ(GetPixel(dc, 175, 20), kTrimMarkColour);
  EXPECT_EQ(GetPixel(dc, 140, 20), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 104, 40), RGB(0, 0, 0)) << "lines end at y 30";
  // The watermark text box for size "26": 9 px above the tracker, 2 px wider.
  draw_marks(dc, box_lines(watermark_text_box({20, 80, 60, 100}, L"26"), 2), kTextBoxColour);
  EXPECT_EQ(GetPixel(dc, 40, 71), kTextBoxColour) << "top side";
  EXPECT_EQ(GetPixel(dc, 62, 80), kTextBoxColour) << "right side at L + (R - L + 2)";
  // This is the tracker's own top edge, which stays blank because the box starts at y 71.
  EXPECT_EQ(GetPixel(dc, 40, 80), RGB(0, 0, 0)) << "inside";
  // GDI does not delete a bitmap that is still selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
}

TEST(ViewNotices, OncePerSecondAndNoneAfterDestroy) {
  GuiThread gui;
  set_view_handles(3, {gui.window, gui.control});
  // Starts below any real second, so that second 0 counts as a change.
  int last = -1;
  // The preview thread's ticks: 0, 0, 0.5 s... then a seek back.
  for (int s : {0, 0, 0, 1, 1, 2, 2, 2}) notify_current_view(3, s, &last);
  // Eight ticks hold three different seconds, hence three notices. The count is read without a
  // wait, so each notice must be handled before the call returns.
  EXPECT_EQ(gui.notices, 3);
  notify_current_view(3, 1, &last);  // seek back: one more
  EXPECT_EQ(gui.notices, 4);
  EXPECT_FALSE(notify_current_view(4, 9, &last)) << "a view with no windows gets nothing";
  // The second is remembered even though no window received it.
  EXPECT_EQ(last, 9);

  // The picture control goes: no notice, though the dialog lives.
  DestroyWindow(gui.control);
  // A new second is used here and again with 11 below, since a repeated one would send nothing
  // even to a live window.
  EXPECT_FALSE(notify_current_view(3, 10, &last));
  EXPECT_EQ(gui.notices, 4);
  EXPECT_FALSE(draw_marks_on_window(gui.control, crop_marks({0, 0, 10, 10}), kSelectionMarkColour));
  // The dialog goes (handles not even cleared yet): nothing is sent.
  DestroyWindow(gui.window);
  EXPECT_FALSE(notify_current_view(3, 11, &last));
  EXPECT_EQ(gui.notices, 4);
  clear_view_handles(3);
  EXPECT_EQ(view_handles(3).window, nullptr);
}

TEST(StatusLine, GoesToTheLibrariesLog) {
  // The first two queue sizes are bytes shown in KB, 4096 / 1024 = 4 and 10240 / 1024 = 10, while
  // the third stays in bytes. The line ends in a carriage return without a newline, so on a
  // terminal the next status overwrites it.
  const std::string line = status_line(12.345, 0.0125, 3, 4096, 10240, 17, 0, 2);
  EXPECT_EQ(line, "  12.35 A-V:  0.013 fd=   3 aq=    4KB vq=   10KB sq=   17B f=0/2   \r");
  EXPECT_NO_FATAL_FAILURE(log_status_line(line));
}
