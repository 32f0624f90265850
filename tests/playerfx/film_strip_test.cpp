// The film strip: frame listing, sampling by zoom, composition, the JPEG
// width limit, unreadable frames and strip pixels to seconds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include <opencv2/imgcodecs.hpp>

#include "player/film_strip.h"
#include "player/snapshot.h"
#include "tools/testmedia/testmedia.h"

using namespace orv::player;

namespace {

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller lists or reads it.
void touch(const std::string& path, const std::string& bytes = "x") { std::ofstream(path) << bytes; }

TEST(FilmStrip, ListsNumberedImagesInOrder) {
  testmedia::TempDir dir;
  for (const char* name : {"0.jpeg", "2.JPEG", "10.jpeg", "notes.txt", ".3.png"}) touch(dir.path(name));
  // A directory with an image name must not count as a frame; otherwise number 1 would be found
  // and listed.
  ASSERT_EQ(::mkdir(dir.path("1.png").c_str(), 0700), 0);
  // Three image names: numbers 0..2 are looked for; 1 is missing, 10 is past the count.
  EXPECT_EQ(list_strip_frames(dir.dir()), (std::vector<std::string>{"0.jpeg", "2.JPEG"}));
  // A missing directory and an empty path both give an empty list, not an error.
  EXPECT_TRUE(list_strip_frames(dir.path("missing")).empty());
  EXPECT_TRUE(list_strip_frames("").empty());
}

TEST(FilmStrip, SamplingByZoom) {
  // The step is the number of frames passed over, so samples lie step + 1 apart. With 100 frames
  // at zoom 90 the step is 100 / 16 = 6: 0, 7, ... 98 makes 15 samples, and the added frame 99
  // makes 16.
  struct Case { int n, zoom; size_t count; int first, second, last; } cases[] = {
      {100, 90, 16, 0, 7, 99},  // step 6: 0, 7, ... 98, then the last
      {32, 90, 11, 0, 3, 30},   // step 2: 30 + 2 reaches n, frame 31 is not used
      {100, 60, 20, 0, 5, 95},  // step 4: 95 + 4 stays below n, so 99 is not reached
      {100, 30, 25, 0, 4, 96},  // step 3
      {10, 25, 10, 0, 1, 9},    // every frame
      {10, 50, 10, 0, 1, 9},
      {10, 90, 10, 0, 1, 9},    // 10 / 16 = 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " frames, zoom " << c.zoom);
    const std::vector<int> s = strip_sample(c.n, c.zoom);
    // A wrong size must end the test here, because the lines below index the first two samples.
    ASSERT_EQ(s.size(), c.count);
    EXPECT_EQ(s[0], c.first);
    EXPECT_EQ(s[1], c.second);
    EXPECT_EQ(s.back(), c.last);
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
  }
  EXPECT_TRUE(strip_sample(0, 90).empty()) << "no frames, nothing to divide";
  EXPECT_EQ(strip_sample(1, 90), std::vector<int>{0});
  // The exact values 25, 50 and 75 belong to none of the bands they separate and give level 0.
  const std::pair<int, int> levels[] = {{0, 1}, {24, 1}, {25, 0}, {26, 2}, {49, 2}, {50, 0},
                                        {51, 3}, {74, 3}, {75, 0}, {76, 4}, {100, 4}};
  for (auto [zoom, level] : levels) EXPECT_EQ(strip_zoom_level(zoom), level) << zoom;
}

TEST(FilmStrip, StripPixelsToSeconds) {
  // 879 is the strip's last pixel and stands for the full length. Seconds are rounded down, so 439
  // * 100 / 879 = 49.9 gives 49, and positions off either end are clamped.
  const std::pair<int, int> cases[] = {{0, 0}, {879, 100}, {440, 50}, {439, 49}, {-5, 0}, {2000, 100}};
  for (auto [x, s] : cases) EXPECT_EQ(strip_x_to_seconds(x, 100), s) << x;
  EXPECT_EQ(strip_x_to_seconds(879, 0), 0);
}

TEST(FilmStrip, ComposesOneRowSkippingEmptyFrames) {
  EXPECT_TRUE(ComposeFrameStrip({}, 50, 1).empty());
  EXPECT_TRUE(ComposeFrameStrip({cv::Mat()}, 50, 1).empty()) << "an unreadable frame alone";
  const cv::Mat red(36, 64, CV_8UC3, cv::Scalar(0, 0, 255));
  const cv::Mat grey(36, 64, CV_8UC1, cv::Scalar(200));
  // At 50 high a 64 x 36 frame is 64 * 50 / 36 = 88.9 wide, rounded up to 89. The grey frame is
  // converted to three channels so that it can share the row.
  const cv::Mat strip = ComposeFrameStrip({red, cv::Mat(), grey}, 50, 1);
  ASSERT_EQ(strip.rows, 50);
  ASSERT_EQ(strip.cols, 2 * 89) << "each 64x36 frame 89 wide, the empty one skipped";
  EXPECT_EQ(strip.type(), CV_8UC3);
  EXPECT_EQ(strip.at<cv::Vec3b>(25, 40), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(strip.at<cv::Vec3b>(25, 89 + 40), cv::Vec3b(200, 200, 200));
  // The height is shared between the rows: 25 each makes a frame 44.4 wide, rounded up to 45.
  // Three frames in two rows need two columns, which leaves one cell without a frame.
  const cv::Mat two_rows = ComposeFrameStrip({red, red, red}, 50, 2);
  EXPECT_EQ(two_rows.rows, 50);
  EXPECT_EQ(two_rows.cols, 2 * 45) << "two per row, 25 high";
}

TEST(FilmStrip, BuildSkipsUnreadableFramesAndStaysWithinTheJpegWidth) {
  testmedia::TempDir dir;
  const cv::Mat frame(36, 64, CV_8UC3, cv::Scalar(10, 120, 30));
  std::vector<std::string> names;
  // Frame 1 has a picture's name but plain text inside, so it fails only when it is decoded, not
  // when it is named.
  for (int i = 0; i < 800; ++i) {
    names.push_back(std::to_string(i) + ".jpeg");
    if (i == 1)
      touch(dir.path(names.back()), "not a picture");
    else
      ASSERT_TRUE(cv::imwrite(dir.path(names.back()), frame));
  }
  const cv::Mat few = build_film_strip(dir.dir(), {names[0], names[1], names[2]}, 0);
  EXPECT_EQ(few.cols, 2 * 89) << "the unreadable frame is skipped";
  // 799 readable frames at 89 px would be 71,111 px: sampled down.
  const cv::Mat wide = build_film_strip(dir.dir(), names, 0);
  ASSERT_FALSE(wide.empty());
  EXPECT_LE(wide.cols, kStripMaxWidth);
  // The strip must also end less than one frame short of the limit, so sampling may not drop more
  // frames than the width requires.
  EXPECT_GT(wide.cols, kStripMaxWidth - 89);
  // JPEG stores the width in 16 bits, at most 65,535, so the strip of all 799 frames could not
  // have been written.
  EXPECT_TRUE(write_snapshot(dir.dir(), "trim.jpeg", wide)) << "the JPEG writer takes it";
  EXPECT_TRUE(build_film_strip(dir.dir(), {}, 0).empty());
}

}  // namespace
