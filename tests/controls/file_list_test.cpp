// The file list in its demo window (9005): one panel per row that follows
// inserts, deletes, scrolling and header drags, scrolled by its skin bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/BrannochApp.h"
#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"
#include "tests/controls/list_demos.h"

namespace {

using orv::platform::test::Driver;
using orv::test::CFileListDemoDlg;

class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dlg.Create(9005));
    dlg.ShowWindow(SW_SHOW);
    d.RunUntilIdle();
    ASSERT_NE(dlg.frame, nullptr);
  }
  void TearDown() override { dlg.DestroyWindow(); }

  CWnd* Panel(int row) { return dlg.list.GetCellWindow(row, 0); }
  CString Text(int row) {
    CString t;
    Panel(row)->GetWindowText(t);
    return t;
  }
  // Each shown panel sits on its row; the first row below the bottom and
  // every one after it are hidden.
  void ExpectPanelsOnTheirRows() {
    CRect client;
    dlg.list.GetClientRect(&client);
    const int top = dlg.list.GetTopIndex();
    for (int row = 0; row < dlg.list.GetItemCount(); ++row) {
      CWnd* p = Panel(row);
      ASSERT_NE(p, nullptr) << row;
      CRect cell;
      dlg.list.GetCellRect(row, 0, cell);
      bool visible = row >= top && cell.top <= client.bottom;
      EXPECT_EQ(p->IsWindowVisible() != FALSE, visible) << "row " << row << " top " << top;
      if (!visible) continue;
      CRect at;
      p->GetWindowRect(&at);
      dlg.list.ScreenToClient(&at);
      EXPECT_EQ(at, cell) << row << ": " << at.left << "," << at.top << "," << at.right << "," << at.bottom << " cell " << cell.left << "," << cell.top << "," << cell.right << "," << cell.bottom << " client " << client.bottom;
    }
  }
  CSkinScrollBar& Bar() { return dlg.frame->m_sbVert; }

  Driver d;
  CFileListDemoDlg dlg;
};

TEST_F(FileListTest, PanelsFollowInsertsAndDeletesAndKeepTheirOrder) {
  std::string png = std::string(::testing::TempDir()) + "file_list_demo.png";
  ASSERT_TRUE(d.SaveWindow(dlg.m_hWnd, png));
  std::printf("file list screenshot: %s\n", png.c_str());
  ASSERT_EQ(dlg.list.GetItemCount(), CFileListDemoDlg::kRows);
  // Added in order although the list was asked to sort ("10" before "2").
  for (int row = 0; row < CFileListDemoDlg::kRows; ++row) {
    CString want;
    want.Format(L"  clip%02d.mp4", row + 1);
    EXPECT_EQ(Text(row), want);
  }
  EXPECT_FALSE(dlg.list.GetStyle() & LVS_SORTASCENDING);
  ExpectPanelsOnTheirRows();

  CWnd* first = Panel(0);
  dlg.AddRow(0, L"  inserted.mp4");
  d.RunUntilIdle();
  EXPECT_EQ(Panel(1), first);
  EXPECT_EQ(Text(0), CString(L"  inserted.mp4"));
  ExpectPanelsOnTheirRows();
  CWnd* fourth = Panel(3);
  dlg.list.DeleteItem(2);
  d.RunUntilIdle();
  EXPECT_EQ(Panel(2), fourth);
  ExpectPanelsOnTheirRows();
  // Rows past the items: nothing, not a crash.
  const int n = dlg.list.GetItemCount();
  EXPECT_EQ(dlg.list.GetCellWindow(n + 1, 0), nullptr);
  EXPECT_TRUE(dlg.list.GetCellText(n + 1, 0).IsEmpty());
  EXPECT_FALSE(dlg.list.SetCellWindow(n, 0, nullptr));
  EXPECT_FALSE(dlg.list.SetCellWindow(0, 1, nullptr));
}

