// The editor as a person sees it on a real X server: the close button drawn,
// the Crop tab naming the opened file's resolution, and the Audio and
// Overlay tabs' seek bars inside their panels, clear of the preview.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/preview_thread.h"
#include "controls/CBitmapSlider.h"
#include "editor/AudioVolume.h"
#include "editor/CropEdit.h"
#include "editor/Editor.h"
#include "editor/Effectedit.h"
#include "editor/Overlay.h"
#include "editor/Subtile.h"
#include "editor/Trim.h"
#include "editor/Watermark.h"
#include "platform/image/image.h"
#include "player/player.h"
#include "tests/support/editor_x11_fixture.h"
#include "tests/support/x11_script.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"

namespace {

using orv::test::PumpUntil;
using orv::test::TextOf;

// The tab pages' background (0x6C6060) as the server shows it.
constexpr std::uint32_t kTabBackground = 0x60606C;
// A seek bar's track after the thumb.
constexpr std::uint32_t kTrack = 0x383842;

class EditorLooksX11 : public orv::test::EditorX11Test {
 protected:
  void OpenOnClip(Editor& editor) { EditorX11Test::OpenOnClip(editor, 6.0); }
  void Save(orv::gdi::Surface& shown, const std::string& name) {
    orv::image::SaveSurface(shown, std::string(::testing::TempDir()) + name);
  }
};

// Opened without a file row, as the tests and a double click open it; no
// GDI+ started beforehand: the editor's own pictures must still draw.
TEST_F(EditorLooksX11, CloseButtonResolutionAndSeekBarsLookFinished) {
  CBrannochApp& app = theApp;
  Editor editor;
  ASSERT_NO_FATAL_FAILURE(OpenOnClip(editor));
  const HWND h = editor.GetSafeHwnd();

  // The close button shows its light cross, not a plain box.
  {
    auto shown = Grab(h);
    ASSERT_TRUE(shown);
    const CRect b = In(h, editor.GetDlgItem(1033)->GetSafeHwnd());
    int light = 0;
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x) {
        const std::uint32_t p = shown->Row(y)[x];
        light += ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
      }
    EXPECT_GT(light, 20) << "the close button draws blank";
  }

  ASSERT_TRUE(OpenTab(editor, 1032, [&] { return static_cast<CWnd*>(app.m_pCropDlg); }));
  EXPECT_EQ(TextOf(::GetDlgItem(app.m_pCropDlg->GetSafeHwnd(), 1067)), L"Original Resolution : 320x180");
  EXPECT_EQ(TextOf(::GetDlgItem(app.m_pCropDlg->GetSafeHwnd(), 1070)), L"320x180");
  if (auto shown = Grab(h)) Save(*shown, "editor_looks_crop.png");

