// The tree view: a tree of items shown as the list of visible rows (children
// of expanded items), with buttons, lines, images, selection, keys, scrolling
// and NM_CUSTOMDRAW.
#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "platform/comctl/comctl_internal.h"

// Keeps a tree of owned nodes under a hidden root and shows it as a flat list of rows, rebuilt
// from the tree whenever it is needed. A handle is the node's address, so handlers look it up with
// Checked before following it. Mouse, keys and messages lead into Select and Expand, which ask the
// parent first, then change the state, then report. SetTop keeps the scroll position within the
// rows, and must be called again when rows go away. OnPaint and HitTest share the same row and
// text rectangles, so clicks match what is drawn.
struct TREEITEM {
  std::wstring text;
  int image = 0;
  int selectedImage = 0;
  UINT state = 0;
  LPARAM data = 0;
  int children = 0;  // cChildren as given (I_CHILDRENCALLBACK not kept)
  // Null for the hidden root alone; top-level items point to the root, which is how loops up the
  // tree know where to stop.
  TREEITEM* parent = nullptr;
  // Held by pointer so that a node keeps its address, and thus its handle, when the vector grows
  // or shifts. Erasing an entry frees the whole subtree.
  std::vector<std::unique_ptr<TREEITEM>> kids;
};

namespace orv::comctl {
namespace {

struct Tree {
  TREEITEM root;
  // A borrowed pointer into the tree; it has to be cleared before the node it points to is freed.
  TREEITEM* selected = nullptr;
  int top = 0;  // first visible row shown
  // Zero means that ItemHeight works it out from the font and the images.
  int itemHeight = 0;
  int indent = 19;
  // CLR_NONE here and in text means that OnPaint takes the system colour.
  COLORREF bk = CLR_NONE;
  COLORREF text = CLR_NONE;
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
};

using Handler = MessageHandler<Tree>;

bool Expanded(const TREEITEM* i) { return (i->state & TVIS_EXPANDED) != 0; }
// A given child count is enough without real kids, so a button can show before the parent has
// inserted anything. A negative count does not count as having children.
bool HasKids(const TREEITEM* i) { return !i->kids.empty() || i->children > 0; }

// Counts the ancestors below the hidden root: 0 for a top-level item, 1 for its child.
int Level(const TREEITEM* i) {
  int n = 0;
  for (const TREEITEM* p = i->parent; p && p->parent; p = p->parent) ++n;
  return n;
}

// Appends the descendants in display order, leaving out the node itself. With A expanded over A1
// and A2, followed by B, the list is A, A1, A2, B; with A collapsed it is A, B.
void Visible(TREEITEM* node, std::vector<TREEITEM*>* out) {
  for (auto& k : node->kids) {
    out->push_back(k.get());
    if (Expanded(k.get())) Visible(k.get(), out);
  }
}

// A snapshot of borrowed pointers: expanding, collapsing, inserting or deleting makes it out of
// date.
std::vector<TREEITEM*> Rows(Tree& s) {
  std::vector<TREEITEM*> rows;
  Visible(&s.root, &rows);
  return rows;
}

// Gives -1 for an item hidden under a collapsed ancestor, which callers must tell apart from row
// 0.
int RowOf(Tree& s, TREEITEM* item) {
  auto rows = Rows(s);
  auto it = std::find(rows.begin(), rows.end(), item);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// Only handles this tree made are followed.
bool Owns(const TREEITEM* node, const TREEITEM* item) {
  for (const auto& k : node->kids) {
    // Compares addresses without reading through item, so a handle to a node already deleted can
    // be tested too. The node itself does not count as its own descendant.
    if (k.get() == item || Owns(k.get(), item)) return true;
  }
  return false;
}
// Null and TVI_ROOT both come back as null, so a handler that accepts the root has to test for it
// separately.
TREEITEM* Checked(Tree& s, HTREEITEM item) { return item && Owns(&s.root, item) ? item : nullptr; }

int ItemHeight(HWND h, Tree& s) {
  if (s.itemHeight > 0) return s.itemHeight;
  int cy = 0;
  if (s.images[TVSIL_NORMAL]) ImageList_GetIconSize(s.images[TVSIL_NORMAL], nullptr, &cy);
  // A text height of 13 with 16-pixel icons gives max(16, 17) = 17. The cy + 1 also keeps the
  // result above zero, which the divisions in RowsPerPage and HitTest need.
  return std::max(TextHeightOf(h) + 3, cy + 1);
}

// Counts whole rows only: a height of 100 with 17-pixel rows gives 5. The floor of 1 keeps paging
// moving in a very low window.
int RowsPerPage(HWND h, Tree& s) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  return std::max(1, static_cast<int>(rc.bottom) / ItemHeight(h, s));
}


// Rows are placed relative to the top one: with top 3 and a height of 17, row 5 spans 34 to 51.
// Rows above the top get negative coordinates.
RECT RowRect(HWND h, Tree& s, int row) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  const int ih = ItemHeight(h, s);
  return RECT{0, (row - s.top) * ih, rc.right, (row - s.top + 1) * ih};
}

// The x where the image or text starts; the button sits in the indent step to its left. With an
// indent of 19, a level 1 item starts at 38 under TVS_LINESATROOT and at 19 without it.
int IndentX(HWND h, Tree& s, TREEITEM* item) {
  const int lead = (StyleOf(h) & TVS_LINESATROOT) ? 1 : 0;
  return (Level(item) + lead) * s.indent;
}

int ImageWidth(Tree& s) {
  int cx = 0;
  if (s.images[TVSIL_NORMAL]) ImageList_GetIconSize(s.images[TVSIL_NORMAL], &cx, nullptr);
  // Adds a gap of 3 after the icon; without an image list the text moves up to the indent.
  return cx > 0 ? cx + 3 : 0;
}

RECT TextRect(HWND h, Tree& s, TREEITEM* item, int row) {
  RECT r = RowRect(h, s, row);
  // Measures in a memory device context with the control's font, because hit tests run outside
  // painting. The old font goes back in before the context is deleted.
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, FontOf(h));
  SIZE sz{};
  ::GetTextExtentPoint32W(dc, item->text.c_str(), static_cast<int>(item->text.size()), &sz);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  r.left = IndentX(h, s, item) + ImageWidth(s) + 2;
  r.right = r.left + sz.cx + 4;
  return r;
}

