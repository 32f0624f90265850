// The Effects tab hosted by a plain parent, driven as a user would: a named
// effect picked in the list, a slider dragged, Apply, Reset and OK; and what
// the conversion's filter chain makes of the record.
#include <gtest/gtest.h>

#include <string>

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
    ResetRecords();
    Open();
  }
  void PickEffect(int item) {
    auto* list = static_cast<CListCtrl*>(tab.GetDlgItem(1043));
    CRect r;
    ASSERT_TRUE(list->GetItemRect(item, &r, LVIR_LABEL));
    d.AdvanceClock(1000);
    d.Click(d.ScreenPoint(list->m_hWnd, r.CenterPoint()));
  }
  CString Caption() { return Text(1129); }
  int Orders() { return static_cast<int>(theApp.m_arrEffectOrder.GetSize()); }
  static std::string Chain() { return TabTest::Chain(320, 240); }
};

TEST_F(EffectsTabTest, NothingChangedSaysSoAndRecordsNothing) {
  // The live values start at the sliders' places.
  EXPECT_EQ(theApp.m_nContrast, 50);
  EXPECT_EQ(theApp.m_nGamma, 50);
  EXPECT_EQ(theApp.m_dSaturation, 150.0);
  d.Then([&] { d.Key(VK_RETURN); });  // the message box
  Press(1129);
  EXPECT_EQ(U(Caption()), "Apply");
  EXPECT_EQ(Orders(), 0);
  EXPECT_EQ(theApp.m_bEffectsApplied, 0);
}

TEST_F(EffectsTabTest, GrayAppliedWithNeutralSlidersAndReset) {
  PickEffect(1);
  EXPECT_EQ(theApp.m_bEffectGray, 1);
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
  Press(1130);  // OK applies the pending change
  ASSERT_EQ(theApp.m_arrFileEffects.GetSize(), 1);
  EXPECT_DOUBLE_EQ(theApp.m_arrFileEffects[0].m_dContrast, 1.0);
  EXPECT_EQ(Orders(), 1);
  EXPECT_EQ(spy.Count(orv::editor::WM_EDITOR_TAB_DONE), 1u);
  const std::string chain = Chain();
  EXPECT_NE(chain.find("contrast=2.000000"), std::string::npos) << chain;
}

}  // namespace
