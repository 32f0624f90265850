// DefWindowProc: what a window does with the messages it does not handle.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/user/dialog.h"
#include "platform/user/paint.h"
#include "platform/user/scroll_internal.h"
#include "platform/user/window_internal.h"

using namespace orv::platform::detail;

namespace {

// The same colour index feeds both the text background and the returned brush, so text cells blend
// into the area the control fills with that brush. The brush belongs to the system and must not be
// deleted by the receiver.
LRESULT CtlColorDefault(HDC dc, bool window) {
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  ::SetBkColor(dc, ::GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
  return reinterpret_cast<LRESULT>(::GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
}

// Copies style and geometry under the lock, then tests without it from the coarse areas to the
// fine ones: outside, client, caption, bars, sizing edges. The first match wins, so the order of
// the tests decides which code shared pixels get.
LRESULT HitTest(HWND hwnd, POINT pt) {
  DWORD style, exStyle;
  RECT wr, cr;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return HTNOWHERE;
    style = w->style;
    exStyle = w->exStyle;
    POINT wo = WindowOriginLocked(*w);
    POINT co = ClientOriginLocked(*w);
    // The stored rectangles are relative to the parent, so only their sizes are used here and the
    // screen origins are added. A rect of {10, 10, 110, 60} whose origin is (210, 310) on screen
    // becomes {210, 310, 310, 360}.
    wr = RECT{wo.x, wo.y, wo.x + (w->rect.right - w->rect.left), wo.y + (w->rect.bottom - w->rect.top)};
    cr = RECT{co.x, co.y, co.x + (w->client.right - w->client.left), co.y + (w->client.bottom - w->client.top)};
  }
  if (!RectContains(wr, pt)) return HTNOWHERE;
  if (RectContains(cr, pt)) return HTCLIENT;
  RECT in = FrameInsetsFor(style, exStyle);
  int b = in.left;
  // WS_CAPTION is two bits, so the whole mask is compared; one bit alone is just a border. The
  // topmost b rows are left to the sizing tests: with b = 4 and a top inset of 23, rows 4 to 22
  // are caption.
  if ((style & WS_CAPTION) == WS_CAPTION && pt.y < wr.top + in.top && pt.y >= wr.top + b) return HTCAPTION;
  if (style & (WS_VSCROLL | WS_HSCROLL)) {
    RECT v, h, box;
    WindowBarRects(hwnd, &v, &h, &box);
    // The bar rectangles are in window coordinates, so the screen point is shifted before it is
    // compared.
    const POINT wp{pt.x - wr.left, pt.y - wr.top};
    if (RectContains(v, wp)) return HTVSCROLL;
    if (RectContains(h, wp)) return HTHSCROLL;
    if (RectContains(box, wp)) return HTSIZE;
  }
  if (style & WS_THICKFRAME) {
    bool l = pt.x < wr.left + b, r = pt.x >= wr.right - b, t = pt.y < wr.top + b, bo = pt.y >= wr.bottom - b;
    // Corners come before edges, because a point in a corner satisfies two edge tests at once.
    if (t && l) return HTTOPLEFT;
    if (t && r) return HTTOPRIGHT;
    if (bo && l) return HTBOTTOMLEFT;
    if (bo && r) return HTBOTTOMRIGHT;
    if (l) return HTLEFT;
    if (r) return HTRIGHT;
    if (t) return HTTOP;
    if (bo) return HTBOTTOM;
  }
  return HTBORDER;
}

// One message that reached the default procedure.
struct DefCall {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Stores the initial title. An integer resource in lpszName is not a string pointer and must not
// be read. The nonzero result lets the creation go on.
LRESULT OnNcCreate(const DefCall& c) {
  auto* cs = reinterpret_cast<CREATESTRUCT*>(c.lParam);
  if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
    std::lock_guard<std::mutex> lk(CoreMutex());
    if (Window* w = FindRealLocked(c.hwnd)) w->text = cs->lpszName;
  }
  return TRUE;
}

// Shrinks the proposed window rectangle in place, by the frame insets, to the client rectangle.
// With wParam set that rectangle is the first one in NCCALCSIZE_PARAMS, otherwise lParam points
// straight at it.
LRESULT OnNcCalcSize(const DefCall& c) {
  DWORD style, exStyle;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(c.hwnd);
    if (!w) return 0;
    style = w->style;
    exStyle = w->exStyle;
  }
  RECT in = FrameInsetsFor(style, exStyle);
  RECT* r = c.wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(c.lParam)->rgrc[0] : reinterpret_cast<RECT*>(c.lParam);
  if (!r) return 0;
  r->left += in.left;
  r->top += in.top;
  // Keeps a window smaller than its frame from getting an inverted client area: width 5 with
  // insets of 4 on both sides gives left 4 and right max(4, 1) = 4, so a width of zero.
  r->right = std::max(r->left, r->right - in.right);
  r->bottom = std::max(r->top, r->bottom - in.bottom);
  return 0;
}

// The macros sign-extend, so points left of or above the screen origin stay negative.
LRESULT OnNcHitTest(const DefCall& c) { return HitTest(c.hwnd, POINT{GET_X_LPARAM(c.lParam), GET_Y_LPARAM(c.lParam)}); }

LRESULT OnNcPaint(const DefCall& c) { return DefNcPaint(c.hwnd); }

LRESULT OnNcActivate(const DefCall& c) {
  // The frame only: the whole client area marked without its children was
  // erased under them, and they were never drawn again.
  const RECT none{0, 0, 0, 0};
  RedrawWindow(c.hwnd, &none, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
  return TRUE;
}

// The BeginPaint and EndPaint pair validates the update region; without it WM_PAINT would be
// produced again and again.
LRESULT OnPaint(const DefCall& c) {
  PAINTSTRUCT ps;
  if (BeginPaint(c.hwnd, &ps)) EndPaint(c.hwnd, &ps);
  return 0;
}

// WM_ERASEBKGND and WM_ICONERASEBKGND.
LRESULT OnEraseBackground(const DefCall& c) { return DefEraseBackground(c.hwnd, reinterpret_cast<HDC>(c.wParam)); }

// Redraw off clears WS_VISIBLE without hiding or invalidating anything, so
// nothing paints it; on again sets it back (the caller invalidates).
LRESULT OnSetRedraw(const DefCall& c) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(c.hwnd);
  if (!w) return 0;
  if (c.wParam) {
    w->style |= WS_VISIBLE;
  } else {
    w->style &= ~WS_VISIBLE;
  }
  return 0;
}

// Stores the text under the lock and notes what has to be refreshed, then refreshes after the
// unlock, since BackendWindowChanged must be called without the lock. A null text is stored as
// empty.
LRESULT OnSetText(const DefCall& c) {
  auto* text = reinterpret_cast<LPCTSTR>(c.lParam);
  bool caption = false, top = false;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(c.hwnd);
    if (!w) return FALSE;
    w->text = text ? text : L"";
    caption = (w->style & WS_CAPTION) == WS_CAPTION;
    top = w->parent == nullptr;
  }
  if (top) BackendWindowChanged(c.hwnd);  // the title on the display
  if (caption) RedrawWindow(c.hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
  return TRUE;
}

LRESULT OnGetText(const DefCall& c) {
  auto* buf = reinterpret_cast<LPTSTR>(c.lParam);
  int max = static_cast<int>(c.wParam);
  // CopyWindowText requires a positive count, which includes the terminator.
  if (!buf || max <= 0) return 0;
  return CopyWindowText(c.hwnd, buf, max);
}

// The terminator is not counted, so a buffer for WM_GETTEXT needs one character more.
LRESULT OnGetTextLength(const DefCall& c) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(c.hwnd);
  return w ? static_cast<LRESULT>(w->text.size()) : 0;
}

