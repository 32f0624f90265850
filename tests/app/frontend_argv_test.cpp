// Engine argument lists: the plain conversion form as golden lists, the
// order of the job kinds, the new name for an existing output, and the edit
// filter chain with its text escaping, checked against the library's own
// filter-graph parser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/frontend_codecs.h"
#include "app/frontend_escape.h"
#include "platform/sys/registry.h"
#include "platform/sys/sysfolders.h"
#include "player/colour_map.h"
#include "tests/support/odd_names.h"
#include "tools/testmedia/testmedia.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace fs = std::filesystem;

// Readable failure messages.
inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

namespace {

// Turns an engine list into UTF-8 strings so that a whole list can be compared in one step with a
// std::vector<std::string>. A failed comparison then shows both lists in full, including the
// position of the argument that differs.
std::vector<std::string> Utf8(const EngineArgList& list) {
  std::vector<std::string> out;
  for (const CString& s : list) out.push_back(s.ToUtf8());
  return out;
}

// The front end takes its job flags, edit records and queue from the global theApp, so tests in
// one process share that state. The fixture keeps them apart: the temporary folder is made once
// per suite, and SetUp empties the shared job state before each test. ChainTest derives from this
// class and runs the same suite set-up again for itself.
class ArgvTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    av_log_set_level(AV_LOG_QUIET);
    dir_ = new testmedia::TempDir;
    // The home and data variables must point into the temporary folder before the front end looks
    // up any folder, or the tests would read and write the real user's files. The registry store
    // is moved for the same reason. These are process-wide settings that stay after the suite
    // ends, so the next suite sets them again for its own folder.
    setenv("HOME", dir_->dir().c_str(), 1);
    setenv("XDG_DATA_HOME", dir_->path("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_->path("config").c_str(), 1);
    orv::platform::SetRegistryStorePath(dir_->path("registry"));
    fs::create_directories(dir_->path("out"));
  }
  static void TearDownTestSuite() {
    delete dir_;
    // The static pointer is shared with ChainTest, whose own suite set-up assigns a fresh folder.
    // Clearing it here means that nothing between the two suites can use the deleted one.
    dir_ = nullptr;
  }
  // Also called by hand inside table loops, where one test builds many jobs and each row must
  // start from no flags and an empty queue. It leaves m_arrTrimOutputs, m_nOutputNameSuffix and
  // m_stCurrentEffects alone, so a test that depends on one of those has to set it first.
  void SetUp() override {
    CBrannochApp& app = theApp;
    app.m_bFrameGrabJob = app.m_bGifJob = app.m_bMetadataJob = app.m_bOverlayJob = 0;
    app.m_bSubtitleJob = app.m_bTrimSaveJob = app.m_bAudioApplyJob = app.m_bMergeJob = 0;
    app.m_vecJobs.clear();
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
  }

  // A job as PrepareJobSettings leaves it for a file with video and audio.
  static FileOutputSet Job(const std::string& output) {
    // The values match the "full" row below, where each becomes one option: 800 is written as
    // 800k, 25 as 25.000 and 128 as 128k. Change a value here and the golden lists change with it.
    // Streams 0 and 1 mean that both kinds are present; the tests use -1 for a stream the source
    // does not have.
    FileOutputSet j;
    j.m_strSourcePath = L"/media/in.avi";
    j.m_strOutputPath = CString::FromUtf8(dir_->path("out/" + output));
    j.m_strSpare = L"Auto";
    j.m_strFormat = L"mp4";
    j.m_strVideoCodec = L"libx264";
    j.m_nVideoBitrate = 800;
    j.m_dFrameRate = 25;
    j.m_nWidth = 640;
    j.m_nHeight = 360;
    j.m_strAudioCodec = L"aac";
    j.m_nAudioBitrate = 128;
    j.m_nSampleRate = 44100;
    j.m_nChannels = 2;
    j.m_nVideoStream = 0;
    j.m_nAudioStream = 1;
    return j;
  }
  static std::string Out(const std::string& name) { return dir_->path("out/" + name); }

  static testmedia::TempDir* dir_;
};
testmedia::TempDir* ArgvTest::dir_ = nullptr;

// The first filter of each expected chain, built from the 640 x 360 of Job(). ChainTest compares
// against it as well, both as the prefix of a longer chain and alone, as the result when no edit
// applies.
const char* const kScale = "scale=640:360:flags=lanczos";

struct PlainCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the table capture nothing. It runs
  // on the job from Job() before AddJob, so a row states only what differs from the full case.
  void (*edit)(FileOutputSet&);
  const char* output;
  std::vector<std::string> middle;  // between the chain and the fixed tail; empty: no list
  bool filter = true;
};

