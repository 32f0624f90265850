// The report list view's scrolling as a user meets it: its own bars keep the
// view's scroll state, the wheel by its distance, the bars' arrows and thumb,
// horizontal scrolling of rows and header, and LVN_BEGINSCROLL/LVN_ENDSCROLL.
#include <gtest/gtest.h>

#include <vector>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;

class ScrollHost : public CWnd {
 public:
  struct Note {
    UINT code;
    int dx, dy;
  };
  std::vector<Note> notes;
  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
    auto* nm = reinterpret_cast<NMHDR*>(l);
    if (nm->code == LVN_BEGINSCROLL || nm->code == LVN_ENDSCROLL) {
      auto* s = reinterpret_cast<NMLVSCROLL*>(l);
      notes.push_back({nm->code, s->dx, s->dy});
    }
    return CWnd::OnNotify(w, l, result);
  }
};

struct ListScrollFixture : ::testing::Test {
  Driver d;
  ScrollHost host;
  CListCtrl list;
  int rowHeight = 0;
  void SetUp() override {
    InitCommonControls();
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 210, 160), &host, 9));
    list.InsertColumn(0, L"Name", LVCFMT_LEFT, 150);
    list.InsertColumn(1, L"Size", LVCFMT_LEFT, 150);
    list.InsertColumn(2, L"Time", LVCFMT_LEFT, 100);
    for (int i = 0; i < 30; ++i) {
      list.InsertItem(i, L"row");
      list.SetItemText(i, 1, L"size");
    }
    d.RunUntilIdle();
    CRect r0, r1;
    list.GetItemRect(0, &r0, LVIR_BOUNDS);
    list.GetItemRect(1, &r1, LVIR_BOUNDS);
    rowHeight = r1.top - r0.top;
    host.notes.clear();
  }
  SCROLLINFO Info(int bar) {
    SCROLLINFO si{};
    EXPECT_TRUE(list.GetScrollInfo(bar, &si, SIF_ALL));
    return si;
  }
};

TEST_F(ListScrollFixture, TheBarsKeepTheViewsScrollState) {
  EXPECT_TRUE(list.GetStyle() & WS_VSCROLL);
  EXPECT_TRUE(list.GetStyle() & WS_HSCROLL);
  CRect cr;
  list.GetClientRect(&cr);
  EXPECT_EQ(cr.Width(), 200 - GetSystemMetrics(SM_CXVSCROLL));
  const SCROLLINFO v = Info(SB_VERT);
  EXPECT_EQ(v.nMax, 29);
  EXPECT_EQ(static_cast<int>(v.nPage), list.GetCountPerPage());
  EXPECT_EQ(v.nPos, 0);
  const SCROLLINFO h = Info(SB_HORZ);
  EXPECT_EQ(h.nMax, 399);
  EXPECT_EQ(static_cast<int>(h.nPage), cr.Width());
  EXPECT_EQ(list.GetScrollLimit(SB_VERT), 30 - list.GetCountPerPage());
  list.EnsureVisible(29, FALSE);
  EXPECT_EQ(Info(SB_VERT).nPos, 30 - list.GetCountPerPage());
  // Bars go once nothing is left to scroll.
  list.SetColumnWidth(2, 10);
  list.SetColumnWidth(1, 10);
  EXPECT_FALSE(list.GetStyle() & WS_HSCROLL);
  list.DeleteAllItems();
  EXPECT_FALSE(list.GetStyle() & WS_VSCROLL);
  EXPECT_EQ(list.GetTopIndex(), 0);
}

