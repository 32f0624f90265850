// A static that paints nothing of its own.
#pragma once

#include "platform/afxwin.h"

class CImageArea : public CStatic {
  DECLARE_DYNAMIC(CImageArea)
 public:
  CImageArea() = default;

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};
