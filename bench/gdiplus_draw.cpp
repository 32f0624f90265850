// GDI+ drawing per call, as the picture controls and image buttons draw:
// a 401 x 228 picture (decoded once from a JPEG in a memory stream) scaled
// into a control-sized DC, and a 32 x 32 PNG face with alpha over the
// background, plain and through the hover colour matrix. Each iteration
// makes its Graphics on the DC, as a paint does.
//
//   build/bench/bench_gdiplus_draw
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/gdiplus/gdiplus.h"
#include "platform/image/image.h"

namespace {

using namespace Gdiplus;

struct Session {
  ULONG_PTR token = 0;
  Session() {
    GdiplusStartupInput in;
    GdiplusStartup(&token, &in, nullptr);
  }
  ~Session() { GdiplusShutdown(token); }
};

std::unique_ptr<Bitmap> FromEncoded(const orv::image::Image& img, orv::image::Format format) {
  std::vector<std::uint8_t> bytes;
  orv::image::Encode(img, format, &bytes);
  IStream* s = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &s);
  s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
  std::unique_ptr<Bitmap> bm(Bitmap::FromStream(s));
  s->Release();
  return bm;
}

std::unique_ptr<Bitmap> Picture() {
  orv::image::Image img;
  img.width = 401;
  img.height = 228;
  img.pixels.resize(401 * 228);
  for (int y = 0; y < 228; ++y)
    for (int x = 0; x < 401; ++x)
      img.At(x, y) =
          0xFF000000u | static_cast<std::uint32_t>(x * 255 / 400) << 16 | static_cast<std::uint32_t>(y) << 8 | 0x40;
  return FromEncoded(img, orv::image::Format::Jpeg);
}

std::unique_ptr<Bitmap> Face() {
  orv::image::Image img;
  img.width = img.height = 32;
  img.hasAlpha = true;
  img.pixels.resize(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) img.At(x, y) = static_cast<std::uint32_t>((x + y) * 4) << 24 | 0xE57E00u;
  return FromEncoded(img, orv::image::Format::Png);
}

struct Target {
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  Target(int w, int h) {
    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    old = SelectObject(dc, bitmap);
    DeleteDC(screen);
  }
  ~Target() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

void BM_PictureScaledIntoControl(benchmark::State& state) {
  Session session;
  auto picture = Picture();
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Target t(w, h);
  for (auto _ : state) {
    Graphics g(t.dc);
    g.DrawImage(picture.get(), Rect(0, 0, w, h));
  }
}
// The row thumbnail, the crop preview and the placement previews.
BENCHMARK(BM_PictureScaledIntoControl)
    ->Args({206, 129})
    ->Args({390, 227})
    ->Args({401, 228})
    ->Unit(benchmark::kMicrosecond);

void BM_ButtonFace(benchmark::State& state) {
  Session session;
  auto face = Face();
  Target t(32, 32);
  ColorMatrix brighten{
      {{1.05f, 0, 0, 0, 0}, {0, 1.05f, 0, 0, 0}, {0, 0, 1.05f, 0, 0}, {0, 0, 0, 1, 0}, {0.05f, 0.05f, 0.05f, 0, 1}}};
  ImageAttributes attr;
  attr.SetColorMatrix(&brighten);
  bool hover = state.range(0) != 0;
  for (auto _ : state) {
    Graphics g(t.dc);
    if (hover)
      g.DrawImage(face.get(), Rect(0, 0, 32, 32), 0, 0, 32, 32, UnitPixel, &attr);
    else
      g.DrawImage(face.get(), 0, 0);
  }
}
BENCHMARK(BM_ButtonFace)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
