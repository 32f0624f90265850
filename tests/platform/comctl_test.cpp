// The common controls as a user meets them: image lists drawn over a known
// background, the tree, header, icon list, progress bar, trackbar and
// tooltip driven by clicks, drags, keys and hovering, checked by their
// notifications and by pixels.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;

// A host window that records its children's notifications and scrolls.
class CHost : public CWnd {
 public:
  std::vector<UINT> codes;
  std::vector<std::wstring> selected;  // TVN_SELCHANGED: the new item's text
  std::vector<int> scrolls;            // WM_HSCROLL codes
  std::vector<DWORD> drawStages;       // NM_CUSTOMDRAW of the trackbar
  std::vector<int> widths;             // HDN_ENDTRACK widths
  // Set by the tree test; while null, selection changes are counted in codes but their text is not
  // looked up.
  CTreeCtrl* tree = nullptr;

  // Records first and then passes on to CWnd, except for the custom drawing of control 7, which it
  // answers itself.
  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
    auto* nm = reinterpret_cast<NMHDR*>(l);
    codes.push_back(nm->code);
    if (nm->code == TVN_SELCHANGED && tree) {
      selected.push_back(tree->GetItemText(reinterpret_cast<NMTREEVIEW*>(l)->itemNew.hItem).GetString());
    }
    if (nm->code == HDN_ENDTRACK) widths.push_back(reinterpret_cast<NMHEADER*>(l)->pitem->cxy);
    // Only the trackbar created with id 7 is asked for its item stages; the answer to
    // CDDS_PREPAINT decides whether CDDS_ITEMPREPAINT arrives at all.
    if (nm->code == NM_CUSTOMDRAW && nm->idFrom == 7) {
      auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(l);
      drawStages.push_back(cd->dwDrawStage);
      *result = cd->dwDrawStage == CDDS_PREPAINT ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
      return TRUE;
    }
    return CWnd::OnNotify(w, l, result);
  }
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    // Recorded before the base class handles it, so the vector keeps the order of arrival.
    if (msg == WM_HSCROLL) scrolls.push_back(LOWORD(w));
    return CWnd::WindowProc(msg, w, l);
  }
  bool Got(UINT code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
};

// The driver is declared before the host, so it exists before any window does and is destroyed
// after the host.
struct ControlsFixture : ::testing::Test {
  Driver d;
  CHost host;
  void SetUp() override {
    InitCommonControls();
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    d.RunUntilIdle();
  }
};

// A 32-bit bitmap of `n` cells of `cx` x `cy`, each filled with its colour.
HBITMAP Strip(int cx, int cy, const std::vector<COLORREF>& colors, COLORREF border) {
  HDC screen = ::GetDC(nullptr);
  HBITMAP bmp = ::CreateCompatibleBitmap(screen, cx * static_cast<int>(colors.size()), cy);
  ::ReleaseDC(nullptr, screen);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bmp);
  for (std::size_t i = 0; i < colors.size(); ++i) {
    RECT all{static_cast<int>(i) * cx, 0, static_cast<int>(i + 1) * cx, cy};
    HBRUSH b = ::CreateSolidBrush(border);
    ::FillRect(dc, &all, b);
    ::DeleteObject(b);
    // Leaves a ring of the border colour 2 pixels wide: cell 1 of an 8x8 strip spans x 8 to 15 and
    // its own colour x 10 to 13. When the border is the mask colour, that ring is what must turn
    // transparent.
    RECT inner = all;
    ::InflateRect(&inner, -2, -2);
    b = ::CreateSolidBrush(colors[i]);
    ::FillRect(dc, &inner, b);
    ::DeleteObject(b);
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return bmp;
}

// A bitmap can be selected into one DC at a time, so callers deselect it from their own before
// asking.
COLORREF PixelOf(HBITMAP bmp, int x, int y) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, bmp);
  COLORREF c = ::GetPixel(dc, x, y);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return c;
}

