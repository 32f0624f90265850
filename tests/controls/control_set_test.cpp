// The control set (controls no window of the program creates) in the demo
// window 9012, driven as a user would and checked by notifications and
// pixels; the animated picture plays GIFs made here with giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/CColor.h"
#include "platform/gdi/gdi.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"
#include "tests/controls/control_set_demo.h"
#include "tests/support/x11_session.h"

namespace {

namespace fs = std::filesystem;
using orv::platform::test::Driver;
using orv::test::CControlSetDemo;

// ---- a GIF made in memory: frames of one colour each, with their delays ----
struct GifFrame {
  int colour;  // index into {red, green, blue, white}
  int delay;   // hundredths
  int disposal = 1;
};

int WriteToVector(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

std::vector<unsigned char> MakeGif(const std::vector<GifFrame>& frames, int w = 16, int h = 12, bool comment = false) {
  std::vector<unsigned char> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToVector, &err);
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, w, h, 2, 3, map);
  if (comment) EGifPutComment(gif, "made by the test");
  std::vector<GifPixelType> row(static_cast<std::size_t>(w));
  for (const GifFrame& f : frames) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = f.disposal;
    gcb.DelayTime = f.delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr);
    std::fill(row.begin(), row.end(), static_cast<GifPixelType>(f.colour));
    for (int y = 0; y < h; ++y) EGifPutLine(gif, row.data(), w);
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

HGLOBAL ToGlobal(const std::vector<unsigned char>& bytes) {
  HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, std::max<std::size_t>(1, bytes.size()));
  if (!bytes.empty()) std::memcpy(::GlobalLock(mem), bytes.data(), bytes.size());
  ::GlobalUnlock(mem);
  return mem;
}

bool Near(COLORREF a, COLORREF b, int tol = 8) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

// The range slider's folder: two pictures and a text file.
fs::path MakeThumbFolder() {
  // One folder per process: ctest runs the cases of this file side by side.
  fs::path dir = fs::path(::testing::TempDir()) / ("control_set_thumbs_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  orv::gdi::Surface s(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) s.Row(y)[x] = 0xFF2080C0;
  orv::image::SaveSurface(s, (dir / "b.png").string());
  fs::copy_file(dir / "b.png", dir / "a.JPG");
  std::ofstream(dir / "notes.txt") << "not a picture";
  return dir;
}

class ControlSetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&token_, &in, nullptr);
  }
  static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(token_); }
  void SetUp() override {
    InitCommonControls();  // as the application object does at start-up
    dlg.range.SetFolder(CString(MakeThumbFolder().wstring().c_str()));
    ASSERT_TRUE(dlg.Create(9012));
    dlg.ShowWindow(SW_SHOW);
    d.RunUntilIdle();
  }
  void TearDown() override {
    if (dlg.m_hWnd) dlg.DestroyWindow();
  }
  POINT At(CWnd& w, int x, int y) { return d.ScreenPoint(w.m_hWnd, POINT{x, y}); }
  COLORREF Px(CWnd& w, int x, int y) { return d.ClientPixel(w.m_hWnd, x, y); }

  static inline ULONG_PTR token_ = 0;
  Driver d;
  CControlSetDemo dlg;
};

