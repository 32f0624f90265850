// Blits, raster operations, monochrome rules, stretching, alpha, DIBs, icons.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <utility>
#include <string>
#include <cmath>
#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_surface.h"
#include "tests/platform/gdi_test_util.h"

using namespace orv::gdi::test;

namespace {

// Runs GDI calls on small off-screen bitmaps and compares the resulting pixels with values worked
// out by hand or, for filtered stretching, by a slower reference calculation. The tests share no
// state, so they can run in any order or alone. Within a test the order does matter: several go on
// drawing into the same bitmap and build on what an earlier call left there. Bitmaps and brushes
// are taken out of their device context before they are deleted, because GDI does not delete an
// object properly while it is selected.
TEST(GdiBlit, RasterOperationsTable) {
  // The red bytes 0xCC, 0xAA and 0x3C hold, bit by bit, all eight combinations of source,
  // destination and pattern, so a wrong entry in an operation's truth table changes the result.
  const COLORREF S = RGB(0xCC, 0x0F, 0x33), D = RGB(0xAA, 0x55, 0xF0), P = RGB(0x3C, 0x99, 0x01);
  // Inverting a COLORREF also sets its unused top byte; this mask clears it again before the
  // comparison.
  const COLORREF M = 0xFFFFFF;
  struct Case {
    const char* name;
    DWORD rop;
    COLORREF expect;
  } cases[] = {
      {"SRCCOPY", SRCCOPY, S},
      {"SRCPAINT", SRCPAINT, S | D},
      {"SRCAND", SRCAND, S & D},
      {"SRCINVERT", SRCINVERT, S ^ D},
      {"SRCERASE", SRCERASE, S & ~D & M},
      {"NOTSRCCOPY", NOTSRCCOPY, ~S & M},
      {"NOTSRCERASE", NOTSRCERASE, ~(S | D) & M},
      {"MERGECOPY", MERGECOPY, P & S},
      {"MERGEPAINT", MERGEPAINT, (~S | D) & M},
      {"PATCOPY", PATCOPY, P},
      {"PATPAINT", PATPAINT, (P | ~S | D) & M},
      {"PATINVERT", PATINVERT, P ^ D},
      {"DSTINVERT", DSTINVERT, ~D & M},
      {"BLACKNESS", BLACKNESS, 0},
      {"WHITENESS", WHITENESS, M},
  };
  Canvas src(1, 1, S);
  HBRUSH pat = CreateSolidBrush(P);
  for (const Case& c : cases) {
    // A fresh destination for each operation, since the previous blit has overwritten D.
    Canvas dst(1, 1, D);
    SelectObject(dst.dc, pat);
    EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop)) << c.name;
    EXPECT_EQ(dst.At(0, 0), c.expect) << c.name;
    // The pattern is still needed by later cases and is deleted after the loop, so it must not
    // stay selected here.
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
  }
  DeleteObject(pat);
}

