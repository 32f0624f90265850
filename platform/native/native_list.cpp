// Built-in "ListBox" and "ComboBox": the item store (strings, item data,
// current selection, sorting), single-selection clicks and keys (several
// items for LBS_MULTIPLESEL and LBS_EXTENDEDSEL lists), plain or
// owner-drawn painting (WM_MEASUREITEM / WM_DRAWITEM to the parent) and the
// list's own vertical bar. A combo box shows its current item and changes it
// with the arrow keys and the wheel; a CBS_DROPDOWN combo has an edit field
// (child 1001) that the user types into.
#include <algorithm>
#include <cwctype>
#include <mutex>

#include "platform/user/dialog.h"
#include "platform/native/native_internal.h"
#include "platform/user/scroll_internal.h"

namespace orv::platform::detail {
namespace {

// Built by braces in StoreMessage with three values, so a new field has to go after these or that
// initialiser changes its meaning. In an owner-drawn control without strings, text stays empty and
// data holds what the caller passed as the string.
struct Item {
  std::wstring text;
  ULONG_PTR data = 0;
  // Filled by ListCommon right after an add or insert, or by the item height messages. HeightOf
  // takes 0 as not measured and falls back to the common height.
  int height = 0;  // owner-drawn variable items: the measured height
  bool sel = false;  // multiple-selection lists only
};

// One of these belongs to each list box or combo. The popup list has none of its own: PopupProc
// reads the combo's through the handle kept in the popup's user data, so both windows work on the
// same items, hot row and scroll position.
struct ListState {
  std::vector<Item> items;
  // Index of the selected item, or -1 for none. Inserts and deletes in StoreMessage shift it, so
  // that it stays with the same item rather than the same number.
  int cur = -1;     // multiple-selection lists: the caret
  int anchor = -1;  // extended lists: where a Shift range starts
  // Index of the first row in view of a list box. SetTop is the usual way to change it, because
  // that clamps, repaints and moves the bar together.
  int top = 0;
  int itemHeight = 0;   // 0: the font's height
  int fieldHeight = 0;  // an owner-drawn combo's selection field
  int wheel = 0;        // wheel distance not yet turned into lines
  int wantsBar = -1;    // the list was made with WS_VSCROLL (read at its first message)
  // A drop-down combo's popup list.
  HWND popup = nullptr;
  // True from OpenDropDown to CloseDropDown. It is cleared before the popup loses capture or is
  // destroyed, which keeps WM_CAPTURECHANGED from closing the list a second time.
  bool dropped = false;
  bool pressOpened = false;  // the press that opened it is not released yet
  // Kept apart from cur while the list is down, so Esc can drop the choice; CloseDropDown copies
  // it to cur on a commit. -1 means no row is shown selected.
  int hot = -1;              // the item the popup shows selected
  int listTop = 0;
  // PopupRows subtracts the field's present height from this to find the room for rows. It has to
  // be read before WM_CREATE shrinks the window to the field.
  int droppedHeight = 0;     // the height the combo was made with (list included)
  int listWheel = 0;
  HWND edit = nullptr;       // CBS_DROPDOWN: the edit field
  // While set, EditNotified still copies the field's text to the combo but sends the parent no
  // CBN_EDITUPDATE or CBN_EDITCHANGE, as those stand for the user's typing.
  bool quiet = false;        // the combo itself sets the field's text
};

constexpr int kComboEditId = 1001;

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE)); }

// The combo's text; a drop-down combo's edit field shows it, all selected.
void FieldText(HWND h, ListState& s, const std::wstring& text) {
  // The combo's own copy is set first, so it is right even for a combo without an edit field,
  // which stops at the next line.
  SetTextDirect(h, text);
  if (!s.edit) return;
  s.quiet = true;
  ::SendMessage(s.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  ::SendMessage(s.edit, EM_SETSEL, 0, -1);
  s.quiet = false;
}

// A combo is ruled out before the style is tested, since the LBS_ bits mean something else in a
// combo's style.
bool MultiSel(DWORD style, bool combo) { return !combo && (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
// In a multiple-selection list the flag in the item counts and cur is just the caret; in the
// others cur is the selection. An index out of range is not selected.
bool Selected(const ListState& s, int i, bool multi) {
  return multi ? i >= 0 && i < static_cast<int>(s.items.size()) && s.items[static_cast<std::size_t>(i)].sel : i == s.cur;
}

bool OwnerDrawn(DWORD style, bool combo) {
  return (style & (combo ? (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE) : (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE))) != 0;
}
bool Variable(DWORD style, bool combo) { return (style & (combo ? CBS_OWNERDRAWVARIABLE : LBS_OWNERDRAWVARIABLE)) != 0; }
// Owner-drawn items without strings keep the value given as their text.
bool KeepsStrings(DWORD style, bool combo) {
  // Controls that draw their own text hold strings in any case; owner-drawn ones need the
  // HASSTRINGS style. StoreMessage uses this to decide whether lParam is a string pointer or a
  // plain value, so a wrong answer here would read a number as an address.
  return !OwnerDrawn(style, combo) || (style & (combo ? CBS_HASSTRINGS : LBS_HASSTRINGS)) != 0;
}

// Compares character by character in lower case, so "apple" and "Apple" are equal for sorting. The
// add message relies on this being the same order as the one the items are already in.
bool LessNoCase(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return std::towlower(x) < std::towlower(y);
  });
}

// With exact the lengths must match as well, otherwise s may go on after p: "Pearl" matches "pea"
// as a prefix but not exactly. The length test comes first and keeps s[i] within bounds. An empty
// p is a prefix of any s.
bool PrefixNoCase(const std::wstring& s, const std::wstring& p, bool exact) {
  if (exact ? s.size() != p.size() : s.size() < p.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (std::towlower(s[i]) != std::towlower(p[i])) return false;
  }
  return true;
}

int FontHeight(HWND h) {
  // A memory DC is enough to measure the font, so this works outside painting. The old font is
  // selected back before the DC is deleted.
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, ControlFont(h));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  // Never 0, even if the metrics could not be read: callers divide by the height and step through
  // rows with it.
  return std::max<int>(1, tm.tmHeight);
}

int ItemHeight(HWND h, ListState& s) { return s.itemHeight > 0 ? s.itemHeight : FontHeight(h); }

// Takes any index. One that is out of range, such as row 0 of an empty list, gets the common
// height, as does a variable item not measured yet.
int HeightOf(HWND h, ListState& s, int i, bool combo) {
  if (Variable(StyleOf(h), combo) && i >= 0 && i < static_cast<int>(s.items.size())) {
    const int v = s.items[static_cast<std::size_t>(i)].height;
    return v > 0 ? v : ItemHeight(h, s);
  }
  return ItemHeight(h, s);
}

