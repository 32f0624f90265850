// The built-in "Edit" class with ES_MULTILINE: lines ended by "\r\n" (a lone
// "\n" or "\r" ends one too), word wrap unless ES_AUTOHSCROLL or WS_HSCROLL,
// caret keys with Shift, ES_WANTRETURN, ES_READONLY, the vertical bar and the
// wheel, the horizontal bar (WS_HSCROLL), the line messages, selection and
// the clipboard across lines, and one level of undo (EM_UNDO, Ctrl+Z).
#include <algorithm>
#include <cwctype>
#include <vector>

#include "platform/backend/clipboard.h"
#include "platform/native/native_internal.h"
#include "platform/user/dialog.h"

namespace orv::platform::detail {
namespace {

// Runs a text field of many lines on top of a cached table of display lines. Lines rebuilds the
// table from the window's text when the state is marked dirty, and caret moves, hit tests,
// scrolling and painting look positions up in it. Edits go through Replace or UserReplace and then
// Changed, which marks the table dirty before anything reads it again. Each entry holds character
// indexes into the text, so a wrapped line and a line ended by a break have the same form. The
// scroll bars mirror the state through SyncBar.
struct Line {
  int start;  // first character
  int end;    // past the last shown character (before the line break)
  // The gap between end and next is the break: 2 for "\r\n", 1 for a lone one, 0 at a word wrap or
  // at the end of the text. "ab\r\ncd" gives {0, 2, 4} and {4, 6, 6}.
  int next;   // first character of the next line
};

// Lines and widest are valid only while dirty is false. Whatever changes the text, font, margins
// or window size has to set dirty before the next lookup, or positions are taken from the old
// layout.
struct MultiState {
  int anchor = 0;
  int caret = 0;
  int top = 0;       // first line in view
  int xScroll = 0;   // pixels, without word wrap
  // A value of -1 means no aim is set; the next vertical move then takes the caret's own x.
  int goalX = -1;    // where Up/Down aim, kept across lines
  // Wheel rotation not yet turned into whole lines.
  int wheel = 0;
  std::size_t limit = 0x7FFFFFFE;
  bool focused = false;
  bool modified = false;
  bool tracking = false;
  int leftMargin = 1;
  int rightMargin = 1;
  std::vector<Line> lines;
  int widest = 0;    // pixels of the longest line, without word wrap
  bool dirty = true;
  EditUndo undo;
};

DWORD StyleOf(HWND h) { return static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE)); }
// Either a scrolling style turns wrapping off. Horizontal scrolling and widest matter only in that
// case.
bool Wraps(HWND h) { return !(StyleOf(h) & (ES_AUTOHSCROLL | WS_HSCROLL)); }

struct FontDC {
  explicit FontDC(HWND h) : dc(::CreateCompatibleDC(nullptr)) { old = ::SelectObject(dc, ControlFont(h)); }
  ~FontDC() {
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
  }
  int Width(const std::wstring& t, int from, int to) const {
    if (to <= from) return 0;
    SIZE sz{};
    ::GetTextExtentPoint32W(dc, t.c_str() + from, to - from, &sz);
    return sz.cx;
  }
  // At least 1, since callers divide by it.
  int LineHeight() const {
    TEXTMETRICW tm{};
    ::GetTextMetricsW(dc, &tm);
    return std::max<int>(1, tm.tmHeight);
  }
  HDC dc;
  HGDIOBJ old;
};

RECT TextArea(HWND h, const MultiState& s) {
  RECT rc;
  GetClientRect(h, &rc);
  rc.left += s.leftMargin;
  // Keeps the area at least one pixel wide when the margins leave no space.
  rc.right = std::max(rc.left + 1, rc.right - s.rightMargin);
  return rc;
}

// Breaks one hard line [a, b) into lines no wider than `width`, after the
// last space that fits (or inside a word too long for a line).
void WrapInto(const FontDC& f, const std::wstring& t, int a, int b, int brk, int width, std::vector<Line>& out) {
  // An empty line still gets an entry; otherwise blank lines would vanish and the caret could not
  // stand on them.
  if (a == b) {
    out.push_back({a, b, b + brk});
    return;
  }
  std::vector<int> partial(static_cast<std::size_t>(b - a));
  int p = a;
  while (p < b) {
    int fit = 0;
    SIZE sz{};
    ::GetTextExtentExPointW(f.dc, t.c_str() + p, b - p, width, &fit, partial.data(), &sz);
    // Takes at least one character even if none fits. Without that, a very narrow control would
    // never advance p and the loop would not end.
    int k = p + std::max(1, fit);
    if (k < b) {
      int space = -1;
      // Looks back for the last blank that fits and breaks behind it. If 8 characters of "hello
      // world" fit, k starts at 8 and falls back to 6: the first line is "hello " with its space,
      // and the next starts at "world". With no blank found, the word is cut at k.
      for (int i = k; i > p; --i) {
        if (t[static_cast<std::size_t>(i - 1)] == L' ' || t[static_cast<std::size_t>(i - 1)] == L'\t') {
          space = i;
          break;
        }
      }
      if (space > p) k = space;
    }
    // Only the last piece carries the length of the line break; the others run straight into the
    // next piece.
    out.push_back({p, k, k < b ? k : b + brk});
    p = k;
  }
}

