/*
 * Holds the rows of the popup list, optionally in groups under bold headers. m_items runs parallel
 * to the list box's rows, so rows must be added and removed through the methods that change both.
 * m_nSavedIndex is the row Esc and Tab go back to. Arrow and page keys move the highlight
 * silently, Return reports the pick to the parent window, and losing the focus hides that window.
 */
#include "controls/CDropList.h"

#include <algorithm>

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CDropList, CListBox)

BEGIN_MESSAGE_MAP(CDropList, CListBox)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_KILLFOCUS()
  ON_WM_SIZE()
  ON_WM_LBUTTONDOWN()
  ON_WM_KEYDOWN()
  ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

BOOL CDropList::Create(const RECT& rect, CWnd* parent) {
  m_itemPen.CreatePen(PS_SOLID, 1, m_crItem);
  m_itemBrush.CreateSolidBrush(m_crItem);
  m_selectionBrush.CreateSolidBrush(0xEFF7F7);
  // Without LBS_SORT the rows stay where AddGroupItem puts them, and LBS_HASSTRINGS keeps the
  // texts that GetText and FindStringExact need.
  constexpr DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS |
                          LBS_NOINTEGRALHEIGHT;
  if (!CListBox::Create(style, rect, parent, kId)) return FALSE;
  SendMessage(LB_SETITEMHEIGHT, 0, 16);
  return TRUE;
}

int CDropList::ItemHeight() const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, 0, 0)); }

const DropListItem* CDropList::ItemRecord(int index) const {
  // LB_ERR (-1) from a search also ends here as null.
  if (index < 0 || index >= static_cast<int>(m_items.size())) return nullptr;
  return &m_items[static_cast<std::size_t>(index)];
}

int CDropList::InsertRecord(int at, LPCTSTR text, const DropListItem& item) {
  int index = CListBox::InsertString(at, text);
  // A failed insert leaves m_items alone, so both stay the same length; for at = -1 the list box
  // returns the row it appended.
  if (index < 0) return index;
  m_items.insert(m_items.begin() + index, item);
  return index;
}

int CDropList::AddString(LPCTSTR text) {
  // Counting a group without a header makes InsertItem(1) add a plain item; otherwise the first
  // text would become header 1.
  if (GetCount() == 0) ++m_nGroupCount;
  if (GetCount() == 1) SetCurSel(m_nSavedIndex);
  return InsertItem(1, text);
}

int CDropList::AddGroupItem(LPCTSTR text, int group, COLORREF text_colour, COLORREF selected_colour) {
  // Groups are numbered from 1 without gaps: with 2 groups, 3 adds a header and 4 is refused.
  if (group > m_nGroupCount + 1) return -1;
  DropListItem item{0, text_colour, selected_colour};
  if (group == m_nGroupCount + 1) {
    item.header = 1;
    m_nGroupCount = group;
    return InsertRecord(-1, text, item);
  }
  int at = -1;
  if (group >= 1) {
    // Past the group's header (when the list has headers), then before the
    // first item of the group that sorts after the text.
    std::size_t i = 0;
    int headers = 0;
    for (std::size_t k = 0; k < m_items.size(); ++k)
      if (m_items[k].header && ++headers == group) {
        i = k + 1;
        break;
      }
    CString existing;
    // Rows H1, a, c, H2 and the new text b in group 1: i starts at 1, passes a and stops at c, so
    // b goes in at 2. Equal texts go after those present.
    for (; i < m_items.size() && !m_items[i].header; ++i) {
      GetText(static_cast<int>(i), existing);
      if (existing.CompareNoCase(text) > 0) break;
    }
    if (i < m_items.size()) at = static_cast<int>(i);
  }
  return InsertRecord(at, text, item);
}

int CDropList::InsertItem(int group, LPCTSTR text) { return AddGroupItem(text, group, 0, 0); }

