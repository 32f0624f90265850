// The report-view list of the main window's files: each cell can carry an
// embedded child window (the file row panels), kept in step with the items
// and columns and moved onto the visible cells after every scroll, resize
// or header drag. The list owns its cell windows.
#pragma once

#include <vector>

#include "controls/CSkinVerticleScrollbar.h"
#include "platform/afxwin.h"

class CListCtrlCustom : public CListCtrl {
  DECLARE_DYNAMIC(CListCtrlCustom)
 public:
  using PlaceCallback = BOOL (*)(CListCtrlCustom* list, CWnd* cell, const CRect& rect);

  CListCtrlCustom() = default;
  ~CListCtrlCustom() override;

  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id);

  // FALSE for a cell outside the list. A window already in the cell goes.
  BOOL SetCellWindow(int row, int column, CWnd* window);
  // Null (or the item's text) for a row or column past the list's.
  CWnd* GetCellWindow(int row, int column) const;
  CString GetCellText(int row, int column) const;
  BOOL GetCellRect(int row, int column, CRect& rect) const;
  BOOL SetRowHeight(int height);
  void RepositionCellWindows();
  void DeleteAllCellWindows();
  // Puts the skinned bar (made on first use, a sibling of the list) 12 px
  // wide beside the list's right edge, 12 px taller than the list.
  void PlaceScrollBar();

  CSkinVerticleScrollbar m_SkinVerticleScrollbar;

  PlaceCallback m_pfnPlaceCell = nullptr;

 protected:
  void PreSubclassWindow() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnEndScroll(NMHDR* nm, LRESULT* result);
  afx_msg void OnClick(NMHDR* nm, LRESULT* result);
  afx_msg LRESULT OnDestroyPending(WPARAM, LPARAM);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnRepositionLater(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  using Row = std::vector<CWnd*>;
  int ColumnCount() const;
  // Hidden now, destroyed after the current message: a panel may be removed
  // from inside its own handler.
  void Retire(CWnd* window);
  void DestroyPending();
  void HideAll();
  void UpdateScrollState();
  int FirstRowTop() const;
  // At the end of a scrolled list the rows stand on the list's bottom edge:
  // the pixels the cells move down by (0 elsewhere).
  int EndShift() const;
  int m_nLaidOutTop = 0;
  int m_nWheel = 0;  // wheel turn not yet a whole notch
  bool m_bRepositionPosted = false;

  std::vector<Row> m_rows;
  std::vector<CWnd*> m_pending;
  CImageList m_rowHeight;
};
