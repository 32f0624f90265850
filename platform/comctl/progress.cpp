// The progress bar: a range, a position and a step, drawn as a filled bar.
#include <algorithm>

#include "platform/comctl/comctl_internal.h"

namespace orv::comctl {
namespace {

// Keeps a range, position, step and two colours for each bar and serves them through the message
// table, which ProgressProc hands to ControlProc. Whatever moves the position ends in SetPos, so
// it stays between the two limits, and a change marks the window for repainting. Painting works
// from that state alone: OnPaint lays down background and frame, then the part BarRect computes.
struct Progress {
  int low = 0;
  int high = 100;
  int pos = 0;
  int step = 10;
  COLORREF bar = CLR_DEFAULT;
  COLORREF bk = CLR_DEFAULT;
};

// Ordering the limits first lets a reversed range work, since std::clamp needs its lower bound
// first: low 100, high 0 and pos 150 give 100. The previous position is returned because callers
// pass it on as the message result.
LRESULT SetPos(HWND h, Progress& s, int pos) {
  const int old = s.pos;
  s.pos = std::clamp(pos, std::min(s.low, s.high), std::max(s.low, s.high));
  if (s.pos != old) ::InvalidateRect(h, nullptr, TRUE);
  return old;
}

LRESULT OnSetRange(HWND h, Progress& s, UINT msg, WPARAM w, LPARAM l) {
  const LRESULT old = MAKELONG(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
  if (msg == PBM_SETRANGE32) {
    s.low = static_cast<int>(w);
    s.high = static_cast<int>(l);
  } else {
    // Going through short keeps the sign of each half: 0xFFF6 becomes -10, not 65526.
    s.low = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(l)));
    s.high = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(l)));
  }
  // Runs after the new limits are stored, to pull the old position inside them. SetPos repaints
  // only on a moved position, but new limits change the filled share even when it stays put, hence
  // the unconditional repaint after it.
  SetPos(h, s, s.pos);
  ::InvalidateRect(h, nullptr, TRUE);
  return old;
}

LRESULT OnGetRange(HWND, Progress& s, UINT, WPARAM w, LPARAM l) {
  // The structure is optional; the return value alone answers for one limit, low when w is
  // nonzero.
  if (auto* r = reinterpret_cast<PBRANGE*>(l)) *r = PBRANGE{s.low, s.high};
  return w ? s.low : s.high;
}

LRESULT OnSetPos(HWND h, Progress& s, UINT, WPARAM w, LPARAM) { return SetPos(h, s, static_cast<int>(w)); }
LRESULT OnDeltaPos(HWND h, Progress& s, UINT, WPARAM w, LPARAM) { return SetPos(h, s, s.pos + static_cast<int>(w)); }
LRESULT OnGetPos(HWND, Progress& s, UINT, WPARAM, LPARAM) { return s.pos; }

LRESULT OnSetStep(HWND, Progress& s, UINT, WPARAM w, LPARAM) {
  const int old = s.step;
  s.step = static_cast<int>(w);
  return old;
}

// Stepping past the end wraps to the start, as in Win32.
LRESULT OnStepIt(HWND h, Progress& s, UINT, WPARAM, LPARAM) {
  const int old = s.pos;
  int next = s.pos + s.step;
  // With 0..100, position 95 and step 10, 105 becomes 0 + 5 = 5. Landing exactly on 100 does not
  // wrap. A negative step that passes the lower limit is stopped there by SetPos.
  if (next > std::max(s.low, s.high)) next = s.low + (next - std::max(s.low, s.high));
  SetPos(h, s, next);
  return old;
}

LRESULT OnSetColor(HWND h, Progress& s, UINT msg, WPARAM, LPARAM l) {
  COLORREF& c = msg == PBM_SETBARCOLOR ? s.bar : s.bk;
  const COLORREF old = c;
  // CLR_DEFAULT is stored as it is and resolved in OnPaint, so it brings the system colour back.
  c = static_cast<COLORREF>(l);
  ::InvalidateRect(h, nullptr, TRUE);
  return old;
}

RECT BarRect(HWND h, const Progress& s) {
  RECT rc{};
  ::GetClientRect(h, &rc);
  ::InflateRect(&rc, -1, -1);
  const int range = s.high - s.low;
  // An empty range gives 0 instead of dividing by zero. A reversed one still works because both
  // signs cancel: low 100, high 0, pos 75 gives -25 / -100 = 0.25.
  const double f = range != 0 ? std::clamp(static_cast<double>(s.pos - s.low) / range, 0.0, 1.0) : 0.0;
  RECT bar = rc;
  // Vertical bars grow upward from the bottom edge. Adding 0.5 rounds to the nearest pixel.
  if (StyleOf(h) & PBS_VERTICAL) bar.top = rc.bottom - static_cast<int>((rc.bottom - rc.top) * f + 0.5);
  else bar.right = rc.left + static_cast<int>((rc.right - rc.left) * f + 0.5);
  return bar;
}

LRESULT OnPaint(HWND h, Progress& s, UINT, WPARAM w, LPARAM) {
  PAINTSTRUCT ps{};
  // A nonzero w is a device context supplied by the sender; BeginPaint and EndPaint are then both
  // skipped.
  HDC dc = w ? reinterpret_cast<HDC>(w) : ::BeginPaint(h, &ps);
  RECT rc{};
  ::GetClientRect(h, &rc);
  HBRUSH back = ::CreateSolidBrush(s.bk == CLR_DEFAULT ? ::GetSysColor(COLOR_BTNFACE) : s.bk);
  ::FillRect(dc, &rc, back);
  ::DeleteObject(back);
  ::FrameRect(dc, &rc, ::GetSysColorBrush(COLOR_BTNSHADOW));
  RECT bar = BarRect(h, s);
  HBRUSH fill = ::CreateSolidBrush(s.bar == CLR_DEFAULT ? ::GetSysColor(COLOR_HIGHLIGHT) : s.bar);
  ::FillRect(dc, &bar, fill);
  ::DeleteObject(fill);
  if (!w) ::EndPaint(h, &ps);
  return 0;
}

// Claims the erase as done, as OnPaint fills the whole client area itself; erasing first would
// flicker.
LRESULT OnEraseBkgnd(HWND, Progress&, UINT, WPARAM, LPARAM) { return 1; }

const MessageHandler<Progress> kProgressHandlers[] = {
    {PBM_SETRANGE, OnSetRange}, {PBM_SETRANGE32, OnSetRange}, {PBM_GETRANGE, OnGetRange},
    {PBM_SETPOS, OnSetPos},     {PBM_DELTAPOS, OnDeltaPos},   {PBM_GETPOS, OnGetPos},
    {PBM_SETSTEP, OnSetStep},   {PBM_STEPIT, OnStepIt},       {PBM_SETBARCOLOR, OnSetColor},
    {PBM_SETBKCOLOR, OnSetColor}, {WM_PAINT, OnPaint},        {WM_ERASEBKGND, OnEraseBkgnd},
};

LRESULT CALLBACK ProgressProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  return ControlProc(kProgressHandlers, h, msg, w, l);
}

}  // namespace

void RegisterProgress() { RegisterControlClass(PROGRESS_CLASS, ProgressProc, 0); }

}  // namespace orv::comctl
