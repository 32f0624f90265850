#include "gif/GifGenerator.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(GifGenerator, CDialogEx)

BEGIN_MESSAGE_MAP(GifGenerator, CDialogEx)
END_MESSAGE_MAP()

GifGenerator::GifGenerator(CWnd* parent) : CDialogEx(IDD, parent) {}
