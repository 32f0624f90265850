// The metadata page on a real X server, driven by xdotool: the Meta Data
// button opens it in the main window, a click on the second of two files of
// one name picks that file's path, typed text reaches a tag field, and the
// server shows the window's own rendering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/job_runner.h"
#include "app/control_ids.h"
#include "gif/MetaDataAdd.h"
#include "platform/comdlg/commdlg.h"
#include "platform/backend/x11_backend.h"
#include "platform/image/image.h"
#include "tests/app/app_test_env.h"
#include "tests/support/badge.h"
#include "tests/support/odd_names.h"
#include "tests/support/x11_script.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::X11Test;

// Adds no members of its own. The scripted tests take the display for their X11Script from
// server_, which is inherited.
class MetadataPageX11 : public X11Test {};

// Reads a control's text by handle, so it works for message boxes and dialogs that have no C++
// object here. The buffer holds 1023 characters plus the terminator and longer text is cut; since
// it starts zeroed, a call that writes nothing gives an empty string.
CString TextOf(HWND h) {
  WCHAR buffer[1024] = {};
  ::GetWindowTextW(h, buffer, 1024);
  return CString(buffer);
}

// Sends input one step at a time and pumps messages between steps until the window reacts. The two
// tests that save files through dialogs, and the one that stops a save, queue their steps in an
// X11Script instead.
TEST_F(MetadataPageX11, PickingAFileAndTypingATagTakeRealInput) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  CBrannochApp& app = theApp;
  // theApp is one object shared by the tests in this program, so the busy flag, the mode and both
  // lists are reset before the window is built.
  app.m_bBusy.store(0);
  app.m_bMetadataMode = 0;
  app.m_arrSourceFiles.RemoveAll();
  app.m_arrDurations.RemoveAll();
  // Both paths end in clip.mp4, so a row's text cannot tell which file was picked; only the full
  // path in the file field can.
  const CString first = L"/videos/a/clip.mp4", second = L"/videos/b/clip.mp4";
  app.m_arrSourceFiles.Add(first);
  app.m_arrSourceFiles.Add(second);
  // The page object is created once and kept: later tests find the pointer set and reuse it. Its
  // window is a separate matter and may not exist yet.
  if (!app.m_pMetadataDlg) app.m_pMetadataDlg = new MetaDataAdd(nullptr);

  CBrannochDlg main;
  ASSERT_TRUE(main.Create(CBrannochDlg::IDD));
  // SWP_NOSIZE makes the two zeros for width and height ignored, so this moves the window and
  // keeps its size.
  main.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  const HWND h = main.GetSafeHwnd();
  // The server maps a window in its own time after ShowWindow, so messages are pumped until it can
  // be seen; a click sent earlier could miss it.
  ASSERT_TRUE(PumpUntil([&] { return Viewable(h); }));
  ASSERT_TRUE(ShowsOwnRendering(h));

  ASSERT_TRUE(Click(main.GetDlgItem(1025)->GetSafeHwnd()));
  // The handle is tested first because the page may have no window until the button's click has
  // been handled; only then is visibility asked for.
  ASSERT_TRUE(PumpUntil([&] { return app.m_pMetadataDlg->GetSafeHwnd() && ::IsWindowVisible(app.m_pMetadataDlg->GetSafeHwnd()); }));
  CWnd* page = app.m_pMetadataDlg;
  const HWND file = page->GetDlgItem(IDC_META_FILE)->GetSafeHwnd();
  // Nothing has been picked in the tree yet, so this pins the starting choice: the page opens on
  // the first file in the list.
  EXPECT_EQ(TextOf(file), first);

  auto* tree = static_cast<CTreeCtrl*>(page->GetDlgItem(IDC_META_TREE));
  // The files are children of the root item, in list order: the first child is the first file and
  // its next sibling the second.
  HTREEITEM item = tree->GetNextSiblingItem(tree->GetChildItem(tree->GetRootItem()));
  // Stops the test here, because the item is passed on to GetItemText and GetItemRect below.
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(tree->GetItemText(item), CString(L" clip.mp4"));
  RECT rc{};
  // TRUE asks for the rectangle of the label alone and not of the whole row, so its middle is a
  // point on the text.
  ASSERT_TRUE(tree->GetItemRect(item, &rc, TRUE));
  // The middle in the tree's client coordinates: a label from 20 to 80 across gives x = 50. The
  // click needs screen coordinates, hence the conversion that follows.
  POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  ::ClientToScreen(tree->GetSafeHwnd(), &at);
  ASSERT_TRUE(ClickAt(at.x, at.y));
  // The click comes back as an event from the server, so the field changes only once messages have
  // been pumped.
  ASSERT_TRUE(PumpUntil([&] { return TextOf(file) == second; }));
  // The choice must reach the application's own state too, not just the text on the page.
  EXPECT_EQ(app.m_strMetaFile, second);

  const HWND title = page->GetDlgItem(IDC_META_TITLE)->GetSafeHwnd();
  ASSERT_TRUE(Click(title));
  // xdotool's key and type commands below name no window, so the keys go wherever the focus is.
  // Typing before the title field has it would send them elsewhere.
  ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == title; }));
  // End puts the caret behind the last character, so the backspaces that follow delete from the
  // end. They clear up to seven characters; anything longer would leave a rest in front of the
  // typed text and fail the exact comparison.
  ASSERT_TRUE(Xdo({"key", "End"}));
  ASSERT_TRUE(Xdo({"key", "--repeat", "7", "BackSpace"}));
  ASSERT_TRUE(Xdo({"type", "My clip"}));
  ASSERT_TRUE(PumpUntil([&] { return TextOf(title) == L"My clip"; }));

  ASSERT_TRUE(ShowsOwnRendering(h));
  auto shown = Grab(h);
  ASSERT_TRUE(shown);
  // The picture is kept for a person to look at; the test does not check whether it was written.
  orv::image::SaveSurface(*shown, std::string(::testing::TempDir()) + "metadata_page_x11.png");
  main.DestroyWindow();
  app.m_bMetadataMode = 0;
  app.m_arrSourceFiles.RemoveAll();
}

