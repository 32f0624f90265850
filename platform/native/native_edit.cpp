// The built-in "Edit" class, single line: caret and selection, typing,
// Backspace/Delete/arrows/Home/End (Shift extends), mouse selection,
// ES_READONLY, ES_NUMBER, ES_PASSWORD, ES_UPPERCASE/LOWERCASE, the text
// limit, EN_UPDATE/EN_CHANGE/EN_MAXTEXT/EN_SETFOCUS/EN_KILLFOCUS.
// The clipboard: WM_COPY/WM_CUT/WM_PASTE/WM_CLEAR, Ctrl+C/X/V/A, Ctrl+Insert,
// Shift+Insert and Shift+Delete. One level of undo: EM_UNDO, WM_UNDO, Ctrl+Z.
// ES_MULTILINE edits are served by native_edit_multi.cpp.
#include <algorithm>
#include <cwctype>
#include <mutex>

#include "platform/backend/clipboard.h"
#include "platform/user/dialog.h"
#include "platform/native/native_internal.h"

namespace orv::platform::detail {
namespace {

// Runs a one-line text field: the text itself lives in the window, while caret, selection and
// scroll live in this state. EditProc turns input into an edit by placing anchor and caret around
// the characters to go and calling UserReplace, which swaps in the new text and keeps the old for
// undo. Changed must follow a successful edit, since it scrolls, repaints and tells the parent.
// Positions are character indexes, and Shown hands measuring and painting a string of the same
// length, so one index fits both the stored and the displayed text.
struct EditState {
  int anchor = 0;
  int caret = 0;
  int scroll = 0;  // first visible character
  std::size_t limit = 30000;
  bool focused = false;
  bool modified = false;
  bool tracking = false;
  wchar_t password = 0;
  int leftMargin = 1;
  int rightMargin = 1;
  EditUndo undo;
};

DWORD Style(HWND h) { return static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE)); }

// The mask has one character per stored character, so caret and selection indexes stay valid in
// it. A character set by EM_SETPASSWORDCHAR wins; with only ES_PASSWORD the mask is '*'.
std::wstring Shown(HWND h, const EditState& s, const std::wstring& text) {
  if (s.password || (Style(h) & ES_PASSWORD)) return std::wstring(text.size(), s.password ? s.password : L'*');
  return text;
}

// An empty or reversed range measures 0, which lets callers pass clamped ranges without checking
// them first.
int TextWidth(HDC dc, const std::wstring& t, int from, int to) {
  if (to <= from) return 0;
  SIZE sz{};
  ::GetTextExtentPoint32W(dc, t.c_str() + from, to - from, &sz);
  return sz.cx;
}

// A DC on the control with its font selected, for measuring.
struct MeasureDC {
  explicit MeasureDC(HWND h) : dc(::CreateCompatibleDC(nullptr)) { old = ::SelectObject(dc, ControlFont(h)); }
  // The old font goes back first: a font must not stay selected in a DC that is being deleted.
  ~MeasureDC() {
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
  }
  HDC dc;
  HGDIOBJ old;
};

// Scrolls by whole characters and no further than needed. With 10-pixel characters, a width of 50,
// scroll 0 and the caret at 8, the 80 pixels before the caret are too many, so scroll climbs to 3,
// where exactly 50 remain.
void EnsureCaretVisible(HWND h, EditState& s) {
  std::wstring shown = Shown(h, s, GetTextDirect(h));
  RECT rc;
  GetClientRect(h, &rc);
  // Margins wider than the control would give a negative width; 1 is the floor.
  const int width = std::max(1, static_cast<int>(rc.right) - s.leftMargin - s.rightMargin);
  if (s.caret < s.scroll) s.scroll = s.caret;
  MeasureDC m(h);
  while (s.scroll < s.caret && TextWidth(m.dc, shown, s.scroll, s.caret) > width) ++s.scroll;
  s.scroll = std::clamp(s.scroll, 0, static_cast<int>(shown.size()));
}

// Finds the caret position nearest to x, counting from the first visible character.
int CharFromX(HWND h, const EditState& s, int x) {
  std::wstring shown = Shown(h, s, GetTextDirect(h));
  MeasureDC m(h);
  int pos = s.scroll;
  int base = s.leftMargin;
  for (int i = s.scroll; i < static_cast<int>(shown.size()); ++i) {
    int left = base + TextWidth(m.dc, shown, s.scroll, i);
    int right = base + TextWidth(m.dc, shown, s.scroll, i + 1);
    // The middle of a character decides the side. With a left margin of 1 and 10-pixel characters
    // the first one spans 1 to 11: x = 5 gives position 0, x = 6 gives position 1. Left of the
    // text the answer is the first visible character, and past the last one it is the text length.
    if (x < (left + right) / 2) return i;
    pos = i + 1;
  }
  return pos;
}