// Hands out the cached table, rebuilding it when dirty. There is at least one entry even for an
// empty text, and callers rely on that when they clamp to size - 1. The result refers to the
// vector inside the state: a rebuild invalidates references to its entries, so don't use them
// after marking the state dirty and calling a function that looks up lines.
const std::vector<Line>& Lines(HWND h, MultiState& s) {
  if (!s.dirty && !s.lines.empty()) return s.lines;
  const std::wstring t = GetTextDirect(h);
  FontDC f(h);
  const RECT area = TextArea(h, s);
  const int width = std::max<int>(1, area.right - area.left);
  const bool wrap = Wraps(h);
  s.lines.clear();
  s.widest = 0;
  int a = 0;
  const int n = static_cast<int>(t.size());
  while (true) {
    int b = a;
    while (b < n && t[static_cast<std::size_t>(b)] != L'\r' && t[static_cast<std::size_t>(b)] != L'\n') ++b;
    int brk = 0;
    // "\r\n" counts as one break of two characters; a lone "\r" or "\n" is one character long.
    if (b < n) brk = (t[static_cast<std::size_t>(b)] == L'\r' && b + 1 < n && t[static_cast<std::size_t>(b + 1)] == L'\n') ? 2 : 1;
    if (wrap) {
      WrapInto(f, t, a, b, brk, width, s.lines);
    } else {
      s.lines.push_back({a, b, b + brk});
      s.widest = std::max(s.widest, f.Width(t, a, b));
    }
    if (b >= n) break;
    a = b + brk;
    // Text that ends in a break gets one more, empty line. "a\r\n" has the entries {0, 1, 3} and
    // {3, 3, 3}, so the caret can stand below the last break.
    if (a >= n) {
      s.lines.push_back({n, n, n});  // the empty line after a final break
      break;
    }
  }
  s.dirty = false;
  return s.lines;
}

// Searches from the end for the last line that starts at or before ch. A position inside a line
// break belongs to the line it ends, and a position on a word wrap belongs to the lower line.
int LineOf(HWND h, MultiState& s, int ch) {
  const auto& ls = Lines(h, s);
  for (int i = static_cast<int>(ls.size()) - 1; i >= 0; --i) {
    if (ls[static_cast<std::size_t>(i)].start <= ch) return i;
  }
  return 0;
}

// Counts whole rows only: 50 pixels at a line height of 16 give 3. The result is at least 1, so
// paging still moves in a very low window.
int VisibleLines(HWND h, MultiState&) {
  RECT rc;
  GetClientRect(h, &rc);
  FontDC f(h);
  return std::max(1, static_cast<int>(rc.bottom) / f.LineHeight());
}

// The distance is in pixels from the start of the line, without margin or horizontal scroll;
// callers add these. A position inside the line break measures as the end of the shown text.
int XOf(HWND h, MultiState& s, int ch) {
  const Line& l = Lines(h, s)[static_cast<std::size_t>(LineOf(h, s, ch))];
  FontDC f(h);
  return f.Width(GetTextDirect(h), l.start, std::min(ch, l.end));
}

// The reverse of XOf: x counts from the start of the line. Line numbers outside the table are
// clamped, so vertical moves can overshoot at both ends.
int CharAtX(HWND h, MultiState& s, int line, int x) {
  const auto& ls = Lines(h, s);
  line = std::clamp(line, 0, static_cast<int>(ls.size()) - 1);
  const Line& l = ls[static_cast<std::size_t>(line)];
  const std::wstring t = GetTextDirect(h);
  FontDC f(h);
  for (int i = l.start; i < l.end; ++i) {
    // The middle of each character decides whether the position falls before or after it.
    const int mid = (f.Width(t, l.start, i) + f.Width(t, l.start, i + 1)) / 2;
    if (x < mid) return i;
  }
  // The end of a wrapped line is the start of the next: stay before it.
  return (l.end == l.next && l.end > l.start && line + 1 < static_cast<int>(ls.size())) ? l.end - 1 : l.end;
}

// Width of the view in pixels, which is also the page size of the horizontal bar.
int TextWidth(HWND h, const MultiState& s) {
  const RECT area = TextArea(h, s);
  return std::max<int>(1, area.right - area.left);
}