// A panel's own handler removes its row (the Remove button of a file row).
class SelfRemovingPanel : public CStatic {
 public:
  CListCtrlCustom* list = nullptr;
  bool* alive = nullptr;
  ~SelfRemovingPanel() override { *alive = false; }
  LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
    if (message == WM_APP + 7) {
      list->DeleteItem(0);
      // Still here while the handler runs.
      CString t;
      GetWindowText(t);
      return t.GetLength();
    }
    return CStatic::WindowProc(message, w, l);
  }
};

TEST_F(FileListTest, APanelRemovedFromItsOwnHandlerGoesAfterIt) {
  bool alive = true;
  auto* panel = new SelfRemovingPanel;
  panel->list = &dlg.list;
  panel->alive = &alive;
  dlg.list.InsertItem(0, L"0");
  panel->Create(L"self", WS_CHILD, CRect(0, 0, 10, 10), &dlg.list, 3999);
  ASSERT_TRUE(dlg.list.SetCellWindow(0, 0, panel));
  EXPECT_EQ(panel->SendMessage(WM_APP + 7), 4);
  EXPECT_TRUE(alive);
  d.RunUntilIdle();
  EXPECT_FALSE(alive);
  EXPECT_EQ(dlg.list.GetItemCount(), CFileListDemoDlg::kRows);
  ExpectPanelsOnTheirRows();
}

TEST_F(FileListTest, SkinBarScrollsTheListByDragWheelAndTrack) {
  ASSERT_TRUE(Bar().IsWindowVisible());
  EXPECT_EQ(Bar().State().nMax, CFileListDemoDlg::kRows - 1);
  CRect bar;
  Bar().GetClientRect(&bar);
  // A press on the track below the thumb: one page.
  CRect thumb = Bar().GetPartRect(CSkinScrollBar::kThumb);
  ASSERT_FALSE(thumb.IsRectEmpty());
  // Drawn from the skin: the thumb's face differs from its track.
  EXPECT_NE(d.ClientPixel(Bar().m_hWnd, thumb.CenterPoint().x, thumb.CenterPoint().y),
            d.ClientPixel(Bar().m_hWnd, thumb.CenterPoint().x, thumb.bottom + 10));
  int page = dlg.list.GetCountPerPage();
  d.Click(d.ScreenPoint(Bar().m_hWnd, POINT{bar.Width() / 2, thumb.bottom + 10}));
  d.RunUntilIdle();
  EXPECT_EQ(dlg.list.GetTopIndex(), page);
  EXPECT_EQ(Bar().State().nPos, page);
  ExpectPanelsOnTheirRows();
  // The thumb dragged to the far end: the last page.
  thumb = Bar().GetPartRect(CSkinScrollBar::kThumb);
  d.Drag(d.ScreenPoint(Bar().m_hWnd, thumb.CenterPoint()), d.ScreenPoint(Bar().m_hWnd, POINT{bar.Width() / 2, bar.bottom + 200}));
  d.RunUntilIdle();
  EXPECT_EQ(dlg.list.GetTopIndex(), CFileListDemoDlg::kRows - page);
  EXPECT_EQ(Bar().State().nPos, CFileListDemoDlg::kRows - page);
  ExpectPanelsOnTheirRows();
  // The wheel over the list: back up, the bar follows within its timer.
  for (int notch = 0; notch < CFileListDemoDlg::kRows; ++notch) {
    d.Wheel(d.CenterOf(dlg.list.m_hWnd), 120);
    d.RunUntilIdle();
  }
  d.AdvanceClockBy(600, 100);
  d.RunUntilIdle();
  EXPECT_EQ(dlg.list.GetTopIndex(), 0);
  EXPECT_EQ(Bar().State().nPos, 0);
  ExpectPanelsOnTheirRows();
  // Keys in the list scroll it and nothing breaks.
  dlg.list.SetFocus();
  d.Key(VK_END);
  d.RunUntilIdle();
  ExpectPanelsOnTheirRows();
}

