// Checks of the GIF maker's typed values, shared by its edit filters and by
// the places that use the values (a pasted or edited text bypasses a key filter).
#pragma once

#include "platform/afxwin.h"

namespace orv::controls {

// "hh:mm:ss": two digits each, minutes and seconds below 60.
bool IsValidTimeText(const CString& text);
// A text the start-time filter may hold while it is typed: a leading part
// of "hh:mm:ss" with the colons in their places and tens digits 0-5.
bool IsTimeTextPrefix(const CString& text);
// One or two digits, 1 to 60 seconds.
bool IsValidGifLength(const CString& text);

}  // namespace orv::controls
