// The loader's pictures taken from one open of each file against the former
// way (an engine run per strip frame, the image library's reader for the
// thumbnail) on the same generated clips: the same strip files at the same
// times in the same folder, the same picture within a small tolerance, and
// the same thumbnail.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/frame_grab.h"
#include "app/frontend.h"
#include "bench/loader_old_way.h"
#include "tests/app/app_test_env.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavutil/log.h>
}

namespace fs = std::filesystem;

namespace {

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Largest per-channel difference of two pictures of one size; -1 otherwise.
int Distance(const fs::path& a, const fs::path& b) {
  const cv::Mat x = cv::imread(a.string()), y = cv::imread(b.string());
  if (x.empty() || y.empty() || x.size() != y.size()) return -1;
  cv::Mat diff;
  cv::absdiff(x, y, diff);
  double worst = 0;
  cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
  return static_cast<int>(worst);
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class MediaLoaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { av_log_set_level(AV_LOG_QUIET); }
  void SetUp() override {
    theApp.m_bAbortRequested = 0;
    theApp.m_bWorkPaused = 0;
  }

  std::string Make(testmedia::MediaSpec spec) {
    spec.path = env.Path(spec.path);
    fs::create_directories(fs::path(spec.path).parent_path());
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << spec.path << ": " << error;
    return spec.path;
  }
  // The duration the add dialog stores for a file.
  int DurationOf(const std::string& path) {
    CBrannochFrontEnd probe;
    theApp.m_nDuration = 0;
    theApp.m_bInvalidFile = 0;
    EXPECT_TRUE(probe.ProbeFileInfo(CString::FromUtf8(path.c_str())) && theApp.m_bInvalidFile == 0) << path;
    return theApp.m_nDuration;
  }
  // The loader's own loop on one file, as the list's first entry.
  void LoadNewWay(const std::string& path, int seconds) {
    LoadRequest request;
    request.paths = {CString::FromUtf8(path.c_str())};
    request.durations = {seconds};
    MediaLoader loader;
    EXPECT_EQ(loader.LoadPendingFiles(request), 1);
  }
  fs::path Folder(const std::string& path) const {
    return fs::path(MediaLoader::StripFolderOf(CString::FromUtf8(path.c_str())).ToUtf8());
  }

  orv::test::ScratchEnv env;
};

// Long groups of pictures (strip times sharing one), short ones, reordered
// pictures, 4:4:4, and a name with spaces, quotes and non-ASCII letters.
TEST_F(MediaLoaderTest, StripAndThumbnailMatchTheEngineRuns) {
  struct Case {
    const char* name;
    const char* codec;
    const char* pixels;
    int gop;
    double seconds;
    testmedia::Options options;
  };
  const Case cases[] = {
      {"one gop.mp4", "libx264", "", 250, 10.0, {{"preset", "veryfast"}}},
      {"long gops.mp4", "libx264", "", 250, 40.0, {{"preset", "veryfast"}}},
      {"short gops.mkv", "libx264", "", 12, 9.0, {{"preset", "veryfast"}}},
      {"mpeg4.avi", "mpeg4", "", 25, 7.0, {}},
      {"full chroma.mkv", "libx264", "yuv444p", 50, 6.0, {{"preset", "ultrafast"}}},
      {"Änderung – café 'x'.mp4", "libx264", "", 60, 5.0, {{"preset", "veryfast"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testmedia::MediaSpec spec;
    spec.path = std::string("clips/") + c.name;
    spec.duration = c.seconds;
    spec.width = 320;
    spec.height = 180;
    spec.video_codec = c.codec;
    spec.pixel_format = c.pixels;
    spec.gop = c.gop;
    spec.video_options = c.options;
    const std::string clip = Make(spec);
    const int seconds = DurationOf(clip);
    const MediaLoader::StripPlan plan = MediaLoader::PlanStrip(seconds);
    ASSERT_GT(plan.frames, 1);

    const fs::path folder = Folder(clip);
    const orv::bench::OldWayFile old = orv::bench::LoadFileOldWay(CString::FromUtf8(clip.c_str()), 7, seconds);
    ASSERT_FALSE(old.thumbnail.IsEmpty());
    const fs::path oldFolder = folder.string() + ".old";
    fs::remove_all(oldFolder);
    fs::rename(folder, oldFolder);

    LoadNewWay(clip, seconds);
    const std::vector<std::string> names = Names(folder);
    EXPECT_EQ(names, Names(oldFolder));
    EXPECT_EQ(names.size(), static_cast<size_t>(plan.frames));
    int identical = 0;
    for (const std::string& n : names) {
      const cv::Mat picture = cv::imread((folder / n).string());
      EXPECT_EQ(picture.cols, 64) << n;
      EXPECT_EQ(picture.rows, 36) << n;
      const int d = Distance(folder / n, oldFolder / n);
      EXPECT_GE(d, 0) << n;
      EXPECT_LE(d, 3) << n;
      identical += Bytes(folder / n) == Bytes(oldFolder / n);
    }
    std::printf("%s: %d of %zu strip frames byte-identical\n", c.name, identical, names.size());

    const fs::path thumbnail = MediaLoader::ThumbnailPathOf(0).ToUtf8();
    const cv::Mat t = cv::imread(thumbnail.string());
    EXPECT_EQ(t.cols, 309);
    EXPECT_EQ(t.rows, 210);
    const int d = Distance(thumbnail, old.thumbnail.ToUtf8());
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 2);
    // No temporary name is left beside the pictures.
    for (const std::string& n : names) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
    EXPECT_FALSE(fs::exists(thumbnail.string() + ".part.png"));
  }
}

// An audio-only file gets no strip folder in either way; an audio file with
// a cover picture gets the cover as its thumbnail; a file that is no media
// gets neither, and the load goes on.
TEST_F(MediaLoaderTest, FilesWithoutMovingPictures) {
  testmedia::MediaSpec song;
  song.path = "song.m4a";
  song.video = false;
  song.duration = 3.0;
  const std::string plain = Make(song);
  song.path = "cover.mp3";
  song.audio_codec = "libmp3lame";
  song.cover_art = true;
  const std::string cover = Make(song);
  const std::string junk = env.Path("junk.mp4");
  std::ofstream(junk) << "not a film";

  LoadRequest request;
  for (const std::string& p : {plain, cover, junk}) request.paths.push_back(CString::FromUtf8(p.c_str()));
  request.durations = {3, 3, 0};
  MediaLoader loader;
  EXPECT_EQ(loader.LoadPendingFiles(request), 3);
  for (const std::string& p : {plain, cover, junk}) EXPECT_FALSE(fs::exists(Folder(p))) << p;
  EXPECT_FALSE(fs::exists(MediaLoader::ThumbnailPathOf(0).ToUtf8()));
  EXPECT_FALSE(fs::exists(MediaLoader::ThumbnailPathOf(2).ToUtf8()));
  const fs::path covered = MediaLoader::ThumbnailPathOf(1).ToUtf8();
  const orv::bench::OldWayFile old = orv::bench::LoadFileOldWay(CString::FromUtf8(cover.c_str()), 9, 3);
  ASSERT_FALSE(old.thumbnail.IsEmpty());
  EXPECT_LE(Distance(covered, old.thumbnail.ToUtf8()), 2);
  EXPECT_GE(Distance(covered, old.thumbnail.ToUtf8()), 0);
}

// A strip time past the last picture (a duration longer than the pictures)
// writes nothing for it, as an engine run wrote nothing; the frames before
// it are there.
TEST_F(MediaLoaderTest, TimesPastThePicturesWriteNothing) {
  testmedia::MediaSpec spec;
  spec.path = "short.mkv";
  spec.duration = 4.0;
  spec.width = 160;
  spec.height = 90;
  const std::string clip = Make(spec);
  const fs::path folder = Folder(clip);
  fs::create_directories(folder);
  orv::loader::GrabPlan plan;
  plan.seconds = {1, 2, 5, 8};
  plan.folder = CString::FromUtf8(folder.string().c_str());
  int steps = 0;
  const orv::loader::GrabOutcome done =
      orv::loader::GrabFrames(CString::FromUtf8(clip.c_str()), plan, [&](int) { return ++steps > 0; });
  EXPECT_TRUE(done.opened);
  EXPECT_FALSE(done.stopped);
  EXPECT_EQ(done.stripFrames, 2);
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"0.jpeg", "1.jpeg"}));
}

