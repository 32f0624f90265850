// Scroll bars: the state of a window's bars and of the "ScrollBar" control,
// their layout and drawing, and tracking a press without a nested loop.
#include <algorithm>
#include <mutex>

#include "platform/user/scroll_internal.h"
#include "platform/user/paint.h"

namespace orv::platform::detail {

namespace {

// In pixels along the bar. A track shorter than this shows no thumb at all.
constexpr int kMinThumb = 8;
constexpr UINT_PTR kRepeatTimer = 0xFFFB;  // the bars' own timer id
// The first repeat waits longer than the later ones, so a short click moves one step only.
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 50;

int Along(POINT p, bool vert) { return vert ? p.y : p.x; }

// A slice of the bar from `from` to `to` along its length, at full thickness. For a vertical bar
// {100,0,116,200}, 16 to 50 gives {100,16,116,50}.
RECT Span(const RECT& r, bool vert, int from, int to) {
  return vert ? RECT{r.left, r.top + from, r.right, r.top + to} : RECT{r.left + from, r.top, r.left + to, r.bottom};
}

// One press being tracked (there is one pointer).
struct Track {
  // Null means that no press is being tracked; each entry point tests this first.
  HWND hwnd = nullptr;
  int bar = SB_VERT;
  int part = kPartNone;
  POINT start{};
  // Kept because the repeat timer carries no pointer position of its own.
  POINT last{};
  int startThumb = 0;  // thumb offset in the track at the press
  int startPos = 0;    // the position at the press, where a thumb snaps back to
  // Whether the pointer is still on the pressed part; only then is the part drawn pressed.
  bool over = true;
};

// How far off a bar, across it, a thumb drag still reaches, in thicknesses
// of the bar. Along the bar it reaches any distance: the thumb stays pinned
// at the end.
constexpr int kReachAcross = 8;

// Held just long enough to copy or change the Track, never while drawing, sending a message or
// taking CoreMutex.
std::mutex& TrackMutex() {
  static auto* m = new std::mutex;
  return *m;
}
Track& CurrentTrack() {
  static auto* t = new Track;
  return *t;
}

// A window's own bar is told by its number; a control's direction is in its style.
bool Vertical(HWND hwnd, int bar) {
  if (bar != SB_CTL) return bar == SB_VERT;
  return (GetWindowLongPtr(hwnd, GWL_STYLE) & SBS_VERT) != 0;
}

// The bar's rectangle: window coordinates for a window's own bars, client
// coordinates for a control.
RECT BarRect(HWND hwnd, int bar) {
  RECT r{};
  if (bar == SB_CTL) {
    GetClientRect(hwnd, &r);
    return r;
  }
  RECT v, h, box;
  WindowBarRects(hwnd, &v, &h, &box);
  return bar == SB_VERT ? v : h;
}

// Hands out a copy, so callers can lay out, draw and send messages without the lock. False means
// the window is gone and the outputs are unchanged.
bool StateOf(HWND hwnd, int bar, ScrollBarState* out, bool* enabled) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return false;
  *out = ScrollBarsLocked(*w).bar[bar];
  bool on = true;
  // A bar counts as disabled when its window or any ancestor is.
  for (Window* c = w; c; c = c->parent ? FindRealLocked(c->parent) : nullptr) {
    if (c->style & WS_DISABLED) on = false;
  }
  if (enabled) *enabled = on;
  return true;
}

void SetTracking(HWND hwnd, int bar, bool on, int pos) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return;
  ScrollBarState& s = ScrollBarsLocked(*w).bar[bar];
  s.tracking = on;
  // Ending the tracking drops the drag position, so the thumb returns to nPos unless the program
  // has moved nPos meanwhile. pos is ignored in that case.
  s.si.nTrackPos = on ? pos : s.si.nPos;
}

