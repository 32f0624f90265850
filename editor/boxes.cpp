/*
 * Sends the editor's messages, failures and yes/no questions to the installed callbacks, falling
 * back to the framework's message box for each callback that is empty.
 */
#include "editor/boxes.h"

#include <utility>

namespace orv::editor {

namespace {
EditorBoxes& Installed() {
  static EditorBoxes boxes;
  return boxes;
}
}  // namespace

void SetEditorBoxes(EditorBoxes boxes) { Installed() = std::move(boxes); }

void Say(const CString& text, int titleCode) {
  if (Installed().say) {
    Installed().say(text, titleCode);
    return;
  }
  AfxMessageBox(text);
}

void SayFailure(const CString& text, int titleCode) {
  if (Installed().fail) {
    Installed().fail(text, titleCode);
    return;
  }
  AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

bool Ask(const CString& question, int titleCode, bool closeAnswersYes, bool hideClose) {
  // The fallback box has no counterpart for closeAnswersYes or hideClose, so both are dropped
  // along with the title code.
  if (Installed().ask) return Installed().ask(question, titleCode, closeAnswersYes, hideClose);
  return AfxMessageBox(question, MB_YESNO) == IDYES;
}

}  // namespace orv::editor
