/*
 * Paints a static control in its own colours, showing an icon when one is set and the window text
 * otherwise, with optional one-pixel edges on top. The setters store a value and pass on to
 * Repaint; font changes go through ApplyLogFont, which builds m_font. PrepareText picks font and
 * format for both OnPaint and TextHeight, so measured and drawn text agree.
 */
#include "controls/CXColorStatic.h"

#include <cwchar>

#include "controls/CGdipButton.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CXColorStatic, CStatic)

BEGIN_MESSAGE_MAP(CXColorStatic, CStatic)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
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
  // A CBrush can take a new handle only after the old one is gone.
  m_brush.DeleteObject();
  m_brush.CreateSolidBrush(color);
  Repaint(redraw);
}

void CXColorStatic::SetTextColor(COLORREF color, BOOL redraw) {
  m_crText = color;
  Repaint(redraw);
}

void CXColorStatic::SetDisplayIcon(HICON icon, BOOL redraw) {
  // The handle is only stored and not destroyed here, so the caller has to keep the icon alive.
  m_hIcon = icon;
  Repaint(redraw);
}

void CXColorStatic::SetBorder(COLORREF color, UINT sides, BOOL redraw) {
  m_crBorder = color;
  m_nBorderSides = sides & BF_RECT;
  Repaint(redraw);
}

void CXColorStatic::ApplyLogFont(LOGFONT lf, BOOL redraw) {
  m_font.DeleteObject();
  // m_bBold decides the weight, whatever the given font had.
  lf.lfWeight = m_bBold ? 700 : 400;
  m_font.CreateFontIndirect(&lf);
  Repaint(redraw);
}

void CXColorStatic::SetBold(BOOL bold, BOOL redraw) {
  m_bBold = bold;
  // This starts from the window's font and replaces m_font, so call it before SetTextFont when
  // both are wanted; the bold flag carries over.
  LOGFONT lf{};
  if (HFONT current = m_hWnd ? reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)) : nullptr)
    ::GetObjectW(current, sizeof(lf), &lf);
  ApplyLogFont(lf, redraw);
}

void CXColorStatic::SetTextFont(LPCWSTR face, int pointSize, BOOL redraw) {
  LOGFONT lf{};
  if (face) {
    // Up to 31 characters are copied, and the zeroed structure supplies the ending null.
    std::wcsncpy(lf.lfFaceName, face, 31);
  } else if (HFONT current = m_hWnd ? reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)) : nullptr) {
    ::GetObjectW(current, sizeof(lf), &lf);
  }
  lf.lfHeight = font_height_from_points(pointSize);
  ApplyLogFont(lf, redraw);
}

void CXColorStatic::SetTextFont(CFont* font, BOOL redraw) {
  if (!font || !font->GetSafeHandle()) return;
  LOGFONT lf{};
  ::GetObjectW(font->GetSafeHandle(), sizeof(lf), &lf);
  ApplyLogFont(lf, redraw);
}

BOOL CXColorStatic::OnEraseBkgnd(CDC* dc) {
  if (!m_brush.GetSafeHandle()) m_brush.CreateSolidBrush(m_crBackground);
  CRect rc;
  GetClientRect(&rc);
  dc->FillRect(&rc, &m_brush);
  return TRUE;
}

UINT CXColorStatic::PrepareText(CDC& dc) {
  // Without a font of its own the static draws with the window's font.
  if (m_font.GetSafeHandle())
    dc.SelectObject(&m_font);
  else if (HFONT wf = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)))
    dc.SelectObject(wf);
  const DWORD style = GetStyle();
  UINT format = DT_LEFT;
  // The SS_ types are numbers and not single bits, so they are compared under the mask.
  if ((style & SS_TYPEMASK) == SS_CENTER)
    format = DT_CENTER;
  else if ((style & SS_TYPEMASK) == SS_RIGHT)
    format = DT_RIGHT;
  return format | ((style & SS_CENTERIMAGE) ? (DT_SINGLELINE | DT_VCENTER) : DT_WORDBREAK);
}

int CXColorStatic::TextHeight() {
  CClientDC dc(this);
  const int saved = dc.SaveDC();
  const UINT format = PrepareText(dc);
  CRect rc;
  GetClientRect(&rc);
  rc.left += m_nLeftOffset;
  CString text;
  GetWindowText(text);
  // DT_CALCRECT draws nothing and only moves the rectangle's edges to fit the text.
  dc.DrawText(text, &rc, (format & ~DT_VCENTER) | DT_CALCRECT);
  dc.RestoreDC(saved);
  return rc.Height();
}

void CXColorStatic::OnPaint() {
  CPaintDC dc(this);
  if (!m_brush.GetSafeHandle()) m_brush.CreateSolidBrush(m_crBackground);
  int saved = dc.SaveDC();
  dc.SetTextColor(m_crText);
  dc.SetBkColor(m_crBackground);
  dc.SetBkMode(OPAQUE);
  dc.SelectObject(&m_brush);
  CRect rc;
  GetClientRect(&rc);
  if (m_hIcon) {
    int w = ::GetSystemMetrics(SM_CXICON), h = ::GetSystemMetrics(SM_CYICON);
    dc.DrawIcon((rc.Width() - w) / 2, (rc.Height() - h) / 2, m_hIcon);
  } else {
    const UINT format = PrepareText(dc);
    rc.left += m_nLeftOffset;
    rc.top += m_nTopOffset;
    CString text;
    GetWindowText(text);
    dc.DrawText(text, &rc, format);
  }
  if (m_nBorderSides) {
    // The text offsets may have moved rc's corner, so the full client area is read again.
    GetClientRect(&rc);
    const int w = rc.Width(), h = rc.Height();
    if (m_nBorderSides & BF_LEFT) dc.FillSolidRect(0, 0, 1, h, m_crBorder);
    if (m_nBorderSides & BF_TOP) dc.FillSolidRect(0, 0, w, 1, m_crBorder);
    if (m_nBorderSides & BF_RIGHT) dc.FillSolidRect(w - 1, 0, 1, h, m_crBorder);
    if (m_nBorderSides & BF_BOTTOM) dc.FillSolidRect(0, h - 1, w, 1, m_crBorder);
  }
  // Restoring takes the member font and brush out of the DC, so the setters can delete them later.
  dc.RestoreDC(saved);
}
