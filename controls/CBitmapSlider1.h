// The bitmap-skinned seek slider kept by the application object (Trim tab and
// preview window): a CBitmapSlider of its own class, so the two stay apart
// where the program tells them by class.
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
