// The list control: items, columns and sub-items kept in step, item data,
// selection with its notifications, scrolling to an item, owner-drawn rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;

// Drives a report-style list inside a host window and compares what the list holds, what it tells
// its parent and what it paints. The host records item changes and clicks before passing the
// notification on to CWnd, and can answer the row height request itself. The derived list notes
// the list view messages that reach DefWindowProc and the rows it is asked to draw. The fixture
// owns the driver, the host and the list, and a test has to call Make before it uses the list.
class CListHost : public CWnd {
 public:
  struct Change {
    int item;
    UINT oldState, newState;
  };
  std::vector<Change> changes;
  std::vector<int> clicks;
  // Zero leaves WM_MEASUREITEM to CWnd. It has to be set before Make, because a fixed-height
  // owner-drawn list asks for its row height early on.
  int rowHeight = 0;

  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
    auto* nm = reinterpret_cast<NMHDR*>(l);
    // The code is checked before the cast: the pointer may be read as a larger structure only for
    // the notifications that carry one.
    if (nm->code == LVN_ITEMCHANGED) {
      auto* lv = reinterpret_cast<NMLISTVIEW*>(l);
      changes.push_back({lv->iItem, lv->uOldState, lv->uNewState});
    } else if (nm->code == NM_CLICK) {
      clicks.push_back(reinterpret_cast<NMITEMACTIVATE*>(l)->iItem);
    }
    return CWnd::OnNotify(w, l, result);
  }
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_MEASUREITEM && rowHeight > 0) {
      reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = static_cast<UINT>(rowHeight);
      return TRUE;
    }
    return CWnd::WindowProc(msg, w, l);
  }
};

// Sees the list's messages in DefWindowProc, as a derived list does.
class CWatchedList : public CListCtrl {
 public:
  std::vector<UINT> seen;
  std::vector<UINT> drawn;
  LRESULT DefWindowProc(UINT msg, WPARAM w, LPARAM l) override {
    // Recorded before the base call, so a message counts even if its operation fails.
    if (msg >= LVM_FIRST && msg < LVM_FIRST + 0x100) seen.push_back(msg);
    return CListCtrl::DefWindowProc(msg, w, l);
  }
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    // The fill colour encodes the state, green for a plain row and blue for a selected one, so a
    // test can read the selection from a pixel.
    drawn.push_back(dis->itemID);
    CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(0, 0, 255)
                                                                                             : RGB(0, 255, 0));
  }
};

struct ListFixture : ::testing::Test {
  Driver d;
  CListHost host;
  CWatchedList list;
  // Called by the test rather than from SetUp, because the styles differ per test and some must be
  // there at creation. A failed ASSERT leaves this helper, not the test that called it.
  void Make(DWORD extraStyle) {
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | extraStyle, CRect(0, 0, 200, 120), &host, 55));
  }
};

TEST_F(ListFixture, ItemsAndColumnsStayInStep) {
  Make(0);
  EXPECT_EQ(list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100), 0);
  EXPECT_EQ(list.InsertColumn(1, L"Size", LVCFMT_LEFT, 60), 1);
  EXPECT_EQ(list.InsertItem(0, L"a"), 0);
  EXPECT_EQ(list.InsertItem(0, L"b"), 0);  // before "a"
  EXPECT_EQ(list.InsertItem(99, L"c"), 2);  // past the end: appended
  // The order is now b, a, c, so index 1 is "a".
  EXPECT_TRUE(list.SetItemText(1, 1, L"a-size"));
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.GetItemText(0, 0), L"b");
  EXPECT_EQ(list.GetItemText(1, 0), L"a");
  EXPECT_EQ(list.GetItemText(1, 1), L"a-size");

  // A column inserted in front moves the sub-items with it.
  list.InsertColumn(0, L"First", LVCFMT_LEFT, 30);
  EXPECT_EQ(list.GetItemText(1, 1), L"a");
  EXPECT_EQ(list.GetItemText(1, 2), L"a-size");
  // Removes the "Name" column, which the insertion moved to 1; "a-size" then slides from sub-item
  // 2 to 1.
  EXPECT_TRUE(list.DeleteColumn(1));
  EXPECT_EQ(list.GetItemText(1, 1), L"a-size");
  EXPECT_FALSE(list.DeleteColumn(5));

  // Attached to "c" at index 2. Once row 0 is deleted the same value has to be found at index 1,
  // which shows that data moves with its item.
  EXPECT_TRUE(list.SetItemData(2, 0xC0FFEE));
  EXPECT_EQ(list.GetItemData(2), 0xC0FFEEu);
  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_EQ(list.GetItemData(1), 0xC0FFEEu);
  EXPECT_FALSE(list.DeleteItem(7));
  EXPECT_EQ(list.GetItemText(7, 0), L"");
  EXPECT_FALSE(list.SetItemText(7, 0, L"x"));

  // Longer than the 256 or 512 characters of a typical fixed buffer, so a cut on the way in or out
  // would show.
  const std::wstring longText(700, L'z');
  list.SetItemText(0, 0, longText.c_str());
  EXPECT_EQ(std::wstring(list.GetItemText(0, 0).GetString()), longText);

  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
  // The wrapper calls above must have travelled as real messages through DefWindowProc, or a
  // derived list could not watch them.
  for (UINT m : {LVM_INSERTITEMW, LVM_DELETEITEM, LVM_INSERTCOLUMNW, LVM_DELETECOLUMN, LVM_DELETEALLITEMS}) {
    EXPECT_NE(std::find(list.seen.begin(), list.seen.end(), m), list.seen.end()) << m;
  }
}

