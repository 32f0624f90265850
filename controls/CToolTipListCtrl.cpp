/*
 * Runs a report list whose cells have their own tooltip texts and whose header clicks sort the
 * rows. The texts live in a map keyed by row and column: a hit test names the cell as a tool, and
 * the text request that follows looks the cell up again under the cursor. A header click passes
 * through OnNotify to SortByColumn, which settles the direction, takes a snapshot of the column's
 * texts by item data and lets the list call CompareRows. Because of that key, rows need distinct
 * item data for the typed comparisons.
 */
#include "controls/CToolTipListCtrl.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CToolTipListCtrl, CListCtrl)

BEGIN_MESSAGE_MAP(CToolTipListCtrl, CListCtrl)
  ON_WM_LBUTTONDOWN()
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
END_MESSAGE_MAP()

namespace {
// The column fills the low 16 bits and the row the bits above, so row 2, column 3 gives 0x20003
// and neighbouring cells count as different tools.
UINT_PTR ToolId(int row, int column) { return (static_cast<UINT_PTR>(row) << 16) | static_cast<UINT_PTR>(column & 0xFFFF); }
}  // namespace

BOOL CToolTipListCtrl::DeleteAllItems() {
  BOOL ok = CListCtrl::DeleteAllItems();
  DeleteAllToolTips();
  return ok;
}

// The texts of the rows below move up with their rows.
BOOL CToolTipListCtrl::DeleteItem(int row) {
  if (!SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(row), 0)) return FALSE;
  // Map keys cannot be changed in place, hence the second map. Deleting row 2 drops its texts,
  // turns (3, 0) into (2, 0) and leaves (1, 0) alone.
  std::map<std::pair<int, int>, CString> moved;
  for (auto& [key, text] : m_tips) {
    if (key.first == row) continue;
    moved[{key.first > row ? key.first - 1 : key.first, key.second}] = std::move(text);
  }
  m_tips = std::move(moved);
  return TRUE;
}

BOOL CToolTipListCtrl::SetItemToolTipText(int row, int column, LPCTSTR text) {
  m_tips[{row, column}] = text ? text : L"";
  return TRUE;
}

CString CToolTipListCtrl::GetItemToolTipText(int row, int column) const {
  auto it = m_tips.find({row, column});
  return it == m_tips.end() ? CString() : it->second;
}

INT_PTR CToolTipListCtrl::OnToolHitTest(CPoint point, TOOLINFO* ti) const {
  LVHITTESTINFO hit{};
  hit.pt = point;
  SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // Only the parts of a cell in m_nHitMask count; -1 tells the framework there is no tool here.
  if (hit.iItem < 0 || !(hit.flags & static_cast<UINT>(m_nHitMask))) return -1;
  const UINT_PTR id = ToolId(hit.iItem, hit.iSubItem);
  if (ti) {
    ti->hwnd = m_hWnd;
    ti->uId = id;
    ti->uFlags = 0;
    ::GetClientRect(m_hWnd, &ti->rect);
    // The callback value makes the tooltip ask for the text later, and OnNotify catches that
    // request.
    ti->lpszText = LPSTR_TEXTCALLBACKW;
  }
  return static_cast<INT_PTR>(id);
}

BOOL CToolTipListCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (nm && (nm->code == TTN_NEEDTEXTW || nm->code == TTN_NEEDTEXTA) && OnToolTipText(nm, result)) return TRUE;
  if (nm && nm->code == HDN_ITEMCLICKW) {
    SortByColumn(reinterpret_cast<NMHEADERW*>(lParam)->iItem, TRUE);
    if (result) *result = 0;
    return TRUE;
  }
  return CListCtrl::OnNotify(wParam, lParam, result);
}

// The whole text is handed over by pointer (the notification's own buffer
// holds only 80 characters).
BOOL CToolTipListCtrl::OnToolTipText(NMHDR* nm, LRESULT* result) {
  auto* info = reinterpret_cast<NMTTDISPINFOW*>(nm);
  if (nm->hwndFrom == m_hWnd && (info->uFlags & TTF_IDISHWND)) return FALSE;
  CPoint p;
  ::GetCursorPos(&p);
  ScreenToClient(&p);
  LVHITTESTINFO hit{};
  hit.pt = p;
  SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  // The tooltip receives a bare pointer, so the text must sit in a member that outlives this call;
  // the next request replaces it.
  m_shownTip = hit.iItem >= 0 ? GetItemToolTipText(hit.iItem, hit.iSubItem) : CString();
  info->lpszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(m_shownTip));
  if (result) *result = 0;
  return TRUE;
}

void CToolTipListCtrl::OnLButtonDown(UINT flags, CPoint point) {
  // Checks are cleared before the base class acts, so a check it sets for this click survives.
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetCheck(i)) SetCheck(i, FALSE);
  CListCtrl::OnLButtonDown(flags, point);
}

