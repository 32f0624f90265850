/*
 * Paints a text button whose whole look follows from its caption: FaceColorOf maps the caption to
 * a fill, and DrawItem adds text, icon, frame, focus mark and mnemonic line in that order.
 * Captions without a fill let the parent show through, so changes of focus go through
 * RepaintGround, which has the parent paint that area again. The caption font is made separately,
 * and its size depends on the caption at the time of the call.
 */
#include "controls/CIconButton.h"

#include "app/BrannochApp.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CIconButton, CButton)

BEGIN_MESSAGE_MAP(CIconButton, CButton)
  ON_WM_MOUSEMOVE()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CIconButton::CIconButton()
    : m_nIconWidth(::GetSystemMetrics(SM_CXICON)),
      m_nIconHeight(::GetSystemMetrics(SM_CYICON)),
      m_crText(::GetSysColor(COLOR_BTNTEXT)) {}

void CIconButton::MakeFont(int height) {
  // The CFont must be empty before a new font is attached to it. The positive height is that of
  // the character cell, internal leading included.
  m_fontCaption.DeleteObject();
  m_fontCaption.CreateFont(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | DEFAULT_PITCH, L"Arial");
}

void CIconButton::SetCaptionFont() { MakeFont(16); }

// Reads the caption as it is now, so it has to be called again after the text changes. Without a
// window the caption counts as empty and the height is 16.
void CIconButton::UpdateCaptionFont() {
  CString caption;
  if (m_hWnd) GetWindowText(caption);
  MakeFont(caption == L"Convert" || caption == L"Generate GIF" || caption == L"Save" ? 17 : 16);
}

