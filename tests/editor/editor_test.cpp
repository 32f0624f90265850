// The editor window driven as a user: the tab labels, the Trim tab's
// segments (six at most), Delete through the job runner on a generated
// file, the tab-switch and close questions, and the keys it ignores.
#include "editor/Editor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/job_runner.h"
#include "app/preview_view.h"
#include "editor/Trim.h"
#include "editor/boxes.h"
#include "platform/testing/test_driver.h"
#include "tests/app/jobs_test_support.h"
#include "ui/ProgressAddFile.h"
#include "ui/dialog_helpers.h"

namespace {

using jobs_test::N;
using jobs_test::W;
using orv::platform::test::Driver;

std::wstring TextOf(HWND hwnd) {
  wchar_t buf[256] = {};
  GetWindowText(hwnd, buf, 256);
  return buf;
}

std::wstring Trimmed(const std::wstring& s) {
  const auto first = s.find_first_not_of(L' ');
  return first == std::wstring::npos ? L"" : s.substr(first);
}

class EditorTest : public jobs_test::JobsTest {
 protected:
  void SetUp() override {
    JobsTest::SetUp();
    CBrannochApp& app = theApp;
    app.m_bBusy.store(0);
    app.m_strOutputSuffix = L"_1.mp4";
    app.m_arrEditedFiles.RemoveAll();
    orv::platform::ClearMessageBoxLog();
    orv::platform::SetMessageBoxAnswer(0);
  }
  void TearDown() override { orv::platform::SetMessageBoxAnswer(0); }

  int VisibleSegments(const Driver& d) const {
    int n = 0;
    for (int id = 1157; id <= 1162; ++id) n += IsWindowVisible(d.Find(id)) ? 1 : 0;
    return n;
  }
};

TEST_F(EditorTest, TrimSegmentsDeleteAndClose) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("twelve.mp4", 12.0);
  Driver d;
  std::vector<std::wstring> labels;
  COLORREF current = 0, other = 0;
  std::wstring lastTick, firstSegment;
  int afterSeven = -1;
  bool tickSixShown = false;
  bool finished = false;