// Copies the line count, widest line and scroll positions into the bars. Range and page are chosen
// so that a bar ends where the setters clamp: 20 lines with 5 in view give a range of 0 to 19 and
// a page of 5, so the last position is 15, as in SetTop.
void SyncBar(HWND h, MultiState& s) {
  const DWORD style = StyleOf(h);
  if (style & WS_VSCROLL) {
    const int n = static_cast<int>(Lines(h, s).size());
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, std::max(0, n - 1),
                  static_cast<UINT>(VisibleLines(h, s)), s.top, 0};
    SetScrollInfo(h, SB_VERT, &si, TRUE);
  }
  if ((style & WS_HSCROLL) && !Wraps(h)) {
    // Called for its side effect: a dirty table is rebuilt, so widest is current when the bar is
    // filled.
    Lines(h, s);
    // One pixel past the widest line: the caret at its end.
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL, 0, s.widest,
                  static_cast<UINT>(TextWidth(h, s)), s.xScroll, 0};
    SetScrollInfo(h, SB_HORZ, &si, TRUE);
  }
}

void SetXScroll(HWND h, MultiState& s, int x) {
  if (Wraps(h)) return;
  Lines(h, s);
  // The extra pixel leaves space for the caret behind the widest line. With widest 300 and a view
  // of 100, the largest scroll is 201.
  x = std::clamp(x, 0, std::max(0, s.widest + 1 - TextWidth(h, s)));
  if (x == s.xScroll) return;
  s.xScroll = x;
  InvalidateRect(h, nullptr, TRUE);
  SyncBar(h, s);
  NotifyParent(h, EN_HSCROLL);
}

// Callers may pass any line number, because the clamp stops at the last full view: 20 lines with 5
// in view allow 0 to 15. If the clamped value is already current, nothing is repainted and the
// parent hears nothing.
void SetTop(HWND h, MultiState& s, int top) {
  const int n = static_cast<int>(Lines(h, s).size());
  top = std::clamp(top, 0, std::max(0, n - VisibleLines(h, s)));
  if (top == s.top) return;
  s.top = top;
  InvalidateRect(h, nullptr, TRUE);
  SyncBar(h, s);
  NotifyParent(h, EN_VSCROLL);
}

// Scrolls vertically just far enough to bring the caret's row into view. Without wrapping it also
// corrects the horizontal position, in larger steps, so typing at the edge does not scroll for
// each character.
void ShowCaret(HWND h, MultiState& s) {
  const int line = LineOf(h, s, s.caret);
  const int rows = VisibleLines(h, s);
  if (line < s.top) SetTop(h, s, line);
  else if (line >= s.top + rows) SetTop(h, s, line - rows + 1);
  if (!Wraps(h)) {
    const RECT area = TextArea(h, s);
    const int x = XOf(h, s, s.caret), w = area.right - area.left;
    // Leaves about a third of the view beyond the caret. With a view of 90 and scroll 0, a caret
    // at 200 moves the scroll to 200 - 90 + 30 = 140 and appears at 60. The clamp below then holds
    // it within the widest line.
    if (x < s.xScroll) s.xScroll = std::max(0, x - w / 3);
    else if (x > s.xScroll + w - 1) s.xScroll = x - w + w / 3;
    s.xScroll = std::clamp(s.xScroll, 0, std::max(0, s.widest + 1 - w));
  }
  SyncBar(h, s);
}

void Changed(HWND h, MultiState& s) {
  s.modified = true;
  // Must come before ShowCaret, which would otherwise place the caret with the line table of the
  // old text.
  s.dirty = true;
  ShowCaret(h, s);
  InvalidateRect(h, nullptr, TRUE);
  NotifyParent(h, EN_UPDATE);
  NotifyParent(h, EN_CHANGE);
}

// Line breaks of any kind become "\r\n".
std::wstring Normalized(const std::wstring& in) {
  std::wstring out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == L'\r' || in[i] == L'\n') {
      out += L"\r\n";
      // Skips the second half of a pair, so "\r\n" is not turned into two breaks.
      if (in[i] == L'\r' && i + 1 < in.size() && in[i + 1] == L'\n') ++i;
    } else {
      out += in[i];
    }
  }
  return out;
}

bool Replace(HWND h, MultiState& s, std::wstring ins);

// A change the user makes, kept for undo.
bool UserReplace(HWND h, MultiState& s, std::wstring ins, bool typed = false) {
  // The old text and selection are copied first but recorded only after Replace succeeds. For
  // typed characters Before may keep its earlier snapshot, so one undo takes back a whole run.
  const std::wstring before = GetTextDirect(h);
  const int anchor = s.anchor, caret = s.caret;
  if (!Replace(h, s, std::move(ins))) return false;
  s.undo.Before(before, anchor, caret, typed);
  s.undo.After(s.caret);
  return true;
}

// The kept and current states trade places, so undoing twice restores the change. The saved aim
// for Up and Down is dropped because the caret has jumped.
bool Undo(HWND h, MultiState& s) {
  if (StyleOf(h) & ES_READONLY) return false;
  std::wstring t = GetTextDirect(h);
  if (!s.undo.Swap(&t, &s.anchor, &s.caret)) return false;
  SetTextDirect(h, t);
  s.goalX = -1;
  Changed(h, s);
  return true;
}

