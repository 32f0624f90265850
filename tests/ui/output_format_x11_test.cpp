// The output format road on a real X server, driven by xdotool as a user
// takes it: one listed clip, Output Format → Video → MKV at 1280x720 → OK,
// then Add File with a clip of another size, Convert, Save, the result list;
// both outputs are read back: Matroska at the chosen size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "controls/CDropButton.h"
#include "controls/CDropList.h"
#include "controls/CListCtrlCustom.h"
#include "platform/comdlg/commdlg.h"
#include "platform/sys/shell.h"
#include "tests/app/app_test_env.h"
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

// Each test queues its steps in an X11Script before any dialog exists: a step pairs a condition to
// wait for with an action returning what to click. Run then opens the main dialog modally and
// plays the steps against it. As a queued lambda runs much later, it looks windows up afresh
// instead of keeping a handle. What the lambdas collect is checked after Run, when the dialog has
// closed.
class OutputFormatX11 : public orv::test::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
    // asked for here before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    orv::test::RegisterTestProduct(env_, "3.1.0.2", "Home");
    out_ = env_.Path("out folder");
    fs::create_directories(out_);
    // Stands in for the folder dialog: whoever asks for a folder gets out_ at once. The lambda
    // holds this, so TearDown has to clear it before the fixture goes.
    orv::platform::SetFolderDialogHook([this](const BROWSEINFOW&) {
      orv::platform::FolderDialogAnswer a;
      a.ok = true;
      a.path = CString::FromUtf8(out_.c_str()).Str();
      return a;
    });
    // theApp is global and outlives each test, so lists and settings left by an earlier test would
    // otherwise show up as extra rows or a preset format.
    CBrannochApp& app = theApp;
    app.m_arrSourceFiles.RemoveAll();
    app.m_arrThumbnails.RemoveAll();
    app.m_arrGlobalSettings.RemoveAll();
    app.m_arrFileSettings.RemoveAll();
    app.m_stOutputSettings = AdvancedSet();
    app.m_strOutputFormat.Empty();
    app.m_strTargetInfo.Empty();
    app.m_nOutputMode = 2;
    app.m_nOutputTab = 1;
  }
  void TearDown() override {
    orv::platform::SetFolderDialogHook(nullptr);
    orv::platform::SetFileDialogHook(nullptr);
    // The main window was a local of the test body and is already destroyed here, so the pointer
    // must not stay behind for the next test.
    theApp.m_pMainWnd = nullptr;
    X11Test::TearDown();
  }
  std::string Clip(const std::string& name, int width, int height) {
    testmedia::MediaSpec spec;
    spec.path = env_.Path(name);
    spec.duration = 1.0;
    spec.width = width;
    spec.height = height;
    std::string error;
    // EXPECT, not ASSERT, because a fatal assertion cannot return from a function with a result;
    // the path comes back even when making the clip failed.
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    return spec.path;
  }
  static int RowCount() {
    CListCtrlCustom* list = theApp.m_pFileList;
    return list && list->GetSafeHwnd() ? list->GetItemCount() : 0;
  }
  static HWND Dialog() { return ShownWindow(L"   Output Format"); }
  // FromHandlePermanent gives only the object already attached to the window, never a temporary
  // CWnd, which is what lets the cast to CDropButton hold. Null means that the dialog or the
  // button is not there yet.
  static CDropButton* Drop(int id) {
    HWND button = Dialog() ? ::GetDlgItem(Dialog(), id) : nullptr;
    return button ? static_cast<CDropButton*>(CWnd::FromHandlePermanent(button)) : nullptr;
  }
  // A drop list `id` opened, then its item `text` clicked.
  void Pick(X11Script& s, int id, const wchar_t* text) {
    // Drop gives null until the dialog has the button, so this condition also covers the steps
    // below, which use the pointer without asking again.
    s.Then([id] { return Drop(id) && ::IsWindowVisible(Drop(id)->GetSafeHwnd()); },
           [id] { return X11Script::ClickOn(Drop(id)->GetSafeHwnd()); });
    s.Then([id] { return Drop(id)->IsDropListShown(); },
           [id, text] {
             CDropList* list = Drop(id)->GetDropList();
             const int i = list->FindStringExact(-1, text);
             CRect r;
             list->GetWindowRect(&r);
             // Aims at the middle of row i, counted from the top of an unscrolled list: with rows
             // 20 high and i = 3 the click lands 3 * 20 + 10 = 70 below the top. A text not in the
             // list gives i = -1 and a point above it, and the next step then never sees its text.
             return X11Script::ClickAt(POINT{r.left + 20, r.top + i * list->ItemHeight() + list->ItemHeight() / 2});
           });
    // Clicks nothing; it holds back later steps until the button shows the choice, so that OK
    // cannot come before the selection has taken effect.
    s.Then([id, text] { return TextOf(Drop(id)->GetSafeHwnd()) == text; }, [] { return X11Script::Args{}; });
  }

  // Files listed as the loader hands them over.
  static void List(CBrannochDlg& dlg, const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
      theApp.m_arrSourceFiles.Add(CString::FromUtf8(p.c_str()));
      // The index passed is that of the path just added, so the array must grow first: the first
      // file of an empty list gets 1 - 1 = 0.
      dlg.AddListRowFromFile(CString::FromUtf8(p.c_str()), static_cast<int>(theApp.m_arrSourceFiles.GetSize()) - 1);
    }
  }
  // Output Format → Video or Audio → `format` → OK, Convert, the
  // destination, then the result list read ("name status" per row) and
  // closed, and the program's close question answered.
  void ConvertTo(X11Script& s, CBrannochDlg& dlg, const wchar_t* format, bool audio, std::vector<std::string>& rows) {
    // Null until DoModal has created the window, which is why the first step can be queued now and
    // simply waits.
    auto main = [&dlg] { return dlg.GetSafeHwnd(); };
    s.Then([this, main] { return main() && Viewable(main()); },
           [main] { return X11Script::ClickOn(::GetDlgItem(main(), 1021)); });
    s.Then([this] { return Dialog() && Viewable(Dialog()); },
           [audio] { return X11Script::ClickOn(::GetDlgItem(Dialog(), audio ? 1136 : 1135)); });
    Pick(s, 1262, format);
    // No waiting needed: the last step of Pick has already seen the chosen text.
    s.Then([] { return true; }, [] { return X11Script::ClickOn(::GetDlgItem(Dialog(), 3)); });
    s.Then([] { return !Dialog(); }, [main] { return X11Script::ClickOn(::GetDlgItem(main(), IDC_MAIN_CONVERT)); });
    auto destination = [] { return ShownWindow(L"   Destination Path"); };
    s.Then([this, destination] { return destination() && Viewable(destination()); },
           [destination] { return X11Script::ClickOn(::GetDlgItem(destination(), 1261)); });
    // The path in the field shows that the hook's answer has reached the dialog; OK before that
    // would confirm another destination.
    s.Then([this, destination] { return TextOf(::GetDlgItem(destination(), 1286)) == CString::FromUtf8(out_.c_str()).Str(); },
           [destination] { return X11Script::ClickOn(::GetDlgItem(destination(), IDOK)); });
    auto results = [] { return ShownWindow(L"List Of Converted File(s)"); };
    // The whole conversion passes while this condition is waiting, so it takes up most of the time
    // allowed to Run.
    s.Then([this, results] { return results() && Viewable(results()); },
           [this, results, &rows] {
             auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(results(), 1064)));
             // Rows are read before the click that closes the list. Column 1 holds a path, cut to
             // its file name, and column 2 the status, giving for example "s48.mkv Completed".
             for (int i = 0; i < list->GetItemCount(); ++i)
               rows.push_back(fs::path(list->GetItemText(i, 1).ToUtf8()).filename().string() + " " +
                              list->GetItemText(i, 2).ToUtf8());
             Grab(results());
             return X11Script::ClickOn(::GetDlgItem(results(), IDOK));
           });
    s.Then([results] { return !results(); }, [main] { return X11Script::ClickOn(::GetDlgItem(main(), IDCANCEL)); });
    s.Then([] { return ShownWindow(L"Exit") || ShownWindow(L"Information") || ShownWindow(L"Question"); },
           [] {
             // The question may come under any of three titles; the box is looked up again here,
             // in a fixed order, since the condition passes on no handle.
             HWND box = ShownWindow(L"Exit")       ? ShownWindow(L"Exit")
                        : ShownWindow(L"Question") ? ShownWindow(L"Question")
                                                   : ShownWindow(L"Information");
             return X11Script::ClickOn(::GetDlgItem(box, IDCANCEL));
           });
    // A failed ASSERT leaves only this helper, so callers must check HasFatalFailure before they
    // use rows.
    ASSERT_TRUE(s.Run([&] { dlg.DoModal(); },
                      [&] {
                        // The way out when the steps get stuck: windows are closed from the
                        // innermost outwards, because the main dialog's DoModal cannot return
                        // while a modal dialog opened from it is still running.
                        if (HWND r = results()) ::SendMessage(r, WM_COMMAND, IDOK, 0);
                        if (HWND w = destination()) ::SendMessage(w, WM_COMMAND, 2, 0);
                        if (HWND w = Dialog()) ::SendMessage(w, WM_COMMAND, 1000, 0);
                        if (dlg.GetSafeHwnd()) dlg.EndDialog(IDCANCEL);
                      },
                      240000))
        << "stopped before action " << s.Next();
  }

  orv::test::ScratchEnv env_;
  std::string out_;
};

