#include "gif/GifOption.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(GifOption, CDialogEx)

BEGIN_MESSAGE_MAP(GifOption, CDialogEx)
END_MESSAGE_MAP()

GifOption::GifOption(CWnd* parent) : CDialogEx(IDD, parent) {}
