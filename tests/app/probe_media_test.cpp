// The four media probes on generated files: which files are refused and
// with what text, the stream indexes, the frame-rate and bitrate rules, and
// the row texts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/probe.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavutil/log.h>
}

// Readable failure messages.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

using orv::probe::SizeEstimateText;

// Each probe writes its findings into the global app record, so the fixture refills that record
// before a test while the media files are shared by the suite.
class ProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    av_log_set_level(AV_LOG_QUIET);
    dir_ = new testmedia::TempDir;
    auto make = [](testmedia::MediaSpec spec) {
      std::string error;
      EXPECT_TRUE(testmedia::make_media(spec, &error)) << spec.path << ": " << error;
    };
    testmedia::MediaSpec av;
    av.path = Path("av.mp4");
    av.duration = 1.0;
    make(av);

    // Copies av, so these files keep its audio stream and one-second length and differ only in
    // frame size, rate and container.
    testmedia::MediaSpec rate = av;
    rate.width = 64;
    rate.height = 48;
    for (const auto& [name, fps] : {std::pair{"r60.mp4", 60}, {"r50.mp4", 50}, {"r120.mkv", 120}}) {
      rate.path = Path(name);
      rate.frame_rate = {fps, 1};
      make(rate);
    }
    rate.path = Path("r2997.mp4");
    rate.frame_rate = {30000, 1001};
    make(rate);
    rate.path = Path("r1200.mp4");
    rate.frame_rate = {1200, 1};
    // Shortened only for the 1200 fps file. The spec object is reused, so this has to stay after
    // the files that need a full second.
    rate.duration = 0.5;
    make(rate);

    testmedia::MediaSpec song;
    song.path = Path("cover.mp3");
    song.duration = 1.0;
    song.video = false;
    song.audio_codec = "libmp3lame";
    // The cover is stored as a video stream, which lets the tests check that a song with a picture
    // is not taken for a video.
    song.cover_art = true;
    make(song);

    testmedia::MediaSpec raw;
    raw.path = Path("raw.m4v");
    // A raw stream carries no duration, which is what the RowTexts test relies on for its refusal.
    raw.format = "m4v";
    raw.duration = 1.0;
    raw.audio = false;
    make(raw);
    raw.path = Path("silent.mp4");
    // Clearing the forced format lets the same spec produce an ordinary MP4 with a duration but
    // without audio.
    raw.format.clear();
    make(raw);

    testmedia::MediaSpec tone;
    tone.duration = 1.0;
    tone.video = false;
    tone.path = Path("clip.avi");
    make(tone);
    // Same spec as clip.avi, so a different outcome can come only from the spelling of the
    // extension.
    tone.path = Path("clip.AVI");
    make(tone);
    tone.path = Path("subs.mkv");
    // Set last, so that only subs.mkv gets the extra stream.
    tone.subtitles = {{0.0, 0.5, "line"}};
    make(tone);

    testmedia::MediaSpec mjpeg = av;
    mjpeg.path = Path("mjpeg.avi");
    mjpeg.video_codec = "mjpeg";
    make(mjpeg);

    std::ofstream(Path("junk.bin")) << std::string(4096, 'x');
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const std::string& name) { return dir_->path(name); }
  static CString WPath(const std::string& name) { return CString::FromUtf8(Path(name)); }

  // Fills the record with values no probe produces, such as -7 and "unchanged", so a test can tell
  // a member left alone from one that was written. Tests also call it by hand between probes in
  // one test body.
  void SetUp() override {
    CBrannochApp& app = theApp;
    app.m_bInvalidFile = 0;
    app.m_bProbeFailed = 0;
    app.m_strMessage = L"unchanged";
    app.m_nDuration = -7;
    app.m_llVideoBitrate = -7;
    app.m_nSourceFrameRate = -7;
    // Has to be empty, since ProbeBitrate keeps a text that is already there.
    app.m_strTargetInfo.Empty();
    app.m_strSourceVideoCodecId.Empty();
    app.m_strInfoTime = L"unchanged";
    app.m_strInfoSize = L"unchanged";
    app.m_strInfoResolution = L"unchanged";
    app.m_bGifFromVideo = 0;
    // Quality and resolution steer the target bitrate, so a pick left by an earlier test would
    // change the next result.
    app.m_stOutputSettings = AdvancedSet();
  }

  static testmedia::TempDir* dir_;
};
testmedia::TempDir* ProbeTest::dir_ = nullptr;