// WM_VSCROLL / WM_HSCROLL to the window itself, or to a control's parent.
void Notify(HWND hwnd, int bar, WORD code, int pos) {
  // The message has room for only 16 bits of the position: 70000 arrives as 4464. A program with a
  // larger range reads nTrackPos through GetScrollInfo instead.
  const WPARAM w = MAKEWPARAM(code, static_cast<WORD>(pos));
  if (bar == SB_CTL) {
    HWND parent = GetParent(hwnd);
    if (parent) {
      ::SendMessage(parent, Vertical(hwnd, bar) ? WM_VSCROLL : WM_HSCROLL, w, reinterpret_cast<LPARAM>(hwnd));
    }
    return;
  }
  ::SendMessage(hwnd, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, w, 0);
}

// Only the arrows can be disabled one by one; for the page areas and the thumb the answer is
// false.
bool ArrowDisabled(const ScrollBarState& s, int part) {
  if (part == kPartArrow1) return (s.disabledArrows & ESB_DISABLE_LTUP) != 0;
  if (part == kPartArrow2) return (s.disabledArrows & ESB_DISABLE_RTDN) != 0;
  return false;
}

// The part the pointer is over now, with the bar where it is now.
int PartUnder(HWND hwnd, int bar, POINT p) {
  ScrollBarState s;
  if (!StateOf(hwnd, bar, &s, nullptr)) return kPartNone;
  const ScrollLayout l = LayoutScrollBar(BarRect(hwnd, bar), Vertical(hwnd, bar), s.si, s.si.nPos);
  return ScrollPartAt(l, p);
}

// Each tick sets the same timer again, which turns the long first delay into the short one. While
// the pointer is off the pressed part the timer keeps running without sending, so scrolling
// resumes when the pointer returns.
void CALLBACK RepeatTimer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  Track t;
  {
    std::lock_guard<std::mutex> lk(TrackMutex());
    t = CurrentTrack();
  }
  // The press has ended, moved to another window or become a thumb drag, none of which repeats.
  if (t.hwnd != hwnd || t.part == kPartThumb || t.part == kPartNone) {
    ::KillTimer(hwnd, id);
    return;
  }
  ::SetTimer(hwnd, kRepeatTimer, kRepeatMs, RepeatTimer);
  // A held page press stops once the thumb reaches the pointer.
  if (PartUnder(hwnd, t.bar, t.last) != t.part) return;
  // The part number is sent as the scroll code itself, so the values of the arrow and page parts
  // must match the SB_ line and page codes.
  Notify(hwnd, t.bar, static_cast<WORD>(t.part), 0);
}

}  // namespace

void DrawArrowGlyph(HDC dc, const RECT& r, bool vert, bool first, COLORREF color) {
  // A filled triangle pointing up/down (vertical bar) or left/right.
  const int w = r.right - r.left, h = r.bottom - r.top;
  // A 16x16 button gives 4 rows of 1, 3, 5 and 7 pixels. Pointing up from a centre of 8, they lie
  // at y 6, 7, 8 and 9; pointing down, the tip is at 10 and the rows go up from it.
  const int k = std::max(1, std::min(w, h) / 4);
  HBRUSH brush = ::CreateSolidBrush(color);
  const int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < k; ++i) {
    // Row i from the tip: 2i+1 pixels wide.
    const int tip = first ? -k / 2 : k / 2;
    const int step = first ? i : -i;
    RECT line = vert ? RECT{cx - i, cy + tip + step, cx + i + 1, cy + tip + step + 1}
                     : RECT{cx + tip + step, cy - i, cx + tip + step + 1, cy + i + 1};
    ::FillRect(dc, &line, brush);
  }
  ::DeleteObject(brush);
}

namespace {

void DrawButton(HDC dc, RECT r, bool pressed) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_3DFACE));
  ::DrawEdge(dc, &r, pressed ? BDR_SUNKENOUTER : EDGE_RAISED, BF_RECT | (pressed ? BF_FLAT : 0));
}

}  // namespace

