// The program on an X server of its own, driven by xdotool: while a box or a
// dialog of the main window is up, or a job's progress window, the main
// window takes no clicks and no keys, and the focus (read from the server)
// stays with the box or the progress window, or comes back to it when the
// main window is given the focus as a window manager's click gives it.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"

// Last: its macros would clash with the names above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using orv::test::OnPath;
using orv::test::Within;
using orv::test::X11Test;

class MainWindowModalX11 : public X11Test {
 protected:
  // The main window's controls, in its template's units.
  struct Du {
    int x, y, cx, cy;
  };
  static constexpr Du kConvert{582, 400, 70, 22}, kAddFile{10, 400, 70, 22}, kBigAdd{295, 217, 72, 66},
      kSelectAll{10, 92, 10, 10}, kMerge{90, 92, 10, 10}, kOutputFormat{570, 89, 84, 16}, kGifMaker{108, 45, 88, 24},
      kAbout{546, 12, 19, 15}, kUpdate{590, 12, 19, 15};
  bool Press(unsigned long main, Du c) { return ClickDu(main, c.x, c.y, c.cx, c.cy); }

  unsigned long Focus() {
    ::Window w = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &w, &revert);
    return w;
  }
  bool FocusComesTo(unsigned long xid) { return Within(30000, [&] { return Focus() == xid; }); }

  // The names of the shown top-level windows (no window manager: the
  // program's windows are the root's children).
  std::vector<std::string> Shown() {
    std::vector<std::string> names;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n)) return names;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable)
        names.push_back(NetWmName(children[i]));
    }
    if (children) XFree(children);
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Joined(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += "[" + n + "] ";
    return s;
  }
  bool OnlyMainShown() {
    return Within(30000, [&] { return Shown() == std::vector<std::string>{"Orvandel"}; });
  }

  // A box or dialog is up over the main window: it has the focus; a click
  // on the main window's `poke` control starts nothing and leaves the focus
  // with it; the main window given the focus (as a window manager's click
  // does) gives it back; the window manager's close ends the box, and then
  // only the main window shows: no second road ran under the box.
  void HoldsTheMainWindow(unsigned long main, unsigned long box, Du poke, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_NE(box, 0u);
    EXPECT_TRUE(FocusComesTo(box)) << "focus on " << Focus();
    ASSERT_TRUE(Press(main, poke));
    EXPECT_TRUE(Xdo({"windowfocus", std::to_string(main)}));
    EXPECT_TRUE(FocusComesTo(box)) << "the main window kept the focus it was given";
    Shot(box, "modal_" + what + ".png");
    SendDeleteTo(box);
    EXPECT_TRUE(OnlyMainShown()) << Joined(Shown());
    EXPECT_TRUE(FocusComesTo(main));
  }

  void AddFiles(unsigned long main, Du add, const fs::path& folder, const std::string& names) {
    ASSERT_TRUE(Press(main, add));
    const unsigned long open = FindShown("^Open$");
    ASSERT_NE(open, 0u);
    ASSERT_TRUE(TypeLine(open, folder.string()));
    ASSERT_TRUE(TypeLine(open, names));
  }
  static void Clip(const fs::path& path, double seconds) {
    testmedia::MediaSpec spec;
    spec.path = path.string();
    spec.duration = seconds;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  }
  // A row's thumbnail has come: the clips are listed.
  bool Listed(unsigned long main) {
    return WaitForPixel(main, orv::test::DialogPx(122), orv::test::DialogPx(172), orv::test::PicturePixel, 300000) &&
           Within(300000, [&] { return FindShown("^Adding Files$", 0) == 0; });
  }
};

