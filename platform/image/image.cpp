// Image codecs: PNG and JPEG through OpenCV's imgcodecs, BMP and ICO/CUR here.
#include "platform/image/image.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gdi/gdi_internal.h"

namespace orv::image {

namespace {

// Converts between encoded picture bytes, an Image of top-down 0xAARRGGBB pixels, and GDI surfaces
// or bitmaps. Decode picks the codec from the leading bytes, not from a file name: OpenCV takes
// PNG and JPEG, while BMP and icon entries are repacked as a DIB for the GDI layer unless a
// shorter way fits. Encoding builds the whole result in memory, and the file functions wrap that
// with reading or writing. Errors come back as false, with a text if the caller passed a string
// for it. Live surfaces are copied under their mutex, and the copy is encoded after the lock is
// released.
bool Fail(std::string* error, const std::string& msg) {
  if (error) *error = msg;
  return false;
}

// Little-endian, put together byte by byte, so p needs no alignment.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
  // Each byte is widened before its shift; a top byte of 0x80 or more shifted by 24 as an int
  // would run into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
  v.push_back(x & 0xFF);
  v.push_back((x >> 8) & 0xFF);
}
// Low half first: 0x12345678 is appended as 78 56 34 12.
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// Takes no lock itself: the caller holds the surface's mutex, or has just created the surface, as
// the decoders here have.
bool FromSurfaceLocked(const orv::gdi::Surface& s, Image* out, bool opaque) {
  out->width = s.Width();
  out->height = s.Height();
  out->pixels.resize(static_cast<std::size_t>(out->width) * out->height);
  for (int y = 0; y < s.Height(); ++y) {
    const std::uint32_t* row = s.Row(y);
    std::uint32_t* dst = out->pixels.data() + static_cast<std::size_t>(y) * out->width;
    for (int x = 0; x < s.Width(); ++x) dst[x] = opaque ? (row[x] | 0xFF000000u) : row[x];
  }
  // Follows the flag alone, without looking at the pixels; the BMP and icon decoders set their own
  // value afterwards.
  out->hasAlpha = !opaque;
  return true;
}

// A decoded BMP: a packed DIB after the 14-byte file header, bits at bfOffBits.
// The plain 24-bit BMP (what OpenCV and most programs write, the list's row
// pictures among them), straight into the image: the general way below
// goes through a surface and a copy, pixel by pixel.
bool DecodePlainBmp24(const std::uint8_t* p, std::size_t size, std::uint32_t offBits, Image* out) {
  // Height is signed: a negative one means that the rows are stored from the top down.
  const std::int32_t width = static_cast<std::int32_t>(U32(p + 18)), height = static_cast<std::int32_t>(U32(p + 22));
  // Anything unusual returns false with out untouched, and DecodeBmp goes on with the general way.
  // INT32_MIN is ruled out before std::abs, which can't represent its positive value. The reads up
  // to offset 34 rely on the size check in DecodeBmp.
  if (U16(p + 26) != 1 || U16(p + 28) != 24 || U32(p + 30) != BI_RGB || width <= 0 || height == 0 ||
      height == INT32_MIN || width > 1 << 16 || std::abs(height) > 1 << 16)
    return false;
  const int rows = std::abs(height);
  // BMP rows are padded to four bytes: 5 pixels take 15 bytes and are stored in 16.
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  if (offBits + stride * static_cast<std::size_t>(rows) > size) return false;
  out->width = width;
  out->height = rows;
  out->pixels.resize(static_cast<std::size_t>(width) * rows);
  for (int y = 0; y < rows; ++y) {
    // With a positive height the last stored row is the top one: of 10 rows, y = 0 reads row 9.
    const std::uint8_t* row = p + offBits + stride * static_cast<std::size_t>(height > 0 ? rows - 1 - y : y);
    std::uint32_t* dst = out->pixels.data() + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x, row += 3)
      dst[x] = 0xFF000000u | static_cast<std::uint32_t>(row[2]) << 16 | static_cast<std::uint32_t>(row[1]) << 8 | row[0];
  }
  out->hasAlpha = false;
  return true;
}

