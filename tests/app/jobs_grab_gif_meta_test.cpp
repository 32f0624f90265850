// Frame grab, GIF and metadata jobs: their lists and their outputs.
#include "app/jobs_grab_gif_meta.h"

#include <filesystem>
#include <fstream>

#include "app/jobs_common.h"
#include "tests/app/jobs_test_support.h"
#include "tests/support/log_capture.h"

using namespace jobs_test;

namespace {

class GrabGifMeta : public JobsTest {};

TEST_F(GrabGifMeta, FrameGrabListNamesTheFrameInItsFolder) {
  CBrannochApp& app = theApp;
  FileOutputSet job;
  job.m_strSourcePath = L"/v/clip.mp4";
  job.m_strOutputPath = L"/elsewhere/clip_1.mp4";
  app.m_strGifFps = L"/frames/clip.mp4";
  app.m_nGrabTime = 0;
  app.m_nGrabIndex = 0;
  EXPECT_EQ(Narrow(dlg_.BuildFrameGrabArgv(job)),
            (std::vector<std::string>{"1.exe", "-ss", "0", "-i", "/v/clip.mp4", "-vframes", "1", "-vf",
                                      "scale=64:36:flags=lanczos", "-an", "-preset", "ultrafast", "-update", "1",
                                      "-y",
                                      "/frames/clip.mp4/0.jpeg"}));
  // No frame folder: nothing to run rather than a frame in the root folder.
  app.m_strGifFps.Empty();
  EXPECT_TRUE(dlg_.BuildFrameGrabArgv(job).empty());
}

TEST_F(GrabGifMeta, FrameGrabIs64x36AtTheAskedSecond) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("grab.mp4", 3);
  // The film strip's folder is named after the user's file: '%' in it is
  // no frame pattern.
  for (const char* name : {"frames", "100% %d %s.mp4", "clip %d.mp4", "%%.mp4"}) {
  SCOPED_TRACE(name);
  const std::string folder = Media(name);
  std::filesystem::create_directories(folder);
  app.m_bFrameGrabJob = 1;
  app.m_strGifFps = W(folder);
  for (int second : {0, 2}) {
    app.m_nGrabTime = second;
    app.m_nGrabIndex = second + 10;
    const std::vector<EngineArgList> queue = BuildFor(source);
    ASSERT_EQ(queue.size(), 1u);
    LogCapture log(AV_LOG_WARNING);
    ASSERT_EQ(Run(queue[0]), 0) << log.text();
    const std::string jpeg = folder + "/" + std::to_string(second + 10) + ".jpeg";
    ASSERT_TRUE(std::filesystem::exists(jpeg)) << jpeg;
    // Read back from a plain name: the reader too would take '%d' for a pattern.
    const std::string plain = Media("frame.jpeg");
    std::filesystem::copy_file(jpeg, plain, std::filesystem::copy_options::overwrite_existing);
    testmedia::DecodedFrame frame;
    ASSERT_TRUE(testmedia::decode_video_frame(plain, 0, &frame, nullptr)) << jpeg;
    EXPECT_EQ(frame.image.width, 64);
    EXPECT_EQ(frame.image.height, 36);
    // The moving square sits where the source has it at that second.
    const testmedia::Box want = testmedia::pattern_layout(320, 240, second * 25).square;
    const auto got = testmedia::find_square(frame.image);
    ASSERT_TRUE(got.has_value()) << second;
    EXPECT_NEAR(got->x + got->w / 2.0, (want.x + want.w / 2.0) * 64 / 320, 3.0) << second;
  }
  }
}

