#include "editor/Overlay.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(Overlay, CDialogEx)

BEGIN_MESSAGE_MAP(Overlay, CDialogEx)
END_MESSAGE_MAP()

Overlay::Overlay(CWnd* parent) : CDialogEx(IDD, parent) {}
