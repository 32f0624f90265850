// Rectangles, regions, DC state, fills, lines, shapes and clipping, checked
// pixel by pixel.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_surface.h"
#include "tests/platform/gdi_test_util.h"

using namespace orv::gdi::test;
using Art = std::vector<std::string>;

namespace {

// Exercises the GDI calls and compares the results with worked-out values: rectangle and region
// arithmetic through the returned numbers, drawing through pixels read back from a small bitmap.
// Drawing goes through a DC, so selected pen, brush, clip, origin and modes carry over from one
// step to the next, and the order of calls inside a test matters. Pixel checks read the bitmap's
// surface directly and therefore also see what lies outside the clip. The last two tests draw on a
// shared Surface instead, first through one DC placed on part of it and then from two threads at
// once. Pen and Brush free their handle at the end of the scope.
struct Pen {
  explicit Pen(int style, int width, COLORREF c) : h(CreatePen(style, width, c)) {}
  ~Pen() { DeleteObject(h); }
  HPEN h;
};
struct Brush {
  explicit Brush(COLORREF c) : h(CreateSolidBrush(c)) {}
  ~Brush() { DeleteObject(h); }
  HBRUSH h;
};

TEST(GdiRect, HelpersFollowInclusiveExclusiveRules) {
  struct Case {
    RECT a, b;
    BOOL intersects;
    // Expected results of both calls. When there is no overlap the intersection must come back as
    // all zeros, so r is compared in the FALSE cases too.
    RECT inter, uni;
  } cases[] = {
      {{0, 0, 4, 4}, {2, 2, 6, 6}, TRUE, {2, 2, 4, 4}, {0, 0, 6, 6}},
      {{0, 0, 4, 4}, {4, 0, 8, 4}, FALSE, {0, 0, 0, 0}, {0, 0, 8, 4}},  // touching edges do not overlap
      {{0, 0, 4, 4}, {1, 1, 1, 3}, FALSE, {0, 0, 0, 0}, {0, 0, 4, 4}},  // empty b is ignored by the union
  };
  for (const Case& c : cases) {
    RECT r;
    EXPECT_EQ(IntersectRect(&r, &c.a, &c.b), c.intersects);
    EXPECT_TRUE(EqualRect(&r, &c.inter));
    UnionRect(&r, &c.a, &c.b);
    EXPECT_TRUE(EqualRect(&r, &c.uni));
  }
  RECT r{0, 0, 10, 10};
  EXPECT_TRUE(PtInRect(&r, POINT{0, 0}));
  EXPECT_FALSE(PtInRect(&r, POINT{10, 5}));
  EXPECT_FALSE(PtInRect(&r, POINT{5, 10}));
  // A negative amount shrinks and a positive one grows, on both sides of the axis: x goes from
  // 0..10 to 2..8, y from 0..10 to -1..11.
  InflateRect(&r, -2, 1);
  ExpectRect(r, 2, -1, 8, 11);
  OffsetRect(&r, 1, 1);
  ExpectRect(r, 3, 0, 9, 12);
  RECT sub, a{0, 0, 10, 10}, cut{0, 0, 10, 4}, hole{2, 2, 4, 4};
  // The cut spans the full width of a, so what remains is still one rectangle: rows 0 to 3 go and
  // 4 to 10 stay.
  SubtractRect(&sub, &a, &cut);
  ExpectRect(sub, 0, 4, 10, 10);
  SubtractRect(&sub, &a, &hole);  // a hole does not change the rectangle
  ExpectRect(sub, 0, 0, 10, 10);
  RECT inverted{5, 5, 2, 9};
  // Right (2) lies left of left (5), which makes the rectangle empty even though its height of 4
  // is positive.
  EXPECT_TRUE(IsRectEmpty(&inverted));
}

// The sources are the squares [0,4) and [2,6) on both axes, overlapping in [2,4). Each mode is
// checked by its return type and by points that must lie in or out; (5,0), for instance, is in the
// bounding box of the union but in neither square.
TEST(GdiRegion, CombineModes) {
  struct Case {
    int mode, type;
    std::vector<POINT> in, out;
  } cases[] = {
      {RGN_AND, SIMPLEREGION, {{2, 2}, {3, 3}}, {{1, 1}, {4, 4}, {5, 5}}},
      {RGN_OR, COMPLEXREGION, {{0, 0}, {5, 5}, {3, 3}}, {{5, 0}, {0, 5}, {6, 6}}},
      {RGN_XOR, COMPLEXREGION, {{1, 1}, {5, 5}}, {{2, 2}, {3, 3}, {5, 0}}},
      {RGN_DIFF, COMPLEXREGION, {{1, 1}, {1, 3}, {3, 1}}, {{2, 2}, {3, 3}, {5, 5}}},
      {RGN_COPY, SIMPLEREGION, {{0, 0}, {3, 3}}, {{4, 4}, {5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // CombineRgn writes into an existing region, so d has to be created first, here as an empty
    // one.
    HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.type);
    for (POINT p : c.in) EXPECT_TRUE(PtInRegion(d, p.x, p.y)) << p.x << "," << p.y;
    for (POINT p : c.out) EXPECT_FALSE(PtInRegion(d, p.x, p.y)) << p.x << "," << p.y;
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
  }
}

TEST(GdiRegion, QueriesAndEdits) {
  HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6);
  EXPECT_EQ(CombineRgn(a, a, b, RGN_OR), COMPLEXREGION);  // destination may be a source
  RECT box;
  EXPECT_EQ(GetRgnBox(a, &box), COMPLEXREGION);
  ExpectRect(box, 0, 0, 6, 6);
  // With a null buffer the call only reports the bytes needed, since the size depends on how many
  // rectangles the region holds. The second call must then return the same number.
  DWORD need = GetRegionData(a, 0, nullptr);
  std::vector<char> buf(need);
  auto* data = reinterpret_cast<RGNDATA*>(buf.data());
  ASSERT_EQ(GetRegionData(a, need, data), need);
  ASSERT_EQ(data->rdh.nCount, 3u);  // bands: [0,2) [2,4) [4,6)
  const RECT* rects = reinterpret_cast<const RECT*>(data->Buffer);
  // In the middle band the spans 0..4 and 2..6 overlap and are stored as the single span 0..6.
  ExpectRect(rects[1], 0, 2, 6, 4);
  // In rows 0 and 1 the region ends before x = 4, so this probe only touches it. Moving its left
  // edge to 3 makes it share column 3.
  RECT probe{4, 0, 6, 2};
  EXPECT_FALSE(RectInRegion(a, &probe));
  probe = RECT{3, 0, 6, 2};
  EXPECT_TRUE(RectInRegion(a, &probe));
  // Moving b from (2,2)-(6,6) by -2 gives (0,0)-(4,4), the same pixels as the separately created
  // c; EqualRgn compares the area, not the handle.
  EXPECT_EQ(OffsetRgn(b, -2, -2), SIMPLEREGION);
  HRGN c = CreateRectRgn(0, 0, 4, 4);
  EXPECT_TRUE(EqualRgn(b, c));
  SetRectRgn(c, 0, 0, 0, 0);
  EXPECT_EQ(GetRgnBox(c, &box), NULLREGION);
  EXPECT_EQ(CombineRgn(c, a, a, RGN_DIFF), NULLREGION);
  // Overlapping input rectangles collapse to the same pixels as their union.
  RECT parts[] = {{0, 0, 4, 4}, {2, 2, 6, 6}, {1, 1, 3, 3}};
  // The third rectangle lies wholly inside the first and adds nothing, so the result must equal a,
  // the union of the first two.
  HRGN u = orv::gdi::CreateRgnFromRects(parts, 3);
  EXPECT_TRUE(EqualRgn(u, a));
  for (HRGN h : {a, b, c, u}) DeleteObject(h);
  EXPECT_EQ(CombineRgn(a, b, c, RGN_OR), ERROR);  // stale handles
}

// The box is half open: width 9 and height 7 use columns 0..8 and rows 0..6. That is why column x
// mirrors to 8 - x and row y to 6 - y, with (4,3) as the centre.
TEST(GdiRegion, EllipseIsSymmetricAndInsideItsBox) {
  HRGN e = CreateEllipticRgn(0, 0, 9, 7);
  RECT box;
  GetRgnBox(e, &box);
  ExpectRect(box, 0, 0, 9, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) {
      EXPECT_EQ(PtInRegion(e, x, y), PtInRegion(e, 8 - x, y));
      EXPECT_EQ(PtInRegion(e, x, y), PtInRegion(e, x, 6 - y));
    }
  EXPECT_FALSE(PtInRegion(e, 0, 0));
  EXPECT_TRUE(PtInRegion(e, 4, 3));
  DeleteObject(e);
}

TEST(GdiFill, RectFrameInvertAndPatBlt) {
  Canvas c(6, 5);
  RECT r{1, 1, 4, 3};
  FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(BW(c), (Art{"......", ".###..", ".###..", "......", "......"}));
  c.Fill(kWhite);
  r = RECT{0, 0, 6, 5};
  FrameRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(BW(c), (Art{"######", "#....#", "#....#", "#....#", "######"}));
  r = RECT{0, 0, 3, 5};
  // Only columns 0 to 2 flip. There the frame's black turns white and its white inside turns
  // black, so "#.." becomes ".##" while the right half keeps its frame.
  InvertRect(c.dc, &r);
  EXPECT_EQ(BW(c), (Art{"...###", ".##..#", ".##..#", ".##..#", "...###"}));
  // PatBlt takes its pattern from the brush selected in the DC, unlike FillRect, which is handed
  // one.
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  PatBlt(c.dc, 3, 0, 3, 5, PATINVERT);  // black pattern XOR: no change
  PatBlt(c.dc, 0, 0, 6, 1, WHITENESS);
  // Row 4 held "...###" after the earlier inversion, so inverting the whole row gives "###...".
  PatBlt(c.dc, 0, 4, 6, 1, DSTINVERT);
  EXPECT_EQ(BW(c), (Art{"......", ".##..#", ".##..#", ".##..#", "###..."}));
  EXPECT_FALSE(PatBlt(c.dc, 0, 0, 1, 1, SRCCOPY));  // needs a source
}

TEST(GdiFill, BrushKindsAndSystemColours) {
  Canvas c(8, 4, kBlack);
  RECT r{0, 0, 8, 4};
  // A small integer in place of a brush handle means a system colour index plus one; the added one
  // keeps index 0 distinct from a null handle.
  FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1)));
  EXPECT_EQ(c.At(3, 3), GetSysColor(COLOR_WINDOW));
  // The stock DC_BRUSH has no fixed colour of its own and paints with the one set in this DC.
  SetDCBrushColor(c.dc, kRed);
  FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  EXPECT_EQ(c.At(0, 0), kRed);
  // Hatch gaps are left alone in TRANSPARENT mode and painted in OPAQUE mode.
  c.Fill(kWhite);
  HBRUSH hatch = CreateHatchBrush(HS_HORIZONTAL, kBlack);
  // The transparent fill has to come first, on a white canvas: row 0 carries a hatch line and row
  // 1 is a gap that must stay white. The opaque fill afterwards turns that same gap red.
  SetBkMode(c.dc, TRANSPARENT);
  SetBkColor(c.dc, kRed);
  FillRect(c.dc, &r, hatch);
  EXPECT_EQ(c.At(2, 0), kBlack);
  EXPECT_EQ(c.At(2, 1), kWhite);
  SetBkMode(c.dc, OPAQUE);
  FillRect(c.dc, &r, hatch);
  EXPECT_EQ(c.At(2, 1), kRed);
  DeleteObject(hatch);
  // A 2x1 pattern brush tiles from the brush origin.
  Canvas pat(2, 1, kWhite);
  SetPixel(pat.dc, 0, 0, kBlue);
  HBRUSH pb = CreatePatternBrush(pat.bm);
  // With the origin at x = 1, column 1 takes pattern pixel 0 (blue) and column 2 takes pixel 1
  // (white). With the origin at 0 the two would be swapped.
  SetBrushOrgEx(c.dc, 1, 0, nullptr);
  FillRect(c.dc, &r, pb);
  EXPECT_EQ(c.At(1, 2), kBlue);
  EXPECT_EQ(c.At(2, 2), kWhite);
  DeleteObject(pb);
}

