// The skin demo window (template 9004): image buttons, colour statics, icon
// buttons and bitmap sliders with the program's images, driven by mouse and
// keys and checked by posted messages, application fields and pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "controls/CBitmapSlider.h"
#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afxwin.h"
#include "platform/gdi/gdi_surface.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"
#include "tests/controls/skin_demo.h"

namespace {

using orv::platform::test::Driver;
using orv::platform::test::MessageSpy;

using skin_demo::CSkinDemoDlg;
using skin_demo::kAccent;
using skin_demo::kBack;
using skin_demo::kFrame;

class SkinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&token_, &in, nullptr);
  }
  static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(token_); }
  void SetUp() override {
    theApp.m_nPosition = 0;
    theApp.m_nSeekSliderPos = 0;
    theApp.m_bSeekDragging = 0;
    theApp.m_fnSeekPreview = [this](int step) { seeks.push_back(step); };
    theApp.m_fnRebuildTrimStrip = [this] { ++rebuilds; };
    ASSERT_TRUE(dlg.Create(9004));
    dlg.ShowWindow(SW_SHOW);
    d.RunUntilIdle();
  }
  void TearDown() override {
    dlg.DestroyWindow();
    theApp.m_fnSeekPreview = nullptr;
    theApp.m_fnRebuildTrimStrip = nullptr;
  }
  // A point of a slider in screen coordinates, along its travel.
  POINT At(CWnd& w, int x, int y) { return d.ScreenPoint(w.m_hWnd, POINT{x, y}); }
  COLORREF Px(CWnd& w, int x, int y) { return d.ClientPixel(w.m_hWnd, x, y); }

  static inline ULONG_PTR token_ = 0;
  Driver d;
  CSkinDemoDlg dlg;
  std::vector<int> seeks;
  int rebuilds = 0;
};

bool Near(COLORREF a, COLORREF b, int tol = 6) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

TEST_F(SkinTest, DemoWindowShowsEachControlWithTheSkinImages) {
  std::string png = std::string(::testing::TempDir()) + "skin_demo.png";
  ASSERT_TRUE(d.SaveWindow(dlg.m_hWnd, png));
  std::printf("skin demo screenshot: %s\n", png.c_str());
  // Image buttons: the brightened frame face, the brightened active mode
  // face (state 1), the grey face (state 2); corners show the dialog.
  COLORREF closeFace = Px(dlg.close, 4, 10);
  EXPECT_TRUE(Near(closeFace, RGB(72, 72, 82), 8)) << std::hex << closeFace;
  EXPECT_TRUE(Near(Px(dlg.close, 0, 0), kBack, 4));
  COLORREF active = Px(dlg.convert, 8, 4);
  EXPECT_TRUE(Near(active, RGB(13, 145, 253), 8)) << std::hex << active;
  COLORREF grey = Px(dlg.meta, 8, 4);
  EXPECT_EQ(GetRValue(grey), GetGValue(grey));
  EXPECT_EQ(GetGValue(grey), GetBValue(grey));
  // Colour statics: their background, light text somewhere on the title.
  EXPECT_EQ(Px(dlg.time, 1, 1), kBack);
  CRect tr;
  dlg.title.GetClientRect(&tr);
  int light = 0;
  for (int x = 0; x < tr.Width(); ++x)
    for (int y = 0; y < tr.Height(); ++y) light += GetRValue(Px(dlg.title, x, y)) > 150;
  EXPECT_GT(light, 20);
  EXPECT_EQ(Px(dlg.icon, 1, 1), kFrame);
  CRect ir;
  dlg.icon.GetClientRect(&ir);
  EXPECT_TRUE(Near(Px(dlg.icon, ir.Width() / 2 - 12, ir.Height() / 2), RGB(0, 126, 229), 20));
  // Icon buttons: accent faces with their frame, panel face for Add File.
  for (CIconButton* b : {&dlg.ok, &dlg.cancel, &dlg.apply, &dlg.save, &dlg.convertBtn, &dlg.makeGif}) {
    EXPECT_EQ(Px(*b, 3, 3), kAccent);
    if (b != &dlg.ok) {
      EXPECT_EQ(Px(*b, 0, 0), kBack);  // OK has the focus frame
    }
  }
  EXPECT_EQ(Px(dlg.addFile, 3, 3), 0x433939);
  EXPECT_EQ(Px(dlg.browse, 0, 0), 0xB4AFB0);
  // Sliders: accent before the thumb, the frame colour after it.
  EXPECT_EQ(Px(dlg.seek, 4, 6), 0xE57E00u);
  EXPECT_EQ(Px(dlg.seek, 390, 6), RGB(56, 56, 66));
  EXPECT_EQ(Px(dlg.progress, 10, 2), 0xE57E00u);
  EXPECT_EQ(Px(dlg.progress, 430, 2), RGB(56, 56, 66));
}

