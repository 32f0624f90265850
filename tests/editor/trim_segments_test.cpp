// The Trim tab's rules on the application object: ticks, the segment
// input table, the refusals, and Save and Delete run through the job runner
// on generated media, checked by decoded frames.
#include "editor/trim_segments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/jobs_common.h"
#include "tests/app/jobs_test_support.h"
#include "tests/support/odd_names.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using jobs_test::N;
using jobs_test::W;
using orv::trim::AddResult;

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

// The seven ticks sit at sixths of the duration, each cut down to a whole second. For 95 s the
// second tick is 95 / 6 = 15.8, shown as 00:00:15, and the last one is the duration itself. Files
// shorter than six seconds repeat a tick, and a duration of 0 gives seven zeros.
TEST(TrimTicks, Table) {
  const struct {
    int duration;
    std::array<const wchar_t*, 7> ticks;
  } rows[] = {
      {95, {L"00:00:00", L"00:00:15", L"00:00:31", L"00:00:47", L"00:01:03", L"00:01:19", L"00:01:35"}},
      {8, {L"00:00:00", L"00:00:01", L"00:00:02", L"00:00:04", L"00:00:05", L"00:00:06", L"00:00:08"}},
      {5, {L"00:00:00", L"00:00:00", L"00:00:01", L"00:00:02", L"00:00:03", L"00:00:04", L"00:00:05"}},
      {0, {L"00:00:00", L"00:00:00", L"00:00:00", L"00:00:00", L"00:00:00", L"00:00:00", L"00:00:00"}},
      {7322, {L"00:00:00", L"00:20:20", L"00:40:40", L"01:01:01", L"01:21:21", L"01:41:41", L"02:02:02"}},
  };
  for (const auto& r : rows) {
    const std::array<CString, 7> ticks = orv::trim::TickTexts(r.duration);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(ticks[i], CString(r.ticks[i])) << r.duration << " tick " << i;
  }
  // The segment text uses the same hh:mm:ss form: 75 s is 00:01:15 and 130 s is 00:02:10.
  CBrannochApp::ArrayTrim s;
  s.m_nStart = 75;
  s.m_nEnd = 130;
  EXPECT_EQ(orv::trim::SegmentText(s), L"Segment 00:01:15 to 00:02:10");
}

