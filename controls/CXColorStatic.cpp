#include "controls/CXColorStatic.h"

#include <cwchar>

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CXColorStatic, CStatic)

BEGIN_MESSAGE_MAP(CXColorStatic, CStatic)
END_MESSAGE_MAP()

// The background brush is made when first needed: controls of the
// application object are constructed before the program starts.
CXColorStatic::CXColorStatic() : m_crText(::GetSysColor(COLOR_BTNTEXT)) {}

CXColorStatic::~CXColorStatic() = default;

void CXColorStatic::Repaint(BOOL redraw) {
  if (redraw && m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CXColorStatic::SetBackgroundColor(COLORREF color, BOOL redraw) {
  m_crBackground = color;
  m_pBrush = std::make_unique<CBrush>(color);
  Repaint(redraw);
}

void CXColorStatic::SetTextColor(COLORREF color, BOOL redraw) {
  m_crText = color;
  Repaint(redraw);
}

void CXColorStatic::ApplyLogFont(LOGFONT lf, BOOL redraw) {
  m_font.DeleteObject();
  lf.lfWeight = m_bBold ? FW_BOLD : FW_NORMAL;
  m_font.CreateFontIndirect(&lf);
  Repaint(redraw);
}

void CXColorStatic::SetBold(BOOL bold, BOOL redraw) {
  m_bBold = bold;
  LOGFONT lf{};
  if (HFONT current = m_hWnd ? reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)) : nullptr)
    ::GetObjectW(current, sizeof(lf), &lf);
  ApplyLogFont(lf, redraw);
}

void CXColorStatic::SetTextFont(LPCWSTR face, int pointSize, BOOL redraw) {
  LOGFONT lf{};
  if (face) {
    std::wcsncpy(lf.lfFaceName, face, 31);
  } else if (HFONT current = m_hWnd ? reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)) : nullptr) {
    ::GetObjectW(current, sizeof(lf), &lf);
  }
  lf.lfHeight = -::MulDiv(pointSize, 96, 72);
  ApplyLogFont(lf, redraw);
}