void CToolTipListCtrl::OnCustomDraw(NMHDR* nm, LRESULT* result) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
  if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
    cd->clrTextBk = (cd->nmcd.dwItemSpec % 2) ? 0xC4E3D3 : 0xFFFFFF;
    *result = CDRF_NEWFONT;
    return;
  }
  *result = CDRF_DODEFAULT;
}

void CToolTipListCtrl::EnsureSortRecords() {
  CHeaderCtrl* header = GetHeaderCtrl();
  const int n = header ? header->GetItemCount() : 0;
  for (int c = 0; c < n; ++c)
    if (!SortRecord(c)) m_columns.push_back(SortColumn{c, kSortable, kText, nullptr});
}

const CToolTipListCtrl::SortColumn* CToolTipListCtrl::SortRecord(int column) const {
  for (const SortColumn& c : m_columns)
    if (c.column == column) return &c;
  return nullptr;
}

void CToolTipListCtrl::SetColumnSortType(int column, int flags, int type, CompareFn compare) {
  for (SortColumn& c : m_columns)
    if (c.column == column) {
      c = SortColumn{column, flags, type, compare};
      return;
    }
  m_columns.push_back(SortColumn{column, flags, type, compare});
}

BOOL CToolTipListCtrl::SortByColumn(int column, BOOL toggle) {
  EnsureSortRecords();
  SortColumn* rec = nullptr;
  for (SortColumn& c : m_columns)
    if (c.column == column) rec = &c;
  if (!rec || !(rec->flags & (kAscending | kDescending | kSortable))) return FALSE;
  // Only sortable columns change direction. From kSortable alone (4) the flags become 6, and a
  // toggle makes them 5, so a first header click sorts ascending; without toggle it sorts
  // descending.
  if (rec->flags & kSortable) {
    if (!(rec->flags & (kAscending | kDescending)))
      rec->flags |= kDescending;
    if (toggle) rec->flags ^= (kAscending | kDescending);
  }
  CHeaderCtrl* header = GetHeaderCtrl();
  auto setArrow = [&](int col, int arrow) {
    if (!header || col < 0) return;
    HDITEMW hd{};
    hd.mask = HDI_FORMAT;
    header->GetItem(col, &hd);
    hd.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    hd.fmt |= arrow;
    header->SetItem(col, &hd);
  };
  setArrow(m_nSortColumn, 0);
  // CompareRows finds its column through this member, so it must be set before SortItems.
  m_nSortColumn = column;
  m_sortTexts.clear();
  for (int i = 0; i < GetItemCount(); ++i) m_sortTexts[static_cast<LPARAM>(GetItemData(i))] = GetItemText(i, column);
  SortItems(&CompareRows, reinterpret_cast<DWORD_PTR>(this));
  m_sortTexts.clear();
  setArrow(column, (rec->flags & kDescending) ? HDF_SORTDOWN : HDF_SORTUP);
  return TRUE;
}

int CALLBACK CToolTipListCtrl::CompareRows(LPARAM a, LPARAM b, LPARAM self) {
  auto* me = reinterpret_cast<CToolTipListCtrl*>(self);
  const SortColumn* rec = me->SortRecord(me->m_nSortColumn);
  if (!rec) return 0;
  const int dir = me->Direction(*rec);
  // A list-wide function wins over the column's own and gets its own parameter; the column's gets
  // the sort column's index.
  if (CompareFn fn = me->m_pCompare ? me->m_pCompare : rec->compare)
    return fn(a, b, me->m_pCompare ? me->m_nCompareParam : me->m_nSortColumn) * dir;
  auto ia = me->m_sortTexts.find(a), ib = me->m_sortTexts.find(b);
  if (ia == me->m_sortTexts.end() || ib == me->m_sortTexts.end()) return 0;
  const CString& ta = ia->second;
  const CString& tb = ib->second;
  int r = 0;
  switch (rec->type) {
    case kNone: r = 0; break;
    case kNumber: {
      // wcstol reads the leading integer, so "12 kB" counts as 12 and a text without a number in
      // front as 0.
      long d = std::wcstol(ta, nullptr, 10) - std::wcstol(tb, nullptr, 10);
      r = d < 0 ? -1 : d > 0 ? 1 : 0;
      break;
    }
    case kDate: {
      DATE da = 0, db = 0;
      ::VarDateFromStr(ta, 0, 0, &da);
      ::VarDateFromStr(tb, 0, 0, &db);
      // A DATE counts days; times 86400 the difference is in seconds, and values less than half a
      // second apart are equal.
      r = std::fabs(da - db) * 86400.0 < 0.5 ? 0 : (da < db ? -1 : 1);
      break;
    }
    default: r = std::wcscmp(ta, tb); r = r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  return r * dir;
}