// Every test here works on the one global theApp, so whatever a test changes there is still set
// when the next one starts. SetUp puts back the fields listed in it; a test that sets others has
// to clear them itself.
class TrimSegments : public jobs_test::JobsTest {
 protected:
  void SetUp() override {
    JobsTest::SetUp();
    CBrannochApp& app = theApp;
    orv::trim::ResetSegments(app);
    // A busy flag left at 1 would make AddSegment answer Busy and StartDelete refuse.
    app.m_bBusy.store(0);
    app.m_strOutputSuffix = L"_1.mp4";
    app.m_nTrimOutputCounter = 0;
    app.m_arrEffectOrder.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    app.m_stCurrentEffects = AllEffectApplied{};
    app.m_bWatermarkApplied = 0;
    app.m_bAudioApplied = 0;
    // Several tests expect an empty log or exactly one message, so boxes from earlier tests must
    // not be counted.
    orv::platform::ClearMessageBoxLog();
  }
  // AddSegment takes no times of its own: it reads the two marks from the application object, so
  // they are set first. Negative, reversed or too large values are passed on as they are, for
  // AddSegment to sort out.
  AddResult Mark(int start, int end) {
    theApp.m_nTrimStart = start;
    theApp.m_nTrimEnd = end;
    return orv::trim::AddSegment(theApp);
  }
  // The moving square's place in the frame shown at `seconds`, decoding
  // from the start (seeking in the cut files lands between key frames).
  static int SquareAt(const std::string& path, double seconds) {
    // The result is the square's x, or -1 when the file does not open, has no decodable video,
    // never reaches the wanted time, or shows no square. Ask for a time well before the end:
    // frames the decoder still holds when the packets run out are not read.
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return -1;
    int x = -1;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
      const int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
      const AVCodec* codec = v >= 0 ? avcodec_find_decoder(fmt->streams[v]->codecpar->codec_id) : nullptr;
      AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
      if (ctx && avcodec_parameters_to_context(ctx, fmt->streams[v]->codecpar) >= 0 && avcodec_open2(ctx, codec, nullptr) >= 0) {
        const AVRational tb = fmt->streams[v]->time_base;
        // A stream need not start at timestamp 0. Its start is taken off each frame's time, so
        // `seconds` counts from the first picture in cut files and sources alike.
        const int64_t start = fmt->streams[v]->start_time == AV_NOPTS_VALUE ? 0 : fmt->streams[v]->start_time;
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        AVFrame* rgb = av_frame_alloc();
        bool found = false;
        while (!found && av_read_frame(fmt, pkt) >= 0) {
          if (pkt->stream_index == v && avcodec_send_packet(ctx, pkt) >= 0) {
            while (!found && avcodec_receive_frame(ctx, frame) >= 0) {
              const double t = (frame->best_effort_timestamp - start) * av_q2d(tb);
              // Frames before the wanted time are skipped, with 0.02 s of slack for rounded
              // timestamps: asked for 1.5, a frame at 1.49 is taken and not the one after it.
              if (t + 0.02 < seconds) continue;
              // Set before the conversion, so a frame that cannot be converted or has no square
              // ends the search with -1 and no later frame is tried in its place.
              found = true;
              testmedia::RgbImage image;
              if (!testmedia::to_rgb(frame, &image)) continue;
              if (const auto box = testmedia::find_square(image)) x = box->x;
            }
          }
          // Each successful read hands over a packet reference, also for other streams' packets,
          // so it is released on every pass.
          av_packet_unref(pkt);
        }
        av_frame_free(&rgb);
        av_frame_free(&frame);
        av_packet_free(&pkt);
      }
      // Reached with a null context too, when there was no stream or decoder; the call accepts
      // that.
      avcodec_free_context(&ctx);
    }
    avformat_close_input(&fmt);
    return x;
  }
  static bool SameFrame(const std::string& path, double seconds, const std::string& source, double sourceSeconds) {
    const int a = SquareAt(path, seconds);
    const int b = SquareAt(source, sourceSeconds);
    // Both squares must be found, or two failed reads would compare equal at -1. Two pixels of
    // difference are allowed because the cut files may have been encoded again.
    return a >= 0 && b >= 0 && std::abs(a - b) <= 2;
  }
};

TEST_F(TrimSegments, InputTableAndTheSeventhRefused) {
  CBrannochApp& app = theApp;
  app.m_nDuration = 20;
  app.m_strPreviewFile = L"/v/a.mp4";
  const struct {
    int start, end;
    AddResult result;
    int keptStart, keptEnd;
  } rows[] = {
      {0, 0, AddResult::Added, 0, 20},      // nothing marked: the whole file
      {8, 3, AddResult::Added, 3, 8},       // ordered
      {5, 50, AddResult::Added, 5, 20},     // clamped to the file
      {-3, 4, AddResult::Added, 0, 4},
      {6, 6, AddResult::Empty, 0, 0},
      {30, 40, AddResult::Empty, 0, 0},     // wholly past the end
      {12, 0, AddResult::Added, 12, 20},    // an end of 0 is the file's end for every segment
      {1, 2, AddResult::Added, 1, 2},
  };
  // The rows share one list that is not reset between them, so their order and number matter: the
  // six Added rows fill it exactly, and the two Empty ones must leave its size alone.
  for (const auto& r : rows) {
    const INT_PTR before = app.m_arrTrimSegments.GetSize();
    EXPECT_EQ(Mark(r.start, r.end), r.result) << r.start << ".." << r.end;
    // For a refused row the kept times in the table are only fillers and are not compared.
    if (r.result != AddResult::Added) {
      EXPECT_EQ(app.m_arrTrimSegments.GetSize(), before);
      continue;
    }
    const CBrannochApp::ArrayTrim& s = app.m_arrTrimSegments[app.m_arrTrimSegments.GetSize() - 1];
    EXPECT_EQ(s.m_nStart, r.keptStart);
    EXPECT_EQ(s.m_nEnd, r.keptEnd);
    EXPECT_EQ(s.m_strPath, L"/v/a.mp4");
  }
  ASSERT_EQ(app.m_arrTrimSegments.GetSize(), 6);
  EXPECT_EQ(app.m_strTrimSource, L"/v/a.mp4");
  // The same marks were accepted as the table's last row, so only the full list can be the reason
  // for this refusal.
  EXPECT_EQ(Mark(1, 2), AddResult::Full);
  EXPECT_EQ(app.m_arrTrimSegments.GetSize(), 6);

  orv::trim::ResetSegments(app);
  EXPECT_EQ(app.m_arrTrimSegments.GetSize(), 0);
  // The list has just been emptied, so the answer below comes from the busy flag and not from a
  // full list.
  app.m_bBusy.store(1);
  EXPECT_EQ(Mark(1, 2), AddResult::Busy);
  EXPECT_FALSE(orv::trim::StartDelete(app, nullptr, {}));
  app.m_bBusy.store(0);
}