bool DecodeBmp(const std::uint8_t* p, std::size_t size, Image* out, std::string* error) {
  // 14 bytes of file header and the 40 of the smallest info header accepted; the fixed offsets
  // read below lie within these.
  if (size < 14 + 40) return Fail(error, "BMP: truncated header");
  std::uint32_t offBits = U32(p + 10);
  std::uint32_t biSize = U32(p + 14);
  if (biSize < 40 || 14 + biSize > size || offBits > size || offBits < 14 + biSize)
    return Fail(error, "BMP: bad header");
  if (DecodePlainBmp24(p, size, offBits, out)) return true;
  // Re-pack header, masks and palette followed directly by the bits (files
  // may leave a gap before bfOffBits).
  std::uint16_t bitCount = U16(p + 28);
  std::uint32_t compression = U32(p + 30), clrUsed = U32(p + 46);
  // Bytes ahead of the pixels: the header, three 4-byte masks if a 40-byte header uses
  // BI_BITFIELDS (longer headers contain them), and the palette. An 8-bit file with clrUsed 0 has
  // the full 256 entries: 40 + 1024 = 1064.
  std::size_t area = biSize + ((compression == BI_BITFIELDS && biSize == 40) ? 12 : 0) +
                     (bitCount <= 8 ? (clrUsed ? clrUsed : (1u << bitCount)) * 4 : 0);
  // Header, masks and palette must end before the bits start, or the copy below would take pixel
  // data for palette.
  if (14 + area > offBits) return Fail(error, "BMP: bad header");
  std::vector<std::uint8_t> packed(p + 14, p + 14 + area);
  packed.insert(packed.end(), p + offBits, p + size);
  bool mono = false;
  orv::gdi::SurfacePtr s = orv::gdi::detail::SurfaceFromPackedDIB(packed.data(), packed.size(), &mono);
  if (!s) return Fail(error, "BMP: unsupported format");
  FromSurfaceLocked(*s, out, false);
  std::uint16_t bpp = U16(p + 28);
  // Many 32-bit BMPs leave the fourth byte at 0. If it is 0 in the whole picture it is taken as
  // unused and the picture made opaque: 0x00336699 becomes 0xFF336699. A single non-zero value
  // keeps all alpha as stored.
  bool anyAlpha = false;
  if (bpp == 32)
    for (std::uint32_t v : out->pixels)
      if (v >> 24) {
        anyAlpha = true;
        break;
      }
  out->hasAlpha = anyAlpha;
  if (!anyAlpha)
    for (std::uint32_t& v : out->pixels) v |= 0xFF000000u;
  return true;
}

