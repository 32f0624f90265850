// The trackbar: a channel with a thumb that clicks page, drags track and keys
// step, telling the parent by WM_HSCROLL (WM_VSCROLL when vertical) with the
// control as lParam; painted in custom-draw stages (channel, tics, thumb).
#include <algorithm>
#include <vector>

#include "platform/comctl/comctl_internal.h"
#include "platform/user/scroll_internal.h"

namespace orv::comctl {
namespace {

// Turns mouse, key and TBM_ messages into moves of one clamped position, and maps that position to
// pixels and back. TrackbarProc passes messages to ControlProc with the handler table, and the
// handlers work on the control's Trackbar state. Geometry is worked out afresh from the client
// size along x, with Flip swapping the axes for TBS_VERT, so hit tests and painting agree. Input
// handlers change the position through SetPos and report it through Scrolled. A drag runs from
// OnButtonDown through OnMouseMove to OnButtonUp, which share dragging, dragOffset and
// dragStartPos.
constexpr int kThumbLength = 11;  // along the channel
constexpr int kThumbBreadth = 20;

struct Trackbar {
  int low = 0;
  int high = 100;
  int pos = 0;
  int line = 1;
  int page = 20;
  int ticFreq = 1;
  // Holds just the tics set by TBM_SETTIC; DrawTics adds the two range ends and the automatic ones
  // itself.
  std::vector<int> tics;
  bool dragging = false;
  // Pointer distance from the thumb's centre at the press, so that grabbing the thumb off centre
  // does not make it jump.
  int dragOffset = 0;
  int dragStartPos = 0;  // where a thumb dragged far off goes back to
};

bool Vertical(HWND h) { return (StyleOf(h) & TBS_VERT) != 0; }

// Channel and thumb rectangles, computed along x and flipped when vertical.
RECT Flip(HWND h, RECT r) { return Vertical(h) ? RECT{r.top, r.left, r.bottom, r.right} : r; }

int Length(HWND h) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  return Vertical(h) ? rc.bottom : rc.right;
}
int Breadth(HWND h) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  return Vertical(h) ? rc.right : rc.bottom;
}

// TBS_TOP moves the channel toward the far edge to leave room for tics before it: with a breadth
// of 30 the centre line is 16 instead of 12. The ends are inset by half a thumb plus 2, so a
// length of 200 gives a channel from 7 to 193 and the thumb stays inside at both ends.
RECT ChannelRect(HWND h) {
  const int mid = (StyleOf(h) & TBS_TOP) ? Breadth(h) - kThumbBreadth / 2 - 4 : kThumbBreadth / 2 + 2;
  return Flip(h, RECT{kThumbLength / 2 + 2, mid - 2, Length(h) - kThumbLength / 2 - 2, mid + 2});
}

// Works in unflipped coordinates: Flip undoes itself, so flipping ChannelRect again gives the
// channel along x. With a channel from 7 to 193 and a range of 0 to 100, value 50 lands at 7 + 50
// * 186 / 100 = 100. The product is 64-bit so that wide ranges don't overflow, and an empty range
// divides by 1.
int ValueToX(HWND h, const Trackbar& s, int v) {
  RECT ch = Flip(h, ChannelRect(h));
  const int usable = std::max(1, static_cast<int>(ch.right - ch.left));
  const int range = std::max(1, s.high - s.low);
  return ch.left + static_cast<int>(static_cast<long long>(v - s.low) * usable / range);
}

int XToValue(HWND h, const Trackbar& s, int x) {
  RECT ch = Flip(h, ChannelRect(h));
  const int usable = std::max(1, static_cast<int>(ch.right - ch.left));
  const int range = s.high - s.low;
  // Adding usable / 2 rounds to the nearest value: x = 100 in the 7 to 193 channel gives (93 * 100
  // + 93) / 186 = 50, the inverse of ValueToX.
  const int v = s.low + static_cast<int>((static_cast<long long>(x - ch.left) * range + usable / 2) / usable);
  return std::clamp(v, s.low, s.high);
}

RECT ThumbRect(HWND h, const Trackbar& s) {
  RECT ch = Flip(h, ChannelRect(h));
  const int x = ValueToX(h, s, s.pos), mid = (ch.top + ch.bottom) / 2;
  // Adding the full length to the halved left edge keeps the odd width: a centre of 100 gives 95
  // to 106, which is 11 pixels, where two halves would give 10.
  return Flip(h, RECT{x - kThumbLength / 2, mid - kThumbBreadth / 2, x - kThumbLength / 2 + kThumbLength,
                      mid + kThumbBreadth / 2});
}

