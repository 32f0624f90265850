// GDI+ drawing, checked by pixels: alpha over what a DC holds, the colour
// matrices of the image buttons, gradients, scaled images, pens and paths
// through the classes and the flat calls.
#include "platform/gdiplus/gdiplus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "platform/gdi/gdi_surface.h"

namespace {

using namespace Gdiplus;

// Tests draw on dc through GDI+ and read the result straight from bits, the memory of the DIB
// selected into it. The pointer is valid only while bitmap lives.
struct GdiplusFixture : ::testing::Test {
  ULONG_PTR token = 0;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  std::uint32_t* bits = nullptr;
  static constexpr int kW = 64, kH = 64;

  void SetUp() override {
    GdiplusStartupInput in;
    ASSERT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
    // A 32-bit top-down DIB in a memory DC, filled blue with GDI.
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kW;
    // A negative height puts the top row first in memory. With 32-bit pixels the rows have no
    // padding either, which is what lets Raw index with y * kW + x.
    bmi.bmiHeader.biHeight = -kH;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    bits = static_cast<std::uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    // The former bitmap is kept because TearDown must select it back before the DIB can be
    // deleted.
    old = SelectObject(dc, bitmap);
    Background(RGB(0, 0, 255));
  }
  void TearDown() override {
    // The order matters: the DIB leaves the DC first, then the DC and the bitmap are deleted, and
    // GDI+ goes down last.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    GdiplusShutdown(token);
  }
  // Resets the whole surface with plain GDI, so a test can start a fresh check in the middle.
  // COLORREF keeps red in the low byte while the DIB keeps blue there, so RGB(0, 0, 255) reads
  // back through At as 0x0000FF.
  void Background(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, kW, kH};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // There is no bounds check; x and y must lie in 0 to 63.
  std::uint32_t Raw(int x, int y) const { return bits[y * kW + x]; }
  // 0x00RRGGBB of a DC pixel.
  std::uint32_t At(int x, int y) const { return Raw(x, y) & 0xFFFFFF; }
};

// Compares blue, green and red separately and ignores the top byte. The channels become int before
// the subtraction, as an unsigned difference would wrap when got is below want.
void ExpectNear(std::uint32_t got, std::uint32_t want, int tolerance, const char* what) {
  for (int c = 0; c < 24; c += 8)
    EXPECT_LE(std::abs(static_cast<int>((got >> c) & 0xFF) - static_cast<int>((want >> c) & 0xFF)), tolerance)
        << what << std::hex << ": got " << got << " want " << want;
}

// The caller owns the bitmap. c is ARGB with straight alpha, so a value of 0 makes it fully
// transparent.
Bitmap* Solid(int w, int h, ARGB c) {
  auto* b = new Bitmap(w, h, PixelFormat32bppARGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b->SetPixel(x, y, Color(c));
  return b;
}

// This test doesn't use the fixture, because it needs to see GDI+ before any startup. The two
// tokens are counted: after the first shutdown objects can still be made, and after the second
// they can't.
TEST(GdiplusStartupTest, ObjectsNeedStartup) {
  Bitmap before(4, 4);
  EXPECT_EQ(before.GetLastStatus(), GdiplusNotInitialized);
  ULONG_PTR a = 0, b = 0;
  GdiplusStartupInput in;
  ASSERT_EQ(GdiplusStartup(&a, &in, nullptr), Ok);
  ASSERT_EQ(GdiplusStartup(&b, &in, nullptr), Ok);
  GdiplusShutdown(a);
  Bitmap during(4, 4);  // one token is still up
  EXPECT_EQ(during.GetLastStatus(), Ok);
  GdiplusShutdown(b);
  Pen after(Color(255, 0, 0));
  EXPECT_EQ(after.GetLastStatus(), GdiplusNotInitialized);
  // A refused version starts nothing, so there is no shutdown to pair with it.
  GdiplusStartupInput v2;
  v2.GdiplusVersion = 2;
  EXPECT_EQ(GdiplusStartup(&a, &v2, nullptr), UnsupportedGdiplusVersion);
}

TEST_F(GdiplusFixture, AlphaBlendsOverTheDcsPixelsAndKeepsGdisAlphaByte) {
  std::unique_ptr<Bitmap> half(Solid(8, 8, Color::MakeARGB(128, 255, 0, 0)));
  std::unique_ptr<Bitmap> clear(Solid(8, 8, 0));
  Graphics g(dc);
  ASSERT_EQ(g.DrawImage(half.get(), 4, 4), Ok);
  ASSERT_EQ(g.DrawImage(clear.get(), 20, 4), Ok);
  // Alpha 128 gives red 128 and leaves blue at 255 * 127 / 255 = 127, which is 0x80007F; the
  // tolerance of 1 allows for rounding.
  ExpectNear(At(6, 6), 0x80007F, 1, "half red over blue");
  EXPECT_EQ(At(22, 6), 0x0000FFu);  // transparent: the background shows
  EXPECT_EQ(At(2, 2), 0x0000FFu);   // outside the image: untouched
  EXPECT_EQ(Raw(6, 6) >> 24, 0u);   // GDI's rule for the alpha byte
}

TEST_F(GdiplusFixture, ColourMatricesBrightenAndGreyExactly) {
  // A colour is taken as the row (R, G, B, A, 1) times the matrix, so the last row holds offsets
  // as fractions of 255. In the first case red is 100 * 1.05 + 0.05 * 255 = 117.75, which rounds
  // to 118. In the clamped case 250 would give 275.25 and stops at 255. The grey case sums 15 + 59
  // + 22 = 96.
  struct Case {
    const char* name;
    ColorMatrix m;
    std::uint32_t in, want;
  } cases[] = {
      // The image button's hover face: 1.05 x + 0.05 on each colour.
      {"brighten",
       {{{1.05f, 0, 0, 0, 0}, {0, 1.05f, 0, 0, 0}, {0, 0, 1.05f, 0, 0}, {0, 0, 0, 1, 0}, {0.05f, 0.05f, 0.05f, 0, 1}}},
       0x6496C8,
       0x76AADF},  // 100,150,200 -> 118,170,223
      {"brighten clamps",
       {{{1.05f, 0, 0, 0, 0}, {0, 1.05f, 0, 0, 0}, {0, 0, 1.05f, 0, 0}, {0, 0, 0, 1, 0}, {0.05f, 0.05f, 0.05f, 0, 1}}},
       0xFAFAFA,
       0xFFFFFF},
      // The greyed face: 0.3 R + 0.59 G + 0.11 B.
      {"grey",
       {{{0.3f, 0.3f, 0.3f, 0, 0},
         {0.59f, 0.59f, 0.59f, 0, 0},
         {0.11f, 0.11f, 0.11f, 0, 0},
         {0, 0, 0, 1, 0},
         {0, 0, 0, 0, 1}}},
       0x3264C8,
       0x606060},  // 50,100,200 -> 96
  };
  for (const Case& c : cases) {
    std::unique_ptr<Bitmap> face(Solid(4, 4, 0xFF000000u | c.in));
    ImageAttributes attr;
    ASSERT_EQ(attr.SetColorMatrix(&c.m, ColorMatrixFlagsDefault, ColorAdjustTypeDefault), Ok);
    Graphics g(dc);
    // The faces are opaque and these matrices leave alpha alone, so the background can't mix in.
    // That allows an exact comparison and lets the cases share one spot.
    ASSERT_EQ(g.DrawImage(face.get(), Rect(10, 10, 4, 4), 0, 0, 4, 4, UnitPixel, &attr), Ok);
    EXPECT_EQ(At(11, 11), c.want) << c.name;
  }
  // A matrix that halves alpha blends the face over the background.
  ColorMatrix fade{{{1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0.5f, 0}, {0, 0, 0, 0, 1}}};
  std::unique_ptr<Bitmap> red(Solid(4, 4, 0xFFFF0000u));
  ImageAttributes attr;
  attr.SetColorMatrix(&fade);
  Graphics g(dc);
  g.DrawImage(red.get(), Rect(30, 30, 4, 4), 0, 0, 4, 4, UnitPixel, &attr);
  // Half of 255 is 127.5, so alpha may become 127 or 128; the tolerance of 1 accepts both.
  ExpectNear(At(31, 31), 0x80007F, 1, "faded");
}

TEST_F(GdiplusFixture, GradientsReachTheirEndColours) {
  Graphics g(dc);
  // 90 degrees: top to bottom, as the colour button fills its face.
  LinearGradientBrush down(Rect(0, 0, 10, 64), Color(255, 255, 255), Color(0, 0, 0), 90.0f);
  ASSERT_EQ(g.FillRectangle(&down, 0, 0, 10, 64), Ok);
  // The ramp falls by about 4 a row over 64 rows, and a pixel takes its colour from inside the row
  // and not from the very end. The tolerance is therefore one step.
  ExpectNear(At(5, 0), 0xFFFFFF, 4, "top");
  ExpectNear(At(5, 63), 0x000000, 4, "bottom");
  ExpectNear(At(5, 32), 0x7F7F7F, 4, "middle");
  EXPECT_EQ(At(0, 20), At(9, 20));  // nothing changes across
  LinearGradientBrush across(Rect(20, 0, 40, 10), Color(255, 0, 0), Color(0, 255, 0), LinearGradientModeHorizontal);
  g.FillRectangle(&across, Rect(20, 0, 40, 10));
  // Over 40 columns a step is about 6.4, hence the wider tolerance of 7. Column 59 is the last one
  // filled.
  ExpectNear(At(20, 5), 0xFF0000, 7, "left");
  ExpectNear(At(59, 5), 0x00FF00, 7, "right");
  EXPECT_EQ(At(61, 5), 0x0000FFu);
}

TEST_F(GdiplusFixture, ScaledImagesKeepTheirCornerColours) {
  Bitmap src(4, 4, PixelFormat32bppARGB);
  // The index (y / 2) * 2 + x / 2 gives four 2 x 2 blocks: red top left, green top right, yellow
  // bottom left, white bottom right.
  const ARGB corners[4] = {0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFFFFFFFF};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) src.SetPixel(x, y, Color(corners[(y / 2) * 2 + x / 2]));
  for (InterpolationMode mode :
       {InterpolationModeDefault, InterpolationModeNearestNeighbor, InterpolationModeHighQualityBicubic}) {
    // Without a fresh background, pixels left by the former mode could satisfy the checks.
    Background(RGB(0, 0, 255));
    Graphics g(dc);
    g.SetInterpolationMode(mode);
    // 4 pixels grow to 40, covering 8 to 47 both ways. The corner pixels must keep their exact
    // colour in each mode, so the filter may not mix in transparent pixels from beyond the image's
    // edge.
    ASSERT_EQ(g.DrawImage(&src, Rect(8, 8, 40, 40)), Ok);
    EXPECT_EQ(At(8, 8), 0xFF0000u) << mode;
    EXPECT_EQ(At(47, 8), 0x00FF00u) << mode;
    EXPECT_EQ(At(8, 47), 0xFFFF00u) << mode;
    EXPECT_EQ(At(47, 47), 0xFFFFFFu) << mode;
    EXPECT_EQ(At(48, 48), 0x0000FFu) << mode;
    EXPECT_EQ(At(7, 7), 0x0000FFu) << mode;
  }
  // A source rectangle picks its part only.
  Background(RGB(0, 0, 255));
  Graphics g(dc);
  // Source columns and rows 2 and 3 are the white block. White at both corners shows that the
  // scaling doesn't draw in the neighbouring colours outside the source rectangle.
  g.DrawImage(&src, Rect(0, 0, 20, 20), 2, 2, 2, 2, UnitPixel);
  EXPECT_EQ(At(0, 0), 0xFFFFFFu);
  EXPECT_EQ(At(19, 19), 0xFFFFFFu);
}

TEST_F(GdiplusFixture, PensLinesRectanglesAndPathsThroughClassesAndFlatCalls) {
  const std::uint32_t green = 0x03C910;  // the guides' ARGB 0xFF03C910
  // An outline reaches x + width and y + height, so 20 x 20 at (12, 10) touches columns 12 to 32
  // and rows 10 to 30. A fill of the same size would stop one pixel earlier. Columns 11 and 33
  // show that the pen is one pixel wide.
  auto checkRectangle = [&](const char* how) {
    EXPECT_EQ(At(12, 20), green) << how;  // left edge
    EXPECT_EQ(At(32, 20), green) << how;  // right edge, x + width
    EXPECT_EQ(At(20, 10), green) << how;  // top
    EXPECT_EQ(At(20, 30), green) << how;  // bottom, y + height
    EXPECT_EQ(At(20, 20), 0x0000FFu) << how;
    EXPECT_EQ(At(11, 20), 0x0000FFu) << how;
    EXPECT_EQ(At(33, 20), 0x0000FFu) << how;
  };
  {
    Graphics g(dc);
    Pen pen(Color(0xFF03C910), 1.0f);
    ASSERT_EQ(g.DrawRectangle(&pen, 12, 10, 20, 20), Ok);
  }
  checkRectangle("class");
  Background(RGB(0, 0, 255));
  // The flat calls return raw handles with no destructor behind them, so the test deletes the
  // graphics, pens and path itself at the end.
  GpGraphics* g = nullptr;
  GpPen* pen = nullptr;
  ASSERT_EQ(GdipCreateFromHDC(dc, &g), Ok);
  ASSERT_EQ(GdipCreatePen1(0xFF03C910, 1.0f, UnitPixel, &pen), Ok);
  ASSERT_EQ(GdipDrawRectangleI(g, pen, 12, 10, 20, 20), Ok);
  checkRectangle("flat");

  // A 1-pixel line lies on its row; a 4-pixel one covers rows around it.
  Background(RGB(0, 0, 255));
  GpPath* path = nullptr;
  ASSERT_EQ(GdipCreatePath(FillModeAlternate, &path), Ok);
  ASSERT_EQ(GdipAddPathLine(path, 10, 40, 50, 40), Ok);
  ASSERT_EQ(GdipDrawPath(g, pen, path), Ok);
  EXPECT_EQ(At(30, 40), green);
  EXPECT_EQ(At(30, 39), 0x0000FFu);
  EXPECT_EQ(At(30, 41), 0x0000FFu);
  GpPen* wide = nullptr;
  ASSERT_EQ(GdipCreatePen1(0xFFFF0000, 4.0f, UnitPixel, &wide), Ok);
  ASSERT_EQ(GdipDrawLineI(g, wide, 40, 0, 40, 30), Ok);
  // A width of 4 centred on x = 40 reaches about two pixels to each side. Columns 39 to 41 are
  // surely inside, 36 and 44 surely outside; 38 and 42 at the edges are left unchecked.
  for (int x = 39; x <= 41; ++x) EXPECT_EQ(At(x, 15), 0xFF0000u) << x;
  EXPECT_EQ(At(36, 15), 0x0000FFu);
  EXPECT_EQ(At(44, 15), 0x0000FFu);

  // Lines of one open figure are joined; a new figure is not.
  Background(RGB(0, 0, 255));
  // In joined, the second AddLine also links (10, 0) to (10, 20), which passes through (10, 10).
  // In apart, StartFigure prevents the link from (40, 0) to (40, 20), so (40, 10) stays blue.
  GraphicsPath joined, apart;
  joined.AddLine(0, 0, 10, 0);
  joined.AddLine(10, 20, 20, 20);
  apart.AddLine(30, 0, 40, 0);
  apart.StartFigure();
  apart.AddLine(40, 20, 50, 20);
  Pen red(Color(255, 0, 0));
  Graphics gg(dc);
  gg.DrawPath(&red, &joined);
  gg.DrawPath(&red, &apart);
  EXPECT_EQ(At(10, 10), 0xFF0000u);
  EXPECT_EQ(At(40, 10), 0x0000FFu);

  EXPECT_EQ(GdipDeletePath(path), Ok);
  EXPECT_EQ(GdipDeletePen(pen), Ok);
  EXPECT_EQ(GdipDeletePen(wide), Ok);
  EXPECT_EQ(GdipDeleteGraphics(g), Ok);
  EXPECT_EQ(GdipCreateFromHDC(nullptr, &g), InvalidParameter);
  // g still held the deleted handle before the failed call, so this shows that the call clears its
  // output on failure.
  EXPECT_EQ(g, nullptr);
}

TEST_F(GdiplusFixture, FillsClearAndSmoothing) {
  Graphics g(dc);
  SolidBrush white(Color(255, 255, 255));
  // A fill leaves out its right and bottom edges: 5 pixels from 10 cover 10 to 14.
  ASSERT_EQ(g.FillRectangle(&white, 10, 10, 5, 5), Ok);
  EXPECT_EQ(At(10, 10), 0xFFFFFFu);
  EXPECT_EQ(At(14, 14), 0xFFFFFFu);
  EXPECT_EQ(At(15, 15), 0x0000FFu);
  // Without smoothing an ellipse's edge is hard; with it, blended.
  g.FillEllipse(&white, 20, 20, 30, 30);
  // Row 22 cuts the circle near its top, where the edge falls at about x = 26.7 and 43.3. These
  // are partly covered pixels, which smoothing would blend.
  for (int x = 20; x < 50; ++x) {
    std::uint32_t p = At(x, 22);
    EXPECT_TRUE(p == 0xFFFFFFu || p == 0x0000FFu) << x;
  }
  g.SetSmoothingMode(SmoothingModeAntiAlias);
  // GDI repaints the surface while g stays open on the same DC, and the next GDI+ fill has to land
  // on these new pixels.
  Background(RGB(0, 0, 255));
  g.FillEllipse(&white, 20, 20, 30, 30);
  int blended = 0;
  for (int x = 20; x < 50; ++x) {
    std::uint32_t p = At(x, 22);
    blended += p != 0xFFFFFFu && p != 0x0000FFu;
  }
  EXPECT_GT(blended, 0);
  // Clear takes no rectangle and covers the whole surface, so opposite corners are checked.
  ASSERT_EQ(g.Clear(Color(255, 10, 20, 30)), Ok);
  EXPECT_EQ(At(0, 0), 0x0A141Eu);
  EXPECT_EQ(At(63, 63), 0x0A141Eu);
}

TEST_F(GdiplusFixture, FollowsTheDcsOriginAndClip) {
  SetViewportOrgEx(dc, 10, 10, nullptr);
  HRGN clip = CreateRectRgn(10, 10, 20, 20);  // device coordinates
  SelectClipRgn(dc, clip);
  // SelectClipRgn works on a copy of the region, so the handle can go at once.
  DeleteObject(clip);
  Graphics g(dc);
  SolidBrush white(Color(255, 255, 255));
  // Logical 0 to 29 becomes device 10 to 39 through the origin, and the clip cuts that to 10 to
  // 19.
  g.FillRectangle(&white, 0, 0, 30, 30);
  EXPECT_EQ(At(10, 10), 0xFFFFFFu);  // logical (0, 0)
  EXPECT_EQ(At(19, 19), 0xFFFFFFu);
  EXPECT_EQ(At(20, 20), 0x0000FFu);  // clipped
  EXPECT_EQ(At(9, 9), 0x0000FFu);
}

TEST_F(GdiplusFixture, DrawsIntoBitmapsAndCountsLiveObjects) {
  // The count is taken as a baseline and compared relative to it, so objects alive before the test
  // don't matter.
  std::size_t live = orv::gdiplus::LiveObjectCount();
  {
    Bitmap canvas(16, 16, PixelFormat32bppARGB);
    Color c;
    canvas.GetPixel(0, 0, &c);
    EXPECT_EQ(c.GetValue(), 0u);  // starts transparent
    Graphics g(&canvas);
    SolidBrush half(Color(128, 0, 255, 0));
    ASSERT_EQ(g.FillRectangle(&half, 0, 0, 8, 8), Ok);
    canvas.GetPixel(4, 4, &c);
    EXPECT_EQ(c.GetA(), 128);
    EXPECT_NEAR(c.GetG(), 255, 1);
    canvas.GetPixel(12, 12, &c);
    EXPECT_EQ(c.GetValue(), 0u);
    // The three are canvas, g and half; onDc is made only afterwards. When the block closes, the
    // count must be back at the baseline.
    EXPECT_EQ(orv::gdiplus::LiveObjectCount(), live + 3);
    // The bitmap drawn into a DC shows what was drawn into it.
    Graphics onDc(dc);
    onDc.DrawImage(&canvas, 0, 0);
    // Alpha 128 leaves green and blue at about half each, and the tolerance of 1 absorbs the
    // rounding.
    ExpectNear(At(4, 4), 0x007F80, 1, "half green over blue");
    EXPECT_EQ(At(12, 12), 0x0000FFu);
  }
  EXPECT_EQ(orv::gdiplus::LiveObjectCount(), live);
}

}  // namespace

