#include "editor/Watermark.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(Watermark, CDialogEx)

BEGIN_MESSAGE_MAP(Watermark, CDialogEx)
END_MESSAGE_MAP()

Watermark::Watermark(CWnd* parent) : CDialogEx(IDD, parent) {}