TEST(ColourValue, ConversionsNamesAndTexts) {
  CColor red(COLORREF{0x0000FF});
  EXPECT_FLOAT_EQ(red.GetHue(), 360.0f);
  EXPECT_FLOAT_EQ(red.GetSaturation(), 1.0f);
  EXPECT_FLOAT_EQ(red.GetLuminance(), 0.5f);
  EXPECT_EQ(red.GetString(), CString(L"FF0000"));
  EXPECT_EQ(red.GetName(), CString(L"red"));
  CColor grey(RGB(90, 90, 90));
  EXPECT_EQ(grey.GetSaturation(), 0.0f);
  EXPECT_EQ(grey.GetHue(), 0.0f);
  struct Named {
    COLORREF value;
    const wchar_t* name;
  } names[] = {{0xFFFF00, L"cyan"},      {0xFF00FF, L"magenta"},   {RGB(1, 2, 3), L"color010203"},
               {0xFFF8F0, L"aliceblue"}, {0x800000, L"navy"},      {0x00A5FF, L"orange"},
               {0xD3D3D3, L"lightgrey"}, {0x32CD9A, L"yellowgreen"}, {0x000080, L"maroon"}};
  for (const auto& n : names) EXPECT_EQ(CColor(n.value).GetName(), CString(n.name)) << std::hex << n.value;
  for (int i = 0; i < CColor::kNamedColours; ++i)
    EXPECT_EQ(CColor(CColor::FromIndex(i)).GetName().IsEmpty(), false) << CColor::GetNameFromIndex(i);

  CColor parsed;
  EXPECT_TRUE(parsed.FromString(L"1A2b3C"));
  EXPECT_EQ(parsed.GetRGB(), RGB(0x1A, 0x2B, 0x3C));
  for (const wchar_t* bad : {L"zz", L"", L"G00000"}) {
    CColor c(RGB(9, 9, 9));
    EXPECT_FALSE(c.FromString(bad)) << bad;
    EXPECT_EQ(c.GetRGB(), 0u);
  }
  CColor hls;
  hls.SetHLS(0, 0.5f, 1);
  EXPECT_EQ(hls.GetRed(), 255);
  EXPECT_EQ(hls.GetGreen(), 0);
  // Each form follows the last change of the other.
  hls.SetGreen(255);
  EXPECT_NEAR(hls.GetHue(), 60.0f, 0.01);
  hls.SetLuminance(1.5f);  // saturates instead of wrapping
  EXPECT_EQ(hls.GetRGB(), RGB(255, 255, 255));
}

TEST(ColourValue, HlsRoundTripsEveryColourWithinOne) {
  int worst = 0;
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 19) {
        CColor in(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
        CColor out;
        out.SetHLS(in.GetHue(), in.GetLuminance(), in.GetSaturation());
        worst = std::max({worst, std::abs(out.GetRed() - r), std::abs(out.GetGreen() - g), std::abs(out.GetBlue() - b)});
      }
  EXPECT_LE(worst, 1);
}

TEST_F(ControlSetTest, DemoShowsEveryControl) {
  std::string png = std::string(::testing::TempDir()) + "control_set_demo.png";
  ASSERT_TRUE(d.SaveWindow(dlg.m_hWnd, png));
  std::printf("control set demo screenshot: %s\n", png.c_str());
  for (CWnd* w : std::initializer_list<CWnd*>{&dlg.hbar, &dlg.vbar, &dlg.colourStatic, &dlg.colourEdit, &dlg.colourCombo,
                                              &dlg.colourButton, &dlg.gradient, &dlg.themed, &dlg.mfcColour, &dlg.pro,
                                              &dlg.custom, &dlg.tips, &dlg.tree, &dlg.picture, &dlg.range})
    EXPECT_TRUE(w->m_hWnd && ::IsWindowVisible(w->m_hWnd));
  // The colour static's background, the colour button's gradient (light at
  // the top, green at the bottom), the colour mark of the themed button.
  EXPECT_EQ(Px(dlg.colourStatic, 1, 1), 0x423838u);
  CRect br;
  dlg.colourButton.GetClientRect(&br);
  COLORREF top = Px(dlg.colourButton, br.Width() / 2, 3), bottom = Px(dlg.colourButton, br.Width() / 2, br.Height() - 4);
  EXPECT_GT(GetRValue(top), GetRValue(bottom));
  EXPECT_GT(GetGValue(bottom), GetRValue(bottom));
  EXPECT_FALSE(dlg.colourButton.IsThemed());  // no visual-styles library: the classic path
  EXPECT_EQ(Px(dlg.themed, 2, 2), RGB(229, 126, 0));
  EXPECT_EQ(Px(dlg.mfcColour, 4, 4), 0xFF7902u);
}

