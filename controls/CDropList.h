// The owner-drawn list inside a drop-down list button's popup: plain items
// and group headers (bold, with a rule), the last pick kept so an abandoned
// pick can be restored.
#pragma once

#include <vector>

#include "platform/afxwin.h"

struct DropListItem {
  BYTE header = 0;  // starts a group: drawn bold with a rule after the text
  COLORREF text = 0;
  COLORREF selectedText = 0;
};

class CDropList : public CListBox {
  DECLARE_DYNAMIC(CDropList)
 public:
  static constexpr UINT kId = 1125;
  // Sent to the popup as a WM_COMMAND code: Return picked the highlighted item.
  static constexpr UINT kPickedByKey = 0x100;

  CDropList() = default;
  ~CDropList() override = default;

  BOOL Create(const RECT& rect, CWnd* parent);

  int AddString(LPCTSTR text);
  // -1 (nothing added) when the group is more than one past the group count.
  int AddGroupItem(LPCTSTR text, int group, COLORREF text_colour, COLORREF selected_colour);
  int InsertItem(int group, LPCTSTR text);
  // The remaining count; -1 for an index out of range. A header goes with
  // the items of its group.
  int DeleteString(int index);
  void ResetContent();
  void SetHighlightColor(COLORREF colour);
  void SetBackColor(COLORREF colour);
  // Only the first call has an effect.
  void SetItemFont(CFont* font);

  int SavedIndex() const { return m_nSavedIndex; }
  void SetSavedIndex(int index) { m_nSavedIndex = index; }
  const DropListItem* ItemRecord(int index) const;
  // Highlights the item that reads `text` (the button's caption) and keeps it
  // as the pick an Esc returns to; nothing changes when no item reads it.
  void HighlightPick(const CString& text);
  int ItemHeight() const;

  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  BOOL OnReflectedDrawItem(LPDRAWITEMSTRUCT dis) override {
    DrawItem(dis);
    return TRUE;
  }
  afx_msg HBRUSH CtlColor(CDC* dc, UINT code);
  afx_msg void OnKillFocus(CWnd* next);
  afx_msg void OnSize(UINT type, int cx, int cy);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg UINT OnGetDlgCode();
  DECLARE_MESSAGE_MAP()

 private:
  int InsertRecord(int at, LPCTSTR text, const DropListItem& item);
  // The highlight moved by a key: the next item that is no group header,
  // `step` items on (a page for the page keys), kept within the list.
  void MoveHighlight(int step);

  int m_nGroupCount = 0;
  int m_nSavedIndex = 0;
  std::vector<DropListItem> m_items;  // parallel to the list box's items
  CRect m_rcClient;
  CFont* m_pItemFont = nullptr;
  CFont m_boldFont;
  CPen m_itemPen;
  CBrush m_itemBrush;
  CBrush m_selectionBrush;
  COLORREF m_crItem = 0xFFFFFF;
};