TEST(GdiLine, LastPixelIsExcluded) {
  Canvas c(6, 6);
  MoveToEx(c.dc, 1, 1, nullptr);
  // This line paints x = 1 to 4 only. The corner (5,1) comes from the next line, which starts
  // there and paints rows 1 to 3, so joined lines leave no gap while the final end point (5,4)
  // stays white.
  LineTo(c.dc, 5, 1);
  LineTo(c.dc, 5, 4);
  MoveToEx(c.dc, 0, 2, nullptr);
  LineTo(c.dc, 3, 5);
  EXPECT_EQ(BW(c), (Art{"......", ".#####", "#....#", ".#...#", "..#...", "......"}));
  POINT pos;
  // The current position moves to the end point (3,5) although that pixel was not painted, which
  // is what lets consecutive LineTo calls join.
  GetCurrentPositionEx(c.dc, &pos);
  EXPECT_EQ(pos.x, 3);
  EXPECT_EQ(pos.y, 5);
  MoveToEx(c.dc, 0, 5, nullptr);
  LineTo(c.dc, 0, 5);  // zero length: nothing
  EXPECT_EQ(c.At(0, 5), kWhite);
}

// A dotted pen of width 1 repeats three pixels on and three off. Its gaps follow the background
// mode: untouched in row 0, filled with the background colour in row 1.
TEST(GdiLine, StyledPensAndRop2) {
  Canvas c(12, 3);
  Pen dot(PS_DOT, 1, kBlack);
  SelectObject(c.dc, dot.h);
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 0, nullptr);
  LineTo(c.dc, 12, 0);
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, kRed);
  MoveToEx(c.dc, 0, 1, nullptr);
  LineTo(c.dc, 12, 1);
  Art art = c.Art({{kBlack, '#'}, {kWhite, '.'}, {kRed, 'r'}});
  EXPECT_EQ(art[0], "###...###...");
  EXPECT_EQ(art[1], "###rrr###rrr");
  Pen white(PS_SOLID, 1, kWhite);
  SelectObject(c.dc, white.h);
  // White XOR white gives black, so the first line shows as four black pixels. Drawing it again
  // computes white XOR black and restores white.
  SetROP2(c.dc, R2_XORPEN);
  MoveToEx(c.dc, 0, 2, nullptr);
  LineTo(c.dc, 4, 2);
  EXPECT_EQ(BW(c)[2], "####........");
  MoveToEx(c.dc, 0, 2, nullptr);
  LineTo(c.dc, 4, 2);
  EXPECT_EQ(BW(c)[2], "............");
  // A pen should not be deleted while a DC has it selected. The pens are destroyed before the
  // canvas because they were declared after it, so a stock pen goes in first.
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiLine, WidePenIsCentredWithRoundEnds) {
  Canvas c(11, 11);
  Pen wide(PS_SOLID, 3, kBlack);
  SelectObject(c.dc, wide.h);
  MoveToEx(c.dc, 2, 5, nullptr);
  LineTo(c.dc, 8, 5);
  // A width of 3 adds one pixel on each side of the line: rows 4 to 6, and columns 1 to 9 for a
  // line from 2 to 8. Unlike with a thin pen, the end point is covered, and at this width the
  // round ends fill whole columns.
  ExpectRect(c.Ink(kWhite), 1, 4, 10, 7);
  for (int y = 4; y < 7; ++y)
    for (int x = 1; x < 10; ++x) EXPECT_EQ(c.At(x, y), kBlack) << x << "," << y;
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiShape, RectangleOutlineFillAndNullPen) {
  // The grey background lets the picture tell a white fill from pixels that were never painted.
  Canvas c(6, 5, kGray);
  std::map<COLORREF, char> legend{{kBlack, '#'}, {kWhite, 'o'}, {kGray, '.'}};
  Rectangle(c.dc, 1, 1, 5, 4);  // default: black pen, white brush
  EXPECT_EQ(c.Art(legend), (Art{"......", ".####.", ".#oo#.", ".####.", "......"}));
  c.Fill(kGray);
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  Rectangle(c.dc, 1, 1, 5, 4);  // without a pen the fill stops one pixel short
  EXPECT_EQ(c.Art(legend), (Art{"......", ".###..", ".###..", "......", "......"}));
  c.Fill(kGray);
  // PS_INSIDEFRAME keeps the full pen width within the box. Two pixels on each side of a 6 x 5 box
  // leave an interior of 2 x 1, the "oo" in row 2.
  Pen inside(PS_INSIDEFRAME, 2, kBlack);
  SelectObject(c.dc, inside.h);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  Rectangle(c.dc, 0, 0, 6, 5);
  EXPECT_EQ(c.Art(legend), (Art{"######", "######", "##oo##", "######", "######"}));
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
}