TEST_F(TrimSegments, MergedAndSeparateSaves) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("twelve.mp4", 12.0);
  const HWND owner = jobs_test::MakeJobOwner();
  // Segments 2..5 and 7..10 are three seconds each: merged they make one file of 6 s, separate
  // they make two of 3 s. The size of `seconds` is also the number of files expected.
  struct Case {
    bool merge;
    std::vector<double> seconds;
  } cases[] = {{true, {6.0}}, {false, {3.0, 3.0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.merge ? "merged" : "separate");
    // Both cases expect their names to begin at trim0, so the files of the case before are removed
    // first.
    std::filesystem::remove_all(OutputFolder());
    std::filesystem::create_directories(OutputFolder());
    orv::trim::ResetSegments(app);
    app.m_strPreviewFile = W(source);
    app.m_nDuration = 12;
    ASSERT_EQ(Mark(2, 5), AddResult::Added);
    ASSERT_EQ(Mark(7, 10), AddResult::Added);
    bool finished = false;
    orv::jobs::JobResult result;
    // The callback writes into locals of this loop pass, so the test waits for `finished` before
    // it reads the result or leaves the pass.
    ASSERT_TRUE(orv::trim::StartSave(app, owner, c.merge, [&](const orv::jobs::JobResult& r) {
      result = r;
      finished = true;
    }));
    EXPECT_EQ(app.m_strPreviewFile, W(source));  // building the lists adopts nothing
    ASSERT_TRUE(jobs_test::ServeUntil([&] { return finished; }));
    ASSERT_EQ(result.outcome, orv::jobs::JobOutcome::Done);
    EXPECT_EQ(app.m_bTrimSaved, 1);
    EXPECT_EQ(app.m_bBusy.load(), 0);
    ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), static_cast<INT_PTR>(c.seconds.size()));
    for (std::size_t i = 0; i < c.seconds.size(); ++i) {
      const std::string out = N(app.m_arrTrimOutputs[static_cast<INT_PTR>(i)]);
      EXPECT_EQ(out, OutputFolder() + "/trim" + std::to_string(i) + ".mp4");
      EXPECT_NEAR(jobs_test::StreamSeconds(out, AVMEDIA_TYPE_VIDEO), c.seconds[i], 0.2);
    }
    const std::string first = N(app.m_arrTrimOutputs[0]);
    if (c.merge) {
      // The first segment fills 0..3 of the merged file, so 3.5 is half a second into the second
      // one: 7 + 0.5 = 7.5 in the source.
      EXPECT_TRUE(SameFrame(first, 3.5, source, 7.5));
    } else {
      // In separate files each segment starts again at 0: 1.5 is 2 + 1.5 = 3.5 in the source for
      // the first file, and 7 + 1.5 = 8.5 for the second.
      EXPECT_TRUE(SameFrame(first, 1.5, source, 3.5));
      EXPECT_TRUE(SameFrame(N(app.m_arrTrimOutputs[1]), 1.5, source, 8.5));
    }
  }
  // A later save never overwrites the earlier files.
  const std::string earlier = N(app.m_arrTrimOutputs[0]);
  orv::trim::ResetSegments(app);
  ASSERT_EQ(Mark(0, 1), AddResult::Added);
  bool finished = false;
  ASSERT_TRUE(orv::trim::StartSave(app, owner, false, [&](const orv::jobs::JobResult&) { finished = true; }));
  ASSERT_TRUE(jobs_test::ServeUntil([&] { return finished; }));
  // The folder still holds trim0 and trim1 from the separate case, so the new file is trim2, and
  // the earlier one must still have its three seconds.
  EXPECT_EQ(N(app.m_arrTrimOutputs[0]), OutputFolder() + "/trim2.mp4");
  EXPECT_NEAR(jobs_test::StreamSeconds(earlier, AVMEDIA_TYPE_VIDEO), 3.0, 0.2);
  DestroyWindow(owner);
}

