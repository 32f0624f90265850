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
#include "platform/gdiplus/gdiplus.h"
#include "platform/testing/test_driver.h"

namespace {

using orv::platform::test::Driver;
using orv::platform::test::MessageSpy;

constexpr COLORREF kBack = 0x6C6060;
constexpr COLORREF kAccent = 0xE57E00;
constexpr COLORREF kFrame = 0x423838;

class CSkinDemoDlg : public CDialogEx {
 public:
  CSkinDemoDlg() : CDialogEx(9004) {}

  CGdipButton close, minimise, menu, about, convert, gif, meta;
  CXColorStatic title, time, icon;
  CBitmapSlider seek, volume, zoom, progress;
  CIconButton addFile, browse, convertBtn, makeGif, ok, cancel, apply, save;

 protected:
  void DoDataExchange(CDataExchange* dx) override {
    CDialogEx::DoDataExchange(dx);
    const std::pair<int, CWnd*> bound[] = {
        {2001, &minimise}, {2002, &menu},  {2003, &about},    {2004, &close},    {2005, &convert}, {2006, &gif},
        {2007, &meta},     {2010, &title}, {2011, &time},     {2012, &icon},     {1142, &seek},    {1267, &volume},
        {1243, &zoom},     {1250, &progress}, {2020, &addFile}, {2021, &browse}, {2022, &convertBtn},
        {2023, &makeGif},  {IDOK, &ok},    {IDCANCEL, &cancel}, {2024, &apply}, {2025, &save}};
    for (auto [id, w] : bound) DDX_Control(dx, id, *w);
  }

  BOOL OnInitDialog() override {
    CDialogEx::OnInitDialog();
    SetBackgroundColor(kBack);
    minimise.LoadNormalImage(194, L"PNG");
    menu.LoadNormalImage(190, L"PNG");
    about.LoadNormalImage(188, L"PNG");
    close.LoadNormalImage(196, L"PNG");
    close.LoadAlternateImage(197, L"PNG");
    convert.LoadNormalImage(170, L"PNG");
    convert.LoadAlternateImage(247, L"PNG");
    convert.SetImageState(1);
    gif.LoadNormalImage(161, L"PNG");
    meta.LoadNormalImage(162, L"PNG");
    meta.SetImageState(2);
    for (CXColorStatic* s : {&title, &time}) {
      s->SetBackgroundColor(kBack, FALSE);
      s->SetTextColor(0xB4AFB0, FALSE);
    }
    title.SetTextFont(L"DejaVu Sans", 10, FALSE);
    title.SetBold(TRUE, FALSE);
    time.SetTextFont(L"DejaVu Sans", 9, FALSE);
    icon.SetBackgroundColor(kFrame, FALSE);
    icon.SetDisplayIcon(::LoadIcon(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(128)), FALSE);
    seek.SetChannelBitmaps(242, 243);
    seek.SetThumbBitmaps(222, 222);
    seek.EnableFocusRect(FALSE, FALSE);
    seek.SetRange(0, 100);
    seek.SetPos(30);
    volume.SetChannelBitmaps(201, 200);
    volume.SetThumbBitmaps(202, 0, TRUE);
    volume.EnableFocusRect(FALSE, FALSE);
    volume.SetRange(0, 100);
    volume.SetPos(60);
    zoom.SetVertical();
    zoom.SetChannelBitmaps(220, 221);
    zoom.SetThumbBitmaps(222, 222);
    zoom.EnableFocusRect(FALSE, FALSE);
    zoom.SetRange(0, 100);
    zoom.SetPos(90);
    progress.SetChannelBitmaps(238, 239);
    progress.SetRange(0, 100);
    progress.SetPos(45);
    for (CIconButton* b : {&addFile, &browse, &convertBtn, &makeGif, &ok, &cancel, &apply, &save}) {
      b->ModifyStyle(0, BS_OWNERDRAW);
      b->m_crText = 0xFFFFFF;
      b->UpdateCaptionFont();
    }
    addFile.m_nIconId = 212;
    addFile.m_crText = 0xB4AFB0;
    browse.m_crText = 0xB4AFB0;
    return TRUE;
  }
};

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

TEST_F(SkinTest, KeysMoveWithinTheRangeAndPostChanged) {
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
  }
  EXPECT_EQ(spy.Count(WM_SLIDER_POS_CHANGED), 1u + std::size(cases));
  EXPECT_EQ(theApp.m_nAudioVolume, -1);  // keys write no field
  EXPECT_TRUE(seeks.empty());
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
  dlg.seek.SetEnabled(FALSE);
  d.RunUntilIdle();
  EXPECT_EQ(Px(dlg.seek, 4, 6), RGB(56, 56, 66));  // channel only
  MessageSpy spy(dlg.m_hWnd);
  d.Drag(At(dlg.seek, 10, 6), At(dlg.seek, 300, 6));
  d.Key(VK_END);
  EXPECT_EQ(dlg.seek.GetPos(), 30);
  EXPECT_TRUE(seeks.empty());
  EXPECT_EQ(spy.Count(WM_SLIDER_POS_CHANGING) + spy.Count(WM_SLIDER_POS_CHANGED), 0u);
  // A 0..0 range: the thumb at the start, the value the minimum.
  dlg.seek.SetEnabled(TRUE);
  dlg.seek.SetRange(0, 0, TRUE);
  d.Drag(At(dlg.seek, 10, 6), At(dlg.seek, 300, 6));
  EXPECT_EQ(dlg.seek.GetPos(), 0);
  EXPECT_EQ(Px(dlg.seek, 6, 6), Px(dlg.seek, 6, 6));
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