bool DecodeCv(const void* data, std::size_t size, Image* out, std::string* error) {
  cv::Mat m;
  try {
    // Wraps the caller's bytes without copying; the const_cast is only there because cv::Mat takes
    // a plain pointer, and imdecode just reads.
    cv::Mat buf(1, static_cast<int>(size), CV_8U, const_cast<void*>(data));
    // IMREAD_UNCHANGED keeps the alpha channel and 16-bit samples, which the default mode would
    // drop.
    m = cv::imdecode(buf, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception& e) {
    return Fail(error, e.what());
  }
  if (m.empty()) return Fail(error, "cannot decode image");
  // 65535 / 257 is exactly 255, so full 16-bit white stays full white.
  if (m.depth() == CV_16U) m.convertTo(m, CV_8U, 1.0 / 257.0);
  if (m.depth() != CV_8U) return Fail(error, "unsupported sample depth");
  cv::Mat bgra;
  out->hasAlpha = m.channels() == 4 || m.channels() == 2;
  // Brings the picture to B, G, R, A bytes, which a little-endian machine reads as 0xAARRGGBB;
  // hence the plain memcpy below. Grey and BGR input gets alpha 255.
  switch (m.channels()) {
    case 1: cv::cvtColor(m, bgra, cv::COLOR_GRAY2BGRA); break;
    case 3: cv::cvtColor(m, bgra, cv::COLOR_BGR2BGRA); break;
    case 4: bgra = m; break;
    default: return Fail(error, "unsupported channel count");
  }
  out->width = bgra.cols;
  out->height = bgra.rows;
  out->pixels.resize(static_cast<std::size_t>(out->width) * out->height);
  // Copied row by row, because a cv::Mat may have padding between its rows.
  for (int y = 0; y < bgra.rows; ++y)
    std::memcpy(out->pixels.data() + static_cast<std::size_t>(y) * out->width, bgra.ptr(y),
                static_cast<std::size_t>(out->width) * 4);
  return true;
}

// One ICO/CUR entry: a PNG, or a DIB of doubled height (XOR image + AND mask).
bool DecodeIconImage(const std::uint8_t* p, std::size_t size, Image* out, std::string* error) {
  if (DetectFormat(p, size) == Format::Png) return DecodeCv(p, size, out, error);
  if (size < 40) return Fail(error, "ICO: truncated entry");
  // A copy, as the header is patched below and the input is const.
  std::vector<std::uint8_t> dib(p, p + size);
  std::int32_t h2 = static_cast<std::int32_t>(U32(p + 8));
  std::int32_t w = static_cast<std::int32_t>(U32(p + 4));
  // Half of a height of 1 would be 0 rows; negative heights are refused too.
  if (w <= 0 || h2 <= 1) return Fail(error, "ICO: bad entry size");
  std::int32_t h = h2 / 2;
  std::uint32_t hv = static_cast<std::uint32_t>(h);
  // The DIB reader must see only the colour image: a 32 x 32 icon says 64 here, which becomes 32.
  std::memcpy(dib.data() + 8, &hv, 4);
  std::uint32_t zero = 0;
  // The stored size may count the mask as well, so it is set to 0, which an uncompressed DIB
  // allows.
  std::memcpy(dib.data() + 20, &zero, 4);  // biSizeImage
  bool mono = false;
  orv::gdi::SurfacePtr s = orv::gdi::detail::SurfaceFromPackedDIB(dib.data(), dib.size(), &mono);
  if (!s) return Fail(error, "ICO: unsupported entry");
  FromSurfaceLocked(*s, out, false);
  std::uint16_t bpp = U16(p + 14);
  std::uint32_t clr = U32(p + 32);
  std::size_t palette = bpp <= 8 ? (clr ? clr : (1u << bpp)) * 4 : 0;
  std::size_t xorStride = ((static_cast<std::size_t>(w) * bpp + 31) / 32) * 4;
  // The mask follows header, palette and colour rows. For 32 x 32 at 4 bits: 40 + 16 * 4 + 16 * 32
  // = 616, and the mask's 4 * 32 = 128 bytes end at 744.
  std::size_t maskOff = U32(p) + palette + xorStride * h;
  std::size_t maskStride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
  // Real alpha in a 32-bit entry wins over the mask; the mask counts only if every alpha byte is
  // 0.
  bool alpha = false;
  if (bpp == 32)
    for (std::uint32_t v : out->pixels)
      if (v >> 24) {
        alpha = true;
        break;
      }
  // An entry cut off before the end of its mask is still accepted, and is opaque unless it has its
  // own alpha.
  bool haveMask = maskOff + maskStride * h <= size;
  for (int y = 0; y < h; ++y) {
    // Mask rows are stored bottom-up like the colour rows.
    const std::uint8_t* mrow = haveMask ? p + maskOff + maskStride * (h - 1 - y) : nullptr;
    for (int x = 0; x < w; ++x) {
      std::uint32_t& v = out->At(x, y);
      if (alpha) continue;
      // One bit per pixel, highest bit first: x = 10 is bit 0x20 of byte 1. A set bit means
      // transparent.
      bool transparent = mrow && (mrow[x / 8] & (0x80 >> (x % 8)));
      v = transparent ? (v & 0xFFFFFF) : (v | 0xFF000000u);
      // The colour goes too, so pixels that would invert the screen in Windows (mask set, colour
      // not black) become plainly transparent.
      if (transparent) v = 0;
    }
  }
  out->hasAlpha = true;
  return true;
}

}  // namespace