// Two clips under odd names tagged on the screen: the first as the page
// opens on it, the second picked by a click on its row in the tree; the
// title typed with quotes and '%', the destination typed with the
// characters that matter to the engine's options. Both copies read back.
TEST_F(MetadataPageX11, ClipsUnderOddNamesAreTaggedIntoATypedFolder) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  namespace fs = std::filesystem;
  using orv::test::ShownWindow;
  using orv::test::X11Script;
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  std::vector<std::string> clips;
  // Only two of the odd names are used. The size check after the loop catches a renamed or missing
  // label, which would otherwise leave the test running with fewer clips.
  for (const auto& n : orv::test::OddNames()) {
    const std::string label = n.label;
    if (label == "dash" || label == "emoji") {
      testmedia::MediaSpec spec;
      spec.path = env.Path("m/" + label + "/" + n.stem + ".mp4");
      // The clip sits in a folder named after its label, which has to exist before the media file
      // can be written.
      fs::create_directories(fs::path(spec.path).parent_path());
      spec.duration = 2.0;
      spec.width = 160;
      spec.height = 120;
      std::string error;
      ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
      clips.push_back(spec.path);
    }
  }
  ASSERT_EQ(clips.size(), 2u);
  // The folder name carries a space, brackets, comma, semicolon, equals sign, single quotes and a
  // percent sequence, so a path that is split, unquoted or used as a format string would end up
  // somewhere else.
  const std::string out = env.Path("out [1],a;b='c' %d");
  fs::create_directories(out);
  // Without the C++ escapes the title reads it's "a=b:c" 100% %d. It is typed as it stands and
  // must come back from the copy unchanged.
  const std::string title = "it's \"a=b:c\" 100% %d";
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  app.m_bMetadataMode = app.m_bMetadataJob = 0;
  app.m_arrSourceFiles.RemoveAll();
  app.m_arrDurations.RemoveAll();
  if (!app.m_pMetadataDlg) app.m_pMetadataDlg = new MetaDataAdd(nullptr);
  CBrannochDlg main;
  ASSERT_TRUE(main.Create(CBrannochDlg::IDD));
  // Points the application at a window on this test's stack, so the pointer has to be cleared
  // again before the function returns.
  app.m_pMainWnd = &main;
  main.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(main.GetSafeHwnd()); }));
  // As the loader hands files over: listed, then a row.
  for (const std::string& c : clips) {
    app.m_arrSourceFiles.Add(CString::FromUtf8(c.c_str()));
    // The row index is the position the file has just taken in m_arrSourceFiles: with one file in
    // the list the size is 1 and the row 0, with two it is row 1. List and rows must stay in step.
    main.AddListRowFromFile(CString::FromUtf8(c.c_str()), static_cast<int>(app.m_arrSourceFiles.GetSize()) - 1);
  }

  // Looked up anew at every call, because these helpers are defined before the button's click has
  // opened the page and a handle stored now could be null.
  auto page = [&] { return app.m_pMetadataDlg->GetSafeHwnd(); };
  auto item = [&](int id) { return ::GetDlgItem(page(), id); };
  auto tree = [&] { return static_cast<CTreeCtrl*>(CWnd::FromHandle(item(IDC_META_TREE))); };
  // Filled by the script's actions and compared after the run, so a wrong text does not stop the
  // script halfway.
  std::vector<CString> fileShown, ends;
  std::vector<CString> rows;
  // Then queues a pair: a condition to wait for and an action that returns the xdotool arguments
  // to send. The queue is worked off by Run further down, so lambdas may refer to test locals but
  // must copy anything that lives for one loop turn.
  X11Script s(server_->Display());
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(main.GetDlgItem(1025)->GetSafeHwnd()); });
  for (std::size_t k = 0; k < clips.size(); ++k) {
    // The page opens on the first clip by itself, so only the second needs a click in the tree.
    if (k > 0) {
      // The second clip's row in the tree.
      s.Then([&] { return !ShownWindow(L"Save") && app.m_bBusy.load() == 0; },
             [&] {
               // The sibling of the first child is right for k = 1 only; with a third clip this
               // would have to step further along the row.
               HTREEITEM second = tree()->GetNextSiblingItem(tree()->GetChildItem(tree()->GetRootItem()));
               RECT rc{};
               tree()->GetItemRect(second, &rc, TRUE);
               POINT at{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
               ::ClientToScreen(item(IDC_META_TREE), &at);
               return X11Script::ClickAt(at);
             });
    }
    // Copied into the condition below, since this variable is gone by the time the script runs.
    const CString want = CString::FromUtf8(clips[k].c_str());
    // Waits until the page shows this clip's path, so the title is not typed while another file is
    // still current.
    s.Then([&, want] { return page() && ::IsWindowVisible(page()) && TextOf(item(IDC_META_FILE)) == want; },
           [&] {
             fileShown.push_back(TextOf(item(IDC_META_FILE)));
             return X11Script::Args{};
           });
    s.TypeInto([] { return true; }, [&] { return item(IDC_META_TITLE); }, title);
    // The condition holds once the server shows the window as it was drawn, so the screenshot
    // taken in the action is not a stale one.
    s.Then([&] { return ShowsOwnRendering(main.GetSafeHwnd(), 5000); },
           [&, k] {
             if (auto shown = Grab(main.GetSafeHwnd())) {
               const std::string png =
                   std::string(::testing::TempDir()) + "metadata_names_" + std::to_string(k) + ".png";
               orv::image::SaveSurface(*shown, png);
               std::printf("screenshot: %s\n", png.c_str());
             }
             // The Save click is the action's return value and is therefore sent after the
             // screenshot has been taken.
             return X11Script::ClickOn(item(IDC_META_SAVE));
           });
    s.ChooseDestination(out);
    s.Then([] { return ShownWindow(L"Save") != nullptr; },
           [&] {
             // The message (control 1264) has to be read before OK is clicked, because the box and
             // its text go away with that click.
             ends.push_back(TextOf(::GetDlgItem(ShownWindow(L"Save"), 1264)));
             return X11Script::ClickOn(::GetDlgItem(ShownWindow(L"Save"), IDOK));
           });
  }
  // The rows are read only when the last message box is closed and the job is over, so they show
  // the tree after both saves.
  s.Then([&] { return !ShownWindow(L"Save") && app.m_bBusy.load() == 0; },
         [&] {
           for (HTREEITEM i = tree()->GetChildItem(tree()->GetRootItem()); i; i = tree()->GetNextSiblingItem(i))
             rows.push_back(tree()->GetItemText(i));
           return X11Script::Args{};
         });
  const bool done = s.Run(
      {},
      [&] {
        // Posts Cancel to whichever of these dialogs is still open, so that none keeps the program
        // waiting. Posting returns at once, while sending would wait for the dialog to handle it.
        for (const wchar_t* t : {L"Save", L"   Destination Path", L"Browse For Folder"})
          if (HWND h = ShownWindow(t)) ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
      },
      180000);
  // An expectation and not an assertion, so after an incomplete run the checks and the cleanup
  // below are still reached.
  EXPECT_TRUE(done) << "stopped before action " << s.Next();

  std::vector<CString> wantRows, wantEnds;
  for (const std::string& c : clips) {
    // Tree rows show the bare file name behind one space, and the end message names the copy with
    // _1 before the extension: clip.mp4 gives " clip.mp4" and "Metadata saved in clip_1.mp4."
    wantRows.push_back(CString(L" ") + CString::FromUtf8(fs::path(c).filename().native().c_str()));
    wantEnds.push_back(CString::FromUtf8(("Metadata saved in " + fs::path(c).stem().native() + "_1.mp4.").c_str()));
  }
  EXPECT_EQ(rows, wantRows);
  EXPECT_EQ(ends, wantEnds);
  // The count is enough here: the script's condition had already compared the path with the
  // expected one before it was recorded.
  EXPECT_EQ(fileShown.size(), 2u);
  for (const std::string& c : clips) {
    const std::string copy = out + "/" + fs::path(c).stem().native() + "_1.mp4";
    const testmedia::MediaInfo info = testmedia::probe_media(copy);
    ASSERT_TRUE(info.opened) << copy << ": " << info.error;
    EXPECT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
    // Allows 1.8 to 2.2 seconds, as a container's duration need not match the requested length
    // exactly.
    EXPECT_NEAR(info.duration, 2.0, 0.2);
    std::string got;
    for (const auto& [key, value] : info.tags)
      if (key == "title") got = value;
    // With no title tag in the copy, got stays empty and the comparison fails.
    EXPECT_EQ(got, title);
  }
  main.DestroyWindow();
  app.m_pMainWnd = nullptr;
  app.m_bMetadataMode = 0;
  app.m_arrSourceFiles.RemoveAll();
}