// The flag, the scroll position and the repaint are settled before the parent hears of the change,
// because its handler may send messages back to this control.
void Changed(HWND h, EditState& s) {
  s.modified = true;
  EnsureCaretVisible(h, s);
  InvalidateRect(h, nullptr, TRUE);
  NotifyParent(h, EN_UPDATE);
  NotifyParent(h, EN_CHANGE);
}

// Replaces the selection with `ins` (cut to the limit). False if nothing fits.
bool ReplaceSelection(HWND h, EditState& s, std::wstring ins, bool limited) {
  std::wstring text = GetTextDirect(h);
  int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
  // The selected characters are about to go, so they count as room. With a limit of 10, 9
  // characters and 3 of them selected, room is 10 - 6 = 4. The inner min gives 0 instead of an
  // unsigned wrap when the text is already longer than the limit.
  std::size_t room = s.limit - std::min(s.limit, text.size() - static_cast<std::size_t>(b - a));
  if (limited && ins.size() > room) {
    ins.resize(room);
    NotifyParent(h, EN_MAXTEXT);
    // Nothing fits, so text and selection stay as they are and the caller must not report a
    // change.
    if (ins.empty()) return false;
  }
  text.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), ins);
  // Written directly and not through WM_SETTEXT, whose handler would reset the caret and clear the
  // undo record.
  SetTextDirect(h, text);
  s.anchor = s.caret = a + static_cast<int>(ins.size());
  return true;
}

// A change the user makes, kept for undo.
bool UserReplace(HWND h, EditState& s, std::wstring ins, bool limited, bool typed = false) {
  // Text and selection are copied before the edit but recorded only once it has succeeded, so a
  // refused edit leaves the undo record alone. The typed flag lets Before keep its older snapshot
  // while typing continues without a selection, and one undo then takes back the whole run.
  const std::wstring before = GetTextDirect(h);
  const int anchor = s.anchor, caret = s.caret;
  if (!ReplaceSelection(h, s, std::move(ins), limited)) return false;
  s.undo.Before(before, anchor, caret, typed);
  s.undo.After(s.caret);
  return true;
}

// Swap exchanges the current text and selection with the kept ones, so a second undo brings the
// undone change back.
bool Undo(HWND h, EditState& s) {
  if (Style(h) & ES_READONLY) return false;
  std::wstring t = GetTextDirect(h);
  if (!s.undo.Swap(&t, &s.anchor, &s.caret)) return false;
  SetTextDirect(h, t);
  Changed(h, s);
  return true;
}

// Clamps the target, so callers may pass caret - 1 or caret + 1 at either end. With extend the
// anchor stays put and the selection grows or shrinks from it.
void MoveCaret(HWND h, EditState& s, int to, bool extend) {
  int len = static_cast<int>(GetTextDirect(h).size());
  to = std::clamp(to, 0, len);
  s.caret = to;
  if (!extend) s.anchor = to;
  EnsureCaretVisible(h, s);
  InvalidateRect(h, nullptr, TRUE);
}

