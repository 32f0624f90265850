/*
 * Lists the outcome of a batch and offers a link that opens the output folder. The data stays in
 * the application object's arrays, and ResultRows joins them into rows. OnInitDialog sets up the
 * columns first, because FillList puts the rows into them and FitStatusColumn then measures the
 * filled list to share out the width. Painting is adjusted in the custom draw handler, which
 * shortens only what is drawn.
 */
#include "ui/ResultDialog.h"

#include <algorithm>

#include "app/BrannochApp.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/sys/shell.h"
#include "ui/dialog_helpers.h"

IMPLEMENT_DYNAMIC(ResultDialog, CDialogEx)

BEGIN_MESSAGE_MAP(ResultDialog, CDialogEx)
  ON_WM_CTLCOLOR()
  ON_WM_LBUTTONDOWN()
  ON_WM_SETCURSOR()
  ON_STN_CLICKED(1181, OnStnClickedOpenFolder)
  ON_NOTIFY(NM_CUSTOMDRAW, 1064, OnCustomDrawResults)
END_MESSAGE_MAP()

ResultDialog::ResultDialog(CWnd* parent) : CDialogEx(IDD, parent) {}

void ResultDialog::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, 1064, m_lstResults);
  DDX_Control(dx, 1251, m_stcBand);
  DDX_Control(dx, 1265, m_stcTitle);
  DDX_Control(dx, 1256, m_stcLines[0]);
  DDX_Control(dx, 1257, m_stcLines[1]);
  DDX_Control(dx, 1258, m_stcLines[2]);
  DDX_Control(dx, IDOK, m_btnOk);
}

BOOL ResultDialog::OnInitDialog() {
  CDialogEx::OnInitDialog();
  m_brBody.CreateSolidBrush(0x6C6060);
  SetBackgroundColor(0x6C6060, FALSE);
  // If the cursor resource is not found this stays null, and OnSetCursor falls back to the arrow
  // over the link too.
  m_hLinkCursor = ::LoadCursor(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(271));
  // Columns show only in report style, so it is set before they are inserted.
  m_lstResults.ModifyStyle(0, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS);
  m_lstResults.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_ONECLICKACTIVATE);
  CString serial, name, status;
  serial.LoadString(126);
  name.LoadString(127);
  status.LoadString(128);
  m_lstResults.InsertColumn(0, serial, LVCFMT_CENTER, 60);
  m_lstResults.InsertColumn(1, name, LVCFMT_LEFT, 260);
  m_lstResults.InsertColumn(2, status, LVCFMT_CENTER, 87);
  m_stcBand.SetBackgroundColor(0x382423, FALSE);
  m_stcTitle.SetBackgroundColor(0x382423, FALSE);
  m_stcTitle.SetTextFont(L"Arial", 9, FALSE);
  m_stcTitle.SetTextColor(0x7D6867, FALSE);
  for (CXColorStatic& line : m_stcLines) line.SetBackgroundColor(0x5C5252, FALSE);
  m_btnOk.m_crText = 0xFFFFFF;
  m_btnOk.UpdateCaptionFont();
  // The link's font is made once, not per colour request.
  LOGFONT lf{};
  // Starts from the dialog's own font, so the link differs from the other text only by its
  // underline.
  if (CFont* font = GetFont()) font->GetLogFont(&lf);
  lf.lfUnderline = TRUE;
  m_fontLink.CreateFontIndirect(&lf);
  SendBandsBehind(this, {1251});
  FillList();
  return TRUE;
}

// Statuses exist only for files that got a job, so the status index is the file index less the
// files without media information so far. With files A, B, C, where B has no information, and two
// statuses, A takes status 0, B takes the fixed text, and C takes status 2 - 1 = 1. The serial
// still counts every file up to that row, so C is number 3.
std::vector<ResultDialog::Row> ResultDialog::ResultRows() {
  CBrannochApp& app = App();
  std::vector<Row> rows;
  int withoutInfo = 0;
  for (int i = 0; i < static_cast<int>(app.m_arrResultFiles.GetSize()); ++i) {
    const CString& file = app.m_arrResultFiles[i];
    bool noInfo = false;
    for (int k = 0; k < static_cast<int>(app.m_arrNoMediaInfo.GetSize()); ++k)
      if (app.m_arrNoMediaInfo[k].CompareNoCase(file) == 0) noInfo = true;
    Row row;
    row.serial.Format(L"%d", i + 1);
    row.file = file;
    if (noInfo) {
      row.status = L"Media information not found";
      ++withoutInfo;
    } else {
      const int at = i - withoutInfo;
      // A file past the statuses got no run (the batch ended before it).
      if (at < 0 || at >= static_cast<int>(app.m_arrJobStatus.GetSize())) break;
      row.status = app.m_arrJobStatus[at];
    }
    rows.push_back(row);
    // An aborted job ends the list: files after it get no row, even those known to have no media
    // information.
    if (row.status == L"Aborted") break;
  }
  return rows;
}