TEST(GdiShape, EllipseAndRoundRectStayInTheirBox) {
  Canvas c(12, 10);
  Brush red(kRed);
  SelectObject(c.dc, red.h);
  Ellipse(c.dc, 1, 1, 10, 8);
  ExpectRect(c.Ink(kWhite), 1, 1, 10, 8);
  EXPECT_EQ(c.At(5, 4), kRed);    // interior
  EXPECT_EQ(c.At(1, 4), kBlack);  // leftmost outline pixel
  EXPECT_EQ(c.At(1, 1), kWhite);  // corner outside
  // The box covers columns 1 to 9, so column x mirrors to 10 - x and column 5 is its own mirror.
  for (int y = 1; y < 8; ++y)
    for (int x = 1; x < 10; ++x) EXPECT_EQ(c.At(x, y), c.At(10 - x, y)) << x << "," << y;
  c.Fill(kWhite);
  // The corner ellipse is 6 x 6, so a corner curves over three pixels: (0,0) stays outside while
  // (6,0) is on the straight part of the top edge.
  RoundRect(c.dc, 0, 0, 12, 10, 6, 6);
  ExpectRect(c.Ink(kWhite), 0, 0, 12, 10);
  EXPECT_EQ(c.At(6, 0), kBlack);
  EXPECT_EQ(c.At(0, 0), kWhite);
  EXPECT_EQ(c.At(6, 5), kRed);
}

