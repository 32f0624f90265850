// Scroll bars: a window's own bars (state, clamping, drawing, tracking in
// the non-client area), the "ScrollBar" control, and WM_NCCALCSIZE.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/afxwin.h"
#include "platform/backend/backend.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;

// What a scrolled window got: (message, code, position in the high word).
struct ScrollEvent {
  UINT msg;
  WORD code;
  short pos;
  HWND from;
  bool operator==(const ScrollEvent&) const = default;
};
std::vector<ScrollEvent>& Events() {
  static std::vector<ScrollEvent> e;
  return e;
}

// Scrolls as programs do: lines of 1, pages of nPage, the thumb followed.
void Follow(HWND hwnd, int bar, WORD code, int pos) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  GetScrollInfo(hwnd, bar, &si);
  int p = si.nPos;
  switch (code) {
    case SB_LINEUP: p -= 1; break;
    case SB_LINEDOWN: p += 1; break;
    case SB_PAGEUP: p -= static_cast<int>(si.nPage); break;
    case SB_PAGEDOWN: p += static_cast<int>(si.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: p = pos; break;
    default: return;
  }
  SetScrollPos(hwnd, bar, p, TRUE);
}

LRESULT CALLBACK ScrolledProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_VSCROLL || m == WM_HSCROLL) {
    HWND from = reinterpret_cast<HWND>(l);
    Events().push_back({m, LOWORD(w), static_cast<short>(HIWORD(w)), from});
    Follow(from ? from : h, from ? SB_CTL : (m == WM_VSCROLL ? SB_VERT : SB_HORZ), LOWORD(w),
           static_cast<short>(HIWORD(w)));
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

LPCTSTR ScrolledClass() {
  static const bool once = [] {
    WNDCLASS wc{CS_DBLCLKS, ScrolledProc, 0, 0, nullptr, nullptr, nullptr, GetSysColorBrush(COLOR_WINDOW), nullptr,
                L"ScrolledTest"};
    return RegisterClass(&wc) != 0;
  }();
  return once ? L"ScrolledTest" : nullptr;
}

// 200 x 150 at (100, 100): the vertical bar is x 183..200 in the window,
// arrows 17 px, a 116 px track.
HWND Scrolled(DWORD bars = WS_VSCROLL) {
  Events().clear();
  return CreateWindowEx(0, ScrolledClass(), L"", WS_POPUP | WS_VISIBLE | bars, 100, 100, 200, 150, nullptr, nullptr,
                        nullptr, nullptr);
}

void SetInfo(HWND h, int bar, int mn, int mx, UINT page, int pos, UINT extra = 0) {
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS | extra, mn, mx, page, pos, 0};
  SetScrollInfo(h, bar, &si, TRUE);
}

SCROLLINFO Info(HWND h, int bar) {
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_TRUE(GetScrollInfo(h, bar, &si));
  return si;
}

int Differing(const orv::gdi::Surface& a, const orv::gdi::Surface& b) {
  int n = 0;
  for (int y = 0; y < std::min(a.Height(), b.Height()); ++y)
    for (int x = 0; x < std::min(a.Width(), b.Width()); ++x) n += (a.Row(y)[x] & 0xFFFFFF) != (b.Row(y)[x] & 0xFFFFFF);
  return n;
}

std::vector<WORD> Codes() {
  std::vector<WORD> c;
  for (const ScrollEvent& e : Events()) c.push_back(e.code);
  return c;
}

