// The output choices: the catalogue the dialog and the front end share, the
// storing rules of the chosen records, and the size estimate on generated
// files.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/frontend_codecs.h"
#include "app/probe.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavutil/log.h>
}

// Pins the tables and rules behind the output choice: which formats, codecs, models and bitrates
// are offered, how a choice is stored for one file or for all, and what size an output is
// estimated at. Catalogue lookups are compared as text and need no setup. The storing tests put a
// choice into the global app record, call a store function and read the per-file and global arrays
// back, so a fixture empties those around each test. The estimate tests generate small media files
// once and build expected sizes on the bitrate probed there. PrintTo makes gtest print a CString
// as quoted UTF-8.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

namespace cat = orv::catalogue;
using orv::probe::EstimateStatus;

// Copies the entries into std::wstring because the lists hold wchar_t pointers, and comparing
// those would compare addresses instead of text.
std::vector<std::wstring> Texts(cat::Items items) { return {items.begin(), items.end()}; }

// The limit also covers the nested lists, models per brand and video codecs per format, so a
// thirteenth entry in one of them fails here.
TEST(OutputCatalogue, NoListOverTwelveItems) {
  for (cat::Items items : {cat::Brands(), cat::VideoFormats(), cat::MobileFormats(), cat::AudioFormats(),
                           cat::Resolutions(), cat::Qualities(), cat::FrameRates(), cat::Bitrates(),
                           cat::SampleRates(), cat::Channels()})
    EXPECT_LE(items.size(), 12u);
  for (const wchar_t* brand : cat::Brands()) EXPECT_LE(cat::ModelsOf(brand).size(), 12u);
  for (const wchar_t* format : cat::VideoFormats()) {
    const cat::VideoFormatCodecs* row = cat::CodecsOfVideoFormat(format);
    // A format listed without a codec row gives null, and the assert ends the test before the row
    // is read.
    ASSERT_NE(row, nullptr) << CString(format).ToUtf8();
    EXPECT_LE(row->videoItems.size(), 12u);
    // Auto has to stay the first entry of both codec lists. Calling front() also relies on neither
    // list being empty.
    EXPECT_EQ(row->videoItems.front(), std::wstring(L"Auto"));
    EXPECT_EQ(row->audioItems.front(), std::wstring(L"Auto"));
  }
  // The audio lookup reports an unknown format by an empty list, not by null as the video lookup
  // does.
  for (const wchar_t* format : cat::AudioFormats()) EXPECT_FALSE(cat::CodecsOfAudioFormat(format).empty());
}