// Each row is built through the whole path of AddJob and BuildAllCommandLines and compared as a
// complete list. An option that is added, dropped or moved therefore fails the row, even if the
// engine would accept the result.
TEST_F(ArgvTest, PlainConversionForms) {
  const PlainCase cases[] = {
      {"full",
       [](FileOutputSet&) {},
       "a.mp4",
       {"-f", "mp4", "-vcodec", "libx264", "-b:v", "800k", "-r", "25.000", "-pix_fmt", "yuv420p", "-acodec", "aac",
        "-b:a", "128k", "-ar", "44100", "-ac", "2"}},
      // An audio output drops the video, also with a video source.
      {"mp3-from-video",
       [](FileOutputSet& j) {
         // With "Auto" no format option and no video codec option is written. The .mp3 ending
         // alone brings in -vn, although the job still has video stream 0 with its bitrate and
         // size.
         j.m_strFormat = j.m_strVideoCodec = L"Auto";
         j.m_strAudioCodec = L"libmp3lame";
       },
       "a.mp3",
       {"-vn", "-acodec", "libmp3lame", "-b:a", "128k", "-ar", "44100", "-ac", "2"}},
      {"mov-from-audio",
       [](FileOutputSet& j) {
         // The expected list still holds "-f mp4": with the format on "Auto" the .mov ending
         // supplies it. The video codec is still libx264 here, but stream -1 turns the whole video
         // part into -vn.
         j.m_strFormat = L"Auto";
         j.m_nVideoStream = -1;
       },
       "a.mov",
       {"-f", "mp4", "-vn", "-acodec", "aac", "-b:a", "128k", "-ar", "44100", "-ac", "2"}},
      // The webm test is case-sensitive.
      {"WebM",
       [](FileOutputSet& j) { j.m_strFormat = j.m_strVideoCodec = j.m_strAudioCodec = L"Auto"; },
       "a.WebM",
       {"-b:v", "800k", "-r", "25.000", "-pix_fmt", "yuv420p", "-b:a", "128k", "-ar", "44100", "-ac", "2"}},
      {"webm",
       [](FileOutputSet& j) { j.m_strFormat = j.m_strVideoCodec = j.m_strAudioCodec = L"Auto"; },
       "a.webm",
       {"-vcodec", "libvpx-vp9", "-b:v", "800k", "-r", "25.000", "-pix_fmt", "yuv420p", "-b:a", "128k", "-ar", "44100",
        "-ac", "2"}},
      {"no-audio",
       [](FileOutputSet& j) { j.m_nAudioStream = -1; },
       "a.avi",
       {"-f", "mp4", "-vcodec", "libx264", "-b:v", "800k", "-r", "25.000", "-pix_fmt", "yuv420p", "-an"}},
      {"zeros",
       [](FileOutputSet& j) {
         // A zero means that the option is left out, not written as "0k" or "0". The codec names
         // and the pixel format do not depend on these numbers, so they stay in the expected list.
         j.m_nVideoBitrate = j.m_nAudioBitrate = j.m_nSampleRate = j.m_nChannels = 0;
         j.m_dFrameRate = 0;
       },
       "a.mkv",
       {"-f", "mp4", "-vcodec", "libx264", "-pix_fmt", "yuv420p", "-acodec", "aac"}},
      // Stream copy: no rates, and no filter (the engine refuses both together).
      {"copy",
       [](FileOutputSet& j) { j.m_strVideoCodec = j.m_strAudioCodec = L"copy"; },
       "a.m4v",
       {"-f", "mp4", "-vcodec", "copy", "-acodec", "copy"},
       false},
      {"aac-without-audio", [](FileOutputSet& j) { j.m_nAudioStream = -1; }, "a.AAC", {}},
      {"no-streams",
       [](FileOutputSet& j) {
         // With neither stream there is nothing to convert, so no list is queued. The job still
         // counts in the return value of BuildAllCommandLines, which is 1 for this row too.
         j.m_nAudioStream = -1;
         j.m_nVideoStream = -1;
       },
       "b.mp4",
       {}},
      // "Mp3" is not in the audio list: the video stays.
      {"Mp3",
       [](FileOutputSet& j) { j.m_strFormat = L"Auto"; },
       "a.Mp3",
       {"-vcodec", "libx264", "-b:v", "800k", "-r", "25.000", "-pix_fmt", "yuv420p", "-acodec", "aac", "-b:a", "128k",
        "-ar", "44100", "-ac", "2"}},
  };
  for (const PlainCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties m_vecJobs between rows. Without it the list of the first row would stay at index 0,
    // and the size check below would fail from the second row on.
    SetUp();
    FileOutputSet job = Job(c.output);
    c.edit(job);
    CBrannochFrontEnd fe;
    fe.AddJob(job);
    // The result counts the jobs that were looked at, not the lists that were queued. Rows with an
    // empty middle also give 1, and only the state of m_vecJobs tells the two outcomes apart.
    EXPECT_EQ(fe.BuildAllCommandLines(), 1);
    if (c.middle.empty()) {
      EXPECT_TRUE(theApp.m_vecJobs.empty());
      continue;
    }
    // The expected list is put together from fixed parts around the row's middle. "1.exe" takes
    // the program-name slot at the front, and the output path always closes the list; other tests
    // depend on that when they read the path with back().
    std::vector<std::string> expect = {"1.exe", "-i", "/media/in.avi"};
    if (c.filter) expect.insert(expect.end(), {"-vf", kScale});
    expect.insert(expect.end(), c.middle.begin(), c.middle.end());
    expect.insert(expect.end(), {"-cpu-used", "-5", "-deadline", "realtime", "-y", Out(c.output)});
    ASSERT_EQ(theApp.m_vecJobs.size(), 1u);
    EXPECT_EQ(Utf8(theApp.m_vecJobs[0]), expect);
  }
}