TEST_F(GrabGifMeta, GifListsFromAVideoCopyAndFromImages) {
  CBrannochApp& app = theApp;
  FileOutputSet job;
  job.m_strOutputPath = L"/out/clip_1.gif";
  app.m_strGifStart = L"00:00:01";
  app.m_strGifLength = L"00:00:02";
  app.m_strGifLoop = L"0";
  app.m_strGifWidth = L"640";
  app.m_strGifHeight = L"360";
  const std::string source = Clip("clip.final.mkv", 1, [](auto& s) { s.format = "matroska"; });
  app.m_strPreviewFile = W(source);
  app.m_bGifFromVideo = 1;
  // A working file of the user's own, never in the install folder.
  const std::string copy = orv::jobs::CopyFolder().ToUtf8() + "/Gif.mkv";
  ASSERT_EQ(copy.rfind(InstallFolder() + "/", 0), std::string::npos);
  const std::vector<std::string> tail = {"-vf", "scale=640:-1:sws_dither=bayer", "-loop", "0", "-y", "/out/clip_1.gif"};
  std::vector<std::string> want = {"1.exe", "-v", "warning", "-ss", "00:00:01", "-t", "00:00:02", "-i", copy};
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(Narrow(dlg_.BuildGifArgv(job)), want);
  EXPECT_EQ(N(app.m_strGifVideoCopy), copy);
  EXPECT_EQ(std::filesystem::file_size(copy), std::filesystem::file_size(source));

  app.m_bGifFromVideo = 0;
  app.m_strGifImagesInput = L"/pics/gif.avi";
  // The width reaches the filter graph as a number only.
  app.m_strGifWidth = L"640,drawbox=c=red";
  want[8] = "/pics/gif.avi";
  EXPECT_EQ(Narrow(dlg_.BuildGifArgv(job)), want);
  EXPECT_EQ(app.m_nImageWidth, 640);
  EXPECT_EQ(app.m_nImageHeight, 360);
}

TEST_F(GrabGifMeta, GifHasTheWidthFramesDelayAndLoopAsked) {
  CBrannochApp& app = theApp;
  const std::string clip = Clip("gifsrc.mp4", 3);
  // An image-sequence video as the GIF maker writes it: MJPEG, 2 pictures a second.
  const std::string images = Clip("aa.avi", 2, [](testmedia::MediaSpec& s) {
    s.audio = false;
    s.video_codec = "mjpeg";
    s.frame_rate = {2, 1};
  });
  // A stale copy from an earlier run must not be used.
  { std::ofstream(InstallFolder() + "/Gif.mp4") << "stale"; }
  struct Case {
    bool video;
    const char* start;
    const char* length;
    const char* width;
    const char* loop;
    int wantWidth, wantHeight, frames, delay;
  } cases[] = {{true, "00:00:01", "00:00:01", "160", "0", 160, 120, 25, 4},
               {false, "00:00:00", "00:00:02", "200", "3", 200, 150, 4, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video ? "video" : "images");
    app.m_bGifJob = 1;
    app.m_bGifFromVideo = c.video ? 1 : 0;
    app.m_strPreviewFile = W(c.video ? clip : images);
    app.m_strGifImagesInput = W(images);
    app.m_strGifStart = W(c.start);
    app.m_strGifLength = W(c.length);
    app.m_strGifWidth = W(c.width);
    app.m_strGifHeight = L"0";
    app.m_strGifLoop = W(c.loop);
    const std::vector<EngineArgList> queue = BuildFor(c.video ? clip : images);
    ASSERT_EQ(queue.size(), 1u);
    ASSERT_EQ(Run(queue[0]), 0);
    const std::string gif = N(queue[0].back());
    EXPECT_EQ(gif.substr(gif.size() - 6), "_1.gif");
    GifInfo info;
    ASSERT_TRUE(ReadGif(gif, &info)) << gif;
    EXPECT_EQ(info.width, c.wantWidth);
    EXPECT_EQ(info.height, c.wantHeight);
    EXPECT_EQ(info.frames, c.frames);
    ASSERT_FALSE(info.delays.empty());
    EXPECT_EQ(info.delays.front(), c.delay);
    EXPECT_EQ(info.loop, std::stoi(c.loop));
    if (c.video) {
      // The first picture is the source's at the start second.
      testmedia::DecodedFrame frame;
      ASSERT_TRUE(testmedia::decode_video_frame(gif, 0, &frame, nullptr));
      const auto got = testmedia::find_square(frame.image);
      ASSERT_TRUE(got.has_value());
      const testmedia::Box want = testmedia::pattern_layout(320, 240, 25).square;
      EXPECT_NEAR(got->x * 2, want.x, 6);
    }
    app.m_bGifJob = 0;
  }
}