// Every box and dialog the main window's roads open, one after another in
// one program: each holds the main window while it is up.
TEST_F(MainWindowModalX11, EveryBoxAndDialogHoldsTheMainWindow) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const fs::path root = fs::path(::testing::TempDir()) / ("modal_boxes_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path clips = root / "clips";
  fs::create_directories(clips);
  for (const char* name : {"m1.mkv", "m2.mkv", "m3.mkv"}) Clip(clips / name, 1.0);
  std::string error;
  ASSERT_TRUE(testmedia::make_damaged((clips / "m1.mkv").string(), (clips / "bad.mkv").string(),
                                      testmedia::DamageKind::Empty, &error))
      << error;
  pid_t app = SpawnProgram(ORVANDEL_EXE, "modal_boxes_home");
  ASSERT_GT(app, 0);
  const unsigned long main = FindShown("^Orvandel$");
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(WaitForPixel(main, 400, 3, [](unsigned long p) { return p == 0x272637; }));
  ASSERT_TRUE(FocusComesTo(main));

  // The empty list's dialogs.
  ASSERT_TRUE(Press(main, kAbout));
  HoldsTheMainWindow(main, FindShown("^About$"), kGifMaker, "about");
  ASSERT_TRUE(Press(main, kUpdate));
  HoldsTheMainWindow(main, FindShown("^Update Wizard$"), kAbout, "update");
  SendDeleteTo(main);
  HoldsTheMainWindow(main, FindShown("^Exit$"), kAbout, "close_question");
  ASSERT_TRUE(Press(main, kGifMaker));
  HoldsTheMainWindow(main, FindShown("^GIF Maker$"), kAbout, "gif_source");
  ASSERT_TRUE(Press(main, kBigAdd));
  HoldsTheMainWindow(main, FindShown("^Open$"), kAbout, "open");

  // A file that cannot be read, said while the files are checked (the
  // "Adding Files" window is up under the box).
  AddFiles(main, kBigAdd, clips, "\"m1.mkv\" \"m2.mkv\" \"m3.mkv\" \"bad.mkv\"");
  if (HasFatalFailure()) return;
  const unsigned long invalid = FindShown("^(Invalid File|Information)$");
  ASSERT_NE(invalid, 0u) << Joined(Shown());
  EXPECT_TRUE(FocusComesTo(invalid));
  ASSERT_TRUE(Press(main, kAbout));
  EXPECT_TRUE(Xdo({"windowfocus", std::to_string(main)}));
  EXPECT_TRUE(FocusComesTo(invalid)) << "the main window kept the focus it was given";
  SendDeleteTo(invalid);
  ASSERT_TRUE(Listed(main));
  EXPECT_TRUE(OnlyMainShown()) << Joined(Shown());

  // The list's dialogs and the convert and merge refusals.
  ASSERT_TRUE(Press(main, kOutputFormat));
  HoldsTheMainWindow(main, FindShown("Output Format$"), kConvert, "output_format");
  ASSERT_TRUE(Press(main, kConvert));
  HoldsTheMainWindow(main, FindShown("Destination Path$"), kConvert, "destination");
  ASSERT_TRUE(Press(main, kSelectAll));  // every row unticked
  ASSERT_TRUE(Press(main, kConvert));
  HoldsTheMainWindow(main, FindShown("^Convert File$"), kConvert, "nothing_ticked");
  ASSERT_TRUE(Press(main, kMerge));
  HoldsTheMainWindow(main, FindShown("^Merge Files$"), kConvert, "merge_needs_two");
  ASSERT_TRUE(Press(main, kSelectAll));  // ticked again
  ASSERT_TRUE(Press(main, kMerge));
  // One source deleted since it was added: Convert, Save, and the refusal
  // over the "Merging File" window.
  fs::remove(clips / "m3.mkv");
  ASSERT_TRUE(Press(main, kConvert));
  const unsigned long dest = FindShown("Destination Path$");
  ASSERT_NE(dest, 0u);
  ASSERT_TRUE(ClickDu(dest, 336, 99, 70, 18));
  const unsigned long refusal = FindShown("^Error$");
  ASSERT_NE(refusal, 0u) << Joined(Shown());
  // A click on Convert, then Return: the box takes the Return and ends; no
  // second Convert ran under it.
  EXPECT_TRUE(FocusComesTo(refusal));
  ASSERT_TRUE(Press(main, kConvert));
  EXPECT_TRUE(FocusComesTo(refusal)) << "focus on " << Focus();
  EXPECT_TRUE(Xdo({"key", "Return"}));
  EXPECT_TRUE(OnlyMainShown()) << Joined(Shown());
  EXPECT_TRUE(FocusComesTo(main));
  // The same box again, the main window given the focus meanwhile.
  ASSERT_TRUE(Press(main, kConvert));
  ASSERT_TRUE(ClickDu(FindShown("Destination Path$"), 336, 99, 70, 18));
  HoldsTheMainWindow(main, FindShown("^Error$"), kConvert, "merge_refusal");
  CloseProgram(main, app);
}

