// The skin demo window on a real X server: shown exactly as it renders
// headless, and used with xdotool (mode buttons, a double click, the seek
// bar, keys, the About tooltip).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "platform/backend/backend.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"
#include "tests/controls/skin_demo.h"
#include "tests/support/x11_session.h"

namespace {

using orv::test::PumpUntil;
using skin_demo::CSkinDemoDlg;

class SkinX11Test : public orv::test::X11Test {
 protected:
  static void SetUpTestSuite() {
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&token_, &in, nullptr);
  }
  static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(token_); }

  void SetUp() override {
    // The same window rendered headless first, for the comparison.
    {
      orv::platform::test::Driver d;
      CSkinDemoDlg headless;
      ASSERT_TRUE(headless.Create(9004));
      headless.ShowWindow(SW_SHOW);
      d.RunUntilIdle();
      headless_ = orv::platform::CaptureWindow(headless.m_hWnd);
      headless.DestroyWindow();
    }
    ASSERT_TRUE(headless_);
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    theApp.m_nSeekSliderPos = 0;
    theApp.m_fnSeekPreview = [this](int step) { seeks.push_back(step); };
  }
  void TearDown() override {
    theApp.m_fnSeekPreview = nullptr;
    X11Test::TearDown();
  }

  POINT Screen(CWnd& w, int x, int y) {
    POINT p{x, y};
    w.ClientToScreen(&p);
    return p;
  }
  // Press, move once the control holds the mouse, release once it has seen
  // the move: a person's pace.
  bool Drag(CWnd& w, POINT from, POINT to, const std::function<bool()>& moved) {
    return Xdo({"mousemove", "--sync", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"}) &&
           PumpUntil([&] { return ::GetCapture() == w.m_hWnd; }) &&
           Xdo({"mousemove", "--sync", std::to_string((from.x + to.x) / 2), std::to_string(to.y), "mousemove",
                "--sync", std::to_string(to.x), std::to_string(to.y)}) &&
           PumpUntil(moved) && Xdo({"mouseup", "1"});
  }

  static inline ULONG_PTR token_ = 0;
  orv::gdi::SurfacePtr headless_;
  std::vector<int> seeks;
};

TEST_F(SkinX11Test, DemoShowsItsHeadlessRenderingAndAnswersTheMouseAndKeys) {
  if (!orv::test::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  CSkinDemoDlg dlg;
  ASSERT_TRUE(dlg.Create(9004));
  HWND h = dlg.GetSafeHwnd();
  auto shown = ShowOnScreen(h, 30, 20, "skin_demo_x11.png");
  ASSERT_TRUE(shown);
  const int differing = orv::test::DifferingPixels(*shown, *headless_);
  EXPECT_EQ(differing, 0) << "pixels that differ from the headless rendering";
  if (differing) {  // both pictures, to look at
    orv::image::SaveSurface(*headless_, std::string(::testing::TempDir()) + "skin_demo_headless.png");
    if (auto own = orv::platform::CaptureWindow(h)) orv::image::SaveSurface(*own, std::string(::testing::TempDir()) + "skin_demo_own.png");
  }

  // A mode button: clicked, it shows its active face.
  ASSERT_TRUE(Click(dlg.gif.m_hWnd));
  ASSERT_TRUE(PumpUntil([&] { return !dlg.clicks.empty(); }));
  EXPECT_EQ(dlg.clicks, std::vector<int>{2006});
  // A double click is two presses.
  dlg.clicks.clear();
  POINT m = Screen(dlg.minimise, 5, 5);
  ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(m.x), std::to_string(m.y), "click", "--repeat", "2",
                   "--delay", "60", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return dlg.clicks.size() >= 2; }));
  EXPECT_EQ(dlg.clicks, (std::vector<int>{2001, 2001}));

  // The seek bar: pressed far from its thumb and dragged past its end (still over the window).
  ASSERT_TRUE(Drag(dlg.seek, Screen(dlg.seek, 200, 6), Screen(dlg.seek, 440, 6), [&] { return dlg.seek.GetPos() == 100; }));
  ASSERT_TRUE(PumpUntil([&] { return !seeks.empty(); }));
  EXPECT_EQ(seeks, std::vector<int>{100});
  EXPECT_EQ(dlg.seek.GetPos(), 100);
  EXPECT_EQ(theApp.m_nSeekSliderPos.load(), 100);

  // Keys on the focused volume slider.
  POINT v = Screen(dlg.volume, 75, 6);
  ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(v.x), std::to_string(v.y), "click", "1", "key", "Home"}));
  ASSERT_TRUE(PumpUntil([&] { return dlg.volume.GetPos() == 0; }));
  ASSERT_TRUE(Xdo({"key", "End"}));
  ASSERT_TRUE(PumpUntil([&] { return dlg.volume.GetPos() == 100; }));

  // Resting on About shows its tooltip (after its 2 s delay) as a window of its own.
  POINT a = Screen(dlg.about, 6, 6);
  ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(a.x), std::to_string(a.y), "mousemove", "--sync",
                   std::to_string(a.x + 1), std::to_string(a.y + 1)}));
  CToolTipCtrl* tip = dlg.about.GetToolTip();
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return tip->IsWindowVisible() && Viewable(tip->m_hWnd); }));
  CString text;
  tip->GetWindowText(text);
  EXPECT_EQ(text, CString(L"About"));
  dlg.DestroyWindow();
}

}  // namespace
