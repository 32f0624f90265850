// Product information, the interface language, the message services and
// the byte-count formatter.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/BrannochApp.h"
#include "app/bitmap_to_mat.h"
#include "app/product_info.h"
#include "app/ui_language.h"
#include "platform/sys/locale.h"
#include "platform/sys/process.h"
#include "platform/sys/registry.h"
#include "tests/app/app_test_env.h"

namespace {

using orv::test::ScratchEnv;

// The fresh scratch store has no product key, so both fields must come out empty and not keep an
// earlier value.
TEST(ProductInfo, MissingKeyLeavesVersionAndEditionEmpty) {
  ScratchEnv env;
  theApp.ReadProductInfo();
  EXPECT_TRUE(theApp.m_strVersion.IsEmpty());
  EXPECT_TRUE(theApp.m_strEdition.IsEmpty());
  // A key that does not open leaves the target as it was.
  CString kept(L"kept");
  ReadProductString(L"Version", kept);
  EXPECT_EQ(kept, CString(L"kept"));
}

// The values are registered first and the store is made read-only after, so the read succeeds only
// if it asks for no write access.
TEST(ProductInfo, ReadsTheValuesAlsoFromAStoreTheUserCannotWrite) {
  ScratchEnv env;
  orv::test::RegisterTestProduct(env, "2.4.1.7", "Ultimate");
  orv::platform::SetRegistryReadOnly(true);
  theApp.ReadProductInfo();
  EXPECT_EQ(theApp.m_strVersion, CString(L"2.4.1.7"));
  EXPECT_EQ(theApp.m_strEdition, CString(L"Ultimate"));
  orv::platform::SetRegistryReadOnly(false);

  // A value that is gone, or not text, reads as empty; a long one is cut
  // to what the 1024-character buffer holds.
  HKEY root = HKEY_LOCAL_MACHINE;
  // Edition changes from text to a number and Version grows to 2000 characters. The second read
  // must replace "Ultimate" with an empty string, not leave it standing.
  ASSERT_EQ(orv::platform::RegistryWriteDword(root, kProductKeyPath, L"Edition", 7), ERROR_SUCCESS);
  std::wstring longVersion(2000, L'9');
  // The first character differs from the rest, so the comparison below also proves that the front
  // of the value is what is kept.
  longVersion[0] = L'1';
  ASSERT_EQ(orv::platform::RegistryWriteString(root, kProductKeyPath, L"Version", longVersion), ERROR_SUCCESS);
  theApp.ReadProductInfo();
  EXPECT_TRUE(theApp.m_strEdition.IsEmpty());
  // 1024 characters less one for the terminating null.
  EXPECT_EQ(theApp.m_strVersion.GetLength(), 1023);
  EXPECT_EQ(theApp.m_strVersion.Str(), longVersion.substr(0, 1023));
}

// Makes the program appear to run from the scratch bin folder, so that configure.ini is looked for
// there. The path override and the thread language outlive a test, so TearDown puts both back; the
// scratch folder itself goes later, with the member.
class UiLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = env_.Path("bin/orvandel");
    ScratchEnv::WriteText(exe_, "");
    orv::platform::SetModuleFilePathOverride(exe_);
  }
  void TearDown() override {
    orv::platform::SetModuleFilePathOverride("");
    SetThreadUILanguage(0);
  }
  // The language after SetUiLanguageFromConfig, starting from German.
  LANGID LanguageAfter() {
    // German is neither of the languages the file can choose here (2052 and 1033), so getting
    // 0x0407 back shows that the configuration changed nothing.
    SetThreadUILanguage(0x0407);
    SetUiLanguageFromConfig();
    return GetThreadUILanguage();
  }
  ScratchEnv env_;
  std::string exe_;
};

TEST_F(UiLanguage, ConfigureIniBesideTheExecutableChoosesTheThreadLanguage) {
  struct {
    const char* ini;
    LANGID expected;
  } const cases[] = {
      {"[Settings]\nlanguage=Chinese\n", 2052},
      {"[Settings]\nlanguage=English\ntranscodemode=External\n", 1033},
      {"[settings]\nLANGUAGE = English\n", 1033},  // names ignore case, the value does not
      {"[Settings]\nlanguage=chinese\n", 0x0407},
      {"[Settings]\nlanguage=French\n", 0x0407},
      {"[Settings]\nlanguage=\n", 0x0407},
      {"[Settings]\ntranscodemode=External\n", 0x0407},
      {"[Other]\nlanguage=Chinese\n", 0x0407},
  };
  for (const auto& c : cases) {
    // Each case overwrites the same file, so nothing of the case before it remains.
    ScratchEnv::WriteText(env_.Path("bin/configure.ini"), c.ini);
    EXPECT_EQ(LanguageAfter(), c.expected) << c.ini;
  }
}

