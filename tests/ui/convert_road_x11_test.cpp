// The program on an X server of its own, driven by xdotool along the whole
// convert road as a person takes it: Add, the open-file dialog (a folder
// typed, then three clips), the rows with their thumbnails, Convert, the
// destination dialog and its folder browser, the progress, the result list
// and its "Click here", then the outputs decoded.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/odd_names.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"

namespace {

namespace fs = std::filesystem;
using orv::test::Clock;
using orv::test::DialogPx;
using orv::test::OnPath;
using orv::test::X11Test;

class ConvertRoadX11 : public X11Test {
 protected:
  // The common dialogs have a caption and a dialog frame: their client area
  // starts 3 pixels in and 3 + 23 down.
  bool ClickClientDu(unsigned long xid, int x, int y, int cx, int cy) {
    const RECT g = ScreenRect(xid);
    return ClickAt(g.left + 3 + DialogPx(x) + DialogPx(cx) / 2, g.top + 26 + DialogPx(y) + DialogPx(cy) / 2);
  }
  // True once no shown window has a matching name.
  bool WaitGone(const std::string& namePattern, int ceilingMs = 60000) {
    const auto until = Clock::now() + std::chrono::milliseconds(ceilingMs);
    for (;;) {
      std::string found;
      Tool({"xdotool", "search", "--onlyvisible", "--name", namePattern}, &found);
      if (found.empty()) return true;
      if (Clock::now() >= until) return false;
      ::poll(nullptr, 0, 100);
    }
  }
  // Add → the open-file dialog: the folder typed and Return (it stays, in
  // that folder), then the names; true once the files are loaded.
  void AddFrom(unsigned long main, const fs::path& folder, const std::string& names, const std::string& shots) {
    ASSERT_TRUE(ClickDu(main, 295, 217, 72, 66));
    const unsigned long open = FindShown("^Open$");
    ASSERT_NE(open, 0u);
    Shot(open, shots + "_open_start.png");
    ASSERT_TRUE(TypeLine(open, folder.string()));
    ASSERT_NE(FindShown("^Open$", 2000), 0u) << "Return on a folder ended the dialog";
    Shot(open, shots + "_open_folder.png");
    ASSERT_TRUE(TypeLine(open, names));
    if (!WaitGone("^Open$")) {
      // Seen with the sanitizer build on a starved machine while a typed
      // character was still queued behind the Return (the Return then found
      // the field empty); what the server showed is kept, and Return is
      // pressed again, as a user would.
      std::string shown, focused;
      Tool({"xdotool", "search", "--onlyvisible", "--name", "^Open$"}, &shown);
      Tool({"xdotool", "getwindowfocus"}, &focused);
      std::istringstream ids(shown);
      for (unsigned long id; ids >> id;) Shot(id, shots + "_open_stayed_" + std::to_string(id) + ".png");
      std::printf("the open dialog stayed after the names and Return; shown: %s, focus: %s\n", shown.c_str(),
                  focused.c_str());
      ASSERT_TRUE(Xdo({"windowfocus", "--sync", std::to_string(open)}) && Xdo({"key", "Return"}));
      ASSERT_TRUE(WaitGone("^Open$")) << "the open dialog stayed after a second Return";
    }
    // The progress shows before the first row does, and goes when the last
    // file's strip is grabbed: looked for only once a row is seen, its
    // absence is the end of the load, not a progress not shown yet.
    ASSERT_TRUE(ThumbnailAt(main, kFirstThumbY, 300000));
    ASSERT_TRUE(WaitGone("^Adding Files$", 300000));
  }
  // A row's thumbnail (the clip's picture, not the list's ground) at that height.
  const int kThumbX = DialogPx(22 + 100), kFirstThumbY = DialogPx(106 + 6 + 60), kRowStep = DialogPx(150);
  bool ThumbnailAt(unsigned long main, int y, int ceilingMs = 20000) {
    return WaitForPixel(main, kThumbX, y, orv::test::PicturePixel, ceilingMs);
  }
  // Convert → the destination dialog → Browse → the folder typed → Save.
  void ConvertInto(unsigned long main, const fs::path& out, const std::string& shots) {
    // A dialog that has not shown after a while: press again, as a user
    // would (a press while it opens goes to the disabled main window).
    unsigned long dest = 0;
    for (int press = 0; press < 10 && !dest; ++press) {
      ASSERT_TRUE(ClickDu(main, 582, 400, 70, 22));
      dest = FindShown("Destination Path$", 3000);
    }
    ASSERT_NE(dest, 0u);
    Shot(dest, shots + "_destination.png");
    ASSERT_TRUE(ClickDu(dest, 344, 45, 55, 16));
    const unsigned long browse = FindShown("^Browse For Folder$");
    ASSERT_NE(browse, 0u);
    Shot(browse, shots + "_browse_start.png");
    // The path field, then the folder typed and Return.
    ASSERT_TRUE(ClickClientDu(browse, 7, 25, 170, 12));
    ASSERT_TRUE(Xdo({"key", "--window", std::to_string(browse), "ctrl+a", "BackSpace"}));
    ASSERT_TRUE(TypeLine(browse, out.string()));
    ASSERT_TRUE(WaitGone("^Browse For Folder$"));
    Shot(dest, shots + "_destination_chosen.png");
    ASSERT_TRUE(ClickDu(dest, 336, 99, 70, 18));
  }
  std::string Clip(const fs::path& folder, const std::string& name, double seconds = 2.0) {
    testmedia::MediaSpec spec;
    spec.path = (folder / name).string();
    spec.duration = seconds;
    spec.width = 320;
    spec.height = 240;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    return spec.path;
  }
  // A stand-in for the desktop's opener: it writes its arguments to a file.
  static void WriteOpener(const fs::path& bin, const fs::path& log) {
    fs::create_directories(bin);
    const fs::path script = bin / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  static std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(ConvertRoadX11, AddThreeClipsConvertIntoAChosenFolderAndOpenIt) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const fs::path root = fs::path(::testing::TempDir()) / ("convert_road_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path clips = root / "clips", out = root / "out", bin = root / "bin", opened = root / "opened.txt";
  fs::create_directories(clips);
  fs::create_directories(out);
  for (const char* name : {"a.mp4", "b.mkv", "c.avi"}) Clip(clips, name);
  WriteOpener(bin, opened);
  const char* path = std::getenv("PATH");
  pid_t app = SpawnProgram(ORVANDEL_EXE, "convert_road_home",
                           {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")});
  ASSERT_GT(app, 0);
  const unsigned long main = FindShown("^Orvandel$");
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(WaitForPixel(main, 400, 3, [](unsigned long p) { return p == 0x272637; }));

  // Add → the open-file dialog, its file name field focused.
  AddFrom(main, clips, "\"a.mp4\" \"b.mkv\" \"c.avi\"", "road");
  if (HasFatalFailure()) return;
  // Each row shows its thumbnail.
  EXPECT_TRUE(ThumbnailAt(main, kFirstThumbY));
  EXPECT_TRUE(ThumbnailAt(main, kFirstThumbY + kRowStep));
  const RECT m = ScreenRect(main);
  Shot(main, "road_rows.png");
  // The third row is below the list area: the wheel brings it up.
  ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(m.left + 300), std::to_string(m.top + 300), "click", "5",
                   "click", "5"}));
  EXPECT_TRUE(ThumbnailAt(main, kFirstThumbY));
  Shot(main, "road_rows_scrolled.png");
  ASSERT_TRUE(Xdo({"click", "4", "click", "4"}));

  // Convert → the destination dialog → Browse → the folder browser → Save.
  ConvertInto(main, out, "road");
  if (HasFatalFailure()) return;
  // The progress → the result list.
  const unsigned long saving = FindShown("^Saving File$");
  if (saving) Shot(saving, "road_saving.png");
  const unsigned long results = FindShown("^List Of Converted File\\(s\\)$", 180000);
  ASSERT_NE(results, 0u);
  Shot(results, "road_results.png");
  ASSERT_TRUE(ClickDu(results, 8, 172, 40, 10));
  ASSERT_TRUE(WaitGone("^List Of Converted File\\(s\\)$"));
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (ReadAll(opened).empty() && Clock::now() < until) ::poll(nullptr, 0, 100);
  EXPECT_EQ(ReadAll(opened), out.string() + "\n");

  for (const char* name : {"a_1.mp4", "b_1.mkv", "c_1.avi"}) {
    const testmedia::MediaInfo info = testmedia::probe_media((out / name).string(), testmedia::Count::Frames);
    ASSERT_TRUE(info.opened) << name << ": " << info.error;
    const testmedia::StreamInfo* video = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr) << name;
    EXPECT_EQ(video->width, 320) << name;
    EXPECT_GT(video->frames, 40) << name;
    EXPECT_EQ(video->decode_errors, 0) << name;
  }
  CloseProgram(main, app);
}

// Cancel in the progress asks first and the job waits: No goes on, Yes stops
// the batch; the jobs after it do not run, and the program still closes.
TEST_F(ConvertRoadX11, CancelAsksThenStopsTheBatch) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const fs::path root = fs::path(::testing::TempDir()) / ("convert_stop_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path clips = root / "clips", out = root / "out";
  fs::create_directories(clips);
  fs::create_directories(out);
  // Long enough that the first job still runs when the question answers;
  // made once and copied (three such clips took most of the test's time on a
  // loaded machine).
  const std::string first = Clip(clips, "a.mp4", 240.0);
  for (const char* name : {"b.mp4", "c.mp4"}) fs::copy_file(first, clips / name);
  pid_t app = SpawnProgram(ORVANDEL_EXE, "convert_stop_home");
  ASSERT_GT(app, 0);
  const unsigned long main = FindShown("^Orvandel$");
  ASSERT_NE(main, 0u);
  AddFrom(main, clips, "\"a.mp4\" \"b.mp4\" \"c.mp4\"", "stop");
  if (HasFatalFailure()) return;
  ConvertInto(main, out, "stop");
  if (HasFatalFailure()) return;
  const unsigned long saving = FindShown("^Saving File$");
  ASSERT_NE(saving, 0u);
  // Cancel → "Stop" → No: the progress stays.
  ASSERT_TRUE(ClickDu(saving, 249, 74, 55, 16));
  unsigned long ask = FindShown("^Stop$");
  ASSERT_NE(ask, 0u);
  Shot(ask, "stop_question.png");
  ASSERT_TRUE(ClickDu(ask, 249, 76, 55, 16));
  ASSERT_TRUE(WaitGone("^Stop$"));
  EXPECT_NE(FindShown("^Saving File$", 2000), 0u);
  // Cancel → Yes: the batch ends with the result list.
  ASSERT_TRUE(ClickDu(saving, 249, 74, 55, 16));
  ask = FindShown("^Stop$");
  ASSERT_NE(ask, 0u);
  ASSERT_TRUE(ClickDu(ask, 189, 76, 55, 16));
  const unsigned long results = FindShown("^List Of Converted File\\(s\\)$", 180000);
  ASSERT_NE(results, 0u);
  Shot(results, "stop_results.png");
  // No complete output of the whole length for the stopped job and the ones after it.
  int whole = 0;
  for (const char* name : {"a_1.mp4", "b_1.mp4", "c_1.mp4"}) {
    const testmedia::MediaInfo info = testmedia::probe_media((out / name).string(), testmedia::Count::None);
    whole += info.opened && info.duration > 239.0;
  }
  EXPECT_LT(whole, 2);
  EXPECT_FALSE(fs::exists(out / "a_1.mp4")) << "the last job ran after Yes";  // the list converts last first
  ASSERT_TRUE(ClickDu(results, 226, 169, 55, 16));                            // OK
  ASSERT_TRUE(WaitGone("^List Of Converted File\\(s\\)$"));
  CloseProgram(main, app);
}

// The stop road of "Saving File" with real keys, twice in one program: Esc
// asks and the job waits, Esc there answers No and the file is made; the
// next Convert, Esc then Return (Yes): the batch ends with its result list,
// no part of the file is left, hidden or not, and the program goes on to
// its close.
TEST_F(ConvertRoadX11, EscThenNoConvertsEscThenYesStopsAndLeavesNothing) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const fs::path root = fs::path(::testing::TempDir()) / ("convert_esc_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path clips = root / "clips", out = root / "out";
  fs::create_directories(clips);
  fs::create_directories(out);
  Clip(clips, "a.mp4", 60.0);
  pid_t app = SpawnProgram(ORVANDEL_EXE, "convert_esc_home");
  ASSERT_GT(app, 0);
  const unsigned long main = FindShown("^Orvandel$");
  ASSERT_NE(main, 0u);
  AddFrom(main, clips, "\"a.mp4\"", "esc");
  if (HasFatalFailure()) return;
  auto press = [&](unsigned long xid, const char* key) {
    return Xdo({"windowfocus", "--sync", std::to_string(xid)}) && Xdo({"key", key});
  };
  auto names = [&] {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(out)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    return left;
  };
  for (const char* answer : {"Escape", "Return"}) {
    SCOPED_TRACE(answer);
    ConvertInto(main, out, "esc");
    if (HasFatalFailure()) return;
    const unsigned long saving = FindShown("^Saving File$");
    ASSERT_NE(saving, 0u);
    ASSERT_TRUE(press(saving, "Escape"));
    const unsigned long ask = FindShown("^Stop$");
    ASSERT_NE(ask, 0u);
    // The job waits while the question is open: the window stays.
    EXPECT_EQ(FindShown("^List Of Converted File\\(s\\)$", 0), 0u);
    ASSERT_TRUE(press(ask, answer));
    ASSERT_TRUE(WaitGone("^Stop$"));
    const unsigned long results = FindShown("^List Of Converted File\\(s\\)$", 300000);
    ASSERT_NE(results, 0u);
    Shot(results, std::string("esc_results_") + answer + ".png");
    EXPECT_EQ(FindShown("^Saving File$", 0), 0u);
    ASSERT_TRUE(ClickDu(results, 226, 169, 55, 16));  // OK
    ASSERT_TRUE(WaitGone("^List Of Converted File\\(s\\)$"));
    // No: the file is made whole. Yes: nothing more is left.
    EXPECT_EQ(names(), std::vector<std::string>{"a_1.mp4"});
  }
  const testmedia::MediaInfo info = testmedia::probe_media((out / "a_1.mp4").string());
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_NEAR(info.duration, 60.0, 0.5);
  CloseProgram(main, app);
}

// A keyboard user: Return and Esc end the information box and the
// output-format dialog (Return is its OK); the window manager's close during
// a conversion asks to stop, No goes on, Yes (Return, the default) stops the
// job, removes its temporary file and ends the program.
TEST_F(ConvertRoadX11, KeysEndTheDialogsAndACloseDuringAConversionStopsIt) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const fs::path root = fs::path(::testing::TempDir()) / ("convert_keys_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path clips = root / "clips", out = root / "out";
  fs::create_directories(clips);
  fs::create_directories(out);
  Clip(clips, "a.mp4", 240.0);  // still converting when the close comes
  pid_t app = SpawnProgram(ORVANDEL_EXE, "convert_keys_home");
  ASSERT_GT(app, 0);
  const unsigned long main = FindShown("^Orvandel$");
  ASSERT_NE(main, 0u);
  AddFrom(main, clips, "\"a.mp4\"", "keys");
  if (HasFatalFailure()) return;
  auto press = [&](unsigned long xid, const char* key) {
    return Xdo({"windowfocus", "--sync", std::to_string(xid)}) && Xdo({"key", key});
  };
  // Select All unticks the row: Convert says so, and the box takes Return, then Esc.
  ASSERT_TRUE(ClickDu(main, 10, 92, 10, 10));
  for (const char* key : {"Return", "Escape"}) {
    ASSERT_TRUE(ClickDu(main, 582, 400, 70, 22));
    const unsigned long box = FindShown("^Convert File$");
    ASSERT_NE(box, 0u) << key;
    if (std::string(key) == "Return") Shot(box, "keys_convert_file.png");
    ASSERT_TRUE(press(box, key));
    EXPECT_TRUE(WaitGone("^Convert File$", 20000)) << key;
  }
  ASSERT_TRUE(ClickDu(main, 10, 92, 10, 10));
  for (const char* key : {"Escape", "Return"}) {
    ASSERT_TRUE(ClickDu(main, 570, 89, 84, 16));
    const unsigned long format = FindShown("Output Format$");
    ASSERT_NE(format, 0u) << key;
    ASSERT_TRUE(press(format, key));
    EXPECT_TRUE(WaitGone("Output Format$", 20000)) << key;
  }

  ConvertInto(main, out, "keys");
  if (HasFatalFailure()) return;
  ASSERT_NE(FindShown("^Saving File$"), 0u);
  // The job writes its temporary file (no file stands under the final name).
  EXPECT_TRUE(orv::test::Within(120000, [&] { return !fs::is_empty(out); }));
  // The window manager's close: the stop question; No (Tab, Return) goes on.
  SendDeleteTo(main);
  unsigned long ask = FindShown("^Stop$");
  ASSERT_NE(ask, 0u);
  Shot(ask, "keys_close_stop.png");
  ASSERT_TRUE(Xdo({"windowfocus", "--sync", std::to_string(ask)}) && Xdo({"key", "Tab"}));
  ASSERT_TRUE(Xdo({"key", "Return"}));
  ASSERT_TRUE(WaitGone("^Stop$"));
  EXPECT_NE(FindShown("^Saving File$", 2000), 0u);
  EXPECT_NE(FindShown("^Orvandel$", 2000), 0u);
  // Again, Yes: the job stops and the program ends.
  SendDeleteTo(main);
  ask = FindShown("^Stop$");
  ASSERT_NE(ask, 0u);
  ASSERT_TRUE(press(ask, "Return"));
  const int status = WaitForExit(app, 120000);
  ASSERT_NE(status, -1) << "the program did not end after Yes";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::string left;
  for (const auto& e : fs::directory_iterator(out)) left += e.path().filename().string() + " ";
  EXPECT_TRUE(left.empty()) << left;
}

// The names users have, typed on a desktop whose locale writes a decimal
// comma: the folder "Überblick ñ" typed into the open-file dialog, every
// typeable odd name typed at once, converted into a folder with the
// characters that matter to filter graphs, the outputs decoded.
TEST_F(ConvertRoadX11, OddNamesUnderADecimalCommaLocale) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const fs::path root = fs::path(::testing::TempDir()) / ("odd_road_" + std::to_string(::getpid()));
  fs::remove_all(root);
  // Lower case: xdotool types a capital it has no key for as the small letter.
  const fs::path clips = root / "\xC3\xBC" "berblick \xC3\xB1", out = root / "out \xE6\x97\xA5 [1],a;b='c'";
  fs::create_directories(clips);
  fs::create_directories(out);
  std::vector<std::string> env;
  if (orv::test::UseLocale("de_DE.UTF-8", root.native())) {
    env = {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"};
    if (const char* locpath = std::getenv("LOCPATH")) env.push_back(std::string("LOCPATH=") + locpath);
  } else {
    std::printf("de_DE.UTF-8 cannot be made here: run under C.UTF-8\n");
    env = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  }
  std::setlocale(LC_ALL, "C");
  std::string names;
  std::vector<std::string> stems;
  for (const auto& n : orv::test::OddNames()) {
    const std::string label = n.label;
    // Typed: not the bytes that are no UTF-8, nor a quote inside a list of quoted names.
    if (label == "invalid" || label == "quotes" || label == "long") continue;
    std::string stem = n.stem;
    for (std::size_t at; (at = stem.find("\xC3\x9C")) != std::string::npos;) stem.replace(at, 2, "\xC3\xBC");
    Clip(clips, stem + ".mp4", 1.0);
    names += "\"" + stem + ".mp4\" ";
    stems.push_back(stem);
  }
  // Typed by keys of their own: a key remapped per letter races a slow program.
  ASSERT_TRUE(KeysFor(clips.string() + names + out.string()));
  pid_t app = SpawnProgram(ORVANDEL_EXE, "odd_road_home", env);
  ASSERT_GT(app, 0);
  const unsigned long main = FindShown("^Orvandel$");
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(WaitForPixel(main, 400, 3, [](unsigned long p) { return p == 0x272637; }));
  AddFrom(main, clips, names, "odd");
  if (HasFatalFailure()) return;
  ConvertInto(main, out, "odd");
  if (HasFatalFailure()) return;
  const unsigned long results = FindShown("^List Of Converted File\\(s\\)$", 300000);
  ASSERT_NE(results, 0u);
  Shot(results, "odd_results.png");
  for (const std::string& stem : stems) {
    const fs::path made = out / (stem + "_1.mp4");
    SCOPED_TRACE(made.native());
    const testmedia::MediaInfo info = testmedia::probe_media(made.native(), testmedia::Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    const testmedia::StreamInfo* video = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_GT(video->frames, 15);
    EXPECT_NEAR(info.duration, 1.0, 0.3);
  }
  ASSERT_TRUE(ClickDu(results, 226, 169, 55, 16));  // OK
  ASSERT_TRUE(WaitGone("^List Of Converted File\\(s\\)$"));
  CloseProgram(main, app);
}

}  // namespace
