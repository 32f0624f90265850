#include "controls/CListCtrlCustom.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CListCtrlCustom, CListCtrl)

namespace {
constexpr COLORREF kBackground = 0x423838;
constexpr UINT WM_DESTROY_PENDING_CELLS = WM_USER + 0x2F1;
constexpr UINT WM_REPOSITION_CELLS = WM_USER + 0x2F2;
}  // namespace

BEGIN_MESSAGE_MAP(CListCtrlCustom, CListCtrl)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
  ON_NOTIFY_REFLECT(LVN_ENDSCROLL, OnEndScroll)
  ON_NOTIFY_REFLECT(NM_CLICK, OnClick)
  ON_MESSAGE(WM_DESTROY_PENDING_CELLS, OnDestroyPending)
  ON_MESSAGE(WM_REPOSITION_CELLS, OnRepositionLater)
END_MESSAGE_MAP()

CListCtrlCustom::~CListCtrlCustom() {
  DeleteAllCellWindows();
  DestroyPending();
}

// Rows keep the order they were added in: the item texts are row numbers,
// which a sorted list would put "10" before "2".
constexpr DWORD kSortStyles = LVS_SORTASCENDING | LVS_SORTDESCENDING;

BOOL CListCtrlCustom::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CListCtrl::Create((style & ~kSortStyles) | LVS_REPORT, rect, parent, id)) return FALSE;
  ModifyStyle(kSortStyles, LVS_REPORT);
  return TRUE;
}

BOOL CListCtrlCustom::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  if (!CListCtrl::CreateEx(exStyle, (style & ~kSortStyles) | LVS_REPORT, rect, parent, id)) return FALSE;
  ModifyStyle(kSortStyles, LVS_REPORT);
  return TRUE;
}

void CListCtrlCustom::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  ModifyStyle(kSortStyles, 0);
}

int CListCtrlCustom::ColumnCount() const {
  HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER, 0, 0));
  if (header) return static_cast<int>(::SendMessage(header, HDM_GETITEMCOUNT, 0, 0));
  // A list without a header (LVS_NOCOLUMNHEADER) still has its columns.
  int count = 0;
  LVCOLUMN column{};
  column.mask = LVCF_WIDTH;
  while (GetColumn(count, &column)) ++count;
  return count;
}

void CListCtrlCustom::Retire(CWnd* window) {
  if (!window) return;
  if (window->m_hWnd) window->ShowWindow(SW_HIDE);
  m_pending.push_back(window);
  if (m_pending.size() == 1 && m_hWnd) PostMessage(WM_DESTROY_PENDING_CELLS);
}

void CListCtrlCustom::DestroyPending() {
  std::vector<CWnd*> going;
  going.swap(m_pending);
  for (CWnd* w : going) {
    if (w->m_hWnd) w->DestroyWindow();
    delete w;
  }
}

LRESULT CListCtrlCustom::OnDestroyPending(WPARAM, LPARAM) {
  DestroyPending();
  return 0;
}

LRESULT CListCtrlCustom::OnRepositionLater(WPARAM, LPARAM) {
  m_bRepositionPosted = false;
  RepositionCellWindows();
  return 0;
}

int CListCtrlCustom::FirstRowTop() const {
  CRect rc;
  if (GetItemCount() == 0 || !GetItemRect(std::max(0, GetTopIndex()), &rc, LVIR_BOUNDS)) return 0;
  return rc.top;
}

void CListCtrlCustom::OnDestroy() {
  // The bar is the parent's child and points at this list.
  if (m_SkinVerticleScrollbar.GetSafeHwnd()) m_SkinVerticleScrollbar.DestroyWindow();
  DeleteAllCellWindows();
  DestroyPending();
  CListCtrl::OnDestroy();
}

BOOL CListCtrlCustom::SetCellWindow(int row, int column, CWnd* window) {
  if (row < 0 || row >= GetItemCount() || column < 0 || column >= ColumnCount()) return FALSE;
  if (static_cast<int>(m_rows.size()) <= row) m_rows.resize(static_cast<std::size_t>(row) + 1);
  Row& cells = m_rows[static_cast<std::size_t>(row)];
  if (static_cast<int>(cells.size()) < ColumnCount()) cells.resize(static_cast<std::size_t>(ColumnCount()), nullptr);
  CWnd*& cell = cells[static_cast<std::size_t>(column)];
  if (cell && cell != window) Retire(cell);
  cell = window;
  if (window && window->m_hWnd) window->SetParent(this);
  RepositionCellWindows();
  return TRUE;
}

CWnd* CListCtrlCustom::GetCellWindow(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || column < 0) return nullptr;
  const Row& cells = m_rows[static_cast<std::size_t>(row)];
  return column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)] : nullptr;
}

CString CListCtrlCustom::GetCellText(int row, int column) const {
  if (CWnd* w = GetCellWindow(row, column); w && w->m_hWnd) {
    CString text;
    w->GetWindowText(text);
    return text;
  }
  if (row < 0 || row >= GetItemCount()) return CString();
  return GetItemText(row, column);
}

