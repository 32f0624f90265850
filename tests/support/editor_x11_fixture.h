// The editor on a real X server: a scratch home and XDG folders per test,
// the editor opened on a generated clip with the application's edit state
// fresh, and the preview stopped after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/preview_thread.h"
#include "editor/Editor.h"
#include "platform/comdlg/commdlg.h"
#include "player/player.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"

namespace orv::test {

class EditorX11Test : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    InitCommonControls();
    namespace fs = std::filesystem;
    for (const char* d : {"home", "data", "run"}) fs::create_directories(root_.path(d));
    fs::permissions(root_.path("run"), fs::perms::owner_all, fs::perm_options::replace);
    setenv("HOME", root_.path("home").c_str(), 1);
    setenv("XDG_DATA_HOME", root_.path("data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", root_.path("run").c_str(), 1);
  }
  void TearDown() override {
    player_stop();
    EXPECT_TRUE(WaitForPreviewEnd(10000));
    X11Test::TearDown();
  }
  // The editor on a 320 x 180 clip of that length, opened without a file row
  // (the row's resolution text empty), shown settled on the server.
  void OpenOnClip(Editor& editor, double seconds) {
    testmedia::MediaSpec clip;
    clip.path = root_.path("clip.mp4");
    clip.duration = seconds;
    clip.width = 320;
    clip.height = 180;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(clip, &error)) << error;
    OpenOnFile(editor, clip.path);
  }
  // The editor on a file of the test's own, as OpenOnClip opens it.
  void OpenOnFile(Editor& editor, const std::string& file) {
    CBrannochApp& app = theApp;
    const CString path = CString::FromUtf8(file.c_str());
    app.m_bBusy.store(0);
    app.m_strPreviewFile = path;
    app.m_strOriginalInfo.Empty();
    app.m_stCurrentEffects = AllEffectApplied{};
    app.m_stCurrentEffects.m_strSourcePath = path;
    app.m_stEditedScratch.m_strSourcePath = path;
    app.m_arrTrimSegments.RemoveAll();
    app.m_arrFileEffects.RemoveAll();
    app.m_arrEffectOrder.RemoveAll();
    app.m_bCropApplied = app.m_bAudioApplied = app.m_bOverlayApplied = 0;
    app.m_bEffectsApplied = app.m_bWatermarkApplied = app.m_bSubtitleApplied = 0;
    app.m_bWatermarkImage = app.m_bWatermarkImageLoaded = 0;
    app.m_nCurrentView.store(0);
    CBrannochFrontEnd probe;
    ASSERT_TRUE(probe.ProbeFileInfo(path));
    ASSERT_TRUE(editor.Create(Editor::IDD));
    editor.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    editor.ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return Viewable(editor.GetSafeHwnd()); }));
    ASSERT_TRUE(ShowsOwnRendering(editor.GetSafeHwnd()));
  }
  // A control's rectangle in the grabbed editor's pixels.
  static CRect In(HWND editor, HWND control) {
    CRect er, cr;
    ::GetWindowRect(editor, &er);
    ::GetWindowRect(control, &cr);
    cr.OffsetRect(-er.left, -er.top);
    return cr;
  }
  // Opens a tab by its label and waits until the server shows it settled.
  bool OpenTab(Editor& editor, int label, const std::function<CWnd*()>& tab) {
    if (!Click(editor.GetDlgItem(label)->GetSafeHwnd())) return false;
    if (!PumpUntil([&] { return tab() != nullptr && ::IsWindowVisible(tab()->GetSafeHwnd()) && PreviewStands(); }))
      return false;
    return ShowsOwnRendering(editor.GetSafeHwnd());
  }
  // No preview plays: none is left, or the one the last tab played stands
  // paused for this one.
  static bool PreviewStands() {
    if (!PreviewThreadActive()) return true;
    const PlayerStatus status = player_status();
    return status.live && status.paused;
  }
  testmedia::TempDir root_;
};

}  // namespace orv::test
