// Edits belong to their file: two files edited one after another through
// the editor as the row's Edit opens it, each converted and its output
// measured (size, turn, colour spread); a file opened again shows its own
// stored edits; Close -> Yes keeps the applied edits as a tab's OK does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/preview_edits.h"
#include "editor/CropEdit.h"
#include "editor/Editor.h"
#include "editor/Effectedit.h"
#include "editor/job_tab.h"
#include "platform/testing/test_driver.h"
#include "tests/app/jobs_test_support.h"
#include "tests/support/output_choice.h"
#include "tools/testmedia/testmedia.h"

namespace {

using jobs_test::N;
using jobs_test::W;
using orv::platform::test::Driver;

std::wstring TextOf(HWND hwnd) {
  wchar_t buf[256] = {};
  GetWindowText(hwnd, buf, 256);
  return buf;
}

struct Measured {
  int width = 0;
  int height = 0;
  double spread = -1;  // mean of the largest channel difference: 0 for grey
  double seconds = 0;  // of the video stream
};

class EditorFilesTest : public jobs_test::JobsTest {
 protected:
  void SetUp() override {
    JobsTest::SetUp();
    // As the program's start does: the Effects tab's list is a common control.
    InitCommonControls();
    CBrannochApp& app = theApp;
    app.m_bBusy.store(0);
    app.m_bCloseAfterApply = 0;
    app.m_strOriginalInfo.Empty();
    app.m_arrEditedFiles.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    app.m_arrWatermarkFiles.RemoveAll();
    app.m_vecWatermarkPrepassJobs.clear();
    app.m_vecSavedTrimSegments.clear();
    orv::platform::ClearMessageBoxLog();
    orv::platform::SetMessageBoxAnswer(0);
  }
  void TearDown() override { orv::platform::SetMessageBoxAnswer(0); }

  // The text of the last message box, and none left for the next look.
  static std::wstring LastBox() {
    const auto boxes = orv::platform::MessageBoxLog();
    const std::wstring text = boxes.empty() ? L"" : boxes.back().text;
    orv::platform::ClearMessageBoxLog();
    return text;
  }

  HWND Editor() const { return theApp.m_pEditorDlg ? theApp.m_pEditorDlg->GetSafeHwnd() : nullptr; }
  static HWND In(CWnd* tab, int id) { return tab ? ::GetDlgItem(tab->GetSafeHwnd(), id) : nullptr; }
  void PickEffect(Driver& d, int item) {
    ASSERT_NE(theApp.m_pEffectsDlg, nullptr);
    auto* list = &theApp.m_pEffectsDlg->EffectList();
    CRect r;
    ASSERT_TRUE(list->GetItemRect(item, &r, LVIR_LABEL));
    d.AdvanceClock(1000);
    d.Click(d.ScreenPoint(list->m_hWnd, r.CenterPoint()));
  }

