// Trim jobs: single cut, merge of segments and delete, as lists and as runs.
#include "app/jobs_trim.h"

#include "tests/app/jobs_test_support.h"

using namespace jobs_test;

namespace {

class TrimJobs : public JobsTest {
 protected:
  void SetUp() override {
    JobsTest::SetUp();
    theApp.m_strOutputSuffix = L"_1.ts";
    theApp.m_nTrimOutputCounter = 0;
    theApp.m_nTrimStart = theApp.m_nTrimEnd = 0;
  }
  static FileOutputSet Job(const char* source, int audio = 1) {
    FileOutputSet job;
    job.m_strSourcePath = W(source);
    job.m_nVideoStream = 0;
    job.m_nAudioStream = audio;
    return job;
  }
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
  struct Case {
    int s, e, d, head, middleStart, middleEnd;
  } cases[] = {{10, 20, 60, 10, 20, 21}, {0, 20, 60, 1, 20, 21}, {10, 60, 60, 10, 58, 59}, {0, 60, 60, 1, 59, 60}};
  for (const Case& c : cases) {
    const orv::jobs::DeleteCutPoints p = orv::jobs::ComputeDeleteCutPoints(c.s, c.e, c.d);
    EXPECT_EQ(p.head, c.head) << c.s << "-" << c.e;
    EXPECT_EQ(p.middleStart, c.middleStart) << c.s << "-" << c.e;
    EXPECT_EQ(p.middleEnd, c.middleEnd) << c.s << "-" << c.e;
  }
}

TEST_F(TrimJobs, ListsOfTheThreeForms) {
  CBrannochApp& app = theApp;
  app.m_bTrimSaveJob = 1;
  const std::string videos = VideosFolder();

  // Single cuts: one per job, numbered by the counter, the output at element 14.
  for (auto [start, end] : {std::pair{12, 40}, std::pair{0, 5}, std::pair{3, 9}}) {
    FileOutputSet job = Job("/v/a.avi");
    job.m_nTrimStart = start;
    job.m_nTrimEnd = end;
    const EngineArgList list = dlg_.BuildTrimArgv(job);
    const std::string out = videos + "/trim" + std::to_string(app.m_nTrimOutputCounter) + "_1.ts";
    EXPECT_EQ(Narrow(list), (std::vector<std::string>{"1.exe", "-ss", std::to_string(start), "-i", "/v/a.avi", "-t",
                                                      std::to_string(end - start), "-c:v", "libxvid", "-b:v", "800k",
                                                      "-qscale:v", "1", "-y", out}));
    EXPECT_EQ(N(list[kTrimCutOutputElement]), out);
  }
  ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 3);
  EXPECT_EQ(N(app.m_arrTrimOutputs.GetAt(2)), videos + "/trim3_1.ts");
  EXPECT_EQ(N(app.m_strTrimOutputExt), "avi");
  EXPECT_EQ(N(app.m_strPreviewFile), "/v/a.avi");

  // Merge of segments 5-10 and 20-30.
  app.m_bTrimMergeSegments = 1;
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
                                "-y",
                                videos + "/Mtrim4_1.ts"}));
  // A source without sound: no audio branches.
  Segments({{-2, 4}, {-1, 3}, {6, 8}}, "/v/a.avi");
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
  app.m_nDuration = 60;
  app.m_nTrimStart = 10;
  app.m_nTrimEnd = 20;
  EXPECT_EQ(
      Narrow(dlg_.BuildTrimArgv(Job("/v/a.mkv"))),
      (std::vector<std::string>{
          "1.exe", "-i", "/v/a.mkv", "-filter_complex",
          "[0:v]trim=duration=10[av];[0:a]atrim=duration=10[aa]; [0:v]trim=start=20:end=21,setpts=PTS-STARTPTS[bv];"
          " [0:a]atrim=start=20:end=21,asetpts=PTS-STARTPTS[ba]; [av][bv]concat[cv];[aa][ba]concat=v=0:a=1[ca];"
          " [0:v]trim=start=21,setpts=PTS-STARTPTS[dv]; [0:a]atrim=start=21,asetpts=PTS-STARTPTS[da];"
          " [cv][dv]concat[outv];[ca][da]concat=v=0:a=1[outa]",
          "-map", "[outv]", "-map", "[outa]", "-c:v", "h264", "-qscale:v", "1", "-preset", "ultrafast", "-y",
          videos + "/tr6.mkv"}));
  EXPECT_EQ(N(app.m_strPreviewFile), videos + "/tr6.mkv");
  const EngineArgList mute = dlg_.BuildTrimArgv(Job("/v/a.webm", -1));
  EXPECT_EQ(N(mute[4]),
            "[0:v]trim=duration=10[av]; [0:v]trim=start=20:end=21,setpts=PTS-STARTPTS[bv]; [av][bv]concat[cv];"
            " [0:v]trim=start=21,setpts=PTS-STARTPTS[dv]; [cv][dv]concat[outv]");
  EXPECT_EQ(Narrow(EngineArgList(mute.begin() + 5, mute.begin() + 9)),
            (std::vector<std::string>{"-map", "[outv]", "-c:v", "libvpx-vp9"}));
}

TEST_F(TrimJobs, OutputsLastAsLongAsTheSegmentsGive) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("trim5.mp4", 5);
  const std::string silent = Clip("trim5-silent.mp4", 5, [](auto& s) { s.audio = false; });
  const std::string webm = Clip("trim5.webm", 5, [](testmedia::MediaSpec& s) {
    s.format = "webm";
    s.video_codec = "libvpx-vp9";
    s.audio_codec = "libvorbis";
  });
  app.m_bTrimSaveJob = 1;
  app.m_nDuration = 5;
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
      {"delete 1-2, no sound", silent, 1, 0, {{1, 2}}, 4.0},
      {"merge, no sound", silent, 0, 1, {{0, 2}, {3, 4}}, 3.0},
      {"delete 3-4 of a webm", webm, 1, 0, {{3, 4}}, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app.m_bTrimDelete = c.del;
    app.m_bTrimMergeSegments = c.merge;
    Segments(c.segments, c.source);
    app.m_nTrimStart = c.segments.begin()->first;
    app.m_nTrimEnd = c.segments.begin()->second;
    const std::vector<EngineArgList> queue = BuildFor(c.source);
    ASSERT_EQ(queue.size(), 1u);
    ASSERT_EQ(Run(queue[0]), 0);
    const std::string out = N(queue[0].back());
    if (!c.del && !c.merge) {
      EXPECT_EQ(N(queue[0][kTrimCutOutputElement]), out);
    }
    EXPECT_NEAR(StreamSeconds(out, AVMEDIA_TYPE_VIDEO), c.seconds, 0.2);
    if (c.source != silent) {
      EXPECT_NEAR(StreamSeconds(out, AVMEDIA_TYPE_AUDIO), c.seconds, 0.25);
    }
  }
}

}  // namespace
