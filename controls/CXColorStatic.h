// The static text control of the dark skin: its own text and background
// colours and its own font.
#pragma once

#include "platform/afxwin.h"

class CXColorStatic : public CStatic {
  DECLARE_DYNAMIC(CXColorStatic)
 public:
  CXColorStatic();
  ~CXColorStatic() override;

  void SetBackgroundColor(COLORREF color, BOOL redraw = TRUE);
  void SetTextColor(COLORREF color, BOOL redraw = TRUE);
  // Weight 700 when on, 400 when off, applied to the window's current font.
  void SetBold(BOOL bold, BOOL redraw = TRUE);
  // face null keeps the face of the window's current font.
  void SetTextFont(LPCWSTR face, int pointSize, BOOL redraw = TRUE);
  void SetTextFont(CFont* font, BOOL redraw = TRUE);
  void SetDisplayIcon(HICON icon, BOOL redraw = TRUE);
  // A one-pixel edge on the given sides (BF_LEFT, BF_TOP, BF_RIGHT,
  // BF_BOTTOM; 0: none) over the background.
  void SetBorder(COLORREF color, UINT sides, BOOL redraw = TRUE);
  // The height its text takes drawn as it paints it (wrapped at its width).
  int TextHeight();

  COLORREF GetTextColor() const { return m_crText; }
  COLORREF GetBackgroundColor() const { return m_crBackground; }
  BOOL GetBold() const { return m_bBold; }

 protected:
  void ApplyLogFont(LOGFONT lf, BOOL redraw);
  void Repaint(BOOL redraw);
  // Selects the font it draws with and gives the DrawText format it uses.
  UINT PrepareText(CDC& dc);
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);

  CFont m_font;
  COLORREF m_crText;
  COLORREF m_crBackground = 0;
  BOOL m_bBold = FALSE;
  int m_nLeftOffset = 0;
  int m_nTopOffset = 0;
  HICON m_hIcon = nullptr;
  COLORREF m_crBorder = 0;
  UINT m_nBorderSides = 0;
  CBrush m_brush;  // of the background colour, replaced with it

  DECLARE_MESSAGE_MAP()
};
