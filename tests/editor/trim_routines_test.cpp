// The Trim tab's own routines: the strip composed of frames of any type and
// shape, and the pictures of a folder listed as the tab keeps them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/BrannochApp.h"
#include "editor/Trim.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysinfo.h"
#include "tools/testmedia/testmedia.h"

namespace fs = std::filesystem;

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

// Frames of every kind the tab may be handed: each comes out 8-bit BGR at
// its own aspect, a deep one at its own brightness (not clipped white).
TEST(TrimComposeStrip, FramesOfAnyTypeSideBySide) {
  const cv::Mat wide(36, 64, CV_8UC3, cv::Scalar(0, 0, 255));
  const cv::Mat square(40, 40, CV_8UC4, cv::Scalar(255, 0, 0, 7));
  const cv::Mat grey16(36, 64, CV_16UC1, cv::Scalar(32896));  // 128 in 8 bits
  const cv::Mat unit(20, 10, CV_32FC3, cv::Scalar(0.0, 1.0, 0.0));
  const cv::Mat strip = Trim::ComposeStrip({wide, square, grey16, cv::Mat(), unit}, 50, 1);
  ASSERT_EQ(strip.rows, 50);
  // 89 + 50 + 89 + 25: the empty frame is left out.
  ASSERT_EQ(strip.cols, 253);
  EXPECT_EQ(strip.type(), CV_8UC3);
  EXPECT_EQ(strip.at<cv::Vec3b>(25, 40), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(strip.at<cv::Vec3b>(25, 89 + 25), cv::Vec3b(255, 0, 0));
  EXPECT_EQ(strip.at<cv::Vec3b>(25, 139 + 40), cv::Vec3b(128, 128, 128));
  EXPECT_EQ(strip.at<cv::Vec3b>(25, 228 + 12), cv::Vec3b(0, 255, 0));
  EXPECT_TRUE(Trim::ComposeStrip({}, 50, 1).empty());
  EXPECT_TRUE(Trim::ComposeStrip({cv::Mat(4, 4, CV_8UC2, cv::Scalar(1, 2))}, 50, 1).empty()) << "no picture type";
  EXPECT_TRUE(Trim::ComposeStrip({wide}, 0, 1).empty());
}

// Rows: the frames fill `rows` rows in order, at most one row a frame; the
// image is as wide as its widest row and black past a shorter one.
TEST(TrimComposeStrip, RowsOfFrames) {
  const cv::Mat red(30, 30, CV_8UC3, cv::Scalar(0, 0, 255));
  const struct {
    int frames, rows, width, shownRows;
  } cases[] = {{5, 2, 3 * 30, 2}, {2, 5, 30, 2}, {4, 4, 15, 4}, {3, 1, 3 * 60, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frames << " frames in " << c.rows << " rows");
    const cv::Mat strip = Trim::ComposeStrip(std::vector<cv::Mat>(static_cast<size_t>(c.frames), red), 60, c.rows);
    ASSERT_EQ(strip.rows, 60);
    EXPECT_EQ(strip.cols, c.width);
    const int h = 60 / c.shownRows;
    const int perRow = (c.frames + c.shownRows - 1) / c.shownRows;
    for (int j = 0; j < c.frames; ++j)
      EXPECT_EQ(strip.at<cv::Vec3b>((j / perRow) * h + h / 2, (j % perRow) * h + h / 2), cv::Vec3b(0, 0, 255)) << j;
  }
  // Five in two rows: three above, two below, the rest of the lower row black.
  const cv::Mat five = Trim::ComposeStrip(std::vector<cv::Mat>(5, red), 60, 2);
  EXPECT_EQ(five.at<cv::Vec3b>(45, 75), cv::Vec3b(0, 0, 0));
}

class TrimListFolderImages : public ::testing::Test {
 protected:
  CString Path(const std::string& name) const { return CString::FromUtf8(dir.path(name).c_str()); }
  void Touch(const std::string& name) { std::ofstream(dir.path(name)) << "x"; }
  testmedia::TempDir dir;
};

// The five picture kinds in any case, by name with numbers counted; other
// files and folders are not listed; a new listing replaces the old one.
TEST_F(TrimListFolderImages, ListsThePicturesInOrder) {
  for (const char* n : {"10.jpeg", "2.BMP", "0.png", "b.tif", "a.gif", "notes.txt", "clip.mp4", "photo.jpg", "x.png.bak"})
    Touch(n);
  fs::create_directory(dir.path("9.png"));
  Trim tab;
  tab.m_vecFileList = {L"stale"};
  ASSERT_TRUE(tab.ListFolderImages(CString::FromUtf8(dir.dir().c_str())));
  const std::vector<CString> want = {Path("0.png"), Path("2.BMP"), Path("10.jpeg"), Path("a.gif"), Path("b.tif")};
  EXPECT_EQ(tab.m_vecFileList, want);
  ASSERT_TRUE(tab.ListFolderImages(CString::FromUtf8(dir.dir().c_str()) + L"/"));
  EXPECT_EQ(tab.m_vecFileList, want);

  fs::create_directory(dir.path("empty"));
  EXPECT_TRUE(tab.ListFolderImages(Path("empty")));
  EXPECT_TRUE(tab.m_vecFileList.empty());
}

// A folder that cannot be searched is told with the system's own text.
TEST_F(TrimListFolderImages, FailingSearchGivesTheSystemsText) {
  Touch("0.png");
  Trim tab;
  for (const std::string& name : {std::string("missing"), std::string("0.png")}) {
    SCOPED_TRACE(name);
    tab.m_vecFileList = {L"stale"};
    theApp.m_strMessage.Empty();
    WIN32_FIND_DATAW found{};
    ASSERT_EQ(FindFirstFileW((Path(name) + L"/*").GetString(), &found), INVALID_HANDLE_VALUE);
    WCHAR text[512] = {};
    ASSERT_NE(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, GetLastError(), 0, text, 512, nullptr), 0u);
    CString expected = text;
    expected.TrimRight();
    ASSERT_FALSE(expected.IsEmpty());

    EXPECT_FALSE(tab.ListFolderImages(Path(name)));
    EXPECT_TRUE(tab.m_vecFileList.empty());
    EXPECT_EQ(theApp.m_strMessage, expected);
  }
}

}  // namespace