TEST(GdiShape, PolygonFillsByTopLeftRule) {
  Canvas c(5, 5);
  POINT tri[] = {{0, 0}, {4, 0}, {0, 4}};
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  // The slanted edge runs along x + y = 4, and a pixel is filled only when x + y is below 4. Row 0
  // therefore gets four pixels and row 4 none.
  Polygon(c.dc, tri, 3);
  EXPECT_EQ(BW(c), (Art{"####.", "###..", "##...", "#....", "....."}));
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  Polygon(c.dc, tri, 3);  // the outline closes the path through (4,0) and (0,4)
  EXPECT_EQ(BW(c), (Art{"#####", "####.", "###..", "##...", "#...."}));
  // A self-overlapping star: the centre is a hole with ALTERNATE, filled with WINDING.
  Canvas s(11, 11);
  // The points are listed so that the edges cross, which winds the path around the centre twice.
  // Two is even, hence a hole under ALTERNATE, but not zero, hence filled under WINDING.
  POINT star[] = {{5, 0}, {8, 10}, {0, 3}, {10, 3}, {2, 10}};
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  Polygon(s.dc, star, 5);
  EXPECT_EQ(s.At(5, 5), kWhite);
  SetPolyFillMode(s.dc, WINDING);
  Polygon(s.dc, star, 5);
  EXPECT_EQ(s.At(5, 5), kBlack);
}