// The last page stays full: 20 rows at 5 a page allow a top of at most 15. Repaints only when the
// top changes, so callers that altered the rows must invalidate themselves.
void SetTop(HWND h, Tree& s, int top) {
  const int maxTop = std::max(0, static_cast<int>(Rows(s).size()) - RowsPerPage(h, s));
  top = std::clamp(top, 0, maxTop);
  if (top == s.top) return;
  s.top = top;
  ::InvalidateRect(h, nullptr, TRUE);
}

void EnsureVisible(HWND h, Tree& s, TREEITEM* item) {
  // Ancestors have to be open before RowOf, which would otherwise return -1. This sets the state
  // directly, without the expanding notifications that Expand sends.
  for (TREEITEM* p = item->parent; p && p->parent; p = p->parent) p->state |= TVIS_EXPANDED;
  const int row = RowOf(s, item);
  // Scrolls by the least needed: from top 0 with 5 rows a page, row 12 becomes the last one shown
  // with top 8.
  if (row < s.top) SetTop(h, s, row);
  else if (row >= s.top + RowsPerPage(h, s)) SetTop(h, s, row - RowsPerPage(h, s) + 1);
}

// A null item gives zeroed fields, used when there is no old or new selection. The text is not
// passed, and the mask says so.
void FillItem(TVITEMW& out, TREEITEM* i) {
  out.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  out.hItem = i;
  out.lParam = i ? i->data : 0;
  out.state = i ? i->state : 0;
  out.iImage = i ? i->image : 0;
  out.iSelectedImage = i ? i->selectedImage : 0;
}

// Changes the selection, or clears it when item is null. Selecting the current item again succeeds
// without notifying; a nonzero answer to TVN_SELCHANGING leaves everything as it was and returns
// false.
bool Select(HWND h, Tree& s, TREEITEM* item, UINT action) {
  if (item == s.selected) return true;
  NMTREEVIEWW nm{};
  nm.action = action;
  FillItem(nm.itemOld, s.selected);
  FillItem(nm.itemNew, item);
  if (NotifyParent(h, nm.hdr, TVN_SELCHANGING)) return false;
  // Together with the lines below this keeps TVIS_SELECTED on the item in s.selected alone.
  if (s.selected) s.selected->state &= ~TVIS_SELECTED;
  s.selected = item;
  if (item) {
    item->state |= TVIS_SELECTED;
    EnsureVisible(h, s, item);
  }
  ::InvalidateRect(h, nullptr, TRUE);
  // Filled again so that TVN_SELCHANGED shows the new item as selected; itemOld keeps its state
  // from before the change.
  FillItem(nm.itemNew, item);
  NotifyParent(h, nm.hdr, TVN_SELCHANGED);
  return true;
}

