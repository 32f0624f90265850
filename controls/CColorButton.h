// An owner-drawn push button filled with a vertical gradient between a light
// end and its normal, hot or disabled colour.
#pragma once

#include "controls/CColorControl.h"
#include "controls/ThemeLibrary.h"
#include "platform/gdiplus/gdiplus.h"

class CColorButton : public CButton, public CColorControl {
  DECLARE_DYNAMIC(CColorButton)
 public:
  CColorButton();
  ~CColorButton() override;

  // Each colour as alpha and COLORREF.
  void SetGradientColors(BYTE lightAlpha, COLORREF light, BYTE normalAlpha, COLORREF normal, BYTE hotAlpha,
                         COLORREF hot);
  void UseTheme(BOOL use) { m_bUseTheme = use; }
  BOOL IsThemed() const { return m_theme.Themed(); }

  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  void PreSubclassWindow() override;
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);

  ThemeLibrary m_theme;
  ULONG_PTR m_gdiplusToken = 0;
  BOOL m_bUseTheme = FALSE;
  Gdiplus::ARGB m_clrLight, m_clrNormal, m_clrHot;

  DECLARE_MESSAGE_MAP()
};
