#include "editor/Subtile.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(Subtile, CDialogEx)

BEGIN_MESSAGE_MAP(Subtile, CDialogEx)
END_MESSAGE_MAP()

Subtile::Subtile(CWnd* parent) : CDialogEx(IDD, parent) {}