// Returns true only when the state changed; an item already in the wanted state, or a nonzero
// answer to TVN_ITEMEXPANDING, gives false.
bool Expand(HWND h, Tree& s, TREEITEM* item, UINT code) {
  const bool open = Expanded(item);
  // Toggle is tested first and against its full mask, because TVE_TOGGLE consists of the expand
  // and collapse bits together and would otherwise read as a plain expand.
  const bool want = (code & TVE_TOGGLE) == TVE_TOGGLE ? !open : (code & TVE_EXPAND) != 0;
  if (want == open) return false;
  NMTREEVIEWW nm{};
  nm.action = want ? TVE_EXPAND : TVE_COLLAPSE;
  FillItem(nm.itemNew, item);
  if (NotifyParent(h, nm.hdr, TVN_ITEMEXPANDING)) return false;
  if (want) item->state |= TVIS_EXPANDED;
  else item->state &= ~TVIS_EXPANDED;
  // A collapsed selection moves up to the item collapsed.
  if (!want && s.selected && Owns(item, s.selected)) Select(h, s, item, TVC_UNKNOWN);
  FillItem(nm.itemNew, item);
  NotifyParent(h, nm.hdr, TVN_ITEMEXPANDED);
  // Collapsing can leave the top past the end: with top 15 of 20 rows and 5 a page, a drop to 8
  // rows pulls it back to 3.
  SetTop(h, s, s.top);
  ::InvalidateRect(h, nullptr, TRUE);
  return true;
}

// Reports the kids before their parent. Has to run while the nodes still exist, since the
// notification carries their data, which lets the parent window release what lParam refers to.
void DeleteNotify(HWND h, TREEITEM* item) {
  for (auto& k : item->kids) DeleteNotify(h, k.get());
  NMTREEVIEWW nm{};
  FillItem(nm.itemOld, item);
  NotifyParent(h, nm.hdr, TVN_DELETEITEM);
}

// ---- handlers -------------------------------------------------------------------

LRESULT OnInsertItem(HWND h, Tree& s, UINT, WPARAM, LPARAM l) {
  auto* is = reinterpret_cast<const TVINSERTSTRUCTW*>(l);
  if (!is) return 0;
  // No parent or TVI_ROOT means top level; another handle must belong to this tree, or nothing is
  // inserted.
  TREEITEM* parent = (!is->hParent || is->hParent == TVI_ROOT) ? &s.root : Checked(s, is->hParent);
  if (!parent) return 0;
  auto node = std::make_unique<TREEITEM>();
  const TVITEMW& in = is->item;
  // LPSTR_TEXTCALLBACKW is a marker and not a readable string, so it must not be copied; the text
  // stays empty.
  if (in.mask & TVIF_TEXT) node->text = (in.pszText && in.pszText != LPSTR_TEXTCALLBACKW) ? in.pszText : L"";
  if (in.mask & TVIF_IMAGE) node->image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) node->selectedImage = in.iSelectedImage;
  if (in.mask & TVIF_PARAM) node->data = in.lParam;
  // The selected bit is dropped because setting it here would bypass Select and disagree with
  // s.selected.
  if (in.mask & TVIF_STATE) node->state = in.state & in.stateMask & ~TVIS_SELECTED;
  if (in.mask & TVIF_CHILDREN) node->children = in.cChildren;
  node->parent = parent;
  // Taken before the move into kids empties node; this address is the handle returned.
  TREEITEM* raw = node.get();
  auto& kids = parent->kids;
  auto at = kids.end();
  if (is->hInsertAfter == TVI_FIRST) {
    at = kids.begin();
  } else if (is->hInsertAfter == TVI_SORT) {
    auto lessNoCase = [](const std::wstring& a, const std::wstring& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [](wchar_t x, wchar_t y) { return std::towlower(x) < std::towlower(y); });
    };
    // Goes before the first sibling that sorts after it, ignoring case: b among a, B, c lands
    // between B and c. If none does, it goes last. This relies on the siblings being sorted
    // already.
    at = std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return lessNoCase(raw->text, k->text); });
  } else if (is->hInsertAfter && is->hInsertAfter != TVI_LAST) {
    auto after = std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == is->hInsertAfter; });
    // An hInsertAfter that is not among this parent's kids leaves at on the end, so the item is
    // appended.
    if (after != kids.end()) at = after + 1;
  }
  kids.insert(at, std::move(node));
  ::InvalidateRect(h, nullptr, TRUE);
  return reinterpret_cast<LRESULT>(raw);
}

LRESULT OnDeleteItem(HWND h, Tree& s, UINT, WPARAM, LPARAM l) {
  auto item = reinterpret_cast<HTREEITEM>(l);
  // A null handle or TVI_ROOT empties the whole tree.
  TREEITEM* node = (!item || item == TVI_ROOT) ? &s.root : Checked(s, item);
  if (!node) return FALSE;
  // The selection is dropped first if it is the node or lies below it, since the pointer would
  // outlive the item. No selection notification is sent for this.
  if (s.selected && (s.selected == node || Owns(node, s.selected))) {
    s.selected = nullptr;
  }
  if (node == &s.root) {
    for (auto& k : s.root.kids) DeleteNotify(h, k.get());
    s.root.kids.clear();
    s.top = 0;
  } else {
    DeleteNotify(h, node);
    auto& kids = node->parent->kids;
    // The search cannot miss: Checked has found the node, and its parent holds it. The erase frees
    // it with its subtree.
    kids.erase(std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == node; }));
    SetTop(h, s, s.top);
  }
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnExpand(HWND h, Tree& s, UINT, WPARAM w, LPARAM l) {
  TREEITEM* item = Checked(s, reinterpret_cast<HTREEITEM>(l));
  return item ? Expand(h, s, item, static_cast<UINT>(w)) : FALSE;
}