// WM_MEASUREITEM to the parent; the height it answers (at least 1).
int Measure(HWND h, int index, ULONG_PTR data, int fallback, bool combo) {
  RECT rc;
  GetClientRect(h, &rc);
  // The fallback goes in as the item height, so a parent that leaves the structure alone, or no
  // parent at all, gives the fallback back.
  MEASUREITEMSTRUCT mis{combo ? ODT_COMBOBOX : ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(index),
                        static_cast<UINT>(rc.right), static_cast<UINT>(fallback), data};
  if (HWND parent = GetParent(h)) ::SendMessage(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
  return std::max(1, static_cast<int>(mis.itemHeight));
}

int ClientHeight(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  return rc.bottom;
}

// The item rectangle, in client coordinates (above the view: negative y).
RECT ItemRect(HWND h, ListState& s, int i, bool combo) {
  RECT rc;
  GetClientRect(h, &rc);
  int y = 0;
  // Rows can differ in height, so the distance is summed from the top row. With rows of 16 and top
  // 3, item 5 starts at 32 and item 1 at -32.
  if (i >= s.top) {
    for (int k = s.top; k < i; ++k) y += HeightOf(h, s, k, combo);
  } else {
    for (int k = i; k < s.top; ++k) y -= HeightOf(h, s, k, combo);
  }
  return RECT{0, y, rc.right, y + HeightOf(h, s, i, combo)};
}

// Items wholly in view from the top one (at least 1).
int RowsPerPage(HWND h, ListState& s, int from, bool combo) {
  const int height = ClientHeight(h);
  int rows = 0;
  // A row that is cut off at the bottom does not count: with rows of 16 in a view of 60, three
  // rows end at 48 and the fourth would end at 64, so the answer is 3.
  for (int i = from, y = 0; i < static_cast<int>(s.items.size()); ++i) {
    y += HeightOf(h, s, i, combo);
    if (y > height) break;
    ++rows;
  }
  return std::max(1, rows);
}

// The highest top index that still fills the view.
int MaxTop(HWND h, ListState& s, bool combo) {
  const int n = static_cast<int>(s.items.size());
  const int height = ClientHeight(h);
  // Walks back from the last item while the rows still fit. Ten rows of 16 in a view of 60 give 7,
  // so that items 7 to 9 fill the last page. If all fit the result is 0.
  int y = 0, i = n;
  while (i > 0 && y + HeightOf(h, s, i - 1, combo) <= height) y += HeightOf(h, s, --i, combo);
  // If not even the last item fits, the loop stops at n; the limit of n - 1 then still shows that
  // item. An empty list gives 0.
  return std::min(std::max(0, i), std::max(0, n - 1));
}

void SyncScroll(HWND h, ListState& s, bool combo) {
  // A combo's field has no bar, and a list made without WS_VSCROLL must not be given one by
  // SetScrollInfo.
  if (combo || !s.wantsBar) return;
  const int n = static_cast<int>(s.items.size());
  // The range ends at the last index and the page is the number of whole rows, so the thumb's size
  // and position are in items, not pixels. It must be called after a change to the items, the top
  // row, the heights or the window's size.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, n - 1),
                static_cast<UINT>(RowsPerPage(h, s, s.top, combo)), s.top, 0};
  if (StyleOf(h) & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
  if (n == 0) si.nPage = 1;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
}

void SetTop(HWND h, ListState& s, int top, bool combo) {
  // Callers may pass a value out of range, as the scroll and wheel code does; the clamp comes
  // before the comparison, so scrolling on at either end does not repaint.
  top = std::clamp(top, 0, MaxTop(h, s, combo));
  if (top == s.top) return;
  s.top = top;
  InvalidateRect(h, nullptr, TRUE);
  SyncScroll(h, s, combo);
}

void EnsureVisible(HWND h, ListState& s, int i, bool combo) {
  if (combo || i < 0) return;
  if (i < s.top) {
    SetTop(h, s, i, combo);
  } else if (i >= s.top + RowsPerPage(h, s, s.top, combo)) {
    // Item i should become the last whole row, so the top moves up from i for as long as the rows
    // above still fit. With rows of 16 in a view of 60, item 9 gives top 7. An item taller than
    // the view becomes the top row itself.
    int top = i;
    for (int y = HeightOf(h, s, i, combo); top > 0 && y + HeightOf(h, s, top - 1, combo) <= ClientHeight(h);)
      y += HeightOf(h, s, --top, combo);
    SetTop(h, s, top, combo);
  }
}

// The item under a client point, and whether the point is past the items.
int ItemAt(HWND h, ListState& s, int y, bool combo, bool* outside) {
  const int n = static_cast<int>(s.items.size());
  *outside = true;
  // The index is usable as a nearest item even when outside is set: above the view it is the top
  // row, below the last row it is the last item, and for an empty list 0. Callers that need a real
  // hit must test outside.
  if (n == 0) return 0;
  if (y < 0) return s.top;
  int top = 0;
  for (int i = s.top; i < n; ++i) {
    const int bottom = top + HeightOf(h, s, i, combo);
    if (y < bottom) {
      *outside = false;
      return i;
    }
    top = bottom;
  }
  return n - 1;
}

// The item store shared by both classes. kind 0: list box, 1: combo box.
// Returns true and sets *result when the message belonged to the store.
bool StoreMessage(HWND h, ListState& s, UINT msg, WPARAM w, LPARAM l, bool combo, bool sorted, LRESULT* result) {
  // The two classes use different message numbers for the same operations, so each test picks the
  // number by combo. Nothing here notifies the parent, as these changes come from the program and
  // not from the user.
  const UINT add = combo ? CB_ADDSTRING : LB_ADDSTRING;
  const LRESULT err = combo ? CB_ERR : LB_ERR;
  const DWORD style = StyleOf(h);
  const bool strings = KeepsStrings(style, combo);
  // A null lParam gives an empty text. Without strings lParam is not a pointer, so it is not
  // touched here and newItem stores it as the item's data instead.
  auto text = [&]() { return std::wstring(l && strings ? reinterpret_cast<LPCTSTR>(l) : L""); };
  auto newItem = [&]() { return Item{text(), strings ? 0 : static_cast<ULONG_PTR>(l), 0}; };
  const int n = static_cast<int>(s.items.size());
  // Also turns away -1 passed as a WPARAM, which the cast makes negative. Code below may index
  // items with w only after this test.
  auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < n; };
  if (msg == add) {
    Item it = newItem();
    int pos = n;
    if (sorted && strings) {
      // The search halves the list, so it needs the items in order already; an insert at a given
      // position does no sorting. Equal texts go after the ones present: "pear" added to Apple,
      // Pear, Zebra lands at 2.
      pos = static_cast<int>(std::upper_bound(s.items.begin(), s.items.end(), it,
                                              [](const Item& a, const Item& b) { return LessNoCase(a.text, b.text); }) -
                             s.items.begin());
    }
    s.items.insert(s.items.begin() + pos, it);
    // Keeps the same item selected when the new one goes in at or before it: with cur 2, an insert
    // at 2 makes it 3. No selection is -1 and is below any position, so it stays.
    if (s.cur >= pos) ++s.cur;
    if (s.anchor >= pos) ++s.anchor;
    InvalidateRect(h, nullptr, TRUE);
    *result = pos;
    return true;
  }
  if (msg == (combo ? CB_INSERTSTRING : LB_INSERTSTRING)) {
    int pos = static_cast<int>(static_cast<std::intptr_t>(w));
    // A position of -1, or one past the end, appends.
    if (pos < 0 || pos > n) pos = n;
    s.items.insert(s.items.begin() + pos, newItem());
    if (s.cur >= pos) ++s.cur;
    if (s.anchor >= pos) ++s.anchor;
    InvalidateRect(h, nullptr, TRUE);
    *result = pos;
    return true;
  }
  if (msg == (combo ? CB_DELETESTRING : LB_DELETESTRING)) {
    // The comma stores the result first and then returns true, as the message is handled even when
    // it fails. This form is used throughout the store and SelMessage.
    if (!valid(w)) return *result = err, true;
    s.items.erase(s.items.begin() + static_cast<int>(w));
    // A deleted selection is not passed on to a neighbour; an index behind the gap moves down by
    // one. ListCommon corrects the top row afterwards.
    if (s.cur == static_cast<int>(w)) s.cur = -1;
    else if (s.cur > static_cast<int>(w)) --s.cur;
    if (s.anchor == static_cast<int>(w)) s.anchor = -1;
    else if (s.anchor > static_cast<int>(w)) --s.anchor;
    InvalidateRect(h, nullptr, TRUE);
    *result = static_cast<LRESULT>(s.items.size());
    return true;
  }
  if (msg == (combo ? CB_RESETCONTENT : LB_RESETCONTENT)) {
    s.items.clear();
    s.cur = s.anchor = -1;
    s.top = 0;
    InvalidateRect(h, nullptr, TRUE);
    *result = 0;
    return true;
  }
  if (msg == (combo ? CB_GETCOUNT : LB_GETCOUNT)) return *result = n, true;
  if (msg == (combo ? CB_GETCURSEL : LB_GETCURSEL)) return *result = s.cur, true;
  if (msg == (combo ? CB_SETCURSEL : LB_SETCURSEL)) {
    int i = static_cast<int>(static_cast<std::intptr_t>(w));
    // An index out of range, usually -1, clears the selection and the combo's text. The answer is
    // then the error value, even though the clearing was done.
    s.cur = valid(w) ? i : -1;
    if (combo) FieldText(h, s, s.cur >= 0 ? s.items[static_cast<std::size_t>(s.cur)].text : L"");
    InvalidateRect(h, nullptr, TRUE);
    *result = s.cur >= 0 ? s.cur : err;
    return true;
  }
  if (msg == (combo ? CB_GETLBTEXT : LB_GETTEXT)) {
    if (!valid(w) || !l) return *result = err, true;
    const std::wstring& t = s.items[w].text;
    // The length of the caller's buffer is not known here: it must hold the text and its
    // terminator, one more than the length message reports.
    std::copy(t.begin(), t.end(), reinterpret_cast<LPTSTR>(l));
    reinterpret_cast<LPTSTR>(l)[t.size()] = 0;
    return *result = static_cast<LRESULT>(t.size()), true;
  }
  if (msg == (combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN)) {
    return *result = valid(w) ? static_cast<LRESULT>(s.items[w].text.size()) : err, true;
  }
  if (msg == (combo ? CB_GETITEMDATA : LB_GETITEMDATA)) {
    return *result = valid(w) ? static_cast<LRESULT>(s.items[w].data) : err, true;
  }
  if (msg == (combo ? CB_SETITEMDATA : LB_SETITEMDATA)) {
    if (!valid(w)) return *result = err, true;
    s.items[w].data = static_cast<ULONG_PTR>(l);
    return *result = TRUE, true;
  }
  const bool findExact = msg == (combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT);
  const bool select = msg == (combo ? CB_SELECTSTRING : LB_SELECTSTRING);
  if (findExact || select || msg == (combo ? CB_FINDSTRING : LB_FINDSTRING)) {
    std::wstring p = text();
    int start = static_cast<int>(static_cast<std::intptr_t>(w));
    for (int k = 1; k <= n; ++k) {
      // The search starts after the given item, wraps round and tries that item last: with five
      // items and start 2 the order is 3, 4, 0, 1, 2. A negative start begins at 0. With no items
      // the loop does not run, so there is no division by zero.
      int i = ((start < 0 ? -1 : start) + k) % n;
      if (PrefixNoCase(s.items[static_cast<std::size_t>(i)].text, p, findExact)) {
        if (select) {
          s.cur = i;
          if (combo) FieldText(h, s, s.items[static_cast<std::size_t>(i)].text);
          InvalidateRect(h, nullptr, TRUE);
        }
        return *result = i, true;
      }
    }
    return *result = err, true;
  }
  return false;
}

