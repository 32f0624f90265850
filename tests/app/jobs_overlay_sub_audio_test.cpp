// Overlay, subtitle and audio jobs: the lists the editor tabs read by
// position, and their outputs on generated media.
#include "app/jobs_overlay_sub_audio.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "app/frontend_escape.h"
#include "tests/app/jobs_test_support.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

using namespace jobs_test;
using testmedia::DecodedFrame;
using testmedia::Rgb;

namespace {

// Holds what the tests of the three editor jobs share. A test either calls a builder directly and
// compares its list, or sets the job's flag in theApp, lets BuildFor make the queue, runs it and
// looks at the decoded result.
class EditJobs : public JobsTest {
 protected:
  // Fills in just the source and its streams. An audio stream of -1 means that the source has no
  // sound.
  static FileOutputSet Job(const std::string& source, int audioStream = 1) {
    FileOutputSet job;
    job.m_strSourcePath = W(source);
    job.m_nVideoStream = 0;
    job.m_nAudioStream = audioStream;
    return job;
  }
  // The box as the Overlay tab stores it: right, left, top, bottom.
  static void Place(int left, int top, int width, int height) {
    // CRect takes left, top, right, bottom, so its member names do not match what they hold here.
    // Place(10, 20, 100, 50) stores 110, 10, 20, 70: right edge, left edge, top edge, bottom edge.
    theApp.m_rcPlacement = CRect(left + width, left, top, top + height);
    theApp.m_dPlacementWidth = width;
    theApp.m_dPlacementHeight = height;
  }
  static std::string Out(const char* name) { return VideosFolder() + "/" + name; }
  // A job's working file: a fresh <stem><n>.ts of the Videos working folder,
  // never one that another job (another file's) was given.
  void ExpectFreshWorkingName(const std::string& path, const char* stem) {
    // Takes the path apart by position: the folder and stem first, then digits, then ".ts". The
    // number itself is left open, since it differs from job to job.
    const std::string head = Out(stem);
    ASSERT_EQ(path.rfind(head, 0), 0u) << path;
    const std::string rest = path.substr(head.size());
    // More than three characters means at least one digit before ".ts", and keeps the substr below
    // within the text.
    ASSERT_GT(rest.size(), 3u) << path;
    EXPECT_EQ(rest.substr(rest.size() - 3), ".ts") << path;
    // The first character that is no digit must be the dot. For "12.ts" that is position 2, which
    // is the size 5 less 3.
    EXPECT_EQ(rest.find_first_not_of("0123456789"), rest.size() - 3) << path;
    // insert reports false when the path is already in the set, which is how a name given twice
    // shows up.
    EXPECT_TRUE(given_.insert(path).second) << path << " was given to an earlier job";
  }
  // Lives as long as one test, since each test gets a new fixture object. Names are therefore
  // compared within a test, not between tests.
  std::set<std::string> given_;
};

// The placement is measured on a preview of 401 x 228 while the video is 802 x 456, so everything
// doubles: 10, 20, 100 x 50 becomes 20, 40, 200 x 100. An opacity of 50 becomes the factor
// 0.500000.
TEST_F(EditJobs, OverlayListsCarryTheGeometryAndTheOutputAtElement18) {
  CBrannochApp& app = theApp;
  app.m_nEditFileIndex = 3;
  app.m_nVideoWidth = 802;
  app.m_nVideoHeight = 456;
  app.m_nOverlayOpacity = 50;
  app.m_strSecondInput = L"/v/top.mp4";
  Place(10, 20, 100, 50);
  // The same for both overlay kinds and for every source container, because the output is a
  // transport stream in each case.
  const std::vector<std::string> tail = {"-acodec", "aac", "-vcodec", "libxvid", "-b:v", "800k", "-qscale:v", "1"};

  // The last text in "end" is not an argument but the stem of the output name. It is checked apart
  // from the rest, as the number behind it varies.
  struct Case {
    int kind;
    const char* source;
    int audio;
    std::vector<std::string> head;
    std::vector<std::string> end;
  } cases[] = {
      {0,
       "/v/a.mp4",
       1,
       {"1.exe", "-i", "/v/a.mp4", "-i", "/v/top.mp4", "-filter_complex",
        "[0:v]setpts=PTS-STARTPTS,scale=802x456[top];[0:a]asetpts=PTS-STARTPTS; [1:v]setpts=PTS-STARTPTS,"
        "scale=200x100,format=yuva420p,lut=a=val*0.500000[bottom]; "
        "[top][bottom]overlay=x=(20):y=(40):eof_action=pass,format=yuv420p"},
       {"-ac", "2", "-y", "over"}},
      // Without sound in the source the graph names no audio input.
      {0,
       "/v/a.mp4",
       -1,
       {"1.exe", "-i", "/v/a.mp4", "-i", "/v/top.mp4", "-filter_complex",
        "[0:v]setpts=PTS-STARTPTS,scale=802x456[top];[1:v]setpts=PTS-STARTPTS,"
        "scale=200x100,format=yuva420p,lut=a=val*0.500000[bottom]; "
        "[top][bottom]overlay=x=(20):y=(40):eof_action=pass,format=yuv420p"},
       {"-ac", "2", "-y", "over"}},
      {1,
       "/v/a.mp4",
       1,
       {"1.exe", "-i", "/v/a.mp4", "-ignore_loop", "0", "-i", "/v/top.mp4", "-filter_complex",
        "[1:v]format=yuva444p,lut=a=val*0.500000,scale=200:100,setsar=1,[0:v]overlay=20:40:shortest=1,format=yuv420p"},
       {"-y", "go"}},
      // A webm source gets the same transport-stream codecs.
      {1,
       "/v/a.webm",
       1,
       {"1.exe", "-i", "/v/a.webm", "-ignore_loop", "0", "-i", "/v/top.mp4", "-filter_complex",
        "[1:v]format=yuva444p,lut=a=val*0.500000,scale=200:100,setsar=1,[0:v]overlay=20:40:shortest=1,format=yuv420p"},
       {"-y", "go"}},
  };
  for (const Case& c : cases) {
    app.m_nOverlayKind = c.kind;
    // Emptied for each case, so that the single entry found below is the one this build added.
    app.m_arrTempFiles.RemoveAll();
    std::vector<std::string> want = c.head;
    want.insert(want.end(), tail.begin(), tail.end());
    want.insert(want.end(), c.end.begin(), c.end.end() - 1);
    const EngineArgList list = dlg_.BuildOverlayArgv(Job(c.source, c.audio));
    // Both kinds reach 19 elements in different ways: 7 + 8 + 3 for a video and 9 + 8 + 1 for a
    // GIF, with the output after them. This keeps the output at the same index for code that reads
    // it by position.
    ASSERT_EQ(list.size(), 19u);
    std::vector<std::string> got = Narrow(list);
    const std::string output = got.back();
    // The output is taken off before the comparison, since its number cannot be known in advance.
    got.pop_back();
    EXPECT_EQ(got, want) << c.kind << " " << c.source;
    EXPECT_EQ(N(list[kOverlayOutputElement]), output);
    ExpectFreshWorkingName(output, c.end.back().c_str());
    EXPECT_EQ(N(app.m_strPreviewFile), output);
    ASSERT_EQ(app.m_arrTempFiles.GetSize(), 1);
    EXPECT_EQ(N(app.m_arrTempFiles.GetAt(0)), output);
  }
}

// The builder also has an effect on disk: it copies the chosen subtitle file to a working file,
// and the filter names that copy, not the user's path.
TEST_F(EditJobs, SubtitleListReadsTheEscapedCopyAndPutsTheOutputAtElement16) {
  CBrannochApp& app = theApp;
  app.m_nEditFileIndex = 2;
  const std::string srt = Media("cues.srt");
  ASSERT_TRUE(testmedia::write_srt(srt, {{0.5, 1.0, "Hi"}}, nullptr));
  app.m_strSecondInput = W(srt);
  app.m_strSubtitleFont = L"Arial";
  app.m_strSubtitleFontSize = L"16";
  app.m_strSubtitleColour = L"ffffff";
  // A working file: the install folder is not the user's to write.
  const std::string copy = VideosFolder() + "/b.srt";
  // In the literal, each equals sign inside the style ends up behind two backslashes and each
  // comma behind one. Unescaped, the comma would end the subtitles filter and start another one.
  // The colour text is wrapped as &H...&, the form subtitle styles use.
  const std::string filter =
      "subtitles=" + N(CString(orv::frontend::FilterValue(W(copy).Str()))) +
      ":force_style=FontName\\\\=Arial\\,FontSize\\\\=16\\,PrimaryColour\\\\=&Hffffff&,format=yuv420p";
  for (const char* source : {"/v/a.mp4", "/v/a.webm"}) {
    const EngineArgList list = dlg_.BuildSubtitleArgv(Job(source));
    const std::vector<std::string> want = {"1.exe", "-i",   source,    "-strict", "2",    "-vf", filter, "-c:v",
                                           "libxvid", "-b:v", "800k", "-q:v", "1", "-q:a", "1", "-y"};
    // Sixteen fixed elements and the output, which is therefore element 16.
    ASSERT_EQ(list.size(), 17u);
    std::vector<std::string> got = Narrow(list);
    const std::string output = got.back();
    got.pop_back();
    EXPECT_EQ(got, want) << source;
    EXPECT_EQ(N(list[kSubtitleOutputElement]), output);
    ExpectFreshWorkingName(output, "sub");
    EXPECT_EQ(N(app.m_strSubtitleCopy), copy);
    EXPECT_EQ(N(app.m_strPreviewFile), output);
  }
  EXPECT_TRUE(std::filesystem::exists(copy));
  // A chosen file that is gone leaves no earlier copy to be burned in.
  app.m_strSecondInput = W(Media("missing.srt"));
  // The returned list does not matter here. The call is made for its effect on the copy, which
  // must be gone even though the new file could not be copied.
  dlg_.BuildSubtitleArgv(Job("/v/a.mp4"));
  EXPECT_FALSE(std::filesystem::exists(copy));
}

// The new sound is longer than the 10 second video at 11 but not at 10, so "-shortest" appears in
// the second round alone. It goes in before the last elements and moves the output from index 24
// to 25, which is why the output is read with back() here.
TEST_F(EditJobs, AudioListHas25ElementsAnd26WithShortest) {
  CBrannochApp& app = theApp;
  app.m_nEditFileIndex = 0;
  app.m_strAudioSecondInput = L"/v/new.mp3";
  app.m_nAudioVolume = 7;
  app.m_nDuration = 10;
  for (int newDuration : {10, 11}) {
    app.m_nAudioFileDuration = newDuration;
    const EngineArgList list = dlg_.BuildAudioArgv(Job("/v/a.mp4"));
    std::vector<std::string> want = {
        "1.exe", "-i",  "/v/a.mp4", "-i",   "/v/new.mp3", "-c:v", "libxvid", "-b:v",      "800k",           "-qscale:v",
        "1",     "-ac", "2",        "-map", "0:v:0",      "-map", "1:a:0",   "-filter:a", "volume=2.600000"};
    if (newDuration > 10) want.push_back("-shortest");
    for (const char* e : {"-pix_fmt", "yuv420p", "-strict", "-2", "-y"}) want.push_back(e);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kAudioListLength + (newDuration > 10 ? 1 : 0)));
    std::vector<std::string> got = Narrow(list);
    ExpectFreshWorkingName(got.back(), "au");
    got.pop_back();
    EXPECT_EQ(got, want);
    EXPECT_EQ(N(list.back()), N(app.m_strPreviewFile));
  }
  // A source without picture: the same shape, with a video map that may
  // match nothing.
  FileOutputSet soundOnly = Job("/v/a.m4a");
  // The file durations still stand at 11 and 10 from the loop, so this list has "-shortest" too
  // and is one element longer.
  soundOnly.m_nVideoStream = -1;
  const EngineArgList list = dlg_.BuildAudioArgv(soundOnly);
  EXPECT_EQ(list.size(), static_cast<std::size_t>(kAudioListLength + 1));
  // The question mark makes the map optional. Without it the engine would stop on a source that
  // has no video stream.
  EXPECT_EQ(N(list[14]), "0:v:0?");
}

