// The header control: a row of titles; dragging a divider resizes the item
// to its left, a click on a title reports HDN_ITEMCLICK.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/comctl/comctl_internal.h"
#include "platform/res/resources.h"

namespace orv::comctl {
namespace {

// Keeps the header's items in a vector whose order is also their order on screen, and derives
// geometry by summing widths. Messages reach the handlers through kHeaderHandlers, and the
// handlers share one Header state. Button down runs HitTest and starts either a divider drag or a
// title press, mouse moves resize the dragged item, and button up ends the gesture. Changes are
// reported to the parent through SendItemNotify.
constexpr int kDividerSlop = 4;

struct HeaderItem {
  std::wstring text;
  int width = 0;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM data = 0;
};

struct Header {
  std::vector<HeaderItem> items;
  int tracking = -1;  // item whose right divider is dragged
  // Mouse x and item width at button down. OnMouseMove works out each width from this pair and not
  // from the previous move, so clamping at zero doesn't make the divider drift away from the
  // mouse.
  int trackStartX = 0;
  int trackStartWidth = 0;
  int pressed = -1;
};

int Count(const Header& s) { return static_cast<int>(s.items.size()); }

// The left edge is the sum of the widths before i: with widths 50 and 80, item 1 spans x 50 to
// 130. The index isn't checked here, so callers must pass one below Count.
RECT ItemRect(HWND h, const Header& s, int i) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  int x = 0;
  for (int k = 0; k < i; ++k) x += s.items[static_cast<std::size_t>(k)].width;
  return RECT{x, 0, x + s.items[static_cast<std::size_t>(i)].width, rc.bottom};
}

// Walks the items from left to right and returns the first match, or -1 with HHT_NOWHERE. The
// caller's flags must be non-null.
int HitTest(HWND h, const Header& s, POINT p, UINT* flags) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  *flags = HHT_NOWHERE;
  if (p.y < 0 || p.y >= rc.bottom) return -1;
  int x = 0;
  for (int k = 0; k < Count(s); ++k) {
    const int right = x + s.items[static_cast<std::size_t>(k)].width;
    // The divider is tested before the title body, so it also owns the pixels just inside both
    // neighbours. With widths 50 and 80, x 46 to 54 is the divider of item 0, and x 55 is the
    // title of item 1.
    if (std::abs(p.x - right) <= kDividerSlop) {
      *flags = HHT_ONDIVIDER;
      return k;
    }
    if (p.x >= x && p.x < right) {
      *flags = HHT_ONHEADER;
      return k;
    }
    x = right;
  }
  return -1;
}

// Returns the parent's answer, which OnButtonDown reads as a veto. The HDITEMW is a local, so the
// parent may use pitem only while it handles the notification; it carries no text, and its mask is
// zero when i is out of range.
LRESULT SendItemNotify(HWND h, Header& s, UINT code, int i, int button = 0) {
  HDITEMW item{};
  if (i >= 0 && i < Count(s)) {
    item.mask = HDI_WIDTH | HDI_FORMAT | HDI_LPARAM;
    item.cxy = s.items[static_cast<std::size_t>(i)].width;
    item.fmt = s.items[static_cast<std::size_t>(i)].fmt;
    item.lParam = s.items[static_cast<std::size_t>(i)].data;
  }
  NMHEADERW nm{};
  nm.iItem = i;
  nm.iButton = button;
  nm.pitem = &item;
  return NotifyParent(h, nm.hdr, code);
}

// Changes just the fields named in the mask, so a caller may leave the rest unset. Null text
// becomes an empty title and a negative width becomes 0, which keeps the running sums in ItemRect
// and HitTest from going backwards.
void SetItem(HeaderItem& it, const HDITEMW& in) {
  if (in.mask & HDI_TEXT) it.text = in.pszText ? in.pszText : L"";
  if (in.mask & HDI_WIDTH) it.width = std::max(0, in.cxy);
  if (in.mask & HDI_FORMAT) it.fmt = in.fmt;
  if (in.mask & HDI_LPARAM) it.data = in.lParam;
}

LRESULT OnInsertItem(HWND h, Header& s, UINT, WPARAM w, LPARAM l) {
  auto* in = reinterpret_cast<const HDITEMW*>(l);
  if (!in) return -1;
  // An index past the end appends and a negative one inserts at the front. With 3 items, index 99
  // becomes 3, and that real position is what the sender gets back.
  const int at = std::clamp(static_cast<int>(w), 0, Count(s));
  HeaderItem it;
  SetItem(it, *in);
  s.items.insert(s.items.begin() + at, std::move(it));
  ::InvalidateRect(h, nullptr, TRUE);
  return at;
}

