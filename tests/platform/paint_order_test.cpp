// Painting: the order of WM_NCPAINT/WM_ERASEBKGND/WM_PAINT, parents before
// children, clipping of children, the class brush, validation and drawing
// from another thread, checked by messages and exact pixels.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;
using orv::platform::test::MessageSpy;

constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 200);

LRESULT CALLBACK PaintRed(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    HBRUSH b = CreateSolidBrush(kRed);
    FillRect(dc, &rc, b);  // the whole client: clipping decides what shows
    DeleteObject(b);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProc(h, m, w, l);
}

HBRUSH BlueBrush() {
  static HBRUSH b = CreateSolidBrush(kBlue);
  return b;
}

LPCTSTR Classes() {
  static bool done = [] {
    WNDCLASS plain{0, DefWindowProc, 0, 0, nullptr, nullptr, nullptr, BlueBrush(), nullptr, L"PaintBlue"};
    WNDCLASS red{0, PaintRed, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, L"PaintRed"};
    return RegisterClass(&plain) && RegisterClass(&red);
  }();
  (void)done;
  return L"PaintBlue";
}

TEST(PaintOrderTest, ParentPaintsBeforeChildrenAndBeginPaintSendsFrameThenErase) {
  Driver d;
  Classes();
  MessageSpy spy;
  HWND top = CreateWindowEx(0, L"PaintBlue", L"", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
  HWND child = CreateWindowEx(0, L"PaintRed", L"", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top, nullptr, nullptr, nullptr);
  spy.Clear();
  d.RunUntilIdle();
  const std::vector<UINT> paint = {WM_PAINT, WM_NCPAINT, WM_ERASEBKGND};
  auto entries = spy.Entries();
  std::vector<std::pair<HWND, UINT>> seq;
  for (auto& e : entries) {
    if (std::find(paint.begin(), paint.end(), e.message) != paint.end()) seq.emplace_back(e.hwnd, e.message);
  }
  EXPECT_EQ(seq, (std::vector<std::pair<HWND, UINT>>{
                     {top, WM_PAINT}, {top, WM_NCPAINT}, {top, WM_ERASEBKGND},
                     {child, WM_PAINT}, {child, WM_NCPAINT}, {child, WM_ERASEBKGND}}));
  // Nothing is left to paint, so a second run does nothing.
  spy.Clear();
  EXPECT_EQ(d.RunUntilIdle(), 0);
  EXPECT_EQ(d.ClientPixel(top, 0, 0), kBlue);
  EXPECT_EQ(d.ClientPixel(top, 15, 15), kRed);
  EXPECT_EQ(d.ScreenPixel(0, 0), GetSysColor(COLOR_WINDOWFRAME));  // the WS_BORDER frame
  DestroyWindow(top);
}

TEST(PaintOrderTest, ClipChildrenAndSiblings) {
  Driver d;
  Classes();
  // A red parent with WS_CLIPCHILDREN keeps off its blue child.
  HWND top = CreateWindowEx(0, L"PaintRed", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 60, 60, nullptr,
                            nullptr, nullptr, nullptr);
  HWND child = CreateWindowEx(0, L"PaintBlue", L"", WS_CHILD | WS_VISIBLE, 20, 20, 20, 20, top, nullptr, nullptr, nullptr);
  d.RunUntilIdle();
  InvalidateRect(top, nullptr, TRUE);  // the parent alone repaints (children are clipped)
  d.RunUntilIdle();
  EXPECT_EQ(d.ClientPixel(top, 5, 5), kRed);
  EXPECT_EQ(d.ClientPixel(top, 25, 25), kBlue);
  // Without the style the parent's paint runs over the child area.
  SetWindowLongPtr(top, GWL_STYLE, GetWindowLongPtr(top, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_CLIPCHILDREN));
  ValidateRect(child, nullptr);
  RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN | RDW_UPDATENOW);
  EXPECT_EQ(d.ClientPixel(top, 25, 25), kRed);
  DestroyWindow(top);
}

