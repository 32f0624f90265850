// GDI+ text: the same glyphs as GDI's text, brushes, layout rectangles,
// units, bitmaps as targets, and bad arguments.
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "platform/gdiplus/gdiplus.h"

namespace {

using namespace Gdiplus;

// Draws text with GDI+ into a 160 x 48, 32-bit DIB section and reads the result straight from the
// bitmap's memory. SetUp starts GDI+ before the canvas is made; TearDown takes the bitmap out of
// the DC before deleting either, and shuts GDI+ down last. Tests draw through a Graphics, usually
// on the shared DC, then check single pixels, the box around all ink, or the returned status and
// measurements. That box covers everything drawn since the last white fill, so a test that needs a
// fresh box fills the canvas first.
struct TextCanvas : ::testing::Test {
  static constexpr int kW = 160, kH = 48;
  ULONG_PTR token = 0;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  std::uint32_t* bits = nullptr;

  void SetUp() override {
    GdiplusStartupInput in;
    ASSERT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
    std::tie(dc, bitmap, bits) = MakeCanvas(&old);
  }
  void TearDown() override {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    GdiplusShutdown(token);
  }
  // Hands back the previously selected bitmap through `old`; the caller must select it again
  // before deleting the DC and bitmap. The pixel pointer belongs to the bitmap and dies with it.
  static std::tuple<HDC, HBITMAP, std::uint32_t*> MakeCanvas(HGDIOBJ* old) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = kW;
    // A negative height makes the DIB top-down, so pixel (x, y) is at index y * kW + x. At 32 bits
    // per pixel the rows need no padding, which keeps that index right.
    bmi.bmiHeader.biHeight = -kH;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    HDC d = CreateCompatibleDC(nullptr);
    *old = SelectObject(d, b);
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    RECT r{0, 0, kW, kH};
    FillRect(d, &r, white);
    DeleteObject(white);
    return {d, b, static_cast<std::uint32_t*>(p)};
  }
  // The mask drops the top byte, so comparisons see only 0xRRGGBB whatever a drawing call leaves
  // in the alpha byte.
  std::uint32_t At(int x, int y) const { return bits[y * kW + x] & 0xFFFFFF; }
  // The box of pixels that are not white.
  RECT Ink() const {
    // The box starts inside out, so the first inked pixel sets all four sides. Right and bottom
    // are exclusive; a blank canvas returns {160, 48, 0, 0}.
    RECT r{kW, kH, 0, 0};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (At(x, y) != 0xFFFFFF) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    return r;
  }
};

TEST_F(TextCanvas, DrawStringGivesTheGlyphsOfGdiText) {
  Graphics g(dc);
  Font font(L"DejaVu Sans", 14, FontStyleBold, UnitPixel);
  SolidBrush black(Color(255, 0, 0, 0));
  ASSERT_EQ(g.DrawString(L"Orvandel 2.0", -1, &font, PointF(6, 9), &black), Ok);

  HGDIOBJ old2 = nullptr;
  auto [dc2, bmp2, bits2] = MakeCanvas(&old2);
  // A negative height asks for an em height of 14 pixels, not a cell height, which matches the 14
  // UnitPixel font above.
  HFONT hf = CreateFontW(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"DejaVu Sans");
  HGDIOBJ of = SelectObject(dc2, hf);
  SetBkMode(dc2, TRANSPARENT);
  TextOutW(dc2, 6, 9, L"Orvandel 2.0", 12);
  int inked = 0, worst = 0;
  // Both canvases have the same layout, so one flat index compares the same pixel. `worst` keeps
  // the largest difference found in a single colour channel.
  for (int i = 0; i < kW * kH; ++i) {
    std::uint32_t a = bits[i] & 0xFFFFFF, b = bits2[i] & 0xFFFFFF;
    inked += a != 0xFFFFFF;
    for (int c = 0; c < 24; c += 8)
      worst = std::max(worst, std::abs(static_cast<int>((a >> c) & 0xFF) - static_cast<int>((b >> c) & 0xFF)));
  }
  // Two blank canvases would also agree perfectly, so enough ink must be present for the
  // comparison to mean something.
  EXPECT_GT(inked, 150);
  EXPECT_LE(worst, 2);  // the same coverage, composited by cairo instead of GDI
  // The font has to leave the DC before it is deleted, and the bitmap likewise below.
  SelectObject(dc2, of);
  DeleteObject(hf);
  SelectObject(dc2, old2);
  DeleteDC(dc2);
  DeleteObject(bmp2);
}

