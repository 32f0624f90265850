/*
 * Implements the list view calls that need more than one plain message: creation, filling LVITEM
 * and LVCOLUMN structs, walking the selection and binding the header. The structs start zeroed and
 * live on the stack, which works because SendMessage returns only after the control has handled
 * them. Several overloads end in the one that takes the struct.
 */
#include "platform/afx/afx_listctrl.h"

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

namespace {
// Runs before each creation, since the window class must exist by then; registering again does no
// harm.
void EnsureClass() {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
}
}  // namespace

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  EnsureClass();
  return CWnd::Create(WC_LISTVIEW, L"", style, rect, parent, id);
}

BOOL CListCtrl::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  EnsureClass();
  return CWnd::CreateEx(exStyle, WC_LISTVIEW, L"", style, rect, parent, id);
}

int CListCtrl::InsertColumn(int col, LPCTSTR heading, int format, int width, int subItem) {
  LVCOLUMN c{};
  c.mask = LVCF_FMT | LVCF_TEXT;
  c.fmt = format;
  // The struct also serves for reading, so its text pointer is not const; inserting only reads
  // from it.
  c.pszText = const_cast<LPWSTR>(heading);
  // -1 means not given: the mask bit stays off and the control ignores the field. An explicit 0 is
  // sent.
  if (width != -1) {
    c.mask |= LVCF_WIDTH;
    c.cx = width;
  }
  if (subItem != -1) {
    c.mask |= LVCF_SUBITEM;
    c.iSubItem = subItem;
  }
  return InsertColumn(col, &c);
}

int CListCtrl::InsertColumn(int col, const LVCOLUMN* column) {
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(col), reinterpret_cast<LPARAM>(column)));
}

// Only LVIF_TEXT is in the mask, so the zeros after the text are ignored.
int CListCtrl::InsertItem(int item, LPCTSTR text) { return InsertItem(LVIF_TEXT, item, text, 0, 0, 0, 0); }

int CListCtrl::InsertItem(UINT mask, int item, LPCTSTR text, UINT state, UINT stateMask, int image, LPARAM param) {
  LVITEM it{};
  it.mask = mask;
  it.iItem = item;
  it.pszText = const_cast<LPWSTR>(text);
  it.state = state;
  it.stateMask = stateMask;
  it.iImage = image;
  it.lParam = param;
  return InsertItem(&it);
}

// The row goes in wParam and the column in the struct; this message needs no mask.
BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
  LVITEM it{};
  it.iSubItem = subItem;
  it.pszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

int CListCtrl::GetItemText(int item, int subItem, LPTSTR buffer, int max) const {
  LVITEM it{};
  it.iSubItem = subItem;
  it.pszText = buffer;
  it.cchTextMax = max;
  return static_cast<int>(SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int item, int subItem) const {
  // Grow the buffer until the text fits (the message truncates).
  for (int size = 256;; size *= 2) {
    CString s;
    int n = GetItemText(item, subItem, s.GetBuffer(size), size);
    s.ReleaseBuffer(n);
    // A count of size - 1 may mean the text was cut. With 256, up to 254 characters return at
    // once; 255 causes another pass with 512.
    if (n < size - 1) return s;
  }
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
  LVITEM it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  it.lParam = static_cast<LPARAM>(data);
  return SetItem(&it);
}

// 0 means either a failed read or a stored 0.
DWORD_PTR CListCtrl::GetItemData(int item) const {
  LVITEM it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  return GetItem(&it) ? static_cast<DWORD_PTR>(it.lParam) : 0;
}

// Only the bits in mask change. An item of -1 applies the change to all items.
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
  LVITEM it{};
  it.state = state;
  it.stateMask = mask;
  return static_cast<BOOL>(SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it)));
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  int i = GetNextItem(-1, LVNI_SELECTED);
  // The shift by one keeps item 0 apart from the null position: index 0 becomes 1, and -1 for no
  // selection becomes 0.
  return reinterpret_cast<POSITION>(static_cast<INT_PTR>(i + 1));
}

// Returns the item pos stands for and moves pos to the next selected one. With items 2 and 5
// selected, pos 3 returns 2 and becomes 6; the next call returns 5 and sets pos to null. Call it
// only while pos is not null.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  int i = static_cast<int>(reinterpret_cast<INT_PTR>(pos)) - 1;
  pos = reinterpret_cast<POSITION>(static_cast<INT_PTR>(GetNextItem(i, LVNI_SELECTED) + 1));
  return i;
}

BOOL CListCtrl::GetItemRect(int item, LPRECT rect, UINT code) const {
  if (!rect) return FALSE;
  // The control reads from left which part of the item is wanted, then overwrites the rectangle
  // with the answer.
  rect->left = static_cast<LONG>(code);
  return static_cast<BOOL>(SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(rect)));
}

BOOL CListCtrl::GetSubItemRect(int item, int subItem, int area, CRect& rect) const {
  // The same in-out use: top carries the column and left the wanted area until the control writes
  // the result.
  rect.top = subItem;
  rect.left = area;
  return static_cast<BOOL>(SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&rect)));
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const {
  LVHITTESTINFO info{};
  info.pt = point;
  // -1 when no item is hit; the flags then still tell where the point lies.
  int i = HitTest(&info);
  if (flags) *flags = info.flags;
  return i;
}

void CListCtrl::DrawItem(LPDRAWITEMSTRUCT) {}

CImageList* CListCtrl::SetImageList(CImageList* list, int which) {
  SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list ? list->m_hImageList : nullptr));
  // The old list's object is not known here (MFC returns a temporary one).
  return nullptr;
}

CHeaderCtrl* CListCtrl::GetHeaderCtrl() {
  HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER, 0, 0));
  if (!h) return nullptr;
  // Binds again only if the list view reports another header window. The old one must be detached
  // first because the wrapper holds one handle at a time.
  if (m_headerCtrl.m_hWnd != h) {
    if (m_headerCtrl.m_hWnd) m_headerCtrl.Detach();
    m_headerCtrl.Attach(h);
  }
  return &m_headerCtrl;
}