int CDropList::DeleteString(int index) {
  if (index < 0 || index >= GetCount()) return -1;
  std::size_t end = static_cast<std::size_t>(index) + 1;
  // A header takes its items with it, and later groups move down one number.
  if (m_items[static_cast<std::size_t>(index)].header) {
    while (end < m_items.size() && !m_items[end].header) ++end;
    --m_nGroupCount;
  }
  // From the back, so the indices still to delete stay valid.
  for (std::size_t i = end; i-- > static_cast<std::size_t>(index);) CListBox::DeleteString(static_cast<UINT>(i));
  m_items.erase(m_items.begin() + index, m_items.begin() + static_cast<std::ptrdiff_t>(end));
  return GetCount();
}

void CDropList::ResetContent() {
  m_items.clear();
  m_nGroupCount = 0;
  m_nSavedIndex = 0;
  CListBox::ResetContent();
}

void CDropList::SetHighlightColor(COLORREF colour) {
  // This is the face of unselected rows and of the empty area; SetBackColor sets the selected
  // row's.
  m_crItem = colour;
  m_itemPen.DeleteObject();
  m_itemPen.CreatePen(PS_SOLID, 1, colour);
  m_itemBrush.DeleteObject();
  m_itemBrush.CreateSolidBrush(colour);
  if (m_hWnd) Invalidate();
}

void CDropList::SetBackColor(COLORREF colour) {
  m_selectionBrush.DeleteObject();
  m_selectionBrush.CreateSolidBrush(colour);
  if (m_hWnd) Invalidate();
}

void CDropList::SetItemFont(CFont* font) {
  // The first usable font is kept for good and must outlive the list.
  if (m_pItemFont || !font || !font->GetSafeHandle()) return;
  m_pItemFont = font;
  SetFont(font);
  LOGFONT lf{};
  font->GetLogFont(&lf);
  lf.lfWeight = FW_BOLD;
  m_boldFont.CreateFontIndirect(&lf);
  // A negative lfHeight is a character height, a positive one a cell height; -13 gives rows of 13.
  int height = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  if (height > 0) SendMessage(LB_SETITEMHEIGHT, 0, height);
}

HBRUSH CDropList::CtlColor(CDC*, UINT) { return static_cast<HBRUSH>(m_itemBrush.GetSafeHandle()); }

void CDropList::OnKillFocus(CWnd* next) {
  CListBox::OnKillFocus(next);
  if (CWnd* popup = GetParent(); popup && popup->IsWindowVisible()) popup->ShowWindow(SW_HIDE);
}

void CDropList::OnSize(UINT type, int cx, int cy) {
  CListBox::OnSize(type, cx, cy);
  GetClientRect(&m_rcClient);
}