// The save is of the edited file at its own size, whatever row the main
// window last converted: a portrait row's size once squeezed a 16:9 clip.
TEST_F(TrimSegments, AMergedSaveKeepsTheFilesOwnSizeAfterAnotherRowsConversion) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("wide.mp4", 6.0, [](testmedia::MediaSpec& s) {
    s.width = 320;
    s.height = 180;
  });
  const HWND owner = jobs_test::MakeJobOwner();
  std::filesystem::remove_all(OutputFolder());
  std::filesystem::create_directories(OutputFolder());
  orv::trim::ResetSegments(app);
  app.m_strPreviewFile = W(source);
  app.m_nDuration = 6;
  // Set after the reset and just before the marks, so the save runs with the wrong size in place.
  // Taking it from here would give 180 x 320 where the file is 320 x 180.
  app.m_strTargetInfo = L"Resolution : 180 x 320";  // the other row's, left by its conversion
  ASSERT_EQ(Mark(1, 2), AddResult::Added);
  ASSERT_EQ(Mark(4, 5), AddResult::Added);
  bool finished = false;
  ASSERT_TRUE(orv::trim::StartSave(app, owner, true, [&](const orv::jobs::JobResult&) { finished = true; }));
  ASSERT_TRUE(jobs_test::ServeUntil([&] { return finished; }));
  ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 1);
  const testmedia::MediaInfo info = testmedia::probe_media(N(app.m_arrTrimOutputs[0]));
  const auto* video = info.find(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->width, 320);
  EXPECT_EQ(video->height, 180);
  EXPECT_EQ(N(app.m_strTargetInfo), "Resolution : 180 x 320");  // the main window's own state is left alone
  DestroyWindow(owner);
}