// The state is created on first use. The reference is meant for use under CoreMutex; callers copy
// what they need before unlocking.
ScrollBars& ScrollBarsLocked(Window& w) {
  if (!w.scroll) w.scroll = std::make_shared<ScrollBars>();
  return *w.scroll;
}

// How far nPos can move above nMin; zero or less means nothing to scroll. Range 0 to 99 with a
// page of 10 gives 99 - 9 = 90, so the last position shows the last full page. The 64-bit type
// keeps nMax - nMin from overflowing.
long long ScrollSpan(const SCROLLINFO& si) {
  const long long page = si.nPage > 0 ? static_cast<long long>(si.nPage) - 1 : 0;
  return static_cast<long long>(si.nMax) - si.nMin - page;
}

// Works from its arguments alone, without locks or window access. pos is separate from si.nPos so
// that a drag can be laid out at nTrackPos.
ScrollLayout LayoutScrollBar(const RECT& r, bool vert, const SCROLLINFO& si, int pos) {
  ScrollLayout l;
  const int len = std::max(0, static_cast<int>(vert ? r.bottom - r.top : r.right - r.left));
  const int thick = std::max(0, static_cast<int>(vert ? r.right - r.left : r.bottom - r.top));
  // In a short bar the arrows share the length: 20 long and 16 thick gives two arrows of 10 and no
  // track.
  const int arrow = std::min(thick, len / 2);
  l.trackStart = arrow;
  l.trackLen = std::max(0, len - 2 * arrow);
  l.arrow1 = Span(r, vert, 0, arrow);
  l.arrow2 = Span(r, vert, len - arrow, len);
  const long long span = ScrollSpan(si);
  const long long size = static_cast<long long>(si.nMax) - si.nMin + 1;
  int thumb = 0;
  if (span > 0 && size > 0) {
    // The thumb is to the track as the page is to the range: a bar 200 long and 16 thick has a
    // track of 168, and a page of 10 in 100 gives a thumb of 16. Without a page the thumb is as
    // long as the bar is thick.
    thumb = si.nPage == 0 ? thick : static_cast<int>(static_cast<long long>(l.trackLen) * si.nPage / size);
    thumb = std::max(thumb, kMinThumb);
  }
  if (span <= 0 || thumb > l.trackLen || l.trackLen < kMinThumb) {
    // Nothing to scroll, or no room for a thumb: the track is one page area.
    l.page1 = Span(r, vert, arrow, arrow + l.trackLen);
    // Empty, at the end of the track, so a press anywhere on the track counts as the first page
    // area.
    l.page2 = Span(r, vert, arrow + l.trackLen, arrow + l.trackLen);
    return l;
  }
  // span is above zero past the test above, so the division is sound. In the same bar, position 45
  // of 90 gives 45 * (168 - 16) / 90 = 76: the thumb covers 92 to 108.
  const long long p = std::clamp<long long>(static_cast<long long>(pos) - si.nMin, 0, span);
  const int offset = static_cast<int>(p * (l.trackLen - thumb) / span);
  l.hasThumb = true;
  l.thumbLen = thumb;
  l.page1 = Span(r, vert, arrow, arrow + offset);
  l.thumb = Span(r, vert, arrow + offset, arrow + offset + thumb);
  l.page2 = Span(r, vert, arrow + offset + thumb, arrow + l.trackLen);
  return l;
}

// The thumb is tested only if the layout has one; a point off the bar gives kPartNone.
int ScrollPartAt(const ScrollLayout& l, POINT p) {
  if (RectContains(l.arrow1, p)) return kPartArrow1;
  if (RectContains(l.arrow2, p)) return kPartArrow2;
  if (l.hasThumb && RectContains(l.thumb, p)) return kPartThumb;
  if (RectContains(l.page1, p)) return kPartPage1;
  if (RectContains(l.page2, p)) return kPartPage2;
  return kPartNone;
}

