// The main window as a user meets it: its empty look, the close question,
// Convert with nothing ticked, a batch of three converted with progress and
// results, a stop during the second job, a damaged file in the batch, and an
// image watermark from the editor in the converted file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/BrannochApp.h"
#include "editor/CropEdit.h"
#include "app/control_ids.h"
#include "app/preview_thread.h"
#include "editor/Editor.h"
#include "editor/Trim.h"
#include "editor/Watermark.h"
#include "platform/afxwin.h"
#include "platform/backend/backend.h"
#include "platform/comdlg/commdlg.h"
#include "platform/sys/shell.h"
#include "platform/testing/test_driver.h"
#include "player/player.h"
#include "tests/app/app_test_env.h"
#include "tests/support/main_window_fixture.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"
#include "ui/ProgressAddFile.h"
#include "ui/SaveLocation.h"
#include "ui/dialog_helpers.h"

namespace {

namespace fs = std::filesystem;
using orv::platform::test::Driver;
using orv::platform::test::MessageSpy;
using orv::test::ServeUntil;
using orv::test::TextOf;

bool Near(COLORREF a, COLORREF b, int tol = 4) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

// The file name of a listed path.
std::string NameOf(const CString& path) {
  const std::string u = path.ToUtf8();
  const auto slash = u.rfind('/');
  return slash == std::string::npos ? u : u.substr(slash + 1);
}

class MainWindowTest : public orv::test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    CBrannochApp& app = theApp;
    app.m_arrSourceFiles.RemoveAll();
    app.m_arrJobStatus.RemoveAll();
    app.m_arrResultFiles.RemoveAll();
    app.m_arrThumbnails.RemoveAll();
    app.m_strOutputFormat.Empty();
    app.m_strTargetInfo.Empty();
  }

  // Convert → the destination dialog → Browse (the folder hook) → Save.
  void StartConvert() {
    d.Then([this] { ClickMain(IDC_MAIN_CONVERT); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([this] { d.Click(d.Find(IDOK)); });
  }

  // Reads the result list when it shows and closes it.
  void ReadResults(int closeWith = IDOK) {
    d.Then([this, closeWith] {
      HWND box = d.FindTopLevel(L"List Of Converted File(s)");
      ASSERT_NE(box, nullptr);
      CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(d.FindById(box, 1064)));
      for (int i = 0; i < list->GetItemCount(); ++i)
        results.push_back(NameOf(list->GetItemText(i, 1)) + " " + list->GetItemText(i, 2).ToUtf8());
      if (const char* shots = getenv("ORV_SHOTS")) d.SaveWindow(box, std::string(shots) + "/results.png");
      d.Click(d.FindById(box, closeWith));
      resultsRead = true;
    });
  }

  // Pixels of control `id` (inside window `top`) that are not its ground.
  int InkIn(HWND top, HWND control, COLORREF ground) {
    RECT r;
    ::GetWindowRect(control, &r);
    ::ScreenToClient(top, reinterpret_cast<POINT*>(&r));
    ::ScreenToClient(top, reinterpret_cast<POINT*>(&r) + 1);
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) ink += d.ClientPixel(top, x, y) != ground;
    return ink;
  }

  std::vector<std::string> results;
  bool resultsRead = false;
};

TEST_F(MainWindowTest, EmptyWindowLooksRightAndCloseAsksFirst) {
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool stayed = false;
  d.Then([&] {
    HWND main = Main();
    std::string png = std::string(::testing::TempDir()) + "main_window_empty.png";
    ASSERT_TRUE(d.SaveScreen(png));
    std::printf("main window screenshot: %s\n", png.c_str());
    EXPECT_EQ(TextOf(main), CString(L"Orvandel"));
    // Top bar, mode band, list header band, bottom band.
    EXPECT_TRUE(Near(d.ClientPixel(main, 400, 3), 0x372627)) << std::hex << d.ClientPixel(main, 400, 3);
    RECT mode{0, 39, 662, 85};
    MapDialogRect(main, &mode);
    EXPECT_TRUE(Near(d.ClientPixel(main, 600, (mode.top + mode.bottom) / 2), 0x484040));
    RECT bottom{0, 389, 662, 434};
    MapDialogRect(main, &bottom);
    EXPECT_TRUE(Near(d.ClientPixel(main, 300, bottom.top + 6), 0x564C4C)) << std::hex << d.ClientPixel(main, 300, bottom.top + 6);
    // Only the big Add shows in the list area; the list tools are hidden.
    EXPECT_TRUE(IsWindowVisible(d.FindById(main, 1200)));
    for (int id : {IDC_MAIN_ADD_FILE, IDC_MAIN_CONVERT, 1021, 1020, 1027, 1084, 1086})
      EXPECT_FALSE(IsWindowVisible(d.FindById(main, id))) << id;
    // The active mode's label.
    CWnd* label = CWnd::FromHandle(d.FindById(main, 1123));
    EXPECT_EQ(static_cast<CXColorStatic*>(label)->GetTextColor(), 0xFFB6B6u);
    // Enter and Esc do nothing, and the window goes idle.
    d.Key(VK_RETURN);
    d.Key(VK_ESCAPE);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_LT(d.RunUntilIdle(), 100);
    ClickMain(IDCANCEL);
  });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Exit");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(d.FindById(box, 1264)), CString(L"Do you want to close the application?"));
    d.Click(d.FindById(box, IDOK));  // No
  });
  d.Then([&] {
    stayed = IsWindowVisible(Main()) && !d.FindTopLevel(L"Exit");
    ClickMain(IDCANCEL);
  });
  d.Then([&] { d.Click(d.Find(IDCANCEL)); });  // Yes
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  theApp.m_pMainWnd = nullptr;
  EXPECT_TRUE(stayed);
  EXPECT_FALSE(d.Stuck());
}

TEST_F(MainWindowTest, ConvertWithNothingTickedSaysSo) {
  const std::string a = Clip("a.mp4", 1.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CString title, text;
  d.Then([&] {
    List(dlg, {a});
    EXPECT_TRUE(IsWindowVisible(d.FindById(Main(), IDC_MAIN_CONVERT)));
    EXPECT_EQ(IsDlgButtonChecked(Main(), 1020), BST_CHECKED);
    ClickMain(1020);  // Select All off: every row unticked
    ClickMain(IDC_MAIN_CONVERT);
  });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Convert File");
    ASSERT_NE(box, nullptr);
    text = TextOf(d.FindById(box, 1264));
    d.Click(d.FindById(box, IDOK));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(text, CString(L"No file selected for conversion."));
  EXPECT_EQ(d.FindTopLevel(L"   Destination Path"), nullptr);
  EXPECT_FALSE(d.Stuck());
}

TEST_F(MainWindowTest, ThreeFilesConvertWithProgressAndResults) {
  const std::vector<std::string> clips = {Clip("a.mp4", 2.0), Clip("b.mkv", 2.0), Clip("c.avi", 2.0)};
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  MessageSpy spy;
  std::vector<std::string> opened;
  orv::platform::SetShellExecuteRecorder([&](const orv::platform::ShellExecuteCall& call) { opened.push_back(call.file); });
  d.Then([&] { List(dlg, clips); });
  StartConvert();
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
  ReadResults(1181);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  orv::platform::SetShellExecuteRecorder(nullptr);
  // "Click here" opened the output folder and closed the list.
  EXPECT_EQ(opened, std::vector<std::string>{out});
  // The last listed file runs first.
  EXPECT_EQ(results, (std::vector<std::string>{"c.avi Completed", "b.mkv Completed", "a.mp4 Completed"}));
  EXPECT_GT(spy.Count(WM_USER + 1), 0u);
  for (const char* name : {"a_1.mp4", "b_1.mkv", "c_1.avi"}) {
    const auto info = testmedia::probe_media(out + "/" + name);
    EXPECT_TRUE(info.opened) << name;
  }
  EXPECT_FALSE(d.Stuck());
}

// At rest the window wakes for nothing: over a minute of the clock no timer
// fires, with a file listed and after that file was converted.
TEST_F(MainWindowTest, AnIdleWindowGetsNoTimerWithAFileListedAndAfterAConversion) {
  const std::vector<std::string> clips = {Clip("idle.mp4", 1.0)};
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  MessageSpy spy;
  std::vector<size_t> timers;
  // What was started settles (a look at the list's bars after its last
  // message), then a minute passes.
  auto idleMinute = [&] {
    d.AdvanceClockBy(3000, 500);
    spy.Clear();
    d.AdvanceClockBy(60000, 1000);
    timers.push_back(spy.Count(WM_TIMER));
  };
  d.Then([&] { List(dlg, clips); });
  d.Then([&] {
    // The pointer rests over the list and a button with a tip, as a user's would.
    d.MoveTo(d.CenterOf(d.FindById(Main(), IDC_MAIN_CONVERT)));
    idleMinute();
  });
  StartConvert();
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
  ReadResults();
  d.Then([&] { idleMinute(); });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(results, std::vector<std::string>{"idle.mp4 Completed"});
  EXPECT_EQ(timers, (std::vector<size_t>{0, 0}));
  EXPECT_FALSE(d.Stuck());
}

TEST_F(MainWindowTest, MergeSelectedJoinsTheFilesNamingEachAsItGoes) {
  // Alike files (the same streams): files that differ are refused a merge.
  const std::vector<std::string> clips = {Clip("a.mp4", 2.0), Clip("b.mp4", 2.0)};
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<CString> lines;
  std::vector<CString> titles;
  int titleInk = -1;
  d.Then([&] { List(dlg, clips); });
  d.Then([&] { ClickMain(1027); });
  StartConvert();
  d.Then([&] {
    HWND line = ::GetDlgItem(theApp.m_pProgressDlg->m_hWnd, ProgressAddFile::IDC_LINE);
    HWND title = ::GetDlgItem(theApp.m_pProgressDlg->m_hWnd, ProgressAddFile::IDC_TITLE);
    EXPECT_TRUE(ServeUntil([&] {
      const CString shown = TextOf(title);
      if (::IsWindowVisible(title) && (titles.empty() || titles.back() != shown)) titles.push_back(shown);
      if (::IsWindowVisible(title) && TextOf(line).GetLength() > 0 && titleInk < 0) {
        d.RunUntilIdle();
        titleInk = InkIn(theApp.m_pProgressDlg->m_hWnd, title, 0x382423);
      }
      const CString t = TextOf(line);
      if (t.Left(8) == L"Merging " && (lines.empty() || lines.back() != t)) lines.push_back(t);
      return resultsRead || ResultsUp();
    }));
  });
  ReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  // Each line names a whole file: the one being joined, then the joined output.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], CString(L"Merging File: a.mp4 in process."));
  EXPECT_EQ(lines[1], CString(L"Merging File: b.mp4 in process."));
  EXPECT_EQ(lines[2], CString(L"Merging File: a_1.mp4 in process."));
  // The window says what it does from its first line on.
  EXPECT_EQ(titles, std::vector<CString>{CString(L"Merging File")});
  EXPECT_GT(titleInk, 10) << "the title band shows no title";
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(out)) made.push_back(e.path().string());
  ASSERT_EQ(made.size(), 1u);
  const auto info = testmedia::probe_media(made.front());
  EXPECT_NEAR(info.duration, 4.0, 0.5);
  EXPECT_FALSE(d.Stuck());
}

