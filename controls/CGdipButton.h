// The picture push button of the dark skin: its face is a PNG resource.
#pragma once

#include "platform/afxwin.h"

class CGdipButton : public CButton {
  DECLARE_DYNAMIC(CGdipButton)
 public:
  CGdipButton() = default;
  ~CGdipButton() override = default;

  // Takes the button's normal image from resource id of the given type
  // ("PNG"). FALSE when there is no such resource.
  BOOL LoadNormalImage(UINT id, LPCWSTR type);

 protected:
  UINT m_nNormalImage = 0;

  DECLARE_MESSAGE_MAP()
};
