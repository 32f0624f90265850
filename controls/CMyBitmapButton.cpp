#include "controls/CMyBitmapButton.h"

#include "platform/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CMyBitmapButton, CMyBitmapButtonBase)

BEGIN_MESSAGE_MAP(CMyBitmapButton, CMyBitmapButtonBase)
END_MESSAGE_MAP()
