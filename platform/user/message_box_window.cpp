// MessageBox on a display that shows windows: a modal dialog made at run time
// with the text and the buttons of its type, its owners held meanwhile.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/window_internal.h"

namespace orv::platform::detail {
namespace {

struct Button {
  int id;
  const wchar_t* text;
};

// The order here is the left-to-right order on screen and the order that the default-button index
// counts in. An unknown type gets a lone OK.
std::vector<Button> ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, L"OK"}, {IDCANCEL, L"Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, L"&Abort"}, {IDRETRY, L"&Retry"}, {IDIGNORE, L"&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, L"&Yes"}, {IDNO, L"&No"}, {IDCANCEL, L"Cancel"}};
    case MB_YESNO: return {{IDYES, L"&Yes"}, {IDNO, L"&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, L"&Retry"}, {IDCANCEL, L"Cancel"}};
    default: return {{IDOK, L"OK"}};
  }
}

struct BoxState {
  std::vector<Button> buttons;
  int escape = 0;  // what Esc and the close box answer (0: nothing)
};

// The BoxState pointer arrives as the lParam of WM_INITDIALOG and is kept in GWLP_USERDATA; a
// command that comes before that finds null and is left unhandled.
INT_PTR CALLBACK BoxProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto* st = reinterpret_cast<BoxState*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
  if (!st) return FALSE;
  int id = LOWORD(wParam);
  // IDCANCEL without a Cancel button is not a button press, so it becomes the escape answer: IDOK
  // in a plain OK box.
  if (id == IDCANCEL && std::none_of(st->buttons.begin(), st->buttons.end(), [](const Button& b) {
        return b.id == IDCANCEL;
      })) {
    if (!st->escape) return TRUE;  // Yes/No and Abort/Retry/Ignore need an answer
    id = st->escape;
  }
  EndDialog(dlg, id);
  return TRUE;
}

}  // namespace

int ShowMessageBoxWindow(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  BoxState st;
  st.buttons = ButtonsOf(type);
  const UINT kind = type & 0xF;
  st.escape = kind == MB_OK ? IDOK : 0;

  // Size in dialog units: about 4 per character, lines wrapped at 240.
  int longest = 0, lines = 0;
  std::size_t start = 0;
  // With <= an empty text still counts as one line, and so does the empty part after a final
  // newline.
  while (start <= text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::string::npos) end = text.size();
    const int chars = static_cast<int>(end - start);
    longest = std::max(longest, chars * 4);
    // Rounds up to 60 characters a line: 60 give 479 / 240 = 1, 61 give 483 / 240 = 2. An empty
    // line still takes one.
    lines += std::max(1, (chars * 4 + 239) / 240);
    start = end + 1;
  }
  // Each button is 50 wide plus a gap of 6, less the last gap: three buttons take 162.
  const int buttonsWidth = static_cast<int>(st.buttons.size()) * 56 - 6;
  const int textWidth = std::clamp(longest + 8, 60, 248);
  const int cx = std::max(textWidth + 16, buttonsWidth + 16);
  const int textHeight = lines * 9 + 2;
  const int cy = 10 + textHeight + 10 + 14 + 8;

  DialogDesc d;
  d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
  d.cx = cx;
  d.cy = cy;
  d.caption = caption;
  d.items.push_back(DialogItem{L"Static", text, IDC_STATIC, SS_NOPREFIX | WS_VISIBLE, 0, 8, 10, textWidth, textHeight});
  // Bits 8 to 11 hold the default button's index, capped at the last button: index 2 in a Yes/No
  // box selects No.
  const int defIndex = std::min<int>(static_cast<int>((type >> 8) & 0xF), static_cast<int>(st.buttons.size()) - 1);
  int x = (cx - buttonsWidth) / 2;
  for (std::size_t i = 0; i < st.buttons.size(); ++i) {
    const DWORD style = WS_VISIBLE | WS_TABSTOP | (static_cast<int>(i) == defIndex ? BS_DEFPUSHBUTTON : 0);
    d.items.push_back(DialogItem{L"Button", st.buttons[i].text, st.buttons[i].id, style, 0, x, cy - 22, 50, 14});
    x += 56;
  }

  ModalHold hold(owner, nullptr);
  // The box keeps a pointer to the local st, so it must be destroyed before this function returns.
  HWND box = CreateDialogFromDesc(d, hold.Owner(), BoxProc, reinterpret_cast<LPARAM>(&st));
  INT_PTR result = IDCANCEL;
  if (box) {
    HWND def = ::GetDlgItem(box, st.buttons[static_cast<std::size_t>(defIndex)].id);
    // Moves the focus to the default button, which need not be the first tab stop.
    if (def) ::SetFocus(def);
    result = RunDialogModalLoop(box, nullptr);
    // A negative result is no button id, so callers get the escape answer or IDCANCEL instead.
    if (result < 0) result = st.escape ? st.escape : IDCANCEL;
  }
  hold.Release();
  if (box) ::DestroyWindow(box);
  if (HWND heir = hold.Heir()) ::SetActiveWindow(heir);
  return static_cast<int>(result);
}

}  // namespace orv::platform::detail