namespace {

// Two threads, each with its own DC, drawing one shared bitmap: every call
// either draws or says ObjectBusy, and what was drawn is right.
TEST(GdiplusThreads, SharedImageIsDrawnOrBusyNeverTorn) {
  ULONG_PTR token = 0;
  GdiplusStartupInput in;
  ASSERT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
  {
    // The inner block frees the shared bitmap before GdiplusShutdown.
    std::unique_ptr<Bitmap> shared(Solid(32, 32, 0xFF336699u));
    // Each thread makes its own DC and DIB and counts into its own int, so the bitmap is the one
    // object they contend for and the counters need no lock.
    auto run = [&](int* ok) {
      HDC dc = CreateCompatibleDC(nullptr);
      BITMAPINFO bmi{};
      bmi.bmiHeader = {sizeof(BITMAPINFOHEADER), 32, -32, 1, 32, 0, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      HBITMAP bm = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
      HGDIOBJ old = SelectObject(dc, bm);
      for (int i = 0; i < 300; ++i) {
        Graphics g(dc);
        Status s = g.DrawImage(shared.get(), Rect(0, 0, 32, 32));
        EXPECT_TRUE(s == Ok || s == ObjectBusy) << s;
        *ok += s == Ok;
      }
      // If no call drew, the DIB was never painted and has no colour to check. Otherwise the pixel
      // at (16, 16) must hold the bitmap's exact colour.
      if (*ok) {
        EXPECT_EQ(static_cast<std::uint32_t*>(bits)[32 * 16 + 16] & 0xFFFFFF, 0x336699u);
      }
      SelectObject(dc, old);
      DeleteObject(bm);
      DeleteDC(dc);
    };
    int a = 0, b = 0;
    std::thread t1(run, &a), t2(run, &b);
    // Both joins must come before a and b are read and before shared goes out of scope, as the
    // threads use them by address.
    t1.join();
    t2.join();
    // At least one draw has to succeed, or a run in which every call was busy would pass.
    EXPECT_GT(a + b, 0);
  }
  GdiplusShutdown(token);
}

}  // namespace
