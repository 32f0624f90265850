// Trim jobs: single cut, merge of segments and delete, as lists and as runs.
#include "app/jobs_trim.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/app/jobs_test_support.h"
#include "tests/support/engine_runs.h"

using namespace jobs_test;

namespace {

// Adds the trim state that the base fixture does not reset, and short builders for the two inputs
// of a trim: the job record and the application's segment list.
class TrimJobs : public JobsTest {
 protected:
  void SetUp() override {
    // The base reset comes first; it clears the trim flags and the segment list, and the lines
    // after it only add to that.
    JobsTest::SetUp();
    theApp.m_strOutputSuffix = L"_1.ts";
    // Output names carry this counter, so starting from 0 makes the expected names fixed: the
    // first list built in a test gets number 1.
    theApp.m_nTrimOutputCounter = 0;
    theApp.m_nTrimStart = theApp.m_nTrimEnd = 0;
  }
  // An audio index of -1 stands for a source without sound; the lists then lose their audio
  // branches. The path need not exist where a list is only compared.
  static FileOutputSet Job(const char* source, int audio = 1) {
    FileOutputSet job;
    job.m_strSourcePath = W(source);
    job.m_nVideoStream = 0;
    job.m_nAudioStream = audio;
    return job;
  }
  // Replaces the earlier segments instead of adding to them, so a test can call it once per case.
  // Times are whole seconds, and each segment carries the path of its source.
  static void Segments(std::initializer_list<std::pair<int, int>> ranges, const std::string& path) {
    theApp.m_arrTrimSegments.RemoveAll();
    for (auto [start, end] : ranges) {
      CBrannochApp::ArrayTrim t;
      t.m_nStart = start;
      t.m_nEnd = end;
      t.m_strPath = W(path);
      theApp.m_arrTrimSegments.Add(t);
    }
  }
};

TEST_F(TrimJobs, DeleteCutPoints) {
  // Columns are start, end and duration, then what is kept: the head up to head, a short middle
  // piece, and the rest from middleEnd on. Deleting 10-20 of 60 keeps 0-10, 20-21 and 21-60, 50 s
  // together. A cut from 0 still keeps a head of one second, and a cut from 10 up to the end keeps
  // the last two seconds, 58-59 and 59-60.
  struct Case {
    int s, e, d, head, middleStart, middleEnd;
  } cases[] = {{10, 20, 60, 10, 20, 21}, {0, 20, 60, 1, 20, 21}, {10, 60, 60, 10, 58, 59}, {0, 60, 60, 1, 59, 60},
               // Up to the end from its last two seconds: nothing the head holds comes twice.
               {59, 60, 60, 59, 59, 59}};
  for (const Case& c : cases) {
    const orv::jobs::DeleteCutPoints p = orv::jobs::ComputeDeleteCutPoints(c.s, c.e, c.d);
    EXPECT_EQ(p.head, c.head) << c.s << "-" << c.e;
    EXPECT_EQ(p.middleStart, c.middleStart) << c.s << "-" << c.e;
    EXPECT_EQ(p.middleEnd, c.middleEnd) << c.s << "-" << c.e;
  }
}

// The lists are built but not run, and the steps share one counter, so their order matters: three
// single cuts take 1 to 3, the two merges 4 and 5, the deletes 6 and 7. Adding a build in between
// shifts the later names.
TEST_F(TrimJobs, ListsOfTheThreeForms) {
  CBrannochApp& app = theApp;
  app.m_bTrimSaveJob = 1;
  const std::string videos = VideosFolder();

  // Single cuts: one per job, numbered by the counter, the output at element 16.
  for (auto [start, end] : {std::pair{12, 40}, std::pair{0, 5}, std::pair{3, 9}}) {
    // A single cut takes its limits from the job record. 12 to 40 becomes a seek to 12 before the
    // input and a length of 28, not an end time.
    FileOutputSet job = Job("/v/a.avi");
    job.m_nTrimStart = start;
    job.m_nTrimEnd = end;
    const EngineArgList list = dlg_.BuildTrimArgv(job);
    // Read after the build, which raises the counter, so the first pass expects trim1_1.ts.
    const std::string out = videos + "/trim" + std::to_string(app.m_nTrimOutputCounter) + "_1.ts";
    EXPECT_EQ(Narrow(list), (std::vector<std::string>{"1.exe", "-ss", std::to_string(start), "-i", "/v/a.avi", "-t",
                                                      std::to_string(end - start), "-c:v", "libxvid", "-b:v", "800k",
                                                      "-qscale:v", "1", "-pix_fmt", "yuv420p", "-y", out}));
    // Ties the constant to the real position: an option added to or taken from the list in front
    // of the output has to move the constant too.
    EXPECT_EQ(N(list[kTrimCutOutputElement]), out);
  }
  // Stops the test when an output is missing, because the next line reads the third entry.
  ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 3);
  EXPECT_EQ(N(app.m_arrTrimOutputs.GetAt(2)), videos + "/trim3_1.ts");
  // The extension kept is that of the source, without its dot, while the cut itself is written
  // with the .ts suffix.
  EXPECT_EQ(N(app.m_strTrimOutputExt), "avi");
  EXPECT_EQ(N(app.m_strPreviewFile), "/v/a.avi");