// Changes only the fields named in the mask, in the order range, page, position, since each limits
// the next. Returns the position actually stored.
int ApplyScrollInfo(ScrollBarState& s, const SCROLLINFO& in) {
  SCROLLINFO& si = s.si;
  if (in.fMask & SIF_RANGE) {
    si.nMin = in.nMin;
    si.nMax = std::max(in.nMin, in.nMax);  // an inverted range is empty
  }
  if (in.fMask & SIF_PAGE) si.nPage = in.nPage;
  const long long size = static_cast<long long>(si.nMax) - si.nMin + 1;
  // A page never exceeds the number of positions, so the span cannot fall below zero through the
  // page.
  if (static_cast<long long>(si.nPage) > size) si.nPage = static_cast<UINT>(size);
  if (in.fMask & SIF_POS) si.nPos = in.nPos;
  // The position is clamped even when only the range or page changed: at 90 in 0 to 99, raising
  // the page from 10 to 50 moves it to 50.
  const long long top = static_cast<long long>(si.nMin) + std::max<long long>(0, ScrollSpan(si));
  si.nPos = static_cast<int>(std::clamp<long long>(si.nPos, si.nMin, top));
  // During a drag nTrackPos belongs to the pointer, so a program setting nPos meanwhile does not
  // move the thumb.
  if (!s.tracking) si.nTrackPos = si.nPos;
  return si.nPos;
}

// Fills only the requested fields and leaves the others as the caller had them; a mask without a
// known bit fails.
BOOL ReadScrollInfo(const ScrollBarState& s, SCROLLINFO* out) {
  if (!out || !(out->fMask & SIF_ALL)) return FALSE;
  if (out->fMask & SIF_RANGE) {
    out->nMin = s.si.nMin;
    out->nMax = s.si.nMax;
  }
  if (out->fMask & SIF_PAGE) out->nPage = s.si.nPage;
  if (out->fMask & SIF_POS) out->nPos = s.si.nPos;
  if (out->fMask & SIF_TRACKPOS) out->nTrackPos = s.tracking ? s.si.nTrackPos : s.si.nPos;
  return TRUE;
}

void DrawScrollBar(HDC dc, const RECT& r, bool vert, const ScrollBarState& s, bool enabled, int pressedPart) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // While dragging, the thumb is drawn under the pointer even if the program has not followed with
  // nPos.
  const int pos = s.tracking ? s.si.nTrackPos : s.si.nPos;
  const ScrollLayout l = LayoutScrollBar(r, vert, s.si, pos);
  // When false, both arrows turn grey and the thumb is left out, though the layout may still have
  // one.
  const bool canScroll = enabled && ScrollSpan(s.si) > 0 && s.disabledArrows != ESB_DISABLE_BOTH;
  ::FillRect(dc, &l.page1, ::GetSysColorBrush(pressedPart == kPartPage1 ? COLOR_3DDKSHADOW : COLOR_SCROLLBAR));
  ::FillRect(dc, &l.page2, ::GetSysColorBrush(pressedPart == kPartPage2 ? COLOR_3DDKSHADOW : COLOR_SCROLLBAR));
  for (int part : {kPartArrow1, kPartArrow2}) {
    RECT a = part == kPartArrow1 ? l.arrow1 : l.arrow2;
    const bool pressed = pressedPart == part;
    DrawButton(dc, a, pressed);
    // The glyph moves with the pressed button; a is a copy, so the layout is not changed.
    if (pressed) ::OffsetRect(&a, 1, 1);
    const bool on = canScroll && !ArrowDisabled(s, part);
    DrawArrowGlyph(dc, a, vert, part == kPartArrow1, ::GetSysColor(on ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
  }
  if (l.hasThumb && canScroll) DrawButton(dc, l.thumb, false);
}

void WindowBarRects(HWND hwnd, RECT* vbar, RECT* hbar, RECT* sizeBox) {
  *vbar = *hbar = *sizeBox = RECT{};
  DWORD style, exStyle;
  int cx, cy;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return;
    style = w->style;
    exStyle = w->exStyle;
    cx = w->rect.right - w->rect.left;
    cy = w->rect.bottom - w->rect.top;
  }
  const bool v = (style & WS_VSCROLL) != 0, h = (style & WS_HSCROLL) != 0;
  if (!v && !h) return;
  // Asked without the scroll bar styles, so the insets cover the frame only and the bars can be
  // placed inside it.
  const RECT in = FrameInsetsFor(style & ~(WS_VSCROLL | WS_HSCROLL), exStyle);
  // A window smaller than its frame gives an empty inside, not an inverted one.
  const RECT inner{in.left, in.top, std::max<LONG>(in.left, cx - in.right), std::max<LONG>(in.top, cy - in.bottom)};
  const int vw = std::min<int>(GetSystemMetrics(SM_CXVSCROLL), inner.right - inner.left);
  const int hh = std::min<int>(GetSystemMetrics(SM_CYHSCROLL), inner.bottom - inner.top);
  // With both bars each stops short of the corner, which goes to the size box. Inside
  // {0,0,200,100} with bars of 16: vertical {184,0,200,84}, horizontal {0,84,184,100}, box
  // {184,84,200,100}.
  if (v) *vbar = RECT{inner.right - vw, inner.top, inner.right, inner.bottom - (h ? hh : 0)};
  if (h) *hbar = RECT{inner.left, inner.bottom - hh, inner.right - (v ? vw : 0), inner.bottom};
  if (v && h) *sizeBox = RECT{inner.right - vw, inner.bottom - hh, inner.right, inner.bottom};
}