TEST_F(ControlSetTest, BitmapScrollBarThumbTrackArrowsAndKeys) {
  CRect k;
  dlg.hbar.GetClientRect(&k);
  // A click on the track centres the thumb on the pointer and reports it.
  const int x = k.Width() * 3 / 4;
  d.Click(At(dlg.hbar, x, k.Height() / 2));
  ASSERT_FALSE(dlg.scrolls.empty());
  EXPECT_EQ(dlg.scrolls.back().first, static_cast<UINT>(SB_THUMBTRACK));
  const int expected = static_cast<int>((x - 25 / 2 - 25) * 100.0 / (k.Width() - 75) + 0.5);
  EXPECT_NEAR(dlg.hbar.GetScrollPos(), expected, 1);
  EXPECT_EQ(dlg.scrolls.back().second, dlg.hbar.GetScrollPos());
  EXPECT_NEAR(dlg.hbar.GetThumbRect().CenterPoint().x, x, 2);
  // The thumb faces are built once, not on every move; leaving keeps the thumb.
  const int builds = dlg.hbar.ThumbBuilds();
  for (int i = 0; i < 20; ++i) d.MoveTo(At(dlg.hbar, 30 + i * 5, k.Height() / 2));
  EXPECT_EQ(dlg.hbar.ThumbBuilds(), builds);
  d.MoveTo(At(dlg, 300, 300));
  dlg.colourEdit.SetFocus();  // a focused bar shows its hot face
  dlg.hbar.SendMessage(WM_MOUSELEAVE);
  d.RunUntilIdle();
  CRect t = dlg.hbar.GetThumbRect();
  EXPECT_EQ(Px(dlg.hbar, t.left + 5, t.top + 5), RGB(0, 126, 229));

  // A held arrow: one step after 200 ms, then one every 50 ms, none after release.
  dlg.hbar.SetScrollPos(50);
  dlg.scrolls.clear();
  d.ButtonDown(At(dlg.hbar, k.right - 5, k.Height() / 2));
  d.AdvanceClock(150);
  EXPECT_TRUE(dlg.scrolls.empty());
  d.AdvanceClock(60);
  EXPECT_EQ(dlg.scrolls.size(), 1u);
  d.AdvanceClockBy(200, 10);
  EXPECT_EQ(dlg.scrolls.size(), 5u);
  d.ButtonUp(At(dlg.hbar, k.right - 5, k.Height() / 2));
  const std::size_t afterRelease = dlg.scrolls.size();  // the release steps once more
  d.AdvanceClockBy(200, 10);
  EXPECT_EQ(dlg.scrolls.size(), afterRelease);
  for (const auto& s : dlg.scrolls) EXPECT_EQ(s.first, static_cast<UINT>(SB_LINERIGHT));
  EXPECT_EQ(dlg.hbar.GetScrollPos(), 50 + static_cast<int>(afterRelease));

  // End reports a line right even at the end; Home a line left at 0.
  dlg.hbar.SetFocus();
  dlg.scrolls.clear();
  d.Key(VK_END);
  d.Key(VK_END);
  EXPECT_EQ(dlg.hbar.GetScrollPos(), 100);
  ASSERT_EQ(dlg.scrolls.size(), 2u);
  EXPECT_EQ(dlg.scrolls[1].first, static_cast<UINT>(SB_LINERIGHT));
  d.Key(VK_HOME);
  EXPECT_EQ(dlg.hbar.GetScrollPos(), 0);
  EXPECT_EQ(dlg.scrolls.back().first, static_cast<UINT>(SB_LINELEFT));
}

TEST_F(ControlSetTest, BitmapScrollBarWithoutRangeOrTravelHasNoThumbAndNoDivide) {
  dlg.hbar.SetScrollRange(0, 0);
  EXPECT_EQ(dlg.hbar.GetThumbRect(), CRect(-1, -1, -1, -1));
  CRect k;
  dlg.hbar.GetClientRect(&k);
  d.Click(At(dlg.hbar, k.Width() / 2, 4));
  EXPECT_EQ(dlg.hbar.GetScrollPos(), 0);
  // A bar shorter than three thumbs: clicks and drags keep position 0.
  dlg.hbar.SetScrollRange(0, 10);
  dlg.hbar.SetWindowPos(nullptr, 0, 0, 60, 12, SWP_NOMOVE | SWP_NOZORDER);
  d.RunUntilIdle();
  d.Drag(At(dlg.hbar, 30, 6), At(dlg.hbar, 55, 6));
  EXPECT_EQ(dlg.hbar.GetScrollPos(), 0);
}

