/*
 * Adds run-time class information and an empty message map to CBitmapSlider.
 */
#include "controls/CBitmapSlider1.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CBitmapSlider1, CBitmapSlider)

BEGIN_MESSAGE_MAP(CBitmapSlider1, CBitmapSlider)
END_MESSAGE_MAP()
