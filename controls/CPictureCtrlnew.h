// An output-side picture control (Crop and Effects outputs, the Trim film
// strip): the same picture display without guides.
#pragma once

#include "platform/afxwin.h"

class CPictureCtrlnew : public CStatic {
  DECLARE_DYNAMIC(CPictureCtrlnew)
 public:
  CPictureCtrlnew() = default;
  ~CPictureCtrlnew() override = default;

  // Loads the image file and draws it scaled into the client rectangle.
  // Nothing is drawn when the file cannot be read or while the application
  // suspends the display. 1 when drawn, else 0.
  int ShowPicture(LPCWSTR path);

 protected:
  DECLARE_MESSAGE_MAP()
};
