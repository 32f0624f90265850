// The rectangle tracker: hit testing of handles, its drawing, cursors, and
// moving and resizing by mouse messages through its own capture loop.
#include <gtest/gtest.h>

#include "platform/afx/afx_msgmap.h"
#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;
using T = CRectTracker;

// Runs the tracker from its own button-down handler, as the previews do.
class CTrackHost : public CWnd {
 public:
  // 100 wide and 80 high. The drag results below are worked out from these coordinates.
  CRectTracker tracker{CRect(50, 50, 150, 130), CRectTracker::solidLine | CRectTracker::resizeInside};
  BOOL result = FALSE;

 protected:
  // Track runs its own message loop and returns after the release or a cancel, so result is set
  // before the button-down message has been fully handled.
  afx_msg void OnLButtonDown(UINT, CPoint p) { result = tracker.Track(this, p, FALSE); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTrackHost, CWnd)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

struct TrackerFixture : ::testing::Test {
  Driver d;
  CTrackHost host;
  // A reference into host, so host must stay declared before it.
  CRectTracker& t = host.tracker;
  void SetUp() override {
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
  }
  // Coordinates are client ones. Track blocks while it reads messages, so tests that call it
  // directly must post its input first.
  void Post(UINT msg, int x, int y) { host.PostMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(x, y)); }
};

TEST_F(TrackerFixture, HitTestFindsHandlesInsideAndOutside) {
  // With the edge at 50, a point at 51 is one pixel inside and 47 is three outside. That makes the
  // same point a handle or not depending on whether handles lie inside or outside.
  struct Case {
    UINT style;
    CPoint p;
    int want;
  } cases[] = {
      {T::resizeInside, {51, 51}, T::hitTopLeft},      {T::resizeInside, {148, 51}, T::hitTopRight},
      {T::resizeInside, {148, 128}, T::hitBottomRight}, {T::resizeInside, {51, 128}, T::hitBottomLeft},
      {T::resizeInside, {100, 51}, T::hitTop},          {T::resizeInside, {148, 90}, T::hitRight},
      {T::resizeInside, {100, 128}, T::hitBottom},      {T::resizeInside, {51, 90}, T::hitLeft},
      {T::resizeInside, {100, 90}, T::hitMiddle},       {T::resizeInside, {47, 47}, T::hitNothing},
      {T::resizeOutside, {47, 47}, T::hitTopLeft},      {T::resizeOutside, {100, 47}, T::hitTop},
      {T::resizeOutside, {51, 51}, T::hitMiddle},       {T::solidLine, {51, 51}, T::hitMiddle},
      {T::solidLine, {10, 10}, T::hitNothing},          {T::hatchedBorder, {47, 90}, T::hitMiddle},
  };
  for (const Case& c : cases) {
    t.m_nStyle = c.style;
    EXPECT_EQ(t.HitTest(c.p), c.want) << c.style << " " << c.p.x << "," << c.p.y;
  }
  // A small rectangle has corner handles only.
  t.m_nStyle = T::resizeInside;
  t.m_rect.SetRect(50, 50, 60, 60);
  // The mask has one bit per handle; the four low bits are the corners, so the side handles are
  // off for this 10 x 10 rectangle.
  EXPECT_EQ(t.GetHandleMask(), 0x0Fu);
  // An inverted rectangle: the normalised top-left is m_rect's top-right.
  t.m_rect.SetRect(150, 50, 50, 130);
  EXPECT_EQ(t.HitTest(CPoint(51, 51)), T::hitTopLeft);
  // On screen the corner at x 50 is the left one, but here m_rect keeps that 50 in right, so
  // resizing has to change the right field.
  EXPECT_EQ(t.NormalizeHit(T::hitTopLeft), T::hitTopRight);
  EXPECT_EQ(t.NormalizeHit(T::hitMiddle), T::hitMiddle);
}

TEST_F(TrackerFixture, DrawsBorderAndHandles) {
  CDC screen;
  screen.Attach(::GetDC(nullptr));
  CBitmap bm;
  bm.CreateCompatibleBitmap(&screen, 200, 200);
  CDC mem;
  mem.CreateCompatibleDC(&screen);
  CBitmap* old = mem.SelectObject(&bm);
  mem.FillSolidRect(0, 0, 200, 200, RGB(255, 255, 255));
  t.Draw(&mem);
  // x 70 lies between the corner handle and the one at the middle of the top edge, so the black
  // pixel is the border line itself.
  EXPECT_EQ(mem.GetPixel(70, 50), RGB(0, 0, 0));     // top border
  EXPECT_EQ(mem.GetPixel(52, 52), RGB(0, 0, 0));     // top-left handle
  EXPECT_EQ(mem.GetPixel(146, 127), RGB(0, 0, 0));   // bottom-right handle
  EXPECT_EQ(mem.GetPixel(100, 90), RGB(255, 255, 255));
  EXPECT_EQ(mem.GetPixel(40, 40), RGB(255, 255, 255));
  // The old bitmap goes back in before the DCs are given up. The screen DC came from GetDC, so it
  // is detached and released rather than left for CDC to delete.
  if (old) mem.SelectObject(old);
  ::ReleaseDC(nullptr, screen.Detach());
}

