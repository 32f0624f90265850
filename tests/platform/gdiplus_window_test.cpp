// A PNG with alpha read through a global-memory stream into a Bitmap and
// drawn into a window's paint DC over the window's own background, as the
// image buttons do; and no GDI or GDI+ object left behind by 200 paints.
#include <gtest/gtest.h>

#include <memory>

#include "platform/afx/afx_msgmap.h"
#include "platform/afxwin.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;
constexpr COLORREF kBackground = RGB(0x60, 0x60, 0x6C);

// 32 x 32 face: an opaque orange disc-like square, a half-transparent white
// band, and a fully transparent rest.
std::vector<std::uint8_t> FacePng() {
  orv::image::Image img;
  img.width = img.height = 32;
  img.hasAlpha = true;
  img.pixels.assign(32 * 32, 0x00000000u);
  for (int y = 8; y < 24; ++y)
    for (int x = 8; x < 24; ++x) img.At(x, y) = 0xFFE57E00u;
  for (int x = 0; x < 32; ++x) img.At(x, 2) = 0x80FFFFFFu;
  std::vector<std::uint8_t> png;
  orv::image::Encode(img, orv::image::Format::Png, &png);
  return png;
}

class CFaceHost : public CWnd {
 public:
  Gdiplus::Bitmap* face = nullptr;
  int paints = 0;

 protected:
  afx_msg void OnPaint() {
    CPaintDC dc(this);
    CBrush back(kBackground);
    CRect rc;
    GetClientRect(&rc);
    dc.FillRect(&rc, &back);
    Gdiplus::Graphics g(dc.m_hDC);
    g.DrawImage(face, 10, 10);
    Gdiplus::Pen pen(Gdiplus::Color(0xFF03C910), 2.0f);
    Gdiplus::GraphicsPath path;
    path.AddLine(60, 10, 60, 40);
    g.DrawPath(&pen, &path);
    ++paints;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CFaceHost, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

struct FaceFixture : ::testing::Test {
  ULONG_PTR token = 0;
  Driver d;
  CFaceHost host;
  std::unique_ptr<Gdiplus::Bitmap> face;

  void SetUp() override {
    Gdiplus::GdiplusStartupInput in;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &in, nullptr), Gdiplus::Ok);
    // As the image button loads its resource: a moveable block, a stream on it.
    auto png = FacePng();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, png.size());
    std::memcpy(GlobalLock(block), png.data(), png.size());
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &stream), S_OK);
    face.reset(Gdiplus::Bitmap::FromStream(stream));
    stream->Release();
    GlobalUnlock(block);
    GlobalFree(block);
    ASSERT_EQ(face->GetLastStatus(), Gdiplus::Ok);
    host.face = face.get();
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"face", WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, nullptr, nullptr));
    d.RunUntilIdle();
  }
  void TearDown() override {
    host.DestroyWindow();
    face.reset();
    Gdiplus::GdiplusShutdown(token);
  }
  void Repaint() {
    host.Invalidate();
    host.UpdateWindow();
    d.RunUntilIdle();
  }
};

TEST_F(FaceFixture, AlphaShowsTheWindowsBackgroundThrough) {
  ASSERT_GE(host.paints, 1);
  EXPECT_EQ(d.ClientPixel(host.m_hWnd, 10 + 16, 10 + 16), RGB(0xE5, 0x7E, 0x00));  // opaque face
  EXPECT_EQ(d.ClientPixel(host.m_hWnd, 10 + 1, 10 + 30), kBackground);             // transparent
  COLORREF band = d.ClientPixel(host.m_hWnd, 10 + 5, 10 + 2);                      // half white
  EXPECT_NEAR(GetRValue(band), (0x60 + 255) / 2, 1);
  EXPECT_NEAR(GetBValue(band), (0x6C + 255) / 2, 1);
  EXPECT_EQ(d.ClientPixel(host.m_hWnd, 60, 20), RGB(0x03, 0xC9, 0x10));  // the GDI+ pen
  EXPECT_EQ(d.ClientPixel(host.m_hWnd, 5, 5), kBackground);
}

TEST_F(FaceFixture, NoObjectGrowthAfter200Paints) {
  Repaint();
  std::size_t gdi = orv::gdi::LiveObjectCount(), dcs = orv::gdi::LiveDCCount();
  std::size_t gdiplus = orv::gdiplus::LiveObjectCount(), ole = orv::ole::LiveObjectCount();
  std::size_t blocks = orv::ole::LiveGlobalCount();
  int before = host.paints;
  for (int i = 0; i < 200; ++i) Repaint();
  EXPECT_EQ(host.paints, before + 200);
  EXPECT_EQ(orv::gdi::LiveObjectCount(), gdi);
  EXPECT_EQ(orv::gdi::LiveDCCount(), dcs);
  EXPECT_EQ(orv::gdiplus::LiveObjectCount(), gdiplus);
  EXPECT_EQ(orv::ole::LiveObjectCount(), ole);
  EXPECT_EQ(orv::ole::LiveGlobalCount(), blocks);
  EXPECT_EQ(d.ClientPixel(host.m_hWnd, 26, 26), RGB(0xE5, 0x7E, 0x00));
}

}  // namespace