TEST_F(ListScrollFixture, TheWheelScrollsByItsDistance) {
  const POINT over = d.ScreenPoint(list, POINT{50, 60});
  d.Wheel(over, -WHEEL_DELTA);
  EXPECT_EQ(list.GetTopIndex(), 3);
  ASSERT_EQ(host.notes.size(), 2u);
  EXPECT_EQ(host.notes[0].code, static_cast<UINT>(LVN_BEGINSCROLL));
  EXPECT_EQ(host.notes[1].code, static_cast<UINT>(LVN_ENDSCROLL));
  EXPECT_EQ(host.notes[1].dy, 3 * rowHeight);
  // Half notches add up: two of them are one notch.
  d.Wheel(over, -WHEEL_DELTA / 2);
  d.Wheel(over, -WHEEL_DELTA / 2);
  EXPECT_EQ(list.GetTopIndex(), 6);
  EXPECT_EQ(Info(SB_VERT).nPos, 6);
  d.Wheel(over, 4 * WHEEL_DELTA);
  EXPECT_EQ(list.GetTopIndex(), 0);
  // At the top already: nothing moves, nothing is sent.
  host.notes.clear();
  d.Wheel(over, WHEEL_DELTA);
  EXPECT_TRUE(host.notes.empty());
}

TEST_F(ListScrollFixture, TheBarsArrowsAndThumbScrollTheRows) {
  CRect wr;
  list.GetWindowRect(&wr);
  const int barX = wr.right - 8;
  const int barBottom = wr.bottom - GetSystemMetrics(SM_CYHSCROLL);
  d.Click(POINT{barX, barBottom - 5});  // the down arrow
  EXPECT_EQ(list.GetTopIndex(), 1);
  d.Click(POINT{barX, barBottom - 25});  // the track below the thumb
  EXPECT_EQ(list.GetTopIndex(), 1 + list.GetCountPerPage());
  // The thumb dragged to the end of its track.
  const SCROLLINFO v = Info(SB_VERT);
  const int track = barBottom - wr.top - 2 * GetSystemMetrics(SM_CYVSCROLL);
  const int thumbLen = std::max(8, track * static_cast<int>(v.nPage) / 30);
  const int thumbTop = wr.top + GetSystemMetrics(SM_CYVSCROLL) + v.nPos * (track - thumbLen) / (30 - static_cast<int>(v.nPage));
  d.Drag(POINT{barX, thumbTop + 2}, POINT{barX, wr.bottom + 100}, 6);
  EXPECT_EQ(list.GetTopIndex(), 30 - list.GetCountPerPage());
  // The first row in view is drawn at the top.
  CRect row;
  list.GetItemRect(list.GetTopIndex(), &row, LVIR_BOUNDS);
  CHeaderCtrl* header = list.GetHeaderCtrl();
  CRect hr;
  header->GetClientRect(&hr);
  EXPECT_EQ(row.top, hr.Height());
}

TEST_F(ListScrollFixture, HorizontalScrollingMovesRowsAndHeader) {
  CRect wr;
  list.GetWindowRect(&wr);
  const int arrowRight = wr.right - GetSystemMetrics(SM_CXVSCROLL) - 5;
  d.Click(POINT{arrowRight, wr.bottom - 8});
  const int line = Info(SB_HORZ).nPos;
  EXPECT_GT(line, 0);
  list.Scroll(CSize(100, 0));
  EXPECT_EQ(Info(SB_HORZ).nPos, line + 100);
  ASSERT_FALSE(host.notes.empty());
  EXPECT_EQ(host.notes.back().dx, 100);
  CRect sub;
  list.GetSubItemRect(0, 1, LVIR_BOUNDS, sub);
  EXPECT_EQ(sub.left, 150 - (line + 100));
  // The header follows the columns.
  CRect hdr;
  list.GetHeaderCtrl()->GetWindowRect(&hdr);
  EXPECT_EQ(hdr.left, wr.left - (line + 100));
  // A click lands on the column drawn under the pointer.
  LVHITTESTINFO hit{};
  hit.pt = CPoint(sub.left + 5, sub.top + 2);
  EXPECT_EQ(list.SubItemHitTest(&hit), 0);
  EXPECT_EQ(hit.iSubItem, 1);
  // Far right stops where the last column ends at the view's edge.
  list.Scroll(CSize(100000, 0));
  CRect cr;
  list.GetClientRect(&cr);
  EXPECT_EQ(Info(SB_HORZ).nPos, 400 - cr.Width());
}

}  // namespace
