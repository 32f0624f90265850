// CListCtrl: the list view control (report view), over the LVM_ messages of
// platform/afx_commctrl.h, so a derived class can watch them in
// DefWindowProc.
#pragma once

#include "platform/comctl/commctrl.h"
#include "platform/afx/afx_coll.h"
#include "platform/afx/afx_headerctrl.h"
#include "platform/afx/afx_imagelist.h"
#include "platform/afx/afx_wnd.h"

// Wraps the list view, whose window keeps the rows, columns and selection; the object itself adds
// only the header wrapper. Calls go through SendMessage, so the window must exist before them.
// Methods that take an LVITEM or LVCOLUMN expect its mask to name the fields in use.
class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  CListCtrl() = default;
  // Registers the list view class when nobody did (InitCommonControlsEx).
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // ---- columns ----
  int InsertColumn(int col, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
  // The other overload ends here. Returns the new column's index, or -1 on failure.
  int InsertColumn(int col, const LVCOLUMN* column);
  BOOL DeleteColumn(int col) { return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(col), 0)); }
  int GetColumnWidth(int col) const {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(col), 0));
  }
  // The width is cut to a 16-bit word, so the special value LVSCW_AUTOSIZE (-1) travels as 0xFFFF.
  BOOL SetColumnWidth(int col, int cx) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(col), MAKELPARAM(static_cast<WORD>(cx), 0)));
  }
  // Set column->mask before the call; to read the heading, also supply pszText and cchTextMax.
  BOOL GetColumn(int col, LVCOLUMN* column) const {
    return static_cast<BOOL>(SendMessage(LVM_GETCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(column)));
  }
  BOOL SetColumn(int col, const LVCOLUMN* column) {
    return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(column)));
  }

  // ---- items ----
  int InsertItem(int item, LPCTSTR text);
  // The position comes from item->iItem, hence wParam 0. In a sorted list the row may land
  // elsewhere, so use the returned index for later calls; -1 means failure.
  int InsertItem(const LVITEM* item) {
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  int InsertItem(UINT mask, int item, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM param);
  // Later rows move up by one, so indices kept from before no longer match.
  BOOL DeleteItem(int item) { return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item), 0)); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS, 0, 0)); }
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT, 0, 0)); }
  // Row and column are taken from iItem and iSubItem inside the struct, and mask selects what is
  // read.
  BOOL GetItem(LVITEM* item) const {
    return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(const LVITEM* item) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItemText(int item, int subItem, LPCTSTR text);
  CString GetItemText(int item, int subItem) const;
  int GetItemText(int item, int subItem, LPTSTR buffer, int max) const;
  BOOL SetItemData(int item, DWORD_PTR data);
  DWORD_PTR GetItemData(int item) const;
  BOOL SetItemState(int item, UINT state, UINT mask);
  // Bits outside mask come back as zero.
  UINT GetItemState(int item, UINT mask) const {
    return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(item), static_cast<LPARAM>(mask)));
  }
  // The search starts after item, so -1 begins with the first row; -1 comes back when nothing
  // matches.
  int GetNextItem(int item, int flags) const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(item), MAKELPARAM(static_cast<WORD>(flags), 0)));
  }
  UINT GetSelectedCount() const { return static_cast<UINT>(SendMessage(LVM_GETSELECTEDCOUNT, 0, 0)); }
  // The first selected item as a position (index + 1), null when none.
  POSITION GetFirstSelectedItemPosition() const;
  // Loop while pos is not null, starting from GetFirstSelectedItemPosition. Deleting rows inside
  // the loop shifts the indices that pos stands for.
  int GetNextSelectedItem(POSITION& pos) const;
  BOOL GetItemRect(int item, LPRECT rect, UINT code) const;
  BOOL GetSubItemRect(int item, int subItem, int area, CRect& rect) const;
  int HitTest(CPoint point, UINT* flags = nullptr) const;
  // Set info->pt in client coordinates; the control writes flags and iItem back, which the
  // overload above passes on.
  int HitTest(LVHITTESTINFO* info) const {
    return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }

  // ---- view ----
  BOOL EnsureVisible(int item, BOOL partialOk) {
    return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), partialOk));
  }
  // Each offset fills a whole parameter instead of a packed word, so negative values keep their
  // sign.
  BOOL Scroll(CSize size) {
    return static_cast<BOOL>(SendMessage(LVM_SCROLL, static_cast<WPARAM>(size.cx), static_cast<LPARAM>(size.cy)));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX, 0, 0)); }
  int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE, 0, 0)); }
  // Both ends are included: 2 and 4 repaint rows 2, 3 and 4.
  BOOL RedrawItems(int first, int last) {
    return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(first), static_cast<LPARAM>(last)));
  }
  // With wParam 0 there is no mask, so this replaces the full set of extended styles. To add one,
  // combine it with GetExtendedStyle first. Returns the previous set.
  DWORD SetExtendedStyle(DWORD exStyle) {
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(exStyle)));
  }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)); }
  BOOL SetBkColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(c))); }
  COLORREF GetBkColor() const { return static_cast<COLORREF>(SendMessage(LVM_GETBKCOLOR, 0, 0)); }
  BOOL SetTextColor(COLORREF c) { return static_cast<BOOL>(SendMessage(LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(c))); }
  BOOL SetTextBkColor(COLORREF c) {
    return static_cast<BOOL>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(c)));
  }

  // ---- images, header, icon view, sorting, finding, check boxes ----
  CImageList* SetImageList(CImageList* list, int which);
  // Returns the raw handle the control is using, not a CImageList that owns it.
  HIMAGELIST GetImageList(int which) const {
    return reinterpret_cast<HIMAGELIST>(SendMessage(LVM_GETIMAGELIST, static_cast<WPARAM>(which), 0));
  }
  // The list's header child (id 0), bound on first use.
  CHeaderCtrl* GetHeaderCtrl();
  // By default compare receives the lParam values of two rows, not their indices, so store them
  // with SetItemData first. data is passed through as its third argument. Row indices change
  // afterwards, while each lParam stays with its row.
  BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
    return static_cast<BOOL>(SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare)));
  }
  // Like GetNextItem, the search starts after start, so the default -1 covers the list from its
  // first row.
  int FindItem(LVFINDINFO* info, int start = -1) const {
    return static_cast<int>(SendMessage(LVM_FINDITEMW, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(info)));
  }
  // Also fills in iSubItem, so it can tell which column was hit.
  int SubItemHitTest(LPLVHITTESTINFO info) {
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(info)));
  }
  // This variant sends a pointer to the point, so coordinates are not limited to 16 bits. The
  // local copy lives long enough because the call waits for the control.
  BOOL SetItemPosition(int item, POINT pt) {
    return static_cast<BOOL>(SendMessage(LVM_SETITEMPOSITION32, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&pt)));
  }
  BOOL GetItemPosition(int item, LPPOINT pt) const {
    return static_cast<BOOL>(SendMessage(LVM_GETITEMPOSITION, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(pt)));
  }
  BOOL Arrange(UINT code) { return static_cast<BOOL>(SendMessage(LVM_ARRANGE, code, 0)); }
  // The check box is a state image number in bits 12 to 15: 1 is unchecked, 2 is checked. 0x2000
  // gives 2 - 1 = 1, so TRUE; 0x1000 gives 0. With no box, 0 - 1 wraps to a huge unsigned value,
  // so the result is FALSE as well.
  BOOL GetCheck(int item) const { return ((GetItemState(item, LVIS_STATEIMAGEMASK) >> 12) - 1) == 1; }
  BOOL SetCheck(int item, BOOL check = TRUE) {
    // The mask limits the change to the state image bits, so selection and focus stay as they are.
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), LVIS_STATEIMAGEMASK);
  }

  // LVS_OWNERDRAWFIXED: called for the reflected WM_DRAWITEM of each row.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  BOOL OnReflectedDrawItem(LPDRAWITEMSTRUCT dis) override {
    DrawItem(dis);
    return TRUE;
  }

 private:
  // GetHeaderCtrl hands out this member's address, so that pointer is good only while the list
  // object lives.
  CHeaderCtrl m_headerCtrl;
};
