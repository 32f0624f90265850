// The metadata page on a real X server, driven by xdotool: the Meta Data
// button opens it in the main window, a click on the second of two files of
// one name picks that file's path, typed text reaches a tag field, and the
// server shows the window's own rendering.
#include <gtest/gtest.h>

#include <string>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "gif/MetaDataAdd.h"
#include "platform/image/image.h"
#include "tests/support/x11_session.h"
#include "ui/CBrannochDlg.h"

namespace {

using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::X11Test;

class MetadataPageX11 : public X11Test {};

CString TextOf(HWND h) {
  WCHAR buffer[1024] = {};
  ::GetWindowTextW(h, buffer, 1024);
  return CString(buffer);
}

TEST_F(MetadataPageX11, PickingAFileAndTypingATagTakeRealInput) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  app.m_bMetadataMode = 0;
  app.m_arrSourceFiles.RemoveAll();
  app.m_arrDurations.RemoveAll();
  const CString first = L"/videos/a/clip.mp4", second = L"/videos/b/clip.mp4";
  app.m_arrSourceFiles.Add(first);
  app.m_arrSourceFiles.Add(second);
  if (!app.m_pMetadataDlg) app.m_pMetadataDlg = new MetaDataAdd(nullptr);

  CBrannochDlg main;
  ASSERT_TRUE(main.Create(CBrannochDlg::IDD));
  main.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  const HWND h = main.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));
  ASSERT_TRUE(ShowsOwnRendering(h));

  ASSERT_TRUE(Click(main.GetDlgItem(1025)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return app.m_pMetadataDlg->GetSafeHwnd() && ::IsWindowVisible(app.m_pMetadataDlg->GetSafeHwnd()); }));
  CWnd* page = app.m_pMetadataDlg;
  const HWND file = page->GetDlgItem(IDC_META_FILE)->GetSafeHwnd();
  EXPECT_EQ(TextOf(file), first);

  auto* tree = static_cast<CTreeCtrl*>(page->GetDlgItem(IDC_META_TREE));
  HTREEITEM item = tree->GetNextSiblingItem(tree->GetChildItem(tree->GetRootItem()));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(tree->GetItemText(item), CString(L" clip.mp4"));
  RECT rc{};
  ASSERT_TRUE(tree->GetItemRect(item, &rc, TRUE));
  POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ::ClientToScreen(tree->GetSafeHwnd(), &at);
  ASSERT_TRUE(ClickAt(at.x, at.y));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(file) == second; }));
  EXPECT_EQ(app.m_strMetaFile, second);

  const HWND title = page->GetDlgItem(IDC_META_TITLE)->GetSafeHwnd();
  ASSERT_TRUE(Click(title));
  ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == title; }));
  ASSERT_TRUE(Xdo({"key", "End"}));
  ASSERT_TRUE(Xdo({"key", "--repeat", "7", "BackSpace"}));
  ASSERT_TRUE(Xdo({"type", "My clip"}));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(title) == L"My clip"; }));

  ASSERT_TRUE(ShowsOwnRendering(h));
  auto shown = Grab(h);
  ASSERT_TRUE(shown);
  orv::image::SaveSurface(*shown, std::string(::testing::TempDir()) + "metadata_page_x11.png");
  main.DestroyWindow();
  app.m_bMetadataMode = 0;
  app.m_arrSourceFiles.RemoveAll();
}

}  // namespace