BOOL CListCtrlCustom::GetCellRect(int row, int column, CRect& rect) const {
  if (!GetSubItemRect(row, column, LVIR_BOUNDS, rect)) return FALSE;
  if (column == 0) rect.right = rect.left + GetColumnWidth(0);
  rect.OffsetRect(0, EndShift());
  return TRUE;
}

// The list scrolls by whole rows: at its last position the last row would
// stand at the top with empty space under it; the rows move down to close
// that gap, the row before them showing in part.
int CListCtrlCustom::EndShift() const {
  const int count = GetItemCount();
  const int top = GetTopIndex();
  if (!m_hWnd || count == 0 || top <= 0) return 0;
  // A row shown in part would lie under a visible header.
  HWND header = reinterpret_cast<HWND>(::SendMessage(m_hWnd, LVM_GETHEADER, 0, 0));
  if (header && ::IsWindowVisible(header)) return 0;
  CRect last, client;
  if (!GetItemRect(count - 1, &last, LVIR_BOUNDS)) return 0;
  GetClientRect(&client);
  const int gap = client.bottom - last.bottom;
  return gap > 0 && gap < last.Height() ? gap : 0;
}

BOOL CListCtrlCustom::SetRowHeight(int height) {
  if (!m_rowHeight.Create(1, std::max(1, height), ILC_COLOR32, 1, 1)) return FALSE;
  SetImageList(&m_rowHeight, LVSIL_SMALL);
  RepositionCellWindows();
  // An item in and out makes the list apply the new height.
  int item = InsertItem(GetItemCount(), L"");
  if (item >= 0) DeleteItem(item);
  return TRUE;
}

void CListCtrlCustom::HideAll() {
  for (Row& cells : m_rows)
    for (CWnd* w : cells)
      if (w && w->m_hWnd) w->ShowWindow(SW_HIDE);
}

// The list's vertical scroll state in rows, for the skin bars that mirror it.
void CListCtrlCustom::UpdateScrollState() {
  const int count = GetItemCount();
  SCROLLINFO si{sizeof(si), SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, count - 1),
                static_cast<UINT>(std::max(1, GetCountPerPage())), std::max(0, GetTopIndex()), 0};
  SCROLLINFO now{sizeof(now), SIF_ALL, 0, 0, 0, 0, 0};
  if (::GetScrollInfo(m_hWnd, SB_VERT, &now) && now.nMin == si.nMin && now.nMax == si.nMax && now.nPage == si.nPage &&
      now.nPos == si.nPos)
    return;
  ::SetScrollInfo(m_hWnd, SB_VERT, &si, TRUE);
}

void CListCtrlCustom::RepositionCellWindows() {
  if (!m_hWnd) return;
  UpdateScrollState();
  m_SkinVerticleScrollbar.UpdateThumbPosition();
  // The row before the top one shows in part when the rows stand on the bottom edge.
  const int top = std::max(0, GetTopIndex() - (EndShift() > 0 ? 1 : 0));
  const int count = std::min(GetItemCount(), static_cast<int>(m_rows.size()));
  m_nLaidOutTop = FirstRowTop();
  CRect client;
  GetClientRect(&client);
  // Only the cells that leave the view are hidden, and a cell already where
  // it belongs is not moved: hiding every cell first drew every shown row
  // again at each change of the list (a row added, the column fitted).
  std::vector<const CWnd*> placed;
  bool below = false;  // this row and every one after it stay hidden
  for (int row = top; row < count && !below; ++row) {
    Row& cells = m_rows[static_cast<std::size_t>(row)];
    for (int column = 0; column < static_cast<int>(cells.size()); ++column) {
      CWnd* w = cells[static_cast<std::size_t>(column)];
      if (!w || !w->m_hWnd) continue;
      CRect cell;
      if (!GetCellRect(row, column, cell)) continue;
      if (cell.top > client.bottom) {
        below = true;
        break;
      }
      if (!m_pfnPlaceCell || !m_pfnPlaceCell(this, w, cell)) {
        CRect now;
        w->GetWindowRect(&now);
        ScreenToClient(&now);
        if (now != cell || !w->IsWindowVisible()) w->MoveWindow(&cell, TRUE);
      }
      w->ShowWindow(SW_SHOW);
      placed.push_back(w);
    }
  }
  for (Row& cells : m_rows)
    for (CWnd* w : cells)
      if (w && w->m_hWnd && std::find(placed.begin(), placed.end(), w) == placed.end()) w->ShowWindow(SW_HIDE);
}

void CListCtrlCustom::PlaceScrollBar() {
  CWnd* parent = GetParent();
  if (!m_hWnd || !parent) return;
  CRect rc;
  GetWindowRect(&rc);
  parent->ScreenToClient(&rc);
  const CRect bar(rc.right, rc.top, rc.right + 12, rc.bottom + 12);
  m_SkinVerticleScrollbar.m_pList = this;
  if (!m_SkinVerticleScrollbar.GetSafeHwnd()) {
    if (!m_SkinVerticleScrollbar.Create(L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, bar, parent)) return;
  } else {
    m_SkinVerticleScrollbar.MoveWindow(&bar);
  }
  UpdateScrollState();
  m_SkinVerticleScrollbar.UpdateThumbPosition();
}