// The item needs a parent, so the hidden root must not be passed. Stepping off either end gives
// null.
TREEITEM* Sibling(TREEITEM* item, int delta) {
  auto& kids = item->parent->kids;
  auto it = std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == item; });
  const auto i = (it - kids.begin()) + delta;
  return i >= 0 && i < static_cast<std::ptrdiff_t>(kids.size()) ? kids[static_cast<std::size_t>(i)].get() : nullptr;
}

LRESULT OnGetNextItem(HWND h, Tree& s, UINT, WPARAM w, LPARAM l) {
  const UINT code = static_cast<UINT>(w);
  // The root, caret and first-visible requests are answered before the handle is checked, because
  // they don't use it.
  if (code == TVGN_ROOT) return reinterpret_cast<LRESULT>(s.root.kids.empty() ? nullptr : s.root.kids.front().get());
  if (code == TVGN_CARET) return reinterpret_cast<LRESULT>(s.selected);
  auto rows = Rows(s);
  if (code == TVGN_FIRSTVISIBLE) {
    return reinterpret_cast<LRESULT>(s.top < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(s.top)] : nullptr);
  }
  TREEITEM* item = Checked(s, reinterpret_cast<HTREEITEM>(l));
  // The root is let through for TVGN_CHILD alone; the other cases read the item's parent, which
  // the root lacks.
  if (!item && code == TVGN_CHILD && (!l || reinterpret_cast<HTREEITEM>(l) == TVI_ROOT)) item = &s.root;
  if (!item) return 0;
  TREEITEM* out = nullptr;
  switch (code) {
    case TVGN_NEXT: out = Sibling(item, 1); break;
    case TVGN_PREVIOUS: out = Sibling(item, -1); break;
    // A top-level item reports no parent, so the hidden root's address is not handed out.
    case TVGN_PARENT: out = item->parent == &s.root ? nullptr : item->parent; break;
    case TVGN_CHILD: out = item->kids.empty() ? nullptr : item->kids.front().get(); break;
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      const int row = RowOf(s, item) + (code == TVGN_NEXTVISIBLE ? 1 : -1);
      // The item's own row is tested as well: a hidden item has row -1, and adding 1 would wrongly
      // yield row 0.
      if (RowOf(s, item) >= 0 && row >= 0 && row < static_cast<int>(rows.size())) out = rows[static_cast<std::size_t>(row)];
      break;
    }
    default: break;
  }
  (void)h;
  return reinterpret_cast<LRESULT>(out);
}

LRESULT OnSelectItem(HWND h, Tree& s, UINT, WPARAM w, LPARAM l) {
  auto handle = reinterpret_cast<HTREEITEM>(l);
  TREEITEM* item = Checked(s, handle);
  // A null handle clears the selection, while an unknown one is refused.
  if (handle && !item) return FALSE;
  if (w == TVGN_FIRSTVISIBLE) {
    if (item) SetTop(h, s, RowOf(s, item));
    return TRUE;
  }
  return Select(h, s, item, TVC_UNKNOWN);
}

LRESULT OnGetItem(HWND, Tree& s, UINT, WPARAM, LPARAM l) {
  auto* out = reinterpret_cast<TVITEMW*>(l);
  if (!out) return FALSE;
  TREEITEM* i = Checked(s, out->hItem);
  if (!i) return FALSE;
  if (out->mask & TVIF_TEXT) CopyText(i->text, out->pszText, out->cchTextMax);
  if (out->mask & TVIF_IMAGE) out->iImage = i->image;
  if (out->mask & TVIF_SELECTEDIMAGE) out->iSelectedImage = i->selectedImage;
  if (out->mask & TVIF_PARAM) out->lParam = i->data;
  if (out->mask & TVIF_STATE) out->state = i->state & out->stateMask;
  // Reports just 0 or 1, true also when kids were inserted without a count being given.
  if (out->mask & TVIF_CHILDREN) out->cChildren = HasKids(i) ? 1 : 0;
  return TRUE;
}