void ResultDialog::FillList() {
  m_lstResults.DeleteAllItems();
  int n = 0;
  for (const Row& row : ResultRows()) {
    m_lstResults.InsertItem(n, row.serial);
    m_lstResults.SetItemText(n, 1, row.file);
    m_lstResults.SetItemText(n, 2, row.status);
    ++n;
  }
  FitStatusColumn();
  m_lstResults.Invalidate();
}

// The Status column is as wide as its longest text ("Media information not
// found", "Codec not found"); the File Name column gives the room.
void ResultDialog::FitStatusColumn() {
  CClientDC dc(&m_lstResults);
  // A new DC carries the system font, so the list's font has to be selected or the widths would
  // not match what is drawn. The old one is put back before the DC goes.
  CFont* old = dc.SelectObject(m_lstResults.GetFont());
  int widest = 0;
  for (int i = 0; i < m_lstResults.GetItemCount(); ++i) {
    const CString text = m_lstResults.GetItemText(i, 2);
    widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text, text.GetLength()).cx));
  }
  dc.SelectObject(old);
  const int status = m_lstResults.GetColumnWidth(2);
  const int wanted = widest + 16;  // the cell's margins
  if (wanted <= status) return;
  const int name = m_lstResults.GetColumnWidth(1);
  // The File Name column gives up width only down to 120. From 260 and 87, a text of 150 wants
  // 166: the growth is min(79, 140) = 79, giving 181 and 166. A text of 300 wants 316: the growth
  // stops at 140, the Status column would reach only 227, and the code below sets it to 316
  // regardless.
  const int grow = std::min(wanted - status, std::max(0, name - 120));
  m_lstResults.SetColumnWidth(1, name - grow);
  if (status + grow >= wanted) {
    m_lstResults.SetColumnWidth(2, status + grow);
    return;
  }
  // A cause longer than the room is shown whole, from its start: the list
  // scrolls sideways to the rest.
  LVCOLUMN left{};
  // The mask names the format alone, so the column's heading and width are not touched by
  // SetColumn.
  left.mask = LVCF_FMT;
  left.fmt = LVCFMT_LEFT;
  m_lstResults.SetColumn(2, &left);
  m_lstResults.SetColumnWidth(2, wanted);
}

// A long path in the File Name column gives up its middle, not its end, so
// the file's name stays in sight; the item keeps the whole path.
void ResultDialog::OnCustomDrawResults(NMHDR* nm, LRESULT* result) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(nm);
  *result = CDRF_DODEFAULT;
  // The list reports a later stage only if the earlier one asks for it: the control's stage asks
  // for items, the item's stage asks for cells, and only then does the File Name cell arrive here.
  // That cell is drawn by hand and its default drawing skipped, or the list's own text would be
  // painted over it.
  if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
  } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
    *result = CDRF_NOTIFYSUBITEMDRAW;
  } else if (cd->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) && cd->iSubItem == 1) {
    const CString path = m_lstResults.GetItemText(static_cast<int>(cd->nmcd.dwItemSpec), 1);
    RECT cell = cd->nmcd.rc;
    cell.left += 4;  // the list's own cell margins
    cell.right -= 2;
    ::SetTextColor(cd->nmcd.hdc, cd->clrText);
    ::DrawTextW(cd->nmcd.hdc, path.GetString(), path.GetLength(), &cell,
                DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_PATH_ELLIPSIS);
    *result = CDRF_SKIPDEFAULT;
  }
}

void ResultDialog::OnStnClickedOpenFolder() {
  const CString& folder = App().m_strOutputFolder;
  if (folder.IsEmpty()) return;
  OpenOrSay(m_hWnd, folder, L"No program for opening folders is installed (xdg-open). The files are in",
            L"The folder is no longer there:");
  Invalidate();
  EndDialog(IDOK);
}

// TRUE ends the handling here. Otherwise the control under the mouse would go on to set its own
// class cursor over this one.
BOOL ResultDialog::OnSetCursor(CWnd* wnd, UINT, UINT) {
  if (wnd && wnd->GetDlgCtrlID() == 1181 && m_hLinkCursor)
    ::SetCursor(m_hLinkCursor);
  else
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

BOOL ResultDialog::PreTranslateMessage(MSG* msg) {
  // FALSE lets the message go on to normal dispatch without the dialog's own key handling in the
  // base class.
  if (PassButtonKeys(msg)) return FALSE;
  return CDialogEx::PreTranslateMessage(msg);
}

HBRUSH ResultDialog::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  CDialogEx::OnCtlColor(dc, wnd, ctlColor);
  dc->SetBkColor(0x6C6060);
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == 1181) {
    // The font stays selected after this returns, while the control paints, so it has to be a
    // member and not a local.
    dc->SelectObject(&m_fontLink);
    dc->SetTextColor(0xFF77BB);
  } else if (id == 1182) {
    dc->SetTextColor(0xB4AFB0);
  }
  return static_cast<HBRUSH>(m_brBody.GetSafeHandle());
}

void ResultDialog::OnLButtonDown(UINT, CPoint point) { DragByClientArea(this, point); }