TEST_F(ControlSetTest, ColourControlsTakeTheirStatesColours) {
  // A disabled edit shows the disabled colours whatever its hot state.
  d.MoveTo(d.CenterOf(dlg.colourEdit.m_hWnd));
  EXPECT_TRUE(dlg.colourEdit.IsHot());
  dlg.colourEdit.EnableWindow(FALSE);
  d.RunUntilIdle();
  dlg.colourEdit.RedrawWindow();
  EXPECT_EQ(Px(dlg.colourEdit, 3, 3), 0xC0C0C0u);
  // The hover timer ends the hot state once the pointer has left.
  dlg.colourEdit.EnableWindow(TRUE);
  d.MoveTo(At(dlg, 350, 200));
  d.AdvanceClock(20);  // the shortest timer period is 10 ms
  EXPECT_FALSE(dlg.colourEdit.IsHot());
  // A combo box never takes the disabled colours.
  dlg.colourCombo.EnableWindow(FALSE);
  CClientDC dc(&dlg.colourCombo);
  HBRUSH brush = reinterpret_cast<HBRUSH>(
      dlg.SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), reinterpret_cast<LPARAM>(dlg.colourCombo.m_hWnd)));
  LOGBRUSH lb{};
  ASSERT_TRUE(brush);
  ::GetObjectW(brush, sizeof(lb), &lb);
  EXPECT_EQ(lb.lbColor, 0x423838u);
}

TEST_F(ControlSetTest, ColourButtonAndTooltipList) {
  // The mouse-following button: white while disabled, the released colour
  // with a sunken edge while pressed.
  dlg.mfcColour.EnableWindow(FALSE);
  dlg.mfcColour.RedrawWindow();
  EXPECT_EQ(Px(dlg.mfcColour, 4, 4), 0xFFFFFFu);
  dlg.mfcColour.EnableWindow(TRUE);
  d.ButtonDown(d.CenterOf(dlg.mfcColour.m_hWnd));
  EXPECT_EQ(Px(dlg.mfcColour, 4, 4), 0xFF7902u);
  EXPECT_NE(Px(dlg.mfcColour, 0, 0), 0xFF7902u);
  d.ButtonUp(d.CenterOf(dlg.mfcColour.m_hWnd));

  // Cell tooltips follow their rows when a row is deleted; columns past 100
  // have texts of their own.
  dlg.tips.SetItemToolTipText(0, 0, L"first");
  dlg.tips.SetItemToolTipText(2, 1, L"third, size");
  dlg.tips.SetItemToolTipText(1, 150, L"far column");
  dlg.tips.SetItemToolTipText(2, 50, L"not row 1 col 150");
  EXPECT_EQ(dlg.tips.GetItemToolTipText(1, 150), CString(L"far column"));
  ASSERT_TRUE(dlg.tips.DeleteItem(1));
  EXPECT_EQ(dlg.tips.GetItemToolTipText(0, 0), CString(L"first"));
  EXPECT_EQ(dlg.tips.GetItemToolTipText(1, 1), CString(L"third, size"));
  EXPECT_TRUE(dlg.tips.GetItemToolTipText(1, 150).IsEmpty());
  EXPECT_TRUE(dlg.tips.GetItemToolTipText(2, 1).IsEmpty());
  // A long text is handed over whole.
  CString longText(L'x', 300);
  dlg.tips.SetItemToolTipText(0, 0, longText);
  EXPECT_EQ(dlg.tips.GetItemToolTipText(0, 0).GetLength(), 300);
  // Sorting the size column by number: 30 and 700 (descending after a click
  // flips the first ascending order).
  ASSERT_TRUE(dlg.tips.SortByColumn(1, FALSE));
  EXPECT_EQ(dlg.tips.GetItemText(0, 1), CString(L"700"));
  ASSERT_TRUE(dlg.tips.SortByColumn(1, TRUE));
  EXPECT_EQ(dlg.tips.GetItemText(0, 1), CString(L"30")) << dlg.tips.GetItemText(0, 1).ToUtf8();
}

