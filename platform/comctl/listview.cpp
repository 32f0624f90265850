// The list view window: the item and column store, selection with
// LVN_ITEMCHANGED and NM_CLICK, report view (a header child with id 0, rows
// as high as the text or the small images, grid lines, check boxes, plain,
// custom-drawn or owner-drawn rows) and icon view (images of the normal
// list with labels, on a grid or at set positions). One handler per message.
#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

#include "platform/comctl/comctl_internal.h"
#include "platform/user/dialog.h"

namespace orv::comctl {
namespace {

// The order in ListView::columns is the sub-item index into Item::texts, so code that inserts or
// removes a column must shift the texts of the items too.
struct Column {
  std::wstring text;
  int width = 0;
  int fmt = LVCFMT_LEFT;
};

// Sorting moves whole items, so selection, check mark, image and set position travel with the row
// they belong to.
struct Item {
  std::vector<std::wstring> texts;  // one per column (sub-item)
  LPARAM data = 0;
  // Holds LVIS_* bits. The state image number sits in bits 12 to 15, where 2 is painted as a
  // ticked check box (0x2000) and 1 as an empty one (0x1000).
  UINT state = 0;
  int image = 0;
  POINT pos{0, 0};
  bool placed = false;  // pos set by LVM_SETITEMPOSITION
};

struct ListView {
  std::vector<Column> columns;
  std::vector<Item> items;
  int top = 0;         // first row shown (report) or first row of cells (icon)
  int left = 0;        // report view: pixels scrolled to the right
  int wheel = 0;       // wheel distance not yet turned into lines
  SCROLLINFO shown[2] = {};  // what the bars were last given
  int itemHeight = 0;  // 0: not measured yet
  DWORD exStyle = 0;
  COLORREF bk = RGB(255, 255, 255);
  COLORREF text = RGB(0, 0, 0);
  // Row background in report view. PaintReportRow fills a row with it only when it differs from
  // bk, which OnPaint has already laid down.
  COLORREF textBk = RGB(255, 255, 255);
  // Indexed by LVSIL_NORMAL, LVSIL_SMALL and LVSIL_STATE (0 to 2). The handles are borrowed:
  // OnSetImageList hands the replaced one back to the caller instead of destroying it.
  HIMAGELIST imageLists[3] = {nullptr, nullptr, nullptr};
  // Stays null when the window was created with LVS_NOCOLUMNHEADER, so code that uses it checks it
  // first.
  HWND header = nullptr;
  // Set by a button press in the list and cleared by the release, so that a release without a
  // press sends no NM_CLICK.
  bool pressed = false;
};

using Handler = MessageHandler<ListView>;

// Every view type other than LVS_REPORT counts as icon view here, LVS_LIST and LVS_SMALLICON
// included.
bool IconView(HWND h) { return (StyleOf(h) & LVS_TYPEMASK) != LVS_REPORT; }
int Count(const ListView& s) { return static_cast<int>(s.items.size()); }
bool Valid(const ListView& s, int i) { return i >= 0 && i < Count(s); }
Item& At(ListView& s, int i) { return s.items[static_cast<std::size_t>(i)]; }

// Returns 0 when no header takes up room, so callers can add it to row positions without a case of
// their own.
int HeaderHeight(HWND h, const ListView& s) {
  if (!s.header || IconView(h) || !::IsWindowVisible(s.header)) return 0;
  RECT r{};
  ::GetWindowRect(s.header, &r);
  return r.bottom - r.top;
}

// Gives 0 by 0 when no list is set, which lets the layout sums below work without images.
SIZE ImageSize(const ListView& s, int which) {
  int cx = 0, cy = 0;
  if (s.imageLists[which]) ImageList_GetIconSize(s.imageLists[which], &cx, &cy);
  return SIZE{cx, cy};
}

// The height is measured on first use and then cached. Whatever changes one of its inputs has to
// set itemHeight back to 0, as OnSetFont and OnSetImageList do.
int ItemHeight(HWND h, ListView& s) {
  if (s.itemHeight > 0) return s.itemHeight;
  // Rows take the height of the small images when those are higher.
  int height = std::max<int>(TextHeightOf(h) + 4, ImageSize(s, LVSIL_SMALL).cy);
  if (StyleOf(h) & LVS_OWNERDRAWFIXED) {
    // As in Win32, the parent may set the row height of an owner-drawn list.
    MEASUREITEMSTRUCT mis{ODT_LISTVIEW, static_cast<UINT>(::GetDlgCtrlID(h)), 0, 0, static_cast<UINT>(height), 0};
    // The structure goes out with the default height filled in, so a parent that ignores
    // WM_MEASUREITEM leaves that height in force.
    if (HWND parent = ::GetParent(h)) ::SendMessage(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0) height = static_cast<int>(mis.itemHeight);
  }
  s.itemHeight = height;
  return height;
}

// Icon view cells.
SIZE CellSize(HWND h, const ListView& s) {
  const SIZE icon = ImageSize(s, LVSIL_NORMAL);
  // The 12 extra pixels are the gaps that IconRect and LabelRect use: 4 above the image, 2 between
  // image and label, 2 below the label, and 4 of spare label height. A 32 pixel image gives a cell
  // 76 wide, a 64 pixel image one of 84.
  return SIZE{std::max<LONG>(icon.cx + 20, 76), icon.cy + TextHeightOf(h) + 12};
}

int CellColumns(HWND h, const ListView& s) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  // At least one column, because callers divide by this value and a narrow window would otherwise
  // give 0.
  return std::max<int>(1, rc.right / CellSize(h, s).cx);
}

// The position is in view coordinates, before scrolling; RowRect takes off the scrolled rows. With
// 4 columns, item 9 lands in column 1 of row 2.
POINT IconPosition(HWND h, const ListView& s, int i) {
  const Item& it = s.items[static_cast<std::size_t>(i)];
  if (it.placed) return it.pos;
  const SIZE cell = CellSize(h, s);
  const int cols = CellColumns(h, s);
  return POINT{(i % cols) * cell.cx, (i / cols) * cell.cy};
}

// The one place that turns an item index into client coordinates; painting, invalidation and the
// position queries build on it. The index is not checked here, and a scrolled-out item gets a
// rectangle outside the client area.
RECT RowRect(HWND h, ListView& s, int i) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  if (IconView(h)) {
    const SIZE cell = CellSize(h, s);
    POINT p = IconPosition(h, s, i);
    p.y -= s.top * cell.cy;
    return RECT{p.x, p.y, p.x + cell.cx, p.y + cell.cy};
  }
  const int ih = ItemHeight(h, s);
  int width = 0;
  for (const Column& c : s.columns) width += c.width;
  // The row reaches at least to the right client edge, so selection and background fill the window
  // when the columns are narrower. With top 10, a 22 pixel header and 18 pixel rows, item 12
  // starts at y 58.
  RECT r{-s.left, HeaderHeight(h, s) + (i - s.top) * ih, std::max<int>(width - s.left, rc.right), 0};
  r.bottom = r.top + ih;
  return r;
}

RECT IconRect(HWND h, ListView& s, int i) {
  const RECT cell = RowRect(h, s, i);
  const SIZE icon = ImageSize(s, LVSIL_NORMAL);
  // The image is centred in the cell. Its top margin of 4 is part of the sum in CellSize, so the
  // two have to change together.
  const int x = (cell.left + cell.right - icon.cx) / 2;
  return RECT{x, cell.top + 4, x + icon.cx, cell.top + 4 + icon.cy};
}

RECT LabelRect(HWND h, ListView& s, int i) {
  const RECT cell = RowRect(h, s, i);
  // In report view the label is the whole row.
  if (!IconView(h)) return cell;
  const RECT icon = IconRect(h, s, i);
  return RECT{cell.left + 2, icon.bottom + 2, cell.right - 2, cell.bottom - 2};
}

// Leaves a pixel above and below in low rows and stops growing at 13. HitTest and PaintReportRow
// both add 4 to it, which keeps the clickable strip and the text indent equal.
int CheckBoxSize(HWND h, ListView& s) { return std::min(ItemHeight(h, s) - 2, 13); }

// Counts items, whereas RowsPerPage counts rows; the two differ in icon view. Partly visible rows
// are left out: a 300 pixel client with a 22 pixel header and 18 pixel rows gives 278 / 18 = 15.
int PerPage(HWND h, ListView& s) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  if (IconView(h)) return CellColumns(h, s) * std::max<int>(1, rc.bottom / CellSize(h, s).cy);
  return std::max(1, (rc.bottom - HeaderHeight(h, s)) / ItemHeight(h, s));
}