TEST_F(TrackerFixture, SetsTheCursorOfTheHandleUnderThePointer) {
  // SetCursor takes the point from the current pointer position, so the pointer has to move first.
  d.MoveTo(d.ScreenPoint(host.m_hWnd, CPoint(51, 51)));
  EXPECT_TRUE(t.SetCursor(&host, HTCLIENT));
  EXPECT_EQ(orv::res::StockCursorId(::GetCursor()), 32642u);  // IDC_SIZENWSE
  // The pointer is still over the handle, but a hit code other than HTCLIENT is turned down.
  EXPECT_FALSE(t.SetCursor(&host, HTCAPTION));
  d.MoveTo(d.ScreenPoint(host.m_hWnd, CPoint(100, 90)));
  EXPECT_TRUE(t.SetCursor(&host, HTCLIENT));
  EXPECT_EQ(orv::res::StockCursorId(::GetCursor()), 32646u);  // IDC_SIZEALL
  d.MoveTo(d.ScreenPoint(host.m_hWnd, CPoint(10, 10)));
  EXPECT_FALSE(t.SetCursor(&host, HTCLIENT));
}

TEST_F(TrackerFixture, TrackMovesAndResizesByPostedMessages) {
  Post(WM_MOUSEMOVE, 110, 100);
  Post(WM_LBUTTONUP, 120, 110);
  EXPECT_TRUE(t.Track(&host, CPoint(100, 90)));
  // The offset runs from the press to the release, (120 - 100, 110 - 90) = (20, 20). The move in
  // between is not added on top.
  EXPECT_EQ(t.m_rect, CRect(70, 70, 170, 150));
  EXPECT_EQ(::GetCapture(), nullptr);

  // Past the opposite corner: held at the minimum size, or inverted.
  t.m_rect.SetRect(50, 50, 150, 130);
  Post(WM_LBUTTONUP, 20, 20);
  EXPECT_TRUE(t.Track(&host, CPoint(148, 128)));
  // The press was 2 pixels inside the corner, so the release at 20 asks for a right edge of 22.
  // That is left of 50, and the edge stops at left plus the minimum width.
  EXPECT_EQ(t.m_rect, CRect(50, 50, 50 + t.m_sizeMin.cx, 50 + t.m_sizeMin.cy));
  t.m_rect.SetRect(50, 50, 150, 130);
  Post(WM_LBUTTONUP, 20, 20);
  EXPECT_TRUE(t.Track(&host, CPoint(148, 128), TRUE));
  // With inversion allowed the edge may cross: 150 + (20 - 148) = 22.
  EXPECT_EQ(t.m_rect.right, 22);
  EXPECT_EQ(t.m_rect.bottom, 22);
  t.m_rect.NormalizeRect();
  EXPECT_EQ(t.m_rect, CRect(22, 22, 50, 50));

  // A press outside, a press without movement, Escape and the right button
  // leave the rectangle as it was.
  t.m_rect.SetRect(50, 50, 150, 130);
  EXPECT_FALSE(t.Track(&host, CPoint(10, 10)));
  Post(WM_LBUTTONUP, 100, 90);
  EXPECT_FALSE(t.Track(&host, CPoint(100, 90)));
  for (UINT cancel : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_RBUTTONDOWN)}) {
    // Moves the rectangle first, so that the cancel has something to undo.
    Post(WM_MOUSEMOVE, 130, 120);
    host.PostMessage(cancel, cancel == WM_KEYDOWN ? VK_ESCAPE : MK_RBUTTON, 0);
    EXPECT_FALSE(t.Track(&host, CPoint(100, 90)));
    EXPECT_EQ(t.m_rect, CRect(50, 50, 150, 130));
    // Empties the queue, so nothing left from this pass reaches the next Track call.
    d.RunUntilIdle();
  }
}

TEST_F(TrackerFixture, RubberBandSpansFromThePressToTheRelease) {
  Post(WM_MOUSEMOVE, 30, 20);
  Post(WM_LBUTTONUP, 60, 40);
  EXPECT_TRUE(t.TrackRubberBand(&host, CPoint(10, 10)));
  // The old rectangle plays no part: the press gives left and top, the release right and bottom.
  EXPECT_EQ(t.m_rect, CRect(10, 10, 60, 40));
  Post(WM_LBUTTONUP, 5, 5);  // up and to the left: inverted
  EXPECT_TRUE(t.TrackRubberBand(&host, CPoint(10, 10)));
  EXPECT_EQ(t.m_rect, CRect(10, 10, 5, 5));
  Post(WM_LBUTTONUP, 10, 10);
  // A release at the press point spans nothing and is reported as FALSE.
  EXPECT_FALSE(t.TrackRubberBand(&host, CPoint(10, 10)));
}

TEST_F(TrackerFixture, DriverDragThroughTheHandlersOwnLoop) {
  // The loop waits for input; the driver's steps inject it meanwhile.
  const POINT from = d.ScreenPoint(host.m_hWnd, CPoint(100, 90));
  const POINT mid = d.ScreenPoint(host.m_hWnd, CPoint(90, 80));
  const POINT to = d.ScreenPoint(host.m_hWnd, CPoint(80, 70));
  // Both steps must be queued before ButtonDown, which does not return until the handler's Track
  // loop has seen the release.
  d.Then([&] { orv::platform::InjectMouseMove(mid); });
  d.Then([&] { orv::platform::InjectMouseButton(to, orv::platform::MouseButton::Left, false); });
  d.ButtonDown(from);
  EXPECT_EQ(d.PendingSteps(), 0u);
  EXPECT_TRUE(host.result);
  // From (100, 90) to (80, 70) is -20 both ways, so 50, 50, 150, 130 becomes 30, 30, 130, 110.
  EXPECT_EQ(t.m_rect, CRect(30, 30, 130, 110));
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_EQ(::GetAsyncKeyState(VK_LBUTTON), 0);
}

}  // namespace
