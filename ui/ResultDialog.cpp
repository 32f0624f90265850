#include "ui/ResultDialog.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(ResultDialog, CDialogEx)

BEGIN_MESSAGE_MAP(ResultDialog, CDialogEx)
END_MESSAGE_MAP()

ResultDialog::ResultDialog(CWnd* parent) : CDialogEx(IDD, parent) {}
