// Dialog templates compiled from res/dialogs/*.dlg at build time.
//
// The records are plain constant data (no allocation, no constructors): the
// strings are wide literals, sizes and positions are in dialog units, and the
// styles are final numbers (names were resolved by the resource compiler).
// The dialog engine turns a template into windows; see res/README.md for
// the source format.
#pragma once

#include "platform/core/win_types.h"

namespace orv::platform {

struct DialogItemTemplate {
  int id;                  // control id; -1 for IDC_STATIC
  const wchar_t* className;  // "Button", "Static", "Edit", "ListBox", "ComboBox", "ScrollBar" or a custom class
  const wchar_t* text;       // caption ("" when none; "#123" names a resource id)
  int x, y, cx, cy;          // dialog units, relative to the dialog's client area
  DWORD style;               // WS_CHILD | WS_VISIBLE included unless the source said NOT WS_VISIBLE
  DWORD exStyle;
};

struct DialogTemplate {
  int id;
  int x, y, cx, cy;          // dialog units
  DWORD style;               // DS_SETFONT is set when a font is given
  DWORD exStyle;
  const wchar_t* caption;    // "" when none
  const wchar_t* className;  // "" for the standard dialog class
  const wchar_t* fontFace;   // "" when no font is given
  int pointSize;             // 0 when no font is given
  int weight;                // FW_NORMAL unless given
  bool italic;
  BYTE charSet;              // DEFAULT_CHARSET unless given
  const DialogItemTemplate* items;
  int itemCount;
};

// The template with that id, or null. Also reachable as an RT_DIALOG
// resource: LockResource of FindResource(null, MAKEINTRESOURCE(id), RT_DIALOG)
// gives a pointer to the same DialogTemplate.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace orv::platform
