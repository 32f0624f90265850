// Image codecs: round trips, the less common layouts, broken input, and the
// bridges to GDI bitmaps and surfaces. Pictures are made here, in memory.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/gdi/gdi.h"
#include "platform/image/image.h"

using orv::image::Format;
using orv::image::Image;

namespace {

// Builds images in memory, sends them through the encoders and decoders, and compares pixels,
// sizes and flags. Sample varies colour and alpha by position, so moved rows, columns or channels
// show up: with alpha, pixel (1, 1) is alpha 128, red 40, green 60, blue 50, held as 0xAARRGGBB.
// PaletteBmp uses Put16 and Put32 to lay out palette BMPs by hand, and OpenCV serves as an
// independent writer for 16-bit grey PNGs and 24-bit BMPs. Damaged input must make Decode return
// false, and a caller that passes an error string gets a message in it.
Image Sample(int w, int h, bool alpha) {
  Image im;
  im.width = w;
  im.height = h;
  im.hasAlpha = alpha;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t a = alpha ? static_cast<std::uint32_t>((x * 97 + y * 31) % 256) : 255;
      im.pixels.push_back(a << 24 | static_cast<std::uint32_t>(x * 40 % 256) << 16 |
                          static_cast<std::uint32_t>(y * 60 % 256) << 8 | static_cast<std::uint32_t>((x + y) * 25 % 256));
    }
  return im;
}

// Writes the low byte first whatever the host's own byte order, so 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}
// Only the low 16 bits are written; anything above them is dropped.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}

// A BMP with a palette: width 3, `height` rows (negative: top-down).
std::vector<std::uint8_t> PaletteBmp(int bpp, int height, const std::vector<std::uint32_t>& palette,
                                     const std::vector<std::uint8_t>& rows) {
  std::vector<std::uint8_t> b{'B', 'M'};
  // The pixels follow a 14-byte file header, a 40-byte info header and four bytes per colour, so
  // with two colours they start at 54 + 8 = 62.
  std::uint32_t off = 54 + static_cast<std::uint32_t>(palette.size()) * 4;
  Put32(b, off + static_cast<std::uint32_t>(rows.size()));
  Put32(b, 0);
  Put32(b, off);
  Put32(b, 40);
  Put32(b, 3);
  // The cast keeps the two's complement bits: -1 is written as FF FF FF FF, which a reader takes
  // as a signed, top-down height.
  Put32(b, static_cast<std::uint32_t>(height));
  Put16(b, 1);
  Put16(b, static_cast<std::uint32_t>(bpp));
  Put32(b, 0);
  Put32(b, static_cast<std::uint32_t>(rows.size()));
  Put32(b, 0);
  Put32(b, 0);
  // Stating the colour count lets an 8-bit file carry two palette entries instead of 256.
  Put32(b, static_cast<std::uint32_t>(palette.size()));
  Put32(b, 0);
  // A colour given as 0x00RRGGBB lands as blue, green, red, zero, the order of a BMP palette.
  for (std::uint32_t c : palette) Put32(b, c);
  // The rows go in as given, so the caller must already have padded each one to a multiple of four
  // bytes.
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST(ImageCodec, LosslessRoundTrips) {
  struct Case {
    Format format;
    bool alpha;
  } cases[] = {{Format::Png, true}, {Format::Png, false}, {Format::Bmp, true}, {Format::Bmp, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format) * 10 + c.alpha);
    Image in = Sample(7, 5, c.alpha), out;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(orv::image::Encode(in, c.format, &bytes));
    EXPECT_EQ(orv::image::DetectFormat(bytes.data(), bytes.size()), c.format);
    std::string err;
    ASSERT_TRUE(orv::image::Decode(bytes.data(), bytes.size(), &out, &err)) << err;
    EXPECT_EQ(out.width, 7);
    EXPECT_EQ(out.height, 5);
    EXPECT_EQ(out.hasAlpha, c.alpha);
    // Exact equality also rules out colours being multiplied by alpha on the way.
    EXPECT_EQ(out.pixels, in.pixels);
  }
}

TEST(ImageCodec, JpegIsClose) {
  Image in;
  in.width = in.height = 16;
  // A single flat colour leaves the lossy encoder little to distort, so a small tolerance of 6 per
  // channel is enough.
  in.pixels.assign(256, 0xFF3C78D8);
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(orv::image::Encode(in, Format::Jpeg, &bytes, 95));
  Image out;
  ASSERT_TRUE(orv::image::Decode(bytes.data(), bytes.size(), &out));
  EXPECT_FALSE(out.hasAlpha);
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(static_cast<int>((out.At(8, 8) >> (8 * c)) & 0xFF), static_cast<int>((in.At(8, 8) >> (8 * c)) & 0xFF), 6);
}