TEST(GdiClip, RegionsRectanglesAndBox) {
  Canvas c(6, 6);
  RECT all{0, 0, 6, 6}, box;
  HRGN r = CreateRectRgn(1, 1, 4, 3);
  EXPECT_EQ(SelectClipRgn(c.dc, r), SIMPLEREGION);
  SetRectRgn(r, 0, 0, 6, 6);  // the DC keeps its own copy
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(BW(c), (Art{"......", ".###..", ".###..", "......", "......", "......"}));
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  ExpectRect(box, 1, 1, 4, 3);
  EXPECT_EQ(GetPixel(c.dc, 0, 0), CLR_INVALID);  // outside the clip
  // The clip must be removed before the next Fill, because Fill paints through this DC and would
  // otherwise whiten only the old clip area.
  EXPECT_EQ(SelectClipRgn(c.dc, nullptr), SIMPLEREGION);
  c.Fill(kWhite);
  EXPECT_EQ(ExcludeClipRect(c.dc, 1, 1, 5, 5), COMPLEXREGION);
  // Excluding the middle left a one-pixel frame. Keeping rows 0 to 2 of it leaves the top row and
  // two side pieces, which is still more than one rectangle.
  EXPECT_EQ(IntersectClipRect(c.dc, 0, 0, 6, 3), COMPLEXREGION);
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(BW(c), (Art{"######", "#....#", "#....#", "......", "......", "......"}));
  HRGN got = CreateRectRgn(0, 0, 0, 0);
  // The result is 1 when a clip region is set, with a copy of it placed in got, and 0 when there
  // is none. Point (2,2) falls in the excluded middle.
  EXPECT_EQ(GetClipRgn(c.dc, got), 1);
  EXPECT_FALSE(PtInRegion(got, 2, 2));
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(GetClipRgn(c.dc, got), 0);
  EXPECT_EQ(GetClipBox(c.dc, &box), SIMPLEREGION);
  ExpectRect(box, 0, 0, 6, 6);
  DeleteObject(r);
  DeleteObject(got);
}

