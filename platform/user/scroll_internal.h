// Internals of the scroll bars, shared by the window bars (scroll.cpp), the
// default procedure and the "ScrollBar" control (platform/native).
#pragma once

#include "platform/user/scroll.h"
#include "platform/user/window_internal.h"

namespace orv::platform::detail {

struct ScrollBarState {
  SCROLLINFO si{sizeof(SCROLLINFO), 0, 0, 0, 0, 0, 0};
  UINT disabledArrows = 0;  // ESB_DISABLE_*
  bool tracking = false;    // a thumb drag holds si.nTrackPos
};

// The bars of one window: [SB_HORZ], [SB_VERT] and [SB_CTL] (a control's own).
struct ScrollBars {
  ScrollBarState bar[3];
  ScrollBars() {
    bar[SB_HORZ].si.nMax = 100;  // a window's own bars start as 0..100
    bar[SB_VERT].si.nMax = 100;
  }
};

// Parts of a bar, numbered as the codes a press on them sends.
enum ScrollPart : int {
  kPartNone = -1,
  kPartArrow1 = 0,  // SB_LINEUP / SB_LINELEFT
  kPartArrow2 = 1,  // SB_LINEDOWN / SB_LINERIGHT
  kPartPage1 = 2,   // SB_PAGEUP
  kPartPage2 = 3,   // SB_PAGEDOWN
  kPartThumb = 5,   // SB_THUMBTRACK
};

// Where the parts of a bar lie in its rectangle, for a position.
struct ScrollLayout {
  RECT arrow1{}, arrow2{}, page1{}, page2{}, thumb{};
  bool hasThumb = false;
  int trackStart = 0;  // along the bar
  int trackLen = 0;
  int thumbLen = 0;
};

// Lock held: the window's bars, made on first use.
ScrollBars& ScrollBarsLocked(Window& w);
// The scrollable span nMax - nMin - max(nPage - 1, 0); 0 or less: nothing to scroll.
long long ScrollSpan(const SCROLLINFO& si);
ScrollLayout LayoutScrollBar(const RECT& r, bool vert, const SCROLLINFO& si, int pos);
int ScrollPartAt(const ScrollLayout& l, POINT p);
// Sets what `in` carries (clamped); returns the new position.
int ApplyScrollInfo(ScrollBarState& s, const SCROLLINFO& in);
// Fills what out->fMask asks; FALSE when it asks for nothing.
BOOL ReadScrollInfo(const ScrollBarState& s, SCROLLINFO* out);
// A filled triangle in the middle of r: up/down (vert) or left/right, first = up/left.
void DrawArrowGlyph(HDC dc, const RECT& r, bool vert, bool first, COLORREF color);
void DrawScrollBar(HDC dc, const RECT& r, bool vert, const ScrollBarState& s, bool enabled, int pressedPart);

// Is a pointer dragging a thumb still near enough across the bar (or
// slider) `bar` for the thumb to follow it? Farther off, the thumb goes back
// to where the drag started, until the pointer comes back.
bool ThumbDragInReach(const RECT& bar, bool vert, POINT p);

// Tracking a press on a bar (bar SB_HORZ/SB_VERT: pt in window coordinates;
// SB_CTL: client coordinates of the control).
void ScrollTrackPress(HWND hwnd, int bar, POINT pt);
bool ScrollTrackMove(HWND hwnd, POINT pt);     // false: not tracking this window
bool ScrollTrackRelease(HWND hwnd, POINT pt);  // false: not tracking this window
void ScrollTrackCancel(HWND hwnd);
// The window's own bars in window coordinates (empty when absent) and the
// size box between them.
void WindowBarRects(HWND hwnd, RECT* vbar, RECT* hbar, RECT* sizeBox);
// Draws the window's own bars on a DC whose origin is the window's corner.
void DrawWindowScrollBars(HWND hwnd, HDC windowDc);
// Repaints one bar now (SB_CTL: the control's client area).
void RedrawScrollBar(HWND hwnd, int bar);

}  // namespace orv::platform::detail