// Single selection after a click, key or wheel step. The index is clamped, so callers can simply
// add or subtract: Up with nothing selected asks for -2 and gets item 0.
void SelectByUser(HWND h, ListState& s, int i, bool combo) {
  if (s.items.empty()) return;
  i = std::clamp(i, 0, static_cast<int>(s.items.size()) - 1);
  // Done before the test for no change, so that picking the current item again still brings it
  // back into view.
  EnsureVisible(h, s, i, combo);
  if (i == s.cur) return;
  s.cur = i;
  if (combo) FieldText(h, s, s.items[static_cast<std::size_t>(i)].text);
  InvalidateRect(h, nullptr, TRUE);
  // Sent last, when cur and the combo's text are already new, since the parent commonly asks for
  // them while handling it. A list box needs LBS_NOTIFY for this; a combo does not.
  if (combo || (StyleOf(h) & LBS_NOTIFY)) NotifyParent(h, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
}

// ---- multiple-selection lists ----

std::vector<bool> SelFlags(const ListState& s) {
  // A copy of the flags, compared with a later one to tell whether an action really changed the
  // selection before the parent is told.
  std::vector<bool> out;
  for (const Item& it : s.items) out.push_back(it.sel);
  return out;
}

void SelectRange(ListState& s, int a, int b, bool on) {
  const int n = static_cast<int>(s.items.size());
  // The ends may come in either order and may lie outside the list; only the part that exists is
  // changed. An empty list leaves nothing to do.
  if (a > b) std::swap(a, b);
  for (int i = std::max(0, a); i <= std::min(b, n - 1); ++i) s.items[static_cast<std::size_t>(i)].sel = on;
}

// A click or a key of the user on item i (clamped) with these modifiers: an
// extended list selects i alone, Ctrl toggles it, Shift takes the range from
// the anchor (added to the rest with Ctrl too); a multiple list toggles on a
// click and Space, and its arrows move the caret only. `move`: an arrow key,
// which selects only in an extended list without Ctrl.
void PickByUser(HWND h, ListState& s, int i, bool shift, bool ctrl, bool move) {
  if (s.items.empty()) return;
  i = std::clamp(i, 0, static_cast<int>(s.items.size()) - 1);
  const bool extended = (StyleOf(h) & LBS_EXTENDEDSEL) != 0;
  const std::vector<bool> before = SelFlags(s);
  const int caret = s.cur;
  auto& item = s.items[static_cast<std::size_t>(i)];
  if (!extended) {
    if (!move) item.sel = !item.sel;
  } else if (shift) {
    if (!ctrl) SelectRange(s, 0, static_cast<int>(s.items.size()) - 1, false);
    // Without an anchor the range is just item i. With an anchor at 3, Shift on 6 selects 3 to 6,
    // and Shift on 1 after that selects 1 to 3, because the first range was cleared on the line
    // before.
    SelectRange(s, s.anchor >= 0 ? s.anchor : i, i, true);
  } else if (ctrl) {
    if (!move) item.sel = !item.sel;
  } else {
    SelectRange(s, 0, static_cast<int>(s.items.size()) - 1, false);
    item.sel = true;
  }
  // A Shift action leaves the anchor in place, so the next one stretches from the same item. Other
  // actions move it to i, Ctrl with an arrow included.
  if (!shift || s.anchor < 0) s.anchor = i;
  s.cur = i;
  EnsureVisible(h, s, i, false);
  InvalidateRect(h, nullptr, TRUE);
  // A moved caret counts as a change too, even if no flag is different.
  if ((SelFlags(s) != before || caret != i) && (StyleOf(h) & LBS_NOTIFY)) NotifyParent(h, LBN_SELCHANGE);
}

// LB_ messages of multiple-selection lists; false for other messages.
bool SelMessage(HWND h, ListState& s, UINT msg, WPARAM w, LPARAM l, LRESULT* result) {
  // Queries such as LB_GETSEL also work in a single-selection list, where Selected looks at cur;
  // the messages that change or count flags answer LB_ERR there.
  const bool multi = MultiSel(StyleOf(h), false);
  const int n = static_cast<int>(s.items.size());
  const int index = static_cast<int>(static_cast<std::intptr_t>(w));
  switch (msg) {
    case LB_GETSEL:
      *result = index >= 0 && index < n ? (Selected(s, index, multi) ? 1 : 0) : LB_ERR;
      return true;
    case LB_SETSEL: {
      // The item is in lParam and the new state in wParam, the other way round from most messages
      // here. An item of -1 means the whole list, so it passes the range check.
      const int at = static_cast<int>(static_cast<std::intptr_t>(l));
      if (!multi || at < -1 || at >= n) return *result = LB_ERR, true;
      if (at == -1) SelectRange(s, 0, n - 1, w != 0);
      else s.items[static_cast<std::size_t>(at)].sel = w != 0;
      if (at >= 0 && w) EnsureVisible(h, s, at, false);
      InvalidateRect(h, nullptr, TRUE);
      return *result = 0, true;
    }
    case LB_GETSELCOUNT: {
      if (!multi) return *result = LB_ERR, true;
      *result = static_cast<LRESULT>(std::count_if(s.items.begin(), s.items.end(), [](const Item& it) { return it.sel; }));
      return true;
    }
    case LB_GETSELITEMS: {
      if (!multi || !l) return *result = LB_ERR, true;
      int* out = reinterpret_cast<int*>(l);
      int k = 0;
      // Here wParam is the room in the caller's array, counted in ints. Filling stops when it is
      // used up, and the indexes come out in ascending order.
      for (int i = 0; i < n && k < index; ++i)
        if (s.items[static_cast<std::size_t>(i)].sel) out[k++] = i;
      return *result = k, true;
    }
    case LB_SELITEMRANGE:
    case LB_SELITEMRANGEEX: {
      if (!multi) return *result = LB_ERR, true;
      int a = 0, b = 0;
      bool on = true;
      if (msg == LB_SELITEMRANGE) {
        // Both ends are packed in 16 bits each, so this form reaches no item above 65535; the EX
        // form takes them as separate values.
        a = LOWORD(static_cast<DWORD_PTR>(l));
        b = HIWORD(static_cast<DWORD_PTR>(l));
        on = w != 0;
      } else {
        a = index;
        b = static_cast<int>(static_cast<std::intptr_t>(l));
        // For example 2 to 5 selects those four items and 5 to 2 clears the same four, since
        // SelectRange puts the ends in order itself.
        on = a <= b;  // a range given backwards is taken off
      }
      SelectRange(s, a, b, on);
      InvalidateRect(h, nullptr, TRUE);
      return *result = 0, true;
    }
    case LB_SETANCHORINDEX:
      if (index < 0 || index >= n) return *result = LB_ERR, true;
      s.anchor = index;
      return *result = 0, true;
    case LB_GETANCHORINDEX: return *result = s.anchor, true;
    case LB_SETCARETINDEX:
      if (index < 0 || index >= n) return *result = LB_ERR, true;
      s.cur = index;
      EnsureVisible(h, s, index, false);
      InvalidateRect(h, nullptr, TRUE);
      return *result = 0, true;
    case LB_GETCARETINDEX: return *result = s.cur, true;
    default: return false;
  }
}

void DrawOwnerItem(HWND h, HDC dc, const ListState& s, int i, RECT r, UINT extraState, bool combo, bool selected, bool caret) {
  HWND parent = GetParent(h);
  if (!parent) return;
  UINT state = extraState;
  // A combo with nothing selected draws its field with item -1: the parent gets that as the item
  // ID, data 0, and neither the selected nor the focus state.
  if (i >= 0 && selected) state |= ODS_SELECTED;
  if (i >= 0 && caret && GetFocus() == h) state |= ODS_FOCUS;
  if (!IsWindowEnabled(h)) state |= ODS_DISABLED;
  const ULONG_PTR data = i >= 0 && i < static_cast<int>(s.items.size()) ? s.items[static_cast<std::size_t>(i)].data : 0;
  DRAWITEMSTRUCT dis{combo ? ODT_COMBOBOX : ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(h)), static_cast<UINT>(i),
                     ODA_DRAWENTIRE, state, h, dc, r, data};
  // The parent may change the font, colours or clipping of the DC while it draws; restoring them
  // keeps one item's settings out of the next.
  const int saved = ::SaveDC(dc);
  ::SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
  ::RestoreDC(dc, saved);
}

