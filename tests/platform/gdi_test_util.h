// A small canvas for GDI tests: a memory DC with a 32-bit bitmap, and an
// ASCII picture of its pixels so expected shapes read like drawings.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_surface.h"

namespace orv::gdi::test {

inline constexpr COLORREF kBlack = RGB(0, 0, 0);
inline constexpr COLORREF kWhite = RGB(255, 255, 255);
inline constexpr COLORREF kRed = RGB(255, 0, 0);
inline constexpr COLORREF kBlue = RGB(0, 0, 255);
inline constexpr COLORREF kGray = RGB(128, 128, 128);

struct Canvas {
  Canvas(int width, int height, COLORREF fill = kWhite) : w(width), h(height) {
    dc = CreateCompatibleDC(nullptr);
    bm = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bm);
    Fill(fill);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void Fill(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // The raw pixel (0xAARRGGBB), read past any clip region.
  std::uint32_t Raw(int x, int y) const {
    auto s = SurfaceOfBitmap(bm);
    return s->Row(y)[x];
  }
  COLORREF At(int x, int y) const {
    std::uint32_t p = Raw(x, y);
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  // One character per pixel: legend maps colours; anything else is '?'.
  std::vector<std::string> Art(const std::map<COLORREF, char>& legend) const {
    std::vector<std::string> out;
    for (int y = 0; y < h; ++y) {
      std::string row;
      for (int x = 0; x < w; ++x) {
        auto it = legend.find(At(x, y));
        row += it == legend.end() ? '?' : it->second;
      }
      out.push_back(row);
    }
    return out;
  }
  // Bounding box of pixels different from `background`; empty when none.
  RECT Ink(COLORREF background) const {
    RECT r{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (At(x, y) != background) {
          r.left = std::min<LONG>(r.left, x);
          r.top = std::min<LONG>(r.top, y);
          r.right = std::max<LONG>(r.right, x + 1);
          r.bottom = std::max<LONG>(r.bottom, y + 1);
        }
    if (r.right <= r.left) r = RECT{0, 0, 0, 0};
    return r;
  }

  int w, h;
  HDC dc{};
  HBITMAP bm{};
  HGDIOBJ old{};
};

// Black on white, '#' and '.'.
inline std::vector<std::string> BW(const Canvas& c) { return c.Art({{kBlack, '#'}, {kWhite, '.'}}); }

inline void ExpectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b) {
  EXPECT_EQ(r.left, l);
  EXPECT_EQ(r.top, t);
  EXPECT_EQ(r.right, rr);
  EXPECT_EQ(r.bottom, b);
}

}  // namespace orv::gdi::test
