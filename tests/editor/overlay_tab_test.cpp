// The Overlay tab in the editor, driven as a user: browse a video or a GIF,
// drag the tracker to the top-left quarter, Apply, OK; the converted output
// is decoded and compared with the blend it should hold.
#include "editor/Overlay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/preview_thread.h"
#include "editor/Editor.h"
#include "platform/testing/test_driver.h"
#include "player/player.h"
#include "tests/app/jobs_test_support.h"
#include "tests/editor/tab_host.h"
#include "tests/support/odd_names.h"
#include "tests/support/output_choice.h"
#include "ui/ProgressAddFile.h"

namespace {

using jobs_test::N;
using jobs_test::W;
using orv::platform::test::Driver;
using testmedia::Rgb;

std::wstring TextOf(HWND hwnd) {
  wchar_t buf[512] = {};
  GetWindowText(hwnd, buf, 512);
  return buf;
}

Rgb Blend(Rgb under, Rgb over, double alpha) {
  auto mix = [alpha](int a, int b) { return static_cast<uint8_t>(a * (1 - alpha) + b * alpha + 0.5); };
  return {mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b)};
}

class OverlayTabTest : public jobs_test::JobsTest {
 protected:
  void SetUp() override {
    JobsTest::SetUp();
    theApp.m_bBusy.store(0);
    theApp.m_strOutputSuffix = L"_1.mp4";
    ForgetEdits();
    InstallJobProgressWindow();
    orv::platform::ClearMessageBoxLog();
    orv::platform::SetMessageBoxAnswer(0);
  }
  void TearDown() override {
    // A preview the tab started must be gone before the program ends.
    player_stop();
    EXPECT_TRUE(WaitForPreviewEnd(10000));
    orv::jobs::SetProgressWindowMaker({});
    orv::platform::SetFileDialogHook(nullptr);
    orv::platform::SetMessageBoxAnswer(0);
  }
  // No file has an overlay or any other edit.
  static void ForgetEdits() {
    CBrannochApp& app = theApp;
    app.m_bOverlayApplied = 0;
    app.m_bOverlayJob = 0;
    app.m_arrEditedFiles.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    app.m_stCurrentEffects = AllEffectApplied{};
  }
  static void Answer(const std::string& path) {
    orv::platform::SetFileDialogHook([path](const OPENFILENAMEW&, bool) {
      orv::platform::FileDialogAnswer a;
      a.ok = true;
      a.paths.push_back(CString::FromUtf8(path.c_str()).Str());
      return a;
    });
  }
  // The 12 s clip the editor opens, and a green overlay of 3 s.
  static std::string Source() {
    return Clip("clip.mp4", 12.0, [](testmedia::MediaSpec& s) {
      s.width = 640;
      s.height = 360;
    });
  }
  // The same picture for 3 s: enough where only the overlay's first second is read.
  static std::string ShortSource() {
    return Clip("clip3.mp4", 3.0, [](testmedia::MediaSpec& s) {
      s.width = 640;
      s.height = 360;
    });
  }
  static std::string Green() {
    const std::string path = Media("top.mp4");
    if (!std::filesystem::exists(path)) {
      const std::string base = Clip("base.mp4", 3.0, [](testmedia::MediaSpec& s) { s.audio = false; });
      EXPECT_EQ(Run({L"1.exe", L"-i", W(base), L"-vf", L"scale=320:180,lutrgb=r=0:g=200:b=0", L"-y", W(path)}), 0);
    }
    return path;
  }
  static void DragToTopLeftQuarter(Driver& d) { orv::test::DragCornerToMiddle(d, d.Find(1054)); }
  static void Press(Driver& d, int id) {
    d.AdvanceClock(1000);
    d.Click(d.Find(id));
  }
  // The output's picture at `seconds`: the quarter holds the blend with the
  // overlay's colour at `alpha` (0 after the overlay ended), the rest is the
  // source.
  static void ExpectQuarter(const std::string& out, double seconds, Rgb over, double alpha) {
    SCOPED_TRACE(out + " at " + std::to_string(seconds));
    testmedia::DecodedFrame f;
    ASSERT_TRUE(testmedia::decode_video_frame(out, seconds, &f, nullptr));
    ASSERT_EQ(f.image.width, 640);
    const int index = static_cast<int>(f.time * 25 + 0.5);
    for (const CPoint p : {CPoint(40, 30), CPoint(280, 40), CPoint(60, 150), CPoint(300, 160)}) {
      const Rgb src = testmedia::pattern_pixel(640, 360, index, p.x, p.y);
      EXPECT_LE(testmedia::colour_distance(f.image.at(p.x, p.y), Blend(src, over, alpha)), 30) << p.x << "," << p.y;
    }
    for (const CPoint p : {CPoint(500, 60), CPoint(400, 300), CPoint(100, 320), CPoint(620, 340)})
      EXPECT_LE(testmedia::colour_distance(f.image.at(p.x, p.y), testmedia::pattern_pixel(640, 360, index, p.x, p.y)),
                24)
          << p.x << "," << p.y;
  }
  // The plain conversion of the edited file (what Convert runs for the row).
  std::string Convert(const std::string& edited) {
    test_support::apply_output_choice({});
    theApp.m_strOutputFolder = W(OutputFolder());
    const std::vector<EngineArgList> queue = BuildFor(edited);
    EXPECT_EQ(queue.size(), 1u);
    if (queue.empty()) return {};
    EXPECT_EQ(Run(queue[0]), 0);
    return N(queue[0].back());
  }
};

