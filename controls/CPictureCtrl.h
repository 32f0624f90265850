// A picture control of the previews: shows snapshot images (and, later, the
// crop, watermark and overlay guides).
#pragma once

#include "platform/afxwin.h"

class CPictureCtrl : public CStatic {
  DECLARE_DYNAMIC(CPictureCtrl)
 public:
  CPictureCtrl() = default;
  ~CPictureCtrl() override = default;

  // Loads the image file and draws it scaled into the client rectangle.
  // Nothing is drawn when the file cannot be read or while the application
  // suspends the display. 1 when drawn, else 0.
  int ShowPicture(LPCWSTR path);

 protected:
  DECLARE_MESSAGE_MAP()
};
