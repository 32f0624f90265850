#include "ui/CBrannochDlg.h"

#include "app/BrannochApp.h"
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
  DDX_Control(dx, 1062, theApp.m_btnConvert);
  DDX_Control(dx, 1055, theApp.m_btnAddFile);
  DDX_Control(dx, 1072, theApp.m_stcPageHost);
}

BOOL CBrannochDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  if (!theApp.m_pMediaLoader) theApp.m_pMediaLoader = new MediaLoader;
  return TRUE;
}

HWND CBrannochDlg::FrontEndRowPanel(int row) {
  if (!theApp.m_pFileList) return nullptr;
  for (int column : {0, 1}) {
    CWnd* cell = theApp.m_pFileList->GetCellWindow(row, column);
    if (cell && cell->IsKindOf(RUNTIME_CLASS(DlgList))) return cell->m_hWnd;
  }
  return nullptr;
}

void CBrannochDlg::FrontEndShowMessage() {
  MSGdialog box(nullptr);
  box.DoModal();
}