// The scale has two slopes: 0.2 per step up to step 5 and 0.8 per step above it. Step 7 is 1 + 2 *
// 0.8 = 2.6.
TEST_F(EditJobs, VolumeTextPerStep) {
  // Strictly increasing, the middle step exactly 1.
  const char* want[] = {"0.000000", "0.200000", "0.400000", "0.600000", "0.800000", "1.0",
                        "1.800000", "2.600000", "3.400000", "4.200000", "5.000000"};
  // Starts below zero so that step 0, whose volume is 0, also counts as an increase.
  double last = -1;
  for (int step = 0; step <= 10; ++step) {
    EXPECT_EQ(N(orv::jobs::AudioVolumeText(step)), want[step]) << step;
    const double v = std::stod(N(orv::jobs::AudioVolumeText(step)));
    EXPECT_GT(v, last) << step;
    last = v;
  }
}

// ---- Outputs on generated media --------------------------------------------

Rgb Blend(Rgb under, Rgb over, double alpha) {
  // Adding 0.5 makes the cast round to the nearest value. With alpha between 0 and 1 the sum is at
  // most 255.5, which is cut to 255 and still fits the byte.
  auto mix = [alpha](int a, int b) { return static_cast<uint8_t>(a * (1 - alpha) + b * alpha + 0.5); };
  return {mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b)};
}

