// The built-in "Static" class: text, rectangles and frames, etched lines,
// bitmaps and icons, owner draw, SS_NOTIFY clicks.
#include <mutex>

#include "platform/user/dialog.h"
#include "platform/native/native_internal.h"

namespace orv::platform::detail {
namespace {

struct StaticState {
  // The image handle is borrowed: this class swaps and draws it but does not delete it, so whoever
  // set it must free it.
  HANDLE image = nullptr;
  HFONT font = nullptr;
};

// Builds the DrawText flags in stages, where later stages override earlier ones: alignment and
// wrapping from the type, then vertical centring, then ellipsis.
void PaintText(HWND h, HDC dc, const RECT& rc, DWORD style) {
  HBRUSH bg = ControlColor(h, WM_CTLCOLORSTATIC, dc);
  if (bg) ::FillRect(dc, &rc, bg);
  std::wstring text = GetTextDirect(h);
  if (text.empty()) return;
  const DWORD type = style & SS_TYPEMASK;
  UINT fmt = DT_EXPANDTABS;
  switch (type) {
    case SS_CENTER: fmt |= DT_CENTER | DT_WORDBREAK; break;
    case SS_RIGHT: fmt |= DT_RIGHT | DT_WORDBREAK; break;
    case SS_SIMPLE: fmt |= DT_SINGLELINE | DT_NOCLIP; break;
    case SS_LEFTNOWORDWRAP: fmt |= DT_LEFT; break;
    default: fmt |= DT_LEFT | DT_WORDBREAK; break;
  }
  if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
  // DT_VCENTER works only together with DT_SINGLELINE, so wrapping is taken out. A centred SS_LEFT
  // text goes from DT_LEFT with DT_WORDBREAK to one line in the middle.
  if (style & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  switch (style & SS_ELLIPSISMASK) {
    case SS_ENDELLIPSIS: fmt |= DT_END_ELLIPSIS; break;
    case SS_PATHELLIPSIS: fmt |= DT_PATH_ELLIPSIS; break;
    case SS_WORDELLIPSIS: fmt |= DT_WORD_ELLIPSIS; break;
    default: break;
  }
  // An ellipsis also forces one line, even for types that wrap by default, so long text is
  // shortened instead of flowing on.
  if (fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE;
  HGDIOBJ old = ::SelectObject(dc, ControlFont(h));
  // Must come after ControlColor, which may have set a text colour on the same dc; the grey has to
  // win for a disabled control.
  if (!IsWindowEnabled(h)) ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
  RECT r = rc;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, fmt);
  ::SelectObject(dc, old);
}

// The style, not the handle, decides whether the image is drawn as an icon or a bitmap. The
// background is filled even when no image is set.
void PaintImage(HWND h, HDC dc, const RECT& rc, DWORD style, const StaticState& s) {
  HBRUSH bg = ControlColor(h, WM_CTLCOLORSTATIC, dc);
  if (bg) ::FillRect(dc, &rc, bg);
  if (!s.image) return;
  if ((style & SS_TYPEMASK) == SS_ICON) {
    int x = 0, y = 0;
    if (style & SS_CENTERIMAGE) {
      // Centres on a fixed 32 by 32 icon: a width of 100 gives x = 34. A control narrower than 32
      // gives a negative x, so the icon is cut on both sides.
      x = (rc.right - 32) / 2;
      y = (rc.bottom - 32) / 2;
    }
    ::DrawIconEx(dc, x, y, static_cast<HICON>(s.image), 0, 0, 0, nullptr, DI_NORMAL);
    return;
  }
  BITMAP bm{};
  // GetObjectW returns 0 for a handle that is not a usable GDI object, and then only the
  // background shows.
  if (!::GetObjectW(s.image, sizeof(bm), &bm)) return;
  int x = 0, y = 0;
  if (style & SS_CENTERIMAGE) {
    x = (rc.right - bm.bmWidth) / 2;
    y = (rc.bottom - bm.bmHeight) / 2;
  }
  HDC mem = ::CreateCompatibleDC(dc);
  // The bitmap is copied at its own size, without stretching. The old object goes back into mem
  // before DeleteDC, so the caller's bitmap is not left selected.
  HGDIOBJ old = ::SelectObject(mem, s.image);
  ::BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto sp = ControlData<StaticState>(h);
  if (!sp) return DefWindowProc(h, msg, wParam, lParam);
  StaticState& s = *sp;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE));
  const DWORD type = style & SS_TYPEMASK;
  switch (msg) {
    // Without SS_NOTIFY the control is transparent to the mouse, so clicks go to the window
    // beneath it.
    case WM_NCHITTEST: return (style & SS_NOTIFY) ? DefWindowProc(h, msg, wParam, lParam) : HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_LBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
      if (style & SS_NOTIFY) NotifyParent(h, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
    case WM_NCLBUTTONDBLCLK:
      if (style & SS_NOTIFY) NotifyParent(h, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (style & SS_NOTIFY) NotifyParent(h, wParam ? STN_ENABLE : STN_DISABLE);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SETTEXT: {
      // The default handler stores the text first; PaintText fetches it again at paint time, so
      // the repaint has to follow.
      LRESULT r = DefWindowProc(h, msg, wParam, lParam);
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case WM_SETFONT:
      s.font = reinterpret_cast<HFONT>(wParam);
      DefWindowProc(h, msg, wParam, lParam);
      if (lParam) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = s.image;
      // The two messages carry the handle in different parameters: STM_SETICON in wParam,
      // STM_SETIMAGE in lParam. The previous handle is returned so the caller can free it.
      s.image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : lParam);
      InvalidateRect(h, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: return reinterpret_cast<LRESULT>(s.image);
    // Claims the erase is done; PaintText and PaintImage fill the background themselves, which
    // avoids flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      if (!dc) return 0;
      RECT rc;
      GetClientRect(h, &rc);
      switch (type) {
        case SS_OWNERDRAW: {
          UINT state = IsWindowEnabled(h) ? 0 : ODS_DISABLED;
          // The struct lives on the stack and holds the paint dc. That works because SendMessage
          // returns only after the parent has drawn, before EndPaint ends the dc.
          DRAWITEMSTRUCT dis{ODT_STATIC, static_cast<UINT>(GetDlgCtrlID(h)), 0, ODA_DRAWENTIRE, state, h, dc, rc, 0};
          if (HWND parent = GetParent(h))
            ::SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(GetDlgCtrlID(h)), reinterpret_cast<LPARAM>(&dis));
          break;
        }
        case SS_BLACKRECT: ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_WINDOWFRAME)); break;
        case SS_GRAYRECT: ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_3DSHADOW)); break;
        case SS_WHITERECT: ::FillRect(dc, &rc, ::GetSysColorBrush(COLOR_3DHIGHLIGHT)); break;
        case SS_BLACKFRAME: ::FrameRect(dc, &rc, ::GetSysColorBrush(COLOR_WINDOWFRAME)); break;
        case SS_GRAYFRAME: ::FrameRect(dc, &rc, ::GetSysColorBrush(COLOR_3DSHADOW)); break;
        case SS_WHITEFRAME: ::FrameRect(dc, &rc, ::GetSysColorBrush(COLOR_3DHIGHLIGHT)); break;
        case SS_ETCHEDFRAME: ::DrawEdge(dc, &rc, EDGE_ETCHED, BF_RECT); break;
        // Just the top edge of the rectangle is drawn, so the control's height does not change the
        // line.
        case SS_ETCHEDHORZ: ::DrawEdge(dc, &rc, EDGE_ETCHED, BF_TOP); break;
        case SS_ETCHEDVERT: ::DrawEdge(dc, &rc, EDGE_ETCHED, BF_LEFT); break;
        case SS_BITMAP:
        case SS_ICON: PaintImage(h, dc, rc, style, s); break;
        default: PaintText(h, dc, rc, style); break;
      }
      EndPaint(h, &ps);
      return 0;
    }
    default: return DefWindowProc(h, msg, wParam, lParam);
  }
}

}  // namespace orv::platform::detail
