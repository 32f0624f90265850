// The loader's pictures taken from one open of each file against the former
// way (an engine run per strip frame, the image library's reader for the
// thumbnail) on the same generated clips: the same strip files at the same
// times in the same folder, the same picture within a small tolerance, and
// the same thumbnail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/frame_grab.h"
#include "app/frontend.h"
#include "app/jobs_common.h"
#include "app/probe.h"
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

// Per-channel mean difference (0..255) of a strip picture and the clip's
// own picture at `seconds`, decoded frame-exactly by the test's own decoder
// and scaled the same size; empty when either cannot be read.
std::vector<double> ChannelDistanceToPicture(const fs::path& strip, const std::string& clip, double seconds) {
  const cv::Mat picture = cv::imread(strip.string());
  testmedia::DecodedFrame frame;
  std::string error;
  if (picture.empty() || !testmedia::decode_video_frame(clip, seconds, &frame, &error)) return {};
  cv::Mat rgb(frame.image.height, frame.image.width, CV_8UC3, frame.image.pixels.data()), bgr, small, diff;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  cv::resize(bgr, small, picture.size(), 0, 0, cv::INTER_AREA);
  cv::absdiff(small, picture, diff);
  const cv::Scalar m = cv::mean(diff);
  return {m[0], m[1], m[2]};
}

