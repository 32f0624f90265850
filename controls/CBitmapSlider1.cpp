#include "controls/CBitmapSlider1.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CBitmapSlider1, CWnd)

BEGIN_MESSAGE_MAP(CBitmapSlider1, CWnd)
END_MESSAGE_MAP()

BOOL CBitmapSlider1::SetChannelBitmaps(UINT channelId, UINT activeId, BOOL transparent, COLORREF, int, int) {
  return m_state.SetChannelBitmaps(*this, channelId, activeId, transparent);
}

BOOL CBitmapSlider1::SetThumbBitmaps(UINT thumbId, UINT activeId, BOOL transparent, COLORREF, int, int) {
  return m_state.SetThumbBitmaps(*this, thumbId, activeId, transparent);
}
