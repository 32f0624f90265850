// The preview's play/pause and sound buttons (bitmap buttons kept by the
// application object and bound to each window that shows them).
#pragma once

#include "platform/afxwin.h"

class CMyBitmapButton : public CBitmapButton {
  DECLARE_DYNAMIC(CMyBitmapButton)
 public:
  CMyBitmapButton() = default;
  ~CMyBitmapButton() override = default;

 protected:
  bool m_bHover = false;
  TRACKMOUSEEVENT m_tme{};

  DECLARE_MESSAGE_MAP()
};