TEST(GdiBlit, OffsetsSourceEdgesAndOverlap) {
  Canvas src(4, 4);
  SetPixel(src.dc, 1, 1, kRed);
  SetPixel(src.dc, 2, 2, kBlue);
  Canvas dst(4, 4, kBlack);
  // Source (1,1) lands on (0,0) and (2,2) on (1,1). Destination (2,2) lies outside the 2x2
  // rectangle and stays black.
  BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 1, 1, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), kRed);
  EXPECT_EQ(dst.At(1, 1), kBlue);
  EXPECT_EQ(dst.At(2, 2), kBlack);
  // Source pixels past the bitmap's edge leave the destination alone.
  dst.Fill(kBlack);
  // Only source columns and rows 2 and 3 exist, so just a 2x2 corner is written. Destination (2,2)
  // would need source (4,4) and keeps its black.
  BitBlt(dst.dc, 0, 0, 4, 4, src.dc, 2, 2, SRCCOPY);
  EXPECT_EQ(dst.At(0, 0), kBlue);
  EXPECT_EQ(dst.At(1, 1), kWhite);
  EXPECT_EQ(dst.At(2, 2), kBlack);
  // Scrolling within one bitmap copies as if through a buffer.
  Canvas row(5, 1);
  for (int x = 0; x < 5; ++x) SetPixel(row.dc, x, 0, RGB(x * 10, 0, 0));
  // The row 0 10 20 30 40 becomes 0 0 10 20 30. Copying in place from left to right would spread
  // the first pixel over the whole row.
  BitBlt(row.dc, 1, 0, 4, 1, row.dc, 0, 0, SRCCOPY);
  for (int x = 1; x < 5; ++x) EXPECT_EQ(row.At(x, 0), RGB((x - 1) * 10, 0, 0));
  // The opposite direction gives 0 10 20 30 30. Here a copy from right to left would be the wrong
  // one and would leave 30 in pixel 0.
  BitBlt(row.dc, 0, 0, 4, 1, row.dc, 1, 0, SRCCOPY);
  EXPECT_EQ(row.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(row.At(3, 0), RGB(30, 0, 0));
  // The destination clip applies.
  Canvas clipped(4, 1, kBlack);
  // The right edge is exclusive, so only column 1 can be written.
  IntersectClipRect(clipped.dc, 1, 0, 2, 1);
  BitBlt(clipped.dc, 0, 0, 4, 1, src.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(clipped.Art({{kBlack, '#'}, {kWhite, '.'}})[0], "#.##");
  // A clip of two spans, a source starting left of the bitmap: only the
  // pixels that are in both are copied.
  Canvas stripes(6, 1);
  for (int x = 0; x < 6; ++x) SetPixel(stripes.dc, x, 0, x % 2 ? kRed : kBlue);
  Canvas two(8, 1, kBlack);
  ExcludeClipRect(two.dc, 3, 0, 5, 1);
  // Destination x reads source x - 2. Columns 0 and 1 have no source, 3 and 4 are clipped away,
  // and 2, 5, 6 and 7 receive source pixels 0, 3, 4 and 5: blue, red, blue, red.
  BitBlt(two.dc, 0, 0, 8, 1, stripes.dc, -2, 0, SRCCOPY);
  EXPECT_EQ(two.Art({{kBlack, '#'}, {kRed, 'r'}, {kBlue, 'b'}})[0], "##b##rbr");
}

TEST(GdiBlit, MonochromeConversions) {
  const BYTE bits[2] = {0xA0, 0x00};  // 8x1, rows padded to 16 bits: 1 0 1 0 0 0 0 0
  HBITMAP mono = CreateBitmap(8, 1, 1, 1, bits);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, mono);
  EXPECT_EQ(GetDeviceCaps(mdc, BITSPIXEL), 1);
  Canvas dst(8, 1);
  SetTextColor(dst.dc, kRed);  // 0 bits
  SetBkColor(dst.dc, kBlue);   // 1 bits
  // The colours come from the destination DC: bits 1 0 1 0 turn into blue, red, blue, red.
  BitBlt(dst.dc, 0, 0, 8, 1, mdc, 0, 0, SRCCOPY);
  EXPECT_EQ(dst.Art({{kRed, 'r'}, {kBlue, 'b'}})[0], "brbrrrrr");
  // Colour to monochrome: the source DC's background colour becomes white.
  Canvas src(8, 1, kGray);
  SetPixel(src.dc, 3, 0, kRed);
  SetBkColor(src.dc, kRed);
  BitBlt(mdc, 0, 0, 8, 1, src.dc, 0, 0, SRCCOPY);
  BYTE out[2] = {};
  GetBitmapBits(mono, 2, out);
  // Only pixel 3 matches the background colour, and the leftmost pixel is the highest bit, so the
  // byte is 0x80 >> 3 = 0x10. Gray is not the background and gives 0.
  EXPECT_EQ(out[0], 0x10);
  // A bitmap compatible with a fresh memory DC is monochrome, as in GDI.
  HDC fresh = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(fresh, 4, 4);
  BITMAP info;
  GetObject(bm, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1);
  DeleteObject(bm);
  DeleteDC(fresh);
  SelectObject(mdc, old);
  DeleteObject(mono);
  DeleteDC(mdc);
}