// The stop road of "Saving File" and of "Merging File", each twice in one
// program: a batch whose end comes while its stop question is open (the
// question goes by itself and the result list shows the batch done), then a
// batch stopped with Esc → Yes: its rows say so, and no part of it is left.
TEST_F(MainWindowTest, StoppingConvertAndMergeTwiceEndsCleanlyEachTime) {
  const std::vector<std::string> clips = {Clip("a.mp4", 2.0), Clip("b.mp4", 20.0)};
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  struct Run {
    const wchar_t* title;
    bool ends;  // the batch ends while the question is open; else Yes stops it
    bool escaped = false, questionLeft = true, progressLeft = true;
    std::vector<std::string> rows;
  } runs[] = {{L"Saving File", true}, {L"Saving File", false}, {L"Merging File", true}, {L"Merging File", false}};
  d.Then([&] { List(dlg, clips); });
  for (Run& run : runs) {
    d.Then([&] {
      resultsRead = false;
      if (&run == &runs[2]) ClickMain(1027);  // Merge
    });
    StartConvert();
    if (run.ends) {
      d.Then([&] { run.escaped = orv::test::EscapeAsTheJobEnds(d, Main(), WM_CONVERT_DONE, run.title); });
    } else {
      d.Then([&] { run.escaped = orv::test::EscapeOn(d, run.title); });
      d.Then([&] {
        HWND box = d.FindTopLevel(L"Stop");
        ASSERT_NE(box, nullptr);
        d.Click(d.FindById(box, IDCANCEL));  // Yes
      });
      d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
    }
    // The result list, inside the question's loop when the batch ended there.
    d.Then([&] {
      run.questionLeft = d.FindTopLevel(L"Stop") != nullptr;
      run.progressLeft = d.FindTopLevel(run.title) != nullptr;
    });
    ReadResults();
    d.Then([&] {
      run.rows = results;
      results.clear();
    });
  }
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  for (const Run& run : runs) {
    SCOPED_TRACE(CString(run.title).ToUtf8() + (run.ends ? " ending" : " stopped"));
    EXPECT_TRUE(run.escaped);
    EXPECT_FALSE(run.questionLeft);
    EXPECT_FALSE(run.progressLeft);
  }
  EXPECT_EQ(runs[0].rows, (std::vector<std::string>{"b.mp4 Completed", "a.mp4 Completed"}));
  EXPECT_EQ(runs[1].rows, std::vector<std::string>{"b.mp4 Aborted"});
  EXPECT_FALSE(runs[2].rows.empty());
  for (const std::string& row : runs[2].rows) EXPECT_NE(row.find(" Completed"), std::string::npos) << row;
  EXPECT_FALSE(runs[3].rows.empty());
  for (const std::string& row : runs[3].rows) EXPECT_EQ(row.find(" Completed"), std::string::npos) << row;
  // The first batch's two files and the first merge's: the stopped ones
  // left nothing, neither under a name nor as a hidden part file.
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(out)) made.push_back(e.path().filename().string());
  std::sort(made.begin(), made.end());
  ASSERT_EQ(made.size(), 3u) << testing::PrintToString(made);
  EXPECT_EQ(made[0], "a_1.mp4");
  EXPECT_EQ(made[2], "b_1.mp4");
  EXPECT_TRUE(orv::test::HiddenFilesIn(out).empty());
  const auto merged = testmedia::probe_media((fs::path(out) / made[1]).string());
  EXPECT_NEAR(merged.duration, 22.0, 0.5);
}

TEST_F(MainWindowTest, StopDuringTheSecondJobNoGoesOnYesStops) {
  const std::vector<std::string> clips = {Clip("a.mp4", 20.0), Clip("b.mp4", 20.0), Clip("c.mp4", 20.0)};
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool noKeptGoing = false;
  d.Then([&] { List(dlg, clips); });
  StartConvert();
  d.Then([&] {
    // The second job's line arrives as it starts.
    HWND progress = theApp.m_pProgressDlg->m_hWnd;
    ASSERT_TRUE(ServeUntil([&] { return TextOf(d.FindById(progress, 1249)).Find(L"b_1.mp4") >= 0; }));
    d.Click(d.FindById(progress, 1276));
  });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Stop");
    ASSERT_NE(box, nullptr);
    d.SaveScreen(std::string(::testing::TempDir()) + "main_window_stop.png");
    EXPECT_EQ(TextOf(d.FindById(box, 1264)), CString(L"Do you want to stop the process?"));
    d.Click(d.FindById(box, 1275));  // its close button answers No
  });
  d.Then([&] {
    noKeptGoing = IsWindowVisible(theApp.m_pProgressDlg->m_hWnd) && theApp.m_bAbortRequested == 0;
    d.Click(d.FindById(theApp.m_pProgressDlg->m_hWnd, 1263));
  });
  d.Then([&] { d.Click(d.FindById(d.FindTopLevel(L"Stop"), IDCANCEL)); });  // Yes
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
  ReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_TRUE(noKeptGoing);
  EXPECT_EQ(results, (std::vector<std::string>{"c.mp4 Completed", "b.mp4 Aborted"}));
  // The stopped job leaves nothing: no part of b under its name, and no
  // temporary file; the finished one is whole.
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(out)) made.push_back(e.path().filename().string());
  EXPECT_EQ(made, std::vector<std::string>{"c_1.mp4"});
  EXPECT_NEAR(testmedia::probe_media(out + "/c_1.mp4").duration, 20.0, 0.5);
  EXPECT_FALSE(d.Stuck());
}

TEST_F(MainWindowTest, DamagedFileIsListedAndTheOthersConvert) {
  const std::string a = Clip("a.mp4", 1.0);
  const std::string broken = env.Path("broken.mp4");
  std::ofstream(broken) << "this is no media file\n";
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  d.Then([&] { List(dlg, {a, broken}); });
  StartConvert();
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
  ReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(results, (std::vector<std::string>{"broken.mp4 Media information not found", "a.mp4 Completed"}));
  EXPECT_FALSE(fs::exists(out + "/broken_1.mp4"));
  EXPECT_TRUE(fs::exists(out + "/a_1.mp4"));
}