// A saved segment carries the file's earlier edits: here the left half of
// the picture and a text watermark whose text is filter-graph syntax.
TEST_F(TrimSegments, SaveRendersTheEditsThroughTheEffectPass) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("twelve.mp4", 12.0);
  const HWND owner = jobs_test::MakeJobOwner();
  std::filesystem::remove_all(OutputFolder());
  std::filesystem::create_directories(OutputFolder());
  app.m_strPreviewFile = W(source);
  app.m_nDuration = 12;
  AllEffectApplied& e = app.m_stCurrentEffects;
  e.m_strSourcePath = W(source);
  e.m_bCrop = 1;
  // The box is in the editor's preview units, while the two strings below give the crop in the
  // file's own pixels. The saved file must come out at that second size, 160 x 240.
  e.m_nCropRight = 130;
  e.m_nCropBottom = 140;
  e.m_strCropWidth = L"160";
  e.m_strCropHeight = L"240";
  e.m_bTextMark = 1;
  // The quote, colon, brackets and semicolon all have a meaning in a filter graph. Unless they are
  // escaped, the graph does not parse as intended and the save cannot end as Done.
  e.m_strMarkText = L"Hello & 'world': [x];";
  e.m_strFontFace = L"Arial";
  e.m_strFontSize = L"12";
  e.m_strFontColour = L"ffffff";
  // Only the crop is entered in the effect order; the text mark is carried by the current edits
  // alone.
  OrderEfect order;
  order.m_strFile = W(source);
  order.m_strEffect = L"crop";
  app.m_arrEffectOrder.Add(order);
  ASSERT_EQ(Mark(2, 5), AddResult::Added);
  bool finished = false;
  orv::jobs::JobResult result;
  ASSERT_TRUE(orv::trim::StartSave(app, owner, false, [&](const orv::jobs::JobResult& r) {
    result = r;
    finished = true;
  }));
  ASSERT_TRUE(jobs_test::ServeUntil([&] { return finished; }));
  ASSERT_EQ(result.outcome, orv::jobs::JobOutcome::Done);
  EXPECT_TRUE(orv::platform::MessageBoxLog().empty());
  ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 1);
  const std::string out = N(app.m_arrTrimOutputs[0]);
  EXPECT_EQ(out, OutputFolder() + "/trim0.mp4");
  const orv::jobs::StreamKinds kinds = orv::jobs::ProbeStreamKinds(W(out));
  EXPECT_EQ(kinds.width, 160);
  EXPECT_EQ(kinds.height, 240);
  EXPECT_NEAR(jobs_test::StreamSeconds(out, AVMEDIA_TYPE_VIDEO), 3.0, 0.2);
  // Only the final file is left: the cut was a working file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(OutputFolder()), {}), 1);
  // A search from the end limited to position 0 is a "starts with" test: no file named trim may
  // remain among the working files.
  for (const auto& f : std::filesystem::directory_iterator(VideosFolder()))
    EXPECT_EQ(f.path().filename().string().rfind("trim", 0), std::string::npos) << f.path();

  // A pre-pass that fails fails the save: no file, nothing marked saved.
  app.m_bTrimSaved = 0;
  app.m_bWatermarkApplied = 1;
  app.m_bWatermarkImage = 1;
  // The second input names a picture that does not exist, which makes the pre-pass fail. The
  // segment 2..5 is still listed from the first save, so it needs no new mark.
  app.m_vecWatermarkPrepassArgs = {L"1.exe", L"-i", L"Select", L"-i", L"/nonexistent/mark.png", L"-filter_complex",
                                   L"[0:v][1:v]overlay", L"-c:v", L"mpeg4", L"-b:v", L"900k", L"-qscale:v", L"1",
                                   L"-y", L"/unused/wat1.ts", W(source)};
  finished = false;
  ASSERT_TRUE(orv::trim::StartSave(app, owner, false, [&](const orv::jobs::JobResult& r) {
    result = r;
    finished = true;
  }));
  ASSERT_TRUE(jobs_test::ServeUntil([&] { return finished; }));
  EXPECT_EQ(result.outcome, orv::jobs::JobOutcome::Failed);
  EXPECT_EQ(app.m_bTrimSaved, 0);
  EXPECT_FALSE(std::filesystem::exists(OutputFolder() + "/trim1.mp4"));
  EXPECT_TRUE(std::filesystem::exists(out));
  // The log was empty after the first save, so this one box belongs to the failed save. It names
  // the missing picture without its folder.
  ASSERT_EQ(orv::platform::MessageBoxLog().size(), 1u);
  EXPECT_EQ(orv::platform::MessageBoxLog()[0].text, L"Saving Trim failed.\nmark.png was not found. It may have been moved or deleted.");
  // SetUp clears the applied flag but neither the image flag nor the argument list, so they are
  // cleared here to keep the missing picture out of later tests.
  app.m_bWatermarkApplied = app.m_bWatermarkImage = 0;
  app.m_vecWatermarkPrepassArgs.clear();
  DestroyWindow(owner);
}