// Counts the message boxes the probe asks for.
class CountingFrontEnd : public CBrannochFrontEnd {
 public:
  void FrontEndShowMessage() override { ++shown; }
  int shown = 0;
};

// Expected outcome of one ProbeFileInfo call. A stream index of -1 means none was accepted, and
// the message "unchanged" means the probe set no text.
struct FileInfoCase {
  const char* file;
  BOOL result;
  int invalid;
  const wchar_t* message;
  int video, audio;
};

TEST_F(ProbeTest, FileInfoRefusals) {
  const FileInfoCase cases[] = {
      {"av.mp4", TRUE, 0, L"unchanged", 0, 1},
      // Cover art reports 90000 frames/s: the song passes as audio only.
      {"cover.mp3", TRUE, 0, L"unchanged", -1, 0},
      {"r1200.mp4", FALSE, 1, L"unchanged", -1, 1},
      {"raw.m4v", FALSE, 1, L"Could not find audio Stream.", 0, -1},
      {"junk.bin", FALSE, 1, L"Couldn't find stream information.", -1, -1},
      // The extension rule compares case-sensitively.
      {"clip.avi", FALSE, 1, L"unchanged", -1, 0},
      {"clip.AVI", TRUE, 0, L"unchanged", -1, 0},
  };
  for (const FileInfoCase& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    // A new front end for each file keeps the stream indexes of the previous probe out of this
    // check.
    CBrannochFrontEnd fe;
    EXPECT_EQ(fe.ProbeFileInfo(WPath(c.file)), c.result);
    EXPECT_EQ(theApp.m_bInvalidFile, c.invalid);
    EXPECT_EQ(theApp.m_strMessage, c.message);
    // A refused file with both indexes at -1, as for junk.bin, is not checked for its stream
    // members.
    if (c.video != -1 || c.audio != -1 || c.result) {
      EXPECT_EQ(fe.m_nProbedVideoStream, c.video);
      EXPECT_EQ(fe.m_nProbedAudioStream, c.audio);
    }
    // Each accepted file is one second long; a refused one makes no promise about the duration.
    if (c.result) {
      EXPECT_EQ(theApp.m_nDuration, 1);
    }
  }
}

