// Cursors from the program's resources, chosen as the pointer moves: a
// window class's cursor and one set in WM_SETCURSOR (the headless side; the
// X side is in x11_cursor_shm_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;

constexpr int kDemoCursor = 9104;

class CLinkArea : public CWnd {
 public:
  // The test loads the same resource again and compares handles, so it needs repeated loads to
  // give one shared handle.
  HCURSOR link = ::LoadCursor(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(kDemoCursor));
  CRect hot{0, 0, 50, 50};

 protected:
  // Inside the hot square it sets the link cursor itself. Everywhere else, including non-client
  // hits, the base handler picks the class cursor.
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT msg) {
    CPoint p;
    ::GetCursorPos(&p);
    // The cursor position comes in screen coordinates, while hot is in client coordinates.
    ScreenToClient(&p);
    if (hit == HTCLIENT && hot.PtInRect(p)) {
      ::SetCursor(link);
      // TRUE says the cursor is settled; going on to the base handler would put the class cursor
      // back.
      return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hit, msg);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLinkArea, CWnd)
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

TEST(ResourceCursor, TheWindowsOwnCursorIsChosenWhereItAsksAndTheClassCursorElsewhere) {
  Driver d;
  HCURSOR link = ::LoadCursor(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(kDemoCursor));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(orv::res::StockCursorId(link), 0u);  // no system cursor
  SIZE size{};
  POINT hot{};
  std::vector<std::uint32_t> px;
  ASSERT_TRUE(orv::res::CursorPixels(link, &px, &size, &hot));
  EXPECT_EQ(hot.x, 3);
  EXPECT_EQ(hot.y, 4);
  EXPECT_EQ(px.size(), static_cast<std::size_t>(size.cx * size.cy));
  // The top byte is alpha. Finding both 0 and 0xFF shows the shape has a real mask.
  EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](std::uint32_t p) { return (p >> 24) == 0; }));  // see-through parts
  EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](std::uint32_t p) { return (p >> 24) == 0xFF; }));

  CLinkArea area;
  ASSERT_TRUE(area.CreateEx(0, AfxRegisterWndClass(0, ::LoadCursor(nullptr, IDC_IBEAM), GetSysColorBrush(COLOR_WINDOW)),
                            L"area", WS_POPUP | WS_VISIBLE, 100, 100, 200, 120, nullptr, nullptr));
  // The borderless popup starts at (100, 100), so this is client (10, 10), inside hot. The next
  // point is client (150, 80), outside it.
  d.MoveTo(POINT{110, 110});
  EXPECT_EQ(::GetCursor(), link);
  d.MoveTo(POINT{250, 180});
  EXPECT_EQ(orv::res::StockCursorId(::GetCursor()), 32513u);  // the class's I-beam
  // Going back in shows that the choice is made again on a later move.
  d.MoveTo(POINT{120, 120});
  EXPECT_EQ(::GetCursor(), link);

  // A class whose cursor is the resource's.
  CWnd plain;
  // This window has no handler of its own, so the cursor can only come from its class.
  ASSERT_TRUE(plain.CreateEx(0, AfxRegisterWndClass(0, link, GetSysColorBrush(COLOR_WINDOW)), L"plain",
                             WS_POPUP | WS_VISIBLE, 400, 100, 100, 100, nullptr, nullptr));
  d.MoveTo(POINT{450, 150});
  EXPECT_EQ(::GetCursor(), link);
  plain.DestroyWindow();
  area.DestroyWindow();
}

}  // namespace
