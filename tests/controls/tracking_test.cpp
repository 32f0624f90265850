// Drags of the selection tracker on the previews: the crop box, the
// watermark and overlay placement and the trim segment, as tables; then the
// strip and a press outside the tracker driven by the mouse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/BrannochApp.h"
#include "controls/picture_tracking.h"
#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"

namespace {

using namespace orv::controls;
using orv::platform::test::Driver;

TEST(Tracking, CropDragsStayInsideTheDisplay) {
  struct Case {
    CRect tracked, before;
    CRect tracker, selection;
    int width, height;
  } cases[] = {
      // Inside: taken as dragged.
      {{30, 30, 150, 120}, {0, 0, 120, 90}, {30, 30, 150, 120}, {20, 18, 100, 75}, 160, 114},
      // Partly out on the right: the earlier box comes back at the right edge, its size kept.
      {{300, 50, 420, 150}, {100, 50, 220, 150}, {270, 50, 390, 150}, {180, 31, 259, 93}, 158, 124},
      // Out at the top-left: back to the corner.
      {{-20, -10, 100, 80}, {40, 40, 160, 130}, {0, 0, 120, 90}, {0, 0, 80, 56}, 160, 112},
      // The whole width and height: the video's own size.
      {{0, 0, 390, 226}, {0, 0, 100, 100}, {0, 0, 390, 226}, {0, 0, 260, 141}, 1920, 1080},
      // Ended a pixel or two past the left and top edges: the edges themselves.
      {{-2, -1, 118, 89}, {40, 40, 160, 130}, {0, 0, 118, 89}, {0, 0, 78, 55}, 156, 110},
      {{-1, -2, 119, 88}, {40, 40, 160, 130}, {0, 0, 119, 88}, {0, 0, 79, 55}, 158, 110},
      // Three pixels past the left: refused, the earlier box at the left edge.
      {{-3, 10, 117, 100}, {40, 40, 160, 130}, {0, 40, 120, 130}, {0, 25, 80, 81}, 160, 112},
  };
  for (const Case& c : cases) {
    CropDrag got = CropFromDrag(c.tracked, c.before, 2.0, 2.0, 1920, 1080);
    EXPECT_EQ(got.tracker, c.tracker) << c.tracked.left << "," << c.tracked.top;
    EXPECT_EQ(got.selection, c.selection) << got.selection.left << "," << got.selection.top << ","
                                          << got.selection.right << "," << got.selection.bottom;
    EXPECT_EQ(got.widthPx, c.width);
    EXPECT_EQ(got.heightPx, c.height);
  }
  // The same 260 x 140 units over the 390 x 210 pixels this platform gives
  // the editor's picture: the left half is half the width, all the height.
  const CropDrag half =
      CropFromDrag(CRect(0, 0, 195, 210), CRect(0, 0, 390, 210), 640 / 260.0, 360 / 140.0, 640, 360, CSize(390, 210));
  EXPECT_EQ(half.selection, CRect(0, 0, 130, 141));
  EXPECT_EQ(half.widthPx, 320);
  EXPECT_EQ(half.heightPx, 360);
}

TEST(Tracking, RefusedPlacementRestoresTheBoxForEveryKind) {
  const CRect before(50, 40, 150, 100);
  for (PlacementKind kind : {PlacementKind::TextWatermark, PlacementKind::ImageWatermark, PlacementKind::Overlay}) {
    PlacementDrag inside = PlacementFromDrag(CRect(60, 60, 180, 120), before, kind);
    EXPECT_FALSE(inside.refused);
    EXPECT_EQ(inside.placement, CRect(60, 60, 180, 120));
    EXPECT_EQ(inside.selection, CRect(40, 37, 80, 36));  // x, y, w, h in units
    PlacementDrag below = PlacementFromDrag(CRect(60, 180, 160, 240), before, kind);
    EXPECT_TRUE(below.refused);
    EXPECT_EQ(below.tracker, CRect(50, 168, 150, 228));
    EXPECT_EQ(below.placement, below.tracker);
  }
}

// The band is the strip's drawn size: on an 885 x 60 strip a whole-strip
// tracker's edges drag (a fixed 879 x 57 band undid every such drag).
// The picture's span in the pane (401 x 210 on the server) stands for the
// whole 401 x 228 display the placements are kept in: a box on the picture
// maps there and back, for an upright picture, a 16:9 one filling the pane
// and a wide one between bars above and below; without a span every place
// stays as it was.
TEST(Tracking, BoxesOnAnUprightPictureMapToTheWholeDisplay) {
  const CRect upright(134, 0, 267, 210);
  struct Case {
    const char* name;
    CRect picture, shown, whole;
  } cases[] = {
      {"no span", CRect(), CRect(10, 20, 110, 80), CRect(10, 20, 110, 80)},
      {"the picture's own span", upright, upright, CRect(0, 0, 401, 228)},
      {"its middle", upright, CRect(167, 52, 233, 158), CRect(100, 56, 299, 172)},
      {"a bar left of it", upright, CRect(0, 0, 67, 21), CRect(-404, 0, -202, 23)},
      {"a 16:9 picture's bottom", CRect(0, 0, 401, 210), CRect(40, 170, 140, 210), CRect(40, 185, 140, 228)},
      {"a wide picture's middle", CRect(0, 30, 401, 180), CRect(0, 105, 401, 180), CRect(0, 114, 401, 228)},
  };
  for (const Case& c : cases) {
    const CRect whole = ToWholeControl(c.shown, c.picture);
    EXPECT_NEAR(whole.left, c.whole.left, 2) << c.name;
    EXPECT_NEAR(whole.right, c.whole.right, 2) << c.name;
    EXPECT_NEAR(whole.top, c.whole.top, 1) << c.name;
    EXPECT_NEAR(whole.bottom, c.whole.bottom, 1) << c.name;
    const CRect back = ToShownPicture(whole, c.picture);
    EXPECT_NEAR(back.left, c.shown.left, 1) << c.name;
    EXPECT_NEAR(back.right, c.shown.right, 1) << c.name;
    EXPECT_NEAR(back.bottom, c.shown.bottom, 1) << c.name;
  }
  // A drag into the bar is refused like one off the display.
  const auto placed = PlacementFromDrag(ToWholeControl(CRect(60, 10, 110, 40), upright),
                                        ToWholeControl(CRect(140, 10, 190, 40), upright), PlacementKind::Overlay);
  EXPECT_GE(ToShownPicture(placed.tracker, upright).left, upright.left);
}

TEST(Tracking, StripEdgesDragAtTheDrawnSize) {
  const CSize drawn(885, 60);
  const CRect whole(0, 0, 885, 60);
  StripDrag left = StripFromDrag(CRect(177, 0, 885, 60), whole, 885, drawn);
  EXPECT_EQ(left.tracker, CRect(177, 0, 885, 60));
  EXPECT_EQ(left.startSeconds, 177);
  EXPECT_EQ(left.endSeconds, 885);
  StripDrag right = StripFromDrag(CRect(177, 0, 531, 60), left.tracker, 100, drawn);
  EXPECT_EQ(right.tracker, CRect(177, 0, 531, 60));
  EXPECT_EQ(right.startSeconds, 20);
  EXPECT_EQ(right.endSeconds, 60);
  // Past the right end: the earlier selection.
  EXPECT_EQ(StripFromDrag(CRect(177, 0, 900, 60), right.tracker, 100, drawn).tracker, right.tracker);
}

TEST(Tracking, StripSegmentsInSeconds) {
  const CRect before(50, 0, 450, 57);
  struct Case {
    CRect tracked;
    int duration;
    CRect tracker;
    int start, end;
  } cases[] = {
      {{0, 0, 879, 57}, 100, {0, 0, 879, 57}, 0, 100},
      {{100, 10, 500, 67}, 100, {100, 0, 500, 57}, 11, 57},  // below the strip: only snapped back vertically
      {{-30, 0, 300, 57}, 100, {0, 0, 300, 57}, 0, 34},
      {{600, 0, 950, 57}, 100, {50, 0, 450, 57}, 6, 51},  // past the right end: the earlier segment
      // Dropped on the ticks of 1 s and 5 s of a 6 s clip (pixels 146 and 732,
      // a hair before 146.5 and 732.5): those seconds, not the ones before.
      {{146, 0, 732, 57}, 6, {146, 0, 732, 57}, 1, 5},
      {{0, 0, 879, 57}, 0, {0, 0, 879, 57}, 0, 0},        // no duration: an empty segment, no division
  };
  for (const Case& c : cases) {
    StripDrag got = StripFromDrag(c.tracked, before, c.duration, CSize(879, 57));
    EXPECT_EQ(got.tracker, c.tracker) << c.tracked.left;
    EXPECT_EQ(got.startSeconds, c.start) << c.tracked.left;
    EXPECT_EQ(got.endSeconds, c.end) << c.tracked.left;
  }
}

// The Trim tab's strip and the crop preview bound to a demo window (9010),
// as the tabs bind the application's controls.
class CTrackDemoDlg : public CDialogEx {
 public:
  CTrackDemoDlg() : CDialogEx(9010) {}

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, 1065, theApp.m_picTrimStrip);
  }
};