TEST_F(SkinTest, SeekBarJumpsOrKeepsTheGrabAndSeeksOnRelease) {
  MessageSpy spy(dlg.m_hWnd);
  // 400 px channel, 12 px thumb: travel 388 from 0; 30 -> centre 122.
  d.ButtonDown(At(dlg.seek, 300, 6));  // far from the thumb: jumps
  EXPECT_EQ(dlg.seek.GetPos(), (300 - 6) * 100 / 388);
  EXPECT_EQ(theApp.m_bSeekDragging.load(), 1);
  EXPECT_EQ(spy.Count(WM_SLIDER_POS_CHANGING), 1u);
  d.MoveTo(At(dlg.seek, 2000, 6));  // past the end: pinned
  EXPECT_EQ(dlg.seek.GetPos(), 100);
  EXPECT_EQ(theApp.m_nSeekSliderPos.load(), 100);
  d.ButtonUp(At(dlg.seek, 2000, 6));
  EXPECT_EQ(spy.Count(WM_SLIDER_POS_CHANGED), 1u);
  EXPECT_EQ(theApp.m_nPosition.load(), 100);
  EXPECT_EQ(theApp.m_bSeekDragging.load(), 0);
  ASSERT_EQ(seeks, std::vector<int>{100});
  // Press on the thumb (3 px off its centre at 394): it keeps its place;
  // the release at the stored position still seeks by 0.
  spy.Clear();
  d.Click(At(dlg.seek, 391, 6));
  EXPECT_EQ(dlg.seek.GetPos(), 100);
  EXPECT_EQ(spy.Count(WM_SLIDER_POS_CHANGING), 0u);
  EXPECT_EQ(seeks, (std::vector<int>{100, 0}));
  // A release with no press neither seeks nor posts.
  spy.Clear();
  d.ButtonUp(At(dlg.seek, 50, 6));
  EXPECT_EQ(seeks.size(), 2u);
  EXPECT_EQ(spy.Count(WM_SLIDER_POS_CHANGED), 0u);
}

// A seek bar in a narrower place than its 400 px channel keeps the place's
// width: the thumb travels within it and the track ends rounded as the bitmap does.
TEST_F(SkinTest, SeekBarKeepingItsWindowWidthFitsItsPlace) {
  const HWND place = ::CreateWindowW(L"Static", L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10, 200, 168, 9,
                                     dlg.m_hWnd, nullptr, nullptr, nullptr);
  ASSERT_TRUE(place);
  CBitmapSlider fitted;
  ASSERT_TRUE(fitted.SubclassWindow(place));
  fitted.KeepWindowWidth();
  ASSERT_TRUE(fitted.SetChannelBitmaps(242, 243));
  ASSERT_TRUE(fitted.SetThumbBitmaps(222, 0, TRUE));
  fitted.SetRange(0, 100);
  fitted.SetPos(0);
  d.RunUntilIdle();
  CRect r;
  fitted.GetClientRect(&r);
  EXPECT_EQ(r.Width(), 168);
  EXPECT_EQ(r.Height(), 12);
  EXPECT_EQ(fitted.ValueToPixel(100), 168 - 6);
  EXPECT_EQ(fitted.PixelToValue(168 - 6), 100);
  // Along the track the frame colour; at its last pixel the bitmap's own end.
  EXPECT_EQ(Px(fitted, 100, 6), RGB(56, 56, 66));
  EXPECT_EQ(Px(fitted, 167, 6), Px(dlg.seek, 399, 6));
  EXPECT_EQ(Px(fitted, 165, 6), Px(dlg.seek, 397, 6));
  fitted.DestroyWindow();
}