TEST(PaintOrderTest, UpdateRegionAccumulatesAndValidates) {
  Driver d;
  Classes();
  HWND top = CreateWindowEx(0, L"PaintBlue", L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                            nullptr);
  d.RunUntilIdle();
  RECT r;
  EXPECT_FALSE(GetUpdateRect(top, &r, FALSE));
  RECT a{10, 10, 20, 20}, b{50, 60, 70, 80};
  InvalidateRect(top, &a, FALSE);
  InvalidateRect(top, &b, FALSE);
  EXPECT_TRUE(GetUpdateRect(top, &r, FALSE));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.bottom, 80);
  ValidateRect(top, &a);
  GetUpdateRect(top, &r, FALSE);
  EXPECT_EQ(r.left, 50);
  MessageSpy spy(top);
  UpdateWindow(top);  // sends WM_PAINT at once
  EXPECT_EQ(spy.Count(WM_PAINT), 1u);
  EXPECT_FALSE(GetUpdateRect(top, &r, FALSE));
  DestroyWindow(top);
}

TEST(PaintOrderTest, AnotherThreadDrawsThroughGetDC) {
  Driver d;
  Classes();
  HWND top = CreateWindowEx(0, L"PaintBlue", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, nullptr, nullptr, nullptr);
  d.RunUntilIdle();
  std::thread player([top] {
    HDC dc = GetDC(top);
    HBRUSH b = CreateSolidBrush(kRed);
    RECT rc{0, 0, 10, 10};
    FillRect(dc, &rc, b);
    DeleteObject(b);
    ReleaseDC(top, dc);
  });
  player.join();
  EXPECT_EQ(d.ClientPixel(top, 5, 5), kRed);
  EXPECT_EQ(d.ClientPixel(top, 15, 15), kBlue);
  DestroyWindow(top);
}

}  // namespace

namespace {
constexpr COLORREF kGreen = RGB(0, 160, 0);
HBRUSH GreenBrush() {
  static HBRUSH b = CreateSolidBrush(kGreen);
  return b;
}
}  // namespace

// Siblings that overlap, none clipping the others (as controls on a dialog
// and a page laid over them): a red one at the bottom, a blue one above it
// and a green one on top. Hiding the green one shows again, at every pixel it
// covered, what lies under it; a lower one painting alone never ends up over
// one above it.
TEST(PaintOrderTest, OverlappingSiblingsKeepTheirOrderWhenOneHidesOrTheLowerRepaints) {
  Driver d;
  Classes();
  static bool green = [] {
    WNDCLASS c{0, DefWindowProc, 0, 0, nullptr, nullptr, nullptr, GreenBrush(), nullptr, L"PaintGreen"};
    return RegisterClass(&c) != 0;
  }();
  ASSERT_TRUE(green);
  HWND top = CreateWindowEx(0, L"PaintBlue", L"", WS_POPUP | WS_VISIBLE, 0, 0, 120, 100, nullptr, nullptr, nullptr,
                            nullptr);
  HWND red = CreateWindowEx(0, L"PaintRed", L"", WS_CHILD | WS_VISIBLE, 10, 10, 60, 60, top, nullptr, nullptr, nullptr);
  HWND blue = CreateWindowEx(0, L"PaintBlue", L"", WS_CHILD | WS_VISIBLE, 40, 40, 60, 40, top, nullptr, nullptr, nullptr);
  HWND upper = CreateWindowEx(0, L"PaintGreen", L"", WS_CHILD | WS_VISIBLE, 0, 20, 110, 50, top, nullptr, nullptr,
                              nullptr);
  // Created children go to the bottom: put them red, blue, green upwards.
  SetWindowPos(blue, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  d.RunUntilIdle();
  auto expected = [&](int x, int y, bool withGreen) {
    auto in = [x, y](int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; };
    if (withGreen && in(0, 20, 110, 70)) return kGreen;
    if (in(40, 40, 100, 80)) return kBlue;
    if (in(10, 10, 70, 70)) return kRed;
    return kBlue;  // the parent's class brush
  };
  auto mismatches = [&](bool withGreen) {
    int bad = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 120; ++x) bad += d.ClientPixel(top, x, y) != expected(x, y, withGreen);
    return bad;
  };
  EXPECT_EQ(mismatches(true), 0);
  ShowWindow(upper, SW_HIDE);
  d.RunUntilIdle();
  EXPECT_EQ(mismatches(false), 0);
  // The red one repaints alone, over the blue one's corner: the blue one is
  // drawn again there.
  InvalidateRect(red, nullptr, TRUE);
  d.RunUntilIdle();
  EXPECT_EQ(mismatches(false), 0);
  DestroyWindow(top);
}
