// Writers shared by the resource drawing tools (orv-mkres, orv-mkskin):
// pictures as 0xAARRGGBB pixels, saved as BMP, ICO or CUR files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace orv::mkres {

using Bytes = std::vector<std::uint8_t>;
// Stores the low byte first, as BMP and ICO fields need, whatever the host's byte order. Bits
// above the low 16 are dropped.
inline void P16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void P32(Bytes& b, std::uint32_t v) {
  P16(b, v & 0xFFFF);
  P16(b, v >> 16);
}

// The pixels run row by row from the top, so (x, y) is px[y * w + x]. The writers index without a
// check, so px must hold w * h entries.
struct Pic {
  int w, h;
  std::vector<std::uint32_t> px;  // 0xAARRGGBB
};

// Pass 1 or 24 for bpp: every value but 1 takes the three-byte pixel path. Alpha is not stored.
inline Bytes Bmp(const Pic& p, int bpp) {
  // Rows are padded to a multiple of 4 bytes: 8 pixels at 24 bits are 192 bits, giving 24 bytes;
  // 16 pixels at 1 bit still take 4.
  std::size_t stride = ((static_cast<std::size_t>(p.w) * bpp + 31) / 32) * 4;
  std::uint32_t palette = bpp == 1 ? 8 : 0;
  Bytes b{'B', 'M'};
  P32(b, static_cast<std::uint32_t>(54 + palette + stride * p.h));
  P32(b, 0);
  P32(b, 54 + palette);
  P32(b, 40);
  P32(b, static_cast<std::uint32_t>(p.w));
  P32(b, static_cast<std::uint32_t>(p.h));
  P16(b, 1);
  P16(b, static_cast<std::uint32_t>(bpp));
  P32(b, 0);
  P32(b, static_cast<std::uint32_t>(stride * p.h));
  P32(b, 3780);
  P32(b, 3780);
  P32(b, bpp == 1 ? 2 : 0);
  P32(b, 0);
  if (bpp == 1) {
    P32(b, 0x00000000);
    P32(b, 0x00FFFFFF);
  }
  // A positive height in the header means the bottom row comes first.
  for (int y = p.h - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < p.w; ++x) {
      std::uint32_t v = p.px[y * p.w + x];
      if (bpp == 1) {
        // Any colour but black becomes palette entry 1, white. The leftmost pixel is the highest
        // bit.
        if (v & 0xFFFFFF) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      } else {
        row[x * 3] = v & 0xFF;
        row[x * 3 + 1] = (v >> 8) & 0xFF;
        row[x * 3 + 2] = (v >> 16) & 0xFF;
      }
    }
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

inline Bytes Ico(const std::vector<Pic>& pics, bool cursor, int hx, int hy) {
  std::vector<Bytes> blobs;
  for (const Pic& p : pics) {
    Bytes b;
    P32(b, 40);
    P32(b, static_cast<std::uint32_t>(p.w));
    // The height counts the colour rows and the mask rows below them, hence twice the picture's.
    P32(b, static_cast<std::uint32_t>(p.h * 2));
    P16(b, 1);
    P16(b, 32);
    for (int i = 0; i < 6; ++i) P32(b, 0);
    for (int y = p.h - 1; y >= 0; --y)
      for (int x = 0; x < p.w; ++x) P32(b, p.px[y * p.w + x]);
    std::size_t ms = ((static_cast<std::size_t>(p.w) + 31) / 32) * 4;
    for (int y = p.h - 1; y >= 0; --y) {
      Bytes row(ms, 0);
      for (int x = 0; x < p.w; ++x)
        if (!(p.px[y * p.w + x] >> 24)) row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      b.insert(b.end(), row.begin(), row.end());
    }
    blobs.push_back(b);
  }
  Bytes out;
  P16(out, 0);
  P16(out, cursor ? 2 : 1);
  P16(out, static_cast<std::uint32_t>(pics.size()));
  // Image data starts after the 6-byte header and 16 bytes per entry: at 38 for two pictures.
  std::uint32_t off = static_cast<std::uint32_t>(6 + 16 * pics.size());
  for (std::size_t i = 0; i < pics.size(); ++i) {
    // A size of 256 wraps to 0, which the format reads as 256.
    out.push_back(static_cast<std::uint8_t>(pics[i].w));
    out.push_back(static_cast<std::uint8_t>(pics[i].h));
    out.push_back(0);
    out.push_back(0);
    P16(out, cursor ? static_cast<std::uint32_t>(hx) : 1);
    P16(out, cursor ? static_cast<std::uint32_t>(hy) : 32);
    P32(out, static_cast<std::uint32_t>(blobs[i].size()));
    P32(out, off);
    off += static_cast<std::uint32_t>(blobs[i].size());
  }
  for (const Bytes& b : blobs) out.insert(out.end(), b.begin(), b.end());
  return out;
}

inline bool Write(const std::filesystem::path& path, const Bytes& b) {
  // The stream does not create missing folders, so this must come first.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  std::printf("wrote %s (%zu bytes)\n", path.string().c_str(), b.size());
  return o.good();
}

}  // namespace orv::mkres
