/*
 * Answers the reflected colour query with ApplyNormal's text colour, background colour and brush.
 */
#include "controls/CColorStatic.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CColorStatic, CStatic)

BEGIN_MESSAGE_MAP(CColorStatic, CStatic)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

HBRUSH CColorStatic::CtlColor(CDC* dc, UINT) { return ApplyNormal(dc); }
