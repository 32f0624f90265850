#include "controls/CPictureCtrl.h"

#include "controls/picture_file.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CPictureCtrl, CStatic)

BEGIN_MESSAGE_MAP(CPictureCtrl, CStatic)
END_MESSAGE_MAP()

int CPictureCtrl::ShowPicture(LPCWSTR path) { return orv::controls::DrawPictureFile(m_hWnd, path); }