// The expected place comes from ComputeOverlayGeometry, and the decoded pixels must agree with it.
// Three spots are probed: inside the box, just left of it and far away from it.
TEST_F(EditJobs, VideoAndGifOverlaysLandAtThePlacementWithTheOpacity) {
  CBrannochApp& app = theApp;
  const std::string top = Clip("top.mp4", 1, [](testmedia::MediaSpec& s) { s.audio = false; });
  const std::string gif = Media("top.gif");
  // The GIF is made from the same clip, so both overlay kinds show the same marker in their
  // top-left corner.
  ASSERT_EQ(Run({L"1.exe", L"-i", W(top), L"-vf", L"scale=160:-1", L"-y", W(gif)}), 0);
  app.m_nVideoWidth = 320;
  app.m_nVideoHeight = 240;
  Place(100, 57, 120, 60);
  const orv::jobs::OverlayGeometry g = orv::jobs::ComputeOverlayGeometry(320, 240, 120, 60, 100, 57, 0);

  struct Case {
    int kind;
    const char* second;
    bool sound;
    int opacity;
    const char* main;
  } cases[] = {{0, "top.mp4", true, 50, "main.mp4"},
               {0, "top.mp4", false, 100, "main-silent.mp4"},
               {1, "top.gif", true, 60, "main.mp4"},
               {1, "top.gif", true, 60, "main.webm"}};
  // The cases find these clips by name through Media, so they have to be made before the loop.
  Clip("main.mp4", 2);
  Clip("main-silent.mp4", 2, [](auto& s) { s.audio = false; });
  Clip("main.webm", 2, [](testmedia::MediaSpec& s) {
    s.format = "webm";
    s.video_codec = "libvpx-vp9";
    s.audio_codec = "libvorbis";
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.main) + " " + std::to_string(c.kind) + " " + std::to_string(c.opacity));
    const std::string source = Media(c.main);
    app.m_bOverlayJob = 1;
    app.m_nOverlayKind = c.kind;
    app.m_nOverlayOpacity = c.opacity;
    app.m_strSecondInput = W(Media(c.second));
    const std::vector<EngineArgList> queue = BuildFor(source);
    ASSERT_EQ(queue.size(), 1u);
    ASSERT_EQ(Run(queue[0]), 0);
    const std::string out = N(queue[0][kOverlayOutputElement]);
    // The overlay lasts one second and the main clip two. A video overlay lets the main picture go
    // on after its own end; a GIF is repeated without end and cut off with the main clip. Either
    // way the result keeps the main clip's length.
    EXPECT_NEAR(StreamSeconds(out, AVMEDIA_TYPE_VIDEO), 2.0, 0.15);
    // Codecs the transport stream carries, whatever the source's container.
    const testmedia::MediaInfo info = testmedia::probe_media(out);
    ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->codec_name, "mpeg4");
    EXPECT_EQ(info.count(AVMEDIA_TYPE_AUDIO), c.sound ? 1 : 0);
    if (c.sound) {
      EXPECT_EQ(info.find(AVMEDIA_TYPE_AUDIO)->codec_name, "aac");
    }

    DecodedFrame frame;
    ASSERT_TRUE(testmedia::decode_video_frame(out, 0.48, &frame, nullptr));
    // Uses the time of the frame really decoded, not the one asked for, since the pattern moves.
    // At 25 frames a second, 0.48 is frame 12.
    const int index = static_cast<int>(frame.time * 25 + 0.5);
    // Inside the overlay's blue marker (its top-left corner), and well away
    // from the box.
    const int mx = g.x + 3;
    const int my = g.y + 3;
    // Blends the source pixel of that very frame with the marker colour. The limits below leave
    // room for the loss of the lossy video codec.
    const Rgb want =
        Blend(testmedia::pattern_pixel(320, 240, index, mx, my), testmedia::kMarkerColour, c.opacity / 100.0);
    EXPECT_LE(testmedia::colour_distance(frame.image.at(mx, my), want), 30);
    EXPECT_LE(testmedia::colour_distance(frame.image.at(300, 220), testmedia::pattern_pixel(320, 240, index, 300, 220)),
              20);
    // Just outside the box on its left the main picture shows unchanged.
    EXPECT_LE(
        testmedia::colour_distance(frame.image.at(g.x - 6, my), testmedia::pattern_pixel(320, 240, index, g.x - 6, my)),
        24);
    app.m_bOverlayJob = 0;
  }
}

