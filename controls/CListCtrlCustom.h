// The report-view list of the main window's files: each cell can carry an
// embedded child window (the file row panels).
#pragma once

#include <map>
#include <utility>

#include "platform/afxwin.h"

class CListCtrlCustom : public CListCtrl {
  DECLARE_DYNAMIC(CListCtrlCustom)
 public:
  CListCtrlCustom() = default;
  ~CListCtrlCustom() override = default;

  // The child window embedded in a cell, or null when the cell holds none.
  CWnd* GetCellWindow(int row, int column) const;

 protected:
  std::map<std::pair<int, int>, CWnd*> m_cellWindows;

  DECLARE_MESSAGE_MAP()
};