int Rows(HWND h, ListView& s) {
  if (!IconView(h)) return Count(s);
  const int cols = CellColumns(h, s);
  // Rounds up, so a last row that is only partly filled still counts: 7 items in 3 columns make 3
  // rows.
  int rows = (Count(s) + cols - 1) / cols;
  // The view also spans the items the owner placed (LVM_SETITEMPOSITION).
  const int cy = static_cast<int>(CellSize(h, s).cy);
  // Adds a whole cell below the item and rounds up. With cells 60 high, an item at y 130 ends at
  // 190 and needs (130 + 119) / 60 = 4 rows.
  for (const Item& it : s.items)
    if (it.placed && it.pos.y >= 0 && cy > 0) rows = std::max(rows, (static_cast<int>(it.pos.y) + 2 * cy - 1) / cy);
  return rows;
}

int RowsPerPage(HWND h, ListView& s) {
  if (!IconView(h)) return PerPage(h, s);
  RECT rc{};
  ::GetClientRect(h, &rc);
  // At least 1, so a page step still moves the view when the window is lower than one cell.
  return std::max<int>(1, rc.bottom / CellSize(h, s).cy);
}

int TotalWidth(const ListView& s) {
  int width = 0;
  for (const Column& c : s.columns) width += c.width;
  return width;
}

int MaxLeft(HWND h, const ListView& s) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  // Icon view has no sideways scrolling, so 0 here makes ScrollView drop a leftover offset after a
  // switch from report view.
  return IconView(h) ? 0 : std::max(0, TotalWidth(s) - static_cast<int>(rc.right));
}

// Declared early because ScrollView has to move the header along with the columns.
void LayoutHeader(HWND h, ListView& s);

// The bars follow the view: rows vertically (a page is the rows in view),
// pixels horizontally in report view. Only a change is passed on.
void SyncScroll(HWND h, ListView& s) {
  const bool noScroll = (StyleOf(h) & LVS_NOSCROLL) != 0;
  RECT rc{};
  ::GetClientRect(h, &rc);
  SCROLLINFO want[2] = {};
  // nMax is the last row, not the row count, since a Win32 bar stops at nMax - nPage + 1. With 100
  // rows and 20 in view that is 99 - 20 + 1 = 80, the same limit that ScrollView clamps to.
  want[SB_VERT] = SCROLLINFO{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, Rows(h, s) - 1),
                             static_cast<UINT>(RowsPerPage(h, s)), s.top, 0};
  want[SB_HORZ] = SCROLLINFO{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0,
                             IconView(h) ? 0 : std::max(0, TotalWidth(s) - 1), static_cast<UINT>(std::max<LONG>(1, rc.right)),
                             s.left, 0};
  // An empty range makes Windows hide the bar, as the page then covers it completely.
  if (noScroll) want[SB_VERT].nMax = want[SB_HORZ].nMax = 0;
  for (int bar : {SB_VERT, SB_HORZ}) {
    const SCROLLINFO& a = want[bar];
    const SCROLLINFO& b = s.shown[bar];
    // cbSize is 0 until a bar has been set once, so the first call goes through whatever the
    // values are.
    if (b.cbSize && a.nMin == b.nMin && a.nMax == b.nMax && a.nPage == b.nPage && a.nPos == b.nPos) continue;
    // Recorded before SetScrollInfo, because showing or hiding a bar resizes the client area and
    // the WM_SIZE that follows comes back here. The nested call then finds this value in place and
    // does not send it again.
    s.shown[bar] = a;
    ::SetScrollInfo(h, bar, &a, TRUE);
  }
}

// Scrolls by rows and pixels, between LVN_BEGINSCROLL and LVN_ENDSCROLL
// (dx, dy in pixels); nothing is sent when the view stays.
void ScrollView(HWND h, ListView& s, int top, int left) {
  if (StyleOf(h) & LVS_NOSCROLL) top = left = 0;
  // The upper limit is held at 0 or more, since std::clamp needs its bounds in order and a short
  // list would give a negative one. With 100 rows and 20 in view, top ends at 80.
  top = std::clamp(top, 0, std::max(0, Rows(h, s) - RowsPerPage(h, s)));
  left = std::clamp(left, 0, MaxLeft(h, s));
  // An unmoved view can still need new bars, for example after an item was added below the visible
  // rows.
  if (top == s.top && left == s.left) {
    SyncScroll(h, s);
    return;
  }
  const int rowHeight = IconView(h) ? CellSize(h, s).cy : ItemHeight(h, s);
  NMLVSCROLL ns{};
  ns.dx = left - s.left;
  // top counts rows, or rows of cells, while the notification speaks of pixels: 3 rows of 18
  // pixels are reported as 54.
  ns.dy = (top - s.top) * rowHeight;
  NotifyParent(h, ns.hdr, LVN_BEGINSCROLL);
  // Taken before s.left is overwritten. The header depends on the horizontal offset, so a purely
  // vertical scroll leaves it alone.
  const bool moved = left != s.left;
  s.top = top;
  s.left = left;
  if (moved) LayoutHeader(h, s);
  ::InvalidateRect(h, nullptr, TRUE);
  SyncScroll(h, s);
  // A fresh structure for the second notification, so that whatever the parent wrote into the
  // first does not carry over.
  NMLVSCROLL done{};
  done.dx = ns.dx;
  done.dy = ns.dy;
  NotifyParent(h, done.hdr, LVN_ENDSCROLL);
}

// Scrolls vertically and keeps the horizontal offset. Callers may pass a row out of range, as
// ScrollView clamps it.
void SetTop(HWND h, ListView& s, int top) { ScrollView(h, s, top, s.left); }

// Changes the state bits of item i (all items for -1), with LVN_ITEMCHANGED
// for each item that changed.
void ChangeState(HWND h, ListView& s, int i, UINT state, UINT mask) {
  // A negative index addresses the whole list, so callers that mean a single item must rule out -1
  // first.
  const int first = i < 0 ? 0 : i, last = i < 0 ? Count(s) - 1 : i;
  // Validity is tested again on each pass because the parent is notified inside the loop and may
  // delete items while handling it.
  for (int k = first; k <= last && Valid(s, k); ++k) {
    Item& it = At(s, k);
    // Bits outside the mask are kept: state 0x1003 with mask LVIS_SELECTED and a new value of 0
    // becomes 0x1001. An item that already has the result is skipped and causes no notification.
    UINT now = (it.state & ~mask) | (state & mask);
    if (now == it.state) continue;
    // One focused item, and one selected item in a single-selection list.
    if ((now & ~it.state) & LVIS_FOCUSED) ChangeState(h, s, -1, 0, LVIS_FOCUSED);
    if (((now & ~it.state) & LVIS_SELECTED) && (StyleOf(h) & LVS_SINGLESEL)) ChangeState(h, s, -1, 0, LVIS_SELECTED);
    // The nested calls notify the parent, which can change the item vector and leave the earlier
    // reference dangling, so the item is looked up afresh and its old state read again.
    Item& again = At(s, k);
    UINT old = again.state;
    again.state = (again.state & ~mask) | (state & mask);
    NMLISTVIEW nm{};
    nm.iItem = k;
    nm.uNewState = again.state;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = again.data;
    RECT r = RowRect(h, s, k);
    ::InvalidateRect(h, &r, TRUE);
    // Sent after the new state is stored, so a parent that queries the item from its handler sees
    // the new value.
    NotifyParent(h, nm.hdr, LVN_ITEMCHANGED);
  }
}

// The other items are deselected first, then selection and focus are set in one step, so item i
// gets a single LVN_ITEMCHANGED for both bits. The index must not be negative, since ChangeState
// would then select the whole list.
void SelectOnly(HWND h, ListView& s, int i) {
  for (int k = 0; k < Count(s); ++k) {
    if (k != i) ChangeState(h, s, k, 0, LVIS_SELECTED);
  }
  ChangeState(h, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// x counts from the left edge of the first column, so callers add the scrolled offset. The ranges
// are half open, so a column of width 0 cannot be hit: with widths 100, 0 and 50, x 100 belongs to
// column 2.
int ColumnAt(const ListView& s, int x) {
  int left = 0;
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    if (x >= left && x < left + s.columns[c].width) return static_cast<int>(c);
    left += s.columns[c].width;
  }
  return -1;
}

// Returns the item index or -1. Both outputs are optional and are set to their miss values first,
// so they are defined on every return.
int HitTest(HWND h, ListView& s, POINT p, UINT* flags, int* sub = nullptr) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  if (sub) *sub = -1;
  if (flags) *flags = LVHT_NOWHERE;
  if (IconView(h)) {
    // Items may have been placed anywhere, so the index cannot be computed from the point. Where
    // items overlap, the lowest index wins.
    for (int i = 0; i < Count(s); ++i) {
      RECT ir = IconRect(h, s, i), lr = LabelRect(h, s, i);
      if (::PtInRect(&ir, p) || ::PtInRect(&lr, p)) {
        if (flags) *flags = ::PtInRect(&ir, p) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
        if (sub) *sub = 0;
        return i;
      }
    }
    return -1;
  }
  // Points on the header or outside the client area are misses. Without the lower bound, a point
  // just above the first row would divide to 0 and hit the top item.
  if (p.y >= HeaderHeight(h, s) && p.y < rc.bottom && p.x >= 0 && p.x < rc.right) {
    // With top 10, a 22 pixel header and 18 pixel rows, y 60 gives 10 + 38 / 18 = item 12.
    int i = s.top + (p.y - HeaderHeight(h, s)) / ItemHeight(h, s);
    if (Valid(s, i)) {
      if (flags) {
        *flags = ((s.exStyle & LVS_EX_CHECKBOXES) && p.x + s.left < CheckBoxSize(h, s) + 4) ? LVHT_ONITEMSTATEICON
                                                                                              : LVHT_ONITEMLABEL;
      }
      // The sub-item is -1 to the right of the last column, although the row itself is still hit.
      if (sub) *sub = ColumnAt(s, p.x + s.left);
      return i;
    }
  }
  return -1;
}