LRESULT OnSetItem(HWND h, Tree& s, UINT, WPARAM, LPARAM l) {
  auto* in = reinterpret_cast<const TVITEMW*>(l);
  if (!in) return FALSE;
  TREEITEM* i = Checked(s, in->hItem);
  if (!i) return FALSE;
  if (in->mask & TVIF_TEXT) i->text = in->pszText ? in->pszText : L"";
  if (in->mask & TVIF_IMAGE) i->image = in->iImage;
  if (in->mask & TVIF_SELECTEDIMAGE) i->selectedImage = in->iSelectedImage;
  if (in->mask & TVIF_PARAM) i->data = in->lParam;
  if (in->mask & TVIF_CHILDREN) i->children = in->cChildren;
  if (in->mask & TVIF_STATE) {
    // Only bits named in stateMask change. TVIS_SELECTED is taken out of the mask and goes through
    // Select, so the old item is deselected and the parent is asked.
    const UINT mask = in->stateMask & ~TVIS_SELECTED;
    i->state = (i->state & ~mask) | (in->state & mask);
    if ((in->stateMask & TVIS_SELECTED) && (in->state & TVIS_SELECTED)) Select(h, s, i, TVC_UNKNOWN);
  }
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

// Here wParam holds the item handle and lParam the mask of wanted state bits.
LRESULT OnGetItemState(HWND, Tree& s, UINT, WPARAM w, LPARAM l) {
  TREEITEM* i = Checked(s, reinterpret_cast<HTREEITEM>(w));
  return i ? (i->state & static_cast<UINT>(l)) : 0;
}

// Counts descendants at all depths, collapsed ones included, but not n itself: A with two kids
// plus B gives 4.
int CountAll(const TREEITEM* n) {
  int c = 0;
  for (const auto& k : n->kids) c += 1 + CountAll(k.get());
  return c;
}

LRESULT OnGetCount(HWND, Tree& s, UINT, WPARAM, LPARAM) { return CountAll(&s.root); }
// The number of rows that fit in the window, not the number that exist.
LRESULT OnGetVisibleCount(HWND h, Tree& s, UINT, WPARAM, LPARAM) { return RowsPerPage(h, s); }

LRESULT OnImageList(HWND h, Tree& s, UINT msg, WPARAM w, LPARAM l) {
  // Keeps the index within the three slots.
  if (w > 2) return 0;
  if (msg == TVM_GETIMAGELIST) return reinterpret_cast<LRESULT>(s.images[w]);
  // The previous list goes back to the caller; the tree does not destroy it.
  HIMAGELIST old = s.images[w];
  s.images[w] = reinterpret_cast<HIMAGELIST>(l);
  ::InvalidateRect(h, nullptr, TRUE);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT OnLooks(HWND h, Tree& s, UINT msg, WPARAM w, LPARAM l) {
  LRESULT old = 0;
  switch (msg) {
    case TVM_SETBKCOLOR: old = static_cast<LRESULT>(s.bk); s.bk = static_cast<COLORREF>(l); break;
    case TVM_SETTEXTCOLOR: old = static_cast<LRESULT>(s.text); s.text = static_cast<COLORREF>(l); break;
    case TVM_GETBKCOLOR: return static_cast<LRESULT>(s.bk);
    case TVM_GETTEXTCOLOR: return static_cast<LRESULT>(s.text);
    // Zero or a negative height, such as -1, returns to the computed one. The old value is the
    // height in effect, so it is read before the change.
    case TVM_SETITEMHEIGHT: old = ItemHeight(h, s); s.itemHeight = static_cast<int>(static_cast<INT_PTR>(w)) > 0 ? static_cast<int>(w) : 0; break;
    case TVM_GETITEMHEIGHT: return ItemHeight(h, s);
    case TVM_SETINDENT: s.indent = std::max(8, static_cast<int>(w)); break;
    default: return s.indent;
  }
  ::InvalidateRect(h, nullptr, TRUE);
  return old;
}

TREEITEM* HitTest(HWND h, Tree& s, POINT p, UINT* flags) {
  auto rows = Rows(s);
  // The sign test is needed because -5 / 17 is 0 and would hit the top row. With top 3 and
  // 17-pixel rows, y = 40 gives row 5.
  const int row = p.y >= 0 ? s.top + p.y / ItemHeight(h, s) : -1;
  *flags = TVHT_NOWHERE;
  if (row < 0 || row >= static_cast<int>(rows.size())) return nullptr;
  TREEITEM* item = rows[static_cast<std::size_t>(row)];
  const int indent = IndentX(h, s, item);
  RECT text = TextRect(h, s, item, row);
  // The zones run from left to right. With an indent step of 19, an item starting at 38 and
  // 16-pixel images, x below 19 is indent, 19 to 37 is the button if there is one, 38 to 58 the
  // icon, and the label starts at 59.
  if (p.x < indent - s.indent) *flags = TVHT_ONITEMINDENT;
  else if (p.x < indent) *flags = HasKids(item) && (StyleOf(h) & TVS_HASBUTTONS) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  else if (p.x < text.left) *flags = TVHT_ONITEMICON;
  else if (p.x < text.right) *flags = TVHT_ONITEMLABEL;
  else *flags = TVHT_ONITEMRIGHT;
  return item;
}

LRESULT OnHitTest(HWND h, Tree& s, UINT, WPARAM, LPARAM l) {
  auto* hi = reinterpret_cast<TVHITTESTINFO*>(l);
  if (!hi) return 0;
  hi->hItem = HitTest(h, s, hi->pt, &hi->flags);
  return reinterpret_cast<LRESULT>(hi->hItem);
}

LRESULT OnEnsureVisible(HWND h, Tree& s, UINT, WPARAM, LPARAM l) {
  TREEITEM* i = Checked(s, reinterpret_cast<HTREEITEM>(l));
  if (!i) return FALSE;
  EnsureVisible(h, s, i);
  return TRUE;
}

// lParam points at the item handle on the way in, at the rectangle out.
LRESULT OnGetItemRect(HWND h, Tree& s, UINT, WPARAM w, LPARAM l) {
  auto* r = reinterpret_cast<RECT*>(l);
  if (!r) return FALSE;
  // The handle has to be read before the result is written, as both use the same memory.
  TREEITEM* i = Checked(s, *reinterpret_cast<HTREEITEM*>(l));
  const int row = i ? RowOf(s, i) : -1;
  if (row < 0) return FALSE;
  *r = w ? TextRect(h, s, i, row) : RowRect(h, s, row);
  return TRUE;
}

LRESULT OnButtonDown(HWND h, Tree& s, UINT msg, WPARAM, LPARAM l) {
  ::SetFocus(h);
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  UINT flags = 0;
  TREEITEM* item = HitTest(h, s, p, &flags);
  // A click on the button toggles the item without selecting it.
  if (item && flags == TVHT_ONITEMBUTTON) {
    Expand(h, s, item, TVE_TOGGLE);
    return 0;
  }
  if (item && (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT))) {
    Select(h, s, item, TVC_BYMOUSE);
    if (msg == WM_LBUTTONDBLCLK) {
      NMHDR nm{};
      // A nonzero answer from the parent suppresses the toggle on double-click.
      if (!NotifyParent(h, nm, NM_DBLCLK)) Expand(h, s, item, TVE_TOGGLE);
      return 0;
    }
  }
  // Reached by single clicks on an item and also by clicks on empty space or the indent.
  NMHDR nm{};
  NotifyParent(h, nm, NM_CLICK);
  return 0;
}

LRESULT OnKeyDown(HWND h, Tree& s, UINT, WPARAM w, LPARAM) {
  auto rows = Rows(s);
  if (rows.empty()) return 0;
  // With nothing selected the row is -1, so Down gives row 0 and Up is clamped to row 0 as well.
  const int row = s.selected ? RowOf(s, s.selected) : -1;
  TREEITEM* target = nullptr;
  switch (w) {
    case VK_UP: target = rows[static_cast<std::size_t>(std::max(0, row - 1))]; break;
    case VK_DOWN: target = rows[static_cast<std::size_t>(std::min<int>(static_cast<int>(rows.size()) - 1, row + 1))]; break;
    case VK_HOME: target = rows.front(); break;
    case VK_END: target = rows.back(); break;
    case VK_RIGHT:
      // The first press opens the item, the next one moves to its first kid.
      if (s.selected && HasKids(s.selected)) {
        if (!Expanded(s.selected)) Expand(h, s, s.selected, TVE_EXPAND);
        else if (!s.selected->kids.empty()) target = s.selected->kids.front().get();
      }
      break;
    case VK_LEFT:
      // Mirrors Right: an open item closes, a closed one passes the selection to its parent, and a
      // closed top-level item stays put.
      if (s.selected && Expanded(s.selected)) Expand(h, s, s.selected, TVE_COLLAPSE);
      else if (s.selected && s.selected->parent != &s.root) target = s.selected->parent;
      break;
    case VK_RETURN: {
      NMHDR nm{};
      NotifyParent(h, nm, NM_RETURN);
      break;
    }
    default: break;
  }
  if (target) Select(h, s, target, TVC_BYKEYBOARD);
  return 0;
}

LRESULT OnGetDlgCode(HWND, Tree&, UINT, WPARAM, LPARAM) { return DLGC_WANTARROWS; }

LRESULT OnMouseWheel(HWND h, Tree& s, UINT, WPARAM w, LPARAM) {
  // Uses only the direction of the wheel, 3 rows a message; SetTop stops at both ends.
  SetTop(h, s, s.top + (GET_WHEEL_DELTA_WPARAM(w) > 0 ? -3 : 3));
  return 0;
}

LRESULT OnVScroll(HWND h, Tree& s, UINT, WPARAM w, LPARAM) {
  switch (LOWORD(w)) {
    case SB_LINEUP: SetTop(h, s, s.top - 1); break;
    case SB_LINEDOWN: SetTop(h, s, s.top + 1); break;
    case SB_PAGEUP: SetTop(h, s, s.top - RowsPerPage(h, s)); break;
    case SB_PAGEDOWN: SetTop(h, s, s.top + RowsPerPage(h, s)); break;
    case SB_THUMBPOSITION:
    // The thumb position arrives in 16 bits of wParam; SetTop clamps it to the valid range.
    case SB_THUMBTRACK: SetTop(h, s, static_cast<short>(HIWORD(w))); break;
    default: break;
  }
  return 0;
}

void DrawButton(HDC dc, int cx, int cy, bool open) {
  // Right and bottom are exclusive, so the box is 9 by 9 pixels centred on cx, cy. LineTo also
  // leaves out its end point, which makes each stroke 5 pixels long.
  RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
  ::FillRect(dc, &box, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  ::FrameRect(dc, &box, ::GetSysColorBrush(COLOR_BTNSHADOW));
  HPEN pen = ::CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ op = ::SelectObject(dc, pen);
  ::MoveToEx(dc, cx - 2, cy, nullptr);
  ::LineTo(dc, cx + 3, cy);
  // The upright stroke turns the minus of an open item into a plus.
  if (!open) {
    ::MoveToEx(dc, cx, cy - 2, nullptr);
    ::LineTo(dc, cx, cy + 3);
  }
  ::SelectObject(dc, op);
  ::DeleteObject(pen);
}

LRESULT OnPaint(HWND h, Tree& s, UINT, WPARAM w, LPARAM) {
  PAINTSTRUCT ps{};
  // A nonzero wParam is the sender's device context, used without BeginPaint and EndPaint.
  HDC dc = w ? reinterpret_cast<HDC>(w) : ::BeginPaint(h, &ps);
  RECT rc{};
  ::GetClientRect(h, &rc);
  const COLORREF bk = s.bk == CLR_NONE ? ::GetSysColor(COLOR_WINDOW) : s.bk;
  HBRUSH back = ::CreateSolidBrush(bk);
  ::FillRect(dc, &rc, back);
  ::DeleteObject(back);
  HGDIOBJ oldFont = ::SelectObject(dc, FontOf(h));
  ::SetBkMode(dc, TRANSPARENT);
  NMTVCUSTOMDRAW cd{};
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = rc;
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  const LRESULT pre = NotifyParent(h, cd.nmcd.hdr, NM_CUSTOMDRAW);
  auto rows = Rows(s);
  const bool focused = ::GetFocus() == h;
  // Starts at the top row, and the break below ends it at the first row wholly under the window,
  // so a partly visible last row is still drawn. CDRF_SKIPDEFAULT at pre-paint skips all rows.
  for (int row = s.top; !(pre & CDRF_SKIPDEFAULT) && row < static_cast<int>(rows.size()); ++row) {
    RECT r = RowRect(h, s, row);
    if (r.top >= rc.bottom) break;
    TREEITEM* item = rows[static_cast<std::size_t>(row)];
    // The highlight hides when the focus is elsewhere, unless TVS_SHOWSELALWAYS is set.
    const bool sel = item == s.selected && (focused || (StyleOf(h) & TVS_SHOWSELALWAYS));
    // The colours are set before the item notification and read from cd afterwards, so the parent
    // can replace them for a single row.
    cd.clrText = sel ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : (s.text == CLR_NONE ? ::GetSysColor(COLOR_WINDOWTEXT) : s.text);
    cd.clrTextBk = sel ? ::GetSysColor(COLOR_HIGHLIGHT) : bk;
    cd.iLevel = Level(item);
    LRESULT res = CDRF_DODEFAULT;
    if (pre & CDRF_NOTIFYITEMDRAW) {
      cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      cd.nmcd.rc = r;
      cd.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(item);
      cd.nmcd.uItemState = (sel ? CDIS_SELECTED : 0) | (item == s.selected && focused ? CDIS_FOCUS : 0);
      cd.nmcd.lItemlParam = item->data;
      res = NotifyParent(h, cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
    if (!(res & CDRF_SKIPDEFAULT)) {
      const int indent = IndentX(h, s, item);
      const int mid = (r.top + r.bottom) / 2;
      // At indent 0, a top-level item without TVS_LINESATROOT, there is no room for a button.
      // Otherwise it is centred in the step before the item: 38 - 19 / 2 = 29.
      if ((StyleOf(h) & TVS_HASBUTTONS) && HasKids(item) && indent >= s.indent) {
        DrawButton(dc, indent - s.indent / 2, mid, Expanded(item));
      }
      if (s.images[TVSIL_NORMAL]) {
        int cy = 0;
        ImageList_GetIconSize(s.images[TVSIL_NORMAL], nullptr, &cy);
        ImageList_Draw(s.images[TVSIL_NORMAL], item == s.selected ? item->selectedImage : item->image, dc, indent,
                       mid - cy / 2, ILD_TRANSPARENT);
      }
      RECT text = TextRect(h, s, item, row);
      // The window is already filled with bk, so the label needs its own fill only when its colour
      // differs.
      if (cd.clrTextBk != bk) {
        HBRUSH b = ::CreateSolidBrush(cd.clrTextBk);
        ::FillRect(dc, &text, b);
        ::DeleteObject(b);
      }
      ::SetTextColor(dc, cd.clrText);
      RECT tr{text.left + 2, text.top, text.right, text.bottom};
      ::DrawTextW(dc, item->text.c_str(), static_cast<int>(item->text.size()), &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      if (item == s.selected && focused) ::DrawFocusRect(dc, &text);
    }
    if (res & CDRF_NOTIFYPOSTPAINT) {
      cd.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
      NotifyParent(h, cd.nmcd.hdr, NM_CUSTOMDRAW);
    }
  }
  if (pre & CDRF_NOTIFYPOSTPAINT) {
    cd.nmcd.dwDrawStage = CDDS_POSTPAINT;
    cd.nmcd.rc = rc;
    NotifyParent(h, cd.nmcd.hdr, NM_CUSTOMDRAW);
  }
  ::SelectObject(dc, oldFont);
  if (!w) ::EndPaint(h, &ps);
  return 0;
}

// Repaints because both the highlight and the focus rectangle depend on the focus.
LRESULT OnFocus(HWND h, Tree&, UINT msg, WPARAM, LPARAM) {
  ::InvalidateRect(h, nullptr, TRUE);
  NMHDR nm{};
  NotifyParent(h, nm, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
  return 0;
}

// OnPaint fills the whole client area, so erasing first would only add flicker.
LRESULT OnEraseBkgnd(HWND, Tree&, UINT, WPARAM, LPARAM) { return 1; }

LRESULT OnNcDestroy(HWND h, Tree& s, UINT msg, WPARAM w, LPARAM l) {
  // Cleared before the items are freed, so that it doesn't point to a node that is gone.
  s.selected = nullptr;
  s.root.kids.clear();
  return ::DefWindowProc(h, msg, w, l);
}

// The shared handlers OnLooks, OnImageList, OnButtonDown and OnFocus tell their messages apart by
// msg. In OnLooks the default branch answers TVM_GETINDENT, so a message added for it needs a case
// of its own.
const Handler kTreeHandlers[] = {
    {TVM_INSERTITEMW, OnInsertItem},   {TVM_DELETEITEM, OnDeleteItem},       {TVM_EXPAND, OnExpand},
    {TVM_GETNEXTITEM, OnGetNextItem},  {TVM_SELECTITEM, OnSelectItem},       {TVM_GETITEMW, OnGetItem},
    {TVM_SETITEMW, OnSetItem},         {TVM_GETITEMSTATE, OnGetItemState},   {TVM_GETCOUNT, OnGetCount},
    {TVM_GETVISIBLECOUNT, OnGetVisibleCount}, {TVM_SETIMAGELIST, OnImageList}, {TVM_GETIMAGELIST, OnImageList},
    {TVM_SETBKCOLOR, OnLooks},         {TVM_SETTEXTCOLOR, OnLooks},          {TVM_GETBKCOLOR, OnLooks},
    {TVM_GETTEXTCOLOR, OnLooks},       {TVM_SETITEMHEIGHT, OnLooks},         {TVM_GETITEMHEIGHT, OnLooks},
    {TVM_SETINDENT, OnLooks},          {TVM_GETINDENT, OnLooks},             {TVM_HITTEST, OnHitTest},
    {TVM_ENSUREVISIBLE, OnEnsureVisible}, {TVM_GETITEMRECT, OnGetItemRect},  {WM_LBUTTONDOWN, OnButtonDown},
    {WM_LBUTTONDBLCLK, OnButtonDown},  {WM_KEYDOWN, OnKeyDown},              {WM_GETDLGCODE, OnGetDlgCode},
    {WM_MOUSEWHEEL, OnMouseWheel},     {WM_VSCROLL, OnVScroll},              {WM_PAINT, OnPaint},
    {WM_SETFOCUS, OnFocus},            {WM_KILLFOCUS, OnFocus},              {WM_ERASEBKGND, OnEraseBkgnd},
    {WM_NCDESTROY, OnNcDestroy},
};

LRESULT CALLBACK TreeProc(HWND h, UINT msg, WPARAM w, LPARAM l) { return ControlProc(kTreeHandlers, h, msg, w, l); }

}  // namespace

void RegisterTreeView() { RegisterControlClass(WC_TREEVIEW, TreeProc); }

}  // namespace orv::comctl