// A folder that cannot be searched: the system's text in an error box under
// the strip's caption "Thumbnail", and the names shown before stay.
TEST_F(ControlSetTest, RangeSliderFolderErrorShowsTheThumbnailBox) {
  orv::platform::ClearMessageBoxLog();
  dlg.range.SetFolder(L"/nonexistent/pictures");
  EXPECT_EQ(dlg.range.ListImageFiles(), 0);
  const auto log = orv::platform::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].caption, L"Thumbnail");
  EXPECT_FALSE(log[0].text.empty());
  EXPECT_EQ(log[0].type & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
  EXPECT_EQ(dlg.range.Names().size(), 2u);
}

TEST_F(ControlSetTest, RangeSliderListsPicturesAndFillsItsProgress) {
  ASSERT_EQ(dlg.range.Names().size(), 2u);
  ASSERT_EQ(dlg.range.List().GetItemCount(), 2);
  for (int i = 0; i < 2; ++i) {
    POINT p{};
    dlg.range.List().GetItemPosition(i, &p);
    EXPECT_EQ(p.x, 6 + 106 * i);
  }
  // Step from 95 by 10 on a 0..100 track bar wraps to 5.
  dlg.pro.SetProgress(95);
  dlg.pro.SetStep(10);
  dlg.pro.StepProgress();
  EXPECT_EQ(dlg.pro.GetProgress(), 5);
  CRect ch;
  dlg.pro.GetChannelRect(&ch);
  dlg.pro.SetProgress(100);
  EXPECT_EQ(dlg.pro.FilledRight(ch), 9 + ch.Width());
  dlg.pro.SetProgressRange(0, 0);
  EXPECT_EQ(dlg.pro.FilledRight(ch), 9);
  // Flashing ignores presses.
  dlg.pro.SetPos(10);
  dlg.pro.ToggleFlash();
  d.Click(At(dlg.pro, ch.right - 4, ch.CenterPoint().y));
  EXPECT_EQ(dlg.pro.GetPos(), 10);
  dlg.pro.ToggleFlash();
  EXPECT_FALSE(dlg.pro.IsFlashing());
}

TEST_F(ControlSetTest, GradientSliderBandsRangesAndDumpFolder) {
  CRect ch, th;
  dlg.gradient.GetChannelRect(&ch);
  dlg.gradient.GetThumbRect(&th);
  const int y = 1;  // the band fills the whole height, outside the channel too
  const int origin = ch.left + th.Width() / 2, usable = ch.Width() - th.Width();
  COLORREF early = Px(dlg.gradient, origin + usable * 10 / 100, y);
  COLORREF late = Px(dlg.gradient, origin + usable * 80 / 100, y);
  EXPECT_TRUE(Near(early, RGB(255, 51, 0), 30)) << std::hex << early;
  EXPECT_EQ(late, RGB(0, 160, 0));
  // Out-of-range bands: refused in mode 0, clipped in a positive mode.
  EXPECT_FALSE(dlg.gradient.AddColor(-10, 40, RGB(1, 1, 1)));
  dlg.gradient.SetRangeErrorMode(1);
  EXPECT_TRUE(dlg.gradient.AddColor(-10, 140, RGB(1, 1, 1)));
  EXPECT_EQ(dlg.gradient.Colors().back().lval, 0);
  EXPECT_EQ(dlg.gradient.Colors().back().hval, 100);
  // A range that grows clears the bands; an empty range paints without them.
  dlg.gradient.SetRange(0, 200);
  EXPECT_TRUE(dlg.gradient.Colors().empty());
  dlg.gradient.AddColor(0, 0, RGB(9, 9, 9));
  dlg.gradient.CSliderCtrl::SetRange(0, 0, TRUE);
  dlg.gradient.RedrawWindow();
  // The dump pictures go to the program's Pictures working folder.
  CString folder = CSliderCtrlEx::DumpFolder();
  ASSERT_FALSE(folder.IsEmpty());
  dlg.gradient.CSliderCtrl::SetRange(0, 100, TRUE);
  dlg.gradient.AddColor(0, 100, RGB(0, 0, 200));
  dlg.gradient.SetDumpBitmaps(TRUE);
  dlg.gradient.RedrawWindow();
  fs::path final = fs::path(folder.ToUtf8()) / "ScrnFinal.bmp";
  EXPECT_TRUE(fs::exists(final));
  EXPECT_FALSE(fs::exists(fs::current_path() / "ScrnFinal.bmp"));
  for (const char* n : {"MonoTicsMask.bmp", "ScrnStart.bmp", "ScrnColors.bmp", "ScrnInvert.bmp", "ScrnAnd.bmp", "ScrnFinal.bmp"})
    fs::remove(fs::path(folder.ToUtf8()) / n);
}