void CIconButton::SetFaceColor(COLORREF color, BOOL redraw) {
  m_crFace = color;
  if (redraw && m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// UpdateWindow paints before the call returns, so the new state shows even if the caller then
// keeps the thread busy.
void CIconButton::DisableAndRepaint() {
  EnableWindow(FALSE);
  InvalidateRect(nullptr, TRUE);
  UpdateWindow();
}

void CIconButton::EnableAndRepaint() {
  EnableWindow(TRUE);
  InvalidateRect(nullptr, TRUE);
  UpdateWindow();
}

// Compares the caption exactly as stored, so one with an "&" in it matches none of the names and
// gets the last colour. The order matters for "Reset": it takes the first colour while the Trim
// tab is hidden and otherwise falls through to the second. Values are COLORREFs, blue in the high
// byte: 0xE57E00 is red 0, green 0x7E, blue 0xE5.
COLORREF CIconButton::FaceColorOf(const CString& c, bool trimTabShown) {
  if (c == L"Save" || c == L"Cancel" || c == L"Convert" || c == L"Generate GIF" || c == L"OK" || c == L"Apply" ||
      (c == L"Reset" && !trimTabShown))
    return 0xE57E00;
  if (c == L"Output Format" || c == L"Add New File" || c == L"Trim" || c == L"Delete" || c == L"Add File" ||
      c == L"Reset")
    return 0x433939;
  if (c == L"View User License" || c == L"Close" || c == L"Yes" || c == L"No") return 0x423838;
  if (c == L"Edit" || c == L"Remove" || c == L"Browse") return CLR_INVALID;
  return 0x8D8A8C;
}

void CIconButton::OnMouseMove(UINT, CPoint point) {
  CRect rc;
  GetClientRect(&rc);
  // A pressed button holds the capture and so still gets moves from outside itself; the capture is
  // let go as soon as the pointer is off the client area.
  if (!rc.PtInRect(point) && ::GetCapture() == m_hWnd) ::ReleaseCapture();
  Default();
}

BOOL CIconButton::PreTranslateMessage(MSG* msg) {
  // See stands first in the condition so that it gets each message, whether or not this button has
  // the focus.
  if (m_focusCue.See(msg, m_hWnd) && ::GetFocus() == m_hWnd) RepaintGround();
  return CButton::PreTranslateMessage(msg);
}

void CIconButton::OnSetFocus(CWnd* old) {
  // The base handler runs first, so the repaint follows the button's own handling of the focus
  // change.
  CButton::OnSetFocus(old);
  RepaintGround();
}

void CIconButton::OnKillFocus(CWnd* next) {
  CButton::OnKillFocus(next);
  RepaintGround();
}

// An unfilled face draws over what is under it, so the focus mark it drew
// stays until that ground is painted again: the parent repaints it, the
// bands under the button with it, whenever the mark comes or goes.
void CIconButton::RepaintGround() {
  CWnd* parent = GetParent();
  if (!parent || !m_hWnd) return;
  CString caption;
  GetWindowText(caption);
  // A filled face covers the old mark by itself when it is drawn again.
  if (FaceColorOf(caption, App().m_bTrimTabShown.load() != 0) != CLR_INVALID) return;
  CRect r;
  GetWindowRect(&r);
  parent->ScreenToClient(&r);
  // RDW_ALLCHILDREN takes the button along; without it the ground would be renewed but the button
  // on it might not be.
  parent->RedrawWindow(&r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CIconButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  CRect r = dis->rcItem;
  CString stored;
  GetWindowText(stored);
  const bool disabled = (dis->itemState & ODS_DISABLED) != 0;

  COLORREF face = FaceColorOf(stored, App().m_bTrimTabShown.load() != 0);
  if (face != CLR_INVALID) dc->FillSolidRect(&r, face);

  CPen pen;  // outlives the saved DC state it is selected into
  int saved = dc->SaveDC();
  CString caption = stored;
  // Only the first "&" is removed, and its index then points at the mnemonic letter: "Save &As"
  // gives "Save As" with amp 5, the "A".
  int amp = caption.Find(L'&');
  if (amp >= 0) caption.Delete(amp);
  // A trailing "&" has no mnemonic after it.
  if (amp >= caption.GetLength()) amp = -1;
  if (m_fontCaption.GetSafeHandle()) dc->SelectObject(&m_fontCaption);
  CSize size = caption.IsEmpty() ? CSize(0, 0) : dc->GetTextExtent(caption, caption.GetLength());
  dc->SetTextColor(m_crText);
  dc->SetBkMode(TRANSPARENT);

  int textTop = r.bottom / 2 - size.cy / 2;
  // With an icon the text moves right by half the icon's width less 6. For a button 132 wide, an
  // icon of 32 and text of 40, it starts at 56 instead of 46.
  int textLeft = m_nIconId ? (r.right - m_nIconWidth) / 2 - size.cx / 2 + m_nIconWidth - 6 : r.right / 2 - size.cx / 2;
  int iconLeft = 6, iconTop = (r.bottom - r.top - m_nIconHeight + 1) / 2;
  if (caption.IsEmpty()) {
    iconLeft = (r.right - m_nIconWidth) / 2;
    iconTop = (r.bottom - m_nIconHeight) / 2;
  }
  // Loaded again only when the id changes; an id that fails to load is not retried at each paint.
  // LoadIcon returns a shared icon that needs no destroying, unlike the monochrome copy below.
  if (m_nIconId != m_nLoadedIconId) {
    m_hIcon = m_nIconId ? ::LoadIcon(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(static_cast<WORD>(m_nIconId)))
                        : nullptr;
    m_nLoadedIconId = m_nIconId;
  }

  if (disabled) {
    // Only "Add New File" draws its content while disabled: a dithered
    // caption and an embossed monochrome copy of its icon. Every other
    // disabled button shows its face and frame alone.
    if (stored == L"Add New File") {
      dc->DrawState(CPoint(textLeft, textTop), CSize(0, 0), caption, DSS_UNION, TRUE, 0, static_cast<HBRUSH>(nullptr));
      if (m_hIcon) {
        auto mono = static_cast<HICON>(::CopyImage(m_hIcon, IMAGE_ICON, m_nIconWidth, m_nIconHeight, LR_MONOCHROME));
        if (mono) {
          dc->DrawState(CPoint(iconLeft, iconTop), CSize(0, 0), mono, DSS_DISABLED, static_cast<HBRUSH>(nullptr));
          ::DestroyIcon(mono);
        }
      }
    }
  } else {
    int left = textLeft, ix = iconLeft + r.left + 2, iy = iconTop + r.top + 4, iw = 23, ih = 23;
    if (caption == L"Add File") {
      ix = iconLeft + r.left + 18, iy = iconTop + r.top + 11, iw = ih = 10;
    } else if (caption == L"Edit" || caption == L"Remove") {
      ix = iconLeft + r.left + 18, iy = iconTop + r.top + 6, iw = m_nIconWidth - 10, ih = m_nIconHeight - 10;
      if (caption == L"Remove") left += 10;
    }
    if (!caption.IsEmpty()) dc->TextOut(left, textTop, caption);
    if (m_hIcon) ::DrawIconEx(dc->GetSafeHdc(), ix, iy, m_hIcon, iw, ih, 0, nullptr, DI_NORMAL);
    // The mnemonic line below starts from here, so it has to follow the shift given to "Remove".
    textLeft = left;
  }

  {
    CBrush frame(caption == L"Browse" ? 0xB4AFB0 : 0x6C6060);
    CRect wr;
    GetWindowRect(&wr);
    CRect all(0, 0, wr.Width(), wr.Height());
    dc->FrameRect(&all, &frame);
  }
  if (m_focusCue.Shown(dis->itemState)) DrawFocusMark(dc, r);
  if (amp >= 0 && !disabled) {
    // The width of the text before the letter gives the line's start, and the letter's own width
    // its length.
    int x = textLeft + dc->GetTextExtent(caption, amp).cx;
    int cw = dc->GetTextExtent(caption.Mid(amp, 1), 1).cx;
    pen.CreatePen(PS_SOLID, 1, m_crText);
    dc->SelectObject(&pen);
    dc->MoveTo(x, textTop + size.cy);
    dc->LineTo(x + cw, textTop + size.cy);
  }
  // Takes the pen and the font out of the DC before the pen is destroyed at the end of the method.
  dc->RestoreDC(saved);
}
