// The main window's file list as a user meets it: rows that scroll by the
// wheel and the skin bar, Select All and Remove on rows out of view, and a
// load of five files stopped (or not) from its progress window.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/control_ids.h"
#include "controls/CListCtrlCustom.h"
#include "controls/CSkinScrollBar.h"
#include "platform/afxwin.h"
#include "platform/backend/backend.h"
#include "platform/testing/test_driver.h"
#include "tests/support/main_window_fixture.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"
#include "ui/ProgressAddFile.h"

namespace {

using orv::test::ServeUntil;
using orv::test::TextOf;

TEST(StripPlan, FramesAndBarRangeByDuration) {
  struct Case {
    int seconds, step, frames, range;
  };
  const Case cases[] = {
      {100, 2, 34, 50},  {720, 25, 28, 28}, {180, 25, 7, 7},   {179, 2, 60, 89},    {181, 5, 31, 36},
      {360, 25, 14, 14}, {539, 10, 49, 53}, {719, 15, 45, 47}, {1, 2, 1, 0},        {0, 0, 0, 0},
      {-5, 0, 0, 0},     {INT_MIN, 0, 0, 0},
      // A long file keeps the cap and widens the step: the last frame lies
      // within one step of the end.
      {7800, 25, 300, 300}, {7801, 26, 289, 300}, {10800, 35, 300, 300},
      {100000, 333, 300, 300}, {INT_MAX, 7158278, 300, 300},
  };
  for (const Case& c : cases) {
    const MediaLoader::StripPlan plan = MediaLoader::PlanStrip(c.seconds);
    EXPECT_EQ(plan.step, c.step) << c.seconds;
    EXPECT_EQ(plan.frames, c.frames) << c.seconds;
    EXPECT_EQ(plan.range, c.range) << c.seconds;
    if (plan.frames > 0) {
      const int last = MediaLoader::StripFrameSecond(plan, plan.frames - 1);
      EXPECT_LE(last, c.seconds) << c.seconds;
      EXPECT_GE(static_cast<long long>(last) + plan.step + 2, c.seconds) << c.seconds;
    }
  }
  // Frames at 1, 2, 5, 8, ... 98 s for 100 s; 1, 25, 51, ... 701 s for 720 s.
  const MediaLoader::StripPlan hundred = MediaLoader::PlanStrip(100);
  EXPECT_EQ(MediaLoader::StripFrameSecond(hundred, 0), 1);
  EXPECT_EQ(MediaLoader::StripFrameSecond(hundred, 1), 2);
  EXPECT_EQ(MediaLoader::StripFrameSecond(hundred, 2), 5);
  EXPECT_EQ(MediaLoader::StripFrameSecond(hundred, 33), 98);
  const MediaLoader::StripPlan long_ = MediaLoader::PlanStrip(720);
  EXPECT_EQ(MediaLoader::StripFrameSecond(long_, 1), 25);
  EXPECT_EQ(MediaLoader::StripFrameSecond(long_, 27), 701);
}

class FileListWindowTest : public orv::test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    theApp.m_arrSourceFiles.RemoveAll();
    theApp.m_arrDurations.RemoveAll();
    theApp.m_arrThumbnails.RemoveAll();
    theApp.m_arrJobStatus.RemoveAll();
    theApp.m_arrResultFiles.RemoveAll();
  }
  void TearDown() override {
    orv::platform::SetFileDialogHook(nullptr);
    MainWindowFixture::TearDown();
  }

  // The visible part of a row in the main window's client area (empty when
  // the row is out of view).
  bool Shown(HWND row) const {
    if (!IsWindowVisible(row)) return false;
    RECT r, list;
    ::GetWindowRect(row, &r);
    ::GetWindowRect(d.FindById(Main(), 200), &list);  // the clipping child
    RECT both;
    return ::IntersectRect(&both, &r, &list) != FALSE;
  }
  std::vector<CString> ShownNames() const {
    std::vector<CString> names;
    for (HWND row : Rows())
      if (Shown(row)) names.push_back(TextOf(::GetDlgItem(row, IDC_ROW_NAME)));
    return names;
  }
  HWND BarWindow() const { return d.FindById(Main(), 101); }
  // Something other than the top bar's colour shows in the control.
  bool ShowsPicture(HWND h) const {
    RECT rc;
    ::GetClientRect(h, &rc);
    for (int y = 0; y < rc.bottom; y += 2)
      for (int x = 0; x < rc.right; x += 2)
        if (d.ClientPixel(h, x, y) != 0x372627) return true;
    return false;
  }
  // Every control of a shown row lies inside what the list shows, clear of
  // the skin bar, and a click at the rightmost one's centre reaches it.
  void ExpectRowShowsWhole(HWND row) const {
    RECT shown, bar{};
    ::GetWindowRect(d.FindById(Main(), 200), &shown);
    if (IsWindowVisible(BarWindow())) ::GetWindowRect(BarWindow(), &bar);
    HWND rightmost = nullptr;
    RECT far{};
    for (HWND c = ::GetWindow(row, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
      if (!IsWindowVisible(c)) continue;
      RECT r, both;
      ::GetWindowRect(c, &r);
      const int id = ::GetDlgCtrlID(c);
      EXPECT_LE(r.right, shown.right) << "control " << id;
      EXPECT_GE(r.left, shown.left) << "control " << id;
      EXPECT_FALSE(::IntersectRect(&both, &r, &bar)) << "control " << id;
      if (id != 1083 && id != 1202 && (!rightmost || r.right > far.right)) {
        rightmost = c;
        far = r;
      }
    }
    ASSERT_NE(rightmost, nullptr);
    const POINT centre{(far.left + far.right) / 2, (far.top + far.bottom) / 2};
    if (::PtInRect(&shown, centre)) {
      EXPECT_EQ(::WindowFromPoint(centre), rightmost);
    }
  }
  CSkinScrollBar* Bar() const { return static_cast<CSkinScrollBar*>(CWnd::FromHandlePermanent(BarWindow())); }
  int Top() const { return theApp.m_pFileList ? theApp.m_pFileList->GetTopIndex() : -1; }

  void Answer(const std::vector<std::string>& paths) {
    orv::platform::SetFileDialogHook([paths](const OPENFILENAMEW&, bool) {
      orv::platform::FileDialogAnswer a;
      a.ok = true;
      for (const std::string& p : paths) a.paths.push_back(CString::FromUtf8(p.c_str()).Str());
      return a;
    });
  }
  // Serves messages until the progress window's line names the file.
  bool WaitForLine(const wchar_t* name) {
    return ServeUntil([name] {
      ProgressAddFile* p = theApp.m_pProgressDlg;
      return p && p->GetSafeHwnd() && TextOf(::GetDlgItem(p->m_hWnd, ProgressAddFile::IDC_LINE)).Find(name) >= 0;
    });
  }
  bool WaitForLoadEnd() {
    return ServeUntil([] { return theApp.m_bBusy == 0 && theApp.m_pLoadThread == nullptr; }, 600000);
  }
  std::vector<CString> Listed() const {
    std::vector<CString> names;
    for (INT_PTR i = 0; i < theApp.m_arrSourceFiles.GetSize(); ++i) {
      const CString& p = theApp.m_arrSourceFiles[i];
      names.push_back(p.Mid(p.ReverseFind(L'/') + 1));
    }
    return names;
  }
  std::vector<CString> RowNames() const {
    std::vector<CString> names;
    for (HWND row : Rows()) names.push_back(TextOf(::GetDlgItem(row, IDC_ROW_NAME)));
    return names;
  }
  // Five clips; the one named `slow` takes its time to load (large pictures
  // and one key frame for all), so the stop question reaches the loader
  // while that file is on.
  std::vector<std::string> FiveClips(double seconds, const std::string& slow = "", double slowSeconds = 30.0) {
    std::vector<std::string> clips;
    for (const char* n : {"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"}) {
      if (n != slow) {
        clips.push_back(Clip(n, seconds));
        continue;
      }
      testmedia::MediaSpec spec;
      spec.path = env.Path(n);
      spec.duration = slowSeconds;
      spec.width = 1280;
      spec.height = 720;
      spec.gop = 100000;
      std::string error;
      EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
      clips.push_back(spec.path);
    }
    return clips;
  }
  // Files long enough (30 strip frames each) that a slow window, busy with
  // the rows already loaded, still finds the load running when it asks.
};