// During a conversion the keys belong to "Saving File": a click on the main
// window, or the focus given to it, leaves or gives the focus back to the
// progress window, where Esc asks to stop; Convert and Add File start
// nothing meanwhile.
TEST_F(MainWindowModalX11, DuringAJobTheProgressWindowKeepsTheFocus) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const fs::path root = fs::path(::testing::TempDir()) / ("modal_job_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path clips = root / "clips";
  fs::create_directories(clips);
  Clip(clips / "long.mp4", 240.0);  // still converting at the end of the test
  pid_t app = SpawnProgram(ORVANDEL_EXE, "modal_job_home");
  ASSERT_GT(app, 0);
  const unsigned long main = FindShown("^Orvandel$");
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(WaitForPixel(main, 400, 3, [](unsigned long p) { return p == 0x272637; }));
  AddFiles(main, kBigAdd, clips, "\"long.mp4\"");
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Listed(main));
  ASSERT_TRUE(Press(main, kConvert));
  const unsigned long dest = FindShown("Destination Path$");
  ASSERT_NE(dest, 0u);
  ASSERT_TRUE(ClickDu(dest, 336, 99, 70, 18));
  const unsigned long saving = FindShown("^Saving File$");
  ASSERT_NE(saving, 0u);
  EXPECT_TRUE(FocusComesTo(saving));

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // A click on the main window leaves the focus with the progress window.
    ASSERT_TRUE(Press(main, kAddFile));
    EXPECT_TRUE(FocusComesTo(saving)) << "focus on " << Focus();
    // Given the focus, the main window gives it back.
    EXPECT_TRUE(Xdo({"windowfocus", std::to_string(main)}));
    EXPECT_TRUE(FocusComesTo(saving)) << "the main window kept the focus it was given";
    // Convert starts nothing; Esc reaches the progress window and asks.
    ASSERT_TRUE(Press(main, kConvert));
    EXPECT_TRUE(Xdo({"key", "Escape"}));
    const unsigned long ask = FindShown("^Stop$");
    ASSERT_NE(ask, 0u) << "Esc did not reach the progress window; " << Joined(Shown());
    EXPECT_TRUE(FocusComesTo(ask));
    // While the question is up, a click and the focus given to the main
    // window leave it with the question.
    ASSERT_TRUE(Press(main, kConvert));
    EXPECT_TRUE(Xdo({"windowfocus", std::to_string(main)}));
    EXPECT_TRUE(FocusComesTo(ask));
    // No (Tab, Return): the job goes on, the focus goes back to it.
    EXPECT_TRUE(Xdo({"key", "Tab"}) && Xdo({"key", "Return"}));
    EXPECT_TRUE(Within(30000, [&] { return FindShown("^Stop$", 0) == 0; }));
    EXPECT_TRUE(FocusComesTo(saving));
    const std::vector<std::string> shown = Shown();
    EXPECT_EQ(shown, (std::vector<std::string>{"Orvandel", "Saving File"})) << Joined(shown);
  }
  // Esc, then Yes (Return): the job stops and its list comes.
  EXPECT_TRUE(Xdo({"key", "Escape"}));
  const unsigned long ask = FindShown("^Stop$");
  ASSERT_NE(ask, 0u);
  EXPECT_TRUE(FocusComesTo(ask));
  EXPECT_TRUE(Xdo({"key", "Return"}));
  const unsigned long results = FindShown("^List Of Converted File\\(s\\)$", 180000);
  ASSERT_NE(results, 0u) << Joined(Shown());
  EXPECT_TRUE(FocusComesTo(results));
  ASSERT_TRUE(ClickDu(results, 226, 169, 55, 16));  // OK
  EXPECT_TRUE(OnlyMainShown()) << Joined(Shown());
  CloseProgram(main, app);
}

}  // namespace