// Shared by insert, set item and set text. It leaves LVIF_STATE alone: state changes have to go
// through ChangeState, which notifies and keeps the single selection and focus.
void SetItemFields(ListView& s, Item& it, const LVITEMW& lv) {
  if (lv.mask & LVIF_TEXT) {
    std::size_t sub = static_cast<std::size_t>(std::max(0, lv.iSubItem));
    // The texts grow on demand, so an item can hold texts for columns that do not exist yet.
    // Sub-item 3 in a list of 2 columns gives 4 entries.
    if (it.texts.size() <= sub) it.texts.resize(std::max(sub + 1, s.columns.size()));
    // The text is copied, so the caller's buffer can go afterwards. LPSTR_TEXTCALLBACKW is a
    // marker and not a pointer to characters, so it must not be read; it is stored as an empty
    // text.
    it.texts[sub] = (lv.pszText && lv.pszText != LPSTR_TEXTCALLBACKW) ? lv.pszText : L"";
  }
  // Data and image belong to the item as a whole, so values passed along with a sub-item are
  // ignored.
  if ((lv.mask & LVIF_PARAM) && lv.iSubItem == 0) it.data = lv.lParam;
  if ((lv.mask & LVIF_IMAGE) && lv.iSubItem == 0) it.image = lv.iImage;
}

const std::wstring& TextOf(const Item& it, std::size_t sub) {
  // Static, because the function returns a reference that must outlive the call when an item has
  // no text for the column.
  static const std::wstring kEmpty;
  return sub < it.texts.size() ? it.texts[sub] : kEmpty;
}

// The header mirrors the columns.
void SyncHeader(ListView& s) {
  // The header is emptied and filled again from the columns instead of being patched, so callers
  // only update the columns and then call this.
  if (!s.header) return;
  while (::SendMessage(s.header, HDM_GETITEMCOUNT, 0, 0) > 0) ::SendMessage(s.header, HDM_DELETEITEM, 0, 0);
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    HDITEMW hi{};
    hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    hi.pszText = const_cast<LPWSTR>(s.columns[c].text.c_str());
    hi.cxy = s.columns[c].width;
    // The LVCFMT_* and HDF_* alignment bits have the same values, so masking is all the conversion
    // that is needed.
    hi.fmt = HDF_STRING | (s.columns[c].fmt & HDF_JUSTIFYMASK);
    ::SendMessage(s.header, HDM_INSERTITEMW, c, reinterpret_cast<LPARAM>(&hi));
  }
}

// The window starts at -left and is widened by the same amount to reach the right client edge.
// With a client of 300, left 50 and columns of 400 in total, it runs from -50 to 350.
void LayoutHeader(HWND h, ListView& s) {
  if (!s.header) return;
  RECT rc{};
  ::GetClientRect(h, &rc);
  // The header scrolls with the columns.
  ::MoveWindow(s.header, -s.left, 0, std::max<int>(rc.right + s.left, TotalWidth(s)), TextHeightOf(h) + 6, TRUE);
  ::ShowWindow(s.header, IconView(h) ? SW_HIDE : SW_SHOWNA);
}

// ---- painting ---------------------------------------------------------------

LRESULT CustomDraw(HWND h, NMLVCUSTOMDRAW& cd, DWORD stage, HDC dc, const RECT& r) {
  cd.nmcd.dwDrawStage = stage;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = r;
  return NotifyParent(h, cd.nmcd.hdr, NM_CUSTOMDRAW);
}

