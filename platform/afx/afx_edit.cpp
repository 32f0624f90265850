/*
 * Creates the window of an edit control through CWnd::Create.
 */
#include "platform/afx/afx_edit.h"

IMPLEMENT_DYNAMIC(CEdit, CWnd)

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_EDIT, L"", style, rect, parent, id);
}