TEST(GdiClip, OriginsMoveLogicalButNotDeviceClips) {
  Canvas c(6, 6);
  SetViewportOrgEx(c.dc, 2, 1, nullptr);
  SetWindowOrgEx(c.dc, 1, 0, nullptr);  // logical (x, y) -> device (x + 1, y + 1)
  RECT r{0, 0, 2, 2};
  FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(BW(c), (Art{"......", ".##...", ".##...", "......", "......", "......"}));
  // Device = logical - window origin + viewport origin, so x is 0 - 1 + 2 = 1 and y is 0 - 0 + 1 =
  // 1.
  POINT p{0, 0};
  LPtoDP(c.dc, &p, 1);
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 1);
  IntersectClipRect(c.dc, 0, 0, 3, 3);  // logical: device (1,1)-(4,4)
  RECT box;
  GetClipBox(c.dc, &box);  // back in logical units
  ExpectRect(box, 0, 0, 3, 3);
  HRGN dev = CreateRectRgn(0, 0, 2, 2);  // device units
  // The region replaces the earlier clip and is taken in device units, while GetClipBox answers in
  // logical units. Subtracting the offset of 1 turns (0,0)-(2,2) into (-1,-1)-(1,1).
  SelectClipRgn(c.dc, dev);
  GetClipBox(c.dc, &box);
  ExpectRect(box, -1, -1, 1, 1);
  DeleteObject(dev);
}