TEST_F(OverlayTabTest, VideoOverlayAtSixtyPercentInTheTopLeftQuarterForItsThreeSeconds) {
  CBrannochApp& app = theApp;
  const std::string source = Source();
  const std::string green = Green();
  Driver d;
  int durationAfterBrowse = -1, seekMax = -1;
  bool live = false;
  CRect placement;
  std::wstring caption, captionRunning = L"Apply", timeLabel;
  d.Then([&] {
    Press(d, 1037);
    ASSERT_NE(app.m_pOverlayDlg, nullptr);
    Answer(green);
    Press(d, 1135);
    d.RunUntilIdle();
    durationAfterBrowse = app.m_nDuration;
    live = app.m_bOverlayLive.load() == 1;
    DragToTopLeftQuarter(d);
    placement = app.m_rcPlacement;
    Press(d, 1140);
    // The job runs: nothing is applied yet that "Reset" could undo.
    if (app.m_bBusy.load() != 0) captionRunning = TextOf(::GetDlgItem(app.m_pOverlayDlg->GetSafeHwnd(), 1140));
    ASSERT_TRUE(jobs_test::ServeUntil([&] { return app.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
    caption = TextOf(d.Find(1140));
    // The restarted preview reports the new working file's length.
    jobs_test::ServeUntil([&] { return TextOf(d.Find(1145)).find(L"/00:00:12") != std::wstring::npos; }, 20000);
    timeLabel = TextOf(d.Find(1145));
    seekMax = app.m_nDuration;
    Press(d, 1146);
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  // Browsing the overlay left the edited file's length alone.
  EXPECT_EQ(durationAfterBrowse, 12);
  EXPECT_EQ(seekMax, 12);
  EXPECT_TRUE(live);
  EXPECT_EQ(captionRunning, L"Apply");
  EXPECT_EQ(caption, L"Reset");
  EXPECT_NE(timeLabel.find(L"/00:00:12"), std::wstring::npos) << std::string(timeLabel.begin(), timeLabel.end());
  // Right, left, top, bottom of a box of about half the preview's size.
  EXPECT_EQ(placement.top, 0);
  EXPECT_EQ(placement.right, 0);
  EXPECT_NEAR(placement.left, 200, 6);
  EXPECT_NEAR(placement.bottom, 114, 6);
  // OK closed the editor without a question and kept the edit.
  for (const auto& box : orv::platform::MessageBoxLog()) ADD_FAILURE() << N(CString(box.text.c_str()));
  ASSERT_EQ(app.m_arrEditedFiles.GetSize(), 1);
  const std::string edited = N(app.m_arrEditedFiles[0].m_strEditedPath);
  EXPECT_NE(edited, source);
  EXPECT_TRUE(std::filesystem::exists(edited));
  ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
  EXPECT_EQ(app.m_arrFileEffects[0].m_bOverlay, 1);
  EXPECT_EQ(N(app.m_arrFileEffects[0].m_strOverlayRestore), source);

  testmedia::DecodedFrame top;
  ASSERT_TRUE(testmedia::decode_video_frame(green, 1.0, &top, nullptr));
  const Rgb over = top.image.at(160, 90);
  const std::string out = Convert(edited);
  EXPECT_NEAR(jobs_test::StreamSeconds(out, AVMEDIA_TYPE_VIDEO), 12.0, 0.5);
  ExpectQuarter(out, 1.0, over, 0.6);
  ExpectQuarter(out, 2.5, over, 0.6);
  ExpectQuarter(out, 5.0, over, 0.0);
  ExpectQuarter(out, 10.0, over, 0.0);
}

TEST_F(OverlayTabTest, GifOverlayAppliesAndResetRestoresTheFileABrokenGifIsRefused) {
  CBrannochApp& app = theApp;
  const std::string source = Source();
  const std::string gif = Media("top.gif");
  ASSERT_EQ(Run({L"1.exe", L"-i", W(Green()), L"-vf", L"scale=160:90", L"-y", W(gif)}), 0);
  const std::string kept = Media("go_kept.ts");
  const std::string broken = Media("broken.gif");
  std::ofstream(broken) << "GIF89a not really";
  Driver d;
  std::wstring refusedEdit, gifEdit, afterReset;
  bool refusedLive = true;
  std::string output, afterResetFile;
  int thumbWidth = 0;
  d.Then([&] {
    Press(d, 1037);
    orv::platform::SetMessageBoxAnswer(IDOK);
    Answer(broken);
    Press(d, 1136);
    d.RunUntilIdle();
    refusedEdit = TextOf(d.Find(1138));
    refusedLive = app.m_bOverlayLive.load() == 1;
    Answer(gif);
    Press(d, 1136);
    d.RunUntilIdle();
    gifEdit = TextOf(d.Find(1138));
    thumbWidth = app.m_matOverlayThumb.cols;
    DragToTopLeftQuarter(d);
    Press(d, 1140);
    ASSERT_TRUE(jobs_test::ServeUntil([&] { return app.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
    output = N(app.m_strPreviewFile);
    EXPECT_TRUE(std::filesystem::exists(output));
    EXPECT_NEAR(jobs_test::StreamSeconds(output, AVMEDIA_TYPE_VIDEO), 12.0, 0.5);
    // Reset deletes the output: keep a copy to decode.
    std::filesystem::copy_file(output, kept, std::filesystem::copy_options::overwrite_existing);
    Press(d, 1140);  // Reset
    d.RunUntilIdle();
    afterReset = TextOf(d.Find(1140));
    afterResetFile = N(app.m_strPreviewFile);
    orv::platform::SetMessageBoxAnswer(IDYES);
    d.Click(d.Find(1033));
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  const auto boxes = orv::platform::MessageBoxLog();
  ASSERT_GE(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"File is not a valid file");
  EXPECT_EQ(refusedEdit, L"");
  EXPECT_FALSE(refusedLive);
  EXPECT_EQ(gifEdit, W(gif).Str());
  EXPECT_EQ(thumbWidth, 160);  // a GIF's thumbnail keeps its own size
  EXPECT_NE(output, source);
  EXPECT_NE(output.find("/go"), std::string::npos) << output;
  EXPECT_EQ(afterReset, L"Apply");
  EXPECT_EQ(afterResetFile, source);
  EXPECT_FALSE(std::filesystem::exists(output));

  // The GIF's green at the tab's 60 % over the top-left quarter, in the
  // conversion of the edited file (the transport stream itself is not
  // seekable to a key frame); the GIF loops, so it stays past its 3 s.
  testmedia::DecodedFrame top;
  ASSERT_TRUE(testmedia::decode_video_frame(gif, 1.0, &top, nullptr));
  const Rgb over = top.image.at(80, 45);
  const std::string out = Convert(kept);
  ExpectQuarter(out, 1.0, over, 0.6);
  ExpectQuarter(out, 2.5, over, 0.6);
  ExpectQuarter(out, 8.0, over, 0.6);
}

// Overlay names holding '%' are read as they are, never as a numbered
// sequence (as picture names can be): a file named as the sequence's first
// member would be laid over instead. Names with the graph's own characters,
// quotes and bytes that are no UTF-8 are laid over too.
class OverlayTabIn : public OverlayTabTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OverlayTabIn, OverlayNamesWithPercentAreReadAsTheyAre) {
  const orv::test::ScopedLocale locale(GetParam(), Media("locales"));
  if (!locale.ok()) GTEST_SKIP() << GetParam() << " cannot be made here";
  CBrannochApp& app = theApp;
  const std::string source = ShortSource();
  const std::string folder = Media("percent");
  std::filesystem::create_directories(folder);
  const std::string red = Media("red.mp4");
  ASSERT_EQ(Run({L"1.exe", L"-i", W(Green()), L"-vf", L"lutrgb=r=230:g=0:b=0", L"-y", W(red)}), 0);
  struct Row {
    std::string name;
    std::string decoy;  // what the sequence reading would open
    int browse;
  };
  std::vector<Row> rows = {
      {"clip %d.mp4", "clip 1.mp4", 1135},
      {"a %d.gif", "a 1.gif", 1136},
  };
  // And, as the overlay video, the names that matter most to the filter
  // graph, and one that is no UTF-8 (each row converts a 3 s clip).
  for (const auto& n : orv::test::OddNames()) {
    const std::string label = n.label;
    if (label == "graph" || label == "quotes" || label == "invalid")
      rows.push_back({n.stem + ".mp4", "", 1135});
  }
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folder + "/" + row.name;
    const bool gif = row.browse == 1136;
    const CString scale = L"scale=160:90";
    // Written under plain names: the engine would write a '%' name as a sequence.
    const std::string plain = folder + (gif ? "/plain.gif" : "/plain.mp4");
    ASSERT_EQ(Run({L"1.exe", L"-i", W(Green()), L"-vf", scale, L"-y", W(plain)}), 0);
    std::filesystem::rename(plain, path);
    if (!row.decoy.empty()) {
      ASSERT_EQ(Run({L"1.exe", L"-i", W(red), L"-vf", scale, L"-y", W(folder + "/" + row.decoy)}), 0);
    }
    const std::string kept = Media(gif ? "pct_kept_gif.ts" : "pct_kept_video.ts");
    ForgetEdits();
    orv::platform::ClearMessageBoxLog();
    Driver d;
    bool applied = false;
    d.Then([&] {
      Press(d, 1037);
      Answer(path);
      Press(d, row.browse);
      d.RunUntilIdle();
      EXPECT_EQ(TextOf(d.Find(gif ? 1138 : 1137)), W(path).Str());
      DragToTopLeftQuarter(d);
      Press(d, 1140);
      ASSERT_TRUE(jobs_test::ServeUntil([&] { return app.m_bBusy.load() == 0; }));
      d.RunUntilIdle();
      applied = TextOf(d.Find(1140)) == L"Reset";
      if (applied)
        std::filesystem::copy_file(N(app.m_strPreviewFile), kept, std::filesystem::copy_options::overwrite_existing);
      orv::platform::SetMessageBoxAnswer(IDYES);
      d.Click(d.Find(1033));
    });
    EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
    for (const auto& box : orv::platform::MessageBoxLog())
      if (box.text.find(L"the Editor?") == std::wstring::npos) ADD_FAILURE() << N(CString(box.text.c_str()));
    ASSERT_TRUE(applied);
    testmedia::DecodedFrame top;
    ASSERT_TRUE(testmedia::decode_video_frame(path, 1.0, &top, nullptr));
    ExpectQuarter(Convert(kept), 1.0, top.image.at(80, 45), 0.6);
    orv::platform::SetMessageBoxAnswer(0);
  }
}
ORV_IN_ROAD_LOCALES(OverlayTabIn);

}  // namespace
