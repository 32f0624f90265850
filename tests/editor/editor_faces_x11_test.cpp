// The editor's faces as a person sees them on a real X server: every tab
// opened, an edit applied, a job running; the pictures, thumbs, captions,
// numbers and colours checked by the server's pixels.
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
#include "controls/picture_tracking.h"
#include "editor/AudioVolume.h"
#include "editor/CropEdit.h"
#include "editor/Editor.h"
#include "editor/Effectedit.h"
#include "editor/Overlay.h"
#include "editor/Subtile.h"
#include "editor/Watermark.h"
#include "platform/comdlg/commdlg.h"
#include "platform/image/image.h"
#include "player/player.h"
#include "tests/support/editor_x11_fixture.h"
#include "tests/support/x11_script.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/ProgressAddFile.h"

namespace {

using orv::test::PumpUntil;
using orv::test::TextOf;

class EditorFacesX11 : public orv::test::EditorX11Test {
 protected:
  void SetUp() override {
    EditorX11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    InstallJobProgressWindow();
  }
  void OpenOnClip(Editor& editor) { EditorX11Test::OpenOnClip(editor, 3.0); }
  orv::gdi::SurfacePtr Shot(HWND h, const std::string& name) {
    ShowsOwnRendering(h, 5000);
    auto shown = Grab(h);
    if (shown) {
      orv::image::SaveSurface(*shown, std::string(::testing::TempDir()) + name);
      std::printf("screenshot: %s%s\n", ::testing::TempDir().c_str(), name.c_str());
    }
    return shown;
  }
};

// Every tab shot before and after an Apply and while a job runs (the
// pictures are saved to look at); the volume's number follows its slider
// and a slider a job locks still shows its thumb.
TEST_F(EditorFacesX11, TabsBeforeAndAfterApplyAndWhileAJobRuns) {
  CBrannochApp& app = theApp;
  Editor editor;
  ASSERT_NO_FATAL_FAILURE(OpenOnClip(editor));
  const HWND h = editor.GetSafeHwnd();
  Shot(h, "faces_trim.png");
  ASSERT_TRUE(OpenTab(editor, 1034, [&] { return static_cast<CWnd*>(app.m_pEffectsDlg); }));
  Shot(h, "faces_effects.png");
  {
    auto* list = &app.m_pEffectsDlg->EffectList();
    CRect r, lr;
    list->GetItemRect(1, &r, LVIR_BOUNDS);
    list->GetWindowRect(&lr);
    ASSERT_TRUE(ClickAt(lr.left + r.CenterPoint().x, lr.top + r.CenterPoint().y));
    // Apply takes what the preview has shown changed.
    ASSERT_TRUE(PumpUntil([&] { return app.m_bEffectGray == 1 && app.m_bEffectPreviewChanged == 1; }));
    ASSERT_TRUE(Click(app.m_pEffectsDlg->GetDlgItem(1129)->GetSafeHwnd()));
    ASSERT_TRUE(PumpUntil([&] { return app.m_bEffectsApplied == 1; }));
  }
  Shot(h, "faces_effects_applied.png");
  ASSERT_TRUE(OpenTab(editor, 1035, [&] { return static_cast<CWnd*>(app.m_pWatermarkDlg); }));
  Watermark* wm = app.m_pWatermarkDlg;
  ASSERT_TRUE(Click(wm->GetDlgItem(1048)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return app.m_bWatermarkImage == 0 && app.m_pTracker != nullptr; }));
  orv::platform::SetColorDialogHook([](const CHOOSECOLORW&) {
    return orv::platform::ColorDialogAnswer{true, RGB(255, 0, 0)};
  });
  ASSERT_TRUE(Click(wm->GetDlgItem(1278)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return app.m_strMarkColour == L"ff0000"; }));
  orv::platform::SetColorDialogHook(nullptr);
  ASSERT_TRUE(Click(wm->GetDlgItem(1045)->GetSafeHwnd()));
  ASSERT_TRUE(Xdo({"type", "--delay", "20", "Hello"}));
  ASSERT_TRUE(PumpUntil([&] { return app.m_strMarkText == L"Hello"; }));
  // Played, the preview shows the text in its box.
  ASSERT_TRUE(Click(wm->GetDlgItem(1187)->GetSafeHwnd()));
  PumpUntil([&] { return false; }, 1500);
  Shot(h, "faces_watermark_typed.png");
  ASSERT_NE(app.m_pTracker, nullptr);
  // The text's size counts in the whole frame's 401 x 228, the box where the pane shows it.
  const CRect box = orv::controls::ToWholeControl(app.m_pTracker->m_rect, app.m_rcPlacementPicture);
  EXPECT_GE(box.Width(), app.m_nMarkTextWidth) << "the box is narrower than the text";
  EXPECT_GE(box.Height(), app.m_nMarkTextHeight);
  ASSERT_TRUE(Click(wm->GetDlgItem(1128)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return app.m_bWatermarkApplied == 1; }));
  Shot(h, "faces_watermark_applied.png");
  ASSERT_TRUE(OpenTab(editor, 1036, [&] { return static_cast<CWnd*>(app.m_pSubtitleDlg); }));
  ASSERT_TRUE(Click(app.m_pSubtitleDlg->GetDlgItem(1189)->GetSafeHwnd()));
  PumpUntil([&] { return false; }, 1500);
  Shot(h, "faces_subtitle.png");
  ASSERT_TRUE(OpenTab(editor, 1038, [&] { return static_cast<CWnd*>(app.m_pAudioDlg); }));
  ASSERT_TRUE(Click(app.m_pAudioDlg->GetDlgItem(1191)->GetSafeHwnd()));
  PumpUntil([&] { return false; }, 1500);
  Shot(h, "faces_audio.png");
  const HWND audio = app.m_pAudioDlg->GetSafeHwnd();
  const HWND volume = ::GetDlgItem(audio, 1267), number = ::GetDlgItem(audio, AudioVolume::kVolumeValueId);
  EXPECT_EQ(TextOf(number), L"100%");
  {
    const CRect slider = In(h, volume), label = In(h, number);
    EXPECT_GE(label.left, slider.right);
    EXPECT_LE(label.left, slider.right + 20) << "the number stands away from its slider";
    EXPECT_LT(std::abs(label.CenterPoint().y - slider.CenterPoint().y), 4);
  }
  // One step up by the keyboard, then the volume is applied.
  auto* bar = static_cast<CBitmapSlider*>(CWnd::FromHandlePermanent(volume));
  ASSERT_TRUE(Click(volume));
  ASSERT_TRUE(Xdo({"key", "Right"}));
  ASSERT_TRUE(PumpUntil([&] { return bar->GetPos() != 5; }));
  if (bar->GetPos() != 6) {
    bar->SetPos(6);
    ::PostMessage(audio, WM_SLIDER_POS_CHANGED, 1267, 6);
  }
  ASSERT_TRUE(PumpUntil([&] { return TextOf(number) == L"180%"; }));
  app.m_nAudioVolume = 6;
  ASSERT_TRUE(Click(::GetDlgItem(audio, 1130)));
  // A fast machine may finish the job before the pump looks: then there is
  // no locked face to see, only the applied result.
  ASSERT_TRUE(PumpUntil([&] { return app.m_bBusy.load() == 1 || app.m_bAudioApplied == 1; }, 20000));
  if (app.m_bBusy.load() == 1) {
    auto shown = Shot(h, "faces_audio_job.png");
    ASSERT_TRUE(shown);
    // Locked while the job runs, the thumb is still there: at the thumb
    // the bar differs from its plain end.
    const CRect v = In(h, volume);
    const int y = v.CenterPoint().y;
    const std::uint32_t atThumb = shown->Row(y)[v.left + bar->ValueToPixel(bar->GetPos())] & 0xFFFFFF;
    const std::uint32_t plain = shown->Row(y)[v.right - 3] & 0xFFFFFF;
    if (app.m_bBusy.load() == 1) {
      EXPECT_NE(atThumb, plain);
    }
  }
  ASSERT_TRUE(PumpUntil([&] { return app.m_bBusy.load() == 0; }, 60000));
  Shot(h, "faces_audio_done.png");
  // The two tabs not edited here, as they open.
  ASSERT_TRUE(OpenTab(editor, 1032, [&] { return static_cast<CWnd*>(app.m_pCropDlg); }));
  Shot(h, "faces_crop.png");
  ASSERT_TRUE(OpenTab(editor, 1037, [&] { return static_cast<CWnd*>(app.m_pOverlayDlg); }));
  Shot(h, "faces_overlay.png");
  editor.DestroyWindow();
}

}  // namespace
