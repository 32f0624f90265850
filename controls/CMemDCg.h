// The image buttons' off-screen surface: an off-screen DC over a rectangle
// of a target DC (the target's clip box when the rectangle is empty), which
// may start from the target's own pixels, copied to the target when it goes
// out of scope.
#pragma once

#include "controls/CMemDCC.h"

class CMemDCg : public CMemDCC {
 public:
  CMemDCg(CDC* target, const RECT& rect, BOOL copyFirst);
};
