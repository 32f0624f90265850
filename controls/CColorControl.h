// The colours shared by the colour controls: text and background for the
// normal, hot (pointer over it) and disabled states, with their brushes.
#pragma once

#include "platform/afxwin.h"

class CColorControl {
 public:
  CColorControl();
  virtual ~CColorControl();
  CColorControl(const CColorControl&) = delete;
  CColorControl& operator=(const CColorControl&) = delete;

  void SetColors(COLORREF text, COLORREF background, COLORREF hotText, COLORREF hotBackground);
  void SetBkColor(COLORREF c) { SetColors(m_crText, c, m_crHotText, m_crHotBk); }
  void SetTextColor(COLORREF c) { SetColors(c, m_crBk, m_crHotText, m_crHotBk); }
  void SetHotBkColor(COLORREF c) { SetColors(m_crText, m_crBk, m_crHotText, c); }
  void SetHotTextColor(COLORREF c) { SetColors(m_crText, m_crBk, c, m_crHotBk); }
  void SetDisabledColors(COLORREF text, COLORREF background);
  void SetDisabledTextColor(COLORREF c) { SetDisabledColors(c, m_crDisabledBk); }
  void SetDisabledBkColor(COLORREF c) { SetDisabledColors(m_crDisabledText, c); }
  void EnableHotTracking(BOOL on) { m_bHotTracking = on; }
  BOOL IsHot() const { return m_bHot; }

 protected:
  // The three states' colours on a DC; returns the state's brush.
  HBRUSH ApplyNormal(CDC* dc);
  HBRUSH ApplyHot(CDC* dc);
  HBRUSH ApplyDisabled(CDC* dc);
  // Becomes hot on a mouse move and starts the hover timer.
  void EnterHot(CWnd* wnd);
  // The hover timer: the hot state ends once the pointer has left.
  BOOL HoverTimer(CWnd* wnd, UINT_PTR id);

  COLORREF m_crText, m_crBk;
  COLORREF m_crDisabledText, m_crDisabledBk;
  COLORREF m_crHotText, m_crHotBk;
  UINT_PTR m_nHoverTimer = 1;
  UINT m_nHoverPeriod = 1;
  BOOL m_bHot = FALSE;
  CBrush m_brBk, m_brHotBk, m_brDisabledBk;
  BOOL m_bHotTracking = FALSE;
};
