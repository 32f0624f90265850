// Shared pieces of the built-in controls.
#include <mutex>

#include "platform/user/dialog.h"
#include "platform/native/native_internal.h"

namespace orv::platform::detail {

namespace {
// The built-in controls join the window layer's system classes before any
// window exists (this library is linked whole, so this always runs).
[[maybe_unused]] const bool g_classesSet = [] {
  static const SystemClass classes[] = {
      {L"Button", ButtonProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0, 0},
      {L"Static", StaticProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
      {L"Edit", EditProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
      {L"ListBox", ListBoxProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
      {L"ComboBox", ComboBoxProc, CS_DBLCLKS | CS_PARENTDC, 0, 0},
      {L"ComboLBox", ComboListProc, CS_DBLCLKS | CS_SAVEBITS, 0, 0},
      {L"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0, 0},
  };
  SetNativeClasses(classes, sizeof classes / sizeof classes[0]);
  return true;
}();
}  // namespace

void SetTextDirect(HWND h, const std::wstring& text) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  if (Window* w = FindRealLocked(h)) w->text = text;
}

std::wstring GetTextDirect(HWND h) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(h);
  return w ? w->text : std::wstring();
}

void NotifyParent(HWND h, WORD code) {
  HWND parent = GetParent(h);
  if (!parent) return;
  ::SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(h)), code), reinterpret_cast<LPARAM>(h));
}

// Asks the parent for the colours of a control (WM_CTLCOLOR*); the DC gets
// the parent's text colour, background colour and mode.
HBRUSH ControlColor(HWND h, UINT msg, HDC dc) {
  // A parent that does not handle the message answers through DefWindowProc
  // (system colours); a null brush means "leave the background alone".
  HWND parent = GetParent(h);
  if (!parent) return reinterpret_cast<HBRUSH>(::DefWindowProc(h, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
  return reinterpret_cast<HBRUSH>(::SendMessage(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(h)));
}

HFONT ControlFont(HWND h) {
  HFONT f = reinterpret_cast<HFONT>(::SendMessage(h, WM_GETFONT, 0, 0));
  return f ? f : static_cast<HFONT>(::GetStockObject(SYSTEM_FONT));
}

void EditUndo::Before(const std::wstring& text, int anchor, int caret, bool typed) {
  const bool continues = typed && typing_ && can_ && anchor == caret && caret == typedTo_;
  typing_ = typed;
  if (continues) return;
  can_ = true;
  text_ = text;
  anchor_ = anchor;
  caret_ = caret;
}

bool EditUndo::Swap(std::wstring* text, int* anchor, int* caret) {
  if (!can_) return false;
  std::swap(*text, text_);
  std::swap(*anchor, anchor_);
  std::swap(*caret, caret_);
  typing_ = false;
  return true;
}

}  // namespace orv::platform::detail
