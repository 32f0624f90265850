/*
 * Creates a tree view window and turns item calls into the structures its messages expect. The
 * short InsertItem overloads lead to the long one, which fills a TVINSERTSTRUCT for the overload
 * that sends it. Text, data, state, image and child queries build a TVITEM whose mask names the
 * fields in use, then go through GetItem or SetItem. No item data is kept on this side, so the
 * window must exist before items are used.
 */
#include "platform/afx/afx_treectrl.h"

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace {
// Both creation paths call this first, because the tree view class must be registered before a
// window of it can be made.
void EnsureClasses() { InitCommonControls(); }
}  // namespace

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  EnsureClasses();
  return CWnd::Create(WC_TREEVIEW, L"", style, rect, parent, id);
}

BOOL CTreeCtrl::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  EnsureClasses();
  return CWnd::CreateEx(exStyle, WC_TREEVIEW, L"", style, rect, parent, id);
}

// The mask decides which arguments count. A value whose TVIF_ flag is missing is ignored by the
// control, even though it is copied into the structure.
HTREEITEM CTreeCtrl::InsertItem(UINT mask, LPCTSTR text, int image, int selectedImage, UINT state, UINT stateMask,
                                LPARAM param, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT is{};
  is.hParent = parent;
  is.hInsertAfter = after;
  is.item.mask = mask;
  // The structure serves reads and writes alike, so its text pointer is not const. Inserting only
  // reads the text.
  is.item.pszText = const_cast<LPWSTR>(text);
  is.item.iImage = image;
  is.item.iSelectedImage = selectedImage;
  is.item.state = state;
  is.item.stateMask = stateMask;
  is.item.lParam = param;
  return InsertItem(&is);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
  // The zeros are placeholders: with TVIF_TEXT alone, image, state and param are not applied.
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent, after);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  TVITEM tv{};
  tv.mask = TVIF_CHILDREN | TVIF_HANDLE;
  tv.hItem = item;
  // A failed query gives FALSE too, the same answer as an item without children.
  return GetItem(&tv) && tv.cChildren != 0;
}

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Texts are not limited in length: grow the buffer until it fits.
  for (int size = 256;; size *= 4) {
    std::wstring buf(static_cast<std::size_t>(size), L'\0');
    TVITEM tv{};
    tv.mask = TVIF_TEXT | TVIF_HANDLE;
    tv.hItem = item;
    tv.pszText = buf.data();
    tv.cchTextMax = size;
    if (!GetItem(&tv)) return CString();
    const std::size_t n = std::wcslen(buf.c_str());
    // A text that leaves no spare place may have been cut, so it is read again. With 256 places,
    // 254 characters are accepted, while 255 lead to a second read with 1024. The size test ends
    // the loop at 4194304 places, whatever was read.
    if (static_cast<int>(n) < size - 1 || size > (1 << 20)) return CString(buf.substr(0, n).c_str());
  }
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  TVITEM tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = const_cast<LPWSTR>(text);
  return SetItem(&tv);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEM tv{};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  // Zero means either a failed query or an item whose stored value is zero.
  return GetItem(&tv) ? static_cast<DWORD_PTR>(tv.lParam) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEM tv{};
  tv.mask = TVIF_PARAM | TVIF_HANDLE;
  tv.hItem = item;
  tv.lParam = static_cast<LPARAM>(data);
  return SetItem(&tv);
}

// Only bits set in mask change. State 0 with mask TVIS_BOLD clears bold and leaves the other bits
// alone.
BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEM tv{};
  tv.mask = TVIF_STATE | TVIF_HANDLE;
  tv.hItem = item;
  tv.state = state;
  tv.stateMask = mask;
  return SetItem(&tv);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  TVITEM tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  tv.hItem = item;
  // On failure both output references keep the values the caller had in them.
  if (!GetItem(&tv)) return FALSE;
  image = tv.iImage;
  selectedImage = tv.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  TVITEM tv{};
  tv.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  tv.hItem = item;
  tv.iImage = image;
  tv.iSelectedImage = selectedImage;
  return SetItem(&tv);
}

// TVM_GETITEMRECT takes the item handle from the start of the very buffer it fills. When the
// result is FALSE, the rectangle must not be read as coordinates.
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  if (!rect) return FALSE;
  *reinterpret_cast<HTREEITEM*>(rect) = item;
  return static_cast<BOOL>(SendMessage(TVM_GETITEMRECT, static_cast<WPARAM>(textOnly), reinterpret_cast<LPARAM>(rect)));
}

// The point is in client coordinates. The result is null when no item lies there, and the flags
// are still passed back to tell where the point fell.
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* flags) const {
  TVHITTESTINFO hi{};
  hi.pt = pt;
  SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hi));
  if (flags) *flags = hi.flags;
  return hi.hItem;
}
