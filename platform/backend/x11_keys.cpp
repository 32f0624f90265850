// X key symbols to virtual-key codes.
#include "platform/backend/x11_backend.h"

#include <X11/keysym.h>

#include "platform/user/input.h"

namespace orv::platform::x11 {

// Turns an X key symbol into a virtual-key code in two stages. Symbols that run in sequence
// (letters, main digits, F1 to F12, keypad digits) are computed from their distance to the start
// of the run; the rest are searched for in a fixed table. Nothing is kept between calls, so the
// result depends on the symbol alone. Several symbols can give the same code, so the mapping
// cannot be reversed.
int VirtualKeyOf(unsigned long keysym) {
  const unsigned long k = keysym;
  // Virtual-key codes for letters are the capital ASCII values, so both cases meet: XK_c is 2 past
  // XK_a and gives 'A' + 2 = 'C', as XK_C does. Whether Shift was down is lost here.
  if (k >= XK_a && k <= XK_z) return static_cast<int>('A' + (k - XK_a));
  if (k >= XK_A && k <= XK_Z) return static_cast<int>('A' + (k - XK_A));
  if (k >= XK_0 && k <= XK_9) return static_cast<int>('0' + (k - XK_0));
  // XK_F5 is 4 past XK_F1 and gives VK_F1 + 4. F13 and above match neither this range nor the
  // table and end as 0.
  if (k >= XK_F1 && k <= XK_F12) return VK_F1 + static_cast<int>(k - XK_F1);
  if (k >= XK_KP_0 && k <= XK_KP_9) return VK_NUMPAD0 + static_cast<int>(k - XK_KP_0);
  struct Pair {
    unsigned long sym;
    int vk;
  };
  // A key's shifted and plain symbols need separate entries, since the lookup compares exact
  // values.
  static constexpr Pair kTable[] = {
      {XK_BackSpace, VK_BACK},     {XK_Tab, VK_TAB},           {XK_ISO_Left_Tab, VK_TAB},
      {XK_Return, VK_RETURN},      {XK_KP_Enter, VK_RETURN},   {XK_Escape, VK_ESCAPE},
      {XK_space, VK_SPACE},        {XK_Delete, VK_DELETE},     {XK_KP_Delete, VK_DELETE},
      {XK_Insert, VK_INSERT},      {XK_KP_Insert, VK_INSERT},  {XK_Home, VK_HOME},
      {XK_KP_Home, VK_HOME},       {XK_End, VK_END},           {XK_KP_End, VK_END},
      {XK_Prior, VK_PRIOR},        {XK_KP_Prior, VK_PRIOR},    {XK_Next, VK_NEXT},
      {XK_KP_Next, VK_NEXT},       {XK_Left, VK_LEFT},         {XK_KP_Left, VK_LEFT},
      {XK_Right, VK_RIGHT},        {XK_KP_Right, VK_RIGHT},    {XK_Up, VK_UP},
      {XK_KP_Up, VK_UP},           {XK_Down, VK_DOWN},         {XK_KP_Down, VK_DOWN},
      {XK_Shift_L, VK_SHIFT},      {XK_Shift_R, VK_SHIFT},     {XK_Control_L, VK_CONTROL},
      {XK_Control_R, VK_CONTROL},  {XK_Alt_L, VK_MENU},        {XK_Alt_R, VK_MENU},
      {XK_Meta_L, VK_MENU},        {XK_Meta_R, VK_MENU},       {XK_ISO_Level3_Shift, VK_MENU},
      {XK_Super_L, VK_LWIN},       {XK_Super_R, VK_RWIN},      {XK_Menu, VK_APPS},
      {XK_Caps_Lock, VK_CAPITAL},  {XK_Num_Lock, VK_NUMLOCK},  {XK_Scroll_Lock, VK_SCROLL},
      {XK_Pause, VK_PAUSE},        {XK_Print, VK_SNAPSHOT},    {XK_Help, VK_HELP},
      {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Add, VK_ADD},      {XK_KP_Subtract, VK_SUBTRACT},
      {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Divide, VK_DIVIDE},  {XK_KP_Separator, VK_SEPARATOR},
      // The US layout's punctuation keys (VK_OEM_*).
      {XK_semicolon, 0xBA},        {XK_colon, 0xBA},           {XK_equal, 0xBB},
      {XK_plus, 0xBB},             {XK_comma, 0xBC},           {XK_less, 0xBC},
      {XK_minus, 0xBD},            {XK_underscore, 0xBD},      {XK_period, 0xBE},
      {XK_greater, 0xBE},          {XK_slash, 0xBF},           {XK_question, 0xBF},
      {XK_grave, 0xC0},            {XK_asciitilde, 0xC0},      {XK_bracketleft, 0xDB},
      {XK_braceleft, 0xDB},        {XK_backslash, 0xDC},       {XK_bar, 0xDC},
      {XK_bracketright, 0xDD},     {XK_braceright, 0xDD},      {XK_apostrophe, 0xDE},
      {XK_quotedbl, 0xDE},
  };
  for (const Pair& p : kTable) {
    if (p.sym == k) return p.vk;
  }
  return 0;
}

}  // namespace orv::platform::x11
