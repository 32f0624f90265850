// An image watermark applied in the editor and converted from the main
// window, as a user does it: the row's Edit, the Watermark tab's Browse,
// Apply and OK, then Convert through the destination dialog. The worker runs
// the mark's pre-pass before the file's own run; the logo is looked for in
// the converted file's pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "app/preview_thread.h"
#include "editor/Editor.h"
#include "editor/Watermark.h"
#include "platform/afxwin.h"
#include "platform/comdlg/commdlg.h"
#include "platform/testing/test_driver.h"
#include "player/player.h"
#include "tests/support/main_window_fixture.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

namespace fs = std::filesystem;
using orv::test::ServeUntil;
using testmedia::Rgb;

class ImageWatermarkConvertTest : public orv::test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    CBrannochApp& app = theApp;
    app.m_arrSourceFiles.RemoveAll();
    app.m_arrJobStatus.RemoveAll();
    app.m_arrResultFiles.RemoveAll();
    app.m_arrThumbnails.RemoveAll();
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
    player_stop();
    EXPECT_TRUE(WaitForPreviewEnd(10000));
    MainWindowFixture::TearDown();
  }
  // One press at a person's pace (two quick ones would be a double click).
  void Press(HWND h) {
    d.AdvanceClock(1000);
    d.Click(h);
  }
  static Rgb Blend(Rgb over, Rgb under, double alpha) {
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
        const Rgb a = got.at(x, y), b = want(x, y);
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
  bool editorClosed = false, read = false;
  CString applyCaption;
  std::vector<std::string> results;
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
  d.Then([&] {
    editorClosed = theApp.m_pEditorDlg == nullptr;
    ClickMain(IDC_MAIN_CONVERT);
  });
  d.Then([&] { d.Click(d.Find(1261)); });  // Browse: the output folder
  d.Then([&] { d.Click(d.Find(IDOK)); });
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return read; })); });
  d.Then([&] {  // runs in the result list's modal loop
    HWND box = d.FindTopLevel(L"List Of Converted File(s)");
    ASSERT_NE(box, nullptr);
    CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(d.FindById(box, 1064)));
    for (int i = 0; i < list->GetItemCount(); ++i) results.push_back(list->GetItemText(i, 2).ToUtf8());
    d.Click(d.FindById(box, IDOK));
    read = true;
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(applyCaption, CString(L"Reset"));
  EXPECT_TRUE(editorClosed);
  ASSERT_EQ(results, std::vector<std::string>{"Completed"});

  // One output beside nothing else, and the source left as it was.
  std::vector<std::string> made;
  for (const auto& e : fs::directory_iterator(out)) made.push_back(e.path().string());
  ASSERT_EQ(made.size(), 1u);
  const testmedia::RgbImage got = Frame(made[0], 1.0), src = Frame(clip, 1.0);
  ASSERT_EQ(got.width, 640);
  ASSERT_EQ(got.height, 360);
  // The default box is 159 x 94 at the top left, the default opacity 60 %:
  // the logo's red half, then its green half, over the picture; the rest is
  // the picture.
  const Rgb red{255, 0, 0}, green{0, 255, 0};
  auto over = [&](Rgb colour) { return [&, colour](int x, int y) { return Blend(colour, src.at(x, y), 0.6); }; };
  auto plain = [&](int x, int y) { return src.at(x, y); };
  EXPECT_LT(MeanDiff(got, 6, 6, 72, 88, over(red)), 16.0);
  EXPECT_LT(MeanDiff(got, 88, 6, 152, 88, over(green)), 16.0);
  EXPECT_GT(MeanDiff(got, 6, 6, 72, 88, plain), 60.0);
  EXPECT_LT(MeanDiff(got, 200, 140, 630, 350, plain), 8.0);
}

}  // namespace
