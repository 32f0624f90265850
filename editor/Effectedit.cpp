#include "editor/Effectedit.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(Effectedit, CDialogEx)

BEGIN_MESSAGE_MAP(Effectedit, CDialogEx)
END_MESSAGE_MAP()

Effectedit::Effectedit(CWnd* parent) : CDialogEx(IDD, parent) {}
