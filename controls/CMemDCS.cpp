/*
 * Pairs a constructor that selects a fresh bitmap with a destructor that copies it through the
 * target pointer, which must still be valid then.
 */
#include "controls/CMemDCS.h"

#include <algorithm>

CMemDCS::CMemDCS(CDC* target, const CRect& rect) : m_pDC(target), m_rect(rect) {
  CreateCompatibleDC(target);
  m_bitmap.CreateCompatibleBitmap(target, std::max(1, rect.Width()), std::max(1, rect.Height()));
  m_pOldBitmap = SelectObject(&m_bitmap);
  SetWindowOrg(rect.left, rect.top);
}

CMemDCS::~CMemDCS() {
  m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
  SelectObject(m_pOldBitmap);
  DeleteDC();
}