// The picture format each encoder is given: 8-bit 4:2:0 for the device and
// web codecs (by encoder or codec name), nothing for the others, which keep
// what they take.
TEST(DeliveryPixelFormat, EightBit420ForDeviceAndWebCodecsOnly) {
  // An empty format stands for an encoder that gets no pixel format option. Both ways of naming an
  // encoder are covered: "h264" is the codec's name, while "libx264" is one encoder for it.
  const struct {
    const char* encoder;
    const wchar_t* format;
  } cases[] = {
      {"libx264", L"yuv420p"},
      {"h264", L"yuv420p"},
      {"libx265", L"yuv420p"},
      {"mpeg4", L"yuv420p"},
      {"libxvid", L"yuv420p"},
      {"h263", L"yuv420p"},
      {"mpeg1video", L"yuv420p"},
      {"mpeg2video", L"yuv420p"},
      {"libvpx", L"yuv420p"},
      {"libvpx-vp9", L"yuv420p"},
      {"wmv2", L""},
      {"flv", L""},
      {"mjpeg", L""},
      {"gif", L""},
      {"png", L""},
      {"aac", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoder);
    const AVCodec* encoder = orv::frontend::EncoderNamed(CString::FromUtf8(c.encoder));
    // Which encoders exist depends on how the library was built, so a row without its encoder is
    // passed over and the others still run.
    if (!encoder) continue;  // not in this build
    EXPECT_EQ(orv::frontend::DeliveryPixelFormat(encoder), CString(c.format));
    EngineArgList list;
    orv::frontend::AppendDeliveryPixelFormat(list, encoder);
    // For an encoder without a delivery format the list must stay empty. An "-pix_fmt" followed by
    // an empty value would make the engine read a broken option.
    const EngineArgList want = *c.format ? EngineArgList{L"-pix_fmt", c.format} : EngineArgList{};
    EXPECT_EQ(list, want);
  }
  // A null encoder and an unknown name both give an empty string, so a caller can append the
  // result unconditionally. The filter form starts with its own comma because it is added to the
  // end of an existing chain.
  EXPECT_EQ(orv::frontend::DeliveryPixelFormat(nullptr), CString());
  EXPECT_EQ(orv::frontend::DeliveryFormatFilter(L"libxvid"), CString(L",format=yuv420p"));
  EXPECT_EQ(orv::frontend::DeliveryFormatFilter(L"no such encoder"), CString());
}

// The counter starts at 1 and is raised before each try, with the number added to the stem. The
// first clip_1 becomes clip_12. The second tries clip_13, finds it on disk and takes clip_14. The
// bare name gets 5, and the fresh one uses no number, so the counter ends at 5.
TEST_F(ArgvTest, ExistingOutputGetsANumberedName) {
  CBrannochApp& app = theApp;
  // The temporary stream creates the file and closes it at once, so it is on disk before the
  // builder looks. These files stay in the suite's folder afterwards; other tests must use
  // different output names or their paths would be renumbered.
  std::ofstream(Out("clip_1.mp4")) << "x";
  std::ofstream(Out("clip_13.mp4")) << "x";
  std::ofstream(Out("bare")) << "x";
  // SetUp does not reset this counter, and the expected names depend on where it starts.
  app.m_nOutputNameSuffix = 1;
  CBrannochFrontEnd fe;
  fe.AddJob(Job("clip_1.mp4"));
  fe.AddJob(Job("clip_1.mp4"));
  fe.AddJob(Job("bare"));
  fe.AddJob(Job("fresh.mp4"));
  EXPECT_EQ(fe.BuildAllCommandLines(), 4);
  ASSERT_EQ(app.m_vecJobs.size(), 4u);
  EXPECT_EQ(app.m_vecJobs[0].back().ToUtf8(), Out("clip_12.mp4"));
  // A new name is tested again (clip_13 exists) and never one of the batch's.
  EXPECT_EQ(app.m_vecJobs[1].back().ToUtf8(), Out("clip_14.mp4"));
  // A name without an extension still gets the dot that separates stem and extension, so "bare"
  // becomes "bare5." with nothing after it.
  EXPECT_EQ(app.m_vecJobs[2].back().ToUtf8(), Out("bare5."));
  EXPECT_EQ(app.m_vecJobs[3].back().ToUtf8(), Out("fresh.mp4"));
  EXPECT_EQ(app.m_nOutputNameSuffix, 5);
  // The job list keeps the old path.
  EXPECT_EQ(fe.m_vecJobSettings[0].m_strOutputPath.ToUtf8(), Out("clip_1.mp4"));
}

// Checks what the builder does with state that is already there: the trim outputs are thrown away,
// while queued lists are kept. The job without streams is counted but adds no list, so the result
// is 2 and the queue holds the earlier list plus the one for v.mp4.
TEST_F(ArgvTest, BuilderQueuesOnlyRunnableListsAndEmptiesTrimOutputs) {
  CBrannochApp& app = theApp;
  app.m_arrTrimOutputs.Add(L"old");
  app.m_vecJobs.push_back({L"1.exe", L"earlier"});
  CBrannochFrontEnd fe;
  FileOutputSet none = Job("n.mp4");
  none.m_nVideoStream = none.m_nAudioStream = -1;
  fe.AddJob(none);
  fe.AddJob(Job("v.mp4"));
  EXPECT_EQ(fe.BuildAllCommandLines(), 2);
  EXPECT_EQ(app.m_arrTrimOutputs.GetSize(), 0);
  ASSERT_EQ(app.m_vecJobs.size(), 2u);  // appended after the earlier list
  EXPECT_EQ(app.m_vecJobs[1].back().ToUtf8(), Out("v.mp4"));
  // Clears the whole queue, including the list that was there before this front end was made,
  // because the queue belongs to theApp and not to the front end.
  fe.ClearCommandLines();
  EXPECT_TRUE(app.m_vecJobs.empty());
}