void CDropList::DrawItem(LPDRAWITEMSTRUCT dis) {
  const DropListItem* item = ItemRecord(static_cast<int>(dis->itemID));
  // An empty list that has the focus asks to draw item -1.
  if (static_cast<int>(dis->itemID) < 0 || !item) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  CString text;
  GetText(static_cast<int>(dis->itemID), text);
  CRect rc(dis->rcItem);
  // Puts the outline outside the row: for a row on pixels 16 to 31 it falls on 15 and 32.
  rc.InflateRect(1, 1);
  bool selected = (dis->itemState & ODS_SELECTED) && !item->header;
  int saved = dc->SaveDC();
  dc->SelectObject(&m_itemPen);
  dc->SelectObject(selected ? &m_selectionBrush : &m_itemBrush);
  dc->SetTextColor(selected ? item->selectedText : item->text);
  dc->Rectangle(&rc);
  dc->SetBkMode(TRANSPARENT);
  CRect textRc = rc;
  textRc.left = 4;
  textRc.right -= 5;
  if (item->header) {
    if (m_boldFont.GetSafeHandle()) dc->SelectObject(&m_boldFont);
    dc->DrawText(text, &textRc, DT_SINGLELINE | DT_VCENTER);
    CSize extent = dc->GetTextExtent(text);
    CPen rule;
    rule.CreatePen(PS_SOLID, 1, item->text);
    dc->SelectObject(&rule);
    int y = rc.top + rc.Height() / 2;
    dc->MoveTo(textRc.left + extent.cx + 2, y);
    dc->LineTo(m_rcClient.right - 2, y);
    // Deselects the rule pen before its destructor deletes it.
    dc->RestoreDC(saved);
    return;
  }
  if (m_pItemFont) dc->SelectObject(m_pItemFont);
  dc->DrawText(text, &textRc, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  dc->RestoreDC(saved);
}

void CDropList::OnLButtonDown(UINT flags, CPoint point) {
  int before = GetCurSel();
  CListBox::OnLButtonDown(flags, point);
  // A click on the item already picked is a pick again: the list box itself
  // reports only a changed selection.
  int item = GetTopIndex() + point.y / std::max(1, ItemHeight());
  // With rows of 16 and row 3 on top, a click at y = 20 means row 4.
  if (GetCurSel() == before && before >= 0 && item == before && point.y >= 0 && m_hWnd)
    if (CWnd* parent = GetParent())
      parent->SendMessage(WM_COMMAND, MAKEWPARAM(kId, LBN_SELCHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

void CDropList::HighlightPick(const CString& text) {
  if (text.IsEmpty()) return;
  const int i = FindStringExact(-1, text);
  const DropListItem* item = ItemRecord(i);
  if (!item || item->header) return;
  SetCurSel(i);
  m_nSavedIndex = i;
}

void CDropList::MoveHighlight(int step) {
  const int n = GetCount();
  if (n <= 0 || step == 0) return;
  const int dir = step > 0 ? 1 : -1;
  int cur = GetCurSel();
  int to = cur < 0 ? (dir > 0 ? 0 : n - 1) : std::clamp(cur + step, 0, n - 1);
  // Past a header in the way of the move; at the list's end, back to the
  // nearest item.
  while (to >= 0 && to < n && ItemRecord(to)->header) to += dir;
  // Home with a header on row 0: to becomes 0, then -1, is clamped to 0 and goes on to row 1.
  if (to < 0 || to >= n)
    for (to = std::clamp(to, 0, n - 1); to >= 0 && to < n && ItemRecord(to)->header;) to -= dir;
  // SetCurSel sends no LBN_SELCHANGE, so the move is not reported as a pick.
  if (to >= 0 && to < n && to != cur) SetCurSel(to);
}

// The open list answers the keys as a combo box's does: the arrows and page
// keys move the highlight without picking (a plain list box would report each
// move as a pick), Return picks, Esc closes it and keeps the earlier pick,
// Tab closes it and leaves the pick as it was; the dialog under it stays.
void CDropList::OnKeyDown(UINT key, UINT repeat, UINT flags) {
  CWnd* popup = GetParent();
  // One row less than fits, and at least 1: a height of 100 with rows of 16 gives 6 - 1 = 5.
  const int page = std::max(1, m_rcClient.Height() / std::max(1, ItemHeight()) - 1);
  switch (key) {
    case VK_ESCAPE:
    case VK_TAB:
      SetCurSel(m_nSavedIndex);
      if (popup && popup->IsWindowVisible()) popup->ShowWindow(SW_HIDE);
      return;
    case VK_RETURN:
      if (popup) popup->SendMessage(WM_COMMAND, MAKEWPARAM(kId, kPickedByKey), reinterpret_cast<LPARAM>(m_hWnd));
      return;
    case VK_DOWN: MoveHighlight(1); return;
    case VK_UP: MoveHighlight(-1); return;
    case VK_NEXT: MoveHighlight(page); return;
    case VK_PRIOR: MoveHighlight(-page); return;
    case VK_HOME: MoveHighlight(-GetCount()); return;
    case VK_END: MoveHighlight(GetCount()); return;
    default: break;
  }
  CListBox::OnKeyDown(key, repeat, flags);
}

// Without these codes the dialog would take Return, Esc, Tab and the arrows before OnKeyDown.
UINT CDropList::OnGetDlgCode() { return DLGC_WANTALLKEYS | DLGC_WANTARROWS; }
