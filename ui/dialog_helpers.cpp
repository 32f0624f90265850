/*
 * Gives the skinned dialogs their shared keyboard and mouse handling and opens the modal message
 * and question boxes. A box takes its text and title code from fields of the application object,
 * so those are filled just before DoModal and the calls must stay on the GUI thread. Information
 * and failure messages go through ShowBox, questions through AskYesNo. InstallEditorBoxes hands
 * the same functions to the editor as callbacks, with one flag held back while a question is open.
 */
#include "ui/dialog_helpers.h"

#include <algorithm>
#include <utility>

#include "app/BrannochApp.h"
#include "controls/CXColorStatic.h"
#include "editor/boxes.h"
#include "platform/sys/shell.h"
#include "ui/MSGdialog.h"
#include "ui/ProgressAddFile.h"
#include "ui/YesNoMsg.h"

void DragByClientArea(CWnd* wnd, CPoint point) {
  if (!wnd || !wnd->GetSafeHwnd()) return;
  // Posted rather than sent, so the handler that calls this returns before the window starts to
  // move.
  wnd->PostMessage(WM_NCLBUTTONDOWN, HTCAPTION,
                   MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}

bool PassDialogKeys(const MSG* msg) {
  return PassButtonKeys(msg) ||
         (msg && msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE));
}

bool PassButtonKeys(const MSG* msg) {
  if (!msg || msg->message != WM_KEYDOWN) return false;
  switch (msg->wParam) {
    case VK_SPACE:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      return true;
    default:
      return false;
  }
}

bool MoveAmongRadios(CWnd* dialog, const MSG* msg) {
  if (!dialog || !msg || msg->message != WM_KEYDOWN) return false;
  const WPARAM vk = msg->wParam;
  if (vk != VK_LEFT && vk != VK_RIGHT && vk != VK_UP && vk != VK_DOWN) return false;
  const HWND d = dialog->GetSafeHwnd(), focus = ::GetFocus();
  // The control itself is asked what it is, so the test does not depend on its window class; a
  // null handle counts as no radio button.
  auto radio = [](HWND h) { return h && (::SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON); };
  if (!d || !radio(focus) || ::GetParent(focus) != d) return false;
  const BOOL back = vk == VK_LEFT || vk == VK_UP;
  // The group may hold labels between its buttons: past them to a button.
  HWND next = focus;
  // GetNextDlgGroupItem wraps round at the end of the group, so coming back to `focus` is what
  // ends the loop when no other radio button is there.
  do next = ::GetNextDlgGroupItem(d, next, back);
  while (next && next != focus && !radio(next));
  if (!next || next == focus) return false;
  ::SetFocus(next);
  ::SendMessage(next, BM_CLICK, 0, 0);
  return true;
}

namespace {
void ShowBox(const CString& text, int titleCode, bool failure) {
  CBrannochApp& app = App();
  app.m_strMessage = text;
  app.m_nMessageTitle = titleCode;
  MSGdialog box(nullptr);
  box.m_bFailure = failure;
  box.DoModal();
}
}  // namespace

void ShowMessage(const CString& text, int titleCode) { ShowBox(text, titleCode, false); }

void ShowFailure(const CString& text, int titleCode) { ShowBox(text, titleCode, true); }

HWND ShownProgressWindowOf(HWND owner) {
  if (!owner) return nullptr;
  struct Look {
    HWND owner;
    HWND found;
  } look{owner, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND h, LPARAM param) -> BOOL {
        auto* l = reinterpret_cast<Look*>(param);
        // TRUE means "keep looking". GA_ROOTOWNER climbs to the end of the chain of parents and
        // owners, so a window owned through another one still matches, while an `owner` that is
        // itself owned would match nothing.
        if (h == l->owner || !::IsWindowVisible(h) || ::GetAncestor(h, GA_ROOTOWNER) != l->owner) return TRUE;
        CWnd* w = CWnd::FromHandlePermanent(h);
        if (!w || !w->IsKindOf(RUNTIME_CLASS(ProgressAddFile))) return TRUE;
        l->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&look));
  return look.found;
}

