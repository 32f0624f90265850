// CColorDialog: the colour dialog over ChooseColorW.
#pragma once

#include "platform/afx/afx_commondialog.h"

class CColorDialog : public CCommonDialog {
 public:
  explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);

  INT_PTR DoModal() override;
  COLORREF GetColor() const { return m_cc.rgbResult; }
  void SetCurrentColor(COLORREF clr) {
    m_cc.rgbResult = clr;
    m_cc.Flags |= CC_RGBINIT;
  }
  // Custom colours kept for the program's run, as in MFC.
  static COLORREF* PASCAL GetSavedCustomColors() { return clrSavedCustom; }

  CHOOSECOLOR m_cc;

 protected:
  static COLORREF clrSavedCustom[16];
};