void DrawWindowScrollBars(HWND hwnd, HDC dc) {
  RECT v, h, box;
  WindowBarRects(hwnd, &v, &h, &box);
  int pressedV = kPartNone, pressedH = kPartNone;
  {
    std::lock_guard<std::mutex> lk(TrackMutex());
    const Track& t = CurrentTrack();
    // A dragged thumb is not drawn pressed, and neither is a part the pointer has left.
    if (t.hwnd == hwnd && t.over && t.part != kPartThumb) (t.bar == SB_VERT ? pressedV : pressedH) = t.part;
  }
  ScrollBarState sv, sh;
  bool enabled = true;
  if (!StateOf(hwnd, SB_VERT, &sv, &enabled) || !StateOf(hwnd, SB_HORZ, &sh, nullptr)) return;
  DrawScrollBar(dc, v, true, sv, enabled, pressedV);
  DrawScrollBar(dc, h, false, sh, enabled, pressedH);
  if (box.right > box.left) ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_3DFACE));
}

void RedrawScrollBar(HWND hwnd, int bar) {
  if (!IsWindowVisible(hwnd)) return;
  if (bar == SB_CTL) {
    // The control paints itself (a skinned one too): ask it to, now.
    ::RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOCHILDREN);
    return;
  }
  RECT v, h, box;
  WindowBarRects(hwnd, &v, &h, &box);
  const RECT r = bar == SB_VERT ? v : h;
  // A bar that is not shown has an empty rectangle.
  if (r.right <= r.left) return;
  // The bars lie in the frame, out of reach of a client DC.
  HDC dc = ::GetWindowDC(hwnd);
  if (!dc) return;
  // Both bars are drawn by one routine; the clip keeps the other one from being repainted.
  HRGN clip = ::CreateRectRgn(r.left, r.top, r.right, r.bottom);
  ::ExtSelectClipRgn(dc, clip, RGN_AND);
  ::DeleteObject(clip);
  DrawWindowScrollBars(hwnd, dc);
  ::ReleaseDC(hwnd, dc);
}

bool ThumbDragInReach(const RECT& bar, bool vert, POINT p) {
  // A vertical bar from x 184 to 200 is 16 thick, so the drag holds from x 56 up to, but not
  // including, 328. How far the pointer is along the bar does not matter.
  const int thick = std::max<int>(1, vert ? bar.right - bar.left : bar.bottom - bar.top);
  const int across = kReachAcross * thick;
  return vert ? p.x >= bar.left - across && p.x < bar.right + across
              : p.y >= bar.top - across && p.y < bar.bottom + across;
}

