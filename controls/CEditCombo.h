// A combo box with the framework's default colouring (GIF maker, Trim tab).
#pragma once

#include "platform/afxwin.h"

class CEditCombo : public CComboBox {
  DECLARE_DYNAMIC(CEditCombo)
 public:
  CEditCombo() = default;
  ~CEditCombo() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