// What went wrong with a file after it was added is told against that file,
// in one batch: a source cut to half (done, with where it ends), one with
// its middle overwritten (done, damaged), one deleted (not found, no job),
// and a sound one. Every kept output is whole as far as its source went.
TEST_F(MainWindowTest, EachRowTellsWhatHappenedToItsOwnFile) {
  const fs::path originals = env.Path("originals");
  fs::create_directories(originals);
  auto make = [&](const std::string& name, double seconds, const char* codec) {
    testmedia::MediaSpec spec;
    spec.path = (originals / name).string();
    spec.duration = seconds;
    spec.width = 96;
    spec.height = 64;
    spec.video_codec = codec;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    fs::copy_file(spec.path, env.Path(name));
    return env.Path(name);
  };
  const std::string half = make("half.mkv", 4.0, "mpeg4");
  const std::string middle = make("middle.mp4", 2.0, "libx264");
  const std::string gone = make("gone.mp4", 1.0, "mpeg4");
  const std::string sound = make("sound.mp4", 1.0, "mpeg4");
  const std::string inner = env.Path("inner.mkv");
  {
    testmedia::MediaSpec spec;
    spec.path = (originals / "inner.mkv").string();
    spec.duration = 4.0;
    spec.width = 160;
    spec.height = 120;
    spec.video_codec = "libvpx";
    spec.audio_codec = "libvorbis";
    spec.sample_rate = 48000;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    fs::copy_file(spec.path, inner);
  }
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::string error;
  d.Then([&] {
    List(dlg, {inner, half, middle, gone, sound});
    // After they were added: one cut, one overwritten inside, one deleted.
    EXPECT_TRUE(testmedia::make_damaged((originals / "half.mkv").string(), half, testmedia::DamageKind::Truncated,
                                        &error));
    EXPECT_TRUE(testmedia::make_damaged((originals / "middle.mp4").string(), middle,
                                        testmedia::DamageKind::Garbage, &error));
    EXPECT_TRUE(testmedia::make_damaged((originals / "inner.mkv").string(), inner,
                                        testmedia::DamageKind::MiddleOverwritten, &error));
    fs::remove(gone);
  });
  StartConvert();
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
  ReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[0], "sound.mp4 Completed");
  EXPECT_EQ(results[1], "gone.mp4 Failed: gone.mp4 was not found. It may have been moved or deleted.");
  EXPECT_EQ(results[2], "middle.mp4 Completed \u2014 the source is damaged; the damaged parts were skipped or concealed");
  EXPECT_EQ(results[3].rfind("half.mkv Completed \u2014 the source ends at 0:0", 0), 0u) << results[3];
  EXPECT_NE(results[3].find(" of 0:04"), std::string::npos) << results[3];
  // Clusters the demuxer skipped are damage even where the times run on to the end.
  EXPECT_EQ(results[4], "inner.mkv Completed \u2014 the source is damaged; the damaged parts were skipped or concealed");
  EXPECT_TRUE(fs::exists(out + "/sound_1.mp4"));
  EXPECT_FALSE(fs::exists(out + "/gone_1.mp4"));
  const auto middleOut = testmedia::probe_media(out + "/middle_1.mp4");
  EXPECT_TRUE(middleOut.opened) << middleOut.error;
  const auto halfOut = testmedia::probe_media(out + "/half_1.mkv");
  ASSERT_TRUE(halfOut.opened) << halfOut.error;
  EXPECT_GT(halfOut.duration, 0.5);
  EXPECT_LT(halfOut.duration, 3.0);
}

// The output folder spoiled once the destination was accepted: each row
// fails saying the folder cannot be written, and nothing is left beside it.
class UnwritableFolderTest : public MainWindowTest {
 protected:
  // spoil runs as the jobs start; false: this system cannot spoil it so.
  void ConvertInto(const std::function<bool()>& spoil) {
    const std::vector<std::string> clips = {Clip("a.mp4", 0.5), Clip("b.mkv", 0.5)};
    CBrannochDlg dlg;
    theApp.m_pMainWnd = &dlg;
    bool spoiled = false;
    d.Then([&] { List(dlg, clips); });
    d.Then([this] { ClickMain(IDC_MAIN_CONVERT); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([&] {
      d.Click(d.Find(IDOK));
      spoiled = spoil();  // the jobs start as this step ends
    });
    d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
    ReadResults();
    CloseWithYes();
    dlg.DoModal();
    theApp.m_pMainWnd = nullptr;
    if (spoiled && fs::is_directory(out)) {
      EXPECT_EQ(std::system(("chattr -i '" + out + "'").c_str()), 0);
    }
    EXPECT_FALSE(d.Stuck());
    if (!spoiled) GTEST_SKIP() << "the folder could not be locked here";
    const std::string cause = " Failed: The folder " + out + " cannot be written to.";
    EXPECT_EQ(results, (std::vector<std::string>{"b.mkv" + cause, "a.mp4" + cause}));
    const fs::path parent = fs::is_directory(out) ? fs::path(out) : fs::path(out).parent_path();
    for (const auto& e : fs::directory_iterator(parent)) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name.find("_1.") == std::string::npos && name.find(".part") == std::string::npos) << name;
    }
  }
};

TEST_F(UnwritableFolderTest, AFileWhereTheFolderWas) {
  ConvertInto([this] {
    fs::remove_all(out);
    std::ofstream(out) << "not a folder\n";
    return true;
  });
  EXPECT_TRUE(fs::is_regular_file(out));
}

// Root writes through a read-only mode; an immutable folder stops even root.
TEST_F(UnwritableFolderTest, AFolderMadeImmutable) {
  ConvertInto([this] { return std::system(("chattr +i '" + out + "' 2>/dev/null").c_str()) == 0; });
}

}  // namespace

namespace {

// The boxes' titles by code, the code consumed by each box, and the
// question's close button answering by its rule (reset to No after a box).
TEST_F(MainWindowTest, MenuButtonHidesAndShowsTheTopBarButtons) {
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<bool> shown;
  COLORREF hiddenAbout = 0;
  d.Then([&] {
    HWND about = d.FindById(Main(), 1114);
    RECT r;
    ::GetWindowRect(about, &r);
    ::MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&r), 2);
    const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    for (int click = 0; click < 2; ++click) {
      ClickMain(1111);
      d.RunUntilIdle();
      for (int id : {1114, 1115, 1116, 1241}) shown.push_back(IsWindowVisible(d.FindById(Main(), id)) != FALSE);
      if (click == 0) hiddenAbout = d.ClientPixel(Main(), x, y);
    }
    EXPECT_TRUE(IsWindowVisible(d.FindById(Main(), 1111)));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(shown, (std::vector<bool>{false, false, false, false, true, true, true, true}));
  // Where About was, the top bar shows through.
  EXPECT_TRUE(Near(hiddenAbout, 0x372627)) << std::hex << hiddenAbout;
  EXPECT_FALSE(d.Stuck());
}

// The destination holds a listed source whose name is another's output
// name, and two sources share a name: no output replaces a source or
// another output.
TEST_F(MainWindowTest, OutputsNeverReplaceASourceOrEachOther) {
  fs::create_directories(env.Path("one"));
  const std::string inOut = Clip("out/a.mp4", 1.0);
  const std::string outName = Clip("out/a_1.mp4", 2.0);
  const std::string other = Clip("one/a.mp4", 1.0);
  const auto sourceSize = fs::file_size(outName);
  const auto sourceTime = fs::last_write_time(outName);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  d.Then([&] { List(dlg, {inOut, outName, other}); });
  StartConvert();
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
  ReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(results, (std::vector<std::string>{"a.mp4 Completed", "a_1.mp4 Completed", "a.mp4 Completed"}));
  EXPECT_EQ(fs::file_size(outName), sourceSize);
  EXPECT_EQ(fs::last_write_time(outName), sourceTime);
  // Three sources and three outputs, each of these its own file that decodes.
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(out))
    if (e.path() != fs::path(inOut) && e.path() != fs::path(outName)) made.push_back(e.path().string());
  ASSERT_EQ(made.size(), 3u);
  for (const std::string& m : made) {
    const auto info = testmedia::probe_media(m, testmedia::Count::Frames);
    ASSERT_TRUE(info.opened) << m;
    ASSERT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr) << m;
    EXPECT_GT(info.find(AVMEDIA_TYPE_VIDEO)->frames, 0) << m;
  }
  EXPECT_TRUE(testmedia::probe_media(other).opened);
  EXPECT_FALSE(d.Stuck());
}

