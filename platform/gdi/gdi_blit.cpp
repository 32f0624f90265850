// Bitmaps, DIBs, blits, alpha blending, gradients and icons.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gdi/gdi_internal.h"

namespace orv::gdi::detail {

namespace {

// A DIB section's memory and its surface, kept alive together.
struct DibHolder {
  // A bottom-up surface starts at the last row in memory and steps backwards, so row 0 is still
  // the top of the image. With w 4 and h 3 it starts at element 8 with a stride of -16 bytes.
  DibHolder(int w, int h, bool bottomUp)
      : mem(static_cast<std::size_t>(w) * h + 1, 0),
        surface(bottomUp ? mem.data() + static_cast<std::size_t>(w) * (h - 1) : mem.data(), w, h,
                bottomUp ? -static_cast<std::ptrdiff_t>(w) * 4 : static_cast<std::ptrdiff_t>(w) * 4) {}
  // Must stay declared before surface: members are initialised in declaration order and surface
  // takes its pointer from mem.data(). Resizing the vector later would leave surface pointing at
  // freed memory.
  std::vector<std::uint32_t> mem;
  Surface surface;
};

// Filled by ParseDib and read by DibPixel. The masks are set only for 16 bpp or BI_BITFIELDS, the
// palette only for 8 bpp and below.
struct DibFormat {
  int width = 0, height = 0;  // height always positive
  bool bottomUp = true;
  int bpp = 0;
  DWORD compression = BI_RGB;
  DWORD masks[3] = {0, 0, 0};
  std::vector<std::uint32_t> palette;  // as pixels 0x00RRGGBB
  std::size_t stride = 0;
  std::size_t headerSize = 0;  // header + masks + palette
};

// Reads and checks a DIB header; false on anything unsupported.
bool ParseDib(const BITMAPINFO* bmi, std::size_t available, DibFormat* f) {
  // available is the number of bytes the caller vouches for, counted from bmi. Each later read of
  // masks or palette is measured against it.
  if (!bmi || available < sizeof(BITMAPINFOHEADER)) return false;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  // A header may be longer than BITMAPINFOHEADER, but it must fit in the available bytes, because
  // off starts at biSize.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > available) return false;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > (1 << 16) || std::abs(h.biHeight) > (1 << 16)) return false;
  f->width = h.biWidth;
  f->height = std::abs(h.biHeight);
  // The sign of biHeight carries only the row order. It is kept here because f->height has lost
  // it.
  f->bottomUp = h.biHeight > 0;
  f->bpp = h.biBitCount;
  f->compression = h.biCompression;
  if (f->compression != BI_RGB && f->compression != BI_BITFIELDS) return false;
  switch (f->bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (f->compression == BI_BITFIELDS && f->bpp != 16 && f->bpp != 32) return false;
  const std::uint8_t* base = reinterpret_cast<const std::uint8_t*>(bmi);
  std::size_t off = h.biSize;
  if (f->compression == BI_BITFIELDS) {
    // At 52 bytes or more the masks lie inside the header, at offset 40. With a shorter header
    // they follow it, so the palette or pixels begin 12 bytes later.
    if (h.biSize >= 52) {
      std::memcpy(f->masks, base + 40, 12);  // V4/V5 headers carry the masks
    } else {
      if (available < off + 12) return false;
      std::memcpy(f->masks, base + off, 12);
      off += 12;
    }
    // A zero mask would describe a channel with no bits, so the whole DIB is refused.
    for (DWORD m : f->masks)
      if (!m) return false;
  } else if (f->bpp == 16) {
    // Without explicit masks a 16-bit pixel is 5-5-5, with red in the high bits and the top bit
    // unused.
    f->masks[0] = 0x7C00;
    f->masks[1] = 0x03E0;
    f->masks[2] = 0x001F;
  }
  if (f->bpp <= 8) {
    // A biClrUsed of 0 means a full table, for example 16 entries at 4 bpp. A shorter table is
    // accepted, and DibPixel handles indices beyond its end.
    std::size_t n = h.biClrUsed ? h.biClrUsed : (std::size_t{1} << f->bpp);
    if (n > 256 || available < off + n * 4) return false;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* q = base + off + i * 4;
      // Table entries are stored blue, green, red, so the third byte goes to the red position of
      // the pixel.
      f->palette.push_back(static_cast<std::uint32_t>(q[2]) << 16 | static_cast<std::uint32_t>(q[1]) << 8 | q[0]);
    }
    off += n * 4;
  }
  // Rows are padded to whole 32-bit units. Ten pixels at 24 bpp are 240 bits, (240 + 31) / 32
  // gives 8 units, hence 32 bytes.
  f->stride = ((static_cast<std::size_t>(f->width) * f->bpp + 31) / 32) * 4;
  f->headerSize = off;
  return true;
}

// Counts the zero bits below the mask's lowest set bit: 5 for 0x03E0. A zero mask gives 0 instead
// of looping forever.
int MaskShift(DWORD m) {
  int s = 0;
  while (m && !(m & 1)) {
    m >>= 1;
    ++s;
  }
  return s;
}
// Extracts one channel and stretches it to 0..255, whatever its width. For mask 0x7C00 the shift
// is 10 and max is 31, so a field of 16 becomes 16 * 255 / 31 = 131.
std::uint32_t MaskValue(std::uint32_t v, DWORD m) {
  if (!m) return 0;
  int s = MaskShift(m);
  std::uint32_t max = m >> s;
  return max ? ((v & m) >> s) * 255 / max : 0;
}

// Pixel x of a DIB row.
std::uint32_t DibPixel(const DibFormat& f, const std::uint8_t* row, int x) {
  switch (f.bpp) {
    case 1:
    case 4:
    case 8: {
      // Pixels are packed from the high bits of each byte down. At 4 bpp, x = 1 gives bit 4 and a
      // shift of 8 - 4 - 4 = 0, which is the low nibble of the first byte.
      std::size_t bit = static_cast<std::size_t>(x) * f.bpp;
      unsigned idx = (row[bit / 8] >> (8 - f.bpp - bit % 8)) & ((1u << f.bpp) - 1);
      // An index past a shortened palette yields black instead of reading beyond the vector.
      return idx < f.palette.size() ? f.palette[idx] : 0;
    }
    case 16: {
      std::uint32_t v = row[x * 2] | (row[x * 2 + 1] << 8);
      return MaskValue(v, f.masks[0]) << 16 | MaskValue(v, f.masks[1]) << 8 | MaskValue(v, f.masks[2]);
    }
    case 24: return static_cast<std::uint32_t>(row[x * 3 + 2]) << 16 | row[x * 3 + 1] << 8 | row[x * 3];
    default: {
      std::uint32_t v;
      // Copied bytewise because the caller's row need not be aligned for a 32-bit read.
      std::memcpy(&v, row + x * 4, 4);
      if (f.compression == BI_BITFIELDS)
        return MaskValue(v, f.masks[0]) << 16 | MaskValue(v, f.masks[1]) << 8 | MaskValue(v, f.masks[2]);
      // The top byte passes through, so alpha in a plain 32 bpp DIB survives. The other formats
      // leave that byte zero.
      return v;
    }
  }
}

// Converts a source pixel for a destination (monochrome rules of GDI).
inline std::uint32_t Convert(std::uint32_t sp, bool srcMono, bool dstMono, std::uint32_t srcBk, std::uint32_t dstText,
                             std::uint32_t dstBk) {
  // Pixels change only when the two sides differ in kind. Mono to colour maps white to the
  // destination's background and black to its text colour; colour to mono makes the source's
  // background white and everything else black.
  if (srcMono == dstMono) return sp;
  if (srcMono) return (sp & 0xFFFFFF) ? dstBk : dstText;
  // srcBk is compared whole, so it must have a clear top byte or nothing will match.
  return (sp & 0xFFFFFF) == srcBk ? 0xFFFFFFu : 0u;
}

// Per-axis resampling weights: for each destination index, (source index, weight).
struct Tap {
  int index;
  float weight;
};
// Builds one tap list per destination index, for one axis; Sample multiplies the horizontal and
// vertical weights. Both lengths must be positive, since dstLen is a divisor and srcLen - 1 an
// upper bound.
std::vector<std::vector<Tap>> Weights(int dstLen, int srcLen, bool filter) {
  std::vector<std::vector<Tap>> w(dstLen);
  double scale = static_cast<double>(srcLen) / dstLen;
  for (int i = 0; i < dstLen; ++i) {
    if (!filter || srcLen == dstLen) {
      // Nearest neighbour, taken at the centre of the destination pixel. Shrinking 4 to 2 picks
      // sources 1 and 3; at equal lengths each index maps to itself.
      int j = static_cast<int>((i + 0.5) * scale);
      w[i].push_back({std::min(j, srcLen - 1), 1.0f});
      continue;
    }
    // When shrinking, each source pixel counts by the share of it that is covered. For 3 to 2 the
    // scale is 1.5, so index 0 covers [0, 1.5) and gets weights 2/3 and 1/3.
    if (scale >= 1.0) {  // box average over [a, b)
      double a = i * scale, b = (i + 1) * scale;
      for (int j = static_cast<int>(a); j < b && j < srcLen; ++j) {
        double cover = std::min<double>(b, j + 1) - std::max<double>(a, j);
        // The threshold drops slivers that exist only through rounding of a and b, which would
        // otherwise add a neighbour with practically no weight.
        if (cover > 1e-9) w[i].push_back({j, static_cast<float>(cover / scale)});
      }
    } else {  // bilinear between neighbouring centres
      // Enlarging 2 to 4, index 1 has c = 1.5 * 0.5 - 0.5 = 0.25, so it takes 0.75 of pixel 0 and
      // 0.25 of pixel 1.
      double c = (i + 0.5) * scale - 0.5;
      int j0 = static_cast<int>(std::floor(c));
      double fr = c - j0;
      // At the borders both neighbours clamp to the same pixel. Index 0 of the example has c =
      // -0.25 and takes pixel 0 twice, with weights that still add up to 1.
      int a = std::clamp(j0, 0, srcLen - 1), b = std::clamp(j0 + 1, 0, srcLen - 1);
      w[i].push_back({a, static_cast<float>(1.0 - fr)});
      w[i].push_back({b, static_cast<float>(fr)});
    }
  }
  return w;
}

// Sizes keep their sign all the way through. Sample and the paint loop use the magnitudes for
// counting, while the signs choose the walking direction in srcX, srcY, DstX and DstY.
struct BlitArgs {
  int x, y, w, h;      // destination, device, w/h may be negative (mirror)
  int sx, sy, sw, sh;  // source, device of the source DC
};

// Source pixels, already converted to the destination's colour space,
// resampled to the destination grid. valid[i] false: nothing there.
struct Sampled {
  // Both vectors are row by row, w * h long, and indexed with i * w + k.
  int w = 0, h = 0;
  std::vector<std::uint32_t> px;
  std::vector<std::uint8_t> valid;
};

// Gathers the whole result in its own buffer before the caller writes anything, so a blit within
// one surface reads pixels that are not yet overwritten. The caller must hold the surface lock
// throughout.
Sampled Sample(const Surface& src, POINT srcOrigin, const BlitArgs& a, bool filter, bool srcMono, bool dstMono, std::uint32_t srcBk, std::uint32_t dstText, std::uint32_t dstBk) {
  Sampled out;
  out.w = std::abs(a.w);
  out.h = std::abs(a.h);
  out.px.assign(static_cast<std::size_t>(out.w) * out.h, 0);
  out.valid.assign(out.px.size(), 0);
  int asw = std::abs(a.sw), ash = std::abs(a.sh);
  // Must come before Weights, which divides by the destination length. The result then has no
  // valid pixels.
  if (out.w == 0 || out.h == 0 || asw == 0 || ash == 0) return out;
  auto wx = Weights(out.w, asw, filter), wy = Weights(out.h, ash, filter);
  // Destination index i maps to source index j; the pixel is sx+j or sx-j.
  auto srcX = [&](int j) { return (a.sw > 0 ? a.sx + j : a.sx - j) + srcOrigin.x; };
  // A negative source size walks backwards from its start: sx = 10 with sw = -4 reads columns 10,
  // 9, 8 and 7.
  auto srcY = [&](int j) { return (a.sh > 0 ? a.sy + j : a.sy - j) + srcOrigin.y; };
  // A filtered stretch of colour within the source (a picture drawn into
  // its box): the weights are a product, so each source row is summed
  // across once and the sums down, instead of every tap of every pixel.
  const int x0 = a.sx + srcOrigin.x, y0 = a.sy + srcOrigin.y;
  // Being wholly inside the source is what makes the shortcut correct: no tap can be dropped, so
  // the total weight is the product of the two axis sums and each output pixel is valid.
  if (filter && !srcMono && !dstMono && a.sw > 0 && a.sh > 0 && x0 >= 0 && y0 >= 0 && x0 + asw <= src.Width() &&
      y0 + ash <= src.Height()) {
    // Holds four channel sums for each source row and destination column.
    std::vector<float> across(static_cast<std::size_t>(ash) * out.w * 4);
    std::vector<float> xsum(out.w, 0.0f);
    // Box weights are rounded to float and may lose slivers, so their real sum is kept for the
    // division below instead of assuming 1.
    for (int k = 0; k < out.w; ++k)
      for (const Tap& tx : wx[k]) xsum[k] += tx.weight;
    // Rows that no vertical tap refers to are skipped. Their sums stay zero and are never read.
    std::vector<char> rowNeeded(ash, 0);
    for (const auto& taps : wy)
      for (const Tap& ty : taps) rowNeeded[ty.index] = 1;
    for (int j = 0; j < ash; ++j) {
      if (!rowNeeded[j]) continue;
      const std::uint32_t* row = src.Row(y0 + j) + x0;
      float* sums = across.data() + static_cast<std::size_t>(j) * out.w * 4;
      for (int k = 0; k < out.w; ++k, sums += 4)
        for (const Tap& tx : wx[k]) {
          const std::uint32_t v = row[tx.index];
          // The top byte is averaged like the colour channels, which AlphaBlend relies on for
          // per-pixel alpha.
          for (int c = 0; c < 4; ++c) sums[c] += tx.weight * ((v >> (8 * c)) & 0xFF);
        }
    }
    for (int i = 0; i < out.h; ++i) {
      float ysum = 0;
      for (const Tap& ty : wy[i]) ysum += ty.weight;
      for (int k = 0; k < out.w; ++k) {
        const std::size_t idx = static_cast<std::size_t>(i) * out.w + k;
        out.valid[idx] = 1;
        // With a single tap on each axis the pixel is copied exactly, top byte included, and does
        // not go through float arithmetic.
        if (wy[i].size() == 1 && wx[k].size() == 1) {
          out.px[idx] = src.Row(y0 + wy[i][0].index)[x0 + wx[k][0].index];
          continue;
        }
        float acc[4] = {0, 0, 0, 0};
        for (const Tap& ty : wy[i]) {
          const float* sums = across.data() + (static_cast<std::size_t>(ty.index) * out.w + k) * 4;
          for (int c = 0; c < 4; ++c) acc[c] += ty.weight * sums[c];
        }
        const float wsum = ysum * xsum[k];
        std::uint32_t v = 0;
        for (int c = 0; c < 4; ++c) {
          const int cv = static_cast<int>(std::lround(acc[c] / wsum));
          v |= static_cast<std::uint32_t>(std::clamp(cv, 0, 255)) << (8 * c);
        }
        out.px[idx] = v;
      }
    }
    return out;
  }
  // The general way takes mirrored, monochrome and partly outside sources. Taps off the surface
  // are skipped and left out of wsum too, so a border pixel is the average of the taps that exist
  // instead of being darkened.
  for (int i = 0; i < out.h; ++i) {
    for (int k = 0; k < out.w; ++k) {
      float acc[4] = {0, 0, 0, 0}, wsum = 0;
      std::uint32_t single = 0;
      int n = 0;
      for (const Tap& ty : wy[i]) {
        int py = srcY(ty.index);
        if (py < 0 || py >= src.Height()) continue;
        const std::uint32_t* row = src.Row(py);
        for (const Tap& tx : wx[k]) {
          int pxx = srcX(tx.index);
          if (pxx < 0 || pxx >= src.Width()) continue;
          // Converted before averaging, so that a stretched mono source blends the two destination
          // colours and not black and white.
          std::uint32_t v = Convert(row[pxx], srcMono, dstMono, srcBk, dstText, dstBk);
          float wgt = ty.weight * tx.weight;
          for (int c = 0; c < 4; ++c) acc[c] += wgt * ((v >> (8 * c)) & 0xFF);
          wsum += wgt;
          single = v;
          ++n;
        }
      }
      // No tap hit the source. valid stays 0, and the callers leave that destination pixel alone.
      if (!n) continue;
      std::size_t idx = static_cast<std::size_t>(i) * out.w + k;
      out.valid[idx] = 1;
      // One contributing tap means there is nothing to average, so the converted value is kept bit
      // for bit.
      if (n == 1) {
        out.px[idx] = single;
        continue;
      }
      std::uint32_t v = 0;
      for (int c = 0; c < 4; ++c) {
        int cv = static_cast<int>(std::lround(acc[c] / wsum));
        v |= static_cast<std::uint32_t>(std::clamp(cv, 0, 255)) << (8 * c);
      }
      // Averaging can produce greys, which a mono surface must not hold, so the result is reduced
      // again.
      out.px[idx] = dstMono ? MonoOf(v) : v;
    }
  }
  return out;
}

// Destination pixel of sampled index (k, i).
inline int DstX(const BlitArgs& a, int k) { return a.w > 0 ? a.x + k : a.x - k; }
// A negative size mirrors: y = 10 with h = -3 writes rows 10, 9 and 8.
inline int DstY(const BlitArgs& a, int i) { return a.h > 0 ? a.y + i : a.y - i; }

// A ROP3 code is a truth table with the source as bit 1 of the index. The entries with source set
// are compared with those where it is clear. 0xCC gives 0x33 against 0, so it needs a source; 0xF0
// gives 0x30 on both sides, so it does not.
bool UsesSource(std::uint8_t code) { return ((code >> 2) & 0x33) != (code & 0x33); }

// Shared by BitBlt, StretchBlt and StretchDIBits. It resolves both DCs, maps the origins to device
// units, locks, then either copies spans directly or samples the source and applies the raster
// operation per pixel.
BOOL BlitCore(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int sw, int sh, DWORD rop,
              bool stretch) {
  auto dst = FindDC(hdst);
  if (!dst) return FALSE;
  // The operation is the third byte of the code: SRCCOPY, 0x00CC0020, gives 0xCC.
  std::uint8_t code = static_cast<std::uint8_t>(rop >> 16);
  bool needSrc = UsesSource(code);
  std::shared_ptr<DCObj> src;
  SurfacePtr srcSurface;
  // The source DC is looked up only when the operation reads it, so a pattern fill may be called
  // with a null hsrc.
  if (needSrc) {
    src = FindDC(hsrc);
    if (!src) return FALSE;
    srcSurface = src->Target();
    if (!srcSurface) return FALSE;
  }
  POINT d0 = ToDevice(dst->st, x, y);
  // Only the origin goes through ToDevice; width and height are taken as device pixels.
  BlitArgs a{d0.x, d0.y, w, h, 0, 0, stretch ? sw : w, stretch ? sh : h};
  if (!stretch && (w < 0 || h < 0)) {
    // BitBlt takes the rectangle as given, without mirroring.
    RECT r = NormalRect(d0.x, d0.y, d0.x + w, d0.y + h);
    a.x = r.left;
    a.y = r.top;
    a.w = a.sw = r.right - r.left;
    a.h = a.sh = r.bottom - r.top;
    // The source start moves along with the flipped rectangle. With w = -4 and xs = 20 reading
    // starts at 16. This has to happen before xs is mapped to device units below.
    xs += (w < 0 ? w : 0);
    ys += (h < 0 ? h : 0);
  }
  if (needSrc) {
    POINT s0 = ToDevice(src->st, xs, ys);
    a.sx = s0.x;
    a.sy = s0.y;
  }
  // An empty blit succeeds without taking any lock, but only after the handles have been checked.
  if (a.w == 0 || a.h == 0) return TRUE;
  Locked lk(*dst, srcSurface.get());
  if (!lk.ok()) return FALSE;
  Target& t = lk.target();
  // The common copy, colour to colour at the same size: rows copied span by
  // span, as the general way would give them. A copy within one surface
  // takes the general way (the two may overlap).
  if (needSrc && code == 0xCC && a.w > 0 && a.h > 0 && a.w == a.sw && a.h == a.sh && t.s != srcSurface.get() &&
      srcSurface->mono == t.mono) {
    // Only a DC of kind Surface has an origin offset to add; for other kinds source coordinates
    // apply directly.
    const POINT so = src->kind == DCObj::Kind::Surface ? src->origin : POINT{0, 0};
    const int srcW = srcSurface->Width(), srcH = srcSurface->Height();
    for (int i = 0; i < a.h; ++i) {
      const int dy = a.y + i, sy = a.sy + i + so.y;
      if (sy < 0 || sy >= srcH) continue;
      // No band means the clip leaves nothing on this row.
      const Band* band = t.clip.BandAt(dy);
      if (!band) continue;
      const std::uint32_t* row = srcSurface->Row(sy);
      for (const Span& sp : band->spans) {
        int x0 = std::max(sp.x0, a.x);
        const int x1 = std::min(sp.x1, a.x + a.w);
        int sx = a.sx + so.x + (x0 - a.x);
        // The span begins left of the source. With sx = -3 and x0 = 10, copying starts at x0 = 13
        // and sx = 0, leaving the three uncovered pixels untouched.
        if (sx < 0) {
          x0 -= sx;
          sx = 0;
        }
        // Limited by both the clipped span and what remains of the source row. The result can be
        // zero or negative, so it is tested before the conversion to size_t.
        const int n = std::min(x1 - x0, srcW - sx);
        if (n > 0) std::memcpy(t.Pixel(x0, dy), row + sx, static_cast<std::size_t>(n) * sizeof(std::uint32_t));
      }
    }
    return TRUE;
  }
  Sampled s;
  if (needSrc) {
    POINT so = src->kind == DCObj::Kind::Surface ? src->origin : POINT{0, 0};
    // Averaging applies only to stretches in HALFTONE mode; otherwise pixels are picked singly.
    bool filter = stretch && dst->st.stretchMode == HALFTONE;
    auto conv = [&](COLORREF c) { return ToPixel(c); };
    // The background used to turn colour into mono comes from the source DC, while the two colours
    // that replace mono pixels come from the destination DC.
    s = Sample(*srcSurface, so, a, filter, srcSurface->mono, t.mono, conv(src->st.bkColor),
               conv(dst->st.textColor), conv(dst->st.bkColor));
  }
  Paint pat = BrushPaint(*dst, dst->st.brush.get(), t.mono);
  int aw = std::abs(a.w), ah = std::abs(a.h);
  for (int i = 0; i < ah; ++i) {
    int dy = DstY(a, i);
    const Band* band = t.clip.BandAt(dy);
    if (!band) continue;
    for (int k = 0; k < aw; ++k) {
      int dx = DstX(a, k);
      bool in = false;
      for (const Span& sp : band->spans)
        if (dx >= sp.x0 && dx < sp.x1) {
          in = true;
          break;
        }
      if (!in) continue;
      std::size_t idx = static_cast<std::size_t>(i) * aw + k;
      // Where the source has no pixel the destination stays as it is, even for operations that
      // also use the brush.
      if (needSrc && !s.valid[idx]) continue;
      std::uint32_t* px = t.Pixel(dx, dy);
      std::uint32_t sv = needSrc ? s.px[idx] : 0;
      if (code == 0xCC) {
        *px = sv;
        continue;
      }
      std::uint32_t pv = 0;
      // A brush that paints nothing at this point counts as pattern value 0, and the operation
      // still runs.
      if (!pat.At(dx, dy, &pv)) pv = 0;
      std::uint32_t v = Rop3(code, pv, sv, *px);
      if (t.mono) v = MonoOf(v & 0xFFFFFF);
      *px = v;
    }
  }
  return TRUE;
}

}  // namespace

SurfacePtr SurfaceFromDIB(const BITMAPINFO* bmi, const void* bits, std::size_t bitsSize) {
  DibFormat f;
  // bmi comes without a size, so the bound is the header plus 256 palette entries plus 12 bytes of
  // masks. The caller must really supply the tables its header describes.
  if (!ParseDib(bmi, bmi ? bmi->bmiHeader.biSize + 256 * 4 + 12 : 0, &f) || !bits) return nullptr;
  if (bitsSize < f.stride * f.height) return nullptr;
  auto s = std::make_shared<Surface>(f.width, f.height);
  const std::uint8_t* b = static_cast<const std::uint8_t*>(bits);
  for (int y = 0; y < f.height; ++y) {
    // Surface rows run top down, so a bottom-up DIB is read from its far end: with height 3, row 0
    // comes from stored row 2.
    const std::uint8_t* row = b + f.stride * (f.bottomUp ? f.height - 1 - y : y);
    std::uint32_t* out = s->Row(y);
    for (int x = 0; x < f.width; ++x) out[x] = DibPixel(f, row, x);
  }
  return s;
}

// Here the pixels directly follow the header, masks and palette in one block of known size, so
// both the tables and the pixel data are checked against size.
SurfacePtr SurfaceFromPackedDIB(const void* data, std::size_t size, bool* mono) {
  DibFormat f;
  const auto* bmi = static_cast<const BITMAPINFO*>(data);
  if (!ParseDib(bmi, size, &f)) return nullptr;
  if (size < f.headerSize + f.stride * f.height) return nullptr;
  const std::uint8_t* bits = static_cast<const std::uint8_t*>(data) + f.headerSize;
  auto s = std::make_shared<Surface>(f.width, f.height);
  for (int y = 0; y < f.height; ++y) {
    const std::uint8_t* row = bits + f.stride * (f.bottomUp ? f.height - 1 - y : y);
    std::uint32_t* out = s->Row(y);
    for (int x = 0; x < f.width; ++x) out[x] = DibPixel(f, row, x);
  }
  // One bit per pixel alone is not enough: the palette must be exactly black then white, or the
  // picture counts as coloured. The answer goes out through mono, which may be null; the surface's
  // own flag is not set here.
  bool isMono = f.bpp == 1 && f.palette.size() == 2 && f.palette[0] == 0 && f.palette[1] == 0xFFFFFF;
  if (mono) *mono = isMono;
  return s;
}

}  // namespace orv::gdi::detail