TEST(TrackingDriven, StripDragSetsTheSegmentAndSeeksAPressOutsideDoesNothing) {
  Driver d;
  CTrackDemoDlg dlg;
  ASSERT_TRUE(dlg.Create(9010));
  dlg.ShowWindow(SW_SHOW);
  d.RunUntilIdle();
  CRectTracker tracker(CRect(0, 0, 100, 57), CRectTracker::solidLine | CRectTracker::resizeOutside);
  std::vector<int> seeks;
  theApp.m_pTracker = &tracker;
  theApp.m_bTrimStripShown = 1;
  // A second per drawn pixel of the strip.
  CRect drawn;
  theApp.m_picTrimStrip.GetClientRect(&drawn);
  theApp.m_nDuration = drawn.Width();
  theApp.m_nPosition = 0;
  theApp.m_nTrimStart = theApp.m_nTrimEnd = -1;
  theApp.m_fnSeekPreview = [&](int step) { seeks.push_back(step); };
  HWND strip = theApp.m_picTrimStrip.m_hWnd;
  // Outside the tracker: nothing changes.
  d.Click(d.ScreenPoint(strip, POINT{250, 30}));
  d.RunUntilIdle();
  EXPECT_EQ(theApp.m_nTrimStart, -1);
  EXPECT_TRUE(seeks.empty());
  // The inside dragged 60 px right: a segment 60..160 s.
  // The tracker runs its own loop: the driver's steps move and release meanwhile.
  const POINT mid = d.ScreenPoint(strip, POINT{80, 30}), to = d.ScreenPoint(strip, POINT{110, 30});
  d.Then([&] { orv::platform::InjectMouseMove(mid); });
  d.Then([&] { orv::platform::InjectMouseMove(to); });
  d.Then([&] { orv::platform::InjectMouseButton(to, orv::platform::MouseButton::Left, false); });
  d.ButtonDown(d.ScreenPoint(strip, POINT{50, 30}));
  d.RunUntilIdle();
  EXPECT_EQ(tracker.m_rect, CRect(60, 0, 160, 57));
  EXPECT_EQ(theApp.m_nTrimStart, 60);
  EXPECT_EQ(theApp.m_nTrimEnd, 160);
  EXPECT_EQ(seeks, std::vector<int>{60});
  EXPECT_EQ(theApp.m_nPosition.load(), 60);
  theApp.m_pTracker = nullptr;
  theApp.m_bTrimStripShown = 0;
  theApp.m_fnSeekPreview = nullptr;
  dlg.DestroyWindow();
}