// Each test checks the size before it reads, so short or empty input ends as Unknown.
Format DetectFormat(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (size >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return Format::Png;
  if (size >= 2 && p[0] == 'B' && p[1] == 'M') return Format::Bmp;
  if (size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return Format::Jpeg;
  // ICO and CUR have no real signature, just a zero word, type 1 or 2, and a count; requiring a
  // count above 0 makes the match less loose.
  if (size >= 6 && U16(p) == 0 && (U16(p + 2) == 1 || U16(p + 2) == 2) && U16(p + 4) > 0)
    return U16(p + 2) == 1 ? Format::Ico : Format::Cur;
  return Format::Unknown;
}

Format FormatFromPath(const std::string& path) {
  std::string ext;
  // Takes the last dot of the whole path. For "a.png/file" the extension is "png/file", which
  // matches nothing and gives Unknown.
  std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos) ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") return Format::Png;
  if (ext == "bmp" || ext == "dib") return Format::Bmp;
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe") return Format::Jpeg;
  if (ext == "ico") return Format::Ico;
  if (ext == "cur") return Format::Cur;
  return Format::Unknown;
}

// Decodes the entries in directory order. One bad entry fails the whole call, and out then holds
// the entries decoded before it.
bool DecodeIcons(const void* data, std::size_t size, std::vector<IconEntry>* out, bool* isCursor,
                 std::string* error) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  Format f = DetectFormat(p, size);
  if (f != Format::Ico && f != Format::Cur) return Fail(error, "not an ICO/CUR file");
  if (isCursor) *isCursor = f == Format::Cur;
  int count = U16(p + 4);
  // 6 bytes of header and 16 for each entry: three entries need 54 bytes.
  if (size < 6 + 16u * count) return Fail(error, "ICO: truncated directory");
  out->clear();
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = p + 6 + 16 * i;
    std::uint32_t bytes = U32(e + 8), off = U32(e + 12);
    // Compares with size - off rather than adding off and bytes, whose 32-bit sum could wrap; the
    // first test keeps the subtraction from going below zero.
    if (off > size || bytes > size - off) return Fail(error, "ICO: entry outside the file");
    IconEntry entry;
    if (!DecodeIconImage(p + off, bytes, &entry.image, error)) return false;
    // In a cursor these two words are the hotspot; in an icon they are planes and bit depth, so
    // there the hotspot keeps its default.
    if (f == Format::Cur) entry.hotspot = POINT{U16(e + 4), U16(e + 6)};
    out->push_back(std::move(entry));
  }
  return !out->empty() || Fail(error, "ICO: no entries");
}

bool Decode(const void* data, std::size_t size, Image* out, std::string* error) {
  if (!data || !out) return Fail(error, "no data");
  switch (DetectFormat(data, size)) {
    case Format::Bmp: return DecodeBmp(static_cast<const std::uint8_t*>(data), size, out, error);
    case Format::Png:
    case Format::Jpeg: return DecodeCv(data, size, out, error);
    case Format::Ico:
    case Format::Cur: {
      std::vector<IconEntry> entries;
      if (!DecodeIcons(data, size, &entries, nullptr, error)) return false;
      // An icon file decodes to its entry with the largest area, the first one if several are
      // equal. DecodeIcons succeeds only with at least one entry, so best is valid.
      auto best = std::max_element(entries.begin(), entries.end(), [](const IconEntry& a, const IconEntry& b) {
        return a.image.width * a.image.height < b.image.width * b.image.height;
      });
      *out = std::move(best->image);
      return true;
    }
    default: return Fail(error, "unknown image format");
  }
}

bool DecodeFile(const std::string& path, Image* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(error, "cannot open " + path);
  // Reads the whole file; an empty one is refused by Decode.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Decode(bytes.data(), bytes.size(), out, error);
}