TEST_F(ControlSetTest, TreePaintsOnTheSkinColourInOnePass) {
  CRect r;
  dlg.tree.GetClientRect(&r);
  // Below the items: the list colour, never the window colour.
  EXPECT_EQ(Px(dlg.tree, r.Width() - 3, r.Height() - 3), 0x423838u);
  int window = 0, text = 0;
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) {
      COLORREF c = Px(dlg.tree, x, y);
      window += c == ::GetSysColor(COLOR_WINDOW);
      text += c != 0x423838u;
    }
  EXPECT_EQ(window, 0);
  EXPECT_GT(text, 20);  // the items' labels and lines
  // A selected item keeps its highlight.
  dlg.tree.SetFocus();
  dlg.tree.SelectItem(dlg.treeSecond);
  dlg.tree.RedrawWindow();
  CRect ir;
  dlg.tree.GetItemRect(dlg.treeSecond, &ir, TRUE);
  int highlight = 0;
  for (int x = ir.left; x < ir.right; ++x) highlight += Px(dlg.tree, x, ir.top + 1) == ::GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_GT(highlight, 0);
  // The screen gets the finished picture once: no fill of the background
  // shows between two paints (each paint is one copy of the whole area).
  EXPECT_EQ(dlg.tree.SendMessage(WM_ERASEBKGND, 0, 0), TRUE);
}

TEST_F(ControlSetTest, NoGdiGrowthOverTwoHundredPaints) {
  dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  d.RunUntilIdle();
  const std::size_t objects = orv::gdi::LiveObjectCount(), dcs = orv::gdi::LiveDCCount();
  for (int i = 0; i < 200; ++i) {
    dlg.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    d.RunUntilIdle();
  }
  EXPECT_EQ(orv::gdi::LiveObjectCount(), objects);
  EXPECT_EQ(orv::gdi::LiveDCCount(), dcs);
}

TEST_F(ControlSetTest, AnimatedPictureAdvancesByItsFramesAndStops) {
  EXPECT_EQ(CPictureEx::FrameWait(CPictureExFrame{nullptr, 0, 0, 0, 0, 0, 0}), 100u);
  EXPECT_EQ(CPictureEx::FrameWait(CPictureExFrame{nullptr, 0, 0, 0, 0, 4, 0}), 100u);
  EXPECT_EQ(CPictureEx::FrameWait(CPictureExFrame{nullptr, 0, 0, 0, 0, 10, 0}), 100u);
  EXPECT_EQ(CPictureEx::FrameWait(CPictureExFrame{nullptr, 0, 0, 0, 0, 50, 0}), 500u);

  // Three frames red, green, blue; a comment before the first changes nothing.
  for (bool comment : {false, true}) {
    HGLOBAL mem = ToGlobal(MakeGif({{0, 5}, {1, 5}, {2, 5}}, 16, 12, comment));
    ASSERT_TRUE(dlg.picture.LoadFromMemory(mem, static_cast<DWORD>(::GlobalSize(mem))));
    ::GlobalFree(mem);
    EXPECT_EQ(dlg.picture.IsAnimated(), 1);
    EXPECT_EQ(dlg.picture.GetFrameCount(), 3);
    EXPECT_EQ(dlg.picture.GetPictureSize().cx, 16);
    EXPECT_EQ(dlg.picture.Frames()[1].m_nDelay, 5u);
    EXPECT_EQ(dlg.picture.Start(), 0);
    // Each colour shows in turn on the control.
    const COLORREF want[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 0, 0)};
    for (COLORREF c : want) {
      EXPECT_TRUE(orv::test::PumpUntil([&] {
        d.RunUntilIdle();
        return Px(dlg.picture, 8, 6) == c;
      })) << std::hex << c;
    }
    dlg.picture.StopAnimation();
    EXPECT_EQ(dlg.picture.IsAnimating(), 0);
  }
  // One frame: a still picture, rendered once by Start.
  HGLOBAL one = ToGlobal(MakeGif({{1, 0}}));
  ASSERT_TRUE(dlg.picture.LoadFromMemory(one, static_cast<DWORD>(::GlobalSize(one))));
  ::GlobalFree(one);
  EXPECT_EQ(dlg.picture.IsAnimated(), 0);
  EXPECT_EQ(dlg.picture.Start(), 1);
  d.RunUntilIdle();
  EXPECT_EQ(Px(dlg.picture, 3, 3), RGB(0, 255, 0));
  // Destroyed while playing: the thread is joined, nothing runs after.
  HGLOBAL anim = ToGlobal(MakeGif({{0, 1}, {1, 1}}));
  ASSERT_TRUE(dlg.picture.LoadFromMemory(anim, static_cast<DWORD>(::GlobalSize(anim))));
  ::GlobalFree(anim);
  dlg.picture.Start();
  dlg.DestroyWindow();
  EXPECT_EQ(dlg.picture.IsAnimating(), 0);
}

