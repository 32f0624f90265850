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

#include "platform/res/rescomp/mkres_io.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace orv::mkres;

Pic Pattern() {
  Pic p{8, 6, {}};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      std::uint32_t c = y < 3 ? (x < 4 ? 0xFF0000 : 0x00FF00) : (x < 4 ? 0x0000FF : 0xFFFFFF);
      p.px.push_back(c | (y == 5 ? 0x80000000u : 0xFF000000u));
    }
  return p;
}

Pic Square(int n, std::uint32_t color) {
  Pic p{n, n, {}};
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) p.px.push_back((x == 0 || y == 0 || x == n - 1 || y == n - 1) ? 0 : (color | 0xFF000000u));
  return p;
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
