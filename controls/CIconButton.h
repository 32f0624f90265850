// The text push button of the dark skin (owner-drawn; its colours follow
// from its caption).
#pragma once

#include "platform/afxwin.h"

class CIconButton : public CButton {
  DECLARE_DYNAMIC(CIconButton)
 public:
  CIconButton();
  ~CIconButton() override = default;

  int m_nIconWidth;
  int m_nIconHeight;
  int m_nIconId = 0;
  COLORREF m_crText;
  CFont m_fontCaption;

 protected:
  DECLARE_MESSAGE_MAP()
};