TEST_F(ArgvTest, FirstJobKindFlagDecides) {
  CBrannochApp& app = theApp;
  // Flags and forms are parallel arrays listed in order of precedence, and index i pairs a flag
  // with its form. A new job kind has to go in at the same place in both, with the loop bounds
  // raised to match.
  int* const flags[] = {&app.m_bFrameGrabJob, &app.m_bGifJob,      &app.m_bMetadataJob,   &app.m_bOverlayJob,
                        &app.m_bSubtitleJob,  &app.m_bTrimSaveJob, &app.m_bAudioApplyJob, &app.m_bMergeJob};
  const JobForm forms[] = {JobForm::FrameGrab, JobForm::Gif,  JobForm::Metadata, JobForm::Overlay,
                           JobForm::Subtitle,  JobForm::Trim, JobForm::Audio,    JobForm::Merge};
  EXPECT_EQ(JobFormFromFlags(), JobForm::Plain);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // The inner loop of the previous round left the later flags set, so they must be cleared
    // before flag i can be tested alone.
    SetUp();
    *flags[i] = 1;
    EXPECT_EQ(JobFormFromFlags(), forms[i]);
    // Every flag below it is outranked.
    for (int k = i + 1; k < 8; ++k) *flags[k] = 1;
    EXPECT_EQ(JobFormFromFlags(), forms[i]);
  }
  // Flags 1 to 7 count only as exactly 1; the merge flag as any non-zero value.
  SetUp();
  // 2 and -1 are both non-zero yet neither selects a form, so the result is still Plain. The merge
  // flag is then set to 2 while the GIF flag keeps its 2, and the merge form wins.
  app.m_bGifJob = 2;
  app.m_bOverlayJob = -1;
  EXPECT_EQ(JobFormFromFlags(), JobForm::Plain);
  app.m_bMergeJob = 2;
  EXPECT_EQ(JobFormFromFlags(), JobForm::Merge);
  SetUp();
}

// ---- The edit filter chain ----

struct Edit {
  // The record holds the settings of the effects. Whether the geometric ones and the text are used
  // also depends on the order entries, which Chain() writes from the list below.
  AllEffectApplied record;
  std::vector<const wchar_t*> order;  // effect names applied to the record's source, in order
};

// The listed path and the edit input differ on purpose, so the tests can tell the two keys apart:
// a record is matched to the job by m_strEditInput, while order entries refer to it by
// m_strSourcePath. Matching on the wrong one would lose the edits.
AllEffectApplied Record() {
  AllEffectApplied r;
  r.m_strSourcePath = L"/media/listed.avi";
  r.m_strEditInput = L"/media/in.avi";
  r.m_strFontFace = L"Arial";
  r.m_strFontSize = L"16";
  r.m_strFontColour = L"ffffff";
  return r;
}

class ChainTest : public ArgvTest {
 protected:
  // Loads the edits into theApp as the editor would store them and returns the chain for one job,
  // without queueing anything. The arrays are emptied first, so a test can call it repeatedly. The
  // width and height are the output size, which fixes the scale of crop rectangles, text and blur.
  CString Chain(const std::vector<Edit>& edits, int w = 640, int h = 360, const wchar_t* input = L"/media/in.avi") {
    CBrannochApp& app = theApp;
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    for (const Edit& e : edits) {
      app.m_arrFileEffects.Add(e.record);
      for (const wchar_t* name : e.order) {
        OrderEfect o;
        o.m_strFile = e.record.m_strSourcePath;
        o.m_strEffect = name;
        o.m_nApplied = 1;
        app.m_arrEffectOrder.Add(o);
      }
    }
    FileOutputSet job = Job("c.mp4");
    job.m_nWidth = w;
    job.m_nHeight = h;
    job.m_strSourcePath = input;
    CBrannochFrontEnd fe;
    return fe.BuildEditFilterChain(job);
  }
  // The folder is looked up at each call and follows XDG_DATA_HOME. A test that changes that
  // variable gets a different path before and after it puts the old value back.
  static std::string Font(const char* face = "Arial") {
    return orv::platform::ShellFolder(CSIDL_FONTS, true) + "/" + face + ".ttf";
  }
  // The font path as the chain carries it: escaped for both parsers.
  static std::string EscapedFont(const char* face = "Arial") {
    return CString(orv::frontend::FilterValue(CString::FromUtf8(Font(face)).Str())).ToUtf8();
  }
};

