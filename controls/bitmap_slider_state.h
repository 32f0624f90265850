// What the two bitmap slider classes keep: range, position and skin bitmaps.
#pragma once

#include "platform/afxwin.h"

namespace orv::controls {

struct BitmapSliderState {
  int maximum = 100;
  int minimum = 0;
  int position = 0;
  int page = 20;
  RECT client{};
  int width = 0;
  int height = 0;
  int thumbWidth = 0;
  int thumbHeight = 0;
  BOOL hasActiveChannel = FALSE;
  BOOL hasActiveThumb = FALSE;
  BOOL transparentChannel = FALSE;
  BOOL transparentThumb = FALSE;
  BOOL thumbLoaded = FALSE;
  BOOL channelLoaded = FALSE;
  BOOL focusRectEnabled = TRUE;
  CBitmap channel;
  CBitmap activeChannel;
  CBitmap thumb;
  CBitmap activeThumb;

  // The slider operations on the window they belong to (may be unbound).
  BOOL SetChannelBitmaps(CWnd& wnd, UINT channelId, UINT activeId, BOOL transparent);
  BOOL SetThumbBitmaps(CWnd& wnd, UINT thumbId, UINT activeId, BOOL transparent);
  void SetRange(CWnd& wnd, int min, int max, BOOL redraw);
  void SetPos(CWnd& wnd, int pos);
  void EnableFocusRect(CWnd& wnd, BOOL enable, BOOL redraw);
};

}  // namespace orv::controls
