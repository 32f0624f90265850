#include "ui/SaveLocation.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(SaveLocation, CDialogEx)

BEGIN_MESSAGE_MAP(SaveLocation, CDialogEx)
END_MESSAGE_MAP()

SaveLocation::SaveLocation(CWnd* parent) : CDialogEx(IDD, parent) {}
