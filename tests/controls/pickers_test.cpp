// Drop-down list buttons and colour pickers in their demo window (9011),
// driven by clicks and keys and checked by what the user and the parent see.
#include <gtest/gtest.h>

#include "app/BrannochApp.h"
#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"
#include "tests/controls/list_demos.h"

namespace {

using orv::platform::test::Driver;
using orv::platform::test::MessageSpy;
using orv::test::CDropDemoDlg;
using orv::test::kContainerId;

class PickersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dlg.Create(9011));
    dlg.ShowWindow(SW_SHOW);
    d.RunUntilIdle();
  }
  void TearDown() override {
    orv::platform::SetColorDialogHook(nullptr);
    dlg.DestroyWindow();
  }
  // Posted picks the dialog received: (button id, index).
  std::vector<std::pair<WPARAM, LPARAM>> Picks(const MessageSpy& spy) {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    for (const auto& e : spy.Entries())
      if (e.hwnd == dlg.m_hWnd && e.message == WM_DROPLIST_SELECT) out.emplace_back(e.wParam, e.lParam);
    return out;
  }
  // The screen point of item i of an open popup.
  POINT ItemPoint(CDropButton& b, int i) {
    CDropList* list = b.GetDropList();
    return d.ScreenPoint(list->m_hWnd, POINT{20, i * list->ItemHeight() + list->ItemHeight() / 2});
  }
  CRect ScreenRect(CWnd& w) {
    CRect rc;
    w.GetWindowRect(&rc);
    return rc;
  }

  Driver d;
  CDropDemoDlg dlg;
};

TEST_F(PickersTest, PopupOpensUnderTheButtonSizedToItsItemsWithoutCapture) {
  struct Case {
    CDropButton* button;
    int listHeight;
  } cases[] = {{&dlg.container, 5 * 15}, {&dlg.empty, 100}};
  for (const Case& c : cases) {
    d.Click(c.button->m_hWnd);
    d.RunUntilIdle();
    ASSERT_TRUE(c.button->IsDropListShown());
    EXPECT_EQ(::GetCapture(), nullptr);  // else the popup could never be picked from
    CRect popup = ScreenRect(*c.button->GetPopup()), button = ScreenRect(*c.button);
    CRect listClient;
    c.button->GetDropList()->GetClientRect(&listClient);
    EXPECT_EQ(popup.top, button.bottom - 1);
    EXPECT_EQ(popup.left, button.left);
    EXPECT_EQ(popup.Width(), button.Width());
    EXPECT_EQ(listClient.Height(), c.listHeight);
    EXPECT_EQ(c.button->GetDropList()->ItemHeight(), 15);
    if (c.button == &dlg.container) {
      std::string png = std::string(::testing::TempDir()) + "drop_list_demo.png";
      ASSERT_TRUE(d.SaveScreen(png));
      std::printf("drop list screenshot: %s\n", png.c_str());
    }
    // A second press on the button closes it.
    d.Click(c.button->m_hWnd);
    d.RunUntilIdle();
    EXPECT_FALSE(c.button->IsDropListShown());
  }
}

TEST_F(PickersTest, ClickPicksPostToTheParentAndSetTheCaption) {
  MessageSpy spy(dlg.m_hWnd);
  for (int round = 0; round < 2; ++round) {
    d.Click(dlg.container.m_hWnd);
    d.RunUntilIdle();
    ASSERT_TRUE(dlg.container.IsDropListShown());
    d.Click(ItemPoint(dlg.container, 2));
    d.RunUntilIdle();
    EXPECT_FALSE(dlg.container.IsDropListShown());
  }
  CString caption;
  dlg.container.GetWindowText(caption);
  EXPECT_EQ(caption, CString(L"MKV"));
  // The same item picked twice is told twice.
  auto picks = Picks(spy);
  ASSERT_EQ(picks.size(), 2u);
  for (auto p : picks) EXPECT_EQ(p, (std::pair<WPARAM, LPARAM>{kContainerId, 2}));
  EXPECT_EQ(dlg.container.GetDropList()->SavedIndex(), 2);
}