// The progress window's line shows a short name as it is and shortens a
// long one to its line, keeping the label, the name's start and its end.
TEST(ProgressLine, ShortNamesAsTheyAreLongOnesShortenedToTheLine) {
  orv::test::ScratchEnv env;
  Driver d;
  auto* progress = new ProgressAddFile(nullptr);
  ASSERT_TRUE(progress->Create(ProgressAddFile::IDD, nullptr));
  progress->ShowWindow(SW_SHOW);
  HWND line = ::GetDlgItem(progress->m_hWnd, ProgressAddFile::IDC_LINE);
  const CString longName = CString(L"Holiday in the mountains with the whole family, day ") + L"three (final cut).mp4";
  struct Case {
    CString text;
    bool whole;
  };
  const Case cases[] = {
      {L"Saving File: a.mp4", true},
      {L"Adding File: clip 2026-01-01.mkv", true},
      {CString(L"Saving File: ") + longName, false},
      {CString(L"Adding File: ") + CString(L"x") + CString(L"y") + longName + longName, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ProgressAddFile::PostText(progress->m_hWnd, ProgressAddFile::IDC_LINE, c.text));
    d.RunUntilIdle();
    const CString shown = TextOf(line);
    if (c.whole) {
      EXPECT_EQ(shown, c.text);
      continue;
    }
    const int label = c.text.Find(L": ") + 2;
    EXPECT_LT(shown.GetLength(), c.text.GetLength());
    EXPECT_EQ(shown.Left(label + 5), c.text.Left(label + 5)) << shown.ToUtf8();
    EXPECT_EQ(shown.Right(8), CString(L"cut).mp4")) << shown.ToUtf8();
    EXPECT_EQ(shown.Find(L"\u2026"), shown.ReverseFind(L'\u2026'));
    EXPECT_GT(shown.Find(L"\u2026"), label);
  }
  d.SaveWindow(progress->m_hWnd, std::string(::testing::TempDir()) + "progress_line.png");
  // What a user reads: the shortened line ends inside the line's box, clear
  // of the counter.
  RECT box;
  ::GetClientRect(line, &box);
  bool inkAtRightEdge = false;
  for (int y = 0; y < box.bottom; ++y)
    if (d.ClientPixel(line, box.right - 1, y) != d.ClientPixel(line, box.right - 1, 0)) inkAtRightEdge = true;
  EXPECT_FALSE(inkAtRightEdge);
  progress->DestroyWhenDone();
  d.RunUntilIdle();
}

TEST(MessageBoxes, TitlesByCodeAndTheCloseButtonRule) {
  orv::test::ScratchEnv env;
  Driver d;
  const std::pair<int, const wchar_t*> infos[] = {{1, L"Convert File"}, {2, L"Merge Files"}, {4, L"Invalid File"},
                                                  {8, L"Trim"},         {0, L"Information"}, {99, L"Information"}};
  // Return presses the box's OK, Esc closes it; a click on OK too.
  const int keys[] = {VK_RETURN, VK_ESCAPE, 0};
  int k = 0;
  for (auto [code, title] : infos) {
    CString seen;
    const int key = keys[k++ % 3];
    d.Then([&] {
      HWND box = d.FindTopLevel(title);
      ASSERT_NE(box, nullptr) << code;
      seen = TextOf(d.FindById(box, 1265));
      if (key)
        d.Key(key);
      else
        d.Click(d.FindById(box, IDOK));
    });
    ShowMessage(L"text", code);
    EXPECT_EQ(seen, CString(title));
    EXPECT_EQ(theApp.m_nMessageTitle, 0);
  }
  // A question: Return presses the focused default (Yes), Tab then Return
  // No; Esc answers as the close button does, never as the Yes that the
  // box's IDCANCEL stands for.
  enum Act { kCloseButton, kEscape, kReturn, kTabReturn };
  struct Case {
    int code;
    bool closeAnswersYes;
    const wchar_t* title;
    Act act;
    bool answer;
  };
  for (Case c : {Case{1, false, L"Exit", kCloseButton, false}, Case{4, true, L"Stop", kCloseButton, true},
                 Case{0, false, L"Orvandel", kCloseButton, false}, Case{1, false, L"Exit", kEscape, false},
                 Case{4, true, L"Stop", kEscape, true}, Case{1, false, L"Exit", kReturn, true},
                 Case{1, false, L"Exit", kTabReturn, false}}) {
    d.Then([&] {
      HWND box = d.FindTopLevel(c.title);
      ASSERT_NE(box, nullptr) << c.code;
      switch (c.act) {
        case kCloseButton: d.Click(d.FindById(box, 1275)); break;
        case kEscape: d.Key(VK_ESCAPE); break;
        case kReturn: d.Key(VK_RETURN); break;
        case kTabReturn:
          d.Key(VK_TAB);
          d.Key(VK_RETURN);
          break;
      }
    });
    EXPECT_EQ(AskYesNo(L"question?", c.code, c.closeAnswersYes), c.answer) << c.code << " act " << c.act;
    EXPECT_EQ(theApp.m_bQuestionCloseIsNo, 1);
  }
  EXPECT_FALSE(d.Stuck());
}

// What a user sees of a box's message: the rows its white text covers,
// against the middle of its picture (both in the box's pixels).
struct MessageRows {
  int top = -1, bottom = -1, picture_middle = 0;
};

MessageRows ReadMessageRows(HWND box, int picture) {
  MessageRows m;
  const orv::gdi::SurfacePtr shown = orv::platform::CaptureWindow(box);
  if (!shown) return m;
  CRect b, text, icon;
  GetWindowRect(box, &b);
  GetWindowRect(GetDlgItem(box, 1264), &text);
  GetWindowRect(GetDlgItem(box, picture), &icon);
  text.OffsetRect(-b.left, -b.top);
  icon.OffsetRect(-b.left, -b.top);
  m.picture_middle = icon.CenterPoint().y;
  // The rows beside the picture, over the message's columns.
  for (int y = icon.top; y < icon.bottom; ++y)
    for (int x = text.left; x < text.right; ++x)
      if ((shown->Row(y)[x] & 0xFFFFFF) == 0xFFFFFF) {
        if (m.top < 0) m.top = y;
        m.bottom = y;
        break;
      }
  return m;
}

// One or two lines stand level with the box's picture, in both kinds of box.
// A failure's box shows the red badge, a message the blue one.
TEST(MessageBoxes, AFailureShowsTheErrorBadgeNeverTheInformationOne) {
  orv::test::ScratchEnv env;
  const orv::test::ScopedGdiplus gdiplus;
  Driver d;
  for (bool failure : {false, true}) {
    orv::test::Badge seen = orv::test::Badge::None;
    d.Then([&] {
      HWND box = d.FindTopLevel(L"Save");
      ASSERT_NE(box, nullptr);
      seen = orv::test::BoxBadge(box);
      d.Click(d.FindById(box, IDOK));
    });
    if (failure)
      ShowFailure(L"Saving metadata failed.", 7);
    else
      ShowMessage(L"Metadata saved in clip_1.mp4.", 7);
    EXPECT_EQ(seen, failure ? orv::test::Badge::Failure : orv::test::Badge::Information) << failure;
  }
  EXPECT_FALSE(d.Stuck());
}

TEST(MessageBoxes, AShortMessageStandsLevelWithItsPicture) {
  orv::test::ScratchEnv env;
  Driver d;
  const wchar_t* messages[] = {L"Do you want to stop the process?",
                               L"The output folder could not be made. Choose another folder for the converted "
                               L"files and try again."};
  for (const wchar_t* message : messages) {
    for (bool question : {false, true}) {
      MessageRows rows;
      d.Then([&] {
        HWND box = d.FindTopLevel(question ? L"Stop" : L"Information");
        ASSERT_NE(box, nullptr);
        rows = ReadMessageRows(box, question ? 1279 : 1280);
        d.Click(d.FindById(box, question ? 1275 : IDOK));
      });
      if (question)
        AskYesNo(message, 4, false);
      else
        ShowMessage(message, 0);
      ASSERT_GE(rows.top, 0) << "no message shows";
      EXPECT_NEAR((rows.top + rows.bottom) / 2.0, rows.picture_middle, 3.0)
          << "rows " << rows.top << "-" << rows.bottom << (question ? " (question)" : " (information)");
    }
  }
  EXPECT_FALSE(d.Stuck());
}

}  // namespace