TEST(OutputCatalogue, CodecsAFormatOffers) {
  struct Row {
    const wchar_t* format;
    const wchar_t* pickCaption;
    // audioPick is the list offered when a format is picked, audioOpening the one used on a
    // reopening. In this table they differ only for AVI.
    std::vector<std::wstring> video, audioPick, audioOpening;
  };
  const Row rows[] = {
      {L"MP4", L"MPEG-4", {L"Auto", L"MPEG-4", L"H264"}, {L"Auto", L"aac", L"ac3"}, {L"Auto", L"aac", L"ac3"}},
      {L"mp4", L"MPEG-4", {L"Auto", L"MPEG-4", L"H264"}, {L"Auto", L"aac", L"ac3"}, {L"Auto", L"aac", L"ac3"}},
      // Picks offer lower-case names, a reopening the upper-case ones.
      {L"AVI", L"xvid", {L"Auto", L"xvid", L"H264", L"divx", L"MJPEG"}, {L"Auto", L"mp3", L"pcm"},
       {L"Auto", L"MP3", L"PCM"}},
      {L"MKV", L"H264", {L"Auto", L"xvid", L"H264", L"HEVC"}, {L"Auto", L"aac", L"ac3", L"mp3"},
       {L"Auto", L"aac", L"ac3", L"mp3"}},
      {L"WMV", L"WMV1", {L"Auto", L"WMV1", L"WMV2"}, {L"Auto", L"wmav1", L"wmav2"}, {L"Auto", L"wmav1", L"wmav2"}},
      {L"VOB", L"MPEG-2", {L"Auto", L"MPEG-2"}, {L"Auto", L"ac3", L"aac"}, {L"Auto", L"ac3", L"aac"}},
      {L"webm", L"libvpx-vp9", {L"Auto", L"libvpx-vp9"}, {L"Auto", L"libvorbis"}, {L"Auto", L"libvorbis"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(CString(r.format).ToUtf8());
    const cat::VideoFormatCodecs* row = cat::CodecsOfVideoFormat(r.format);
    ASSERT_NE(row, nullptr);
    // The caption does not follow from the list order: MP4 expects its second entry, MPEG-4, but
    // MKV expects its third, H264.
    EXPECT_EQ(std::wstring(row->pickCaption), r.pickCaption);
    EXPECT_EQ(Texts(row->videoItems), r.video);
    EXPECT_EQ(Texts(row->audioItems), r.audioPick);
    EXPECT_EQ(Texts(row->audioItemsOpening), r.audioOpening);
  }
  // Only the listed spellings match.
  EXPECT_EQ(cat::CodecsOfVideoFormat(L"vob"), nullptr);
  // MP4 and mp4 each have a row but Mp4 has none, so the lookup does no case folding. MP3 below is
  // an audio format and has no video row.
  EXPECT_EQ(cat::CodecsOfVideoFormat(L"Mp4"), nullptr);
  EXPECT_EQ(cat::CodecsOfVideoFormat(L"MP3"), nullptr);

  EXPECT_EQ(Texts(cat::CodecsOfAudioFormat(L"MKA")), (std::vector<std::wstring>{L"Auto", L"aac"}));
  EXPECT_EQ(Texts(cat::CodecsOfAudioFormat(L"AIFF")), (std::vector<std::wstring>{L"Auto", L"pcm_s24be"}));
  EXPECT_EQ(Texts(cat::CodecsOfAudioFormat(L"WMA")), (std::vector<std::wstring>{L"Auto", L"wmav1", L"wmav2"}));
  // The two audio lookups differ here: IsAudioFormat accepts the lower-case mp3, while the codec
  // list for that spelling is empty.
  EXPECT_TRUE(cat::CodecsOfAudioFormat(L"mp3").empty());
}

TEST(OutputCatalogue, ModelsAudioFormatsAndBitrates) {
  EXPECT_EQ(std::wstring(cat::ModelsOf(L"Sony").front()), L"Xperia X10");
  // The position counts, so a model inserted ahead of the fourth one fails this check.
  EXPECT_EQ(std::wstring(cat::ModelsOf(L"Samsung")[3]), L"Galaxy S4");
  // A brand that matches no entry gives an empty list, which callers can loop over without a null
  // check.
  EXPECT_TRUE(cat::ModelsOf(L"Nokia").empty());
  EXPECT_TRUE(cat::ModelsOf(L"apple").empty());

  for (const wchar_t* f : {L"MP3", L"mp3", L"FLAC", L"flac", L"AIFF", L"aiff", L"M4R", L"m4r"})
    EXPECT_TRUE(cat::IsAudioFormat(f)) << CString(f).ToUtf8();
  // Only the all-upper and all-lower spellings pass, so the mixed Mp3 is refused along with video
  // formats, empty text and Auto.
  for (const wchar_t* f : {L"Mp3", L"MP4", L"mp4", L"webm", L"", L"Auto"})
    EXPECT_FALSE(cat::IsAudioFormat(f)) << CString(f).ToUtf8();

  // A caption outside the table gives -1, and the match is exact: "128 Kbps" gives 128 but "128
  // kbps" gives -1.
  const std::pair<const wchar_t*, int> rates[] = {{L"96 Kbps", 96},   {L"128 Kbps", 128}, {L"256 Kbps", 256},
                                                  {L"320 Kbps", 320}, {L"512 Kbps", 512}, {L"Auto", -1},
                                                  {L"128 kbps", -1},  {L"", -1}};
  for (const auto& [caption, kbits] : rates) EXPECT_EQ(cat::BitrateKbps(caption), kbits) << CString(caption).ToUtf8();
}

// Sets just the three members the storing tests look at; the others keep the defaults of
// AdvancedSet.
AdvancedSet Choice(const wchar_t* format, int mode, int tab) {
  AdvancedSet s;
  s.m_strFormat = format;
  s.m_nMode = mode;
  s.m_nPresetTab = tab;
  return s;
}

// Works on the one global app object, so entries left by one test would be counted by the next.
// The current choice is not reset here, so a test sets it before storing.
class StoringRules : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.m_arrGlobalSettings.RemoveAll();
    app_.m_arrFileSettings.RemoveAll();
    // Zero selects the mode for all files, in which StoredModeOf ignores the per-file entries.
    app_.m_bFileSettingsMode = 0;
  }
  void TearDown() override { SetUp(); }
  CBrannochApp& app_ = theApp;
};

