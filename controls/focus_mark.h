// The keyboard focus mark of the skin's own buttons.
#pragma once

#include "platform/afxwin.h"

// A solid light ring just inside the face: plain on the dark faces and on the
// blue ones alike, where a dotted rectangle was hardly seen.
void DrawFocusMark(CDC* dc, const CRect& face);

// Whether a button shows the mark: not while a mouse press gave it the focus
// (the desktop keeps focus cues for the keyboard), again from its first key.
class FocusCue {
 public:
  // From the button's PreTranslateMessage; true when the mark's cue changed.
  bool See(const MSG* msg, HWND button);
  bool Shown(UINT itemState);             // from its DrawItem
 private:
  bool m_bByMouse = false;
};
