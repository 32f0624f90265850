// A custom-drawn track bar: a gradient-filled channel on the parent's
// background showing a progress value, a coloured thumb and a flashing mode.
#pragma once

#include "platform/afxwin.h"

class CProSliderCtrl : public CSliderCtrl {
  DECLARE_DYNAMIC(CProSliderCtrl)
 public:
  CProSliderCtrl() = default;
  ~CProSliderCtrl() override;

  COLORREF SetChannelColour(COLORREF c);
  COLORREF SetThumbColour(COLORREF c);
  COLORREF SetSelectionColour(COLORREF c);
  void SetProgressRange(int minimum, int maximum);
  int GetProgress() const { return m_nProgress; }
  void SetProgress(int value);
  void OffsetProgress(int by) { SetProgress(m_nProgress + by); }
  void SetStep(int step) { m_nStep = step; }
  int StepProgress();
  void SetGradient(int on);
  void ToggleFlash();
  BOOL IsFlashing() const { return m_bFlashing; }
  // The x the channel's filled part reaches for the current progress.
  int FilledRight(const CRect& channel) const;

 protected:
  void Redraw();
  void DrawThumb(CDC* dc, const CRect& r, BOOL selected);
  void DrawChannel(CDC* dc, const CRect& item);
  void DrawChannelFill(CDC* dc, CRect r, COLORREF c, BOOL both, BOOL axis, int step);
  void DrawGradientRect(CDC* dc, CRect r, COLORREF c, BOOL both);
  afx_msg void OnCustomDraw(NMHDR* nm, LRESULT* result);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);

  COLORREF m_clrChannel = 0x281819;
  COLORREF m_clrSelection = 0xF08000;
  int m_nProgressMin = 0, m_nProgressMax = 0;
  int m_nProgress = 0;
  int m_nStep = 10;
  COLORREF m_clrThumbHot = 0xFFFFFF, m_clrThumbNormal = 0xFFFFFF, m_clrThumbPressed = 0xFFFFFF;
  COLORREF m_clrThumb = 0xFFFFFF;
  int m_bGradient = 1;
  int m_bFlashing = 0;
  COLORREF m_clrSavedThumb = 0, m_clrSavedChannel = 0;
  int m_nFlashPhase = 0;
  // The parent's background behind this control, taken at its first paint
  // (one per control: a shared copy was wrong for every other control).
  CDC m_dcBackground;
  CBitmap m_bmpBackground;
  CBitmap* m_pOldBackground = nullptr;

  DECLARE_MESSAGE_MAP()
};
