// TIFF through libtiff: every page decoded (pages are frames along
// FrameDimensionPage), and one-page RGB(A) files written with LZW.
#include <tiffio.h>

#include <cstring>
#include <mutex>

#include "platform/gdiplus/gdiplus_internal.h"

namespace Gdiplus::detail {
namespace {

// A page and all pages together stay within what a Bitmap may hold.
constexpr std::uint64_t kMaxPagePixels = 1ull << 26;
// Two pages of the largest size just fill this; at four bytes a pixel that is 512 MiB.
constexpr std::uint64_t kMaxTotalPixels = 1ull << 27;

// libtiff's client I/O over bytes in memory (read) or a growing buffer (write).
struct Memory {
  const std::uint8_t* data = nullptr;
  // Set only when writing; ReadProc then takes its bytes from here instead of from data.
  std::vector<std::uint8_t>* out = nullptr;
  toff_t size = 0;
  // May lie beyond size after a seek: a read there gives 0 bytes, and a write fills the gap with
  // zeros.
  toff_t pos = 0;
};

// Gives a short count at the end, as a file would: with size 100 and pos 90, a request for 20
// returns 10.
tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  if (n < 0 || m->pos >= m->size) return 0;
  toff_t take = std::min<toff_t>(static_cast<toff_t>(n), m->size - m->pos);
  // Looked up on each call, because a resize in WriteProc can move the vector's storage.
  const std::uint8_t* src = m->out ? m->out->data() : m->data;
  std::memcpy(buf, src + m->pos, take);
  m->pos += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<Memory*>(h);
  if (!m->out || n < 0) return -1;
  toff_t end = m->pos + static_cast<toff_t>(n);
  // Grows only when the write passes the end. A write after a seek back overwrites in place, which
  // libtiff relies on to patch offsets it has already written.
  if (end > m->out->size()) m->out->resize(end);
  std::memcpy(m->out->data() + m->pos, buf, static_cast<std::size_t>(n));
  m->pos = end;
  m->size = std::max<toff_t>(m->size, end);
  return n;
}
toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<Memory*>(h);
  // toff_t is unsigned, so a negative offset arrives as a huge value and the addition wraps round
  // to the right position.
  toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
  m->pos = base + off;
  return m->pos;
}
// Nothing to release: the Memory and its bytes belong to the function that opened the TIFF.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<Memory*>(h)->size; }
// Returning 0 says that mapping isn't available, so libtiff goes through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// libtiff reports to stderr by default; a bad file is reported by status.
void Quiet() {
  // The handlers are global to the process, so setting them once is enough, whichever thread comes
  // first.
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// TIFFClose may still call the procs above, so a Memory has to outlive its handle. Both users
// declare it before the unique_ptr, which is thus destroyed first.
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

}  // namespace