namespace {

// Adding files through the open-file dialog (its scripted answer), loaded on
// the loading thread, one row per file tied to its full path.
class AddFilesTest : public MainWindowTest {
 protected:
  void Answer(const std::vector<std::string>& paths) {
    orv::platform::SetFileDialogHook([paths, this](const OPENFILENAMEW& ofn, bool open) {
      EXPECT_TRUE(open);
      filter = ofn.lpstrFilter ? ofn.lpstrFilter : L"";
      orv::platform::FileDialogAnswer a;
      a.ok = true;
      for (const std::string& p : paths) a.paths.push_back(CString::FromUtf8(p.c_str()).Str());
      return a;
    });
  }
  void TearDown() override {
    theApp.m_nMaxFiles = 256;
    MainWindowTest::TearDown();
  }
  // A click after the icon buttons' pause between presses.
  void Press(HWND h) {
    d.AdvanceClock(1000);
    d.Click(h);
  }
  // Clicks a button of the main window and serves messages until the load ends.
  void AddAndWait(int button) {
    ClickMain(button);
    EXPECT_TRUE(ServeUntil([] { return theApp.m_bBusy == 0 && theApp.m_pLoadThread == nullptr; }));
  }
  std::wstring filter;
};

TEST_F(AddFilesTest, ThreeFilesAndAnInvalidOneGiveThreeRowsInOrder) {
  const orv::test::ScopedGdiplus gdiplus;
  const std::string bad = env.Path("broken.mp4");
  std::ofstream(bad) << "no media\n";
  Answer({Clip("a.mp4", 1.0), bad, Clip("b.mkv", 1.0), Clip("c.avi", 1.0)});
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CString invalid;
  orv::test::Badge badge = orv::test::Badge::None;
  std::vector<std::vector<CString>> texts;
  std::vector<std::string> thumbnails;
  d.Then([&] { AddAndWait(1200); });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Invalid File");
    ASSERT_NE(box, nullptr);
    invalid = TextOf(d.FindById(box, 1264));
    badge = orv::test::BoxBadge(box);
    d.Click(d.FindById(box, IDOK));
  });
  d.Then([&] {
    for (HWND row : Rows())
      texts.push_back({TextOf(::GetDlgItem(row, IDC_ROW_NAME)), TextOf(::GetDlgItem(row, 1057)),
                       TextOf(::GetDlgItem(row, 1058)), TextOf(::GetDlgItem(row, IDC_ROW_FORMAT))});
    EXPECT_TRUE(IsWindowVisible(d.FindById(Main(), IDC_MAIN_ADD_FILE)));
    EXPECT_FALSE(IsWindowVisible(d.FindById(Main(), 1200)));
    EXPECT_EQ(IsDlgButtonChecked(Main(), 1020), BST_CHECKED);
    EXPECT_FALSE(IsWindowVisible(theApp.m_pProgressDlg->m_hWnd));
    for (int i = 0; i < theApp.m_arrThumbnails.GetSize(); ++i) {
      thumbnails.push_back(theApp.m_arrThumbnails[i].ToUtf8());
      EXPECT_TRUE(fs::exists(thumbnails.back())) << thumbnails.back();
    }
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(filter.rfind(L"All Supported formats", 0), 0u);
  EXPECT_EQ(invalid, CString(L"broken.mp4 is an invalid file.\nThe file will not be added to the list."));
  EXPECT_EQ(badge, orv::test::Badge::Failure);
  ASSERT_EQ(texts.size(), 3u);
  const wchar_t* names[] = {L"a.mp4", L"b.mkv", L"c.avi"};
  const wchar_t* formats[] = {L"mp4", L"mkv", L"avi"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[i][0], CString(names[i]));
    EXPECT_EQ(texts[i][1], CString(L"Time : 00:00:01"));
    EXPECT_EQ(texts[i][2], CString(L"Resolution : 160 x 120"));
    EXPECT_EQ(texts[i][3], CString(formats[i]));
  }
  // The thumbnails are working files: Close deletes them.
  ASSERT_EQ(thumbnails.size(), 3u);
  for (const std::string& t : thumbnails) EXPECT_FALSE(fs::exists(t)) << t;
  EXPECT_FALSE(d.Stuck());
}

// Adding leaves its counter and its bar's range (the film strip's frames) in
// the progress window; the conversion after it shows its own: the bar runs
// with the engine's per cent to the end, and the counter counts this batch.
TEST_F(AddFilesTest, ConvertAfterAddingShowsItsOwnProgress) {
  Answer({Clip("a.mp4", 3.0)});
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  int rangeMax = -1, highest = -1;
  std::vector<CString> counters;
  d.Then([&] { AddAndWait(1200); });
  StartConvert();
  d.Then([&] {
    ProgressAddFile* progress = theApp.m_pProgressDlg;
    ASSERT_NE(progress, nullptr);
    HWND counter = ::GetDlgItem(progress->m_hWnd, ProgressAddFile::IDC_COUNTER);
    EXPECT_TRUE(ServeUntil([&] {
      if (::IsWindowVisible(progress->m_hWnd)) {
        rangeMax = progress->m_sldBar.GetRangeMax();
        highest = std::max(highest, progress->m_sldBar.GetPos());
        if (::IsWindowVisible(counter) && (counters.empty() || counters.back() != TextOf(counter)))
          counters.push_back(TextOf(counter));
      }
      return resultsRead || ResultsUp();
    }));
  });
  ReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(results, std::vector<std::string>{"a.mp4 Completed"});
  EXPECT_EQ(rangeMax, 100);
  EXPECT_GE(highest, 60);
  // One file: no counter left over from adding.
  EXPECT_TRUE(counters.empty()) << counters.front().ToUtf8();
  EXPECT_FALSE(d.Stuck());
}

TEST_F(AddFilesTest, SameNamesInTwoFoldersAreTwoRowsRemovedOneByOne) {
  fs::create_directories(env.Path("one"));
  fs::create_directories(env.Path("two"));
  const std::string first = Clip("one/a.mp4", 1.0);
  const std::string second = Clip("two/a.mp4", 1.0);
  Answer({first, second});
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<std::string> listed;
  bool emptyLook = false;
  d.Then([&] {
    AddAndWait(1200);
    std::vector<HWND> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Unticking the first row unticks Select All; only the second file converts.
    d.Click(::GetDlgItem(rows[0], IDC_ROW_SELECT));
    EXPECT_EQ(IsDlgButtonChecked(Main(), 1020), BST_UNCHECKED);
    EXPECT_EQ(::IsDlgButtonChecked(rows[1], IDC_ROW_SELECT), BST_CHECKED);
  });
  StartConvert();
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
  ReadResults();
  d.Then([&] {
    // Removing the second row leaves the first file's row and path.
    d.Click(::GetDlgItem(Rows()[1], 1001));
    d.RunUntilIdle();
    for (int i = 0; i < theApp.m_arrSourceFiles.GetSize(); ++i) listed.push_back(theApp.m_arrSourceFiles[i].ToUtf8());
    d.Click(::GetDlgItem(Rows()[0], 1001));
    d.RunUntilIdle();
    emptyLook = Rows().empty() && IsWindowVisible(d.FindById(Main(), 1200)) &&
                !IsWindowVisible(d.FindById(Main(), IDC_MAIN_CONVERT));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], "a.mp4 Completed");
  EXPECT_EQ(listed, std::vector<std::string>{first});
  EXPECT_TRUE(emptyLook);
}

