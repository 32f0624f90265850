// Owner-drawn list and combo boxes: WM_MEASUREITEM / WM_DRAWITEM reflected to
// the control's class, their order and rectangles, item geometry, and the
// list's own scroll bar, wheel and keys.
#include <gtest/gtest.h>

#include <vector>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::CommandsOf;
using orv::platform::test::Driver;
using orv::platform::test::MessageSpy;

struct Call {
  char kind;  // 'm' measure, 'd' draw
  int item;
  RECT rc;
  UINT state;
  ULONG_PTR data;
};

template <class Base>
class Recorder : public Base {
 public:
  std::vector<Call> calls;
  int height = 20;
  bool variable = false;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
    calls.push_back({'m', static_cast<int>(mis->itemID), RECT{}, mis->CtlType, mis->itemData});
    mis->itemHeight = variable ? (mis->itemID % 2 ? 30 : 10) : static_cast<UINT>(height);
  }
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    calls.push_back({'d', static_cast<int>(dis->itemID), dis->rcItem, dis->itemState, dis->itemData});
    CDC* dc = CDC::FromHandle(dis->hDC);
    dc->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(200, 0, 0) : RGB(0, 0, 200));
  }
  std::vector<int> Drawn() const {
    std::vector<int> v;
    for (const Call& c : calls)
      if (c.kind == 'd') v.push_back(c.item);
    return v;
  }
};

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class OwnerDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)), L"owner",
                                 WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
  }
  void TearDown() override { parent_.DestroyWindow(); }
  Driver d_;
  CWnd parent_;
};

TEST_F(OwnerDrawTest, FixedItemsAreMeasuredOnceThenDrawnInOrderWithTheirRectangles) {
  Recorder<CListBox> list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                              LBS_NOINTEGRALHEIGHT,
                          CRect(10, 10, 110, 110), &parent_, 5));
  ASSERT_EQ(list.calls.size(), 1u);
  EXPECT_EQ(list.calls[0].kind, 'm');
  EXPECT_EQ(list.calls[0].state, ODT_LISTBOX);
  for (int i = 0; i < 12; ++i) list.AddString(L"item");
  list.SetItemData(4, 44);
  list.calls.clear();
  d_.RunUntilIdle();
  // Twelve rows of 20 in 100 px: the bar is there, five rows are drawn.
  EXPECT_TRUE(list.GetStyle() & WS_VSCROLL);
  ASSERT_EQ(list.Drawn(), (std::vector<int>{0, 1, 2, 3, 4}));
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(SameRect(list.calls[static_cast<std::size_t>(i)].rc, RECT{0, 20 * i, 83, 20 * i + 20})) << i;
    EXPECT_EQ(list.calls[static_cast<std::size_t>(i)].state & ODS_SELECTED, 0u);
  }
  EXPECT_EQ(list.calls[4].data, 44u);
  CRect rc;
  list.GetItemRect(3, &rc);
  EXPECT_EQ(rc, CRect(0, 60, 83, 80));
  BOOL outside = TRUE;
  EXPECT_EQ(list.ItemFromPoint(CPoint(5, 45), outside), 2u);
  EXPECT_FALSE(outside);

  // A click selects and notifies; the selected row is drawn selected.
  MessageSpy spy(parent_);
  list.calls.clear();
  d_.Click(d_.ScreenPoint(list, POINT{20, 45}));
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_EQ(CommandsOf(spy, parent_), (std::vector<std::pair<int, int>>{{5, LBN_SETFOCUS}, {5, LBN_SELCHANGE}}));
  bool sawSelected = false;
  for (const Call& c : list.calls)
    if (c.kind == 'd' && c.item == 2) sawSelected = (c.state & ODS_SELECTED) != 0;
  EXPECT_TRUE(sawSelected);
  EXPECT_EQ(d_.ClientPixel(list, 40, 45), RGB(200, 0, 0));
  EXPECT_EQ(d_.ClientPixel(list, 40, 65), RGB(0, 0, 200));

  // The wheel scrolls three rows a notch; the bar follows; the rows move up.
  list.calls.clear();
  d_.Wheel(d_.ScreenPoint(list, POINT{20, 20}), -WHEEL_DELTA);
  EXPECT_EQ(list.GetTopIndex(), 3);
  EXPECT_EQ(list.GetScrollPos(SB_VERT), 3);
  EXPECT_EQ(list.Drawn(), (std::vector<int>{3, 4, 5, 6, 7}));
  list.GetItemRect(3, &rc);
  EXPECT_EQ(rc.top, 0);
  // The bar's down arrow scrolls a row; End reaches the last row, as far as
  // the view goes.
  d_.Click(d_.ScreenPoint(parent_, POINT{10 + 91, 10 + 95}));
  EXPECT_EQ(list.GetTopIndex(), 4);
  d_.Key(VK_END);
  EXPECT_EQ(list.GetCurSel(), 11);
  EXPECT_EQ(list.GetTopIndex(), 7);
  list.SetItemHeight(0, 50);
  list.GetItemRect(8, &rc);
  EXPECT_EQ(rc, CRect(0, 50, 83, 100));
}