TEST_F(TextCanvas, BrushesColourTheGlyphs) {
  Graphics g(dc);
  Font font(L"DejaVu Sans", 30, FontStyleBold, UnitPixel);
  // Half-transparent red over white: full glyph pixels are (255, 127, 127).
  SolidBrush red(Color(128, 255, 0, 0));
  ASSERT_EQ(g.DrawString(L"\x2588\x2588", -1, &font, PointF(2, 2), &red), Ok);  // full blocks
  RECT ink = Ink();
  // The centre of the ink box is away from its outer edges, where partial coverage would lighten
  // the colour.
  std::uint32_t mid = At((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2);
  EXPECT_NEAR(static_cast<int>((mid >> 16) & 0xFF), 255, 1);
  EXPECT_NEAR(static_cast<int>((mid >> 8) & 0xFF), 127, 2);
  // A gradient brush: red at its start, blue at its end.
  RECT r{0, 0, kW, kH};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &r, white);
  DeleteObject(white);
  // Angle 0 runs the gradient from left to right over the whole canvas, not over the text, so ink
  // further right holds more blue.
  LinearGradientBrush grad(Rect(0, 0, kW, kH), Color(255, 255, 0, 0), Color(255, 0, 0, 255), 0.0f);
  ASSERT_EQ(g.DrawString(L"\x2588\x2588\x2588\x2588\x2588", -1, &font, PointF(0, 2), &grad), Ok);
  ink = Ink();
  // Sampling three pixels in from each side avoids the antialiased edges. Only the balance of red
  // and blue is compared, as the exact shade depends on where the glyphs end.
  std::uint32_t left = At(ink.left + 3, 20), right = At(ink.right - 3, 20);
  EXPECT_GT((left >> 16) & 0xFF, left & 0xFF);
  EXPECT_GT(right & 0xFF, (right >> 16) & 0xFF);
}

