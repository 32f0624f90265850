// The Effects tab hosted by a plain parent, driven as a user would: a named
// effect picked in the list, a slider dragged, Apply, Reset and OK; and what
// the conversion's filter chain makes of the record.
#include <gtest/gtest.h>

#include <string>

#include "controls/CSkinScrollWnd.h"
#include "editor/Effectedit.h"
#include "tests/editor/tab_host.h"

namespace {

using orv::platform::test::MessageSpy;

class EffectsTabTest : public orv::test::TabTest<Effectedit> {
 protected:
  void SetUp() override {
    CBrannochApp& app = theApp;
    app.m_bEffectsApplied = app.m_bWatermarkApplied = app.m_bCropApplied = 0;
    app.m_bEffectGray = app.m_bEffectSepia = 0;
    app.m_nContrast = app.m_nGamma = 0;  // as a fresh start leaves them
    app.m_bEffectPreviewChanged = 0;
    ResetRecords();
    Open();
  }
  void PickEffect(int item) {
    auto* list = &tab.EffectList();
    CRect r;
    ASSERT_TRUE(list->GetItemRect(item, &r, LVIR_LABEL));
    d.AdvanceClock(1000);
    d.Click(d.ScreenPoint(list->m_hWnd, r.CenterPoint()));
  }
  CString Caption() { return Text(1129); }
  int Orders() { return static_cast<int>(theApp.m_arrEffectOrder.GetSize()); }
  static std::string Chain() { return TabTest::Chain(320, 240); }
};

// Apply takes what the preview has shown changed: neutral values leave the
// picture as it is, and a change not yet shown is not taken either.
TEST_F(EffectsTabTest, ApplyActsOnlyOnceThePreviewShowedAChange) {
  // The live values start at the sliders' places, which change nothing.
  EXPECT_EQ(theApp.m_nContrast, 50);
  EXPECT_EQ(theApp.m_nGamma, 50);
  EXPECT_EQ(theApp.m_dSaturation, 150.0);
  PreviewShowsAPicture();
  EXPECT_EQ(theApp.m_bEffectPreviewChanged.load(), 0);
  Press(1129);
  EXPECT_EQ(U(Caption()), "Apply");
  EXPECT_EQ(Orders(), 0);
  EXPECT_EQ(theApp.m_bEffectsApplied, 0);
  // Picked, not yet shown: nothing.
  PickEffect(1);
  Press(1129);
  EXPECT_EQ(U(Caption()), "Apply");
  EXPECT_EQ(theApp.m_bEffectsApplied, 0);
  // Shown: Apply takes it.
  PreviewShowsAPicture();
  EXPECT_EQ(theApp.m_bEffectPreviewChanged.load(), 1);
  Press(1129);
  EXPECT_EQ(U(Caption()), "Reset");
  EXPECT_EQ(theApp.m_bEffectsApplied, 1);
  // Reset forgets what was shown.
  Press(1129);
  EXPECT_EQ(U(Caption()), "Apply");
  EXPECT_EQ(theApp.m_bEffectPreviewChanged.load(), 0);
}

TEST_F(EffectsTabTest, GrayAppliedWithNeutralSlidersAndReset) {
  PickEffect(1);
  EXPECT_EQ(theApp.m_bEffectGray, 1);
  PreviewShowsAPicture();
  Press(1129);
  EXPECT_EQ(U(Caption()), "Reset");
  const AllEffectApplied& r = theApp.m_stCurrentEffects;
  EXPECT_EQ(r.m_bGray, 1);
  EXPECT_EQ(r.m_bColourAdjust, 1);
  EXPECT_DOUBLE_EQ(r.m_dContrast, 0.5);
  EXPECT_DOUBLE_EQ(r.m_dSaturation, 1.5);
  EXPECT_DOUBLE_EQ(r.m_dGamma, 5.0);
  EXPECT_EQ(Orders(), 1);
  // Neutral values are exactly 1 in the chain; gray follows.
  const std::string chain = Chain();
  EXPECT_NE(chain.find("eq=gamma=1:brightness=0.000000:contrast=1:saturation=1, colorchannelmixer=.3:.4:.3"),
            std::string::npos)
      << chain;
  // While applied, another pick is refused with a message.
  d.Then([&] { d.Key(VK_RETURN); });
  PickEffect(6);
  EXPECT_EQ(theApp.m_bEffectSepia, 0);
  Press(1129);
  EXPECT_EQ(U(Caption()), "Apply");
  EXPECT_EQ(Orders(), 0);
  EXPECT_EQ(theApp.m_bEffectGray, 0);
  EXPECT_EQ(theApp.m_nContrast, 50);
  EXPECT_EQ(theApp.m_stCurrentEffects.m_bColourAdjust, 0);
}

TEST_F(EffectsTabTest, ADraggedContrastIsRecordedAndAppliedOnOk) {
  MessageSpy spy(host.m_hWnd);
  CWnd* contrast = tab.GetDlgItem(1038);
  CRect r;
  contrast->GetClientRect(&r);
  d.AdvanceClock(1000);
  d.Drag(d.ScreenPoint(contrast->m_hWnd, r.CenterPoint()), d.ScreenPoint(contrast->m_hWnd, CPoint(r.right + 40, r.CenterPoint().y)));
  EXPECT_EQ(theApp.m_nContrast, 100);
  PreviewShowsAPicture();
  Press(1130);  // OK applies the pending change the preview showed
  ASSERT_EQ(theApp.m_arrFileEffects.GetSize(), 1);
  EXPECT_DOUBLE_EQ(theApp.m_arrFileEffects[0].m_dContrast, 1.0);
  EXPECT_EQ(Orders(), 1);
  EXPECT_EQ(spy.Count(orv::editor::WM_EDITOR_TAB_DONE), 1u);
  const std::string chain = Chain();
  EXPECT_NE(chain.find("contrast=2.000000"), std::string::npos) << chain;
}

// The list scrolls by its thin skin bar (bitmap 219, 7-pixel cells), and a
// click on an item scrolled into view still picks that effect.
TEST_F(EffectsTabTest, SkinBarScrollsTheListAndAClickStillPicks) {
  auto* frame = dynamic_cast<CSkinScrollWnd*>(tab.GetDlgItem(1043));
  ASSERT_NE(frame, nullptr);
  CListCtrl& list = tab.EffectList();
  EXPECT_EQ(list.GetParent(), &frame->m_wndLimit);
  CSkinScrollBar& bar = frame->m_sbVert;
  ASSERT_TRUE(bar.IsWindowVisible());
  EXPECT_EQ(bar.CellSize(), 7);
  std::string png = std::string(::testing::TempDir()) + "effects_list_skin.png";
  ASSERT_TRUE(d.SaveWindow(host.m_hWnd, png));
  std::printf("effects list screenshot: %s\n", png.c_str());
  // The thumb is drawn from the skin's thumb cell (column 2, row 0).
  CBitmap skin;
  ASSERT_TRUE(skin.LoadBitmap(219));
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap* old = mem.SelectObject(&skin);
  const COLORREF thumbFace = mem.GetPixel(2 * 7 + 3, 3);
  mem.SelectObject(old);
  CRect thumb = bar.GetPartRect(CSkinScrollBar::kThumb);
  ASSERT_FALSE(thumb.IsRectEmpty());
  EXPECT_EQ(d.ClientPixel(bar.m_hWnd, 3, thumb.CenterPoint().y), thumbFace);
  // Dragged to the far end: the last item comes into view.
  CRect track;
  bar.GetClientRect(&track);
  d.AdvanceClock(1000);
  d.Drag(d.ScreenPoint(bar.m_hWnd, thumb.CenterPoint()), d.ScreenPoint(bar.m_hWnd, POINT{3, track.bottom + 100}));
  d.RunUntilIdle();
  ASSERT_GT(list.GetScrollPos(SB_VERT), 0);
  PickEffect(8);
  d.RunUntilIdle();
  EXPECT_EQ(theApp.m_bEffectLaplacian, 1);
  EXPECT_EQ(theApp.m_bEffectGray, 0);
  EXPECT_TRUE(list.GetItemState(8, LVIS_SELECTED) & LVIS_SELECTED);
}

}  // namespace
