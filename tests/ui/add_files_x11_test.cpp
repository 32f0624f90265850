// Add on a real X server, driven by xdotool as a person takes it: in the
// open-file dialog a folder with a name beyond ASCII double-clicked, three
// clips under odd names picked by a click and two Ctrl-clicks, Open; the
// list shows those three rows. Add File opens the dialog again in that folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "controls/CListCtrlCustom.h"
#include "platform/comdlg/commdlg.h"
#include "platform/image/image.h"
#include "tests/app/app_test_env.h"
#include "tests/support/odd_names.h"
#include "tests/support/x11_script.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

namespace fs = std::filesystem;
using orv::test::OnPath;
using orv::test::ShownWindow;
using orv::test::TextOf;
using orv::test::X11Script;

// Each step looks the dialog and its controls up again, so a condition can be polled before the
// dialog exists, while it is up and after it has closed; no window handle is kept between steps.
class AddFilesX11 : public orv::test::X11Test {
 protected:
  // The main window pointer aims at a dialog on the test's stack, which is gone by now, so it is
  // cleared before the base class tears the session down.
  void TearDown() override {
    theApp.m_pMainWnd = nullptr;
    X11Test::TearDown();
  }
  static HWND Open() { return ShownWindow(orv::platform::kOpenCaption); }
  static HWND OpenItem(int id) { return ::GetDlgItem(Open(), id); }
  static std::vector<std::wstring> Rows(HWND list) {
    std::vector<std::wstring> out;
    const int n = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXTLEN leaves out the terminator; LB_GETTEXT writes it too, and it lands on the
      // string's own closing null.
      std::wstring s(static_cast<std::size_t>(::SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)), L'\0');
      ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
      out.push_back(s);
    }
    return out;
  }
  // The middle of a list's row on the screen.
  static POINT RowPoint(HWND list, const std::wstring& text) {
    const std::vector<std::wstring> rows = Rows(list);
    // The text must already be among the rows: its position there serves as the list index.
    const auto at = std::find(rows.begin(), rows.end(), text);
    RECT r{};
    ::SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(at - rows.begin()), reinterpret_cast<LPARAM>(&r));
    // Client coordinates, 12 pixels in from the row's left edge: a row from 40 to 60 gives y = 50.
    // xdotool moves in screen coordinates, hence the conversion below.
    POINT p{r.left + 12, (r.top + r.bottom) / 2};
    ::ClientToScreen(list, &p);
    return p;
  }
  // Ctrl goes down, the click lands and Ctrl comes up in one xdotool command, so the click adds to
  // the selection instead of replacing it.
  static X11Script::Args CtrlClick(POINT p) {
    return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "keydown", "ctrl", "click", "1", "keyup", "ctrl"};
  }
  // Counts as zero while there is no list or its window is not created, so the condition can be
  // polled at any time.
  static int RowCount() {
    CListCtrlCustom* list = theApp.m_pFileList;
    return list && list->GetSafeHwnd() ? list->GetItemCount() : 0;
  }
};