TEST(ImageListTest, MaskedStripIsCutAndDrawnOverTheBackground) {
  constexpr COLORREF kKey = RGB(255, 0, 255), kBack = RGB(10, 20, 30);
  CImageList images;
  ASSERT_TRUE(images.Create(8, 8, ILC_COLOR24 | ILC_MASK, 0, 4));
  CBitmap strip;
  strip.Attach(Strip(8, 8, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)}, kKey));
  // Add returns the index of the first new image. The 24-pixel strip is cut by the list's width of
  // 8 into three, and pixels of kKey go into the mask.
  EXPECT_EQ(images.Add(&strip, kKey), 0);
  EXPECT_EQ(images.GetImageCount(), 3);

  HDC screen = ::GetDC(nullptr);
  HBITMAP target = ::CreateCompatibleBitmap(screen, 16, 8);
  ::ReleaseDC(nullptr, screen);
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, target);
  RECT all{0, 0, 16, 8};
  HBRUSH b = ::CreateSolidBrush(kBack);
  ::FillRect(dc, &all, b);
  ::DeleteObject(b);
  // Image 1 goes to the left half and image 2 to the right, over a background that no image
  // contains, so a pixel left alone can be told from a painted one.
  EXPECT_TRUE(ImageList_Draw(images, 1, dc, 0, 0, ILD_TRANSPARENT));
  EXPECT_TRUE(ImageList_Draw(images, 2, dc, 8, 0, ILD_NORMAL));
  EXPECT_FALSE(ImageList_Draw(images, 3, dc, 0, 0, ILD_NORMAL));  // no such image
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  // Point (4, 4) lies in the coloured middle of the cell, (0, 0) in its ring, and (12, 4) is the
  // middle of the second cell, 8 pixels on.
  EXPECT_EQ(PixelOf(target, 4, 4), RGB(0, 255, 0));
  EXPECT_EQ(PixelOf(target, 0, 0), kBack);  // the mask colour is transparent
  EXPECT_EQ(PixelOf(target, 12, 4), RGB(0, 0, 255));
  ::DeleteObject(target);

  CBitmap one;
  one.Attach(Strip(8, 8, {RGB(1, 2, 3)}, RGB(1, 2, 3)));
  EXPECT_TRUE(images.Replace(0, &one, nullptr));
  // Replace keeps the count at three, so removing one leaves two. SetImageCount then grows the
  // list to five, and -1 as the index removes them all.
  EXPECT_TRUE(images.Remove(1));
  EXPECT_EQ(images.GetImageCount(), 2);
  EXPECT_TRUE(images.SetImageCount(5));
  EXPECT_EQ(images.GetImageCount(), 5);
  EXPECT_TRUE(images.Remove(-1));
  EXPECT_EQ(images.GetImageCount(), 0);
}

TEST_F(ControlsFixture, TreeExpandsAndSelectsByClicksAndKeys) {
  CTreeCtrl tree;
  // Must be set before the first selection, or the host records no item texts.
  host.tree = &tree;
  ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                          CRect(0, 0, 200, 200), &host, 5));
  HTREEITEM video = tree.InsertItem(L"Video");
  HTREEITEM mp4 = tree.InsertItem(L"MP4", video);
  tree.InsertItem(L"MKV", video);
  HTREEITEM audio = tree.InsertItem(L"Audio");
  tree.SetItemData(mp4, 42);
  EXPECT_EQ(tree.GetCount(), 4u);
  EXPECT_EQ(tree.GetRootItem(), video);
  EXPECT_EQ(tree.GetNextSiblingItem(video), audio);
  EXPECT_EQ(tree.GetChildItem(video), mp4);
  EXPECT_EQ(tree.GetParentItem(mp4), video);
  EXPECT_EQ(tree.GetItemData(mp4), 42u);
  d.RunUntilIdle();

  // The button left of "Video" expands it; the children appear as rows.
  CRect row;
  // TRUE asks for the label's rectangle alone, not the whole row, so its left edge can serve to
  // find the button beside it.
  ASSERT_TRUE(tree.GetItemRect(video, &row, TRUE));
  const int rowHeight = tree.GetItemHeight();
  // Aims 10 pixels left of the label at half the row's height: with a label starting at x 30, the
  // click lands at x 20.
  d.Click(d.ScreenPoint(tree, POINT{row.left - 19 + 9, row.top + rowHeight / 2}));
  EXPECT_TRUE(tree.GetItemState(video, TVIS_EXPANDED) & TVIS_EXPANDED);
  // A child has a rectangle only while its parent is expanded, so this call also proves that the
  // click worked.
  ASSERT_TRUE(tree.GetItemRect(mp4, &row, TRUE));
  d.Click(d.ScreenPoint(tree, POINT{row.left + 5, row.CenterPoint().y}));
  EXPECT_EQ(tree.GetSelectedItem(), mp4);
  // The keys walk the visible rows, not the siblings: from MP4 to MKV, then out of the group to
  // Audio.
  d.Key(VK_DOWN);
  d.Key(VK_DOWN);
  EXPECT_EQ(tree.GetItemText(tree.GetSelectedItem()), L"Audio");
  // Three entries and no more: expanding with the button must not have selected Video on the way.
  EXPECT_EQ(host.selected, (std::vector<std::wstring>{L"MP4", L"MKV", L"Audio"}));
  // Left on a child goes to its parent; collapsing a parent with the selection inside selects it.
  tree.SelectItem(mp4);
  d.Key(VK_LEFT);
  EXPECT_EQ(tree.GetSelectedItem(), video);
  d.Key(VK_LEFT);
  EXPECT_FALSE(tree.GetItemState(video, TVIS_EXPANDED) & TVIS_EXPANDED);
  // The children go with their parent, so of four items only Audio stays, and the selection that
  // was on Video is not handed to it.
  EXPECT_TRUE(tree.DeleteItem(video));
  EXPECT_EQ(tree.GetCount(), 1u);
  EXPECT_EQ(tree.GetSelectedItem(), nullptr);
  EXPECT_FALSE(tree.DeleteItem(mp4));  // gone with its parent: refused, not followed
}