// Edit on the second row: the editor knows the file's place in the list and
// the row's resolution text, which the Crop tab shows.
TEST_F(AddFilesTest, EditTellsTheEditorTheRowsPlaceAndResolution) {
  Answer({Clip("a.mp4", 1.0), Clip("b é.mp4", 1.0)});
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  theApp.m_nEditFileIndex = -1;
  CString target, original, cropLabel;
  int index = -1;
  d.Then([&] {
    AddAndWait(1200);
    ASSERT_EQ(Rows().size(), 2u);
    target = TextOf(::GetDlgItem(Rows()[1], IDC_ROW_TARGET));
    d.Then([&] {
      ASSERT_NE(theApp.m_pEditorDlg, nullptr);
      HWND editor = theApp.m_pEditorDlg->m_hWnd;
      index = theApp.m_nEditFileIndex;
      original = theApp.m_strOriginalInfo;
      Press(d.FindById(editor, 1032));  // the Crop tab
      d.RunUntilIdle();
      ASSERT_NE(theApp.m_pCropDlg, nullptr);
      cropLabel = TextOf(d.FindById(theApp.m_pCropDlg->m_hWnd, 1067));
      Press(d.FindById(editor, 1033));  // close
    });
    Press(::GetDlgItem(Rows()[1], 1016));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(target, CString(L"Resolution : 160 x 120"));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(original, CString(L"Original Resolution : 160 x 120"));
  EXPECT_EQ(cropLabel, original);
}

// Select All shows ticked exactly when every row is: not after a later Add
// File while a row stays unticked, again once the unticked row is removed.
TEST_F(AddFilesTest, SelectAllIsTickedOnlyWhileEveryRowIs) {
  Answer({Clip("a.mp4", 1.0), Clip("b.mp4", 1.0)});
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<UINT> seen;
  auto selectAll = [&] { seen.push_back(IsDlgButtonChecked(Main(), 1020)); };
  d.Then([&] {
    AddAndWait(1200);
    selectAll();  // both ticked
    d.Click(::GetDlgItem(Rows()[0], IDC_ROW_SELECT));
    Answer({Clip("c.mp4", 1.0)});
    AddAndWait(IDC_MAIN_ADD_FILE);
    ASSERT_EQ(Rows().size(), 3u);
    selectAll();  // a, the unticked one, is still listed
    d.Click(::GetDlgItem(Rows()[0], 1001));  // Remove a
    d.RunUntilIdle();
    selectAll();  // b and c, both ticked
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(seen, (std::vector<UINT>{BST_CHECKED, BST_UNCHECKED, BST_CHECKED}));
  EXPECT_FALSE(d.Stuck());
}

// Edit refuses a file with sound only and a row converting to a sound
// format; Remove forgets every record of the removed file and no other's.
TEST_F(AddFilesTest, EditRefusesSoundAndRemoveForgetsEveryRecordOfTheFile) {
  const std::string clip = Clip("a.mp4", 1.0);
  testmedia::MediaSpec sound;
  sound.path = env.Path("tone.m4a");
  sound.duration = 1.0;
  sound.video = false;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(sound, &error)) << error;
  Answer({clip, sound.path});
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CString soundText, formatText;
  bool editorOpened = false;
  const CString a = CString::FromUtf8(clip.c_str()), tone = CString::FromUtf8(sound.path.c_str());
  auto readBox = [this](CString* text) {
    HWND box = d.FindTopLevel(L"Edit File");
    ASSERT_NE(box, nullptr);
    *text = TextOf(d.FindById(box, 1264));
    d.Click(d.FindById(box, IDOK));
  };
  d.Then([&] {
    AddAndWait(1200);
    ASSERT_EQ(Rows().size(), 2u);
    d.Click(::GetDlgItem(Rows()[1], 1016));  // Edit on the sound file
  });
  d.Then([&] {
    readBox(&soundText);
    editorOpened |= theApp.m_pEditorDlg != nullptr;
  });
  d.Then([&] {
    // The row's format label as the Output Format dialog leaves it for a sound format.
    ::SetWindowTextW(::GetDlgItem(Rows()[0], IDC_ROW_FORMAT), L"mp3");
    d.Click(::GetDlgItem(Rows()[0], 1016));
  });
  d.Then([&] {
    readBox(&formatText);
    editorOpened |= theApp.m_pEditorDlg != nullptr;
  });
  d.Then([&] {
    // What editing both files left: records of each.
    CBrannochApp& app = theApp;
    for (const CString& path : {a, tone, a}) {
      AllEffectApplied r;
      r.m_strSourcePath = path;
      app.m_arrFileEffects.Add(r);
      structEdid e;
      e.m_strSourcePath = path;
      e.m_strEditedPath = path + L".ts";
      app.m_arrEditedFiles.Add(e);
      structEdidW w;
      w.m_strSourcePath = path;
      w.m_strImagePath = L"/pictures/logo.png";
      app.m_arrWatermarkFiles.Add(w);
      app.m_vecWatermarkPrepassJobs.push_back({L"1.exe", L"-i", path});
      OrderEfect o;
      o.m_strFile = path;
      o.m_strEffect = L"crop";
      app.m_arrEffectOrder.Add(o);
    }
    d.Click(::GetDlgItem(Rows()[0], 1001));  // Remove a.mp4
    d.RunUntilIdle();
  });
  // What the removal left (Close clears the lists).
  std::vector<CString> left;
  std::size_t prepassLeft = 0;
  d.Then([&] {
    CBrannochApp& app = theApp;
    for (INT_PTR i = 0; i < app.m_arrFileEffects.GetSize(); ++i) left.push_back(app.m_arrFileEffects[i].m_strSourcePath);
    for (INT_PTR i = 0; i < app.m_arrEditedFiles.GetSize(); ++i) left.push_back(app.m_arrEditedFiles[i].m_strSourcePath);
    for (INT_PTR i = 0; i < app.m_arrWatermarkFiles.GetSize(); ++i)
      left.push_back(app.m_arrWatermarkFiles[i].m_strSourcePath);
    for (INT_PTR i = 0; i < app.m_arrEffectOrder.GetSize(); ++i) left.push_back(app.m_arrEffectOrder[i].m_strFile);
    prepassLeft = app.m_vecWatermarkPrepassJobs.size();

    // The pre-pass list beside the entry is still that file's.
    if (prepassLeft == 1) left.push_back(app.m_vecWatermarkPrepassJobs[0].back());
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(left, std::vector<CString>(5, tone));
  EXPECT_EQ(prepassLeft, 1u);
  EXPECT_EQ(soundText, CString(L"Video editing option not available with the selected file format."));
  EXPECT_EQ(formatText, CString(L"Video editing option not available with the selected output format."));
  EXPECT_FALSE(editorOpened);
  EXPECT_FALSE(d.Stuck());
}

// Cuts saved from two files one after another, through the rows' Edit, the
// Trim tab and the destination dialog: each file opened again shows its own
// cuts; a file removed and added again starts with none. The cut files are
// read back.
class TrimRowsTest : public AddFilesTest {
 protected:
  void SetUp() override {
    AddFilesTest::SetUp();
    CBrannochApp& app = theApp;
    app.m_arrEditedFiles.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    app.m_bBusy = 0;
    // The program's own destination dialog for the Trim tab's Save.
    Trim::s_chooseDestination = [](CWnd*) {
      theApp.m_bSaveLocationAccepted = 0;
      SaveLocation where(nullptr);
      return where.DoModal() == IDOK && theApp.m_bSaveLocationAccepted == 1;
    };
    orv::platform::SetMessageBoxAnswer(IDYES);
  }
  void TearDown() override {
    Trim::s_chooseDestination = [](CWnd*) { return !theApp.m_strOutputFolder.IsEmpty(); };
    orv::platform::SetMessageBoxAnswer(0);
    player_stop();
    EXPECT_TRUE(WaitForPreviewEnd(10000));
    AddFilesTest::TearDown();
  }
  void Press(HWND h) {
    d.AdvanceClock(1000);
    d.Click(h);
  }
  HWND RowOf(const wchar_t* name) {
    for (HWND row : Rows())
      if (TextOf(::GetDlgItem(row, IDC_ROW_NAME)) == CString(name)) return row;
    return nullptr;
  }
  // The row's Edit; in the editor the Trim tab's segment labels are read,
  // then `inside` runs, then Close.
  void EditRow(const wchar_t* name, std::vector<CString>* labels, std::function<void()> inside = {}) {
    d.Then([=, this] {
      HWND row = RowOf(name);
      ASSERT_NE(row, nullptr);
      d.Then([=, this] {
        ASSERT_NE(theApp.m_pTrimDlg, nullptr);
        const HWND tab = theApp.m_pTrimDlg->m_hWnd;
        for (int id = 1157; id <= 1162; ++id)
          if (::IsWindowVisible(::GetDlgItem(tab, id))) labels->push_back(TextOf(::GetDlgItem(tab, id)));
        if (inside) inside();
        Press(d.FindById(theApp.m_pEditorDlg->m_hWnd, 1033));
      });
      Press(::GetDlgItem(row, 1016));
    });
  }
  // Marks start..end, Trim, Save through the destination dialog, and waits.
  void Cut(int start, int end) {
    const HWND tab = theApp.m_pTrimDlg->m_hWnd;
    theApp.m_nTrimStart = start;  // what a drag on the strip marks
    theApp.m_nTrimEnd = end;
    Press(::GetDlgItem(tab, 1226));
    d.Then([this] {
      Press(d.Find(1261));  // Browse: the folder hook answers
      Press(d.Find(IDOK));
    });
    Press(::GetDlgItem(tab, 1131));
    EXPECT_TRUE(ServeUntil([] { return theApp.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
  }
};

// Each file's cuts are saved as files of their own; the Trim tab opens with
// no segment listed, on a file opened again or removed and added again.
TEST_F(TrimRowsTest, EachFilesCutsAreSavedAndTheTabOpensWithoutOldSegments) {
  const std::string a = Clip("a.mp4", 4.0), b = Clip("b é.mp4", 4.0);
  Answer({a, b});
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<CString> firstA, firstB, againA, againB, readded;
  d.Then([&] { AddAndWait(1200); });
  EditRow(L"a.mp4", &firstA, [&] { Cut(1, 2); });
  EditRow(L"b é.mp4", &firstB, [&] { Cut(0, 3); });
  EditRow(L"a.mp4", &againA);
  EditRow(L"b é.mp4", &againB);
  d.Then([&] {
    Press(::GetDlgItem(RowOf(L"a.mp4"), 1001));  // Remove
    d.RunUntilIdle();
    Answer({a});
    AddAndWait(IDC_MAIN_ADD_FILE);
  });
  EditRow(L"a.mp4", &readded);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(firstA.empty());
  EXPECT_TRUE(firstB.empty());
  EXPECT_TRUE(againA.empty());
  EXPECT_TRUE(againB.empty());
  EXPECT_TRUE(readded.empty());
  // Two cut files in the chosen folder, neither over the other.
  std::vector<double> seconds;
  for (const auto& e : fs::directory_iterator(out)) {
    const auto info = testmedia::probe_media(e.path().string());
    EXPECT_TRUE(info.opened) << e.path();
    seconds.push_back(info.duration);
  }
  std::sort(seconds.begin(), seconds.end());
  ASSERT_EQ(seconds.size(), 2u);
  EXPECT_NEAR(seconds[0], 1.0, 0.25);
  EXPECT_NEAR(seconds[1], 3.0, 0.25);
}

// A row's settings icon opens the output format for that row's file.
TEST_F(AddFilesTest, ARowsSettingsIconOpensTheOutputFormatForItsFile) {
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  HWND hit = nullptr, icon = nullptr, box = nullptr;
  std::vector<int> iconPixels;
  bool perFile = false;
  CString key;
  const std::string clip = Clip("a.mp4", 1.0);
  d.Then([&] {
    List(dlg, {clip});
    ASSERT_EQ(Rows().size(), 1u);
    icon = ::GetDlgItem(Rows()[0], 1015);
    ASSERT_TRUE(IsWindowVisible(icon));
    hit = ::WindowFromPoint(d.CenterOf(icon));  // nothing of the row or the window lies over it
    // The settings and remove icons show their pictures on the row's ground.
    d.RunUntilIdle();
    for (int id : {1015, 1001}) {
      HWND h = ::GetDlgItem(Rows()[0], id);
      RECT rc;
      ::GetClientRect(h, &rc);
      int drawn = 0;
      for (int y = 0; y < rc.bottom; ++y)
        for (int x = 0; x < rc.right; ++x) drawn += d.ClientPixel(h, x, y) != 0x433939;
      iconPixels.push_back(drawn);
    }
    d.Click(icon);
  });
  d.Then([&] {
    if (::GetActiveWindow() != Main() && d.Find(1172)) box = ::GetActiveWindow();
    perFile = theApp.m_bFileSettingsMode == 1;
    key = theApp.m_strSettingsFileKey;
    if (box) d.Click(d.FindById(box, 1000));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(hit, icon);
  ASSERT_EQ(iconPixels.size(), 2u);
  for (int drawn : iconPixels) EXPECT_GT(drawn, 40) << "an icon shows only the row's ground";
  EXPECT_NE(box, nullptr) << "the output format did not open";
  EXPECT_TRUE(perFile);
  EXPECT_EQ(key, CString::FromUtf8(clip.c_str()));  // kept by the file's full path
  EXPECT_FALSE(d.Stuck());
}

// The real open-file dialog over the empty list: the window behind it keeps
// its bands and buttons while it shows and after Cancel.
TEST_F(AddFilesTest, TheWindowStaysDrawnBehindTheOpenDialogAndAfterCancel) {
  orv::platform::SetFileDialogHook(nullptr);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  auto drawn = [&](const char* when) {
    d.RunUntilIdle();
    HWND main = Main();
    RECT bottom{0, 389, 662, 434}, add{295, 217, 367, 283};
    MapDialogRect(main, &bottom);
    MapDialogRect(main, &add);
    EXPECT_TRUE(Near(d.ClientPixel(main, 400, 3), 0x372627)) << when << std::hex << " " << d.ClientPixel(main, 400, 3);
    EXPECT_TRUE(Near(d.ClientPixel(main, 300, bottom.top + 6), 0x564C4C)) << when;
    // The big Add's picture, not the list area's ground.
    bool picture = false;
    for (int x = add.left; x < add.right && !picture; x += 2)
      picture = !Near(d.ClientPixel(main, x, (add.top + add.bottom) / 2), 0x433939, 8) &&
                !Near(d.ClientPixel(main, x, (add.top + add.bottom) / 2), 0x383838, 8);
    return picture;
  };
  d.Then([&] { ClickMain(1200); });
  d.Then([&] {
    HWND open = d.FindTopLevel(L"Open");
    ASSERT_NE(open, nullptr);
    drawn("behind the dialog: ");
    d.Click(d.FindById(open, IDCANCEL));
  });
  d.Then([&] {
    EXPECT_EQ(d.FindTopLevel(L"Open"), nullptr);
    EXPECT_TRUE(drawn("after Cancel: "));
    EXPECT_TRUE(IsWindowVisible(d.FindById(Main(), 1200)));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
}

TEST_F(AddFilesTest, TheLimitIsSaidOnceAndAddFileRefusesAtIt) {
  theApp.m_nMaxFiles = 2;
  Answer({Clip("a.mp4", 1.0), Clip("b.mp4", 1.0), Clip("c.mp4", 1.0)});
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  int limitBoxes = 0;
  auto closeLimitBox = [&] {
    HWND box = d.FindTopLevel(L"Information");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(d.FindById(box, 1264)), CString(L"Maximum 2 files can be added to the list."));
    ++limitBoxes;
    d.Click(d.FindById(box, IDOK));
  };
  d.Then([&] { AddAndWait(1200); });
  d.Then(closeLimitBox);
  d.Then([&] {
    EXPECT_EQ(Rows().size(), 2u);
    filter.clear();
    ClickMain(IDC_MAIN_ADD_FILE);
  });
  d.Then(closeLimitBox);
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(limitBoxes, 2);
  EXPECT_TRUE(filter.empty());  // no file dialog at the limit
}

}  // namespace

namespace {

// An image watermark applied in the editor and converted from the main
// window, as a user does it: the row's Edit, the Watermark tab's Browse,
// Apply and OK, then Convert. The worker runs the mark's pre-pass before the
// file's own run; the logo is looked for in the converted file's pixels.
class ImageWatermarkConvertTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    CBrannochApp& app = theApp;
    app.m_arrEditedFiles.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    app.m_arrWatermarkFiles.RemoveAll();
    app.m_vecWatermarkPrepassJobs.clear();
    app.m_vecWatermarkPrepassArgs.clear();
    app.m_stCurrentEffects = AllEffectApplied{};
    app.m_bBusy = 0;
  }
  void TearDown() override {
    // The editor's preview must be gone before the next test.
    player_stop();
    EXPECT_TRUE(WaitForPreviewEnd(10000));
    MainWindowTest::TearDown();
  }
  // One press at a person's pace (two quick ones would be a double click).
  void Press(HWND h) {
    d.AdvanceClock(1000);
    d.Click(h);
  }
  static testmedia::Rgb Blend(testmedia::Rgb over, testmedia::Rgb under, double alpha) {
    auto mix = [alpha](int top, int bottom) { return static_cast<uint8_t>(alpha * top + (1 - alpha) * bottom + 0.5); };
    return {mix(over.r, under.r), mix(over.g, under.g), mix(over.b, under.b)};
  }
  // Mean distance per channel between got and want(x, y) over a box.
  template <typename F>
  static double MeanDiff(const testmedia::RgbImage& got, int x0, int y0, int x1, int y1, F want) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const testmedia::Rgb a = got.at(x, y), b = want(x, y);
        sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        n += 3;
      }
    return n ? sum / n : 0;
  }
  static testmedia::RgbImage Frame(const std::string& path, double t) {
    testmedia::DecodedFrame f;
    std::string error;
    EXPECT_TRUE(testmedia::decode_video_frame(path, t, &f, &error)) << error;
    return f.image;
  }
};

// A quarter turn applied in the Crop tab: the row's Target tells the size
// the output has, while Convert still scales to the chosen size before the
// turn and a reopened Crop tab still names the source's size.
TEST_F(ImageWatermarkConvertTest, TheRowTellsTheTurnedSizeTheOutputHas) {
  const std::string clip = orv::test::MakeClip(env.Path("clips/turn ñ.mp4"), 1.0, 320, 180);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CString before, after, original, applyCaption;
  d.Then([&] {
    List(dlg, {clip});
    ASSERT_EQ(Rows().size(), 1u);
    before = TextOf(::GetDlgItem(Rows()[0], IDC_ROW_TARGET));
    d.Then([&] {
      ASSERT_NE(theApp.m_pEditorDlg, nullptr);
      HWND editor = theApp.m_pEditorDlg->m_hWnd;
      Press(d.FindById(editor, 1032));  // the Crop tab
      ASSERT_NE(theApp.m_pCropDlg, nullptr);
      HWND tab = theApp.m_pCropDlg->m_hWnd;
      Press(d.FindById(tab, 1036));  // 90° clockwise
      Press(d.FindById(tab, 1109));  // Apply
      d.RunUntilIdle();
      applyCaption = TextOf(d.FindById(tab, 1109));
      Press(d.FindById(tab, 1111));  // OK
    });
    Press(::GetDlgItem(Rows()[0], 1016));
  });
  d.Then([&] {
    after = TextOf(::GetDlgItem(Rows()[0], IDC_ROW_TARGET));
    // Reopened: the Crop tab names the source, not the turned picture.
    d.Then([&] {
      ASSERT_NE(theApp.m_pEditorDlg, nullptr);
      HWND editor = theApp.m_pEditorDlg->m_hWnd;
      Press(d.FindById(editor, 1032));
      ASSERT_NE(theApp.m_pCropDlg, nullptr);
      original = TextOf(d.FindById(theApp.m_pCropDlg->m_hWnd, 1067));
      Press(d.FindById(theApp.m_pCropDlg->m_hWnd, 1111));
    });
    Press(::GetDlgItem(Rows()[0], 1016));
  });
  StartConvert();
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
  ReadResults();
  CString last;
  d.Then([&] { last = TextOf(::GetDlgItem(Rows()[0], IDC_ROW_TARGET)); });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(applyCaption, CString(L"Reset"));
  EXPECT_EQ(before, CString(L"Resolution : 320 x 180"));
  EXPECT_EQ(original, CString(L"Original Resolution : 320 x 180"));
  ASSERT_EQ(results, std::vector<std::string>{"turn ñ.mp4 Completed"});
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(out)) made.push_back(e.path().string());
  ASSERT_EQ(made.size(), 1u);
  const testmedia::RgbImage got = Frame(made[0], 0.5);
  ASSERT_EQ(got.width, 180);
  ASSERT_EQ(got.height, 320);
  const std::string told = "Resolution : " + std::to_string(got.width) + " x " + std::to_string(got.height);
  EXPECT_EQ(after.ToUtf8(), told);
  EXPECT_EQ(last.ToUtf8(), told);
}

TEST_F(ImageWatermarkConvertTest, TheLogoAppliedInTheEditorIsInTheConvertedFile) {
  // A name with a space and a non-ASCII letter; a logo red on the left,
  // green on the right.
  const std::string clip = orv::test::MakeClip(env.Path("clips/my clip é.mp4"), 2.0, 640, 360);
  const std::string logo = env.Path("logo.png");
  cv::Mat picture(48, 80, CV_8UC3, cv::Scalar(0, 0, 255));
  picture(cv::Rect(40, 0, 40, 48)).setTo(cv::Scalar(0, 255, 0));
  ASSERT_TRUE(cv::imwrite(logo, picture));
  orv::platform::SetFileDialogHook([logo](const OPENFILENAMEW&, bool) {
    orv::platform::FileDialogAnswer a;
    a.ok = true;
    a.paths.push_back(CString::FromUtf8(logo.c_str()).Str());
    return a;
  });

  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool editorClosed = false;
  CString applyCaption;
  d.Then([&] {
    List(dlg, {clip});
    ASSERT_EQ(Rows().size(), 1u);
    // What happens in the editor, which the row's Edit opens (modal).
    d.Then([&] {
      ASSERT_NE(theApp.m_pEditorDlg, nullptr);
      HWND editor = theApp.m_pEditorDlg->m_hWnd;
      Press(d.FindById(editor, 1035));  // the Watermark tab
      ASSERT_NE(theApp.m_pWatermarkDlg, nullptr);
      HWND tab = theApp.m_pWatermarkDlg->m_hWnd;
      EXPECT_EQ(IsDlgButtonChecked(tab, 1047), BST_CHECKED);  // the picture kind
      Press(d.FindById(tab, 1122));                           // Browse: the logo
      d.RunUntilIdle();
      Press(d.FindById(tab, 1128));  // Apply
      d.RunUntilIdle();
      applyCaption = orv::test::TextOf(d.FindById(tab, 1128));
      Press(d.FindById(tab, 1129));  // OK closes the editor
    });
    Press(::GetDlgItem(Rows()[0], 1016));
  });
  d.Then([&] { editorClosed = theApp.m_pEditorDlg == nullptr; });
  StartConvert();
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead || ResultsUp(); })); });
  ReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(applyCaption, CString(L"Reset"));
  EXPECT_TRUE(editorClosed);
  ASSERT_EQ(results, std::vector<std::string>{"my clip é.mp4 Completed"});

  // One file made in the chosen folder.
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(out)) made.push_back(e.path().string());
  ASSERT_EQ(made.size(), 1u);
  const testmedia::RgbImage got = Frame(made[0], 1.0), src = Frame(clip, 1.0);
  ASSERT_EQ(got.width, 640);
  ASSERT_EQ(got.height, 360);
  // The default box is 159 x 94 at the top left, the default opacity 60 %:
  // the logo's red half, then its green half, over the picture; the rest is
  // the picture.
  const testmedia::Rgb red{255, 0, 0}, green{0, 255, 0};
  auto over = [&](testmedia::Rgb colour) {
    return [&, colour](int x, int y) { return Blend(colour, src.at(x, y), 0.6); };
  };
  auto plain = [&](int x, int y) { return src.at(x, y); };
  EXPECT_LT(MeanDiff(got, 6, 6, 72, 88, over(red)), 16.0);
  EXPECT_LT(MeanDiff(got, 88, 6, 152, 88, over(green)), 16.0);
  EXPECT_GT(MeanDiff(got, 6, 6, 72, 88, plain), 60.0);
  EXPECT_LT(MeanDiff(got, 200, 140, 630, 350, plain), 8.0);
}

}  // namespace

