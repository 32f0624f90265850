// Job settings: the output path and suffix rules, the container, codec, size
// and audio tables of PrepareJobSettings, row matching for Merge Selected,
// and the folder-tree deletion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "app/frontend.h"
#include "tests/support/output_choice.h"
#include "platform/user/dialog.h"
#include "platform/sys/registry.h"
#include "platform/user/window.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavutil/log.h>
}

namespace fs = std::filesystem;

// Readable failure messages.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

// What the user chose: the row's format and Target texts, the output
// settings record and the tab, as the dialogs leave them.
using Choice = test_support::OutputChoice;

// Fixture for the job settings tests. The media files are made once for the suite in one temporary
// folder, while the settings under test live in the global theApp, so SetUp has to put that state
// back before each test. Most tests go through Prepare, which runs one whole job-building pass and
// hands back the finished job for comparison.
class SettingsTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. The folder has to exist before the environment and registry
  // paths are derived from it, and those are set before any test builds a front end.
  static void SetUpTestSuite() {
    av_log_set_level(AV_LOG_QUIET);
    dir_ = new testmedia::TempDir;
    setenv("HOME", dir_->dir().c_str(), 1);
    // The last argument 1 overwrites a value inherited from the shell. The folder deletion test
    // builds its tree under data/orvandel, below this path, so the two must stay in step.
    setenv("XDG_DATA_HOME", dir_->path("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_->path("config").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir_->path("cache").c_str(), 1);
    orv::platform::SetRegistryStorePath(dir_->path("registry"));
    fs::create_directories(dir_->path("out"));
    // Takes the spec by value and uses EXPECT, so a file that can't be made is reported with its
    // path and the remaining ones are still tried.
    auto make = [](testmedia::MediaSpec spec) {
      std::string error;
      EXPECT_TRUE(testmedia::make_media(spec, &error)) << spec.path << ": " << error;
    };
    // One spec is reused for all the video files, and a field once set carries over to the next
    // file. The two files that keep the default format therefore come first, and each later one
    // sets its own.
    testmedia::MediaSpec v;
    v.duration = 1.0;
    // 352 x 288 is the size the tables expect wherever the source's size is kept. It differs from
    // the 640 x 360 that InitJobSettings puts in, so a default left in place shows up as a
    // failure.
    v.width = 352;
    v.height = 288;
    v.path = dir_->path("clip.part1.avi");
    make(v);
    v.path = dir_->path("movie.mp4");
    make(v);
    v.path = dir_->path("noext");
    v.format = "matroska";
    make(v);
    v.path = dir_->path("phone.3gp");
    v.format = "3gp";
    make(v);
    v.path = dir_->path("film.divx");
    v.format = "avi";
    make(v);
    testmedia::MediaSpec a;
    a.duration = 1.0;
    // With no video stream, this file gives the cases where width, height and frame rate come out
    // as 0 and the video stream as -1.
    a.video = false;
    // Differs from the default of 44100 on purpose: the "source-rate" row can only see 22050 if
    // the rate was read from the file.
    a.sample_rate = 22050;
    a.path = dir_->path("song.mka");
    make(a);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Besides the call gtest makes before each test, the table test calls this by hand for every
  // row. It doesn't empty m_vecJobs or m_arrSourceFiles, so a test that fills those clears them
  // itself.
  void SetUp() override {
    CBrannochApp& app = theApp;
    app.m_bGifJob = app.m_bMetadataJob = app.m_bTrimSaveJob = app.m_bTrimDelete = 0;
    app.m_arrFileSettings.RemoveAll();
    app.m_stEditedScratch = structEdid();
    app.m_nTrimStart = app.m_nTrimEnd = 0;
    app.m_nSourceFrameRate = app.m_nSourceSampleRate = 0;
    app.m_strOutputFolder = CString::FromUtf8(dir_->path("out"));
    // A marker that is no real suffix, so a test expecting "_1.ts" or an empty suffix passes only
    // if the job pass wrote it.
    app.m_strOutputSuffix = L"unchanged";
    // Tests that call Prepare with their own front end and no Apply, such as the edited file test,
    // rely on this default choice and its MP4 format.
    Apply(Choice());
  }

  static void Apply(const Choice& c) { test_support::apply_output_choice(c); }

  // One job-building pass for one source, in the callers' order.
  static FileOutputSet Prepare(CBrannochFrontEnd& fe, const std::string& source) {
    const CString src = CString::FromUtf8(dir_->path(source));
    // Emptying the list first keeps a front end used for several passes from finding its earlier
    // job for the same source. The replacement test needs that job to be found, so it runs its own
    // sequence instead of this one.
    fe.m_vecJobSettings.clear();
    fe.ClearCommandLines();
    fe.InitJobSettings();
    fe.SetSourceFile(src);
    fe.m_strJobSource = src;
    fe.PrepareJobSettings();
    fe.AddJob(fe.m_stCurrentJob);
    // Returned by value, because the overload below destroys its front end on return.
    return fe.m_stCurrentJob;
  }
  static FileOutputSet Prepare(const Choice& c, const std::string& source = "clip.part1.avi") {
    // The choice has to be in place before the pass starts, since the job is built from what it
    // leaves in theApp.
    Apply(c);
    CBrannochFrontEnd fe;
    return Prepare(fe, source);
  }
  static CString Out(const std::string& name) { return CString::FromUtf8(dir_->path("out/" + name)); }

  // Static so that the suite-wide set-up and the static helpers can use it. It is valid only
  // between SetUpTestSuite and TearDownTestSuite.
  static testmedia::TempDir* dir_;
};
testmedia::TempDir* SettingsTest::dir_ = nullptr;

TEST_F(SettingsTest, DefaultJob) {
  CBrannochFrontEnd fe;
  // Stale stream numbers are put in first, so the checks for -1 below prove that InitJobSettings
  // resets them rather than finding them untouched.
  fe.m_stCurrentJob.m_nVideoStream = 4;
  fe.m_nProbedAudioStream = 3;
  fe.InitJobSettings();
  const FileOutputSet& j = fe.m_stCurrentJob;
  EXPECT_EQ(j.m_strFormat, L"Auto");
  EXPECT_EQ(j.m_strVideoCodec, L"Auto");
  EXPECT_EQ(j.m_strAudioCodec, L"Auto");
  EXPECT_EQ(j.m_strSpare, L"Auto");
  EXPECT_EQ(j.m_nVideoBitrate, 800);
  EXPECT_EQ(j.m_dFrameRate, 25.0);
  // The size and the audio bitrate of 64 are starting values only: the table below expects 352 x
  // 288 and 128 for a plain movie, so PrepareJobSettings must replace them.
  EXPECT_EQ(j.m_nWidth, 640);
  EXPECT_EQ(j.m_nHeight, 360);
  EXPECT_EQ(j.m_nAudioBitrate, 64);
  EXPECT_EQ(j.m_nSampleRate, 44100);
  EXPECT_EQ(j.m_nChannels, 2);
  EXPECT_EQ(j.m_nVideoStream, -1);
  EXPECT_EQ(j.m_nAudioStream, -1);
  EXPECT_EQ(fe.m_nProbedVideoStream, -1);
  EXPECT_EQ(fe.m_nProbedAudioStream, -1);
}

// One row of the table: a choice and a source go in, and the remaining fields are what the
// finished job must hold. The rows are filled by position, so a field added or moved here shifts
// every row. Inside a choice, fields that aren't named keep the defaults of OutputChoice.
struct FieldsCase {
  const char* name;
  Choice choice;
  const char* source;
  // Compared with case: the extension repeats the format text as it was picked, so "MP4" gives
  // movie_1.MP4 and "mp4" gives movie_1.mp4.
  const char* output;  // file name in the output folder
  // Container and codecs are expected under their FFmpeg names, not the captions the user sees:
  // "MKV" becomes matroska, "HEVC" becomes libx265 and "mp3" becomes libmp3lame. "Auto" means that
  // no name was settled on.
  const wchar_t* format;
  const wchar_t* video;
  const wchar_t* audio;
  // These follow the source even when the output is audio only, so an MP3 made from movie.mp4
  // still carries 352 x 288 at 25. Only a source without video gives zeros.
  int width, height;
  double rate;
  int audioBitrate, sampleRate, channels;
};

// Runs every row through a full pass and compares the whole job, so a rule changed for one format
// also shows its effect on the others. Some rows pin several rules at once. In "h263-size" the
// target 320x240 comes out as 176 x 144, the next standard H.263 size below it, and the container
// turns into 3gp with aac audio, while the file is still named movie_1.MP4.
TEST_F(SettingsTest, JobFieldsFromTheChoice) {
  const FieldsCase cases[] = {
      // A name with two dots keeps the part before the first.
      {"mp4-presets", {}, "clip.part1.avi", "clip_1.MP4", L"mp4", L"libx264", L"Auto", 352, 288, 25, 128, 44100, 2},
      {"mp4-advanced",
       {.tab = 0},
       "clip.part1.avi",
       "clip_1.MP4",
       L"mp4",
       L"mpeg4",
       L"Auto",
       352,
       288,
       25,
       128,
       44100,
       2},
      // Same extension ignoring case: the container's own encoder.
      {"avi-from-avi",
       {.format = L"AVI"},
       "clip.part1.avi",
       "clip_1.AVI",
       L"avi",
       L"Auto",
       L"Auto",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"mkv-is-matroska",
       {.format = L"MKV", .videoCodec = L"HEVC", .audioCodec = L"mp3"},
       "movie.mp4",
       "movie_1.MKV",
       L"matroska",
       L"libx265",
       L"libmp3lame",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"mp3",
       {.format = L"MP3"},
       "movie.mp4",
       "movie_1.MP3",
       L"Auto",
       L"Auto",
       L"libmp3lame",
       352,
       288,
       25,
       128,
       44100,
       2},
      // A WAV file is PCM, the codec picked or "Auto".
      {"wav-pcm",
       {.format = L"WAV", .audioCodec = L"pcm"},
       "movie.mp4",
       "movie_1.WAV",
       L"Auto",
       L"Auto",
       L"pcm_s16le",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"wav-auto",
       {.format = L"WAV"},
       "movie.mp4",
       "movie_1.WAV",
       L"Auto",
       L"Auto",
       L"pcm_s16le",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"m4a",
       {.format = L"M4A", .bitrate = L"256 Kbps"},
       "movie.mp4",
       "movie_1.M4A",
       L"ipod",
       L"Auto",
       L"aac",
       352,
       288,
       25,
       256,
       44100,
       2},
      {"ogg",
       {.format = L"OGG"},
       "movie.mp4",
       "movie_1.OGG",
       L"ogg",
       L"Auto",
       L"libvorbis",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"wma-default",
       {.format = L"WMA"},
       "movie.mp4",
       "movie_1.WMA",
       L"Auto",
       L"Auto",
       L"wmav1",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"wma-chosen",
       {.format = L"WMA", .audioCodec = L"wmav2"},
       "movie.mp4",
       "movie_1.WMA",
       L"Auto",
       L"Auto",
       L"wmav2",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"aiff",
       {.format = L"AIFF"},
       "movie.mp4",
       "movie_1.AIFF",
       L"Auto",
       L"Auto",
       L"pcm_s24be",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"webm",
       {.format = L"webm"},
       "movie.mp4",
       "movie_1.webm",
       L"Auto",
       L"Auto",
       L"libvorbis",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"asf",
       {.format = L"ASF", .videoCodec = L"msmpeg4", .audioCodec = L"wmav2"},
       "movie.mp4",
       "movie_1.ASF",
       L"asf",
       L"msmpeg4",
       L"wmav2",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"vob",
       {.format = L"VOB", .videoCodec = L"MPEG-2", .audioCodec = L"ac3", .frameRate = L"23"},
       "movie.mp4",
       "movie_1.VOB",
       L"vob",
       L"mpeg2video",
       L"ac3",
       352,
       288,
       23,
       128,
       44100,
       2},
      {"swf-flv",
       {.format = L"SWF", .videoCodec = L"FLV", .audioCodec = L"mp3"},
       "movie.mp4",
       "movie_1.SWF",
       L"swf",
       L"flv",
       L"libmp3lame",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"avi-divx-pcm",
       {.format = L"AVI", .videoCodec = L"divx", .audioCodec = L"PCM"},
       "movie.mp4",
       "movie_1.AVI",
       L"avi",
       L"wmv1",
       L"pcm_s16le",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"avi-xvid-mp3",
       {.format = L"AVI", .videoCodec = L"xvid", .audioCodec = L"mp3"},
       "movie.mp4",
       "movie_1.AVI",
       L"avi",
       L"libxvid",
       L"libmp3lame",
       352,
       288,
       25,
       128,
       44100,
       2},
      {"webm-vp8-caption",
       {.format = L"webm", .videoCodec = L"VP8"},
       "movie.mp4",
       "movie_1.webm",
       L"Auto",
       L"libvpx-vp9",
       L"libvorbis",
       352,
       288,
       25,
       128,
       44100,
       2},
      // There is no "xvid" muxer: the AVI container.
      {"xvid-container",
       {.format = L"xvid"},
       "movie.mp4",
       "movie_1.xvid",
       L"avi",
       L"Auto",
       L"Auto",
       352,
       288,
       25,
       128,
       44100,
       2},
      // Audio choices: sample rate, mono, frame rate text.
      {"audio-choices",
       {.format = L"MP4", .frameRate = L"29", .bitrate = L"96 Kbps", .sampleRate = L"22050 Hz", .channel = L"1"},
       "movie.mp4",
       "movie_1.MP4",
       L"mp4",
       L"Auto",
       L"Auto",
       352,
       288,
       29,
       96,
       22050,
       1},
      // The AC3 encoder has no 22050 Hz: the nearest rate it has.
      {"ac3-rate",
       {.format = L"AC3", .sampleRate = L"22050 Hz"},
       "movie.mp4",
       "movie_1.AC3",
       L"Auto",
       L"Auto",
       L"ac3",
       352,
       288,
       25,
       128,
       32000,
       2},
      // "Auto" takes the source's sample rate.
      {"source-rate", {.format = L"MKA"}, "song.mka", "song_1.MKA", L"Auto", L"Auto", L"aac", 0, 0, 0, 128, 22050, 2},
      // Target texts.
      {"resolution-target",
       {.target = L"Resolution : 1280 x 720"},
       "movie.mp4",
       "movie_1.MP4",
       L"mp4",
       L"Auto",
       L"Auto",
       1280,
       720,
       25,
       128,
       44100,
       2},
      // The F4V container has no place for the xvid encoder's video: the 3GP one of its family.
      // 4:2:0 encoders take no odd sizes.
      {"odd-size",
       {.target = L"Resolution : 321 x 241"},
       "movie.mp4",
       "movie_1.MP4",
       L"mp4",
       L"Auto",
       L"Auto",
       320,
       240,
       25,
       128,
       44100,
       2},
      {"uhd-xvid",
       {.format = L"FLV", .target = L"Resolution : 3840 x 2160"},
       "movie.mp4",
       "movie_1.FLV",
       L"flv",
       L"libxvid",
       L"Auto",
       3840,
       2160,
       25,
       128,
       44100,
       2},
      {"device-rule",
       {.target = L"Galaxy S5", .resolution = L"", .device = L"Galaxy S5"},
       "movie.mp4",
       "movie_1.MP4",
       L"mp4",
       L"Auto",
       L"Auto",
       320,
       240,
       25,
       128,
       44100,
       2},
      // A model pick stores its name as the resolution: the same device size.
      {"device-picked",
       {.format = L"mp4", .target = L"Xperia X10", .resolution = L"Xperia X10", .device = L"Xperia X10"},
       "movie.mp4",
       "movie_1.mp4",
       L"mp4",
       L"Auto",
       L"Auto",
       320,
       240,
       25,
       128,
       44100,
       2},
      // A device without a fixed size keeps the source's size.
      {"device-no-size",
       {.format = L"mp4", .target = L"iPhone X", .resolution = L"iPhone X", .device = L"iPhone X"},
       "movie.mp4",
       "movie_1.mp4",
       L"mp4",
       L"Auto",
       L"Auto",
       352,
       288,
       25,
       128,
       44100,
       2},
      // H.263 takes only its own sizes, and the MP4 muxer does not carry it.
      {"h263-size",
       {.target = L"320x240", .videoCodec = L"H263"},
       "movie.mp4",
       "movie_1.MP4",
       L"3gp",
       L"h263",
       L"aac",
       176,
       144,
       25,
       128,
       44100,
       2},
      // A name without an extension keeps its name.
      // Without a format the source's extension names the container.
      {"3gp-source", {.format = L""}, "phone.3gp", "phone_1.3gp", L"3gp", L"Auto", L"Auto", 352, 288, 25, 128, 44100, 2},
      {"divx-source", {.format = L""}, "film.divx", "film_1.divx", L"avi", L"Auto", L"Auto", 352, 288, 25, 128, 44100, 2},
      {"no-extension", {.format = L""}, "noext", "noext_1.", L"Auto", L"Auto", L"Auto", 352, 288, 25, 128, 44100, 2},
  };
  for (const FieldsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // gtest calls SetUp once per test, not once per row. Without this call, settings that one
    // row's pass wrote into theApp could leak into the next.
    SetUp();
    const FileOutputSet j = Prepare(c.choice, c.source);
    EXPECT_EQ(j.m_strSourcePath, CString::FromUtf8(dir_->path(c.source)));
    EXPECT_EQ(j.m_strOutputPath, Out(c.output));
    EXPECT_EQ(j.m_strFormat, c.format);
    EXPECT_EQ(j.m_strVideoCodec, c.video);
    EXPECT_EQ(j.m_strAudioCodec, c.audio);
    EXPECT_EQ(j.m_nWidth, c.width);
    EXPECT_EQ(j.m_nHeight, c.height);
    // Exact comparison of doubles works here because the expected rates are whole numbers.
    EXPECT_EQ(j.m_dFrameRate, c.rate);
    EXPECT_EQ(j.m_nAudioBitrate, c.audioBitrate);
    EXPECT_EQ(j.m_nSampleRate, c.sampleRate);
    EXPECT_EQ(j.m_nChannels, c.channels);
    EXPECT_EQ(j.m_nFileSize, fs::file_size(dir_->path(c.source)));
    // The table has no column for the video bitrate. This only checks that the job agrees with the
    // value theApp holds after the pass, not that it is a particular number.
    EXPECT_EQ(j.m_nVideoBitrate, static_cast<int>(theApp.m_llVideoBitrate));
  }
}

// Every model of the catalogue, picked (its name stored as the resolution)
// or left at the brand's first model (no resolution): the fixed device size,
// or the source's size for a model without one.
TEST_F(SettingsTest, DevicePresetSizes) {
  const wchar_t* const models[] = {L"iPhone X",  L"iPhone 8",  L"iPhone 7",    L"iPhone 6",     L"iPhone 5S",
                                   L"iPhone 5",  L"Galaxy S",  L"Galaxy S2",   L"Galaxy S3",    L"Galaxy S4",
                                   L"Galaxy S5", L"Galaxy S6", L"Galaxy S8",   L"Galaxy Nexus", L"Xperia X10",
                                   L"Xperia X8", L"Vivaz",     L"Sony Walkman"};
  for (const wchar_t* model : models) {
    for (bool picked : {true, false}) {
      SCOPED_TRACE(CString(model).ToUtf8() + (picked ? " picked" : ""));
      const FileOutputSet j = Prepare(
          {.format = L"mp4", .target = model, .resolution = picked ? model : L"", .device = model}, "movie.mp4");
      // iPhone X is the one model in the list without a fixed size, so it keeps the source's 352 x
      // 288 and the other 17 give 320 x 240. Another model of that kind has to be excepted here
      // too. The wstring makes this a comparison of text; two plain pointers would compare
      // addresses.
      const bool fixed = std::wstring(model) != L"iPhone X";
      EXPECT_EQ(j.m_nWidth, fixed ? 320 : 352);
      EXPECT_EQ(j.m_nHeight, fixed ? 240 : 288);
      EXPECT_EQ(j.m_strFormat, L"mp4");
    }
  }
}

TEST_F(SettingsTest, StreamsAndTargetTextWriteBack) {
  FileOutputSet j = Prepare({.target = L"Resolution : 640 x 360"}, "movie.mp4");
  EXPECT_EQ(j.m_nVideoStream, 0);
  EXPECT_EQ(j.m_nAudioStream, 1);
  // The pass rewrites the target text in theApp and drops the "Resolution : " prefix, so code that
  // runs afterwards sees the short form.
  EXPECT_EQ(theApp.m_strTargetInfo, L"640 x 360");
  j = Prepare({.format = L"MP3"}, "song.mka");
  // A missing stream is -1, and the audio number is the stream's place in the file: 1 behind the
  // video in movie.mp4, 0 in the audio-only file.
  EXPECT_EQ(j.m_nVideoStream, -1);
  EXPECT_EQ(j.m_nAudioStream, 0);
  EXPECT_EQ(j.m_nWidth, 0);
}

TEST_F(SettingsTest, PerFileRecordMatchesTheFullPath) {
  const CString path = CString::FromUtf8(dir_->path("movie.mp4"));
  AdvancedSet mine;
  mine.m_strFileName = mine.m_strFileName2 = path;
  // Mono and 32000 Hz differ from the defaults of 2 channels and 44100 Hz, so the job itself shows
  // whether this record was used.
  mine.m_strChannel = L"1";
  mine.m_strSampleRate = L"32000 Hz";
  // The copies keep the full path in m_strFileName2 and the rate of 32000 Hz; only m_strFileName
  // and the channel differ. Neither may apply below, which shows that m_strFileName decides the
  // match.
  AdvancedSet other = mine;
  // The same name in another folder, and the name alone, are other files.
  other.m_strFileName = CString::FromUtf8(dir_->path("other/movie.mp4"));
  AdvancedSet bare = mine;
  bare.m_strFileName = L"movie.mp4";
  bare.m_strChannel = L"2";
  other.m_strChannel = L"2";
  Apply(Choice());
  theApp.m_arrFileSettings.Add(other);
  theApp.m_arrFileSettings.Add(bare);
  // The matching record goes in last, so the search has to pass over the two near misses to reach
  // it.
  theApp.m_arrFileSettings.Add(mine);
  CBrannochFrontEnd fe;
  FileOutputSet j = Prepare(fe, "movie.mp4");
  EXPECT_EQ(j.m_nChannels, 1);
  EXPECT_EQ(j.m_nSampleRate, 32000);
  EXPECT_EQ(theApp.m_stFileSettingsMatch.m_strFileName, path);

  // Index 2 is the matching record. With it gone the job falls back to the general settings, so
  // the rate is 44100 although both remaining records say 32000.
  theApp.m_arrFileSettings.RemoveAt(2);
  j = Prepare(fe, "movie.mp4");
  EXPECT_EQ(j.m_nChannels, 2);
  EXPECT_EQ(j.m_nSampleRate, 44100);
  // The match record is filled even when nothing matched, so its being set is no sign that
  // per-file settings were applied.
  EXPECT_EQ(theApp.m_stFileSettingsMatch.m_strFileName, L"movie.mp4");  // the last entry walked
}

// Takes the job flags in turn on one front end. Each flag stays set until it is cleared by hand,
// and the pass itself writes to theApp, so the order of the blocks and the Apply calls between
// them matter.
TEST_F(SettingsTest, SuffixRules) {
  CBrannochApp& app = theApp;
  CBrannochFrontEnd fe;

  app.m_bTrimSaveJob = 1;
  Apply(Choice());
  Prepare(fe, "movie.mp4");
  EXPECT_EQ(fe.m_strJobOutput, Out("movie_1.ts"));
  // A trim save job overrules the chosen format and stores "ts" in theApp, which is why later
  // blocks apply a choice again before relying on the format.
  EXPECT_EQ(app.m_strOutputFormat, L"ts");
  EXPECT_EQ(app.m_strOutputSuffix, L"_1.ts");

  Apply({.format = L""});
  Prepare(fe, "movie.mp4");
  EXPECT_EQ(fe.m_strJobOutput, Out("movie_1.ts"));
  // Set on top of m_bTrimSaveJob, which is still 1. Together they leave neither number nor
  // extension, so movie_1.ts becomes plain movie.
  app.m_bTrimDelete = 1;
  Prepare(fe, "movie.mp4");
  EXPECT_EQ(fe.m_strJobOutput, Out("movie"));
  EXPECT_EQ(app.m_strOutputSuffix, L"");
  app.m_bTrimSaveJob = app.m_bTrimDelete = 0;

  app.m_bMetadataJob = 1;
  Apply(Choice());
  Prepare(fe, "movie.mp4");
  // A metadata job keeps the source's own extension: lower-case mp4 from movie.mp4, not the MP4 of
  // the default choice.
  EXPECT_EQ(fe.m_strJobOutput, Out("movie_1.mp4"));
  app.m_bMetadataJob = 0;

  app.m_bGifJob = 1;
  // Another marker: a GIF job names its file movie_1.gif without touching the stored suffix, so
  // this text must survive the pass.
  app.m_strOutputSuffix = L"kept";
  Prepare(fe, "movie.mp4");
  EXPECT_EQ(fe.m_strJobOutput, Out("movie_1.gif"));
  EXPECT_EQ(app.m_strOutputSuffix, L"kept");
  app.m_bGifJob = 0;

  EXPECT_EQ(app.m_strOutputFolderSlash, CString::FromUtf8(dir_->path("out/")));
}

TEST_F(SettingsTest, EditedFileIsSavedUnderTheListedName) {
  CBrannochApp& app = theApp;
  app.m_stEditedScratch.m_strEditedPath = CString::FromUtf8(dir_->path("movie.mp4"));
  // Only the text of this path matters, so the file needn't exist. The media is read from the
  // edited copy, and the name is cut at the first dot: Holiday.2019.avi gives Holiday_1.MP4.
  app.m_stEditedScratch.m_strSourcePath = L"/videos/Holiday.2019.avi";
  CBrannochFrontEnd fe;
  fe.m_bEditedSource = 1;
  Prepare(fe, "movie.mp4");
  EXPECT_EQ(fe.m_strJobOutput, Out("Holiday_1.MP4"));
  // The edited paths stay filled in. Clearing the flag alone brings back the source's own name, so
  // the flag decides and not the presence of a path.
  fe.m_bEditedSource = 0;
  Prepare(fe, "movie.mp4");
  EXPECT_EQ(fe.m_strJobOutput, Out("movie_1.MP4"));
}

TEST_F(SettingsTest, RejectedSourceKeepsThePreviousOutput) {
  // The extension is a valid one, so the file can only be refused by looking at its content.
  std::ofstream(dir_->path("junk.mp4")) << "not media";
  CBrannochFrontEnd fe;
  Prepare(fe, "movie.mp4");
  const CString before = fe.m_strJobOutput;
  // Set after the good pass, so that any write to the suffix by the refused call would be noticed.
  theApp.m_strOutputSuffix = L"before";
  fe.SetSourceFile(CString::FromUtf8(dir_->path("junk.mp4")));
  EXPECT_EQ(fe.m_strJobOutput, before);
  EXPECT_EQ(theApp.m_strOutputSuffix, L"before");
}

// A second job for a source the front end already lists takes the first
// one's place, as the editor's and the GIF maker's passes list theirs: the
// queue holds one list for it, built from the new settings; another source
// is added beside it. A source refused, or a new pass, is no replacement.
TEST_F(SettingsTest, SecondJobOfTheSameSourceReplacesTheFirst) {
  CBrannochApp& app = theApp;
  CBrannochFrontEnd fe;
  fe.ClearCommandLines();
  fe.InitJobSettings();
  // The order matters: SetSourceFile looks the source up among the listed jobs and sets
  // m_bReplaceJob and m_nCurrentJobIndex, and ListCurrentJob comes last to put the finished job in
  // its place. InitJobSettings is left out because it would drop a pending replacement.
  auto pass = [&](const std::string& source) {
    const CString src = CString::FromUtf8(dir_->path(source));
    fe.SetSourceFile(src);
    fe.m_strJobSource = src;
    fe.PrepareJobSettings();
    fe.ListCurrentJob();
  };
  pass("movie.mp4");
  EXPECT_EQ(fe.m_bReplaceJob, 0);
  pass("clip.part1.avi");
  // Changed only before the third pass, so the listed outputs tell the jobs apart: the movie's
  // entry must turn into AVI while the clip's stays MP4.
  Apply({.format = L"AVI"});
  pass("movie.mp4");
  EXPECT_EQ(fe.m_bReplaceJob, 1);
  EXPECT_EQ(fe.m_nCurrentJobIndex, 0);
  ASSERT_EQ(fe.m_vecJobSettings.size(), 2u);
  EXPECT_EQ(fe.m_vecJobSettings[0].m_strOutputPath, Out("movie_1.AVI"));
  EXPECT_EQ(fe.m_vecJobSettings[1].m_strOutputPath, Out("clip_1.MP4"));
  fe.BuildAllCommandLines();
  ASSERT_EQ(app.m_vecJobs.size(), 2u);
  // The output path is the last argument of a job's list, so back() is enough to see which
  // settings the list was built from.
  EXPECT_EQ(app.m_vecJobs[0].back(), Out("movie_1.AVI"));
  EXPECT_EQ(app.m_vecJobs[1].back(), Out("clip_1.MP4"));
  // The queue belongs to theApp and SetUp doesn't clear it, so these two jobs would otherwise
  // still be there for later tests.
  app.m_vecJobs.clear();

  std::ofstream(dir_->path("junk.mp4")) << "not media";
  fe.SetSourceFile(CString::FromUtf8(dir_->path("movie.mp4")));
  EXPECT_EQ(fe.m_bReplaceJob, 1);
  // The call before left a replacement pending for entry 0. Refusing the new source must cancel
  // it, or the next job listed could overwrite the movie's entry.
  fe.SetSourceFile(CString::FromUtf8(dir_->path("junk.mp4")));
  EXPECT_EQ(fe.m_bReplaceJob, 0);
  EXPECT_EQ(fe.m_nCurrentJobIndex, -1);
  fe.SetSourceFile(CString::FromUtf8(dir_->path("movie.mp4")));
  fe.InitJobSettings();
  EXPECT_EQ(fe.m_bReplaceJob, 0);
  EXPECT_EQ(fe.m_nCurrentJobIndex, -1);
  // A place that is gone appends: the job is not lost.
  fe.ReplaceJob(fe.m_stCurrentJob, 7);
  // The list held two jobs, so index 7 lies past its end and the job becomes the third entry.
  EXPECT_EQ(fe.m_vecJobSettings.size(), 3u);
}

// A row panel with the controls the front end reads (one row per listed source).
HWND MakeRow(const wchar_t* name, const wchar_t* format, const wchar_t* target, bool checked) {
  // A popup without a parent, so no main window is needed. The caller owns the panel, and
  // destroying it destroys the child controls as well.
  HWND panel = CreateWindowEx(0, WC_STATIC, L"", WS_POPUP, 0, 0, 200, 50, nullptr, nullptr, nullptr, nullptr);
  auto child = [&](const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    // For a child window the menu argument carries the control ID, and that ID is how the controls
    // are found again.
    CreateWindowEx(0, cls, text, WS_CHILD | style, 0, 0, 10, 10, panel,
                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  };
  child(WC_BUTTON, L"", BS_AUTOCHECKBOX, IDC_ROW_SELECT);
  child(WC_STATIC, name, 0, IDC_ROW_NAME);
  child(WC_BUTTON, format, 0, IDC_ROW_FORMAT);
  child(WC_STATIC, target, 0, IDC_ROW_TARGET);
  // Has to follow the creation of the check box, because it looks the control up by its ID.
  CheckDlgButton(panel, IDC_ROW_SELECT, checked ? BST_CHECKED : BST_UNCHECKED);
  return panel;
}

// Replaces the lookup of row panels, so row matching can run without the real window. A null entry
// stands for a row that has no panel, and a row number outside the list throws from at().
class RowsFrontEnd : public CBrannochFrontEnd {
 public:
  HWND FrontEndRowPanel(int row) override { return rows.at(static_cast<std::size_t>(row)); }
  std::vector<HWND> rows;
};

TEST_F(SettingsTest, MatchRowForMergeSelected) {
  CBrannochApp& app = theApp;
  app.m_arrSourceFiles.RemoveAll();
  app.m_arrSourceFiles.Add(L"/v/a.mp4");
  app.m_arrSourceFiles.Add(L"/w/b.mp4");
  app.m_arrSourceFiles.Add(L"/x/c.mp4");
  RowsFrontEnd fe;
  // Row 0 is not checked, row 1 has no panel and row 2 is the one to find. Its name belongs to the
  // second source and not the third, so a match by position would give /x/c.mp4.
  fe.rows = {MakeRow(L"a.mp4", L"AVI", L"Resolution : 1 x 1", false), nullptr,
             MakeRow(L"b.mp4", L"MKV", L"Resolution : 640 x 360", true)};
  ASSERT_NE(fe.rows[0], nullptr);
  app.m_strOutputFormat = L"before";
  EXPECT_EQ(fe.MatchRowForCurrentFile(0), 1);
  EXPECT_EQ(fe.m_strMatchedSource, L"/w/b.mp4");
  EXPECT_EQ(app.m_strOutputFormat, L"MKV");
  // Row matching copies the row's text as it stands, prefix included; it is PrepareJobSettings
  // that shortens it.
  EXPECT_EQ(app.m_strTargetInfo, L"Resolution : 640 x 360");

  CheckDlgButton(fe.rows[2], IDC_ROW_SELECT, BST_UNCHECKED);
  app.m_strOutputFormat = L"before";
  // With no row checked the result is 0 and the output format in theApp keeps its earlier value.
  EXPECT_EQ(fe.MatchRowForCurrentFile(0), 0);
  EXPECT_EQ(app.m_strOutputFormat, L"before");
  for (HWND h : fe.rows)
    if (h) DestroyWindow(h);
  app.m_arrSourceFiles.RemoveAll();
}

// Covers what deletion may and may not reach: a nested tree, links inside it, a folder elsewhere,
// a link given as the folder itself, and an empty folder.
TEST_F(SettingsTest, DeleteFolderTreeStaysInsideTheProgramFolders) {
  const fs::path root = dir_->path("data/orvandel/work/Videos/frames");
  const fs::path outside = dir_->path("precious");
  fs::create_directories(root / "sub/deeper");
  fs::create_directories(outside);
  std::ofstream(root / "1.jpeg") << "x";
  std::ofstream(root / "sub/deeper/2.jpeg") << "x";
  std::ofstream(outside / "keep.txt") << "x";
  // Both links lead to the folder outside the tree. A deletion that followed them would take
  // keep.txt along, so that file is checked after each risky call.
  fs::create_directory_symlink(outside, root / "sub/link");
  fs::create_symlink(outside / "keep.txt", root / "file-link");

  DeleteFolderTree(CString::FromUtf8(root.string()));
  // symlink_status looks at the entry itself, whereas a plain exists follows a link and reports on
  // its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // A folder that is not the program's own is left alone.
  DeleteFolderTree(CString::FromUtf8(outside.string()));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // A link named as the folder goes, its target stays.
  const fs::path link = dir_->path("data/orvandel/work/Videos/link");
  fs::create_directory_symlink(outside, link);
  DeleteFolderTree(CString::FromUtf8(link.string()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // An empty folder goes too.
  fs::create_directories(root);
  // The first deletion already removed this folder, so it was created again, this time with
  // nothing in it.
  DeleteFolderTree(CString::FromUtf8(root.string()));
  EXPECT_FALSE(fs::exists(root));
}

}  // namespace
