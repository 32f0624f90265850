// Edits belong to their file: two files edited one after another through
// the editor as the row's Edit opens it, each converted and its output
// measured (size, turn, colour spread, the logo's colour); a file opened
// again shows its own stored edits and never another file's logo; Close ->
// Yes and every tab's OK keep the applied edits; segments do not outlive
// the Trim tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/preview_edits.h"
#include "editor/CropEdit.h"
#include "editor/Editor.h"
#include "editor/Effectedit.h"
#include "editor/Watermark.h"
#include "editor/job_tab.h"
#include "platform/comdlg/commdlg.h"
#include "platform/testing/test_driver.h"
#include "tests/app/jobs_test_support.h"
#include "tests/editor/row_conversion.h"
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
  testmedia::Rgb logo;  // mean of the default logo box, top left
};

// The mean colour of the default logo box's inside (top left of a 320 x 240 frame).
testmedia::Rgb LogoColour(const testmedia::RgbImage& f) {
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int y = 8; y < std::min(48, f.height); y += 4)
    for (int x = 8; x < std::min(60, f.width); x += 4) {
      const auto p = f.at(x, y);
      r += p.r;
      g += p.g;
      b += p.b;
      ++n;
    }
  if (n == 0) return {};
  return {static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(b / n)};
}
// White at 60 % over anything keeps every channel high; red leaves green low.
bool White(testmedia::Rgb c) { return c.r > 140 && c.g > 140 && c.b > 140; }
bool Red(testmedia::Rgb c) { return c.r > 140 && c.g < 125 && c.b < 125; }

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
    app.m_vecWatermarkPrepassArgs.clear();
    orv::platform::ClearMessageBoxLog();
    orv::platform::SetMessageBoxAnswer(0);
  }
  void TearDown() override {
    orv::platform::SetMessageBoxAnswer(0);
    orv::platform::SetFileDialogHook(nullptr);
  }

  // The text of the last message box, and none left for the next look.
  static std::wstring LastBox() {
    const auto boxes = orv::platform::MessageBoxLog();
    const std::wstring text = boxes.empty() ? L"" : boxes.back().text;
    orv::platform::ClearMessageBoxLog();
    return text;
  }

  HWND Editor() const { return theApp.m_pEditorDlg ? theApp.m_pEditorDlg->GetSafeHwnd() : nullptr; }
  static HWND In(CWnd* tab, int id) { return tab ? ::GetDlgItem(tab->GetSafeHwnd(), id) : nullptr; }
  // Apply takes what the preview has shown changed: wait for it, as a user
  // looks at the Output picture before pressing Apply.
  static void AwaitShownChange() {
    ASSERT_TRUE(jobs_test::ServeUntil([] { return theApp.m_bEffectPreviewChanged.load() == 1; }));
  }

  void PickEffect(Driver& d, int item) {
    ASSERT_NE(theApp.m_pEffectsDlg, nullptr);
    auto* list = &theApp.m_pEffectsDlg->EffectList();
    CRect r;
    ASSERT_TRUE(list->GetItemRect(item, &r, LVIR_LABEL));
    d.AdvanceClock(1000);
    d.Click(d.ScreenPoint(list->m_hWnd, r.CenterPoint()));
  }

  // A picture watermark chosen on the Watermark tab (the file dialog
  // answered with `picture`), then Apply.
  void ApplyPicture(Driver& d, const std::string& picture) {
    orv::platform::SetFileDialogHook([picture](const OPENFILENAMEW&, bool) {
      orv::platform::FileDialogAnswer a;
      a.ok = true;
      a.paths.push_back(W(picture).Str());
      return a;
    });
    d.AdvanceClock(1000);
    d.Click(In(theApp.m_pWatermarkDlg, 1122));
    orv::platform::SetFileDialogHook(nullptr);
    d.AdvanceClock(1000);
    d.Click(In(theApp.m_pWatermarkDlg, 1128));
  }
  static std::string Picture(const std::string& name, const cv::Scalar& bgr) {
    const std::string path = Media(name);
    EXPECT_TRUE(cv::imwrite(path, cv::Mat(48, 80, CV_8UC3, bgr)));
    return path;
  }
  // The stored picture of the file's watermark entry; empty without one.
  static std::string StoredPicture(const std::string& source) {
    for (INT_PTR i = 0; i < theApp.m_arrWatermarkFiles.GetSize(); ++i)
      if (theApp.m_arrWatermarkFiles[i].m_strSourcePath == W(source))
        return N(theApp.m_arrWatermarkFiles[i].m_strImagePath);
    return {};
  }
  static Measured Measure(const std::string& path, double at) {
    Measured m;
    testmedia::DecodedFrame f;
    std::string error;
    EXPECT_TRUE(testmedia::decode_video_frame(path, at, &f, &error)) << error;
    m.width = f.image.width;
    m.height = f.image.height;
    m.logo = LogoColour(f.image);
    m.seconds = jobs_test::StreamSeconds(path, AVMEDIA_TYPE_VIDEO);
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

  // What Convert makes of the row of `source`: the file's picture
  // watermark pre-pass first when it has one, then its edited file through
  // the front end's conversion, run and decoded at 1 s.
  Measured Convert(const std::string& source) {
    test_support::apply_output_choice({});
    theApp.m_strOutputFolder = W(OutputFolder());
    const CString out = orv::test::ConvertRow(W(source));
    if (out.IsEmpty()) return Measured{};
    return Measure(N(out), 1.0);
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
      AwaitShownChange();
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
      AwaitShownChange();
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

// Three segments saved, then the last one cut out by Delete; opened again,
// the editor shows none of them and Save has nothing to save: marks of an
// earlier opening (one of them past the new end) never come back.
TEST_F(EditorFilesTest, SegmentsOfAnEarlierOpeningDoNotComeBack) {
  CBrannochApp& app = theApp;
  const std::string clip = Clip("three cuts é.mp4", 4.0);
  const std::string out = OutputFolder() + "/three cuts";
  std::filesystem::create_directories(out);
  app.m_strOutputFolder = W(out);
  orv::platform::SetMessageBoxAnswer(IDYES);
  auto shown = [](Driver& d) {
    std::vector<std::wstring> labels;
    for (int id = 1157; id <= 1162; ++id)
      if (IsWindowVisible(d.Find(id))) labels.push_back(TextOf(d.Find(id)));
    return labels;
  };
  auto files = [&] {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(out)) ++n;
    return n;
  };
  std::vector<std::wstring> marked;
  INT_PTR saved = -1;
  int duration = 0;
  {
    Driver d;
    d.Then([&] {
      for (int k = 0; k < 3; ++k) {
        app.m_nTrimStart = k;
        app.m_nTrimEnd = k + 1;
        d.AdvanceClock(1000);
        d.Click(d.Find(1226));  // Trim
      }
      marked = shown(d);
      d.AdvanceClock(1000);
      d.Click(d.Find(1131));  // Save
      ASSERT_TRUE(jobs_test::ServeUntil([&] { return app.m_bBusy.load() == 0; }));
      d.RunUntilIdle();
      saved = app.m_arrTrimOutputs.GetSize();
      d.AdvanceClock(1000);
      d.Click(d.Find(1227));  // Delete: the third second cut out
      ASSERT_TRUE(jobs_test::ServeUntil([&] { return app.m_bBusy.load() == 0; }));
      d.RunUntilIdle();
      duration = app.m_nDuration;
    });
    d.Then([&] { d.Click(d.FindById(Editor(), 1033)); });  // Close -> Yes
    EXPECT_EQ(Editor::OpenForFile(W(clip), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  }
  ASSERT_EQ(marked.size(), 3u);
  EXPECT_EQ(saved, 3);
  EXPECT_EQ(duration, 3);
  const int written = files();
  EXPECT_EQ(written, 3);

  std::vector<std::wstring> again;
  orv::platform::ClearMessageBoxLog();
  {
    Driver d;
    d.Then([&] {
      again = shown(d);
      d.AdvanceClock(1000);
      d.Click(d.Find(1131));  // Save with nothing marked
      d.RunUntilIdle();
    });
    d.Then([&] { d.Click(d.FindById(Editor(), 1033)); });
    EXPECT_EQ(Editor::OpenForFile(W(clip), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  }
  EXPECT_TRUE(again.empty());
  const auto boxes = orv::platform::MessageBoxLog();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().text, L"Click 'Trim' button to implement the changes. No trimmed video to save.");
  EXPECT_EQ(files(), written);
}

// A white logo on A, a red one on B, each by the Watermark tab's OK. A
// opened again and closed three ways (the Watermark tab's OK unchanged;
// Gray applied and Close -> Yes; a Trim Save): A's logo stays white in
// every output, B's red; A never gets B's picture or its pre-pass.
TEST_F(EditorFilesTest, AReopenedFileKeepsItsOwnLogoNeverAnotherFilesOne) {
  CBrannochApp& app = theApp;
  const std::string a = Clip("logo a.mp4", 3.0), b = Clip("logo b.mp4", 3.0);
  const std::string white = Picture("white logo.png", cv::Scalar(255, 255, 255));
  const std::string red = Picture("red logo.png", cv::Scalar(0, 0, 255));
  auto edit = [&](const std::string& file, const std::function<void(Driver&)>& steps) {
    Driver d;
    d.Then([&] { steps(d); });
    EXPECT_EQ(Editor::OpenForFile(W(file), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
  };
  auto withPicture = [&](const std::string& picture) {
    return [&, picture](Driver& d) {
      d.Click(d.FindById(Editor(), 1035));
      ApplyPicture(d, picture);
      d.AdvanceClock(1000);
      d.Click(In(app.m_pWatermarkDlg, 1129));  // OK
    };
  };
  edit(a, withPicture(white));
  edit(b, withPicture(red));
  EXPECT_EQ(StoredPicture(a), white);
  EXPECT_EQ(StoredPicture(b), red);
  EXPECT_TRUE(White(Convert(a).logo));
  EXPECT_TRUE(Red(Convert(b).logo));

  // The Watermark tab's OK with nothing changed.
  edit(a, [&](Driver& d) {
    d.Click(d.FindById(Editor(), 1035));
    d.AdvanceClock(1000);
    d.Click(In(app.m_pWatermarkDlg, 1129));
  });
  EXPECT_EQ(StoredPicture(a), white);
  testmedia::Rgb logo = Convert(a).logo;
  EXPECT_TRUE(White(logo)) << int(logo.r) << "," << int(logo.g) << "," << int(logo.b);
  EXPECT_TRUE(Red(Convert(b).logo));

  // Gray applied on the Effects tab, Close -> Yes.
  edit(a, [&](Driver& d) {
    d.Click(d.FindById(Editor(), 1034));
    d.Then([&] {
      PickEffect(d, 1);
      AwaitShownChange();
      d.Click(In(app.m_pEffectsDlg, 1129));
      orv::platform::SetMessageBoxAnswer(IDYES);
      d.Click(d.FindById(Editor(), 1033));
    });
  });
  EXPECT_EQ(StoredPicture(a), white);
  const Measured grey = Convert(a);
  EXPECT_TRUE(White(grey.logo)) << int(grey.logo.r) << "," << int(grey.logo.g) << "," << int(grey.logo.b);
  EXPECT_LT(grey.spread, 3.0);

  // A Trim Save renders A's own logo onto the cut.
  app.m_strOutputFolder = W(OutputFolder());
  edit(a, [&](Driver& d) {
    app.m_nTrimStart = 0;
    app.m_nTrimEnd = 2;
    d.Click(d.Find(1226));
    d.AdvanceClock(1000);
    d.Click(d.Find(1131));
    ASSERT_TRUE(jobs_test::ServeUntil([&] { return app.m_bBusy.load() == 0; }));
    d.RunUntilIdle();
    d.Click(d.FindById(Editor(), 1033));
  });
  ASSERT_EQ(app.m_arrTrimOutputs.GetSize(), 1);
  logo = Measure(N(app.m_arrTrimOutputs[0]), 1.0).logo;
  EXPECT_TRUE(White(logo)) << int(logo.r) << "," << int(logo.g) << "," << int(logo.b);
}

// A picture applied on the Watermark tab, then another tab's OK ends the
// edit: the editor closes without a question and the picture is kept for
// the conversion, whichever tab's OK it was.
TEST_F(EditorFilesTest, AnAppliedPictureIsKeptByEveryTabsOk) {
  CBrannochApp& app = theApp;
  const std::string clip = Clip("any ok.mp4", 2.0);
  const std::string white = Picture("white mark.png", cv::Scalar(255, 255, 255));
  const struct {
    const char* tab;
    int label;
    int ok;
  } cases[] = {{"Crop", 1032, 1111}, {"Effects", 1034, 1130}, {"Subtitle", 1036, 1133}, {"Audio", 1038, 1131},
               {"Overlay", 1037, 1146}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tab);
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEditedFiles.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    app.m_arrWatermarkFiles.RemoveAll();
    app.m_vecWatermarkPrepassJobs.clear();
    app.m_vecWatermarkPrepassArgs.clear();
    orv::platform::ClearMessageBoxLog();
    Driver d;
    d.Then([&] {
      d.Click(d.FindById(Editor(), 1035));
      ApplyPicture(d, white);
      d.Click(d.FindById(Editor(), c.label));
    });
    d.Then([&] {
      d.AdvanceClock(1000);
      d.Click(d.FindById(Editor(), c.ok));
    });
    EXPECT_EQ(Editor::OpenForFile(W(clip), nullptr), IDCANCEL);
    EXPECT_FALSE(d.Stuck());
    EXPECT_TRUE(orv::platform::MessageBoxLog().empty());
    EXPECT_EQ(StoredPicture(clip), white);
    ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
    EXPECT_EQ(app.m_arrFileEffects[0].m_bTextMark, 1);
    const testmedia::Rgb logo = Convert(clip).logo;
    EXPECT_TRUE(White(logo)) << int(logo.r) << "," << int(logo.g) << "," << int(logo.b);
  }
}

// A saturation applied on the Effects tab is stored by that tab's OK and by
// the Crop tab's: opened again, the preview applies it as the conversion does.
TEST_F(EditorFilesTest, AnAppliedSaturationIsStoredAndShownWhenOpenedAgain) {
  CBrannochApp& app = theApp;
  const std::string clip = Clip("saturated.mp4", 2.0);
  for (const int okTab : {0, 1032}) {
    SCOPED_TRACE(okTab);
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEditedFiles.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    {
      Driver d;
      d.Then([&] {
        d.Click(d.FindById(Editor(), 1034));
        const HWND saturation = In(app.m_pEffectsDlg, 1039);
        CRect rc;
        GetClientRect(saturation, &rc);
        d.AdvanceClock(1000);
        d.Click(d.ScreenPoint(saturation, CPoint(rc.right - 3, rc.bottom / 2)));
        d.AdvanceClock(1000);
        AwaitShownChange();
        d.Click(In(app.m_pEffectsDlg, 1129));  // Apply
        if (okTab) d.Click(d.FindById(Editor(), okTab));
      });
      d.Then([&] {
        d.AdvanceClock(1000);
        d.Click(okTab ? In(app.m_pCropDlg, 1111) : In(app.m_pEffectsDlg, 1130));
      });
      EXPECT_EQ(Editor::OpenForFile(W(clip), nullptr), IDCANCEL);
      EXPECT_FALSE(d.Stuck());
    }
    ASSERT_EQ(app.m_arrFileEffects.GetSize(), 1);
    EXPECT_GT(app.m_arrFileEffects[0].m_dSaturation, 2.5);
    EXPECT_EQ(app.m_arrFileEffects[0].m_dSaturationSet, 1.0);
    bool shown = false;
    double value = 0;
    {
      Driver d;
      d.Then([&] { d.Click(d.FindById(Editor(), 1034)); });
      d.Then([&] {
        const orv::player::AppliedEdits e = orv::app::preview_edit_snapshot(app).applied;
        shown = e.effects_applied && e.colour.saturation_on;
        value = e.colour.saturation;
        d.Click(d.FindById(Editor(), 1033));
      });
      EXPECT_EQ(Editor::OpenForFile(W(clip), nullptr), IDCANCEL);
      EXPECT_FALSE(d.Stuck());
    }
    EXPECT_TRUE(shown);
    EXPECT_GT(value, 250.0);
  }
}

}  // namespace