  // Merge of segments 5-10 and 20-30.
  app.m_bTrimMergeSegments = 1;
  // Each segment becomes an input of its own with a seek in front, so its time restarts at 0 and
  // the filter compares with the length: 20-30 gives a seek to 20 and lt(t,10). The whole lasts 5
  // + 10 = 15.
  Segments({{5, 10}, {20, 30}}, "/v/a.avi");
  EXPECT_EQ(
      Narrow(dlg_.BuildTrimArgv(Job("/v/a.avi"))),
      (std::vector<std::string>{"1.exe",
                                "-ss",
                                "5",
                                "-i",
                                "/v/a.avi",
                                "-ss",
                                "20",
                                "-i",
                                "/v/a.avi",
                                "-filter_complex",
                                "[0:v]select='lt(t,5)'[v0]; [0:a]aselect='lt(t,5)'[a0]; [1:v]select='lt(t,10)'[v1]; "
                                "[1:a]aselect='lt(t,10)'[a1]; [v0][a0][v1][a1]concat=n=2:v=1:a=1",
                                "-t",
                                "15",
                                "-c:v",
                                "libxvid",
                                "-b:v",
                                "800k",
                                "-qscale:v",
                                "1",
                                "-pix_fmt",
                                "yuv420p",
                                "-y",
                                videos + "/Mtrim4_1.ts"}));
  // A source without sound: no audio branches.
  Segments({{-2, 4}, {-1, 3}, {6, 8}}, "/v/a.avi");
  // Three inputs of four elements each follow the program name, so the filter option is element
  // 13, and elements 2 and 6 are the first two seeks. Starts below 0 are raised to 0 before the
  // lengths are taken: 4 + 3 + 2 gives the total of 9 at element 16.
  const EngineArgList silent = dlg_.BuildTrimArgv(Job("/v/a.avi", -1));
  EXPECT_EQ(N(silent[13]), "-filter_complex");
  EXPECT_EQ(N(silent[14]),
            "[0:v]select='lt(t,4)'[v0]; [1:v]select='lt(t,3)'[v1]; [2:v]select='lt(t,2)'[v2]; "
            "[v0][v1][v2]concat=n=3:v=1:a=0");
  EXPECT_EQ(N(silent[2]), "0");
  EXPECT_EQ(N(silent[6]), "0");  // no negative seek for any segment
  EXPECT_EQ(N(silent[16]), "9");

