// The rows and the output-format dialog on a real X server, driven by
// xdotool: a clip's row and a song's row as the server shows them (the play
// mark; the song's audio picture, no black box), the dialog reopened on Advanced
// Settings with every audio label beside its own list, and a row added after
// it with an unframed format label like the others. Screenshots of each
// are left in the test's temporary folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "controls/CListCtrlCustom.h"
#include "platform/image/image.h"
#include "tests/app/app_test_env.h"
#include "tests/support/x11_script.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

namespace fs = std::filesystem;
using orv::test::OnPath;
using orv::test::ShownWindow;
using orv::test::X11Script;

// Fixture for a run against a real X server. The application state lives in the global theApp, so
// SetUp empties the lists that a previous test may have filled.
class RowPanelX11 : public orv::test::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that call, so it has to be
    // checked here before env_ and the application are touched.
    if (IsSkipped() || HasFatalFailure()) return;
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    orv::test::RegisterTestProduct(env_, "3.1.0.2", "Home");
    for (const char* name : {"play.png", "dummy.bmp", "audio.bmp"})
      fs::copy_file(std::string(ORV_DATA_STAGE) + "/" + name, env_.Path("install/") + name,
                    fs::copy_options::overwrite_existing);
    CBrannochApp& app = theApp;
    app.m_arrSourceFiles.RemoveAll();
    app.m_arrThumbnails.RemoveAll();
    app.m_arrGlobalSettings.RemoveAll();
    app.m_arrFileSettings.RemoveAll();
    app.m_stOutputSettings = AdvancedSet();
    app.m_nOutputMode = 2;
    // Starts on a tab other than 0, so the script's later wait for tab 0 can only be met by the
    // click that switches tabs.
    app.m_nOutputTab = 1;
  }
  void TearDown() override {
    // The dialog this pointed to was a local of the test body and is already gone.
    theApp.m_pMainWnd = nullptr;
    theApp.m_arrGlobalSettings.RemoveAll();
    X11Test::TearDown();
  }
  std::string Media(const std::string& name, bool video) {
    testmedia::MediaSpec spec;
    spec.path = env_.Path(name);
    spec.duration = 1.0;
    spec.video = video;
    spec.width = 320;
    spec.height = 180;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    return spec.path;
  }
  // Saves what the server shows of the window once it shows all of it.
  orv::gdi::SurfacePtr Screenshot(HWND h, const std::string& name) {
    // On null the caller skips its measurements, and their starting values then fail the checks at
    // the end.
    if (!ShowsOwnRendering(h, 20000)) return nullptr;
    orv::gdi::SurfacePtr shot = Grab(h);
    if (shot) {
      const std::string png = std::string(::testing::TempDir()) + name;
      orv::image::SaveSurface(*shot, png);
      std::printf("screenshot: %s\n", png.c_str());
    }
    return shot;
  }
  // The pixels of a child window in a screenshot of its top-level window.
  static std::vector<std::vector<std::uint32_t>> Part(const orv::gdi::Surface& shot, HWND top, HWND child) {
    // Both rectangles are in screen coordinates, so their difference is the position in the
    // screenshot: a child at x 130 in a window at x 100 starts at column 30. Whatever lies outside
    // the screenshot is dropped, so the result may have no rows, or rows with no pixels. The top
    // byte is masked off to leave plain 0xRRGGBB values.
    std::vector<std::vector<std::uint32_t>> rows;
    RECT t, c;
    ::GetWindowRect(top, &t);
    ::GetWindowRect(child, &c);
    for (int y = c.top; y < c.bottom; ++y) {
      if (y - t.top < 0 || y - t.top >= shot.Height()) continue;
      rows.emplace_back();
      for (int x = c.left; x < c.right; ++x)
        if (x - t.left >= 0 && x - t.left < shot.Width()) rows.back().push_back(shot.Row(y - t.top)[x - t.left] & 0xFFFFFF);
    }
    return rows;
  }
  // Looked up afresh on each call, because the test closes the dialog and opens it again.
  static HWND Dialog() { return ShownWindow(L"   Output Format"); }
  static HWND Row(int r) {
    CListCtrlCustom* list = theApp.m_pFileList;
    CWnd* cell = list && list->GetSafeHwnd() ? list->GetCellWindow(r, 1) : nullptr;
    return cell ? cell->GetSafeHwnd() : nullptr;
  }

  orv::test::ScratchEnv env_;
};

