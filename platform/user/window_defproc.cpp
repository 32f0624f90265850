// DefWindowProc: what a window does with the messages it does not handle.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/user/dialog.h"
#include "platform/user/paint.h"
#include "platform/user/window_internal.h"

namespace orv::platform::detail {
LRESULT DefNcPaint(HWND hwnd);                // paint.cpp
LRESULT DefEraseBackground(HWND hwnd, HDC dc);  // paint.cpp
RECT FrameInsetsFor(DWORD style, DWORD exStyle);  // window.cpp
void BeginCaptionDrag(HWND hwnd);             // input.cpp
}  // namespace orv::platform::detail

using namespace orv::platform::detail;

namespace {

LRESULT CtlColorDefault(HDC dc, bool window) {
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  ::SetBkColor(dc, ::GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
  return reinterpret_cast<LRESULT>(::GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
}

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
    wr = RECT{wo.x, wo.y, wo.x + (w->rect.right - w->rect.left), wo.y + (w->rect.bottom - w->rect.top)};
    cr = RECT{co.x, co.y, co.x + (w->client.right - w->client.left), co.y + (w->client.bottom - w->client.top)};
  }
  if (!RectContains(wr, pt)) return HTNOWHERE;
  if (RectContains(cr, pt)) return HTCLIENT;
  RECT in = FrameInsetsFor(style, exStyle);
  int b = in.left;
  if ((style & WS_CAPTION) == WS_CAPTION && pt.y < wr.top + in.top && pt.y >= wr.top + b) return HTCAPTION;
  if ((style & WS_VSCROLL) && pt.x >= cr.right && pt.y >= cr.top && pt.y < cr.bottom) return HTVSCROLL;
  if ((style & WS_HSCROLL) && pt.y >= cr.bottom && pt.x >= cr.left && pt.x < cr.right) return HTHSCROLL;
  if (style & WS_THICKFRAME) {
    bool l = pt.x < wr.left + b, r = pt.x >= wr.right - b, t = pt.y < wr.top + b, bo = pt.y >= wr.bottom - b;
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

}  // namespace

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::lock_guard<std::mutex> lk(CoreMutex());
        if (Window* w = FindRealLocked(hwnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      DWORD style, exStyle;
      {
        std::lock_guard<std::mutex> lk(CoreMutex());
        Window* w = FindRealLocked(hwnd);
        if (!w) return 0;
        style = w->style;
        exStyle = w->exStyle;
      }
      RECT in = FrameInsetsFor(style, exStyle);
      RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
      if (!r) return 0;
      r->left += in.left;
      r->top += in.top;
      r->right = std::max(r->left, r->right - in.right);
      r->bottom = std::max(r->top, r->bottom - in.bottom);
      return 0;
    }
    case WM_NCHITTEST: return HitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT: return DefNcPaint(hwnd);
    case WM_NCACTIVATE: {
      RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return DefEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_SETREDRAW: {
      // Redraw off clears WS_VISIBLE without hiding or invalidating anything,
      // so nothing paints it; on again sets it back (the caller invalidates).
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(hwnd);
      if (!w) return 0;
      if (wParam) {
        w->style |= WS_VISIBLE;
      } else {
        w->style &= ~WS_VISIBLE;
      }
      return 0;
    }
    case WM_SETTEXT: {
      auto* text = reinterpret_cast<LPCTSTR>(lParam);
      bool caption = false, top = false;
      {
        std::lock_guard<std::mutex> lk(CoreMutex());
        Window* w = FindRealLocked(hwnd);
        if (!w) return FALSE;
        w->text = text ? text : L"";
        caption = (w->style & WS_CAPTION) == WS_CAPTION;
        top = w->parent == nullptr;
      }
      if (top) BackendWindowChanged(hwnd);  // the title on the display
      if (caption) RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<LPTSTR>(lParam);
      int max = static_cast<int>(wParam);
      if (!buf || max <= 0) return 0;
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(hwnd);
      if (!w) {
        buf[0] = 0;
        return 0;
      }
      int n = std::min<int>(static_cast<int>(w->text.size()), max - 1);
      std::copy_n(w->text.c_str(), n, buf);
      buf[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_SETFONT: {
      std::lock_guard<std::mutex> lk(CoreMutex());
      if (Window* w = FindRealLocked(hwnd)) w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    }
    case WM_GETFONT: {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(hwnd);
      return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      RECT c{};
      bool minimized = false;
      {
        std::lock_guard<std::mutex> lk(CoreMutex());
        Window* w = FindRealLocked(hwnd);
        if (!w) return 0;
        c = w->client;
        minimized = w->minimized;
      }
      if (wp && !(wp->flags & 0x1000)) {
        ::SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(c.left), static_cast<WORD>(c.top)));
      }
      if (wp && !(wp->flags & 0x0800)) {
        ::SendMessage(hwnd, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED,
                      MAKELPARAM(static_cast<WORD>(c.right - c.left), static_cast<WORD>(c.bottom - c.top)));
      }
      return 0;
    }
    case WM_SETCURSOR: {
      HWND parent = nullptr;
      HCURSOR classCursor = nullptr;
      {
        std::lock_guard<std::mutex> lk(CoreMutex());
        Window* w = FindRealLocked(hwnd);
        if (!w) return FALSE;
        if (w->style & WS_CHILD) parent = w->parent;
        classCursor = w->cls->cursor;
      }
      if (parent && ::SendMessage(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      if (static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))) == HTCLIENT && classCursor) {
        ::SetCursor(classCursor);
        return TRUE;
      }
      return FALSE;
    }
    case WM_MOUSEACTIVATE: {
      HWND parent = GetParent(hwnd);
      if (parent && (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD)) {
        LRESULT r = ::SendMessage(parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_CONTEXTMENU: {
      if (GetWindowLongPtr(hwnd, GWL_STYLE) & WS_CHILD) {
        if (HWND parent = GetParent(hwnd)) return ::SendMessage(parent, msg, wParam, lParam);
      }
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(hwnd);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (static_cast<LRESULT>(wParam) == HTCAPTION) BeginCaptionDrag(hwnd);
      return 0;
    case WM_CANCELMODE:
      if (GetCapture() == hwnd) ReleaseCapture();
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case 0xF060: ::SendMessage(hwnd, WM_CLOSE, 0, 0); break;      // SC_CLOSE
        case 0xF020: ShowWindow(hwnd, SW_MINIMIZE); break;           // SC_MINIMIZE
        case 0xF030: ShowWindow(hwnd, SW_MAXIMIZE); break;           // SC_MAXIMIZE
        case 0xF120: ShowWindow(hwnd, SW_RESTORE); break;            // SC_RESTORE
        default: break;
      }
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR: return CtlColorDefault(reinterpret_cast<HDC>(wParam), false);
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return CtlColorDefault(reinterpret_cast<HDC>(wParam), true);
    case WM_ICONERASEBKGND: return DefEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
    default: return 0;
  }
}
