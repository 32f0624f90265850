// The output-format dialog on a real X server, driven by xdotool: the tab
// switch, a pick in a popup list and a tab click right after it, and the
// server showing the dialog's own rendering.
#include <gtest/gtest.h>

#include <string>

#include "app/BrannochApp.h"
#include "controls/CDropList.h"
#include "platform/image/image.h"
#include "tests/support/x11_session.h"
#include "ui/AdvancedSetting.h"

namespace {

using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::X11Test;

class AdvancedSettingX11 : public X11Test {};

TEST_F(AdvancedSettingX11, TabsAndAPickTakeRealClicks) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  CBrannochApp& app = theApp;
  app.m_arrGlobalSettings.RemoveAll();
  app.m_arrFileSettings.RemoveAll();
  app.m_nOutputMode = 2;
  app.m_nOutputTab = 1;

  AdvancedSetting dlg;
  ASSERT_TRUE(dlg.Create(AdvancedSetting::IDD));
  dlg.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  const HWND h = dlg.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));
  ASSERT_TRUE(ShowsOwnRendering(h));

  ASSERT_TRUE(Click(dlg.GetDlgItem(1172)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return dlg.List(1275) && app.m_nOutputTab == 0; }));
  CDropButton* format = dlg.List(1275);
  ASSERT_TRUE(Click(format->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return format->IsDropListShown() && Viewable(format->GetPopup()->GetSafeHwnd()); }));
  CDropList* list = format->GetDropList();
  const int i = list->FindStringExact(-1, L"AVI");
  ASSERT_GE(i, 0);
  CRect lr;
  list->GetWindowRect(&lr);
  ASSERT_TRUE(ClickAt(lr.left + 20, lr.top + i * list->ItemHeight() + list->ItemHeight() / 2));
  CString caption;
  ASSERT_TRUE(PumpUntil([&] {
    format->GetWindowText(caption);
    return caption == L"AVI";
  }));
  EXPECT_EQ(app.m_stOutputSettings.m_strFormat, L"AVI");
  CString codec;
  dlg.List(1198)->GetWindowText(codec);
  EXPECT_EQ(codec, L"xvid");
  ASSERT_TRUE(ShowsOwnRendering(h));
  orv::image::SaveSurface(*Grab(h), std::string(::testing::TempDir()) + "advanced_setting_x11.png");

  // The right-hand labels end before their lists: the frame-rate list's
  // top-left shows its face, not a patch of its label's background.
  const auto shown = Grab(h);
  ASSERT_TRUE(shown);
  CRect rate;
  dlg.List(1200)->GetWindowRect(&rate);
  dlg.ScreenToClient(&rate);
  CRect frame;
  dlg.GetWindowRect(&frame);
  CPoint origin(0, 0);
  dlg.ClientToScreen(&origin);
  const int bx = origin.x - frame.left, by = origin.y - frame.top;
  EXPECT_EQ(shown->Row(by + rate.top + 4)[bx + rate.left + 4], 0x383842u);

  // Right after a pick, the pointer over the list buttons: a tab click still
  // reaches its tab.
  ASSERT_TRUE(Click(dlg.GetDlgItem(1173)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return app.m_nOutputTab == 1 && !dlg.List(1275)->IsWindowVisible(); }));
  dlg.DestroyWindow();
}

// Esc typed while a list is open closes the list and keeps the pick; the
// next Esc, with the list closed, closes the dialog.
TEST_F(AdvancedSettingX11, EscClosesAnOpenListThenTheDialog) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  CBrannochApp& app = theApp;
  app.m_arrGlobalSettings.RemoveAll();
  app.m_arrFileSettings.RemoveAll();
  app.m_nOutputMode = 2;
  app.m_nOutputTab = 1;
  AdvancedSetting dlg;
  ASSERT_TRUE(dlg.Create(AdvancedSetting::IDD));
  dlg.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  const HWND h = dlg.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));
  ASSERT_TRUE(Click(dlg.GetDlgItem(1172)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return dlg.List(1275) && app.m_nOutputTab == 0; }));
  CDropButton* format = dlg.List(1275);
  CString before, after;
  format->GetWindowText(before);
  ASSERT_TRUE(Click(format->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return format->IsDropListShown() && Viewable(format->GetPopup()->GetSafeHwnd()); }));
  ASSERT_TRUE(Xdo({"key", "Escape"}));
  EXPECT_TRUE(PumpUntil([&] { return !format->IsDropListShown(); }, 20000)) << "the list stayed open";
  format->GetWindowText(after);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(::IsWindowVisible(h));
  ASSERT_TRUE(Xdo({"key", "Escape"}));
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(h); }, 20000)) << "the dialog stayed";
  dlg.DestroyWindow();
}

// A keyboard user in an open list: the arrows move the highlight from the
// current pick and the list stays open; Return picks the highlighted item,
// and the dialog stays.
TEST_F(AdvancedSettingX11, ArrowsMoveInAnOpenListAndReturnPicks) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  CBrannochApp& app = theApp;
  app.m_arrGlobalSettings.RemoveAll();
  app.m_arrFileSettings.RemoveAll();
  app.m_nOutputMode = 2;
  app.m_nOutputTab = 1;
  AdvancedSetting dlg;
  ASSERT_TRUE(dlg.Create(AdvancedSetting::IDD));
  dlg.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  const HWND h = dlg.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));
  ASSERT_TRUE(Click(dlg.GetDlgItem(1172)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return dlg.List(1275) && app.m_nOutputTab == 0; }));
  CDropButton* format = dlg.List(1275);
  CDropList* list = format->GetDropList();
  CString before, caption;
  format->GetWindowText(before);
  const int at = list->FindStringExact(-1, before);
  ASSERT_GE(at, 0) << before.ToUtf8();
  ASSERT_LT(at + 2, list->GetCount());
  CString wanted;
  list->GetText(at + 2, wanted);
  ASSERT_TRUE(Click(format->GetSafeHwnd()));
  const HWND popup = format->GetPopup()->GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return format->IsDropListShown() && Viewable(popup); }));
  // The current pick is the highlighted row of the list that opens.
  EXPECT_EQ(list->GetCurSel(), at);
  ASSERT_TRUE(Xdo({"key", "Down", "Down", "Down", "Up"}));
  EXPECT_TRUE(PumpUntil([&] { return list->GetCurSel() == at + 2; }, 20000)) << list->GetCurSel();
  EXPECT_TRUE(format->IsDropListShown()) << "an arrow closed the list";
  format->GetWindowText(caption);
  EXPECT_EQ(caption, before) << "an arrow picked";
  ASSERT_TRUE(ShowsOwnRendering(popup));
  orv::image::SaveSurface(*Grab(popup), std::string(::testing::TempDir()) + "advanced_setting_keys_list.png");
  ASSERT_TRUE(Xdo({"key", "Return"}));
  EXPECT_TRUE(PumpUntil([&] {
    format->GetWindowText(caption);
    return caption == wanted;
  }, 20000)) << caption.ToUtf8();
  EXPECT_FALSE(format->IsDropListShown());
  EXPECT_EQ(app.m_stOutputSettings.m_strFormat, wanted);
  EXPECT_TRUE(::IsWindowVisible(h)) << "Return in the list ended the dialog";
  dlg.DestroyWindow();
}

}  // namespace