// Two Saves that cannot give a whole copy, clicked and typed on the screen.
// A download cut off at 40 % (its header says 12 seconds) is copied as far
// as its data goes, and the box says where it ends. A faststart MP4 cut
// right after its "mdat" tag fails: the box names what is wrong with the
// file, wears the error badge as the server shows it, and no copy is left.
TEST_F(MetadataPageX11, ACutOffSourceIsToldAtSaveAndAFailedCopyLeavesNothing) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  namespace fs = std::filesystem;
  using orv::test::ShownWindow;
  using orv::test::X11Script;
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  std::string error;
  testmedia::MediaSpec cut;
  cut.path = env.Path("cut.mkv");
  cut.duration = 12.0;
  ASSERT_TRUE(testmedia::make_media(cut, &error)) << error;
  // Multiplies before dividing to lose less to integer rounding: 1004 bytes give 2008 / 5 = 401,
  // while dividing first would give 400.
  fs::resize_file(cut.path, fs::file_size(cut.path) * 2 / 5);
  testmedia::MediaSpec empty;
  empty.path = env.Path("empty.mp4");
  empty.duration = 4.0;
  // faststart moves the index in front of the media data. The file can then lose its data and
  // still have a header that states four seconds.
  empty.format_options = {{"movflags", "+faststart"}};
  ASSERT_TRUE(testmedia::make_media(empty, &error)) << error;
  {
    std::ifstream in(empty.path, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t mdat = bytes.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    // Keeps the four letters of the tag and drops what follows: a tag found at offset 3000 leaves
    // a file of 3004 bytes.
    fs::resize_file(empty.path, mdat + 4);
  }
  const std::string out = env.Path("tagged");
  fs::create_directories(out);
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  app.m_bMetadataMode = app.m_bMetadataJob = 0;
  app.m_arrSourceFiles.RemoveAll();
  app.m_arrDurations.RemoveAll();
  if (!app.m_pMetadataDlg) app.m_pMetadataDlg = new MetaDataAdd(nullptr);
  CBrannochDlg main;
  ASSERT_TRUE(main.Create(CBrannochDlg::IDD));
  app.m_pMainWnd = &main;
  main.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(main.GetSafeHwnd()); }));

  auto page = [&] { return app.m_pMetadataDlg->GetSafeHwnd(); };
  auto item = [&](int id) { return ::GetDlgItem(page(), id); };
  // What one save showed and left behind, indexed by k. The badge starts as None, so a save that
  // was not reached fails the badge checks instead of passing by chance.
  struct Seen {
    CString text;
    orv::test::Badge badge = orv::test::Badge::None;
    std::vector<std::string> files;
  } seen[2];
  // Lists every entry in the folder, names starting with a dot included, so a leftover temporary
  // file would show up in the comparison. The order is unspecified, which does not matter while
  // one name is expected.
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    return names;
  };
  X11Script s(server_->Display());
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(main.GetDlgItem(1025)->GetSafeHwnd()); });
  const std::string* sources[2] = {&cut.path, &empty.path};
  for (int k = 0; k < 2; ++k) {
    const CString want = CString::FromUtf8(sources[k]->c_str());
    // Also waits for the previous round's box to close and its job to end, so the Add click does
    // not land while the page is blocked.
    s.Then([&] { return page() && ::IsWindowVisible(page()) && !ShownWindow(L"Save") && app.m_bBusy.load() == 0; },
           [&] { return X11Script::ClickOn(item(IDC_META_ADD_FILE)); });
    s.Then([] { return ShownWindow(L"Open") != nullptr; },
           [&, k] { return X11Script::Retype(::GetDlgItem(ShownWindow(L"Open"), 1148), *sources[k]); });
    s.Then([] { return true; }, [] { return X11Script::Args{"key", "Return"}; });
    // The path in the file field shows that the added file has become the current one; saving
    // earlier could tag the file before it.
    s.Then([&, want] { return !ShownWindow(L"Open") && TextOf(item(IDC_META_FILE)) == want; },
           [&] { return X11Script::ClickOn(item(IDC_META_SAVE)); });
    s.ChooseDestination(out);
    // The box must be fully shown by the server before the action runs, because the badge is
    // recognised from the grabbed pixels.
    s.Then(
        [&] {
          HWND box = ShownWindow(L"Save");
          return box && ShowsOwnRendering(box, 5000);
        },
        [&, k] {
          HWND box = ShownWindow(L"Save");
          seen[k].text = TextOf(::GetDlgItem(box, 1264));
          if (auto shown = Grab(box)) {
            seen[k].badge = orv::test::BadgeIn(*shown, orv::test::BadgePlace(box));
            const std::string png =
                std::string(::testing::TempDir()) + "metadata_cut_off_" + std::to_string(k) + ".png";
            orv::image::SaveSurface(*shown, png);
          }
          return X11Script::ClickOn(::GetDlgItem(box, IDOK));
        });
    // The folder is listed after the job has ended, so a temporary file still in use during the
    // save is not taken for a leftover.
    s.Then([&] { return !ShownWindow(L"Save") && app.m_bBusy.load() == 0; },
           [&, k] {
             seen[k].files = files();
             return X11Script::Args{};
           });
  }
  const bool done = s.Run(
      {},
      [&] {
        for (const wchar_t* t : {L"Save", L"   Destination Path", L"Browse For Folder", L"Open"})
          if (HWND h = ShownWindow(t)) ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
      },
      180000);
  EXPECT_TRUE(done) << "stopped before action " << s.Next();

  // Two fifths of 12 seconds is 4.8, which shows as 0:04 once the fraction is dropped. Only the
  // start of the text is compared here; the full length, 0:12, is looked for separately.
  const CString head = L"Metadata saved in cut_1.mp4.\nThe source ends at 0:04.";
  EXPECT_EQ(seen[0].text.Left(head.GetLength()), head) << seen[0].text.ToUtf8();
  EXPECT_NE(seen[0].text.Find(L" of 0:12."), -1) << seen[0].text.ToUtf8();
  EXPECT_EQ(seen[0].badge, orv::test::Badge::Information) << orv::test::BadgeName(seen[0].badge);
  EXPECT_EQ(seen[0].files, std::vector<std::string>{"cut_1.mp4"});
  // The header still promises four seconds but no media data is left, hence 0:00 of 0:04.
  EXPECT_EQ(seen[1].text.ToUtf8(),
            "Saving metadata failed.\nempty.mp4 is damaged or cut short: its pictures end at 0:00 of 0:04.");
  EXPECT_EQ(seen[1].badge, orv::test::Badge::Failure) << orv::test::BadgeName(seen[1].badge);
  // The cut-off copy only: nothing of the failed one, not even its temporary file.
  EXPECT_EQ(seen[1].files, std::vector<std::string>{"cut_1.mp4"});
  main.DestroyWindow();
  app.m_pMainWnd = nullptr;
  app.m_bMetadataMode = 0;
  app.m_arrSourceFiles.RemoveAll();
}

}  // namespace