TEST_F(ControlSetTest, AnimatedPictureSurvivesEveryTruncationAndDamage) {
  const std::vector<unsigned char> gif = MakeGif({{0, 5}, {1, 5}, {2, 5}}, 8, 8, true);
  for (std::size_t n = 0; n <= gif.size(); ++n) {
    std::vector<unsigned char> cut(gif.begin(), gif.begin() + static_cast<long>(n));
    HGLOBAL mem = ToGlobal(cut);
    BOOL ok = dlg.picture.LoadFromMemory(mem, static_cast<DWORD>(n));
    ::GlobalFree(mem);
    if (ok) {
      EXPECT_LE(dlg.picture.GetFrameCount(), 3);
    }
  }
  // Bytes overwritten one at a time with 0xFF: the parse stays inside the data.
  for (std::size_t i = 6; i < gif.size(); i += 3) {
    std::vector<unsigned char> bad = gif;
    bad[i] = 0xFF;
    HGLOBAL mem = ToGlobal(bad);
    dlg.picture.LoadFromMemory(mem, static_cast<DWORD>(bad.size()));
    ::GlobalFree(mem);
  }
  dlg.picture.Clear();
  SUCCEED();
}

// ---- on a real X server, by xdotool ----
class ControlSetX11Test : public orv::test::X11Test {};

TEST_F(ControlSetX11Test, DemoOnTheXServerTakesAClickOnTheScrollBar) {
  if (!orv::test::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Gdiplus::GdiplusStartupInput in;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &in, nullptr);
  InitCommonControls();
  {
    CControlSetDemo dlg;
    dlg.range.SetFolder(CString(MakeThumbFolder().wstring().c_str()));
    ASSERT_TRUE(dlg.Create(9012));
    dlg.SetWindowPos(nullptr, 30, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    dlg.ShowWindow(SW_SHOW);
    HWND h = dlg.GetSafeHwnd();
    ASSERT_TRUE(orv::test::PumpUntil([&] { return Viewable(h); }));
    ASSERT_TRUE(ShowsOwnRendering(h));
    orv::image::SaveSurface(*Grab(h), std::string(::testing::TempDir()) + "x11_control_set.png");
    CRect r;
    dlg.hbar.GetWindowRect(&r);
    ASSERT_TRUE(ClickAt(r.left + r.Width() * 3 / 4, r.CenterPoint().y));
    EXPECT_TRUE(orv::test::PumpUntil([&] { return dlg.hbar.GetScrollPos() > 50; }));
    ASSERT_FALSE(dlg.scrolls.empty());
    EXPECT_EQ(dlg.scrolls.back().first, static_cast<UINT>(SB_THUMBTRACK));
    // The gradient button turns hot under the pointer and back when it leaves.
    ASSERT_TRUE(Click(dlg.colourButton.m_hWnd));
    EXPECT_TRUE(orv::test::PumpUntil([&] { return dlg.colourButton.IsHot() != 0; }));
    dlg.DestroyWindow();
  }
  Gdiplus::GdiplusShutdown(token);
}

}  // namespace