TEST_F(FileListTest, HeaderDragHidesThePanelsUntilItEnds) {
  CHeaderCtrl* header = dlg.list.GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  CRect item;
  header->GetItemRect(0, &item);
  POINT divider = d.ScreenPoint(header->m_hWnd, POINT{item.right - 1, item.Height() / 2});
  d.ButtonDown(divider);
  d.MoveTo(POINT{divider.x + 10, divider.y});
  d.RunUntilIdle();
  EXPECT_FALSE(Panel(0)->IsWindowVisible());
  d.ButtonUp(POINT{divider.x + 10, divider.y});
  d.RunUntilIdle();
  EXPECT_TRUE(Panel(0)->IsWindowVisible());
  ExpectPanelsOnTheirRows();
  // A divider double-click does not resize the column.
  int width = dlg.list.GetColumnWidth(0);
  header->GetItemRect(0, &item);
  d.DoubleClick(d.ScreenPoint(header->m_hWnd, POINT{item.right - 1, item.Height() / 2}));
  d.RunUntilIdle();
  EXPECT_EQ(dlg.list.GetColumnWidth(0), width);
}

TEST_F(FileListTest, UnwrappingGivesTheListItsPlaceBack) {
  CRect before;
  dlg.frame->GetWindowRect(&before);
  EXPECT_TRUE(UnskinWndScroll(&dlg.list));
  dlg.frame = nullptr;
  d.RunUntilIdle();
  EXPECT_EQ(dlg.list.GetParent(), &dlg);
  CRect after;
  dlg.list.GetWindowRect(&after);
  EXPECT_EQ(after, before);
  EXPECT_TRUE(UnskinWndScroll(&dlg.list));  // not wrapped: nothing happens
  EXPECT_EQ(dlg.list.GetParent(), &dlg);
}

}  // namespace

namespace {

// A pixel of a skin bitmap, to compare the bar's face with what it is drawn from.
COLORREF SkinPixel(UINT id, int x, int y) {
  CBitmap bitmap;
  if (!bitmap.LoadBitmap(id)) return CLR_INVALID;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(&bitmap);
  COLORREF c = dc.GetPixel(x, y);
  dc.SelectObject(old);
  return c;
}

class FixedBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dlg.Create(9005));
    dlg.ShowWindow(SW_SHOW);
    d.RunUntilIdle();
    ASSERT_NE(Bar().GetSafeHwnd(), nullptr);
    Bar().GetClientRect(&bar);
  }
  void TearDown() override { dlg.DestroyWindow(); }

  CSkinVerticleScrollbar& Bar() { return dlg.list.m_SkinVerticleScrollbar; }
  COLORREF At(int x, int y) { return d.ClientPixel(Bar().m_hWnd, x, y); }
  // The thumb's face is drawn at top, and the track shows where it is not.
  void ExpectThumbAt(int top) {
    SCOPED_TRACE(top);
    EXPECT_EQ(Bar().m_nThumbTop, top);
    EXPECT_EQ(At(6, top + 13), SkinPixel(138, 6, 13));
    EXPECT_EQ(At(6, top == 36 ? bar.bottom - 62 + 13 : 36 + 13), SkinPixel(141, 6, 0));
  }
  POINT OnBar(int x, int y) { return d.ScreenPoint(Bar().m_hWnd, POINT{x, y}); }

  Driver d;
  CFileListDemoDlg dlg{true};
  CRect bar;
};