void ScrollTrackPress(HWND hwnd, int bar, POINT pt) {
  // There is one Track for all windows, so an unfinished press is ended first, whichever window
  // holds it.
  ScrollTrackCancel(nullptr);
  ScrollBarState s;
  bool enabled = true;
  if (!StateOf(hwnd, bar, &s, &enabled) || !enabled) return;
  if (ScrollSpan(s.si) <= 0 || s.disabledArrows == ESB_DISABLE_BOTH) return;
  const bool vert = Vertical(hwnd, bar);
  const ScrollLayout l = LayoutScrollBar(BarRect(hwnd, bar), vert, s.si, s.si.nPos);
  const int part = ScrollPartAt(l, pt);
  if (part == kPartNone || ArrowDisabled(s, part)) return;
  {
    std::lock_guard<std::mutex> lk(TrackMutex());
    Track& t = CurrentTrack();
    // page1 begins where the track does, so this is the thumb's offset in the track.
    const int startThumb = vert ? l.thumb.top - l.page1.top : l.thumb.left - l.page1.left;
    t = Track{hwnd, bar, part, pt, pt, l.hasThumb ? startThumb : 0, s.si.nPos, true};
  }
  if (part == kPartThumb) {
    // Set before the redraw, which takes the thumb position from nTrackPos once tracking is on. A
    // thumb press sends nothing until the pointer moves to another position.
    SetTracking(hwnd, bar, true, s.si.nPos);
    RedrawScrollBar(hwnd, bar);
    return;
  }
  RedrawScrollBar(hwnd, bar);
  // The first step is sent at once; the timer only adds the repeats.
  Notify(hwnd, bar, static_cast<WORD>(part), 0);
  ::SetTimer(hwnd, kRepeatTimer, kFirstRepeatMs, RepeatTimer);
}

// Returns true when the window holds the press, whether or not anything changed, and false when
// the move is not the bar's.
bool ScrollTrackMove(HWND hwnd, POINT pt) {
  Track t;
  {
    std::lock_guard<std::mutex> lk(TrackMutex());
    Track& cur = CurrentTrack();
    if (!hwnd || cur.hwnd != hwnd) return false;
    cur.last = pt;
    t = cur;
  }
  ScrollBarState s;
  if (!StateOf(hwnd, t.bar, &s, nullptr)) {
    ScrollTrackCancel(hwnd);
    return true;
  }
  const bool vert = Vertical(hwnd, t.bar);
  const RECT r = BarRect(hwnd, t.bar);
  if (t.part == kPartThumb) {
    const ScrollLayout l = LayoutScrollBar(r, vert, s.si, s.si.nTrackPos);
    const int room = l.trackLen - l.thumbLen;
    const long long span = ScrollSpan(s.si);
    int pos = s.si.nMin;
    if (!ThumbDragInReach(r, vert, pt)) {
      // Too far to the side: the thumb goes back to where the press found it, and returns to the
      // pointer when that comes back in reach.
      pos = t.startPos;
    } else if (room > 0 && span > 0) {
      // Measured from the press, not from the last move, so rounding errors do not add up over a
      // long drag.
      const int px = std::clamp(t.startThumb + Along(pt, vert) - Along(t.start, vert), 0, room);
      // The reverse of the thumb offset in LayoutScrollBar; room / 2 rounds to the nearest
      // position. With room 152 and span 90, offset 76 gives (6840 + 76) / 152 = 45.
      pos = static_cast<int>(s.si.nMin + (static_cast<long long>(px) * span + room / 2) / room);
    }
    // Pixel moves within one position cause neither a redraw nor a message.
    if (pos == s.si.nTrackPos) return true;
    // Stored before the message goes out, so a handler asking for SIF_TRACKPOS reads the new
    // position in full.
    SetTracking(hwnd, t.bar, true, pos);
    RedrawScrollBar(hwnd, t.bar);
    Notify(hwnd, t.bar, SB_THUMBTRACK, pos);
    return true;
  }
  const ScrollLayout l = LayoutScrollBar(r, vert, s.si, s.si.nPos);
  const RECT partRect = t.part == kPartArrow1 ? l.arrow1 : t.part == kPartArrow2 ? l.arrow2
                        : t.part == kPartPage1   ? l.page1
                                                 : l.page2;
  const bool over = RectContains(partRect, pt);
  if (over != t.over) {
    {
      std::lock_guard<std::mutex> lk(TrackMutex());
      // The lock was released since the copy was made, so the press may belong to another window
      // by now.
      if (CurrentTrack().hwnd == hwnd) CurrentTrack().over = over;
    }
    RedrawScrollBar(hwnd, t.bar);
  }
  return true;
}