TEST_F(AddFilesX11, ThreeOddNamesPickedByCtrlClickInAFolderDoubleClickedBecomeThreeRows) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  CBrannochApp& app = theApp;
  // theApp is shared by the whole process; rows or a busy flag left by an earlier test would upset
  // the counts below.
  app.m_arrSourceFiles.RemoveAll();
  app.m_arrThumbnails.RemoveAll();
  app.m_bBusy = 0;
  // Typed: the plain parent. Double-clicked: the folder beyond ASCII.
  const std::string parent = env.Path("clips");
  // The literal is split after \x9C because a hex escape takes every hex digit that follows: the b
  // and e of "berblick" would be read as part of it.
  const std::string folder = parent + "/\xC3\x9C" "berblick \xC3\xB1";
  fs::create_directories(folder);
  std::vector<std::string> picked, all;
  for (const auto& n : orv::test::OddNames()) {
    const std::string label = n.label;
    if (label == "long" || label == "emoji" || label == "umlaut") continue;
    testmedia::MediaSpec spec;
    spec.path = parent + "/plain.mp4";  // written under a plain name: only the program meets the odd one
    spec.duration = 1.0;
    spec.width = 160;
    spec.height = 90;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
    all.push_back(folder + "/" + n.stem + ".mp4");
    // The rename also frees plain.mp4 for the next pass and leaves only the odd names in the
    // folder.
    fs::rename(spec.path, all.back());
    // picked keeps the order of OddNames, which is the order of the clicks; all also holds the
    // clips that must be listed but not chosen.
    if (label == "quotes" || label == "japanese" || label == "invalid") picked.push_back(all.back());
  }
  // The steps below index picked and wait for a selection of exactly three.
  ASSERT_EQ(picked.size(), 3u);
  auto wide = [](const std::string& s) { return std::wstring(CString::FromUtf8(s.c_str()).GetString()); };
  auto nameOf = [&](const std::string& path) { return wide(fs::path(path).filename().native()); };

  CBrannochDlg dlg;
  app.m_pMainWnd = &dlg;
  std::vector<std::wstring> foldersShown, filesShown, nameFields;
  std::vector<std::string> listed;
  std::wstring reopenedIn;
  auto main = [&] { return dlg.GetSafeHwnd(); };
  // Each step pairs a condition to wait for with an action that returns the xdotool arguments. The
  // actions run inside Run, so the locals they capture by reference are declared before it.
  X11Script s(server_->Display());
  s.Then([&] { return main() && Viewable(main()); }, [&] { return X11Script::ClickOn(::GetDlgItem(main(), 1200)); });
  // The name field has the focus: the parent typed there and Return go there.
  s.TypeInto([] { return Open() && ::GetFocus() == OpenItem(orv::platform::kIdFileName); },
             [] { return OpenItem(orv::platform::kIdFileName); }, parent);
  s.Then([] { return true; }, [] { return X11Script::Args{"key", "Return"}; });
  s.Then([&] { return TextOf(OpenItem(orv::platform::kIdPath)) == wide(parent); },
         [&] {
           // Read now, while the dialog still shows the parent; the double click replaces this
           // list.
           foldersShown = Rows(OpenItem(orv::platform::kIdFolders));
           const POINT p = RowPoint(OpenItem(orv::platform::kIdFolders), nameOf(folder));
           return X11Script::Args{"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y),
                                  "click",     "--repeat", "2",  "--delay", "60", "1"};
         });
  s.Then([&] { return TextOf(OpenItem(orv::platform::kIdPath)) == wide(folder); },
         [&] {
           filesShown = Rows(OpenItem(orv::platform::kIdFiles));
           return X11Script::ClickAt(RowPoint(OpenItem(orv::platform::kIdFiles), nameOf(picked[0])));
         });
  // Each Ctrl-click waits until the previous pick has registered: i = 1 waits for one selected row
  // and clicks picked[1], i = 2 waits for two. The index is captured by value because the lambdas
  // run after the loop has ended.
  for (std::size_t i = 1; i < picked.size(); ++i) {
    s.Then([&, i] { return ::SendMessage(OpenItem(orv::platform::kIdFiles), LB_GETSELCOUNT, 0, 0) == static_cast<LRESULT>(i); },
           [&, i] {
             // Taken before the click, so entry 0 shows the field with one file picked and entry 1
             // with two.
             nameFields.push_back(TextOf(OpenItem(orv::platform::kIdFileName)));
             return CtrlClick(RowPoint(OpenItem(orv::platform::kIdFiles), nameOf(picked[i])));
           });
  }
  s.Then([&] { return ::SendMessage(OpenItem(orv::platform::kIdFiles), LB_GETSELCOUNT, 0, 0) == 3 && ShowsOwnRendering(Open(), 5000); },
         [&] {
           nameFields.push_back(TextOf(OpenItem(orv::platform::kIdFileName)));
           // The picture is only an aid for the reader; without one the step still goes on to
           // click Open.
           if (auto shot = Grab(Open())) {
             const std::string png = std::string(::testing::TempDir()) + "add_files_x11_three_picked.png";
             orv::image::SaveSurface(*shot, png);
             std::printf("open dialog screenshot: %s\n", png.c_str());
           }
           return X11Script::ClickOn(OpenItem(IDOK));
         });
  // Three rows, loaded; Add File opens the dialog where the files were.
  s.Then([&] { return !Open() && RowCount() == 3 && app.m_bBusy == 0 && app.m_pLoadThread == nullptr; },
         [&] {
           // The paths are copied while the program is idle, with no load thread left, and
           // compared after the dialog has closed.
           for (int i = 0; i < static_cast<int>(app.m_arrSourceFiles.GetSize()); ++i)
             listed.push_back(app.m_arrSourceFiles[i].ToUtf8());
           return X11Script::ClickOn(::GetDlgItem(main(), IDC_MAIN_ADD_FILE));
         });
  s.Then([this] { return Open() && Viewable(Open()); },
         [&] {
           // The path is read before Cancel, since the control goes away with the dialog.
           reopenedIn = TextOf(OpenItem(orv::platform::kIdPath));
           return X11Script::ClickOn(OpenItem(IDCANCEL));
         });
  // Close (the top bar's X) → Yes.
  s.Then([&] { return !Open() && app.m_bBusy == 0; }, [&] { return X11Script::ClickOn(::GetDlgItem(main(), IDCANCEL)); });
  s.Then([] { return ShownWindow(L"Exit") || ShownWindow(L"Question"); },
         [] {
           // The box is accepted under either caption.
           HWND box = ShownWindow(L"Exit") ? ShownWindow(L"Exit") : ShownWindow(L"Question");
           return X11Script::ClickOn(::GetDlgItem(box, IDCANCEL));
         });
  ASSERT_TRUE(s.Run([&] { dlg.DoModal(); }, [&] {
    // The open-file dialog runs inside the main dialog's modal loop, so it is cancelled first;
    // only then can ending the main dialog let DoModal return.
    if (HWND o = Open()) ::SendMessage(o, WM_COMMAND, IDCANCEL, 0);
    if (dlg.GetSafeHwnd()) dlg.EndDialog(IDCANCEL);
  }, 180000)) << "stopped before action " << s.Next();

  EXPECT_NE(std::find(foldersShown.begin(), foldersShown.end(), nameOf(folder)), foldersShown.end());
  std::vector<std::wstring> wantFiles;
  for (const std::string& p : all) wantFiles.push_back(nameOf(p));
  // Both sides are sorted: the test checks which files are shown, not their order.
  std::sort(wantFiles.begin(), wantFiles.end());
  std::sort(filesShown.begin(), filesShown.end());
  EXPECT_EQ(filesShown, wantFiles);
  // The name field shows the picked names as a person picks them: one, then quoted.
  ASSERT_EQ(nameFields.size(), 3u);
  EXPECT_EQ(nameFields[0], nameOf(picked[0]));
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(nameFields[i].front(), L'"') << i;
    // For i = 1 the first two names must appear in quotes, for i = 2 all three; their order in the
    // field is left open.
    for (std::size_t k = 0; k <= i; ++k)
      EXPECT_NE(nameFields[i].find(L"\"" + nameOf(picked[k]) + L"\""), std::wstring::npos) << i << " " << k;
  }
  std::sort(listed.begin(), listed.end());
  std::sort(picked.begin(), picked.end());
  // Compared as whole UTF-8 paths, so a name altered on its way through the dialog fails here.
  EXPECT_EQ(listed, picked);
  for (const std::string& p : listed) EXPECT_TRUE(fs::exists(fs::path(p))) << p;
  EXPECT_EQ(reopenedIn, wide(folder));
}

}  // namespace