// Gives the mean colour distance per pixel over rows 170 to 235, the lower part of a 240-row
// picture, where the cues are drawn. Both frames must have the same width and at least 236 rows.
double BandDifference(const DecodedFrame& a, const DecodedFrame& b) {
  double sum = 0;
  int n = 0;
  for (int y = 170; y < 236; ++y)
    for (int x = 0; x < a.image.width; ++x, ++n) sum += testmedia::colour_distance(a.image.at(x, y), b.image.at(x, y));
  return sum / n;
}

// The left half cropped and turned a quarter clockwise: a white video
// placed bottom-right on the preview of that picture is bottom-right once
// the conversion has cropped and turned the overlay's output.
TEST_F(EditJobs, AnOverlayPlacedOnACroppedTurnedPreviewLandsThereAfterTheConversion) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("main.mp4", 2);
  const std::string white = Media("white.mp4");
  // The box fills the whole frame with white, so a white pixel in the result can be told from the
  // main picture by brightness alone.
  ASSERT_EQ(Run({L"1.exe", L"-i", W(Clip("top.mp4", 1, [](testmedia::MediaSpec& s) { s.audio = false; })), L"-vf",
                 L"drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill", L"-an", L"-y", W(white)}),
            0);
  // A reference into theApp, so these settings are what the builder sees. They start from a fresh
  // value, so that nothing from an earlier use remains.
  AllEffectApplied& r = app.m_stCurrentEffects;
  r = AllEffectApplied{};
  r.m_strSourcePath = W(source);
  r.m_bCrop = 1;
  r.m_nCropRight = 130;
  r.m_nCropBottom = 140;
  r.m_bRotateCw = 1;
  r.m_nRotateCwAngle = 90;
  app.m_bCropApplied = 1;
  app.m_nVideoWidth = 320;
  app.m_nVideoHeight = 240;
  // The box ends at 300 + 100 = 400 and 168 + 60 = 228.
  Place(300, 168, 100, 60);  // the 401 x 228 preview's bottom-right corner
  app.m_bOverlayJob = 1;
  app.m_nOverlayKind = 0;
  app.m_nOverlayOpacity = 100;
  app.m_strSecondInput = W(white);
  const std::vector<EngineArgList> queue = BuildFor(source);
  // Put back as soon as the queue is built and before the first ASSERT, which would leave the test
  // at once and skip the clean-up.
  app.m_bCropApplied = 0;
  app.m_stCurrentEffects = AllEffectApplied{};
  ASSERT_EQ(queue.size(), 1u);
  ASSERT_EQ(Run(queue[0]), 0);
  // What the conversion does with the file's crop and turn.
  const std::string converted = Media("turned.mp4");
  // Keeps the left 160 columns, then turns them a quarter clockwise, so 160 x 240 becomes 240 x
  // 160.
  ASSERT_EQ(Run({L"1.exe", L"-i", queue[0][kOverlayOutputElement], L"-vf", L"crop=160:240:0:0,transpose=1", L"-an",
                 L"-y", W(converted)}),
            0);
  DecodedFrame frame;
  // Half a second in is within the one second that the white video lasts.
  ASSERT_TRUE(testmedia::decode_video_frame(converted, 0.5, &frame, nullptr));
  ASSERT_EQ(frame.image.width, 240);
  ASSERT_EQ(frame.image.height, 160);
  // The threshold lies below 255 because the picture has been through more than one lossy encoding
  // by now.
  auto whiteAt = [&](int x, int y) {
    const Rgb p = frame.image.at(x, y);
    return p.r > 215 && p.g > 215 && p.b > 215;
  };
  // The turn takes a source pixel (x, y) to (239 - y, x), so this point comes from (145, 24): the
  // overlay job had to put the box at the top right of the kept half. The two checks after it rule
  // out a box that was not moved to match the turn.
  EXPECT_TRUE(whiteAt(215, 145)) << "no overlay bottom-right";
  EXPECT_FALSE(whiteAt(25, 145)) << "the overlay bottom-left";
  EXPECT_FALSE(whiteAt(215, 15)) << "the overlay top-right";
}

