// Pictures into the GIF maker's intermediate videos: frames per pick, the
// GIF's length, broken pictures and the private working folder; and how far
// a video can give a clip.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <filesystem>
#include <fstream>

#include "gif/gif_clip.h"
#include "gif/gif_images.h"
#include "tests/app/app_test_env.h"
#include "tools/testmedia/testmedia.h"

namespace {

using orv::test::ScratchEnv;

// Turns small one-colour pictures into intermediate videos and checks them by decoding, then
// checks how much of a video can be used for a clip. MakePictures writes the PNGs,
// WriteImagesVideo joins them into a file in the folder from GifImagesFolder, and FramesOf counts
// what can be read back. Spoilt input is made on the spot: text under a .jpg name, JPEGs cut at
// several points, a missing path and a video shortened by bytes.
std::vector<std::string> MakePictures(const ScratchEnv& env, int n) {
  std::filesystem::create_directories(env.Path("pictures"));
  std::vector<std::string> paths;
  for (int i = 0; i < n; ++i) {
    cv::Mat m(48, 64, CV_8UC3, cv::Scalar((i * 37) % 256, (i * 91) % 256, (i * 53) % 256));
    paths.push_back(env.Path("pictures/p" + std::to_string(i) + ".png"));
    cv::imwrite(paths.back(), m);
  }
  return paths;
}

// Counts by decoding to the end, without relying on a frame count in the header. A file that does
// not open gives 0, since the first read then fails.
int FramesOf(const std::string& video) {
  cv::VideoCapture in(video, cv::CAP_FFMPEG);
  int n = 0;
  cv::Mat f;
  while (in.read(f)) ++n;
  return n;
}

TEST(GifImages, PicturesTimesFrameRateGiveFramesAndLength) {
  ScratchEnv env;
  // length is pictures / fps rounded up: 7 / 5 gives 2 s and 10 / 3 gives 4 s. The video can hold
  // more frames than there are pictures, 9 for 7 at 5 fps, and an fps of 0 works as one picture a
  // second.
  struct Case {
    int pictures, fps, frames, length;
    const char* time;
  } cases[] = {{7, 5, 9, 2, "00:00:02"}, {10, 3, 11, 4, "00:00:04"}, {3, 1, 3, 3, "00:00:03"},
               {61, 1, 61, 61, "00:01:01"}, {7, 0, 7, 7, "00:00:07"}};
  const auto all = MakePictures(env, 61);
  const std::string folder = orv::gif::GifImagesFolder();
  ASSERT_FALSE(folder.empty());
  for (const auto& c : cases) {
    const std::vector<std::string> some(all.begin(), all.begin() + c.pictures);
    // Each case writes over the same gif.avi, so a count of 3 after one of 11 also shows that the
    // old frames are gone.
    const auto r = orv::gif::WriteImagesVideo(some, folder + "/gif.avi", c.fps, 320, 180);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.frames, c.frames) << c.pictures << "@" << c.fps;
    EXPECT_EQ(FramesOf(folder + "/gif.avi"), c.frames) << c.pictures << "@" << c.fps;
    EXPECT_EQ(orv::gif::GifImagesLength(c.pictures, c.fps), c.length);
    EXPECT_EQ(orv::gif::FormatGifTime(orv::gif::GifImagesLength(c.pictures, c.fps)), c.time);
  }
  EXPECT_EQ(orv::gif::GifImagesLength(0, 3), 0);
}

