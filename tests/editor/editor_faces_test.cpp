// The editor's faces headless, as a user meets them: the effect pictures,
// the applied sliders still showing their values, the read-only path fields
// framed and deaf to clicks, the colour dialogs opening on the colour in use.
#include <gtest/gtest.h>

#include <string>

#include "controls/CBitmapSlider.h"
#include "controls/editcolor.h"
#include "editor/Effectedit.h"
#include "editor/Subtile.h"
#include "platform/backend/backend.h"
#include "platform/comdlg/commdlg.h"
#include "tests/editor/tab_host.h"

namespace {

namespace ids = orv::platform;

// What the server-less screen shows of a window, in its own pixels.
struct Shown {
  orv::gdi::SurfacePtr s;
  CRect window;
  explicit Shown(HWND h) : s(orv::platform::CaptureWindow(h)) { ::GetWindowRect(h, &window); }
  // A pixel of `control`, in the control's window coordinates, as COLORREF.
  COLORREF At(HWND control, int x, int y) const {
    CRect c;
    ::GetWindowRect(control, &c);
    const int px = c.left - window.left + x, py = c.top - window.top + y;
    if (!s || px < 0 || py < 0 || px >= s->Width() || py >= s->Height()) return CLR_INVALID;
    const std::uint32_t p = s->Row(py)[px];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
};

class EffectsFacesTest : public orv::test::TabTest<Effectedit> {
 protected:
  void SetUp() override {
    theApp.m_bEffectsApplied = theApp.m_bWatermarkApplied = theApp.m_bCropApplied = 0;
    ResetRecords();
    Open();
  }
};

// Every effect has its picture (Laplacian the one of None), drawn in the list.
TEST_F(EffectsFacesTest, EveryEffectShowsItsPicture) {
  auto* list = &tab.EffectList();
  ASSERT_EQ(list->GetItemCount(), 9);
  const Shown shown(host.m_hWnd);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = i;
    ASSERT_TRUE(list->GetItem(&item));
    EXPECT_EQ(item.iImage, i % 8);
    CRect icon;
    if (!list->GetItemRect(i, &icon, LVIR_ICON)) continue;
    CRect client;
    list->GetClientRect(&client);
    if (icon.bottom > client.bottom) continue;  // scrolled out of view
    int coloured = 0;
    for (int y = icon.top + 2; y < icon.bottom - 2; y += 2)
      for (int x = icon.left + 2; x < icon.right - 2; x += 2) {
        CPoint p(x, y);
        list->ClientToScreen(&p);
        CRect lw;
        list->GetWindowRect(&lw);
        coloured += shown.At(list->m_hWnd, p.x - lw.left, p.y - lw.top) != 0x564C4C;
      }
    EXPECT_GT(coloured, 100) << "no picture for " << i;
  }
}

// After Apply the four locked sliders still show where they stand: at the
// thumb the picture is neither the plain channel nor the enabled face.
TEST_F(EffectsFacesTest, AppliedSlidersKeepTheirThumbsFaded) {
  const int ids[4] = {1037, 1038, 1039, 1040};
  COLORREF before[4];
  CPoint thumb[4];
  {
    const Shown shown(host.m_hWnd);
    for (int i = 0; i < 4; ++i) {
      auto* s = static_cast<CBitmapSlider*>(CWnd::FromHandlePermanent(tab.GetDlgItem(ids[i])->m_hWnd));
      CRect r;
      s->GetClientRect(&r);
      thumb[i] = CPoint(s->ValueToPixel(s->GetPos()), r.Height() / 2);
      before[i] = shown.At(s->m_hWnd, thumb[i].x, thumb[i].y);
    }
  }
  auto* list = &tab.EffectList();
  CRect r;
  ASSERT_TRUE(list->GetItemRect(1, &r, LVIR_LABEL));
  d.AdvanceClock(1000);
  d.Click(d.ScreenPoint(list->m_hWnd, r.CenterPoint()));
  PreviewShowsAPicture();
  Press(1129);
  ASSERT_EQ(U(Text(1129)), "Reset");
  d.RunUntilIdle();
  const Shown shown(host.m_hWnd);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(ids[i]);
    HWND s = tab.GetDlgItem(ids[i])->m_hWnd;
    const COLORREF now = shown.At(s, thumb[i].x, thumb[i].y);
    // The plain channel far right of the thumb, on the same row.
    CRect c;
    ::GetClientRect(s, &c);
    const COLORREF plain = shown.At(s, c.right - 3, thumb[i].y);
    EXPECT_NE(now, before[i]) << "looks enabled";
    EXPECT_NE(now, plain) << "the thumb is gone";
  }
}

class SubtitleFacesTest : public orv::test::TabTest<Subtile> {
 protected:
  void SetUp() override {
    theApp.m_bSubtitleApplied = 0;
    theApp.m_nDuration = 10;
    ResetRecords();
    Open();
  }
  void TearDown() override {
    orv::platform::SetColorDialogHook(nullptr);
    TabTest::TearDown();
  }
};

// The subtitle file's field: framed in the skin's border colour, and a
// click neither focuses it nor puts a caret in it.
TEST_F(SubtitleFacesTest, PathFieldIsFramedAndTakesNoClick) {
  CWnd* path = tab.GetDlgItem(1049);
  ASSERT_NE(dynamic_cast<editcolor*>(CWnd::FromHandlePermanent(path->m_hWnd)), nullptr);
  path->SetWindowText(L"/media/subs.srt");
  d.RunUntilIdle();
  const Shown shown(host.m_hWnd);
  CRect w;
  path->GetWindowRect(&w);
  for (CPoint p :
       {CPoint(0, 0), CPoint(w.Width() - 1, 0), CPoint(0, w.Height() - 1), CPoint(w.Width() / 2, w.Height() - 1)})
    EXPECT_EQ(shown.At(path->m_hWnd, p.x, p.y), editcolor::kFrame) << p.x << "," << p.y;
  tab.GetDlgItem(1132)->SetFocus();
  d.AdvanceClock(1000);
  d.Click(d.CenterOf(path->m_hWnd));
  EXPECT_NE(::GetFocus(), path->m_hWnd);
}

// The colour dialog opens on the subtitles' colour (white at start), and on
// the last pick the next time.
TEST_F(SubtitleFacesTest, ColourDialogOpensOnTheColourInUse) {
  COLORREF offered = 0x123456;
  orv::platform::SetColorDialogHook([&](const CHOOSECOLORW& cc) {
    offered = cc.rgbResult;
    return orv::platform::ColorDialogAnswer{true, RGB(0x20, 0x40, 0x80)};
  });
  auto open = [&] {
    d.AdvanceClock(1000);
    d.Click(d.CenterOf(tab.GetDlgItem(1279)->m_hWnd));
    d.RunUntilIdle();
  };
  open();
  EXPECT_EQ(offered, RGB(255, 255, 255));
  EXPECT_EQ(U(theApp.m_strSubtitleColour), "804020");  // blue first
  open();
  EXPECT_EQ(offered, RGB(0x20, 0x40, 0x80));
}

}  // namespace