TEST(GdiBlit, StretchNearestMirrorAndHalftone) {
  Canvas src(4, 1);
  const COLORREF c[4] = {kRed, RGB(0, 255, 0), kBlue, kBlack};
  for (int x = 0; x < 4; ++x) SetPixel(src.dc, x, 0, c[x]);
  Canvas big(8, 2);
  StretchBlt(big.dc, 0, 0, 8, 2, src.dc, 0, 0, 4, 1, SRCCOPY);
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(big.At(x, 0), c[x / 2]);
    EXPECT_EQ(big.At(x, 1), c[x / 2]);
  }
  Canvas mirror(4, 1);
  // A negative width runs leftwards from column 3, so source pixel 0 lands there and pixel 3 lands
  // in column 0.
  StretchBlt(mirror.dc, 3, 0, -4, 1, src.dc, 0, 0, 4, 1, SRCCOPY);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(mirror.At(x, 0), c[3 - x]);
  Canvas half(2, 1);
  SetStretchBltMode(half.dc, HALFTONE);
  Canvas bw(4, 1, kWhite);
  SetPixel(bw.dc, 0, 0, kBlack);
  SetPixel(bw.dc, 1, 0, kBlack);
  SetPixel(bw.dc, 2, 0, kBlack);
  StretchBlt(half.dc, 0, 0, 2, 1, bw.dc, 0, 0, 4, 1, SRCCOPY);
  EXPECT_EQ(half.At(0, 0), kBlack);
  // Columns 2 and 3 are black and white: (0 + 255) / 2 = 127.5, rounded up to 128.
  EXPECT_EQ(half.At(1, 0), RGB(128, 128, 128));
}