// Compares the output with the source at the same moment, once before the cue and once within it.
// A plain look at the output would not do, as the pattern itself moves.
TEST_F(EditJobs, SubtitlesAreBurnedInOnlyWhileTheirCueRuns) {
  // The filter is there only if the library was built with subtitle support, so its absence skips
  // the test rather than failing it.
  if (!avfilter_get_by_name("subtitles")) GTEST_SKIP() << "no subtitles filter in this build";
  CBrannochApp& app = theApp;
  const std::string source = Clip("main3.mp4", 3);
  const std::string srt = Media("burn.srt");
  ASSERT_TRUE(testmedia::write_srt(srt, {{1.0, 2.0, "HELLO WORLD"}}, nullptr));
  app.m_bSubtitleJob = 1;
  app.m_strSecondInput = W(srt);
  // A hostile style text stays a font name: no filter or option comes of it.
  app.m_strSubtitleFont = L"DejaVu Sans,Outline=30':[v];drawbox";
  app.m_strSubtitleFontSize = L"28";
  app.m_strSubtitleColour = L"00ffff";
  const std::vector<EngineArgList> queue = BuildFor(source);
  ASSERT_EQ(queue.size(), 1u);
  ASSERT_EQ(Run(queue[0]), 0);
  const std::string out = N(queue[0][kSubtitleOutputElement]);
  EXPECT_NEAR(StreamSeconds(out, AVMEDIA_TYPE_VIDEO), 3.0, 0.15);

  DecodedFrame before, during, sourceBefore, sourceDuring;
  ASSERT_TRUE(testmedia::decode_video_frame(out, 0.5, &before, nullptr));
  ASSERT_TRUE(testmedia::decode_video_frame(out, 1.5, &during, nullptr));
  ASSERT_TRUE(testmedia::decode_video_frame(source, 0.5, &sourceBefore, nullptr));
  ASSERT_TRUE(testmedia::decode_video_frame(source, 1.5, &sourceDuring, nullptr));
  // Before the cue the two pictures differ by no more than encoding loss; during it the letters
  // must raise the mean clearly above that.
  EXPECT_LT(BandDifference(before, sourceBefore), 4.0);
  EXPECT_GT(BandDifference(during, sourceDuring), 8.0);
}

