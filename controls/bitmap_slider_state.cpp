/*
 * Loads the skin bitmaps of a slider and keeps its size, range and position, with the window
 * passed into each call. The channel bitmap dictates the control's size; without one, the thumb
 * setter takes the size from the client area.
 */
#include "controls/bitmap_slider_state.h"

namespace orv::controls {

namespace {

void Repaint(CWnd& wnd) {
  // Without a window handle the state changes and nothing is painted, so a slider can be set up
  // before its window exists.
  if (wnd.m_hWnd) wnd.Invalidate(FALSE);
}

SIZE BitmapSize(CBitmap& bitmap) {
  BITMAP info{};
  bitmap.GetBitmap(&info);
  return SIZE{info.bmWidth, info.bmHeight};
}

}  // namespace

BOOL BitmapSliderState::SetChannelBitmaps(CWnd& wnd, UINT channelId, UINT activeId, BOOL transparent) {
  channel.DeleteObject();
  activeChannel.DeleteObject();
  // Cleared first and set again only at the end, so a failed load leaves the channel marked as
  // absent. An id of 0 removes the channel and counts as success.
  channelLoaded = FALSE;
  if (channelId == 0) return TRUE;
  if (!channel.LoadBitmap(channelId)) return FALSE;
  if (activeId != 0 && !activeChannel.LoadBitmap(activeId)) {
    channel.DeleteObject();
    return FALSE;
  }
  hasActiveChannel = activeId != 0;
  SIZE size = BitmapSize(channel);
  width = size.cx;
  height = size.cy;
  if (wnd.m_hWnd) {
    wnd.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    wnd.GetClientRect(&client);
  }
  transparentChannel = transparent;
  channelLoaded = TRUE;
  return TRUE;
}

BOOL BitmapSliderState::SetThumbBitmaps(CWnd& wnd, UINT thumbId, UINT activeId, BOOL transparent) {
  thumb.DeleteObject();
  activeThumb.DeleteObject();
  thumbLoaded = FALSE;
  if (thumbId == 0) return TRUE;
  if (!thumb.LoadBitmap(thumbId)) return FALSE;
  if (activeId != 0 && !activeThumb.LoadBitmap(activeId)) {
    thumb.DeleteObject();
    return FALSE;
  }
  hasActiveThumb = activeId != 0;
  SIZE size = BitmapSize(thumb);
  thumbWidth = size.cx;
  thumbHeight = size.cy;
  // A loaded channel has already fixed the size, which the thumb must not replace.
  if (!channelLoaded && wnd.m_hWnd) {
    wnd.GetClientRect(&client);
    width = client.right - client.left;
    height = client.bottom - client.top;
  }
  transparentThumb = transparent;
  thumbLoaded = TRUE;
  return TRUE;
}

void BitmapSliderState::SetRange(CWnd& wnd, int min, int max, BOOL redraw) {
  minimum = min;
  maximum = max;
  if (redraw) Repaint(wnd);
}

void BitmapSliderState::SetPos(CWnd& wnd, int pos) {
  // The minimum is applied last and so wins if the range is reversed: with 0 to 100, 130 becomes
  // 100 and -5 becomes 0.
  if (pos > maximum) pos = maximum;
  if (pos < minimum) pos = minimum;
  position = pos;
  Repaint(wnd);
}

void BitmapSliderState::EnableFocusRect(CWnd& wnd, BOOL enable, BOOL redraw) {
  focusRectEnabled = enable;
  if (redraw) Repaint(wnd);
}

}  // namespace orv::controls
