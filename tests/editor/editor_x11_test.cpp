// The editor on a real X server, driven by xdotool: the Trim tab's buttons
// mark segments a person sees, Reset drops them, a tab label switches the
// page, and the server shows the editor's own rendering.
#include <gtest/gtest.h>

#include <string>

#include "app/BrannochApp.h"
#include "editor/Editor.h"
#include "editor/Trim.h"
#include "platform/image/image.h"
#include "tests/support/x11_session.h"

namespace {

using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::X11Test;

class EditorX11 : public X11Test {};

TEST_F(EditorX11, TrimButtonsAndTabsTakeRealClicks) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  app.m_nDuration = 95;
  app.m_strPreviewFile = L"/nonexistent/clip.mp4";
  app.m_stEditedScratch.m_strSourcePath = app.m_strPreviewFile;
  app.m_arrTrimSegments.RemoveAll();

  Editor editor;
  ASSERT_TRUE(editor.Create(Editor::IDD));
  editor.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  editor.ShowWindow(SW_SHOW);
  const HWND h = editor.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));
  ASSERT_TRUE(ShowsOwnRendering(h));

  const HWND trim = ::GetDlgItem(app.m_pTrimDlg->GetSafeHwnd(), 1226);
  const HWND reset = ::GetDlgItem(app.m_pTrimDlg->GetSafeHwnd(), 1228);
  const HWND firstLabel = ::GetDlgItem(app.m_pTrimDlg->GetSafeHwnd(), 1157);
  const HWND lastTick = ::GetDlgItem(app.m_pTrimDlg->GetSafeHwnd(), 1155);
  wchar_t tick[32] = {};
  ::GetWindowText(lastTick, tick, 32);
  EXPECT_EQ(std::wstring(tick), L"00:01:35");

  ASSERT_TRUE(Click(trim));
  ASSERT_TRUE(PumpUntil([&] { return app.m_arrTrimSegments.GetSize() == 1 && ::IsWindowVisible(firstLabel); }));
  wchar_t label[64] = {};
  ::GetWindowText(firstLabel, label, 64);
  EXPECT_EQ(std::wstring(label), L"Segment 00:00:00 to 00:01:35");
  ASSERT_TRUE(ShowsOwnRendering(h));
  // The segment's blue band is what the server shows.
  CRect lr, er;
  ::GetWindowRect(firstLabel, &lr);
  editor.GetWindowRect(&er);
  auto shown = Grab(h);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->Row(lr.top - er.top + 1)[lr.left - er.left + 2] & 0xFFFFFF, 0x2373B8u);
  orv::image::SaveSurface(*shown, std::string(::testing::TempDir()) + "editor_x11.png");

  ASSERT_TRUE(Click(reset));
  ASSERT_TRUE(PumpUntil([&] { return app.m_arrTrimSegments.GetSize() == 0 && !::IsWindowVisible(firstLabel); }));

  // No segments left: the Audio label switches the page without a question.
  ASSERT_TRUE(Click(editor.GetDlgItem(1038)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return app.m_bAudioTabActive.load() == 1; }));
  EXPECT_EQ(app.m_pTrimDlg, nullptr);
  EXPECT_EQ(app.m_nCurrentView.load(), 6);
  ASSERT_TRUE(Click(editor.GetDlgItem(1031)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return app.m_pTrimDlg != nullptr; }));
  EXPECT_EQ(app.m_bTrimTabReopened, 1);
  editor.DestroyWindow();
}

}  // namespace
