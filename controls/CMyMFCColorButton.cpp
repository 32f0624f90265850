/*
 * The mouse handlers record a face colour and then pass the message to CMFCButton, while OnDraw
 * picks its fill from the item state alone.
 */
#include "controls/CMyMFCColorButton.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CMyMFCColorButton, CMFCButton)

BEGIN_MESSAGE_MAP(CMyMFCColorButton, CMFCButton)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

namespace {
// COLORREF keeps red in the low byte: 0xFF7902 is red 2, green 121, blue 255.
constexpr COLORREF kPressed = 0xA24814, kReleased = 0xFF7902, kHover = 0xFF9000;
}

// The edge is drawn by OnDraw alone: sunken while pressed, none otherwise.
CMyMFCColorButton::CMyMFCColorButton() { m_nFlatStyle = BUTTONSTYLE_NOBORDERS; }

void CMyMFCColorButton::OnLButtonDown(UINT flags, CPoint point) {
  SetFaceColor(kPressed, TRUE);
  CMFCButton::OnLButtonDown(flags, point);
}

void CMyMFCColorButton::OnLButtonUp(UINT flags, CPoint point) {
  SetFaceColor(kReleased, TRUE);
  CMFCButton::OnLButtonUp(flags, point);
}

void CMyMFCColorButton::OnMouseMove(UINT flags, CPoint point) {
  // The comparison avoids a fresh repaint for each further move.
  if (GetFaceColor() != kHover) SetFaceColor(kHover, TRUE);
  CMFCButton::OnMouseMove(flags, point);
}

void CMyMFCColorButton::OnDraw(CDC* dc, const CRect& rect, UINT state) {
  const bool selected = (state & ODS_SELECTED) != 0;
  const bool off = (state & (ODS_GRAYED | ODS_DISABLED)) != 0;
  // White needs both disabled and not selected; a selected button keeps the kReleased fill.
  dc->FillSolidRect(&rect, !selected && off ? RGB(255, 255, 255) : kReleased);
  if (selected) {
    CRect r = rect;
    dc->DrawEdge(&r, EDGE_SUNKEN, BF_RECT);
  }
}