TEST_F(FixedBarTest, DrawnBesideTheListFromItsBitmapsAndFollowsTheKeys) {
  std::string png = std::string(::testing::TempDir()) + "file_list_fixed_bar.png";
  ASSERT_TRUE(d.SaveWindow(dlg.m_hWnd, png));
  std::printf("fixed bar screenshot: %s\n", png.c_str());
  CRect list, at;
  dlg.list.GetWindowRect(&list);
  Bar().GetWindowRect(&at);
  EXPECT_EQ(at, CRect(list.right, list.top, list.right + 12, list.bottom + 12));
  const int h = bar.Height();
  struct Piece {
    UINT id;
    int x, y, bx, by;
  };
  for (const Piece& p : {Piece{139, 5, 5, 5, 5}, Piece{140, 6, 11 + 13, 6, 13}, Piece{136, 6, h - 37 + 13, 6, 13},
                         Piece{137, 1 + 5, h - 11 + 5, 5, 5}, Piece{141, 6, h / 2 + 20, 6, 0}})
    EXPECT_EQ(At(p.x, p.y), SkinPixel(p.id, p.bx, p.by)) << p.id;
  ExpectThumbAt(36);

  // End and Home in the list move the thumb to the ends of its travel.
  dlg.list.SetFocus();
  d.Key(VK_END);
  d.RunUntilIdle();
  ASSERT_GT(dlg.list.GetTopIndex(), 0);
  ExpectThumbAt(h - 62);
  d.Key(VK_HOME);
  d.RunUntilIdle();
  ExpectThumbAt(36);
  // Down past the first page: the thumb stands in between, in proportion.
  for (int i = 0; i < dlg.list.GetCountPerPage() + 2; ++i) d.Key(VK_DOWN);
  d.RunUntilIdle();
  const int limit = dlg.list.GetScrollLimit(SB_VERT);
  ASSERT_GT(limit, 0);
  const int pos = dlg.list.GetScrollPos(SB_VERT);
  ASSERT_GT(pos, 0);
  ExpectThumbAt(std::min(h - 62, static_cast<int>(static_cast<double>(h - 98) / limit * pos) + 36));

  // A list that cannot scroll has no thumb.
  dlg.list.DeleteAllItems();
  d.Key(VK_HOME);
  d.RunUntilIdle();
  EXPECT_EQ(At(6, 36 + 13), SkinPixel(141, 6, 0));
}

TEST_F(FixedBarTest, ArrowsTrackAndThumbScrollTheList) {
  const int h = bar.Height();
  // A click on the down arrow: one line.
  d.Click(OnBar(6, h - 24));
  d.RunUntilIdle();
  EXPECT_EQ(dlg.list.GetTopIndex(), 1);
  // Held: a line every 50 ms after the first 250 ms.
  d.ButtonDown(OnBar(6, h - 24));
  d.RunUntilIdle();
  d.AdvanceClockBy(240, 10);
  d.RunUntilIdle();
  EXPECT_EQ(dlg.list.GetTopIndex(), 1);
  d.AdvanceClockBy(120, 10);
  d.RunUntilIdle();
  const int held = dlg.list.GetTopIndex();
  EXPECT_GE(held, 2);
  d.ButtonUp(OnBar(6, h - 24));
  d.RunUntilIdle();
  EXPECT_EQ(dlg.list.GetTopIndex(), held + 1);
  // The up arrow, then the track below the thumb: a page.
  d.Click(OnBar(6, 24));
  d.RunUntilIdle();
  EXPECT_EQ(dlg.list.GetTopIndex(), held);
  dlg.list.SetFocus();
  d.Key(VK_HOME);
  d.RunUntilIdle();
  ASSERT_EQ(dlg.list.GetTopIndex(), 0);
  d.Click(OnBar(6, h - 45));
  d.RunUntilIdle();
  EXPECT_EQ(dlg.list.GetTopIndex(), dlg.list.GetCountPerPage());
  ExpectThumbAt(std::min(h - 62, static_cast<int>(static_cast<double>(h - 98) / dlg.list.GetScrollLimit(SB_VERT) *
                                                  dlg.list.GetScrollPos(SB_VERT)) +
                                     36));
  // The thumb dragged past the end: the last row, the thumb at its end.
  d.Drag(OnBar(6, Bar().m_nThumbTop + 13), OnBar(6, h + 100));
  d.RunUntilIdle();
  EXPECT_EQ(dlg.list.GetTopIndex(), dlg.list.GetScrollLimit(SB_VERT));
  ExpectThumbAt(h - 62);
  // A panel of every row still sits on its row.
  CRect client;
  dlg.list.GetClientRect(&client);
  for (int row = dlg.list.GetTopIndex(); row < dlg.list.GetItemCount(); ++row) {
    CRect cell, p;
    dlg.list.GetCellRect(row, 0, cell);
    if (cell.top > client.bottom) break;
    dlg.list.GetCellWindow(row, 0)->GetWindowRect(&p);
    dlg.list.ScreenToClient(&p);
    EXPECT_EQ(p, cell) << row;
  }
}

}  // namespace
