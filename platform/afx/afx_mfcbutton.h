// CMFCButton: an owner-drawn push button with a face colour, a text colour
// and a tooltip; OnDraw paints the face and can be overridden.
#pragma once

#include "platform/afx/afx_button.h"
#include "platform/afx/afx_gdi.h"
#include "platform/afx/afx_string.h"
#include "platform/afx/afx_tooltipctrl.h"

class CMFCButton : public CButton {
  DECLARE_DYNAMIC(CMFCButton)
 public:
  enum FlatStyle { BUTTONSTYLE_3D, BUTTONSTYLE_FLAT, BUTTONSTYLE_SEMIFLAT, BUTTONSTYLE_NOBORDERS };

  CMFCButton() = default;
  void SetFaceColor(COLORREF color, BOOL redraw = TRUE);
  COLORREF GetFaceColor() const { return m_clrFace; }
  void SetTextColor(COLORREF color) { m_clrText = color; }
  void SetTooltip(LPCTSTR text);

  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  FlatStyle m_nFlatStyle = BUTTONSTYLE_3D;
  BOOL m_bTransparent = FALSE;
  BOOL m_bDrawFocus = TRUE;

 protected:
  void PreSubclassWindow() override;
  virtual void OnDraw(CDC* dc, const CRect& rect, UINT state);
  virtual void OnDrawText(CDC* dc, const CRect& rect, const CString& text, UINT format, UINT state);
  virtual void OnDrawBorder(CDC* dc, CRect& rect, UINT state);

  COLORREF m_clrFace = CLR_DEFAULT;
  COLORREF m_clrText = CLR_DEFAULT;
  CToolTipCtrl m_tooltip;
};