void PaintList(HWND h, ListState& s, bool combo) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH bg = ControlColor(h, combo ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX, dc);
  // The whole background is filled here because WM_ERASEBKGND does nothing but claim the work is
  // done.
  if (bg) ::FillRect(dc, &rc, bg);
  HGDIOBJ old = ::SelectObject(dc, ControlFont(h));
  ::SetBkMode(dc, TRANSPARENT);
  const bool owner = OwnerDrawn(StyleOf(h), combo);
  if (combo) {
    // A plain drop list is framed like the edits beside it; an owner-drawn
    // one draws its own face.
    if (!owner) {
      ::FrameRect(dc, &rc, ::GetSysColorBrush(COLOR_WINDOWFRAME));
      ::InflateRect(&rc, -1, -1);
    }
    // The button has the width of a scroll bar. The click test in ListCommon and EditFieldRect use
    // the same metric, so the three must change together.
    RECT button{rc.right - GetSystemMetrics(SM_CXVSCROLL), rc.top, rc.right, rc.bottom};
    ::FillRect(dc, &button, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DrawEdge(dc, &button, EDGE_RAISED, BF_RECT);
    DrawArrowGlyph(dc, button, true, false, ::GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    RECT t{rc.left + 2, rc.top, button.left - 1, rc.bottom};
    if (owner) {
      RECT field{rc.left + 1, rc.top + 1, button.left - 1, rc.bottom - 1};
      DrawOwnerItem(h, dc, s, s.cur, field, ODS_COMBOBOXEDIT, combo, true, true);
    } else if (s.cur >= 0 && !s.edit) {
      const std::wstring& str = s.items[static_cast<std::size_t>(s.cur)].text;
      ::DrawTextW(dc, str.c_str(), static_cast<int>(str.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
  } else {
    const bool multi = MultiSel(StyleOf(h), combo);
    // Starts at the top row and goes on until the view is full, so a last row that fits only in
    // part is drawn too, although RowsPerPage does not count it.
    for (int i = s.top, y = 0; i < static_cast<int>(s.items.size()) && y < rc.bottom; ++i) {
      const int ih = HeightOf(h, s, i, combo);
      RECT r{0, y, rc.right, y + ih};
      y += ih;
      const bool selected = Selected(s, i, multi);
      if (owner) {
        DrawOwnerItem(h, dc, s, i, r, 0, combo, selected, i == s.cur);
        continue;
      }
      COLORREF oldText = 0;
      if (selected) {
        ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        oldText = ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
      }
      // Several rows can be selected: the focus rectangle shows which one the keys move.
      if (multi && i == s.cur && GetFocus() == h) ::DrawFocusRect(dc, &r);
      r.left += 2;
      const std::wstring& str = s.items[static_cast<std::size_t>(i)].text;
      ::DrawTextW(dc, str.c_str(), static_cast<int>(str.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      if (selected) ::SetTextColor(dc, oldText);
    }
  }
  ::SelectObject(dc, old);
  EndPaint(h, &ps);
}

// ---- the drop-down list of a combo box ----

bool DropsDown(DWORD style) { return (style & 3) == CBS_DROPDOWN || (style & 3) == CBS_DROPDOWNLIST; }

// The rows shown in the popup. A combo made 200 high with a field of 24 and rows of 16 has room
// for 176 / 16 = 11; with three items it shows 3. If the given height leaves no room beyond the
// field, up to 8 are shown. An empty list still gets one row.
int PopupRows(HWND h, ListState& s) {
  const int n = static_cast<int>(s.items.size());
  RECT rc;
  GetClientRect(h, &rc);
  const int room = s.droppedHeight - rc.bottom;
  const int rows = room > 0 ? room / ItemHeight(h, s) : 8;
  return std::max(1, std::min(n, std::max(1, rows)));
}

// Scrolls the popup just far enough to show hot: with 5 rows from 0, hot 12 gives a listTop of 8.
// The clamp afterwards also lets callers change listTop freely and leave the range check to this.
// Callers that scroll without moving to hot set it to -1 for the call.
void PopupShowHot(HWND h, ListState& s) {
  const int rows = PopupRows(h, s);
  const int n = static_cast<int>(s.items.size());
  if (s.hot >= 0 && s.hot < s.listTop) s.listTop = s.hot;
  if (s.hot >= s.listTop + rows) s.listTop = s.hot - rows + 1;
  s.listTop = std::clamp(s.listTop, 0, std::max(0, n - rows));
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, n - 1), static_cast<UINT>(rows), s.listTop, 0};
  SetScrollInfo(s.popup, SB_VERT, &si, TRUE);
  InvalidateRect(s.popup, nullptr, TRUE);
}

// Closes the list; `commit` takes the item it shows selected.
void CloseDropDown(HWND h, ListState& s, bool commit) {
  if (!s.dropped) return;
  // Must come before the capture is released: that sends the popup WM_CAPTURECHANGED, which would
  // otherwise cancel the list in the middle of a commit.
  s.dropped = false;
  s.pressOpened = false;
  if (GetCapture() == s.popup) ReleaseCapture();
  ShowWindow(s.popup, SW_HIDE);
  // Taking the item that is already current closes the list without a CBN_SELCHANGE.
  const bool change = commit && s.hot >= 0 && s.hot < static_cast<int>(s.items.size()) && s.hot != s.cur;
  if (change) {
    s.cur = s.hot;
    FieldText(h, s, s.items[static_cast<std::size_t>(s.cur)].text);
    InvalidateRect(h, nullptr, TRUE);
  }
  // The combo's state and text are complete by now, so the parent can read the new item in any of
  // these. The order is the verdict, then the closing, then the change.
  NotifyParent(h, commit ? CBN_SELENDOK : CBN_SELENDCANCEL);
  NotifyParent(h, CBN_CLOSEUP);
  if (change) NotifyParent(h, CBN_SELCHANGE);
}

LRESULT CALLBACK PopupProc(HWND, UINT, WPARAM, LPARAM);

void OpenDropDown(HWND h, ListState& s, bool byPress) {
  if (s.dropped || !IsWindowEnabled(h)) return;
  // Sent before the items are counted and the popup is sized, so a parent that fills the list in
  // answer to it gets a popup that fits.
  NotifyParent(h, CBN_DROPDOWN);
  if (!s.popup) {
    // Made on first use, then hidden and shown again. WS_EX_NOACTIVATE leaves the focus on the
    // combo, which therefore goes on receiving the keys. It is a popup owned by the top-level
    // window, not a child, so it can reach beyond the dialog.
    s.popup = CreateWindowEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"ComboLBox", L"", WS_POPUP | WS_BORDER,
                             0, 0, 10, 10, GetAncestor(h, GA_ROOT), nullptr, nullptr, nullptr);
    if (!s.popup) return;
    // Links the popup to its combo. Messages that arrive during creation find no combo yet and go
    // to DefWindowProc.
    SetWindowLongPtr(s.popup, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(h));
  }
  RECT wr;
  GetWindowRect(h, &wr);
  const int n = static_cast<int>(s.items.size());
  const int rows = PopupRows(h, s);
  const bool bar = n > rows;
  ::SetWindowLongPtr(s.popup, GWL_STYLE, WS_POPUP | WS_BORDER | (bar ? WS_VSCROLL : 0));
  // The two borders are outside the client area, so they are added to keep the last row whole: 5
  // rows of 16 with borders of 1 make 82.
  const int height = rows * ItemHeight(h, s) + 2 * GetSystemMetrics(SM_CYBORDER);
  // Below the field, or above it where the screen ends first.
  int y = wr.bottom;
  // Goes above only if it fits there completely; when neither side has room it stays below.
  if (y + height > GetSystemMetrics(SM_CYSCREEN) && wr.top - height >= 0) y = wr.top - height;
  SetWindowPos(s.popup, HWND_TOPMOST, wr.left, y, wr.right - wr.left, height,
               SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  s.dropped = true;
  s.pressOpened = byPress;
  // The list opens on the current item, and PopupShowHot below scrolls to it. For a combo with an
  // edit field an exact match, ignoring case, takes its place.
  s.hot = s.cur;
  if (s.edit) {
    // The item the field names, when it names one.
    const std::wstring typed = GetTextDirect(s.edit);
    for (int i = 0; i < n; ++i) {
      if (PrefixNoCase(s.items[static_cast<std::size_t>(i)].text, typed, true)) {
        s.hot = i;
        break;
      }
    }
  }
  s.listTop = 0;
  s.listWheel = 0;
  PopupShowHot(h, s);
  // With the capture, the popup sees presses anywhere, which is how a click outside closes it. The
  // release of the press that opened it arrives there as well, hence pressOpened.
  SetCapture(s.popup);
  InvalidateRect(h, nullptr, TRUE);
}

// Keys while the list is down: they move the item it shows; Enter takes it,
// Esc (kept from the dialog) and F4 / Alt+arrows close it.
bool DroppedKey(HWND h, ListState& s, WPARAM vk, bool alt) {
  const int n = static_cast<int>(s.items.size());
  const int rows = PopupRows(h, s);
  int hot = s.hot;
  switch (vk) {
    // With Alt the row stays where it is, because the test after the switch then closes the list
    // and takes it.
    case VK_UP: hot = alt ? hot : hot - 1; break;
    case VK_DOWN: hot = alt ? hot : hot + 1; break;
    // A page moves one row less than is shown, so one row stays as a link: with 8 rows, from 10 to
    // 3 or 17. The clamp below handles the ends.
    case VK_PRIOR: hot -= rows - 1; break;
    case VK_NEXT: hot += rows - 1; break;
    case VK_HOME: hot = 0; break;
    case VK_END: hot = n - 1; break;
    case VK_RETURN: CloseDropDown(h, s, true); return true;
    case VK_ESCAPE: CloseDropDown(h, s, false); return true;
    case VK_F4: CloseDropDown(h, s, true); return true;
    // Keys not handled here go back to ListCommon as if the list were closed.
    default: return false;
  }
  if (alt && (vk == VK_UP || vk == VK_DOWN)) {
    CloseDropDown(h, s, true);
    return true;
  }
  if (n > 0) s.hot = std::clamp(hot, 0, n - 1);
  PopupShowHot(h, s);
  return true;
}

void PaintPopup(HWND popup, HWND h, ListState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(popup, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(popup, &rc);
  HBRUSH bg = ControlColor(h, WM_CTLCOLORLISTBOX, dc);
  if (bg) ::FillRect(dc, &rc, bg);
  HGDIOBJ old = ::SelectObject(dc, ControlFont(h));
  ::SetBkMode(dc, TRANSPARENT);
  const bool owner = OwnerDrawn(StyleOf(h), true);
  // The popup steps by one common row height; PopupMouse divides by the same value to find the row
  // under the pointer.
  const int ih = ItemHeight(h, s);
  for (int i = s.listTop, y = 0; i < static_cast<int>(s.items.size()) && y < rc.bottom; ++i, y += ih) {
    RECT r{0, y, rc.right, y + ih};
    if (owner) {
      DrawOwnerItem(h, dc, s, i, r, 0, true, i == s.hot, i == s.hot);
      continue;
    }
    COLORREF oldText = 0;
    if (i == s.hot) {
      ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_HIGHLIGHT));
      oldText = ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    r.left += 2;
    const std::wstring& str = s.items[static_cast<std::size_t>(i)].text;
    ::DrawTextW(dc, str.c_str(), static_cast<int>(str.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (i == s.hot) ::SetTextColor(dc, oldText);
  }
  ::SelectObject(dc, old);
  EndPaint(popup, &ps);
}

// The popup's mouse, captured while it shows: over its items it follows the
// pointer and a release takes the item; on its bar it scrolls; a press
// anywhere else closes it.
LRESULT PopupMouse(HWND popup, HWND h, ListState& s, UINT msg, LPARAM l) {
  POINT pt{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  RECT rc, wr;
  GetClientRect(popup, &rc);
  GetWindowRect(popup, &wr);
  POINT screen = pt;
  ClientToScreen(popup, &screen);
  // The scroll bar lies outside the client area, so its tracking works with coordinates from the
  // window's corner, while rows use client coordinates.
  const POINT inWindow{screen.x - wr.left, screen.y - wr.top};
  const bool inClient = RectContains(rc, pt);
  const bool inWindowRect = RectContains(wr, screen);
  const int ih = ItemHeight(h, s);
  const int n = static_cast<int>(s.items.size());
  auto follow = [&] {
    if (!inClient || n == 0) return;
    // With listTop 4 and rows of 16, a pointer at y 35 is on row 4 + 2 = 6. The clamp covers blank
    // space below the last item.
    const int i = std::clamp(s.listTop + pt.y / ih, 0, n - 1);
    if (i != s.hot) {
      s.hot = i;
      InvalidateRect(popup, nullptr, TRUE);
    }
  };
  switch (msg) {
    case WM_MOUSEMOVE:
      // While the thumb is being dragged the bar takes the moves, and the row shown selected
      // stays.
      if (!ScrollTrackMove(popup, inWindow)) follow();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      s.pressOpened = false;
      if (inClient) {
        follow();
      } else if (inWindowRect && (GetWindowLongPtr(popup, GWL_STYLE) & WS_VSCROLL)) {
        ScrollTrackPress(popup, SB_VERT, inWindow);
      } else {
        CloseDropDown(h, s, false);  // a press on the field closes it as well
      }
      return 0;
    case WM_LBUTTONUP:
      if (ScrollTrackRelease(popup, inWindow)) return 0;
      if (inClient) {
        follow();
        CloseDropDown(h, s, true);
      } else if (!s.pressOpened && !inWindowRect) {
        CloseDropDown(h, s, false);
      }
      s.pressOpened = false;
      return 0;
    default: return 0;
  }
}

LRESULT CALLBACK PopupProc(HWND popup, UINT msg, WPARAM w, LPARAM l) {
  HWND h = reinterpret_cast<HWND>(GetWindowLongPtr(popup, GWLP_USERDATA));
  // The combo's state can be missing, when the link is not set yet or the combo has none; the
  // popup then acts as a plain window.
  auto sp = h ? ControlData<ListState>(h) : nullptr;
  if (!sp) return DefWindowProc(popup, msg, w, l);
  ListState& s = *sp;
  switch (msg) {
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case WM_MOUSEWHEEL: return ::SendMessage(h, msg, w, l);  // the combo scrolls its list
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP: return PopupMouse(popup, h, s, msg, l);
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the popup could no longer see clicks outside it; the
      // list is cancelled. The dropped test skips the release that CloseDropDown does itself.
      if (s.dropped && reinterpret_cast<HWND>(l) != popup) CloseDropDown(h, s, false);
      return 0;
    case WM_VSCROLL: {
      const int rows = PopupRows(h, s);
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      switch (LOWORD(w)) {
        case SB_LINEUP: --s.listTop; break;
        case SB_LINEDOWN: ++s.listTop; break;
        case SB_PAGEUP: s.listTop -= rows; break;
        case SB_PAGEDOWN: s.listTop += rows; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          // The position is asked for as a full int, since the message itself has just 16 bits for
          // it.
          GetScrollInfo(popup, SB_VERT, &si);
          s.listTop = si.nTrackPos;
          break;
        default: return 0;
      }
      // hot is hidden from PopupShowHot for this call, or it would scroll straight back to the hot
      // row and the bar could not move away from it.
      const int keep = s.hot;
      s.hot = -1;
      PopupShowHot(h, s);
      s.hot = keep;
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintPopup(popup, h, s); return 0;
    default: return DefWindowProc(popup, msg, w, l);
  }
}

// ---- the edit field of a CBS_DROPDOWN combo ----

RECT EditFieldRect(HWND h) {
  RECT rc;
  GetClientRect(h, &rc);
  // Leaves out the button and a thin frame. The lower limits keep the width and height from going
  // negative in a very small combo.
  return RECT{rc.left + 2, rc.top + 1, std::max(rc.left + 2, rc.right - GetSystemMetrics(SM_CXVSCROLL) - 1),
              std::max(rc.top + 1, rc.bottom - 1)};
}

// The field's keys that belong to the combo: the arrows and pages pick an
// item, F4 and Alt+arrows open or close the list; Enter and Esc too while
// the list shows.
bool ComboKey(HWND combo, UINT msg, WPARAM vk) {
  if (msg == WM_SYSKEYDOWN) return vk == VK_UP || vk == VK_DOWN;
  if (msg != WM_KEYDOWN) return false;
  if (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_F4) return true;
  // Asked by message, as the field has no access to the combo's state. With the list up, Enter and
  // Esc stay with the edit and the dialog.
  return (vk == VK_RETURN || vk == VK_ESCAPE) && ::SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0);
}

LRESULT CALLBACK ComboEditProc(HWND e, UINT msg, WPARAM w, LPARAM l) {
  HWND combo = GetParent(e);
  if (combo && ComboKey(combo, msg, w)) return ::SendMessage(combo, msg, w, l);
  if (msg == WM_GETDLGCODE && combo && ::SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0)) {
    // While the list shows, a dialog must leave Enter and Esc to the field, which hands them to
    // the combo; otherwise they would press the default or cancel button and the list would stay
    // open.
    return EditProc(e, msg, w, l) | DLGC_WANTALLKEYS;
  }
  return EditProc(e, msg, w, l);
}

void MakeEditField(HWND h, ListState& s) {
  const RECT r = EditFieldRect(h);
  const DWORD style = StyleOf(h);
  // s.edit is set when creation returns, so commands the new field sends while it is being made do
  // not match it in WM_COMMAND and are ignored.
  s.edit = CreateWindowEx(0, L"Edit", L"",
                          WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0) |
                              ((style & WS_DISABLED) ? WS_DISABLED : 0),
                          r.left, r.top, r.right - r.left, r.bottom - r.top, h,
                          reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboEditId)), nullptr, nullptr);
  if (!s.edit) return;
  // Puts ComboEditProc in front of the edit's own procedure, which it then calls directly for what
  // it does not take.
  SetWindowLongPtr(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ComboEditProc));
  ::SendMessage(s.edit, WM_SETFONT, reinterpret_cast<WPARAM>(ControlFont(h)), FALSE);
}

// The field's notifications, as the combo's own.
void EditNotified(HWND h, ListState& s, WORD code) {
  switch (code) {
    case EN_UPDATE:
      // Runs even when quiet is set: the combo's own text has to follow the field, or reading the
      // combo's text would give an old value.
      SetTextDirect(h, GetTextDirect(s.edit));
      if (!s.quiet) NotifyParent(h, CBN_EDITUPDATE);
      break;
    case EN_CHANGE:
      if (!s.quiet) NotifyParent(h, CBN_EDITCHANGE);
      break;
    case EN_SETFOCUS: NotifyParent(h, CBN_SETFOCUS); break;
    case EN_KILLFOCUS:
      // The list goes first, so the parent hears of its closing before it hears that the focus has
      // left.
      if (s.dropped) CloseDropDown(h, s, false);
      NotifyParent(h, CBN_KILLFOCUS);
      break;
    default: break;
  }
}

// Owner-drawn fixed items are measured once, when the control is made.
void MeasureOnCreate(HWND h, ListState& s, bool combo) {
  const DWORD style = StyleOf(h);
  if (!OwnerDrawn(style, combo)) return;
  const int font = FontHeight(h);
  // Item -1 asks for the height of the selection field, which may differ from the rows. Variable
  // items are not measured here but one by one as they are added, in ListCommon.
  if (combo) s.fieldHeight = Measure(h, -1, 0, font, combo);
  if (!Variable(style, combo)) s.itemHeight = Measure(h, 0, 0, font, combo);
}

void ScrollLines(HWND h, ListState& s, WORD code, int thumb) {
  const int page = RowsPerPage(h, s, s.top, false);
  switch (code) {
    case SB_LINEUP: SetTop(h, s, s.top - 1, false); break;
    case SB_LINEDOWN: SetTop(h, s, s.top + 1, false); break;
    case SB_PAGEUP: SetTop(h, s, s.top - page, false); break;
    case SB_PAGEDOWN: SetTop(h, s, s.top + page, false); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: SetTop(h, s, thumb, false); break;
    case SB_TOP: SetTop(h, s, 0, false); break;
    // One past the last item is fine here: SetTop brings it down to the last full page.
    case SB_BOTTOM: SetTop(h, s, static_cast<int>(s.items.size()), false); break;
    default: break;
  }
}

LRESULT ListCommon(HWND h, UINT msg, WPARAM w, LPARAM l, bool combo) {
  auto sp = ControlData<ListState>(h);
  if (!sp) return DefWindowProc(h, msg, w, l);
  ListState& s = *sp;
  const DWORD style = StyleOf(h);
  if (s.wantsBar < 0) {
    s.wantsBar = (style & WS_VSCROLL) ? 1 : 0;
    // A combo's WS_VSCROLL is its list's: the field has no bar of its own.
    if (combo && (style & (WS_VSCROLL | WS_HSCROLL))) {
      SetWindowLongPtr(h, GWL_STYLE, static_cast<LONG_PTR>(style & ~(WS_VSCROLL | WS_HSCROLL)));
    }
  }
  const bool sorted = combo ? (style & CBS_SORT) != 0 : (style & LBS_SORT) != 0;
  LRESULT r;
  // The store goes first, then the selection messages, then the switch. After a store message the
  // bar and top row are always brought up to date, which is why StoreMessage does not do it.
  if (StoreMessage(h, s, msg, w, l, combo, sorted, &r)) {
    const bool added = msg == (combo ? CB_ADDSTRING : LB_ADDSTRING) || msg == (combo ? CB_INSERTSTRING : LB_INSERTSTRING);
    // The result of an add is the item's position, which sorting may have chosen, so the new item
    // is found by it. Its height is needed before the scrolling sums below.
    if (added && r >= 0 && Variable(style, combo)) {
      Item& it = s.items[static_cast<std::size_t>(r)];
      it.height = Measure(h, static_cast<int>(r), it.data, ItemHeight(h, s), combo);
    }
    if (msg == (combo ? CB_SETCURSEL : LB_SETCURSEL)) EnsureVisible(h, s, s.cur, combo);
    // Deleting items can leave the top row too far down, with blank space under the last item;
    // this pulls it back.
    if (s.top > MaxTop(h, s, combo)) s.top = MaxTop(h, s, combo);
    SyncScroll(h, s, combo);
    return r;
  }
  if (!combo && SelMessage(h, s, msg, w, l, &r)) return r;
  const int n = static_cast<int>(s.items.size());
  switch (msg) {
    case WM_CREATE:
      MeasureOnCreate(h, s, combo);
      SyncScroll(h, s, combo);
      if (combo && DropsDown(style)) {
        // The height given is the field and its list: the window is the field.
        RECT wr;
        GetWindowRect(h, &wr);
        s.droppedHeight = wr.bottom - wr.top;
        // The font's height or the measured field plus 8 for frame and margin: a font of 16 gives
        // 24. A combo that was made lower than that keeps its height.
        const int field = (s.fieldHeight > 0 ? s.fieldHeight : FontHeight(h)) + 8;
        if (field < s.droppedHeight) SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left, field, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // After the resize, so that the field is laid out for the final size.
        if ((style & 3) == CBS_DROPDOWN) MakeEditField(h, s);
      }
      return 0;
    case WM_COMMAND:
      if (combo && s.edit && reinterpret_cast<HWND>(l) == s.edit) EditNotified(h, s, HIWORD(w));
      return 0;
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(h, msg, w, l);
      if (combo && s.edit) FieldText(h, s, GetTextDirect(h));
      return r;
    }
    case CB_GETEDITSEL: {
      if (!combo || !s.edit) return CB_ERR;
      DWORD a = 0, b = 0;
      ::SendMessage(s.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
      if (w) *reinterpret_cast<DWORD*>(w) = a;
      if (l) *reinterpret_cast<DWORD*>(l) = b;
      return MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b));
    }
    case CB_SETEDITSEL: {
      if (!combo || !s.edit) return CB_ERR;
      // The cast to short keeps -1 as -1. An end of -1 then means the end of the text: 0 and -1
      // select all of it.
      const auto from = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(l)));
      const auto to = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(l)));
      ::SendMessage(s.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(from)), to);
      return TRUE;
    }
    case CB_LIMITTEXT:
      if (!combo || !s.edit) return CB_ERR;
      ::SendMessage(s.edit, EM_LIMITTEXT, w, 0);
      return TRUE;
    case WM_DESTROY:
      if (s.popup) {
        // The popup is not a child, so it has to be destroyed here. With dropped cleared, losing
        // the capture on the way sends the parent no closing notifications.
        s.dropped = false;
        DestroyWindow(s.popup);
        s.popup = nullptr;
      }
      return DefWindowProc(h, msg, w, l);
    case WM_SIZE:
      SyncScroll(h, s, combo);
      if (s.edit) {
        const RECT r = EditFieldRect(h);
        SetWindowPos(s.edit, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (s.dropped ? DLGC_WANTALLKEYS : 0);
    case WM_SYSKEYDOWN:
      if (combo && DropsDown(style) && (w == VK_DOWN || w == VK_UP)) {
        if (s.dropped) CloseDropDown(h, s, true);
        else OpenDropDown(h, s, false);
        return 0;
      }
      return DefWindowProc(h, msg, w, l);
    case WM_LBUTTONDOWN:
      SetFocus(h);
      if (combo && DropsDown(style)) {
        RECT rc;
        GetClientRect(h, &rc);
        const bool onButton = GET_X_LPARAM(l) >= rc.right - GetSystemMetrics(SM_CXVSCROLL);
        // A drop-down list opens from anywhere on its face, while a combo with an edit field opens
        // from the button alone.
        if ((style & 3) == CBS_DROPDOWNLIST || onButton) OpenDropDown(h, s, true);
        return 0;
      }
      if (!combo) {
        bool outside = false;
        const int i = ItemAt(h, s, GET_Y_LPARAM(l), combo, &outside);
        if (outside) return 0;
        if (MultiSel(style, combo)) PickByUser(h, s, i, (w & MK_SHIFT) != 0, (w & MK_CONTROL) != 0, false);
        else SelectByUser(h, s, i, false);
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      if (!combo && (style & LBS_NOTIFY)) NotifyParent(h, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN:
      // The open list gets the key first, and F4 closes it there. The test for F4 below is
      // therefore reached with the list closed.
      if (combo && s.dropped && DroppedKey(h, s, w, false)) return 0;
      if (combo && DropsDown(style) && w == VK_F4) {
        OpenDropDown(h, s, false);
        return 0;
      }
      if (MultiSel(style, combo)) {
        const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
        const int page = RowsPerPage(h, s, s.top, combo);
        const int caret = std::max(s.cur, 0);
        int to = -1;
        switch (w) {
          case VK_UP:
          // Without a caret the first arrow goes to item 0 instead of stepping from it.
          case VK_LEFT: to = s.cur < 0 ? 0 : caret - 1; break;
          case VK_DOWN:
          case VK_RIGHT: to = s.cur < 0 ? 0 : caret + 1; break;
          // Moves one row less than a page: with 5 rows, from 10 to 6. PickByUser clamps the
          // result at the ends.
          case VK_PRIOR: to = caret - page + 1; break;
          case VK_NEXT: to = caret + page - 1; break;
          case VK_HOME: to = 0; break;
          case VK_END: to = n - 1; break;
          // Passed on as a Ctrl click, so that in an extended list Space toggles the caret's row
          // and leaves the others selected.
          case VK_SPACE: PickByUser(h, s, caret, false, true, false); return 0;
          case 'A':
            // Ctrl+A: every row, as file lists take it.
            if (ctrl && (style & LBS_EXTENDEDSEL) && n > 0) {
              const std::vector<bool> before = SelFlags(s);
              SelectRange(s, 0, n - 1, true);
              InvalidateRect(h, nullptr, TRUE);
              if (SelFlags(s) != before && (style & LBS_NOTIFY)) NotifyParent(h, LBN_SELCHANGE);
            }
            return 0;
          default: return 0;
        }
        PickByUser(h, s, to, shift, ctrl, true);
        return 0;
      }
      switch (w) {
        case VK_UP:
        case VK_LEFT: SelectByUser(h, s, s.cur - 1, combo); break;
        case VK_DOWN:
        case VK_RIGHT: SelectByUser(h, s, s.cur + 1, combo); break;
        case VK_PRIOR: SelectByUser(h, s, s.cur - RowsPerPage(h, s, s.top, combo) + 1, combo); break;
        case VK_NEXT: SelectByUser(h, s, s.cur + RowsPerPage(h, s, s.top, combo) - 1, combo); break;
        case VK_HOME: SelectByUser(h, s, 0, combo); break;
        case VK_END: SelectByUser(h, s, n - 1, combo); break;
        default: break;
      }
      return 0;
    case WM_MOUSEWHEEL:
      if (combo && s.dropped) {
        s.listWheel += GET_WHEEL_DELTA_WPARAM(w);
        // Small wheel steps are collected until they make a notch: three of 50 give 150, which
        // scrolls one notch and leaves 30. The division rounds towards zero, so it works the same
        // in both directions.
        if (const int notches = s.listWheel / WHEEL_DELTA) {
          s.listWheel -= notches * WHEEL_DELTA;
          const int keep = s.hot;
          s.hot = -1;
          s.listTop -= 3 * notches;
          PopupShowHot(h, s);
          s.hot = keep;
        }
        return 0;
      }
      if (combo) {
        SelectByUser(h, s, s.cur + (GET_WHEEL_DELTA_WPARAM(w) > 0 ? -1 : 1), combo);
        return 0;
      }
      // Three lines a notch; smaller distances add up.
      s.wheel += GET_WHEEL_DELTA_WPARAM(w);
      if (const int notches = s.wheel / WHEEL_DELTA) {
        s.wheel -= notches * WHEEL_DELTA;
        SetTop(h, s, s.top - 3 * notches, combo);
      }
      return 0;
    case WM_VSCROLL:
      if (!combo) ScrollLines(h, s, LOWORD(w), static_cast<short>(HIWORD(w)));
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (s.edit) {
        // The field has the focus of a drop-down combo and tells of it.
        if (msg == WM_SETFOCUS) {
          // The combo's own WM_KILLFOCUS, which follows from this, ends in the return below. The
          // parent hears of the focus through the field's EN_SETFOCUS and EN_KILLFOCUS, once each.
          SetFocus(s.edit);
          ::SendMessage(s.edit, EM_SETSEL, 0, -1);  // tabbed to: the whole text, ready to be typed over
        }
        return 0;
      }
      if (msg == WM_KILLFOCUS && s.dropped) CloseDropDown(h, s, false);
      if (OwnerDrawn(style, combo) || MultiSel(style, combo)) InvalidateRect(h, nullptr, TRUE);  // the focus mark
      if (combo) NotifyParent(h, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
      else if (style & LBS_NOTIFY) NotifyParent(h, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case LB_SETTOPINDEX:
      if (combo) return LB_ERR;
      SetTop(h, s, static_cast<int>(w), combo);
      return 0;
    case LB_GETTOPINDEX: return s.top;
    case LB_GETITEMRECT: {
      // Item 0 is accepted even in an empty list and gives the place where the first row would be.
      if (combo || !l || static_cast<int>(w) < 0 || static_cast<int>(w) >= std::max(n, 1)) return LB_ERR;
      *reinterpret_cast<RECT*>(l) = ItemRect(h, s, static_cast<int>(w), combo);
      return 0;
    }
    case LB_ITEMFROMPOINT: {
      if (combo) return LB_ERR;
      bool outside = false;
      const int i = ItemAt(h, s, GET_Y_LPARAM(l), combo, &outside);
      RECT rc;
      GetClientRect(h, &rc);
      // ItemAt looks at the height alone, so a point beside the list is marked here. The nearest
      // index is still returned, in the low word.
      if (GET_X_LPARAM(l) < 0 || GET_X_LPARAM(l) >= rc.right) outside = true;
      return MAKELONG(static_cast<WORD>(i), outside ? 1 : 0);
    }
    case LB_SETITEMHEIGHT:
    case CB_SETITEMHEIGHT: {
      if (msg == LB_SETITEMHEIGHT && combo) return DefWindowProc(h, msg, w, l);
      const int height = static_cast<int>(LOWORD(static_cast<DWORD_PTR>(l)));
      const int index = static_cast<int>(static_cast<std::intptr_t>(w));
      if (height <= 0 || height > 255) return combo ? CB_ERR : LB_ERR;
      // Index -1 is the combo's selection field. Otherwise the height goes to the one item in a
      // variable control, and to all rows in the others, where the index is not used.
      if (combo && index == -1) {
        s.fieldHeight = height;
      } else if (Variable(style, combo)) {
        if (index < 0 || index >= n) return combo ? CB_ERR : LB_ERR;
        s.items[static_cast<std::size_t>(index)].height = height;
      } else {
        s.itemHeight = height;
      }
      InvalidateRect(h, nullptr, TRUE);
      SyncScroll(h, s, combo);
      return 0;
    }
    case LB_GETITEMHEIGHT:
    case CB_GETITEMHEIGHT: {
      if (msg == LB_GETITEMHEIGHT && combo) return DefWindowProc(h, msg, w, l);
      const int index = static_cast<int>(static_cast<std::intptr_t>(w));
      if (combo && index == -1) {
        RECT rc;
        GetClientRect(h, &rc);
        // Without a measured height the field is as high as the client area.
        return s.fieldHeight > 0 ? s.fieldHeight : rc.bottom;
      }
      return HeightOf(h, s, index, combo);
    }
    case CB_GETDROPPEDSTATE: return s.dropped ? TRUE : FALSE;
    case CB_SHOWDROPDOWN:
      if (!combo || !DropsDown(style)) return TRUE;
      // Closing by message cancels: the row shown selected in the list is not taken.
      if (w) OpenDropDown(h, s, false);
      else CloseDropDown(h, s, false);
      return TRUE;
    case WM_SETFONT:
      // The font is stored first, because the rows take their height from it unless one was set,
      // and the bar's page is worked out from that height.
      DefWindowProc(h, msg, w, l);
      if (s.edit) ::SendMessage(s.edit, WM_SETFONT, w, l);
      if (l) InvalidateRect(h, nullptr, TRUE);
      SyncScroll(h, s, combo);
      return 0;
    case WM_ENABLE:
      // The field is a window of its own and would go on taking input while the combo is disabled.
      if (s.edit) EnableWindow(s.edit, w ? TRUE : FALSE);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintList(h, s, combo); return 0;
    default: return DefWindowProc(h, msg, w, l);
  }
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ListCommon(h, m, w, l, false); }
LRESULT CALLBACK ComboBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ListCommon(h, m, w, l, true); }
// PopupProc is local to this file, so this gives it a name that the class registration can use.
LRESULT CALLBACK ComboListProc(HWND h, UINT m, WPARAM w, LPARAM l) { return PopupProc(h, m, w, l); }

}  // namespace orv::platform::detail