TEST(ScrollBarTest, InfoIsClampedAndAnEmptyRangeHidesTheBar) {
  Driver d;
  struct Case {
    int mn, mx;
    UINT page;
    int pos;
    UINT extra;
    int wantMax;
    UINT wantPage;
    int wantPos;
    bool shown;
  } cases[] = {
      {0, 99, 10, 50, 0, 99, 10, 50, true},
      {0, 99, 10, 95, 0, 99, 10, 90, true},               // position stops a page before the end
      {0, 99, 10, -5, 0, 99, 10, 0, true},
      {0, 9, 50, 3, 0, 9, 10, 0, false},                  // the page covers it all
      {20, 5, 0, 7, 0, 20, 0, 20, false},                 // an inverted range is empty
      {0, 0, 0, 0, SIF_DISABLENOSCROLL, 0, 0, 0, true},   // kept, disabled
      {-50, 50, 0, 60, 0, 50, 0, 50, true},
  };
  for (const Case& c : cases) {
    HWND h = Scrolled();
    SetInfo(h, SB_VERT, c.mn, c.mx, c.page, c.pos, c.extra);
    const SCROLLINFO si = Info(h, SB_VERT);
    EXPECT_EQ(si.nMax, c.wantMax) << c.mn << ".." << c.mx;
    EXPECT_EQ(si.nPage, c.wantPage) << c.mn << ".." << c.mx;
    EXPECT_EQ(si.nPos, c.wantPos) << c.mn << ".." << c.mx;
    EXPECT_EQ((GetWindowLongPtr(h, GWL_STYLE) & WS_VSCROLL) != 0, c.shown) << c.mn << ".." << c.mx;
    RECT cr;
    GetClientRect(h, &cr);
    EXPECT_EQ(cr.right, c.shown ? 183 : 200);
    // Painting and pressing a bar with nothing to scroll divides by nothing.
    UpdateWindow(h);
    d.Click(POINT{291, 175});
    d.Click(POINT{291, 240});
    const int span = si.nMax - si.nMin - (si.nPage > 0 ? static_cast<int>(si.nPage) - 1 : 0);
    if (span <= 0) {
      EXPECT_TRUE(Events().empty());
    }
    DestroyWindow(h);
  }
}

TEST(ScrollBarTest, PositionCallsAndShowingTheBar) {
  Driver d;
  HWND h = Scrolled(0);
  SCROLLINFO none{sizeof none, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(h, SB_VERT, &none));  // no bar, never set
  ShowScrollBar(h, SB_BOTH, TRUE);
  RECT cr;
  GetClientRect(h, &cr);
  EXPECT_EQ(cr.right, 183);
  EXPECT_EQ(cr.bottom, 133);
  int mn = -1, mx = -1;
  EXPECT_TRUE(GetScrollRange(h, SB_HORZ, &mn, &mx));
  EXPECT_EQ(std::make_pair(mn, mx), std::make_pair(0, 100));  // a window's bars start as 0..100
  SetScrollRange(h, SB_HORZ, 10, 30, TRUE);
  EXPECT_EQ(SetScrollPos(h, SB_HORZ, 25, TRUE), 10);  // the previous position
  EXPECT_EQ(GetScrollPos(h, SB_HORZ), 25);
  EXPECT_EQ(SetScrollPos(h, SB_HORZ, 99, TRUE), 25);
  EXPECT_EQ(GetScrollPos(h, SB_HORZ), 30);
  ShowScrollBar(h, SB_VERT, FALSE);
  GetClientRect(h, &cr);
  EXPECT_EQ(cr.right, 200);
  EXPECT_EQ(GetScrollPos(h, SB_HORZ), 30);  // the state stays
  DestroyWindow(h);
}

TEST(ScrollBarTest, ThumbDragTracksThenSetsThePosition) {
  Driver d;
  HWND h = Scrolled();
  SetInfo(h, SB_VERT, 0, 99, 10, 0);
  // Thumb: 11 px at the top of the 105 px of room; 50 px down is 50 * 90 / 105.
  d.Drag(POINT{291, 122}, POINT{291, 172}, 5);
  ASSERT_GE(Events().size(), 3u);
  const std::size_t n = Events().size();
  EXPECT_EQ(Events()[n - 2], (ScrollEvent{WM_VSCROLL, SB_THUMBPOSITION, 43, nullptr}));
  EXPECT_EQ(Events()[n - 1].code, SB_ENDSCROLL);
  int last = 0;
  for (std::size_t i = 0; i + 2 < n; ++i) {
    EXPECT_EQ(Events()[i].code, SB_THUMBTRACK);
    EXPECT_GT(Events()[i].pos, last);
    last = Events()[i].pos;
  }
  EXPECT_EQ(last, 43);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 43);
  // Far past the end: the last position a page can show.
  Events().clear();
  d.Drag(POINT{291, 100 + 17 + 50 + 5}, POINT{291, 600}, 3);  // from the thumb at 43
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 90);
  EXPECT_EQ(Events()[Events().size() - 2], (ScrollEvent{WM_VSCROLL, SB_THUMBPOSITION, 90, nullptr}));
  DestroyWindow(h);
}