// A stopped Delete leaves the working file the job started from: an Audio
// edit's result stays, with its flag.
TEST_F(TrimSegments, CancelledDeleteKeepsTheAudioResult) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("twelve.mp4", 12.0);
  const HWND owner = jobs_test::MakeJobOwner();
  // What the Audio tab leaves after its Apply.
  const CString audio = orv::jobs::NextWorkingName(L"au", L"mp4");
  // The working name alone is not enough: the job needs a real file there, and a copy of the
  // source serves as the audio edit's result.
  ASSERT_TRUE(std::filesystem::copy_file(source, N(audio)));
  app.m_strWatermarkSource = W(source);
  app.m_strPreviewFile = audio;
  app.m_stCurrentEffects.m_strSourcePath = W(source);
  app.m_stCurrentEffects.m_strCurrentFile = audio;
  app.m_stCurrentEffects.m_bAudio = 1;
  app.m_bAudioApplied = 1;
  app.m_strAudioRestore = W(source);
  app.m_nDuration = 12;
  ASSERT_EQ(Mark(3, 6), AddResult::Added);
  bool finished = false;
  orv::jobs::JobResult result;
  ASSERT_TRUE(orv::trim::StartDelete(app, owner, [&](const orv::jobs::JobResult& r) {
    result = r;
    finished = true;
  }));
  // Asked for before the test serves any messages, so the wait below ends with a stopped job and
  // not a finished one.
  orv::jobs::StopJob();  // the progress window's stop, confirmed
  ASSERT_TRUE(jobs_test::ServeUntil([&] { return finished; }));
  EXPECT_EQ(result.outcome, orv::jobs::JobOutcome::Stopped);
  EXPECT_EQ(app.m_strPreviewFile, audio);
  EXPECT_EQ(app.m_stCurrentEffects.m_strCurrentFile, audio);
  EXPECT_EQ(app.m_bAudioApplied, 1);
  EXPECT_TRUE(std::filesystem::exists(N(audio)));
  // The result still names the file the job was writing, but a stopped job must not leave it on
  // disk.
  EXPECT_FALSE(std::filesystem::exists(N(result.output)));
  EXPECT_EQ(app.m_arrTrimSegments.GetSize(), 0);  // the segment stays removed
  EXPECT_EQ(app.m_bBusy.load(), 0);
  // Left set, the request could carry over to the next job.
  EXPECT_EQ(app.m_bAbortRequested, 0);
  DestroyWindow(owner);
}

TEST_F(TrimSegments, DeleteCutsTheLastSegmentOutOfItsFile) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("twelve.mp4", 12.0);
  const HWND owner = jobs_test::MakeJobOwner();
  app.m_strPreviewFile = W(source);
  app.m_nDuration = 12;
  ASSERT_EQ(Mark(1, 2), AddResult::Added);
  ASSERT_EQ(Mark(4, 8), AddResult::Added);
  bool finished = false;
  orv::jobs::JobResult result;
  ASSERT_TRUE(orv::trim::StartDelete(app, owner, [&](const orv::jobs::JobResult& r) {
    result = r;
    finished = true;
  }));
  // The last segment leaves the list as soon as the job is started, before it has finished; the
  // older one goes only when the new file is taken over.
  EXPECT_EQ(app.m_arrTrimSegments.GetSize(), 1);
  ASSERT_TRUE(jobs_test::ServeUntil([&] { return finished; }));
  ASSERT_EQ(result.outcome, orv::jobs::JobOutcome::Done);
  // A finished delete makes its output the open file. That is a new file in the working folder,
  // and the source stays as it was.
  const std::string out = N(app.m_strPreviewFile);
  EXPECT_NE(out, source);
  EXPECT_EQ(out.rfind(VideosFolder(), 0), 0u);
  // Taking 4..8 out of 12 s leaves 8 s, and the end mark moves to the new length.
  EXPECT_EQ(app.m_nDuration, 8);
  EXPECT_EQ(app.m_nTrimEnd, 8);
  EXPECT_EQ(app.m_arrTrimSegments.GetSize(), 0);  // the older marks belonged to the old file
  EXPECT_NEAR(jobs_test::StreamSeconds(out, AVMEDIA_TYPE_VIDEO), 8.0, 0.2);
  // Everything after the cut moves up by its four seconds, so 5.0 here is 9.0 in the source, while
  // 2.0 lies before the cut and stays at 2.0.
  EXPECT_TRUE(SameFrame(out, 5.0, source, 9.0));
  EXPECT_TRUE(SameFrame(out, 2.0, source, 2.0));
  EXPECT_TRUE(std::filesystem::exists(source));

  // A segment with no end starts nothing and keeps the working file.
  app.m_nTrimStart = 0;
  app.m_nTrimEnd = 0;
  CBrannochApp::ArrayTrim open;
  // Added straight to the list because AddSegment would turn an end of 0 into the end of the file,
  // and an open segment could not be made through it.
  app.m_arrTrimSegments.Add(open);
  EXPECT_FALSE(orv::trim::StartDelete(app, owner, {}));
  EXPECT_EQ(N(app.m_strPreviewFile), out);
  EXPECT_EQ(app.m_bBusy.load(), 0);
  DestroyWindow(owner);
}

