#include "controls/CMyBitmapButton.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CMyBitmapButton, CBitmapButton)

BEGIN_MESSAGE_MAP(CMyBitmapButton, CBitmapButton)
END_MESSAGE_MAP()