TEST_F(ProbeTest, BitrateFrameRateRules) {
  const struct {
    const char* file;
    int rate;
    int video;
  } cases[] = {{"r60.mp4", 15, 0}, {"r50.mp4", 50, 0}, {"r2997.mp4", 29, 0}, {"r120.mkv", 15, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    CBrannochFrontEnd fe;
    ASSERT_TRUE(fe.ProbeBitrate(WPath(c.file)));
    EXPECT_EQ(theApp.m_nSourceFrameRate, c.rate);
    EXPECT_EQ(fe.m_nProbedVideoStream, c.video);
    EXPECT_EQ(fe.m_nProbedAudioStream, 1);
    // The target text is the bare size, without the "Resolution : " prefix that the row texts
    // carry.
    EXPECT_EQ(theApp.m_strTargetInfo, L"64 x 48");
  }
}

TEST_F(ProbeTest, BitrateGathersTheSourceValues) {
  CBrannochFrontEnd fe;
  theApp.m_strTargetInfo = L"Resolution : 640 x 360";
  theApp.m_stOutputSettings.m_strQuality = L"HD";
  ASSERT_TRUE(fe.ProbeBitrate(WPath("av.mp4")));
  EXPECT_EQ(theApp.m_strTargetInfo, L"Resolution : 640 x 360");  // kept when already set
  EXPECT_EQ(theApp.m_nSourceSampleRate, 44100);
  EXPECT_GT(theApp.m_llSourceAudioBitrate, 0);
  EXPECT_EQ(theApp.m_llAudioBitrate, theApp.m_llSourceAudioBitrate);
  EXPECT_EQ(fe.m_nProbedWidth, 320);
  EXPECT_EQ(fe.m_nProbedHeight, 240);
  const long long hd = theApp.m_llVideoBitrate;
  EXPECT_GT(hd, 0);
  // HD doubles the source bitrate, so the value is even and hd / 2 further down gives the source
  // bitrate back exactly.
  EXPECT_EQ(hd % 2, 0);

  theApp.m_stOutputSettings.m_strQuality = L"Same as source";
  theApp.m_stOutputSettings.m_strResolution = L"1280x720";
  ASSERT_TRUE(fe.ProbeBitrate(WPath("av.mp4")));
  // With "Same as source" as the quality, a listed resolution sets a fixed target, whatever the
  // file's own bitrate is.
  EXPECT_EQ(theApp.m_llVideoBitrate, 3000);
  theApp.m_stOutputSettings.m_strResolution = L"800x600";
  ASSERT_TRUE(fe.ProbeBitrate(WPath("av.mp4")));
  // 800x600 has no fixed target, so the result falls back to the source bitrate.
  EXPECT_EQ(theApp.m_llVideoBitrate, hd / 2);

  // Still empty after three probes of av.mp4, so the id is not recorded for every codec; the MJPEG
  // file below does set it.
  EXPECT_TRUE(theApp.m_strSourceVideoCodecId.IsEmpty());
  ASSERT_TRUE(fe.ProbeBitrate(WPath("mjpeg.avi")));
  EXPECT_EQ(theApp.m_strSourceVideoCodecId, L"AV_CODEC_ID_MJPEG");
}

// A file that does not open: no text, no box, nothing set.
TEST_F(ProbeTest, BitrateOfAFileThatDoesNotOpen) {
  CountingFrontEnd fe;
  // junk.bin gets a message from ProbeFileInfo, but this probe stays silent on it. The record is
  // not refilled between the two files, so a write made for the first would also show up in the
  // second round.
  for (const char* file : {"missing.mp4", "junk.bin"}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(fe.ProbeBitrate(WPath(file)));
    EXPECT_EQ(fe.shown, 0);
    EXPECT_EQ(theApp.m_strMessage, L"unchanged");
    EXPECT_EQ(theApp.m_bProbeFailed, 0);
    EXPECT_EQ(theApp.m_llVideoBitrate, -7);
  }
}

TEST_F(ProbeTest, TargetBitrateTable) {
  using orv::probe::TargetVideoBitrate;
  // The odd source value shows the rounding: half of 1001 is cut to 500, and 1001 + 500 gives
  // 1501.
  EXPECT_EQ(TargetVideoBitrate(1001, L"HD READY", L""), 1501);
  EXPECT_EQ(TargetVideoBitrate(1001, L"HD", L"640x360"), 2002);
  EXPECT_EQ(TargetVideoBitrate(1001, L"FULL HD", L""), 3003);
  EXPECT_EQ(TargetVideoBitrate(1001, L"SD", L"640x360"), 1001);
  // Quality names compare exactly, so the lower-case hd has no factor and the source value stays.
  EXPECT_EQ(TargetVideoBitrate(1001, L"hd", L""), 1001);
  EXPECT_EQ(TargetVideoBitrate(1001, L"", L"1920x1080"), 6000);
  // "Same as source" acts like an empty quality and leaves the decision to the resolution.
  EXPECT_EQ(TargetVideoBitrate(1001, L"Same as source", L"854x480"), 1500);
  EXPECT_EQ(TargetVideoBitrate(1001, L"Same as source", L"800x600"), 1001);
  EXPECT_EQ(TargetVideoBitrate(1001, L"Same as source", L"Same as source"), 1001);
}

TEST_F(ProbeTest, RowTexts) {
  CBrannochFrontEnd fe;
  fe.ProbeRowInfo(WPath("av.mp4"));
  EXPECT_EQ(theApp.m_strInfoName, L"av.mp4");
  EXPECT_EQ(theApp.m_strInfoResolution, L"Resolution : 320 x 240");
  EXPECT_EQ(theApp.m_strInfoTime, L"Time : 00:00:01");
  EXPECT_EQ(theApp.m_nDuration, 1);
  // The exact size depends on what the encoder produced, so only the unit is checked.
  EXPECT_TRUE(theApp.m_strInfoSize.Right(3) == L" MB");
  EXPECT_EQ(theApp.m_bInvalidFile, 0);

  // No duration: refused, and never shown as a negative or garbage time.
  SetUp();
  fe.ProbeRowInfo(WPath("raw.m4v"));
  EXPECT_EQ(theApp.m_strInfoName, L"raw.m4v");
  // The refusal is read from the flag in the app record, and the time and duration keep their
  // earlier values.
  EXPECT_EQ(theApp.m_bInvalidFile, 1);
  EXPECT_EQ(theApp.m_strMessage, L"Couldn't find stream information.");
  EXPECT_EQ(theApp.m_strInfoTime, L"unchanged");
  EXPECT_EQ(theApp.m_nDuration, -7);

  // A file that does not open gets its name and nothing else.
  SetUp();
  fe.ProbeRowInfo(WPath("junk.bin"));
  EXPECT_EQ(theApp.m_strInfoName, L"junk.bin");
  EXPECT_EQ(theApp.m_bInvalidFile, 0);
  EXPECT_EQ(theApp.m_strMessage, L"unchanged");

  // Without an audio stream the size text keeps its previous value.
  SetUp();
  fe.ProbeRowInfo(WPath("silent.mp4"));
  EXPECT_EQ(theApp.m_strInfoTime, L"Time : 00:00:01");
  EXPECT_EQ(theApp.m_strInfoSize, L"unchanged");
  SetUp();
  fe.ProbeRowInfo(WPath("clip.AVI"));
  // Without a video stream the resolution text is left alone, while the size is still written
  // because there is audio.
  EXPECT_EQ(theApp.m_strInfoResolution, L"unchanged");
  EXPECT_NE(theApp.m_strInfoSize, L"unchanged");
}

TEST_F(ProbeTest, LoaderProbe) {
  // The indexes start at 5 so that a result of -1 or 1 proves the probe wrote them.
  int video = 5, audio = 5, noVideo = 0;
  ReadMediaInfoProbe(WPath("subs.mkv"), video, audio, noVideo);
  EXPECT_EQ(video, -1);
  EXPECT_EQ(audio, 1);  // the subtitle stream after the audio stream
  EXPECT_EQ(noVideo, 1);
  EXPECT_EQ(theApp.m_bInvalidFile, 0);
  EXPECT_EQ(theApp.m_strInfoTime, L"Time : 00:00:01");

  SetUp();
  // Making a GIF needs pictures, so in this mode the audio-only file that ProbeFileInfo accepts is
  // refused with its own message.
  theApp.m_bGifFromVideo = 1;
  noVideo = 0;
  ReadMediaInfoProbe(WPath("clip.AVI"), video, audio, noVideo);
  EXPECT_EQ(theApp.m_bInvalidFile, 1);
  EXPECT_EQ(theApp.m_strMessage, L"Gif Creater not Support Audio File.");
  EXPECT_EQ(theApp.m_strInfoTime, L"unchanged");

  // Also turns the GIF mode off again, which the last probe needs to be an ordinary one.
  SetUp();
  ReadMediaInfoProbe(WPath("av.mp4"), video, audio, noVideo);
  EXPECT_EQ(video, 0);
  EXPECT_EQ(audio, 1);
  EXPECT_EQ(theApp.m_strInfoResolution, L"Resolution : 320 x 240");
}

TEST(ProbeForms, SizeTimeAndRate) {
  // The first argument is in bits per second: 1000000 * 3600 / 8 is 450000000 bytes, and divided
  // by 1048576 that is 429.15 MB.
  EXPECT_EQ(SizeEstimateText(1000000, 3600), L"429.15 MB");
  EXPECT_EQ(SizeEstimateText(10000000, 3600), L"4.19 GB");
  EXPECT_EQ(SizeEstimateText(1073741824LL, 8), L"1.00 GB");  // exactly 1024 MB
  EXPECT_EQ(SizeEstimateText(0, 10), L"0.00 MB");
  // 3725 seconds are 1 * 3600 + 2 * 60 + 5.
  EXPECT_EQ(orv::probe::TimeText(3725), L"01:02:05");
  EXPECT_EQ(orv::probe::TimeText(0), L"00:00:00");
  // An unset or negative duration gives -1, so callers can tell it from a file of zero seconds.
  EXPECT_EQ(orv::probe::DurationSeconds(AV_NOPTS_VALUE), -1);
  EXPECT_EQ(orv::probe::DurationSeconds(-5), -1);
  // The input is in microseconds and is cut to whole seconds, so one microsecond short of three
  // seconds gives 2.
  EXPECT_EQ(orv::probe::DurationSeconds(2999999), 2);
  // The result is capped at the 32-bit maximum; a plain cast of the quotient would not fit.
  EXPECT_EQ(orv::probe::DurationSeconds(INT64_MAX), INT32_MAX);
  // The division is done in whole numbers before the result becomes a float, hence 29 and not
  // 29.97.
  EXPECT_EQ(orv::probe::FrameRateOf({30000, 1001}), 29.0f);
  // A zero denominator gives 0 instead of a division by zero, also when both parts are zero.
  EXPECT_EQ(orv::probe::FrameRateOf({25, 0}), 0.0f);
  EXPECT_EQ(orv::probe::FrameRateOf({0, 0}), 0.0f);
}

}  // namespace
