// Images and bitmaps: decoding through the project's codecs (and giflib for
// GIF frames), pixel access, encoders, thumbnails and GDI bitmaps.
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/gdiplus/gdiplus_internal.h"
#include "platform/image/image.h"
#include "platform/ole/gif_decoder.h"
#include "platform/res/resources.h"
#include "platform/sys/strconv.h"

namespace Gdiplus {

// EncoderQuality picks out the quality entry in the encoder parameters. The ImageFormat values
// below are compared by value when an image is asked for its raw format, but Encode compares the
// address of ImageFormatTIFF, so the codec table must point at these objects and not at copies.
const GUID EncoderQuality{0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};
const GUID ImageFormatUndefined{0xb96b3ca9, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GUID ImageFormatMemoryBMP{0xb96b3caa, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GUID ImageFormatBMP{0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GUID ImageFormatJPEG{0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GUID ImageFormatPNG{0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GUID ImageFormatGIF{0xb96b3cb0, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GUID ImageFormatIcon{0xb96b3cb5, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
const GUID ImageFormatTIFF{0xb96b3cb1, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
// GetFrameDimensionsList reports the time dimension for a GIF and the page dimension for the other
// formats. GetFrameCount answers 0 when handed the wrong one of the two.
const GUID FrameDimensionTime{0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};
const GUID FrameDimensionPage{0x7462dc86, 0x6180, 0x4c7e, {0x8e, 0x3f, 0xee, 0x73, 0x33, 0xa7, 0xa4, 0x83}};

namespace detail {

// Gives cairo a premultiplied copy of argb, built on first use and refilled while dirty_ is set.
// argb stays the master copy, so drawing done on the surface has to come back through TakeBack.
// The returned pointer still belongs to cache_.
cairo_surface_t* ImageData::Surface() {
  if (!cache_) {
    // cairo reports failure through a surface in an error state, not through null, so the status
    // is tested below. A side of zero is raised to 1, and the fill loops then simply do not run.
    cache_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1)));
    dirty_ = true;
  }
  // Past cairo's size limit (32767 a side) there is nothing to draw with.
  if (cairo_surface_status(cache_.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (dirty_) {
    // cairo requires a flush before its pixels are touched directly and a mark_dirty afterwards.
    // Without the pair it may work from stale data.
    cairo_surface_flush(cache_.get());
    auto* base = cairo_image_surface_get_data(cache_.get());
    int stride = cairo_image_surface_get_stride(cache_.get());
    for (int y = 0; y < height; ++y) {
      // The stride is in bytes and may exceed width * 4, so the row is found on the byte pointer
      // before the cast to 32-bit pixels.
      auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < width; ++x) row[x] = Premultiply(argb[Index(x, y)]);
    }
    cairo_surface_mark_dirty(cache_.get());
    dirty_ = false;
  }
  return cache_.get();
}

// Copies a drawn area of the cairo surface back into argb. x1 and y1 are exclusive, and the area
// is clamped to the image, so a caller may pass bounds that overhang: x from -5 to 20 on a 10
// pixel wide image becomes 0 to 10.
void ImageData::TakeBack(int x0, int y0, int x1, int y1) {
  if (!cache_ || cairo_surface_status(cache_.get()) != CAIRO_STATUS_SUCCESS) return;
  cairo_surface_flush(cache_.get());
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
  auto* base = cairo_image_surface_get_data(cache_.get());
  int stride = cairo_image_surface_get_stride(cache_.get());
  bool alpha = HasAlpha();
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = x0; x < x1; ++x) {
      // An opaque image keeps alpha 255 in argb whatever drawing did to the surface's alpha byte,
      // and its colour bytes are taken as they stand.
      std::uint32_t p = alpha ? Unpremultiply(row[x]) : (row[x] | 0xFF000000u);
      // The forced alpha is written to the surface too, so that the cached copy and argb agree
      // without a full refill.
      if (!alpha) row[x] = p;
      argb[Index(x, y)] = p;
    }
  }
  // Rows were changed behind cairo's back in the opaque case only; with alpha the surface was just
  // read.
  if (!alpha) cairo_surface_mark_dirty(cache_.get());
}

}  // namespace detail

namespace {

struct Codec {
  CLSID clsid;
  // Must be the address of one of the ImageFormat constants, because Encode tells TIFF from GIF by
  // comparing this pointer.
  const GUID* format;
  const wchar_t* name;
  const wchar_t* description;
  const wchar_t* extensions;
  const wchar_t* mime;
  orv::image::Format codec;  // Unknown: GIF and TIFF (told apart by format)
};
// FillCodecs combines the encoder or decoder bit with the last two, which it sets on every entry.
constexpr DWORD kCodecEncoder = 0x1, kCodecDecoder = 0x2, kCodecSupportBitmap = 0x4, kCodecBuiltin = 0x10000;

// The table that Encode searches by clsid and that Decoders() starts from, so an entry added here
// shows up in both lists. An entry whose codec is Unknown goes to the GIF encoder unless its
// format is TIFF.
const std::vector<Codec>& Encoders() {
  static const std::vector<Codec> list = {
      {{0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
       &ImageFormatBMP,
       L"Built-in BMP Codec",
       L"BMP",
       L"*.BMP;*.DIB;*.RLE",
       L"image/bmp",
       orv::image::Format::Bmp},
      {{0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
       &ImageFormatJPEG,
       L"Built-in JPEG Codec",
       L"JPEG",
       L"*.JPG;*.JPEG;*.JPE;*.JFIF",
       L"image/jpeg",
       orv::image::Format::Jpeg},
      {{0x557cf402, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
       &ImageFormatGIF,
       L"Built-in GIF Codec",
       L"GIF",
       L"*.GIF",
       L"image/gif",
       orv::image::Format::Unknown},
      {{0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
       &ImageFormatPNG,
       L"Built-in PNG Codec",
       L"PNG",
       L"*.PNG",
       L"image/png",
       orv::image::Format::Png},
      {{0x557cf405, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
       &ImageFormatTIFF,
       L"Built-in TIFF Codec",
       L"TIFF",
       L"*.TIF;*.TIFF",
       L"image/tiff",
       orv::image::Format::Unknown},
  };
  return list;
}
// The encoders plus ICO. Icons can therefore be decoded and listed as a decoder, but saving with
// the ICO clsid ends in FileNotFound because Encode looks in Encoders().
const std::vector<Codec>& Decoders() {
  static const std::vector<Codec> list = [] {
    std::vector<Codec> l = Encoders();
    l.push_back({{0x557cf407, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}},
                 &ImageFormatIcon,
                 L"Built-in ICO Codec",
                 L"ICO",
                 L"*.ICO",
                 L"image/x-icon",
                 orv::image::Format::Ico});
    return l;
  }();
  return list;
}

// Counts the terminating null as well, so an empty string still takes one character.
std::size_t Chars(const wchar_t* s) { return std::wcslen(s) + 1; }

// Space for the records and their strings in one block. The BMP entry needs 19 + 1 + 4 + 18 + 10 =
// 52 characters besides its record. The strings counted here must match those FillCodecs writes,
// or it would run past the size it has checked.
UINT CodecBytes(const std::vector<Codec>& list) {
  std::size_t n = list.size() * sizeof(ImageCodecInfo);
  for (const Codec& c : list)
    n += (Chars(c.name) + Chars(L"") + Chars(c.description) + Chars(c.extensions) + Chars(c.mime)) * sizeof(WCHAR);
  return static_cast<UINT>(n);
}

// Fills the caller's buffer with the records first and the strings behind them. The count must
// match the list exactly, while the buffer may be larger than needed.
Status FillCodecs(const std::vector<Codec>& list, DWORD kind, UINT num, UINT size, ImageCodecInfo* out) {
  if (!out || num != list.size() || size < CodecBytes(list)) return InvalidParameter;
  // The strings follow the records in the same buffer, as callers free it whole.
  auto* text = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(out) + list.size() * sizeof(ImageCodecInfo));
  // Copies one string to the write position, moves that position past its null and returns where
  // the string landed. The record then points into the caller's own buffer.
  auto put = [&text](const wchar_t* s) {
    const WCHAR* at = text;
    std::size_t n = Chars(s);
    std::memcpy(text, s, n * sizeof(WCHAR));
    text += n;
    return at;
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Codec& c = list[i];
    ImageCodecInfo& info = out[i];
    // The buffer arrives uninitialised, so the record is cleared first and fields not set below
    // read as zero.
    info = ImageCodecInfo{};
    info.Clsid = c.clsid;
    info.FormatID = *c.format;
    info.CodecName = put(c.name);
    // An empty name still uses one character, which CodecBytes allows for with Chars(L"").
    info.DllName = put(L"");
    info.FormatDescription = put(c.description);
    info.FilenameExtension = put(c.extensions);
    info.MimeType = put(c.mime);
    info.Flags = kind | kCodecSupportBitmap | kCodecBuiltin;
    info.Version = 1;
  }
  return Ok;
}

// An empty file counts as read; DecodeInto then turns the empty vector into UnknownImageFormat. A
// null name also gives false, and the constructor tells the two failures apart by looking at the
// name again.
bool ReadFileBytes(const WCHAR* filename, std::vector<std::uint8_t>* out) {
  if (!filename) return false;
  std::ifstream in(orv::platform::to_utf8(filename), std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Appends chunks of up to 8192 bytes until a successful read returns nothing. A short read is
// therefore not taken for the end of the stream.
bool ReadStream(IStream* stream, std::vector<std::uint8_t>* out) {
  if (!stream) return false;
  // GDI+ decodes the whole stream, wherever its position was left.
  LARGE_INTEGER zero{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) return false;
  std::uint8_t chunk[8192];
  for (;;) {
    ULONG got = 0;
    if (FAILED(stream->Read(chunk, sizeof chunk, &got))) return false;
    if (got == 0) return true;
    out->insert(out->end(), chunk, chunk + got);
  }
}

// Decodes into `d`; the status of the result.
Status DecodeInto(const std::vector<std::uint8_t>& bytes, detail::ImageData* d) {
  if (bytes.empty()) return UnknownImageFormat;
  // The signature checks for TIFF and GIF come first because those formats have their own
  // decoders; whatever else arrives goes to the project's general decoder.
  if (detail::IsTiff(bytes.data(), bytes.size())) return detail::DecodeTiff(bytes, d);
  if (orv::image::IsGif(bytes.data(), bytes.size())) {
    orv::image::GifAnimation gif;
    // For GIF and the general formats, nothing is stored in d until decoding has succeeded.
    if (!orv::image::DecodeGif(bytes.data(), bytes.size(), &gif)) return UnknownImageFormat;
    d->width = gif.width;
    d->height = gif.height;
    d->format = PixelFormat32bppARGB;
    d->rawFormat = ImageFormatGIF;
    d->loopCount = gif.loopCount;
    for (auto& f : gif.frames) d->frames.push_back(detail::Frame{std::move(f.canvas.pixels), f.delayCs});
    // argb is a separate working copy of the first frame. Drawing or setting pixels changes that
    // copy and leaves the entry in frames as decoded.
    d->argb = d->frames.front().argb;
    // An empty frames list stands for a single picture held in argb. GetFrameCount then answers 1,
    // and the frame-delay property is one zero value.
    if (d->frames.size() == 1) d->frames.clear();
    return Ok;
  }
  orv::image::Image img;
  if (!orv::image::Decode(bytes.data(), bytes.size(), &img)) return UnknownImageFormat;
  d->width = img.width;
  d->height = img.height;
  // The pixel format records whether the source had alpha. The pixels are 32-bit in memory either
  // way.
  d->format = img.hasAlpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  switch (orv::image::DetectFormat(bytes.data(), bytes.size())) {
    case orv::image::Format::Png:
      d->rawFormat = ImageFormatPNG;
      break;
    case orv::image::Format::Bmp:
      d->rawFormat = ImageFormatBMP;
      break;
    case orv::image::Format::Jpeg:
      d->rawFormat = ImageFormatJPEG;
      break;
    case orv::image::Format::Ico:
      d->rawFormat = ImageFormatIcon;
      break;
    default:
      d->rawFormat = ImageFormatUndefined;
      break;
  }
  d->argb = std::move(img.pixels);
  // Opaque images hold alpha 255 in argb, so premultiplying leaves their colours unchanged.
  if (!img.hasAlpha)
    for (auto& p : d->argb) p |= 0xFF000000u;
  return Ok;
}

void WriteGifBytes(std::vector<std::uint8_t>* out, const GifByteType* data, int n) {
  out->insert(out->end(), data, data + n);
}
// giflib's output callback. UserData is the vector passed to EGifOpen, and returning n reports
// that the whole block was taken; giflib treats a different count as a write error.
int GifWrite(GifFileType* gif, const GifByteType* data, int n) {
  WriteGifBytes(static_cast<std::vector<std::uint8_t>*>(gif->UserData), data, n);
  return n;
}

// One-frame GIF: the colours reduced to 256 by giflib's quantiser; pixels
// under half alpha become the transparent index.
bool EncodeGif(const detail::ImageData& d, std::vector<std::uint8_t>* out) {
  std::size_t n = d.argb.size();
  // The quantiser wants separate red, green and blue planes and returns one palette index per
  // pixel.
  std::vector<GifByteType> r(n), g(n), b(n), index(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The cast keeps the low 8 bits after the shift: 0xFF336699 gives 0x33, 0x66 and 0x99 for the
    // three planes.
    r[i] = static_cast<GifByteType>(d.argb[i] >> 16);
    g[i] = static_cast<GifByteType>(d.argb[i] >> 8);
    b[i] = static_cast<GifByteType>(d.argb[i]);
  }
  bool transparent =
      d.HasAlpha() && std::any_of(d.argb.begin(), d.argb.end(), [](std::uint32_t p) { return (p >> 24) < 128; });
  // With transparency the quantiser may use 255 colours, indices 0 to 254, which leaves index 255
  // free for the see-through pixels. Asking for 256 would let a real colour share that index.
  int colours = transparent ? 255 : 256;
  std::vector<GifColorType> palette(256);
  if (GifQuantizeBuffer(static_cast<unsigned>(d.width), static_cast<unsigned>(d.height), &colours, r.data(), g.data(),
                        b.data(), index.data(), palette.data()) != GIF_OK)
    return false;
  // Done after quantising, as the quantiser knows nothing of alpha and has given these pixels an
  // ordinary colour. The threshold matches the scan above: alpha 127 becomes transparent, 128
  // stays solid.
  if (transparent)
    for (std::size_t i = 0; i < n; ++i)
      if ((d.argb[i] >> 24) < 128) index[i] = 255;
  int err = 0;
  GifFileType* gif = EGifOpen(out, GifWrite, &err);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(256, palette.data());
  bool ok = map && EGifPutScreenDesc(gif, d.width, d.height, 8, 0, map) == GIF_OK;
  // The graphics control block applies to the image that follows it, so it has to be written
  // before the image descriptor. It names 255 as the transparent index.
  if (ok && transparent) {
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, 255};
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK;
  }
  // No local colour map is passed, so the frame uses the global one from the screen descriptor.
  ok = ok && EGifPutImageDesc(gif, 0, 0, d.width, d.height, false, nullptr) == GIF_OK;
  for (int y = 0; ok && y < d.height; ++y)
    ok = EGifPutLine(gif, index.data() + static_cast<std::size_t>(y) * d.width, d.width) == GIF_OK;
  if (map) GifFreeMapObject(map);
  // Closing writes the GIF trailer and releases the handle. It runs after a failed step too, and
  // its own failure makes the result false.
  if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
  return ok;
}

// Copies the pixels, so the caller may change the result without touching the image; GetHBITMAP
// relies on this.
orv::image::Image ToImage(const detail::ImageData& d) {
  orv::image::Image img;
  img.width = d.width;
  img.height = d.height;
  img.pixels = d.argb;
  img.hasAlpha = d.HasAlpha();
  return img;
}

// Turns the active frame into file bytes in memory, choosing the codec by clsid. Both Save
// overloads go through here and write the bytes only after Ok.
Status Encode(const detail::ImageData& d, const CLSID* clsid, const EncoderParameters* params,
              std::vector<std::uint8_t>* out) {
  if (!clsid) return InvalidParameter;
  const auto& list = Encoders();
  auto it = std::find_if(list.begin(), list.end(), [&](const Codec& c) { return c.clsid == *clsid; });
  if (it == list.end()) return FileNotFound;  // GDI+'s answer for an unknown encoder
  if (d.width <= 0 || d.height <= 0) return InvalidParameter;
  // TIFF must be tested before the Unknown check, because its table entry is Unknown as well and
  // would otherwise be written as a GIF.
  if (it->format == &ImageFormatTIFF) return detail::EncodeTiff(d, out) ? Ok : GenericError;
  if (it->codec == orv::image::Format::Unknown) return EncodeGif(d, out) ? Ok : GenericError;
  int quality = 75;
  if (params)
    for (UINT i = 0; i < params->Count; ++i) {
      const EncoderParameter& p = params->Parameter[i];
      // The value is read as a ULONG and capped before the cast to int, so 250 becomes 100 and a
      // huge value cannot turn negative. If several quality entries are given, the last one
      // counts. The quality is passed on for BMP, JPEG and PNG; GIF and TIFF have already
      // returned.
      if (p.Guid == EncoderQuality && p.NumberOfValues >= 1 && p.Value)
        quality = static_cast<int>(std::min<ULONG>(*static_cast<const ULONG*>(p.Value), 100));
    }
  return orv::image::Encode(ToImage(d), it->codec, out, quality) ? Ok : GenericError;
}

// The active frame in a LockBits format, one pixel.
void PutPixel(PixelFormat f, std::uint8_t* at, std::uint32_t argb) {
  switch (f) {
    case PixelFormat24bppRGB:
      at[0] = static_cast<std::uint8_t>(argb), at[1] = static_cast<std::uint8_t>(argb >> 8),
      at[2] = static_cast<std::uint8_t>(argb >> 16);
      break;
    case PixelFormat32bppRGB:
      argb |= 0xFF000000u;
      std::memcpy(at, &argb, 4);
      break;
    case PixelFormat32bppPARGB:
      argb = detail::Premultiply(argb);
      std::memcpy(at, &argb, 4);
      break;
    default:
      std::memcpy(at, &argb, 4);
      break;
  }
}
// The inverse of PutPixel: the bytes 99 66 33 (hex) in 24bpp give 0xFF336699. Formats without
// alpha come back fully opaque. A trip through the premultiplied format loses the colour of a
// pixel whose alpha is 0.
std::uint32_t TakePixel(PixelFormat f, const std::uint8_t* at) {
  std::uint32_t v;
  switch (f) {
    case PixelFormat24bppRGB:
      return 0xFF000000u | at[2] << 16 | at[1] << 8 | at[0];
    case PixelFormat32bppRGB:
      std::memcpy(&v, at, 4);
      return v | 0xFF000000u;
    case PixelFormat32bppPARGB:
      std::memcpy(&v, at, 4);
      return detail::Unpremultiply(v);
    default:
      std::memcpy(&v, at, 4);
      return v;
  }
}
// The formats PutPixel and TakePixel can handle. A format added here without a case in both would
// fall into their default branch and be copied as 4 bytes of plain ARGB.
bool LockableFormat(PixelFormat f) {
  return f == PixelFormat24bppRGB || f == PixelFormat32bppRGB || f == PixelFormat32bppARGB ||
         f == PixelFormat32bppPARGB;
}

}  // namespace

// ---- codec lists -----------------------------------------------------------------------
Status GetImageEncodersSize(UINT* numEncoders, UINT* size) {
  // The two results are what the caller passes on to GetImageEncoders, which rejects another count
  // or a smaller buffer.
  if (!numEncoders || !size) return InvalidParameter;
  *numEncoders = static_cast<UINT>(Encoders().size());
  *size = CodecBytes(Encoders());
  return Ok;
}
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders) {
  return FillCodecs(Encoders(), kCodecEncoder, numEncoders, size, encoders);
}
Status GetImageDecodersSize(UINT* numDecoders, UINT* size) {
  if (!numDecoders || !size) return InvalidParameter;
  *numDecoders = static_cast<UINT>(Decoders().size());
  *size = CodecBytes(Decoders());
  return Ok;
}
Status GetImageDecoders(UINT numDecoders, UINT size, ImageCodecInfo* decoders) {
  return FillCodecs(Decoders(), kCodecDecoder, numDecoders, size, decoders);
}

// ---- Image -------------------------------------------------------------------------------
Image::Image() : data_(std::make_unique<detail::ImageData>()) {
  if (!detail::Started()) last_ = GdiplusNotInitialized;
}

Image::Image(const WCHAR* filename, BOOL) : Image() {
  if (last_ != Ok) return;
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(filename, &bytes)) {
    // The reader gives one answer for both failures, so a null name is separated from a file that
    // could not be read here.
    last_ = filename ? FileNotFound : InvalidParameter;
    return;
  }
  last_ = DecodeInto(bytes, data_.get());
}

Image::Image(IStream* stream, BOOL) : Image() {
  if (last_ != Ok) return;
  std::vector<std::uint8_t> bytes;
  if (!ReadStream(stream, &bytes)) {
    last_ = stream ? Win32Error : InvalidParameter;
    return;
  }
  last_ = DecodeInto(bytes, data_.get());
}

// An object comes back even when loading fails; the caller owns it and learns the outcome from
// GetLastStatus.
Image* Image::FromFile(const WCHAR* filename, BOOL icm) { return new Image(filename, icm); }
Image* Image::FromStream(IStream* stream, BOOL icm) { return new Image(stream, icm); }
Image::~Image() = default;

// Records failures only, so a later success does not hide an earlier error that nobody has read
// yet.
Status Image::SetStatus(Status s) const {
  if (s != Ok) last_ = s;
  return s;
}
// Reading the status also resets it: a second call straight after a failure returns Ok.
Status Image::GetLastStatus() const {
  Status s = last_;
  last_ = Ok;
  return s;
}

// Expects a freshly made target, since it does not mark an existing cairo copy as out of date. The
// lock state, lock buffer and cairo cache are not copied, so a clone of a locked bitmap can be
// locked on its own.
void Image::CopyPixelsTo(Image* copy) const {
  if (copy->last_ != Ok) return;
  detail::ImageData& d = *copy->data_;
  d.width = data_->width;
  d.height = data_->height;
  d.format = data_->format;
  d.rawFormat = data_->rawFormat;
  d.argb = data_->argb;
  d.frames = data_->frames;
  d.activeFrame = data_->activeFrame;
  d.loopCount = data_->loopCount;
}

Image* Image::Clone() {
  auto* copy = new Image();
  CopyPixelsTo(copy);
  return copy;
}

UINT Image::GetWidth() { return static_cast<UINT>(std::max(data_->width, 0)); }
UINT Image::GetHeight() { return static_cast<UINT>(std::max(data_->height, 0)); }
PixelFormat Image::GetPixelFormat() { return data_->format; }
Status Image::GetRawFormat(GUID* format) {
  if (!format) return SetStatus(InvalidParameter);
  *format = data_->rawFormat;
  return Ok;
}

// Scales the active frame into a new bitmap that the caller owns. The abort callback and its data
// are not used.
Image* Image::GetThumbnailImage(UINT width, UINT height, GetThumbnailImageAbort, void*) {
  if (width == 0 && height == 0) {
    // GDI+'s default: 120 pixels on the longer side.
    double s = 120.0 / std::max(1, std::max(data_->width, data_->height));
    // An 800 x 600 image has a factor of 0.15 and becomes 120 x 90. The lower bound of 1 matters
    // for thin images: 1000 x 2 would otherwise round to a height of 0.
    width = static_cast<UINT>(std::max(1L, std::lround(data_->width * s)));
    height = static_cast<UINT>(std::max(1L, std::lround(data_->height * s)));
  }
  auto* thumb = new Bitmap(static_cast<INT>(std::max(width, 1u)), static_cast<INT>(std::max(height, 1u)),
                           data_->HasAlpha() ? PixelFormat32bppARGB : PixelFormat32bppRGB);
  if (thumb->GetLastStatus() == Ok && data_->width > 0) {
    Graphics g(thumb);
    g.SetInterpolationMode(InterpolationModeHighQualityBicubic);
    // Source copy carries the source's alpha over as it is, with no blending against the new
    // bitmap's initial contents.
    g.SetCompositingMode(CompositingModeSourceCopy);
    g.DrawImage(this, Rect(0, 0, static_cast<INT>(width), static_cast<INT>(height)));
  }
  return thumb;
}

Status Image::Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* params) {
  if (!filename) return SetStatus(InvalidParameter);
  std::vector<std::uint8_t> bytes;
  // Encoding finishes before the file is opened, so an encoder error leaves an existing file as it
  // was and not truncated.
  Status s = Encode(*data_, clsidEncoder, params, &bytes);
  if (s != Ok) return SetStatus(s);
  std::ofstream out(orv::platform::to_utf8(filename), std::ios::binary | std::ios::trunc);
  if (!out) return SetStatus(Win32Error);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so a late write error shows in the stream state tested
  // next.
  out.close();
  return SetStatus(out ? Ok : Win32Error);
}

Status Image::Save(IStream* stream, const CLSID* clsidEncoder, const EncoderParameters* params) {
  if (!stream) return SetStatus(InvalidParameter);
  std::vector<std::uint8_t> bytes;
  Status s = Encode(*data_, clsidEncoder, params, &bytes);
  if (s != Ok) return SetStatus(s);
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  // A write that succeeds but takes fewer bytes than offered counts as a failure as well.
  return SetStatus(SUCCEEDED(hr) && written == bytes.size() ? Ok : Win32Error);
}

UINT Image::GetFrameDimensionsCount() { return data_->width > 0 ? 1 : 0; }
Status Image::GetFrameDimensionsList(GUID* dimensionIDs, UINT count) {
  if (!dimensionIDs || count < 1) return SetStatus(InvalidParameter);
  dimensionIDs[0] = data_->rawFormat == ImageFormatGIF ? FrameDimensionTime : FrameDimensionPage;
  return Ok;
}
// Answers 0 for an empty image or for a dimension that does not fit the format. SelectActiveFrame
// depends on that, as no index is below 0 and the call is then refused.
UINT Image::GetFrameCount(const GUID* dimensionID) {
  if (!dimensionID || data_->width <= 0) return 0;
  bool gif = data_->rawFormat == ImageFormatGIF;
  if (*dimensionID != (gif ? FrameDimensionTime : FrameDimensionPage)) return 0;
  return data_->frames.empty() ? 1 : static_cast<UINT>(data_->frames.size());
}
Status Image::SelectActiveFrame(const GUID* dimensionID, UINT frameIndex) {
  UINT n = GetFrameCount(dimensionID);
  if (frameIndex >= n) return SetStatus(InvalidParameter);
  // Unlocking may write the lock buffer into argb, so switching frames in between would put one
  // frame's pixels into another.
  if (data_->locked) return SetStatus(WrongState);
  // Choosing the frame that is already active keeps argb, including pixels changed since it was
  // selected. Moving to another frame reloads argb from the decoded frames and drops such changes.
  if (!data_->frames.empty() && frameIndex != data_->activeFrame) {
    data_->argb = data_->frames[frameIndex].argb;
    data_->Changed();
  }
  data_->activeFrame = frameIndex;
  return Ok;
}

// The size includes the PropertyItem header and the value behind it: a GIF with 3 frames needs the
// header plus 12 bytes for its delays. 0 means the image lacks the property, as with the loop
// count when loopCount is negative.
UINT Image::GetPropertyItemSize(PROPID propId) {
  if (data_->rawFormat != ImageFormatGIF) return 0;
  std::size_t frames = std::max<std::size_t>(1, data_->frames.size());
  if (propId == PropertyTagFrameDelay) return static_cast<UINT>(sizeof(PropertyItem) + 4 * frames);
  if (propId == PropertyTagLoopCount && data_->loopCount >= 0) return sizeof(PropertyItem) + 2;
  return 0;
}

Status Image::GetPropertyItem(PROPID propId, UINT size, PropertyItem* buffer) {
  UINT need = GetPropertyItemSize(propId);
  if (need == 0) return SetStatus(PropertyNotFound);
  if (!buffer || size < need) return SetStatus(InvalidParameter);
  buffer->id = propId;
  // The value sits in the caller's buffer right behind the header, so one free releases both. A
  // byte copy of the buffer would still point into the old one.
  buffer->value = reinterpret_cast<BYTE*>(buffer) + sizeof(PropertyItem);
  if (propId == PropertyTagFrameDelay) {
    buffer->type = PropertyTagTypeLong;
    buffer->length = need - static_cast<UINT>(sizeof(PropertyItem));
    auto* v = static_cast<BYTE*>(buffer->value);
    if (data_->frames.empty()) {
      std::memset(v, 0, 4);
    } else {
      for (std::size_t i = 0; i < data_->frames.size(); ++i) {
        std::uint32_t delay = data_->frames[i].delayCs;
        std::memcpy(v + 4 * i, &delay, 4);
      }
    }
  } else {
    buffer->type = PropertyTagTypeShort;
    buffer->length = 2;
    // The loop count is stored as a 16-bit value, which is why GetPropertyItemSize adds 2 bytes
    // for it.
    auto loops = static_cast<std::uint16_t>(data_->loopCount);
    std::memcpy(buffer->value, &loops, 2);
  }
  return Ok;
}

// ---- Bitmap --------------------------------------------------------------------------------
Bitmap::Bitmap() = default;
Bitmap::Bitmap(const WCHAR* filename, BOOL icm) : Image(filename, icm) {}
Bitmap::Bitmap(IStream* stream, BOOL icm) : Image(stream, icm) {}

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  if (last_ != Ok) return;
  // The limit is 67108864 pixels, for example 8192 x 8192. The product is formed in 64 bits
  // because two large INT sides would overflow before the comparison.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > (1LL << 26) || !LockableFormat(format)) {
    last_ = InvalidParameter;
    return;
  }
  data_->width = width;
  data_->height = height;
  data_->format = format;
  data_->rawFormat = ImageFormatMemoryBMP;
  // GDI+ starts an alpha bitmap transparent black and an opaque one black.
  data_->argb.assign(static_cast<std::size_t>(width) * height, IsAlphaPixelFormat(format) ? 0u : 0xFF000000u);
}

// Copies the caller's pixels, so scan0 may be released afterwards. A null scan0 leaves the blank
// bitmap made by the delegated constructor.
Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) : Bitmap(width, height, format) {
  if (last_ != Ok || !scan0) return;
  UINT bpp = GetPixelFormatSize(format) / 8;
  // A negative stride is accepted for bottom-up data; scan0 then points at the top row and later
  // rows lie at lower addresses. The size of the stride must still cover a row, at least 6 bytes
  // for 2 pixels at 24bpp.
  if (std::abs(stride) < width * static_cast<INT>(bpp)) {
    last_ = InvalidParameter;
    return;
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      data_->argb[data_->Index(x, y)] = TakePixel(format, scan0 + static_cast<std::ptrdiff_t>(y) * stride + x * bpp);
}

// Takes a copy of the GDI bitmap's pixels and reports it as 32bpp without alpha. The palette
// argument is not used.
Bitmap::Bitmap(HBITMAP bitmap, HPALETTE) {
  if (last_ != Ok) return;
  orv::image::Image img;
  if (!bitmap || !orv::image::FromBitmap(bitmap, &img, true)) {
    last_ = InvalidParameter;
    return;
  }
  data_->width = img.width;
  data_->height = img.height;
  data_->format = PixelFormat32bppRGB;
  data_->rawFormat = ImageFormatMemoryBMP;
  data_->argb = std::move(img.pixels);
}

// Looks for an RT_BITMAP resource first and for one of type "PNG" only if there is none. A bitmap
// resource that is found but too short does not fall back to PNG; bytes stays empty and the status
// becomes InvalidParameter.
Bitmap::Bitmap(HINSTANCE instance, const WCHAR* bitmapName) {
  if (last_ != Ok) return;
  auto module = reinterpret_cast<HMODULE>(instance);
  std::vector<std::uint8_t> bytes;
  if (HRSRC res = FindResourceW(module, bitmapName, RT_BITMAP)) {
    // A packed DIB: put a file header in front for the BMP decoder.
    DWORD size = SizeofResource(module, res);
    const auto* dib = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, res)));
    // 40 bytes is the size of a BITMAPINFOHEADER, so the three fields read below lie inside the
    // resource.
    if (dib && size >= 40) {
      std::uint32_t headerSize, colours = 0, bits;
      std::uint16_t bitCount;
      std::memcpy(&headerSize, dib, 4);
      std::memcpy(&bitCount, dib + 14, 2);
      std::memcpy(&colours, dib + 32, 4);
      // In a bitmap header a colour count of 0 means the full palette for depths up to 8 bits: 16
      // entries at 4 bits, 256 at 8 bits.
      if (bitCount <= 8 && colours == 0) colours = 1u << bitCount;
      // Offset of the pixels from the start of the file: file header, info header, then 4 bytes
      // per palette entry. For 8 bits with a full palette that is 14 + 40 + 1024 = 1078.
      bits = 14 + headerSize + colours * 4;
      std::uint32_t total = 14 + size;
      // The remaining bytes of the header start as zero, which covers the two reserved fields
      // between the file size and the pixel offset.
      std::uint8_t head[14] = {'B', 'M'};
      std::memcpy(head + 2, &total, 4);
      std::memcpy(head + 10, &bits, 4);
      bytes.assign(head, head + 14);
      bytes.insert(bytes.end(), dib, dib + size);
    }
  } else if (HRSRC png = FindResourceW(module, bitmapName, L"PNG")) {
    DWORD size = SizeofResource(module, png);
    const auto* p = static_cast<const std::uint8_t*>(LockResource(LoadResource(module, png)));
    // A PNG resource is already a complete file and needs no header in front.
    if (p) bytes.assign(p, p + size);
  }
  last_ = bytes.empty() ? InvalidParameter : DecodeInto(bytes, data_.get());
}

Bitmap* Bitmap::FromFile(const WCHAR* filename, BOOL icm) { return new Bitmap(filename, icm); }
Bitmap* Bitmap::FromStream(IStream* stream, BOOL icm) { return new Bitmap(stream, icm); }
Bitmap* Bitmap::FromHBITMAP(HBITMAP bitmap, HPALETTE palette) { return new Bitmap(bitmap, palette); }
Bitmap* Bitmap::FromResource(HINSTANCE instance, const WCHAR* bitmapName) { return new Bitmap(instance, bitmapName); }

// Creates a Bitmap and not a plain Image, so the copy keeps LockBits and the other pixel methods.
Image* Bitmap::Clone() {
  auto* copy = new Bitmap();
  CopyPixelsTo(copy);
  return copy;
}

// Gives the caller a converted copy of the rectangle, in an internal buffer or the caller's own,
// never argb itself. Changes reach the image in UnlockBits, and only if the write flag was given.
// One lock at a time is allowed.
Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedData) {
  detail::ImageData& d = *data_;
  if (!lockedData || d.width <= 0) return SetStatus(InvalidParameter);
  if (d.locked) return SetStatus(WrongState);
  Rect r = rect ? *rect : Rect(0, 0, d.width, d.height);
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > d.width || r.Y + r.Height > d.height ||
      !LockableFormat(format) || !(flags & (ImageLockModeRead | ImageLockModeWrite)))
    return SetStatus(InvalidParameter);
  UINT bpp = GetPixelFormatSize(format) / 8;
  INT stride;
  BYTE* base;
  if (flags & ImageLockModeUserInputBuf) {
    // The caller's buffer may have a negative stride, but it must be long enough for a row of the
    // rectangle.
    if (!lockedData->Scan0 || std::abs(lockedData->Stride) < r.Width * static_cast<INT>(bpp))
      return SetStatus(InvalidParameter);
    stride = lockedData->Stride;
    base = static_cast<BYTE*>(lockedData->Scan0);
  } else {
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24bpp take 15 bytes and get a stride
    // of 16.
    stride = static_cast<INT>((r.Width * bpp + 3) / 4 * 4);
    // The buffer starts as zeros, and a write-only lock does not fill it from the image. Pixels
    // the caller leaves alone then overwrite the old ones with transparent black, or black in an
    // opaque bitmap.
    d.lockBuffer.assign(static_cast<std::size_t>(stride) * r.Height, 0);
    base = d.lockBuffer.data();
  }
  if (flags & ImageLockModeRead)
    for (int y = 0; y < r.Height; ++y)
      for (int x = 0; x < r.Width; ++x)
        PutPixel(format, base + static_cast<std::ptrdiff_t>(y) * stride + x * bpp, d.argb[d.Index(r.X + x, r.Y + y)]);
  lockedData->Width = static_cast<UINT>(r.Width);
  lockedData->Height = static_cast<UINT>(r.Height);
  lockedData->Stride = stride;
  lockedData->PixelFormat = format;
  lockedData->Scan0 = base;
  // Ties the BitmapData to this bitmap; UnlockBits refuses one that came from elsewhere.
  lockedData->Reserved = reinterpret_cast<UINT_PTR>(this);
  d.locked = true;
  d.lockRect = r;
  d.lockFlags = flags;
  return Ok;
}