LRESULT OnSetFont(const DefCall& c) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  if (Window* w = FindRealLocked(c.hwnd)) w->font = reinterpret_cast<HFONT>(c.wParam);
  return 0;
}

LRESULT OnGetFont(const DefCall& c) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(c.hwnd);
  return w ? reinterpret_cast<LRESULT>(w->font) : 0;
}

// A window that wants to refuse closing handles WM_CLOSE itself and does not pass it here.
LRESULT OnClose(const DefCall& c) {
  DestroyWindow(c.hwnd);
  return 0;
}

// WM_MOVE and WM_SIZE are derived from this message, so a procedure that keeps it to itself gets
// neither from here. The geometry is copied first because the sends must run unlocked: their
// handlers may take the mutex again.
LRESULT OnWindowPosChanged(const DefCall& c) {
  auto* wp = reinterpret_cast<WINDOWPOS*>(c.lParam);
  RECT cr{};
  bool minimized = false;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(c.hwnd);
    if (!w) return 0;
    cr = w->client;
    minimized = w->minimized;
  }
  if (wp && !(wp->flags & 0x1000)) {  // SWP_NOCLIENTMOVE
    ::SendMessage(c.hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(cr.left), static_cast<WORD>(cr.top)));
  }
  if (wp && !(wp->flags & 0x0800)) {  // SWP_NOCLIENTSIZE
    ::SendMessage(c.hwnd, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                  MAKELPARAM(static_cast<WORD>(cr.right - cr.left), static_cast<WORD>(cr.bottom - cr.top)));
  }
  return 0;
}