TEST(GdiDC, SaveRestoreAndSelection) {
  Canvas c(4, 4);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ prev = SelectObject(c.dc, red);
  EXPECT_EQ(prev, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), red);
  SetTextColor(c.dc, kBlue);
  int level = SaveDC(c.dc);
  EXPECT_EQ(level, 1);
  // Brush, text colour, origin and clip are all changed after the first save, so that one restore
  // has to bring back each kind of state.
  SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
  SetTextColor(c.dc, kRed);
  SetViewportOrgEx(c.dc, 3, 3, nullptr);
  IntersectClipRect(c.dc, 0, 0, 1, 1);
  EXPECT_EQ(SaveDC(c.dc), 2);
  SetBkMode(c.dc, TRANSPARENT);
  // A positive number names a saved level, a negative one counts back from the latest. Going back
  // to level 1 empties the stack, so the following -1 finds nothing to restore.
  EXPECT_TRUE(RestoreDC(c.dc, 1));  // drops level 2 too
  EXPECT_FALSE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_BRUSH), red);
  EXPECT_EQ(GetTextColor(c.dc), kBlue);
  EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
  POINT org;
  GetViewportOrgEx(c.dc, &org);
  EXPECT_EQ(org.x, 0);
  RECT box;
  GetClipBox(c.dc, &box);
  ExpectRect(box, 0, 0, 4, 4);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
  // A bitmap lives in one memory DC at a time.
  HDC other = CreateCompatibleDC(nullptr);
  // c.bm is still selected in c.dc, so the second DC must refuse it and return null.
  EXPECT_EQ(SelectObject(other, c.bm), nullptr);
  DeleteDC(other);
}

TEST(GdiDC, ObjectsStockAndLifetime) {
  // The count is compared with this starting value, as other objects may already be alive. It must
  // rise by two for the pen and the bitmap and return here once both are deleted.
  std::size_t before = orv::gdi::LiveObjectCount();
  HPEN pen = CreatePen(PS_DASH, 5, kRed);
  LOGPEN lp;
  ASSERT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DASH));
  EXPECT_EQ(lp.lopnWidth.x, 1);  // styled pens are one pixel wide
  EXPECT_EQ(lp.lopnColor, kRed);
  HBITMAP bm = CreateBitmap(7, 3, 1, 32, nullptr);
  BITMAP b;
  ASSERT_EQ(GetObject(bm, sizeof b, &b), static_cast<int>(sizeof b));
  EXPECT_EQ(b.bmWidth, 7);
  EXPECT_EQ(b.bmBitsPixel, 32);
  // Seven pixels at 4 bytes each make 28 bytes per row.
  EXPECT_EQ(b.bmWidthBytes, 28);
  EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), OBJ_FONT);
  EXPECT_EQ(orv::gdi::LiveObjectCount(), before + 2);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_EQ(GetObjectType(pen), 0u);  // stale, not reused
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));  // stock: a no-op
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_BRUSH)), OBJ_BRUSH);
  EXPECT_EQ(orv::gdi::LiveObjectCount(), before);
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetObjectType(dc), OBJ_MEMDC);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);  // the initial 1x1 monochrome bitmap
  HDC display = CreateDC(L"DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(display, BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(display, HORZRES), orv::gdi::GetScreenSize().cx);
  DeleteDC(display);
  DeleteDC(dc);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 0);
}