// The same over all three channels; -1 when either cannot be read.
double DistanceToPicture(const fs::path& strip, const std::string& clip, double seconds) {
  const std::vector<double> d = ChannelDistanceToPicture(strip, clip, seconds);
  return d.size() == 3 ? (d[0] + d[1] + d[2]) / 3 : -1;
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
      // The first strip time in another group than the first picture, with
      // pictures shown in another order than decoded.
      {"b pictures short gops.mp4", "libx264", "", 15, 6.0, {{"preset", "veryfast"}, {"x264-params", "bframes=3:b-adapt=0"}}},
      {"hevc short gops.mp4", "libx265", "", 15, 6.0, {{"preset", "ultrafast"}, {"x265-params", "log-level=error:bframes=3"}}},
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
    // Which picture each frame shows, from a grab of the same plan.
    const fs::path again = folder.string() + ".again";
    fs::create_directories(again);
    orv::loader::GrabPlan grab;
    grab.seconds = MediaLoader::StripSeconds(plan);
    grab.folder = CString::FromUtf8(again.string().c_str());
    const orv::loader::GrabOutcome shown = orv::loader::GrabFrames(CString::FromUtf8(clip.c_str()), grab);
    ASSERT_EQ(shown.shown.size(), names.size());
    int identical = 0;
    for (size_t j = 0; j < names.size(); ++j) {
      const std::string n = std::to_string(j) + ".jpeg";
      SCOPED_TRACE(n);
      const cv::Mat picture = cv::imread((folder / n).string());
      EXPECT_EQ(picture.cols, 64);
      EXPECT_EQ(picture.rows, 36);
      EXPECT_EQ(Bytes(folder / n), Bytes(again / n));
      // Every picture is its own time's, as the engine's accurate seek gives.
      const int64_t wanted = static_cast<int64_t>(grab.seconds[j]) * 1000000;
      EXPECT_LT(std::llabs(shown.shown[j] - wanted), 20000);
      const int d = Distance(folder / n, oldFolder / n);
      EXPECT_GE(d, 0);
      EXPECT_LE(d, 3);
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

// Every strip picture is the picture at its own time, decoded from the key
// frame before it, each key frame's group once for all the times in it, and
// nothing past the last time's picture: key frames every two seconds (some
// times on a key frame, the others a chain from one), one key frame in ten
// seconds, key frames every 3.2 s, and a clip whose next scene begins at
// 8.16 s with its key frame at 8.2 s, where the 8 s picture must still show
// the first scene; and with B pictures, a cut and its key frame one picture
// after 8 s: decoded before the 8 s picture, shown after it.
TEST_F(MediaLoaderTest, StripPicturesAreTheirOwnTimesEvenJustBeforeASceneCut) {
  struct Case {
    const char* name;
    int gop;
    double seconds;
    std::vector<double> keyFrames;  // forced, besides every gop-th picture
    double sceneCut;
    bool reordered = false;  // B pictures
  };
  for (const Case& c : {Case{"keys every 2 s.mp4", 50, 20.0, {}, -1}, Case{"one key in 10 s.mp4", 250, 10.0, {}, -1},
                        Case{"keys every 3.2 s.mp4", 80, 14.0, {}, -1},
                        Case{"cut at 8.16 s, key 8.2 s.mp4", 250, 10.0, {8.2}, 8.16},
                        Case{"B pictures, cut and key at 8.04 s.mp4", 250, 10.0, {8.04}, 8.04, true}}) {
    SCOPED_TRACE(c.name);
    testmedia::MediaSpec spec;
    spec.path = c.name;
    spec.duration = c.seconds;
    spec.width = 320;
    spec.height = 180;
    spec.video_codec = "libx264";
    spec.video_options = {{"preset", "veryfast"}, {"bf", c.reordered ? "2" : "0"}, {"sc_threshold", "0"}};
    if (c.reordered) spec.video_options["x264-params"] = "b-adapt=0";
    spec.gop = c.gop;
    spec.key_frames = c.keyFrames;
    spec.scene_cut = c.sceneCut;
    const std::string clip = Make(spec);
    const MediaLoader::StripPlan plan = MediaLoader::PlanStrip(static_cast<int>(c.seconds));
    const fs::path folder = Folder(clip);
    fs::create_directories(folder);
    orv::loader::GrabPlan grab;
    grab.seconds = MediaLoader::StripSeconds(plan);
    grab.folder = CString::FromUtf8(folder.string().c_str());
    grab.lanes = 2;
    const orv::loader::GrabOutcome done = orv::loader::GrabFrames(CString::FromUtf8(clip.c_str()), grab);
    ASSERT_EQ(done.stripFrames, plan.frames);
    // The pictures a frame-exact strip needs (25 fps, no B pictures): from
    // the key frame before each time to its picture, once per key frame.
    std::vector<int> keys;
    for (int k = 0; k < static_cast<int>(c.seconds * 25); k += c.gop) keys.push_back(k);
    for (double t : c.keyFrames) keys.push_back(static_cast<int>(std::lround(t * 25)));
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<int, int>> reach;  // key, last picture wanted from it
    for (int second : grab.seconds) {
      const int at = second * 25;
      const int key = *std::prev(std::upper_bound(keys.begin(), keys.end(), at));
      auto r = std::find_if(reach.begin(), reach.end(), [&](const auto& k) { return k.first == key; });
      if (r == reach.end()) reach.emplace_back(key, at);
      else r->second = std::max(r->second, at);
    }
    int needed = 0;
    for (const auto& [key, last] : reach) needed += last - key + 1;
    // B pictures nothing refers to are passed over, so fewer are decoded.
    if (!c.reordered) {
      EXPECT_GE(done.decoded, needed);
    }
    EXPECT_LE(done.decoded, needed + 1);  // the first picture may come twice
    for (size_t j = 0; j < grab.seconds.size(); ++j)
      EXPECT_NEAR(static_cast<double>(done.shown[j]) / 1e6, grab.seconds[j], 0.001) << j;
    // The grab's pictures, then the loader's own pool's, each against the
    // test's own decode at its time.
    const fs::path grabbed = folder.string() + ".grab";
    fs::remove_all(grabbed);
    fs::rename(folder, grabbed);
    LoadNewWay(clip, static_cast<int>(c.seconds));
    ASSERT_EQ(Names(folder), Names(grabbed));
    for (const fs::path& strip : {grabbed, folder}) {
      SCOPED_TRACE(strip.filename().string());
      for (size_t j = 0; j < grab.seconds.size(); ++j) {
        SCOPED_TRACE(j);
        const double wanted = grab.seconds[j];
        const fs::path picture = strip / (std::to_string(j) + ".jpeg");
        const double own = DistanceToPicture(picture, clip, wanted);
        EXPECT_GE(own, 0);
        EXPECT_LE(own, 6);
        // The comparison tells pictures apart: half a second on, the square
        // has moved away.
        EXPECT_GT(DistanceToPicture(picture, clip, wanted + 0.5), own + 1);
      }
      if (c.sceneCut > 0) {
        // The 8 s picture against the key frame that opens the next scene.
        const fs::path eight = strip / "3.jpeg";
        ASSERT_EQ(grab.seconds[3], 8);
        EXPECT_GT(DistanceToPicture(eight, clip, c.keyFrames[0]), DistanceToPicture(eight, clip, 8.0) + 40);
      }
    }
    for (const std::string& n : Names(grabbed)) EXPECT_EQ(Bytes(folder / n), Bytes(grabbed / n)) << n;
  }
}

// Grainy clips at a constant bit rate, as a camera or a phone records them,
// in MP4 (whose index gives decoding times) and MKV: the strip decodes only
// what its pictures need (at most a group of pictures each), never more than
// the clip's pictures once, and every strip picture, added as the loader
// adds it, is the clip's own picture at its time.
TEST_F(MediaLoaderTest, StripOfGrainyFootageIsFrameExactAtLittleCost) {
  struct Case {
    const char* name;
    const char* codec;
    int gop;
    bool forcedB;
    int maxDecoded = 210;  // the clip's pictures
  };
  for (const Case& c : {Case{"x264 keys ≤ 30.mp4", "libx264", 30, false},
                        Case{"x264 keys ≤ 250.mp4", "libx264", 250, false},
                        Case{"x264 B forced, keys ≤ 60.mp4", "libx264", 60, true},
                        Case{"x264 B forced, keys ≤ 60.mkv", "libx264", 60, true},
                        // The chain to 5 s is 151 pictures, half of them B
                        // that nothing refers to.
                        Case{"x264 B forced, keys ≤ 250.mp4", "libx264", 250, true, 110},
                        Case{"x265 keys ≤ 250.mp4", "libx265", 250, false}}) {
    SCOPED_TRACE(c.name);
    testmedia::MediaSpec spec;
    spec.path = c.name;
    spec.duration = 7.0;
    spec.width = 320;
    spec.height = 180;
    spec.frame_rate = AVRational{30, 1};
    spec.video_codec = c.codec;
    spec.video_bit_rate = 400000;
    spec.gop = c.gop;
    if (std::string(c.codec) == "libx265")
      spec.video_options = {{"preset", "medium"}, {"x265-params", "log-level=error:vbv-maxrate=400:vbv-bufsize=400"}};
    else
      spec.video_options = {{"preset", "veryfast"}, {"maxrate", "400000"}, {"bufsize", "400000"}, {"x264-params", "nal-hrd=cbr"}};
    // The scene-cut test takes every grainy picture for a cut, never B.
    if (c.forcedB) spec.video_options["x264-params"] = "nal-hrd=cbr:bframes=3:b-adapt=0:scenecut=0";
    spec.grain = 15;
    const std::string clip = Make(spec);
    const int seconds = DurationOf(clip);
    const MediaLoader::StripPlan plan = MediaLoader::PlanStrip(seconds);
    const fs::path folder = Folder(clip);
    const fs::path own = folder.string() + ".grab";
    fs::create_directories(own);
    orv::loader::GrabPlan grab;
    grab.seconds = MediaLoader::StripSeconds(plan);
    grab.folder = CString::FromUtf8(own.string().c_str());
    grab.lanes = 2;
    const orv::loader::GrabOutcome done = orv::loader::GrabFrames(CString::FromUtf8(clip.c_str()), grab);
    LoadNewWay(clip, seconds);
    ASSERT_EQ(done.stripFrames, plan.frames);
    ASSERT_EQ(Names(folder), Names(own));
    EXPECT_LE(done.decoded, std::min(c.maxDecoded, plan.frames * c.gop + 1));
    double worst = 0;
    for (int j = 0; j < plan.frames; ++j) {
      SCOPED_TRACE(j);
      const double wanted = grab.seconds[static_cast<size_t>(j)], at = static_cast<double>(done.shown[j]) / 1e6;
      EXPECT_NEAR(at, wanted, 0.001);
      const std::string name = std::to_string(j) + ".jpeg";
      EXPECT_EQ(Bytes(folder / name), Bytes(own / name));
      const std::vector<double> d = ChannelDistanceToPicture(folder / name, clip, wanted);
      ASSERT_EQ(d.size(), 3u);
      // Scaling to 64 x 36 and the JPEG alone differ by about 3 on grain.
      for (double channel : d) EXPECT_LE(channel, 4.0) << wanted;
      for (double channel : d) worst = std::max(worst, channel);
      // A picture a few frames off is told apart.
      const std::vector<double> off = ChannelDistanceToPicture(folder / name, clip, wanted + 0.1);
      ASSERT_EQ(off.size(), 3u);
      EXPECT_GT(off[0] + off[1] + off[2], d[0] + d[1] + d[2]) << wanted;
    }
    std::printf("%s: %d pictures decoded, worst channel %.2f levels from the clip's own picture\n", c.name,
                done.decoded, worst);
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

// What the add loop tells the progress window and the list, as they read it.
struct LoadSeen {
  struct Bar {
    CString counter;  // the file's "(i/n)" shown when the bar moved
    int pos, range;
  };
  CString counter;
  std::vector<Bar> bars;
  std::vector<int> rows;
  std::vector<LoadedRow> loaded;
  bool finished = false;
};
LoadSeen* g_seen = nullptr;

LRESULT CALLBACK SeenProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP + 0x220) {  // a progress line, handed over
    std::unique_ptr<CString> text(reinterpret_cast<CString*>(lp));
    if (wp == 1252) g_seen->counter = *text;
    return 0;
  }
  if (msg == WM_APP + 0x222) {
    g_seen->bars.push_back({g_seen->counter, static_cast<int>(wp), static_cast<int>(lp)});
    return 0;
  }
  if (msg == WM_ADD_LIST_ROW) {
    std::unique_ptr<LoadedRow> row(reinterpret_cast<LoadedRow*>(lp));
    g_seen->rows.push_back(static_cast<int>(wp));
    g_seen->loaded.push_back(*row);
    return 0;
  }
  if (msg == WM_APP + 1) {
    g_seen->finished = true;
    return 0;
  }
  return DefWindowProc(hwnd, msg, wp, lp);
}

// A load as the main window runs it: posted rows and bars seen by a window
// whose messages are pumped until the load has ended.
int LoadThroughWindow(LoadRequest request, LoadSeen& seen) {
  static const bool registered = [] {
    WNDCLASS wc{0, SeenProc, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, L"LoadSeen"};
    return RegisterClass(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  g_seen = &seen;
  HWND window = CreateWindowEx(0, L"LoadSeen", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(window, nullptr);
  if (!window) return -1;
  request.notify = request.progress = window;
  MediaLoader loader;
  int handled = -1;
  std::thread load([&] {
    handled = loader.LoadPendingFiles(request);
    PostMessage(window, WM_APP + 1, 0, 0);
  });
  while (!seen.finished) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    if (!seen.finished) MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  load.join();
  DestroyWindow(window);
  g_seen = nullptr;
  return handled;
}

// The loop runs each video file's strip through the loader's entry points:
// the bar follows the file it names up to its last strip picture, on the
// file's own span; a song moves no bar; every file gets its row in order.
TEST_F(MediaLoaderTest, BarFollowsEachFilesStripInTheAddLoop) {
  testmedia::MediaSpec spec;
  spec.width = 160;
  spec.height = 90;
  spec.path = "ten.mp4";
  spec.duration = 10.0;
  const std::string ten = Make(spec);
  spec.path = "song.m4a";
  spec.video = false;
  const std::string song = Make(spec);
  spec.path = "twenty.mkv";
  spec.video = true;
  spec.duration = 20.0;
  const std::string twenty = Make(spec);

  LoadSeen seen;
  LoadRequest request;
  for (const std::string& p : {ten, song, twenty}) request.paths.push_back(CString::FromUtf8(p.c_str()));
  request.durations = {10, 10, 20};
  const int handled = LoadThroughWindow(request, seen);

  EXPECT_EQ(handled, 3);
  EXPECT_EQ(seen.rows, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(theApp.m_strWorkingFile, request.paths[2]);
  EXPECT_EQ(theApp.m_bFrameExtractAborted.load(), 0);
  struct Case {
    const wchar_t* counter;
    int duration;
  };
  for (const Case c : {Case{L"(1/3)", 10}, Case{L"(3/3)", 20}}) {
    SCOPED_TRACE(c.duration);
    const MediaLoader::StripPlan plan = MediaLoader::PlanStrip(c.duration);
    std::vector<LoadSeen::Bar> own;
    for (const LoadSeen::Bar& b : seen.bars)
      if (b.counter == c.counter) own.push_back(b);
    ASSERT_FALSE(own.empty());
    for (const LoadSeen::Bar& b : own) {
      EXPECT_EQ(b.range, plan.range);
      EXPECT_GE(b.pos, 0);
      EXPECT_LE(b.pos, plan.frames);
    }
    EXPECT_EQ(own.back().pos, plan.frames);
  }
  for (const LoadSeen::Bar& b : seen.bars) EXPECT_NE(b.counter, CString(L"(2/3)"));
}

// The add dialog's check keeps each valid file's opening for the load that
// follows. A file replaced by another clip in between (the user's editor
// saved over it) is read anew: its row, thumbnail and strip are the new
// clip's; a file left alone is loaded from the kept opening with the row
// picture a fresh reading gives, byte for byte.
TEST_F(MediaLoaderTest, TheLoadTakesTheChecksOpeningsUnlessTheFileWasReplaced) {
  testmedia::MediaSpec spec;
  spec.video_codec = "libx264";
  spec.duration = 4.0;
  spec.width = 320;
  spec.height = 180;
  spec.path = "kept ñ.mp4";
  const std::string kept = Make(spec);
  spec.path = "replaced.mp4";
  const std::string replaced = Make(spec);
  spec.path = "portrait.mp4";
  spec.width = 180;
  spec.height = 320;
  const std::string portrait = Make(spec);

  const CString keptName = CString::FromUtf8(kept.c_str()), replacedName = CString::FromUtf8(replaced.c_str());
  ASSERT_TRUE(orv::probe::CheckFile(keptName, true).valid);
  ASSERT_TRUE(orv::probe::CheckFile(replacedName, true).valid);
  fs::rename(portrait, replaced);

  LoadSeen seen;
  LoadRequest request;
  request.paths = {keptName, replacedName};
  request.durations = {4, 4};
  ASSERT_EQ(LoadThroughWindow(request, seen), 2);
  ASSERT_EQ(seen.loaded.size(), 2u);
  EXPECT_EQ(seen.loaded[0].resolution.ToUtf8(), "Resolution : 320 x 180");
  EXPECT_EQ(seen.loaded[1].resolution.ToUtf8(), "Resolution : 180 x 320");

  const fs::path fresh = env.Path("fresh");
  fs::create_directories(fresh);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const LoadedRow& row = seen.loaded[i];
    ASSERT_FALSE(row.frame.IsEmpty());
    const CString capture = CString::FromUtf8((fresh / (std::to_string(i) + ".png")).string().c_str());
    ASSERT_TRUE(orv::loader::CaptureThumbnail(row.path, capture));
    EXPECT_LE(Distance(row.frame.ToUtf8(), capture.ToUtf8()), 2);
    EXPECT_GE(Distance(row.frame.ToUtf8(), capture.ToUtf8()), 0);
    const CString marked = CString::FromUtf8((fresh / (std::to_string(i) + ".bmp")).string().c_str());
    ASSERT_TRUE(orv::loader::WritePlayMarked(row.frame, orv::jobs::JoinPath(orv::jobs::InstallFolder(), L"play.png"),
                                             marked));
    EXPECT_EQ(Bytes(row.thumbnail.ToUtf8()), Bytes(marked.ToUtf8()));
  }
  // The portrait clip's thumbnail keeps its shape between bars.
  const cv::Mat thumb = cv::imread(seen.loaded[1].frame.ToUtf8());
  ASSERT_FALSE(thumb.empty());
  EXPECT_LT(cv::mean(thumb(cv::Rect(0, 0, 20, thumb.rows)))[1], 2.0);
  // The new clip's strip: a picture for every strip time.
  EXPECT_EQ(Names(Folder(replaced)).size(), static_cast<std::size_t>(MediaLoader::PlanStrip(4).frames));
}

}  // namespace
