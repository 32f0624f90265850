// A stand-alone scroll bar drawn from bitmaps. The application object keeps
// three that no window creates.
#pragma once

#include "platform/afxwin.h"

class CXScrollBar : public CWnd {
  DECLARE_DYNAMIC(CXScrollBar)
 public:
  CXScrollBar() = default;
  ~CXScrollBar() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
