// The badge a message box (MSGdialog) shows beside its text, read from its
// pixels: the blue "i" of information or the red "!" of a failure. Read from
// the window's own surface headless, from the server's picture on X.
#pragma once

#include <algorithm>

#include "platform/afxwin.h"
#include "platform/gdi/gdi_surface.h"

namespace orv::test {

enum class Badge { None, Information, Failure };

inline const char* BadgeName(Badge b) {
  return b == Badge::Failure ? "failure" : b == Badge::Information ? "information" : "none";
}

// The badge in `shown` (the box's pixels, 0x00RRGGBB) where the box's
// picture control stands: `picture` in the box's window coordinates.
inline Badge BadgeIn(const orv::gdi::Surface& shown, const RECT& picture) {
  int red = 0, blue = 0;
  for (int y = std::max<LONG>(0, picture.top); y < picture.bottom && y < shown.Height(); ++y)
    for (int x = std::max<LONG>(0, picture.left); x < picture.right && x < shown.Width(); ++x) {
      const unsigned v = shown.Row(y)[x];
      const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, bl = v & 0xFF;
      if (r > 180 && g < 110 && bl < 110) ++red;
      if (bl > 190 && r < 60) ++blue;
    }
  const int some = (picture.right - picture.left) * (picture.bottom - picture.top) / 8;
  if (red > some && red > blue) return Badge::Failure;
  if (blue > some) return Badge::Information;
  return Badge::None;
}

// The box's picture control (1280) in the box's window coordinates.
inline RECT BadgePlace(HWND box) {
  CRect b, p;
  ::GetWindowRect(box, &b);
  ::GetWindowRect(::GetDlgItem(box, 1280), &p);
  p.OffsetRect(-b.left, -b.top);
  return p;
}

}  // namespace orv::test