// The byte-order mark is followed by 42 in that same order: 49 49 2A 00 or 4D 4D 00 2A. The length
// test comes first, so shorter input is never read.
bool IsTiff(const std::uint8_t* p, std::size_t n) {
  return n >= 4 && ((p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
                    (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42));
}

Status DecodeTiff(const std::vector<std::uint8_t>& bytes, ImageData* d) {
  Quiet();
  Memory m;
  m.data = bytes.data();
  m.size = bytes.size();
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpen("memory", "rm", &m, ReadProc, WriteProc, SeekProc, CloseProc,
                                                       SizeProc, MapProc, UnmapProc));
  if (!tif) return UnknownImageFormat;
  std::vector<Frame> pages;
  std::uint64_t total = 0;
  // Covers the whole image: one page with extra samples is enough to keep the alpha of all pages.
  bool alpha = false;
  int width = 0, height = 0;
  do {
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) || w == 0 ||
        h == 0)
      return pages.empty() ? UnknownImageFormat : Ok;
    // Widened before multiplying: 65536 x 65536 would come out as 0 in 32 bits and slip under the
    // limits.
    const std::uint64_t px = static_cast<std::uint64_t>(w) * h;
    if (px > kMaxPagePixels || total + px > kMaxTotalPixels) return pages.empty() ? OutOfMemory : Ok;
    // Pages of another size than the first are left out (a Bitmap has one size).
    if (!pages.empty() && (static_cast<int>(w) != width || static_cast<int>(h) != height)) continue;
    std::uint16_t extra = 0;
    std::uint16_t* kinds = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extra, &kinds) && extra > 0) alpha = true;
    std::vector<std::uint32_t> raster(px);
    // Asks for the top row first, the order ImageData uses; libtiff's plain RGBA reader starts at
    // the bottom.
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
      return pages.empty() ? UnknownImageFormat : Ok;
    Frame f;
    f.argb.resize(px);
    for (std::size_t i = 0; i < px; ++i) {
      std::uint32_t v = raster[i];  // A B G R, colour premultiplied
      std::uint32_t argb = (TIFFGetA(v) << 24) | (TIFFGetR(v) << 16) | (TIFFGetG(v) << 8) | TIFFGetB(v);
      // ImageData holds straight colour. A raster value of 0x80000040 is repacked as 0x80400000,
      // and its red becomes (64 * 255 + 64) / 128 = 128, giving 0x80800000.
      f.argb[i] = Unpremultiply(argb);
    }
    // Only decoded pages count towards the total; pages skipped for their size don't.
    total += px;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    pages.push_back(std::move(f));
  } while (TIFFReadDirectory(tif.get()));
  if (pages.empty()) return UnknownImageFormat;
  d->width = width;
  d->height = height;
  d->format = alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  d->rawFormat = ImageFormatTIFF;
  if (!alpha)
    for (Frame& f : pages)
      for (auto& p : f.argb) p |= 0xFF000000u;
  // Copied, not moved, because the first page is also needed as frame 0 when there are several.
  d->argb = pages.front().argb;
  if (pages.size() > 1) d->frames = std::move(pages);
  return Ok;
}

// Writes the active frame alone, from d.argb, which must hold width * height pixels. The output is
// cleared first, so after a failure it may be empty or incomplete.
bool EncodeTiff(const ImageData& d, std::vector<std::uint8_t>* out) {
  Quiet();
  out->clear();
  Memory m;
  m.out = out;
  std::unique_ptr<TIFF, TiffCloser> tif(
      TIFFClientOpen("memory", "w", &m, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc));
  if (!tif) return false;
  const bool alpha = d.HasAlpha();
  const std::uint16_t spp = alpha ? 4 : 3;
  TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(d.width));
  TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(d.height));
  TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  if (alpha) {
    // Unassociated alpha, since the pixels aren't premultiplied; the fourth sample needs this tag
    // to be read as alpha.
    std::uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, 1, &kind);
  }
  // libtiff works the default out from the row size, so width, sample count and depth have to be
  // set before this.
  TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif.get(), 0));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(d.width) * spp);
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < d.width; ++x) {
      std::uint32_t p = d.argb[d.Index(x, y)];
      std::uint8_t* o = &row[static_cast<std::size_t>(x) * spp];
      // Samples go out in R, G, B order whatever the machine's byte order: 0xFF112233 becomes 11
      // 22 33.
      o[0] = static_cast<std::uint8_t>(p >> 16);
      o[1] = static_cast<std::uint8_t>(p >> 8);
      o[2] = static_cast<std::uint8_t>(p);
      if (alpha) o[3] = static_cast<std::uint8_t>(p >> 24);
    }
    // Rows go in from top to bottom without gaps, as LZW strips can only be compressed in
    // sequence.
    if (TIFFWriteScanline(tif.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0) return false;
  }
  // Writes the directory with the tags. The handle closes after this result is taken, while m and
  // out still exist.
  return TIFFWriteDirectory(tif.get()) != 0;
}

}  // namespace Gdiplus::detail
