#include "editor/Trim.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(Trim, CDialogEx)

BEGIN_MESSAGE_MAP(Trim, CDialogEx)
END_MESSAGE_MAP()

Trim::Trim(CWnd* parent) : CDialogEx(IDD, parent) {}
