#include "ui/CBrannochDlg.h"

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "app/MediaLoader.h"
#include "controls/CListCtrlCustom.h"
#include "platform/afx/afx_msgmap.h"
#include "ui/DlgList.h"
#include "ui/MSGdialog.h"

IMPLEMENT_DYNAMIC(CBrannochDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CBrannochDlg, CDialogEx)
END_MESSAGE_MAP()

CBrannochDlg::CBrannochDlg(CWnd* parent) : CDialogEx(IDD, parent) {}

CBrannochDlg::~CBrannochDlg() = default;

void CBrannochDlg::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, IDC_MAIN_CONVERT, App().m_btnConvert);
  DDX_Control(dx, IDC_MAIN_ADD_FILE, App().m_btnAddFile);
  DDX_Control(dx, IDC_MAIN_PAGE_HOST, App().m_stcPageHost);
}

BOOL CBrannochDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  if (!App().m_pMediaLoader) App().m_pMediaLoader = new MediaLoader;
  return TRUE;
}

HWND CBrannochDlg::FrontEndRowPanel(int row) {
  if (!App().m_pFileList) return nullptr;
  for (int column : {0, 1}) {
    CWnd* cell = App().m_pFileList->GetCellWindow(row, column);
    if (cell && cell->IsKindOf(RUNTIME_CLASS(DlgList))) return cell->m_hWnd;
  }
  return nullptr;
}

void CBrannochDlg::FrontEndShowMessage() {
  MSGdialog box(nullptr);
  box.DoModal();
}
