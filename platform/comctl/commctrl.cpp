// InitCommonControlsEx and the list view window: the item and column store,
// selection with LVN_ITEMCHANGED and NM_CLICK, scrolling by rows, and a plain
// or owner-drawn (WM_DRAWITEM) report painting.
#include "platform/comctl/commctrl.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/res/resources.h"
#include "platform/native/window_controls.h"

namespace {

struct Column {
  std::wstring text;
  int width = 0;
  int fmt = LVCFMT_LEFT;
};

struct Item {
  std::vector<std::wstring> texts;  // one per column (sub-item)
  LPARAM data = 0;
  UINT state = 0;
};

struct ListView {
  std::vector<Column> columns;
  std::vector<Item> items;
  int top = 0;
  int itemHeight = 0;  // 0: not measured yet
  DWORD exStyle = 0;
  COLORREF bk = RGB(255, 255, 255);
  COLORREF text = RGB(0, 0, 0);
  COLORREF textBk = RGB(255, 255, 255);
  LPARAM imageLists[3] = {0, 0, 0};
  bool pressed = false;
};

ListView* State(HWND h) { return reinterpret_cast<ListView*>(::GetWindowLongPtr(h, 0)); }

DWORD Style(HWND h) { return static_cast<DWORD>(::GetWindowLongPtr(h, GWL_STYLE)); }

HFONT Font(HWND h) {
  HFONT f = reinterpret_cast<HFONT>(::SendMessage(h, WM_GETFONT, 0, 0));
  return f ? f : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

int TextHeight(HWND h) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, Font(h));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  return std::max<int>(1, tm.tmHeight);
}

int HeaderHeight(HWND h) { return (Style(h) & LVS_NOCOLUMNHEADER) ? 0 : TextHeight(h) + 6; }

int ItemHeight(HWND h, ListView& s) {
  if (s.itemHeight > 0) return s.itemHeight;
  int height = TextHeight(h) + 4;
  if (Style(h) & LVS_OWNERDRAWFIXED) {
    // As in Win32, the parent may set the row height of an owner-drawn list.
    MEASUREITEMSTRUCT mis{ODT_LISTVIEW, static_cast<UINT>(::GetDlgCtrlID(h)), 0, 0, static_cast<UINT>(height), 0};
    if (HWND parent = ::GetParent(h)) ::SendMessage(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    if (mis.itemHeight > 0) height = static_cast<int>(mis.itemHeight);
  }
  s.itemHeight = height;
  return height;
}

int Count(const ListView& s) { return static_cast<int>(s.items.size()); }
bool Valid(const ListView& s, int i) { return i >= 0 && i < Count(s); }

LRESULT Notify(HWND h, NMHDR& hdr, UINT code) {
  hdr.hwndFrom = h;
  hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(h));
  hdr.code = code;
  HWND parent = ::GetParent(h);
  return parent ? ::SendMessage(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

RECT RowRect(HWND h, ListView& s, int i) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  const int ih = ItemHeight(h, s);
  int width = 0;
  for (const Column& c : s.columns) width += c.width;
  RECT r{0, HeaderHeight(h) + (i - s.top) * ih, std::max<int>(width, rc.right), 0};
  r.bottom = r.top + ih;
  return r;
}

int PerPage(HWND h, ListView& s) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  return std::max(1, (rc.bottom - HeaderHeight(h)) / ItemHeight(h, s));
}

void SetTop(HWND h, ListView& s, int top) {
  const int maxTop = std::max(0, Count(s) - PerPage(h, s));
  top = std::clamp(top, 0, maxTop);
  if (top == s.top) return;
  s.top = top;
  ::InvalidateRect(h, nullptr, TRUE);
  NMLVSCROLL ns{};
  Notify(h, ns.hdr, LVN_ENDSCROLL);
}

// Changes the state bits of item i (all items for -1), with LVN_ITEMCHANGED
// for each item that changed.
void ChangeState(HWND h, ListView& s, int i, UINT state, UINT mask) {
  const int first = i < 0 ? 0 : i, last = i < 0 ? Count(s) - 1 : i;
  for (int k = first; k <= last && Valid(s, k); ++k) {
    Item& it = s.items[static_cast<std::size_t>(k)];
    UINT now = (it.state & ~mask) | (state & mask);
    if (now == it.state) continue;
    // One focused item, and one selected item in a single-selection list.
    if ((now & ~it.state) & LVIS_FOCUSED) ChangeState(h, s, -1, 0, LVIS_FOCUSED);
    if (((now & ~it.state) & LVIS_SELECTED) && (Style(h) & LVS_SINGLESEL)) ChangeState(h, s, -1, 0, LVIS_SELECTED);
    Item& again = s.items[static_cast<std::size_t>(k)];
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
    Notify(h, nm.hdr, LVN_ITEMCHANGED);
  }
}

