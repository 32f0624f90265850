// Minimal built-in "ListBox" and "ComboBox": the item store (strings, item
// data, current selection, sorting), single-selection clicks and keys, and a
// plain painting. A combo box shows its current item and changes it with the
// arrow keys and the wheel; it has no drop-down list window.
#include <algorithm>
#include <cwctype>
#include <mutex>

#include "platform/user/dialog.h"
#include "platform/native/native_internal.h"

namespace orv::platform::detail {
namespace {

struct Item {
  std::wstring text;
  ULONG_PTR data = 0;
};

struct ListState {
  std::vector<Item> items;
  int cur = -1;
  int top = 0;
  int itemHeight = 0;
};

bool LessNoCase(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
    return std::towlower(x) < std::towlower(y);
  });
}

bool PrefixNoCase(const std::wstring& s, const std::wstring& p, bool exact) {
  if (exact ? s.size() != p.size() : s.size() < p.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (std::towlower(s[i]) != std::towlower(p[i])) return false;
  }
  return true;
}

int ItemHeight(HWND h, ListState& s) {
  if (s.itemHeight > 0) return s.itemHeight;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, ControlFont(h));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return std::max<int>(1, tm.tmHeight);
}

// The item store shared by both classes. kind 0: list box, 1: combo box.
// Returns true and sets *result when the message belonged to the store.
bool StoreMessage(HWND h, ListState& s, UINT msg, WPARAM w, LPARAM l, bool combo, bool sorted, LRESULT* result) {
  const UINT add = combo ? CB_ADDSTRING : LB_ADDSTRING;
  const LRESULT err = combo ? CB_ERR : LB_ERR;
  auto text = [&]() { return std::wstring(l ? reinterpret_cast<LPCTSTR>(l) : L""); };
  const int n = static_cast<int>(s.items.size());
  auto valid = [&](WPARAM i) { return static_cast<int>(i) >= 0 && static_cast<int>(i) < n; };
  if (msg == add) {
    Item it{text(), 0};
    int pos = n;
    if (sorted) {
      pos = static_cast<int>(std::upper_bound(s.items.begin(), s.items.end(), it,
                                              [](const Item& a, const Item& b) { return LessNoCase(a.text, b.text); }) -
                             s.items.begin());
    }
    s.items.insert(s.items.begin() + pos, it);
    if (s.cur >= pos) ++s.cur;
    InvalidateRect(h, nullptr, TRUE);
    *result = pos;
    return true;
  }
  if (msg == (combo ? CB_INSERTSTRING : LB_INSERTSTRING)) {
    int pos = static_cast<int>(static_cast<std::intptr_t>(w));
    if (pos < 0 || pos > n) pos = n;
    s.items.insert(s.items.begin() + pos, Item{text(), 0});
    if (s.cur >= pos) ++s.cur;
    InvalidateRect(h, nullptr, TRUE);
    *result = pos;
    return true;
  }
  if (msg == (combo ? CB_DELETESTRING : LB_DELETESTRING)) {
    if (!valid(w)) return *result = err, true;
    s.items.erase(s.items.begin() + static_cast<int>(w));
    if (s.cur == static_cast<int>(w)) s.cur = -1;
    else if (s.cur > static_cast<int>(w)) --s.cur;
    InvalidateRect(h, nullptr, TRUE);
    *result = static_cast<LRESULT>(s.items.size());
    return true;
  }
  if (msg == (combo ? CB_RESETCONTENT : LB_RESETCONTENT)) {
    s.items.clear();
    s.cur = -1;
    s.top = 0;
    InvalidateRect(h, nullptr, TRUE);
    *result = 0;
    return true;
  }
  if (msg == (combo ? CB_GETCOUNT : LB_GETCOUNT)) return *result = n, true;
  if (msg == (combo ? CB_GETCURSEL : LB_GETCURSEL)) return *result = s.cur, true;
  if (msg == (combo ? CB_SETCURSEL : LB_SETCURSEL)) {
    int i = static_cast<int>(static_cast<std::intptr_t>(w));
    s.cur = valid(w) ? i : -1;
    if (combo) SetTextDirect(h, s.cur >= 0 ? s.items[static_cast<std::size_t>(s.cur)].text : L"");
    InvalidateRect(h, nullptr, TRUE);
    *result = s.cur >= 0 ? s.cur : err;
    return true;
  }
  if (msg == (combo ? CB_GETLBTEXT : LB_GETTEXT)) {
    if (!valid(w) || !l) return *result = err, true;
    const std::wstring& t = s.items[w].text;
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
      int i = ((start < 0 ? -1 : start) + k) % n;
      if (PrefixNoCase(s.items[static_cast<std::size_t>(i)].text, p, findExact)) {
        if (select) {
          s.cur = i;
          if (combo) SetTextDirect(h, s.items[static_cast<std::size_t>(i)].text);
          InvalidateRect(h, nullptr, TRUE);
        }
        return *result = i, true;
      }
    }
    return *result = err, true;
  }
  return false;
}