// The keys in an open list, the mouse over it or still on the button that
// opened it: an arrow moves the highlight and tells nobody, Return picks what
// is highlighted, Tab and Esc close the list and keep the earlier pick.
TEST_F(PickersTest, KeysMoveTheHighlightAndReturnPicks) {
  for (bool overPopup : {true, false}) {
    SCOPED_TRACE(overPopup ? "mouse over the popup" : "mouse on the button");
    MessageSpy spy(dlg.m_hWnd);
    d.AdvanceClock(1000);  // each click a click of its own, not a double click
    d.Click(dlg.container.m_hWnd);
    d.RunUntilIdle();
    ASSERT_TRUE(dlg.container.IsDropListShown());
    const int from = dlg.container.GetDropList()->GetCurSel();
    if (overPopup) d.MoveTo(ItemPoint(dlg.container, 1));
    d.Key(VK_DOWN);
    d.RunUntilIdle();
    EXPECT_TRUE(dlg.container.IsDropListShown());
    EXPECT_TRUE(Picks(spy).empty());
    const int highlighted = dlg.container.GetDropList()->GetCurSel();
    EXPECT_EQ(highlighted, from < 0 ? 0 : from + 1);
    d.Key(VK_RETURN);
    d.RunUntilIdle();
    EXPECT_FALSE(dlg.container.IsDropListShown());
    ASSERT_EQ(Picks(spy).size(), 1u);
    EXPECT_EQ(static_cast<int>(Picks(spy)[0].second), highlighted);
    EXPECT_EQ(dlg.container.GetDropList()->SavedIndex(), highlighted);

    for (UINT close : {VK_TAB, VK_ESCAPE}) {
      spy.Clear();
      CString before, after;
      dlg.container.GetWindowText(before);
      d.AdvanceClock(1000);
      d.Click(dlg.container.m_hWnd);
      d.RunUntilIdle();
      ASSERT_TRUE(dlg.container.IsDropListShown());
      d.Key(VK_DOWN);
      d.Key(close);
      d.RunUntilIdle();
      EXPECT_FALSE(dlg.container.IsDropListShown());
      EXPECT_TRUE(Picks(spy).empty());
      EXPECT_EQ(dlg.container.GetDropList()->GetCurSel(), highlighted);
      dlg.container.GetWindowText(after);
      EXPECT_EQ(after, before);
    }
  }
}

TEST_F(PickersTest, ColourPickersStoreLowerCaseHexInTheirOrder) {
  orv::platform::SetColorDialogHook([](const CHOOSECOLORW&) {
    return orv::platform::ColorDialogAnswer{true, RGB(5, 200, 16)};
  });
  theApp.m_strMarkColour = L"";
  d.Click(dlg.colour.m_hWnd);
  d.RunUntilIdle();
  EXPECT_FALSE(dlg.colour.IsDropListShown());
  EXPECT_EQ(theApp.m_strMarkColour, CString(L"05c810"));
  EXPECT_EQ(theApp.m_clrWatermarkTextLive[0], 5);
  EXPECT_EQ(theApp.m_clrWatermarkTextLive[1], 200);
  EXPECT_EQ(theApp.m_clrWatermarkTextLive[2], 16);
  // Cancel changes nothing.
  orv::platform::SetColorDialogHook([](const CHOOSECOLORW&) { return orv::platform::ColorDialogAnswer{false, 0}; });
  d.Click(dlg.colour.m_hWnd);
  d.RunUntilIdle();
  EXPECT_EQ(theApp.m_strMarkColour, CString(L"05c810"));

  // The subtitle picker stores blue, green, red.
  orv::platform::SetColorDialogHook([](const CHOOSECOLORW&) {
    return orv::platform::ColorDialogAnswer{true, RGB(5, 200, 16)};
  });
  CDropButton subtitle;
  ASSERT_TRUE(subtitle.CreateDropList(L"", CRect(10, 150, 100, 170), &dlg, CDropButton::kSubtitleColourId, -1, -1, 0, 0,
                                      nullptr, 0));
  d.RunUntilIdle();
  d.Click(subtitle.m_hWnd);
  d.RunUntilIdle();
  EXPECT_EQ(theApp.m_strSubtitleColour, CString(L"10c805"));
}

TEST_F(PickersTest, ListBookkeepingAndRefusals) {
  CDropList* list = dlg.empty.GetDropList();
  EXPECT_EQ(list->AddGroupItem(L"x", 2, 0, 0), -1);  // more than one past the group count
  EXPECT_EQ(list->GetCount(), 0);
  // Headers group their items; deleting a header takes its items along.
  EXPECT_EQ(list->AddGroupItem(L"Video", 1, 0, 0), 0);
  list->AddGroupItem(L"b", 1, 0, 0);
  list->AddGroupItem(L"a", 1, 0, 0);
  list->AddGroupItem(L"Audio", 2, 0, 0);
  list->AddGroupItem(L"mp3", 2, 0, 0);
  CString t;
  list->GetText(1, t);
  EXPECT_EQ(t, CString(L"a"));  // sorted inside its group
  EXPECT_EQ(list->DeleteString(9), -1);
  EXPECT_EQ(list->DeleteString(0), 2);
  list->GetText(0, t);
  EXPECT_EQ(t, CString(L"Audio"));
  EXPECT_TRUE(list->ItemRecord(0)->header);
  // A click on a header keeps the popup open.
  d.Click(dlg.empty.m_hWnd);
  d.RunUntilIdle();
  d.Click(ItemPoint(dlg.empty, 0));
  d.RunUntilIdle();
  EXPECT_TRUE(dlg.empty.IsDropListShown());

  // The main window reads WM_USER+102 as something else: refused as a parent.
  CWnd* main = theApp.m_pMainWnd;
  theApp.m_pMainWnd = &dlg;
  CDropButton onMain;
  EXPECT_FALSE(onMain.CreateDropList(L"", CRect(0, 0, 50, 20), &dlg, 2300, -1, -1, 0, 0, nullptr, 0));
  EXPECT_EQ(onMain.m_hWnd, nullptr);
  theApp.m_pMainWnd = main;
}

}  // namespace