// The top half kept and turned a quarter clockwise: the cues, burned low in
// the whole frame before, were cut off by the conversion's crop. They are
// burned into the kept picture, upright, at its lower edge.
TEST_F(EditJobs, SubtitlesWithACropAndTurnLandInTheKeptPicture) {
  if (!avfilter_get_by_name("subtitles")) GTEST_SKIP() << "no subtitles filter in this build";
  CBrannochApp& app = theApp;
  const std::string source = Clip("main3.mp4", 3);
  const std::string srt = Media("kept.srt");
  ASSERT_TRUE(testmedia::write_srt(srt, {{1.0, 2.0, "HELLO"}}, nullptr));
  AllEffectApplied& r = app.m_stCurrentEffects;
  r = AllEffectApplied{};
  r.m_strSourcePath = W(source);
  r.m_bCrop = 1;
  r.m_nCropRight = 260;
  r.m_nCropBottom = 70;
  r.m_bRotateCw = 1;
  r.m_nRotateCwAngle = 90;
  app.m_bCropApplied = 1;
  app.m_bSubtitleJob = 1;
  app.m_strSecondInput = W(srt);
  app.m_strSubtitleFont = L"DejaVu Sans";
  app.m_strSubtitleFontSize = L"28";
  app.m_strSubtitleColour = L"00ffff";
  const std::vector<EngineArgList> queue = BuildFor(source);
  // The shared flags and effects are reset before the first ASSERT can end the test early.
  app.m_bSubtitleJob = 0;
  app.m_bCropApplied = 0;
  app.m_stCurrentEffects = AllEffectApplied{};
  ASSERT_EQ(queue.size(), 1u);
  ASSERT_EQ(Run(queue[0]), 0);
  const std::string out = N(queue[0][kSubtitleOutputElement]);
  // What the conversion does with the file's crop and turn, to the job's
  // output and to the source alike.
  auto keep = [&](const std::string& from, const char* name) {
    // EXPECT is used here because ASSERT returns without a value, which a lambda that returns the
    // path does not allow.
    const std::string to = Media(name);
    EXPECT_EQ(Run({L"1.exe", L"-i", W(from), L"-vf", L"crop=320:120:0:0,transpose=1", L"-an", L"-y", W(to)}), 0);
    return to;
  };
  // The source goes through the same crop, turn and encoding as the job's output, so what differs
  // between the two is the work of the subtitle job.
  const std::string kept = keep(out, "kept_subs.mp4"), plain = keep(source, "kept_plain.mp4");
  // Averages over the lowest quarter without the last two rows: rows 240 to 317 of the 320 here.
  // The max keeps the division valid if a picture is too low to have such rows.
  auto lowerBand = [](const DecodedFrame& a, const DecodedFrame& b) {
    double sum = 0;
    int n = 0;
    for (int y = a.image.height * 3 / 4; y < a.image.height - 2; ++y)
      for (int x = 0; x < a.image.width; ++x, ++n)
        sum += testmedia::colour_distance(a.image.at(x, y), b.image.at(x, y));
    return sum / std::max(1, n);
  };
  // One moment before the cue, which runs from 1 to 2 seconds, and one in its middle.
  for (const double t : {0.5, 1.5}) {
    SCOPED_TRACE(t);
    DecodedFrame withCues, without;
    ASSERT_TRUE(testmedia::decode_video_frame(kept, t, &withCues, nullptr));
    ASSERT_TRUE(testmedia::decode_video_frame(plain, t, &without, nullptr));
    // The top half is 320 x 120, and the quarter turn swaps the sides.
    ASSERT_EQ(withCues.image.width, 120);
    ASSERT_EQ(withCues.image.height, 320);
    if (t < 1.0)
      EXPECT_LT(lowerBand(withCues, without), 4.0) << "nothing before the cue, the rest of the frame kept";
    else
      EXPECT_GT(lowerBand(withCues, without), 8.0) << "the cue in the kept picture's lower part";
  }
}