// Swaps the selection for ins, cut to the limit, and puts the caret behind it. It does not mark
// the line table dirty or tell the parent of a change: callers must follow a true result with
// Changed.
bool Replace(HWND h, MultiState& s, std::wstring ins) {
  std::wstring t = GetTextDirect(h);
  const int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
  // Selected characters count as free room: a limit of 10 with 9 characters, 3 of them selected,
  // leaves 4. The min keeps the unsigned subtraction from wrapping when the text is over the
  // limit.
  const std::size_t room = s.limit - std::min(s.limit, t.size() - static_cast<std::size_t>(b - a));
  if (ins.size() > room) {
    ins.resize(room);
    if (!ins.empty() && ins.back() == L'\r') ins.pop_back();  // never half a line break
    NotifyParent(h, EN_MAXTEXT);
    // When nothing fits, a selection is still deleted; only with no selection is there nothing to
    // do.
    if (ins.empty() && a == b) return false;
  }
  t.replace(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), ins);
  // Direct, since WM_SETTEXT would reset the caret and clear the undo record.
  SetTextDirect(h, t);
  s.anchor = s.caret = a + static_cast<int>(ins.size());
  s.goalX = -1;
  return true;
}

// One step left or right, "\r\n" counting as one.
int Step(const std::wstring& t, int from, int dir) {
  const int n = static_cast<int>(t.size());
  if (dir < 0) {
    if (from <= 0) return 0;
    // In "a\r\nb" a step back from 3 lands on 1, and a step forward from 1 lands on 3, so the
    // caret does not stop between the two halves.
    if (from >= 2 && t[static_cast<std::size_t>(from - 1)] == L'\n' && t[static_cast<std::size_t>(from - 2)] == L'\r') return from - 2;
    return from - 1;
  }
  if (from >= n) return n;
  if (t[static_cast<std::size_t>(from)] == L'\r' && from + 1 < n && t[static_cast<std::size_t>(from + 1)] == L'\n') return from + 2;
  return from + 1;
}

// The common end of caret moves: clamps the target, moves the anchor along unless extending, and
// scrolls into view. Moves other than vertical ones forget goalX, so the next Up or Down aims from
// the new place.
void MoveTo(HWND h, MultiState& s, int to, bool extend, bool keepGoal = false) {
  const int n = static_cast<int>(GetTextDirect(h).size());
  s.caret = std::clamp(to, 0, n);
  if (!extend) s.anchor = s.caret;
  if (!keepGoal) s.goalX = -1;
  ShowCaret(h, s);
  InvalidateRect(h, nullptr, TRUE);
}

void MoveLines(HWND h, MultiState& s, int delta, bool extend) {
  // The aim is taken once and then kept. Moving from x = 80 through a short line and on to a long
  // one returns the caret to about 80 instead of staying at the short line's end.
  if (s.goalX < 0) s.goalX = XOf(h, s, s.caret);
  const int line = LineOf(h, s, s.caret) + delta;
  MoveTo(h, s, CharAtX(h, s, line, s.goalX), extend, true);
}

int CharFromPoint(HWND h, MultiState& s, POINT p) {
  FontDC f(h);
  const auto& ls = Lines(h, s);
  // A pointer above or below the text is clamped to the first or last line. During a drag a row
  // outside the view is allowed, and moving the caret there scrolls it in.
  const int line = std::clamp(s.top + p.y / f.LineHeight(), 0, static_cast<int>(ls.size()) - 1);
  // Turns a window x into one measured from the start of the line, the form CharAtX expects.
  return CharAtX(h, s, line, p.x - s.leftMargin + s.xScroll);
}

