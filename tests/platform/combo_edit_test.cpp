// The edit field of a CBS_DROPDOWN combo box, driven by clicks and keys:
// typing and its notifications, the selection messages, the drop list
// filling the field, and the window text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/afxwin.h"
#include "platform/backend/backend.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::CommandsOf;
using orv::platform::test::Driver;
using orv::platform::test::MessageSpy;

class ComboEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)), L"combo",
                                 WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
    ASSERT_TRUE(combo_.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL, CRect(10, 10, 160, 120),
                              &parent_, kId));
    for (LPCWSTR s : {L"alpha", L"beta", L"gamma"}) combo_.AddString(s);
    d_.RunUntilIdle();
  }
  void TearDown() override { parent_.DestroyWindow(); }

  CString Text() const {
    CString t;
    combo_.GetWindowText(t);
    return t;
  }
  std::pair<int, int> Sel() const {
    const DWORD sel = combo_.GetEditSel();
    return {LOWORD(sel), HIWORD(sel)};
  }
  int Count(const MessageSpy& spy, int code) const {
    const auto cmds = CommandsOf(spy, parent_.m_hWnd);
    return static_cast<int>(std::count(cmds.begin(), cmds.end(), std::make_pair(kId, code)));
  }
  // Pixels of the field in the selection colour.
  int HighlightPixels() const {
    auto shot = orv::platform::CaptureWindow(combo_.m_hWnd);
    const COLORREF c = ::GetSysColor(COLOR_HIGHLIGHT);
    const std::uint32_t px = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    int n = 0;
    for (int y = 0; y < shot->Height(); ++y)
      for (int x = 0; x < shot->Width(); ++x) n += (shot->Row(y)[x] & 0xFFFFFF) == px;
    return n;
  }

  static constexpr int kId = 9;
  Driver d_;
  CWnd parent_;
  CComboBox combo_;
};

TEST_F(ComboEditTest, TypingGoesIntoTheFieldWithItsNotifications) {
  CRect field;
  combo_.GetWindowRect(&field);
  MessageSpy spy;
  d_.Click(POINT{field.left + 20, field.CenterPoint().y});
  HWND edit = ::GetFocus();
  ASSERT_NE(edit, combo_.m_hWnd);
  EXPECT_EQ(::GetParent(edit), combo_.m_hWnd);
  EXPECT_EQ(::GetDlgCtrlID(edit), 1001);
  EXPECT_EQ(Count(spy, CBN_SETFOCUS), 1);
  EXPECT_FALSE(combo_.GetDroppedState());  // the field is no button

  d_.Type(L"bet");
  EXPECT_EQ(Text(), L"bet");
  EXPECT_EQ(combo_.GetCurSel(), CB_ERR);  // typed text picks no item
  EXPECT_EQ(Count(spy, CBN_EDITUPDATE), 3);
  EXPECT_EQ(Count(spy, CBN_EDITCHANGE), 3);
  const auto cmds = CommandsOf(spy, parent_.m_hWnd);
  const auto firstUpdate = std::find(cmds.begin(), cmds.end(), std::make_pair(kId, int{CBN_EDITUPDATE}));
  const auto firstChange = std::find(cmds.begin(), cmds.end(), std::make_pair(kId, int{CBN_EDITCHANGE}));
  EXPECT_LT(firstUpdate - cmds.begin(), firstChange - cmds.begin());  // before the field shows it
  EXPECT_EQ(Sel(), std::make_pair(3, 3));
  EXPECT_EQ(HighlightPixels(), 0);

  // Shift+Home selects what was typed; the selection shows.
  d_.KeyWithShift(VK_HOME);
  EXPECT_EQ(Sel(), std::make_pair(0, 3));
  EXPECT_GT(HighlightPixels(), 0);
  d_.SaveWindow(parent_.m_hWnd, std::string(::testing::TempDir()) + "combo_edit.png");
  DWORD from = 9, to = 9;
  combo_.SendMessage(CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 3u);

  // CB_SETEDITSEL: -1 as the end is the end of the text; typing replaces it.
  EXPECT_TRUE(combo_.SetEditSel(1, -1));
  EXPECT_EQ(Sel(), std::make_pair(1, 3));
  d_.Type(L"x");
  EXPECT_EQ(Text(), L"bx");
  EXPECT_TRUE(combo_.SetEditSel(-1, 0));  // no selection: the caret stays
  EXPECT_EQ(Sel(), std::make_pair(2, 2));
  d_.Key(VK_BACK, L'\b');
  EXPECT_EQ(Text(), L"b");
  wchar_t buf[16] = {};
  EXPECT_EQ(combo_.SendMessage(WM_GETTEXT, 16, reinterpret_cast<LPARAM>(buf)), 1);
  EXPECT_STREQ(buf, L"b");

  // The text limit holds for typing.
  EXPECT_TRUE(combo_.LimitText(3));
  d_.Type(L"xyz");
  EXPECT_EQ(Text(), L"bxy");
}

