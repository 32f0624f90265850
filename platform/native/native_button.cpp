// The built-in "Button" class: push, default push, check box, radio button
// (auto and manual, two and three states), group box and owner draw.
#include <mutex>

#include "platform/native/native_internal.h"
#include "platform/user/dialog.h"

namespace orv::platform::detail {
namespace {

struct ButtonState {
  UINT check = BST_UNCHECKED;
  bool pushed = false;    // shown pressed
  bool tracking = false;  // the mouse pressed it and holds the capture
  bool focused = false;
  HANDLE image = nullptr;
  WPARAM imageType = IMAGE_BITMAP;
  HFONT font = nullptr;
};

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE)); }
DWORD Type(HWND h) { return Style(h) & BS_TYPEMASK; }

bool IsCheckType(DWORD t) {
  return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE || t == BS_RADIOBUTTON ||
         t == BS_AUTORADIOBUTTON;
}
bool IsRadio(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

void Redraw(HWND h) { InvalidateRect(h, nullptr, TRUE); }

void SetPushed(HWND h, ButtonState& s, bool pushed) {
  // Callers may ask for the current state freely, for example on each mouse move or key repeat:
  // nothing is redrawn and the parent is not notified unless the state changes.
  if (s.pushed == pushed) return;
  s.pushed = pushed;
  Redraw(h);
  if (Style(h) & BS_NOTIFY) NotifyParent(h, pushed ? BN_HILITE : BN_UNHILITE);
}

// The auto behaviours, then BN_CLICKED.
void Click(HWND h, ButtonState& s) {
  // Manual check boxes and radio buttons fall through with their check unchanged, so the parent
  // has to set it. The automatic changes go through BM_SETCHECK, the same path as a request from
  // outside, and come before BN_CLICKED so that the parent reads the new state. A three-state box
  // steps 0, 1, 2 and back to 0.
  const DWORD t = Type(h);
  if (t == BS_AUTOCHECKBOX) {
    ::SendMessage(h, BM_SETCHECK, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
  } else if (t == BS_AUTO3STATE) {
    ::SendMessage(h, BM_SETCHECK, (s.check + 1) % 3, 0);
  } else if (t == BS_AUTORADIOBUTTON) {
    HWND parent = GetParent(h);
    // Uncheck the other auto radio buttons of the group.
    HWND first = h;
    // A group starts at a window with WS_GROUP. With siblings A (WS_GROUP), B, C and D (WS_GROUP),
    // a click on C walks back to A; the forward loop then unchecks A and B if they are auto radio
    // buttons and stops at D. If no earlier window has WS_GROUP, the group starts at the first
    // sibling.
    for (HWND p = h; p; p = GetWindow(p, GW_HWNDPREV)) {
      first = p;
      if (GetWindowLongPtr(p, GWL_STYLE) & WS_GROUP) break;
    }
    for (HWND c = first; c; c = GetWindow(c, GW_HWNDNEXT)) {
      if (c != first && (GetWindowLongPtr(c, GWL_STYLE) & WS_GROUP)) break;
      if (c != h && (static_cast<DWORD>(GetWindowLongPtr(c, GWL_STYLE)) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
        ::SendMessage(c, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    (void)parent;
    ::SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
  }
  NotifyParent(h, BN_CLICKED);
}

UINT OwnerDrawState(HWND h, const ButtonState& s) {
  UINT st = 0;
  if (s.pushed) st |= ODS_SELECTED;
  if (s.focused) st |= ODS_FOCUS;
  if (!IsWindowEnabled(h)) st |= ODS_DISABLED;
  if (s.check == BST_CHECKED) st |= ODS_CHECKED;
  if ((Style(h) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) st |= ODS_DEFAULT;
  return st;
}

void DrawImage(HDC dc, const RECT& area, const ButtonState& s) {
  if (!s.image) return;
  if (s.imageType == IMAGE_ICON) {
    ::DrawIconEx(dc, area.left + (area.right - area.left - 32) / 2, area.top + (area.bottom - area.top - 32) / 2,
                 static_cast<HICON>(s.image), 0, 0, 0, nullptr, DI_NORMAL);
    return;
  }
  // The size is needed for centring, and a handle that can't be read draws nothing. A
  // 16-pixel-wide bitmap in an area 100 wide starts 42 pixels in; one wider than the area gets a
  // negative offset and overhangs both sides.
  BITMAP bm{};
  if (!::GetObjectW(s.image, sizeof(bm), &bm)) return;
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, s.image);
  ::BitBlt(dc, area.left + (area.right - area.left - bm.bmWidth) / 2,
           area.top + (area.bottom - area.top - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
}

UINT TextAlign(DWORD style, UINT horizontalDefault) {
  UINT f = 0;
  // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask as well as a case. With
  // neither bit set the caller's default is used: centred for push buttons, towards the box for
  // check boxes.
  switch (style & BS_CENTER) {
    case BS_LEFT:
      f |= DT_LEFT;
      break;
    case BS_RIGHT:
      f |= DT_RIGHT;
      break;
    case BS_CENTER:
      f |= DT_CENTER;
      break;
    default:
      f |= horizontalDefault;
  }
  // DT_VCENTER and DT_BOTTOM work only together with DT_SINGLELINE, so wrapped text gets no
  // vertical flag.
  if (style & BS_MULTILINE) {
    f |= DT_WORDBREAK;
  } else {
    f |= DT_SINGLELINE;
    switch (style & BS_VCENTER) {
      case BS_TOP:
        f |= DT_TOP;
        break;
      case BS_BOTTOM:
        f |= DT_BOTTOM;
        break;
      default:
        f |= DT_VCENTER;
    }
  }
  return f;
}

void PaintPush(HWND h, HDC dc, const RECT& rc, ButtonState& s, DWORD style) {
  ControlColor(h, WM_CTLCOLORBTN, dc);
  RECT r = rc;
  const bool def = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  // A default button gives its outer pixel to a frame, and all later drawing uses the reduced
  // rectangle. For a 75 by 23 default button, r becomes (1,1)-(74,22) and content (4,4)-(71,19),
  // or (5,5)-(72,20) when pressed.
  if (def) {
    ::FrameRect(dc, &r, ::GetSysColorBrush(COLOR_WINDOWFRAME));
    ::InflateRect(&r, -1, -1);
  }
  ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
  ::DrawEdge(dc, &r, s.pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  RECT content = r;
  ::InflateRect(&content, -3, -3);
  if (s.pushed) ::OffsetRect(&content, 1, 1);
  if (style & (BS_BITMAP | BS_ICON)) {
    DrawImage(dc, content, s);
  } else {
    std::wstring text = GetTextDirect(h);
    HGDIOBJ oldFont = ::SelectObject(dc, ControlFont(h));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &content, TextAlign(style, DT_CENTER));
    ::SelectObject(dc, oldFont);
  }
  if (s.focused) {
    RECT f = r;
    ::InflateRect(&f, -3, -3);
    ::DrawFocusRect(dc, &f);
  }
}

void PaintCheck(HWND h, HDC dc, const RECT& rc, ButtonState& s, DWORD style) {
  HBRUSH bg = ControlColor(h, WM_CTLCOLORSTATIC, dc);
  if (bg) ::FillRect(dc, &rc, bg);
  const int box = 13;
  const bool leftText = (style & BS_LEFTTEXT) != 0;
  RECT boxRc{0, 0, box, box};
  // In a client area 100 wide and 17 high the box covers y 2 to 15. It sits at x 0 to 13 with the
  // caption starting at 17, or with BS_LEFTTEXT at x 87 to 100 with the caption ending at 83.
  int top = rc.top + (rc.bottom - rc.top - box) / 2;
  boxRc.left = leftText ? rc.right - box : rc.left;
  boxRc.right = boxRc.left + box;
  boxRc.top = top;
  boxRc.bottom = top + box;
  const bool enabled = IsWindowEnabled(h) != FALSE;
  if (IsRadio(style & BS_TYPEMASK)) {
    HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(DC_BRUSH));
    ::SetDCPenColor(dc, ::GetSysColor(COLOR_3DSHADOW));
    ::SetDCBrushColor(dc, ::GetSysColor(s.pushed || !enabled ? COLOR_3DFACE : COLOR_WINDOW));
    ::Ellipse(dc, boxRc.left, boxRc.top, boxRc.right, boxRc.bottom);
    if (s.check == BST_CHECKED) {
      ::SetDCPenColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
      ::SetDCBrushColor(dc, ::GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      ::Ellipse(dc, boxRc.left + 4, boxRc.top + 4, boxRc.right - 4, boxRc.bottom - 4);
    }
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBrush);
  } else {
    ::FillRect(dc, &boxRc, ::GetSysColorBrush(s.pushed || !enabled ? COLOR_3DFACE : COLOR_WINDOW));
    RECT e = boxRc;
    ::DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
    if (s.check == BST_INDETERMINATE) {
      RECT in = boxRc;
      ::InflateRect(&in, -3, -3);
      ::FillRect(dc, &in, ::GetSysColorBrush(COLOR_3DSHADOW));
    } else if (s.check == BST_CHECKED) {
      HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
      ::SetDCPenColor(dc, ::GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
      for (int d = 0; d < 2; ++d) {  // a two-pixel tick
        ::MoveToEx(dc, boxRc.left + 3, boxRc.top + 6 + d, nullptr);
        ::LineTo(dc, boxRc.left + 5, boxRc.top + 8 + d);
        ::LineTo(dc, boxRc.left + 10, boxRc.top + 3 + d);
      }
      ::SelectObject(dc, oldPen);
    }
  }
  RECT text = rc;
  if (leftText) {
    text.right = boxRc.left - 4;
  } else {
    text.left = boxRc.right + 4;
  }
  std::wstring str = GetTextDirect(h);
  HGDIOBJ oldFont = ::SelectObject(dc, ControlFont(h));
  if (!enabled) ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
  UINT fmt = TextAlign(style, leftText ? DT_RIGHT : DT_LEFT);
  ::DrawTextW(dc, str.c_str(), static_cast<int>(str.size()), &text, fmt);
  if (s.focused && str.empty()) {
    // No caption to frame (the label is a control of its own beside it): the
    // box itself carries the mark, a solid frame in the highlight colour.
    RECT f = boxRc;
    if (IsRadio(style & BS_TYPEMASK)) {
      HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(DC_PEN));
      HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
      ::SetDCPenColor(dc, ::GetSysColor(COLOR_HIGHLIGHT));
      for (int i = 0; i < 2; ++i) {
        ::Ellipse(dc, f.left, f.top, f.right, f.bottom);
        ::InflateRect(&f, -1, -1);
      }
      ::SelectObject(dc, oldPen);
      ::SelectObject(dc, oldBrush);
    } else {
      for (int i = 0; i < 2; ++i) {
        ::FrameRect(dc, &f, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        ::InflateRect(&f, -1, -1);
      }
    }
  }
  if (s.focused && !str.empty()) {
    // DT_CALCRECT only measures, and it works on a copy, so `text` stays intact. For a caption 13
    // high in a 17-high area the focus frame runs from y 1 to 16, one pixel beyond the centred
    // text at top and bottom.
    RECT calc = text;
    ::DrawTextW(dc, str.c_str(), static_cast<int>(str.size()), &calc, fmt | DT_CALCRECT);
    int hgt = calc.bottom - calc.top;
    RECT f{text.left - 1, text.top + (text.bottom - text.top - hgt) / 2 - 1, 0, 0};
    if (leftText) f.left = text.right - (calc.right - calc.left) - 1;
    f.right = f.left + (calc.right - calc.left) + 2;
    f.bottom = f.top + hgt + 2;
    ::DrawFocusRect(dc, &f);
  }
  ::SelectObject(dc, oldFont);
}

void PaintGroup(HWND h, HDC dc, const RECT& rc) {
  HBRUSH bg = ControlColor(h, WM_CTLCOLORSTATIC, dc);
  std::wstring str = GetTextDirect(h);
  HGDIOBJ oldFont = ::SelectObject(dc, ControlFont(h));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  RECT frame = rc;
  // Lowers the top line to the middle of the caption: a text height of 16 moves it down 8.
  frame.top += tm.tmHeight / 2;
  ::DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (!str.empty()) {
    RECT t{rc.left + 8, rc.top, rc.right - 8, rc.top + tm.tmHeight};
    RECT calc = t;
    ::DrawTextW(dc, str.c_str(), static_cast<int>(str.size()), &calc, DT_SINGLELINE | DT_LEFT | DT_CALCRECT);
    // Clears the part of the line behind the caption, with two pixels to spare at each side, but
    // not past the caption's right limit. In a box 200 wide, a 50-pixel caption clears x 6 to 60.
    RECT back{t.left - 2, t.top, std::min(t.right, calc.right + 2), t.bottom};
    if (bg) ::FillRect(dc, &back, bg);
    if (!IsWindowEnabled(h)) ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
    ::DrawTextW(dc, str.c_str(), static_cast<int>(str.size()), &t, DT_SINGLELINE | DT_LEFT);
  }
  ::SelectObject(dc, oldFont);
}

}  // namespace

namespace {

// One message to a button, with the button's state and style.
struct ButtonCall {
  HWND h;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  ButtonState& s;
  DWORD style;
  DWORD type;  // style & BS_TYPEMASK

  LRESULT Default() const { return DefWindowProc(h, msg, wParam, lParam); }
  bool InClient() const {
    RECT rc;
    GetClientRect(h, &rc);
    // The coordinates are read as signed, because with the mouse captured they can be negative.
    // PtInRect leaves out the right and bottom edges, so in a 75-wide button x 74 is inside and 75
    // is not; an empty client area contains no point.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return ::PtInRect(&rc, p) != FALSE;
  }
};

LRESULT OnGetDlgCode(const ButtonCall& c) {
  switch (c.type) {
    case BS_DEFPUSHBUTTON:
      return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_PUSHBUTTON:
    case BS_OWNERDRAW:
      return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
      return DLGC_STATIC;
    default:
      return DLGC_BUTTON;
  }
}

// HTTRANSPARENT passes the mouse on to the window underneath, so a group box does not take clicks
// meant for the controls it surrounds.
LRESULT OnNcHitTest(const ButtonCall& c) { return c.type == BS_GROUPBOX ? HTTRANSPARENT : c.Default(); }

LRESULT OnLButtonDown(const ButtonCall& c) {
  if (c.type == BS_GROUPBOX) return 0;
  SetFocus(c.h);
  SetCapture(c.h);
  c.s.tracking = true;
  SetPushed(c.h, c.s, true);
  return 0;
}

LRESULT OnLButtonDblClk(const ButtonCall& c) {
  // These buttons report the second press as a double click and do not start tracking, so the
  // release that follows does nothing in OnLButtonUp(). Others treat it as a fresh press, so two
  // quick clicks toggle an auto check box twice.
  if ((c.style & BS_NOTIFY) || c.type == BS_RADIOBUTTON || c.type == BS_AUTORADIOBUTTON || c.type == BS_OWNERDRAW) {
    NotifyParent(c.h, BN_DOUBLECLICKED);
    return 0;
  }
  return OnLButtonDown(c);  // a second press like the first
}

LRESULT OnMouseMove(const ButtonCall& c) {
  if (c.s.tracking) SetPushed(c.h, c.s, c.InClient());
  return 0;
}

LRESULT OnLButtonUp(const ButtonCall& c) {
  if (!c.s.tracking) return 0;
  const bool inside = c.InClient();
  // Cleared before ReleaseCapture(), which causes WM_CAPTURECHANGED: OnCaptureChanged() must not
  // take a normal release for a lost capture. The click comes last, once the button is shown
  // released, and only if the release was inside.
  c.s.tracking = false;
  if (GetCapture() == c.h) ReleaseCapture();
  SetPushed(c.h, c.s, false);
  if (inside) Click(c.h, c.s);
  return 0;
}

LRESULT OnCaptureChanged(const ButtonCall& c) {
  if (c.s.tracking && reinterpret_cast<HWND>(c.lParam) != c.h) {
    c.s.tracking = false;
    SetPushed(c.h, c.s, false);
  }
  return 0;
}

LRESULT OnKeyDown(const ButtonCall& c) {
  if (c.wParam == VK_SPACE && c.type != BS_GROUPBOX) SetPushed(c.h, c.s, true);
  return 0;
}

LRESULT OnKeyUp(const ButtonCall& c) {
  // The space key clicks only if the press is still showing and the mouse is not holding the
  // button. Losing the focus clears `pushed`, so a press interrupted that way does not click.
  if (c.wParam == VK_SPACE && c.s.pushed && !c.s.tracking) {
    SetPushed(c.h, c.s, false);
    Click(c.h, c.s);
  }
  return 0;
}

LRESULT OnSetFocus(const ButtonCall& c) {
  c.s.focused = true;
  Redraw(c.h);
  if (c.style & BS_NOTIFY) NotifyParent(c.h, BN_SETFOCUS);
  return 0;
}

LRESULT OnKillFocus(const ButtonCall& c) {
  c.s.focused = false;
  if (c.s.tracking) {
    c.s.tracking = false;
    if (GetCapture() == c.h) ReleaseCapture();
  }
  SetPushed(c.h, c.s, false);
  Redraw(c.h);
  if (c.style & BS_NOTIFY) NotifyParent(c.h, BN_KILLFOCUS);
  return 0;
}

LRESULT OnEnable(const ButtonCall& c) {
  Redraw(c.h);
  return 0;
}

LRESULT OnSetText(const ButtonCall& c) {
  LRESULT r = c.Default();
  Redraw(c.h);
  return r;
}

LRESULT OnSetFont(const ButtonCall& c) {
  c.s.font = reinterpret_cast<HFONT>(c.wParam);
  c.Default();
  if (c.lParam) Redraw(c.h);
  return 0;
}

LRESULT OnGetCheck(const ButtonCall& c) { return IsCheckType(c.type) ? c.s.check : BST_UNCHECKED; }

LRESULT OnSetCheck(const ButtonCall& c) {
  UINT v = static_cast<UINT>(c.wParam);
  // Values out of range become checked, so 7 is stored as 1, and so does the indeterminate value
  // on a button with two states. Click() relies on the stored value staying within 0 to 2.
  if (v > BST_INDETERMINATE) v = BST_CHECKED;
  if (v == BST_INDETERMINATE && c.type != BS_3STATE && c.type != BS_AUTO3STATE) v = BST_CHECKED;
  if (!IsCheckType(c.type) || c.s.check == v) return 0;
  c.s.check = v;
  Redraw(c.h);
  // A checked radio button is the tab stop of its group, as in Win32.
  if (IsRadio(c.type) && v == BST_CHECKED)
    SetWindowLongPtr(c.h, GWL_STYLE, GetWindowLongPtr(c.h, GWL_STYLE) | WS_TABSTOP);
  return 0;
}

LRESULT OnGetState(const ButtonCall& c) {
  // The check value fills the low two bits and the flags are added above it: checked, pressed and
  // focused gives 1 | 4 | 8 = 13.
  LRESULT r = IsCheckType(c.type) ? c.s.check : 0;
  if (c.s.pushed) r |= BST_PUSHED;
  if (c.s.focused) r |= BST_FOCUS;
  return r;
}

LRESULT OnSetState(const ButtonCall& c) {
  SetPushed(c.h, c.s, c.wParam != 0);
  return 0;
}

LRESULT OnSetStyle(const ButtonCall& c) {
  LONG_PTR st = GetWindowLongPtr(c.h, GWL_STYLE);
  // Only the low 16 bits belong to the button class; the window styles above them must survive. A
  // style of 0x50010001 set to 0 becomes 0x50010000, turning a default push button into a plain
  // one.
  SetWindowLongPtr(c.h, GWL_STYLE, (st & ~static_cast<LONG_PTR>(0xFFFF)) | static_cast<LONG_PTR>(c.wParam & 0xFFFF));
  if (c.lParam) Redraw(c.h);
  return 0;
}

LRESULT OnClick(const ButtonCall& c) {
  if (!IsWindowEnabled(c.h)) return 0;
  RECT rc;
  // Read before the messages go out, because the click they cause runs the parent's code, which
  // may resize or destroy the button. The point (0, 0) sent below is inside any non-empty client
  // area but outside an empty one, hence the direct Click() at the end.
  GetClientRect(c.h, &rc);
  ::SendMessage(c.h, WM_LBUTTONDOWN, MK_LBUTTON, MAKEPOINTSLPARAM(0, 0));
  ::SendMessage(c.h, WM_LBUTTONUP, 0, MAKEPOINTSLPARAM(0, 0));
  if (rc.right <= 0 || rc.bottom <= 0) Click(c.h, c.s);  // empty buttons still click
  return 0;
}

LRESULT OnSetImage(const ButtonCall& c) {
  // The button does not delete images: it hands the former one back, and the caller decides what
  // becomes of it.
  HANDLE old = c.s.image;
  c.s.image = reinterpret_cast<HANDLE>(c.lParam);
  c.s.imageType = c.wParam;
  Redraw(c.h);
  return reinterpret_cast<LRESULT>(old);
}

LRESULT OnGetImage(const ButtonCall& c) { return reinterpret_cast<LRESULT>(c.s.image); }

// A non-zero answer says the background is dealt with, so nothing is erased ahead of OnPaint(),
// which would flicker.
LRESULT OnEraseBkgnd(const ButtonCall&) { return 1; }

void PaintOwnerDraw(const ButtonCall& c, HDC dc, const RECT& rc) {
  ControlColor(c.h, WM_CTLCOLORBTN, dc);
  DRAWITEMSTRUCT dis{
      ODT_BUTTON, static_cast<UINT>(GetDlgCtrlID(c.h)), 0, ODA_DRAWENTIRE, OwnerDrawState(c.h, c.s), c.h, dc, rc, 0};
  if (HWND parent = GetParent(c.h))
    ::SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(GetDlgCtrlID(c.h)), reinterpret_cast<LPARAM>(&dis));
}

LRESULT OnPaint(const ButtonCall& c) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(c.h, &ps);
  if (!dc) return 0;
  RECT rc;
  GetClientRect(c.h, &rc);
  switch (c.type) {
    case BS_OWNERDRAW:
      PaintOwnerDraw(c, dc, rc);
      break;
    case BS_GROUPBOX:
      PaintGroup(c.h, dc, rc);
      break;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
      if (c.style & BS_PUSHLIKE) {
        // A push-like check box or radio button shows its check as a pressed face. The copy keeps
        // the real `pushed` flag untouched, and clearing the type bits makes PaintPush() draw a
        // plain push button.
        ButtonState look = c.s;
        look.pushed = c.s.pushed || c.s.check == BST_CHECKED;
        PaintPush(c.h, dc, rc, look, c.style & ~BS_TYPEMASK);
      } else {
        PaintCheck(c.h, dc, rc, c.s, c.style);
      }
      break;
    default:
      PaintPush(c.h, dc, rc, c.s, c.style);
      break;
  }
  EndPaint(c.h, &ps);
  return 0;
}

// The button's message map: every other message goes to DefWindowProc.
constexpr MessageHandler<ButtonCall> kButtonHandlers[] = {
    {WM_GETDLGCODE, OnGetDlgCode},
    {WM_NCHITTEST, OnNcHitTest},
    {WM_LBUTTONDBLCLK, OnLButtonDblClk},
    {WM_LBUTTONDOWN, OnLButtonDown},
    {WM_MOUSEMOVE, OnMouseMove},
    {WM_LBUTTONUP, OnLButtonUp},
    {WM_CAPTURECHANGED, OnCaptureChanged},
    {WM_KEYDOWN, OnKeyDown},
    {WM_KEYUP, OnKeyUp},
    {WM_SETFOCUS, OnSetFocus},
    {WM_KILLFOCUS, OnKillFocus},
    {WM_ENABLE, OnEnable},
    {WM_SETTEXT, OnSetText},
    {WM_SETFONT, OnSetFont},
    {BM_GETCHECK, OnGetCheck},
    {BM_SETCHECK, OnSetCheck},
    {BM_GETSTATE, OnGetState},
    {BM_SETSTATE, OnSetState},
    {BM_SETSTYLE, OnSetStyle},
    {BM_CLICK, OnClick},
    {BM_SETIMAGE, OnSetImage},
    {BM_GETIMAGE, OnGetImage},
    {WM_ERASEBKGND, OnEraseBkgnd},
    {WM_PAINT, OnPaint},
};

}  // namespace

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto sp = ControlData<ButtonState>(h);
  // The handlers take the state by reference, so a window without it gets the default handling
  // only.
  if (!sp) return DefWindowProc(h, msg, wParam, lParam);
  const DWORD style = Style(h);
  const ButtonCall call{h, msg, wParam, lParam, *sp, style, style & BS_TYPEMASK};
  const MessageHandler<ButtonCall>* handler = FindHandler(kButtonHandlers, msg);
  return handler ? handler->on(call) : call.Default();
}

}  // namespace orv::platform::detail
