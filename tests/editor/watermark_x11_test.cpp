// The Watermark tab of the editor on a real X server, driven by xdotool: a
// red text in Verdana 26 typed, its box dragged to the bottom right, Apply
// and OK; the record the conversion reads holds it as typed, and the server
// shows the tab's own rendering.
#include <gtest/gtest.h>

#include <string>

#include "app/BrannochApp.h"
#include "editor/Editor.h"
#include "editor/Watermark.h"
#include "platform/comdlg/commdlg.h"
#include "platform/image/image.h"
#include "tests/support/x11_session.h"

namespace {

using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::X11Test;

class WatermarkX11 : public X11Test {
 protected:
  void TearDown() override {
    orv::platform::SetColorDialogHook(nullptr);
    X11Test::TearDown();
  }
  // Opens a drop list and clicks its entry once the server shows the list.
  // A loaded server may map the list after the click lands; a user who sees
  // nothing happen opens the list and picks again.
  bool Pick(CDropButton* drop, const wchar_t* text) {
    const auto caption = [&] {
      CString c;
      drop->GetWindowText(c);
      return c;
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (!drop->IsDropListShown() && !Click(drop->GetSafeHwnd())) return false;
      if (!PumpUntil([&] { return drop->IsDropListShown(); })) continue;
      CDropList* list = drop->GetDropList();
      const int i = list->FindStringExact(-1, text);
      if (i < 0) return false;
      // An entry below the shown part is scrolled to, as a user would.
      CRect item, client;
      list->GetItemRect(i, &item);
      list->GetClientRect(&client);
      if (item.top < client.top || item.bottom > client.bottom) list->SetTopIndex(i);
      const HWND popup = drop->GetPopup()->GetSafeHwnd();
      if (!PumpUntil([&] { return Viewable(popup); }) || !ShowsOwnRendering(popup)) continue;
      CRect onScreen;
      list->GetItemRect(i, &item);
      list->GetWindowRect(&onScreen);
      if (!ClickAt(onScreen.left + item.CenterPoint().x, onScreen.top + item.CenterPoint().y)) return false;
      if (PumpUntil([&] { return caption() == text; }, 8000)) return true;
    }
    return caption() == text;
  }
};

TEST_F(WatermarkX11, RedTextTypedAndDraggedToTheBottomRight) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  app.m_nDuration = 12;
  app.m_bWatermarkApplied = 0;
  app.m_bPreviewEnded = 0;
  app.m_strPreviewFile = L"/nonexistent/clip.mp4";
  app.m_stEditedScratch.m_strSourcePath = app.m_strPreviewFile;
  app.m_stCurrentEffects = AllEffectApplied{};
  app.m_stCurrentEffects.m_strSourcePath = app.m_strPreviewFile;
  app.m_arrFileEffects.RemoveAll();
  app.m_arrEffectOrder.RemoveAll();
  app.m_arrWatermarkFiles.RemoveAll();
  app.m_vecWatermarkPrepassJobs.clear();
  app.m_arrTrimSegments.RemoveAll();
  // The colour dialog's answer: red.
  orv::platform::SetColorDialogHook([](const CHOOSECOLORW&) {
    return orv::platform::ColorDialogAnswer{true, RGB(255, 0, 0)};
  });

  Editor editor;
  ASSERT_TRUE(editor.Create(Editor::IDD));
  editor.SetWindowPos(nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  editor.ShowWindow(SW_SHOW);
  const HWND h = editor.GetSafeHwnd();
  ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));

  ASSERT_TRUE(Click(editor.GetDlgItem(1035)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return app.m_pWatermarkDlg != nullptr && app.m_nCurrentView.load() == 4; }));
  Watermark* tab = app.m_pWatermarkDlg;
  ASSERT_TRUE(Click(tab->GetDlgItem(1048)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return app.m_bWatermarkImage == 0 && app.m_pTracker != nullptr; }));
  auto drop = [&](int id) { return static_cast<CDropButton*>(CWnd::FromHandlePermanent(tab->GetDlgItem(id)->m_hWnd)); };
  ASSERT_TRUE(Pick(drop(1276), L"Verdana"));
  ASSERT_TRUE(Pick(drop(1277), L"26"));
  ASSERT_TRUE(Click(drop(1278)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] { return app.m_strMarkColour == L"ff0000"; }));

  ASSERT_TRUE(Click(tab->GetDlgItem(1045)->GetSafeHwnd()));
  ASSERT_TRUE(Xdo({"type", "--delay", "20", "Hi & 'yo'"}));
  ASSERT_TRUE(PumpUntil([&] { return app.m_strMarkText == L"Hi & 'yo'"; }));

  // The box, grabbed by its inside, to the bottom right of the preview.
  CRect pr;
  tab->GetDlgItem(1071)->GetWindowRect(&pr);
  const auto at = [&](int x, int y) { return std::vector<std::string>{std::to_string(pr.left + x), std::to_string(pr.top + y)}; };
  std::vector<std::string> drag{"mousemove", "--sync"};
  for (const std::string& s : at(5, 10)) drag.push_back(s);
  drag.insert(drag.end(), {"mousedown", "1", "mousemove", "--sync"});
  for (const std::string& s : at(120, 90)) drag.push_back(s);
  drag.insert(drag.end(), {"mousemove", "--sync"});
  for (const std::string& s : at(235, 160)) drag.push_back(s);
  drag.insert(drag.end(), {"mouseup", "1"});
  ASSERT_TRUE(Xdo(drag));
  ASSERT_TRUE(PumpUntil([&] { return app.m_pTracker && app.m_pTracker->m_rect.TopLeft() == CPoint(230, 150); }));
  ASSERT_TRUE(ShowsOwnRendering(h));
  auto shown = Grab(h);
  ASSERT_TRUE(shown);
  orv::image::SaveSurface(*shown, std::string(::testing::TempDir()) + "watermark_x11.png");

  ASSERT_TRUE(Click(tab->GetDlgItem(1128)->GetSafeHwnd()));
  ASSERT_TRUE(PumpUntil([&] {
    CString caption;
    tab->GetDlgItem(1128)->GetWindowText(caption);
    return caption == L"Reset";
  }));
  ASSERT_TRUE(Click(tab->GetDlgItem(1129)->GetSafeHwnd()));
  // OK stores the edit and the editor closes without asking.
  ASSERT_TRUE(PumpUntil([&] { return app.m_arrFileEffects.GetSize() == 1; }));
  const AllEffectApplied& r = app.m_arrFileEffects[0];
  EXPECT_EQ(r.m_bTextMark, 1);
  EXPECT_EQ(r.m_strMarkText, CString(L"Hi & 'yo'"));
  EXPECT_EQ(r.m_strFontFace, CString(L"Verdana"));
  EXPECT_EQ(r.m_strFontSize, CString(L"26"));
  EXPECT_EQ(r.m_strFontColour, CString(L"ff0000"));
  // The box in preview units: 230 x 2/3 and 150 x 5/8.
  EXPECT_EQ(r.m_nMarkLeft, 153);
  EXPECT_EQ(r.m_nMarkTop, 93);
  editor.DestroyWindow();
}

}  // namespace
