// CButton: the "Button" control (push buttons, check boxes, radio buttons,
// group boxes, owner draw).
#pragma once

#include "platform/afx/afx_wnd.h"

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  CButton() = default;
  BOOL Create(LPCTSTR caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK, 0, 0)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check), 0); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE, 0, 0)); }
  void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight), 0); }
  UINT GetButtonStyle() const { return GetStyle() & 0xFFFF; }
  void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(BM_GETIMAGE, IMAGE_BITMAP, 0)); }
  HICON SetIcon(HICON icon) {
    return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)));
  }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(BM_GETIMAGE, IMAGE_ICON, 0)); }
  void Click() { SendMessage(BM_CLICK, 0, 0); }
  // A focused button takes Space (all kinds but group boxes) and Return
  // (push buttons) before the windows around it filter keys: a dialog that
  // keeps Return and Esc from closing it must not keep them from the button.
  BOOL PreTranslateMessage(MSG* msg) override;
  // BS_OWNERDRAW: called for the reflected WM_DRAWITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  BOOL OnReflectedDrawItem(LPDRAWITEMSTRUCT dis) override {
    DrawItem(dis);
    return TRUE;
  }
};