  // What Convert makes of the row of `source`: its edited file through the
  // front end's conversion, run and decoded at 1 s.
  Measured Convert(const std::string& source) {
    CBrannochApp& app = theApp;
    test_support::apply_output_choice({});
    app.m_strOutputFolder = W(OutputFolder());
    CString edited = W(source);
    for (INT_PTR i = 0; i < app.m_arrEditedFiles.GetSize(); ++i)
      if (app.m_arrEditedFiles[i].m_strSourcePath == edited) edited = app.m_arrEditedFiles[i].m_strEditedPath;
    app.m_strPreviewFile = edited;
    app.m_bTrimSaveJob = 0;  // as the main window's Convert starts
    const EngineArgList list = orv::editor::BuildEditJob(app);
    Measured m;
    EXPECT_FALSE(list.empty());
    if (list.empty()) return m;
    EXPECT_EQ(Run(list), 0);
    testmedia::DecodedFrame f;
    std::string error;
    EXPECT_TRUE(testmedia::decode_video_frame(N(list.back()), 1.0, &f, &error)) << error;
    m.width = f.image.width;
    m.height = f.image.height;
    m.seconds = jobs_test::StreamSeconds(N(list.back()), AVMEDIA_TYPE_VIDEO);
    double sum = 0;
    int n = 0;
    for (int y = 2; y < f.image.height - 2; y += 8)
      for (int x = 2; x < f.image.width - 2; x += 8) {
        const auto p = f.image.at(x, y);
        sum += std::max({std::abs(p.r - p.g), std::abs(p.g - p.b), std::abs(p.r - p.b)});
        ++n;
      }
    m.spread = n ? sum / n : -1;
    return m;
  }
};

// File A: a quarter turn applied on the Crop tab, Gray on the Effects tab,
// OK. File B opened next starts from nothing, and its OK stores nothing of
// A's. A opened again shows its own edits, and Close -> Yes keeps them.
TEST_F(EditorFilesTest, TwoFilesEditedOneAfterAnotherKeepTheirOwnEdits) {
  CBrannochApp& app = theApp;
  const std::string a = Clip("a file.mp4", 3.0);
  const std::string b = Clip("b file.mp4", 3.0);
  // The colour spread of the untouched clip, to tell colour from grey.
  const Measured plain = Convert(a);
  ASSERT_GT(plain.spread, 20.0);

  {
    Driver d;
    d.Then([&] { d.Click(d.FindById(Editor(), 1032)); });
    d.Then([&] {
      d.Click(In(app.m_pCropDlg, 1036));  // a quarter turn clockwise
      d.Click(In(app.m_pCropDlg, 1109));  // Apply
      d.Click(d.FindById(Editor(), 1034));
    });
    d.Then([&] {
      PickEffect(d, 1);  // Gray
      d.Click(In(app.m_pEffectsDlg, 1129));
      d.Click(In(app.m_pEffectsDlg, 1130));  // OK: stored, the editor closes
    });
    EXPECT_EQ(Editor::OpenForFile(W(a), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  }
  const Measured editedA = Convert(a);
  EXPECT_EQ(editedA.width, plain.height);
  EXPECT_EQ(editedA.height, plain.width);
  EXPECT_LT(editedA.spread, 3.0);

  // B: nothing applied on any tab, the preview draws nothing of A's.
  std::wstring cropFace, cropSize, effectsFace;
  bool previewPlain = false;
  {
    Driver d;
    d.Then([&] { d.Click(d.FindById(Editor(), 1032)); });
    d.Then([&] {
      cropFace = TextOf(In(app.m_pCropDlg, 1109));
      cropSize = TextOf(In(app.m_pCropDlg, 1070));
      d.Click(d.FindById(Editor(), 1034));
    });
    d.Then([&] {
      effectsFace = TextOf(In(app.m_pEffectsDlg, 1129));
      const orv::player::AppliedEdits shown = orv::app::preview_edit_snapshot(app).applied;
      previewPlain = !shown.crop_applied && !shown.effects_applied && !shown.watermark_applied &&
                     !shown.turns.rotate_cw && !shown.colour.effects.gray;
      d.Click(In(app.m_pEffectsDlg, 1130));  // OK with nothing applied
    });
    EXPECT_EQ(Editor::OpenForFile(W(b), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  }
  EXPECT_EQ(cropFace, L"Apply");
  EXPECT_EQ(cropSize, L"320x240");
  EXPECT_EQ(effectsFace, L"Apply");
  EXPECT_TRUE(previewPlain);
  const Measured editedB = Convert(b);
  EXPECT_EQ(editedB.width, plain.width);
  EXPECT_EQ(editedB.height, plain.height);
  EXPECT_GT(editedB.spread, plain.spread * 0.8);

  // A again: its own edits, on every tab and in the preview.
  std::wstring againCrop, againEffects;
  bool previewA = false;
  {
    Driver d;
    d.Then([&] { d.Click(d.FindById(Editor(), 1032)); });
    d.Then([&] {
      againCrop = TextOf(In(app.m_pCropDlg, 1109));
      d.Click(d.FindById(Editor(), 1034));
    });
    d.Then([&] {
      againEffects = TextOf(In(app.m_pEffectsDlg, 1129));
      const orv::player::AppliedEdits shown = orv::app::preview_edit_snapshot(app).applied;
      previewA = shown.crop_applied && shown.turns.rotate_cw && shown.effects_applied && shown.colour.effects.gray;
      orv::platform::SetMessageBoxAnswer(IDYES);
      d.Click(d.FindById(Editor(), 1033));
    });
    EXPECT_EQ(Editor::OpenForFile(W(a), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  }
  EXPECT_EQ(againCrop, L"Reset");
  EXPECT_EQ(againEffects, L"Reset");
  EXPECT_TRUE(previewA);
  const auto boxes = orv::platform::MessageBoxLog();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, L"Do you want to close the Editor?");
  const Measured againA = Convert(a);
  EXPECT_EQ(againA.width, plain.height);
  EXPECT_EQ(againA.height, plain.width);
  EXPECT_LT(againA.spread, 3.0);
}

// A turn applied, then the editor's Close answered Yes: the conversion
// turns the picture as it would after the tab's OK.
TEST_F(EditorFilesTest, CloseYesKeepsTheAppliedEditsForTheConversion) {
  CBrannochApp& app = theApp;
  const std::string clip = Clip("turned.mp4", 3.0);
  Driver d;
  d.Then([&] { d.Click(d.FindById(Editor(), 1032)); });
  d.Then([&] {
    d.Click(In(app.m_pCropDlg, 1037));  // a quarter turn anticlockwise
    d.Click(In(app.m_pCropDlg, 1109));
    orv::platform::SetMessageBoxAnswer(IDYES);
    d.Click(d.FindById(Editor(), 1033));
  });
  EXPECT_EQ(Editor::OpenForFile(W(clip), nullptr), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  const auto boxes = orv::platform::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Do you want to save changes and close the Editor?");
  ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
  EXPECT_EQ(N(app.m_arrFileEffects[0].m_strSourcePath), clip);
  EXPECT_EQ(app.m_arrFileEffects[0].m_nRotateCcwAngle, 90);
  const Measured m = Convert(clip);
  EXPECT_EQ(m.width, 240);
  EXPECT_EQ(m.height, 320);
}

// A turn stored by OK; opened again, the turn Reset and Gray applied, then
// Close answered No: the file's records are as they were stored, and the
// conversion still turns the picture and keeps its colours.
TEST_F(EditorFilesTest, CloseNoKeepsTheRecordsStoredBefore) {
  CBrannochApp& app = theApp;
  const std::string clip = Clip("kept é.mp4", 3.0);
  {
    Driver d;
    d.Then([&] { d.Click(d.FindById(Editor(), 1032)); });
    d.Then([&] {
      d.Click(In(app.m_pCropDlg, 1036));
      d.Click(In(app.m_pCropDlg, 1109));
      d.Click(In(app.m_pCropDlg, 1111));  // OK
    });
    EXPECT_EQ(Editor::OpenForFile(W(clip), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  }
  ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
  const AllEffectApplied stored = app.m_arrFileEffects[0];
  std::vector<std::wstring> orderBefore;
  for (INT_PTR i = 0; i < app.m_arrEffectOrder.GetSize(); ++i)
    orderBefore.push_back(std::wstring(app.m_arrEffectOrder[i].m_strEffect));
  ASSERT_FALSE(orderBefore.empty());

  std::wstring cropFace;
  {
    Driver d;
    d.Then([&] { d.Click(d.FindById(Editor(), 1032)); });
    d.Then([&] {
      d.Click(In(app.m_pCropDlg, 1109));  // Reset
      cropFace = TextOf(In(app.m_pCropDlg, 1109));
      d.Click(d.FindById(Editor(), 1034));
    });
    d.Then([&] {
      PickEffect(d, 1);  // Gray
      d.Click(In(app.m_pEffectsDlg, 1129));
      orv::platform::SetMessageBoxAnswer(IDNO);
      d.Click(d.FindById(Editor(), 1033));
    });
    EXPECT_EQ(Editor::OpenForFile(W(clip), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  }
  EXPECT_EQ(cropFace, L"Apply");
  const auto boxes = orv::platform::MessageBoxLog();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, L"Do you want to save changes and close the Editor?");
  std::vector<std::wstring> orderAfter;
  for (INT_PTR i = 0; i < app.m_arrEffectOrder.GetSize(); ++i)
    orderAfter.push_back(std::wstring(app.m_arrEffectOrder[i].m_strEffect));
  EXPECT_EQ(orderAfter, orderBefore);
  ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
  EXPECT_EQ(app.m_arrFileEffects[0].m_nRotateCwAngle, stored.m_nRotateCwAngle);
  EXPECT_EQ(app.m_arrFileEffects[0].m_bColourAdjust, stored.m_bColourAdjust);
  const Measured m = Convert(clip);
  EXPECT_EQ(m.width, 240);
  EXPECT_EQ(m.height, 320);
  EXPECT_GT(m.spread, 20.0);
}

// A stretch cut out on the Trim tab and a quarter turn, kept by Close ->
// Yes. Opened again, the editor plays the shorter file; looking through
// every tab and closing asks only whether to close and changes nothing. A
// Reset of the turn is a change: Close asks to save, and Yes stores it.
TEST_F(EditorFilesTest, AReopenedFileAsksToSaveOnlyWhenItsEditsChange) {
  CBrannochApp& app = theApp;
  const std::string clip = Clip("cut and turned é.mp4", 4.0);
  orv::platform::SetMessageBoxAnswer(IDYES);
  {
    Driver d;
    d.Then([&] {
      app.m_nTrimStart = 1;
      app.m_nTrimEnd = 2;
      d.Click(d.Find(1226));                       // Trim
      d.Click(d.FindById(Editor(), 1227));          // Delete: 1 s out
      ASSERT_TRUE(jobs_test::ServeUntil([&] { return app.m_bBusy.load() == 0; }));
      d.RunUntilIdle();
      d.Click(d.FindById(Editor(), 1032));
    });
    d.Then([&] {
      d.Click(In(app.m_pCropDlg, 1036));  // a quarter turn clockwise
      d.Click(In(app.m_pCropDlg, 1109));  // Apply
      d.Click(d.FindById(Editor(), 1033));
    });
    EXPECT_EQ(Editor::OpenForFile(W(clip), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  }
  EXPECT_EQ(LastBox(), L"Do you want to save changes and close the Editor?");
  const Measured kept = Convert(clip);
  EXPECT_EQ(kept.width, 240);
  EXPECT_EQ(kept.height, 320);
  EXPECT_NEAR(kept.seconds, 3.0, 0.2);
  ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
  const AllEffectApplied stored = app.m_arrFileEffects[0];
  const CString edited = app.m_arrEditedFiles[0].m_strEditedPath;

  // Every tab looked at, nothing changed.
  int duration = 0;
  std::wstring cropFace;
  {
    Driver d;
    d.Then([&] {
      duration = app.m_nDuration;
      d.Click(d.FindById(Editor(), 1032));
    });
    d.Then([&] {
      cropFace = TextOf(In(app.m_pCropDlg, 1109));
      d.Click(d.FindById(Editor(), 1034));
    });
    for (int label : {1035, 1036, 1038, 1037, 1031})
      d.Then([&, label] { d.Click(d.FindById(Editor(), label)); });
    d.Then([&] { d.Click(d.FindById(Editor(), 1033)); });
    EXPECT_EQ(Editor::OpenForFile(W(clip), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  }
  EXPECT_EQ(duration, 3);
  EXPECT_EQ(cropFace, L"Reset");
  EXPECT_EQ(LastBox(), L"Do you want to close the Editor?");
  ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
  EXPECT_TRUE(orv::editor::SameEdits(app.m_arrFileEffects[0], stored));
  ASSERT_EQ(app.m_arrEditedFiles.GetSize(), 1);
  EXPECT_EQ(app.m_arrEditedFiles[0].m_strEditedPath, edited);

  // The turn reset: a change to save.
  {
    Driver d;
    d.Then([&] { d.Click(d.FindById(Editor(), 1032)); });
    d.Then([&] {
      d.Click(In(app.m_pCropDlg, 1109));  // Reset
      d.Click(d.FindById(Editor(), 1033));
    });
    EXPECT_EQ(Editor::OpenForFile(W(clip), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  }
  EXPECT_EQ(LastBox(), L"Do you want to save changes and close the Editor?");
  const Measured reset = Convert(clip);
  EXPECT_EQ(reset.width, 320);
  EXPECT_EQ(reset.height, 240);
  EXPECT_NEAR(reset.seconds, 3.0, 0.2);
}

// Segments saved from A show again when the editor opens on A, already
// saved; B, opened between, shows none of them.
TEST_F(EditorFilesTest, ReopenedEditorShowsTheFilesOwnSavedSegments) {
  CBrannochApp& app = theApp;
  const std::string a = Clip("segments a.mp4", 4.0);
  const std::string b = Clip("segments b.mp4", 4.0);
  app.m_strOutputFolder = W(OutputFolder());
  app.m_vecSavedTrimSegments.clear();
  orv::platform::SetMessageBoxAnswer(IDYES);
  auto shown = [](Driver& d) {
    std::vector<std::wstring> labels;
    for (int id = 1157; id <= 1162; ++id)
      if (IsWindowVisible(d.Find(id))) labels.push_back(TextOf(d.Find(id)));
    return labels;
  };
  bool saved = false;
  {
    Driver d;
    d.Then([&] {
      app.m_nTrimStart = 1;
      app.m_nTrimEnd = 2;
      d.Click(d.Find(1226));  // Trim
      d.Click(d.Find(1131));  // Save
      ASSERT_TRUE(jobs_test::ServeUntil([&] { return app.m_bBusy.load() == 0; }));
      d.RunUntilIdle();
      saved = app.m_bTrimSaved == 1;
    });
    d.Then([&] { d.Click(d.FindById(Editor(), 1033)); });
    EXPECT_EQ(Editor::OpenForFile(W(a), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  }
  ASSERT_TRUE(saved);
  ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 1);
  EXPECT_NEAR(jobs_test::StreamSeconds(N(app.m_arrTrimOutputs[0]), AVMEDIA_TYPE_VIDEO), 1.0, 0.2);

  // The labels the Trim tab shows as the editor opens on `file`, then Close.
  auto shownOn = [&](const std::string& file) {
    std::vector<std::wstring> labels;
    Driver d;
    d.Then([&] {
      labels = shown(d);
      d.Click(d.FindById(Editor(), 1033));
    });
    EXPECT_EQ(Editor::OpenForFile(W(file), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
    return labels;
  };
  const std::vector<std::wstring> onB = shownOn(b);
  const std::vector<std::wstring> onA = shownOn(a);
  EXPECT_TRUE(onB.empty());
  EXPECT_EQ(onA, (std::vector<std::wstring>{L"Segment 00:00:01 to 00:00:02"}));
  // Saved already: closing asks only whether to close.
  const auto boxes = orv::platform::MessageBoxLog();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, L"Do you want to close the Editor?");
}

}  // namespace