LRESULT OnDeleteItem(HWND h, Header& s, UINT, WPARAM w, LPARAM) {
  const int i = static_cast<int>(w);
  if (i < 0 || i >= Count(s)) return FALSE;
  s.items.erase(s.items.begin() + i);
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnGetItem(HWND, Header& s, UINT, WPARAM w, LPARAM l) {
  auto* out = reinterpret_cast<HDITEMW*>(l);
  const int i = static_cast<int>(w);
  if (!out || i < 0 || i >= Count(s)) return FALSE;
  const HeaderItem& it = s.items[static_cast<std::size_t>(i)];
  if (out->mask & HDI_TEXT) CopyText(it.text, out->pszText, out->cchTextMax);
  if (out->mask & HDI_WIDTH) out->cxy = it.width;
  if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
  if (out->mask & HDI_LPARAM) out->lParam = it.data;
  // Order is reported as the index because items are drawn in vector order; SetItem doesn't read
  // HDI_ORDER.
  if (out->mask & HDI_ORDER) out->iOrder = i;
  return TRUE;
}

LRESULT OnSetItem(HWND h, Header& s, UINT, WPARAM w, LPARAM l) {
  auto* in = reinterpret_cast<const HDITEMW*>(l);
  const int i = static_cast<int>(w);
  if (!in || i < 0 || i >= Count(s)) return FALSE;
  // Saved so that the parent hears HDN_ITEMCHANGED when the stored, clamped width really differs,
  // and not for a change of text or format alone.
  const int oldWidth = s.items[static_cast<std::size_t>(i)].width;
  SetItem(s.items[static_cast<std::size_t>(i)], *in);
  ::InvalidateRect(h, nullptr, TRUE);
  if (oldWidth != s.items[static_cast<std::size_t>(i)].width) SendItemNotify(h, s, HDN_ITEMCHANGED, i);
  return TRUE;
}

LRESULT OnGetItemCount(HWND, Header& s, UINT, WPARAM, LPARAM) { return Count(s); }

LRESULT OnGetItemRect(HWND h, Header& s, UINT, WPARAM w, LPARAM l) {
  auto* r = reinterpret_cast<RECT*>(l);
  const int i = static_cast<int>(w);
  if (!r || i < 0 || i >= Count(s)) return FALSE;
  *r = ItemRect(h, s, i);
  return TRUE;
}

LRESULT OnHitTest(HWND h, Header& s, UINT, WPARAM, LPARAM l) {
  auto* hi = reinterpret_cast<HDHITTESTINFO*>(l);
  if (!hi) return -1;
  hi->iItem = HitTest(h, s, hi->pt, &hi->flags);
  return hi->iItem;
}

// Serves both WM_LBUTTONDOWN and WM_LBUTTONDBLCLK. On a title the second press of a double click
// is handled like the first, so its release can report another HDN_ITEMCLICK.
LRESULT OnButtonDown(HWND h, Header& s, UINT msg, WPARAM, LPARAM l) {
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  UINT flags = 0;
  const int i = HitTest(h, s, p, &flags);
  if (i < 0) return 0;
  if (flags == HHT_ONDIVIDER) {
    if (msg == WM_LBUTTONDBLCLK) {
      SendItemNotify(h, s, HDN_DIVIDERDBLCLICK, i);
      return 0;
    }
    // Asked before any drag state is set or the mouse captured, so a nonzero answer leaves nothing
    // to undo.
    if (SendItemNotify(h, s, HDN_BEGINTRACK, i)) return 0;  // the parent forbids it
    s.tracking = i;
    s.trackStartX = p.x;
    s.trackStartWidth = s.items[static_cast<std::size_t>(i)].width;
    ::SetCapture(h);
    return 0;
  }
  // The item is remembered until the button is released, and the capture below brings that release
  // here even when it happens outside the window.
  s.pressed = i;
  ::SetCapture(h);
  return 0;
}

LRESULT OnMouseMove(HWND h, Header& s, UINT, WPARAM, LPARAM l) {
  if (s.tracking < 0) return 0;
  // With a start width of 80 and a press at x 130, a mouse at 100 gives 50 and a mouse at 30 gives
  // -20, clamped to 0. The coordinate is signed, since a captured mouse can be left of the window.
  const int width = std::max(0, s.trackStartWidth + GET_X_LPARAM(l) - s.trackStartX);
  HeaderItem& it = s.items[static_cast<std::size_t>(s.tracking)];
  if (width == it.width) return 0;
  // Stored before the notifications, so a parent that queries the item while handling them sees
  // the new width. The reference isn't used after them, because an insert or delete made by the
  // parent would invalidate it.
  it.width = width;
  SendItemNotify(h, s, HDN_TRACK, s.tracking);
  SendItemNotify(h, s, HDN_ITEMCHANGED, s.tracking);
  ::InvalidateRect(h, nullptr, TRUE);
  return 0;
}

LRESULT OnButtonUp(HWND h, Header& s, UINT, WPARAM, LPARAM l) {
  if (::GetCapture() == h) ::ReleaseCapture();
  if (s.tracking >= 0) {
    const int i = s.tracking;
    // Cleared before the parent is told, so messages that arrive while it handles HDN_ENDTRACK
    // find the drag already over.
    s.tracking = -1;
    SendItemNotify(h, s, HDN_ENDTRACK, i);
    return 0;
  }
  if (s.pressed >= 0) {
    const int i = s.pressed;
    s.pressed = -1;
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    UINT flags = 0;
    // A click counts only if the release hits the item that was pressed. The flags are not looked
    // at, so releasing on that item's own divider still counts.
    if (HitTest(h, s, p, &flags) == i) SendItemNotify(h, s, HDN_ITEMCLICK, i);
  }
  return 0;
}

// Fills a triangle 8 pixels wide and 4 high, centred 10 pixels in from the right edge. The null
// pen leaves it without an outline, and the old objects are selected back before the brush is
// deleted because GDI can't delete a selected brush.
void DrawSortMark(HDC dc, const RECT& r, bool up) {
  const int cx = r.right - 10, cy = (r.top + r.bottom) / 2;
  POINT pts[3];
  if (up) {
    pts[0] = {cx - 4, cy + 2};
    pts[1] = {cx + 4, cy + 2};
    pts[2] = {cx, cy - 2};
  } else {
    pts[0] = {cx - 4, cy - 2};
    pts[1] = {cx + 4, cy - 2};
    pts[2] = {cx, cy + 2};
  }
  HBRUSH b = ::CreateSolidBrush(::GetSysColor(COLOR_BTNSHADOW));
  HGDIOBJ ob = ::SelectObject(dc, b);
  HGDIOBJ op = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
  ::Polygon(dc, pts, 3);
  ::SelectObject(dc, op);
  ::SelectObject(dc, ob);
  ::DeleteObject(b);
}

LRESULT OnPaint(HWND h, Header& s, UINT, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(h, &ps);
  RECT rc{};
  ::GetClientRect(h, &rc);
  ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ oldFont = ::SelectObject(dc, FontOf(h));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  for (int i = 0; i < Count(s); ++i) {
    RECT r = ItemRect(h, s, i);
    const HeaderItem& it = s.items[static_cast<std::size_t>(i)];
    RECT edge = r;
    ::DrawEdge(dc, &edge, s.pressed == i ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // A sorted title gives up 18 pixels on the right. The mark covers right - 14 to right - 6, so
    // 4 pixels stay free between it and the text.
    RECT tr{r.left + 6, r.top, r.right - ((it.fmt & (HDF_SORTUP | HDF_SORTDOWN)) ? 18 : 6), r.bottom};
    // Left alignment is zero and has no bit to test, so the masked field is compared as a whole
    // and left is the fallback.
    UINT align = (it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT ? DT_RIGHT
                 : (it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER ? DT_CENTER : DT_LEFT;
    ::DrawTextW(dc, it.text.c_str(), static_cast<int>(it.text.size()), &tr,
                align | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (it.fmt & HDF_SORTUP) DrawSortMark(dc, r, true);
    else if (it.fmt & HDF_SORTDOWN) DrawSortMark(dc, r, false);
  }
  ::SelectObject(dc, oldFont);
  ::EndPaint(h, &ps);
  return 0;
}

// Reports the background as erased. OnPaint fills the whole client area itself, and erasing it
// first would cause flicker.
LRESULT OnEraseBkgnd(HWND, Header&, UINT, WPARAM, LPARAM) { return 1; }

// WM_SETCURSOR carries no mouse position, so it is fetched and converted to client coordinates for
// HitTest. Away from a divider, the default procedure chooses the cursor.
LRESULT OnSetCursor(HWND h, Header& s, UINT msg, WPARAM w, LPARAM l) {
  POINT p{};
  ::GetCursorPos(&p);
  ::ScreenToClient(h, &p);
  UINT flags = 0;
  if (HitTest(h, s, p, &flags) >= 0 && flags == HHT_ONDIVIDER) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEWE));
    return TRUE;
  }
  return ::DefWindowProc(h, msg, w, l);
}

const MessageHandler<Header> kHeaderHandlers[] = {
    {HDM_INSERTITEMW, OnInsertItem},     {HDM_DELETEITEM, OnDeleteItem},   {HDM_GETITEMW, OnGetItem},
    {HDM_SETITEMW, OnSetItem},           {HDM_GETITEMCOUNT, OnGetItemCount}, {HDM_GETITEMRECT, OnGetItemRect},
    {HDM_HITTEST, OnHitTest},            {WM_LBUTTONDOWN, OnButtonDown},   {WM_LBUTTONDBLCLK, OnButtonDown},
    {WM_MOUSEMOVE, OnMouseMove},         {WM_LBUTTONUP, OnButtonUp},       {WM_PAINT, OnPaint},
    {WM_ERASEBKGND, OnEraseBkgnd},       {WM_SETCURSOR, OnSetCursor},
};

LRESULT CALLBACK HeaderProc(HWND h, UINT msg, WPARAM w, LPARAM l) { return ControlProc(kHeaderHandlers, h, msg, w, l); }

}  // namespace

// Has to run before a window of class WC_HEADER is created.
void RegisterHeader() { RegisterControlClass(WC_HEADER, HeaderProc); }

}  // namespace orv::comctl
