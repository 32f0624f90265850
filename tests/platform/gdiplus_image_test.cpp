// GDI+ images: decoding from streams and files, pixel access and LockBits,
// the encoders and saving, thumbnails, GDI bitmaps, and GIFs with every
// frame and its delay.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdiplus/gdiplus.h"
#include "platform/image/image.h"
#include "platform/ole/gif_decoder.h"
#include "platform/res/resources.h"

namespace {

using namespace Gdiplus;

// Every test body runs between the startup and the shutdown of one token. A test's local objects
// are destroyed when its body returns, which is before TearDown, so the GDI+ objects go while the
// token is still up.
struct ImageFixture : ::testing::Test {
  ULONG_PTR token = 0;
  void SetUp() override {
    GdiplusStartupInput in;
    ASSERT_EQ(GdiplusStartup(&token, &in, nullptr), Ok);
  }
  void TearDown() override { GdiplusShutdown(token); }
};

// The caller owns the one reference returned and must Release it. TRUE hands the memory block to
// the stream, which frees it on the last Release. A reader that starts at the current position
// finds nothing here, so the OleLoadPicture test seeks back first.
IStream* StreamOf(const std::vector<std::uint8_t>& bytes) {
  IStream* s = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &s);
  s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  return s;  // left at its end, as the picture controls leave it
}

// 8 x 6: left half opaque red, right half half-transparent green.
orv::image::Image Halves() {
  orv::image::Image img;
  img.width = 8;
  img.height = 6;
  img.hasAlpha = true;
  img.pixels.resize(48);
  // The pixels are ARGB with straight alpha: the right half keeps green at 0xFF beside alpha 0x80,
  // where premultiplied data would hold 0x80008000. Columns 0 to 3 are red and 4 to 7 green, so
  // (0, 0) and (7, 5) sample one half each.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) img.At(x, y) = x < 4 ? 0xFFFF0000u : 0x8000FF00u;
  return img;
}

// Finds an encoder's CLSID by its MIME type in two calls, first for the count and byte size, then
// for the data. The CLSID is returned by value, so it outlives the buffer. A miss is recorded with
// ADD_FAILURE because a fatal assertion can't be used in a function that returns a value.
CLSID EncoderOf(const wchar_t* mime) {
  UINT n = 0, size = 0;
  EXPECT_EQ(GetImageEncodersSize(&n, &size), Ok);
  // The block is sized by the byte count and not by n entries, as the strings the entries point to
  // need room as well.
  std::vector<std::uint8_t> buf(size);
  auto* info = reinterpret_cast<ImageCodecInfo*>(buf.data());
  EXPECT_EQ(GetImageEncoders(n, size, info), Ok);
  for (UINT i = 0; i < n; ++i)
    if (std::wstring(info[i].MimeType) == mime) return info[i].Clsid;
  ADD_FAILURE() << "no encoder";
  return GUID_NULL;
}

TEST_F(ImageFixture, PngWithAlphaFromAStreamLeftAtItsEnd) {
  std::vector<std::uint8_t> png;
  ASSERT_TRUE(orv::image::Encode(Halves(), orv::image::Format::Png, &png));
  IStream* s = StreamOf(png);
  Bitmap bm(s, FALSE);
  // The test gives up its reference before it reads anything, so the checks below hold only if the
  // bitmap doesn't lean on the caller's reference.
  s->Release();
  ASSERT_EQ(bm.GetLastStatus(), Ok);
  EXPECT_EQ(bm.GetWidth(), 8u);
  EXPECT_EQ(bm.GetHeight(), 6u);
  EXPECT_EQ(bm.GetPixelFormat(), PixelFormat32bppARGB);
  GUID raw;
  bm.GetRawFormat(&raw);
  EXPECT_EQ(raw, ImageFormatPNG);
  Color c;
  bm.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
  bm.GetPixel(7, 5, &c);
  // The colour must come back as it was encoded, with green still 255 at alpha 128. A decoder that
  // premultiplies and doesn't undo it would give 128 for green.
  EXPECT_EQ(c.GetValue(), 0x8000FF00u);
  // Valid columns are 0 to 7, so x = 8 is the first one out of range.
  EXPECT_EQ(bm.GetPixel(8, 0, &c), InvalidParameter);
}