// Tab through the empty window: each control the focus reaches is marked
// plainly (a strong change on its face), and looks as before once the focus
// has moved on.
TEST_F(MainWindowTest, TabMarksTheFocusedControlPlainly) {
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  struct Step {
    int id;
    int marked;    // pixels changed strongly while it has the focus
    int left;      // pixels still changed after the focus moved on
  };
  std::vector<Step> steps;
  bool clickedHasFocus = false;
  int clickedMarked = -1;
  d.Then([&] {
    HWND main = Main();
    auto shot = [](HWND h) { return orv::platform::CaptureWindow(h); };
    auto strong = [](std::uint32_t a, std::uint32_t b) {
      int most = 0;
      for (int s : {0, 8, 16}) most = std::max(most, std::abs(static_cast<int>((a >> s) & 0xFF) - static_cast<int>((b >> s) & 0xFF)));
      return most > 90;
    };
    auto changed = [&](const orv::gdi::SurfacePtr& a, const orv::gdi::SurfacePtr& b) {
      if (!a || !b || a->Width() != b->Width() || a->Height() != b->Height()) return -1;
      int n = 0;
      for (int y = 0; y < a->Height(); ++y)
        for (int x = 0; x < a->Width(); ++x) n += strong(a->Row(y)[x], b->Row(y)[x]);
      return n;
    };
    std::map<HWND, orv::gdi::SurfacePtr> plain;
    d.RunUntilIdle();
    for (HWND c = ::GetWindow(main, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
      if (::IsWindowVisible(c) && c != ::GetFocus()) plain[c] = shot(c);
    HWND before = ::GetFocus();
    for (int i = 0; i < 12; ++i) {
      d.Key(VK_TAB);
      d.RunUntilIdle();
      HWND now = ::GetFocus();
      if (!now || now == before) break;
      if (before && ::IsChild(main, before)) {
        if (plain.count(before)) {
          if (!steps.empty()) steps.back().left = changed(plain[before], shot(before));
        } else {
          plain[before] = shot(before);
        }
      }
      steps.push_back({::GetDlgCtrlID(now), plain.count(now) ? changed(plain[now], shot(now)) : -1, 0});
      if (i == 3) d.SaveWindow(main, std::string(::testing::TempDir()) + "main_window_tab.png");
      before = now;
    }
    // A mouse press gives the focus without the mark, as the desktop does.
    HWND convertMode = d.FindById(main, 1023);
    ClickMain(1023);
    d.RunUntilIdle();
    clickedHasFocus = ::GetFocus() == convertMode;
    clickedMarked = changed(plain[convertMode], shot(convertMode));
    ClickMain(IDCANCEL);
  });
  d.Then([&] { d.Click(d.Find(IDCANCEL)); });  // Yes
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  ASSERT_GE(steps.size(), 3u) << "Tab reaches too few controls";
  for (const Step& s : steps) {
    EXPECT_GT(s.marked, 40) << "control " << s.id << " shows no plain focus mark";
    EXPECT_EQ(s.left, 0) << "control " << s.id << " keeps a mark after the focus left";
  }
  EXPECT_TRUE(clickedHasFocus);
  EXPECT_EQ(clickedMarked, 0) << "a click left the keyboard's focus mark";
}
