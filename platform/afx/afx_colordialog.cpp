/*
 * Runs ChooseColorW on one CHOOSECOLOR member, which carries the starting colour in and the picked
 * colour out; the custom colours are shared by all instances.
 */
#include "platform/afx/afx_colordialog.h"

COLORREF CColorDialog::clrSavedCustom[16] = {
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
};

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd* pParentWnd) : CCommonDialog(pParentWnd), m_cc{} {
  m_cc.lStructSize = sizeof(CHOOSECOLOR);
  m_cc.lpCustColors = clrSavedCustom;
  m_cc.Flags = dwFlags;
  // MFC always starts from the given colour.
  m_cc.rgbResult = clrInit;
  m_cc.Flags |= CC_RGBINIT;
}

INT_PTR CColorDialog::DoModal() {
  m_cc.hwndOwner = OwnerHwnd();
  // A failed call also returns 0, so an error looks the same as Cancel.
  return ::ChooseColorW(&m_cc) ? IDOK : IDCANCEL;
}