// The crop preview bound to the demo window, as the Crop tab binds it.
class CCropDemoDlg : public CDialogEx {
 public:
  CCropDemoDlg() : CDialogEx(9010) {}

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, 1065, theApp.m_picCropOriginal);
  }
};

bool IsGuide(COLORREF c) { return GetRValue(c) < 40 && GetGValue(c) > 170 && GetBValue(c) < 60; }

TEST(TrackingDriven, CropGuidesFollowTheTrackerAndADragWritesTheCropFields) {
  Driver d;
  const std::string grey = ::testing::TempDir() + "crop_grey.png";
  ASSERT_TRUE(cv::imwrite(grey, cv::Mat(140, 260, CV_8UC3, cv::Scalar(128, 128, 128))));
  CCropDemoDlg dlg;
  ASSERT_TRUE(dlg.Create(9010));
  dlg.ShowWindow(SW_SHOW);
  HWND pic = theApp.m_picCropOriginal.m_hWnd;
  ASSERT_TRUE(theApp.m_picCropOriginal.ShowPicture(CString::FromUtf8(grey.c_str())));
  CRectTracker tracker(CRect(30, 30, 150, 120), CRectTracker::solidLine | CRectTracker::resizeInside);
  theApp.m_pTracker = &tracker;
  theApp.m_bCropLive = 1;
  theApp.m_dCropScaleX = theApp.m_dCropScaleY = 2.0;
  theApp.m_nVideoWidth = 1920;
  theApp.m_nVideoHeight = 1080;
  theApp.m_bCropChanged = 0;
  theApp.m_strCropWidth.Empty();
  theApp.m_picCropOriginal.Invalidate(FALSE);
  d.RunUntilIdle();
  // The top-left corner's arm and the top tick are in the picture's pixels.
  EXPECT_TRUE(IsGuide(d.ClientPixel(pic, 40, 30))) << std::hex << d.ClientPixel(pic, 40, 30);
  EXPECT_TRUE(IsGuide(d.ClientPixel(pic, 90, 30)));
  EXPECT_FALSE(IsGuide(d.ClientPixel(pic, 70, 70)));

  // A press outside the tracker changes nothing.
  d.Click(d.ScreenPoint(pic, POINT{250, 150}));
  EXPECT_EQ(theApp.m_bCropChanged, 0);
  EXPECT_TRUE(theApp.m_strCropWidth.IsEmpty());

  // The inside dragged 30 right and 20 down.
  const POINT mid = d.ScreenPoint(pic, POINT{80, 70}), to = d.ScreenPoint(pic, POINT{110, 90});
  d.Then([&] { orv::platform::InjectMouseMove(mid); });
  d.Then([&] { orv::platform::InjectMouseMove(to); });
  d.Then([&] { orv::platform::InjectMouseButton(to, orv::platform::MouseButton::Left, false); });
  d.ButtonDown(d.ScreenPoint(pic, POINT{80, 70}));
  d.RunUntilIdle();
  EXPECT_EQ(tracker.m_rect, CRect(60, 50, 180, 140));
  EXPECT_EQ(theApp.m_bCropChanged, 1);
  // In units, 260 x 140 over this 309 x 180 picture: 50..151 by 39..109,
  // that is 202 x 140 of the video at scale 2.
  CRect client;
  ::GetClientRect(pic, &client);
  EXPECT_EQ(client.Size(), CSize(309, 180));
  EXPECT_EQ(theApp.m_rcSelection, CRect(50, 39, 151, 109));
  EXPECT_EQ(theApp.m_strCropWidth, CString(L"202"));
  EXPECT_EQ(theApp.m_strCropHeight, CString(L"140"));
  // The guides moved with it.
  EXPECT_TRUE(IsGuide(d.ClientPixel(pic, 70, 50)));
  EXPECT_FALSE(IsGuide(d.ClientPixel(pic, 40, 30)));

  theApp.m_pTracker = nullptr;
  theApp.m_bCropLive = 0;
  dlg.DestroyWindow();
}

}  // namespace