TEST_F(OwnerDrawTest, VariableItemsAreMeasuredOneByOne) {
  Recorder<CListBox> list;
  list.variable = true;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWVARIABLE, CRect(10, 10, 110, 110), &parent_, 6));
  // No LBS_HASSTRINGS: what is added is the item's data.
  for (int i = 0; i < 4; ++i) list.AddString(reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(100 + i)));
  std::vector<int> measured;
  for (const Call& c : list.calls)
    if (c.kind == 'm') measured.push_back(c.item);
  EXPECT_EQ(measured, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(list.calls.back().data, 103u);
  CRect rc;
  list.GetItemRect(2, &rc);
  EXPECT_EQ(rc, CRect(0, 40, 100, 50));  // 10 + 30 above it
  EXPECT_EQ(list.GetItemHeight(1), 30);
  BOOL outside = FALSE;
  EXPECT_EQ(list.ItemFromPoint(CPoint(5, 45), outside), 2u);
  EXPECT_EQ(list.ItemFromPoint(CPoint(5, 95), outside), 3u);
  EXPECT_TRUE(outside);  // past the last item
  EXPECT_EQ(list.GetItemData(3), 103u);
}

TEST_F(OwnerDrawTest, AComboDrawsItsSelectionField) {
  Recorder<CComboBox> combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                           CRect(10, 10, 160, 34), &parent_, 7));
  ASSERT_EQ(combo.calls.size(), 2u);
  EXPECT_EQ(combo.calls[0].item, -1);  // the selection field, then the items
  EXPECT_EQ(combo.calls[1].item, 0);
  EXPECT_EQ(combo.calls[1].state, ODT_COMBOBOX);
  combo.AddString(L"one");
  combo.AddString(L"two");
  combo.SetCurSel(1);
  combo.calls.clear();
  d_.RunUntilIdle();
  ASSERT_EQ(combo.Drawn(), (std::vector<int>{1}));
  EXPECT_TRUE(combo.calls[0].state & ODS_COMBOBOXEDIT);
  EXPECT_EQ(combo.calls[0].rc.left, 1);
  EXPECT_EQ(combo.calls[0].rc.bottom, 23);
  EXPECT_EQ(combo.GetItemHeight(0), 20);
  combo.SetItemHeight(0, 16);
  EXPECT_EQ(combo.GetItemHeight(0), 16);
}

TEST_F(OwnerDrawTest, ALongDropDownListScrollsAndOpensAboveNearTheScreensEnd) {
  CComboBox combo;
  ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, CRect(10, 10, 160, 130), &parent_, 8));
  CRect field;
  combo.GetWindowRect(&field);
  EXPECT_LT(field.Height(), 40);  // the window is the field; the list has the rest
  for (int i = 0; i < 20; ++i) combo.AddString((L"item " + std::to_wstring(i)).c_str());
  combo.SetCurSel(0);
  combo.ShowDropDown(TRUE);
  ASSERT_TRUE(combo.GetDroppedState());
  HWND list = ::WindowFromPoint(POINT{field.left + 10, field.bottom + 5});
  ASSERT_NE(list, combo.m_hWnd);
  EXPECT_TRUE(::GetWindowLongPtr(list, GWL_STYLE) & WS_VSCROLL);  // more items than rows
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  ASSERT_TRUE(::GetScrollInfo(list, SB_VERT, &si));
  EXPECT_EQ(si.nMax, 19);
  const int rows = static_cast<int>(si.nPage);
  d_.Wheel(POINT{field.left + 10, field.bottom + 5}, -WHEEL_DELTA);
  ::GetScrollInfo(list, SB_VERT, &si);
  EXPECT_EQ(si.nPos, 3);
  // The list's own bar: its down arrow scrolls a row, and the list stays open.
  CRect lr;
  ::GetWindowRect(list, &lr);
  d_.Click(POINT{lr.right - 5, lr.bottom - 5});
  ::GetScrollInfo(list, SB_VERT, &si);
  EXPECT_EQ(si.nPos, 4);
  EXPECT_TRUE(combo.GetDroppedState());
  d_.SaveScreen(std::string(::testing::TempDir()) + "combo_dropped.png");
  // A release over a row takes it.
  const int ih = combo.GetItemHeight(0);
  d_.Click(POINT{lr.left + 10, lr.top + 1 + ih / 2});
  EXPECT_EQ(combo.GetCurSel(), 4);
  EXPECT_FALSE(combo.GetDroppedState());
  EXPECT_LE(rows, 20);
  // Near the bottom of the screen the list opens above the field.
  parent_.SetWindowPos(nullptr, 100, GetSystemMetrics(SM_CYSCREEN) - 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  combo.GetWindowRect(&field);
  combo.ShowDropDown(TRUE);
  HWND above = ::WindowFromPoint(POINT{field.left + 10, field.top - 5});
  CRect ar;
  ::GetWindowRect(above, &ar);
  EXPECT_EQ(ar.bottom, field.top);
  combo.ShowDropDown(FALSE);
}

}  // namespace