// A keyed move counts as a click at the new place: the owner's field follows
// the thumb, and a seek bar seeks there.
TEST_F(SkinTest, KeysMoveWithinTheRangeWriteTheFieldAndPostChanged) {
  MessageSpy spy(dlg.m_hWnd);
  d.Click(At(dlg.volume, 75, 6));  // focus; 150 px, 12 px thumb
  theApp.m_nAudioVolume = -1;
  struct Case {
    int vk;
    int expect;
  };
  const Case cases[] = {{VK_HOME, 0}, {VK_PRIOR, 0}, {VK_RIGHT, 1}, {VK_DOWN, 2}, {VK_NEXT, 22},
                        {VK_END, 100}, {VK_NEXT, 100}, {VK_LEFT, 99}, {VK_UP, 98}, {VK_PRIOR, 78}};
  for (const Case& c : cases) {
    d.Key(c.vk);
    EXPECT_EQ(dlg.volume.GetPos(), c.expect) << c.vk;
    EXPECT_EQ(theApp.m_nAudioVolume, c.expect) << c.vk;
  }
  EXPECT_EQ(spy.Count(WM_SLIDER_POS_CHANGED), 1u + std::size(cases));
  EXPECT_TRUE(seeks.empty());
  // The seek bar, clicked on its thumb (a seek to 30): End seeks to the end,
  // Left one back; Home at the start already seeks nothing more.
  d.Click(At(dlg.seek, dlg.seek.ValueToPixel(30), 6));
  seeks.clear();
  d.Key(VK_END);
  d.Key(VK_LEFT);
  EXPECT_EQ(seeks, (std::vector<int>{70, -1}));
  EXPECT_EQ(theApp.m_nPosition.load(), 99);
  EXPECT_EQ(theApp.m_bSeekDragging.load(), 0);
  d.Key(VK_HOME);
  d.Key(VK_HOME);
  EXPECT_EQ(seeks, (std::vector<int>{70, -1, -99}));
}

TEST_F(SkinTest, IdTableWritesFieldsAndZoomRebuildsTheStrip) {
  // Volume: press and drag write the field.
  d.Drag(At(dlg.volume, 20, 6), At(dlg.volume, 200, 6));
  EXPECT_EQ(theApp.m_nAudioVolume, dlg.volume.GetPos());
  EXPECT_EQ(dlg.volume.GetPos(), 100);
  // Zoom (vertical, 120 px): dragged to the top is 0; the release rebuilds.
  d.Drag(At(dlg.zoom, 6, 100), At(dlg.zoom, 6, -50));
  EXPECT_EQ(dlg.zoom.GetPos(), 0);
  EXPECT_EQ(theApp.m_nStripZoom.load(), 0);
  EXPECT_EQ(rebuilds, 1);
  // Contrast: dragged to 0 stores 1, clicked at 0 stores 0.
  dlg.volume.SetDlgCtrlID(1038);
  d.Drag(At(dlg.volume, 100, 6), At(dlg.volume, -40, 6));
  EXPECT_EQ(theApp.m_nContrast, 1);
  d.Click(At(dlg.volume, 6, 6));
  EXPECT_EQ(theApp.m_nContrast, 0);
}