void SelectByUser(HWND h, ListState& s, int i, bool combo) {
  if (s.items.empty()) return;
  i = std::clamp(i, 0, static_cast<int>(s.items.size()) - 1);
  if (i == s.cur) return;
  s.cur = i;
  if (combo) SetTextDirect(h, s.items[static_cast<std::size_t>(i)].text);
  InvalidateRect(h, nullptr, TRUE);
  if (combo || (GetWindowLongPtr(h, GWL_STYLE) & LBS_NOTIFY)) NotifyParent(h, combo ? CBN_SELCHANGE : LBN_SELCHANGE);
}

void PaintList(HWND h, ListState& s, bool combo) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  HBRUSH bg = ControlColor(h, WM_CTLCOLORLISTBOX, dc);
  if (combo) bg = ControlColor(h, WM_CTLCOLOREDIT, dc);
  if (bg) ::FillRect(dc, &rc, bg);
  HGDIOBJ old = ::SelectObject(dc, ControlFont(h));
  ::SetBkMode(dc, TRANSPARENT);
  if (combo) {
    RECT button{rc.right - GetSystemMetrics(SM_CXVSCROLL), rc.top, rc.right, rc.bottom};
    ::FillRect(dc, &button, ::GetSysColorBrush(COLOR_BTNFACE));
    ::DrawEdge(dc, &button, EDGE_RAISED, BF_RECT);
    RECT t{rc.left + 2, rc.top, button.left - 1, rc.bottom};
    if (s.cur >= 0) {
      const std::wstring& str = s.items[static_cast<std::size_t>(s.cur)].text;
      ::DrawTextW(dc, str.c_str(), static_cast<int>(str.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
  } else {
    const int ih = ItemHeight(h, s);
    for (int i = s.top, y = 0; i < static_cast<int>(s.items.size()) && y < rc.bottom; ++i, y += ih) {
      RECT r{0, y, rc.right, y + ih};
      COLORREF oldText = 0;
      if (i == s.cur) {
        ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        oldText = ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
      }
      r.left += 2;
      const std::wstring& str = s.items[static_cast<std::size_t>(i)].text;
      ::DrawTextW(dc, str.c_str(), static_cast<int>(str.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
      if (i == s.cur) ::SetTextColor(dc, oldText);
    }
  }
  ::SelectObject(dc, old);
  EndPaint(h, &ps);
}

LRESULT ListCommon(HWND h, UINT msg, WPARAM w, LPARAM l, bool combo) {
  auto sp = ControlData<ListState>(h);
  if (!sp) return DefWindowProc(h, msg, w, l);
  ListState& s = *sp;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE));
  const bool sorted = combo ? (style & CBS_SORT) != 0 : (style & LBS_SORT) != 0;
  LRESULT r;
  if (StoreMessage(h, s, msg, w, l, combo, sorted, &r)) return r;
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      if (!combo) SelectByUser(h, s, s.top + GET_Y_LPARAM(l) / ItemHeight(h, s), false);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (!combo && (style & LBS_NOTIFY)) NotifyParent(h, LBN_DBLCLK);
      return 0;
    case WM_KEYDOWN:
      switch (w) {
        case VK_UP:
        case VK_LEFT: SelectByUser(h, s, s.cur - 1, combo); break;
        case VK_DOWN:
        case VK_RIGHT: SelectByUser(h, s, s.cur + 1, combo); break;
        case VK_HOME: SelectByUser(h, s, 0, combo); break;
        case VK_END: SelectByUser(h, s, static_cast<int>(s.items.size()) - 1, combo); break;
        default: break;
      }
      return 0;
    case WM_MOUSEWHEEL:
      SelectByUser(h, s, s.cur + (GET_WHEEL_DELTA_WPARAM(w) > 0 ? -1 : 1), combo);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (combo) NotifyParent(h, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
      else if (style & LBS_NOTIFY) NotifyParent(h, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      return 0;
    case LB_SETTOPINDEX:
      if (!combo) s.top = std::max(0, static_cast<int>(w));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETTOPINDEX: return s.top;
    case LB_SETITEMHEIGHT: s.itemHeight = static_cast<int>(LOWORD(static_cast<DWORD_PTR>(l))); return 0;
    case LB_GETITEMHEIGHT: return ItemHeight(h, s);
    case CB_GETDROPPEDSTATE: return FALSE;
    case CB_SHOWDROPDOWN: return TRUE;
    case WM_SETFONT:
      DefWindowProc(h, msg, w, l);
      if (l) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintList(h, s, combo); return 0;
    default: return DefWindowProc(h, msg, w, l);
  }
}

}  // namespace

LRESULT CALLBACK ListBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ListCommon(h, m, w, l, false); }
LRESULT CALLBACK ComboBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) { return ListCommon(h, m, w, l, true); }

}  // namespace orv::platform::detail