int HitTest(HWND h, ListView& s, POINT p, UINT* flags) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  if (p.y >= HeaderHeight(h) && p.y < rc.bottom && p.x >= 0 && p.x < rc.right) {
    int i = s.top + (p.y - HeaderHeight(h)) / ItemHeight(h, s);
    if (Valid(s, i)) {
      if (flags) *flags = LVHT_ONITEMLABEL;
      return i;
    }
  }
  if (flags) *flags = LVHT_NOWHERE;
  return -1;
}

int CopyText(const std::wstring& text, LPWSTR buf, int max) {
  if (!buf || max <= 0) return 0;
  int n = std::min<int>(static_cast<int>(text.size()), max - 1);
  std::copy_n(text.c_str(), n, buf);
  buf[n] = 0;
  return n;
}

void SetItemFields(ListView& s, Item& it, const LVITEMW& lv) {
  if (lv.mask & LVIF_TEXT) {
    std::size_t sub = static_cast<std::size_t>(std::max(0, lv.iSubItem));
    if (it.texts.size() <= sub) it.texts.resize(std::max(sub + 1, s.columns.size()));
    it.texts[sub] = lv.pszText ? lv.pszText : L"";
  }
  if ((lv.mask & LVIF_PARAM) && lv.iSubItem == 0) it.data = lv.lParam;
}

void Paint(HWND h, ListView& s) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(h, &ps);
  RECT rc{};
  ::GetClientRect(h, &rc);
  HGDIOBJ oldFont = ::SelectObject(dc, Font(h));
  HBRUSH bk = ::CreateSolidBrush(s.bk);
  ::FillRect(dc, &rc, bk);
  ::DeleteObject(bk);
  ::SetBkMode(dc, TRANSPARENT);
  const int hh = HeaderHeight(h);
  if (hh > 0) {
    RECT hr{0, 0, rc.right, hh};
    ::FillRect(dc, &hr, ::GetSysColorBrush(COLOR_BTNFACE));
    int x = 0;
    for (const Column& c : s.columns) {
      RECT cr{x + 4, 0, x + c.width - 2, hh};
      ::DrawTextW(dc, c.text.c_str(), static_cast<int>(c.text.size()), &cr,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      x += c.width;
    }
  }
  const bool ownerDraw = (Style(h) & LVS_OWNERDRAWFIXED) != 0;
  const bool focused = ::GetFocus() == h;
  for (int i = s.top; i < Count(s); ++i) {
    RECT r = RowRect(h, s, i);
    if (r.top >= rc.bottom) break;
    const Item& it = s.items[static_cast<std::size_t>(i)];
    if (ownerDraw) {
      UINT state = 0;
      if (it.state & LVIS_SELECTED) state |= ODS_SELECTED;
      if ((it.state & LVIS_FOCUSED) && focused) state |= ODS_FOCUS;
      if (!::IsWindowEnabled(h)) state |= ODS_DISABLED;
      DRAWITEMSTRUCT dis{ODT_LISTVIEW, static_cast<UINT>(::GetDlgCtrlID(h)), static_cast<UINT>(i), ODA_DRAWENTIRE,
                         state, h, dc, r, static_cast<ULONG_PTR>(it.data)};
      if (HWND parent = ::GetParent(h)) ::SendMessage(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      continue;
    }
    COLORREF color = s.text;
    if (it.state & LVIS_SELECTED) {
      ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_HIGHLIGHT));
      color = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    ::SetTextColor(dc, color);
    int x = 0;
    for (std::size_t c = 0; c < s.columns.size(); ++c) {
      RECT cr{x + 4, r.top, x + s.columns[c].width - 2, r.bottom};
      if (c < it.texts.size()) {
        const std::wstring& t = it.texts[c];
        ::DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &cr,
                    DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
      }
      x += s.columns[c].width;
    }
  }
  ::SelectObject(dc, oldFont);
  ::EndPaint(h, &ps);
}

