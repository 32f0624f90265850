// A report list with a tooltip text per cell, header-click sorting by the
// column's type and alternating row colours.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "platform/afxwin.h"

class CToolTipListCtrl : public CListCtrl {
  DECLARE_DYNAMIC(CToolTipListCtrl)
 public:
  enum SortFlags { kAscending = 1, kDescending = 2, kSortable = 4 };
  enum SortType { kNone = 0, kNumber = 1, kText = 2, kDate = 3 };
  using CompareFn = int (*)(LPARAM a, LPARAM b, LPARAM param);
  struct SortColumn {
    int column;
    int flags;
    int type;
    CompareFn compare;
  };

  CToolTipListCtrl() = default;
  ~CToolTipListCtrl() override = default;

  virtual BOOL DeleteAllItems();
  virtual BOOL DeleteItem(int row);
  virtual void DeleteAllToolTips() { m_tips.clear(); }
  virtual BOOL SetItemToolTipText(int row, int column, LPCTSTR text);
  virtual CString GetItemToolTipText(int row, int column) const;

  int SetToolTipHitMask(int mask) { return std::exchange(m_nHitMask, mask); }
  void SetColumnSortType(int column, int flags, int type, CompareFn compare = nullptr);
  void SetCompare(CompareFn fn, LPARAM param) {
    m_pCompare = fn;
    m_nCompareParam = param;
  }
  BOOL SortByColumn(int column, BOOL toggle = TRUE);
  int SortColumnIndex() const { return m_nSortColumn; }
  const SortColumn* SortRecord(int column) const;

  INT_PTR OnToolHitTest(CPoint point, TOOLINFO* ti) const override;

 protected:
  static int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM self);
  void EnsureSortRecords();
  int Direction(const SortColumn& c) const { return (c.flags & kDescending) ? -1 : 1; }
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  BOOL OnToolTipText(NMHDR* nm, LRESULT* result);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnCustomDraw(NMHDR* nm, LRESULT* result);

  std::vector<SortColumn> m_columns;
  // Texts keyed by (row, column): a key made of row·100 + column clashed
  // from 100 columns on.
  std::map<std::pair<int, int>, CString> m_tips;
  mutable CString m_shownTip;  // the text handed to the tooltip, whole
  int m_nHitMask = LVHT_ONITEMLABEL;
  int m_nSortColumn = -1;
  CompareFn m_pCompare = nullptr;
  LPARAM m_nCompareParam = 0;
  // The sort column's texts by row data, taken before a sort: the list
  // reorders its rows while it compares them.
  std::map<LPARAM, CString> m_sortTexts;

  DECLARE_MESSAGE_MAP()
};
