// CToolTipCtrl: the tooltip popup over the TTM_ messages.
#pragma once

#include "platform/afx/afx_string.h"
#include "platform/afx/afx_wnd.h"
#include "platform/comctl/commctrl.h"

class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)
 public:
  CToolTipCtrl() = default;
  // A popup owned by the parent's top-level window.
  BOOL Create(CWnd* parent, DWORD style = 0);
  BOOL CreateEx(CWnd* parent, DWORD style = 0, DWORD exStyle = 0);

  // A tool for the window's client area (rect null and id 0: the whole
  // window, as TTF_IDISHWND) or a rectangle of it.
  BOOL AddTool(CWnd* wnd, LPCTSTR text = LPSTR_TEXTCALLBACK, LPCRECT rect = nullptr, UINT_PTR id = 0);
  BOOL AddTool(CWnd* wnd, UINT idText, LPCRECT rect = nullptr, UINT_PTR id = 0);
  void DelTool(CWnd* wnd, UINT_PTR id = 0);
  void UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR id = 0);
  void UpdateTipText(UINT idText, CWnd* wnd, UINT_PTR id = 0);
  void GetText(CString& text, CWnd* wnd, UINT_PTR id = 0) const;
  void SetToolRect(CWnd* wnd, UINT_PTR id, LPCRECT rect);
  int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT, 0, 0)); }
  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, activate, 0); }
  void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  void SetDelayTime(UINT ms) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(static_cast<WORD>(ms), 0)); }
  void SetDelayTime(DWORD which, int ms) {
    SendMessage(TTM_SETDELAYTIME, which, MAKELPARAM(static_cast<WORD>(ms), 0));
  }
  int GetDelayTime(DWORD which) const { return static_cast<int>(SendMessage(TTM_GETDELAYTIME, which, 0)); }
  int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
  void Update() { SendMessage(TTM_UPDATE, 0, 0); }
  void Pop() { SendMessage(TTM_POP, 0, 0); }
  void Popup() { SendMessage(TTM_POPUP, 0, 0); }

 private:
  void Fill(TOOLINFO& ti, CWnd* wnd, UINT_PTR id, LPCRECT rect) const;
};
