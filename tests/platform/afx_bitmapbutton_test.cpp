// The bitmap button: faces from resources, its size, and the face painted
// for each owner-draw state.
#include <gtest/gtest.h>

#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;

class TestButton : public CBitmapButton {
 public:
  // Solid 20 x 20 faces; a 0 colour leaves that face out.
  void SetFaces(COLORREF up, COLORREF down, COLORREF focus, COLORREF disabled) {
    Fill(m_bitmap, up);
    Fill(m_bitmapSel, down);
    Fill(m_bitmapFocus, focus);
    Fill(m_bitmapDisabled, disabled);
  }
  HBITMAP Up() const { return static_cast<HBITMAP>(m_bitmap.m_hObject); }
  bool HasDown() const { return m_bitmapSel.m_hObject != nullptr; }

 private:
  static void Fill(CBitmap& bm, COLORREF c) {
    bm.DeleteObject();
    if (!c) return;
    CDC screen;
    screen.Attach(::GetDC(nullptr));
    bm.CreateCompatibleBitmap(&screen, 20, 20);
    CDC mem;
    mem.CreateCompatibleDC(&screen);
    CBitmap* old = mem.SelectObject(&bm);
    mem.FillSolidRect(0, 0, 20, 20, c);
    if (old) mem.SelectObject(old);
    ::ReleaseDC(nullptr, screen.Detach());
  }
};

struct ButtonFixture : ::testing::Test {
  Driver d;
  CWnd host;
  TestButton btn;
  void SetUp() override {
    ASSERT_TRUE(host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
    ASSERT_TRUE(btn.Create(L"b", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 30, 30), &host, 1082));
    d.RunUntilIdle();  // the host's first paint, which covers the button's area
  }
  COLORREF Shown() {
    btn.Invalidate();
    btn.UpdateWindow();
    d.RunUntilIdle();
    return d.ClientPixel(btn.m_hWnd, 10, 10);
  }
};

TEST_F(ButtonFixture, PaintsTheFaceOfItsState) {
  const COLORREF up = RGB(200, 0, 0), down = RGB(0, 200, 0), focus = RGB(0, 0, 200), off = RGB(90, 90, 90);
  btn.SetFaces(up, down, focus, off);
  EXPECT_EQ(Shown(), up);
  btn.SetState(TRUE);
  EXPECT_EQ(Shown(), down);
  btn.SetState(FALSE);
  btn.SetFocus();
  EXPECT_EQ(Shown(), focus);
  btn.SetState(TRUE);  // pressed wins over focused
  EXPECT_EQ(Shown(), down);
  btn.SetState(FALSE);
  btn.EnableWindow(FALSE);
  EXPECT_EQ(Shown(), off);

  // Missing faces fall back to the up face.
  btn.EnableWindow(TRUE);
  btn.SetFaces(up, 0, 0, 0);
  btn.SetState(TRUE);
  EXPECT_EQ(Shown(), up);
  btn.SetState(FALSE);
  btn.EnableWindow(FALSE);
  EXPECT_EQ(Shown(), up);
}

TEST_F(ButtonFixture, LoadsResourceFacesAndSizesToThem) {
  EXPECT_TRUE(btn.LoadBitmaps(9101, 9101, 9101, 9101));
  BITMAP bm{};
  ASSERT_TRUE(::GetObjectW(btn.Up(), sizeof bm, &bm));
  btn.SizeToContent();
  CRect rc;
  btn.GetWindowRect(&rc);
  EXPECT_EQ(rc.Width(), bm.bmWidth);
  EXPECT_EQ(rc.Height(), bm.bmHeight);

  // The painted pixels are the bitmap's.
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  HGDIOBJ old = mem.SelectObject(btn.Up());
  const int x = bm.bmWidth / 3, y = bm.bmHeight / 2;
  const COLORREF want = mem.GetPixel(x, y);
  mem.SelectObject(old);
  btn.Invalidate();
  btn.UpdateWindow();
  EXPECT_EQ(d.ClientPixel(btn.m_hWnd, x, y), want);

  // By name; a missing face fails the call but keeps what did load; a
  // missing up face fails and drops the old faces.
  EXPECT_TRUE(btn.LoadBitmaps(L"#9101", L"#9102"));
  EXPECT_FALSE(btn.LoadBitmaps(9101, 9199));
  EXPECT_NE(btn.Up(), nullptr);
  EXPECT_FALSE(btn.HasDown());
  EXPECT_FALSE(btn.LoadBitmaps(9199, 9101));
  EXPECT_EQ(btn.Up(), nullptr);
}

TEST_F(ButtonFixture, AutoLoadBindsTheControlAndFailsWithoutFaces) {
  CButton plain;
  ASSERT_TRUE(plain.Create(L"NOFACES", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(40, 10, 60, 30), &host, 7));
  HWND h = plain.Detach();
  TestButton loaded;
  EXPECT_FALSE(loaded.AutoLoad(7, &host));
  EXPECT_EQ(loaded.m_hWnd, h);  // bound all the same, as the framework does
}

}  // namespace