TEST_F(ControlsFixture, HeaderDividerDragsAndDoubleClicks) {
  CHeaderCtrl header;
  ASSERT_TRUE(header.Create(WS_CHILD | WS_VISIBLE | HDS_BUTTONS, CRect(0, 0, 300, 20), &host, 6));
  HDITEM item{};
  item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
  item.cxy = 100;
  item.fmt = HDF_STRING | HDF_SORTUP;
  item.pszText = const_cast<LPWSTR>(L"Name");
  EXPECT_EQ(header.InsertItem(0, &item), 0);
  item.pszText = const_cast<LPWSTR>(L"Size");
  item.fmt = HDF_STRING;
  EXPECT_EQ(header.InsertItem(1, &item), 1);
  d.RunUntilIdle();
  // The first column is 100 wide, so its divider is at x 100; dragging it 40 to the right makes
  // the width 140 and moves the second column's left edge there.
  d.Drag(d.ScreenPoint(header, POINT{100, 10}), d.ScreenPoint(header, POINT{140, 10}));
  EXPECT_TRUE(host.Got(HDN_BEGINTRACK));
  ASSERT_EQ(host.widths, std::vector<int>{140});
  CRect r;
  ASSERT_TRUE(header.GetItemRect(1, &r));
  EXPECT_EQ(r.left, 140);
  // The second divider has moved along with the drag: 140 plus the untouched width of 100 is 240.
  d.DoubleClick(d.ScreenPoint(header, POINT{240, 10}));
  EXPECT_TRUE(host.Got(HDN_DIVIDERDBLCLICK));
  // Well away from both dividers, so this counts as a click on the item and not as the start of
  // tracking.
  d.Click(d.ScreenPoint(header, POINT{50, 10}));
  EXPECT_TRUE(host.Got(HDN_ITEMCLICK));
  HDITEM got{};
  got.mask = HDI_FORMAT;
  ASSERT_TRUE(header.GetItem(0, &got));
  // Neither resizing nor clicking alters the sort arrow; changing it is left to the program.
  EXPECT_TRUE(got.fmt & HDF_SORTUP);
}

// A positive result puts b's item first, so larger data leads. The data here are 1 to 3, so the
// difference fits an int.
int CALLBACK ByDataDescending(LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(b - a); }

