#include "editor/CropEdit.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CropEdit, CDialogEx)

BEGIN_MESSAGE_MAP(CropEdit, CDialogEx)
END_MESSAGE_MAP()

CropEdit::CropEdit(CWnd* parent) : CDialogEx(IDD, parent) {}
