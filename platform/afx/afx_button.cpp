#include "platform/afx/afx_button.h"

IMPLEMENT_DYNAMIC(CButton, CWnd)

BOOL CButton::Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(WC_BUTTON, caption, style, rect, parent, id);
}

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::PreTranslateMessage(MSG* msg) {
  if (!msg || msg->hwnd != m_hWnd || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP))
    return CWnd::PreTranslateMessage(msg);
  // A hidden or disabled button takes no keys.
  if (!IsWindowVisible() || !IsWindowEnabled()) return TRUE;
  const UINT type = GetButtonStyle() & BS_TYPEMASK;
  const bool push = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
  if (msg->wParam == VK_SPACE && type != BS_GROUPBOX) {
    // Down shows the button pressed; up clicks it, as a mouse click does
    // (the skinned buttons that act on the press get the press too).
    if (msg->message == WM_KEYDOWN) {
      SetState(TRUE);
    } else if (GetState() & BST_PUSHED) {
      SetState(FALSE);
      Click();
    }
    return TRUE;
  }
  if (msg->wParam == VK_RETURN && push) {
    // The click may close the window: nothing of it is touched afterwards.
    if (msg->message == WM_KEYDOWN) Click();
    return TRUE;
  }
  return CWnd::PreTranslateMessage(msg);
}