// The position travels in the high word and is cut to 16 bits, so 70000 arrives as 4464;
// TBM_GETPOS returns the full value.
void Scrolled(HWND h, const Trackbar& s, int code) {
  if (HWND parent = ::GetParent(h)) {
    ::SendMessage(parent, Vertical(h) ? WM_VSCROLL : WM_HSCROLL,
                  MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(s.pos)), reinterpret_cast<LPARAM>(h));
  }
}

// Returns true just when the position changed, which mouse handlers use to avoid repeating a
// notification. It sends nothing itself, so TBM_SETPOS moves the thumb silently.
bool SetPos(HWND h, Trackbar& s, int pos) {
  // The inner max keeps the clamp bounds ordered while a range is being set in two steps: a low of
  // 200 with a high still at 100 pins the position to 200.
  pos = std::clamp(pos, s.low, std::max(s.low, s.high));
  if (pos == s.pos) return false;
  s.pos = pos;
  ::InvalidateRect(h, nullptr, TRUE);
  return true;
}

LRESULT OnGetPos(HWND, Trackbar& s, UINT, WPARAM, LPARAM) { return s.pos; }
LRESULT OnSetPos(HWND h, Trackbar& s, UINT, WPARAM, LPARAM l) {
  SetPos(h, s, static_cast<int>(l));
  return 0;
}

LRESULT OnRange(HWND h, Trackbar& s, UINT msg, WPARAM, LPARAM l) {
  switch (msg) {
    case TBM_GETRANGEMIN: return s.low;
    case TBM_GETRANGEMAX: return s.high;
    case TBM_SETRANGE:
      // The casts to short keep negative limits: a low word of 0xFFF6 becomes -10.
      s.low = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(l)));
      s.high = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(l)));
      break;
    case TBM_SETRANGEMIN: s.low = static_cast<int>(l); break;
    default: s.high = static_cast<int>(l); break;
  }
  s.pos = std::clamp(s.pos, s.low, std::max(s.low, s.high));
  ::InvalidateRect(h, nullptr, TRUE);
  return 0;
}

LRESULT OnTics(HWND h, Trackbar& s, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case TBM_SETTIC:
      if (static_cast<int>(l) < s.low || static_cast<int>(l) > s.high) return FALSE;
      s.tics.push_back(static_cast<int>(l));
      break;
    case TBM_CLEARTICS: s.tics.clear(); break;
    // A frequency of at least 1 keeps the loop in DrawTics moving forward.
    case TBM_SETTICFREQ: s.ticFreq = std::max(1, static_cast<int>(w)); break;
    // The two range ends are drawn without being stored, hence the 2.
    case TBM_GETNUMTICS: return static_cast<LRESULT>(s.tics.size()) + 2;
    default: {
      // A negative index turns into a huge unsigned one, fails the size test and yields -1.
      const std::size_t i = static_cast<std::size_t>(w);
      return i < s.tics.size() ? s.tics[i] : -1;
    }
  }
  ::InvalidateRect(h, nullptr, TRUE);
  return TRUE;
}

LRESULT OnSizes(HWND, Trackbar& s, UINT msg, WPARAM, LPARAM l) {
  switch (msg) {
    case TBM_SETLINESIZE: return std::exchange(s.line, static_cast<int>(l));
    case TBM_GETLINESIZE: return s.line;
    case TBM_SETPAGESIZE: return std::exchange(s.page, static_cast<int>(l));
    default: return s.page;
  }
}

LRESULT OnGetRect(HWND h, Trackbar& s, UINT msg, WPARAM, LPARAM l) {
  auto* r = reinterpret_cast<RECT*>(l);
  if (r) *r = msg == TBM_GETTHUMBRECT ? ThumbRect(h, s) : ChannelRect(h);
  return 0;
}

LRESULT OnButtonDown(HWND h, Trackbar& s, UINT, WPARAM, LPARAM l) {
  ::SetFocus(h);
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  RECT thumb = ThumbRect(h, s);
  const int along = Vertical(h) ? p.y : p.x;
  if (::PtInRect(&thumb, p)) {
    s.dragging = true;
    // With the thumb centred at 100 and a press at 103 the offset is 3, so a move to 122 is read
    // as 119.
    s.dragOffset = along - ValueToX(h, s, s.pos);
    s.dragStartPos = s.pos;
    ::SetCapture(h);
    return 0;
  }
  // Beside the thumb, a click pages toward the pointer; the page code goes out if the position
  // moved, TB_ENDTRACK either way.
  const bool before = along < (Vertical(h) ? thumb.top : thumb.left);
  if (SetPos(h, s, s.pos + (before ? -s.page : s.page))) Scrolled(h, s, before ? TB_PAGEUP : TB_PAGEDOWN);
  Scrolled(h, s, TB_ENDTRACK);
  return 0;
}