TEST_F(ControlsFixture, IconListPlacesSelectsSortsAndFinds) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SINGLESEL, CRect(0, 0, 300, 200), &host, 8));
  CImageList icons;
  ASSERT_TRUE(icons.Create(32, 32, ILC_COLOR24, 0, 1));
  CBitmap strip;
  strip.Attach(Strip(32, 32, {RGB(200, 0, 0), RGB(0, 150, 0)}, RGB(0, 0, 0)));
  icons.Add(&strip, nullptr);
  list.SetImageList(&icons, LVSIL_NORMAL);
  for (int i = 0; i < 3; ++i) {
    // The data are one more than the index, and the images alternate, which gives item1 the green
    // icon looked for below.
    list.InsertItem(LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM, i, (L"item" + std::to_wstring(i)).c_str(), 0, 0, i % 2, i + 1);
  }
  d.RunUntilIdle();
  CRect icon;
  ASSERT_TRUE(list.GetItemRect(1, &icon, LVIR_ICON));
  // The icon is 32 pixels square, so 16 in from its corner is the middle, clear of the strip's
  // black border.
  EXPECT_EQ(d.ClientPixel(list, icon.left + 16, icon.top + 16), RGB(0, 150, 0));
  d.Click(d.ScreenPoint(list, icon.CenterPoint()));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
  // The click has given the list the focus. In a single-selection list the arrow moves the
  // selection, so searching from -1 finds the new item alone.
  d.Key(VK_RIGHT);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
  // A position set by the program holds.
  EXPECT_TRUE(list.SetItemPosition(0, CPoint(150, 100)));
  CPoint at;
  ASSERT_TRUE(list.GetItemPosition(0, &at));
  EXPECT_EQ(at, CPoint(150, 100));

  // The data 1, 2, 3 become 3, 2, 1: item2 comes to index 0, item1 stays at 1 and item0 goes to 2.
  // The searches below rely on this order.
  EXPECT_TRUE(list.SortItems(ByDataDescending, 0));
  EXPECT_EQ(list.GetItemText(0, 0), L"item2");
  LVFINDINFO fi{};
  fi.flags = LVFI_PARAM;
  fi.lParam = 1;
  EXPECT_EQ(list.FindItem(&fi), 2);
  fi.flags = LVFI_STRING | LVFI_PARTIAL;
  // Text is matched without regard to case, and the partial flag accepts a beginning of the text.
  fi.psz = L"ITEM1";
  EXPECT_EQ(list.FindItem(&fi), 1);
  fi.psz = L"none";
  EXPECT_EQ(list.FindItem(&fi), -1);
}

TEST_F(ControlsFixture, ReportListHasAHeaderChildAndCheckBoxes) {
  CListCtrl list;
  ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 300, 200), &host, 9));
  list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES);
  list.InsertColumn(0, L"Name", LVCFMT_LEFT, 120);
  list.InsertColumn(1, L"Size", LVCFMT_LEFT, 80);
  list.InsertItem(0, L"a");
  list.InsertItem(1, L"b");
  list.SetItemText(1, 1, L"2 MB");
  d.RunUntilIdle();
  // The list makes this header itself. Its notifications still reach the host, as the checks after
  // the drag show.
  CHeaderCtrl* header = list.GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetDlgCtrlID(), 0);
  EXPECT_EQ(header->GetItemCount(), 2);
  // Dragging the header's divider resizes the list's column.
  d.Drag(d.ScreenPoint(*header, POINT{120, 5}), d.ScreenPoint(*header, POINT{150, 5}));
  EXPECT_EQ(list.GetColumnWidth(0), 150);
  EXPECT_TRUE(host.Got(HDN_ENDTRACK));
  // After the drag the second column begins at 150 and is 80 wide, so x 170 is inside it and clear
  // of the divider. The hit test further down uses the same x.
  d.Click(d.ScreenPoint(*header, POINT{170, 5}));
  EXPECT_TRUE(host.Got(LVN_COLUMNCLICK));

  CRect row;
  ASSERT_TRUE(list.GetItemRect(1, &row, LVIR_BOUNDS));
  EXPECT_FALSE(list.GetCheck(1));
  // Six pixels in from the row's left edge is on the check box; a click on the text would leave
  // the check alone.
  d.Click(d.ScreenPoint(list, POINT{row.left + 6, row.CenterPoint().y}));
  EXPECT_TRUE(list.GetCheck(1));
  LVHITTESTINFO hi{};
  hi.pt = CPoint(170, row.CenterPoint().y);
  // The return value is the row, and the column comes back in iSubItem. Both are 1 here, so each
  // is checked by itself.
  EXPECT_EQ(list.SubItemHitTest(&hi), 1);
  EXPECT_EQ(hi.iSubItem, 1);
  // Grid lines under the rows.
  EXPECT_EQ(d.ClientPixel(list, 60, row.bottom - 1), RGB(0xD0, 0xD0, 0xD0));

  // A 1-pixel-wide small image list sets the row height, as the file list does.
  CImageList rows;
  ASSERT_TRUE(rows.Create(1, 40, ILC_COLOR32, 0, 1));
  list.SetImageList(&rows, LVSIL_SMALL);
  ASSERT_TRUE(list.GetItemRect(1, &row, LVIR_BOUNDS));
  EXPECT_EQ(row.Height(), 40);
  // Detached before the test ends, because rows is declared after the list and so is destroyed
  // before it.
  list.SetImageList(nullptr, LVSIL_SMALL);
}