bool OpenOrSay(HWND owner, const CString& target, const CString& noOpener, const CString& missing) {
  const auto code = reinterpret_cast<INT_PTR>(::ShellExecuteW(owner, L"open", target, nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecute reports success with a value above 32; at or below that the value is an error
  // code, and the two "not found" codes pick the `missing` text.
  if (code > 32) return true;
  ShowFailure((code == SE_ERR_FNF || code == SE_ERR_PNF ? missing : noOpener) + L" " + target);
  return false;
}

bool AskYesNo(const CString& question, int titleCode, bool closeAnswersYes, bool hideClose) {
  CBrannochApp& app = App();
  app.m_strMessage = question;
  app.m_nQuestionTitle = titleCode;
  // With closeAnswersYes the flag is 0, the box's close button ends in OnCancel, and IDCANCEL is
  // read below as Yes. With the flag at 1 it ends in OnOK, which is No.
  app.m_bQuestionCloseIsNo = closeAnswersYes ? 0 : 1;
  app.m_bQuestionHideClose = hideClose ? 1 : 0;
  YesNoMsg box(nullptr);
  const INT_PTR answer = box.DoModal();
  app.m_bQuestionCloseIsNo = 1;
  app.m_bQuestionHideClose = 0;
  return answer == IDCANCEL;
}

void InstallEditorBoxes() {
  orv::editor::EditorBoxes boxes;
  boxes.say = [](const CString& text, int titleCode) { ShowMessage(text, titleCode); };
  boxes.fail = [](const CString& text, int titleCode) { ShowFailure(text, titleCode); };
  boxes.ask = [](const CString& question, int titleCode, bool closeAnswersYes, bool hideClose) {
    // The editor answers its own close question: the box's special No
    // (which clears the applied flags) must not run under it.
    CBrannochApp& app = App();
    // While this flag is set, the box's No ends with IDCANCEL, which AskYesNo would return as
    // true. At 0 a No ends with IDOK and comes back as false; the old value is put back once the
    // box has closed.
    const int saveQuestion = std::exchange(app.m_bEditorSaveQuestion, 0);
    const bool yes = AskYesNo(question, titleCode, closeAnswersYes, hideClose);
    app.m_bEditorSaveQuestion = saveQuestion;
    return yes;
  };
  orv::editor::SetEditorBoxes(std::move(boxes));
}

void StyleMessageBoxBody(CDialog* box, CXColorStatic* text, CXColorStatic* title, CXColorStatic* band,
                         CXColorStatic* lines[3], CWnd* picture, const CString& message, const CString& titleText) {
  constexpr COLORREF kBody = 0x6C6060;
  constexpr COLORREF kBand = 0x382423;
  text->SetBackgroundColor(kBody, FALSE);
  text->SetTextFont(L"Arial", 10, FALSE);
  text->SetTextColor(0xFFFFFF, FALSE);
  text->SetWindowText(message);
  for (int i = 0; i < 3; ++i) lines[i]->SetBackgroundColor(kBand, FALSE);
  band->SetBackgroundColor(kBand, FALSE);
  title->SetBackgroundColor(kBand, FALSE);
  title->SetTextFont(L"Arial", 10, FALSE);
  title->SetTextColor(0x7D6867, FALSE);
  title->SetWindowText(titleText);
  // The text's own block, centred on the picture where it fits the place.
  CRect place, icon;
  text->GetWindowRect(&place);
  picture->GetWindowRect(&icon);
  box->ScreenToClient(&place);
  box->ScreenToClient(&icon);
  const int height = text->TextHeight();
  // A text that fills its place stays where the template put it. The strict comparison also keeps
  // the upper bound of the clamp below from falling under the lower one.
  if (height > 0 && height < place.Height()) {
    // For a place from 40 to 100, a height of 20 and a picture centred at 70 the top is 60. A
    // centre at 45 would give 35 and is raised to 40; one at 95 would give 85 and is lowered to
    // 80.
    const int top = std::clamp(static_cast<int>(icon.CenterPoint().y) - height / 2, static_cast<int>(place.top),
                               static_cast<int>(place.bottom) - height);
    text->SetWindowPos(nullptr, place.left, top, place.Width(), height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The window's own name is the title, so a window manager (and a person
  // looking for the box) sees it.
  box->SetWindowText(titleText);
}
