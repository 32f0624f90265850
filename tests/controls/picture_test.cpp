// The preview picture control in its demo window (9010): pictures handed in
// from any thread and painted by the control, a snapshot that cannot be read
// keeps the picture, no GDI object left behind per paint.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/BrannochApp.h"
#include "platform/afxwin.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"
#include "tests/app/app_test_env.h"
#include "tests/controls/list_demos.h"
#include "tools/testmedia/testmedia.h"

namespace {

using orv::platform::test::Driver;
using orv::test::CPictureDemoDlg;

// A solid picture written as the player writes its snapshots.
std::wstring WriteSolid(const std::string& name, std::uint32_t argb, int w = 32, int h = 20) {
  orv::image::Image img;
  img.width = w;
  img.height = h;
  img.pixels.assign(static_cast<std::size_t>(w) * h, argb);
  std::string path = std::string(::testing::TempDir()) + name;
  EXPECT_TRUE(orv::image::EncodeFile(img, path));
  return std::filesystem::path(path).wstring();
}

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dlg.Create(9010));
    dlg.ShowWindow(SW_SHOW);
    d.RunUntilIdle();
    red = WriteSolid("pic_red.png", 0xFFFF0000);
    blue = WriteSolid("pic_blue.bmp", 0xFF0000FF);
  }
  void TearDown() override { dlg.DestroyWindow(); }
  COLORREF Centre() {
    CRect rc;
    dlg.picture.GetClientRect(&rc);
    return d.ClientPixel(dlg.picture.m_hWnd, rc.Width() / 2, rc.Height() / 2);
  }

  Driver d;
  CPictureDemoDlg dlg;
  std::wstring red, blue;
};