TEST_F(ControlsFixture, ProgressBarStepsWrapsAndFills) {
  CProgressCtrl bar;
  ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 102, 10), &host, 10));
  bar.SetRange32(0, 200);
  bar.SetStep(50);
  bar.SetPos(100);
  // StepIt returns the position before the step, hence 100 while the bar already stands at 150.
  EXPECT_EQ(bar.StepIt(), 100);
  EXPECT_EQ(bar.GetPos(), 150);
  // From 150 this step reaches 200, which is still in range. The next would make 250, 50 past the
  // end, and so lands on 50.
  bar.StepIt();
  bar.StepIt();  // past the end: wraps to the start, as Win32 does
  EXPECT_EQ(bar.GetPos(), 50);
  // Setting a position clamps where stepping wraps: 500 becomes the upper limit of 200.
  bar.SetPos(500);
  EXPECT_EQ(bar.GetPos(), 200);
  bar.SetPos(100);
  d.RunUntilIdle();
  // At 100 of 200 the fill ends near the middle of the 102-pixel bar, so x 25 is filled and x 75
  // is not.
  EXPECT_EQ(d.ClientPixel(bar, 25, 5), ::GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(d.ClientPixel(bar, 75, 5), ::GetSysColor(COLOR_BTNFACE));
  int lo = 0, hi = 0;
  bar.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 200);
}

TEST_F(ControlsFixture, TrackbarPagesDragsStepsAndDrawsInStages) {
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS | WS_TABSTOP, CRect(0, 0, 220, 30), &host, 7));
  slider.SetRange(0, 100, TRUE);
  slider.SetPageSize(10);
  slider.SetLineSize(1);
  slider.SetPos(50);
  // The drawing stages are recorded only when the trackbar paints, so the pending paint has to run
  // before they are checked.
  d.RunUntilIdle();
  EXPECT_EQ(host.drawStages.front(), CDDS_PREPAINT);
  EXPECT_NE(std::find(host.drawStages.begin(), host.drawStages.end(), CDDS_ITEMPREPAINT), host.drawStages.end());

  CRect thumb, channel;
  slider.GetThumbRect(&thumb);
  slider.GetChannelRect(&channel);
  EXPECT_TRUE(channel.PtInRect(CPoint(thumb.CenterPoint().x, channel.CenterPoint().y)));
  // The click falls in the channel beyond the thumb, which moves by one page towards it: 50 plus
  // 10 is 60.
  d.Click(d.ScreenPoint(slider, POINT{channel.right - 2, thumb.CenterPoint().y}));
  EXPECT_EQ(slider.GetPos(), 60);
  EXPECT_EQ(host.scrolls.front(), TB_PAGEDOWN);
  host.scrolls.clear();
  // Read again because the page step moved the thumb; the old rectangle would make the drag start
  // beside it.
  slider.GetThumbRect(&thumb);
  d.Drag(d.ScreenPoint(slider, thumb.CenterPoint()), d.ScreenPoint(slider, POINT{channel.left, thumb.CenterPoint().y}));
  EXPECT_EQ(slider.GetPos(), 0);
  EXPECT_EQ(host.scrolls.front(), TB_THUMBTRACK);
  EXPECT_EQ(host.scrolls.back(), TB_ENDTRACK);
  // Right makes the position 1 and End takes it to the top. Only the final value is checked.
  d.Key(VK_RIGHT);
  d.Key(VK_END);
  EXPECT_EQ(slider.GetPos(), 100);
}

