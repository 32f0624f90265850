/*
 * Decodes a GIF in memory into full-screen pictures, one per frame. giflib pulls the bytes through
 * a small cursor and reads the whole file first; the decoder then paints the frames in order onto
 * one shared canvas. Each frame stores a copy of that canvas before its disposal is applied, so a
 * disposal shows from the next frame on. Order matters, since a frame's picture depends on those
 * before it.
 */
#include "platform/ole/gif_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace orv::image {
namespace {

// A cursor over the caller's bytes, which it does not own; pos never passes size, so the
// subtraction in ReadBytes can't wrap.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  // Gives what is left when less remains than asked: size 10, pos 8 and n 5 yield 2. A short count
  // is how giflib learns of the end.
  std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), r->size - r->pos);
  std::memcpy(out, r->data + r->pos, take);
  r->pos += take;
  return static_cast<int>(take);
}

struct GifCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    // Also frees the saved images, so pointers into SavedImages are valid only while the
    // unique_ptr lives.
    DGifCloseFile(g, &err);
  }
};

// Composed frames are kept whole: their pixels together stay within this
// (256 MB), so a small file cannot ask for any amount of memory.
constexpr long long kMaxPixels = 1LL << 26;

void Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

bool IsGif(const void* data, std::size_t size) { return size >= 6 && std::memcmp(data, "GIF8", 4) == 0; }

bool DecodeGif(const void* data, std::size_t size, GifAnimation* out, std::string* error) {
  *out = GifAnimation{};
  if (!data || !IsGif(data, size)) {
    Fail(error, "not a GIF file");
    return false;
  }
  Reader reader{static_cast<const std::uint8_t*>(data), size};
  int err = 0;
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadBytes, &err));
  if (!gif) {
    Fail(error, std::string("GIF: ") + GifErrorString(err));
    return false;
  }
  // DGifSlurp keeps the frames it read before an error; a damaged tail is
  // dropped, not the whole file.
  int slurp = DGifSlurp(gif.get());
  GifFileType* g = gif.get();
  int w = g->SWidth, h = g->SHeight;
  // Multiplied as long long, because 65535 by 65535 overflows an int. A screen of 8192 by 8192 is
  // exactly the limit and passes.
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) {
    Fail(error, "GIF: bad screen size");
    return false;
  }
  out->width = w;
  out->height = h;
  out->hasGlobalTable = g->SColorMap != nullptr;
  if (g->SColorMap && g->SBackGroundColor < g->SColorMap->ColorCount) {
    const GifColorType& c = g->SColorMap->Colors[g->SBackGroundColor];
    out->background = RGB(c.Red, c.Green, c.Blue);
  }

  // GDI+ and browsers clear to transparent, not to the background colour.
  Image canvas;
  canvas.width = w;
  canvas.height = h;
  canvas.hasAlpha = true;
  canvas.pixels.assign(static_cast<std::size_t>(w) * h, 0);

  int count = g->ImageCount;
  // After a failed read the last image record may have no pixels yet, so it is not counted.
  if (slurp != GIF_OK && count > 0 && !g->SavedImages[count - 1].RasterBits) --count;
  for (int i = 0; i < count; ++i) {
    // Bounds all stored canvases together: a 1000 by 1000 screen keeps 67 frames. Later ones are
    // dropped and decoding still succeeds.
    if (static_cast<long long>(i + 1) * w * h > kMaxPixels) break;
    const SavedImage& si = g->SavedImages[i];
    const GifImageDesc& d = si.ImageDesc;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (!si.RasterBits || !map || d.Width <= 0 || d.Height <= 0) break;
    GifFrame f;
    // These defaults cover a frame without a graphic control block.
    GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    DGifSavedExtensionToGCB(g, i, &gcb);
    f.delayCs = static_cast<unsigned>(std::max(gcb.DelayTime, 0));
    f.disposal = gcb.DisposalMode;
    f.transparentIndex = gcb.TransparentColor;
    f.rect = RECT{d.Left, d.Top, d.Left + d.Width, d.Top + d.Height};
    for (int e = 0; e < si.ExtensionBlockCount; ++e) {
      const ExtensionBlock& x = si.ExtensionBlocks[e];
      // The count is in the block after the name, low byte first: bytes 1, 5, 0 mean 5 loops.
      if (x.Function == APPLICATION_EXT_FUNC_CODE && x.ByteCount == 11 &&
          std::memcmp(x.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < si.ExtensionBlockCount &&
          si.ExtensionBlocks[e + 1].ByteCount >= 3)
        out->loopCount = si.ExtensionBlocks[e + 1].Bytes[1] | si.ExtensionBlocks[e + 1].Bytes[2] << 8;
    }

    Image before;
    // Saved before drawing, and only when needed, as it copies the whole canvas.
    if (f.disposal == DISPOSE_PREVIOUS) before = canvas;
    for (int y = 0; y < d.Height; ++y) {
      int cy = d.Top + y;
      if (cy < 0 || cy >= h) continue;
      for (int x = 0; x < d.Width; ++x) {
        int cx = d.Left + x;
        if (cx < 0 || cx >= w) continue;
        int index = si.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
        // Skipped pixels let the earlier picture show through. With no transparent colour the
        // index is -1, which no raster byte equals.
        if (index == f.transparentIndex || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        canvas.At(cx, cy) =
            0xFF000000u | static_cast<std::uint32_t>(c.Red) << 16 | static_cast<std::uint32_t>(c.Green) << 8 | c.Blue;
      }
    }
    f.canvas = canvas;
    out->frames.push_back(std::move(f));

    const GifFrame& shown = out->frames.back();
    if (shown.disposal == DISPOSE_BACKGROUND) {
      for (int y = std::max<int>(0, shown.rect.top); y < std::min<int>(h, shown.rect.bottom); ++y)
        for (int x = std::max<int>(0, shown.rect.left); x < std::min<int>(w, shown.rect.right); ++x)
          canvas.At(x, y) = 0;
    } else if (shown.disposal == DISPOSE_PREVIOUS) {
      canvas = std::move(before);
    }
  }
  if (out->frames.empty()) {
    Fail(error,
         std::string("GIF: no frame") + (slurp != GIF_OK ? std::string(" (") + GifErrorString(g->Error) + ")" : ""));
    return false;
  }
  // A frame with no transparency anywhere makes an opaque picture.
  bool anyClear = std::any_of(out->frames.begin(), out->frames.end(), [](const GifFrame& f) {
    // Pixels here have alpha 0 or 255 only. One clear pixel in one frame keeps hasAlpha set on all
    // frames.
    return std::any_of(f.canvas.pixels.begin(), f.canvas.pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0; });
  });
  if (!anyClear)
    for (GifFrame& f : out->frames) f.canvas.hasAlpha = false;
  return true;
}

}  // namespace orv::image
