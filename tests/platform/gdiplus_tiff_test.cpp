// TIFF through GDI+: files written here with libtiff (pages, alpha, grey,
// orientation), read as Bitmaps from a file and a stream, saved by the
// TIFF encoder, and damaged or oversized files refused.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/strconv.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/ole/ole.h"

namespace {

using namespace Gdiplus;
namespace fs = std::filesystem;

// Writes small TIFF files into a temporary directory named after the process and checks what GDI+
// makes of them: pixels, frames, formats and status codes. WriteTiff makes valid files through
// libtiff, while HandMadeTiff lays out bytes directly so that a header can claim a size with no
// pixels behind it. Bytes and StreamOf turn a file into an IStream, which lets the same content
// take both routes into a Bitmap. SetUp must start GDI+ before a Bitmap exists; it also silences
// libtiff's process-wide handlers, so refused files print nothing.
struct TiffFixture : ::testing::Test {
  ULONG_PTR token = 0;
  fs::path dir;
  void SetUp() override {
    GdiplusStartupInput in;
    ASSERT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
    dir = fs::path(::testing::TempDir()) / ("orv_tiff_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  }
  void TearDown() override {
    GdiplusShutdown(token);
    fs::remove_all(dir);
  }
  std::wstring W(const fs::path& p) { return orv::platform::from_utf8(p.string()); }
};

// One page: spp samples of 8 bits per pixel from `pixel(x, y, sample)`.
struct Page {
  // `spp` selects the layout: 1 is grey and 3 is RGB, while 2 and 4 add alpha as the last sample.
  int w, h, spp;
  std::uint16_t photometric;
  std::uint16_t orientation;
  // `y` counts rows in file order, which is not display order when the orientation starts at the
  // bottom.
  std::function<std::uint8_t(int, int, int)> pixel;
};

// Returns void because the ASSERT macros require it. A failed one leaves only this function, and
// the calling test carries on.
void WriteTiff(const fs::path& path, const std::vector<Page>& pages) {
  TIFF* t = TIFFOpen(path.string().c_str(), "w");
  ASSERT_NE(t, nullptr);
  for (const Page& p : pages) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(p.w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(p.h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, p.spp);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, p.photometric);
    // Contiguous layout interleaves the samples of a pixel, which is what the index x * spp + s
    // below produces.
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, p.orientation);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
    if (p.spp == 4 || p.spp == 2) {
      // Unassociated means the colours are stored without being multiplied by alpha. Without this
      // tag the extra sample would have no declared meaning.
      std::uint16_t kind = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(p.w * p.spp));
    for (int y = 0; y < p.h; ++y) {
      for (int x = 0; x < p.w; ++x)
        for (int s = 0; s < p.spp; ++s) row[static_cast<std::size_t>(x * p.spp + s)] = p.pixel(x, y, s);
      ASSERT_GE(TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0), 0);
    }
    // Finishes the current page; the fields set in the next round then describe a new one.
    TIFFWriteDirectory(t);
  }
  TIFFClose(t);
}

std::vector<std::uint8_t> Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

IStream* StreamOf(const std::vector<std::uint8_t>& bytes) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(g), bytes.data(), bytes.size());
  GlobalUnlock(g);
  IStream* s = nullptr;
  // TRUE gives the memory block to the stream, which frees it on its last Release, so callers
  // release the stream and nothing else.
  CreateStreamOnHGlobal(g, TRUE, &s);
  return s;
}

ARGB Px(Bitmap& b, int x, int y) {
  Color c;
  b.GetPixel(x, y, &c);
  return c.GetValue();
}

CLSID TiffEncoder() {
  // The first call reports the byte size, which is more than n structures because the strings they
  // point to share the buffer. The class id is therefore returned by value before the buffer goes.
  UINT n = 0, size = 0;
  GetImageEncodersSize(&n, &size);
  std::vector<std::uint8_t> buf(size);
  auto* info = reinterpret_cast<ImageCodecInfo*>(buf.data());
  GetImageEncoders(n, size, info);
  for (UINT i = 0; i < n; ++i)
    if (std::wstring(info[i].MimeType) == L"image/tiff") return info[i].Clsid;
  // Records a failure without stopping the test; the caller goes on with GUID_NULL.
  ADD_FAILURE() << "no TIFF encoder";
  return GUID_NULL;
}