TEST_F(ComboEditTest, TheListStillPicksAndFillsTheField) {
  CRect field;
  combo_.GetWindowRect(&field);
  d_.Click(POINT{field.left + 20, field.CenterPoint().y});
  d_.Type(L"beta");
  MessageSpy spy;

  // F4 opens the list at the item the field names; arrows move, Enter takes.
  d_.Key(VK_F4);
  ASSERT_TRUE(combo_.GetDroppedState());
  d_.Key(VK_DOWN);
  d_.Key(VK_RETURN);
  EXPECT_FALSE(combo_.GetDroppedState());
  EXPECT_EQ(combo_.GetCurSel(), 2);
  EXPECT_EQ(Text(), L"gamma");
  EXPECT_EQ(Sel(), std::make_pair(0, 5));  // the picked text, all selected
  EXPECT_EQ(Count(spy, CBN_SELCHANGE), 1);
  EXPECT_EQ(Count(spy, CBN_EDITCHANGE), 0);  // the user did not type it

  // The button opens the list; a click on a row takes it.
  d_.Click(POINT{field.right - 4, field.CenterPoint().y});
  ASSERT_TRUE(combo_.GetDroppedState());
  const int ih = combo_.GetItemHeight(0);
  d_.Click(POINT{field.left + 10, field.bottom + 1 + ih / 2});
  EXPECT_FALSE(combo_.GetDroppedState());
  EXPECT_EQ(Text(), L"alpha");
  EXPECT_EQ(::GetParent(::GetFocus()), combo_.m_hWnd);  // the field keeps the focus

  // Arrows in the field step through the items with the list closed.
  d_.Key(VK_DOWN);
  EXPECT_EQ(combo_.GetCurSel(), 1);
  EXPECT_EQ(Text(), L"beta");

  // The program's own text goes into the field without edit notifications.
  spy.Clear();
  combo_.SetWindowText(L"own text");
  EXPECT_EQ(Text(), L"own text");
  EXPECT_EQ(Count(spy, CBN_EDITCHANGE) + Count(spy, CBN_EDITUPDATE), 0);
  CString shown;
  ::CWnd::FromHandle(::GetFocus())->GetWindowText(shown);
  EXPECT_EQ(shown, L"own text");
}

TEST_F(ComboEditTest, AListOnlyComboHasNoField) {
  CComboBox list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(10, 40, 160, 140), &parent_, 10));
  EXPECT_EQ(list.SendMessage(CB_GETEDITSEL, 0, 0), CB_ERR);
  EXPECT_EQ(list.SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(0, 1)), CB_ERR);
  EXPECT_EQ(::GetWindow(list.m_hWnd, GW_CHILD), nullptr);
}

}  // namespace

namespace {

// In a dialog, Tab goes into the field with its text selected and on from
// the field to the next control; Enter in the field is the dialog's.
TEST(ComboEditDialog, TabMovesThroughTheFieldAndEnterIsTheDialogs) {
  Driver d;
  CDialogEx dlg(9000);
  ASSERT_TRUE(dlg.Create(9000));
  dlg.ShowWindow(SW_SHOW);
  HWND before = dlg.GetDlgItem(1002)->m_hWnd;  // the Name edit
  HWND combo = ::CreateWindowEx(0, L"ComboBox", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWN, 10, 200, 200,
                                24, dlg.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(77)), nullptr, nullptr);
  ::SetWindowPos(combo, before, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);  // next in the tab order
  HWND after = ::GetNextDlgTabItem(dlg.m_hWnd, combo, FALSE);
  ASSERT_NE(after, before);
  ::SetWindowText(combo, L"typed before");
  ::SetFocus(before);
  d.Key(VK_TAB);
  HWND field = ::GetFocus();
  ASSERT_EQ(::GetParent(field), combo);
  EXPECT_EQ(::SendMessage(combo, CB_GETEDITSEL, 0, 0), MAKELONG(0, 12));
  d.Type(L"new");
  wchar_t buf[32] = {};
  ::GetWindowText(combo, buf, 32);
  EXPECT_STREQ(buf, L"new");
  d.Key(VK_TAB);
  EXPECT_EQ(::GetFocus(), after);
  d.KeyWithShift(VK_TAB);
  EXPECT_EQ(::GetParent(::GetFocus()), combo);
  MessageSpy spy;
  d.Key(VK_RETURN, L'\r');
  const auto cmds = CommandsOf(spy, dlg.m_hWnd);
  EXPECT_NE(std::find(cmds.begin(), cmds.end(), std::make_pair(int{IDOK}, int{BN_CLICKED})), cmds.end());
  if (::IsWindow(dlg.m_hWnd)) dlg.DestroyWindow();
}

}  // namespace
