// A bitmap-skinned slider (seek bars, effect sliders, the progress bar): a
// channel, an optional active channel before the thumb and an optional thumb,
// painted off screen, moved with the mouse or the keys. Moves are posted to
// the parent and written into the application object by control id.
#pragma once

#include "platform/afxwin.h"

inline constexpr UINT WM_SLIDER_POS_CHANGING = WM_USER + 9425;
inline constexpr UINT WM_SLIDER_POS_CHANGED = WM_USER + 9426;

class CBitmapSlider : public CWnd {
  DECLARE_DYNAMIC(CBitmapSlider)
 public:
  CBitmapSlider() = default;
  ~CBitmapSlider() override = default;

  // Resource ids; 0 for the active bitmap means none. transparentColor
  // 0xFF000000 takes the colour of the pixel at (x, y).
  BOOL SetChannelBitmaps(UINT channelId, UINT activeId = 0, BOOL transparent = FALSE,
                         COLORREF transparentColor = 0xFF000000, int x = 0, int y = 0);
  BOOL SetThumbBitmaps(UINT thumbId, UINT activeId = 0, BOOL transparent = FALSE,
                       COLORREF transparentColor = 0xFF000000, int x = 0, int y = 0);
  void SetRange(int min, int max, BOOL redraw = FALSE);
  void SetRangeMin(int min, BOOL redraw = FALSE) { SetRange(min, m_nMax, redraw); }
  void SetRangeMax(int max, BOOL redraw = FALSE) { SetRange(m_nMin, max, redraw); }
  // Keeps the position within the range (maximum first) and repaints; an
  // unbound slider only stores it.
  void SetPos(int pos);
  int GetPos() const { return m_nPos; }
  int GetRangeMin() const { return m_nMin; }
  int GetRangeMax() const { return m_nMax; }
  int SetPageSize(int page);
  void SetMargins(int left, int top, int right, int bottom);
  void SetMarginLeft(int v) { m_nMarginLeft = v; }
  void SetMarginRight(int v) { m_nMarginRight = v; }
  void SetMarginTop(int v) { m_nMarginTop = v; }
  void SetMarginBottom(int v) { m_nMarginBottom = v; }
  void EnableFocusRect(BOOL enable = TRUE, BOOL redraw = TRUE);
  // A disabled slider ignores mouse and keys and shows its value faded.
  void SetEnabled(BOOL enable);
  BOOL IsEnabled() const { return m_bEnable; }
  void SetVertical() { m_bVertical = TRUE; }
  // Before SetChannelBitmaps: a horizontal slider keeps its window's width
  // when the channel bitmap is wider; the track is cut there, its end kept.
  void KeepWindowWidth() { m_bKeepWidth = TRUE; }
  // After SetChannelBitmaps: a horizontal slider `width` pixels wide, its
  // channel stretched to it (a slider that must line up with a wider control).
  void FitWidth(int width);
  // Where the thumb's centre stands for a value, and the value a thumb
  // centre gives (client pixels along the travel).
  int ValueToPixel(int value) const;
  int PixelToValue(int pixel) const;

 protected:
  // Travel geometry; an empty travel or range puts the thumb at the start.
  int TravelStart() const { return m_bVertical ? m_nMarginTop : m_nMarginLeft; }
  int TravelLength() const;
  int HalfThumb() const { return (m_bVertical ? m_nThumbHeight : m_nThumbWidth) / 2; }
  void Repaint();
  // Writes the position into the application object by control id.
  enum class Step { Press, Drag, Release };
  void ApplyIdTable(Step step);
  void EndDrag();

  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg UINT OnGetDlgCode();
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg void OnDestroy();

  int m_nMax = 100;
  int m_nMin = 0;
  int m_nPos = 0;
  int m_nPage = 20;
  CRect m_rect;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nThumbWidth = 0;
  int m_nThumbHeight = 0;
  int m_nMarginLeft = 0;
  int m_nMarginRight = 0;
  int m_nMarginTop = 0;
  int m_nMarginBottom = 0;
  int m_nChannelBitmapWidth = 0;
  int m_nThumbBgX = -1;
  int m_nThumbBgY = -1;
  int m_nMouseOffset = 0;
  BOOL m_bVertical = FALSE;
  BOOL m_bKeepWidth = FALSE;
  BOOL m_bStretchChannel = FALSE;
  BOOL m_bChannelActive = FALSE;
  BOOL m_bThumbActive = FALSE;
  BOOL m_bTransparentChannel = FALSE;
  BOOL m_bTransparentThumb = FALSE;
  BOOL m_bThumb = FALSE;
  BOOL m_bChannel = FALSE;
  BOOL m_bLButtonDown = FALSE;
  BOOL m_bFocus = FALSE;
  BOOL m_bFocusRect = FALSE;
  BOOL m_bDrawFocusRect = TRUE;
  BOOL m_bEnable = TRUE;
  COLORREF m_crChannelKey = 0;
  COLORREF m_crThumbKey = 0;
  CBitmap m_bmChannel;
  CBitmap m_bmChannelActive;
  CBitmap m_bmThumb;
  CBitmap m_bmThumbActive;
  CBitmap m_bmThumbBg;  // made once per thumb size, reused by every paint

  DECLARE_MESSAGE_MAP()
};

// A key-down of a key the sliders answer, aimed at an enabled slider: the
// dialogs that swallow arrows must let these through.
bool IsSliderKey(const MSG* msg);