TEST_F(ImageFixture, BadInputGivesAClearStatus) {
  std::vector<std::uint8_t> junk(64, 0x42);
  IStream* s = StreamOf(junk);
  Bitmap bad(s);
  s->Release();
  EXPECT_EQ(bad.GetLastStatus(), UnknownImageFormat);
  EXPECT_EQ(bad.GetWidth(), 0u);
  // FromFile hands back an object even when the file is absent; the failure sits in its status.
  // That is why the result can be dereferenced on the next line.
  std::unique_ptr<Image> missing(Image::FromFile(L"/nonexistent/picture.png"));
  EXPECT_EQ(missing->GetLastStatus(), FileNotFound);
  // A Graphics on a failed image reports its own InvalidParameter and doesn't pass on the image's
  // FileNotFound.
  Graphics g(missing.get());
  EXPECT_EQ(g.GetLastStatus(), InvalidParameter);
  // The cast picks the stream constructor, since a bare nullptr would fit several pointer
  // overloads.
  Bitmap none(static_cast<IStream*>(nullptr));
  EXPECT_EQ(none.GetLastStatus(), InvalidParameter);

  // Wider than cairo can draw: refused with a status, pixels still usable.
  Bitmap wide(40000, 1, PixelFormat32bppARGB);
  ASSERT_EQ(wide.GetLastStatus(), Ok);
  EXPECT_EQ(wide.SetPixel(39999, 0, Color(255, 1, 2, 3)), Ok);
  Graphics into(&wide);
  SolidBrush brush(Color(255, 0, 0));
  EXPECT_EQ(into.FillRectangle(&brush, 0, 0, 10, 1), OutOfMemory);
  Bitmap small(4, 4);
  Graphics onSmall(&small);
  // The size limit holds for a source as well as a target: the 4 x 4 bitmap can be drawn on, but
  // the 40000-pixel image can't be drawn from.
  EXPECT_EQ(onSmall.DrawImage(&wide, 0, 0), OutOfMemory);
  // Both sides are 16384, below the 40000 accepted above, so it is the area that is refused: 2^28
  // pixels, or 1 GiB at four bytes a pixel.
  EXPECT_EQ(Bitmap(1 << 14, 1 << 14).GetLastStatus(), InvalidParameter);
}

