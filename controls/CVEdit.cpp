/*
 * Centres an edit's line of text by growing its non-client area above and below. A size change or
 * the first colour request leads to OnNcCalcSize, which measures the font, shrinks the client area
 * and leaves two strips in window coordinates; OnNcPaint then fills those strips, since client
 * painting no longer reaches them.
 */
#include "controls/CVEdit.h"

#include <algorithm>

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CVEdit, CEdit)

BEGIN_MESSAGE_MAP(CVEdit, CEdit)
  ON_WM_NCCALCSIZE()
  ON_WM_NCPAINT()
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

void CVEdit::RecalcFrameOnce() {
  if (!m_hWnd) return;
  CRect wr;
  GetWindowRect(&wr);
  // SetWindowPos below brings on another frame calculation, and this runs on each colour request,
  // so an unchanged size must stop here.
  if (m_sizeAsked == wr.Size()) return;
  m_sizeAsked = wr.Size();
  SetWindowPos(nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER);
}

void CVEdit::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS* params) {
  if (!params) return;
  CRect& proposed = *reinterpret_cast<CRect*>(&params->rgrc[0]);
  const CSize size = proposed.Size();
  // Measured once per window size: measuring again from the shrunk client
  // area would undo the centring.
  if (size != m_sizeCentred) {
    CRect client, window;
    GetClientRect(&client);
    GetWindowRect(&window);
    CClientDC dc(this);
    CFont* font = GetFont();
    HGDIOBJ old = font ? dc.SelectObject(font->GetSafeHandle()) : nullptr;
    CRect text(0, 0, 100, 0);
    dc.DrawText(L"Ky", 2, &text, DT_CALCRECT | DT_SINGLELINE);
    if (old) dc.SelectObject(old);
    const int h = text.Height();
    m_nBorderX = std::max<int>(m_sizeMinBorder.cx, (window.Width() - client.Width()) / 2);
    m_nBorderY = std::max<int>(m_sizeMinBorder.cy, (window.Height() - client.Height()) / 2);
    // A control lower than a line of text gets no negative margin.
    m_nMargin = std::max(0, (size.cy - 2 * m_nBorderY - h) / 2);
    CRect inset(m_nBorderX, m_nBorderY, size.cx - m_nBorderX, size.cy - m_nBorderY);
    m_rectNCTop = inset;
    m_rectNCTop.bottom = std::max(inset.top, size.cy - (m_nBorderY + m_nMargin + h));
    m_rectNCBottom = inset;
    m_rectNCBottom.top = std::min(inset.bottom, inset.top + m_nMargin + h);
    m_sizeCentred = size;
  }
  // With height 40, border 2 and a 16-pixel line the margin is 10: 12 off both ends leaves a
  // client of 16.
  proposed.top += m_nBorderY + m_nMargin;
  proposed.bottom -= m_nBorderY + m_nMargin;
  proposed.left += m_nBorderX;
  proposed.right -= m_nBorderX;
  // A window too small for the insets gets an empty client area, not an inverted one.
  if (proposed.bottom < proposed.top) proposed.bottom = proposed.top;
  if (proposed.right < proposed.left) proposed.right = proposed.left;
}

void CVEdit::OnNcPaint() {
  Default();
  CWindowDC dc(this);
  CBrush window;
  window.CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
  dc.FillRect(&m_rectNCBottom, &window);
  dc.FillRect(&m_rectNCTop, &window);
}

HBRUSH CVEdit::CtlColor(CDC*, UINT) {
  RecalcFrameOnce();
  return nullptr;
}
