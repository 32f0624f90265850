#include "controls/CXScrollBar.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CXScrollBar, CWnd)

BEGIN_MESSAGE_MAP(CXScrollBar, CWnd)
END_MESSAGE_MAP()