bool Encode(const Image& image, Format format, std::vector<std::uint8_t>* out, int quality, std::string* error) {
  // The pixel count has to match the size, as the code below reads width * height pixels without
  // further checks.
  if (image.Empty() || image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
    return Fail(error, "empty image");
  out->clear();
  if (format == Format::Bmp) {
    int bpp = image.hasAlpha ? 32 : 24;
    // Rounds up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, so 12 bytes, 3 of them
    // padding.
    std::size_t stride = ((static_cast<std::size_t>(image.width) * bpp + 31) / 32) * 4;
    std::uint32_t dataSize = static_cast<std::uint32_t>(stride * image.height);
    out->push_back('B');
    out->push_back('M');
    // 54 is the 14-byte file header and the 40-byte info header; the pixels start right there,
    // with no palette.
    Put32(*out, 54 + dataSize);
    Put32(*out, 0);
    Put32(*out, 54);
    Put32(*out, 40);
    Put32(*out, static_cast<std::uint32_t>(image.width));
    Put32(*out, static_cast<std::uint32_t>(image.height));  // bottom-up
    Put16(*out, 1);
    Put16(*out, static_cast<std::uint32_t>(bpp));
    Put32(*out, 0);  // BI_RGB
    Put32(*out, dataSize);
    Put32(*out, 3780);
    Put32(*out, 3780);
    Put32(*out, 0);
    Put32(*out, 0);
    for (int y = image.height - 1; y >= 0; --y) {
      std::size_t start = out->size();
      for (int x = 0; x < image.width; ++x) {
        std::uint32_t v = image.At(x, y);
        out->push_back(v & 0xFF);
        out->push_back((v >> 8) & 0xFF);
        out->push_back((v >> 16) & 0xFF);
        if (bpp == 32) out->push_back((v >> 24) & 0xFF);
      }
      // Fills the row up to the stride with zeros.
      out->resize(start + stride, 0);
    }
    return true;
  }
  if (format != Format::Png && format != Format::Jpeg) return Fail(error, "unsupported output format");
  // A view of the image's own pixels, not a copy; their bytes in memory are B, G, R, A on a
  // little-endian machine.
  cv::Mat bgra(image.height, image.width, CV_8UC4, const_cast<std::uint32_t*>(image.pixels.data()));
  cv::Mat src = bgra;
  // Alpha is dropped, not blended, so a transparent pixel shows its stored colour. The
  // three-channel result doesn't fit the shared buffer, so OpenCV allocates a new one and the
  // const image isn't overwritten.
  if (format == Format::Jpeg || !image.hasAlpha) cv::cvtColor(bgra, src, cv::COLOR_BGRA2BGR);
  std::vector<int> params;
  if (format == Format::Jpeg) params = {cv::IMWRITE_JPEG_QUALITY, std::clamp(quality, 0, 100)};
  try {
    std::vector<uchar> buf;
    if (!cv::imencode(format == Format::Png ? ".png" : ".jpg", src, buf, params)) return Fail(error, "encode failed");
    out->assign(buf.begin(), buf.end());
  } catch (const cv::Exception& e) {
    return Fail(error, e.what());
  }
  return true;
}

bool EncodeFile(const Image& image, const std::string& path, Format format, int quality, std::string* error) {
  // If the extension says nothing either, the format stays Unknown and Encode refuses it.
  if (format == Format::Unknown) format = FormatFromPath(path);
  std::vector<std::uint8_t> bytes;
  if (format == Format::Ico || format == Format::Cur) {
    if (!EncodeIcon({image}, &bytes, format == Format::Cur)) return Fail(error, "encode failed");
  } else if (!Encode(image, format, &bytes, quality, error)) {
    return false;
  }
  // Opened only once encoding has succeeded, because trunc empties an existing file at once.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return Fail(error, "cannot write " + path);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good() || Fail(error, "write failed: " + path);
}

// Builds all the image blobs first, since the directory in front of them needs their sizes and
// offsets. Entries are 32-bit DIBs, never PNG. out is cleared at the start, so it is empty after a
// failure.
bool EncodeIcon(const std::vector<Image>& images, std::vector<std::uint8_t>* out, bool cursor, POINT hotspot) {
  out->clear();
  if (images.empty()) return false;
  std::vector<std::vector<std::uint8_t>> blobs;
  for (const Image& im : images) {
    // 256 is the largest side that the directory's single byte can express.
    if (im.Empty() || im.width > 256 || im.height > 256) return false;
    std::vector<std::uint8_t> b;
    Put32(b, 40);
    Put32(b, static_cast<std::uint32_t>(im.width));
    // Doubled, as the format counts the colour rows and the mask rows together; DecodeIconImage
    // halves it again.
    Put32(b, static_cast<std::uint32_t>(im.height * 2));
    Put16(b, 1);
    Put16(b, 32);
    // The 16 bytes so far and these 24 make up the 40-byte header.
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    for (int y = im.height - 1; y >= 0; --y)
      for (int x = 0; x < im.width; ++x) Put32(b, im.At(x, y));
    std::size_t maskStride = ((static_cast<std::size_t>(im.width) + 31) / 32) * 4;
    for (int y = im.height - 1; y >= 0; --y) {
      std::vector<std::uint8_t> row(maskStride, 0);
      // Only fully transparent pixels get a mask bit; partial transparency is carried by the alpha
      // byte alone.
      for (int x = 0; x < im.width; ++x)
        if ((im.At(x, y) >> 24) == 0) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      b.insert(b.end(), row.begin(), row.end());
    }
    blobs.push_back(std::move(b));
  }
  Put16(*out, 0);
  Put16(*out, cursor ? 2 : 1);
  Put16(*out, static_cast<std::uint32_t>(images.size()));
  // The first blob follows the directory: with two images at 6 + 32 = 38. Each later offset adds
  // the size of the blob before it.
  std::uint32_t off = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    // 256 & 0xFF is 0, which is how the format writes 256.
    out->push_back(static_cast<std::uint8_t>(images[i].width & 0xFF));
    out->push_back(static_cast<std::uint8_t>(images[i].height & 0xFF));
    out->push_back(0);
    out->push_back(0);
    // For a cursor these words hold the hotspot, the same for every image; for an icon they are
    // planes and bits per pixel.
    Put16(*out, cursor ? static_cast<std::uint32_t>(hotspot.x) : 1);
    Put16(*out, cursor ? static_cast<std::uint32_t>(hotspot.y) : 32);
    Put32(*out, static_cast<std::uint32_t>(blobs[i].size()));
    Put32(*out, off);
    off += static_cast<std::uint32_t>(blobs[i].size());
  }
  // Same order as the directory, or the offsets written above would point to the wrong images.
  for (const auto& b : blobs) out->insert(out->end(), b.begin(), b.end());
  return true;
}

