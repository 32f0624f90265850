/*
 * Passes every window message on to CListCtrl, overriding only the result of thumb drags, and
 * forwards reflected clicks to a callback.
 */
#include "editor/listEffect.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(listEffect, CListCtrl)

BEGIN_MESSAGE_MAP(listEffect, CListCtrl)
  ON_NOTIFY_REFLECT(NM_CLICK, OnNMClick)
END_MESSAGE_MAP()

LRESULT listEffect::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool scroll = message == WM_VSCROLL || message == WM_HSCROLL;
  // A scroll code only when `scroll` holds; other messages pack wParam differently.
  const WORD code = LOWORD(wParam);
  if (scroll && (code == SB_THUMBTRACK || code == SB_THUMBPOSITION)) {
    CListCtrl::WindowProc(message, wParam, lParam);
    return 1;
  }
  return CListCtrl::WindowProc(message, wParam, lParam);
}

void listEffect::OnNMClick(NMHDR* nm, LRESULT* result) {
  *result = 0;
  // Calling an empty std::function would throw.
  if (m_onClick) m_onClick(reinterpret_cast<NMITEMACTIVATE*>(nm)->iItem);
}
