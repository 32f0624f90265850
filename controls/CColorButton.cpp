/*
 * Paints a push button for its normal, hot, pressed and disabled looks and tracks whether the
 * pointer is over it. OnMouseMove sets the shared m_bHot and starts the hover timer; OnTimer
 * passes ticks to HoverTimer, which clears m_bHot once the pointer is gone. Each change
 * invalidates the window, and DrawItem then picks gradient and text colours from m_bHot and the
 * item state.
 */
#include "controls/CColorButton.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CColorButton, CButton)

BEGIN_MESSAGE_MAP(CColorButton, CButton)
  ON_WM_LBUTTONDBLCLK()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {
// COLORREF keeps red in its low byte and ARGB keeps blue there, so the bytes are reordered:
// 5006600 (red 8, green 101, blue 76) with alpha 255 becomes 0xFF08654C.
Gdiplus::ARGB ToArgb(BYTE alpha, COLORREF c) {
  return Gdiplus::Color::MakeARGB(alpha, GetRValue(c), GetGValue(c), GetBValue(c));
}
constexpr int kPushButtonPart = 1;
}  // namespace

CColorButton::CColorButton() {
  Gdiplus::GdiplusStartupInput in;
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &in, nullptr);
  m_bHotTracking = TRUE;
  SetGradientColors(255, 0xFFFFFF, 255, 9413211, 255, 5006600);
}

CColorButton::~CColorButton() { Gdiplus::GdiplusShutdown(m_gdiplusToken); }

void CColorButton::SetGradientColors(BYTE lightAlpha, COLORREF light, BYTE normalAlpha, COLORREF normal,
                                     BYTE hotAlpha, COLORREF hot) {
  m_clrLight = ToArgb(lightAlpha, light);
  m_clrNormal = ToArgb(normalAlpha, normal);
  m_clrHot = ToArgb(hotAlpha, hot);
  if (m_hWnd) Invalidate();
}

void CColorButton::PreSubclassWindow() {
  CButton::PreSubclassWindow();
  ModifyStyle(0, BS_OWNERDRAW);
  m_theme.Open(GetParent() ? GetParent()->m_hWnd : nullptr, L"Button");
}

void CColorButton::OnLButtonDblClk(UINT, CPoint point) {
  // The second press of a quick pair arrives as a double click; posting it as a press makes it
  // count as one.
  PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
}

void CColorButton::OnMouseMove(UINT flags, CPoint point) {
  if (m_bHotTracking) {
    CRect r;
    GetClientRect(&r);
    BOOL inside = r.PtInRect(point);
    if (inside != m_bHot) {
      m_bHot = inside;
      Invalidate();
      SetTimer(m_nHoverTimer, m_nHoverPeriod, nullptr);
    }
  }
  CButton::OnMouseMove(flags, point);
}

void CColorButton::OnTimer(UINT_PTR id) {
  if (!HoverTimer(this, id)) CButton::OnTimer(id);
}

void CColorButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect item(dis->rcItem);
  const bool pressed = (dis->itemState & ODS_SELECTED) != 0;
  const bool disabled = (dis->itemState & ODS_DISABLED) != 0;
  CRect content = item;
  if (m_theme.Themed() && m_theme.IsOpen() && m_bUseTheme) {
    const int state = pressed ? 3 : disabled ? 4 : 1;
    m_theme.DrawBackground(dis->hDC, item, kPushButtonPart, state, nullptr);
    RECT c{};
    m_theme.GetContentRect(dis->hDC, kPushButtonPart, state, item, &c);
    content = c;
  } else {
    // The classic flat push button.
    dc->FillSolidRect(&item, ::GetSysColor(COLOR_BTNFACE));
    CRect edge = item;
    dc->DrawEdge(&edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_FLAT);
    content.DeflateRect(::GetSystemMetrics(SM_CXEDGE), ::GetSystemMetrics(SM_CYEDGE));
  }
  {
    const bool hot = m_bHot && m_bHotTracking;
    Gdiplus::Color top, bottom;
    if (pressed) {
      // A pressed button turns the gradient over: the state colour is on top and the light end
      // below.
      top = hot ? m_clrHot : m_clrNormal;
      bottom = m_clrLight;
    } else {
      top = m_clrLight;
      bottom = disabled ? ToArgb(255, m_crDisabledBk) : hot ? m_clrHot : m_clrNormal;
    }
    Gdiplus::Graphics g(dis->hDC);
    Gdiplus::Rect r(content.left, content.top, content.Width(), content.Height());
    Gdiplus::LinearGradientBrush brush(r, top, bottom, 90.0f);
    g.FillRectangle(&brush, r);
  }
  CString text;
  GetWindowText(text);
  CRect measure = content;
  CFont* font = GetFont();
  CFont* old = font ? dc->SelectObject(font) : nullptr;
  dc->DrawText(text, &measure, DT_CALCRECT | DT_CENTER);
  CRect place = content;
  // DT_VCENTER works only on single lines, so the measured block is centred by hand: in a content
  // height of 30, text 14 high starts 8 down.
  place.top += (content.Height() - measure.Height()) / 2;
  place.bottom = place.top + measure.Height();
  int saved = dc->SaveDC();
  dc->IntersectClipRect(&content);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(disabled ? m_crDisabledText : (m_bHot && m_bHotTracking) ? m_crHotText : m_crText);
  dc->DrawText(text, &place, DT_CENTER);
  dc->RestoreDC(saved);
  // The font was selected before SaveDC, so RestoreDC leaves it in and it has to be taken out
  // last.
  if (old) dc->SelectObject(old);
}