TEST_F(RowPanelX11, ClipAndSongRowsAndTheDialogReopenedOnAdvancedSettings) {
  const std::string clip = Media("a clip.mp4", true), song = Media("a song.m4a", false);
  const std::string late = Media("late.mp4", true);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  auto main = [&] { return dlg.GetSafeHwnd(); };
  // -1 means not measured, which none of the final checks accept; a count of 0 is a real result.
  long black = -1, bright = -1, note = -1;
  std::vector<long> misplaced;
  std::vector<std::uint32_t> lateEdge;
  // Each step pairs a condition to wait for with an action, and the action returns the click that
  // should bring about the next step's condition.
  X11Script s(server_->Display());
  s.Then([&] { return main() && Viewable(main()); },
         [&] {
           // The row index follows the order in m_arrSourceFiles: the clip is row 0, the song row
           // 1, and the late file becomes row 2.
           int i = 0;
           for (const std::string& p : {clip, song}) {
             theApp.m_arrSourceFiles.Add(CString::FromUtf8(p.c_str()));
             dlg.AddListRowFromFile(CString::FromUtf8(p.c_str()), i++);
           }
           if (auto shot = Screenshot(main(), "rows_x11.png")) {
             // The song's thumbnail: the note of the audio picture in the
             // accent blue, not a black box nor the no-preview placeholder.
             black = 0;
             note = 0;
             for (const auto& row : Part(*shot, main(), ::GetDlgItem(Row(1), 1018)))
               for (std::uint32_t p : row) {
                 black += p == 0;
                 // Strong blue with little red: 0x1080F0 counts, while white does not because its
                 // red is 0xFF.
                 note += (p & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) < 0x40;
               }
             // The clip's: the mark's light triangle in its middle.
             const auto t = Part(*shot, main(), ::GetDlgItem(Row(0), 1018));
             if (!t.empty() && !t[t.size() / 2].empty()) {
               // The centre pixel: of 80 rows with 120 pixels each, row 40, pixel 60.
               const std::uint32_t p = t[t.size() / 2][t[t.size() / 2].size() / 2];
               bright = ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
             }
           }
           return X11Script::ClickOn(::GetDlgItem(main(), 1021));
         });
  s.Then([this] { return Dialog() && Viewable(Dialog()); }, [] { return X11Script::ClickOn(::GetDlgItem(Dialog(), 1172)); });
  s.Then([] { return theApp.m_nOutputTab == 0 && ::IsWindowVisible(::GetDlgItem(Dialog(), 1266)); },
         [] { return X11Script::ClickOn(::GetDlgItem(Dialog(), 3)); });
  // The first dialog must be gone before the next click, or the following step could be met by the
  // old window.
  s.Then([] { return !Dialog(); }, [&] { return X11Script::ClickOn(::GetDlgItem(main(), 1021)); });
  // No tab is clicked this time, so list 1266 is visible only if the dialog opens on the tab
  // chosen before.
  s.Then([this] { return Dialog() && Viewable(Dialog()) && ::IsWindowVisible(::GetDlgItem(Dialog(), 1266)); },
         [&] {
           Screenshot(Dialog(), "output_format_reopened_x11.png");
           for (auto [label, list] : {std::pair{1178, 1266}, {1179, 1267}, {1180, 1268}, {1181, 1269}}) {
             RECT a, b;
             ::GetWindowRect(::GetDlgItem(Dialog(), label), &a);
             ::GetWindowRect(::GetDlgItem(Dialog(), list), &b);
             // Top plus bottom is twice the centre, so 4 allows the centres to be 2 pixels apart.
             // A label at 100 to 120 and a list at 98 to 124 give 220 and 222, which passes.
             if (std::abs((a.top + a.bottom) - (b.top + b.bottom)) > 4) misplaced.push_back(label);
           }
           return X11Script::ClickOn(::GetDlgItem(Dialog(), 3));
         });
  s.Then([] { return !Dialog(); },
         [&] {
           theApp.m_arrSourceFiles.Add(CString::FromUtf8(late.c_str()));
           dlg.AddListRowFromFile(CString::FromUtf8(late.c_str()), 2);
           // The new row has to be scrolled into view and its cell windows moved along, since Part
           // drops anything outside the screenshot.
           theApp.m_pFileList->EnsureVisible(2, FALSE);
           theApp.m_pFileList->RepositionCellWindows();
           if (auto shot = Screenshot(main(), "rows_late_x11.png")) {
             for (const auto& row : Part(*shot, main(), ::GetDlgItem(Row(2), IDC_ROW_FORMAT)))
               if (!row.empty()) lateEdge.push_back(row.front());
           }
           return X11Script::ClickOn(::GetDlgItem(main(), IDCANCEL));
         });
  // Cancelling the main window brings up a message box, accepted here under any of three captions.
  s.Then([] { return ShownWindow(L"Exit") || ShownWindow(L"Question") || ShownWindow(L"Information"); },
         [] {
           HWND box = ShownWindow(L"Exit")       ? ShownWindow(L"Exit")
                      : ShownWindow(L"Question") ? ShownWindow(L"Question")
                                                 : ShownWindow(L"Information");
           return X11Script::ClickOn(::GetDlgItem(box, IDCANCEL));
         });
  ASSERT_TRUE(s.Run([&] { dlg.DoModal(); },
                    [&] {
                      // The format dialog runs inside the main dialog's modal loop, so it is dealt
                      // with before the main one is ended.
                      if (HWND w = Dialog()) ::SendMessage(w, WM_COMMAND, 1000, 0);
                      if (dlg.GetSafeHwnd()) dlg.EndDialog(IDCANCEL);
                    },
                    240000))
      << "stopped before action " << s.Next();
  // Reached only if the script ran to its end, so an empty misplaced below means the labels were
  // really compared.
  EXPECT_EQ(black, 0);
  EXPECT_GT(note, 200) << "the song's row shows no note";
  EXPECT_EQ(bright, 1);
  EXPECT_TRUE(misplaced.empty());
  // Its left edge is the label's own face (0x433939), no light frame.
  EXPECT_FALSE(lateEdge.empty());
  // The face colour is written blue first as 0x433939, while the screenshot's pixels have red
  // first, hence 0x393943. Every row's first pixel must match; two empty lists would also be
  // equal, which is why emptiness is checked separately.
  EXPECT_EQ(lateEdge, std::vector<std::uint32_t>(lateEdge.size(), 0x393943u));
}

}  // namespace