// The parent is asked first, and its own default handling asks further up; a nonzero answer
// anywhere ends the search. Only then does the class cursor apply, and only over the client area.
LRESULT OnSetCursor(const DefCall& c) {
  HWND parent = nullptr;
  HCURSOR classCursor = nullptr;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(c.hwnd);
    if (!w) return FALSE;
    if (w->style & WS_CHILD) parent = w->parent;
    classCursor = w->cls->cursor;
  }
  if (parent && ::SendMessage(parent, WM_SETCURSOR, c.wParam, c.lParam)) return TRUE;
  if (static_cast<short>(LOWORD(static_cast<DWORD_PTR>(c.lParam))) == HTCLIENT && classCursor) {
    ::SetCursor(classCursor);
    return TRUE;
  }
  return FALSE;
}

LRESULT OnMouseActivate(const DefCall& c) {
  HWND parent = GetParent(c.hwnd);
  // GetParent can return the owner of a top-level window, hence the WS_CHILD test. A zero answer
  // from the parent falls through to plain activation.
  if (parent && (GetWindowLongPtr(c.hwnd, GWL_STYLE) & WS_CHILD)) {
    LRESULT r = ::SendMessage(parent, WM_MOUSEACTIVATE, c.wParam, c.lParam);
    if (r) return r;
  }
  return MA_ACTIVATE;
}

// WM_MOUSEWHEEL, WM_MOUSEHWHEEL and WM_CONTEXTMENU: a child passes them up.
LRESULT OnPassToParent(const DefCall& c) {
  if (GetWindowLongPtr(c.hwnd, GWL_STYLE) & WS_CHILD) {
    if (HWND parent = GetParent(c.hwnd)) return ::SendMessage(parent, c.msg, c.wParam, c.lParam);
  }
  return 0;
}

LRESULT OnActivate(const DefCall& c) {
  // A minimised window becomes active without taking the keyboard focus.
  if (LOWORD(c.wParam) != WA_INACTIVE && !IsIconic(c.hwnd)) SetFocus(c.hwnd);
  return 0;
}

// Turns the screen point of a non-client mouse message into window coordinates for the scroll
// tracking: x 130 in a window whose left edge is 100 becomes 30.
POINT WindowPoint(const DefCall& c) {
  RECT wr{};
  GetWindowRect(c.hwnd, &wr);
  return POINT{GET_X_LPARAM(c.lParam) - wr.left, GET_Y_LPARAM(c.lParam) - wr.top};
}

// A press on one of the window's own bars.
void PressOnBar(const DefCall& c) {
  // For non-client mouse messages wParam carries the hit code, as HitTest returned it.
  const LRESULT hit = static_cast<LRESULT>(c.wParam);
  if (hit == HTVSCROLL || hit == HTHSCROLL) ScrollTrackPress(c.hwnd, hit == HTVSCROLL ? SB_VERT : SB_HORZ, WindowPoint(c));
}

LRESULT OnNcLButtonDown(const DefCall& c) {
  if (static_cast<LRESULT>(c.wParam) == HTCAPTION) BeginCaptionDrag(c.hwnd);
  else PressOnBar(c);
  return 0;
}

LRESULT OnNcLButtonDblClk(const DefCall& c) {
  PressOnBar(c);  // a quick second press on a bar scrolls again
  return 0;
}

// Moves are handed on whatever the hit code is; PressOnBar starts the tracking, OnNcLButtonUp ends
// it and OnCancelMode abandons it.
LRESULT OnNcMouseMove(const DefCall& c) {
  ScrollTrackMove(c.hwnd, WindowPoint(c));
  return 0;
}

