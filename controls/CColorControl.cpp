/*
 * Keeps the three colour pairs with their brushes, and the hot state the controls share. The
 * setters drop the brushes they outdate, and the matching Apply method makes a new one at its next
 * call. EnterHot starts a timer, and HoverTimer polls the pointer until it has left.
 */
#include "controls/CColorControl.h"

CColorControl::CColorControl()
    : m_crText(0xFFFFFF),
      m_crBk(::GetSysColor(COLOR_BTNFACE)),
      m_crDisabledText(::GetSysColor(COLOR_GRAYTEXT)),
      m_crDisabledBk(::GetSysColor(COLOR_BTNFACE)),
      m_crHotText(0),
      m_crHotBk(::GetSysColor(COLOR_BTNFACE)) {}

CColorControl::~CColorControl() = default;

void CColorControl::SetColors(COLORREF text, COLORREF background, COLORREF hotText, COLORREF hotBackground) {
  m_crText = text;
  m_crBk = background;
  m_crHotText = hotText;
  m_crHotBk = hotBackground;
  m_brBk.DeleteObject();
  m_brHotBk.DeleteObject();
}

void CColorControl::SetDisabledColors(COLORREF text, COLORREF background) {
  m_crDisabledText = text;
  m_crDisabledBk = background;
  m_brDisabledBk.DeleteObject();
}

// Brushes are made on first use: the colours may be set before GDI is ready.
HBRUSH CColorControl::ApplyNormal(CDC* dc) {
  if (!m_brBk.GetSafeHandle()) m_brBk.CreateSolidBrush(m_crBk);
  dc->SetTextColor(m_crText);
  dc->SetBkColor(m_crBk);
  return static_cast<HBRUSH>(m_brBk.GetSafeHandle());
}

// The brush stays owned by this object; the caller must not delete it.
HBRUSH CColorControl::ApplyHot(CDC* dc) {
  if (!m_brHotBk.GetSafeHandle()) m_brHotBk.CreateSolidBrush(m_crHotBk);
  dc->SetTextColor(m_crHotText);
  dc->SetBkColor(m_crHotBk);
  return static_cast<HBRUSH>(m_brHotBk.GetSafeHandle());
}

HBRUSH CColorControl::ApplyDisabled(CDC* dc) {
  if (!m_brDisabledBk.GetSafeHandle()) m_brDisabledBk.CreateSolidBrush(m_crDisabledBk);
  dc->SetTextColor(m_crDisabledText);
  dc->SetBkColor(m_crDisabledBk);
  return static_cast<HBRUSH>(m_brDisabledBk.GetSafeHandle());
}

void CColorControl::EnterHot(CWnd* wnd) {
  // Further moves while hot must not restart the timer or repaint.
  if (m_bHot) return;
  m_bHot = TRUE;
  wnd->Invalidate();
  wnd->SetTimer(m_nHoverTimer, m_nHoverPeriod, nullptr);
}

BOOL CColorControl::HoverTimer(CWnd* wnd, UINT_PTR id) {
  if (id != m_nHoverTimer) return FALSE;
  CPoint p;
  ::GetCursorPos(&p);
  wnd->ScreenToClient(&p);
  CRect r;
  wnd->GetClientRect(&r);
  // PtInRect leaves out the right and bottom edges: in a client area 80 wide, x = 80 has left.
  if (!r.PtInRect(p)) {
    m_bHot = FALSE;
    wnd->KillTimer(m_nHoverTimer);
    wnd->Invalidate();
  }
  return TRUE;
}