TEST_F(FileListWindowTest, RowsScrollByWheelAndBarAndSelectAllReachesThemAll) {
  const std::vector<std::string> clips = FiveClips(1.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  d.Then([&] {
    List(dlg, {clips[0]});
    d.RunUntilIdle();
    // One row fits: no bar.
    EXPECT_FALSE(IsWindowVisible(BarWindow()));
    ExpectRowShowsWhole(Rows()[0]);
    // The list's bands went behind the other controls: the top bar's
    // buttons still show their pictures over the band.
    for (int id : {1111, 1114, 1115, 1116, 3, 2}) EXPECT_TRUE(ShowsPicture(d.FindById(Main(), id))) << id;
    List(dlg, {clips[1], clips[2], clips[3], clips[4]});
    d.RunUntilIdle();
    ASSERT_EQ(Rows().size(), 5u);
    ASSERT_TRUE(IsWindowVisible(BarWindow()));
    // The skin bar covers its whole place: no light pixel of a classic bar
    // shows beside its thin track.
    {
      CRect bar, frame, main;
      ::GetWindowRect(BarWindow(), &bar);
      ::GetWindowRect(::GetParent(BarWindow()), &frame);
      ::GetWindowRect(Main(), &main);
      bar.IntersectRect(bar, frame);
      bar.OffsetRect(-main.left, -main.top);
      const orv::gdi::SurfacePtr shown = orv::platform::CaptureWindow(Main());
      ASSERT_TRUE(shown);
      int light = 0;
      for (int y = bar.top; y < bar.bottom; ++y)
        for (int x = bar.left; x < bar.right; ++x) {
          const std::uint32_t c = shown->Row(y)[x];
          light += ((c >> 16) & 0xFF) > 0xA0 && ((c >> 8) & 0xFF) > 0xA0 && (c & 0xFF) > 0xA0;
        }
      EXPECT_EQ(light, 0);
    }
    std::vector<CString> shown = ShownNames();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), CString(L"a.mp4"));
    EXPECT_LT(shown.size(), 5u);
    for (HWND row : Rows())
      if (Shown(row)) ExpectRowShowsWhole(row);
    const std::string png = std::string(::testing::TempDir()) + "file_list_top.png";
    d.SaveScreen(png);
    std::printf("file list screenshot: %s\n", png.c_str());

    // The wheel over a row scrolls the list down to the last row.
    for (int notch = 0; notch < 10; ++notch) d.Wheel(d.CenterOf(Rows()[0]), -120);
    d.AdvanceClockBy(600, 100);
    EXPECT_EQ(ShownNames().back(), CString(L"e.mp4"));
    EXPECT_EQ(Bar()->State().nPos, Top());
    // A press on the track above the thumb: one page up.
    const int bottom = Top();
    CRect thumb = Bar()->GetPartRect(CSkinScrollBar::kThumb);
    ASSERT_FALSE(thumb.IsRectEmpty());
    d.Click(d.ScreenPoint(BarWindow(), POINT{thumb.CenterPoint().x, thumb.top - 4}));
    EXPECT_LT(Top(), bottom);
    EXPECT_EQ(Bar()->State().nPos, Top());
    // The thumb dragged to the top: the first row again.
    thumb = Bar()->GetPartRect(CSkinScrollBar::kThumb);
    d.Drag(d.ScreenPoint(BarWindow(), thumb.CenterPoint()), d.ScreenPoint(BarWindow(), POINT{thumb.CenterPoint().x, -200}));
    EXPECT_EQ(Top(), 0);
    EXPECT_EQ(ShownNames().front(), CString(L"a.mp4"));

    // Select All off and on reaches the rows out of view too.
    ClickMain(1020);
    for (HWND row : Rows()) EXPECT_EQ(::IsDlgButtonChecked(row, IDC_ROW_SELECT), BST_UNCHECKED);
    ClickMain(1020);
    for (HWND row : Rows()) EXPECT_EQ(::IsDlgButtonChecked(row, IDC_ROW_SELECT), BST_CHECKED);

    // Removing rows: the others keep their order, the bar goes once they fit,
    // and the last one leaves the empty look.
    d.Click(::GetDlgItem(Rows()[1], 1001));
    d.RunUntilIdle();
    EXPECT_EQ(RowNames(), (std::vector<CString>{L"a.mp4", L"c.mp4", L"d.mp4", L"e.mp4"}));
    EXPECT_EQ(Listed(), RowNames());
    while (Rows().size() > 1) {
      d.Click(::GetDlgItem(Rows()[0], 1001));
      d.RunUntilIdle();
    }
    d.AdvanceClockBy(600, 100);
    EXPECT_EQ(RowNames(), std::vector<CString>{L"e.mp4"});
    EXPECT_FALSE(IsWindowVisible(BarWindow()));
    EXPECT_EQ(ShownNames(), std::vector<CString>{L"e.mp4"});
    d.Click(::GetDlgItem(Rows()[0], 1001));
    d.RunUntilIdle();
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(theApp.m_arrSourceFiles.GetSize(), 0);
    EXPECT_TRUE(IsWindowVisible(d.FindById(Main(), 1200)));
    EXPECT_FALSE(IsWindowVisible(d.FindById(Main(), IDC_MAIN_CONVERT)));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
}

// The stop road of "Adding Files" twice in one program: a load that ends
// while its stop question is open (the question and the window go by
// themselves, the file is listed), then a load stopped with Esc → Yes while
// the question held it: the files it had not loaded are not listed.
TEST_F(FileListWindowTest, StoppingALoadTwiceEndsCleanlyEachTime) {
  const std::string first = Clip("first.mp4", 2.0);
  const std::vector<std::string> five = FiveClips(30.0, "b.mp4");
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool escaped = false, questionLeft = true, progressLeft = true, paused = false, loaded = false;
  std::vector<CString> afterFirst, rows, listed;
  d.Then([&] {
    Answer({first});
    ClickMain(1200);
    // The files are checked first; then the loader runs.
    ASSERT_TRUE(ServeUntil([] { return theApp.m_pLoadThread != nullptr; }));
    escaped = orv::test::EscapeAsTheJobEnds(d, Main(), WM_LOAD_FINISHED, L"Adding Files");
    questionLeft = d.FindTopLevel(L"Stop") != nullptr;
    progressLeft = d.FindTopLevel(L"Adding Files") != nullptr;
    afterFirst = RowNames();
  });
  // A step of its own: the question's step below comes before the close.
  d.Then([&] {
    Answer(five);
    ClickMain(IDC_MAIN_ADD_FILE);
    ASSERT_TRUE(WaitForLine(L"b.mp4"));
    d.Then([&] {
      HWND box = d.FindTopLevel(L"Stop");
      ASSERT_NE(box, nullptr);
      paused = theApp.m_bWorkPaused == 1;
      d.Click(d.FindById(box, IDCANCEL));  // Yes
    });
    ASSERT_TRUE(orv::test::EscapeOn(d, L"Adding Files"));
    loaded = WaitForLoadEnd();
    rows = RowNames();
    listed = Listed();
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(escaped);
  EXPECT_FALSE(questionLeft);
  EXPECT_FALSE(progressLeft);
  EXPECT_EQ(afterFirst, std::vector<CString>{L"first.mp4"});
  EXPECT_TRUE(paused);
  EXPECT_TRUE(loaded);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_LT(rows.size(), 6u);
  EXPECT_EQ(rows.front(), CString(L"first.mp4"));
  EXPECT_EQ(listed, rows);
  EXPECT_EQ(theApp.m_bAbortRequested.load(), 0);
}

// No to the stop question: the load goes on where it stood and all five load.
TEST_F(FileListWindowTest, StopQuestionAnsweredNoLoadsAllFive) {
  Answer(FiveClips(30.0, "b.mp4"));
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CString question;
  bool pausedWhileAsking = false;
  std::vector<CString> rows, listed;
  d.Then([&] {
    ClickMain(1200);
    ASSERT_TRUE(WaitForLine(L"b.mp4"));
    d.Click(d.FindById(theApp.m_pProgressDlg->m_hWnd, 1276));
  });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Stop");
    ASSERT_NE(box, nullptr);
    question = TextOf(d.FindById(box, 1264));
    pausedWhileAsking = theApp.m_bWorkPaused == 1;
    d.Click(d.FindById(box, IDOK));  // No
  });
  d.Then([&] {
    EXPECT_TRUE(WaitForLoadEnd());
    rows = RowNames();
    listed = Listed();
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(question, CString(L"Do you want to stop the process?"));
  EXPECT_TRUE(pausedWhileAsking);
  const std::vector<CString> all = {L"a.mp4", L"b.mp4", L"c.mp4", L"d.mp4", L"e.mp4"};
  EXPECT_EQ(rows, all);
  EXPECT_EQ(listed, all);
  EXPECT_FALSE(d.Stuck());
}

// Yes during the third file: the rows listed when the question came up stay
// listed and work (tick, convert one, remove), the rest are dropped from
// every list together. A loaded machine may have listed the third already.
// The slow file is long so that a starved window still finds the load on.
TEST_F(FileListWindowTest, StopQuestionAnsweredYesKeepsTheLoadedRowsWorking) {
  Answer(FiveClips(30.0, "c.mp4", 40.0));
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<CString> asked, rows, listed, afterRemove;
  int thumbnails = 0;
  bool progressHidden = false;
  std::vector<std::string> results;
  d.Then([&] {
    ClickMain(1200);
    ASSERT_TRUE(WaitForLine(L"c.mp4"));
    d.Click(d.FindById(theApp.m_pProgressDlg->m_hWnd, 1263));
  });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Stop");
    ASSERT_NE(box, nullptr);
    asked = RowNames();
    d.Click(d.FindById(box, IDCANCEL));  // Yes
  });
  d.Then([&] {
    EXPECT_TRUE(WaitForLoadEnd());
    rows = RowNames();
    listed = Listed();
    thumbnails = static_cast<int>(theApp.m_arrThumbnails.GetSize());
    progressHidden = !IsWindowVisible(theApp.m_pProgressDlg->m_hWnd);
    ASSERT_GE(Rows().size(), 2u);
    // Only the second row ticked, then converted.
    for (std::size_t r = 0; r < Rows().size(); ++r)
      if (r != 1) d.Click(::GetDlgItem(Rows()[r], IDC_ROW_SELECT));
    EXPECT_EQ(IsDlgButtonChecked(Main(), 1020), BST_UNCHECKED);
    ClickMain(IDC_MAIN_CONVERT);
  });
  d.Then([&] { d.Click(d.Find(1261)); });
  d.Then([&] { d.Click(d.Find(IDOK)); });
  bool read = false;
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return read || ResultsUp(); }, 600000)); });
  d.Then([&] {  // runs in the result list's modal loop
    HWND box = d.FindTopLevel(L"List Of Converted File(s)");
    ASSERT_NE(box, nullptr);
    CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(d.FindById(box, 1064)));
    for (int i = 0; i < list->GetItemCount(); ++i)
      results.push_back(list->GetItemText(i, 1).ToUtf8() + " " + list->GetItemText(i, 2).ToUtf8());
    d.Click(d.FindById(box, IDOK));
    read = true;
  });
  d.Then([&] {
    d.Click(::GetDlgItem(Rows()[0], 1001));
    d.RunUntilIdle();
    afterRemove = RowNames();
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  // The question came while the load ran: the first two were listed (the
  // third was named), not all five.
  const std::vector<CString> all = {L"a.mp4", L"b.mp4", L"c.mp4", L"d.mp4", L"e.mp4"};
  ASSERT_GE(asked.size(), 2u);
  ASSERT_LT(asked.size(), all.size());
  EXPECT_EQ(asked, std::vector<CString>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(asked.size())));
  // Yes took effect at once: no row came after it.
  EXPECT_EQ(rows, asked);
  EXPECT_EQ(listed, rows);
  EXPECT_EQ(thumbnails, static_cast<int>(rows.size()));
  EXPECT_TRUE(progressHidden);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_NE(results[0].find("b.mp4 Completed"), std::string::npos) << results[0];
  EXPECT_TRUE(testmedia::probe_media(out + "/b_1.mp4").opened);
  EXPECT_EQ(afterRemove, std::vector<CString>(rows.begin() + 1, rows.end()));
  EXPECT_FALSE(d.Stuck());
}