// The two sounds have different pitches, so the amplitude at 1000 Hz measures the new one and that
// at 440 Hz shows whether any of the old one is left.
TEST_F(EditJobs, NewAudioReplacesTheSoundAndVolumeStepsScaleIt) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("tone440.mp4", 2, [](auto& s) { s.amplitude = 0.2; });
  // The low amplitude leaves headroom: 0.2 at a volume of 2.6 is 0.52, still below full scale, so
  // clipping does not spoil the ratios.
  const std::string tone = Clip("tone1000.m4a", 3, [](auto& s) {
    s.video = false;
    s.tone_hz = 1000;
    s.amplitude = 0.2;
  });
  app.m_bAudioApplyJob = 1;
  // The new sound is 3 seconds against 2 for the video, so the list gets "-shortest" and is one
  // element longer.
  app.m_nDuration = 2;
  app.m_nAudioFileDuration = 3;
  app.m_strAudioSecondInput = W(tone);
  // Indexed by volume step, of which 3, 5 and 7 are filled.
  double level[11] = {};
  for (int step : {5, 7, 3}) {
    SCOPED_TRACE(step);
    app.m_nAudioVolume = step;
    app.m_nEditFileIndex = step;
    const std::vector<EngineArgList> queue = BuildFor(source);
    ASSERT_EQ(queue.size(), 1u);
    ASSERT_EQ(queue[0].size(), static_cast<std::size_t>(kAudioListLength + 1));
    ASSERT_EQ(Run(queue[0]), 0);
    const std::string out = N(queue[0].back());
    // "-shortest": the longer new sound ends with the picture.
    EXPECT_NEAR(StreamSeconds(out, AVMEDIA_TYPE_AUDIO), 2.0, 0.2);
    std::vector<float> samples;
    int rate = 0;
    ASSERT_TRUE(DecodeAudio(out, &samples, &rate));
    level[step] = ToneAmplitude(samples, rate, 1000);
    EXPECT_LT(ToneAmplitude(samples, rate, 440), 0.01);
  }
  std::vector<float> input;
  int inputRate = 0;
  ASSERT_TRUE(DecodeAudio(tone, &input, &inputRate));
  // Step 5 is volume 1, so it must match the input file. The other steps are measured against step
  // 5, so a level change that encoding causes in all of them cancels out.
  EXPECT_NEAR(level[5] / ToneAmplitude(input, inputRate, 1000), 1.0, 0.1);
  EXPECT_NEAR(level[7] / level[5], 2.6, 0.2);
  EXPECT_NEAR(level[3] / level[5], 0.6, 0.05);
}

}  // namespace