  // Audio: the preview and the seek bar side by side, neither over the other.
  ASSERT_TRUE(OpenTab(editor, 1038, [&] { return static_cast<CWnd*>(app.m_pAudioDlg); }));
  {
    const HWND tab = app.m_pAudioDlg->GetSafeHwnd();
    const CRect picture = In(h, ::GetDlgItem(tab, 1051)), seek = In(h, ::GetDlgItem(tab, 1150));
    CRect both;
    EXPECT_FALSE(both.IntersectRect(picture, seek)) << "the preview covers the seek bar";
    const CRect group = In(h, ::GetDlgItem(tab, 1149));
    EXPECT_GE(seek.top, group.top);
    EXPECT_LE(seek.bottom, group.bottom);
    // While it plays, the track shows along the bar and the page between the two.
    ASSERT_TRUE(Click(::GetDlgItem(tab, 1191)));
    // The time shows the length from the start: wait until the place moves.
    ASSERT_TRUE(PumpUntil([&] { return TextOf(::GetDlgItem(tab, 1151)).substr(0, 8) != L"00:00:00"; }, 60000));
    const auto* bar = static_cast<const CBitmapSlider*>(CWnd::FromHandlePermanent(::GetDlgItem(tab, 1150)));
    ASSERT_NE(bar, nullptr);
    // The thumb moves on while it plays: look at the track only past where
    // it stood after the picture was taken (taken again if the preview ended
    // and the thumb went back meanwhile).
    orv::gdi::SurfacePtr shown;
    int after = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
      const int before = bar->GetPos();
      shown = Grab(h);
      after = bar->GetPos();
      if (after >= before) break;
    }
    ASSERT_TRUE(shown);
    Save(*shown, "editor_looks_audio.png");
    const int past_thumb = seek.left + bar->ValueToPixel(after) + 12;
    int covered = 0, between = 0;
    for (int x = seek.left + seek.Width() / 2; x < seek.right - 4; ++x) {
      if (x >= past_thumb) covered += (shown->Row(seek.CenterPoint().y)[x] & 0xFFFFFF) != kTrack;
      for (int y = picture.bottom; y < seek.top; ++y) between += (shown->Row(y)[x] & 0xFFFFFF) != kTabBackground;
    }
    EXPECT_EQ(covered, 0) << "the seek bar's track is covered";
    EXPECT_EQ(between, 0) << "the preview reaches down to the seek bar";
  }

  // Overlay: the seek bar ends inside its panel; right of the panel the page shows.
  ASSERT_TRUE(OpenTab(editor, 1037, [&] { return static_cast<CWnd*>(app.m_pOverlayDlg); }));
  {
    const HWND tab = app.m_pOverlayDlg->GetSafeHwnd();
    const CRect panel = In(h, ::GetDlgItem(tab, 1141)), seek = In(h, ::GetDlgItem(tab, 1142));
    EXPECT_LE(seek.right, panel.right) << "the seek bar runs out of its panel";
    EXPECT_GE(seek.left, panel.left);
    auto shown = Grab(h);
    ASSERT_TRUE(shown);
    Save(*shown, "editor_looks_overlay.png");
    const int y = seek.CenterPoint().y;
    int outside = 0;
    for (int x = panel.right + 2; x < panel.right + 12; ++x) outside += (shown->Row(y)[x] & 0xFFFFFF) != kTabBackground;
    EXPECT_EQ(outside, 0) << "something is drawn right of the seek bar's panel";
  }
  editor.DestroyWindow();
}

// Every tab's seek bar stays on its page and lies on no other control but
// the bands it sits on whole.
TEST_F(EditorLooksX11, EverySeekBarKeepsClearOfItsNeighbours) {
  CBrannochApp& app = theApp;
  Editor editor;
  ASSERT_NO_FATAL_FAILURE(OpenOnClip(editor));
  const HWND h = editor.GetSafeHwnd();
  struct Page {
    int label, seek;
    std::function<CWnd*()> tab;
  };
  const Page pages[] = {
      {1032, 1162, [&] { return static_cast<CWnd*>(app.m_pCropDlg); }},
      {1034, 1163, [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); }},
      {1035, 1156, [&] { return static_cast<CWnd*>(app.m_pWatermarkDlg); }},
      {1036, 1158, [&] { return static_cast<CWnd*>(app.m_pSubtitleDlg); }},
      {1038, 1150, [&] { return static_cast<CWnd*>(app.m_pAudioDlg); }},
      {1037, 1142, [&] { return static_cast<CWnd*>(app.m_pOverlayDlg); }},
      {1031, 1147, [&] { return static_cast<CWnd*>(app.m_pTrimDlg); }},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.seek);
    ASSERT_TRUE(OpenTab(editor, p.label, p.tab));
    const HWND tab = p.tab()->GetSafeHwnd();
    const HWND seekBar = ::GetDlgItem(tab, p.seek);
    ASSERT_TRUE(seekBar);
    const CRect seek = In(h, seekBar), page = In(h, tab);
    CRect inside;
    inside.IntersectRect(seek, page);
    EXPECT_EQ(inside, seek) << "the seek bar runs off its page";
    for (HWND w = ::GetWindow(tab, GW_CHILD); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
      if (w == seekBar || !::IsWindowVisible(w)) continue;
      const CRect other = In(h, w);
      CRect both, whole;
      whole.UnionRect(other, seek);
      if (both.IntersectRect(other, seek) && whole != other)
        ADD_FAILURE() << "the seek bar lies on control " << ::GetDlgCtrlID(w);
    }
    if (auto shown = Grab(h)) Save(*shown, "editor_looks_seek_" + std::to_string(p.seek) + ".png");
  }
  editor.DestroyWindow();
}

}  // namespace
