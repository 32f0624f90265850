/*
 * Drives a tooltip control by window messages: once Create or CreateEx has made the popup, tools
 * are added, changed, read and removed through a TOOLINFO. Fill builds that structure for each of
 * them, and its hwnd and uId together identify the tool. Later calls must therefore pass the same
 * window and id as AddTool did.
 */
#include "platform/afx/afx_tooltipctrl.h"

#include "platform/res/resources.h"

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) { return CreateEx(parent, style, 0); }

BOOL CToolTipCtrl::CreateEx(CWnd* parent, DWORD style, DWORD exStyle) {
  InitCommonControls();
  // A tooltip is a popup, so its owner is the top-level window even when parent is a child
  // control.
  HWND owner = parent ? ::GetAncestor(parent->GetSafeHwnd(), GA_ROOT) : nullptr;
  return CWnd::CreateEx(exStyle | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, TOOLTIPS_CLASS, L"", WS_POPUP | style, 0, 0, 0, 0,
                        owner, nullptr, nullptr);
}

void CToolTipCtrl::Fill(TOOLINFO& ti, CWnd* wnd, UINT_PTR id, LPCRECT rect) const {
  ti.cbSize = sizeof(TOOLINFO);
  HWND h = wnd ? wnd->GetSafeHwnd() : nullptr;
  // DelTool, UpdateTipText and GetText pass no rect, so with id 0 they address the whole-window
  // tool. Rectangle tools need a nonzero id to be found again.
  if (!rect && id == 0) {
    // The whole window: the tool is the window itself, named by its parent.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    // A window without a parent stands in for it.
    ti.hwnd = ::GetParent(h) ? ::GetParent(h) : h;
    ti.uId = reinterpret_cast<UINT_PTR>(h);
  } else {
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = h;
    ti.uId = id;
    if (rect) ti.rect = *rect;
  }
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR id) {
  TOOLINFO ti{};
  Fill(ti, wnd, id, rect);
  ti.lpszText = const_cast<LPWSTR>(text);
  return static_cast<BOOL>(SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)));
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, UINT idText, LPCRECT rect, UINT_PTR id) {
  CString text;
  text.LoadString(idText);
  return AddTool(wnd, text.GetString(), rect, id);
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti{};
  Fill(ti, wnd, id, nullptr);
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id) {
  TOOLINFO ti{};
  Fill(ti, wnd, id, nullptr);
  ti.lpszText = const_cast<LPWSTR>(text);
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(UINT idText, CWnd* wnd, UINT_PTR id) {
  CString text;
  text.LoadString(idText);
  UpdateTipText(text.GetString(), wnd, id);
}

void CToolTipCtrl::GetText(CString& text, CWnd* wnd, UINT_PTR id) const {
  TOOLINFO ti{};
  Fill(ti, wnd, id, nullptr);
  // Zero-filled, so text becomes empty if the control writes nothing.
  wchar_t buf[80] = {};
  ti.lpszText = buf;
  SendMessage(TTM_GETTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  text = buf;
}

void CToolTipCtrl::SetToolRect(CWnd* wnd, UINT_PTR id, LPCRECT rect) {
  TOOLINFO ti{};
  Fill(ti, wnd, id, rect);
  SendMessage(TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}
