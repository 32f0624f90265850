// Dialog descriptions from the embedded templates of res/dialogs/.
#include "platform/user/dialog.h"
#include "platform/res/dialog_template.h"

namespace orv::platform {

// Looks up an embedded dialog template by id and copies it into a DialogDesc, replacing null
// strings with defaults; a null `out` only asks whether the id exists.
bool FindDialogDescFromResources(int id, DialogDesc* out) {
  const DialogTemplate* t = FindDialogTemplate(id);
  if (!t) return false;
  if (!out) return true;
  DialogDesc d;
  d.id = t->id;
  d.style = t->style;
  d.exStyle = t->exStyle;
  d.x = t->x;
  d.y = t->y;
  d.cx = t->cx;
  d.cy = t->cy;
  d.caption = t->caption ? t->caption : L"";
  d.fontFace = t->fontFace ? t->fontFace : L"";
  // A template size of zero or less leaves the 8 points DialogDesc starts with, and weight 0
  // becomes 400.
  if (t->pointSize > 0) d.pointSize = t->pointSize;
  d.weight = t->weight ? t->weight : 400;
  d.italic = t->italic;
  for (int i = 0; i < t->itemCount; ++i) {
    const DialogItemTemplate& it = t->items[i];
    d.items.push_back(DialogItem{it.className ? it.className : L"Static", it.text ? it.text : L"", it.id, it.style,
                                 it.exStyle, it.x, it.y, it.cx, it.cy});
  }
  *out = std::move(d);
  return true;
}

}  // namespace orv::platform