void Paint(HWND h, EditState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  const DWORD style = Style(h);
  const bool enabled = IsWindowEnabled(h) != FALSE;
  HBRUSH bg = ControlColor(h, (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, dc);
  if (bg) ::FillRect(dc, &rc, bg);
  HGDIOBJ oldFont = ::SelectObject(dc, ControlFont(h));
  // Comes after ControlColor, in which the parent may set a text colour of its own; grey has to
  // win for a disabled control.
  if (!enabled) ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  // Centres the line vertically: a height of 24 and a 16-pixel font give y = 4. A font taller than
  // the control starts at 0, so its top stays visible.
  const int y = std::max(0, static_cast<int>(rc.bottom - tm.tmHeight) / 2);
  std::wstring shown = Shown(h, s, GetTextDirect(h));
  int total = static_cast<int>(shown.size());
  int x0 = s.leftMargin;
  // Alignment applies only while the whole text fits and nothing is scrolled off. With 100 pixels
  // available and a text of 30, ES_RIGHT shifts it by 70 and ES_CENTER by 35.
  if ((style & (ES_CENTER | ES_RIGHT)) && s.scroll == 0) {
    int w = TextWidth(dc, shown, 0, total);
    int avail = rc.right - s.leftMargin - s.rightMargin;
    if (w < avail) x0 += (style & ES_RIGHT) ? avail - w : (avail - w) / 2;
  }
  ::SetBkMode(dc, TRANSPARENT);
  const int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
  const bool showSel = a != b && (s.focused || (style & ES_NOHIDESEL));
  int x = x0;
  // Draws one stretch and moves x past it, so the calls must go from left to right. Empty
  // stretches are skipped.
  auto run = [&](int from, int to, bool selected) {
    if (to <= from) return;
    int w = TextWidth(dc, shown, from, to);
    COLORREF oldText = 0;
    if (selected) {
      RECT sel{x, y, x + w, y + tm.tmHeight};
      ::FillRect(dc, &sel, ::GetSysColorBrush(COLOR_HIGHLIGHT));
      oldText = ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    ::TextOutW(dc, x, y, shown.c_str() + from, to - from);
    if (selected) ::SetTextColor(dc, oldText);
    x += w;
  };
  const int from = std::min(s.scroll, total);
  // Three stretches: before, inside and after the selection, each cut to the visible part. With
  // scroll 4, ten characters and 2 to 6 selected, the first is empty, 4 to 6 is highlighted and 6
  // to 10 is plain.
  if (showSel) {
    run(from, std::max(from, std::min(a, total)), false);
    run(std::max(from, a), std::min(b, total), true);
    run(std::max(from, b), total, false);
  } else {
    run(from, total, false);
  }
  // The caret is painted here as a one-pixel bar in the current text colour, and it gives way to a
  // visible selection.
  if (s.focused && !showSel) {
    int cx = x0 + TextWidth(dc, shown, from, std::max(from, s.caret));
    RECT caret{cx, y, cx + 1, y + tm.tmHeight};
    HBRUSH cb = ::CreateSolidBrush(::GetTextColor(dc));
    ::FillRect(dc, &caret, cb);
    ::DeleteObject(cb);
  }
  ::SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

}  // namespace

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The style is read for each message, and multi-line controls leave before any EditState is
  // asked for.
  if (Style(h) & ES_MULTILINE) return MultiLineEditProc(h, msg, wParam, lParam);
  auto sp = ControlData<EditState>(h);
  if (!sp) return DefWindowProc(h, msg, wParam, lParam);
  EditState& s = *sp;
  const DWORD style = Style(h);
  switch (msg) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETTEXT: {
      // The default handler stores the text first; the old caret, scroll and undo record refer to
      // the previous text and are dropped before the parent is told.
      LRESULT r = DefWindowProc(h, msg, wParam, lParam);
      s.anchor = s.caret = s.scroll = 0;
      s.modified = false;
      s.undo.Clear();
      InvalidateRect(h, nullptr, TRUE);
      NotifyParent(h, EN_UPDATE);
      NotifyParent(h, EN_CHANGE);
      return r;
    }
    case WM_CHAR: {
      wchar_t ch = static_cast<wchar_t>(wParam);
      // Handled ahead of the read-only test, so Ctrl+C also works in a read-only control.
      if (ch == 0x03) {
        ::SendMessage(h, WM_COPY, 0, 0);
        return 0;
      }
      if (style & ES_READONLY) return 0;
      if (ch == L'\b') {
        if (s.anchor == s.caret) {
          if (s.caret == 0) return 0;
          // With no selection, Backspace selects the character before the caret and then deletes
          // it like any selection.
          s.anchor = s.caret - 1;
        }
        UserReplace(h, s, L"", false);
        Changed(h, s);
        return 0;
      }
      switch (ch) {  // Ctrl+letter
        // Puts the anchor at 0 first, then extends to the end, which selects everything.
        case 0x01: MoveCaret(h, s, 0, false); MoveCaret(h, s, static_cast<int>(GetTextDirect(h).size()), true); return 0;
        case 0x03: ::SendMessage(h, WM_COPY, 0, 0); return 0;
        case 0x16: ::SendMessage(h, WM_PASTE, 0, 0); return 0;
        case 0x18: ::SendMessage(h, WM_CUT, 0, 0); return 0;
        case 0x1A: Undo(h, s); return 0;
        default: break;
      }
      if (ch < 32) return 0;  // Enter, Tab, Esc and control keys type nothing here
      if ((style & ES_NUMBER) && !(ch >= L'0' && ch <= L'9')) return 0;
      if (style & ES_UPPERCASE) ch = static_cast<wchar_t>(std::towupper(ch));
      if (style & ES_LOWERCASE) ch = static_cast<wchar_t>(std::towlower(ch));
      if (UserReplace(h, s, std::wstring(1, ch), true, true)) Changed(h, s);
      return 0;
    }
    case WM_KEYDOWN: {
      const bool shift = GetKeyState(VK_SHIFT) < 0;
      const int len = static_cast<int>(GetTextDirect(h).size());
      switch (wParam) {
        case VK_LEFT:
          // Without Shift, an arrow key only collapses a selection to its edge on that side; the
          // caret takes no further step.
          if (!shift && s.anchor != s.caret) {
            MoveCaret(h, s, std::min(s.anchor, s.caret), false);
          } else {
            MoveCaret(h, s, s.caret - 1, shift);
          }
          return 0;
        case VK_RIGHT:
          if (!shift && s.anchor != s.caret) {
            MoveCaret(h, s, std::max(s.anchor, s.caret), false);
          } else {
            MoveCaret(h, s, s.caret + 1, shift);
          }
          return 0;
        case VK_INSERT:
          if (GetKeyState(VK_CONTROL) < 0) ::SendMessage(h, WM_COPY, 0, 0);
          else if (shift) ::SendMessage(h, WM_PASTE, 0, 0);
          return 0;
        case VK_HOME: MoveCaret(h, s, 0, shift); return 0;
        case VK_END: MoveCaret(h, s, len, shift); return 0;
        case VK_DELETE:
          if (style & ES_READONLY) return 0;
          if (shift) {
            ::SendMessage(h, WM_CUT, 0, 0);
            return 0;
          }
          if (s.anchor == s.caret) {
            if (s.caret >= len) return 0;
            // The anchor goes behind the next character, so the common delete path removes it and
            // leaves the caret where it was.
            s.anchor = s.caret + 1;
          }
          UserReplace(h, s, L"", false);
          Changed(h, s);
          return 0;
        default: return 0;
      }
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(h);
      int pos = CharFromX(h, s, GET_X_LPARAM(lParam));
      if (msg == WM_LBUTTONDBLCLK) {
        // A double click selects the whole text and starts no drag.
        s.anchor = 0;
        s.caret = static_cast<int>(GetTextDirect(h).size());
      } else {
        s.caret = pos;
        if (!(wParam & MK_SHIFT)) s.anchor = pos;
        s.tracking = true;
        // Capture keeps the mouse messages coming while a drag runs outside the control.
        SetCapture(h);
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.tracking) {
        int pos = CharFromX(h, s, GET_X_LPARAM(lParam));
        // Moves within the same character are ignored, which saves a repaint for each mouse
        // message.
        if (pos != s.caret) MoveCaret(h, s, pos, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.tracking) {
        // Cleared before the release, which itself sends WM_CAPTURECHANGED to this window.
        s.tracking = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: s.tracking = false; return 0;
    case WM_SETFOCUS:
      s.focused = true;
      InvalidateRect(h, nullptr, TRUE);
      NotifyParent(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      s.focused = false;
      InvalidateRect(h, nullptr, TRUE);
      NotifyParent(h, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_SETFONT:
      DefWindowProc(h, msg, wParam, lParam);
      if (lParam) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_GETSEL: {
      DWORD a = static_cast<DWORD>(std::min(s.anchor, s.caret)), b = static_cast<DWORD>(std::max(s.anchor, s.caret));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      // The packed result holds just 16 bits per position; the two optional pointers receive the
      // full values.
      return MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b));
    }
    case EM_SETSEL: {
      const int len = static_cast<int>(GetTextDirect(h).size());
      int a = static_cast<int>(static_cast<std::intptr_t>(wParam));
      int b = static_cast<int>(lParam);
      if (a == -1) {
        s.anchor = s.caret;  // removes the selection
      } else {
        // A negative or too large end means the end of the text, so 0 and -1 select everything. An
        // end before the start is kept: the caret then sits left of the anchor.
        if (b < 0 || b > len) b = len;
        a = std::clamp(a, 0, len);
        s.anchor = a;
        s.caret = b;
      }
      EnsureCaretVisible(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case EM_REPLACESEL: {
      auto* text = reinterpret_cast<LPCTSTR>(lParam);
      // wParam says whether the change is recorded for undo. Both ways respect the limit, and a
      // null text counts as empty, which deletes the selection.
      const bool done = wParam ? UserReplace(h, s, text ? text : L"", true) : ReplaceSelection(h, s, text ? text : L"", true);
      if (done) Changed(h, s);
      return 0;
    }
    case WM_COPY:
    case WM_CUT: {
      const int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
      // A password is never copied out.
      if (a == b || s.password || (style & ES_PASSWORD)) return 0;
      SetClipboardText(GetTextDirect(h).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
      // In a read-only control a cut stops after the copy.
      if (msg == WM_CUT && !(style & ES_READONLY)) {
        UserReplace(h, s, L"", false);
        Changed(h, s);
      }
      return 0;
    }
    case WM_CLEAR:
      if (style & ES_READONLY || s.anchor == s.caret) return 0;
      UserReplace(h, s, L"", false);
      Changed(h, s);
      return 0;
    case WM_PASTE: {
      if (style & ES_READONLY) return 0;
      std::optional<std::wstring> text = GetClipboardText();
      if (!text) return 0;
      // One line: a pasted text ends at its first line break.
      std::wstring line = text->substr(0, text->find_first_of(L"\r\n"));
      if (style & ES_NUMBER) {
        // One character that is no digit rejects the whole paste. An empty line passes and simply
        // replaces the selection with nothing.
        if (!std::all_of(line.begin(), line.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) return 0;
      }
      if (UserReplace(h, s, line, true)) Changed(h, s);
      return 0;
    }
    // Zero asks for the largest limit, a value that still fits the int positions.
    case EM_LIMITTEXT: s.limit = wParam ? static_cast<std::size_t>(wParam) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s.limit);
    case EM_SETREADONLY: {
      LONG_PTR st = GetWindowLongPtr(h, GWL_STYLE);
      SetWindowLongPtr(h, GWL_STYLE, wParam ? (st | ES_READONLY) : (st & ~static_cast<LONG_PTR>(ES_READONLY)));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETMODIFY: return s.modified ? TRUE : FALSE;
    case EM_SETMODIFY: s.modified = wParam != 0; return 0;
    case EM_SETPASSWORDCHAR:
      s.password = static_cast<wchar_t>(wParam);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_GETPASSWORDCHAR: return s.password;
    case EM_GETLINECOUNT: return 1;
    case EM_LINEINDEX: return 0;
    case EM_LINEFROMCHAR: return 0;
    case EM_LINELENGTH: return static_cast<LRESULT>(GetTextDirect(h).size());
    case EM_GETLINE: {
      auto* buf = reinterpret_cast<LPTSTR>(lParam);
      if (!buf) return 0;
      // The caller puts the buffer's capacity in its first WORD, so it must be read before the
      // copy overwrites it. No terminating zero is written; the result is the number of characters
      // copied.
      std::size_t max = *reinterpret_cast<WORD*>(buf);
      std::wstring t = GetTextDirect(h);
      std::size_t n = std::min(max, t.size());
      std::copy_n(t.c_str(), n, buf);
      return static_cast<LRESULT>(n);
    }
    case EM_CANUNDO: return s.undo.Can() ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO: return Undo(h, s) ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER: s.undo.Clear(); return 0;
    case EM_SETMARGINS:
      // Bit 1 of wParam selects the left margin from the low word, bit 2 the right margin from the
      // high word; a margin whose bit is clear keeps its value.
      if (wParam & 1) s.leftMargin = LOWORD(static_cast<DWORD_PTR>(lParam));
      if (wParam & 2) s.rightMargin = HIWORD(static_cast<DWORD_PTR>(lParam));
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_GETMARGINS: return MAKELONG(static_cast<WORD>(s.leftMargin), static_cast<WORD>(s.rightMargin));
    case EM_GETRECT: {
      auto* r = reinterpret_cast<RECT*>(lParam);
      if (r) {
        GetClientRect(h, r);
        r->left += s.leftMargin;
        r->right -= s.rightMargin;
      }
      return 0;
    }
    case EM_POSFROMCHAR: {
      std::wstring shown = Shown(h, s, GetTextDirect(h));
      int i = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(shown.size()));
      MeasureDC m(h);
      // Characters scrolled off to the left get a negative x: with a margin of 1, scroll 5 and
      // 10-pixel characters, index 3 lies at 1 - 20 = -19. The caller has to read the low word as
      // signed.
      int x = s.leftMargin + (i >= s.scroll ? TextWidth(m.dc, shown, s.scroll, i) : -TextWidth(m.dc, shown, i, s.scroll));
      return MAKELONG(static_cast<WORD>(x), 0);
    }
    case EM_CHARFROMPOS: return CharFromX(h, s, GET_X_LPARAM(lParam));
    // Claims the background as erased; Paint fills it itself, which avoids a flash between the two
    // steps.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(h, s); return 0;
    default: return DefWindowProc(h, msg, wParam, lParam);
  }
}

}  // namespace orv::platform::detail
