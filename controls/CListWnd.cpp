#include "controls/CListWnd.h"

#include "controls/CDropButton.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CListWnd, CWnd)

BEGIN_MESSAGE_MAP(CListWnd, CWnd)
  ON_WM_SIZE()
  ON_WM_SHOWWINDOW()
  ON_WM_WINDOWPOSCHANGED()
  ON_LBN_SELCHANGE(CDropList::kId, OnSelChange)
  ON_CONTROL(CDropList::kPickedByKey, CDropList::kId, OnPickedByKey)
END_MESSAGE_MAP()

BOOL CListWnd::Create(CDropButton* button) {
  m_pButton = button;
  LPCTSTR cls = AfxRegisterWndClass(CS_SAVEBITS, nullptr, nullptr, nullptr);
  if (!CreateEx(WS_EX_TOPMOST, cls, L"", WS_POPUP | WS_BORDER, 0, 0, 200, 200, button->GetSafeHwnd(), nullptr))
    return FALSE;
  CRect rc;
  GetClientRect(&rc);
  return m_list.Create(rc, this);
}

void CListWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  if (m_list.m_hWnd) m_list.MoveWindow(0, 0, cx, cy);
}

void CListWnd::OnShowWindow(BOOL show, UINT status) {
  CWnd::OnShowWindow(show, status);
  if (!show && m_pButton && m_pButton->m_hWnd) m_pButton->Invalidate();
}

// The popup gone, the keys go to its button again (Return then reaches the
// dialog), not to a list no one sees.
void CListWnd::OnWindowPosChanged(WINDOWPOS* pos) {
  CWnd::OnWindowPosChanged(pos);
  if ((pos->flags & SWP_HIDEWINDOW) && ::GetFocus() == m_list.m_hWnd && m_pButton && m_pButton->m_hWnd)
    m_pButton->SetFocus();
}

void CListWnd::OnSelChange() {
  int picked = m_list.GetCurSel();
  const DropListItem* item = m_list.ItemRecord(picked);
  if (item && item->header) return;  // a group header is not a pick
  CRect rc;
  GetWindowRect(&rc);
  ShowWindow(SW_HIDE);
  POINT cursor{};
  ::GetCursorPos(&cursor);
  // A selection released away from the popup (a key press with the mouse
  // elsewhere) is abandoned: the earlier pick comes back and nobody is told.
  if (rc.PtInRect(cursor) && m_pButton)
    m_pButton->SendMessage(WM_DROPLIST_SELECT, static_cast<WPARAM>(picked), 0);
  else
    m_list.SetCurSel(m_list.SavedIndex());
}

void CListWnd::OnPickedByKey() {
  const int picked = m_list.GetCurSel();
  const DropListItem* item = m_list.ItemRecord(picked);
  if (!item || item->header) return;
  ShowWindow(SW_HIDE);
  if (m_pButton) m_pButton->SendMessage(WM_DROPLIST_SELECT, static_cast<WPARAM>(picked), 0);
}
