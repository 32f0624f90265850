/*
 * Construction selects a bitmap and shifts the origin, and destruction copies the pixels back, so
 * the target DC must outlive this object.
 */
#include "controls/CMemDCC.h"

#include <algorithm>

CMemDCC::CMemDCC(CDC* target, const RECT& rect) : m_pTarget(target), m_rect(rect) {
  CreateCompatibleDC(target);
  m_bitmap = std::make_unique<CBitmap>();
  // An empty rectangle still gets a 1x1 bitmap so drawing has somewhere to go.
  m_bitmap->CreateCompatibleBitmap(target, std::max(1, m_rect.Width()), std::max(1, m_rect.Height()));
  m_oldBitmap = ::SelectObject(m_hDC, static_cast<HBITMAP>(*m_bitmap));
  // Callers keep the target's coordinates: with left 40, a pixel drawn at x 40 lands in bitmap
  // column 0.
  SetWindowOrg(m_rect.left, m_rect.top);
}

CMemDCC::~CMemDCC() {
  if (m_rect.Width() > 0 && m_rect.Height() > 0)
    ::BitBlt(m_pTarget->m_hDC, m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), m_hDC, m_rect.left,
             m_rect.top, SRCCOPY);
  ::SelectObject(m_hDC, m_oldBitmap);
  m_bitmap->DeleteObject();
  ::DeleteDC(Detach());
}
