// orv-mkres <res dir>: draws the project's own demo images of res/ (used by
// the resource tests and the demo dialog). Self-contained so that it builds
// before res/ is complete. Pictures, all deterministic:
//   images/demo_pattern.png  8x6 RGBA: quadrants red, green / blue, white;
//                            the bottom row has alpha 128
//   images/demo_pattern.bmp  the same, 24-bit, opaque
//   images/demo_mono.bmp     16x2, 1-bit: row 0 white at even x, row 1 black
//   icons/demo.ico           16x16 green and 32x32 blue, 1-pixel transparent border
//   cursors/demo.cur         32x32: an 8x8 black square at (0, 0), hotspot (3, 4)
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
void P16(Bytes& b, std::uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void P32(Bytes& b, std::uint32_t v) {
  P16(b, v & 0xFFFF);
  P16(b, v >> 16);
}

struct Pic {
  int w, h;
  std::vector<std::uint32_t> px;  // 0xAARRGGBB
};

Pic Pattern() {
  Pic p{8, 6, {}};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      std::uint32_t c = y < 3 ? (x < 4 ? 0xFF0000 : 0x00FF00) : (x < 4 ? 0x0000FF : 0xFFFFFF);
      p.px.push_back(c | (y == 5 ? 0x80000000u : 0xFF000000u));
    }
  return p;
}

Bytes Bmp(const Pic& p, int bpp) {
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
  for (int y = p.h - 1; y >= 0; --y) {
    Bytes row(stride, 0);
    for (int x = 0; x < p.w; ++x) {
      std::uint32_t v = p.px[y * p.w + x];
      if (bpp == 1) {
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

Bytes Ico(const std::vector<Pic>& pics, bool cursor, int hx, int hy) {
  std::vector<Bytes> blobs;
  for (const Pic& p : pics) {
    Bytes b;
    P32(b, 40);
    P32(b, static_cast<std::uint32_t>(p.w));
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
  std::uint32_t off = static_cast<std::uint32_t>(6 + 16 * pics.size());
  for (std::size_t i = 0; i < pics.size(); ++i) {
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

Pic Square(int n, std::uint32_t color) {
  Pic p{n, n, {}};
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) p.px.push_back((x == 0 || y == 0 || x == n - 1 || y == n - 1) ? 0 : (color | 0xFF000000u));
  return p;
}

bool Write(const std::filesystem::path& path, const Bytes& b) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  std::printf("wrote %s (%zu bytes)\n", path.string().c_str(), b.size());
  return o.good();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orv-mkres <res dir>\n");
    return 1;
  }
  std::filesystem::path dir = argv[1];
  Pic pat = Pattern();
  cv::Mat m(pat.h, pat.w, CV_8UC4, pat.px.data());
  std::vector<uchar> png;
  cv::imencode(".png", m, png, {cv::IMWRITE_PNG_COMPRESSION, 9});
  bool ok = Write(dir / "images/demo_pattern.png", Bytes(png.begin(), png.end()));
  ok = Write(dir / "images/demo_pattern.bmp", Bmp(pat, 24)) && ok;
  Pic mono{16, 2, {}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x) mono.px.push_back(y == 0 && x % 2 == 0 ? 0xFFFFFF : 0);
  ok = Write(dir / "images/demo_mono.bmp", Bmp(mono, 1)) && ok;
  ok = Write(dir / "icons/demo.ico", Ico({Square(16, 0x00C000), Square(32, 0x0000FF)}, false, 0, 0)) && ok;
  Pic cur{32, 32, {}};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) cur.px.push_back(x < 8 && y < 8 ? 0xFF000000u : 0u);
  ok = Write(dir / "cursors/demo.cur", Ico({cur}, true, 3, 4)) && ok;
  return ok ? 0 : 1;
}
