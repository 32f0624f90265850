#include "ui/DlgList.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(DlgList, CDialogEx)

BEGIN_MESSAGE_MAP(DlgList, CDialogEx)
END_MESSAGE_MAP()

DlgList::DlgList(CWnd* parent) : CDialogEx(IDD, parent) {}