TEST_F(ControlsFixture, ATrackbarThumbDraggedFarOffSnapsBackUntilThePointerReturns) {
  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(10, 10, 230, 40), &host, 8));
  slider.SetRange(0, 100, TRUE);
  slider.SetPos(30);
  CRect thumb, channel;
  slider.GetThumbRect(&thumb);
  slider.GetChannelRect(&channel);
  const CPoint grab = thumb.CenterPoint();
  // The button stays down until the end of the test, so the moves that follow belong to one drag.
  d.ButtonDown(d.ScreenPoint(slider, grab));
  d.MoveTo(d.ScreenPoint(slider, POINT{grab.x + 60, grab.y}));
  // Kept as measured and not written as a number, since it depends on how many pixels the channel
  // gives each step.
  const int dragged = slider.GetPos();
  EXPECT_GT(dragged, 30);
  // Eight heights of the 30 px control below it: still near enough.
  d.MoveTo(d.ScreenPoint(slider, POINT{grab.x + 60, 30 + 8 * 30 - 1}));
  EXPECT_EQ(slider.GetPos(), dragged);
  // The limit is the bottom edge at 30 plus eight heights of 30, y 270. The move before went to
  // 269 and held; 271 is over it and brings back the starting position of 30.
  d.MoveTo(d.ScreenPoint(slider, POINT{grab.x + 60, 30 + 8 * 30 + 1}));
  EXPECT_EQ(slider.GetPos(), 30);
  CRect shown;
  slider.GetThumbRect(&shown);
  EXPECT_EQ(shown, thumb);  // drawn where it started
  // Coming back near takes the drag up again without a new press, and the same x gives the same
  // position as before.
  d.MoveTo(d.ScreenPoint(slider, POINT{grab.x + 60, grab.y + 5}));
  EXPECT_EQ(slider.GetPos(), dragged);
  host.scrolls.clear();
  // The same limit holds above the control: y -250 is beyond the eight heights, -240, so letting
  // go there leaves the starting position in force.
  d.MoveTo(d.ScreenPoint(slider, POINT{grab.x + 60, -8 * 30 - 10}));
  d.ButtonUp(d.ScreenPoint(slider, POINT{grab.x + 60, -8 * 30 - 10}));
  EXPECT_EQ(slider.GetPos(), 30);
  ASSERT_GE(host.scrolls.size(), 2u);
  // The final position is the last code but one, because the end of tracking is reported after it.
  EXPECT_EQ(host.scrolls[host.scrolls.size() - 2], TB_THUMBPOSITION);
}

TEST_F(ControlsFixture, TooltipShowsAfterTheHoverDelayAndHidesOnLeave) {
  CButton button;
  ASSERT_TRUE(button.Create(L"Tip", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40), &host, 11));
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&host));
  ASSERT_TRUE(tip.AddTool(&button, L"Press to convert"));
  tip.SetDelayTime(TTDT_INITIAL, 400);
  EXPECT_EQ(tip.GetToolCount(), 1);
  EXPECT_FALSE(tip.IsWindowVisible());
  d.MoveTo(d.CenterOf(button));
  // Half of the 400 ms delay. The next advance brings the total to 600 ms, which is past it.
  d.AdvanceClockBy(200, 100);
  EXPECT_FALSE(tip.IsWindowVisible());  // not before the delay
  d.AdvanceClockBy(400, 100);
  ASSERT_TRUE(tip.IsWindowVisible());
  CString text;
  tip.GetWindowText(text);
  EXPECT_EQ(text, L"Press to convert");
  // The tip must be a popup: a child window would be clipped to its parent's area.
  EXPECT_EQ(::GetWindowLongPtr(tip, GWL_STYLE) & WS_POPUP, static_cast<LONG_PTR>(WS_POPUP));
  CRect shown;
  tip.GetClientRect(&shown);
  // One pixel below the top edge of the client area is above the text, so the background shows
  // there.
  EXPECT_EQ(d.ClientPixel(tip, shown.Width() / 2, 1), ::GetSysColor(COLOR_INFOBK));
  d.MoveTo(d.ScreenPoint(host, POINT{300, 250}));
  d.AdvanceClockBy(300, 100);
  EXPECT_FALSE(tip.IsWindowVisible());
  // A changed text shows the next time.
  tip.UpdateTipText(L"Busy", &button);
  // The text was changed while the tip was hidden. This is a new hover, so the delay has to pass
  // again.
  d.MoveTo(d.CenterOf(button));
  d.AdvanceClockBy(600, 100);
  tip.GetWindowText(text);
  EXPECT_EQ(text, L"Busy");
  // Removing the tool while its tip is up must also take the tip down.
  tip.DelTool(&button);
  EXPECT_EQ(tip.GetToolCount(), 0);
  EXPECT_FALSE(tip.IsWindowVisible());
}