// The first check needs the file to be absent, so it is written only afterwards. The worker then
// takes Chinese from it while this thread stays German, which shows that the setting belongs to
// the calling thread.
TEST_F(UiLanguage, NoConfigureIniLeavesTheLanguageAndOtherThreadsAreNotTouched) {
  EXPECT_EQ(LanguageAfter(), 0x0407);
  ScratchEnv::WriteText(env_.Path("bin/configure.ini"), "[Settings]\nlanguage=Chinese\n");
  LANGID other = 0;
  std::thread worker([&] {
    SetUiLanguageFromConfig();
    other = GetThreadUILanguage();
  });
  // The join also makes it correct to read what the worker stored in other.
  worker.join();
  EXPECT_EQ(other, 2052);
  EXPECT_EQ(GetThreadUILanguage(), 0x0407);
}

// The unit is chosen from the byte count before rounding: 1048575 is below 1048576, so it stays in
// KB, and 1023.999 rounds to 1024.00. A negative count takes its unit by size without the sign, so
// -2048 gives -2.00 KB.
TEST(FormatFileSize, WholeUnitsWithTwoDecimals) {
  struct {
    std::int64_t bytes;
    const wchar_t* text;
  } const cases[] = {
      {0, L"0.00 bytes"},
      {1023, L"1023.00 bytes"},
      {1024, L"1.00 KB"},
      {1536, L"1.50 KB"},
      {1048575, L"1024.00 KB"},
      {1048576, L"1.00 MB"},
      {1073741823, L"1024.00 MB"},
      {5LL * 1073741824, L"5.00 GB"},
      {-2048, L"-2.00 KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFileSize(c.bytes), CString(c.text)) << c.bytes;
}

// A message-only window that records what reaches it.
struct Recorder {
  // The window's handler captures this, so a recorder must stay at one address while its window
  // lives; the destructor ends the window before the list goes.
  Recorder() {
    hwnd = CreateMessageWindow([this](HWND, UINT msg, WPARAM w, LPARAM) -> LRESULT {
      got.push_back({msg, w});
      return 0;
    });
  }
  ~Recorder() { DestroyWindow(hwnd); }
  HWND hwnd;
  std::vector<std::pair<UINT, WPARAM>> got;
};

TEST(MessageServices, PumpMessagesDispatchesEverythingPendingAndTakesAQuit) {
  Recorder r;
  PostMessage(r.hwnd, WM_USER + 7, 1, 0);
  PostMessage(r.hwnd, WM_USER + 7, 2, 0);
  PostQuitMessage(5);
  PumpMessages();
  // Each entry holds the message and its wParam, so the 2 in the second entry shows that posting
  // order was kept.
  ASSERT_EQ(r.got.size(), 2u);
  EXPECT_EQ(r.got[1].second, 2u);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // the quit was dispatched to nobody
}

// The return value tells two ends apart: 1 when the queue ran empty, 0 when a quit was met. A
// message posted before the quit is still delivered, and the quit stays for the caller's own loop.
TEST(MessageServices, DrainMessageQueueDeliversQueuedMessagesAndKeepsAQuit) {
  Recorder r;
  PostMessage(r.hwnd, WM_USER + 8, 1, 0);
  PostMessage(r.hwnd, WM_USER + 8, 2, 0);
  EXPECT_EQ(DrainMessageQueue(), 1);
  EXPECT_EQ(r.got.size(), 2u);

  PostMessage(r.hwnd, WM_USER + 8, 3, 0);
  PostQuitMessage(9);
  EXPECT_EQ(DrainMessageQueue(), 0);
  ASSERT_EQ(r.got.size(), 3u);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 0u);  // posted again with 0
  // Exactly one quit is left in the queue, not two.
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

// A bitmap as an OpenCV picture: its size, its pixels in B, G, R order, odd
// widths (rows not a multiple of four bytes) and no bitmap at all.
TEST(BitmapToMat, PixelsInOpenCvOrderForEveryWidth) {
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput in;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &in, nullptr), Gdiplus::Ok);
  for (int width : {1, 3, 5, 64}) {
    Gdiplus::Bitmap bitmap(width, 2);
    for (int x = 0; x < width; ++x) {
      // Row 0 has three different channel values, so swapped channels show. Row 1 carries the
      // column in green, so a wrong row offset shows.
      bitmap.SetPixel(x, 0, Gdiplus::Color(255, 200, 100, 10));
      bitmap.SetPixel(x, 1, Gdiplus::Color(255, 0, static_cast<BYTE>(x), 250));
    }
    const cv::Mat m = BitmapToMat(&bitmap);
    ASSERT_EQ(m.type(), CV_8UC3);
    ASSERT_EQ(m.cols, width);
    ASSERT_EQ(m.rows, 2);
    EXPECT_EQ(m.at<cv::Vec3b>(0, width - 1), cv::Vec3b(10, 100, 200)) << width;
    // For width 5 the last column is 4, so the pixel is B 250, G 4, R 0. Its row has 15 bytes of
    // pixels, which a bitmap pads to 16.
    EXPECT_EQ(m.at<cv::Vec3b>(1, width - 1), cv::Vec3b(250, static_cast<uchar>(width - 1), 0)) << width;
  }
  EXPECT_TRUE(BitmapToMat(nullptr).empty());
  Gdiplus::GdiplusShutdown(token);
}

}  // namespace
