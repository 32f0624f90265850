#include "editor/Editor.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(Editor, CDialogEx)

BEGIN_MESSAGE_MAP(Editor, CDialogEx)
END_MESSAGE_MAP()

Editor::Editor(CWnd* parent) : CDialogEx(IDD, parent) {}