TEST_F(ImageFixture, LockBitsReadsAndWrites24And32Bit) {
  std::vector<std::uint8_t> png;
  orv::image::Encode(Halves(), orv::image::Format::Png, &png);
  IStream* s = StreamOf(png);
  Bitmap bm(s);
  s->Release();
  BitmapData data;
  Rect all(0, 0, 8, 6);
  ASSERT_EQ(bm.LockBits(&all, ImageLockModeRead, PixelFormat24bppRGB, &data), Ok);
  // 8 pixels of 3 bytes make 24, already a multiple of 4, so the row has no padding.
  EXPECT_EQ(data.Stride, 24);
  auto* row = static_cast<const BYTE*>(data.Scan0);
  EXPECT_EQ(row[0], 0);  // B, G, R
  EXPECT_EQ(row[1], 0);
  EXPECT_EQ(row[2], 255);
  // Byte 13 is the green of pixel 4, the first of the right half. It reads 255 and not 128, so the
  // conversion to 24 bits drops alpha without blending.
  EXPECT_EQ(row[4 * 3 + 1], 255);
  // One lock at a time.
  BitmapData second;
  EXPECT_EQ(bm.LockBits(&all, ImageLockModeRead, PixelFormat24bppRGB, &second), WrongState);
  // The refused second lock must leave the first one intact, so its UnlockBits still succeeds.
  ASSERT_EQ(bm.UnlockBits(&data), Ok);

  // The rectangle is x, y, width, height, so it covers columns 2 and 3 of rows 1 and 2. Below, (3,
  // 2) is its last pixel and (1, 2) lies just left of it.
  Rect part(2, 1, 2, 2);
  ASSERT_EQ(bm.LockBits(&part, ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
  // Rows are stepped by data.Stride and not by 2 * 4 bytes, because a locked part may keep the
  // stride of the whole bitmap. The pixels are read back only after UnlockBits, since until then
  // the data may sit in a separate buffer.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(data.Scan0) + y * data.Stride)[x] = 0xFF112233u;
  ASSERT_EQ(bm.UnlockBits(&data), Ok);
  Color c;
  bm.GetPixel(3, 2, &c);
  EXPECT_EQ(c.GetValue(), 0xFF112233u);
  bm.GetPixel(1, 2, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u);

  // Columns 6 to 9 run past the width of 8. The rectangle is refused rather than clipped, and a
  // pixel format that LockBits doesn't take gives the same status.
  Rect outside(6, 0, 4, 4);
  EXPECT_EQ(bm.LockBits(&outside, ImageLockModeRead, PixelFormat24bppRGB, &data), InvalidParameter);
  EXPECT_EQ(bm.LockBits(&all, ImageLockModeRead, 0x00021005, &data), InvalidParameter);
}

TEST_F(ImageFixture, EncodersListAndSaveRoundTrips) {
  UINT n = 0, size = 0;
  ASSERT_EQ(GetImageEncodersSize(&n, &size), Ok);
  ASSERT_EQ(n, 5u);
  std::vector<std::uint8_t> buf(size);
  auto* info = reinterpret_cast<ImageCodecInfo*>(buf.data());
  ASSERT_EQ(GetImageEncoders(n, size, info), Ok);
  std::vector<std::wstring> mimes;
  for (UINT i = 0; i < n; ++i) mimes.emplace_back(info[i].MimeType);
  // The order is checked along with the names, so a reordered encoder table fails here.
  EXPECT_EQ(mimes,
            (std::vector<std::wstring>{L"image/bmp", L"image/jpeg", L"image/gif", L"image/png", L"image/tiff"}));
  // One byte less than the size asked for must be refused before anything is written past the
  // caller's buffer.
  EXPECT_EQ(GetImageEncoders(n, size - 1, info), InvalidParameter);

  // tolerance is the error allowed on a colour channel, wide for JPEG because it is lossy. alpha
  // tells whether the half-transparent pixel must survive exactly; where it is false, only its
  // green is compared.
  struct Case {
    const wchar_t* mime;
    GUID format;
    int tolerance;
    bool alpha;
  } cases[] = {
      {L"image/bmp", ImageFormatBMP, 0, true},
      {L"image/png", ImageFormatPNG, 0, true},
      {L"image/jpeg", ImageFormatJPEG, 40, false},
      {L"image/gif", ImageFormatGIF, 8, false},
  };
  std::vector<std::uint8_t> png;
  orv::image::Encode(Halves(), orv::image::Format::Png, &png);
  IStream* in = StreamOf(png);
  Bitmap src(in);
  in->Release();
  for (const Case& c : cases) {
    CLSID clsid = EncoderOf(c.mime);
    IStream* out = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &out);
    ASSERT_EQ(src.Save(out, &clsid), Ok) << c.mime;
    // The stream isn't rewound after Save, so the constructor has to find the start of the data by
    // itself.
    Bitmap back(out);
    out->Release();
    ASSERT_EQ(back.GetLastStatus(), Ok) << c.mime;
    GUID raw;
    back.GetRawFormat(&raw);
    EXPECT_EQ(raw, c.format);
    Color left, right;
    back.GetPixel(0, 0, &left);
    back.GetPixel(7, 5, &right);
    EXPECT_NEAR(left.GetR(), 255, c.tolerance) << static_cast<const void*>(c.mime);
    EXPECT_NEAR(left.GetG(), 0, c.tolerance);
    if (c.alpha) {
      EXPECT_EQ(right.GetValue(), 0x8000FF00u);
    }
    EXPECT_NEAR(right.GetG(), 255, c.tolerance);
  }
  // To a file, and an unknown encoder.
  std::string path = (std::filesystem::temp_directory_path() / "orv_gdiplus_save.bmp").string();
  // Widening char by char gives the right path only while the temporary directory's name is plain
  // ASCII.
  std::wstring wpath(path.begin(), path.end());
  CLSID bmp = EncoderOf(L"image/bmp");
  ASSERT_EQ(src.Save(wpath.c_str(), &bmp), Ok);
  std::unique_ptr<Bitmap> loaded(Bitmap::FromFile(wpath.c_str()));
  EXPECT_EQ(loaded->GetLastStatus(), Ok);
  EXPECT_EQ(loaded->GetWidth(), 8u);
  std::remove(path.c_str());
  CLSID none = GUID_NULL;
  // FileNotFound speaks of the encoder here, as the same path was written without trouble a few
  // lines above.
  EXPECT_EQ(src.Save(wpath.c_str(), &none), FileNotFound);
}

TEST_F(ImageFixture, ThumbnailsAndGdiBitmaps) {
  Bitmap wide(400, 200, PixelFormat24bppRGB);
  {
    // The inner block ends this Graphics before the bitmap is read for the thumbnail.
    Graphics g(&wide);
    SolidBrush red(Color(255, 0, 0)), blue(Color(0, 0, 255));
    g.FillRectangle(&red, 0, 0, 200, 200);
    g.FillRectangle(&blue, 200, 0, 200, 200);
  }
  // The scale is 1/4, so the colour edge at x = 200 lands on x = 50. Columns 10 and 90 stem from
  // about 40 and 360, far from any blending at the edge.
  std::unique_ptr<Image> thumb(wide.GetThumbnailImage(100, 50));
  ASSERT_EQ(thumb->GetWidth(), 100u);
  ASSERT_EQ(thumb->GetHeight(), 50u);
  auto* tb = static_cast<Bitmap*>(thumb.get());
  Color c;
  tb->GetPixel(10, 25, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
  tb->GetPixel(90, 25, &c);
  EXPECT_EQ(c.GetValue(), 0xFF0000FFu);

  // GetHBITMAP puts the pixels over the background colour.
  std::vector<std::uint8_t> png;
  orv::image::Encode(Halves(), orv::image::Format::Png, &png);
  IStream* s = StreamOf(png);
  Bitmap halves(s);
  s->Release();
  HBITMAP h = nullptr;
  // Over white, green at alpha 128 gives 255 * 127 / 255 = 127 for red and keeps green at 255. The
  // caller owns the returned bitmap and deletes it at the end, after fromGdi has been made from it
  // and read.
  ASSERT_EQ(halves.GetHBITMAP(Color(255, 255, 255), &h), Ok);
  orv::image::Image pixels;
  ASSERT_TRUE(orv::image::FromBitmap(h, &pixels, true));
  EXPECT_EQ(pixels.At(0, 0) & 0xFFFFFF, 0xFF0000u);
  std::uint32_t over = pixels.At(7, 0);
  EXPECT_NEAR((over >> 16) & 0xFF, 127, 1);
  EXPECT_EQ((over >> 8) & 0xFF, 255u);
  // And back: a bitmap from the GDI bitmap.
  Bitmap fromGdi(h, nullptr);
  ASSERT_EQ(fromGdi.GetLastStatus(), Ok);
  fromGdi.GetPixel(0, 0, &c);
  EXPECT_EQ(c.GetValue(), 0xFFFF0000u);
  DeleteObject(h);
}

// A GIF made with giflib: frames of solid colours at their own rectangles.
struct GifSpec {
  // colour is an index into MakeGif's table: 1 red, 2 green, 3 blue. delay counts hundredths of a
  // second, and disposal takes giflib's DISPOSE_ values.
  int left, top, w, h, colour, delay, disposal;
};
// giflib's output callback, which appends to the vector given to EGifOpen as user data. The return
// value is the count written; anything but n would be taken as a write error.
int WriteMem(GifFileType* g, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(g->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}
std::vector<std::uint8_t> MakeGif(int w, int h, const std::vector<GifSpec>& frames) {
  std::vector<std::uint8_t> out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, WriteMem, &err);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // giflib wants a power of two for the number of colours. The 2 passed to EGifPutScreenDesc is
  // the matching number of bits.
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Frame delays and disposals need GIF89. The version must be set before EGifPutScreenDesc, which
  // writes the file header.
  EGifSetGifVersion(g, true);
  EGifPutScreenDesc(g, w, h, 2, 0, map);
  for (const GifSpec& f : frames) {
    GraphicsControlBlock gcb{f.disposal, false, f.delay, NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    // A graphics control extension applies to the image that follows it, so it is written before
    // that frame's descriptor.
    EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(g, f.left, f.top, f.w, f.h, false, nullptr);
    std::vector<GifPixelType> line(f.w, static_cast<GifPixelType>(f.colour));
    // giflib expects exactly w * h pixels for the frame; a missing line would leave its data
    // unfinished.
    for (int y = 0; y < f.h; ++y) EGifPutLine(g, line.data(), f.w);
  }
  GifFreeMapObject(map);
  // Closing writes the trailer through WriteMem, so out is complete only after this call and must
  // outlive it. The map could be freed earlier because the screen descriptor keeps a copy.
  EGifCloseFile(g, &err);
  return out;
}

TEST_F(ImageFixture, GifFramesDelaysAndDisposals) {
  // Red full frame; green square kept; blue square cleared after it shows.
  auto gif = MakeGif(8, 8,
                     {{0, 0, 8, 8, 1, 10, DISPOSE_DO_NOT},
                      {0, 0, 4, 4, 2, 20, DISPOSE_DO_NOT},
                      {4, 4, 4, 4, 3, 30, DISPOSE_BACKGROUND},
                      {0, 4, 2, 2, 2, 40, DISPOSE_DO_NOT}});
  orv::image::GifAnimation anim;
  ASSERT_TRUE(orv::image::DecodeGif(gif.data(), gif.size(), &anim));
  ASSERT_EQ(anim.frames.size(), 4u);
  EXPECT_EQ(anim.frames[1].rect.right, 4);
  EXPECT_EQ(anim.frames[2].disposal, DISPOSE_BACKGROUND);
  EXPECT_EQ(anim.frames[3].canvas.At(6, 6), 0u);  // cleared by frame 2's disposal

  IStream* s = StreamOf(gif);
  Image img(s);
  s->Release();
  ASSERT_EQ(img.GetLastStatus(), Ok);
  GUID dim;
  ASSERT_EQ(img.GetFrameDimensionsCount(), 1u);
  img.GetFrameDimensionsList(&dim, 1);
  EXPECT_EQ(dim, FrameDimensionTime);
  EXPECT_EQ(img.GetFrameCount(&FrameDimensionTime), 4u);
  // The size covers the PropertyItem and the values behind it, so one block holds both and
  // item->value is read while buf lives.
  UINT size = img.GetPropertyItemSize(PropertyTagFrameDelay);
  std::vector<std::uint8_t> buf(size);
  auto* item = reinterpret_cast<PropertyItem*>(buf.data());
  ASSERT_EQ(img.GetPropertyItem(PropertyTagFrameDelay, size, item), Ok);
  // Four frames with a 4-byte delay each.
  ASSERT_EQ(item->length, 16u);
  auto* delays = static_cast<const std::uint32_t*>(item->value);
  EXPECT_EQ(delays[0], 10u);
  EXPECT_EQ(delays[3], 40u);

  // Each frame shows composed on what the earlier ones left.
  Bitmap canvas(8, 8, PixelFormat32bppARGB);
  // Frame 1 covers only columns and rows 0 to 3, so (6, 6) stays red until frame 2 paints it blue.
  // Frame 2's disposal then leaves it transparent in frame 3, whose own green square holds (1, 5).
  struct Shown {
    UINT frame;
    int x, y;
    ARGB want;
  } shown[] = {{0, 6, 6, 0xFFFF0000}, {1, 1, 1, 0xFF00FF00}, {1, 6, 6, 0xFFFF0000}, {2, 6, 6, 0xFF0000FF},
               {2, 1, 1, 0xFF00FF00}, {3, 6, 6, 0x00000000}, {3, 1, 5, 0xFF00FF00}};
  for (const Shown& sh : shown) {
    ASSERT_EQ(img.SelectActiveFrame(&FrameDimensionTime, sh.frame), Ok);
    Graphics g(&canvas);
    // The canvas is reused from step to step. SourceCopy lets frame 3's transparent pixel replace
    // the blue left by frame 2; blending would keep the blue and hide a wrong disposal.
    g.SetCompositingMode(CompositingModeSourceCopy);
    g.DrawImage(&img, 0, 0);
    Color c;
    canvas.GetPixel(sh.x, sh.y, &c);
    EXPECT_EQ(c.GetValue(), sh.want) << "frame " << sh.frame << " at " << sh.x << "," << sh.y;
  }
  EXPECT_EQ(img.SelectActiveFrame(&FrameDimensionTime, 4), InvalidParameter);

  // A damaged tail keeps the frames before it; no frame at all fails.
  std::vector<std::uint8_t> cut(gif.begin(), gif.begin() + static_cast<long>(gif.size() - 12));
  ASSERT_TRUE(orv::image::DecodeGif(cut.data(), cut.size(), &anim));
  // The 12 bytes cut off lie in the trailer and the fourth frame, whose extension and descriptor
  // alone take 18. The first three frames are whole, and the fourth may be dropped or kept.
  EXPECT_GE(anim.frames.size(), 3u);
  // 13 bytes are the 6-byte signature and the 7-byte screen descriptor, which ends before the
  // colour table.
  std::vector<std::uint8_t> head(gif.begin(), gif.begin() + 13);
  EXPECT_FALSE(orv::image::DecodeGif(head.data(), head.size(), &anim));
}

TEST_F(ImageFixture, OneFrameGifThroughOleLoadPicture) {
  auto gif = MakeGif(4, 4, {{0, 0, 4, 4, 3, 0, DISPOSE_DO_NOT}});
  IStream* s = StreamOf(gif);
  LARGE_INTEGER zero{};
  // OleLoadPicture reads from the current position, and StreamOf leaves that at the end.
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  IPicture* pic = nullptr;
  ASSERT_EQ(OleLoadPicture(s, 0, TRUE, IID_IPicture, reinterpret_cast<void**>(&pic)), S_OK);
  s->Release();
  OLE_HANDLE h = 0;
  // The handle stays the picture's: the test reads its pixels before pic->Release and never
  // deletes it.
  pic->get_Handle(&h);
  orv::image::Image px;
  ASSERT_TRUE(orv::image::FromBitmap(reinterpret_cast<HBITMAP>(h), &px, true));
  EXPECT_EQ(px.At(2, 2) & 0xFFFFFF, 0x0000FFu);
  pic->Release();

  // A frame cut out of an animation is a picture of the frame's own size.
  auto part = MakeGif(8, 8, {{4, 2, 4, 3, 1, 0, DISPOSE_DO_NOT}});
  s = StreamOf(part);
  s->Seek(zero, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(OleLoadPicture(s, 0, TRUE, IID_IPicture, reinterpret_cast<void**>(&pic)), S_OK);
  s->Release();
  LONG hmW = 0, hmH = 0;
  pic->get_Width(&hmW);
  pic->get_Height(&hmH);
  // Picture sizes are in hundredths of a millimetre, 2540 to the inch, here at 96 dpi. 4 pixels
  // give 106 and 3 give 79, while the 8-pixel screen of the GIF would give 212.
  EXPECT_EQ(hmW, MulDiv(4, 2540, 96));
  EXPECT_EQ(hmH, MulDiv(3, 2540, 96));
  pic->Release();
}

}  // namespace

namespace {

// As the image button loads its face: the typed resource copied into a
// moveable block, a stream on it, a bitmap from the stream.
TEST_F(ImageFixture, ResourcesAsTheImageButtonsLoadThem) {
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(9100), L"PNG");
  ASSERT_NE(res, nullptr);
  DWORD size = SizeofResource(nullptr, res);
  const void* bytes = LockResource(LoadResource(nullptr, res));
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(block), bytes, size);
  IStream* s = nullptr;
  // FALSE leaves the block with the test, which frees it itself once the stream is released.
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), S_OK);
  std::unique_ptr<Bitmap> png(Bitmap::FromStream(s, FALSE));
  s->Release();
  GlobalUnlock(block);
  // The pixels are compared after the block is gone, so the bitmap must not read from the stream's
  // memory any more.
  GlobalFree(block);
  ASSERT_EQ(png->GetLastStatus(), Ok);

  orv::image::Image want;
  ASSERT_TRUE(orv::image::Decode(bytes, size, &want));
  ASSERT_EQ(png->GetWidth(), static_cast<UINT>(want.width));
  // Four points run from the lower left towards the upper right. The largest factor is 3/4, so x
  // and y stay inside the image.
  for (int i = 0; i < 4; ++i) {
    int x = want.width * i / 4, y = want.height * (3 - i) / 4;
    Color c;
    png->GetPixel(x, y, &c);
    EXPECT_EQ(c.GetValue(), want.At(x, y)) << x << "," << y;
  }
  // An RT_BITMAP resource straight into a bitmap.
  std::unique_ptr<Bitmap> bmp(Bitmap::FromResource(nullptr, MAKEINTRESOURCEW(9101)));
  ASSERT_EQ(bmp->GetLastStatus(), Ok);
  EXPECT_GT(bmp->GetWidth(), 0u);
  // An id with no bitmap still yields an object, with the failure in its status.
  std::unique_ptr<Bitmap> none(Bitmap::FromResource(nullptr, MAKEINTRESOURCEW(1)));
  EXPECT_EQ(none->GetLastStatus(), InvalidParameter);
}

}  // namespace