void PaintCheckBox(HDC dc, const RECT& row, int size, bool checked) {
  // The box is centred vertically: a row from 20 to 38 with size 13 gives a top of 58 - 13 = 45,
  // halved to 22, and a bottom of 35.
  RECT box{row.left + 2, (row.top + row.bottom - size) / 2, row.left + 2 + size, 0};
  box.bottom = box.top + size;
  ::FillRect(dc, &box, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::FrameRect(dc, &box, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  if (checked) {
    HPEN pen = ::CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    // The old pen is selected back before the new one is deleted, as GDI does not delete an object
    // that is still selected into a DC.
    HGDIOBJ op = ::SelectObject(dc, pen);
    ::MoveToEx(dc, box.left + 2, box.top + size / 2, nullptr);
    ::LineTo(dc, box.left + size / 2 - 1, box.bottom - 3);
    ::LineTo(dc, box.right - 2, box.top + 2);
    ::SelectObject(dc, op);
    ::DeleteObject(pen);
  }
}

// With `cd` (the parent asked for CDRF_NOTIFYSUBITEMDRAW) each cell is offered
// to the parent first: it may recolour the text or draw the cell itself.
void PaintReportRow(HWND h, ListView& s, HDC dc, int i, const RECT& r, COLORREF color, COLORREF back,
                    NMLVCUSTOMDRAW* cd) {
  const Item& it = At(s, i);
  // OnPaint has already filled the window with bk, so only a different row colour needs a fill.
  // Selected rows are skipped because the highlight covers them.
  if (back != CLR_NONE && !(it.state & LVIS_SELECTED) && back != s.bk) {
    HBRUSH b = ::CreateSolidBrush(back);
    ::FillRect(dc, &r, b);
    ::DeleteObject(b);
  }
  if (it.state & LVIS_SELECTED) {
    ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    // The highlight colour replaces a colour the parent chose for the item, so selected text stays
    // readable on the highlight.
    color = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  ::SetTextColor(dc, color);
  int x = r.left;
  // Space taken by the check box, added to the text start of column 0 only.
  int lead = 0;
  if (s.exStyle & LVS_EX_CHECKBOXES) {
    lead = CheckBoxSize(h, s) + 4;
    PaintCheckBox(dc, r, CheckBoxSize(h, s), ((it.state & LVIS_STATEIMAGEMASK) >> 12) == 2);
  }
  const SIZE small = ImageSize(s, LVSIL_SMALL);
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    RECT cr{x + 4 + (c == 0 ? lead : 0), r.top, x + s.columns[c].width - 2, r.bottom};
    // Images a single pixel wide are not drawn and take no width, but such a list still sets the
    // row height through ItemHeight.
    if (c == 0 && s.imageLists[LVSIL_SMALL] && small.cx > 1) {
      ImageList_Draw(s.imageLists[LVSIL_SMALL], it.image, dc, cr.left, (r.top + r.bottom - small.cy) / 2,
                     ILD_TRANSPARENT);
      cr.left += small.cx + 2;
    }
    if (cd) {
      cd->iSubItem = static_cast<int>(c);
      // Colours are set again for each cell, so a change the parent made for one cell does not
      // spread to the next.
      cd->clrText = color;
      cd->clrTextBk = back;
      const LRESULT cell = CustomDraw(h, *cd, CDDS_ITEMPREPAINT | CDDS_SUBITEM, dc,
                                      RECT{x, r.top, x + s.columns[c].width, r.bottom});
      if (cell & CDRF_SKIPDEFAULT) {
        // A cell drawn by the parent still takes its width; without this step the following
        // columns would be painted on top of it.
        x += s.columns[c].width;
        continue;
      }
      ::SetTextColor(dc, cd->clrText);
    }
    const std::wstring& t = TextOf(it, c);
    UINT align = (s.columns[c].fmt & LVCFMT_RIGHT) ? DT_RIGHT : (s.columns[c].fmt & LVCFMT_CENTER) ? DT_CENTER : DT_LEFT;
    ::DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &cr,
                align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    x += s.columns[c].width;
  }
}

void PaintIconItem(HWND h, ListView& s, HDC dc, int i, COLORREF color) {
  const Item& it = At(s, i);
  const RECT icon = IconRect(h, s, i);
  if (s.imageLists[LVSIL_NORMAL]) {
    ImageList_Draw(s.imageLists[LVSIL_NORMAL], it.image, dc, icon.left, icon.top,
                   ILD_TRANSPARENT | ((it.state & LVIS_SELECTED) ? ILD_BLEND25 : 0));
  }
  RECT label = LabelRect(h, s, i);
  const std::wstring& t = TextOf(it, 0);
  // DT_CALCRECT overwrites its rectangle, so the measuring works on a copy and the label rectangle
  // survives for the centring below.
  RECT measure = label;
  ::DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &measure,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  // A long text may measure wider than the cell, so the width is capped and DT_END_ELLIPSIS
  // shortens the text when it is drawn.
  const int tw = std::min<int>(measure.right - measure.left, label.right - label.left);
  // The highlight hugs the text with 2 pixels on either side. For a label from 2 to 74 and a text
  // of 40, it runs from 16 to 60.
  RECT back{(label.left + label.right - tw) / 2 - 2, label.top, (label.left + label.right + tw) / 2 + 2,
            label.top + (measure.bottom - measure.top) + 2};
  if (it.state & LVIS_SELECTED) {
    ::FillRect(dc, &back, ::GetSysColorBrush(COLOR_HIGHLIGHT));
    color = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  }
  ::SetTextColor(dc, color);
  ::DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &back,
              DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
  if ((it.state & LVIS_FOCUSED) && ::GetFocus() == h) ::DrawFocusRect(dc, &back);
}

void PaintGridLines(HWND h, ListView& s, HDC dc, const RECT& rc) {
  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(0xD0, 0xD0, 0xD0));
  HGDIOBJ op = ::SelectObject(dc, pen);
  const int hh = HeaderHeight(h, s), ih = ItemHeight(h, s);
  // Each line takes the last pixel of its row and the lines go on below the last item. With a 22
  // pixel header and 18 pixel rows they fall at 39, 57, 75 and so on.
  for (int y = hh + ih - 1; y < rc.bottom; y += ih) {
    ::MoveToEx(dc, 0, y, nullptr);
    ::LineTo(dc, rc.right, y);
  }
  int x = -s.left;
  for (const Column& c : s.columns) {
    // The right edge is the sum of the widths so far less the scrolled offset, and the line is
    // drawn one pixel inside it.
    x += c.width;
    ::MoveToEx(dc, x - 1, hh, nullptr);
    ::LineTo(dc, x - 1, rc.bottom);
  }
  ::SelectObject(dc, op);
  ::DeleteObject(pen);
}

// Asks the parent about the whole list first, then about each visible item if it wanted that.
// Owner drawing takes the place of custom drawing and applies to report view only.
void PaintItems(HWND h, ListView& s, HDC dc, const RECT& rc) {
  const bool ownerDraw = (StyleOf(h) & LVS_OWNERDRAWFIXED) != 0 && !IconView(h);
  const bool focused = ::GetFocus() == h;
  NMLVCUSTOMDRAW cd{};
  const LRESULT pre = ownerDraw ? CDRF_DODEFAULT : CustomDraw(h, cd, CDDS_PREPAINT, dc, rc);
  // The parent has painted everything itself, so neither the grid lines nor the post-paint stage
  // follow.
  if (pre & CDRF_SKIPDEFAULT) return;
  for (int i = IconView(h) ? 0 : s.top; i < Count(s); ++i) {
    RECT r = RowRect(h, s, i);
    if (r.bottom <= 0) continue;
    if (r.top >= rc.bottom) {
      // In report view the rows run downwards, so the first one below the window ends the loop. In
      // icon view a later item may have been placed higher up, so the search goes on.
      if (IconView(h)) continue;
      break;
    }
    const Item& it = At(s, i);
    if (ownerDraw) {
      UINT state = 0;
      if (it.state & LVIS_SELECTED) state |= ODS_SELECTED;
      if ((it.state & LVIS_FOCUSED) && focused) state |= ODS_FOCUS;
      if (!::IsWindowEnabled(h)) state |= ODS_DISABLED;
      // The parent receives the item's data value in itemData and is expected to paint the whole
      // row, as ODA_DRAWENTIRE says.
      DRAWITEMSTRUCT dis{ODT_LISTVIEW, static_cast<UINT>(::GetDlgCtrlID(h)), static_cast<UINT>(i), ODA_DRAWENTIRE,
                         state, h, dc, r, static_cast<ULONG_PTR>(it.data)};
      if (HWND parent = ::GetParent(h)) ::SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      continue;
    }
    COLORREF color = s.text, back = s.textBk;
    LRESULT itemResult = CDRF_DODEFAULT;
    if (pre & CDRF_NOTIFYITEMDRAW) {
      cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(i);
      cd.nmcd.uItemState = ((it.state & LVIS_SELECTED) ? CDIS_SELECTED : 0) |
                           ((it.state & LVIS_FOCUSED) && focused ? CDIS_FOCUS : 0);
      cd.nmcd.lItemlParam = it.data;
      // The list's colours are put in before each item, because cd is reused and would otherwise
      // still hold what the parent chose for the previous one.
      cd.clrText = color;
      cd.clrTextBk = back;
      cd.iSubItem = 0;
      itemResult = CustomDraw(h, cd, CDDS_ITEMPREPAINT, dc, r);
      color = cd.clrText;
      back = cd.clrTextBk;
    }
    if (!(itemResult & CDRF_SKIPDEFAULT)) {
      if (IconView(h)) PaintIconItem(h, s, dc, i, color);
      else PaintReportRow(h, s, dc, i, r, color, back, (itemResult & CDRF_NOTIFYSUBITEMDRAW) ? &cd : nullptr);
    }
    if (itemResult & CDRF_NOTIFYPOSTPAINT) CustomDraw(h, cd, CDDS_ITEMPOSTPAINT, dc, r);
  }
  // Drawn after the rows, since row fills and highlights would otherwise cover the lines.
  if ((s.exStyle & LVS_EX_GRIDLINES) && !IconView(h)) PaintGridLines(h, s, dc, rc);
  if (pre & CDRF_NOTIFYPOSTPAINT) CustomDraw(h, cd, CDDS_POSTPAINT, dc, rc);
}

// WM_PAINT: wParam may carry a DC to paint into (WM_PRINTCLIENT style).
LRESULT OnPaint(HWND h, ListView& s, UINT, WPARAM w, LPARAM) {
  PAINTSTRUCT ps{};
  // BeginPaint and EndPaint belong together and are used only when no DC was passed in; a caller's
  // DC is not released here.
  HDC dc = w ? reinterpret_cast<HDC>(w) : ::BeginPaint(h, &ps);
  RECT rc{};
  ::GetClientRect(h, &rc);
  HGDIOBJ oldFont = ::SelectObject(dc, FontOf(h));
  // The whole client area is filled here because OnEraseBkgnd leaves the background to this step.
  HBRUSH bk = ::CreateSolidBrush(s.bk);
  ::FillRect(dc, &rc, bk);
  ::DeleteObject(bk);
  ::SetBkMode(dc, TRANSPARENT);
  PaintItems(h, s, dc, rc);
  ::SelectObject(dc, oldFont);
  if (!w) ::EndPaint(h, &ps);
  return 0;
}

// ---- window lifetime ----------------------------------------------------------

LRESULT OnCreate(HWND h, ListView& s, UINT msg, WPARAM w, LPARAM l) {
  if (!(StyleOf(h) & LVS_NOCOLUMNHEADER)) {
    // Created without WS_VISIBLE and without a size; LayoutHeader places it and then shows or
    // hides it according to the view.
    s.header = ::CreateWindowEx(0, WC_HEADER, L"", WS_CHILD | HDS_BUTTONS | HDS_HORZ, 0, 0, 0, 0, h,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(0)), nullptr, nullptr);
    LayoutHeader(h, s);
  }
  return ::DefWindowProc(h, msg, w, l);
}

LRESULT OnSize(HWND h, ListView& s, UINT msg, WPARAM w, LPARAM l) {
  LayoutHeader(h, s);
  // A taller window fits more rows, so the old top may now lie past the last full page. Passing
  // the same value through SetTop clamps it.
  SetTop(h, s, s.top);
  return ::DefWindowProc(h, msg, w, l);
}

LRESULT OnStyleChanged(HWND h, ListView& s, UINT msg, WPARAM w, LPARAM l) {
  LayoutHeader(h, s);
  // top counts rows in report view and rows of cells in icon view, so the old number means nothing
  // after a change of view. A leftover left is clamped by the ScrollView call in ListViewProc.
  s.top = 0;
  ::InvalidateRect(h, nullptr, TRUE);
  return ::DefWindowProc(h, msg, w, l);
}

