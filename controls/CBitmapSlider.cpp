#include "controls/CBitmapSlider.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CBitmapSlider, CWnd)

BEGIN_MESSAGE_MAP(CBitmapSlider, CWnd)
END_MESSAGE_MAP()

BOOL CBitmapSlider::SetChannelBitmaps(UINT channelId, UINT activeId, BOOL transparent, COLORREF, int, int) {
  return m_state.SetChannelBitmaps(*this, channelId, activeId, transparent);
}

BOOL CBitmapSlider::SetThumbBitmaps(UINT thumbId, UINT activeId, BOOL transparent, COLORREF, int, int) {
  return m_state.SetThumbBitmaps(*this, thumbId, activeId, transparent);
}