// A clip under each of the names users have: a segment saved into a folder
// whose name holds the characters that matter to filter graphs, and a
// segment deleted from the clip; both read back.
class TrimSegmentsIn : public TrimSegments, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrimSegmentsIn, SaveAndDeleteTakeEveryName) {
  const orv::test::ScopedLocale locale(GetParam(), Media("locales"));
  // The parameter is a locale name. Where that locale cannot be set up, the test is skipped and
  // not failed.
  if (!locale.ok()) GTEST_SKIP() << GetParam() << " cannot be made here";
  CBrannochApp& app = theApp;
  const HWND owner = jobs_test::MakeJobOwner();
  // The brackets, comma, semicolon, equals sign and quote are filter graph syntax, and %d reads as
  // a number pattern in a file name. The folder must still be used letter for letter.
  const std::string out = OutputFolder() + "/\xE6\x97\xA5 [a],b;c='d' %d";
  std::filesystem::create_directories(out);
  app.m_strOutputFolder = W(out);
  std::filesystem::create_directories(Media("odd"));
  for (const auto& n : orv::test::OddNames()) {
    SCOPED_TRACE(n.label);
    const std::string source = Clip("odd/" + n.stem + ".mp4", 4.0, [](auto& s) { s.audio = false; });
    orv::trim::ResetSegments(app);
    app.m_strPreviewFile = W(source);
    app.m_nDuration = 4;
    ASSERT_EQ(Mark(1, 3), AddResult::Added);
    bool finished = false;
    orv::jobs::JobResult result;
    ASSERT_TRUE(orv::trim::StartSave(app, owner, false, [&](const orv::jobs::JobResult& r) {
      result = r;
      finished = true;
    }));
    ASSERT_TRUE(jobs_test::ServeUntil([&] { return finished; }));
    ASSERT_EQ(result.outcome, orv::jobs::JobOutcome::Done);
    ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 1);
    const std::string saved = N(app.m_arrTrimOutputs[0]);
    EXPECT_EQ(saved.rfind(out + "/trim", 0), 0u) << saved;
    EXPECT_NEAR(jobs_test::StreamSeconds(saved, AVMEDIA_TYPE_VIDEO), 2.0, 0.2);
    // The saved part starts at 1 s of the source, so its 1.0 is the source's 2.0.
    EXPECT_TRUE(SameFrame(saved, 1.0, source, 2.0));
    std::filesystem::remove(saved);

    finished = false;
    // The save leaves its segment in the list, so this delete cuts out the same 1..3. Seconds 0..1
    // and 3..4 remain, and 1.5 in the result is 1.5 + 2 = 3.5 in the source.
    ASSERT_TRUE(orv::trim::StartDelete(app, owner, [&](const orv::jobs::JobResult& r) {
      result = r;
      finished = true;
    }));
    ASSERT_TRUE(jobs_test::ServeUntil([&] { return finished; }));
    ASSERT_EQ(result.outcome, orv::jobs::JobOutcome::Done);
    const std::string cut = N(app.m_strPreviewFile);
    EXPECT_NE(cut, source);
    EXPECT_NEAR(jobs_test::StreamSeconds(cut, AVMEDIA_TYPE_VIDEO), 2.0, 0.2);
    EXPECT_TRUE(SameFrame(cut, 1.5, source, 3.5));
    EXPECT_TRUE(std::filesystem::exists(source));
  }
  // Checked once after the loop, so it covers the saves and deletes of every name.
  EXPECT_TRUE(orv::platform::MessageBoxLog().empty());
  DestroyWindow(owner);
}
ORV_IN_ROAD_LOCALES(TrimSegmentsIn);

}  // namespace
