#include "controls/CIconButton.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CIconButton, CButton)

BEGIN_MESSAGE_MAP(CIconButton, CButton)
END_MESSAGE_MAP()

CIconButton::CIconButton()
    : m_nIconWidth(::GetSystemMetrics(SM_CXICON)),
      m_nIconHeight(::GetSystemMetrics(SM_CYICON)),
      m_crText(::GetSysColor(COLOR_BTNTEXT)) {}
