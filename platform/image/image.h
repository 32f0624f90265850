// Image files in and out: PNG, BMP, JPEG and ICO/CUR decoding to 32-bit BGRA,
// PNG, BMP and JPEG encoding, and the bridges to GDI bitmaps and surfaces.
// This `Image` record is what the GDI+-style bitmap layer builds on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_surface.h"

namespace orv::image {

enum class Format { Unknown, Png, Bmp, Jpeg, Ico, Cur };

// Pixels top row first, each a DWORD 0xAARRGGBB (bytes B, G, R, A), alpha not
// premultiplied. Images without an alpha channel have alpha 255.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool hasAlpha = false;  // the source had an alpha channel (or a transparency mask)

  bool Empty() const { return width <= 0 || height <= 0; }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  std::uint32_t& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// By signature (not by file name).
Format DetectFormat(const void* data, std::size_t size);
// Format from a file name's extension (.png, .bmp/.dib, .jpg/.jpeg, .ico, .cur).
Format FormatFromPath(const std::string& path);

// PNG (any colour type and depth; 16-bit is reduced to 8), BMP (1/4/8/16/24/32
// bits, BI_RGB or BI_BITFIELDS; a 32-bit BMP whose alpha bytes are all 0 is
// opaque), JPEG, ICO/CUR (the largest entry). False with a message on error.
bool Decode(const void* data, std::size_t size, Image* out, std::string* error = nullptr);
bool DecodeFile(const std::string& path, Image* out, std::string* error = nullptr);

// The entries of an ICO or CUR file.
struct IconEntry {
  Image image;       // alpha from the image, else from its AND mask
  POINT hotspot{};   // cursors only
};
bool DecodeIcons(const void* data, std::size_t size, std::vector<IconEntry>* out, bool* isCursor,
                 std::string* error = nullptr);

// PNG keeps alpha when hasAlpha; BMP is 32-bit with alpha when hasAlpha,
// else 24-bit; JPEG drops alpha. quality: JPEG 0..100.
bool Encode(const Image& image, Format format, std::vector<std::uint8_t>* out, int quality = 90,
            std::string* error = nullptr);
// Format Unknown: from the extension.
bool EncodeFile(const Image& image, const std::string& path, Format format = Format::Unknown, int quality = 90,
                std::string* error = nullptr);
// An ICO file with one 32-bit entry per image (for the project's own icons).
bool EncodeIcon(const std::vector<Image>& images, std::vector<std::uint8_t>* out, bool cursor = false,
                POINT hotspot = {0, 0});

// A 32-bit top-down DIB section holding the image (premultiply: for
// AlphaBlend with AC_SRC_ALPHA).
HBITMAP ToBitmap(const Image& image, bool premultiply = false);
// Pixels of a bitmap or surface. opaque: alpha forced to 255 (GDI writes 0),
// as for saving what a window shows.
bool FromBitmap(HBITMAP bitmap, Image* out, bool opaque = false);
bool FromSurface(orv::gdi::Surface& surface, Image* out, bool opaque);
// Saves a window's or bitmap's pixels (opaque).
bool SaveSurface(orv::gdi::Surface& surface, const std::string& path, Format format = Format::Unknown);
bool SaveBitmap(HBITMAP bitmap, const std::string& path, Format format = Format::Unknown);

}  // namespace orv::image
