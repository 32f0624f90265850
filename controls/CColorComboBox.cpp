/*
 * Answers the colour queries for the combo box and its child windows with the brush for the
 * current m_bHot. A mouse move makes it hot through EnterHot, and the hover timer ends that, both
 * repainting.
 */
#include "controls/CColorComboBox.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CColorComboBox, CComboBox)

BEGIN_MESSAGE_MAP(CColorComboBox, CComboBox)
  ON_WM_CTLCOLOR()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CColorComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_CTLCOLOREDIT) return CComboBox::OnChildNotify(message, wParam, lParam, result);
  HBRUSH brush = StateColours(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
  if (result) *result = reinterpret_cast<LRESULT>(brush);
  return TRUE;
}

HBRUSH CColorComboBox::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == CTLCOLOR_MSGBOX || ctlColor == CTLCOLOR_EDIT || ctlColor == CTLCOLOR_LISTBOX) return StateColours(dc);
  return CComboBox::OnCtlColor(dc, wnd, ctlColor);
}

void CColorComboBox::OnMouseMove(UINT flags, CPoint point) {
  EnterHot(this);
  CComboBox::OnMouseMove(flags, point);
}

void CColorComboBox::OnTimer(UINT_PTR id) {
  // Ticks with another id may be the combo box's own and must reach it.
  if (!HoverTimer(this, id)) CComboBox::OnTimer(id);
}