TEST_F(PictureTest, ShowsTheNewestSnapshotAndKeepsItWhenTheNextCannotBeRead) {
  ASSERT_TRUE(dlg.picture.ShowPicture(red.c_str()));
  d.RunUntilIdle();
  EXPECT_EQ(Centre(), RGB(255, 0, 0));
  ASSERT_TRUE(dlg.picture.ShowPicture(blue.c_str()));
  d.RunUntilIdle();
  EXPECT_EQ(Centre(), RGB(0, 0, 255));
  std::string png = std::string(::testing::TempDir()) + "picture_demo.png";
  ASSERT_TRUE(d.SaveWindow(dlg.m_hWnd, png));
  std::printf("picture demo screenshot: %s\n", png.c_str());

  // A half-written snapshot, a missing one, a file that is no picture.
  std::string half = std::string(::testing::TempDir()) + "pic_half.png";
  {
    std::ifstream in(std::filesystem::path(red), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(half, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  }
  std::string text = std::string(::testing::TempDir()) + "pic_text.jpeg";
  std::ofstream(text) << "not a picture";
  for (const std::wstring& bad : {std::filesystem::path(half).wstring(), std::wstring(L"/nonexistent/ffplay.jpeg"),
                                  std::filesystem::path(text).wstring()}) {
    EXPECT_FALSE(dlg.picture.ShowPicture(bad.c_str()));
    d.RunUntilIdle();
    EXPECT_EQ(Centre(), RGB(0, 0, 255));
  }
  // An unbound control and a suspended display show nothing.
  CPictureCtrl unbound;
  EXPECT_FALSE(unbound.ShowPicture(red.c_str()));
  theApp.m_bSuspendDisplay = 1;
  EXPECT_FALSE(dlg.picture.ShowPicture(red.c_str()));
  theApp.m_bSuspendDisplay = 0;
  d.RunUntilIdle();
  EXPECT_EQ(Centre(), RGB(0, 0, 255));
}

// The stretched picture is kept between paints, and made again for a new
// size: a resized control shows the whole picture over its new size.
TEST_F(PictureTest, AResizedControlShowsTheWholePictureOverItsNewSize) {
  orv::image::Image img;
  img.width = 64;
  img.height = 8;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.pixels.push_back(x < 32 ? 0xFFFF0000 : 0xFF0000FF);
  const std::string path = std::string(::testing::TempDir()) + "pic_halves.png";
  ASSERT_TRUE(orv::image::EncodeFile(img, path));
  ASSERT_TRUE(dlg.picture.ShowPicture(std::filesystem::path(path).wstring().c_str()));
  for (int width : {80, 200, 80}) {
    SCOPED_TRACE(width);
    dlg.picture.SetWindowPos(nullptr, 0, 0, width, 40, SWP_NOMOVE | SWP_NOZORDER);
    dlg.picture.Invalidate(FALSE);
    d.RunUntilIdle();
    CRect rc;
    dlg.picture.GetClientRect(&rc);
    ASSERT_EQ(rc.Width(), width);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(d.ClientPixel(dlg.picture.m_hWnd, 2, 20), RGB(255, 0, 0));
      EXPECT_EQ(d.ClientPixel(dlg.picture.m_hWnd, width / 2 - 3, 20), RGB(255, 0, 0));
      EXPECT_EQ(d.ClientPixel(dlg.picture.m_hWnd, width / 2 + 3, 20), RGB(0, 0, 255));
      EXPECT_EQ(d.ClientPixel(dlg.picture.m_hWnd, width - 3, 20), RGB(0, 0, 255));
      dlg.picture.Invalidate(FALSE);
      d.RunUntilIdle();
    }
  }
}

TEST_F(PictureTest, TwoThreadsHandInPicturesWhileTheWindowPaints) {
  std::atomic<int> done{0};
  auto feed = [&](const std::wstring& path) {
    for (int i = 0; i < 1000; ++i) dlg.picture.ShowPicture(path.c_str());
    ++done;
  };
  std::thread a(feed, red), b(feed, blue);
  while (done.load() < 2) {
    d.RunUntilIdle();
    dlg.picture.UpdateWindow();
  }
  a.join();
  b.join();
  d.RunUntilIdle();
  COLORREF c = Centre();
  EXPECT_TRUE(c == RGB(255, 0, 0) || c == RGB(0, 0, 255)) << std::hex << c;
}

TEST_F(PictureTest, PaintsLeaveNoGdiObjectsBehind) {
  ASSERT_TRUE(dlg.picture.ShowPicture(red.c_str()));
  d.RunUntilIdle();
  std::size_t objects = orv::gdi::LiveObjectCount(), dcs = orv::gdi::LiveDCCount();
  for (int i = 0; i < 200; ++i) {
    dlg.picture.Invalidate(FALSE);
    dlg.picture.UpdateWindow();
  }
  EXPECT_EQ(orv::gdi::LiveObjectCount(), objects);
  EXPECT_EQ(orv::gdi::LiveDCCount(), dcs);
}

// Pictures from memory and from a stream (read from its start), the video
// frame forms, and the inputs that fail with the last error set.
TEST_F(PictureTest, LoadsFromBufferStreamAndVideoAndKeepsThePictureOnBadInput) {
  const auto bytesOf = [](const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  const std::string redBytes = bytesOf(red), blueBytes = bytesOf(blue);
  ASSERT_TRUE(dlg.picture.LoadFromBuffer(reinterpret_cast<const BYTE*>(redBytes.data()), redBytes.size()));
  EXPECT_EQ(Centre(), RGB(255, 0, 0));  // drawn at once

  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, 0);
  IStream* stream = nullptr;
  ASSERT_EQ(::CreateStreamOnHGlobal(block, TRUE, &stream), S_OK);
  ULONG written = 0;
  ASSERT_EQ(stream->Write(blueBytes.data(), static_cast<ULONG>(blueBytes.size()), &written), S_OK);
  ASSERT_TRUE(dlg.picture.LoadFromStream(stream));  // the position is at the end
  stream->Release();
  EXPECT_EQ(Centre(), RGB(0, 0, 255));

  const std::string junk = "not a picture";
  ::SetLastError(0);
  EXPECT_FALSE(dlg.picture.LoadFromStream(nullptr));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  EXPECT_FALSE(dlg.picture.LoadFromBuffer(nullptr, 10));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  ::SetLastError(0);
  EXPECT_FALSE(dlg.picture.LoadFromBuffer(reinterpret_cast<const BYTE*>(junk.data()), junk.size()));
  EXPECT_NE(::GetLastError(), 0u);
  d.RunUntilIdle();
  EXPECT_EQ(Centre(), RGB(0, 0, 255));

  // A video's first frame: the pattern's blue marker in the top-left corner.
  orv::test::ScratchEnv env;
  testmedia::MediaSpec spec;
  spec.path = env.Path("clip é.mp4");
  spec.duration = 0.5;
  spec.audio = false;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  const CString video = CString::FromUtf8(spec.path.c_str());
  dlg.picture.ShowVideoFrame(video);
  d.RunUntilIdle();
  const COLORREF corner = d.ClientPixel(dlg.picture.m_hWnd, 2, 2);
  EXPECT_TRUE(GetBValue(corner) > 200 && GetRValue(corner) < 60 && GetGValue(corner) < 60) << std::hex << corner;
  EXPECT_NE(Centre(), RGB(0, 0, 255));
  // With the play mark over it (none installed here: the frame bare).
  dlg.picture.FreeData();
  dlg.picture.ShowVideoFrameWithPlayIcon(video);
  d.RunUntilIdle();
  EXPECT_TRUE(dlg.picture.HasPicture());
  // No video: the picture stays.
  dlg.picture.ShowVideoFrame(L"/nonexistent/clip.mp4");
  EXPECT_TRUE(dlg.picture.HasPicture());
}

}  // namespace
