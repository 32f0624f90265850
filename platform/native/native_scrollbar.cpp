// The built-in "ScrollBar" control (SB_CTL): its state through SBM_*, its
// painting, and presses tracked as a window's own bars are (scroll.cpp).
#include <mutex>

#include "platform/native/native_internal.h"
#include "platform/user/dialog.h"
#include "platform/user/scroll_internal.h"

namespace orv::platform::detail {
namespace {

// Runs `fn` on the control's bar state under the lock.
template <class Fn>
LRESULT WithBar(HWND h, Fn fn) {
  // The lock is held for the whole of fn, and std::mutex is not recursive, so a callback that
  // takes CoreMutex again would hang or worse. Callers keep callbacks to reading or writing the
  // state and paint afterwards.
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(h);
  // A handle that finds no window yields 0 without running fn, which a caller can't tell from a
  // real result of 0.
  if (!w) return 0;
  return fn(ScrollBarsLocked(*w).bar[SB_CTL]);
}

int SetInfo(HWND h, const SCROLLINFO& in, bool redraw) {
  const int pos = static_cast<int>(WithBar(h, [&](ScrollBarState& s) -> LRESULT { return ApplyScrollInfo(s, in); }));
  // Redraws after WithBar has returned, so CoreMutex is no longer held by this call.
  if (redraw) RedrawScrollBar(h, SB_CTL);
  return pos;
}

int CurrentPos(HWND h) {
  return static_cast<int>(WithBar(h, [](ScrollBarState& s) -> LRESULT { return s.si.nPos; }));
}

void Paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (!dc) return;
  RECT rc;
  GetClientRect(h, &rc);
  ScrollBarState s;
  // Copies the state out under the lock and draws from the copy, so the drawing calls below run
  // unlocked. If the window is not found, s keeps its default values.
  WithBar(h, [&](ScrollBarState& cur) -> LRESULT {
    s = cur;
    return 0;
  });
  ControlColor(h, WM_CTLCOLORSCROLLBAR, dc);
  const DWORD style = static_cast<DWORD>(GetWindowLongPtr(h, GWL_STYLE));
  DrawScrollBar(dc, rc, (style & SBS_VERT) != 0, s, IsWindowEnabled(h) != FALSE, kPartNone);
  EndPaint(h, &ps);
}

// Success is reported through ok because SB_LINEUP is itself 0, so the return value alone can't
// mean "no such key". Up and Left share a code; WM_VSCROLL or WM_HSCROLL tells the parent the
// direction.
WORD KeyCode(WPARAM vk, bool* ok) {
  *ok = true;
  switch (vk) {
    case VK_UP:
    case VK_LEFT: return SB_LINEUP;
    case VK_DOWN:
    case VK_RIGHT: return SB_LINEDOWN;
    case VK_PRIOR: return SB_PAGEUP;
    case VK_NEXT: return SB_PAGEDOWN;
    case VK_HOME: return SB_TOP;
    case VK_END: return SB_BOTTOM;
    default: *ok = false; return 0;
  }
}

}  // namespace

LRESULT CALLBACK ScrollBarProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case SBM_SETSCROLLINFO:
      if (!l) return 0;
      return SetInfo(h, *reinterpret_cast<const SCROLLINFO*>(l), w != 0);
    case SBM_GETSCROLLINFO: {
      auto* out = reinterpret_cast<SCROLLINFO*>(l);
      return WithBar(h, [&](ScrollBarState& s) -> LRESULT { return ReadScrollInfo(s, out); });
    }
    case SBM_SETPOS: {
      // Read before SetInfo overwrites it, as the message answers with the previous position.
      const int old = CurrentPos(h);
      // SIF_POS limits the update to nPos; the zeros for range and page are placeholders, not new
      // values.
      SetInfo(h, SCROLLINFO{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(w), 0}, l != 0);
      return old;
    }
    case SBM_GETPOS: return CurrentPos(h);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int old = CurrentPos(h);
      SetInfo(h, SCROLLINFO{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(w), static_cast<int>(l), 0, 0, 0},
              msg == SBM_SETRANGEREDRAW);
      return old;
    }
    case SBM_GETRANGE:
      return WithBar(h, [&](ScrollBarState& s) -> LRESULT {
        if (w) *reinterpret_cast<int*>(w) = s.si.nMin;
        if (l) *reinterpret_cast<int*>(l) = s.si.nMax;
        return 0;
      });
    case SBM_ENABLE_ARROWS: {
      const LRESULT changed = WithBar(h, [&](ScrollBarState& s) -> LRESULT {
        // Keeps just the two arrow bits, so a w of 5 is stored as 1. The result says whether that
        // changed anything: sending the same value twice returns 1, then 0.
        const UINT d = static_cast<UINT>(w) & ESB_DISABLE_BOTH;
        const bool differs = s.disabledArrows != d;
        s.disabledArrows = d;
        return differs;
      });
      RedrawScrollBar(h, SB_CTL);
      return changed;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // Capture keeps moves and the button release coming here when the pointer leaves the
      // control. A double click counts as another press, so fast clicking loses none.
      SetCapture(h);
      ScrollTrackPress(h, SB_CTL, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      return 0;
    case WM_MOUSEMOVE: ScrollTrackMove(h, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}); return 0;
    case WM_LBUTTONUP:
      ScrollTrackRelease(h, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      // Tracking is finished first, because giving up capture can bring WM_CAPTURECHANGED, whose
      // case would cancel the press. Capture held by another window is left alone.
      if (GetCapture() == h) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(l) != h) ScrollTrackCancel(h);
      return 0;
    case WM_CANCELMODE:
      ScrollTrackCancel(h);
      return DefWindowProc(h, msg, w, l);
    case WM_KEYDOWN: {
      bool ok = false;
      const WORD code = KeyCode(w, &ok);
      HWND parent = GetParent(h);
      if (!ok || !parent) return 0;
      // A key moves nothing here: the parent gets the code, then SB_ENDSCROLL, and has to set the
      // new position itself.
      const UINT m = (GetWindowLongPtr(h, GWL_STYLE) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
      ::SendMessage(parent, m, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(h));
      ::SendMessage(parent, m, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
      return 0;
    }
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(h); return 0;
    default: return DefWindowProc(h, msg, w, l);
  }
}

}  // namespace orv::platform::detail