void CListCtrlCustom::DeleteAllCellWindows() {
  for (Row& cells : m_rows)
    for (CWnd* w : cells) Retire(w);
  m_rows.clear();
}

void CListCtrlCustom::OnEndScroll(NMHDR*, LRESULT* result) {
  RepositionCellWindows();
  *result = 0;
}

void CListCtrlCustom::OnClick(NMHDR*, LRESULT* result) { *result = 0; }

BOOL CListCtrlCustom::OnEraseBkgnd(CDC*) { return TRUE; }

void CListCtrlCustom::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER, 0, 0));
  if (header && ::IsWindowVisible(header)) {
    CRect hr;
    ::GetWindowRect(header, &hr);
    rc.top += hr.Height();
  }
  // The header takes its height once the window is first shown: rows laid
  // out before then would cover it.
  if (FirstRowTop() != m_nLaidOutTop && !m_bRepositionPosted) {
    m_bRepositionPosted = true;
    PostMessage(WM_REPOSITION_CELLS);
  }
  if (rc.IsRectEmpty()) return;
  // One fill: nothing to flicker, so no picture of the whole list to make
  // (the rows are windows of their own, drawn by themselves).
  dc.FillSolidRect(&rc, kBackground);
}

BOOL CListCtrlCustom::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
  HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER, 0, 0));
  if (nm && nm->hwndFrom == header) {
    switch (nm->code) {
      case HDN_BEGINTRACK: HideAll(); break;
      case HDN_ENDTRACK: RepositionCellWindows(); break;
      case HDN_DIVIDERDBLCLICK:
        if (result) *result = 1;
        return TRUE;
      default: break;
    }
  }
  return CListCtrl::OnNotify(wParam, lParam, result);
}

LRESULT CListCtrlCustom::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The bookkeeping needs the row before the list forgets it.
  const int deleted = message == LVM_DELETEITEM ? static_cast<int>(wParam) : -1;
  if (message == WM_MOUSEWHEEL) {
    // One row a notch: the rows are tall, and three lines a notch jumped
    // over rows the user never saw.
    m_nWheel += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = m_nWheel / WHEEL_DELTA;
    m_nWheel -= notches * WHEEL_DELTA;
    for (int i = 0; i < std::abs(notches); ++i) SendMessage(WM_VSCROLL, notches > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    RepositionCellWindows();
    return 0;
  }
  LRESULT result = CListCtrl::WindowProc(message, wParam, lParam);
  switch (message) {
    case WM_VSCROLL:
      if (LOWORD(wParam) == SB_THUMBTRACK || LOWORD(wParam) == SB_THUMBPOSITION) {
        // Whole rows, from where the list now stands; nothing to divide by
        // when the list has no rows or no height.
        CRect item;
        int target = static_cast<short>(HIWORD(wParam));
        if (GetItemCount() > 0 && GetItemRect(0, &item, LVIR_BOUNDS) && item.Height() > 0) {
          int dy = (target - GetTopIndex()) * item.Height();
          if (dy) Scroll(CSize(0, dy));
        }
        RepositionCellWindows();
        return 1;
      }
      break;
    // The thumb follows the keys once the list has moved (Reposition updates it).
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SIZE: RepositionCellWindows(); break;
    case LVM_DELETEITEM:
      if (result && deleted >= 0 && deleted < static_cast<int>(m_rows.size())) {
        for (CWnd* w : m_rows[static_cast<std::size_t>(deleted)]) Retire(w);
        m_rows.erase(m_rows.begin() + deleted);
      }
      RepositionCellWindows();
      break;
    case LVM_DELETEALLITEMS: DeleteAllCellWindows(); break;
    case LVM_DELETECOLUMN:
      if (result) {
        const auto column = static_cast<std::size_t>(wParam);
        for (Row& cells : m_rows)
          if (column < cells.size()) {
            Retire(cells[column]);
            cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(column));
          }
      }
      RepositionCellWindows();
      break;
    case LVM_INSERTITEM:
      if (static_cast<int>(result) >= 0) {
        auto at = static_cast<std::size_t>(result);
        if (at > m_rows.size()) m_rows.resize(at);
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), Row(static_cast<std::size_t>(ColumnCount()), nullptr));
      }
      RepositionCellWindows();
      break;
    case LVM_INSERTCOLUMN:
      if (static_cast<int>(result) >= 0)
        for (Row& cells : m_rows)
          cells.insert(cells.begin() + std::min(static_cast<std::ptrdiff_t>(result), static_cast<std::ptrdiff_t>(cells.size())),
                       nullptr);
      RepositionCellWindows();
      break;
    default: break;
  }
  return result;
}