  // Delete of 10-20 from a 60 s file.
  app.m_bTrimDelete = 1;
  // Delete takes its limits from the application, not from the job, and needs the duration to
  // place the pieces. The merge flag is still 1 here, so this also checks that delete wins over
  // merge.
  app.m_nDuration = 60;
  app.m_nTrimStart = 10;
  app.m_nTrimEnd = 20;
  // The cut points are those of the first row in DeleteCutPoints: 10, 20 and 21. Pieces after the
  // head have their timestamps restarted at zero, as concat expects. The output keeps the source's
  // extension, without the suffix, and the codec goes with it: h264 for mkv, libvpx-vp9 for webm
  // below.
  EXPECT_EQ(
      Narrow(dlg_.BuildTrimArgv(Job("/v/a.mkv"))),
      (std::vector<std::string>{
          "1.exe", "-i", "/v/a.mkv", "-filter_complex",
          "[0:v]trim=duration=10[av];[0:a]atrim=duration=10[aa]; [0:v]trim=start=20:end=21,setpts=PTS-STARTPTS[bv];"
          " [0:a]atrim=start=20:end=21,asetpts=PTS-STARTPTS[ba]; [av][bv]concat[cv];[aa][ba]concat=v=0:a=1[ca];"
          " [0:v]trim=start=21,setpts=PTS-STARTPTS[dv]; [0:a]atrim=start=21,asetpts=PTS-STARTPTS[da];"
          " [cv][dv]concat[outv];[ca][da]concat=v=0:a=1[outa]",
          "-map", "[outv]", "-map", "[outa]", "-c:v", "h264", "-qscale:v", "1", "-preset", "ultrafast", "-pix_fmt",
          "yuv420p", "-y", videos + "/tr6.mkv"}));
  // After a delete the preview is the new file; after single cuts it was the source.
  EXPECT_EQ(N(app.m_strPreviewFile), videos + "/tr6.mkv");
  const EngineArgList mute = dlg_.BuildTrimArgv(Job("/v/a.webm", -1));
  EXPECT_EQ(N(mute[4]),
            "[0:v]trim=duration=10[av]; [0:v]trim=start=20:end=21,setpts=PTS-STARTPTS[bv]; [av][bv]concat[cv];"
            " [0:v]trim=start=21,setpts=PTS-STARTPTS[dv]; [cv][dv]concat[outv]");
  // With no sound there is a single -map, so the codec follows directly at element 7.
  EXPECT_EQ(Narrow(EngineArgList(mute.begin() + 5, mute.begin() + 9)),
            (std::vector<std::string>{"-map", "[outv]", "-c:v", "libvpx-vp9"}));
}

TEST_F(TrimJobs, OutputsLastAsLongAsTheSegmentsGive) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("trim5.mp4", 5);
  // The loop below compares a case's source with this path to decide whether there is sound to
  // measure.
  const std::string silent = Clip("trim5-silent.mp4", 5, [](auto& s) { s.audio = false; });
  const std::string webm = Clip("trim5.webm", 5, [](testmedia::MediaSpec& s) {
    s.format = "webm";
    s.video_codec = "libvpx-vp9";
    s.audio_codec = "libvorbis";
  });
  // Ten-bit 4:2:2: every cut is still 8-bit 4:2:0, as every player takes it.
  const std::string deep = Clip("trim5-deep.mkv", 5, [](testmedia::MediaSpec& s) {
    s.video_codec = "libx264";
    s.pixel_format = "yuv422p10le";
  });
  app.m_bTrimSaveJob = 1;
  // Has to agree with the length of the clips, since the delete form works out its last pieces
  // from it.
  app.m_nDuration = 5;
  // The last column is the expected length. A merge of 0-1 and 3-5 gives 1 + 2 = 3 s; deleting 1-2
  // of 5 s keeps 0-1, 2-3 and 3-5, which is 4 s.
  struct Case {
    const char* name;
    std::string source;
    int del, merge;
    std::initializer_list<std::pair<int, int>> segments;
    double seconds;
  } cases[] = {
      {"single 1-3", source, 0, 0, {{1, 3}}, 2.0},
      {"merge 0-1 + 3-5", source, 0, 1, {{0, 1}, {3, 5}}, 3.0},
      {"delete 1-2", source, 1, 0, {{1, 2}}, 4.0},
      // The last two seconds stay; before, the fourth second came twice (6 s).
      {"delete 4-5, the end", source, 1, 0, {{4, 5}}, 5.0},
      {"delete 1-2, no sound", silent, 1, 0, {{1, 2}}, 4.0},
      {"merge, no sound", silent, 0, 1, {{0, 2}, {3, 4}}, 3.0},
      {"delete 3-4 of a webm", webm, 1, 0, {{3, 4}}, 4.0},
      {"delete 1-2, 10-bit 4:2:2", deep, 1, 0, {{1, 2}}, 4.0},
      {"single 1-3, 10-bit 4:2:2", deep, 0, 0, {{1, 3}}, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.m_bTrimDelete = c.del;
    app.m_bTrimMergeSegments = c.merge;
    // Both the segment list and the start and end pair are filled, so one table serves the three
    // forms. This has to come before BuildFor, which turns them into the list.
    Segments(c.segments, c.source);
    app.m_nTrimStart = c.segments.begin()->first;
    app.m_nTrimEnd = c.segments.begin()->second;
    const std::vector<EngineArgList> queue = BuildFor(c.source);
    ASSERT_EQ(queue.size(), 1u);
    ASSERT_EQ(Run(queue[0]), 0);
    // The output path is the last element in each of the three forms, while the fixed index
    // checked below holds for the single cut only.
    const std::string out = N(queue[0].back());
    if (!c.del && !c.merge) {
      EXPECT_EQ(N(queue[0][kTrimCutOutputElement]), out);
    }
    // The tolerance of 0.2 s is five pictures at 25 a second.
    EXPECT_NEAR(StreamSeconds(out, AVMEDIA_TYPE_VIDEO), c.seconds, 0.2);
    const testmedia::MediaInfo info = testmedia::probe_media(out);
    ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(info.find(AVMEDIA_TYPE_VIDEO)->pixel_format, "yuv420p");
    // Without an audio stream StreamSeconds would return -1 and the comparison would fail.
    if (c.source != silent) {
      EXPECT_NEAR(StreamSeconds(out, AVMEDIA_TYPE_AUDIO), c.seconds, 0.25);
    }
  }
}