LRESULT OnNcLButtonUp(const DefCall& c) {
  ScrollTrackRelease(c.hwnd, WindowPoint(c));
  return 0;
}

LRESULT OnCancelMode(const DefCall& c) {
  ScrollTrackCancel(c.hwnd);
  // Capture held by another window is left alone.
  if (GetCapture() == c.hwnd) ReleaseCapture();
  return 0;
}

LRESULT OnSysCommand(const DefCall& c) {
  // The low four bits are reserved for the system's own use, so they are masked off: 0xF063 still
  // counts as 0xF060.
  switch (c.wParam & 0xFFF0) {
    // Sent as WM_CLOSE rather than destroying at once, so the window's procedure can refuse.
    case 0xF060:
      ::SendMessage(c.hwnd, WM_CLOSE, 0, 0);
      break;  // SC_CLOSE
    case 0xF020:
      ShowWindow(c.hwnd, SW_MINIMIZE);
      break;  // SC_MINIMIZE
    case 0xF030:
      ShowWindow(c.hwnd, SW_MAXIMIZE);
      break;  // SC_MAXIMIZE
    case 0xF120:
      ShowWindow(c.hwnd, SW_RESTORE);
      break;  // SC_RESTORE
    default:
      break;
  }
  return 0;
}

LRESULT OnCtlColorFace(const DefCall& c) { return CtlColorDefault(reinterpret_cast<HDC>(c.wParam), false); }
LRESULT OnCtlColorWindow(const DefCall& c) { return CtlColorDefault(reinterpret_cast<HDC>(c.wParam), true); }

// The default procedure's message map: every other message returns 0.
constexpr MessageHandler<DefCall> kDefHandlers[] = {
    {WM_NCCREATE, OnNcCreate},
    {WM_NCCALCSIZE, OnNcCalcSize},
    {WM_NCHITTEST, OnNcHitTest},
    {WM_NCPAINT, OnNcPaint},
    {WM_NCACTIVATE, OnNcActivate},
    {WM_PAINT, OnPaint},
    {WM_ERASEBKGND, OnEraseBackground},
    {WM_ICONERASEBKGND, OnEraseBackground},
    {WM_SETREDRAW, OnSetRedraw},
    {WM_SETTEXT, OnSetText},
    {WM_GETTEXT, OnGetText},
    {WM_GETTEXTLENGTH, OnGetTextLength},
    {WM_SETFONT, OnSetFont},
    {WM_GETFONT, OnGetFont},
    {WM_CLOSE, OnClose},
    {WM_WINDOWPOSCHANGED, OnWindowPosChanged},
    {WM_SETCURSOR, OnSetCursor},
    {WM_MOUSEACTIVATE, OnMouseActivate},
    {WM_MOUSEWHEEL, OnPassToParent},
    {WM_MOUSEHWHEEL, OnPassToParent},
    {WM_CONTEXTMENU, OnPassToParent},
    {WM_ACTIVATE, OnActivate},
    {WM_NCLBUTTONDOWN, OnNcLButtonDown},
    {WM_NCLBUTTONDBLCLK, OnNcLButtonDblClk},
    {WM_NCMOUSEMOVE, OnNcMouseMove},
    {WM_NCLBUTTONUP, OnNcLButtonUp},
    {WM_CANCELMODE, OnCancelMode},
    {WM_SYSCOMMAND, OnSysCommand},
    {WM_CTLCOLORMSGBOX, OnCtlColorFace},
    {WM_CTLCOLORBTN, OnCtlColorFace},
    {WM_CTLCOLORDLG, OnCtlColorFace},
    {WM_CTLCOLORSTATIC, OnCtlColorFace},
    {WM_CTLCOLORSCROLLBAR, OnCtlColorFace},
    {WM_CTLCOLOREDIT, OnCtlColorWindow},
    {WM_CTLCOLORLISTBOX, OnCtlColorWindow},
};

}  // namespace

// Must be called without CoreMutex() held: handlers such as OnSetText lock it themselves, and
// std::mutex is not recursive.
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const MessageHandler<DefCall>* handler = FindHandler(kDefHandlers, msg);
  return handler ? handler->on(DefCall{hwnd, msg, wParam, lParam}) : 0;
}