TEST_F(TextCanvas, LayoutRectangleAlignsWrapsAndClips) {
  Graphics g(dc);
  Font font(L"DejaVu Sans", 12, FontStyleRegular, UnitPixel);
  SolidBrush black(Color(255, 0, 0, 0));
  struct Case {
    StringAlignment h, v;
  };
  const RectF box(10, 4, 140, 40);
  RectF natural;
  // Measured at a point, with no box to align in, this gives the text's own size, from which the
  // expected positions below are worked out.
  ASSERT_EQ(g.MeasureString(L"Skin", -1, &font, PointF(0, 0), &natural), Ok);
  ASSERT_GT(natural.Width, 10);
  for (Case c : {Case{StringAlignmentNear, StringAlignmentNear}, Case{StringAlignmentCenter, StringAlignmentCenter},
                 Case{StringAlignmentFar, StringAlignmentFar}}) {
    StringFormat f;
    f.SetAlignment(c.h);
    f.SetLineAlignment(c.v);
    RectF m;
    ASSERT_EQ(g.MeasureString(L"Skin", -1, &font, box, &f, &m), Ok);
    // For a text 30 wide, Near gives 10, Center gives 10 + (140 - 30) / 2 = 65 and Far gives 10 +
    // 110 = 120. The vertical rule is the same, with the box's top 4 and height 40.
    const REAL wantX = box.X + (c.h == StringAlignmentNear ? 0 : c.h == StringAlignmentCenter ? (box.Width - natural.Width) / 2 : box.Width - natural.Width);
    const REAL wantY = box.Y + (c.v == StringAlignmentNear ? 0 : c.v == StringAlignmentCenter ? (box.Height - natural.Height) / 2 : box.Height - natural.Height);
    EXPECT_NEAR(m.X, wantX, 1) << c.h;
    EXPECT_NEAR(m.Y, wantY, 1) << c.v;
    EXPECT_NEAR(m.Width, natural.Width, 0.5);
    // The ink sits inside the measured box.
    RECT r{0, 0, kW, kH};
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &r, white);
    DeleteObject(white);
    ASSERT_EQ(g.DrawString(L"Skin", -1, &font, box, &f, &black), Ok);
    RECT ink = Ink();
    EXPECT_GE(ink.left, m.X - 1);
    EXPECT_LE(ink.right, m.X + m.Width + 1);
    EXPECT_GE(ink.top, m.Y - 1);
    EXPECT_LE(ink.bottom, m.Y + m.Height + 1);
  }
  // Long text wraps inside a narrow box and is clipped to it.
  RECT r{0, 0, kW, kH};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  FillRect(dc, &r, white);
  DeleteObject(white);
  const RectF narrow(20, 10, 60, 20);
  INT lines = 0;
  RectF m;
  // A layout height of 0 sets no lower limit, so `lines` counts all wrapped lines rather than
  // those that fit in the 20 pixel box.
  ASSERT_EQ(g.MeasureString(L"one two three four five six", -1, &font, RectF(20, 10, 60, 0), nullptr, &m, nullptr,
                            &lines),
            Ok);
  EXPECT_GE(lines, 3);
  EXPECT_LE(m.Width, 60);
  ASSERT_EQ(g.DrawString(L"one two three four five six", -1, &font, narrow, nullptr, &black), Ok);
  RECT ink = Ink();
  EXPECT_GE(ink.left, 20);
  // The limits are the edges of `narrow`: 20 + 60 = 80 on the right and 10 + 20 = 30 at the
  // bottom.
  EXPECT_LE(ink.right, 80);
  EXPECT_GE(ink.top, 10);
  EXPECT_LE(ink.bottom, 30);
  // NoClip lets the lines run below the box.
  StringFormat noClip(StringFormatFlagsNoClip);
  // The canvas is not cleared first. The clipped text was just shown to end by row 30, so ink
  // below 32 can only come from this call.
  ASSERT_EQ(g.DrawString(L"one two three four five six", -1, &font, narrow, &noClip, &black), Ok);
  EXPECT_GT(Ink().bottom, 32);
}

TEST_F(TextCanvas, PointsAreSizedByTheResolution) {
  Graphics g(dc);
  EXPECT_EQ(g.GetDpiY(), 96.0f);
  Font points(L"DejaVu Sans", 9, FontStyleRegular, UnitPoint), pixels(L"DejaVu Sans", 12, FontStyleRegular, UnitPixel);
  // 9 points at 96 dpi are 9 * 96 / 72 = 12 pixels, so both fonts must measure exactly alike.
  EXPECT_FLOAT_EQ(points.EmPixels(96), 12.0f);
  RectF a, b;
  ASSERT_EQ(g.MeasureString(L"Time 00:01", -1, &points, PointF(0, 0), &a), Ok);
  ASSERT_EQ(g.MeasureString(L"Time 00:01", -1, &pixels, PointF(0, 0), &b), Ok);
  EXPECT_EQ(a.Width, b.Width);
  EXPECT_EQ(a.Height, b.Height);
  EXPECT_EQ(a.Height, pixels.GetHeight(96));
  // From a GDI font: the same size and style.
  HFONT hf = CreateFontW(-12, 0, 0, 0, FW_BOLD, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"DejaVu Sans");
  Font fromGdi(dc, hf);
  EXPECT_EQ(fromGdi.GetLastStatus(), Ok);
  EXPECT_FLOAT_EQ(fromGdi.GetSize(), 12.0f);
  EXPECT_EQ(fromGdi.GetStyle(), FontStyleBoldItalic);
  DeleteObject(hf);
  EXPECT_TRUE(FontFamily(L"DejaVu Sans").IsAvailable());
  EXPECT_FALSE(FontFamily(L"No Such Family 42").IsAvailable());
}

