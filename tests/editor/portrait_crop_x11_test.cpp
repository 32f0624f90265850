// A phone's portrait clip in the Crop tab on a real X server: the Original
// pane shows it upright at its own shape between bars, the tracker stands on
// the picture, and a corner dragged there with the mouse crops what it
// covered of the picture, not of the pane.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/BrannochApp.h"
#include "editor/CropEdit.h"
#include "editor/Editor.h"
#include "platform/backend/x11_backend.h"
#include "tests/support/editor_x11_fixture.h"
#include "tests/support/engine_runs.h"
#include "tests/support/x11_script.h"

namespace {

using orv::test::EditorX11Test;
using orv::test::PumpUntil;
using orv::test::TextOf;
using orv::test::X11Script;

class PortraitCropX11 : public EditorX11Test {
 protected:
  // A 640x360 clip with a quarter turn in its display matrix.
  std::string PhoneClip() {
    testmedia::MediaSpec spec;
    spec.path = root_.path("stored.mp4");
    spec.duration = 3.0;
    spec.width = 640;
    spec.height = 360;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    const std::string phone = root_.path("phone.mp4");
    EXPECT_EQ(test_support::run_engine({"-y", "-i", spec.path, "-c", "copy", "-metadata:s:v", "rotate=90", phone}), 0);
    return phone;
  }
  // Share of near-black pixels in the columns [x0, x1) of a control's part
  // of the grabbed editor.
  static double DarkShare(const orv::gdi::Surface& shown, const CRect& part, int x0, int x1) {
    long dark = 0, n = 0;
    for (int y = part.top + 2; y < part.bottom - 2; y += 2)
      for (int x = part.left + x0; x < part.left + x1; ++x, ++n) {
        const std::uint32_t p = shown.Row(y)[x];
        dark += ((p >> 16) & 0xFF) < 24 && ((p >> 8) & 0xFF) < 24 && (p & 0xFF) < 24;
      }
    return n ? static_cast<double>(dark) / n : -1;
  }
};

TEST_F(PortraitCropX11, TheCornerDraggedOnThePortraitPictureCropsWhatItCovered) {
  CBrannochApp& app = theApp;
  Editor editor;
  ASSERT_NO_FATAL_FAILURE(OpenOnFile(editor, PhoneClip()));
  const HWND h = editor.GetSafeHwnd();
  ASSERT_TRUE(OpenTab(editor, 1032, [&] { return static_cast<CWnd*>(app.m_pCropDlg); }));
  const HWND tab = app.m_pCropDlg->GetSafeHwnd(), pane = ::GetDlgItem(tab, 1066);
  EXPECT_EQ(TextOf(::GetDlgItem(tab, 1067)), L"Original Resolution : 360x640");
  // Played to its end: the pane holds its last picture.
  ASSERT_TRUE(Click(::GetDlgItem(tab, 1153)));
  ASSERT_TRUE(PumpUntil([] { return theApp.m_bPreviewEnded.load() == 1; }, 60000));
  ASSERT_TRUE(ShowsOwnRendering(h));

  CRect client;
  ::GetClientRect(pane, &client);
  ASSERT_NE(app.m_pTracker, nullptr);
  const CRect picture = app.m_pTracker->m_rect;
  // The tracker is the portrait picture between the bars.
  EXPECT_NEAR(picture.Width(), client.Height() * 360.0 / 640.0, 4);
  EXPECT_NEAR(picture.left + picture.right, client.Width(), 2);
  EXPECT_LE(picture.top, 1);
  {
    auto shown = Grab(h);
    ASSERT_TRUE(shown);
    Shot(orv::platform::X11WindowOf(h), "portrait_crop_original.png");
    const CRect part = In(h, pane);
    EXPECT_GT(DarkShare(*shown, part, 4, picture.left - 4), 0.95) << "no bar at the left";
    EXPECT_GT(DarkShare(*shown, part, picture.right + 4, client.right - 4), 0.95) << "no bar at the right";
    EXPECT_LT(DarkShare(*shown, part, picture.left + 8, picture.right - 8), 0.5) << "no picture between the bars";
  }

  // The bottom-right handle to the middle of the picture: a quarter of it.
  CRect screen;
  ::GetWindowRect(pane, &screen);
  const CPoint from(screen.left + picture.right - 6, screen.top + picture.bottom - 6);
  const CPoint to(screen.left + picture.CenterPoint().x - 6, screen.top + picture.CenterPoint().y - 6);
  ASSERT_TRUE(Xdo(X11Script::Drag(POINT{from.x, from.y}, POINT{to.x, to.y})));
  ASSERT_TRUE(PumpUntil([&] { return app.m_bCropChanged == 1; }));
  int w = 0, h2 = 0;
  const std::wstring size = TextOf(::GetDlgItem(tab, 1070));
  ASSERT_EQ(std::swscanf(size.c_str(), L"%d x %d", &w, &h2), 2) << std::string(size.begin(), size.end());
  EXPECT_NEAR(w, 180, 8);
  EXPECT_NEAR(h2, 320, 8);
  // In the crop's units of the whole picture: its top-left quarter.
  EXPECT_LE(app.m_rcSelection.left, 1);
  EXPECT_LE(app.m_rcSelection.top, 1);
  EXPECT_NEAR(app.m_rcSelection.right, 130, 5);
  EXPECT_NEAR(app.m_rcSelection.bottom, 70, 5);
  // The tracker stays on the picture.
  EXPECT_GE(app.m_pTracker->m_rect.left, picture.left);

  // A drag past the picture into the bar is refused: the box keeps to the picture.
  const CRect before = app.m_pTracker->m_rect;
  const CPoint corner(screen.left + before.right - 6, screen.top + before.bottom - 6);
  ASSERT_TRUE(Xdo(X11Script::Drag(POINT{corner.x, corner.y}, POINT{screen.left + client.right - 10, corner.y})));
  EXPECT_LE(app.m_pTracker->m_rect.right, picture.right);
  EXPECT_LE(app.m_rcSelection.right, 260);

  ASSERT_TRUE(Click(::GetDlgItem(tab, 1109)));  // Apply
  ASSERT_TRUE(PumpUntil([&] { return TextOf(::GetDlgItem(tab, 1109)) == L"Reset"; }));
  ASSERT_TRUE(ShowsOwnRendering(h));
  Shot(orv::platform::X11WindowOf(h), "portrait_crop_applied.png");
  EXPECT_EQ(app.m_bCropApplied, 1);
  EXPECT_EQ(app.m_rcCrop, app.m_rcSelection);
}

}  // namespace