TEST_F(SkinTest, DisabledAndEmptyRangesAreSafe) {
  d.RunUntilIdle();
  const COLORREF enabledAtThumb = Px(dlg.seek, 4, 6);
  dlg.seek.SetEnabled(FALSE);
  d.RunUntilIdle();
  // The value stays in view, faded: neither the plain channel nor the
  // enabled look at the thumb.
  EXPECT_NE(Px(dlg.seek, 4, 6), RGB(56, 56, 66));
  EXPECT_NE(Px(dlg.seek, 4, 6), enabledAtThumb);
  MessageSpy spy(dlg.m_hWnd);
  d.Drag(At(dlg.seek, 10, 6), At(dlg.seek, 300, 6));
  d.Key(VK_END);
  EXPECT_EQ(dlg.seek.GetPos(), 30);
  EXPECT_TRUE(seeks.empty());
  EXPECT_EQ(spy.Count(WM_SLIDER_POS_CHANGING) + spy.Count(WM_SLIDER_POS_CHANGED), 0u);
  // A 0..0 range: the thumb at the start (its light ring round the accent
  // centre), the value the minimum, the rest of the bar the plain channel.
  dlg.seek.SetEnabled(TRUE);
  dlg.seek.SetRange(0, 0, TRUE);
  d.Drag(At(dlg.seek, 10, 6), At(dlg.seek, 300, 6));
  EXPECT_EQ(dlg.seek.GetPos(), 0);
  const COLORREF ring = RGB(245, 245, 248);
  EXPECT_TRUE(Near(Px(dlg.seek, 1, 6), ring, 2)) << std::hex << Px(dlg.seek, 1, 6);
  EXPECT_TRUE(Near(Px(dlg.seek, 10, 6), ring, 2)) << std::hex << Px(dlg.seek, 10, 6);
  EXPECT_EQ(Px(dlg.seek, 6, 6), 0xE57E00u);
  for (int x = 12; x < 392; x += 4) EXPECT_EQ(Px(dlg.seek, x, 6), RGB(56, 56, 66)) << x;
  // An unbound slider only stores.
  CBitmapSlider loose;
  loose.SetPos(500);
  EXPECT_EQ(loose.GetPos(), 100);
}

TEST_F(SkinTest, TwoHundredPaintsMakeNoGdiObjects) {
  for (int i = 0; i < 5; ++i) {
    dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    d.RunUntilIdle();
  }
  std::size_t objects = orv::gdi::LiveObjectCount(), dcs = orv::gdi::LiveDCCount();
  for (int i = 0; i < 200; ++i) {
    dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    dlg.time.SetBackgroundColor(i % 2 ? kBack : kFrame, FALSE);
    d.RunUntilIdle();
  }
  EXPECT_EQ(orv::gdi::LiveObjectCount(), objects);
  EXPECT_EQ(orv::gdi::LiveDCCount(), dcs);
}

TEST_F(SkinTest, TooltipShowsAfterTwoSecondsAndHoverRebuildsIt) {
  CToolTipCtrl* tip = dlg.about.GetToolTip();
  ASSERT_NE(tip, nullptr);
  HWND first = tip->GetSafeHwnd();
  EXPECT_EQ(tip->GetDelayTime(TTDT_INITIAL), 2000);
  EXPECT_EQ(tip->GetToolCount(), 1);
  // Moves over the button reach the tooltip through the button's relay.
  d.MoveTo(d.CenterOf(dlg.about.m_hWnd));
  d.AdvanceClock(1900);
  EXPECT_FALSE(::IsWindowVisible(first));
  d.AdvanceClock(200);
  ASSERT_TRUE(::IsWindowVisible(first));
  wchar_t text[32] = {};
  ::GetWindowTextW(first, text, 32);
  EXPECT_STREQ(text, L"About");
  // A hover (asked for by whoever tracks the button) makes the tooltip anew.
  TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_HOVER, dlg.about.m_hWnd, 100};
  ASSERT_TRUE(::TrackMouseEvent(&tme));
  d.AdvanceClock(150);
  tip = dlg.about.GetToolTip();
  ASSERT_NE(tip, nullptr);
  EXPECT_FALSE(::IsWindow(first));
  EXPECT_EQ(tip->GetToolCount(), 1);
  CString now;
  tip->GetText(now, &dlg.about, 1);
  EXPECT_EQ(now, CString(L"About"));
  // No text, no tooltip; deleting it leaves none.
  dlg.gif.SetToolTipText(CString());
  EXPECT_EQ(dlg.gif.GetToolTip(), nullptr);
  dlg.about.DeleteToolTip();
  EXPECT_EQ(dlg.about.GetToolTip(), nullptr);
}

