#include "controls/CPictureCtrlnew.h"

#include "controls/picture_file.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CPictureCtrlnew, CStatic)

BEGIN_MESSAGE_MAP(CPictureCtrlnew, CStatic)
END_MESSAGE_MAP()

int CPictureCtrlnew::ShowPicture(LPCWSTR path) { return orv::controls::DrawPictureFile(m_hWnd, path); }
