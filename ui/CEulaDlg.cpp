#include "ui/CEulaDlg.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <string>

#include "app/jobs_common.h"
#include "app/product_info.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CEulaDlg, CDialog)

BEGIN_MESSAGE_MAP(CEulaDlg, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CEulaDlg::CEulaDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CEulaDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, 1281, m_list);
  DDX_Control(dx, IDOK, m_btnClose);
  DDX_Control(dx, 1282, m_stBand);
  DDX_Control(dx, 1283, m_stTitle);
  DDX_Control(dx, 1001, m_btnBandClose);
}

BOOL CEulaDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_brWhite.CreateSolidBrush(0xFFFFFF);
  m_btnBandClose.LoadNormalImage(196, L"PNG");
  m_btnBandClose.LoadAlternateImage(197, L"PNG");
  m_btnBandClose.SetImageState(0);
  m_stBand.SetBackgroundColor(0x382423, FALSE);
  m_stTitle.SetBackgroundColor(0x372627, FALSE);
  m_stTitle.SetTextFont(L"Segoe UI", 9, FALSE);
  m_stTitle.SetBold(TRUE, FALSE);
  m_stTitle.SetTextColor(0xB4AFB0, FALSE);
  m_btnClose.m_crText = 0xFFFFFF;
  m_btnClose.UpdateCaptionFont();

  CString folder;
  ReadProductString(L"Path", folder);
  const CString path = orv::jobs::JoinPath(folder, L"eula.dat");
  m_list.InsertColumn(0, L"ID", LVCFMT_LEFT, 505);
  std::ifstream in(path.ToUtf8());
  if (in) {
    m_list.DeleteAllItems();
    std::vector<CString> lines;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(CString::FromUtf8(line));
    }
    CClientDC dc(&m_list);
    CFont* old = dc.SelectObject(m_list.GetFont());
    lines = LayOutTable(lines, [&](const CString& t) { return static_cast<int>(dc.GetTextExtent(t).cx); });
    dc.SelectObject(old);
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) m_list.InsertItem(row, lines[row]);
  }
  return TRUE;
}

namespace {
// Where a run of two or more spaces ends and text follows; -1 for none.
int ColumnAfterGap(const CString& line) {
  for (int i = 0; i + 1 < line.GetLength(); ++i) {
    if (line[i] != L' ' || line[i + 1] != L' ') continue;
    int j = i;
    while (j < line.GetLength() && line[j] == L' ') ++j;
    return j < line.GetLength() ? j : -1;
  }
  return -1;
}
}  // namespace

// The document lines its table up with spaces for a fixed-width font (its
// web page shows it so). Shown in the dialog's font, the rows whose second
// column starts at the table's character column get their second column at
// one pixel place instead: spaces, then thin spaces, after the first.
std::vector<CString> CEulaDlg::LayOutTable(const std::vector<CString>& lines,
                                           const std::function<int(const CString&)>& width) {
  std::map<int, int> columns;
  for (const CString& l : lines)
    if (const int c = ColumnAfterGap(l); c > 0) ++columns[c];
  int column = -1, rows = 0;
  for (const auto& [c, n] : columns)
    if (n > rows) {
      column = c;
      rows = n;
    }
  if (rows < 3) return lines;  // no table
  auto isRow = [&](const CString& l) { return ColumnAfterGap(l) == column; };
  int x = 0;
  for (const CString& l : lines)
    if (isRow(l)) x = std::max(x, width(l.Left(column).TrimRight()));
  x += width(L"    ");
  std::vector<CString> out;
  for (const CString& l : lines) {
    if (!isRow(l)) {
      out.push_back(l);
      continue;
    }
    CString cell = l.Left(column).TrimRight();
    while (width(cell + L" ") <= x) cell += L" ";
    while (width(cell + L"\u2009") <= x) cell += L"\u2009";
    out.push_back(cell + l.Mid(column));
  }
  return out;
}

HBRUSH CEulaDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // The base lets the image button render its faces (a reflected message).
  HBRUSH base = CDialog::OnCtlColor(dc, wnd, ctlColor);
  if (wnd && wnd->GetDlgCtrlID() == 1001) return base;
  return static_cast<HBRUSH>(m_brWhite.GetSafeHandle());
}