// A modal window over the tool (its owner disabled, the pointer on the
// modal one): no tip shows, not even one whose delay began before it opened.
TEST_F(ControlsFixture, NoTipShowsOverAModalWindow) {
  CButton button;
  ASSERT_TRUE(button.Create(L"Tip", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40), &host, 11));
  CToolTipCtrl tip;
  ASSERT_TRUE(tip.Create(&host));
  ASSERT_TRUE(tip.AddTool(&button, L"another file.mp4"));
  tip.SetDelayTime(TTDT_INITIAL, 400);
  d.MoveTo(d.CenterOf(button));
  d.AdvanceClockBy(200, 100);  // the delay runs
  CWnd modal;
  // Covers the button on the screen, so the same pointer position now hits this window. It opens
  // 200 ms into the 400 ms delay, leaving a timer running that must come to nothing.
  ASSERT_TRUE(modal.CreateEx(0, nullptr, L"modal", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, host.m_hWnd, nullptr));
  // A modal loop disables its owner; the test does so by hand because no loop runs here.
  host.EnableWindow(FALSE);
  d.RunUntilIdle();
  d.MoveTo(d.CenterOf(button));
  // Three times the delay, enough for both the timer already running and one begun by the latest
  // move.
  d.AdvanceClockBy(1200, 100);
  EXPECT_FALSE(tip.IsWindowVisible());
  // The modal window gone, the tool shows its tip again.
  modal.DestroyWindow();
  host.EnableWindow(TRUE);
  // The pointer leaves the button first, so that coming back counts as a new hover.
  d.MoveTo(d.ScreenPoint(host, POINT{300, 250}));
  d.AdvanceClockBy(300, 100);
  d.MoveTo(d.CenterOf(button));
  d.AdvanceClockBy(600, 100);
  EXPECT_TRUE(tip.IsWindowVisible());
}

// EnableToolTips: the window names the tool by OnToolHitTest (the child under
// the pointer) and gives its text through TTN_NEEDTEXT.
class CTipHost : public CWnd {
 public:
  std::vector<UINT_PTR> asked;
  BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override {
    auto* nm = reinterpret_cast<NMHDR*>(l);
    if (nm->code == TTN_NEEDTEXT) {
      auto* di = reinterpret_cast<NMTTDISPINFO*>(l);
      // With TTF_IDISHWND set, idFrom holds a window handle and not a number, so the control's id
      // is looked up from it. Without the flag 0 is recorded, which would fail the final
      // comparison.
      const int id = (di->uFlags & TTF_IDISHWND) ? ::GetDlgCtrlID(reinterpret_cast<HWND>(nm->idFrom)) : 0;
      asked.push_back(static_cast<UINT_PTR>(id));
      std::wcscpy(di->szText, id == 21 ? L"Start" : L"Stop");
      return TRUE;
    }
    return CWnd::OnNotify(w, l, result);
  }
};

TEST(EnableToolTipsTest, ChildControlsGetTipsFromTheirWindow) {
  Driver d;
  InitCommonControls();
  CTipHost host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, L"tips", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr));
  CButton start, stop;
  ASSERT_TRUE(start.Create(L"Start", WS_CHILD | WS_VISIBLE, CRect(10, 10, 100, 40), &host, 21));
  ASSERT_TRUE(stop.Create(L"Stop", WS_CHILD | WS_VISIBLE, CRect(150, 10, 240, 40), &host, 22));
  host.EnableToolTips(TRUE);
  d.RunUntilIdle();
  auto tipText = [&]() -> std::wstring {
    // EnableToolTips makes the tip window internally and the test has no member for it, so it is
    // found by class among the top-level windows.
    HWND tip = ::FindWindowEx(nullptr, nullptr, TOOLTIPS_CLASS, nullptr);
    // A hidden tip may still hold its last text, so it is reported as empty; that is how the test
    // sees it disappear.
    if (!tip || !::IsWindowVisible(tip)) return L"";
    wchar_t buf[80] = {};
    ::GetWindowText(tip, buf, 80);
    return buf;
  };
  d.MoveTo(d.CenterOf(start));
  d.AdvanceClockBy(700, 100);
  EXPECT_EQ(tipText(), L"Start");
  d.MoveTo(d.CenterOf(stop));
  d.AdvanceClockBy(700, 100);
  EXPECT_EQ(tipText(), L"Stop");
  d.MoveTo(d.ScreenPoint(host, POINT{120, 80}));  // no control there
  d.AdvanceClockBy(300, 100);
  EXPECT_EQ(tipText(), L"");
  // One request for each control, in the order visited: the empty part of the window asks for
  // nothing.
  EXPECT_EQ(host.asked, (std::vector<UINT_PTR>{21, 22}));
}

}  // namespace
