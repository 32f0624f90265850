/*
 * Reads item text out of list and combo boxes and routes their reflected owner-draw messages to
 * virtual methods. Text takes two messages, one for the length and one for the characters.
 * WM_MEASUREITEM goes through a template shared by both classes, while drawing arrives separately
 * through OnReflectedDrawItem.
 */
#include "platform/afx/afx_listbox.h"

IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

void CListBox::GetText(int i, CString& s) const {
  int n = GetTextLen(i);
  // A bad index gives -1; emptying s keeps the caller from reading stale text.
  if (n < 0) {
    s.Empty();
    return;
  }
  // The buffer has room for n characters plus the terminator the control also writes.
  SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.GetBufferSetLength(n)));
  s.ReleaseBuffer(n);
}

void CComboBox::GetLBText(int i, CString& s) const {
  int n = GetLBTextLen(i);
  if (n < 0) {
    s.Empty();
    return;
  }
  SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.GetBufferSetLength(n)));
  s.ReleaseBuffer(n);
}

namespace {
// An owner-drawn list's reflected WM_MEASUREITEM: the map first, then MeasureItem.
template <class Control>
BOOL ReflectMeasure(Control* c, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // FALSE sends other messages on to CWnd::OnChildNotify.
  if (message != WM_MEASUREITEM) return FALSE;
  if (c->ReflectChildNotify(message, wParam, lParam, result)) return TRUE;
  c->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
  if (result) *result = TRUE;
  return TRUE;
}
}  // namespace

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectMeasure(this, message, wParam, lParam, result) || CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CListBox::OnReflectedDrawItem(LPDRAWITEMSTRUCT dis) {
  DrawItem(dis);
  return TRUE;
}

BOOL CComboBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectMeasure(this, message, wParam, lParam, result) || CWnd::OnChildNotify(message, wParam, lParam, result);
}

BOOL CComboBox::OnReflectedDrawItem(LPDRAWITEMSTRUCT dis) {
  DrawItem(dis);
  return TRUE;
}
