// CBitmapButton: an owner-drawn push button showing one of four bitmaps (up,
// down, focused, disabled) by the button's state.
#pragma once

#include "platform/afx/afx_button.h"

class CBitmapButton : public CButton {
  DECLARE_DYNAMIC(CBitmapButton)
 public:
  CBitmapButton() = default;

  // Resource names or ids; only the up face is required. The previous faces
  // are released first. FALSE when a given face could not be loaded.
  BOOL LoadBitmaps(LPCTSTR up, LPCTSTR down = nullptr, LPCTSTR focus = nullptr, LPCTSTR disabled = nullptr);
  BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
  // Binds the dialog's button and loads the faces named after its caption
  // with the suffixes U, D, F and X, then sizes the button to them.
  BOOL AutoLoad(UINT id, CWnd* parent);
  // The button takes the up face's size.
  void SizeToContent();

  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  CBitmap m_bitmap;
  CBitmap m_bitmapSel;
  CBitmap m_bitmapFocus;
  CBitmap m_bitmapDisabled;
};
