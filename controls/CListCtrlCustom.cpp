#include "controls/CListCtrlCustom.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CListCtrlCustom, CListCtrl)

BEGIN_MESSAGE_MAP(CListCtrlCustom, CListCtrl)
END_MESSAGE_MAP()

CWnd* CListCtrlCustom::GetCellWindow(int row, int column) const {
  auto it = m_cellWindows.find({row, column});
  return it == m_cellWindows.end() ? nullptr : it->second;
}