// A thumb dragged far off the bar (eight bar widths across it) goes back to
// where the drag started and looks as before; back near the bar it follows
// the pointer again; released far off, the start position is kept.
TEST(ScrollBarTest, AThumbDraggedFarOffSnapsBackAndFollowsAgainWhenItReturns) {
  Driver d;
  HWND h = Scrolled();
  SetInfo(h, SB_VERT, 0, 99, 10, 20);
  UpdateWindow(h);
  CRect wr;
  GetWindowRect(h, &wr);
  auto shot = [&] { return orv::platform::CaptureWindow(h); };
  const auto before = shot();
  const int thumbY = 100 + 17 + 20 * 105 / 90 + 5;  // inside the thumb at 20
  d.ButtonDown(POINT{291, thumbY});
  d.MoveTo(POINT{291, thumbY + 30});
  const int dragged = Info(h, SB_VERT).nTrackPos;
  EXPECT_GT(dragged, 20);
  // 8 x 17 px left of the bar's left edge (x 283) is still near enough.
  d.MoveTo(POINT{283 - 8 * 17, thumbY + 30});
  EXPECT_EQ(Info(h, SB_VERT).nTrackPos, dragged);
  Events().clear();
  d.MoveTo(POINT{283 - 8 * 17 - 1, thumbY + 30});
  EXPECT_EQ(Info(h, SB_VERT).nTrackPos, 20);
  EXPECT_EQ(Events(), (std::vector<ScrollEvent>{{WM_VSCROLL, SB_THUMBTRACK, 20, nullptr}}));
  EXPECT_EQ(Differing(*shot(), *before), 0);
  d.MoveTo(POINT{300 + 8 * 17 + 5, thumbY + 40});  // as far off on the right
  EXPECT_EQ(Info(h, SB_VERT).nTrackPos, 20);
  // Back over the bar: the thumb follows the pointer from the press again.
  d.MoveTo(POINT{295, thumbY + 30});
  EXPECT_EQ(Info(h, SB_VERT).nTrackPos, dragged);
  EXPECT_GT(Differing(*shot(), *before), 0);
  // Released far off: the position the drag started from.
  Events().clear();
  d.MoveTo(POINT{wr.left - 200, thumbY + 30});
  d.ButtonUp(POINT{wr.left - 200, thumbY + 30});
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 20);
  ASSERT_GE(Events().size(), 2u);
  EXPECT_EQ(Events()[Events().size() - 2], (ScrollEvent{WM_VSCROLL, SB_THUMBPOSITION, 20, nullptr}));
  DestroyWindow(h);
}

TEST(ScrollBarTest, TrackPositionIsReadDuringTheDrag) {
  Driver d;
  HWND h = Scrolled();
  SetInfo(h, SB_VERT, 0, 99, 10, 0);
  // A window that does not follow the thumb: nPos stays, nTrackPos moves.
  SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProc));
  d.ButtonDown(POINT{291, 122});
  d.MoveTo(POINT{291, 172});
  SCROLLINFO si = Info(h, SB_VERT);
  EXPECT_EQ(si.nPos, 0);
  EXPECT_EQ(si.nTrackPos, 43);
  d.ButtonUp(POINT{291, 172});
  si = Info(h, SB_VERT);
  EXPECT_EQ(si.nTrackPos, 0);  // the drag is over
  DestroyWindow(h);
}

