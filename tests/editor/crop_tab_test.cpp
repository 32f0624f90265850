// The Crop tab hosted by a plain parent window, driven by clicks as a user
// would: turns and flips, Apply and Reset, OK, the source size; and what the
// conversion's filter chain makes of the recorded edit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/CropEdit.h"
#include "tests/editor/tab_host.h"
#include "tools/testmedia/testmedia.h"

namespace {

using orv::platform::test::MessageSpy;

class CropTabTest : public orv::test::TabTest<CropEdit> {
 protected:
  void SetUp() override {
    CBrannochApp& app = theApp;
    app.m_bCropApplied = app.m_bCropChanged = 0;
    app.m_bRotateCw = app.m_bRotateAcw = app.m_bFlipVertical = app.m_bFlipHorizontal = 0;
    app.m_strCropWidth.Empty();
    app.m_strCropHeight.Empty();
    ResetRecords();
    app.m_strOriginalInfo = L"Original Resolution : 320x240";
    Open();
  }
  int CropOrders() { return Orders(L"crop"); }
  // A 640x360 picture.
  static std::string Chain() { return TabTest::Chain(640, 360); }
};

TEST_F(CropTabTest, FourClockwiseTurnsComeBackToNothingToApply) {
  const std::string png = std::string(::testing::TempDir()) + "crop_tab.png";
  ASSERT_TRUE(d.SaveWindow(host.m_hWnd, png));
  std::printf("crop tab screenshot: %s\n", png.c_str());
  EXPECT_EQ(U(Text(1070)), "320x240");
  const int angles[] = {90, 180, 270, 360};
  for (int a : angles) {
    Press(1036);
    EXPECT_EQ(theApp.m_nRotateCwAngle, a);
    EXPECT_EQ(theApp.m_bRotateCw, 1);
  }
  EXPECT_EQ(theApp.m_bCropChanged, 0);
  Press(1109);
  EXPECT_EQ(U(Text(1109)), "Apply");
  EXPECT_EQ(CropOrders(), 0);
}

TEST_F(CropTabTest, AFlipTurnsTheRotationOffAndASecondFlipLeavesNothing) {
  Press(1036);
  Press(1038);
  EXPECT_EQ(theApp.m_bRotateCw, 0);
  EXPECT_EQ(theApp.m_nRotateCwAngle, 0);
  EXPECT_EQ(theApp.m_bFlipVertical, 1);
  EXPECT_EQ(theApp.m_bCropChanged, 1);
  Press(1038);
  EXPECT_EQ(theApp.m_bFlipVertical, 0);
  EXPECT_EQ(theApp.m_bCropChanged, 0);
  // The other flip clears this one.
  Press(1038);
  Press(1039);
  EXPECT_EQ(theApp.m_bFlipVertical, 0);
  EXPECT_EQ(theApp.m_bFlipHorizontal, 1);
}

TEST_F(CropTabTest, ATurnWithTheUntouchedFrameIsNoCropAndResetUndoesIt) {
  Press(1036);
  Press(1109);
  EXPECT_EQ(U(Text(1109)), "Reset");
  const AllEffectApplied& r = theApp.m_stCurrentEffects;
  EXPECT_EQ(r.m_bCrop, 0);
  EXPECT_EQ(r.m_bRotateCw, 1);
  EXPECT_EQ(r.m_nRotateCwAngle, 90);
  EXPECT_EQ(r.m_strEditInput, CString(L"/media/in.mp4"));
  EXPECT_EQ(CropOrders(), 1);
  // The conversion turns the picture and crops nothing (the full frame once
  // gave 637x357, which the H.264 encoder refuses).
  const std::string chain = Chain();
  EXPECT_EQ(chain.find("crop="), std::string::npos) << chain;
  EXPECT_NE(chain.find("transpose=1"), std::string::npos) << chain;
  // While applied, the turn buttons are refused with a message.
  d.Then([&] { d.Key(VK_RETURN); });
  Press(1037);
  EXPECT_EQ(theApp.m_bRotateAcw, 0);
  // Reset: the order entry goes, the size label reads the source size.
  Press(1109);
  EXPECT_EQ(U(Text(1109)), "Apply");
  EXPECT_EQ(CropOrders(), 0);
  EXPECT_EQ(U(Text(1070)), "320 x 240");
  EXPECT_EQ(theApp.m_stCurrentEffects.m_bRotateCw, 0);
  EXPECT_EQ(theApp.m_bCropChanged, 0);
}

TEST_F(CropTabTest, OkAppliesAPendingTurnStoresTheRecordAndTellsTheHost) {
  MessageSpy spy(host.m_hWnd);
  Press(1037);
  Press(1037);
  Press(1111);
  ASSERT_EQ(theApp.m_arrFileEffects.GetSize(), 1);
  const AllEffectApplied& r = theApp.m_arrFileEffects[0];
  EXPECT_EQ(r.m_bRotateCcw, 1);
  EXPECT_EQ(r.m_nRotateCcwAngle, 180);
  EXPECT_EQ(CropOrders(), 1);
  EXPECT_EQ(theApp.m_bTabOkPressed, 1);
  EXPECT_EQ(spy.Count(orv::editor::WM_EDITOR_TAB_DONE), 1u);
}

// Subtitles burned in first are upright for the picture they were burned
// into: a turn applied after them laid them on their side up the left edge,
// in the preview and in the output. Apply and OK refuse it and say what to do;
// nothing is recorded, and once the subtitles are reset the turn applies.
TEST_F(CropTabTest, ATurnAfterBurnedInSubtitlesIsRefusedWithWhatToDo) {
  CBrannochApp& app = theApp;
  app.m_bSubtitleApplied = 1;
  app.m_bTabOkPressed = 0;
  orv::platform::ClearMessageBoxLog();
  Press(1036);
  EXPECT_EQ(app.m_bCropChanged, 1);
  Press(1109);
  Press(1111);
  std::vector<std::string> boxes;
  for (const auto& box : orv::platform::MessageBoxLog()) boxes.push_back(CString(box.text.c_str()).ToUtf8());
  app.m_bSubtitleApplied = 0;
  ASSERT_EQ(boxes.size(), 2u);
  for (const std::string& text : boxes)
    EXPECT_EQ(text,
              "The subtitles are burned in for the picture as it is now. Reset them in the Subtitle tab, crop or turn "
              "the picture, then apply them again.");
  EXPECT_EQ(U(Text(1109)), "Apply");
  EXPECT_EQ(CropOrders(), 0);
  EXPECT_EQ(theApp.m_arrFileEffects.GetSize(), 0);
  EXPECT_EQ(theApp.m_bTabOkPressed, 0);
  EXPECT_EQ(theApp.m_stCurrentEffects.m_bRotateCw, 0);
  Press(1109);
  EXPECT_EQ(U(Text(1109)), "Reset");
  EXPECT_EQ(theApp.m_stCurrentEffects.m_nRotateCwAngle, 90);
}

TEST_F(CropTabTest, SourceSizeComesFromTheFileWhenTheRowHasNone) {
  testmedia::TempDir dir;
  testmedia::MediaSpec spec;
  spec.duration = 1.0;
  spec.width = 176;
  spec.height = 144;
  spec.path = dir.path("clip.mp4");
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  tab.DestroyWindow();
  theApp.m_strOriginalInfo.Empty();
  theApp.m_strPreviewFile = CString::FromUtf8(spec.path);
  ASSERT_TRUE(tab.Create(CropEdit::IDD, &host));
  d.RunUntilIdle();
  EXPECT_EQ(U(Text(1070)), "176x144");
  EXPECT_EQ(theApp.m_nCropSourceWidth, 176);
  EXPECT_DOUBLE_EQ(theApp.m_dCropScaleY, 144 / 140.0);
}

TEST(TabCommon, OriginalInfoAndOrderEntries) {
  int w = 0, h = 0;
  EXPECT_TRUE(orv::editor::ParseOriginalInfo(L"Original Resolution : 1280x720", &w, &h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  EXPECT_FALSE(orv::editor::ParseOriginalInfo(L"Original Resolution : ", &w, &h));
  EXPECT_FALSE(orv::editor::ParseOriginalInfo(L"", &w, &h));
  theApp.m_arrEffectOrder.RemoveAll();
  orv::editor::AppendOrder(theApp, L"/a.mp4", L"crop");
  orv::editor::AppendOrder(theApp, L"/b.mp4", L"crop");
  orv::editor::AppendOrder(theApp, L"/a.mp4", L"crop");
  EXPECT_TRUE(orv::editor::RemoveFirstOrder(theApp, L"/a.mp4", L"crop"));
  ASSERT_EQ(theApp.m_arrEffectOrder.GetSize(), 2);
  EXPECT_EQ(theApp.m_arrEffectOrder[0].m_strFile, CString(L"/b.mp4"));
  EXPECT_FALSE(orv::editor::RemoveFirstOrder(theApp, L"/c.mp4", L"crop"));
}

}  // namespace