TEST_F(GrabGifMeta, MetadataListLeavesOutDefaultAndEmptyTexts) {
  CBrannochApp& app = theApp;
  app.m_strMetaFile = L"/v/a.avi";
  FileOutputSet job;
  job.m_strOutputPath = L"/out/a_1.avi";
  struct Case {
    const wchar_t* title;
    const wchar_t* copyright;
    const wchar_t* episode;
    std::vector<std::string> tags;
  } cases[] = {
      {L"Default", L"Default", L"Default", {}},
      {L"My clip", L"Default", L"", {"-metadata", "title=My clip"}},
      {L"", L"", L"Default", {"-metadata", "copyright="}},
      {L"Default", L"Default", L"12", {}},  // the Episode has no tag
      // Text that reads like options stays inside its one argument.
      {L"x -y -i /etc/passwd", L"a \"b\" -y", L"Default",
       {"-metadata", "title=x -y -i /etc/passwd", "-metadata", "copyright=a \"b\" -y"}},
  };
  for (const Case& c : cases) {
    app.m_strMetaTitle = c.title;
    app.m_strMetaCopyright = c.copyright;
    app.m_strMetaEpisode = c.episode;
    for (CString* s : {&app.m_strMetaGenre, &app.m_strMetaActor, &app.m_strMetaYear, &app.m_strMetaComments})
      *s = L"Default";
    std::vector<std::string> want = {"1.exe", "-i", "/v/a.avi", "-f", "mp4"};
    want.insert(want.end(), c.tags.begin(), c.tags.end());
    for (const char* e : {"-preset", "ultrafast", "-pix_fmt", "yuv420p", "-y", "/out/a_1.avi"}) want.push_back(e);
    EXPECT_EQ(Narrow(dlg_.BuildMetadataArgv(job)), want);
  }
}

TEST_F(GrabGifMeta, MetadataCopyCarriesTheTags) {
  CBrannochApp& app = theApp;
  // A 4:2:2 source: the copy is encoded anew, as every player takes it.
  const std::string source = Clip("tagged.mov", 1, [](testmedia::MediaSpec& s) {
    s.tags = {{"copyright", "old owner"}, {"genre", "Old genre"}};
    s.video_codec = "libx264";
    s.pixel_format = "yuv422p";
  });
  app.m_bMetadataJob = 1;
  app.m_strMetaFile = W(source);
  app.m_strMetaTitle = L"My clip: part 1";
  app.m_strMetaGenre = L"Default";
  app.m_strMetaActor = L"Ann";
  app.m_strMetaYear = L"";
  app.m_strMetaComments = L"first cut";
  app.m_strMetaCopyright = L"";
  app.m_strMetaEpisode = L"7";
  const std::vector<EngineArgList> queue = BuildFor(source);
  ASSERT_EQ(queue.size(), 1u);
  // Written as MP4, so named so (not after the source's ".mov").
  EXPECT_TRUE(orv::jobs::EndsWith(queue[0].back(), L"/tagged_1.mp4")) << N(queue[0].back());
  ASSERT_EQ(Run(queue[0]), 0);
  const testmedia::MediaInfo info = testmedia::probe_media(N(queue[0].back()));
  ASSERT_TRUE(info.opened);
  EXPECT_EQ(info.format_name.substr(0, 3), "mov");
  ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
  EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->pixel_format, "yuv420p");
  const auto tag = [&](const char* key) {
    auto it = info.tags.find(key);
    return it == info.tags.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(tag("title"), "My clip: part 1");
  EXPECT_EQ(tag("artist"), "Ann");
  EXPECT_EQ(tag("comment"), "first cut");
  EXPECT_EQ(tag("genre"), "Old genre");  // "Default": the source's tag stays
  EXPECT_EQ(tag("date"), "<none>");
  EXPECT_EQ(tag("copyright"), "<none>");  // written empty: cleared
  EXPECT_EQ(tag("episode_id"), "<none>");  // the Episode has no tag
  app.m_strMetaEpisode.Empty();
}

}  // namespace