TEST_F(OutputFormatX11, MkvForAllThenALateFileBothWriteMatroska) {
  const std::string first = Clip("first.mp4", 320, 180);
  const std::string late = Clip("late clip.mp4", 480, 270);
  // The late clip's path is captured by value, so the hook does not depend on the test's locals.
  orv::platform::SetFileDialogHook([late](const OPENFILENAMEW&, bool) {
    orv::platform::FileDialogAnswer a;
    a.ok = true;
    a.paths.push_back(CString::FromUtf8(late.c_str()).Str());
    return a;
  });
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<std::wstring> formats, targets;
  std::vector<std::wstring> statuses;
  X11Script s(server_->Display());
  auto main = [&] { return dlg.GetSafeHwnd(); };
  s.Then([&] { return main() && Viewable(main()); },
         [&] {
           // Added inside the step, not before Run, because the row needs the list window that
           // DoModal creates. SetUp emptied the array, so the index is 0.
           theApp.m_arrSourceFiles.Add(CString::FromUtf8(first.c_str()));
           dlg.AddListRowFromFile(CString::FromUtf8(first.c_str()), 0);
           return X11Script::ClickOn(::GetDlgItem(main(), 1021));
         });
  s.Then([this] { return Dialog() && Viewable(Dialog()); }, [] { return X11Script::ClickOn(::GetDlgItem(Dialog(), 1135)); });
  Pick(s, 1262, L"MKV");
  Pick(s, 1263, L"1280x720");
  s.Then([] { return true; }, [] { return X11Script::ClickOn(::GetDlgItem(Dialog(), 3)); });
  // Add File: the open-file dialog answers with the late clip.
  s.Then([] { return !Dialog(); }, [&] { return X11Script::ClickOn(::GetDlgItem(main(), IDC_MAIN_ADD_FILE)); });
  // The second row alone is not enough: the busy flag and the loader thread must be clear too, so
  // that the row texts are read after loading has ended.
  s.Then([] { return RowCount() == 2 && theApp.m_bBusy == 0 && theApp.m_pLoadThread == nullptr; },
         [&] {
           CListCtrlCustom* list = theApp.m_pFileList;
           for (int r = 0; r < list->GetItemCount(); ++r) {
             HWND row = list->GetCellWindow(r, 1)->GetSafeHwnd();
             formats.push_back(TextOf(::GetDlgItem(row, IDC_ROW_FORMAT)));
             targets.push_back(TextOf(::GetDlgItem(row, IDC_ROW_TARGET)));
           }
           return X11Script::ClickOn(::GetDlgItem(main(), IDC_MAIN_CONVERT));
         });
  auto destination = [] { return ShownWindow(L"   Destination Path"); };
  s.Then([&] { return destination() && Viewable(destination()); },
         [&] { return X11Script::ClickOn(::GetDlgItem(destination(), 1261)); });
  s.Then([&] { return TextOf(::GetDlgItem(destination(), 1286)) == CString::FromUtf8(out_.c_str()).Str(); },
         [&] { return X11Script::ClickOn(::GetDlgItem(destination(), IDOK)); });
  auto results = [] { return ShownWindow(L"List Of Converted File(s)"); };
  s.Then([&] { return results() && Viewable(results()); },
         [&] {
           auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(::GetDlgItem(results(), 1064)));
           // Only statuses are kept, and both are expected to be equal, so the order of the result
           // rows does not matter here.
           for (int i = 0; i < list->GetItemCount(); ++i) statuses.push_back(list->GetItemText(i, 2).Str());
           return X11Script::ClickOn(::GetDlgItem(results(), IDOK));
         });
  // Close (the top bar's X) → Yes.
  s.Then([&] { return !results(); }, [&] { return X11Script::ClickOn(::GetDlgItem(main(), IDCANCEL)); });
  s.Then([] { return ShownWindow(L"Exit") || ShownWindow(L"Information") || ShownWindow(L"Question"); },
         [] {
           HWND box = ShownWindow(L"Exit") ? ShownWindow(L"Exit")
                      : ShownWindow(L"Question") ? ShownWindow(L"Question") : ShownWindow(L"Information");
           return X11Script::ClickOn(::GetDlgItem(box, IDCANCEL));
         });
  ASSERT_TRUE(s.Run([&] { dlg.DoModal(); }, [&] {
    if (HWND r = results()) ::SendMessage(r, WM_COMMAND, IDOK, 0);
    if (HWND w = destination()) ::SendMessage(w, WM_COMMAND, 2, 0);
    if (HWND w = Dialog()) ::SendMessage(w, WM_COMMAND, 1000, 0);
    if (dlg.GetSafeHwnd()) dlg.EndDialog(IDCANCEL);
  }, 240000)) << "stopped before action " << s.Next();

  EXPECT_EQ(formats, (std::vector<std::wstring>{L"MKV", L"MKV"}));
  EXPECT_EQ(targets, (std::vector<std::wstring>{L"1280x720", L"1280x720"}));
  EXPECT_EQ(statuses, (std::vector<std::wstring>{L"Completed", L"Completed"}));
  // Output names are the source's base name, "_1" and the format in capitals: "late clip.mp4"
  // becomes "late clip_1.MKV".
  for (const char* name : {"first_1.MKV", "late clip_1.MKV"}) {
    SCOPED_TRACE(name);
    const auto info = testmedia::probe_media(out_ + "/" + name, testmedia::Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    // FFmpeg has one demuxer for Matroska and WebM, and this is its name.
    EXPECT_EQ(info.format_name, "matroska,webm");
    const auto* v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 1280);
    EXPECT_EQ(v->height, 720);
    // A lower bound: a file holding just a header or a few frames fails, without tying the test to
    // an exact count.
    EXPECT_GT(v->frames, 20);
    EXPECT_NE(info.find(AVMEDIA_TYPE_AUDIO), nullptr);
  }
}


