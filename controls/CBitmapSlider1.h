// The bitmap-skinned seek slider kept by the application object (Trim tab and
// preview window): the same slider, bound again to each new window.
#pragma once

#include "controls/CBitmapSlider.h"

class CBitmapSlider1 : public CBitmapSlider {
  DECLARE_DYNAMIC(CBitmapSlider1)
 public:
  CBitmapSlider1() = default;
  ~CBitmapSlider1() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