LRESULT OnSetFont(HWND h, ListView& s, UINT msg, WPARAM w, LPARAM l) {
  ::DefWindowProc(h, msg, w, l);
  if (s.header) ::SendMessage(s.header, WM_SETFONT, w, l);
  // Drops the cached height, so the next ItemHeight call measures with the new font and asks the
  // parent of an owner-drawn list again.
  s.itemHeight = 0;
  LayoutHeader(h, s);
  if (l) ::InvalidateRect(h, nullptr, TRUE);
  return 0;
}

// Header notifications: widths follow the header, then go on to the parent.
LRESULT OnNotify(HWND h, ListView& s, UINT, WPARAM, LPARAM l) {
  auto* hdr = reinterpret_cast<NMHDR*>(l);
  // Notifications from other child windows are not passed on.
  if (!hdr || hdr->hwndFrom != s.header) return 0;
  auto* nm = reinterpret_cast<NMHEADERW*>(l);
  // pitem is tested before its mask is read, and the index is checked against the columns before
  // it is used to write a width.
  if ((hdr->code == HDN_ITEMCHANGED || hdr->code == HDN_TRACK) && nm->pitem && (nm->pitem->mask & HDI_WIDTH) &&
      nm->iItem >= 0 && nm->iItem < static_cast<int>(s.columns.size())) {
    s.columns[static_cast<std::size_t>(nm->iItem)].width = nm->pitem->cxy;
    RECT rc{};
    ::GetClientRect(h, &rc);
    rc.top = HeaderHeight(h, s);
    ::InvalidateRect(h, &rc, TRUE);
  }
  HWND parent = ::GetParent(h);
  // The header's own notification goes to the parent unchanged, and the parent's answer is
  // returned to the header at the end.
  LRESULT r = parent ? ::SendMessage(parent, WM_NOTIFY, hdr->idFrom, l) : 0;
  if (hdr->code == HDN_ITEMCLICK) {
    NMLISTVIEW lv{};
    // -1 marks a click on a column instead of an item; the column index goes in iSubItem.
    lv.iItem = -1;
    lv.iSubItem = nm->iItem;
    NotifyParent(h, lv.hdr, LVN_COLUMNCLICK);
  }
  return r;
}

// ---- items ------------------------------------------------------------------------

LRESULT OnGetItemCount(HWND, ListView& s, UINT, WPARAM, LPARAM) { return Count(s); }

LRESULT OnInsertItem(HWND h, ListView& s, UINT, WPARAM, LPARAM l) {
  auto* lv = reinterpret_cast<const LVITEMW*>(l);
  // Rows are created through sub-item 0 only; the texts of further columns are set on the existing
  // item afterwards.
  if (!lv || lv->iSubItem != 0) return -1;
  // An index past the end appends, and the position really used is returned. With 5 items, index
  // 1000 inserts at 5.
  int at = std::clamp(lv->iItem, 0, Count(s));
  Item it;
  it.texts.resize(std::max<std::size_t>(1, s.columns.size()));
  SetItemFields(s, it, *lv);
  s.items.insert(s.items.begin() + at, std::move(it));
  // Done after the insertion, so that the item has its index when the parent is notified and a
  // single-selection list clears its previous choice.
  if (lv->mask & LVIF_STATE) ChangeState(h, s, at, lv->state, lv->stateMask);
  ::InvalidateRect(h, nullptr, TRUE);
  return at;
}