TEST_F(ListFixture, SelectionNotifiesAndFollowsClicksAndKeys) {
  Make(LVS_SINGLESEL);
  list.InsertColumn(0, L"Name", LVCFMT_LEFT, 150);
  for (int i = 0; i < 4; ++i) list.InsertItem(i, (L"row" + std::to_wstring(i)).c_str());
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), -1);
  EXPECT_EQ(list.GetFirstSelectedItemPosition(), nullptr);

  EXPECT_TRUE(list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
  ASSERT_EQ(host.changes.size(), 1u);
  EXPECT_EQ(host.changes[0].item, 1);
  EXPECT_EQ(host.changes[0].oldState, 0u);
  EXPECT_EQ(host.changes[0].newState, LVIS_SELECTED);
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);  // no change, no notice
  EXPECT_EQ(host.changes.size(), 1u);

  // Single selection: selecting 3 clears 1.
  host.changes.clear();
  list.SetItemState(3, LVIS_SELECTED, LVIS_SELECTED);
  EXPECT_EQ(list.GetSelectedCount(), 1u);
  POSITION pos = list.GetFirstSelectedItemPosition();
  ASSERT_NE(pos, nullptr);
  // Returns the item and advances pos, which becomes null because no further row is selected.
  EXPECT_EQ(list.GetNextSelectedItem(pos), 3);
  EXPECT_EQ(pos, nullptr);
  // Two notices: row 1 losing its selection comes first, then row 3 gaining it.
  ASSERT_EQ(host.changes.size(), 2u);
  EXPECT_EQ(host.changes[0].item, 1);
  EXPECT_EQ(host.changes[0].newState, 0u);

  // A click selects and focuses the row under it, then NM_CLICK on release.
  CRect row;
  ASSERT_TRUE(list.GetItemRect(2, &row, LVIR_BOUNDS));
  d.Click(d.ScreenPoint(list.m_hWnd, CPoint(20, (row.top + row.bottom) / 2)));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 2);
  EXPECT_EQ(host.clicks, (std::vector<int>{2}));
  EXPECT_EQ(list.HitTest(CPoint(20, row.top + 1)), 2);
  // y 119 is the last line of the 120-pixel list, which four rows are expected not to reach.
  EXPECT_EQ(list.HitTest(CPoint(20, 119)), -1);  // below the last row

  d.Key(VK_DOWN);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
  d.Key(VK_DOWN);  // already the last
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 3);
}

TEST_F(ListFixture, EnsureVisibleScrollsByRows) {
  Make(0);
  list.InsertColumn(0, L"Name", LVCFMT_LEFT, 150);
  for (int i = 0; i < 30; ++i) list.InsertItem(i, L"r");
  // The page size is asked for, not assumed. It must lie between 1 and 30, or the calls below
  // would have nothing to scroll.
  const int page = list.GetCountPerPage();
  ASSERT_GT(page, 1);
  ASSERT_LT(page, 30);
  EXPECT_EQ(list.GetTopIndex(), 0);
  list.EnsureVisible(20, FALSE);
  // Scrolls just far enough to make row 20 the last full one. With a page of 5 the top is 20 - 5 +
  // 1 = 16, showing rows 16 to 20.
  EXPECT_EQ(list.GetTopIndex(), 20 - page + 1);
  list.EnsureVisible(2, FALSE);
  // Going up, the wanted row becomes the top one instead.
  EXPECT_EQ(list.GetTopIndex(), 2);
  CRect r0, r1;
  list.GetItemRect(2, &r0, LVIR_BOUNDS);
  list.GetItemRect(3, &r1, LVIR_BOUNDS);
  // Scroll takes pixels, so the row height is measured as the distance between two neighbouring
  // tops.
  list.Scroll(CSize(0, r1.top - r0.top));  // one row down
  EXPECT_EQ(list.GetTopIndex(), 3);
  list.Scroll(CSize(0, -100000));
  EXPECT_EQ(list.GetTopIndex(), 0);
  // Deleting rows never leaves the view scrolled past the end.
  list.EnsureVisible(29, FALSE);
  // Row 0 goes 25 times, leaving five rows, so the old top index would lie past the end.
  for (int i = 0; i < 25; ++i) list.DeleteItem(0);
  EXPECT_EQ(list.GetTopIndex(), 0);
}

TEST_F(ListFixture, OwnerDrawnRowsAreMeasuredByTheParentAndDrawnByTheControl) {
  host.rowHeight = 30;
  // Without a column header row 0 starts at y 0, which puts row 1 at exactly 30.
  Make(LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER);
  list.InsertColumn(0, L"Name", LVCFMT_LEFT, 200);
  list.InsertItem(0, L"a");
  list.InsertItem(1, L"b");
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  CRect r;
  ASSERT_TRUE(list.GetItemRect(1, &r, LVIR_BOUNDS));
  EXPECT_EQ(r.top, 30);
  EXPECT_EQ(r.Height(), 30);
  // Drops rows drawn earlier, so the list below holds this one repaint.
  list.drawn.clear();
  list.Invalidate();
  list.UpdateWindow();
  EXPECT_EQ(list.drawn, (std::vector<UINT>{0, 1}));
  // Rows are 30 high: y 10 falls in row 0, unselected, and y 40 in row 1, selected.
  EXPECT_EQ(d.ClientPixel(list.m_hWnd, 10, 10), RGB(0, 255, 0));
  EXPECT_EQ(d.ClientPixel(list.m_hWnd, 10, 40), RGB(0, 0, 255));
}

}  // namespace
