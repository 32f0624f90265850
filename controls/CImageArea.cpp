/*
 * Answers WM_PAINT by validating the region alone, so the static's default drawing never runs.
 */
#include "controls/CImageArea.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CImageArea, CStatic)

BEGIN_MESSAGE_MAP(CImageArea, CStatic)
  ON_WM_PAINT()
END_MESSAGE_MAP()

void CImageArea::OnPaint() { CPaintDC dc(this); }
