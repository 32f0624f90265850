/*
 * Loads up to four bitmaps for a push button and, when the button is drawn, copies the one that
 * fits its state. AutoLoad binds a dialog's button, takes the bitmap names from its caption and
 * sizes it, while LoadBitmaps only loads and leaves the size alone. Everything rests on the up
 * face: without it nothing is drawn and the size does not change.
 */
#include "platform/afx/afx_bitmapbutton.h"

IMPLEMENT_DYNAMIC(CBitmapButton, CButton)

BOOL CBitmapButton::LoadBitmaps(LPCTSTR up, LPCTSTR down, LPCTSTR focus, LPCTSTR disabled) {
  m_bitmap.DeleteObject();
  m_bitmapSel.DeleteObject();
  m_bitmapFocus.DeleteObject();
  m_bitmapDisabled.DeleteObject();
  // The old faces are already gone, so a failure here leaves the button without any.
  if (!up || !m_bitmap.LoadBitmap(up)) return FALSE;
  // A missing optional face does not stop the others from loading; FALSE can still mean a button
  // that draws.
  BOOL all = TRUE;
  if (down && !m_bitmapSel.LoadBitmap(down)) all = FALSE;
  if (focus && !m_bitmapFocus.LoadBitmap(focus)) all = FALSE;
  if (disabled && !m_bitmapDisabled.LoadBitmap(disabled)) all = FALSE;
  return all;
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
  // Id 0 stands for a face that is not given and must become null, which the other overload skips.
  auto name = [](UINT id) -> LPCTSTR { return id ? MAKEINTRESOURCE(static_cast<WORD>(id)) : nullptr; };
  return LoadBitmaps(name(up), name(down), name(focus), name(disabled));
}

BOOL CBitmapButton::AutoLoad(UINT id, CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return FALSE;
  CString base;
  GetWindowText(base);
  if (base.IsEmpty()) return FALSE;
  // A caption "OK" asks for OKU and OKD. A missing down face is accepted as long as the up face
  // was loaded.
  if (!LoadBitmaps(base + L"U", base + L"D", nullptr, nullptr) && !m_bitmap.GetSafeHandle()) return FALSE;
  // The focus and disabled faces are optional.
  CString f = base + L"F", x = base + L"X";
  if (::FindResourceW(nullptr, f, RT_BITMAP)) m_bitmapFocus.LoadBitmap(f);
  if (::FindResourceW(nullptr, x, RT_BITMAP)) m_bitmapDisabled.LoadBitmap(x);
  SizeToContent();
  return TRUE;
}

void CBitmapButton::SizeToContent() {
  BITMAP bm{};
  if (!m_bitmap.GetSafeHandle() || !m_bitmap.GetBitmap(&bm)) return;
  SetWindowPos(nullptr, 0, 0, bm.bmWidth, bm.bmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  if (!dis || !m_bitmap.GetSafeHandle()) return;
  // Pressed before focused before disabled; a missing face falls back to up.
  CBitmap* face = &m_bitmap;
  const UINT state = dis->itemState;
  if ((state & ODS_SELECTED) && m_bitmapSel.GetSafeHandle()) {
    face = &m_bitmapSel;
  } else if ((state & ODS_FOCUS) && m_bitmapFocus.GetSafeHandle()) {
    face = &m_bitmapFocus;
  } else if ((state & ODS_DISABLED) && m_bitmapDisabled.GetSafeHandle()) {
    face = &m_bitmapDisabled;
  }
  CDC* dc = CDC::FromHandle(dis->hDC);
  CDC mem;
  mem.CreateCompatibleDC(dc);
  CBitmap* old = mem.SelectObject(face);
  const CRect rc(dis->rcItem);
  // BitBlt does not scale, so the button should have the face's size, as SizeToContent gives it.
  dc->BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
  // The face must not stay selected in a device context that is about to be destroyed.
  if (old) mem.SelectObject(old);
}