TEST_F(SkinTest, AfterLeaveTheChosenFaceStaysUntilTheNextHover) {
  const COLORREF normalHover = Px(dlg.close, 4, 10);
  TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, dlg.close.m_hWnd, 0};
  d.MoveTo(d.CenterOf(dlg.close.m_hWnd));
  ASSERT_TRUE(::TrackMouseEvent(&tme));
  d.MoveTo(d.CenterOf(dlg.title.m_hWnd));  // off the button: WM_MOUSELEAVE
  dlg.close.SetImageState(1);
  d.RunUntilIdle();
  EXPECT_EQ(Px(dlg.close, 4, 10), normalHover);  // repainted, the same face
  d.MoveTo(d.CenterOf(dlg.close.m_hWnd));
  tme.dwFlags = TME_HOVER;
  tme.dwHoverTime = 50;
  ASSERT_TRUE(::TrackMouseEvent(&tme));
  d.AdvanceClock(100);
  COLORREF alternate = Px(dlg.close, 4, 10);
  EXPECT_NE(alternate, normalHover);  // the brightened alternate face now
  // The grey face whatever the hover flag.
  dlg.close.SetImageState(2);
  d.RunUntilIdle();
  COLORREF grey = Px(dlg.close, 4, 10);
  EXPECT_TRUE(GetRValue(grey) == GetGValue(grey) && GetGValue(grey) == GetBValue(grey)) << std::hex << grey;
}

// The background taken again from a DC of the parent: painting it gives the
// new pixels at the button's place, the faces rendered before stay.
TEST_F(SkinTest, SetBackgroundRetakesTheParentsPixelsAtTheButton) {
  const COLORREF face = Px(dlg.close, 4, 10);
  CClientDC parent(&dlg);
  CRect client;
  dlg.GetClientRect(&client);
  CDC mem;
  mem.CreateCompatibleDC(&parent);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&parent, client.Width(), client.Height());
  CBitmap* old = mem.SelectObject(&bitmap);
  mem.FillSolidRect(client, RGB(10, 200, 30));
  CRect at;
  dlg.close.GetWindowRect(&at);
  dlg.ScreenToClient(&at);
  mem.FillSolidRect(at.left, at.top, 3, 3, RGB(250, 5, 5));  // the button's top-left corner
  dlg.close.SetBackground(&mem);
  mem.SelectObject(old);

  CDC out;
  out.CreateCompatibleDC(&parent);
  CBitmap target;
  target.CreateCompatibleBitmap(&parent, at.Width(), at.Height());
  CBitmap* prev = out.SelectObject(&target);
  dlg.close.PaintBackground(&out);
  EXPECT_EQ(out.GetPixel(1, 1), RGB(250, 5, 5));
  EXPECT_EQ(out.GetPixel(at.Width() - 2, at.Height() - 2), RGB(10, 200, 30));
  out.SelectObject(prev);
  dlg.close.SetBackground(nullptr);  // nothing to take: kept
  dlg.close.Invalidate();
  d.RunUntilIdle();
  EXPECT_EQ(Px(dlg.close, 4, 10), face);
}

