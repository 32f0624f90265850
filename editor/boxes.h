// The editor's message and question boxes: the program's own skinned boxes
// (a title band with the title of the code) once the program has installed
// them, the framework's box otherwise.
#pragma once

#include <functional>

#include "platform/afxwin.h"

namespace orv::editor {

// Title codes of the boxes: question 2 "Close Editor", 3 "Saving";
// message 6 "Save", 0 "Information".
inline constexpr int kCloseEditorTitle = 2;
inline constexpr int kSavingTitle = 3;
inline constexpr int kSaveTitle = 6;

struct EditorBoxes {
  std::function<void(const CString& text, int titleCode)> say;
  // True for Yes; the close button answers Yes when closeAnswersYes.
  std::function<bool(const CString& question, int titleCode, bool closeAnswersYes, bool hideClose)> ask;
  // A failure: the box with the error badge.
  std::function<void(const CString& text, int titleCode)> fail;
};
void SetEditorBoxes(EditorBoxes boxes);

void Say(const CString& text, int titleCode = 0);
void SayFailure(const CString& text, int titleCode = 0);
bool Ask(const CString& question, int titleCode, bool closeAnswersYes = false, bool hideClose = false);

}  // namespace orv::editor