namespace {

// The stop road of a save with real keys, twice in one program. Esc opens
// the stop question and the save waits while it is open; Esc there answers
// No and the save goes on to its end message (Return ends it). The next
// save, Esc then Return (Yes): it stops, leaves no copy and no hidden part
// file, and the page takes a third save.
TEST_F(MetadataPageX11, EscThenNoThenEscThenYesStopsTheSecondSaveAndTheProgramGoesOn) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  namespace fs = std::filesystem;
  using orv::test::ShownWindow;
  using orv::test::X11Script;
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  testmedia::MediaSpec spec;
  spec.path = env.Path("clip.mp4");
  // Longer and larger than the tagging test's clips, so the save runs longer and Esc has time to
  // arrive while the progress window is up.
  spec.duration = 30.0;
  spec.width = 640;
  spec.height = 360;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  const std::string out = env.Path("tagged");
  fs::create_directories(out);
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  app.m_bMetadataMode = app.m_bMetadataJob = 0;
  app.m_arrSourceFiles.RemoveAll();
  app.m_arrDurations.RemoveAll();
  if (!app.m_pMetadataDlg) app.m_pMetadataDlg = new MetaDataAdd(nullptr);
  CBrannochDlg main;
  ASSERT_TRUE(main.Create(CBrannochDlg::IDD));
  app.m_pMainWnd = &main;
  main.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  main.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(main.GetSafeHwnd()); }));
  const CString clip = CString::FromUtf8(spec.path.c_str());
  app.m_arrSourceFiles.Add(clip);
  main.AddListRowFromFile(clip, 0);

  auto page = [&] { return app.m_pMetadataDlg->GetSafeHwnd(); };
  auto item = [&](int id) { return ::GetDlgItem(page(), id); };
  // True only while a job exists and is in pause mode; with no running job the pointer is null and
  // the answer is false.
  auto held = [] {
    const TranscodeJob* job = orv::jobs::RunningJob();
    return job && job->mode.load() == TRANSCODE_MODE_PAUSE;
  };
  std::vector<CString> ends;
  bool heldOnNo = false, heldOnYes = false, goneAfterYes = false;
  // Every name in the folder, hidden part files too.
  std::vector<std::string> afterStop;
  X11Script s(server_->Display());
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(main.GetDlgItem(1025)->GetSafeHwnd()); });
  // Queues the steps of one save and runs nothing itself. Its condition waits for the end of the
  // save before, so calls can follow one another.
  auto save = [&] {
    s.Then([&] { return page() && ::IsWindowVisible(page()) && !ShownWindow(L"Save") && app.m_bBusy.load() == 0; },
           [&] { return X11Script::ClickOn(item(IDC_META_SAVE)); });
    s.ChooseDestination(out);
  };
  // Esc on the progress window, then `answer` to the question once it holds the job.
  auto stopQuestion = [&](const char* answer, bool* heldThen) {
    // The progress window focused (as a click on it would) and Esc.
    s.Then([&] { return Viewable(ShownWindow(L"Saving metadata")); },
           [] {
             // xdotool knows X window ids, not HWNDs, so the handle is translated. With --sync the
             // focus change is waited for before Escape is sent in the same command.
             const std::string xid = std::to_string(orv::platform::X11WindowOf(ShownWindow(L"Saving metadata")));
             return X11Script::Args{"windowfocus", "--sync", xid, "key", "Escape"};
           });
    // Needs both the focus on the question and a paused job, so a recorded true proves that the
    // save was being held when the answer was typed. answer and heldThen are copied because they
    // are gone when the script runs.
    s.Then([&] { return HasFocus(ShownWindow(L"Stop")) && held(); },
           [answer, heldThen] {
             *heldThen = true;
             return X11Script::Args{"key", answer};
           });
  };
  auto endMessage = [&] {
    // Return goes to the focused window, so it is not enough for the box to exist; it must have
    // the focus.
    s.Then([&] { return HasFocus(ShownWindow(L"Save")); },
           [&] {
             ends.push_back(TextOf(::GetDlgItem(ShownWindow(L"Save"), 1264)));
             return X11Script::Args{"key", "Return"};
           });
  };
  save();
  stopQuestion("Escape", &heldOnNo);  // No
  endMessage();
  save();
  stopQuestion("Return", &heldOnYes);  // Yes
  s.Then([&] { return !ShownWindow(L"Stop") && app.m_bBusy.load() == 0; },
         [&] {
           // A stopped save must end without a word: neither the progress window nor an end
           // message may be left.
           goneAfterYes = !ShownWindow(L"Saving metadata") && !ShownWindow(L"Save");
           for (const auto& e : fs::directory_iterator(out)) afterStop.push_back(e.path().filename().string());
           return X11Script::Args{};
         });
  save();
  endMessage();
  // Has no action of its own; it keeps the script from finishing before the last box is closed and
  // the job is over.
  s.Then([&] { return !ShownWindow(L"Save") && app.m_bBusy.load() == 0; }, [] { return X11Script::Args{}; });
  const bool done = s.Run(
      {},
      [&] {
        for (const wchar_t* t : {L"Save", L"Stop", L"   Destination Path", L"Browse For Folder"})
          if (HWND h = ShownWindow(t)) ::PostMessage(h, WM_COMMAND, IDOK, 0);
      },
      240000);
  EXPECT_TRUE(done) << "stopped before action " << s.Next();
  EXPECT_TRUE(heldOnNo);
  EXPECT_TRUE(heldOnYes);
  EXPECT_TRUE(goneAfterYes);
  EXPECT_EQ(afterStop, std::vector<std::string>{"clip_1.mp4"});
  // The third copy takes the next free name (the stopped save had counted one).
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[0], CString(L"Metadata saved in clip_1.mp4."));
  const CString head = L"Metadata saved in ";
  ASSERT_EQ(ends[1].Left(head.GetLength()), head);
  // Cuts out the file name by dropping the 18 characters of the head and the final full stop:
  // "Metadata saved in clip_3.mp4." has 29 characters, and 29 - 18 - 1 leaves the 10 of
  // clip_3.mp4.
  const std::string third = ends[1].Mid(head.GetLength(), ends[1].GetLength() - head.GetLength() - 1).ToUtf8();
  EXPECT_NE(third, "clip_1.mp4");
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(out)) left.push_back(e.path().filename().string());
  // Directory order is unspecified, so the names are sorted. The expected list puts clip_1.mp4
  // first, which holds for a higher number such as clip_2.mp4.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"clip_1.mp4", third}));
  for (const std::string& name : {std::string("clip_1.mp4"), third}) {
    const testmedia::MediaInfo info = testmedia::probe_media(out + "/" + name);
    ASSERT_TRUE(info.opened) << name << ": " << info.error;
    // The first copy was paused halfway and resumed, so its full length shows that the pause lost
    // nothing.
    EXPECT_NEAR(info.duration, 30.0, 0.3) << name;
  }
  main.DestroyWindow();
  // main is about to go out of scope, and the application outlives it.
  app.m_pMainWnd = nullptr;
  app.m_bMetadataMode = 0;
  app.m_arrSourceFiles.RemoveAll();
}

}  // namespace