// A picture stretched into a box of another shape, filtered (the list's
// thumbnails: 309 x 210 into 285 x 194), and from a part of a larger
// surface, shrunk and grown: each pixel is its source area's average.
TEST(GdiBlit, HalftoneStretchAveragesEachPixelsSourceArea) {
  struct Case {
    int sw, sh, dw, dh, sx, sy;
  } cases[] = {{309, 210, 285, 194, 0, 0}, {40, 30, 13, 7, 5, 3}, {9, 5, 20, 11, 1, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh));
    // The bitmap is larger than the source rectangle, so a filter that reads beyond the rectangle
    // picks up unrelated pixels and misses the expected average.
    Canvas src(c.sw + c.sx + 2, c.sh + c.sy + 2);
    std::uint32_t seed = 12345;
    // A fixed seed makes the noise repeatable. The order in which the three channels are drawn
    // does not matter, because the expected values are read back from the source bitmap.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0xFF; };
    for (int y = 0; y < src.h; ++y)
      for (int x = 0; x < src.w; ++x) SetPixel(src.dc, x, y, RGB(next(), next(), next()));
    Canvas dst(c.dw, c.dh, kBlack);
    SetStretchBltMode(dst.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, c.dw, c.dh, src.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY));
    // Source pixels per destination pixel: 40 to 13 gives about 3.08 (shrinking), 9 to 20 gives
    // 0.45 (growing).
    const double fx = static_cast<double>(c.sw) / c.dw, fy = static_cast<double>(c.sh) / c.dh;
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) {
        double sum[3] = {0, 0, 0}, area = 0;
        // Shrinking: the pixel's area; growing: between the nearest centres.
        auto taps = [](int i, double f, int len) {
          std::vector<std::pair<int, double>> t;
          if (f >= 1.0) {
            // With f = 40/13, destination pixel 0 takes source pixels 0, 1 and 2 whole and about
            // 0.077 of pixel 3.
            for (int j = static_cast<int>(i * f); j < (i + 1) * f && j < len; ++j) {
              const double cover = std::min((i + 1) * f, j + 1.0) - std::max(i * f, static_cast<double>(j));
              // Drops slivers that exist only through floating-point rounding.
              if (cover > 1e-9) t.emplace_back(j, cover);
            }
          } else {
            // With f = 0.45, pixel 1 has its centre at 0.175, so it takes 0.825 of source pixel 0
            // and 0.175 of pixel 1.
            const double centre = (i + 0.5) * f - 0.5;
            const int j = static_cast<int>(std::floor(centre));
            // At the border both taps can clamp to the same pixel: pixel 0 has its centre at
            // -0.275, and its weights 0.275 and 0.725 both go to source pixel 0.
            t.emplace_back(std::clamp(j, 0, len - 1), 1.0 - (centre - j));
            t.emplace_back(std::clamp(j + 1, 0, len - 1), centre - j);
          }
          return t;
        };
        for (const auto& [sy, wy] : taps(y, fy, c.sh))
          for (const auto& [sx, wx] : taps(x, fx, c.sw)) {
            // Taps count from the rectangle's corner, hence the added offsets.
            const COLORREF v = GetPixel(src.dc, c.sx + sx, c.sy + sy);
            sum[0] += wx * wy * GetRValue(v);
            sum[1] += wx * wy * GetGValue(v);
            sum[2] += wx * wy * GetBValue(v);
            area += wx * wy;
          }
        const COLORREF got = GetPixel(dst.dc, x, y);
        // One level of tolerance leaves room for rounding; the assertion ends the test at the
        // first bad pixel instead of reporting thousands.
        ASSERT_NEAR(GetRValue(got), sum[0] / area, 1.0) << x << "," << y;
        ASSERT_NEAR(GetGValue(got), sum[1] / area, 1.0) << x << "," << y;
        ASSERT_NEAR(GetBValue(got), sum[2] / area, 1.0) << x << "," << y;
      }
  }
}

TEST(GdiBlit, TransparentAndAlphaBlend) {
  Canvas src(3, 1, kRed);
  SetPixel(src.dc, 1, 0, RGB(255, 0, 255));
  Canvas dst(3, 1, kBlue);
  TransparentBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, 3, 1, RGB(255, 0, 255));
  EXPECT_EQ(dst.Art({{kRed, 'r'}, {kBlue, 'b'}})[0], "rbr");

  // Per-pixel alpha over white: a premultiplied half-transparent red.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = -1;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  auto* px = static_cast<std::uint32_t*>(bits);
  px[0] = 0x80800000;  // a 128, r 128 (255 premultiplied)
  px[1] = 0x00000000;  // fully transparent
  HDC sdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(sdc, dib);
  Canvas white(2, 1);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(white.dc, 0, 0, 2, 1, sdc, 0, 0, 2, 1, bf));
  // Red is 128 + 255 * 127 / 255 = 255, while green and blue keep only the white's share, 127.
  // Multiplying the source by its alpha again would make red too dark.
  EXPECT_EQ(white.At(0, 0), RGB(255, 127, 127));
  EXPECT_EQ(white.At(1, 0), kWhite);
  // Constant alpha only: a plain mix.
  Canvas mix(1, 1, kBlack);
  Canvas solid(1, 1, kWhite);
  // 51 of 255 is one fifth, so white over black gives 51.
  BLENDFUNCTION half{AC_SRC_OVER, 0, 51, 0};
  AlphaBlend(mix.dc, 0, 0, 1, 1, solid.dc, 0, 0, 1, 1, half);
  EXPECT_EQ(mix.At(0, 0), RGB(51, 51, 51));
  // Columns 1 and 2 are asked for, but the bitmap ends at column 1.
  EXPECT_FALSE(AlphaBlend(mix.dc, 0, 0, 1, 1, sdc, 1, 0, 2, 1, bf));  // source rectangle too large
  SelectObject(sdc, old);
  DeleteObject(dib);
  DeleteDC(sdc);
}