LRESULT OnMouseMove(HWND h, Trackbar& s, UINT, WPARAM, LPARAM l) {
  if (!s.dragging) return 0;
  const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  RECT rc{};
  ::GetClientRect(h, &rc);
  const int along = Vertical(h) ? p.y : p.x;
  const int pos = orv::platform::detail::ThumbDragInReach(rc, Vertical(h), p) ? XToValue(h, s, along - s.dragOffset)
                                                                                 : s.dragStartPos;
  if (SetPos(h, s, pos)) Scrolled(h, s, TB_THUMBTRACK);
  return 0;
}

LRESULT OnButtonUp(HWND h, Trackbar& s, UINT msg, WPARAM w, LPARAM l) {
  if (!s.dragging) return 0;
  // Must run before dragging is cleared, because OnMouseMove returns at once without it.
  OnMouseMove(h, s, msg, w, l);  // the release may come where no move went
  s.dragging = false;
  if (::GetCapture() == h) ::ReleaseCapture();
  Scrolled(h, s, TB_THUMBPOSITION);
  Scrolled(h, s, TB_ENDTRACK);
  return 0;
}

LRESULT OnKeyDown(HWND h, Trackbar& s, UINT, WPARAM w, LPARAM) {
  int code = -1, pos = s.pos;
  switch (w) {
    case VK_LEFT: case VK_UP: code = TB_LINEUP; pos -= s.line; break;
    case VK_RIGHT: case VK_DOWN: code = TB_LINEDOWN; pos += s.line; break;
    case VK_PRIOR: code = TB_PAGEUP; pos -= s.page; break;
    case VK_NEXT: code = TB_PAGEDOWN; pos += s.page; break;
    case VK_HOME: code = TB_TOP; pos = s.low; break;
    case VK_END: code = TB_BOTTOM; pos = s.high; break;
    default: return 0;
  }
  // The result is ignored on purpose of the flow below: a key at the end of the range still sends
  // its code and TB_ENDTRACK.
  SetPos(h, s, pos);
  Scrolled(h, s, code);
  Scrolled(h, s, TB_ENDTRACK);
  return 0;
}

// Keeps a dialog from taking the arrow keys for moving the focus.
LRESULT OnGetDlgCode(HWND, Trackbar&, UINT, WPARAM, LPARAM) { return DLGC_WANTARROWS; }

// The same NMCUSTOMDRAW serves the whole paint; only stage, item and rectangle change between
// calls.
LRESULT Stage(HWND h, NMCUSTOMDRAW& cd, DWORD stage, DWORD_PTR item, const RECT& r) {
  cd.dwDrawStage = stage;
  cd.dwItemSpec = item;
  cd.rc = r;
  return NotifyParent(h, cd.hdr, NM_CUSTOMDRAW);
}

void DrawTics(HWND h, const Trackbar& s, HDC dc) {
  if ((StyleOf(h) & TBS_NOTICKS) || (!(StyleOf(h) & TBS_AUTOTICKS) && s.tics.empty())) return;
  RECT ch = Flip(h, ChannelRect(h));
  const int y = (StyleOf(h) & TBS_TOP) ? ch.top - kThumbBreadth / 2 - 4 : ch.bottom + kThumbBreadth / 2 + 1;
  std::vector<int> at{s.low, s.high};
  if (StyleOf(h) & TBS_AUTOTICKS) {
    // Stops short of high, which is already in the list: 0 to 100 with a frequency of 20 adds 20,
    // 40, 60 and 80.
    for (int v = s.low + s.ticFreq; v < s.high; v += s.ticFreq) at.push_back(v);
  }
  at.insert(at.end(), s.tics.begin(), s.tics.end());
  HPEN pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ op = ::SelectObject(dc, pen);
  for (int v : at) {
    const int x = ValueToX(h, s, v);
    if (Vertical(h)) {
      ::MoveToEx(dc, y, x, nullptr);
      ::LineTo(dc, y + 3, x);
    } else {
      ::MoveToEx(dc, x, y, nullptr);
      ::LineTo(dc, x, y + 3);
    }
  }
  ::SelectObject(dc, op);
  ::DeleteObject(pen);
}

