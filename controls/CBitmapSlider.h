// A bitmap-skinned slider (seek bars, effect sliders, the progress bar).
#pragma once

#include "controls/bitmap_slider_state.h"
#include "platform/afxwin.h"

class CBitmapSlider : public CWnd {
  DECLARE_DYNAMIC(CBitmapSlider)
 public:
  CBitmapSlider() = default;
  ~CBitmapSlider() override = default;

  // Resource ids; 0 for the active bitmap means none. transparentColor and
  // the pixel position are taken by the skin's later drawing.
  BOOL SetChannelBitmaps(UINT channelId, UINT activeId = 0, BOOL transparent = FALSE,
                         COLORREF transparentColor = CLR_DEFAULT, int x = 0, int y = 0);
  BOOL SetThumbBitmaps(UINT thumbId, UINT activeId = 0, BOOL transparent = FALSE,
                       COLORREF transparentColor = CLR_DEFAULT, int x = 0, int y = 0);
  void SetRange(int min, int max, BOOL redraw = FALSE) { m_state.SetRange(*this, min, max, redraw); }
  // Keeps the position within the range (maximum first) and repaints.
  void SetPos(int pos) { m_state.SetPos(*this, pos); }
  int GetPos() const { return m_state.position; }
  int GetRangeMin() const { return m_state.minimum; }
  int GetRangeMax() const { return m_state.maximum; }
  void EnableFocusRect(BOOL enable = TRUE, BOOL redraw = TRUE) { m_state.EnableFocusRect(*this, enable, redraw); }

 protected:
  orv::controls::BitmapSliderState m_state;

  DECLARE_MESSAGE_MAP()
};