// Ends the lock, first converting the buffer back into argb if it was taken for writing. The
// caller must hand back Scan0, Stride and PixelFormat as LockBits set them, since they are used to
// find and read the pixels.
Status Bitmap::UnlockBits(BitmapData* lockedData) {
  detail::ImageData& d = *data_;
  // Without a lock the answer is WrongState; with a lock but a foreign or null BitmapData it is
  // InvalidParameter, and the lock stays in place.
  if (!lockedData || !d.locked || lockedData->Reserved != reinterpret_cast<UINT_PTR>(this))
    return SetStatus(d.locked ? InvalidParameter : WrongState);
  if (d.lockFlags & ImageLockModeWrite) {
    // The area comes from the stored rectangle and not from lockedData, so changing Width or
    // Height there has no effect on what is written.
    const Rect& r = d.lockRect;
    UINT bpp = GetPixelFormatSize(lockedData->PixelFormat) / 8;
    const auto* base = static_cast<const BYTE*>(lockedData->Scan0);
    bool alpha = d.HasAlpha();
    for (int y = 0; y < r.Height; ++y)
      for (int x = 0; x < r.Width; ++x) {
        std::uint32_t p =
            TakePixel(lockedData->PixelFormat, base + static_cast<std::ptrdiff_t>(y) * lockedData->Stride + x * bpp);
        d.argb[d.Index(r.X + x, r.Y + y)] = alpha ? p : (p | 0xFF000000u);
      }
    d.Changed();
  }
  d.locked = false;
  d.lockBuffer.clear();
  // clear() alone would keep the memory, so the capacity is given back as well. After a lock
  // without a user buffer, Scan0 must not be used any more.
  d.lockBuffer.shrink_to_fit();
  // Clearing the tag makes a second unlock with the same BitmapData fail, even if the bitmap has
  // been locked again with another one.
  lockedData->Reserved = 0;
  return Ok;
}