// SWF for all, by real clicks, on sources that went wrong after they were
// added: a 48 kHz source converts (SWF takes 44.1 kHz), a source cut to half
// converts with where it ends, a deleted one says it is gone, and a faststart
// MP4 cut after its "mdat" tag fails with its cause, never "Codec not found".
TEST_F(OutputFormatX11, EachRowSaysWhatHappenedToItsFile) {
  auto make = [this](const std::string& name, double seconds, int rate, const testmedia::Options& muxer = {},
                     const char* video = "mpeg4", const char* audio = "aac") {
    testmedia::MediaSpec spec;
    spec.path = env_.Path(name);
    spec.duration = seconds;
    spec.width = 64;
    spec.height = 48;
    spec.sample_rate = rate;
    spec.format_options = muxer;
    spec.video_codec = video;
    spec.audio_codec = audio;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    return spec.path;
  };
  const std::string s48 = make("s48.mkv", 0.5, 48000);
  const std::string half = make("half.mkv", 4.0, 44100);
  // Stays intact as the source of the cut copy; half.mkv starts out just as long, so its row is
  // added as a 4 second file.
  const std::string whole = make("whole.mkv", 4.0, 44100);
  const std::string gone = make("gone.mp4", 0.5, 44100);
  const std::string fast = make("fast.mp4", 0.5, 44100, {{"movflags", "+faststart"}});
  const std::string whole2 = make("whole2.mkv", 4.0, 48000, {}, "libvpx", "libvorbis");
  const std::string inner = env_.Path("inner.mkv");
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  X11Script s(server_->Display());
  std::vector<std::string> rows;
  s.Then([&] { return dlg.GetSafeHwnd() && Viewable(dlg.GetSafeHwnd()); },
         [&] {
           // inner.mkv must exist and be sound when it is listed; its damaged form replaces it
           // below.
           fs::copy_file(whole2, inner);
           List(dlg, {inner, s48, half, gone, fast});
           // After they were added: one cut to half, one deleted, one cut after its data tag,
           // one overwritten in its middle.
           std::string error;
           EXPECT_TRUE(testmedia::make_damaged(whole, half, testmedia::DamageKind::Truncated, &error)) << error;
           EXPECT_TRUE(testmedia::make_damaged(whole2, inner, testmedia::DamageKind::MiddleOverwritten, &error))
               << error;
           fs::remove(gone);
           std::ifstream in(fast, std::ios::binary);
           const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
           in.close();
           const std::size_t mdat = bytes.find("mdat");
           EXPECT_NE(mdat, std::string::npos);
           // With faststart the index lies before the media data, so this keeps a readable header
           // and no samples: a tag found at offset 1000 leaves 1004 bytes, ending right after its
           // four letters.
           std::ofstream(fast, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(mdat + 4));
           return X11Script::Args{};
         });
  ConvertTo(s, dlg, L"SWF", false, rows);
  if (HasFatalFailure()) return;
  // Fatal, because the checks below index rows 0 to 4.
  ASSERT_EQ(rows.size(), 5u);
  // Results come in the reverse of the listed order: fast.mp4 was added last and stands first.
  // rfind with position 0 tests for a prefix, leaving the wording of the cause open.
  EXPECT_EQ(rows[0].rfind("fast.mp4 Failed: ", 0), 0u) << rows[0];
  EXPECT_EQ(rows[1], "gone.mp4 Failed: gone.mp4 was not found. It may have been moved or deleted.");
  // The second at which the cut file ends is left open after "0:0"; the full length, 4 seconds, is
  // checked on the next line.
  EXPECT_EQ(rows[2].rfind("half.mkv Completed \u2014 the source ends at 0:0", 0), 0u) << rows[2];
  EXPECT_NE(rows[2].find(" of 0:04"), std::string::npos) << rows[2];
  EXPECT_EQ(rows[3], "s48.mkv Completed");
  EXPECT_EQ(rows[4], "inner.mkv Completed \u2014 the source is damaged; the damaged parts were skipped or concealed");
  for (const char* name : {"s48_1.SWF", "half_1.SWF", "inner_1.SWF"}) {
    const auto info = testmedia::probe_media(out_ + "/" + name);
    ASSERT_TRUE(info.opened) << name << ": " << info.error;
    ASSERT_NE(info.find(AVMEDIA_TYPE_AUDIO), nullptr) << name;
    // s48 and inner were made at 48000 and must have been resampled; half was at 44100 from the
    // start.
    EXPECT_EQ(info.find(AVMEDIA_TYPE_AUDIO)->sample_rate, 44100) << name;
  }
  // A failed row must not leave an output behind, not even a partial one.
  EXPECT_FALSE(fs::exists(out_ + "/fast_1.SWF"));
  EXPECT_FALSE(fs::exists(out_ + "/gone_1.SWF"));
}