TEST(GdiDC, FocusRectAndEdgesAreExact) {
  Canvas c(5, 4);
  RECT r{0, 0, 5, 4};
  DrawFocusRect(c.dc, &r);
  // The focus frame inverts the border pixels whose x + y is even. Row 1 has only (0,1) and (4,1)
  // on the border, both odd, so it stays blank.
  EXPECT_EQ(BW(c), (Art{"#.#.#", ".....", "#...#", ".#.#."}));
  DrawFocusRect(c.dc, &r);  // XOR: drawing twice erases
  EXPECT_EQ(c.Ink(kWhite).right, 0);
  RECT e{0, 0, 5, 4};
  DrawEdge(c.dc, &e, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  // The edge is two pixels thick and BF_ADJUST moves each side in by that much: x becomes 2..3 and
  // y becomes 2..2, leaving no height.
  ExpectRect(e, 2, 2, 3, 2);
  EXPECT_EQ(c.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(4, 3), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.At(1, 1), GetSysColor(COLOR_3DDKSHADOW));
}

TEST(GdiSurface, DCDrawsAtItsOriginInsideItsClip) {
  auto s = std::make_shared<orv::gdi::Surface>(10, 8);
  HRGN clip = CreateRectRgn(0, 0, 4, 3);
  // The first point places the DC's (0,0) at surface pixel (3,2), the clip is given in DC
  // coordinates, and the last point is the screen origin that GetDCOrgEx reports. The clip handle
  // can be deleted at once since the DC does not depend on it.
  HDC dc = orv::gdi::CreateSurfaceDC(s, POINT{3, 2}, clip, POINT{100, 50});
  DeleteObject(clip);
  // The rectangle reaches beyond the clip on every side, so the clip alone decides what is
  // painted: surface columns 3 to 6 and rows 2 to 4, 12 pixels.
  RECT all{-5, -5, 20, 20}, box;
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  int set = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      bool in = x >= 3 && x < 7 && y >= 2 && y < 5;
      EXPECT_EQ(s->Row(y)[x], in ? 0x00FFFFFFu : 0u) << x << "," << y;
      set += in;
    }
  EXPECT_EQ(set, 12);
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  ExpectRect(box, 0, 0, 4, 3);
  POINT org;
  GetDCOrgEx(dc, &org);
  EXPECT_EQ(org.x, 100);
  HBITMAP bm = CreateBitmap(1, 1, 1, 32, nullptr);
  EXPECT_EQ(SelectObject(dc, bm), nullptr);  // not a memory DC
  DeleteObject(bm);
  // The window moved: the same DC now covers the whole surface from (0, 0).
  orv::gdi::SetSurfaceDCArea(dc, POINT{0, 0}, nullptr);
  SetPixel(dc, 0, 0, kRed);
  // The surface stores red in the high colour byte (0x00RRGGBB) whereas a COLORREF keeps it in the
  // lowest. This pixel was outside the old clip and was still zero.
  EXPECT_EQ(s->Row(0)[0], 0x00FF0000u);
  orv::gdi::ReleaseSurfaceDC(dc);
  EXPECT_EQ(GetObjectType(dc), 0u);
}

TEST(GdiSurface, ThreadsDrawIntoOneSurface) {
  auto s = std::make_shared<orv::gdi::Surface>(64, 64);
  std::atomic<bool> stop{false};
  // Each painter has its own DC and brush and a 32-row half of the surface, so only the surface is
  // shared. The second fill erases the letter, which makes the final pixels independent of how the
  // threads interleave.
  auto painter = [&](int top, COLORREF c) {
    HDC dc = orv::gdi::CreateSurfaceDC(s, POINT{0, top}, nullptr);
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, 64, 32};
    for (int i = 0; i < 200; ++i) {
      FillRect(dc, &r, b);
      TextOutW(dc, 0, 0, L"x", 1);
      FillRect(dc, &r, b);
    }
    DeleteObject(b);
    orv::gdi::ReleaseSurfaceDC(dc);
  };
  // The reader takes the surface mutex for each read and releases it at the end of every pass, so
  // the painters can get in between. The volatile variable keeps the read from being optimised
  // away.
  std::thread reader([&] {
    while (!stop.load()) {
      std::lock_guard<std::mutex> lock(s->mutex);
      volatile std::uint32_t v = s->Row(63)[63];
      (void)v;
    }
  });
  std::thread a(painter, 0, kRed), b(painter, 32, kBlue);
  a.join();
  b.join();
  // The flag is set only after both painters have finished, so the reader keeps competing with
  // them throughout. After the last join no other thread touches the surface and the checks can
  // read without the lock.
  stop = true;
  reader.join();
  EXPECT_EQ(s->Row(10)[10], 0x00FF0000u);
  EXPECT_EQ(s->Row(40)[10], 0x000000FFu);
}

}  // namespace