TEST_F(StoringRules, AllFilesAfterTwoPerFileChoicesLeavesOneGlobalEntry) {
  app_.m_stOutputSettings = Choice(L"WMA", 3, 1);
  // The store functions take the choice from m_stOutputSettings, so that record must be filled
  // before each call.
  orv::frontend::StoreChoiceForFile(app_, L"a.mp4");
  app_.m_stOutputSettings = Choice(L"AVI", 2, 0);
  orv::frontend::StoreChoiceForFile(app_, L"b.mp4");
  ASSERT_EQ(app_.m_arrFileSettings.GetSize(), 2);
  EXPECT_EQ(app_.m_arrFileSettings[1].m_strFileName2, L"b.mp4");

  app_.m_stOutputSettings = Choice(L"MKV", 2, 0);
  // Storing for all files drops the per-file entries, so no older choice can override the new
  // global one.
  orv::frontend::StoreChoiceForAllFiles(app_);
  EXPECT_EQ(app_.m_arrFileSettings.GetSize(), 0);
  ASSERT_EQ(app_.m_arrGlobalSettings.GetSize(), 1);
  EXPECT_EQ(app_.m_arrGlobalSettings[0].m_strFormat, L"MKV");
  // A second call replaces the global entry instead of appending, so the count stays at one.
  orv::frontend::StoreChoiceForAllFiles(app_);
  EXPECT_EQ(app_.m_arrGlobalSettings.GetSize(), 1);
}

TEST_F(StoringRules, SameFileTwiceKeepsOneEntryAtTheEnd) {
  // The keys arrive as a, b, a. The second a removes the first entry and appends a new one, which
  // leaves b at index 0 and a, now FLAC, at index 1.
  for (const auto& [key, format] : {std::pair{L"a.mp4", L"MP3"}, {L"b.mp4", L"MOV"}, {L"a.mp4", L"FLAC"}}) {
    app_.m_stOutputSettings = Choice(format, 3, 1);
    orv::frontend::StoreChoiceForFile(app_, key);
  }
  ASSERT_EQ(app_.m_arrFileSettings.GetSize(), 2);
  EXPECT_EQ(app_.m_arrFileSettings[0].m_strFileName, L"b.mp4");
  EXPECT_EQ(app_.m_arrFileSettings[1].m_strFileName, L"a.mp4");
  EXPECT_EQ(app_.m_arrFileSettings[1].m_strFormat, L"FLAC");
  // Keys compare exactly.
  app_.m_stOutputSettings = Choice(L"OGG", 3, 1);
  orv::frontend::StoreChoiceForFile(app_, L"A.mp4");
  EXPECT_EQ(app_.m_arrFileSettings.GetSize(), 3);
}

TEST_F(StoringRules, StoredModeAndTab) {
  int tab = -1;
  EXPECT_EQ(orv::frontend::StoredModeOf(app_, &tab), 2);  // all files, nothing global
  EXPECT_EQ(tab, 1);

  // The three stored choices differ in mode, so each result below shows which entry it came from:
  // 1 is global, 3 is a.mp4 and 2 is b.mp4.
  app_.m_stOutputSettings = Choice(L"MKV", 1, 0);
  orv::frontend::StoreChoiceForAllFiles(app_);
  app_.m_stOutputSettings = Choice(L"WMA", 3, 1);
  orv::frontend::StoreChoiceForFile(app_, L"a.mp4");
  app_.m_stOutputSettings = Choice(L"AVI", 2, 0);
  orv::frontend::StoreChoiceForFile(app_, L"b.mp4");

  EXPECT_EQ(orv::frontend::StoredModeOf(app_, &tab), 1);  // all files: the global entry
  EXPECT_EQ(tab, 0);
  app_.m_bFileSettingsMode = 1;
  app_.m_strSettingsFileKey = L"a.mp4";
  // The lookup also copies the matching entry into m_stOutputSettings, which still held AVI from
  // the last store and now reads WMA.
  EXPECT_EQ(orv::frontend::StoredModeOf(app_, &tab), 3);
  EXPECT_EQ(tab, 1);
  EXPECT_EQ(app_.m_stOutputSettings.m_strFormat, L"WMA");
  // No entry of its own: the last entry's mode on the presets tab, its copy left in the record.
  app_.m_strSettingsFileKey = L"c.mp4";
  EXPECT_EQ(orv::frontend::StoredModeOf(app_, &tab), 2);
  // The tab is 1 although the last entry was stored with tab 0, so only the mode is taken from
  // that entry.
  EXPECT_EQ(tab, 1);
  EXPECT_EQ(app_.m_stOutputSettings.m_strFormat, L"AVI");
}

TEST(SizeEstimateText, Table) {
  // The size is bits per second times seconds, in units of 1024: 3000 * 1024 * 60 / 8 is 23040000
  // bytes, or 21.97 MB. For 8000 over 1100 seconds it is 1074.2 MB, past 1024, so the text changes
  // to 1.05 GB.
  const struct {
    long long kbits;
    int seconds;
    const wchar_t* text;
  } rows[] = {{3000, 60, L"21.97 MB"}, {2000, 60, L"14.65 MB"}, {128, 3600, L"56.25 MB"},
              {8000, 1100, L"1.05 GB"}, {0, 60, L"0.00 MB"}};
  for (const auto& r : rows)
    EXPECT_EQ(orv::probe::SizeEstimateText(r.kbits * 1024, r.seconds), CString(r.text)) << r.kbits;
}