bool ScrollTrackRelease(HWND hwnd, POINT pt) {
  {
    std::lock_guard<std::mutex> lk(TrackMutex());
    if (!hwnd || CurrentTrack().hwnd != hwnd) return false;
  }
  ScrollTrackMove(hwnd, pt);  // the release may come where no move went
  Track t;
  {
    std::lock_guard<std::mutex> lk(TrackMutex());
    t = CurrentTrack();
    // Cleared before any message is sent, so a handler sees no press in progress and may start a
    // new one.
    CurrentTrack() = Track{};
  }
  // The move above may have cancelled the press. The release still counts as handled, since the
  // window held the press on entry.
  if (t.hwnd != hwnd) return true;
  ::KillTimer(hwnd, kRepeatTimer);
  if (t.part == kPartThumb) {
    ScrollBarState s;
    if (StateOf(hwnd, t.bar, &s, nullptr)) {
      const int pos = s.si.nTrackPos;
      // Sent while tracking is still on, so the handler can read nTrackPos and store it as nPos.
      // Only then does tracking end; if the handler stored nothing, the thumb falls back.
      Notify(hwnd, t.bar, SB_THUMBPOSITION, pos);
      SetTracking(hwnd, t.bar, false, 0);
    }
  }
  // The handler may have destroyed the window.
  if (IsWindow(hwnd)) {
    RedrawScrollBar(hwnd, t.bar);
    Notify(hwnd, t.bar, SB_ENDSCROLL, 0);
  }
  return true;
}

// Null cancels a press in any window. No closing message is sent: the repeats stop and the thumb
// goes back to nPos.
void ScrollTrackCancel(HWND hwnd) {
  Track t;
  {
    std::lock_guard<std::mutex> lk(TrackMutex());
    if (!CurrentTrack().hwnd || (hwnd && CurrentTrack().hwnd != hwnd)) return;
    t = CurrentTrack();
    CurrentTrack() = Track{};
  }
  if (!IsWindow(t.hwnd)) return;
  ::KillTimer(t.hwnd, kRepeatTimer);
  SetTracking(t.hwnd, t.bar, false, 0);
  RedrawScrollBar(t.hwnd, t.bar);
}

}  // namespace orv::platform::detail

using namespace orv::platform::detail;

