/*
 * Lets child controls show what their parent paints beneath them. A window property marks the
 * windows that take part, and the invalidation walk goes by that mark. For the painting itself
 * there are three ways: copying pixels from a parent's DC, asking the parent through a private
 * message, or having it erase through a DC shifted to the child's place.
 */
#include "controls/CTransparentHelper.h"

namespace {
constexpr const wchar_t* kTag = L"###tranparentctrl_tag###";

CRect RectInParent(CWnd* wnd) {
  CRect r;
  wnd->GetWindowRect(&r);
  // A window without a parent keeps screen coordinates.
  if (CWnd* parent = wnd->GetParent()) parent->ScreenToClient(&r);
  return r;
}
}  // namespace

BOOL CTransparentHelper::MarkTransparent(CWnd* wnd) {
  if (!wnd || !wnd->m_hWnd || ::GetProp(wnd->m_hWnd, kTag)) return FALSE;
  return ::SetProp(wnd->m_hWnd, kTag, reinterpret_cast<HANDLE>(1));
}

BOOL CTransparentHelper::UnmarkTransparent(CWnd* wnd) {
  if (!wnd || !wnd->m_hWnd) return FALSE;
  return ::RemoveProp(wnd->m_hWnd, kTag) != nullptr;
}

BOOL CTransparentHelper::IsMarkedTransparent(CWnd* wnd) {
  return wnd && wnd->m_hWnd && ::GetProp(wnd->m_hWnd, kTag) != nullptr;
}

void CTransparentHelper::InvalidateTransparentChildren(CWnd* parent) {
  if (!parent || !parent->m_hWnd) return;
  for (HWND c = ::GetWindow(parent->m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(c) || !::GetProp(c, kTag)) continue;
    if (::SendMessage(c, WM_TRANSPARENT_OPAQUE_QUERY, 0, 0) == 1) continue;
    ::InvalidateRect(c, nullptr, TRUE);
  }
}

void CTransparentHelper::CopyParentBackground(CDC* parentDC, CDC* target, CWnd* wnd) {
  if (!parentDC || !target || !wnd) return;
  CRect r = RectInParent(wnd);
  target->BitBlt(0, 0, r.Width(), r.Height(), parentDC, r.left, r.top, SRCCOPY);
}

void CTransparentHelper::EraseThroughParent(CDC* dc, CWnd* wnd) {
  if (!dc || !wnd) return;
  CWnd* parent = wnd->GetParent();
  // A nonzero answer means the parent has painted; otherwise the child's own erase handling fills
  // the DC.
  if (parent &&
      parent->SendMessage(WM_PARENT_BACKGROUND, reinterpret_cast<WPARAM>(dc->GetSafeHdc()),
                          reinterpret_cast<LPARAM>(wnd->m_hWnd)) != 0)
    return;
  wnd->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc->GetSafeHdc()), 0);
}

void PaintParentBackground(CWnd* child, CDC* target) {
  CWnd* parent = child ? child->GetParent() : nullptr;
  CRect client;
  child->GetClientRect(&client);
  if (!parent) {
    target->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    return;
  }
  CRect r = RectInParent(child);
  int saved = target->SaveDC();
  // For a child at (30, 40) the origin becomes (-30, -40), so the parent's pixels from that spot
  // land at the child's (0, 0).
  target->SetViewportOrg(-r.left, -r.top);
  if (!parent->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(target->GetSafeHdc()), 0)) {
    // The fallback fills the child's client rectangle, so the shifted origin has to be undone
    // first.
    target->RestoreDC(saved);
    saved = target->SaveDC();
    auto brush = reinterpret_cast<HBRUSH>(parent->SendMessage(
        WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(target->GetSafeHdc()), reinterpret_cast<LPARAM>(child->m_hWnd)));
    if (brush)
      ::FillRect(target->GetSafeHdc(), &client, brush);
    else
      target->FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
  }
  target->RestoreDC(saved);
}