TEST(ImageCodec, OtherLayouts) {
  // 16-bit grey PNG (written by OpenCV): reduced to 8 bits, expanded to BGRA.
  cv::Mat grey(2, 2, CV_16UC1, cv::Scalar(0x8080));
  std::vector<uchar> png;
  cv::imencode(".png", grey, png);
  Image im;
  ASSERT_TRUE(orv::image::Decode(png.data(), png.size(), &im));
  EXPECT_EQ(im.At(1, 1), 0xFF808080u);
  // 8-bit palette BMP, bottom-up: the first row in the file is the bottom one.
  auto bmp8 = PaletteBmp(8, 2, {0x00FF0000, 0x000000FF}, {1, 0, 1, 0, 0, 0, 1, 0});
  ASSERT_TRUE(orv::image::Decode(bmp8.data(), bmp8.size(), &im));
  EXPECT_EQ(im.At(0, 1), 0xFF0000FFu);
  EXPECT_EQ(im.At(1, 1), 0xFFFF0000u);
  EXPECT_EQ(im.At(2, 0), 0xFF0000FFu);
  // 1-bit, top-down.
  auto bmp1 = PaletteBmp(1, -1, {0x00000000, 0x00FFFFFF}, {0xA0, 0, 0, 0});
  ASSERT_TRUE(orv::image::Decode(bmp1.data(), bmp1.size(), &im));
  EXPECT_EQ(im.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(im.At(1, 0), 0xFF000000u);
  EXPECT_EQ(im.At(2, 0), 0xFFFFFFFFu);
}

// 24-bit BMPs as OpenCV writes them (bottom-up, rows padded to 4 bytes) at
// widths of every padding, and the same turned top-down: every pixel as
// OpenCV reads it back.
TEST(ImageCodec, PlainBmpsOfEveryRowPadding) {
  // Widths 1, 2, 3 and 4 need 1, 2, 3 and 0 bytes of padding. Width 309 has 927 bytes in a row and
  // pads to 928.
  for (const int width : {1, 2, 3, 4, 5, 309}) {
    for (const bool topDown : {false, true}) {
      SCOPED_TRACE(std::to_string(width) + (topDown ? " top-down" : " bottom-up"));
      cv::Mat picture(7, width, CV_8UC3);
      cv::randu(picture, 0, 256);
      std::vector<uchar> bmp;
      ASSERT_TRUE(cv::imencode(".bmp", picture, bmp));
      if (topDown) {
        // The pixel offset is stored from byte 10, low byte first. The stride rounds width * 3 up
        // to a multiple of four: 5 pixels are 15 bytes and take 16.
        const std::size_t off = bmp[10] | bmp[11] << 8 | bmp[12] << 16, stride = (width * 3 + 3) / 4 * 4;
        std::vector<uchar> flipped(bmp.begin(), bmp.begin() + static_cast<long>(off));
        // The headers stay as they were and the rows are appended from last to first, so the
        // picture is the same once the height is negated.
        for (int y = 6; y >= 0; --y)
          flipped.insert(flipped.end(), bmp.begin() + static_cast<long>(off + stride * y),
                         bmp.begin() + static_cast<long>(off + stride * (y + 1)));
        const std::int32_t negative = -7;
        // The height field is at byte 22: 14 bytes of file header, then the info header's size and
        // width.
        std::memcpy(flipped.data() + 22, &negative, 4);
        bmp = flipped;
      }
      Image im;
      ASSERT_TRUE(orv::image::Decode(bmp.data(), bmp.size(), &im));
      ASSERT_EQ(im.width, width);
      ASSERT_EQ(im.height, 7);
      EXPECT_FALSE(im.hasAlpha);
      for (int y = 0; y < 7; ++y)
        for (int x = 0; x < width; ++x) {
          // OpenCV keeps a pixel as blue, green, red, hence v[2] in the red position below.
          const cv::Vec3b v = picture.at<cv::Vec3b>(y, x);
          ASSERT_EQ(im.At(x, y), 0xFF000000u | v[2] << 16 | v[1] << 8 | v[0]) << x << "," << y;
        }
      // Cut inside the pixels: refused, nothing read past the end.
      std::vector<uchar> cut(bmp.begin(), bmp.end() - 2);
      EXPECT_FALSE(orv::image::Decode(cut.data(), cut.size(), &im));
    }
  }
}

TEST(ImageCodec, IconsKeepEveryEntry) {
  Image small = Sample(16, 16, true), big = Sample(32, 32, true);
  std::vector<std::uint8_t> ico;
  ASSERT_TRUE(orv::image::EncodeIcon({small, big}, &ico));
  std::vector<orv::image::IconEntry> entries;
  // Starts as true so that the check below proves DecodeIcons wrote false.
  bool cursor = true;
  ASSERT_TRUE(orv::image::DecodeIcons(ico.data(), ico.size(), &entries, &cursor));
  EXPECT_FALSE(cursor);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].image.pixels, small.pixels);
  Image largest;
  // Plain Decode returns one image from the same bytes; here it must be the larger, although it is
  // the second entry.
  ASSERT_TRUE(orv::image::Decode(ico.data(), ico.size(), &largest));
  EXPECT_EQ(largest.width, 32);
  std::vector<std::uint8_t> cur;
  ASSERT_TRUE(orv::image::EncodeIcon({small}, &cur, true, POINT{5, 6}));
  // The vector still holds the two icons, so finding the hotspot in entry 0 requires the decoder
  // to replace old entries, not append.
  ASSERT_TRUE(orv::image::DecodeIcons(cur.data(), cur.size(), &entries, &cursor));
  EXPECT_TRUE(cursor);
  EXPECT_EQ(entries[0].hotspot.x, 5);
  EXPECT_EQ(entries[0].hotspot.y, 6);
}

