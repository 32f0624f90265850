// Run-time class records of the framework's header-only control classes.
#include "platform/afx/afx_animatectrl.h"
#include "platform/afx/afx_headerctrl.h"
#include "platform/afx/afx_progressctrl.h"
#include "platform/afx/afx_sliderctrl.h"

IMPLEMENT_DYNAMIC(CProgressCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CAnimateCtrl, CWnd)