// The effect pass's chain is the conversion's chain of the same record; only
// the blur strength differs.
TEST_F(TrimJobs, EffectPassChainIsTheConversionsChain) {
  CBrannochApp& app = theApp;
  // The source path here, in the job and in the order entries is the same, so that the records
  // belong to the file being built.
  auto base = [] {
    AllEffectApplied r;
    r.m_strSourcePath = L"/media/in.mp4";
    r.m_strEditInput = L"/media/in.mp4";
    r.m_strFontFace = L"Arial";
    r.m_strFontSize = L"16";
    r.m_strFontColour = L"ffffff";
    return r;
  };
  AllEffectApplied crop = base();
  crop.m_bCrop = 1;
  crop.m_nCropLeft = -4;  // read as 0, and left so in the editor's record
  crop.m_nCropRight = 130;
  crop.m_nCropBottom = 140;
  // The expected crop=160:240:0:0 takes its size from these two strings, not from the right and
  // bottom margins of 130 and 140.
  crop.m_strCropWidth = L"160";
  crop.m_strCropHeight = L"240";
  crop.m_bTextMark = 1;
  // Quote, colon, brackets, comma-like separators and the ampersand make the two builders prove
  // that they escape text alike, since the chains are compared whole.
  crop.m_strMarkText = L"Hello & 'world': [x];";
  crop.m_bFlipH = 1;
  AllEffectApplied turn = base();
  turn.m_bRotateCw = 1;
  // A full turn changes nothing, so no transpose may appear, while the flip set beside it must
  // remain.
  turn.m_nRotateCwAngle = 360;
  turn.m_bFlipV = 1;
  AllEffectApplied colour = base();
  colour.m_bColourAdjust = 1;
  colour.m_dContrast = 0.5;  // the sliders' neutral places
  colour.m_dSaturation = 1.5;
  colour.m_dGamma = 5.0;
  colour.m_bBlur = 1;
  AllEffectApplied tuned = colour;
  // The filter gets twice the slider's value: 0.8 becomes 1.600000, as the neutral 0.5 becomes 1.
  tuned.m_dContrast = 0.8;
  tuned.m_bBlur = 0;
  tuned.m_bSepia = 1;
  // order is the sequence in which the effects were recorded; has and hasNot are texts the chain
  // must and must not contain, null for no check. In "no-lead" the record asks for a crop but the
  // order has no crop entry, and none is made. The colour cases show that those filters need no
  // entry.
  const struct {
    const char* name;
    AllEffectApplied record;
    std::vector<const wchar_t*> order;
    const char* has;
    const char* hasNot;
  } cases[] = {
      {"crop-first", crop, {L"crop"}, ", crop=160:240:0:0, hflip,drawtext=", nullptr},
      // The text is drawn on the cropped, turned picture whichever came first.
      {"watermark-first", crop, {L"effect", L"watermark", L"crop"}, ", crop=160:240:0:0, hflip,drawtext=", "lanczos,drawtext="},
      {"no-lead", crop, {L"effect"}, nullptr, "crop"},
      {"full-turn", turn, {L"crop"}, ", vflip", "transpose"},
      {"neutral-colour", colour, {}, "eq=gamma=1:brightness=0.000000:contrast=1:saturation=1, boxblur=9:1", nullptr},
      {"contrast", tuned, {}, ":contrast=1.600000:", nullptr},
  };
  FileOutputSet job;
  job.m_strSourcePath = L"/media/in.mp4";
  job.m_strVideoCodec = L"Auto";
  job.m_nWidth = 320;
  job.m_nHeight = 240;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The base SetUp leaves this list and the file effects alone, so each case has to empty them
    // itself.
    app.m_arrEffectOrder.RemoveAll();
    for (const wchar_t* name : c.order) {
      OrderEfect o;
      o.m_strFile = L"/media/in.mp4";
      o.m_strEffect = name;
      app.m_arrEffectOrder.Add(o);
    }
    app.m_arrFileEffects.RemoveAll();
    app.m_arrFileEffects.Add(c.record);
    // The conversion finds the record in the file effects, the pass in the current effects. Each
    // is given the same one, so a difference in the chains comes from the builders.
    std::string conversion = dlg_.BuildEditFilterChain(job).ToUtf8();
    const std::size_t blur = conversion.find(", boxblur=");
    // Replaces the blur entry up to and including ":1" with the pass's strength; in ",
    // boxblur=5:1" that is 13 characters. The remaining text must then match exactly.
    if (blur != std::string::npos) conversion.replace(blur, conversion.find(":1", blur) + 2 - blur, ", boxblur=9:1");
    app.m_stCurrentEffects = c.record;
    const std::string pass = dlg_.BuildEffectPassFilterChain(job).ToUtf8();
    EXPECT_EQ(pass, conversion);
    if (c.has) {
      EXPECT_NE(pass.find(c.has), std::string::npos) << pass;
    }
    if (c.hasNot) {
      EXPECT_EQ(pass.find(c.hasNot), std::string::npos) << pass;
    }
    // Treating a left margin of -4 as 0 must happen on a copy: the editor's record still has to
    // hold -4 afterwards.
    EXPECT_EQ(app.m_stCurrentEffects.m_nCropLeft, c.record.m_nCropLeft);
  }
}