// The media files are made once for the suite and only read by the tests, so the tests do not
// depend on their order.
class EstimateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    av_log_set_level(AV_LOG_QUIET);
    // Has to come before the first Path call, which reads dir_.
    dir_ = new testmedia::TempDir;
    auto make = [](testmedia::MediaSpec spec) {
      std::string error;
      // A failed generation is reported with its path but does not stop the setup, so later tests
      // may fail as a result of it.
      EXPECT_TRUE(testmedia::make_media(spec, &error)) << spec.path << ": " << error;
    };
    testmedia::MediaSpec av;
    av.width = 64;
    av.height = 48;
    av.duration = 2.0;
    av.path = Path("clip ü.mp4");
    make(av);
    testmedia::MediaSpec silent = av;
    silent.audio = false;
    silent.path = Path("silent.mp4");
    make(silent);
    std::ofstream(Path("junk.mp4")) << std::string(4096, 'x');
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string Path(const std::string& name) { return dir_->path(name); }
  static orv::probe::SizeEstimate Estimate(const std::string& name, const wchar_t* quality,
                                           const wchar_t* resolution, const wchar_t* format = L"MP4") {
    orv::probe::EstimateRequest r;
    r.path = CString::FromUtf8(Path(name));
    r.quality = quality;
    r.resolution = resolution;
    r.format = format;
    // An audio format is sized by this value: 128 * 1024 * 2 / 8 is 32768 bytes, shown as 0.03 MB.
    r.audioBitrateKbps = 128;
    return orv::probe::EstimateOutputSizeOf(r);
  }
  static testmedia::TempDir* dir_;
};
testmedia::TempDir* EstimateTest::dir_ = nullptr;

TEST_F(EstimateTest, BitrateRulesOnARealFile) {
  const orv::probe::SizeEstimate same = Estimate("clip ü.mp4", L"Same as source", L"Same as source");
  ASSERT_EQ(same.status, EstimateStatus::Done);
  ASSERT_TRUE(same.size.has_value());
  EXPECT_EQ(same.name, CString::FromUtf8("clip ü.mp4"));
  EXPECT_EQ(same.resolutionText, L"Resolution : 64 x 48");
  EXPECT_EQ(same.timeText, L"Time : 00:00:02");
  EXPECT_EQ(same.seconds, 2);
  EXPECT_EQ(same.frameRate, 25.0f);
  // The encoder decides the real bitrate, so it is read once here and the rows below are written
  // as multiples of it.
  const long long probed = same.videoBitrateKbps;
  EXPECT_GT(probed, 0);

  const struct {
    const wchar_t* quality;
    const wchar_t* resolution;
    long long kbits;
  } rows[] = {{L"", L"1280x720", 3000},           {L"Same as source", L"1920x1080", 6000},
              {L"", L"Same as source", probed},   {L"HD", L"1280x720", probed * 2},
              {L"FULL HD", L"", probed * 3},      {L"HD READY", L"640x360", probed + probed / 2},
              {L"SD", L"1280x720", probed},       {L"", L"854x480", 1500}};
  for (const auto& r : rows) {
    const orv::probe::SizeEstimate e = Estimate("clip ü.mp4", r.quality, r.resolution);
    EXPECT_EQ(e.videoBitrateKbps, r.kbits) << CString(r.quality).ToUtf8() << " " << CString(r.resolution).ToUtf8();
    // The expected size uses the video bitrate alone; the 128 kbit audio is not added for a video
    // format.
    EXPECT_EQ(e.size, orv::probe::SizeEstimateText(r.kbits * 1024, 2));
  }
  // An audio format sizes by the audio bitrate, in either spelling.
  for (const wchar_t* f : {L"MP3", L"mp3"})
    EXPECT_EQ(Estimate("clip ü.mp4", L"", L"1280x720", f).size, CString(L"0.03 MB"));
}

TEST_F(EstimateTest, ValueOrNothing) {
  const orv::probe::SizeEstimate silent = Estimate("silent.mp4", L"", L"1280x720");
  EXPECT_EQ(silent.status, EstimateStatus::NoAudio);
  EXPECT_FALSE(silent.size.has_value());
  // The duration is still filled in when the missing audio stream prevents a size.
  EXPECT_EQ(silent.seconds, 2);

  EXPECT_EQ(Estimate("missing.mp4", L"", L"").status, EstimateStatus::Unreadable);
  const orv::probe::SizeEstimate junk = Estimate("junk.mp4", L"", L"");
  // Only the absence of a result is fixed here, not which of the failure states is reported.
  EXPECT_NE(junk.status, EstimateStatus::Done);
  EXPECT_FALSE(junk.size.has_value());
}

}  // namespace
