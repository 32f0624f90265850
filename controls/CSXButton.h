// An owner-drawn push button with an icon or a bitmap, a caption and an
// optional colour mark in its top-left corner.
#pragma once

#include "platform/afxwin.h"

// Holds the button's images, layout and colours for DrawItem, which paints the whole button from
// them. Setters may be called before the window exists, because Repaint does nothing without one.
// The class frees its icon and bitmaps itself when they are replaced and on destruction.
class CSXButton : public CButton {
  DECLARE_DYNAMIC(CSXButton)
 public:
  CSXButton() = default;
  ~CSXButton() override;

  BOOL SetIcon(UINT iconId, int width, int height);
  BOOL SetBitmap(UINT bitmapId, int width, int height, COLORREF mapColour = static_cast<COLORREF>(-1));
  void SetColorMark(COLORREF colour);
  void EnableColorMark(BOOL on) { m_bUseColorMark = on; Repaint(); }
  int SetImageMargin(int margin);
  int SetTextGap(int gap);
  CPoint SetImagePos(CPoint p);
  CPoint SetTextPos(CPoint p);
  BOOL SetDefaultButton(BOOL on);
  BOOL HasImage() const { return m_hIcon || m_hBitmap; }

  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  void PreSubclassWindow() override;
  void Repaint() {
    if (m_hWnd) Invalidate();
  }
  void DropImages();

  // When TRUE, margin and gap place image and caption; when FALSE, m_ptImage and m_ptText do.
  BOOL m_bAutoLayout = TRUE;
  CPoint m_ptImage{0, 0}, m_ptText{0, 0};
  int m_nImageMargin = 4;
  int m_nTextGap = 8;
  HICON m_hIcon = nullptr;
  HBITMAP m_hBitmap = nullptr, m_hBitmapDisabled = nullptr;
  int m_nImageWidth = 0, m_nImageHeight = 0;
  BOOL m_bUseColorMark = FALSE;
  COLORREF m_clrMark = 0;
  BOOL m_bDefault = FALSE;
  UINT m_nLastAction = 0, m_nLastState = 0;
};
