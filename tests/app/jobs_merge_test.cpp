// Merge Selected: the parts, the join, which files merge, and the merged file.
#include "app/control_ids.h"
#include "app/jobs_merge.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/user/window.h"
#include "platform/native/window_controls.h"
#include "tests/app/jobs_test_support.h"

using namespace jobs_test;

namespace {

// Runs its tests in merge mode. The full path is List for the sources, QueueMergeParts for one job
// per part, then QueueJoin for the job that joins the parts. All three work on theApp, so each
// step sees what the one before it left there.
class MergeJobs : public JobsTest {
 protected:
  // The flag is set after the base class has done its own set-up. WhichFilesMerge calls this again
  // before each case, because a refused merge leaves the flag at 0.
  void SetUp() override {
    JobsTest::SetUp();
    theApp.m_bMergeJob = 1;
  }
  // Replaces the list rather than adding to it, so a test's sources are exactly the ones it names,
  // in that order.
  static void List(std::initializer_list<std::string> sources) {
    theApp.m_arrSourceFiles.RemoveAll();
    for (const std::string& s : sources) theApp.m_arrSourceFiles.Add(W(s));
  }
  // The texts of one checked row. The target keeps its "Resolution : " label, which the code under
  // test has to strip, and the format is MP4 whatever the name's extension.
  static MergeRow Row(const char* name, const char* target = "Resolution : 320 x 240") {
    return {W(name), L"MP4", W(target)};
  }
  // The final job Convert queues after the parts: a job of the first
  // source, built with the part flag cleared.
  void QueueJoin(const std::string& source, const std::string& output) {
    // With this flag still at 1, as QueueMergeParts leaves it, the builder would be in its
    // per-part mode instead of making the join.
    theApp.m_bMergePerFile = 0;
    dlg_.m_vecJobSettings.clear();
    dlg_.InitJobSettings();
    dlg_.SetSourceFile(W(source));
    dlg_.m_strJobSource = W(source);
    dlg_.PrepareJobSettings();
    // Set after PrepareJobSettings and before AddJob, so that the job is added with the path the
    // test asked for.
    dlg_.m_stCurrentJob.m_strOutputPath = W(output);
    dlg_.AddJob(dlg_.m_stCurrentJob);
    dlg_.BuildAllCommandLines();
  }
};

// The size text becomes a scale argument by turning the "x" into a colon. A fallback of 322 x 241
// gives 322:240, its odd height lowered by one. Text that is not two plain numbers is not passed
// on: "1280,drawbox x 720" with no fallback ends as 640:360, so no extra filter can enter through
// it.
TEST_F(MergeJobs, ScaleTextFromTheTargetText) {
  struct Case {
    const char* target;
    int fallbackW, fallbackH;
    const char* want;
  } cases[] = {
      {"1280 x 720", 0, 0, "1280 : 720"},  // as written: the blanks stay
      {"640x360", 0, 0, "640:360"},
      {"", 322, 241, "322:240"},           // no size: the file's own, made even
      {"321 x 241", 320, 240, "320:240"},  // odd sizes cannot be encoded
      {"1280,drawbox x 720", 0, 0, "640:360"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(N(orv::jobs::MergeScaleText(W(c.target), c.fallbackW, c.fallbackH)), c.want) << c.target;
}

// A front end whose file list holds row panels made of real controls.
class RowsFrontEnd : public CBrannochFrontEnd {
 public:
  // One entry per list row. A null entry stands for a row without a panel, which the walk over the
  // rows must step over. The windows belong to the test, which destroys them itself.
  std::vector<HWND> panels;
  int FrontEndRowCount() override { return static_cast<int>(panels.size()); }
  HWND FrontEndRowPanel(int row) override { return panels[static_cast<std::size_t>(row)]; }
};

// Builds a row as the file list would show it, with the children told apart by their control IDs.
// The format button reads "AVI" for every panel. The caller owns the returned window, and
// destroying it takes the children along.
HWND Panel(const wchar_t* name, const wchar_t* target, bool checked) {
  HWND panel = CreateWindowEx(0, WC_STATIC, L"", WS_POPUP, 0, 0, 300, 40, nullptr, nullptr, nullptr, nullptr);
  // For a child window the menu parameter carries the control ID. The cast through LONG_PTR widens
  // the int to pointer size first.
  auto child = [panel](const wchar_t* cls, const wchar_t* text, DWORD style, int id) {
    return CreateWindowEx(0, cls, text, WS_CHILD | style, 0, 0, 50, 20, panel,
                          reinterpret_cast<HMENU>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
  };
  HWND box = child(WC_BUTTON, L"", BS_AUTOCHECKBOX, IDC_ROW_SELECT);
  SendMessage(box, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
  child(WC_STATIC, name, 0, IDC_ROW_NAME);
  child(WC_BUTTON, L"AVI", 0, IDC_ROW_FORMAT);
  child(WC_STATIC, target, 0, IDC_ROW_TARGET);
  return panel;
}

// Covers the way from real controls to queued jobs: first the reading of the checked rows alone,
// then PrepareMergeJobs, which reads them and queues the parts in one go.
TEST_F(MergeJobs, CheckedRowsOfTheFileListBecomeParts) {
  CBrannochApp& app = theApp;
  const std::string a = Clip("a.mp4", 1);
  const std::string b = Clip("b.avi", 1, [](auto& s) {
    s.width = 160;
    s.height = 120;
  });
  List({a, b});
  RowsFrontEnd rows;
  // The null panel puts b.avi at row 2 while it is at index 1 of the source list, so the row
  // number cannot serve as the source index.
  rows.panels = {Panel(L"a.mp4", L"Resolution : 320 x 240", false), nullptr,
                 Panel(L"b.avi", L"Resolution : 160 x 120", true)};
  const std::vector<MergeRow> checked = CheckedMergeRows(rows);
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_EQ(N(checked[0].name), "b.avi");
  EXPECT_EQ(N(checked[0].format), "AVI");
  EXPECT_EQ(N(checked[0].target), "Resolution : 160 x 120");
  PrepareMergeJobs(rows);
  ASSERT_EQ(app.m_vecJobs.size(), 1u);
  // Element 2 is the input path, after the program name and "-i".
  EXPECT_EQ(N(app.m_vecJobs[0][2]), b);
  EXPECT_EQ(N(app.m_strMergeScale), "160 : 120");
  EXPECT_EQ(N(app.m_strOutputFormat), "AVI");
  for (HWND p : rows.panels)
    if (p) DestroyWindow(p);
}

// Checks the lists word for word: first the two part jobs, then the join for several output names,
// which relies on the parts queued before it.
TEST_F(MergeJobs, PartsAndJoinLists) {
  CBrannochApp& app = theApp;
  const std::string a = Clip("a.mp4", 1);
  const std::string b = Clip("b.avi", 1, [](auto& s) {
    s.width = 160;
    s.height = 120;
  });
  List({a, b});
  QueueMergeParts(dlg_, {Row("a.mp4", "Resolution : 1280 x 720"), Row("b.avi")});
  ASSERT_EQ(app.m_vecJobs.size(), 2u);
  // The first row decides the size of the merged picture. The target info is the last row's, with
  // its label removed.
  EXPECT_EQ(N(app.m_strMergeScale), "1280 : 720");
  EXPECT_EQ(N(app.m_strTargetInfo), "320 x 240");
  const std::string parts = VideosFolder();
  for (int i = 0; i < 2; ++i) {
    const std::string part = parts + "/" + std::to_string(i + 1) + ".ts";
    // Both parts get the same codec, size, frame rate, sample rate and channel count, though their
    // sources differ. The join copies the streams without encoding, so it needs parts that agree
    // in all of these.
    EXPECT_EQ(Narrow(app.m_vecJobs[i]), (std::vector<std::string>{"1.exe",
                                                                  "-i",
                                                                  i == 0 ? a : b,
                                                                  "-c:v",
                                                                  "libx264",
                                                                  "-vf",
                                                                  "scale=1280 : 720",
                                                                  "-pix_fmt",
                                                                  "yuv420p",
                                                                  "-r",
                                                                  "25",
                                                                  "-c:a",
                                                                  "aac",
                                                                  "-ar",
                                                                  "48000",
                                                                  "-ac",
                                                                  "2",
                                                                  "-b:a",
                                                                  "8000k",
                                                                  "-f",
                                                                  "mpegts",
                                                                  "-y",
                                                                  part}));
    EXPECT_EQ(N(app.m_arrMergeParts.GetAt(i)), part);
    // Numbers count from 0 but file names from 1: part number 0 is 1.ts.
    EXPECT_EQ(app.m_arrMergePartNumbers.GetAt(i), i);
  }
  EXPECT_EQ(app.m_arrTempFiles.GetSize(), 2);
  EXPECT_TRUE(dlg_.m_vecJobSettings.empty());
  EXPECT_EQ(app.m_bMergePerFile, 1);

  struct Join {
    const char* output;
    bool mp4;
  } joins[] = {{"m.mkv", false}, {"m.mp3", true}, {"m.avi", true}, {"m.webm", true}, {"m.WEBM", true}};
  for (const Join& j : joins) {
    FileOutputSet job;
    job.m_strOutputPath = W(std::string("/out/") + j.output);
    app.m_bMergePerFile = 0;
    // The concat protocol reads the parts one after another as a single stream of bytes, which
    // suits MPEG-TS but not a container such as MP4.
    std::vector<std::string> want = {"1.exe", "-i", "concat:" + parts + "/1.ts|" + parts + "/2.ts"};
    if (j.mp4) want.insert(want.end(), {"-f", "mp4"});
    // AAC in a transport stream carries ADTS headers. The bitstream filter turns them into the
    // one-time configuration that MP4 and Matroska store.
    want.insert(want.end(), {"-c", "copy", "-bsf:a", "aac_adtstoasc", "-y", std::string("/out/") + j.output});
    EXPECT_EQ(Narrow(dlg_.BuildMergeArgv(job)), want) << j.output;
  }
}

// Each case lists some sources and checks some rows, then expects either a number of parts or a
// refusal with its reason.
TEST_F(MergeJobs, WhichFilesMerge) {
  CBrannochApp& app = theApp;
  const std::string a = Clip("a.mp4", 1);
  // Shares its file name with the first clip, so one checked row named a.mp4 matches two sources
  // and yields two parts.
  const std::string copyOfA = Media("other/a.mp4");
  std::filesystem::create_directories(Media("other"));
  std::filesystem::copy_file(a, copyOfA, std::filesystem::copy_options::overwrite_existing);
  const std::string mute = Clip("mute.mp4", 1, [](auto& s) { s.audio = false; });
  const std::string mute2 = Clip("mute2.mkv", 1, [](auto& s) { s.audio = false; });
  const std::string song = Clip("song.flac", 1, [](auto& s) {
    s.video = false;
    s.audio_codec = "flac";
  });

  struct Case {
    const char* what;
    std::vector<std::string> listed;
    std::vector<MergeRow> rows;
    std::size_t parts;  // 0: refused
    bool audioOnly;
    int silenced;  // parts given a silent sound track
    const char* refusal;  // a part of the message that says why
  } cases[] = {
      {"one row, same name in two folders", {a, copyOfA}, {Row("a.mp4")}, 2, false, 0, ""},
      {"no sound after sound", {a, mute}, {Row("a.mp4"), Row("mute.mp4")}, 2, false, 1, ""},
      {"sound after no sound", {mute, a}, {Row("mute.mp4"), Row("a.mp4")}, 2, false, 1, ""},
      {"none with sound", {mute, mute2}, {Row("mute.mp4"), Row("mute2.mkv")}, 2, false, 0, ""},
      {"a video among audio files", {song, mute}, {Row("song.flac"), Row("mute.mp4")}, 0, true, 0,
       "\"mute.mp4\" has no sound"},
      {"audio of a video in an audio merge", {song, a}, {Row("song.flac"), Row("a.mp4")}, 2, true, 0, ""},
      {"a deleted member", {a, Media("gone.mp4")}, {Row("a.mp4"), Row("gone.mp4")}, 0, false, 0,
       "\"gone.mp4\" no longer exists"},
      {"a damaged member", {a, Media("broken.mp4")}, {Row("a.mp4"), Row("broken.mp4")}, 0, false, 0,
       "\"broken.mp4\" cannot be read"},
      {"no checked row", {a}, {}, 0, false, 0, ""},
  };
  {
    // This file exists but holds no media, unlike gone.mp4, which is never made. The enclosing
    // block closes the stream, so the text is on disk before the cases run.
    std::ofstream broken(Media("broken.mp4"), std::ios::binary);
    broken << "not a film at all";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    app.m_bConverting = 1;
    theApp.m_arrSourceFiles.RemoveAll();
    for (const std::string& s : c.listed) app.m_arrSourceFiles.Add(W(s));
    QueueMergeParts(dlg_, c.rows);
    EXPECT_EQ(app.m_vecJobs.size(), c.parts);
    // A refusal clears the merge flag, while a call without any checked row queues nothing and
    // leaves it on.
    EXPECT_EQ(app.m_bMergeJob, c.parts > 0 || c.rows.empty() ? 1 : 0);
    EXPECT_NE(N(app.m_strMergeRefusal).find(c.refusal), std::string::npos) << N(app.m_strMergeRefusal);
    // A refused case has no job, so reading m_vecJobs[0] below would be out of range.
    if (c.parts == 0) continue;
    // Counts the silent sources over all parts. A mute clip needs one when another part has sound;
    // two mute clips together need none.
    int silenced = 0;
    for (const EngineArgList& list : app.m_vecJobs)
      for (const std::string& e : Narrow(list)) silenced += e.find("anullsrc") != std::string::npos ? 1 : 0;
    EXPECT_EQ(silenced, c.silenced);
    EXPECT_EQ(app.m_bMergeAudioOnly, c.audioOnly ? 1 : 0);
    EXPECT_EQ(app.m_arrResultFiles.GetSize(), static_cast<int>(c.parts));
    const std::vector<std::string> first = Narrow(app.m_vecJobs[0]);
    EXPECT_EQ(std::count(first.begin(), first.end(), "-vn"), c.audioOnly ? 1 : 0);
    EXPECT_EQ(std::count(first.begin(), first.end(), "-vf"), c.audioOnly ? 0 : 1);
  }
}

// Runs the whole merge. The parts last 2, 1.5 and 1 seconds, so the merged file must last 4.5.
TEST_F(MergeJobs, MergedFileLastsAsLongAsItsParts) {
  CBrannochApp& app = theApp;
  // Different sizes, frame rates, sample rates, channel counts and containers.
  const std::string a = Clip("m1.mp4", 2);
  const std::string b = Clip("m2.mkv", 1.5, [](testmedia::MediaSpec& s) {
    s.width = 176;
    s.height = 144;
    s.frame_rate = {30, 1};
    s.sample_rate = 22050;
    s.channels = 1;
    s.format = "matroska";
  });
  const std::string c = Clip("m3.mp4", 1, [](testmedia::MediaSpec& s) { s.audio = false; });
  List({a, b, c});
  QueueMergeParts(dlg_, {Row("m1.mp4"), Row("m2.mkv"), Row("m3.mp4")});
  const std::string output = OutputFolder() + "/merged.mp4";
  QueueJoin(a, output);
  // Three parts and the join.
  ASSERT_EQ(app.m_vecJobs.size(), 4u);
  // The order matters: the join comes last and reads the files the part jobs write.
  for (const EngineArgList& list : app.m_vecJobs) ASSERT_EQ(Run(list), 0) << N(list.back());
  const testmedia::MediaInfo info = testmedia::probe_media(output);
  ASSERT_TRUE(info.opened);
  const testmedia::StreamInfo* v = info.find(AVMEDIA_TYPE_VIDEO);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->width, 320);
  EXPECT_EQ(v->height, 240);
  // The silent clip's second is there, in pictures and in silence.
  EXPECT_NEAR(StreamSeconds(output, AVMEDIA_TYPE_VIDEO), 4.5, 0.15);
  // Without the silent track for the third clip the sound would end at 3.5 seconds, a second
  // before the picture.
  EXPECT_NEAR(StreamSeconds(output, AVMEDIA_TYPE_AUDIO), 4.5, 0.15);
}

}  // namespace