// Crop rectangles are stored in units of a 260 x 140 preview and scaled to the output, here by 640
// / 260 and 360 / 140. The records below each cover one rule of that scaling, and the table pairs
// them with different order entries.
TEST_F(ChainTest, OrdersAndGeometry) {
  AllEffectApplied crop = Record();
  crop.m_bCrop = 1;
  crop.m_nCropLeft = 27;
  crop.m_nCropTop = 15;
  crop.m_nCropRight = 158;
  crop.m_nCropBottom = 86;
  // These two strings do not show up in the expected crop of 322 x 182. The size comes from the
  // rectangle's edges alone.
  crop.m_strCropWidth = L"320";
  crop.m_strCropHeight = L"180";
  crop.m_bFlipH = crop.m_bFlipV = 1;
  crop.m_bRotateCw = 1;
  crop.m_nRotateCwAngle = 90;
  crop.m_bTextMark = 1;
  crop.m_strMarkText = L"Hi";
  crop.m_nMarkLeft = 100;
  crop.m_nMarkTop = 50;
  const std::string font = EscapedFont();
  // The rectangle scales and is cut to whole numbers: left 27 gives 66, top 15 gives 38, the width
  // 158 - 27 = 131 gives 322 and the height 86 - 15 = 71 gives 182. The quarter turn then makes
  // the picture 182 wide, so the text's x is 182 / 267 * 100 + 10, cut to 78.
  const std::string cropText = ", crop=322:182:66:38, hflip, vflip, transpose=1";

  AllEffectApplied bare = Record();
  bare.m_bFlipH = 1;
  bare.m_bRotateCcw = 1;
  bare.m_nRotateCcwAngle = 90;

  // Both corners lie outside the preview. Left and top count as 0, the right edge would scale to
  // 984 and is held at 640, and 71 units of height give 182.
  AllEffectApplied wide = Record();
  wide.m_bCrop = 1;
  wide.m_nCropLeft = -30;
  wide.m_nCropTop = -5;
  wide.m_nCropRight = 400;
  wide.m_nCropBottom = 71;

  AllEffectApplied empty = wide;
  // The right edge is now left of the frame, so no width remains and the crop is dropped instead
  // of being written with a zero or negative size.
  empty.m_nCropRight = -40;

  AllEffectApplied full = Record();
  full.m_bCrop = 1;
  full.m_nCropRight = 259;
  full.m_nCropBottom = 139;
  full.m_bRotateCw = 1;
  full.m_nRotateCwAngle = 180;

  // 129 units scale to 317 and 69 units to 177. Both are odd, so the expected crop is 316 x 176.
  AllEffectApplied odd = Record();
  odd.m_bCrop = 1;
  odd.m_nCropRight = 129;
  odd.m_nCropBottom = 69;

  const struct {
    const char* name;
    std::vector<Edit> edits;
    std::string expect;
  } cases[] = {
      {"no-record", {}, kScale},
      {"other-input",
       {{[] {
           // Called on the spot to build the record inside the table. Its edit input is not the
           // job's source, so the builder passes over it even though its colour adjustment is on.
           AllEffectApplied r = Record();
           r.m_strEditInput = L"/media/other.avi";
           r.m_bColourAdjust = 1;
           return r;
         }(),
         {L"effect"}}},
       kScale},
      // Crop first: the text is placed and sized on the cropped, turned
      // picture (182 x 322).
      {"crop-first",
       {{crop, {L"effect", L"crop", L"watermark"}}},
       std::string(kScale) + cropText + ",drawtext=fontfile=" + font +
           ":fontcolor_expr=ffffff:text=Hi:expansion=none:x=max(0\\,min(78\\,w-tw)):y=max(0\\,min(124\\,h-th))"
           ":fontsize=16"},
      // Watermark first: the text is drawn after the crop and turn all the
      // same, where the preview of the turned picture shows it (drawn before
      // the turn, it ran on its side).
      {"watermark-first",
       {{crop, {L"watermark", L"crop"}}},
       std::string(kScale) + cropText + ",drawtext=fontfile=" + font +
           ":fontcolor_expr=ffffff:text=Hi:expansion=none:x=max(0\\,min(78\\,w-tw)):y=max(0\\,min(124\\,h-th))"
           ":fontsize=16"},
      // Flips and turns need the crop tab's entry.
      {"no-lead-step", {{bare, {L"effect"}}}, kScale},
      {"flip-ccw", {{bare, {L"crop"}}}, std::string(kScale) + ", hflip, transpose=2"},
      // Negative left/top count as 0; a rectangle wider than the frame is cut to it.
      {"wide-crop", {{wide, {L"crop"}}}, std::string(kScale) + ", crop=640:182:0:0"},
      {"empty-crop", {{empty, {L"crop"}}}, kScale},
      // The whole frame, within one unit, is no crop: a turn alone keeps the size.
      {"full-frame", {{full, {L"crop"}}}, std::string(kScale) + ", transpose=2,transpose=2"},
      // Odd sizes are rounded down to even ones.
      {"odd-crop", {{odd, {L"crop"}}}, std::string(kScale) + ", crop=316:176:0:0"},
      {"input-ignores-case", {{bare, {L"crop"}}}, std::string(kScale) + ", hflip, transpose=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only this row changes the job's path, to upper case, and it must still find the record for
    // /media/in.avi. The row is picked by its name, so renaming it would silently turn the test
    // into a repeat of the flip row.
    const wchar_t* input = std::string(c.name) == "input-ignores-case" ? L"/MEDIA/IN.AVI" : L"/media/in.avi";
    EXPECT_EQ(Chain(c.edits, 640, 360, input).ToUtf8(), c.expect);
  }

  // The working copy and the scale factors stay in the application object.
  Chain({{wide, {L"crop"}}});
  // The negative edges are corrected in a working copy, while the stored record keeps its -30.
  // Code that reads the crop later sees different numbers depending on which of the two it uses.
  EXPECT_EQ(theApp.m_stCurrentEffects.m_nCropLeft, 0);
  EXPECT_EQ(theApp.m_stCurrentEffects.m_nCropTop, 0);
  EXPECT_EQ(theApp.m_arrFileEffects[0].m_nCropLeft, -30);
  EXPECT_DOUBLE_EQ(theApp.m_dCropScaleX, 640 / 260.0);
  EXPECT_DOUBLE_EQ(theApp.m_dCropScaleY, 360 / 140.0);
  EXPECT_EQ(theApp.m_stOrderScratch.m_strEffect, L"crop");
}

// The order entry is "watermark" and no text is set, so this also shows that a turn needs a
// geometry or text entry but not the crop one in particular. A clockwise 270 equals a
// counter-clockwise 90, a half turn is two quarter turns, and 45 degrees gives no filter.
TEST_F(ChainTest, Rotations) {
  const struct {
    bool cw;
    int angle;
    const char* text;
  } cases[] = {{true, 90, ", transpose=1"},
               {true, 180, ", transpose=2,transpose=2"},
               {true, 270, ", transpose=2"},
               {false, 90, ", transpose=2"},
               {false, 180, ", transpose=2,transpose=2"},
               {false, 270, ", transpose=1"},
               // A full turn is no turn at all.
               {true, 360, ""},
               {false, 360, ""},
               {true, 45, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    AllEffectApplied r = Record();
    (c.cw ? r.m_bRotateCw : r.m_bRotateCcw) = 1;
    (c.cw ? r.m_nRotateCwAngle : r.m_nRotateCcwAngle) = c.angle;
    EXPECT_EQ(Chain({{r, {L"watermark"}}}).ToUtf8(), std::string(kScale) + c.text);
  }
}

// The slider positions through the stored fields to the filter values:
// strictly increasing, and exactly 1 at each neutral position.
TEST(ColourMapping, MonotonicWithNeutralExact) {
  namespace cm = orv::colour_map;
  // Each row goes from slider position to stored field to filter value. The neutral positions
  // divide to 0.5, 1.5 and 5.0, the same stored values that the other tests put in a record to
  // leave the colours unchanged.
  const struct {
    const char* name;
    int low, neutral, high;
    double divisor;  // slider -> stored
    double (*value)(double);
  } sliders[] = {{"contrast", 1, 50, 100, 100.0, cm::contrast_value},
                 {"saturation", 1, 150, 300, 100.0, cm::saturation_value},
                 {"gamma", 1, 50, 100, 10.0, cm::gamma_value}};
  for (const auto& s : sliders) {
    SCOPED_TRACE(s.name);
    // Compared for exact equality because the chain writes a neutral value as plain "1". A result
    // such as 0.9999999 would change the text and apply a needless adjustment.
    EXPECT_EQ(s.value(s.neutral / s.divisor), 1.0);
    double last = -1;
    for (int p = s.low; p <= s.high; ++p) {
      const double v = s.value(p / s.divisor);
      EXPECT_GT(v, last) << p;
      last = v;
    }
    EXPECT_LT(s.value((s.neutral - 1) / s.divisor), 1.0);
    EXPECT_GT(s.value((s.neutral + 1) / s.divisor), 1.0);
    // Zero marks a field that was never set and maps to neutral, outside the rising curve. That is
    // why the sweep above starts at position 1: including 0 would break the strict increase.
    EXPECT_EQ(s.value(0.0), 1.0);  // never moved
  }
}

TEST_F(ChainTest, ColourAndNamedEffects) {
  AllEffectApplied neutral = Record();
  neutral.m_bColourAdjust = 1;
  neutral.m_dContrast = 0.5;
  neutral.m_dSaturation = 1.5;
  neutral.m_dGamma = 5.0;
  neutral.m_bGray = 1;

  // The values are traceable: contrast 0.7 doubles to 1.4, saturation is 2.0 / 1.5 = 1.333333, and
  // gamma is 10 to the power (1.5 - 5) / 5 = -0.7, which is 0.199526. Brightness passes through
  // unchanged.
  AllEffectApplied moved = Record();
  moved.m_bColourAdjust = 1;
  moved.m_dBrightness = -0.25;
  moved.m_dContrast = 0.7;
  moved.m_dSaturation = 2.0;
  moved.m_dGamma = 1.5;
  moved.m_bSepia = moved.m_bNegate = moved.m_bVignette = moved.m_bSwapRB = moved.m_bEdges = moved.m_bBlur = 1;
  moved.m_bMirror = 1;

  AllEffectApplied effectsOff = neutral;
  effectsOff.m_bColourAdjust = 0;

  const std::string eqNeutral = ", eq=gamma=1:brightness=0.000000:contrast=1:saturation=1";
  EXPECT_EQ(Chain({{neutral, {L"effect"}}}).ToUtf8(),
            std::string(kScale) + eqNeutral + ", colorchannelmixer=.3:.4:.3:0:.3:.4:.3:0:.3:.4:.3");
  // No order entry is given, yet everything is written: the colour adjustment and its effects
  // depend on the record alone. The effects come out in a fixed sequence, with the mirror last
  // because it doubles the width.
  EXPECT_EQ(Chain({{moved, {}}}).ToUtf8(),
            std::string(kScale) + ", eq=gamma=0.199526:brightness=-0.250000:contrast=1.400000:saturation=1.333333" +
                ", colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131, negate, vignette" +
                ", colorchannelmixer=rr=0:rb=1:br=1:bb=0" +
                ", convolution=1 1 1 1 -8 1 1 1 1:1 1 1 1 -8 1 1 1 1:1 1 1 1 -8 1 1 1 1:1 1 1 1 -8 1 1 1 1:"
                "5:5:5:1:0:128:128:0" +
                ", boxblur=11:1" + ",crop=iw:ih:0:0,split[right][tmp];[tmp]hflip[left];[right][left] hstack");
  // A named effect is written only with the colour adjustment.
  EXPECT_EQ(Chain({{effectsOff, {L"effect"}}}).ToUtf8(), kScale);

  AllEffectApplied blur = Record();
  blur.m_bColourAdjust = 1;
  blur.m_bBlur = 1;
  // The blur radius grows in steps with the output width, and the table takes both sides of each
  // step: up to 639 gives 8, up to 1024 gives 11, up to 1369 gives 13, up to 1920 gives 16, and
  // above that 18.
  const struct {
    int w;
    const char* box;
  } widths[] = {{639, "8"},   {640, "11"},  {1024, "11"}, {1025, "13"},
                {1369, "13"}, {1370, "16"}, {1920, "16"}, {1921, "18"}};
  for (const auto& b : widths) {
    SCOPED_TRACE(b.w);
    const std::string chain = Chain({{blur, {}}}, b.w, 360).ToUtf8();
    // Takes exactly the length of the expected ending, where the 2 stands for ":1". This works
    // because blur is the last filter for this record; with the mirror on, the end of the chain
    // would be something else.
    EXPECT_EQ(chain.substr(chain.size() - std::string(", boxblur=").size() - std::string(b.box).size() - 2),
              std::string(", boxblur=") + b.box + ":1");
  }
}

TEST_F(ChainTest, TextSizeFactorAndColour) {
  AllEffectApplied r = Record();
  r.m_bTextMark = 1;
  r.m_strMarkText = L"T";
  r.m_strFontSize = L"10";
  const struct {
    int w;
    // With a font size of 10 the factor can be read off directly: 1 below 360 pixels of width, 2
    // up to 640, 3 up to 1370, 6 up to 1920 and 7 above.
    int size;
  } factors[] = {{359, 10}, {360, 20}, {640, 20}, {641, 30}, {1370, 30}, {1371, 60}, {1920, 60}, {1921, 70}};
  for (const auto& f : factors) {
    SCOPED_TRACE(f.w);
    const std::string chain = Chain({{r, {L"watermark"}}}, f.w, 360).ToUtf8();
    EXPECT_EQ(chain.substr(chain.rfind(":fontsize=")), ":fontsize=" + std::to_string(f.size));
  }
  // The colour is evaluated by the filter: only six hex digits go in.
  r.m_strFontColour = L"%{e:1}";
  // The stored colour is not six hex digits, so the three components replace it: 5, 200 and 16
  // become 05, c8 and 10. The leading zero matters, since "5c810" would be one digit short.
  r.m_nTextRed = 5;
  r.m_nTextGreen = 200;
  r.m_nTextBlue = 16;
  EXPECT_NE(Chain({{r, {L"watermark"}}}).Find(L":fontcolor_expr=05c810:"), -1);
  // An empty text draws nothing.
  r.m_strMarkText.Empty();
  EXPECT_EQ(Chain({{r, {L"watermark"}}}).ToUtf8(), kScale);
  // A face the fonts folder lacks falls back to Arial.
  r.m_strMarkText = L"T";
  r.m_strFontFace = L"No Such Face";
  EXPECT_NE(Chain({{r, {L"watermark"}}}).Find(CString::FromUtf8(EscapedFont())), -1);
}

// Parses a chain with the library's graph parser: the filters it makes, and
// the text and font file the drawtext filter got.
struct Parsed {
  bool ok = false;
  std::vector<std::string> filters;
  std::string text, fontfile;
};

// Parses the chain without configuring or running the graph, so no picture is needed. The open
// ends of the chain come back in two lists that belong to the caller and are freed with the graph.
// If parsing fails the filter list stays empty and ok is false.
Parsed ParseChain(const std::string& chain) {
  Parsed p;
  AVFilterGraph* graph = avfilter_graph_alloc();
  AVFilterInOut* in = nullptr;
  AVFilterInOut* out = nullptr;
  p.ok = avfilter_graph_parse_ptr(graph, chain.c_str(), &in, &out, nullptr) >= 0;
  for (unsigned i = 0; p.ok && i < graph->nb_filters; ++i) {
    AVFilterContext* f = graph->filters[i];
    p.filters.push_back(f->filter->name);
    if (std::string(f->filter->name) == "drawtext") {
      uint8_t* value = nullptr;
      // av_opt_get hands over a newly allocated string, which is copied and then freed. The search
      // flag is needed because "text" and "fontfile" are options of the filter's private part. The
      // pointer is reset between the two reads so that a failed second read cannot free the first
      // string again.
      if (av_opt_get(f, "text", AV_OPT_SEARCH_CHILDREN, &value) >= 0) p.text = reinterpret_cast<char*>(value);
      av_free(value);
      value = nullptr;
      if (av_opt_get(f, "fontfile", AV_OPT_SEARCH_CHILDREN, &value) >= 0) p.fontfile = reinterpret_cast<char*>(value);
      av_free(value);
    }
  }
  avfilter_inout_free(&in);
  avfilter_inout_free(&out);
  avfilter_graph_free(&graph);
  return p;
}

TEST_F(ChainTest, MarkTextCanNeverBecomeGraphSyntax) {
  const char* const texts[] = {
      "it's 100% \"quoted\"",
      "a:b:c=d",
      "one, two; three",
      "back\\slash \\' \\\\",
      "%{localtime} %{pts} %%",
      "x',drawbox=c=red:t=fill,drawtext=text='y",
      "x[out];[in]drawbox=t=fill[z",
      "  padded  ",
      "line one\nline two",
      "Приве́т 你好",
  };
  AllEffectApplied r = Record();
  r.m_bTextMark = 1;
  r.m_bColourAdjust = 1;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    r.m_strMarkText = CString::FromUtf8(text);
    const Parsed p = ParseChain(Chain({{r, {L"watermark"}}}).ToUtf8());
    ASSERT_TRUE(p.ok);
    // The colour adjustment puts an eq filter behind the text. If a quote or comma in the text
    // ended it early, another filter would appear in this list; if the escaping swallowed too
    // much, eq would vanish into the text.
    EXPECT_EQ(p.filters, (std::vector<std::string>{"scale", "drawtext", "eq"}));
    EXPECT_EQ(p.text, text);
    EXPECT_EQ(p.fontfile, Font());
  }
}

TEST_F(ChainTest, FontPathIsEscapedToo) {
  // A fonts folder whose path carries the graph's special characters.
  const std::string data = dir_->path("da:ta,[x];'y'");
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  AllEffectApplied r = Record();
  r.m_bTextMark = 1;
  r.m_strMarkText = L"T";
  const Parsed p = ParseChain(Chain({{r, {L"watermark"}}}).ToUtf8());
  // Restored before the first ASSERT, because a failed ASSERT leaves the function at once and the
  // tests that follow would then look for fonts in this folder. The expected path is built from
  // data for the same reason: Font() would already give the old folder.
  setenv("XDG_DATA_HOME", dir_->path("data").c_str(), 1);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.filters, (std::vector<std::string>{"scale", "drawtext"}));
  EXPECT_EQ(p.fontfile, data + "/orvandel/fonts/Arial.ttf");
}