// Strip frames of different key frames decoded on lanes side by side: the
// same files as from one lane, the progress counted up to the end, and a
// stop seen by every lane.
TEST_F(MediaLoaderTest, LanesTakeTheSamePictures) {
  testmedia::MediaSpec spec;
  spec.path = "groups.mp4";
  spec.duration = 14.0;
  spec.width = 320;
  spec.height = 180;
  spec.video_codec = "libx264";
  spec.video_options = {{"preset", "veryfast"}};
  spec.gop = 50;  // a key frame every two seconds: five groups for the strip
  const CString clip = CString::FromUtf8(Make(spec).c_str());
  const std::vector<int> seconds = MediaLoader::StripSeconds(MediaLoader::PlanStrip(14));
  ASSERT_EQ(seconds, (std::vector<int>{1, 2, 5, 8, 11}));

  auto grab = [&](int lanes, const fs::path& folder, const std::function<bool(int)>& step) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    orv::loader::GrabPlan plan;
    plan.seconds = seconds;
    plan.folder = CString::FromUtf8(folder.string().c_str());
    plan.lanes = lanes;
    return orv::loader::GrabFrames(clip, plan, step);
  };
  const fs::path one = env.Path("one lane"), three = env.Path("three lanes");
  EXPECT_EQ(grab(1, one, {}).stripFrames, 5);
  std::vector<int> steps;
  const orv::loader::GrabOutcome side = grab(3, three, [&](int handled) {
    steps.push_back(handled);
    return true;
  });
  EXPECT_EQ(side.stripFrames, 5);
  EXPECT_FALSE(side.stopped);
  ASSERT_EQ(Names(three), Names(one));
  for (const std::string& n : Names(one)) EXPECT_EQ(Bytes(three / n), Bytes(one / n)) << n;
  // Once before each frame and once at the end; two lanes may ask before
  // either has handled its frame.
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
  EXPECT_EQ(steps.front(), 0);
  EXPECT_EQ(steps.back(), 5);

  for (const int lanes : {1, 3}) {
    SCOPED_TRACE(lanes);
    int calls = 0;
    const orv::loader::GrabOutcome stopped = grab(lanes, three, [&](int handled) {
      ++calls;
      return handled < 2;
    });
    EXPECT_TRUE(stopped.stopped);
    // A frame another lane has begun is still written.
    EXPECT_GE(stopped.stripFrames, 2);
    EXPECT_LE(stopped.stripFrames, 1 + lanes);
    EXPECT_EQ(Names(three).size(), static_cast<size_t>(stopped.stripFrames));
    EXPECT_EQ(calls, stopped.stripFrames + 1);  // none asks again once one was told to stop
  }
}

}  // namespace