TEST_F(TrimJobs, EffectPassArguments) {
  FileOutputSet plain;
  plain.m_strSourcePath = L"/media/in.mp4";
  // The variants below are copies of this record with one field changed, so a difference in their
  // arguments comes from that field or from the output's extension.
  plain.m_strSpare = plain.m_strFormat = plain.m_strVideoCodec = plain.m_strAudioCodec = L"Auto";
  plain.m_nWidth = 320;
  plain.m_nHeight = 240;
  plain.m_nVideoBitrate = 900;
  plain.m_dFrameRate = 25;
  plain.m_nAudioBitrate = 128;
  plain.m_nAudioStream = 1;
  FileOutputSet copy = plain;
  copy.m_strVideoCodec = L"copy";
  FileOutputSet spare = plain;
  spare.m_strSpare = L"avi";
  FileOutputSet silent = plain;
  silent.m_nAudioStream = -1;
  // The extension picks the container option and is matched by case: "VOB" adds -f mp4 and "Vob"
  // does not. A copied stream cannot be filtered, so "copy" has no scale, rate or pixel format. A
  // source without sound gets -an in place of the audio bitrate, and wma gets -vn in place of the
  // video codec options.
  const struct {
    const char* name;
    FileOutputSet job;
    const wchar_t* output;
    std::vector<std::string> expect;  // after "1.exe -i <cut>"
  } cases[] = {
      {"mp4",
       plain,
       L"/out/trim0.mp4",
       {"-vf", "scale=320:240:flags=lanczos", "-vcodec", "mpeg4", "-b:v", "900k", "-r", "25.000", "-pix_fmt", "yuv420p",
        "-b:a", "128k"}},
      {"VOB",
       plain,
       L"/out/trim0.VOB",
       {"-vf", "scale=320:240:flags=lanczos", "-f", "mp4", "-vcodec", "mpeg4", "-b:v", "900k", "-r", "25.000",
        "-pix_fmt", "yuv420p", "-b:a", "128k"}},
      {"Vob",
       plain,
       L"/out/trim0.Vob",
       {"-vf", "scale=320:240:flags=lanczos", "-vcodec", "mpeg4", "-b:v", "900k", "-r", "25.000", "-pix_fmt", "yuv420p",
        "-b:a", "128k"}},
      {"webm",
       silent,
       L"/out/trim1.webm",
       {"-vf", "scale=320:240:flags=lanczos", "-f", "mp4", "-vcodec", "libvpx-vp9", "-b:v", "900k", "-r", "25.000",
        "-pix_fmt", "yuv420p", "-an"}},
      {"divx",
       plain,
       L"/out/trim0.divx",
       {"-vf", "scale=320:240:flags=lanczos", "-f", "mpeg", "-vcodec", "mpeg4", "-b:v", "900k", "-r", "25.000",
        "-pix_fmt", "yuv420p", "-b:a", "128k"}},
      {"copy", copy, L"/out/trim0.mp4", {"-vcodec", "copy", "-b:a", "128k"}},
      {"spare",
       spare,
       L"/out/trim0.avi",
       {"-vf", "scale=320:240:flags=lanczos", "-f", "avi", "-vcodec", "mpeg4", "-b:v", "900k", "-r", "25.000",
        "-pix_fmt", "yuv420p", "-b:a", "128k"}},
      {"wma", plain, L"/out/trim0.wma", {"-vf", "scale=320:240:flags=lanczos", "-vn", "-b:a", "128k"}},
  };
  // The base SetUp does not clear the order. With no effects left, the filter holds the scale
  // alone.
  theApp.m_arrEffectOrder.RemoveAll();
  theApp.m_stCurrentEffects = AllEffectApplied{};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The list is put together as fixed head, the case's own part, fixed tail and output. The
    // input is the cut file, not the source path in the job.
    std::vector<std::string> expect = {"1.exe", "-i", "/work/cut.ts"};
    expect.insert(expect.end(), c.expect.begin(), c.expect.end());
    for (const char* e : {"-cpu-used", "-5", "-deadline", "realtime", "-y"}) expect.push_back(e);
    expect.push_back(N(c.output));
    EXPECT_EQ(Narrow(dlg_.BuildTrimEffectArgv(c.job, L"/work/cut.ts", c.output)), expect);
  }
}

}  // namespace