namespace {

bool ValidBar(int bar) { return bar == SB_HORZ || bar == SB_VERT; }

// Shows or hides a window's own bars; true when the style changed.
bool SetBarStyle(HWND hwnd, DWORD bits, bool show) {
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return false;
    const DWORD old = w->style;
    w->style = show ? (old | bits) : (old & ~bits);
    // No change means no frame update, and tells SetScrollInfo to redraw the bar itself.
    if (w->style == old) return false;
  }
  ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return true;
}

}  // namespace

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!info) return 0;
  if (bar == SB_CTL) {
    // A control keeps its own state and is asked by message; the code below handles a window's own
    // bars.
    return static_cast<int>(::SendMessage(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(info)));
  }
  if (!ValidBar(bar)) return 0;
  int pos;
  bool empty, shown;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return 0;
    ScrollBarState& s = ScrollBarsLocked(*w).bar[bar];
    pos = ApplyScrollInfo(s, *info);
    empty = ScrollSpan(s.si) <= 0;
    shown = (w->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
  }
  const DWORD bits = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  bool changed = false;
  // A new position alone never shows or hides the bar. Range 0 to 9 with a page of 10 has a span
  // of 0, so the bar is removed unless SIF_DISABLENOSCROLL is given.
  if (info->fMask & (SIF_RANGE | SIF_PAGE)) {
    // A bar with nothing to scroll goes away unless it is to stay disabled.
    const bool want = !empty || (info->fMask & SIF_DISABLENOSCROLL) != 0;
    if (want != shown) changed = SetBarStyle(hwnd, bits, want);
  }
  // After a style change the frame update has already been requested, so the bar is not drawn a
  // second time.
  if (redraw && !changed) RedrawScrollBar(hwnd, bar);
  return pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!info) return FALSE;
  if (bar == SB_CTL) return static_cast<BOOL>(::SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  if (!ValidBar(bar)) return FALSE;
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return FALSE;
  // Tested before ScrollBarsLocked, which would create the state: a window that never had a bar
  // has nothing to report.
  if (!w->scroll && !(w->style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) return FALSE;
  return ReadScrollInfo(ScrollBarsLocked(*w).bar[bar], info);
}

// Returns the position from before the call, or 0 when it could not be read. The new one is
// clamped in ApplyScrollInfo, so it may end up different from pos.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO old{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &old)) old.nPos = 0;
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old.nPos;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, minPos, maxPos, 0, 0, 0};
  // The page and position masks are not set, so the page is kept, cut to the new range if needed,
  // and the position is clamped. The bar may appear or disappear as a result.
  SetScrollInfo(hwnd, bar, &si, redraw);
  return IsWindow(hwnd);
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  const BOOL ok = GetScrollInfo(hwnd, bar, &si);
  // On failure both outputs are set to 0, not left untouched.
  if (minPos) *minPos = ok ? si.nMin : 0;
  if (maxPos) *maxPos = ok ? si.nMax : 0;
  return ok;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (!IsWindow(hwnd)) return FALSE;
  if (bar == SB_CTL) {
    ::ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  const DWORD bits = bar == SB_BOTH ? (WS_VSCROLL | WS_HSCROLL) : bar == SB_VERT ? WS_VSCROLL : bar == SB_HORZ ? WS_HSCROLL : 0;
  // An unknown bar number selects no style bits and is refused.
  if (!bits) return FALSE;
  SetBarStyle(hwnd, bits, show != FALSE);
  return TRUE;
}

// TRUE means that some arrow state changed, not merely that the call worked.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) {
  if (bar == static_cast<UINT>(SB_CTL)) {
    return static_cast<BOOL>(::SendMessage(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
  }
  bool changed = false;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return FALSE;
    for (int b : {SB_HORZ, SB_VERT}) {
      if (bar != static_cast<UINT>(b) && bar != static_cast<UINT>(SB_BOTH)) continue;
      UINT& d = ScrollBarsLocked(*w).bar[b].disabledArrows;
      changed = changed || d != (arrows & ESB_DISABLE_BOTH);
      // Replaces the earlier mask, so passing 0 enables both arrows again.
      d = arrows & ESB_DISABLE_BOTH;
    }
  }
  // Each test excludes only the other bar, so SB_BOTH passes both and redraws the two.
  if (bar != static_cast<UINT>(SB_HORZ)) RedrawScrollBar(hwnd, SB_VERT);
  if (bar != static_cast<UINT>(SB_VERT)) RedrawScrollBar(hwnd, SB_HORZ);
  return changed ? TRUE : FALSE;
}