// A file name as the first value of a filter (no key): each name of the
// table reaches the subtitles filter whole, '=' and ':' included.
TEST(FilterEscape, SubtitleFileNamesReachTheFilterWhole) {
  if (!avfilter_get_by_name("subtitles")) GTEST_SKIP() << "no subtitles filter in this library";
  // Only key characters before the first '=': read as "key=value" unless escaped.
  const std::string dir =
      std::string(::testing::TempDir()) + "/esc=" + std::to_string(::getpid()) + "/a b:c,d;[e]'f' %d";
  std::filesystem::create_directories(dir);
  for (const auto& n : orv::test::OddNames()) {
    const std::string path = dir + "/" + n.stem + ".srt";
    SCOPED_TRACE(path);
    // The subtitles filter opens its file when it is created, which happens during parsing. The
    // file must therefore exist and hold at least one valid entry, or the parse would fail for a
    // reason unrelated to the escaping.
    std::ofstream(path) << "1\n00:00:00,000 --> 00:00:01,000\nhi\n\n";
    const std::string chain =
        "subtitles=" + CString(orv::frontend::FilterValue(CString::FromUtf8(path.c_str()).Str())).ToUtf8();
    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterInOut* in = nullptr;
    AVFilterInOut* out = nullptr;
    const int r = avfilter_graph_parse_ptr(graph, chain.c_str(), &in, &out, nullptr);
    EXPECT_GE(r, 0);
    if (r >= 0) {
      ASSERT_EQ(graph->nb_filters, 1u);
      uint8_t* value = nullptr;
      ASSERT_GE(av_opt_get(graph->filters[0], "filename", AV_OPT_SEARCH_CHILDREN, &value), 0);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(value)), path);
      av_free(value);
    }
    avfilter_inout_free(&in);
    avfilter_inout_free(&out);
    avfilter_graph_free(&graph);
  }
  std::filesystem::remove_all(std::filesystem::path(dir).parent_path());
}

// The two levels undo each other's work in the parser, so each is pinned on its own. Applied one
// after the other, a single quote first becomes \' and then \\\', because the second level escapes
// both the backslash and the quote.
TEST(FilterEscape, Levels) {
  using orv::frontend::EscapeGraphText;
  using orv::frontend::EscapeOptionValue;
  EXPECT_EQ(EscapeOptionValue(L"a:b'c\\d e"), L"a\\:b\\'c\\\\d\\ e");
  EXPECT_EQ(EscapeGraphText(L"a,b;c[d]e'f\\g"), L"a\\,b\\;c\\[d\\]e\\'f\\\\g");
  EXPECT_EQ(EscapeOptionValue(L"plain"), L"plain");
  EXPECT_EQ(EscapeOptionValue(L"/a/b=c.srt"), L"/a/b\\=c.srt");
}

}  // namespace