TEST_F(SkinTest, DoubleClickIsTwoPresses) {
  d.DoubleClick(d.CenterOf(dlg.gif.m_hWnd));
  EXPECT_EQ(dlg.clicks, (std::vector<int>{2006, 2006}));
  d.RunUntilIdle();
  EXPECT_TRUE(Near(Px(dlg.gif, 8, 4), Px(dlg.convert, 8, 4), 2));  // active face, like the Convert mode
}

TEST_F(SkinTest, DisabledAddNewFileShowsADitheredCaptionAndAnEmbossedIcon) {
  CRect r;
  dlg.addNew.GetClientRect(&r);
  EXPECT_EQ(Px(dlg.addNew, 3, 3), skin_demo::kPanel);
  // The caption is dithered: every pixel it touches has the same parity.
  int touched[2] = {0, 0};
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 40; x < r.Width() - 1; ++x)
      if (Px(dlg.addNew, x, y) != skin_demo::kPanel && x > 0 && y > 0 && x < r.Width() - 1 && y < r.Height() - 1)
        ++touched[(x + y) & 1];
  EXPECT_GT(touched[0] + touched[1], 40);
  EXPECT_EQ(std::min(touched[0], touched[1]), 0);
  // The icon: the plus in the 3D shadow, lit along its lower right edges.
  int shadow = 0, light = 0;
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < 40; ++x) {
      COLORREF p = Px(dlg.addNew, x, y);
      shadow += p == ::GetSysColor(COLOR_3DSHADOW);
      light += GetRValue(p) > GetRValue(::GetSysColor(COLOR_3DSHADOW)) + 16;
    }
  EXPECT_GT(shadow, 10);
  EXPECT_GT(light, 5);
  // Any other disabled button shows its face and frame alone: no caption.
  auto caption = [&](int* white, int* other) {
    CRect sr;
    dlg.save.GetClientRect(&sr);
    *white = *other = 0;
    for (int y = 1; y < sr.Height() - 1; ++y)
      for (int x = 1; x < sr.Width() - 1; ++x) {
        const COLORREF p = Px(dlg.save, x, y);
        *white += p == RGB(255, 255, 255);
        *other += p != kAccent && p != RGB(255, 255, 255);
      }
  };
  int white = 0, other = 0;
  caption(&white, &other);
  EXPECT_GT(white, 10) << "the enabled caption";
  dlg.save.EnableWindow(FALSE);
  d.RunUntilIdle();
  caption(&white, &other);
  EXPECT_EQ(white, 0);
  EXPECT_EQ(other, 0) << "a disabled button draws no caption";
}