void Paint(HWND h, MultiState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  const DWORD style = StyleOf(h);
  const bool enabled = IsWindowEnabled(h) != FALSE;
  HBRUSH bg = ControlColor(h, (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, dc);
  if (bg) ::FillRect(dc, &rc, bg);
  HGDIOBJ oldFont = ::SelectObject(dc, ControlFont(h));
  // Set after the parent has had its say on colours, so the grey of a disabled control wins.
  if (!enabled) ::SetTextColor(dc, ::GetSysColor(COLOR_GRAYTEXT));
  ::SetBkMode(dc, TRANSPARENT);
  const std::wstring t = GetTextDirect(h);
  const auto& ls = Lines(h, s);
  FontDC f(h);
  const int lh = f.LineHeight();
  const int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
  const bool showSel = a != b && (s.focused || (style & ES_NOHIDESEL));
  const int x0 = s.leftMargin - s.xScroll;
  // Starts at the first line in view and stops at the lower edge; a row that is only partly
  // visible is still drawn.
  for (int i = s.top, y = 0; i < static_cast<int>(ls.size()) && y < rc.bottom; ++i, y += lh) {
    const Line& l = ls[static_cast<std::size_t>(i)];
    int x = x0;
    auto run = [&](int from, int to, bool selected) {
      if (to <= from) return;
      const int w = f.Width(t, from, to);
      COLORREF oldText = 0;
      if (selected) {
        RECT sel{x, y, x + w, y + lh};
        ::FillRect(dc, &sel, ::GetSysColorBrush(COLOR_HIGHLIGHT));
        oldText = ::SetTextColor(dc, ::GetSysColor(COLOR_HIGHLIGHTTEXT));
      }
      ::TextOutW(dc, x, y, t.c_str() + from, to - from);
      if (selected) ::SetTextColor(dc, oldText);
      x += w;
    };
    if (showSel) {
      // Cuts the selection to this line. For a line from 10 to 20 and a selection from 15 to 30,
      // 10 to 15 is plain and 15 to 20 highlighted. If the selection misses the line, both ends
      // clamp to the same position and the highlighted run is empty.
      const int sa = std::clamp(a, l.start, l.end), sb = std::clamp(b, l.start, l.end);
      run(l.start, sa, false);
      run(sa, sb, true);
      run(sb, l.end, false);
    } else {
      run(l.start, l.end, false);
    }
  }
  if (s.focused && !showSel) {
    const int line = LineOf(h, s, s.caret);
    // A caret row above the view has no place to be drawn.
    if (line >= s.top) {
      const int cx = x0 + XOf(h, s, s.caret), cy = (line - s.top) * lh;
      RECT caret{cx, cy, cx + 1, cy + lh};
      HBRUSH cb = ::CreateSolidBrush(::GetTextColor(dc));
      ::FillRect(dc, &caret, cb);
      ::DeleteObject(cb);
    }
  }
  ::SelectObject(dc, oldFont);
  EndPaint(h, &ps);
}

// Text and line table are fetched once, before the key acts, so cur describes the line the caret
// is leaving.
LRESULT OnKey(HWND h, MultiState& s, WPARAM vk) {
  const bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  const std::wstring t = GetTextDirect(h);
  const int n = static_cast<int>(t.size());
  const auto& ls = Lines(h, s);
  const Line& cur = ls[static_cast<std::size_t>(LineOf(h, s, s.caret))];
  const bool readOnly = (StyleOf(h) & ES_READONLY) != 0;
  switch (vk) {
    case VK_LEFT:
      // Without Shift, a selection collapses to the edge on the key's side instead of moving a
      // step.
      if (!shift && s.anchor != s.caret) MoveTo(h, s, std::min(s.anchor, s.caret), false);
      else MoveTo(h, s, Step(t, s.caret, -1), shift);
      return 0;
    case VK_RIGHT:
      if (!shift && s.anchor != s.caret) MoveTo(h, s, std::max(s.anchor, s.caret), false);
      else MoveTo(h, s, Step(t, s.caret, 1), shift);
      return 0;
    case VK_UP: MoveLines(h, s, -1, shift); return 0;
    case VK_DOWN: MoveLines(h, s, 1, shift); return 0;
    // Page keys go through MoveLines too, so they keep the horizontal aim, and the clamp there
    // stops them at the first or last line.
    case VK_PRIOR: MoveLines(h, s, -VisibleLines(h, s), shift); return 0;
    case VK_NEXT: MoveLines(h, s, VisibleLines(h, s), shift); return 0;
    case VK_HOME: MoveTo(h, s, ctrl ? 0 : cur.start, shift); return 0;
    case VK_END: MoveTo(h, s, ctrl ? n : cur.end, shift); return 0;
    case VK_INSERT:
      if (ctrl) ::SendMessage(h, WM_COPY, 0, 0);
      else if (shift) ::SendMessage(h, WM_PASTE, 0, 0);
      return 0;
    case VK_DELETE:
      if (readOnly) return 0;
      if (shift) {
        ::SendMessage(h, WM_CUT, 0, 0);
        return 0;
      }
      if (s.anchor == s.caret) {
        if (s.caret >= n) return 0;
        // Step treats "\r\n" as one, so Delete at the end of a line removes the whole break.
        s.anchor = Step(t, s.caret, 1);
      }
      UserReplace(h, s, L"");
      Changed(h, s);
      return 0;
    default: return 0;
  }
}

// Control characters come before the read-only test, so select all and copy work there too; paste,
// cut and undo each check the style themselves.
LRESULT OnChar(HWND h, MultiState& s, wchar_t ch) {
  switch (ch) {
    case 0x01: MoveTo(h, s, 0, false); MoveTo(h, s, static_cast<int>(GetTextDirect(h).size()), true); return 0;
    case 0x03: ::SendMessage(h, WM_COPY, 0, 0); return 0;
    case 0x16: ::SendMessage(h, WM_PASTE, 0, 0); return 0;
    case 0x18: ::SendMessage(h, WM_CUT, 0, 0); return 0;
    case 0x1A: Undo(h, s); return 0;
    default: break;
  }
  if (StyleOf(h) & ES_READONLY) return 0;
  if (ch == L'\b') {
    if (s.anchor == s.caret) {
      if (s.caret == 0) return 0;
      // Selects what Backspace removes, which is a full "\r\n" at the start of a line.
      s.anchor = Step(GetTextDirect(h), s.caret, -1);
    }
    UserReplace(h, s, L"");
    Changed(h, s);
    return 0;
  }
  std::wstring ins;
  // Enter arrives as "\r" and is stored as the pair the rest of the text uses. A tab is typed as
  // it is, and other control characters are dropped.
  if (ch == L'\r' || ch == L'\n') ins = L"\r\n";
  else if (ch == L'\t' || ch >= 32) ins.assign(1, ch);
  else return 0;
  if (UserReplace(h, s, ins, true)) Changed(h, s);
  return 0;
}

// The line messages take a line (or -1: the caret's) or a character.
LRESULT OnLineMessage(HWND h, MultiState& s, UINT msg, WPARAM w, LPARAM l) {
  const auto& ls = Lines(h, s);
  const int count = static_cast<int>(ls.size());
  const int wi = static_cast<int>(static_cast<std::intptr_t>(w));
  switch (msg) {
    case EM_GETLINECOUNT: return count;
    case EM_LINEINDEX: {
      const int line = wi < 0 ? LineOf(h, s, s.caret) : wi;
      // A line number past the last one yields -1.
      return line < count ? ls[static_cast<std::size_t>(line)].start : -1;
    }
    case EM_LINEFROMCHAR:
      return LineOf(h, s, wi < 0 ? std::min(s.anchor, s.caret) : wi);
    case EM_LINELENGTH: {
      if (wi < 0) {
        // The unselected part of the lines the selection touches.
        const int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
        const Line& la = ls[static_cast<std::size_t>(LineOf(h, s, a))];
        const Line& lb = ls[static_cast<std::size_t>(LineOf(h, s, b))];
        // For one line from 0 to 11 with 2 to 5 selected, this gives 2 + 6 = 8. The min covers a
        // selection that ends inside the line break.
        return (a - la.start) + (lb.end - std::min(b, lb.end));
      }
      const Line& ln = ls[static_cast<std::size_t>(LineOf(h, s, wi))];
      return ln.end - ln.start;
    }
    case EM_GETLINE: {
      auto* buf = reinterpret_cast<LPTSTR>(l);
      if (!buf || wi < 0 || wi >= count) return 0;
      // The first WORD of the buffer holds its capacity and is overwritten by the copy, so it is
      // read first. The copied text carries neither line break nor terminating zero.
      const std::size_t max = *reinterpret_cast<WORD*>(buf);
      const Line& ln = ls[static_cast<std::size_t>(wi)];
      const std::wstring t = GetTextDirect(h);
      const std::size_t k = std::min(max, static_cast<std::size_t>(ln.end - ln.start));
      std::copy_n(t.c_str() + ln.start, k, buf);
      return static_cast<LRESULT>(k);
    }
    case EM_LINESCROLL: {
      // The horizontal amount is given in characters, while the scroll is kept in pixels; the
      // width of "x" converts between them.
      SetXScroll(h, s, s.xScroll + wi * FontDC(h).Width(L"x", 0, 1));
      SetTop(h, s, s.top + static_cast<int>(l));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_SCROLL: {
      const int before = s.top, rows = VisibleLines(h, s);
      switch (LOWORD(w)) {
        case SB_LINEUP: SetTop(h, s, s.top - 1); break;
        case SB_LINEDOWN: SetTop(h, s, s.top + 1); break;
        case SB_PAGEUP: SetTop(h, s, s.top - rows); break;
        case SB_PAGEDOWN: SetTop(h, s, s.top + rows); break;
        default: return 0;
      }
      // Reports the lines really moved, which can be fewer than asked for, or 0, because SetTop
      // clamps at both ends.
      return MAKELONG(static_cast<WORD>(s.top - before), TRUE);
    }
    case EM_SCROLLCARET: ShowCaret(h, s); return TRUE;
    case EM_GETFIRSTVISIBLELINE: return s.top;
    case EM_POSFROMCHAR: {
      const int ch = std::clamp(wi, 0, static_cast<int>(GetTextDirect(h).size()));
      const int line = LineOf(h, s, ch);
      // Positions are relative to the view, so x or y is negative for a character left of it or
      // above it.
      const int x = s.leftMargin - s.xScroll + XOf(h, s, ch);
      const int y = (line - s.top) * FontDC(h).LineHeight();
      return MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
    }
    case EM_CHARFROMPOS: {
      const int ch = CharFromPoint(h, s, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      // Low word the character, high word its line, each cut to 16 bits.
      return MAKELONG(static_cast<WORD>(ch), static_cast<WORD>(LineOf(h, s, ch)));
    }
    default: return 0;
  }
}

}  // namespace

// Takes over from EditProc for controls with ES_MULTILINE and keeps its own MultiState. Keys,
// characters and line messages go to their own functions; the rest is handled here.
LRESULT CALLBACK MultiLineEditProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  auto sp = ControlData<MultiState>(h);
  if (!sp) return DefWindowProc(h, msg, w, l);
  MultiState& s = *sp;
  const DWORD style = StyleOf(h);
  switch (msg) {
    case WM_CREATE:
      SyncBar(h, s);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      const MSG* m = reinterpret_cast<const MSG*>(l);
      // Enter types a line break only with ES_WANTRETURN; else it is the dialog's.
      if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && (style & ES_WANTRETURN)) code |= DLGC_WANTMESSAGE;
      return code;
    }
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(h, msg, w, l);
      // Positions from the old text could lie outside the new one, so they are cleared, and the
      // table marked dirty, before SyncBar looks at the lines.
      s.anchor = s.caret = s.top = s.xScroll = 0;
      s.modified = false;
      s.dirty = true;
      s.undo.Clear();
      SyncBar(h, s);
      InvalidateRect(h, nullptr, TRUE);
      NotifyParent(h, EN_UPDATE);
      NotifyParent(h, EN_CHANGE);
      return r;
    }
    case WM_SIZE:
    case WM_SETFONT:
      // The new font has to be stored before anything is measured again.
      if (msg == WM_SETFONT) DefWindowProc(h, msg, w, l);
      s.dirty = true;
      // Asking for the current top looks idle, but the new layout may have fewer lines or more
      // rows in view, and the clamp pulls top back in. SetTop returns early if top is unchanged,
      // so the bars are synced separately.
      SetTop(h, s, s.top);
      SyncBar(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_CHAR: return OnChar(h, s, static_cast<wchar_t>(w));
    case WM_KEYDOWN: return OnKey(h, s, w);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(h);
      const int pos = CharFromPoint(h, s, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      if (msg == WM_LBUTTONDBLCLK) {
        // The word under the pointer.
        const std::wstring t = GetTextDirect(h);
        // The index test comes first, so the two loops below stop at the ends of the text. In "foo
        // bar" a double click at 5 selects 4 to 7.
        auto word = [&](int i) { return i >= 0 && i < static_cast<int>(t.size()) && std::iswalnum(t[static_cast<std::size_t>(i)]); };
        int a = pos, b = pos;
        while (word(a - 1)) --a;
        while (word(b)) ++b;
        s.anchor = a;
        MoveTo(h, s, b, true);
        return 0;
      }
      // Shift keeps the old anchor, so a click extends the selection.
      MoveTo(h, s, pos, (w & MK_SHIFT) != 0);
      s.tracking = true;
      SetCapture(h);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.tracking) {
        const int pos = CharFromPoint(h, s, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        // Skips the scrolling and repainting while the pointer stays on the same position.
        if (pos != s.caret) MoveTo(h, s, pos, true);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.tracking) {
        s.tracking = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED: s.tracking = false; return 0;
    case WM_MOUSEWHEEL: {
      // One notch of 120 makes three lines of 40. Smaller steps from fine wheels add up in
      // s.wheel: two turns of 25 give 50, which scrolls one line and leaves 10.
      constexpr int kPerLine = WHEEL_DELTA / 3;
      s.wheel += GET_WHEEL_DELTA_WPARAM(w);
      const int lines = s.wheel / kPerLine;
      s.wheel -= lines * kPerLine;
      // Turning forward is positive and moves towards the start of the text, hence the minus.
      if (lines) SetTop(h, s, s.top - lines);
      return 0;
    }
    case WM_VSCROLL: {
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      switch (LOWORD(w)) {
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          // The thumb position in the message has only 16 bits; nTrackPos gives the full value for
          // long texts.
          GetScrollInfo(h, SB_VERT, &si);
          SetTop(h, s, si.nTrackPos);
          return 0;
        case SB_TOP: SetTop(h, s, 0); return 0;
        // Passes more than the last valid top and leaves it to SetTop to clamp.
        case SB_BOTTOM: SetTop(h, s, static_cast<int>(Lines(h, s).size())); return 0;
        // Line and page steps have the same codes in EM_SCROLL; other codes, such as the end of a
        // scroll, do nothing there.
        default: OnLineMessage(h, s, EM_SCROLL, LOWORD(w), 0); return 0;
      }
    }
    case WM_HSCROLL: {
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      const int step = FontDC(h).Width(L"x", 0, 1);
      switch (LOWORD(w)) {
        case SB_LINELEFT: SetXScroll(h, s, s.xScroll - step); return 0;
        case SB_LINERIGHT: SetXScroll(h, s, s.xScroll + step); return 0;
        case SB_PAGELEFT: SetXScroll(h, s, s.xScroll - TextWidth(h, s)); return 0;
        case SB_PAGERIGHT: SetXScroll(h, s, s.xScroll + TextWidth(h, s)); return 0;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          GetScrollInfo(h, SB_HORZ, &si);
          SetXScroll(h, s, si.nTrackPos);
          return 0;
        case SB_LEFT: SetXScroll(h, s, 0); return 0;
        case SB_RIGHT: SetXScroll(h, s, s.widest); return 0;
        default: return 0;
      }
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The flag changes before the parent is told, since painting the caret and the selection
      // depends on it.
      s.focused = msg == WM_SETFOCUS;
      InvalidateRect(h, nullptr, TRUE);
      NotifyParent(h, s.focused ? EN_SETFOCUS : EN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case EM_GETSEL: {
      const DWORD a = static_cast<DWORD>(std::min(s.anchor, s.caret)), b = static_cast<DWORD>(std::max(s.anchor, s.caret));
      if (w) *reinterpret_cast<DWORD*>(w) = a;
      if (l) *reinterpret_cast<DWORD*>(l) = b;
      return MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b));
    }
    case EM_SETSEL: {
      const int n = static_cast<int>(GetTextDirect(h).size());
      int a = static_cast<int>(static_cast<std::intptr_t>(w)), b = static_cast<int>(l);
      if (a == -1) {
        s.anchor = s.caret;
      } else {
        // An end of -1 or beyond the text means its end. The anchor may lie after the caret; users
        // of the selection take the smaller and larger of the two.
        if (b < 0 || b > n) b = n;
        s.anchor = std::clamp(a, 0, n);
        s.caret = b;
      }
      ShowCaret(h, s);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case EM_REPLACESEL: {
      auto* text = reinterpret_cast<LPCTSTR>(l);
      // Breaks are converted before the limit is applied, so each one counts as two characters.
      const std::wstring ins = Normalized(text ? text : L"");
      if (w ? UserReplace(h, s, ins) : Replace(h, s, ins)) Changed(h, s);
      return 0;
    }
    case WM_COPY:
    case WM_CUT: {
      const int a = std::min(s.anchor, s.caret), b = std::max(s.anchor, s.caret);
      if (a == b) return 0;
      SetClipboardText(GetTextDirect(h).substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
      // A read-only control still copies on a cut but keeps its text.
      if (msg == WM_CUT && !(style & ES_READONLY)) {
        UserReplace(h, s, L"");
        Changed(h, s);
      }
      return 0;
    }
    case WM_CLEAR:
      if ((style & ES_READONLY) || s.anchor == s.caret) return 0;
      UserReplace(h, s, L"");
      Changed(h, s);
      return 0;
    case WM_PASTE: {
      if (style & ES_READONLY) return 0;
      std::optional<std::wstring> text = GetClipboardText();
      // A paste may span lines. With no text on the clipboard, the selection stays.
      if (text && UserReplace(h, s, Normalized(*text))) Changed(h, s);
      return 0;
    }
    case EM_LIMITTEXT: s.limit = w ? static_cast<std::size_t>(w) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s.limit);
    case EM_SETREADONLY: {
      const LONG_PTR st = GetWindowLongPtr(h, GWL_STYLE);
      SetWindowLongPtr(h, GWL_STYLE, w ? (st | ES_READONLY) : (st & ~static_cast<LONG_PTR>(ES_READONLY)));
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETMODIFY: return s.modified ? TRUE : FALSE;
    case EM_SETMODIFY: s.modified = w != 0; return 0;
    case EM_CANUNDO: return s.undo.Can() ? TRUE : FALSE;
    case EM_UNDO:
    case WM_UNDO: return Undo(h, s) ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER: s.undo.Clear(); return 0;
    case EM_SETMARGINS:
      if (w & 1) s.leftMargin = LOWORD(static_cast<DWORD_PTR>(l));
      if (w & 2) s.rightMargin = HIWORD(static_cast<DWORD_PTR>(l));
      // The margins set the wrap width, so the lines have to be laid out again.
      s.dirty = true;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case EM_GETMARGINS: return MAKELONG(static_cast<WORD>(s.leftMargin), static_cast<WORD>(s.rightMargin));
    case EM_GETRECT:
      if (auto* r = reinterpret_cast<RECT*>(l)) *r = TextArea(h, s);
      return 0;
    case EM_GETLINECOUNT:
    case EM_LINEINDEX:
    case EM_LINEFROMCHAR:
    case EM_LINELENGTH:
    case EM_GETLINE:
    case EM_LINESCROLL:
    case EM_SCROLL:
    case EM_SCROLLCARET:
    case EM_GETFIRSTVISIBLELINE:
    case EM_POSFROMCHAR:
    case EM_CHARFROMPOS: return OnLineMessage(h, s, msg, w, l);
    // Paint fills the whole client area, so a separate erase would only cause flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(h, s); return 0;
    default: return DefWindowProc(h, msg, w, l);
  }
}

}  // namespace orv::platform::detail