// Returns a new bitmap that the caller has to delete, or null for an empty image or a failed
// creation.
HBITMAP ToBitmap(const Image& image, bool premultiply) {
  if (image.Empty()) return nullptr;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = image.width;
  // Negative for a top-down bitmap. Rows of 32-bit pixels need no padding either, so both sides
  // can be walked with one index.
  bi.bmiHeader.biHeight = -image.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bm) return nullptr;
  auto* dst = static_cast<std::uint32_t*>(bits);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    std::uint32_t v = image.pixels[i];
    // AlphaBlend expects premultiplied colour. 0x80FF0000 becomes 0x80800000: (255 * 128 + 127) /
    // 255 = 128.
    if (premultiply) {
      std::uint32_t a = v >> 24;
      std::uint32_t r = (((v >> 16) & 0xFF) * a + 127) / 255, g = (((v >> 8) & 0xFF) * a + 127) / 255,
                    b = ((v & 0xFF) * a + 127) / 255;
      v = a << 24 | r << 16 | g << 8 | b;
    }
    dst[i] = v;
  }
  return bm;
}

// Takes the surface's mutex for the copy, so the caller must not already hold it.
bool FromSurface(orv::gdi::Surface& surface, Image* out, bool opaque) {
  if (!out) return false;
  std::lock_guard<std::mutex> lock(surface.mutex);
  return FromSurfaceLocked(surface, out, opaque);
}

bool FromBitmap(HBITMAP bitmap, Image* out, bool opaque) {
  orv::gdi::SurfacePtr s = orv::gdi::SurfaceOfBitmap(bitmap);
  // A handle that yields no surface gives false.
  return s && FromSurface(*s, out, opaque);
}

bool SaveSurface(orv::gdi::Surface& surface, const std::string& path, Format format) {
  Image im;
  // Copied as opaque, so the surface's alpha bytes are ignored and a BMP comes out with 24 bits.
  // The lock is free again before the file is written.
  return FromSurface(surface, &im, true) && EncodeFile(im, path, format);
}

bool SaveBitmap(HBITMAP bitmap, const std::string& path, Format format) {
  orv::gdi::SurfacePtr s = orv::gdi::SurfaceOfBitmap(bitmap);
  return s && SaveSurface(*s, path, format);
}

}  // namespace orv::image
