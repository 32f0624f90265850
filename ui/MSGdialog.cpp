#include "ui/MSGdialog.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(MSGdialog, CDialogEx)

BEGIN_MESSAGE_MAP(MSGdialog, CDialogEx)
END_MESSAGE_MAP()

MSGdialog::MSGdialog(CWnd* parent) : CDialogEx(IDD, parent) {}