// Every picture the skin and the later windows load, at the size their
// windows expect (0: any), drawn on one sheet to look at.
TEST(SkinImagesTest, EveryImageLoadsAtItsSize) {
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput in;
  Gdiplus::GdiplusStartup(&token, &in, nullptr);
  struct Image {
    int id;
    char type;  // P png, B bitmap, I icon, C cursor
    int w, h;
  };
  const Image images[] = {
      {196, 'P', 0, 0},   {197, 'P', 0, 0},   {194, 'P', 0, 0},   {195, 'P', 0, 0},   {190, 'P', 0, 0},
      {188, 'P', 0, 0},   {189, 'P', 0, 0},   {191, 'P', 0, 0},   {280, 'P', 0, 0},   {214, 'P', 0, 0},
      {170, 'P', 0, 0},   {247, 'P', 0, 0},   {161, 'P', 0, 0},   {245, 'P', 0, 0},   {162, 'P', 0, 0},
      {246, 'P', 0, 0},   {256, 'P', 0, 0},   {255, 'P', 0, 0},   {244, 'P', 0, 0},   {249, 'P', 0, 0},
      {180, 'P', 0, 0},   {168, 'P', 0, 0},   {169, 'P', 0, 0},   {166, 'P', 0, 0},   {188, 'B', 0, 0},
      {135, 'B', 117, 39}, {219, 'B', 56, 39}, {238, 'B', 440, 5}, {239, 'B', 440, 5}, {201, 'B', 0, 0},
      {200, 'B', 0, 0},   {202, 'B', 0, 0},   {203, 'B', 0, 0},   {204, 'B', 0, 0},   {242, 'B', 0, 0},
      {243, 'B', 0, 0},   {222, 'B', 0, 0},   {215, 'B', 0, 0},   {216, 'B', 0, 0},   {228, 'B', 0, 0},
      {132, 'B', 0, 0},   {220, 'B', 0, 0},   {221, 'B', 0, 0},   {240, 'B', 0, 0},   {241, 'B', 0, 0},
      {206, 'B', 20, 20}, {207, 'B', 20, 20}, {234, 'B', 20, 20}, {208, 'B', 20, 20}, {210, 'B', 20, 20},
      {139, 'B', 12, 11}, {140, 'B', 12, 26}, {141, 'B', 12, 1},  {136, 'B', 12, 26}, {137, 'B', 11, 11},
      {138, 'B', 12, 26}, {205, 'B', 800, 50}, {217, 'B', 0, 0},  {223, 'B', 0, 0},   {224, 'B', 0, 0},
      {180, 'B', 22, 22}, {128, 'I', 0, 0},   {212, 'I', 0, 0},   {213, 'I', 0, 0},   {184, 'I', 0, 0},
      {185, 'I', 0, 0},   {186, 'I', 0, 0},   {187, 'I', 0, 0},   {271, 'C', 0, 0}};
  HINSTANCE self = ::GetModuleHandleW(nullptr);
  const int sheetW = 900, sheetH = 1000;
  HDC sheet = ::CreateCompatibleDC(nullptr);
  HBITMAP sheetBmp = ::CreateBitmap(sheetW, sheetH, 1, 32, nullptr);
  HGDIOBJ oldSheet = ::SelectObject(sheet, sheetBmp);
  RECT all{0, 0, sheetW, sheetH};
  HBRUSH back = ::CreateSolidBrush(kBack);
  ::FillRect(sheet, &all, back);
  ::DeleteObject(back);
  int x = 4, y = 4, rowH = 0;
  for (const Image& im : images) {
    SCOPED_TRACE(testing::Message() << im.id << " " << im.type);
    int w = 0, h = 0;
    auto place = [&] {
      if (x + w > sheetW - 4) x = 4, y += rowH + 6, rowH = 0;
    };
    if (im.type == 'P') {
      CGdiPlusBitmapResource png;
      ASSERT_TRUE(png.LoadById(im.id, L"PNG"));
      w = static_cast<int>(png.GetBitmap()->GetWidth());
      h = static_cast<int>(png.GetBitmap()->GetHeight());
      place();
      Gdiplus::Graphics g(sheet);
      g.DrawImage(png.GetBitmap(), x, y);
    } else if (im.type == 'B') {
      HBITMAP b = ::LoadBitmapW(self, MAKEINTRESOURCEW(static_cast<WORD>(im.id)));
      ASSERT_NE(b, nullptr);
      BITMAP bm{};
      ::GetObjectW(b, sizeof bm, &bm);
      w = bm.bmWidth;
      h = bm.bmHeight;
      place();
      HDC src = ::CreateCompatibleDC(sheet);
      HGDIOBJ old = ::SelectObject(src, b);
      ::BitBlt(sheet, x, y, std::min(w, sheetW - 8), h, src, 0, 0, SRCCOPY);
      ::SelectObject(src, old);
      ::DeleteDC(src);
      ::DeleteObject(b);
      w = std::min(w, sheetW - 8);
    } else {
      HANDLE icon = ::LoadImageW(self, MAKEINTRESOURCEW(static_cast<WORD>(im.id)),
                                 im.type == 'I' ? IMAGE_ICON : IMAGE_CURSOR, 32, 32, 0);
      ASSERT_NE(icon, nullptr);
      w = h = 32;
      place();
      ::DrawIconEx(sheet, x, y, static_cast<HICON>(icon), 32, 32, 0, nullptr, DI_NORMAL);
      ::DestroyIcon(static_cast<HICON>(icon));
    }
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    if (im.w) {
      EXPECT_EQ(w, im.w);
      EXPECT_EQ(h, im.h);
    }
    x += w + 6;
    rowH = std::max(rowH, h);
  }
  std::string path = std::string(::testing::TempDir()) + "skin_images.png";
  EXPECT_TRUE(orv::image::SaveSurface(*orv::gdi::SurfaceOfBitmap(sheetBmp), path));
  std::printf("skin images: %s\n", path.c_str());
  ::SelectObject(sheet, oldSheet);
  ::DeleteObject(sheetBmp);
  ::DeleteDC(sheet);
  Gdiplus::GdiplusShutdown(token);
}

