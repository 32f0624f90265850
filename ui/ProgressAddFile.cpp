#include "ui/ProgressAddFile.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(ProgressAddFile, CDialogEx)

BEGIN_MESSAGE_MAP(ProgressAddFile, CDialogEx)
END_MESSAGE_MAP()

ProgressAddFile::ProgressAddFile(CWnd* parent) : CDialogEx(IDD, parent) {}
