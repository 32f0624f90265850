/*
 * Settles the drawing area before CMemDCC is built on it, then optionally preloads the target's
 * pixels.
 */
#include "controls/CMemDCg.h"

namespace {
CRect AreaOf(CDC* target, const RECT& rect) {
  CRect area(rect);
  // Only four zeros select the clip box; (5, 5, 5, 5) is passed on unchanged.
  if (area.left == 0 && area.top == 0 && area.right == 0 && area.bottom == 0) ::GetClipBox(target->m_hDC, &area);
  return area;
}
}  // namespace

CMemDCg::CMemDCg(CDC* target, const RECT& rect, BOOL copyFirst) : CMemDCC(target, AreaOf(target, rect)) {
  if (!copyFirst) return;
  const CRect area = AreaOf(target, rect);
  ::BitBlt(m_hDC, area.left, area.top, area.Width(), area.Height(), target->m_hDC, area.left, area.top, SRCCOPY);
}