// The rotate icons turn the way their buttons name: the arc runs over the
// top from one side, and its head sits at the lower end of the other side
// (clockwise 184: lower right; anticlockwise 185: lower left). A head at the
// arc's start read as the other turn.
TEST(SkinImagesTest, EachRotateIconsHeadPointsTheWayItTurns) {
  HINSTANCE self = ::GetModuleHandleW(nullptr);
  for (const int id : {184, 185}) {
    SCOPED_TRACE(id);
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bmp = ::CreateBitmap(32, 32, 1, 32, nullptr);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    RECT all{0, 0, 32, 32};
    HBRUSH back = ::CreateSolidBrush(RGB(0, 0, 0));
    ::FillRect(dc, &all, back);
    ::DeleteObject(back);
    HANDLE icon = ::LoadImageW(self, MAKEINTRESOURCEW(static_cast<WORD>(id)), IMAGE_ICON, 32, 32, 0);
    ASSERT_NE(icon, nullptr);
    ::DrawIconEx(dc, 0, 0, static_cast<HICON>(icon), 32, 32, 0, nullptr, DI_NORMAL);
    ::DestroyIcon(static_cast<HICON>(icon));
    ::SelectObject(dc, old);
    const auto shown = orv::gdi::SurfaceOfBitmap(bmp);
    // Light ink in each quarter: [top, bottom][left, right].
    int ink[2][2] = {};
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (((shown->Row(y)[x] >> 8) & 0xFF) > 100) ++ink[y / 16][x / 16];
    ::DeleteObject(bmp);
    ::DeleteDC(dc);
    const bool clockwise = id == 184;
    const int headCorner = ink[1][clockwise ? 1 : 0], startCorner = ink[0][clockwise ? 0 : 1];
    EXPECT_GT(headCorner, startCorner) << "ink " << ink[0][0] << " " << ink[0][1] << " / " << ink[1][0] << " " << ink[1][1];
    EXPECT_EQ(ink[1][clockwise ? 0 : 1], 0) << "the arc leaves one lower corner open";
  }
}

TEST(SkinFontTest, PointSizesFollowTheDisplayResolution) {
  EXPECT_EQ(font_height_from_points(9), -12);
  EXPECT_EQ(font_height_from_points(10), -13);
  EXPECT_EQ(font_points_from_height(-12), 9);
  EXPECT_EQ(CIconButton::FaceColorOf(L"Reset", false), 0xE57E00u);
  EXPECT_EQ(CIconButton::FaceColorOf(L"Reset", true), 0x433939u);
  EXPECT_EQ(CIconButton::FaceColorOf(L"&Browse", false), 0x8D8A8Cu);
  EXPECT_EQ(CIconButton::FaceColorOf(L"Edit", false), CLR_INVALID);
}

}  // namespace
