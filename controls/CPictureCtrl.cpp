#include "controls/CPictureCtrl.h"

#include "controls/CMemDCC.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CPictureCtrl, CStatic)

BEGIN_MESSAGE_MAP(CPictureCtrl, CStatic)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {
constexpr COLORREF kEmptyPicture = 0x000000;
}

BOOL CPictureCtrl::ShowPicture(LPCWSTR path) {
  HWND window = m_hWnd;
  if (!orv::controls::CanShowPictures(window)) return FALSE;
  if (!m_picture.Load(path)) return FALSE;
  ::InvalidateRect(window, nullptr, FALSE);
  return TRUE;
}

void CPictureCtrl::FreeData() {
  m_picture.Clear();
  if (m_hWnd) Invalidate(FALSE);
}

void CPictureCtrl::DrawGuides(CDC*, const CRect&) {}

BOOL CPictureCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CPictureCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  if (rc.IsRectEmpty()) return;
  CMemDCC mem(&dc, rc);
  m_picture.Draw(mem.m_hDC, rc, kEmptyPicture);
  DrawGuides(&mem, rc);
}