TEST(GdiDib, SectionsShareMemoryInBothOrientations) {
  for (LONG sign : {-1, 1}) {
    SCOPED_TRACE(sign);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = 3;
    bi.bmiHeader.biHeight = 2 * sign;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SetPixel(dc, 0, 0, kRed);  // top-left
    auto* px = static_cast<std::uint32_t*>(bits);
    std::size_t topLeft = sign < 0 ? 0 : 3;  // bottom-up memory starts with the bottom row
    // DIB memory holds 0x00RRGGBB, the reverse of a COLORREF's byte order, so red is 0x00FF0000
    // here.
    EXPECT_EQ(px[topLeft], 0x00FF0000u);
    // Top-down, the last pixel is 1 * 3 + 2 = 5; bottom-up, the bottom row comes first and ends at
    // 2.
    px[sign < 0 ? 5 : 2] = 0x000000FF;  // bottom-right, written directly
    EXPECT_EQ(GetPixel(dc, 2, 1), kBlue);
    DIBSECTION ds;
    ASSERT_EQ(GetObject(dib, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, 2 * sign);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
  }
  BITMAPINFO bad{};
  bad.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bad.bmiHeader.biWidth = 2;
  bad.bmiHeader.biHeight = 2;
  bad.bmiHeader.biBitCount = 24;
  // Starts as a non-null value so that the last check proves the failing call itself cleared the
  // pointer.
  void* bits = reinterpret_cast<void*>(1);
  EXPECT_EQ(CreateDIBSection(nullptr, &bad, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
}

TEST(GdiDib, GetSetAndStretchDIBits) {
  Canvas c(3, 2);
  SetPixel(c.dc, 0, 0, kRed);
  SetPixel(c.dc, 2, 1, kBlue);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  ASSERT_EQ(GetDIBits(c.dc, c.bm, 0, 2, nullptr, &bi, DIB_RGB_COLORS), 2);  // fills the header
  EXPECT_EQ(bi.bmiHeader.biWidth, 3);
  EXPECT_EQ(bi.bmiHeader.biBitCount, 32);
  bi.bmiHeader.biBitCount = 24;  // bottom-up, rows padded to 4 bytes
  bi.bmiHeader.biHeight = 2;
  // Three pixels of 3 bytes make 9, padded to 12 for each of the two rows.
  std::vector<BYTE> rows(12 * 2);
  ASSERT_EQ(GetDIBits(c.dc, c.bm, 0, 2, rows.data(), &bi, DIB_RGB_COLORS), 2);
  // Bytes run blue, green, red, so pixel 2 has its blue at 6 and pixel 0 of the next row its red
  // at 12 + 2.
  EXPECT_EQ(rows[6], 0xFF);   // bottom row first: pixel 2 blue
  EXPECT_EQ(rows[12 + 2], 0xFF);  // then the top row: pixel 0 red
  // An 8-bit palette DIB written into the bitmap.
  struct {
    // BITMAPINFO has room for just one palette entry, so the header and both colours are laid out
    // together and passed by cast.
    BITMAPINFOHEADER h;
    RGBQUAD pal[2];
  } p8{};
  p8.h.biSize = sizeof(BITMAPINFOHEADER);
  p8.h.biWidth = 3;
  p8.h.biHeight = -2;
  p8.h.biPlanes = 1;
  p8.h.biBitCount = 8;
  p8.h.biClrUsed = 2;
  p8.pal[0] = RGBQUAD{0, 0, 0, 0};
  p8.pal[1] = RGBQUAD{0, 255, 0, 0};
  // Each row has three indexes and one padding byte, top row first: 1 0 1, then 0 1 0.
  const BYTE idx[8] = {1, 0, 1, 0, 0, 1, 0, 0};
  EXPECT_EQ(SetDIBits(c.dc, c.bm, 0, 2, idx, reinterpret_cast<BITMAPINFO*>(&p8), DIB_RGB_COLORS), 2);
  EXPECT_EQ(c.At(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(c.At(1, 1), RGB(0, 255, 0));
  EXPECT_EQ(c.At(1, 0), kBlack);
  // StretchDIBits: ySrc of a bottom-up DIB counts from its bottom row.
  std::uint32_t up[4] = {0x000000FF, 0x000000FF, 0x00FF0000, 0x00FF0000};  // bottom blue, top red
  BITMAPINFO b2{};
  b2.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  b2.bmiHeader.biWidth = 2;
  b2.bmiHeader.biHeight = 2;
  b2.bmiHeader.biPlanes = 1;
  b2.bmiHeader.biBitCount = 32;
  Canvas d(2, 1);
  // Row 0 with height 1 is the blue bottom row; counting from the top would give red.
  StretchDIBits(d.dc, 0, 0, 2, 1, 0, 0, 2, 1, up, &b2, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(d.At(0, 0), kBlue);
}

TEST(GdiDib, GradientFillRectangles) {
  Canvas c(4, 2);
  // Vertex colours are 16 bits a channel, so 0xFF00 stands for 255.
  TRIVERTEX v[2] = {{0, 0, 0, 0, 0, 0}, {4, 2, 0xFF00, 0, 0, 0}};
  GRADIENT_RECT gr{0, 1};
  ASSERT_TRUE(GradientFill(c.dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_H));
  // The right vertex at x = 4 lies outside the rectangle, so red runs 0, 63, 127, 191 and does not
  // reach 255.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(c.At(x, 1), RGB(x * 255 / 4, 0, 0)) << x;
  ASSERT_TRUE(GradientFill(c.dc, v, 2, &gr, 1, GRADIENT_FILL_RECT_V));
  EXPECT_EQ(c.At(3, 0), RGB(0, 0, 0));
  // Halfway down two rows: 255 / 2, truncated to 127. Column 3 held 191 after the horizontal fill,
  // so this also shows the second fill replaced it.
  EXPECT_EQ(c.At(3, 1), RGB(127, 0, 0));
}

TEST(GdiIcon, MaskAndImageFromBitmaps) {
  // 2x1: pixel 0 opaque red (mask 0), pixel 1 transparent (mask 1, colour 0).
  Canvas color(2, 1, kBlack);
  SetPixel(color.dc, 0, 0, kRed);
  // 0x40 is 01 in the top two bits: pixel 0 is drawn and pixel 1 lets the background through.
  const BYTE maskBits[2] = {0x40, 0};
  HBITMAP mask = CreateBitmap(2, 1, 1, 1, maskBits);
  ICONINFO ii{TRUE, 0, 0, mask, color.bm};
  HICON icon = CreateIconIndirect(&ii);
  ASSERT_NE(icon, nullptr);
  Canvas dst(2, 1, kBlue);
  // Zero width and height without DI_DEFAULTSIZE draw the icon at its own size.
  DrawIconEx(dst.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(dst.At(0, 0), kRed);
  EXPECT_EQ(dst.At(1, 0), kBlue);
  ICONINFO back{};
  ASSERT_TRUE(GetIconInfo(icon, &back));
  BITMAP bm;
  GetObject(back.hbmColor, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 2);
  // GetIconInfo hands out new bitmaps that the caller must delete.
  DeleteObject(back.hbmColor);
  DeleteObject(back.hbmMask);
  EXPECT_TRUE(DestroyIcon(icon));
  // The handle is already gone, so destroying it a second time must report failure.
  EXPECT_FALSE(DestroyIcon(icon));
  DeleteObject(mask);
}

}  // namespace
