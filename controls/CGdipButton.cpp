#include "controls/CGdipButton.h"

#include "platform/afx/afx_msgmap.h"
#include "platform/res/resources.h"

IMPLEMENT_DYNAMIC(CGdipButton, CButton)

BEGIN_MESSAGE_MAP(CGdipButton, CButton)
END_MESSAGE_MAP()

BOOL CGdipButton::LoadNormalImage(UINT id, LPCWSTR type) {
  if (!FindResourceW(nullptr, MAKEINTRESOURCEW(static_cast<WORD>(id)), type)) return FALSE;
  m_nNormalImage = id;
  return TRUE;
}