namespace {

// While the box is dragged, before Apply, the Output pane shows the part it
// covers at that part's own shape, as Apply and the converted file do.
TEST_F(PortraitCropX11, TheOutputPaneShowsTheDraggedPartAtItsShapeBeforeApply) {
  CBrannochApp& app = theApp;
  testmedia::MediaSpec spec;
  spec.path = root_.path("four_three.mp4");
  spec.duration = 3.0;
  spec.width = 640;
  spec.height = 480;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  Editor editor;
  ASSERT_NO_FATAL_FAILURE(OpenOnFile(editor, spec.path));
  const HWND h = editor.GetSafeHwnd();
  ASSERT_TRUE(OpenTab(editor, 1032, [&] { return static_cast<CWnd*>(app.m_pCropDlg); }));
  const HWND tab = app.m_pCropDlg->GetSafeHwnd(), pane = ::GetDlgItem(tab, 1066), output = ::GetDlgItem(tab, 1057);
  ASSERT_TRUE(Click(::GetDlgItem(tab, 1153)));
  ASSERT_TRUE(PumpUntil([] { return theApp.m_bPreviewEnded.load() == 1; }, 60000));
  ASSERT_NE(app.m_pTracker, nullptr);
  const CRect picture = app.m_pTracker->m_rect;

  // The right edge's handle to the middle: the left half, 320x480, is kept.
  CRect screen;
  ::GetWindowRect(pane, &screen);
  const CPoint from(screen.left + picture.right - 3, screen.top + picture.CenterPoint().y);
  ASSERT_TRUE(Xdo(X11Script::Drag(POINT{from.x, from.y}, POINT{screen.left + picture.CenterPoint().x, from.y})));
  ASSERT_TRUE(PumpUntil([&] { return app.m_bCropChanged == 1; }));
  EXPECT_EQ(app.m_bCropApplied, 0);

  CRect client;
  ::GetClientRect(output, &client);
  const int half = static_cast<int>(client.Height() * 320.0 / 480.0 / 2);
  const int mid = client.Width() / 2;
  // Where the upright 4:3 picture would reach, a half-width picture leaves bars.
  double inner = -1, outer = -1;
  const bool shaped = PumpUntil(
      [&] {
        auto shown = Grab(h);
        if (!shown) return false;
        const CRect part = In(h, output);
        inner = DarkShare(*shown, part, mid - half + 6, mid + half - 6);
        outer = (DarkShare(*shown, part, 2, mid - half - 8) + DarkShare(*shown, part, mid + half + 8, client.right - 2)) / 2;
        return inner < 0.5 && outer > 0.95;
      },
      30000);
  Shot(orv::platform::X11WindowOf(h), "crop_live_output.png");
  EXPECT_TRUE(shaped) << "picture share dark " << inner << ", bars dark " << outer;
}

}  // namespace
