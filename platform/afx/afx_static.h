// CStatic: the "Static" control.
#pragma once

#include "platform/afx/afx_wnd.h"

// Talks to the control by messages and stores no image itself.
class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  CStatic() = default;
  BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
  // Returns the bitmap shown before, or null; the caller can then dispose of it if it owns it.
  HBITMAP SetBitmap(HBITMAP bitmap) {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap)));
  }
  HBITMAP GetBitmap() const { return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP, 0)); }
  HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon), 0)); }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON, 0, 0)); }
  // SS_OWNERDRAW: called for the reflected WM_DRAWITEM.
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);
  // Override DrawItem to paint. TRUE is returned whatever DrawItem did, marking the message as
  // handled.
  BOOL OnReflectedDrawItem(LPDRAWITEMSTRUCT dis) override {
    DrawItem(dis);
    return TRUE;
  }
};