TEST(ScrollBarTest, ArrowsAndPagesScrollAndRepeatWhileHeld) {
  Driver d;
  HWND h = Scrolled(WS_VSCROLL | WS_HSCROLL);
  SetInfo(h, SB_VERT, 0, 99, 10, 20);
  SetInfo(h, SB_HORZ, 0, 49, 0, 0);
  d.Click(POINT{291, 100 + 133 - 17 + 5});  // the down arrow (above the size box)
  EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 21);
  Events().clear();
  d.Click(POINT{291, 105});  // the up arrow
  EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEUP, SB_ENDSCROLL}));
  Events().clear();
  d.Click(POINT{291, 200});  // the track below the thumb
  EXPECT_EQ(Codes(), (std::vector<WORD>{SB_PAGEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 30);
  // Held: once at the press, again after 400 ms, then every 50 ms.
  Events().clear();
  d.ButtonDown(POINT{291, 105});
  d.AdvanceClockBy(400 + 3 * 50, 25);
  d.ButtonUp(POINT{291, 105});
  EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEUP, SB_LINEUP, SB_LINEUP, SB_LINEUP, SB_LINEUP, SB_ENDSCROLL}));
  // A held press that leaves its arrow stops repeating.
  Events().clear();
  d.ButtonDown(POINT{291, 105});
  d.MoveTo(POINT{150, 150});
  d.AdvanceClockBy(600, 25);
  d.ButtonUp(POINT{150, 150});
  EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEUP, SB_ENDSCROLL}));
  // The horizontal bar sends WM_HSCROLL.
  Events().clear();
  d.Click(POINT{100 + 183 - 5, 100 + 141});
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events()[0], (ScrollEvent{WM_HSCROLL, SB_LINERIGHT, 0, nullptr}));
  DestroyWindow(h);
}

TEST(ScrollBarTest, DisabledArrowsSendNothing) {
  Driver d;
  HWND h = Scrolled();
  SetInfo(h, SB_VERT, 0, 99, 10, 20);
  EnableScrollBar(h, SB_VERT, ESB_DISABLE_DOWN);
  d.Click(POINT{291, 240});
  EXPECT_TRUE(Events().empty());
  d.Click(POINT{291, 105});
  EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEUP, SB_ENDSCROLL}));
  Events().clear();
  EnableScrollBar(h, SB_VERT, ESB_DISABLE_BOTH);
  d.Drag(POINT{291, 140}, POINT{291, 200});
  EXPECT_TRUE(Events().empty());
  DestroyWindow(h);
}

TEST(ScrollBarTest, ABurstFasterThanTheWindowThreadStillDrags) {
  Driver d;
  HWND h = Scrolled();
  SetInfo(h, SB_VERT, 0, 99, 10, 0);
  // Press, moves out of the bar into the client area and the release, all
  // queued before the window's thread handles the press.
  orv::platform::InjectMouseButton(POINT{291, 122}, orv::platform::MouseButton::Left, true);
  for (int y = 130; y <= 172; y += 6) orv::platform::InjectMouseMove(POINT{250, y});
  orv::platform::InjectMouseButton(POINT{250, 172}, orv::platform::MouseButton::Left, false);
  d.RunUntilIdle();
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 43);
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events().back().code, SB_ENDSCROLL);
  DestroyWindow(h);
}

TEST(ScrollBarTest, TheThumbIsDrawnWhereThePositionIs) {
  Driver d;
  HWND h = Scrolled();
  SetInfo(h, SB_VERT, 0, 99, 10, 0);
  UpdateWindow(h);
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  const COLORREF track = GetSysColor(COLOR_SCROLLBAR);
  ASSERT_NE(face, track);
  EXPECT_EQ(d.ScreenPixel(291, 122), face);  // the thumb at the top
  EXPECT_EQ(d.ScreenPixel(291, 200), track);
  SetScrollPos(h, SB_VERT, 90, TRUE);
  EXPECT_EQ(d.ScreenPixel(291, 122), track);
  EXPECT_EQ(d.ScreenPixel(291, 100 + 133 - 5), face);  // the thumb at the bottom
  DestroyWindow(h);
}

// ---- the "ScrollBar" control ----

