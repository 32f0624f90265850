// Shared by the picture controls: loads an image file and draws it scaled
// into a window's client rectangle.
#pragma once

#include "platform/core/win_types.h"

namespace orv::controls {

// 1 when the picture was drawn; 0 when the file cannot be read or decoded,
// the window has no client area, or the application suspends the display.
int DrawPictureFile(HWND window, LPCWSTR path);

}  // namespace orv::controls
