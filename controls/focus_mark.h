// The keyboard focus mark of the skin's own buttons.
#pragma once

#include "platform/afxwin.h"

// A solid light ring just inside the face: plain on the dark faces and on the
// blue ones alike, where a dotted rectangle was hardly seen.
void DrawFocusMark(CDC* dc, const CRect& face);
