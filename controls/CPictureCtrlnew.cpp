#include "controls/CPictureCtrlnew.h"

#include "controls/CMemDCC.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CPictureCtrlnew, CStatic)

BEGIN_MESSAGE_MAP(CPictureCtrlnew, CStatic)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {
constexpr COLORREF kEmptyPicture = 0x000000;
}

BOOL CPictureCtrlnew::ShowPicture(LPCWSTR path) {
  HWND window = m_hWnd;
  if (!orv::controls::CanShowPictures(window)) return FALSE;
  if (!m_picture.Load(path)) return FALSE;
  ::InvalidateRect(window, nullptr, FALSE);
  return TRUE;
}

void CPictureCtrlnew::FreeData() {
  m_picture.Clear();
  if (m_hWnd) Invalidate(FALSE);
}

void CPictureCtrlnew::DrawGuides(CDC*, const CRect&) {}

BOOL CPictureCtrlnew::OnEraseBkgnd(CDC*) { return TRUE; }

void CPictureCtrlnew::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  if (rc.IsRectEmpty()) return;
  CMemDCC mem(&dc, rc);
  m_picture.Draw(mem.m_hDC, rc, kEmptyPicture);
  DrawGuides(&mem, rc);
}
