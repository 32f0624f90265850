/*
 * Paints a push button in code instead of leaving it to the system, and attaches a tooltip to it.
 * PreSubclassWindow switches the button to owner-draw, and DrawItem then paints in layers: face,
 * edge, caption, focus rectangle. The first three go through virtual methods, so a derived class
 * can replace one layer and keep the order.
 */
#include "platform/afx/afx_mfcbutton.h"

IMPLEMENT_DYNAMIC(CMFCButton, CButton)

void CMFCButton::PreSubclassWindow() {
  // The button type is a number in the low four bits, not a set of flags, so the old type is
  // cleared first: a radio button's 4 or-ed with BS_OWNERDRAW (0x0B) would give 0x0F.
  ModifyStyle(0x0F, BS_OWNERDRAW);
  CButton::PreSubclassWindow();
}

void CMFCButton::SetFaceColor(COLORREF color, BOOL redraw) {
  m_clrFace = color;
  if (redraw && m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CMFCButton::SetTooltip(LPCTSTR text) {
  if (!m_hWnd) return;
  if (!m_tooltip.m_hWnd && !m_tooltip.Create(this)) return;
  if (m_tooltip.GetToolCount() == 0) m_tooltip.AddTool(this, text);
  else m_tooltip.UpdateTipText(text, this);
  // Null or empty text switches the tip off; the tool stays registered, so later text only updates
  // it.
  m_tooltip.Activate(text && *text);
}

BOOL CMFCButton::PreTranslateMessage(MSG* msg) {
  if (m_tooltip.m_hWnd) m_tooltip.RelayEvent(msg);
  return CButton::PreTranslateMessage(msg);
}

void CMFCButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect rect(dis->rcItem);
  OnDraw(dc, rect, dis->itemState);
  // A copy, because OnDrawBorder may change its rectangle; caption and focus rectangle still start
  // from the full one.
  CRect border = rect;
  OnDrawBorder(dc, border, dis->itemState);
  CString text;
  GetWindowText(text);
  CRect textRect = rect;
  if (dis->itemState & ODS_SELECTED) ::OffsetRect(&textRect, 1, 1);
  OnDrawText(dc, textRect, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, dis->itemState);
  if (m_bDrawFocus && (dis->itemState & ODS_FOCUS)) {
    CRect focus = rect;
    focus.DeflateRect(3, 3);
    dc->DrawFocusRect(&focus);
  }
}

void CMFCButton::OnDraw(CDC* dc, const CRect& rect, UINT) {
  if (m_bTransparent) return;
  dc->FillSolidRect(&rect, m_clrFace == CLR_DEFAULT ? ::GetSysColor(COLOR_BTNFACE) : m_clrFace);
}

void CMFCButton::OnDrawBorder(CDC* dc, CRect& rect, UINT state) {
  if (m_nFlatStyle == BUTTONSTYLE_NOBORDERS) return;
  if (m_nFlatStyle == BUTTONSTYLE_FLAT && !(state & ODS_SELECTED)) return;
  dc->DrawEdge(&rect, (state & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
}

void CMFCButton::OnDrawText(CDC* dc, const CRect& rect, const CString& text, UINT format, UINT state) {
  CFont* font = GetFont();
  CFont* old = font ? dc->SelectObject(font) : nullptr;
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor((state & ODS_DISABLED) ? ::GetSysColor(COLOR_GRAYTEXT)
                   : m_clrText == CLR_DEFAULT ? ::GetSysColor(COLOR_BTNTEXT) : m_clrText);
  CRect r = rect;
  dc->DrawText(text, &r, format);
  if (old) dc->SelectObject(old);
}