using namespace orv::gdi;
using namespace orv::gdi::detail;

// ---- bitmaps ------------------------------------------------------------------------------

HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
  auto dc = FindDC(h);
  if (!dc || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool mono = false;
  // Only a memory DC that currently targets a mono surface passes its monochrome kind on to the
  // new bitmap.
  if (auto s = dc->Target()) mono = dc->kind == DCObj::Kind::Memory && s->mono;
  // A zero dimension gives a 1 x 1 monochrome bitmap instead of a failure.
  if (width == 0 || height == 0) {
    mono = true;
    width = height = 1;
  }
  HBITMAP bm = NewBitmap32(width, height);
  if (bm && mono) SurfaceOfBitmap(bm)->mono = true;
  return bm;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  if (width < 0 || height < 0 || planes != 1 || (bpp != 1 && bpp != 24 && bpp != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (width == 0 || height == 0) {
    width = height = 1;
    bpp = 1;
    bits = nullptr;
  }
  HBITMAP bm = NewBitmap32(width, height);
  if (!bm) return nullptr;
  SurfacePtr s = SurfaceOfBitmap(bm);
  // Must be set before SetBitmapBits runs, because that function chooses its row layout from this
  // flag.
  s->mono = bpp == 1;
  // The large count stands for "as much as fits", since SetBitmapBits cuts it down to the surface
  // size. The caller's buffer has to hold the full bitmap.
  if (bits) SetBitmapBits(bm, static_cast<DWORD>(0x7FFFFFFF), bits);
  return bm;
}

HBITMAP CreateBitmapIndirect(const BITMAP* bm) {
  if (!bm) return nullptr;
  // bmWidthBytes is not consulted; rows are read with the spacing that SetBitmapBits computes.
  return CreateBitmap(bm->bmWidth, bm->bmHeight, bm->bmPlanes, bm->bmBitsPixel, bm->bmBits);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first, so each failure below leaves the caller with a null pointer.
  if (bits) *bits = nullptr;
  if (!bmi || usage != DIB_RGB_COLORS || section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  // The product is formed in 64 bits, so that large dimensions cannot wrap round and slip under
  // the limit of 2^28 pixels.
  if (h.biBitCount != 32 || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) || h.biWidth <= 0 ||
      h.biHeight == 0 || static_cast<long long>(h.biWidth) * std::abs(h.biHeight) > (1LL << 28)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int w = h.biWidth, ht = std::abs(h.biHeight);
  auto holder = std::make_shared<DibHolder>(w, ht, h.biHeight > 0);
  auto bm = std::make_shared<BitmapObj>();
  // This pointer addresses the surface but shares ownership of the whole holder, so the pixel
  // memory lives as long as anyone keeps the surface.
  bm->surface = SurfacePtr(holder, &holder->surface);
  bm->dib = true;
  bm->dibHeader = h;
  // Points at the start of memory, which for a bottom-up section is the lowest row of the image.
  // The caller and the drawing code work on the same pixels.
  bm->dibBits = holder->mem.data();
  if (bits) *bits = bm->dibBits;
  return static_cast<HBITMAP>(AddObject(bm));
}

// The drawing functions here write pixels before they return, so there is no queue to empty.
BOOL GdiFlush() { return TRUE; }

int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage) {
  auto bm = Get<BitmapObj>(hbm);
  if (!bm || !bmi || usage != DIB_RGB_COLORS) return 0;
  Surface& s = *bm->surface;
  BITMAPINFOHEADER& hd = bmi->bmiHeader;
  if (hd.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  // Without a buffer the call only describes the bitmap. A biBitCount of 0 asks for the header
  // fields to be filled in; otherwise the caller's format is kept and just the size is worked out.
  if (!bits) {
    if (hd.biBitCount == 0) {
      hd.biWidth = s.Width();
      hd.biHeight = s.Height();
      hd.biPlanes = 1;
      hd.biBitCount = s.mono ? 1 : 32;
      hd.biCompression = BI_RGB;
      hd.biClrUsed = 0;
      hd.biClrImportant = 0;
      hd.biXPelsPerMeter = hd.biYPelsPerMeter = 3780;
    }
    if (hd.biWidth == 0) hd.biWidth = s.Width();
    std::size_t stride = ((static_cast<std::size_t>(hd.biWidth) * hd.biBitCount + 31) / 32) * 4;
    hd.biSizeImage = static_cast<DWORD>(stride * std::abs(hd.biHeight ? hd.biHeight : s.Height()));
    // A 1 bpp request writes two colour entries, so the caller needs room for one more than
    // BITMAPINFO declares.
    if (hd.biBitCount == 1) {
      bmi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
      (&bmi->bmiColors[0])[1] = RGBQUAD{255, 255, 255, 0};
    }
    return s.Height();
  }
  int bpp = hd.biBitCount;
  if (bpp != 32 && bpp != 24 && bpp != 1) return 0;
  if (hd.biCompression != BI_RGB && !(bpp == 32 && hd.biCompression == BI_BITFIELDS)) return 0;
  // Copies no more than the narrower of the two widths.
  int w = std::min<int>(hd.biWidth, s.Width());
  int ht = std::abs(hd.biHeight);
  bool bottomUp = hd.biHeight > 0;
  std::size_t stride = ((static_cast<std::size_t>(hd.biWidth) * bpp + 31) / 32) * 4;
  if (bpp == 1) {
    bmi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
    (&bmi->bmiColors[0])[1] = RGBQUAD{255, 255, 255, 0};
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  int copied = 0;
  for (UINT line = start; line < start + lines && static_cast<int>(line) < std::min(ht, s.Height()); ++line) {
    int sy = bottomUp ? s.Height() - 1 - static_cast<int>(line) : static_cast<int>(line);
    if (sy < 0 || sy >= s.Height()) continue;
    // Output is counted from the first requested line, so the buffer need hold only the lines
    // asked for.
    std::uint8_t* out = static_cast<std::uint8_t*>(bits) + stride * (line - start);
    const std::uint32_t* in = s.Row(sy);
    if (bpp == 32) {
      std::memcpy(out, in, static_cast<std::size_t>(w) * 4);
    } else if (bpp == 24) {
      for (int x = 0; x < w; ++x) {
        out[x * 3] = in[x] & 0xFF;
        out[x * 3 + 1] = (in[x] >> 8) & 0xFF;
        out[x * 3 + 2] = (in[x] >> 16) & 0xFF;
      }
    } else {
      // The bits are ORed in below, so the row has to start at zero; this also clears the padding.
      std::memset(out, 0, stride);
      // The leftmost pixel is the highest bit. x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
      for (int x = 0; x < w; ++x)
        if (in[x] & 0xFFFFFF) out[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
    ++copied;
  }
  if (!hd.biSizeImage) hd.biSizeImage = static_cast<DWORD>(stride * ht);
  return copied;
}

// bits carries no length, so the caller must supply a full DIB row for each line that is copied.
// The return value counts only lines that landed on the surface.
int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  auto bm = Get<BitmapObj>(hbm);
  if (!bm || !bmi || !bits || usage != DIB_RGB_COLORS) return 0;
  DibFormat f;
  if (!ParseDib(bmi, bmi->bmiHeader.biSize + 256 * 4 + 12, &f)) return 0;
  Surface& s = *bm->surface;
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::uint8_t* b = static_cast<const std::uint8_t*>(bits);
  int copied = 0;
  int w = std::min(f.width, s.Width());
  for (UINT line = start; line < start + lines && static_cast<int>(line) < f.height; ++line) {
    int dy = f.bottomUp ? s.Height() - 1 - static_cast<int>(line) : static_cast<int>(line);
    if (dy < 0 || dy >= s.Height()) continue;
    const std::uint8_t* row = b + f.stride * (line - start);
    std::uint32_t* out = s.Row(dy);
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = DibPixel(f, row, x);
      // A mono surface holds only black or white, so colours are reduced on the way in.
      out[x] = s.mono ? MonoOf(v) : v;
    }
    ++copied;
  }
  return copied;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop) {
  if (!bmi || usage != DIB_RGB_COLORS) return 0;
  DibFormat f;
  if (!ParseDib(bmi, bmi->bmiHeader.biSize + 256 * 4 + 12, &f)) return 0;
  // The size passed is computed from the header itself, so it always satisfies the length check. A
  // null bits is still refused there.
  SurfacePtr s = SurfaceFromDIB(bmi, bits, f.stride * f.height);
  if (!s) return 0;
  HBITMAP tmp = NewBitmap(s);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, tmp);
  // Bottom-up DIBs measure ySrc from their lower-left corner.
  int top = f.bottomUp ? f.height - ySrc - srcHeight : ySrc;
  // Going through a temporary memory DC lets the DIB use the same clipping, stretching and raster
  // operations as any other source. In a bottom-up DIB 100 rows high, ySrc 10 and srcHeight 30
  // start at row 60 from the top.
  BOOL ok = BlitCore(dc, xDest, yDest, destWidth, destHeight, mem, xSrc, top, srcWidth, srcHeight, rop, true);
  // The order matters: the temporary bitmap is deselected first, then the DC goes, then the
  // bitmap.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(tmp);
  return ok ? srcHeight : 0;
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage) {
  if (startScan != 0) return 0;  // banded transfers are not supported
  (void)lines;
  // Source and destination sizes are equal, so the scale is 1 and pixels are copied without
  // resampling.
  int r = StretchDIBits(dc, xDest, yDest, static_cast<int>(width), static_cast<int>(height), xSrc, ySrc,
                        static_cast<int>(width), static_cast<int>(height), bits, bmi, usage, SRCCOPY);
  return r ? static_cast<int>(height) : 0;
}

LONG GetBitmapBits(HBITMAP hbm, LONG bytes, LPVOID bits) {
  auto bm = Get<BitmapObj>(hbm);
  if (!bm) return 0;
  Surface& s = *bm->surface;
  // Mono rows are padded to 16 bits here, not to 32 as in a DIB: 17 pixels take (17 + 15) / 16 = 2
  // words, or 4 bytes.
  std::size_t stride = s.mono ? ((s.Width() + 15) / 16) * 2 : static_cast<std::size_t>(s.Width()) * 4;
  std::size_t total = stride * s.Height();
  // A null buffer asks for the number of bytes needed.
  if (!bits) return static_cast<LONG>(total);
  std::size_t n = std::min<std::size_t>(total, bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
  std::lock_guard<std::mutex> lock(s.mutex);
  std::uint8_t* out = static_cast<std::uint8_t*>(bits);
  std::size_t done = 0;
  for (int y = 0; y < s.Height() && done < n; ++y) {
    // The last row may be cut short when the buffer ends inside it.
    std::size_t c = std::min(stride, n - done);
    if (s.mono) {
      // Each row is packed in full on the side, so that a partial row can be copied from it.
      std::vector<std::uint8_t> row(stride, 0);
      for (int x = 0; x < s.Width(); ++x)
        if (s.Row(y)[x] & 0xFFFFFF) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      std::memcpy(out + done, row.data(), c);
    } else {
      std::memcpy(out + done, s.Row(y), c);
    }
    done += c;
  }
  return static_cast<LONG>(done);
}

LONG SetBitmapBits(HBITMAP hbm, DWORD bytes, const void* bits) {
  auto bm = Get<BitmapObj>(hbm);
  if (!bm || !bits) return 0;
  Surface& s = *bm->surface;
  std::size_t stride = s.mono ? ((s.Width() + 15) / 16) * 2 : static_cast<std::size_t>(s.Width()) * 4;
  std::size_t n = std::min<std::size_t>(bytes, stride * s.Height());
  std::lock_guard<std::mutex> lock(s.mutex);
  const std::uint8_t* in = static_cast<const std::uint8_t*>(bits);
  std::size_t done = 0;
  // Unlike GetBitmapBits, only whole rows are transferred. With a stride of 40, 100 bytes fill two
  // rows and the call returns 80.
  for (int y = 0; y < s.Height() && done + stride <= n; ++y, done += stride) {
    std::uint32_t* row = s.Row(y);
    if (s.mono) {
      for (int x = 0; x < s.Width(); ++x) row[x] = (in[done + x / 8] & (0x80 >> (x % 8))) ? 0xFFFFFFu : 0u;
    } else {
      std::memcpy(row, in + done, stride);
    }
  }
  return static_cast<LONG>(done);
}

// ---- blits --------------------------------------------------------------------------------

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
  return BlitCore(dst, x, y, width, height, src, xSrc, ySrc, width, height, rop, false);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop) {
  // Sizes of opposite sign in source and destination mirror the picture; BitBlt instead treats a
  // negative size as a rectangle given from its other corner.
  return BlitCore(dst, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop, true);
}

BOOL TransparentBlt(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int sw, int sh,
                    UINT transparent) {
  auto dst = FindDC(hdst);
  auto src = FindDC(hsrc);
  if (!dst || !src || w < 0 || h < 0 || sw < 0 || sh < 0) return FALSE;
  SurfacePtr ss = src->Target();
  if (!ss) return FALSE;
  POINT d0 = ToDevice(dst->st, x, y), s0 = ToDevice(src->st, xs, ys);
  Locked lk(*dst, ss.get());
  if (!lk.ok()) return FALSE;
  Target& t = lk.target();
  BlitArgs a{d0.x, d0.y, w, h, s0.x, s0.y, sw, sh};
  POINT so = src->kind == DCObj::Kind::Surface ? src->origin : POINT{0, 0};
  // Compare against the unconverted source, then convert.
  Sampled raw = Sample(*ss, so, a, false, false, false, 0, 0, 0);
  // Sampling was unfiltered, so each value is a real source pixel and can equal the key. An
  // averaged edge pixel would miss it and leave a fringe. The top byte takes no part in the
  // comparison.
  std::uint32_t key = ToPixel(transparent) & 0xFFFFFF;
  for (int i = 0; i < h; ++i) {
    for (int k = 0; k < w; ++k) {
      std::size_t idx = static_cast<std::size_t>(i) * w + k;
      if (!raw.valid[idx] || (raw.px[idx] & 0xFFFFFF) == key) continue;
      int dx = d0.x + k, dy = d0.y + i;
      // Tested before Pixel is called, since the destination rectangle may reach outside the clip.
      if (!t.clip.Contains(dx, dy)) continue;
      *t.Pixel(dx, dy) = Convert(raw.px[idx], ss->mono, t.mono, ToPixel(src->st.bkColor), ToPixel(dst->st.textColor),
                                 ToPixel(dst->st.bkColor));
    }
  }
  return TRUE;
}

BOOL AlphaBlend(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int sw, int sh, BLENDFUNCTION bf) {
  auto dst = FindDC(hdst);
  auto src = FindDC(hsrc);
  if (!dst || !src || w < 0 || h < 0 || sw < 0 || sh < 0 || bf.BlendOp != AC_SRC_OVER) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SurfacePtr ss = src->Target();
  if (!ss || ss->mono) return FALSE;
  POINT d0 = ToDevice(dst->st, x, y), s0 = ToDevice(src->st, xs, ys);
  POINT so = src->kind == DCObj::Kind::Surface ? src->origin : POINT{0, 0};
  Locked lk(*dst, ss.get());
  if (!lk.ok()) return FALSE;
  Target& t = lk.target();
  if (t.mono) return FALSE;
  // The source rectangle must lie entirely on the surface. Other blits skip the missing pixels,
  // but here the whole call fails.
  if (s0.x + so.x < 0 || s0.y + so.y < 0 || s0.x + so.x + sw > ss->Width() || s0.y + so.y + sh > ss->Height()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BlitArgs a{d0.x, d0.y, w, h, s0.x, s0.y, sw, sh};
  // Filtering is always on, whatever the DC's stretch mode. At equal sizes each axis has one tap,
  // so the pixels stay exact.
  Sampled s = Sample(*ss, so, a, true, false, false, 0, 0, 0);
  unsigned sca = bf.SourceConstantAlpha;
  bool perPixel = bf.AlphaFormat & AC_SRC_ALPHA;
  for (int i = 0; i < h; ++i) {
    for (int k = 0; k < w; ++k) {
      std::size_t idx = static_cast<std::size_t>(i) * w + k;
      int dx = d0.x + k, dy = d0.y + i;
      if (!s.valid[idx] || !t.clip.Contains(dx, dy)) continue;
      std::uint32_t sv = s.px[idx], dv = *t.Pixel(dx, dy), out = 0;
      if (perPixel) {
        // The effective alpha is the pixel's own alpha scaled by the constant one. Adding 127
        // before dividing by 255 rounds to nearest.
        unsigned sa = (((sv >> 24) & 0xFF) * sca + 127) / 255;
        for (int c = 0; c < 4; ++c) {
          // Source colours are taken as already multiplied by their alpha, so only the constant
          // scales them. Colour 64 with alpha 128 and constant 255 over 200 gives 64 + 100 = 164.
          unsigned sc = (((sv >> (8 * c)) & 0xFF) * sca + 127) / 255;
          unsigned dc = (dv >> (8 * c)) & 0xFF;
          unsigned v = sc + (dc * (255 - sa) + 127) / 255;
          // A colour larger than its alpha can push the sum above 255, which would spill into the
          // next channel.
          out |= std::min(v, 255u) << (8 * c);
        }
      } else {
        for (int c = 0; c < 4; ++c) {
          unsigned sc = (sv >> (8 * c)) & 0xFF, dc = (dv >> (8 * c)) & 0xFF;
          // With one alpha for all pixels this is a plain mix: 200 over 100 at constant 128 gives
          // (25600 + 12700 + 127) / 255 = 150. The top byte is mixed in the same way.
          out |= ((sc * sca + dc * (255 - sca) + 127) / 255) << (8 * c);
        }
      }
      *t.Pixel(dx, dy) = out;
    }
  }
  return TRUE;
}

BOOL GradientFill(HDC h, TRIVERTEX* v, ULONG nv, void* mesh, ULONG nm, ULONG mode) {
  auto dc = FindDC(h);
  if (!dc || !v || !mesh || (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)) return FALSE;
  Locked lk(*dc);
  if (!lk.ok()) return FALSE;
  Target& t = lk.target();
  const GRADIENT_RECT* rects = static_cast<const GRADIENT_RECT*>(mesh);
  for (ULONG m = 0; m < nm; ++m) {
    // Checked rectangle by rectangle, so those before a bad index have already been painted when
    // the call fails.
    if (rects[m].UpperLeft >= nv || rects[m].LowerRight >= nv) return FALSE;
    const TRIVERTEX& a = v[rects[m].UpperLeft];
    const TRIVERTEX& b = v[rects[m].LowerRight];
    POINT p0 = ToDevice(dc->st, a.x, a.y), p1 = ToDevice(dc->st, b.x, b.y);
    RECT r = NormalRect(p0.x, p0.y, p1.x, p1.y);
    bool horiz = mode == GRADIENT_FILL_RECT_H;
    // Colours run from the vertex on the left (top) to the one on the right (bottom).
    const TRIVERTEX& c0 = (horiz ? a.x <= b.x : a.y <= b.y) ? a : b;
    // Told apart by address, so two vertices with equal contents are still handled correctly.
    const TRIVERTEX& c1 = (&c0 == &a) ? b : a;
    int len = horiz ? r.right - r.left : r.bottom - r.top;
    // Skips empty rectangles; len is the divisor in the interpolation below.
    if (len <= 0) continue;
    for (int yy = r.top; yy < r.bottom; ++yy) {
      for (int xx = r.left; xx < r.right; ++xx) {
        if (!t.clip.Contains(xx, yy)) continue;
        int i = horiz ? xx - r.left : yy - r.top;
        auto lerp = [&](COLOR16 from, COLOR16 to) {
          // Channels are 16 bits wide and the high byte is kept. From 0 to 0xFF00 over 256 pixels,
          // i = 128 gives 32640, and 32640 >> 8 = 127. i stops at len - 1, so the end colour
          // itself is approached but not reached.
          return static_cast<std::uint32_t>((from + (static_cast<long long>(to) - from) * i / len) >> 8) & 0xFF;
        };
        std::uint32_t px = lerp(c0.Blue, c1.Blue) | lerp(c0.Green, c1.Green) << 8 | lerp(c0.Red, c1.Red) << 16 |
                           lerp(c0.Alpha, c1.Alpha) << 24;
        *t.Pixel(xx, yy) = t.mono ? MonoOf(px) : px;
      }
    }
  }
  return TRUE;
}

// ---- icons ------------------------------------------------------------------------------

namespace {
// Copies h rows starting at y0 into a separate surface of the same kind. y0 + h must not exceed
// the height of s.
SurfacePtr CopySurface(const Surface& s, int y0, int h) {
  auto out = std::make_shared<Surface>(s.Width(), h);
  out->mono = s.mono;
  for (int y = 0; y < h; ++y) std::memcpy(out->Row(y), s.Row(y0 + y), static_cast<std::size_t>(s.Width()) * 4);
  return out;
}
}  // namespace

HICON CreateIconIndirect(PICONINFO info) {
  if (!info || !info->hbmMask) return nullptr;
  SurfacePtr mask = SurfaceOfBitmap(info->hbmMask);
  if (!mask) return nullptr;
  auto icon = std::make_shared<IconObj>();
  icon->isIcon = info->fIcon != FALSE;
  icon->hotspot = POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
  if (info->hbmColor) {
    SurfacePtr color = SurfaceOfBitmap(info->hbmColor);
    if (!color) return nullptr;
    // The lock ends with this block, before the mask is locked, so passing one bitmap as both
    // colour and mask does not lock the same mutex twice.
    std::scoped_lock lock(color->mutex);
    icon->color = CopySurface(*color, 0, color->Height());
    icon->color->mono = false;
  }
  {
    std::lock_guard<std::mutex> lock(mask->mutex);
    // Without a colour bitmap the mask holds two pictures stacked: the AND mask on top and the XOR
    // image below. A height of 64 gives an icon 32 high.
    int h = info->hbmColor ? mask->Height() : mask->Height() / 2;
    icon->mask = CopySurface(*mask, 0, h);
    if (!info->hbmColor) icon->color = CopySurface(*mask, h, h);
  }
  icon->width = icon->color->Width();
  icon->height = icon->color->Height();
  // One pixel with a nonzero top byte is enough for the icon to be drawn by alpha. The outer
  // condition ends the search once it is found.
  for (int y = 0; y < icon->height && !icon->hasAlpha; ++y)
    for (int x = 0; x < icon->width; ++x)
      if (icon->color->Row(y)[x] >> 24) {
        icon->hasAlpha = true;
        break;
      }
  return NewIcon(icon);
}

BOOL GetIconInfo(HICON h, PICONINFO info) {
  auto icon = GetIcon(h);
  if (!icon || !info) return FALSE;
  info->fIcon = icon->isIcon;
  info->xHotspot = static_cast<DWORD>(icon->hotspot.x);
  info->yHotspot = static_cast<DWORD>(icon->hotspot.y);
  // The caller receives fresh copies and has to delete both bitmaps. An icon made from a mask
  // alone also returns its image half as hbmColor.
  info->hbmMask = NewBitmap(CopySurface(*icon->mask, 0, icon->mask->Height()));
  info->hbmColor = NewBitmap(CopySurface(*icon->color, 0, icon->color->Height()));
  return TRUE;
}

HICON CopyIcon(HICON h) {
  auto icon = GetIcon(h);
  if (!icon) return nullptr;
  auto copy = std::make_shared<IconObj>(*icon);
  // A copy of a stock icon must be removable, whereas DestroyIcon leaves stock icons in place.
  copy->stock = false;
  return NewIcon(copy);
}

BOOL DestroyIcon(HICON h) {
  // Declared before the lock so that it is destroyed after it: if this is the last reference, the
  // icon is freed once the mutex has been released.
  std::shared_ptr<GdiObject> removed;
  std::lock_guard<std::mutex> lock(GdiMutex());
  GdiObject* o = Objects().Find(HV(h));
  if (!o || o->type != kObjIcon) return FALSE;
  // Destroying a stock icon reports success but keeps it, since others may still use it.
  if (o->stock) return TRUE;
  removed = Objects().Remove(HV(h));
  return TRUE;
}

BOOL DestroyCursor(HCURSOR h) { return DestroyIcon(h); }

BOOL DrawIconEx(HDC h, int x, int y, HICON hicon, int w, int ht, UINT, HBRUSH, UINT flags) {
  auto dc = FindDC(h);
  auto icon = GetIcon(hicon);
  if (!dc || !icon) return FALSE;
  // A zero size means 32 with DI_DEFAULTSIZE, otherwise the icon's own size. Each dimension is
  // settled separately.
  if (w == 0) w = (flags & DI_DEFAULTSIZE) ? 32 : icon->width;
  if (ht == 0) ht = (flags & DI_DEFAULTSIZE) ? 32 : icon->height;
  if (w <= 0 || ht <= 0) return FALSE;
  // With neither image nor mask requested, both are drawn.
  if (!(flags & DI_NORMAL)) flags |= DI_NORMAL;
  POINT d0 = ToDevice(dc->st, x, y);
  Locked lk(*dc);
  if (!lk.ok()) return FALSE;
  Target& t = lk.target();
  for (int i = 0; i < ht; ++i) {
    int sy = std::min(icon->height - 1, i * icon->height / ht);
    for (int k = 0; k < w; ++k) {
      int dx = d0.x + k, dy = d0.y + i;
      if (!t.clip.Contains(dx, dy)) continue;
      // Picks the nearest source column downwards: a 32-wide icon drawn 16 wide takes column 10
      // for k = 5.
      int sx = std::min(icon->width - 1, k * icon->width / w);
      std::uint32_t c = icon->color->Row(sy)[sx];
      std::uint32_t m = icon->mask->Row(sy)[sx] & 0xFFFFFF;
      std::uint32_t* px = t.Pixel(dx, dy);
      // Alpha replaces the mask only when both parts are drawn; asking for just one uses the bit
      // operations below.
      if (icon->hasAlpha && (flags & DI_IMAGE) == DI_IMAGE && (flags & DI_MASK)) {
        unsigned a = c >> 24;
        std::uint32_t out = 0;
        for (int ch = 0; ch < 3; ++ch) {
          unsigned s = (c >> (8 * ch)) & 0xFF, d = (*px >> (8 * ch)) & 0xFF;
          // Colours here are not premultiplied, unlike in AlphaBlend, so the source is multiplied
          // by its alpha as well.
          out |= ((s * a + d * (255 - a) + 127) / 255) << (8 * ch);
        }
        *px = t.mono ? MonoOf(out) : out;
        continue;
      }
      std::uint32_t v = *px & 0xFFFFFF;
      // The AND must come before the XOR. A black mask clears the pixel so the image colour
      // replaces it; a white mask keeps it, so a black image leaves it unchanged and a white one
      // inverts it.
      if (flags & DI_MASK) v &= m;
      if (flags & DI_IMAGE) v ^= (c & 0xFFFFFF);
      *px = t.mono ? MonoOf(v) : v;
    }
  }
  return TRUE;
}

// Zero sizes without DI_DEFAULTSIZE draw the icon at its own size.
BOOL DrawIcon(HDC h, int x, int y, HICON icon) { return DrawIconEx(h, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