// WAV for all with three ticked rows, one without sound: each status stands
// against its own file and the silent row says why it got no job.
TEST_F(OutputFormatX11, AWavBatchTellsTheSilentRowApart) {
  std::vector<std::string> paths;
  for (const char* name : {"src444.mp4", "src10bit.mp4", "src422.mkv"}) {
    testmedia::MediaSpec spec;
    spec.path = env_.Path(name);
    spec.duration = 0.3;
    spec.width = 64;
    spec.height = 48;
    // Wrapped in std::string because comparing two char pointers would compare addresses, not
    // names.
    spec.audio = std::string(name) != "src10bit.mp4";
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
    paths.push_back(spec.path);
  }
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  X11Script s(server_->Display());
  std::vector<std::string> rows;
  s.Then([&] { return dlg.GetSafeHwnd() && Viewable(dlg.GetSafeHwnd()); },
         [&] {
           List(dlg, paths);
           return X11Script::Args{};
         });
  ConvertTo(s, dlg, L"WAV", true, rows);
  if (HasFatalFailure()) return;
  // Again in reverse of the listed order. The silent file sits in the middle, so a status shifted
  // by one row would land on the wrong name.
  EXPECT_EQ(rows, (std::vector<std::string>{"src422.mkv Completed", "src10bit.mp4 No audio stream to convert to WAV",
                                            "src444.mp4 Completed"}));
  EXPECT_TRUE(fs::exists(out_ + "/src422_1.WAV"));
  EXPECT_TRUE(fs::exists(out_ + "/src444_1.WAV"));
  EXPECT_FALSE(fs::exists(out_ + "/src10bit_1.WAV"));
}

}  // namespace