LRESULT CALLBACK ListViewProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    ::SetWindowLongPtr(h, 0, reinterpret_cast<LONG_PTR>(new ListView));
    return ::DefWindowProc(h, msg, w, l);
  }
  ListView* sp = State(h);
  if (!sp) return ::DefWindowProc(h, msg, w, l);
  ListView& s = *sp;
  switch (msg) {
    case WM_NCDESTROY:
      ::SetWindowLongPtr(h, 0, 0);
      delete sp;
      return ::DefWindowProc(h, msg, w, l);
    case LVM_GETITEMCOUNT: return Count(s);
    case LVM_INSERTITEMW: {
      auto* lv = reinterpret_cast<const LVITEMW*>(l);
      if (!lv || lv->iSubItem != 0) return -1;
      int at = std::clamp(lv->iItem, 0, Count(s));
      Item it;
      it.texts.resize(std::max<std::size_t>(1, s.columns.size()));
      SetItemFields(s, it, *lv);
      s.items.insert(s.items.begin() + at, std::move(it));
      if (lv->mask & LVIF_STATE) ChangeState(h, s, at, lv->state, lv->stateMask);
      ::InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case LVM_DELETEITEM: {
      int i = static_cast<int>(w);
      if (!Valid(s, i)) return FALSE;
      s.items.erase(s.items.begin() + i);
      SetTop(h, s, s.top);
      ::InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_DELETEALLITEMS:
      s.items.clear();
      s.top = 0;
      ::InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case LVM_GETITEMW:
    case LVM_SETITEMW: {
      auto* lv = reinterpret_cast<LVITEMW*>(l);
      if (!lv || !Valid(s, lv->iItem)) return FALSE;
      Item& it = s.items[static_cast<std::size_t>(lv->iItem)];
      if (msg == LVM_SETITEMW) {
        SetItemFields(s, it, *lv);
        if (lv->mask & LVIF_STATE) ChangeState(h, s, lv->iItem, lv->state, lv->stateMask);
        RECT r = RowRect(h, s, lv->iItem);
        ::InvalidateRect(h, &r, TRUE);
        return TRUE;
      }
      if (lv->mask & LVIF_TEXT) {
        std::size_t sub = static_cast<std::size_t>(std::max(0, lv->iSubItem));
        CopyText(sub < it.texts.size() ? it.texts[sub] : std::wstring(), lv->pszText, lv->cchTextMax);
      }
      if (lv->mask & LVIF_PARAM) lv->lParam = it.data;
      if (lv->mask & LVIF_STATE) lv->state = it.state & lv->stateMask;
      return TRUE;
    }
    case LVM_GETITEMTEXTW: {
      auto* lv = reinterpret_cast<LVITEMW*>(l);
      int i = static_cast<int>(w);
      if (!lv || !Valid(s, i)) return 0;
      const Item& it = s.items[static_cast<std::size_t>(i)];
      std::size_t sub = static_cast<std::size_t>(std::max(0, lv->iSubItem));
      return CopyText(sub < it.texts.size() ? it.texts[sub] : std::wstring(), lv->pszText, lv->cchTextMax);
    }
    case LVM_SETITEMTEXTW: {
      auto* lv = reinterpret_cast<LVITEMW*>(l);
      int i = static_cast<int>(w);
      if (!lv || !Valid(s, i)) return FALSE;
      LVITEMW t = *lv;
      t.mask = LVIF_TEXT;
      SetItemFields(s, s.items[static_cast<std::size_t>(i)], t);
      RECT r = RowRect(h, s, i);
      ::InvalidateRect(h, &r, TRUE);
      return TRUE;
    }
    case LVM_SETITEMSTATE: {
      auto* lv = reinterpret_cast<const LVITEMW*>(l);
      int i = static_cast<int>(static_cast<INT_PTR>(w));
      if (!lv || (i >= 0 && !Valid(s, i))) return FALSE;
      ChangeState(h, s, i, lv->state, lv->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE: {
      int i = static_cast<int>(w);
      return Valid(s, i) ? s.items[static_cast<std::size_t>(i)].state & static_cast<UINT>(l) : 0;
    }
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s.items.begin(), s.items.end(), [](const Item& it) { return it.state & LVIS_SELECTED; });
    case LVM_GETNEXTITEM: {
      const UINT want = static_cast<UINT>(LOWORD(static_cast<DWORD_PTR>(l))) & (LVNI_FOCUSED | LVNI_SELECTED);
      for (int i = static_cast<int>(static_cast<INT_PTR>(w)) + 1; i < Count(s); ++i) {
        if ((s.items[static_cast<std::size_t>(i)].state & want) == want) return i;
      }
      return -1;
    }
    case LVM_INSERTCOLUMNW: {
      auto* col = reinterpret_cast<const LVCOLUMNW*>(l);
      if (!col) return -1;
      int at = std::clamp(static_cast<int>(w), 0, static_cast<int>(s.columns.size()));
      Column c;
      if (col->mask & LVCF_TEXT) c.text = col->pszText ? col->pszText : L"";
      if (col->mask & LVCF_WIDTH) c.width = std::max(0, col->cx);
      if (col->mask & LVCF_FMT) c.fmt = col->fmt;
      s.columns.insert(s.columns.begin() + at, std::move(c));
      for (Item& it : s.items) {
        if (static_cast<std::size_t>(at) <= it.texts.size()) it.texts.insert(it.texts.begin() + at, std::wstring());
      }
      ::InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case LVM_DELETECOLUMN: {
      std::size_t c = static_cast<std::size_t>(w);
      if (c >= s.columns.size()) return FALSE;
      s.columns.erase(s.columns.begin() + static_cast<std::ptrdiff_t>(c));
      for (Item& it : s.items) {
        if (c < it.texts.size()) it.texts.erase(it.texts.begin() + static_cast<std::ptrdiff_t>(c));
      }
      ::InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETCOLUMNW:
    case LVM_SETCOLUMNW: {
      auto* col = reinterpret_cast<LVCOLUMNW*>(l);
      std::size_t c = static_cast<std::size_t>(w);
      if (!col || c >= s.columns.size()) return FALSE;
      Column& cc = s.columns[c];
      if (msg == LVM_SETCOLUMNW) {
        if (col->mask & LVCF_TEXT) cc.text = col->pszText ? col->pszText : L"";
        if (col->mask & LVCF_WIDTH) cc.width = std::max(0, col->cx);
        if (col->mask & LVCF_FMT) cc.fmt = col->fmt;
        ::InvalidateRect(h, nullptr, TRUE);
        return TRUE;
      }
      if (col->mask & LVCF_TEXT) CopyText(cc.text, col->pszText, col->cchTextMax);
      if (col->mask & LVCF_WIDTH) col->cx = cc.width;
      if (col->mask & LVCF_FMT) col->fmt = cc.fmt;
      if (col->mask & LVCF_SUBITEM) col->iSubItem = static_cast<int>(c);
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH: {
      std::size_t c = static_cast<std::size_t>(w);
      return c < s.columns.size() ? s.columns[c].width : 0;
    }
    case LVM_SETCOLUMNWIDTH: {
      std::size_t c = static_cast<std::size_t>(w);
      if (c >= s.columns.size()) return FALSE;
      s.columns[c].width = std::max(0, static_cast<int>(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(l)))));
      ::InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETHEADER: return 0;  // the header is painted by the list, not a window
    case LVM_GETITEMRECT:
    case LVM_GETSUBITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(l);
      int i = static_cast<int>(w);
      if (!r || !Valid(s, i)) return FALSE;
      RECT row = RowRect(h, s, i);
      if (msg == LVM_GETSUBITEMRECT && r->top > 0) {
        std::size_t c = static_cast<std::size_t>(r->top);
        if (c >= s.columns.size()) return FALSE;
        int x = 0;
        for (std::size_t k = 0; k < c; ++k) x += s.columns[k].width;
        row.left = x;
        row.right = x + s.columns[c].width;
      }
      *r = row;
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* hi = reinterpret_cast<LVHITTESTINFO*>(l);
      if (!hi) return -1;
      hi->iItem = HitTest(h, s, hi->pt, &hi->flags);
      hi->iSubItem = 0;
      return hi->iItem;
    }
    case LVM_ENSUREVISIBLE: {
      int i = static_cast<int>(w);
      if (!Valid(s, i)) return FALSE;
      const int page = PerPage(h, s);
      if (i < s.top) SetTop(h, s, i);
      else if (i >= s.top + page) SetTop(h, s, i - page + 1);
      return TRUE;
    }
    case LVM_SCROLL: {
      // dy in pixels, rounded to whole rows as in report view.
      const int ih = ItemHeight(h, s);
      const int dy = static_cast<int>(static_cast<INT_PTR>(l));
      SetTop(h, s, s.top + (dy >= 0 ? (dy + ih - 1) / ih : -((-dy + ih - 1) / ih)));
      return TRUE;
    }
    case LVM_REDRAWITEMS: ::InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_GETTOPINDEX: return s.top;
    case LVM_GETCOUNTPERPAGE: return PerPage(h, s);
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = s.exStyle;
      DWORD mask = w ? static_cast<DWORD>(w) : 0xFFFFFFFFu;
      s.exStyle = (s.exStyle & ~mask) | (static_cast<DWORD>(l) & mask);
      ::InvalidateRect(h, nullptr, TRUE);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s.exStyle;
    case LVM_SETBKCOLOR: s.bk = static_cast<COLORREF>(l); ::InvalidateRect(h, nullptr, TRUE); return TRUE;
    case LVM_GETBKCOLOR: return s.bk;
    case LVM_SETTEXTCOLOR: s.text = static_cast<COLORREF>(l); return TRUE;
    case LVM_GETTEXTCOLOR: return s.text;
    case LVM_SETTEXTBKCOLOR: s.textBk = static_cast<COLORREF>(l); return TRUE;
    case LVM_GETTEXTBKCOLOR: return s.textBk;
    case LVM_SETIMAGELIST: {
      if (w > 2) return 0;
      LPARAM old = s.imageLists[w];
      s.imageLists[w] = l;
      return old;
    }
    case LVM_GETIMAGELIST: return w <= 2 ? s.imageLists[w] : 0;
    case WM_SETFONT:
      ::DefWindowProc(h, msg, w, l);
      s.itemHeight = 0;
      if (l) ::InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      ::SetFocus(h);
      POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      int i = HitTest(h, s, p, nullptr);
      if (i >= 0) {
        if (Style(h) & LVS_SINGLESEL) {
          ChangeState(h, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        } else {
          for (int k = 0; k < Count(s); ++k) {
            if (k != i) ChangeState(h, s, k, 0, LVIS_SELECTED);
          }
          ChangeState(h, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        }
      }
      s.pressed = true;
      if (msg == WM_LBUTTONDBLCLK) {
        NMITEMACTIVATE nm{};
        nm.iItem = i;
        nm.ptAction = p;
        Notify(h, nm.hdr, NM_DBLCLK);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!s.pressed) return 0;
      s.pressed = false;
      NMITEMACTIVATE nm{};
      nm.ptAction = POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      nm.iItem = HitTest(h, s, nm.ptAction, nullptr);
      Notify(h, nm.hdr, NM_CLICK);
      return 0;
    }
    case WM_KEYDOWN: {
      int cur = static_cast<int>(::SendMessage(h, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
      int next = cur;
      if (w == VK_UP) next = std::max(0, cur - 1);
      else if (w == VK_DOWN) next = std::min(Count(s) - 1, cur + 1);
      else if (w == VK_HOME) next = 0;
      else if (w == VK_END) next = Count(s) - 1;
      if (next != cur && Valid(s, next)) {
        for (int k = 0; k < Count(s); ++k) {
          if (k != next) ChangeState(h, s, k, 0, LVIS_SELECTED);
        }
        ChangeState(h, s, next, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ::SendMessage(h, LVM_ENSUREVISIBLE, static_cast<WPARAM>(next), FALSE);
      }
      return 0;
    }
    case WM_MOUSEWHEEL: SetTop(h, s, s.top + (GET_WHEEL_DELTA_WPARAM(w) > 0 ? -3 : 3)); return 0;
    case WM_VSCROLL:
      switch (LOWORD(w)) {
        case SB_LINEUP: SetTop(h, s, s.top - 1); break;
        case SB_LINEDOWN: SetTop(h, s, s.top + 1); break;
        case SB_PAGEUP: SetTop(h, s, s.top - PerPage(h, s)); break;
        case SB_PAGEDOWN: SetTop(h, s, s.top + PerPage(h, s)); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: SetTop(h, s, static_cast<short>(HIWORD(w))); break;
        case SB_TOP: SetTop(h, s, 0); break;
        case SB_BOTTOM: SetTop(h, s, Count(s)); break;
        default: break;
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      ::InvalidateRect(h, nullptr, TRUE);
      NMHDR nm{};
      Notify(h, nm, msg == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS);
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(h, s); return 0;
    default: return ::DefWindowProc(h, msg, w, l);
  }
}

}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  if (!icc) return FALSE;
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = ListViewProc;
    wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = WC_LISTVIEW;
    ::RegisterClass(&wc);
  });
  return TRUE;
}

void InitCommonControls() {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
}