TEST_F(TextCanvas, IntoABitmapAndBadArguments) {
  Bitmap b(80, 24, PixelFormat32bppARGB);
  {
    // The inner scope destroys the Graphics before the bitmap's pixels are read.
    Graphics g(&b);
    Font font(L"DejaVu Sans", 16, FontStyleBold, UnitPixel);
    SolidBrush green(Color(255, 0, 160, 0));
    ASSERT_EQ(g.DrawString(L"GIF", -1, &font, PointF(2, 2), &green), Ok);
    EXPECT_EQ(g.DrawString(L"GIF", -1, nullptr, PointF(2, 2), &green), InvalidParameter);
    EXPECT_EQ(g.DrawString(L"GIF", -1, &font, PointF(2, 2), nullptr), InvalidParameter);
    EXPECT_EQ(g.DrawString(L"", 0, &font, PointF(2, 2), &green), Ok);
    // A constructor cannot return a status, so the font keeps the failure itself, and drawing with
    // it reports the error again.
    Font bad(L"DejaVu Sans", -3, FontStyleRegular, UnitPixel);
    EXPECT_EQ(bad.GetLastStatus(), InvalidParameter);
    EXPECT_EQ(g.DrawString(L"GIF", -1, &bad, PointF(2, 2), &green), InvalidParameter);
  }
  int opaque = 0, clear = 0;
  for (UINT y = 0; y < b.GetHeight(); ++y)
    for (UINT x = 0; x < b.GetWidth(); ++x) {
      Color c;
      b.GetPixel(static_cast<INT>(x), static_cast<INT>(y), &c);
      // Glyph edges are partly covered and count in neither total; the colour is checked only
      // where the alpha is 255.
      if (c.GetA() == 255) {
        ++opaque;
        EXPECT_EQ(c.GetG(), 160);
        EXPECT_EQ(c.GetR(), 0);
      }
      clear += c.GetA() == 0;
    }
  EXPECT_GT(opaque, 30);
  // The bitmap has 80 * 24 = 1920 pixels, so over half must stay fully transparent: drawing text
  // must not fill a background.
  EXPECT_GT(clear, 1000);
}

TEST_F(TextCanvas, TwoHundredStringsLeaveNoObjects) {
  Graphics g(dc);
  Font font(L"DejaVu Sans", 11, FontStyleRegular, UnitPoint);
  SolidBrush black(Color(255, 0, 0, 0));
  StringFormat f;
  f.SetAlignment(StringAlignmentCenter);
  // One draw before counting puts anything created once, on first use, into the baseline.
  g.DrawString(L"warm up", -1, &font, RectF(0, 0, kW, kH), &f, &black);
  std::size_t gdi = orv::gdi::LiveObjectCount(), dcs = orv::gdi::LiveDCCount(), plus = orv::gdiplus::LiveObjectCount();
  // The font, brush and format live through both counts, so a difference can only come from the
  // draws; one object left per call would show as 200.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(g.DrawString(L"00:00:12", -1, &font, RectF(0, 0, kW, kH), &f, &black), Ok);
  EXPECT_EQ(orv::gdi::LiveObjectCount(), gdi);
  EXPECT_EQ(orv::gdi::LiveDCCount(), dcs);
  EXPECT_EQ(orv::gdiplus::LiveObjectCount(), plus);
}

}  // namespace
