/*
 * Draws the focus ring and decides when it is due: See records from the button's messages whether
 * mouse or keyboard came last, and Shown combines that with the focus state.
 */
#include "controls/focus_mark.h"

void DrawFocusMark(CDC* dc, const CRect& face) {
  // At 6 pixels the inner ring is down to 2 by 2.
  if (!dc || face.Width() < 6 || face.Height() < 6) return;
  CBrush ring(RGB(0xF4, 0xF4, 0xF4));
  CRect r = face;
  r.DeflateRect(1, 1);
  for (int i = 0; i < 2; ++i) {
    dc->FrameRect(&r, &ring);
    r.DeflateRect(1, 1);
  }
}

bool FocusCue::See(const MSG* msg, HWND button) {
  if (!msg || msg->hwnd != button) return false;
  const bool was = m_bByMouse;
  if (msg->message == WM_LBUTTONDOWN || msg->message == WM_LBUTTONDBLCLK) m_bByMouse = true;
  if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) m_bByMouse = false;
  return m_bByMouse != was;
}

bool FocusCue::Shown(UINT itemState) {
  // Losing the focus clears the flag, so a later focus by Tab shows the mark at once.
  if (!(itemState & ODS_FOCUS)) {
    m_bByMouse = false;
    return false;
  }
  return !m_bByMouse;
}