LRESULT OnPaint(HWND h, Trackbar& s, UINT, WPARAM w, LPARAM) {
  PAINTSTRUCT ps{};
  // A nonzero wParam is a device context supplied by the sender, so BeginPaint and EndPaint are
  // both left out.
  HDC dc = w ? reinterpret_cast<HDC>(w) : ::BeginPaint(h, &ps);
  RECT rc{};
  ::GetClientRect(h, &rc);
  HBRUSH back = reinterpret_cast<HBRUSH>(
      ::SendMessage(::GetParent(h), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  ::FillRect(dc, &rc, back ? back : ::GetSysColorBrush(COLOR_BTNFACE));
  NMCUSTOMDRAW cd{};
  cd.hdc = dc;
  const LRESULT pre = Stage(h, cd, CDDS_PREPAINT, 0, rc);
  if (!(pre & CDRF_SKIPDEFAULT)) {
    const bool items = (pre & CDRF_NOTIFYITEMDRAW) != 0;
    // Runs one item through its stages. Unless the parent asked for item notifications, the result
    // is CDRF_DODEFAULT, so the part is drawn and no post-paint follows.
    auto part = [&](DWORD_PTR which, RECT r, auto draw) {
      const LRESULT res = items ? Stage(h, cd, CDDS_ITEMPREPAINT, which, r) : CDRF_DODEFAULT;
      if (!(res & CDRF_SKIPDEFAULT)) draw(r);
      if (res & CDRF_NOTIFYPOSTPAINT) Stage(h, cd, CDDS_ITEMPOSTPAINT, which, r);
    };
    part(TBCD_TICS, rc, [&](RECT) { DrawTics(h, s, dc); });
    part(TBCD_CHANNEL, ChannelRect(h), [&](RECT r) {
      ::DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
    });
    if (!(StyleOf(h) & TBS_NOTHUMB)) {
      // Drawn after the channel so that the thumb covers it.
      part(TBCD_THUMB, ThumbRect(h, s), [&](RECT r) {
        ::FillRect(dc, &r, ::GetSysColorBrush(s.dragging ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
        ::DrawEdge(dc, &r, EDGE_RAISED, BF_RECT);
      });
    }
    if (::GetFocus() == h) {
      RECT f = rc;
      ::DrawFocusRect(dc, &f);
    }
    if (pre & CDRF_NOTIFYPOSTPAINT) Stage(h, cd, CDDS_POSTPAINT, 0, rc);
  }
  if (!w) ::EndPaint(h, &ps);
  return 0;
}

LRESULT OnFocus(HWND h, Trackbar&, UINT, WPARAM, LPARAM) {
  ::InvalidateRect(h, nullptr, TRUE);
  return 0;
}

// Claims the erase as done, since OnPaint fills the whole client area; this avoids flicker.
LRESULT OnEraseBkgnd(HWND, Trackbar&, UINT, WPARAM, LPARAM) { return 1; }

// Handlers listed for several messages tell them apart by msg, and their default branches stand
// for one listed message, such as TBM_SETRANGEMAX in OnRange. A message added here needs its own
// case there.
const MessageHandler<Trackbar> kTrackbarHandlers[] = {
    {TBM_GETPOS, OnGetPos},          {TBM_SETPOS, OnSetPos},          {TBM_GETRANGEMIN, OnRange},
    {TBM_GETRANGEMAX, OnRange},      {TBM_SETRANGE, OnRange},         {TBM_SETRANGEMIN, OnRange},
    {TBM_SETRANGEMAX, OnRange},      {TBM_SETTIC, OnTics},            {TBM_CLEARTICS, OnTics},
    {TBM_SETTICFREQ, OnTics},        {TBM_GETNUMTICS, OnTics},        {TBM_GETTIC, OnTics},
    {TBM_SETLINESIZE, OnSizes},      {TBM_GETLINESIZE, OnSizes},      {TBM_SETPAGESIZE, OnSizes},
    {TBM_GETPAGESIZE, OnSizes},      {TBM_GETTHUMBRECT, OnGetRect},   {TBM_GETCHANNELRECT, OnGetRect},
    {WM_LBUTTONDOWN, OnButtonDown},  {WM_MOUSEMOVE, OnMouseMove},     {WM_LBUTTONUP, OnButtonUp},
    {WM_KEYDOWN, OnKeyDown},         {WM_GETDLGCODE, OnGetDlgCode},   {WM_PAINT, OnPaint},
    {WM_SETFOCUS, OnFocus},          {WM_KILLFOCUS, OnFocus},         {WM_ERASEBKGND, OnEraseBkgnd},
};

LRESULT CALLBACK TrackbarProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  return ControlProc(kTrackbarHandlers, h, msg, w, l);
}

}  // namespace

void RegisterTrackbar() { RegisterControlClass(TRACKBAR_CLASS, TrackbarProc, 0); }

}  // namespace orv::comctl