TEST(ImageCodec, BrokenInputFailsCleanly) {
  Image good = Sample(4, 4, false), out;
  std::vector<std::uint8_t> png, bmp, ico;
  orv::image::Encode(good, Format::Png, &png);
  orv::image::Encode(good, Format::Bmp, &bmp);
  orv::image::EncodeIcon({good}, &ico);
  // The 20 bytes keep the PNG signature and stop after the width inside the first chunk, so the
  // format can be recognised but the header is incomplete.
  std::vector<std::uint8_t> cutPng(png.begin(), png.begin() + 20), cutBmp(bmp.begin(), bmp.begin() + 60);
  std::vector<std::uint8_t> badIco = ico;
  // The first directory entry follows a 6-byte header and holds its data offset at byte 12, low
  // byte first. Two bytes of 0xFF make that at least 65535.
  badIco[6 + 12] = 0xFF;  // entry offset far past the end
  badIco[6 + 13] = 0xFF;
  const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
  } cases[] = {{"cut png", cutPng.data(), cutPng.size()},
               {"cut bmp", cutBmp.data(), cutBmp.size()},
               {"bad ico", badIco.data(), badIco.size()},
               {"junk", junk, sizeof junk},
               {"empty", junk, 0}};
  for (const Case& c : cases) {
    std::string err;
    EXPECT_FALSE(orv::image::Decode(c.data, c.size, &out, &err)) << c.name;
    EXPECT_FALSE(err.empty()) << c.name;
  }
  std::string err;
  EXPECT_FALSE(orv::image::DecodeFile("/nonexistent/x.png", &out, &err));
  EXPECT_FALSE(orv::image::Encode(Image{}, Format::Png, &png, 90, &err));
}

TEST(ImageCodec, BitmapsAndSurfaces) {
  Image in = Sample(5, 3, true);
  HBITMAP bm = orv::image::ToBitmap(in);
  ASSERT_NE(bm, nullptr);
  Image back;
  ASSERT_TRUE(orv::image::FromBitmap(bm, &back));
  EXPECT_EQ(back.pixels, in.pixels);
  HBITMAP pm = orv::image::ToBitmap(in, true);
  orv::image::FromBitmap(pm, &back);
  // Pixel (4, 2) has alpha (388 + 62) % 256 = 194 and red 160. Premultiplied red is (160 * 194 +
  // 127) / 255 = 122; adding 127 rounds to the nearest value.
  std::uint32_t v = in.At(4, 2), p = back.At(4, 2), a = v >> 24;
  EXPECT_EQ((p >> 16) & 0xFF, (((v >> 16) & 0xFF) * a + 127) / 255);
  // What GDI drew (alpha 0) is saved opaque.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  // The rectangle covers the whole 5 x 3 bitmap, so none of the sample's alpha values survive to
  // influence the saved file.
  RECT r{0, 0, 5, 3};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  SelectObject(dc, old);
  DeleteDC(dc);
  // The process id keeps test runs at the same time from sharing one file.
  auto path = std::filesystem::temp_directory_path() / ("orv_image_test_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(orv::image::SaveBitmap(bm, path.string()));
  Image saved;
  ASSERT_TRUE(orv::image::DecodeFile(path.string(), &saved));
  EXPECT_EQ(saved.At(2, 1), 0xFF808080u);
  std::filesystem::remove(path);
  // The extension must be matched without regard to case, and the four-letter form counts as JPEG.
  EXPECT_EQ(orv::image::FormatFromPath("a/b/C.JPEG"), Format::Jpeg);
  DeleteObject(bm);
  DeleteObject(pm);
}

}  // namespace
