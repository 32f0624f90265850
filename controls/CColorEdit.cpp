/*
 * Colours the edit when its parent's colour query is reflected to OnChildNotify. EnterHot and
 * HoverTimer switch m_bHot and invalidate, which brings on the next query.
 */
#include "controls/CColorEdit.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CColorEdit, CEdit)

BEGIN_MESSAGE_MAP(CColorEdit, CEdit)
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CColorEdit::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // A disabled or read-only edit asks with WM_CTLCOLORSTATIC, so both messages are taken and the
  // enabled state is tested separately.
  if (message != WM_CTLCOLOREDIT && message != WM_CTLCOLORSTATIC)
    return CEdit::OnChildNotify(message, wParam, lParam, result);
  CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
  HBRUSH brush;
  if (!IsWindowEnabled())
    brush = ApplyDisabled(dc);
  else if (m_bHot && m_bHotTracking)
    brush = ApplyHot(dc);
  else
    brush = ApplyNormal(dc);
  if (result) *result = reinterpret_cast<LRESULT>(brush);
  return TRUE;
}

void CColorEdit::OnMouseMove(UINT flags, CPoint point) {
  if (m_bHotTracking) EnterHot(this);
  CEdit::OnMouseMove(flags, point);
}

// Routed here so the hot state ends when the pointer leaves.
void CColorEdit::OnTimer(UINT_PTR id) {
  if (!HoverTimer(this, id)) CEdit::OnTimer(id);
}