LRESULT OnDeleteItem(HWND h, ListView& s, UINT, WPARAM w, LPARAM) {
  int i = static_cast<int>(w);
  if (!Valid(s, i)) return FALSE;
  s.items.erase(s.items.begin() + i);
  // With one row fewer the last page starts earlier, so top is clamped again: 21 rows with 20 in
  // view and top 1 becomes top 0.
  SetTop(h, s, s.top);
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnDeleteAllItems(HWND h, ListView& s, UINT, WPARAM, LPARAM) {
  s.items.clear();
  s.top = 0;
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnGetItem(HWND, ListView& s, UINT, WPARAM, LPARAM l) {
  auto* lv = reinterpret_cast<LVITEMW*>(l);
  if (!lv || !Valid(s, lv->iItem)) return FALSE;
  const Item& it = At(s, lv->iItem);
  if (lv->mask & LVIF_TEXT) CopyText(TextOf(it, static_cast<std::size_t>(std::max(0, lv->iSubItem))), lv->pszText, lv->cchTextMax);
  if (lv->mask & LVIF_PARAM) lv->lParam = it.data;
  // Only the state bits named in stateMask are returned; the others read as 0.
  if (lv->mask & LVIF_STATE) lv->state = it.state & lv->stateMask;
  if (lv->mask & LVIF_IMAGE) lv->iImage = it.image;
  return TRUE;
}

LRESULT OnSetItem(HWND h, ListView& s, UINT, WPARAM, LPARAM l) {
  auto* lv = reinterpret_cast<const LVITEMW*>(l);
  if (!lv || !Valid(s, lv->iItem)) return FALSE;
  SetItemFields(s, At(s, lv->iItem), *lv);
  if (lv->mask & LVIF_STATE) ChangeState(h, s, lv->iItem, lv->state, lv->stateMask);
  RECT r = RowRect(h, s, lv->iItem);
  ::InvalidateRect(h, &r, TRUE);
  return TRUE;
}

LRESULT OnGetItemText(HWND, ListView& s, UINT, WPARAM w, LPARAM l) {
  auto* lv = reinterpret_cast<LVITEMW*>(l);
  int i = static_cast<int>(w);
  if (!lv || !Valid(s, i)) return 0;
  return CopyText(TextOf(At(s, i), static_cast<std::size_t>(std::max(0, lv->iSubItem))), lv->pszText, lv->cchTextMax);
}

LRESULT OnSetItemText(HWND h, ListView& s, UINT, WPARAM w, LPARAM l) {
  auto* lv = reinterpret_cast<LVITEMW*>(l);
  int i = static_cast<int>(w);
  if (!lv || !Valid(s, i)) return FALSE;
  LVITEMW t = *lv;
  // The message takes the item from wParam and uses just the sub-item and text of the structure.
  // The mask is set on a copy, as the caller need not fill it in.
  t.mask = LVIF_TEXT;
  SetItemFields(s, At(s, i), t);
  RECT r = RowRect(h, s, i);
  ::InvalidateRect(h, &r, TRUE);
  return TRUE;
}

LRESULT OnSetItemState(HWND h, ListView& s, UINT, WPARAM w, LPARAM l) {
  auto* lv = reinterpret_cast<const LVITEMW*>(l);
  // The cast keeps the sign, because an index of -1 means that the change applies to all items.
  int i = static_cast<int>(static_cast<INT_PTR>(w));
  if (!lv || (i >= 0 && !Valid(s, i))) return FALSE;
  ChangeState(h, s, i, lv->state, lv->stateMask);
  return TRUE;
}

LRESULT OnGetItemState(HWND, ListView& s, UINT, WPARAM w, LPARAM l) {
  int i = static_cast<int>(w);
  return Valid(s, i) ? At(s, i).state & static_cast<UINT>(l) : 0;
}

LRESULT OnGetSelectedCount(HWND, ListView& s, UINT, WPARAM, LPARAM) {
  return std::count_if(s.items.begin(), s.items.end(), [](const Item& it) { return it.state & LVIS_SELECTED; });
}

LRESULT OnGetNextItem(HWND, ListView& s, UINT, WPARAM w, LPARAM l) {
  // Directions such as LVNI_ABOVE are masked out. With neither focus nor selection asked for, the
  // mask is 0 and the next item matches at once.
  const UINT want = static_cast<UINT>(LOWORD(static_cast<DWORD_PTR>(l))) & (LVNI_FOCUSED | LVNI_SELECTED);
  // The search starts after the given item, so -1 begins at item 0 and passing the last result
  // walks through all matches.
  for (int i = static_cast<int>(static_cast<INT_PTR>(w)) + 1; i < Count(s); ++i) {
    if ((At(s, i).state & want) == want) return i;
  }
  return -1;
}

// The compare function gets the items' data, as in Win32; the sort is stable.
LRESULT OnSortItems(HWND h, ListView& s, UINT, WPARAM w, LPARAM l) {
  auto compare = reinterpret_cast<PFNLVCOMPARE>(l);
  if (!compare) return FALSE;
  // Indices held by a caller go stale here; state and data stay with their items.
  std::stable_sort(s.items.begin(), s.items.end(),
                   [&](const Item& a, const Item& b) { return compare(a.data, b.data, static_cast<LPARAM>(w)) < 0; });
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

// With whole set the lengths must agree, otherwise text only has to begin with prefix. Checking
// the length first keeps text[k] in range, and an empty prefix matches any text when whole is
// false.
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix, bool whole) {
  if (whole ? text.size() != prefix.size() : text.size() < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    if (std::towlower(text[k]) != std::towlower(prefix[k])) return false;
  }
  return true;
}

LRESULT OnFindItem(HWND, ListView& s, UINT, WPARAM w, LPARAM l) {
  auto* fi = reinterpret_cast<const LVFINDINFOW*>(l);
  if (!fi) return -1;
  const int start = static_cast<int>(static_cast<INT_PTR>(w)) + 1;
  const std::wstring want = (fi->flags & (LVFI_STRING | LVFI_PARTIAL)) && fi->psz ? fi->psz : L"";
  auto matches = [&](const Item& it) {
    // A search by data takes precedence, so string flags given together with LVFI_PARAM have no
    // effect.
    if (fi->flags & LVFI_PARAM) return it.data == fi->lParam;
    if (fi->flags & (LVFI_STRING | LVFI_PARTIAL)) return StartsWithNoCase(TextOf(it, 0), want, !(fi->flags & LVFI_PARTIAL));
    return false;
  };
  for (int i = std::max(0, start); i < Count(s); ++i) {
    if (matches(At(s, i))) return i;
  }
  if (fi->flags & LVFI_WRAP) {
    // Continues from the top up to and including the starting item. With 5 items and a start after
    // item 2, the order is 3, 4, 0, 1, 2.
    for (int i = 0; i < std::min(start, Count(s)); ++i) {
      if (matches(At(s, i))) return i;
    }
  }
  return -1;
}

LRESULT OnSetItemPosition(HWND h, ListView& s, UINT msg, WPARAM w, LPARAM l) {
  int i = static_cast<int>(w);
  if (!Valid(s, i)) return FALSE;
  Item& it = At(s, i);
  if (msg == LVM_SETITEMPOSITION32) {
    auto* p = reinterpret_cast<const POINT*>(l);
    if (!p) return FALSE;
    it.pos = *p;
  } else {
    // The 16-bit form packs both coordinates into lParam; the casts to short keep negative
    // positions negative.
    it.pos = POINT{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(l))), static_cast<short>(HIWORD(static_cast<DWORD_PTR>(l)))};
  }
  it.placed = true;
  // A placed item can add rows to the view, see Rows. This message is not listed in ChangesLayout,
  // so the bars are updated here.
  SyncScroll(h, s);
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnGetItemPosition(HWND h, ListView& s, UINT, WPARAM w, LPARAM l) {
  auto* p = reinterpret_cast<POINT*>(l);
  int i = static_cast<int>(w);
  if (!p || !Valid(s, i)) return FALSE;
  RECT r = RowRect(h, s, i);
  *p = POINT{r.left, r.top};
  return TRUE;
}

LRESULT OnArrange(HWND h, ListView& s, UINT, WPARAM, LPARAM) {
  // The stored positions remain but are ignored while placed is false, so the items fall back to
  // the grid in index order.
  for (Item& it : s.items) it.placed = false;
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

// ---- columns ----------------------------------------------------------------------

LRESULT OnInsertColumn(HWND h, ListView& s, UINT, WPARAM w, LPARAM l) {
  auto* col = reinterpret_cast<const LVCOLUMNW*>(l);
  if (!col) return -1;
  int at = std::clamp(static_cast<int>(w), 0, static_cast<int>(s.columns.size()));
  Column c;
  if (col->mask & LVCF_TEXT) c.text = col->pszText ? col->pszText : L"";
  if (col->mask & LVCF_WIDTH) c.width = std::max(0, col->cx);
  if (col->mask & LVCF_FMT) c.fmt = col->fmt;
  s.columns.insert(s.columns.begin() + at, std::move(c));
  for (Item& it : s.items) {
    // Keeps texts lined up with the columns: a new column at 1 turns a, b into a, empty, b. Items
    // with fewer texts need no entry, since TextOf returns an empty text for them.
    if (static_cast<std::size_t>(at) <= it.texts.size()) it.texts.insert(it.texts.begin() + at, std::wstring());
  }
  SyncHeader(s);
  ::InvalidateRect(h, nullptr, TRUE);
  return at;
}

LRESULT OnDeleteColumn(HWND h, ListView& s, UINT, WPARAM w, LPARAM) {
  std::size_t c = static_cast<std::size_t>(w);
  if (c >= s.columns.size()) return FALSE;
  s.columns.erase(s.columns.begin() + static_cast<std::ptrdiff_t>(c));
  for (Item& it : s.items) {
    // The text goes with its column, so later columns keep their own texts. Shorter items have
    // nothing to remove.
    if (c < it.texts.size()) it.texts.erase(it.texts.begin() + static_cast<std::ptrdiff_t>(c));
  }
  SyncHeader(s);
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnGetColumn(HWND, ListView& s, UINT, WPARAM w, LPARAM l) {
  auto* col = reinterpret_cast<LVCOLUMNW*>(l);
  std::size_t c = static_cast<std::size_t>(w);
  if (!col || c >= s.columns.size()) return FALSE;
  const Column& cc = s.columns[c];
  if (col->mask & LVCF_TEXT) CopyText(cc.text, col->pszText, col->cchTextMax);
  if (col->mask & LVCF_WIDTH) col->cx = cc.width;
  if (col->mask & LVCF_FMT) col->fmt = cc.fmt;
  if (col->mask & LVCF_SUBITEM) col->iSubItem = static_cast<int>(c);
  return TRUE;
}

LRESULT OnSetColumn(HWND h, ListView& s, UINT, WPARAM w, LPARAM l) {
  auto* col = reinterpret_cast<const LVCOLUMNW*>(l);
  std::size_t c = static_cast<std::size_t>(w);
  if (!col || c >= s.columns.size()) return FALSE;
  Column& cc = s.columns[c];
  if (col->mask & LVCF_TEXT) cc.text = col->pszText ? col->pszText : L"";
  if (col->mask & LVCF_WIDTH) cc.width = std::max(0, col->cx);
  if (col->mask & LVCF_FMT) cc.fmt = col->fmt;
  SyncHeader(s);
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnGetColumnWidth(HWND, ListView& s, UINT, WPARAM w, LPARAM) {
  std::size_t c = static_cast<std::size_t>(w);
  return c < s.columns.size() ? s.columns[c].width : 0;
}

LRESULT OnSetColumnWidth(HWND h, ListView& s, UINT, WPARAM w, LPARAM l) {
  std::size_t c = static_cast<std::size_t>(w);
  if (c >= s.columns.size()) return FALSE;
  s.columns[c].width = std::max(0, static_cast<int>(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(l)))));
  SyncHeader(s);
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnGetHeader(HWND, ListView& s, UINT, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.header); }

// ---- geometry and hit tests -------------------------------------------------------

LRESULT OnGetItemRect(HWND h, ListView& s, UINT msg, WPARAM w, LPARAM l) {
  auto* r = reinterpret_cast<RECT*>(l);
  int i = static_cast<int>(w);
  if (!r || !Valid(s, i)) return FALSE;
  RECT row = RowRect(h, s, i);
  if (msg == LVM_GETITEMRECT && IconView(h)) {
    // The rectangle is input as well as output: left holds the LVIR_* code on entry, so it has to
    // be read before the result is written.
    if (r->left == LVIR_ICON) row = IconRect(h, s, i);
    else if (r->left == LVIR_LABEL) row = LabelRect(h, s, i);
  }
  // For this message top holds the sub-item on entry. Sub-item 0 gives the whole row, as in Win32.
  if (msg == LVM_GETSUBITEMRECT && r->top > 0) {
    std::size_t c = static_cast<std::size_t>(r->top);
    if (c >= s.columns.size()) return FALSE;
    // With widths 100, 80 and 60 and 30 pixels scrolled, sub-item 2 runs from 150 to 210.
    int x = -s.left;
    for (std::size_t k = 0; k < c; ++k) x += s.columns[k].width;
    row.left = x;
    row.right = x + s.columns[c].width;
  }
  *r = row;
  return TRUE;
}

LRESULT OnHitTest(HWND h, ListView& s, UINT msg, WPARAM, LPARAM l) {
  auto* hi = reinterpret_cast<LVHITTESTINFO*>(l);
  if (!hi) return -1;
  int sub = 0;
  hi->iItem = HitTest(h, s, hi->pt, &hi->flags, &sub);
  // Only LVM_SUBITEMHITTEST reports the column, which is -1 on a miss; the plain hit test stores
  // 0.
  hi->iSubItem = msg == LVM_SUBITEMHITTEST ? sub : 0;
  return hi->iItem;
}

LRESULT OnEnsureVisible(HWND h, ListView& s, UINT, WPARAM w, LPARAM) {
  int i = static_cast<int>(w);
  if (!Valid(s, i)) return FALSE;
  const int row = IconView(h) ? i / CellColumns(h, s) : i;
  const int page = RowsPerPage(h, s);
  // Scrolls no further than needed: an item above the view becomes the first row, one below it the
  // last. With top 5 and 10 rows in view, item 20 gives top 11, which shows 11 to 20.
  if (row < s.top) SetTop(h, s, row);
  else if (row >= s.top + page) SetTop(h, s, row - page + 1);
  return TRUE;
}

LRESULT OnScroll(HWND h, ListView& s, UINT, WPARAM w, LPARAM l) {
  // dy in pixels, rounded to whole rows (or rows of cells); dx in pixels.
  const int ih = IconView(h) ? CellSize(h, s).cy : ItemHeight(h, s);
  const int dy = static_cast<int>(static_cast<INT_PTR>(l));
  const int dx = static_cast<int>(static_cast<INT_PTR>(w));
  // Rounds away from zero, so a small distance still moves one row. With 18 pixel rows, 20 gives 2
  // rows and -20 gives -2.
  ScrollView(h, s, s.top + (dy >= 0 ? (dy + ih - 1) / ih : -((-dy + ih - 1) / ih)), s.left + dx);
  return TRUE;
}

LRESULT OnRedrawItems(HWND h, ListView&, UINT, WPARAM, LPARAM) {
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnGetTopIndex(HWND h, ListView& s, UINT, WPARAM, LPARAM) {
  // In icon view this is the first item of the top grid row: top 2 with 4 columns gives 8.
  return IconView(h) ? s.top * CellColumns(h, s) : s.top;
}
LRESULT OnGetCountPerPage(HWND h, ListView& s, UINT, WPARAM, LPARAM) { return PerPage(h, s); }

// ---- looks ------------------------------------------------------------------------

LRESULT OnSetExtendedStyle(HWND h, ListView& s, UINT, WPARAM w, LPARAM l) {
  DWORD old = s.exStyle;
  // A mask of 0 means that the whole style is replaced, as in Win32.
  DWORD mask = w ? static_cast<DWORD>(w) : 0xFFFFFFFFu;
  s.exStyle = (s.exStyle & ~mask) | (static_cast<DWORD>(l) & mask);
  // Check boxes start unchecked (state image 1).
  if ((s.exStyle & ~old) & LVS_EX_CHECKBOXES) {
    for (Item& it : s.items) {
      // Written straight into the state, so no LVN_ITEMCHANGED is sent. Items that already have a
      // state image keep it.
      if (!(it.state & LVIS_STATEIMAGEMASK)) it.state |= INDEXTOSTATEIMAGEMASK(1);
    }
  }
  ::InvalidateRect(h, nullptr, TRUE);
  return old;
}

LRESULT OnGetExtendedStyle(HWND, ListView& s, UINT, WPARAM, LPARAM) { return s.exStyle; }

LRESULT OnColors(HWND h, ListView& s, UINT msg, WPARAM, LPARAM l) {
  const COLORREF c = static_cast<COLORREF>(l);
  switch (msg) {
    case LVM_SETBKCOLOR: s.bk = c; break;
    case LVM_SETTEXTCOLOR: s.text = c; break;
    case LVM_SETTEXTBKCOLOR: s.textBk = c; break;
    case LVM_GETBKCOLOR: return s.bk;
    case LVM_GETTEXTCOLOR: return s.text;
    // The default returns the text background, so a message added to this handler needs a case of
    // its own.
    default: return s.textBk;
  }
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnSetImageList(HWND h, ListView& s, UINT, WPARAM w, LPARAM l) {
  // Bounds the index into imageLists; wParam is unsigned, so one comparison is enough.
  if (w > 2) return 0;
  HIMAGELIST old = s.imageLists[w];
  s.imageLists[w] = reinterpret_cast<HIMAGELIST>(l);
  if (w == LVSIL_SMALL) s.itemHeight = 0;  // the row height follows the small images
  ::InvalidateRect(h, nullptr, TRUE);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT OnGetImageList(HWND, ListView& s, UINT, WPARAM w, LPARAM) {
  return w <= 2 ? reinterpret_cast<LRESULT>(s.imageLists[w]) : 0;
}

// ---- input --------------------------------------------------------------------------

LRESULT OnGetDlgCode(HWND, ListView&, UINT, WPARAM, LPARAM) { return DLGC_WANTARROWS; }

LRESULT OnButtonDown(HWND h, ListView& s, UINT msg, WPARAM, LPARAM l) {
  ::SetFocus(h);
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  UINT flags = 0;
  int i = HitTest(h, s, p, &flags);
  if (i >= 0) {
    if ((s.exStyle & LVS_EX_CHECKBOXES) && flags == LVHT_ONITEMSTATEICON) {
      // Toggles between state image 1 and 2; an item with no state image yet counts as unchecked
      // and becomes checked.
      const UINT now = ((At(s, i).state & LVIS_STATEIMAGEMASK) >> 12) == 2 ? 1 : 2;
      ChangeState(h, s, i, INDEXTOSTATEIMAGEMASK(now), LVIS_STATEIMAGEMASK);
    }
    // In a single-selection list ChangeState clears the previous selection itself, so the loop in
    // SelectOnly is not needed.
    if (StyleOf(h) & LVS_SINGLESEL) ChangeState(h, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    else SelectOnly(h, s, i);
  }
  // Set even when no item was hit, so a click on empty space still sends NM_CLICK, with iItem -1.
  // The selection is left as it was.
  s.pressed = true;
  if (msg == WM_LBUTTONDBLCLK) {
    NMITEMACTIVATE nm{};
    nm.iItem = i;
    nm.ptAction = p;
    NotifyParent(h, nm.hdr, NM_DBLCLK);
  }
  return 0;
}

LRESULT OnButtonUp(HWND h, ListView& s, UINT, WPARAM, LPARAM l) {
  if (!s.pressed) return 0;
  s.pressed = false;
  NMITEMACTIVATE nm{};
  nm.ptAction = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  // The item is looked up at the release point, so it can differ from the one pressed.
  nm.iItem = HitTest(h, s, nm.ptAction, nullptr, &nm.iSubItem);
  NotifyParent(h, nm.hdr, NM_CLICK);
  return 0;
}

LRESULT OnKeyDown(HWND h, ListView& s, UINT, WPARAM w, LPARAM) {
  // cur is -1 when no item has the focus; Up, Down and Home then go to item 0.
  int cur = static_cast<int>(::SendMessage(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  const int step = IconView(h) ? CellColumns(h, s) : 1;
  int next = cur;
  // Moves are limited to the list. In icon view with 10 items in 4 columns, Down from item 8 goes
  // to the last item, 9.
  if (w == VK_UP) next = std::max(0, cur - step);
  else if (w == VK_DOWN) next = std::min(Count(s) - 1, cur < 0 ? 0 : cur + step);
  else if (w == VK_LEFT && IconView(h)) next = std::max(0, cur - 1);
  else if (w == VK_RIGHT && IconView(h)) next = std::min(Count(s) - 1, cur + 1);
  else if (w == VK_LEFT || w == VK_RIGHT)  // report view: the columns scroll sideways, as the bar's arrows do
    ::SendMessage(h, WM_HSCROLL, w == VK_LEFT ? SB_LINELEFT : SB_LINERIGHT, 0);
  else if (w == VK_HOME) next = 0;
  else if (w == VK_END) next = Count(s) - 1;
  else if (w == VK_SPACE && (s.exStyle & LVS_EX_CHECKBOXES) && Valid(s, cur)) {
    const UINT now = ((At(s, cur).state & LVIS_STATEIMAGEMASK) >> 12) == 2 ? 1 : 2;
    ChangeState(h, s, cur, INDEXTOSTATEIMAGEMASK(now), LVIS_STATEIMAGEMASK);
  } else if (w == VK_RETURN) {
    NMHDR nm{};
    NotifyParent(h, nm, NM_RETURN);
  }
  // In an empty list next is either -1 or 0, and Valid rejects both, so nothing is selected.
  if (next != cur && Valid(s, next)) {
    SelectOnly(h, s, next);
    ::SendMessage(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(next), FALSE);
  }
  return 0;
}

// Three lines a notch (WHEEL_DELTA); smaller distances add up.
LRESULT OnMouseWheel(HWND h, ListView& s, UINT msg, WPARAM w, LPARAM) {
  // WHEEL_DELTA is 120, so a line is 40 units.
  constexpr int kPerLine = WHEEL_DELTA / 3;
  s.wheel += GET_WHEEL_DELTA_WPARAM(w);
  const int lines = s.wheel / kPerLine;
  if (!lines) return 0;
  // The remainder is kept for the next message: two steps of 30 give 0 lines, then 60 / 40 = 1
  // line with 20 left over. It can be negative when the wheel turns the other way.
  s.wheel -= lines * kPerLine;
  // A positive vertical distance means away from the user and lowers top; a positive horizontal
  // one means to the right and raises left.
  if (msg == WM_MOUSEHWHEEL) ScrollView(h, s, s.top, s.left + lines * TextHeightOf(h));
  else ScrollView(h, s, s.top - lines, s.left);
  return 0;
}

LRESULT OnVScroll(HWND h, ListView& s, UINT, WPARAM w, LPARAM) {
  SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  switch (LOWORD(w)) {
    case SB_LINEUP: SetTop(h, s, s.top - 1); break;
    case SB_LINEDOWN: SetTop(h, s, s.top + 1); break;
    case SB_PAGEUP: SetTop(h, s, s.top - RowsPerPage(h, s)); break;
    case SB_PAGEDOWN: SetTop(h, s, s.top + RowsPerPage(h, s)); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // The 32-bit position when the bar is the list's own.
      if (::GetScrollInfo(h, SB_VERT, &si) && LOWORD(w) == SB_THUMBTRACK) SetTop(h, s, si.nTrackPos);
      else SetTop(h, s, static_cast<short>(HIWORD(w)));
      break;
    case SB_TOP: SetTop(h, s, 0); break;
    // Past the last valid top on purpose; ScrollView clamps it to the last full page.
    case SB_BOTTOM: SetTop(h, s, Rows(h, s)); break;
    default: break;
  }
  return 0;
}

LRESULT OnHScroll(HWND h, ListView& s, UINT, WPARAM w, LPARAM) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  // One arrow step sideways is the text height in pixels, the same unit OnMouseWheel uses.
  const int line = TextHeightOf(h);
  SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  int left = s.left;
  switch (LOWORD(w)) {
    case SB_LINELEFT: left -= line; break;
    case SB_LINERIGHT: left += line; break;
    case SB_PAGELEFT: left -= rc.right; break;
    case SB_PAGERIGHT: left += rc.right; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      left = (::GetScrollInfo(h, SB_HORZ, &si) && LOWORD(w) == SB_THUMBTRACK) ? si.nTrackPos
                                                                                : static_cast<short>(HIWORD(w));
      break;
    case SB_LEFT: left = 0; break;
    case SB_RIGHT: left = MaxLeft(h, s); break;
    // Codes without a movement, such as SB_ENDSCROLL, leave the view alone.
    default: return 0;
  }
  ScrollView(h, s, s.top, left);
  return 0;
}

LRESULT OnFocus(HWND h, ListView&, UINT msg, WPARAM, LPARAM) {
  ::InvalidateRect(h, nullptr, TRUE);
  NMHDR nm{};
  NotifyParent(h, nm, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
  return 0;
}

// Reports the background as erased; OnPaint fills it, which avoids a flash between the two steps.
LRESULT OnEraseBkgnd(HWND, ListView&, UINT, WPARAM, LPARAM) { return 1; }

// Where several messages share a handler, it tells them apart by msg. A new message that changes
// rows, columns or their sizes belongs in ChangesLayout too.
const Handler kListViewHandlers[] = {
    {WM_CREATE, OnCreate},
    {WM_SIZE, OnSize},
    {WM_STYLECHANGED, OnStyleChanged},
    {WM_SETFONT, OnSetFont},
    {WM_NOTIFY, OnNotify},
    {LVM_GETITEMCOUNT, OnGetItemCount},
    {LVM_INSERTITEMW, OnInsertItem},
    {LVM_DELETEITEM, OnDeleteItem},
    {LVM_DELETEALLITEMS, OnDeleteAllItems},
    {LVM_GETITEMW, OnGetItem},
    {LVM_SETITEMW, OnSetItem},
    {LVM_GETITEMTEXTW, OnGetItemText},
    {LVM_SETITEMTEXTW, OnSetItemText},
    {LVM_SETITEMSTATE, OnSetItemState},
    {LVM_GETITEMSTATE, OnGetItemState},
    {LVM_GETSELECTEDCOUNT, OnGetSelectedCount},
    {LVM_GETNEXTITEM, OnGetNextItem},
    {LVM_SORTITEMS, OnSortItems},
    {LVM_FINDITEMW, OnFindItem},
    {LVM_SETITEMPOSITION, OnSetItemPosition},
    {LVM_SETITEMPOSITION32, OnSetItemPosition},
    {LVM_GETITEMPOSITION, OnGetItemPosition},
    {LVM_ARRANGE, OnArrange},
    {LVM_INSERTCOLUMNW, OnInsertColumn},
    {LVM_DELETECOLUMN, OnDeleteColumn},
    {LVM_GETCOLUMNW, OnGetColumn},
    {LVM_SETCOLUMNW, OnSetColumn},
    {LVM_GETCOLUMNWIDTH, OnGetColumnWidth},
    {LVM_SETCOLUMNWIDTH, OnSetColumnWidth},
    {LVM_GETHEADER, OnGetHeader},
    {LVM_GETITEMRECT, OnGetItemRect},
    {LVM_GETSUBITEMRECT, OnGetItemRect},
    {LVM_HITTEST, OnHitTest},
    {LVM_SUBITEMHITTEST, OnHitTest},
    {LVM_ENSUREVISIBLE, OnEnsureVisible},
    {LVM_SCROLL, OnScroll},
    {LVM_REDRAWITEMS, OnRedrawItems},
    {LVM_GETTOPINDEX, OnGetTopIndex},
    {LVM_GETCOUNTPERPAGE, OnGetCountPerPage},
    {LVM_SETEXTENDEDLISTVIEWSTYLE, OnSetExtendedStyle},
    {LVM_GETEXTENDEDLISTVIEWSTYLE, OnGetExtendedStyle},
    {LVM_SETBKCOLOR, OnColors},
    {LVM_GETBKCOLOR, OnColors},
    {LVM_SETTEXTCOLOR, OnColors},
    {LVM_GETTEXTCOLOR, OnColors},
    {LVM_SETTEXTBKCOLOR, OnColors},
    {LVM_GETTEXTBKCOLOR, OnColors},
    {LVM_SETIMAGELIST, OnSetImageList},
    {LVM_GETIMAGELIST, OnGetImageList},
    {WM_GETDLGCODE, OnGetDlgCode},
    {WM_LBUTTONDOWN, OnButtonDown},
    {WM_LBUTTONDBLCLK, OnButtonDown},
    {WM_LBUTTONUP, OnButtonUp},
    {WM_KEYDOWN, OnKeyDown},
    {WM_MOUSEWHEEL, OnMouseWheel},
    {WM_MOUSEHWHEEL, OnMouseWheel},
    {WM_VSCROLL, OnVScroll},
    {WM_HSCROLL, OnHScroll},
    {WM_SETFOCUS, OnFocus},
    {WM_KILLFOCUS, OnFocus},
    {WM_ERASEBKGND, OnEraseBkgnd},
    {WM_PAINT, OnPaint},
};

// Messages after which the bars may no longer match the view.
bool ChangesLayout(UINT msg) {
  switch (msg) {
    case LVM_INSERTITEMW:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case LVM_INSERTCOLUMNW:
    case LVM_DELETECOLUMN:
    case LVM_SETCOLUMNW:
    case LVM_SETCOLUMNWIDTH:
    case LVM_SETIMAGELIST:
    case LVM_ARRANGE:
    case WM_SIZE:
    case WM_SETFONT:
    case WM_STYLECHANGED:
    // The user can drag a header divider, and OnNotify then changes a column width.
    case WM_NOTIFY: return true;
    default: return false;
  }
}

LRESULT CALLBACK ListViewProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  // The handler runs first, so the clamping and the bars below work with the changed items and
  // columns.
  const LRESULT r = ControlProc(kListViewHandlers, h, msg, w, l);
  if (ChangesLayout(msg)) {
    // The state is tested for null because a listed message may arrive when the window has none.
    if (ListView* s = StateOf<ListView>(h)) {
      // Columns narrowed or rows removed may leave the view past its end.
      ScrollView(h, *s, s->top, s->left);
      // The header window is as wide as the columns, so it is laid out again when these change
      // their total. ScrollView does that only when the view moved sideways.
      if (msg == LVM_SETCOLUMNWIDTH || msg == LVM_INSERTCOLUMNW || msg == LVM_DELETECOLUMN) LayoutHeader(h, *s);
    }
  }
  return r;
}

}  // namespace

// Must run before a window of class WC_LISTVIEW is created with this procedure.
void RegisterListView() { RegisterControlClass(WC_LISTVIEW, ListViewProc); }

}  // namespace orv::comctl
