// Lets child controls paint their parent's background under themselves.
#pragma once

#include "platform/afxwin.h"

// Sent to a parent with (HDC, HWND of the child): paint your background
// into the DC under that child; 0 means not handled.
inline constexpr UINT WM_PARENT_BACKGROUND = WM_USER + 1021;
// A child that answers 1 to it is not invalidated with its parent.
inline constexpr UINT WM_TRANSPARENT_OPAQUE_QUERY = 0x1095;

class CTransparentHelper {
 public:
  virtual ~CTransparentHelper() = default;
  virtual int TransparentFlags() const { return 0; }

  static BOOL MarkTransparent(CWnd* wnd);
  static BOOL UnmarkTransparent(CWnd* wnd);
  static BOOL IsMarkedTransparent(CWnd* wnd);
  static void InvalidateTransparentChildren(CWnd* parent);
  static void CopyParentBackground(CDC* parentDC, CDC* target, CWnd* wnd);
  static void EraseThroughParent(CDC* dc, CWnd* wnd);
};

// Paints the parent's background under a child into a DC of the child's
// client size: the parent erases through a DC moved by the child's place.
void PaintParentBackground(CWnd* child, CDC* target);