  d.Then([&] {
    for (int id : Editor::kTabLabels) labels.push_back(Trimmed(TextOf(d.Find(id))));
    current = d.ClientPixel(d.Find(1031), 2, 2);
    other = d.ClientPixel(d.Find(1032), 2, 2);
    lastTick = TextOf(d.Find(1155));
    d.Key(VK_ESCAPE);  // ignored: the editor stays
    d.Key(VK_RETURN);
  });
  d.Then([&] {
    ASSERT_NE(d.Find(1226), nullptr);
    d.Click(d.Find(1226));  // nothing marked: the whole file
    firstSegment = TextOf(d.Find(1157));
    app.m_nTrimStart = 4;  // what the strip's tracker marks
    app.m_nTrimEnd = 8;
    for (int i = 0; i < 6; ++i) {
      d.AdvanceClock(1000);  // separate clicks, not double clicks
      d.Click(d.Find(1226));
    }
    d.RunUntilIdle();
    if (const char* shots = getenv("ORV_SHOTS")) d.SaveScreen(std::string(shots) + "/editor.png");
    afterSeven = VisibleSegments(d);
    tickSixShown = IsWindowVisible(d.Find(1155)) && !IsWindowVisible(d.Find(1154));
  });
  d.Then([&] {
    d.Click(d.Find(1227));  // Delete: cuts 4..8 out of the file
    ASSERT_TRUE(jobs_test::ServeUntil([&] { return app.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
    finished = true;
  });
  d.Then([&] { d.Click(d.Find(1033)); });  // Close: a Delete is an edit, Yes keeps it

  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(labels, (std::vector<std::wstring>{L"Trim", L"Crop", L"Effects", L"Watermark", L"Subtitle", L"Audio",
                                                L"Overlay"}));
  EXPECT_EQ(current, RGB(0x00, 0x7E, 0xE5));
  EXPECT_EQ(other, RGB(0x52, 0x52, 0x5C));
  EXPECT_EQ(lastTick, L"00:00:12");
  EXPECT_EQ(firstSegment, L"Segment 00:00:00 to 00:00:12");
  EXPECT_EQ(afterSeven, 6);
  EXPECT_TRUE(tickSixShown);
  ASSERT_TRUE(finished);

  const auto boxes = orv::platform::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Do you want to save changes and close the Editor?");
  ASSERT_EQ(app.m_arrEditedFiles.GetSize(), 1);
  const std::string edited = N(app.m_arrEditedFiles[0].m_strEditedPath);
  EXPECT_NE(edited, source);
  EXPECT_EQ(N(app.m_arrEditedFiles[0].m_strSourcePath), source);
  EXPECT_NEAR(jobs_test::StreamSeconds(edited, AVMEDIA_TYPE_VIDEO), 8.0, 0.2);
  EXPECT_EQ(app.m_nCurrentView.load(), 10);
}

// After a Delete the film strip is grabbed anew from the shorter file, with
// the progress window up and busy kept set: a tab click meanwhile does nothing.
TEST_F(EditorTest, DeleteRegrabsTheStripAndIgnoresClicksMeanwhile) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("twenty.mp4", 20.0);
  InstallJobProgressWindow();
  Driver d;
  std::wstring progressTitle, lastTick;
  bool sawGrabs = false;
  bool trimStayed = false;
  int cropFlag = -1;
  d.Then([&] {
    app.m_nTrimStart = 4;
    app.m_nTrimEnd = 6;
    d.Click(d.Find(1226));
    const HWND editor = app.m_pEditorDlg->GetSafeHwnd();
    d.Click(d.FindById(editor, 1227));  // Delete: 2 s out, 18 s left
    progressTitle = TextOf(d.Find(1265));
    if (const char* shots = getenv("ORV_SHOTS")) d.SaveScreen(std::string(shots) + "/trim_progress.png");
    ASSERT_TRUE(jobs_test::ServeUntil([&] {
      const TranscodeJob* job = orv::jobs::RunningJob();
      return app.m_bBusy.load() == 0 || (job && job->mode.load() == TRANSCODE_MODE_SILENT);
    }));
    sawGrabs = app.m_bBusy.load() == 1;
    d.Click(d.FindById(editor, 1032));  // Crop, while the frames are grabbed
    d.Click(d.FindById(editor, 1033));  // Close too
    trimStayed = app.m_pTrimDlg != nullptr && app.m_pTrimDlg->GetSafeHwnd() != nullptr;
    cropFlag = app.m_bCropTabActive.load();
    ASSERT_TRUE(jobs_test::ServeUntil([&] { return app.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
    lastTick = TextOf(d.FindById(editor, 1155));
  });
  d.Then([&] {
    orv::platform::SetMessageBoxAnswer(IDNO);
    d.Click(d.Find(1033));
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(progressTitle, L"Deleting Trim");
  EXPECT_TRUE(sawGrabs);
  EXPECT_TRUE(trimStayed);
  EXPECT_EQ(cropFlag, 0);
  EXPECT_EQ(lastTick, L"00:00:18");
  // Frames at 1, 2, 5, 8, 11 and 14 s of the new file.
  EXPECT_EQ(app.m_vecStripFrameFiles.size(), 6u);
  EXPECT_EQ(app.m_bFrameExtractAborted.load(), 0);
  EXPECT_TRUE(std::filesystem::exists(N(TrimStripImagePath())));
  EXPECT_EQ(d.FindTopLevel(L"Deleting Trim"), nullptr);  // the progress window went with the job
  orv::jobs::SetProgressWindowMaker({});
}

TEST_F(EditorTest, SwitchQuestionAndCloseWithoutEdits) {
  CBrannochApp& app = theApp;
  const std::string source = Clip("twelve.mp4", 12.0);
  Driver d;
  int segmentsAfterNo = -1;
  int cropFlag = -1;
  d.Then([&] {
    d.Click(d.Find(1226));
    orv::platform::SetMessageBoxAnswer(IDNO);
    d.Click(d.Find(1032));  // unsaved segments: No drops them and the tab changes
    segmentsAfterNo = static_cast<int>(app.m_arrTrimSegments.GetSize());
    cropFlag = app.m_bCropTabActive.load();
    d.Click(d.Find(1033));  // "close?" answered No: stays open
  });
  d.Then([&] {
    orv::platform::SetMessageBoxAnswer(IDYES);
    d.Click(d.Find(1033));
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(segmentsAfterNo, 0);
  EXPECT_EQ(cropFlag, 1);
  const auto boxes = orv::platform::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].text, L"Do you want to save the changes?");
  EXPECT_EQ(boxes[1].text, L"Do you want to close the Editor?");
  EXPECT_EQ(boxes[2].text, L"Do you want to close the Editor?");
  EXPECT_EQ(app.m_arrEditedFiles.GetSize(), 0);
  // Busy: no editor opens.
  app.m_bBusy.store(1);
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), -1);
  app.m_bBusy.store(0);
}

// The program's own boxes ask the editor's questions, each under its title
// in the title band: "Saving" for unsaved segments, "Close Editor" for Close.
TEST_F(EditorTest, QuestionsCarryTheirTitles) {
  const std::string source = Clip("twelve.mp4", 12.0);
  InstallEditorBoxes();
  Driver d;
  std::vector<std::wstring> titles, questions;
  auto answer = [&](const wchar_t* title, int button) {
    HWND box = d.FindTopLevel(title);
    ASSERT_NE(box, nullptr) << "no box titled " << CString(title).ToUtf8();
    titles.push_back(TextOf(d.FindById(box, 1265)));
    questions.push_back(TextOf(d.FindById(box, 1264)));
    d.Click(d.FindById(box, button));
  };
  d.Then([&] {
    d.Click(d.Find(1226));
    d.Then([&] { answer(L"Saving", IDOK); });  // No: the segments go
    d.Click(d.Find(1032));
    d.Then([&] { answer(L"Close Editor", IDCANCEL); });  // Yes
    d.Click(d.Find(1033));
  });
  EXPECT_EQ(Editor::OpenForFile(W(source), nullptr), IDCANCEL);
  orv::editor::SetEditorBoxes({});
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(titles, (std::vector<std::wstring>{L"Saving", L"Close Editor"}));
  EXPECT_EQ(questions,
            (std::vector<std::wstring>{L"Do you want to save the changes?", L"Do you want to close the Editor?"}));
  EXPECT_TRUE(orv::platform::MessageBoxLog().empty());
}

}  // namespace

// Switching tabs repaints the window under the labels: they stay drawn,
// the new one in the current colours.
TEST_F(EditorTest, SwitchingTabsKeepsEveryLabelDrawn) {
  const std::string source = Clip("six.mp4", 6.0);
  Driver d;
  COLORREF current = 0;
  std::vector<int> unlabelled;
  d.Then([&] {
    d.Click(d.Find(1032));
    d.RunUntilIdle();
    if (const char* shots = getenv("ORV_SHOTS")) d.SaveScreen(std::string(shots) + "/editor_crop.png");
    current = d.ClientPixel(d.Find(1032), 2, 2);
    for (int id : Editor::kTabLabels) {
      CRect r;
      ::GetClientRect(d.Find(id), &r);
      const COLORREF back = d.ClientPixel(d.Find(id), 2, 2);
      bool ink = false;
      for (int y = r.top; y < r.bottom && !ink; ++y)
        for (int x = r.left; x < r.right && !ink; ++x) ink = d.ClientPixel(d.Find(id), x, y) != back;
      if (!ink) unlabelled.push_back(id);
    }
  });
  d.Then([&] { d.Click(d.Find(1033)); });
  d.Then([&] { d.Click(d.Find(IDCANCEL)); });
  Editor::OpenForFile(W(source), nullptr);
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(current, RGB(0x00, 0x7E, 0xE5));
  EXPECT_TRUE(unlabelled.empty()) << unlabelled.size() << " labels blank, the first " << unlabelled.front();
}