TEST(GifImages, BrokenPicturesAreNamedAndRefusedAndTheUsersFolderIsUntouched) {
  ScratchEnv env;
  auto pictures = MakePictures(env, 3);
  const std::string broken = env.Path("pictures/broken.jpg");
  ScratchEnv::WriteText(broken, "not a picture");
  // Has the same name as the video written to the private folder further down, so a writer that
  // used the pictures' own folder would overwrite it and fail the check on its text.
  const std::string usersVideo = env.Path("pictures/aa.avi");
  ScratchEnv::WriteText(usersVideo, "the user's own file");
  EXPECT_FALSE(orv::gif::IsReadablePicture(broken));
  EXPECT_TRUE(orv::gif::IsReadablePicture(pictures[0]));
  EXPECT_EQ(orv::gif::InvalidImageMessage(broken), broken + ": invalid image. Can't create GIF.");
  // A JPEG is a picture only whole: cut anywhere it is refused; bytes after
  // its end marker (as cameras write) do not matter.
  std::vector<unsigned char> jpeg;
  cv::Mat noise(48, 64, CV_8UC3);
  cv::randu(noise, 0, 255);
  ASSERT_TRUE(cv::imencode(".jpg", noise, jpeg, {cv::IMWRITE_JPEG_PROGRESSIVE, 1}));
  const std::string whole(jpeg.begin(), jpeg.end());
  EXPECT_TRUE(orv::gif::JpegIsWhole(whole));
  EXPECT_TRUE(orv::gif::JpegIsWhole(whole + "trailing"));
  // The last cut removes a single byte, half of the two-byte end marker, so even a nearly complete
  // file has to be refused.
  for (std::size_t cut : {std::size_t{3}, std::size_t{200}, whole.size() / 2, whole.size() - 1}) {
    EXPECT_FALSE(orv::gif::JpegIsWhole(whole.substr(0, cut))) << cut;
    const std::string path = env.Path("pictures/cut" + std::to_string(cut) + ".jpg");
    ScratchEnv::WriteText(path, whole.substr(0, cut));
    EXPECT_FALSE(orv::gif::IsReadablePicture(path)) << cut;
  }
  ScratchEnv::WriteText(env.Path("pictures/whole.jpg"), whole);
  EXPECT_TRUE(orv::gif::IsReadablePicture(env.Path("pictures/whole.jpg")));

  const std::string folder = orv::gif::GifImagesFolder();
  // Mode 0700: the owner has full rights, group and others have none.
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  const auto r = orv::gif::WriteImagesVideo(pictures, folder + "/aa.avi", 1, 320, 180);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.frames, 3);
  // A picture spoilt or gone since it was chosen is named and nothing is
  // written without it.
  const std::string gone = env.Path("pictures/gone.jpg");
  for (const std::string& bad : {broken, gone}) {
    std::vector<std::string> with = pictures;
    // The bad picture goes second, after a good one, and frames still has to be 0: a failure part
    // of the way through must not count as a partial result.
    with.insert(with.begin() + 1, bad);
    const auto failed = orv::gif::WriteImagesVideo(with, folder + "/gif.avi", 2, 320, 180);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.frames, 0);
    EXPECT_EQ(failed.error, bad + (bad == gone ? " was not found. It may have been moved or deleted."
                                              : " can no longer be read as a picture. Can't create GIF."));
  }
  std::ifstream in(usersVideo);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "the user's own file");

  // A writer that cannot open its file says so.
  const auto bad = orv::gif::WriteImagesVideo(pictures, env.Path("missing/folder/gif.avi"), 1, 320, 180);
  EXPECT_FALSE(bad.ok);
  EXPECT_FALSE(bad.error.empty());
}

}  // namespace

namespace {

// What a video can give a clip: a whole one to its last frame (the clip that
// ends at the end is taken), one cut off at 40 % only up to where its
// pictures end, whatever its header says.
TEST(GifClip, AClipReachesOnlyAsFarAsTheSourcesPicturesGo) {
  orv::test::ScratchEnv env;
  std::string error;
  testmedia::MediaSpec whole;
  whole.path = env.Path("whole.mp4");
  whole.duration = 10.0;
  ASSERT_TRUE(testmedia::make_media(whole, &error)) << error;
  testmedia::MediaSpec cut;
  cut.path = env.Path("cut.mkv");
  cut.duration = 12.0;
  ASSERT_TRUE(testmedia::make_media(cut, &error)) << error;
  // Two fifths of the bytes of a 12 s clip hold pictures up to about 4.8 s, while the header still
  // says 12 s. The file opens all the same, so opening it proves nothing about its length.
  std::filesystem::resize_file(cut.path, std::filesystem::file_size(cut.path) * 2 / 5);
  // A clip is reached when start + length stays within the pictures: in the whole video 6 + 4 = 10
  // just fits and 9 + 2 = 11 does not. In the cut one 3 + 3 = 6 fails although the clip starts
  // where there are still pictures.
  struct Case {
    const std::string* path;
    double start, length;
    bool reaches;
  } cases[] = {
      {&whole.path, 0, 10, true}, {&whole.path, 6, 4, true}, {&whole.path, 9, 2, false},
      {&cut.path, 1, 2, true},    {&cut.path, 8, 3, false},  {&cut.path, 3, 3, false},
  };
  for (const Case& c : cases) {
    const orv::gif::ClipReach r = orv::gif::CheckClipReach(*c.path, c.start, c.length);
    EXPECT_TRUE(r.opened) << *c.path;
    EXPECT_EQ(r.reaches, c.reaches) << *c.path << " " << c.start << "+" << c.length << " read to " << r.readEnd;
  }
  const orv::gif::ClipReach beyond = orv::gif::CheckClipReach(cut.path, 8, 3);
  // The half second either way allows for bytes that are not spread evenly over time.
  EXPECT_NEAR(beyond.readEnd, 4.8, 0.5);
  EXPECT_NEAR(beyond.headerSeconds, 12.0, 0.1);
  EXPECT_FALSE(orv::gif::CheckClipReach(env.Path("none.mp4"), 0, 1).opened);
  EXPECT_TRUE(orv::gif::CutShortText(CString::FromUtf8(whole.path.c_str())).IsEmpty());
  const CString told = orv::gif::CutShortText(CString::FromUtf8(cut.path.c_str()));
  const std::string head = "cut.mkv is damaged or cut short: its pictures end at 0:04.";
  // head is plain ASCII, so its size in bytes is also the number of characters to compare.
  EXPECT_EQ(told.Left(static_cast<int>(head.size())).ToUtf8(), head);
  EXPECT_NE(told.Find(L" of 0:12."), -1) << told.ToUtf8();
}

}  // namespace