// The progress window is up before any chosen file is read: the click on
// Add returns at once and the files are checked while the window serves its
// messages; an invalid file among them is still reported by name.
TEST_F(FileListWindowTest, ProgressWindowComesFirstAndTheChecksRunBehindIt) {
  std::vector<std::string> paths = FiveClips(2.0);
  // The junk is a pipe under a film's name: its check waits until the test
  // writes into it, so what the click leaves is seen however fast the checks are.
  const std::string junk = env.Path("not a film.mp4");
  ASSERT_EQ(::mkfifo(junk.c_str(), 0600), 0);
  paths.insert(paths.begin() + 2, junk);
  Answer(paths);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool upFirst = false, nothingListedYet = false;
  CString invalid;
  std::vector<CString> rows;
  std::thread feeder;
  d.Then([&] {
    ClickMain(1200);
    ProgressAddFile* p = theApp.m_pProgressDlg;
    upFirst = p && p->GetSafeHwnd() && IsWindowVisible(p->m_hWnd) &&
              TextOf(::GetDlgItem(p->m_hWnd, ProgressAddFile::IDC_TITLE)) == L"Adding Files";
    nothingListedYet = theApp.m_arrSourceFiles.GetSize() == 0;
    feeder = std::thread([junk] {
      // Opens once the check has the pipe open for reading.
      const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
      int fd = -1;
      while ((fd = ::open(junk.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (fd < 0) return;
      (void)!::write(fd, "no media", 8);
      ::close(fd);
    });
    EXPECT_TRUE(WaitForLoadEnd());
    rows = RowNames();
  });
  d.Then([&] {  // runs in the invalid-file message's modal loop
    HWND box = d.FindTopLevel(L"Invalid File");
    ASSERT_NE(box, nullptr);
    invalid = TextOf(d.FindById(box, 1264));
    d.Click(d.FindById(box, IDOK));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  if (feeder.joinable()) feeder.join();
  EXPECT_TRUE(upFirst);
  EXPECT_TRUE(nothingListedYet);
  EXPECT_EQ(invalid, CString(L"not a film.mp4 is an invalid file.\nThe file will not be added to the list."));
  EXPECT_EQ(rows, (std::vector<CString>{L"a.mp4", L"b.mp4", L"c.mp4", L"d.mp4", L"e.mp4"}));
  EXPECT_FALSE(d.Stuck());
}

// Yes to the stop question while the chosen files are still being checked:
// none of them is added and the list is empty again.
TEST_F(FileListWindowTest, StopWhileTheFilesAreCheckedAddsNone) {
  Answer(FiveClips(2.0));
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<CString> listed;
  bool addShown = false;
  d.Then([&] {
    ClickMain(1200);
    d.Click(d.FindById(theApp.m_pProgressDlg->m_hWnd, 1276));
  });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Stop");
    ASSERT_NE(box, nullptr);
    d.Click(d.FindById(box, IDCANCEL));  // Yes
  });
  d.Then([&] {
    EXPECT_TRUE(WaitForLoadEnd());
    d.RunUntilIdle();
    listed = Listed();
    addShown = IsWindowVisible(d.FindById(Main(), 1200)) != FALSE;
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_TRUE(listed.empty());
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(addShown);
  EXPECT_FALSE(d.Stuck());
}

// The window's set-up lists the media libraries' formats and codecs.
TEST_F(FileListWindowTest, SetUpListsTheFormatsAndCodecs) {
  for (auto* list : {&theApp.m_arrInputFormats, &theApp.m_arrOutputFormats, &theApp.m_arrVideoCodecs,
                     &theApp.m_arrAudioCodecs})
    list->RemoveAll();
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  const auto has = [](const CArray<CString, const CString&>& list, const wchar_t* name) {
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
      if (list[i] == name) return true;
    return false;
  };
  EXPECT_TRUE(has(theApp.m_arrInputFormats, L"matroska,webm"));
  EXPECT_TRUE(has(theApp.m_arrOutputFormats, L"mp4"));
  EXPECT_TRUE(has(theApp.m_arrVideoCodecs, L"mpeg4"));
  EXPECT_FALSE(has(theApp.m_arrVideoCodecs, L"aac"));
  EXPECT_TRUE(has(theApp.m_arrAudioCodecs, L"aac"));
}

// A three-hour recording: its 300 strip pictures reach the end of the file,
// so the last one is the file's picture one step before its end (and not the
// one at 7,773 s where a 26-second step would stop).
TEST_F(FileListWindowTest, StripOfAThreeHourFileReachesItsEnd) {
  testmedia::MediaSpec spec;
  spec.path = env.Path("three hours.mkv");
  spec.duration = 3 * 3600;
  spec.width = 320;
  spec.height = 180;
  spec.frame_rate = {1, 10};  // few bits: one picture every ten seconds
  spec.gop = 6;
  spec.audio = false;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  Answer({spec.path});
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  int duration = 0, written = 0;
  cv::Mat lastPicture;
  d.Then([&] {
    ClickMain(1200);
    EXPECT_TRUE(WaitForLoadEnd());
    duration = theApp.m_nDuration;
    // The strip folder goes with the window: read it while it is open.
    const std::filesystem::path folder =
        MediaLoader::StripFolderOf(CString::FromUtf8(spec.path.c_str())).ToUtf8();
    if (std::filesystem::exists(folder))
      for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++written;
    lastPicture = cv::imread((folder / "299.jpeg").string());
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  ASSERT_EQ(duration, 10800);
  const MediaLoader::StripPlan plan = MediaLoader::PlanStrip(duration);
  ASSERT_EQ(plan.frames, MediaLoader::kMaxStripFrames);
  EXPECT_EQ(written, MediaLoader::kMaxStripFrames);
  const int last = MediaLoader::StripFrameSecond(plan, plan.frames - 1);
  EXPECT_EQ(last, 10763);
  // The moving square tells the pictures apart.
  const auto squareOf = [](const cv::Mat& bgr) -> std::optional<testmedia::Box> {
    if (bgr.empty()) return std::nullopt;
    testmedia::RgbImage image;
    image.width = bgr.cols;
    image.height = bgr.rows;
    cv::Mat rgb;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    image.pixels.assign(rgb.data, rgb.data + rgb.total() * 3);
    return testmedia::find_square(image);
  };
  const auto squareAt = [&](int second) -> std::optional<testmedia::Box> {
    testmedia::DecodedFrame frame;
    std::string why;
    if (!testmedia::decode_video_frame(spec.path, second, &frame, &why)) return std::nullopt;
    cv::Mat rgb(frame.image.height, frame.image.width, CV_8UC3, frame.image.pixels.data());
    cv::Mat bgr, small;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    cv::resize(bgr, small, cv::Size(64, 36), 0, 0, cv::INTER_AREA);
    return squareOf(small);
  };
  const std::optional<testmedia::Box> shown = squareOf(lastPicture);
  const std::optional<testmedia::Box> there = squareAt(last), early = squareAt(7773);
  ASSERT_TRUE(shown && there && early);
  std::printf("square x: shown %d, at the end %d, at 7773 s %d\n", shown->x, there->x, early->x);
  EXPECT_LE(std::abs(shown->x - there->x), 1) << shown->x << " " << there->x;
  EXPECT_GT(std::abs(shown->x - early->x), 4) << shown->x << " " << early->x;
  EXPECT_FALSE(d.Stuck());
}

}  // namespace
