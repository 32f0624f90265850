// Internals of the built-in controls: their window procedures, registered as
// system classes of the window layer (native_common.cpp).
#pragma once

#include "platform/user/window_internal.h"

namespace orv::platform::detail {

LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MultiLineEditProc(HWND, UINT, WPARAM, LPARAM);  // ES_MULTILINE edits
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboListProc(HWND, UINT, WPARAM, LPARAM);

// An edit's one level of undo: the text and selection before the user's last
// change. A run of typed characters is one change; undoing swaps the two, so
// a second undo redoes.
class EditUndo {
 public:
  // Before a change of `text`; `typed` for one typed character.
  void Before(const std::wstring& text, int anchor, int caret, bool typed);
  // After it, with the caret where the change left it.
  void After(int caret) { typedTo_ = caret; }
  void Clear() { can_ = typing_ = false; }
  bool Can() const { return can_; }
  // Puts the kept text and selection in place of the given ones.
  bool Swap(std::wstring* text, int* anchor, int* caret);

 private:
  bool can_ = false;
  bool typing_ = false;
  int typedTo_ = -1;
  std::wstring text_;
  int anchor_ = 0, caret_ = 0;
};

}  // namespace orv::platform::detail