namespace {

// Every picture of a file's video, decoded in order, as small RGB pictures.
std::vector<std::vector<uint8_t>> Pictures(const std::string& path, const std::string& raw) {
  // One RGB picture of 80 by 45 takes 10800 bytes. The raw file has no headers, so this size is
  // the only thing that separates its pictures.
  constexpr std::size_t kSize = 80 * 45 * 3;
  // -vsync 0 passes each decoded picture through once, neither repeated nor dropped to suit a
  // frame rate, so an index in the result is a place in the stream.
  EXPECT_EQ(test_support::run_engine({"-i", path, "-an", "-vsync", "0", "-s", "80x45", "-pix_fmt", "rgb24", "-f",
                                      "rawvideo", "-y", raw}),
            0);
  std::vector<std::vector<uint8_t>> pictures;
  std::FILE* f = std::fopen(raw.c_str(), "rb");
  if (!f) return pictures;
  std::vector<uint8_t> p(kSize);
  while (std::fread(p.data(), 1, kSize, f) == kSize) pictures.push_back(p);
  std::fclose(f);
  return pictures;
}

// Mean absolute difference per colour byte, from 0 to 255: {10, 20} against {13, 15} gives (3 + 5)
// / 2 = 4. Both pictures must have the same size and must not be empty.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d += std::abs(a[i] - b[i]);
  return d / static_cast<double>(a.size());
}

}  // namespace