TEST_F(TiffFixture, PagesFromAFileAndAStream) {
  const fs::path tif = dir / "two pages.tif";
  // Columns 0 to 3 are (255, 0, 0) and columns 4 to 7 are (0, 200, 0). As 200 is 0xC8, pixel (6,
  // 5) must read 0xFF00C800.
  auto halves = [](int x, int, int s) -> std::uint8_t { return x < 4 ? (s == 0 ? 255 : 0) : (s == 1 ? 200 : 0); };
  auto blue = [](int, int, int s) -> std::uint8_t { return s == 2 ? 255 : 0; };
  WriteTiff(tif, {{8, 6, 3, PHOTOMETRIC_RGB, ORIENTATION_TOPLEFT, halves},
                  {8, 6, 3, PHOTOMETRIC_RGB, ORIENTATION_TOPLEFT, blue}});

  Bitmap fromFile(W(tif).c_str());
  IStream* s = StreamOf(Bytes(tif));
  Bitmap fromStream(s, FALSE);
  // The test's reference goes before the bitmap is used, so pixels and the later switch to the
  // second page must work without it.
  s->Release();
  for (Bitmap* b : {&fromFile, &fromStream}) {
    ASSERT_EQ(b->GetLastStatus(), Ok);
    EXPECT_EQ(b->GetWidth(), 8u);
    EXPECT_EQ(b->GetHeight(), 6u);
    EXPECT_EQ(b->GetPixelFormat(), PixelFormat24bppRGB);
    GUID raw{};
    b->GetRawFormat(&raw);
    EXPECT_TRUE(raw == ImageFormatTIFF);
    EXPECT_EQ(b->GetFrameCount(&FrameDimensionPage), 2u);
    EXPECT_EQ(Px(*b, 1, 1), 0xFFFF0000u);
    EXPECT_EQ(Px(*b, 6, 5), 0xFF00C800u);
    // Frames count from 0: of two pages, 1 is the last and 2 is refused.
    ASSERT_EQ(b->SelectActiveFrame(&FrameDimensionPage, 1), Ok);
    EXPECT_EQ(Px(*b, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(b->SelectActiveFrame(&FrameDimensionPage, 2), InvalidParameter);
  }
  // Image::FromFile, as the thumbnail strip opens its pictures, and a thumbnail.
  Image* img = Image::FromFile(W(tif).c_str());
  ASSERT_NE(img, nullptr);
  ASSERT_EQ(img->GetLastStatus(), Ok);
  // The thumbnail is a separate image that the caller deletes. Shrinking 8 x 6 to 4 x 3 maps its
  // pixel (0, 0) to columns 0 and 1, which are pure red.
  Image* thumb = img->GetThumbnailImage(4, 3);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->GetWidth(), 4u);
  EXPECT_EQ(Px(*static_cast<Bitmap*>(thumb), 0, 0) & 0xFFFFFF, 0xFF0000u);
  delete thumb;
  delete img;
}

TEST_F(TiffFixture, AlphaGreyAndOrientation) {
  // RGBA with unassociated alpha: colours come back as written.
  const fs::path rgba = dir / "alpha.tif";
  WriteTiff(rgba, {{4, 4, 4, PHOTOMETRIC_RGB, ORIENTATION_TOPLEFT, [](int x, int, int s) -> std::uint8_t {
                      const std::uint8_t px[2][4] = {{255, 0, 0, 128}, {0, 0, 255, 255}};
                      return px[x < 2 ? 0 : 1][s];
                    }}});
  Bitmap a(W(rgba).c_str());
  ASSERT_EQ(a.GetLastStatus(), Ok);
  EXPECT_EQ(a.GetPixelFormat(), PixelFormat32bppARGB);
  // Red stays 255 next to alpha 128; a premultiplied result would show about 128 instead.
  EXPECT_EQ(Px(a, 0, 0), 0x80FF0000u);
  EXPECT_EQ(Px(a, 3, 3), 0xFF0000FFu);

  // Grey, stored bottom row first: the top row is the one written last.
  const fs::path grey = dir / "grey.tif";
  WriteTiff(grey, {{3, 5, 1, PHOTOMETRIC_MINISBLACK, ORIENTATION_BOTLEFT,
                    [](int, int y, int) -> std::uint8_t { return static_cast<std::uint8_t>(y * 50); }}});
  Bitmap g(W(grey).c_str());
  ASSERT_EQ(g.GetLastStatus(), Ok);
  // With five rows stored from the bottom, display row y is file row 4 - y: the top is 4 * 50 =
  // 200 = 0xC8, and display row 4 is file row 0, black.
  EXPECT_EQ(Px(g, 0, 0), 0xFFC8C8C8u);  // row 4 of the file
  EXPECT_EQ(Px(g, 2, 4), 0xFF000000u);
}

TEST_F(TiffFixture, TheEncoderWritesWhatTheDecoderReads) {
  Bitmap src(5, 3, PixelFormat32bppARGB);
  // Alpha runs from 50 to 210 across a row and is never 0, which the division by alpha in the
  // tolerance below depends on.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) src.SetPixel(x, y, Color(static_cast<BYTE>(50 + x * 40), static_cast<BYTE>(x * 60), 10, static_cast<BYTE>(y * 100)));
  const CLSID tiff = TiffEncoder();
  const fs::path out = dir / "saved.tif";
  ASSERT_EQ(src.Save(W(out).c_str(), &tiff), Ok);
  auto bytes = Bytes(out);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_TRUE((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'));
  Bitmap back(W(out).c_str());
  ASSERT_EQ(back.GetLastStatus(), Ok);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      ARGB want = Px(src, x, y), got = Px(back, x, y);
      // libtiff hands colours premultiplied: a faint pixel loses a little.
      const int tol = 1 + 128 / static_cast<int>(want >> 24);
      for (int c = 0; c < 32; c += 8)
        EXPECT_NEAR(static_cast<int>((got >> c) & 0xFF), static_cast<int>((want >> c) & 0xFF), tol) << x << "," << y;
    }
  // Into a stream as well.
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  EXPECT_EQ(src.Save(s, &tiff), Ok);
  STATSTG st{};
  s->Stat(&st, STATFLAG_NONAME);
  // The same image and encoder must give as many bytes in a stream as in the file.
  EXPECT_EQ(st.cbSize.QuadPart, bytes.size());
  s->Release();
}

// A little-endian TIFF header with one IFD of (tag, type, value) entries.
std::vector<std::uint8_t> HandMadeTiff(const std::vector<std::array<std::uint32_t, 3>>& entries) {
  // The byte order mark, the number 42, then the offset of the first directory, which follows at
  // once at byte 8.
  std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto p16 = [&](std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto p32 = [&](std::uint32_t v) {
    p16(v & 0xFFFF);
    p16(v >> 16);
  };
  p16(static_cast<std::uint32_t>(entries.size()));
  for (const auto& e : entries) {
    p16(e[0]);
    p16(e[1]);
    p32(1);
    // Type 3 is a 16-bit value: it fills the first two bytes of the four-byte value field and
    // zeros fill the rest, keeping each entry at 12 bytes.
    if (e[1] == 3) {
      p16(e[2]);
      p16(0);
    } else {
      p32(e[2]);
    }
  }
  // A next-directory offset of 0 ends the chain, so the file has one page.
  p32(0);
  b.resize(b.size() + 64, 0);
  return b;
}

TEST_F(TiffFixture, DamagedAndHugeFilesAreRefused) {
  // Truncated after the header.
  const fs::path tif = dir / "cut.tif";
  WriteTiff(tif, {{16, 16, 3, PHOTOMETRIC_RGB, ORIENTATION_TOPLEFT, [](int, int, int) -> std::uint8_t { return 9; }}});
  auto bytes = Bytes(tif);
  // 4 bytes end inside the 8-byte header, 12 leave only four bytes after it, and the last case
  // scales with the size of the written file.
  for (std::size_t keep : {std::size_t{4}, std::size_t{12}, bytes.size() / 2}) {
    IStream* s = StreamOf(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep)));
    Bitmap b(s, FALSE);
    s->Release();
    EXPECT_NE(b.GetLastStatus(), Ok) << keep;
  }
  // 100000 x 100000 claimed: refused before any pixel memory is taken.
  auto huge = HandMadeTiff({{256, 4, 100000}, {257, 4, 100000}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                            {273, 4, 200}, {277, 3, 1}, {278, 4, 100000}, {279, 4, 64}});
  IStream* s = StreamOf(huge);
  Bitmap b(s, FALSE);
  s->Release();
  // Refusal has its own status here, OutOfMemory, and the bitmap must not report the claimed
  // width.
  EXPECT_EQ(b.GetLastStatus(), OutOfMemory);
  EXPECT_EQ(b.GetWidth(), 0u);
}

}  // namespace