TEST(ScrollBarControlTest, MessagesKeepItsStateAndAPressNotifiesTheParent) {
  Driver d;
  HWND parent = Scrolled(0);
  HWND bar = CreateWindowEx(0, WC_SCROLLBAR, L"", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 17, 120, parent,
                            reinterpret_cast<HMENU>(7), nullptr, nullptr);
  ASSERT_TRUE(bar);
  int mn = -1, mx = -1;
  GetScrollRange(bar, SB_CTL, &mn, &mx);
  EXPECT_EQ(std::make_pair(mn, mx), std::make_pair(0, 0));  // a control starts empty
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 19, 5, 30, 0};
  EXPECT_EQ(SendMessage(bar, SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si)), 15);
  EXPECT_EQ(SendMessage(bar, SBM_GETPOS, 0, 0), 15);
  EXPECT_EQ(SendMessage(bar, SBM_SETPOS, 3, TRUE), 15);
  SCROLLINFO got = Info(bar, SB_CTL);
  EXPECT_EQ(got.nPos, 3);
  EXPECT_EQ(got.nPage, 5u);
  // The down arrow: 17 px at the bottom; the parent hears from the bar.
  d.Click(POINT{100 + 18, 100 + 125});
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events()[0], (ScrollEvent{WM_VSCROLL, SB_LINEDOWN, 0, bar}));
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 4);
  // The thumb dragged in one burst, out of the bar and back.
  Events().clear();
  SCROLLINFO now = Info(bar, SB_CTL);
  const int room = 86 - 86 * 5 / 20;  // track 86, thumb 21
  const int thumbTop = 27 + now.nPos * room / 15;
  orv::platform::InjectMouseButton(POINT{118, 100 + thumbTop + 3}, orv::platform::MouseButton::Left, true);
  orv::platform::InjectMouseMove(POINT{190, 100 + thumbTop + 30});
  orv::platform::InjectMouseMove(POINT{118, 100 + thumbTop + 300});
  orv::platform::InjectMouseButton(POINT{118, 100 + thumbTop + 300}, orv::platform::MouseButton::Left, false);
  d.RunUntilIdle();
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 15);
  ASSERT_GE(Events().size(), 2u);
  EXPECT_EQ(Events()[Events().size() - 2], (ScrollEvent{WM_VSCROLL, SB_THUMBPOSITION, 15, bar}));
  EXPECT_EQ(GetCapture(), nullptr);
  // A horizontal bar sends WM_HSCROLL.
  HWND hbar = CreateWindowEx(0, L"scrollbar", L"", WS_CHILD | WS_VISIBLE | SBS_HORZ, 40, 10, 120, 17, parent,
                             reinterpret_cast<HMENU>(8), nullptr, nullptr);
  SetScrollRange(hbar, SB_CTL, 0, 10, TRUE);
  Events().clear();
  d.Click(POINT{100 + 40 + 5, 100 + 18});
  ASSERT_FALSE(Events().empty());
  EXPECT_EQ(Events()[0], (ScrollEvent{WM_HSCROLL, SB_LINELEFT, 0, hbar}));
  DestroyWindow(parent);
}

// ---- WM_NCCALCSIZE ----

class InsetWnd : public CWnd {
 public:
  int inset = 0;
  afx_msg void OnNcCalcSize(BOOL calcValid, NCCALCSIZE_PARAMS* p) {
    CWnd::OnNcCalcSize(calcValid, p);
    p->rgrc[0].top += inset;
    p->rgrc[0].bottom -= inset;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(InsetWnd, CWnd)
  ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

TEST(NcCalcSizeTest, AWindowShrinksItsClientAreaAndHitsFollow) {
  Driver d;
  InsetWnd w;
  w.inset = 10;
  ASSERT_TRUE(w.CreateEx(0, AfxRegisterWndClass(0), L"inset", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 100, 100, 200, 100,
                         nullptr, nullptr));
  CRect cr;
  w.GetClientRect(&cr);
  EXPECT_EQ(cr.Height(), 80);
  EXPECT_EQ(cr.Width(), 183);
  CPoint origin(0, 0);
  w.ClientToScreen(&origin);
  EXPECT_EQ(origin, CPoint(100, 110));
  // On a resize as well.
  w.SetWindowPos(nullptr, 0, 0, 200, 60, SWP_NOMOVE | SWP_NOZORDER);
  w.GetClientRect(&cr);
  EXPECT_EQ(cr.Height(), 40);
  // The band it keeps is not client area; the bar still spans the frame.
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(150, 105)), HTBORDER);
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(150, 120)), HTCLIENT);
  EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(291, 103)), HTVSCROLL);
  w.DestroyWindow();
}

}  // namespace