// Files without an index to seek by: the editor's working files are MPEG-TS,
// where a seek lands on any picture, and in an MPEG program stream (.mpg) a
// seek lands on the key frame after the time asked for. A cut from either
// starts on its own pictures, not on grey ones decoded without their key
// frame nor seconds late: every picture of each cut is its source's picture,
// and the first of each segment is nearer to it than to any other.
TEST_F(TrimJobs, CutsOfFilesWithoutAnIndexAreTheirSourcesPictures) {
  CBrannochApp& app = theApp;
  const std::string clip = Clip("moving6.mp4", 6);
  // The segments start at 1 s and 4 s, pictures 25 and 100. With a key frame every 12 pictures
  // these follow the ones at 24 and 96, so a start on a key frame would be the wrong picture.
  const struct {
    const char* name;
    std::vector<std::string> encode;
  } sources[] = {
      // As the editor's jobs write them: MPEG-4 in MPEG-TS, a key frame every 12 pictures.
      {"working.ts", {"-c:v", "libxvid", "-g", "12", "-qscale:v", "1"}},
      // Key frames at 0, 1.6, 3.2 and 4.8 s: the segments start between them.
      {"clip.mpg", {"-c:v", "mpeg2video", "-g", "40", "-qscale:v", "2", "-c:a", "mp2"}},
  };
  app.m_bTrimSaveJob = 1;
  app.m_nDuration = 6;
  app.m_bTrimDelete = 0;
  for (const auto& src : sources) {
    SCOPED_TRACE(src.name);
    const std::string working = Media(src.name);
    std::vector<std::string> args{"-i", clip};
    args.insert(args.end(), src.encode.begin(), src.encode.end());
    for (const char* a : {"-pix_fmt", "yuv420p", "-y"}) args.push_back(a);
    args.push_back(working);
    ASSERT_EQ(test_support::run_engine(args), 0);
    // Decoded from the encoded working file, not from the clip, so the first encoding's loss does
    // not count as a difference.
    const auto source = Pictures(working, Media("working.rgb"));
    // Six seconds at 25 give about 150 pictures. The comparison below reaches index 124, the last
    // picture of 4-5, so this also keeps its indexing in range.
    ASSERT_GE(source.size(), 145u);
    const struct {
      const char* name;
      int merge;
      std::initializer_list<std::pair<int, int>> segments;
    } cases[] = {{"single 1-2", 0, {{1, 2}}}, {"merge 1-2 + 4-5", 1, {{1, 2}, {4, 5}}}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      app.m_bTrimMergeSegments = c.merge;
      Segments(c.segments, working);
      app.m_nTrimStart = c.segments.begin()->first;
      app.m_nTrimEnd = c.segments.begin()->second;
      const std::vector<EngineArgList> queue = BuildFor(working);
      ASSERT_EQ(queue.size(), 1u);
      ASSERT_EQ(Run(queue[0]), 0);
      const auto cut = Pictures(N(queue[0].back()), Media("cut.rgb"));
      std::size_t n = 0;
      // Deviations are collected as text, so one failure names each bad picture instead of
      // stopping at the first.
      std::string unlike, misplaced;
      // n runs on through the segments: in the merge, cut pictures 0-24 are held against source
      // pictures 25-49, and 25-49 against 100-124.
      for (auto [start, end] : c.segments) {
        const std::size_t first = static_cast<std::size_t>(start * 25);
        if (n < cut.size()) {
          std::size_t nearest = 0;
          for (std::size_t k = 1; k < source.size(); ++k)
            if (MeanDifference(cut[n], source[k]) < MeanDifference(cut[n], source[nearest])) nearest = k;
          // One picture either way is accepted: 24 to 26 for a start at 25. The sums avoid a
          // subtraction, which would wrap in an unsigned type.
          if (nearest + 1 < first || nearest > first + 1)
            misplaced += std::to_string(n) + " is source picture " + std::to_string(nearest) + ", not " +
                         std::to_string(first) + "; ";
        }
        for (int i = 0; i < (end - start) * 25 && n < cut.size(); ++i, ++n) {
          const double d = MeanDifference(cut[n], source[first + static_cast<std::size_t>(i)]);
          // Up to 8 of 255 on average is put down to encoding the cut again.
          if (d > 8) unlike += std::to_string(n) + ": " + std::to_string(d) + "; ";
        }
      }
      // n counts the pictures compared, one second of them per segment, so a cut that ends early
      // leaves it below 25 or 50.
      EXPECT_EQ(n, static_cast<std::size_t>(c.merge ? 50 : 25));
      EXPECT_EQ(unlike, "") << "pictures unlike their source's";
      EXPECT_EQ(misplaced, "") << "segments starting elsewhere";
    }
  }
}