// Works during a lock too, but reads argb, so changes still waiting in the lock buffer are not
// seen.
Status Bitmap::GetPixel(INT x, INT y, Color* color) {
  if (!color || x < 0 || y < 0 || x >= data_->width || y >= data_->height) return SetStatus(InvalidParameter);
  color->SetValue(data_->argb[data_->Index(x, y)]);
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  if (x < 0 || y < 0 || x >= data_->width || y >= data_->height) return SetStatus(InvalidParameter);
  // Refused during a lock, as a write lock would overwrite the pixel when it ends.
  if (data_->locked) return SetStatus(WrongState);
  ARGB v = color.GetValue();
  // The alpha of the given colour is dropped for an opaque bitmap, which keeps its pixels at alpha
  // 255.
  data_->argb[data_->Index(x, y)] = data_->HasAlpha() ? v : (v | 0xFF000000u);
  data_->Changed();
  return Ok;
}

Status Bitmap::GetHBITMAP(const Color& background, HBITMAP* out) {
  if (!out) return SetStatus(InvalidParameter);
  *out = nullptr;
  if (data_->width <= 0) return SetStatus(InvalidParameter);
  // Blending happens on a copy, so the bitmap itself keeps its transparency.
  orv::image::Image img = ToImage(*data_);
  std::uint32_t bg = detail::Premultiply(background.GetValue());
  for (auto& p : img.pixels) {
    // Source over the background, premultiplied as a 32-bit DIB holds it.
    std::uint32_t s = detail::Premultiply(p), inv = 255 - (s >> 24), v = 0;
    // Blends the four bytes alike, alpha included, rounding to nearest. 0x80FF0000 over opaque
    // white: s is 0x80800000 and inv is 127, so the background adds 127 to each byte and the
    // result is 0xFFFF7F7F. The cap at 255 keeps a byte from spilling into the next one.
    for (int c = 0; c < 32; c += 8) {
      std::uint32_t sc = (s >> c) & 0xFF, bc = (bg >> c) & 0xFF;
      v |= std::min<std::uint32_t>(255, sc + (bc * inv + 127) / 255) << c;
    }
    p = v;
  }
  // Set even for an opaque source, because the alpha byte now holds the blended result, which is
  // below 255 where both pixel and background let something through.
  img.hasAlpha = true;
  *out = orv::image::ToBitmap(img, false);
  return SetStatus(*out ? Ok : OutOfMemory);
}

}  // namespace Gdiplus
