#include "controls/focus_mark.h"

void DrawFocusMark(CDC* dc, const CRect& face) {
  if (!dc || face.Width() < 6 || face.Height() < 6) return;
  CBrush ring(RGB(0xF4, 0xF4, 0xF4));
  CRect r = face;
  r.DeflateRect(1, 1);
  for (int i = 0; i < 2; ++i) {
    dc->FrameRect(&r, &ring);
    r.DeflateRect(1, 1);
  }
}
