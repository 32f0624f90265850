// Tab and the keys on a real X server, typed by xdotool: every stop of the
// main window's Tab order and of the output-format dialog shows that it has
// the focus (read in the server's pixels), and the check boxes take Space.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#undef Status
#undef Bool
#undef None

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "controls/CListCtrlCustom.h"
#include "platform/backend/x11_backend.h"
#include "platform/image/image.h"
#include "tests/app/app_test_env.h"
#include "tests/support/x11_script.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

using orv::test::OnPath;
using orv::test::ShownWindow;
using orv::test::X11Script;

class KeyboardFocusX11 : public orv::test::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    orv::test::RegisterTestProduct(env_, "3.1.0.2", "Home");
    CBrannochApp& app = theApp;
    app.m_arrSourceFiles.RemoveAll();
    app.m_arrThumbnails.RemoveAll();
    app.m_arrGlobalSettings.RemoveAll();
    app.m_arrFileSettings.RemoveAll();
    app.m_stOutputSettings = AdvancedSet();
    app.m_nOutputMode = 2;
    app.m_nOutputTab = 1;
  }
  void TearDown() override {
    theApp.m_pMainWnd = nullptr;
    X11Test::TearDown();
  }

  // The top-level window that has the X server's keyboard focus.
  ::Window ServerFocus() {
    ::Window f = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &f, &revert);
    return f;
  }
  // The control's pixels as the server shows them, inside its top-level
  // window; `dotless` leaves out the middle of a radio button's 13-pixel
  // circle, where its dot is drawn.
  std::vector<std::uint32_t> Pixels(HWND control, bool dotless = false) {
    HWND top = ::GetAncestor(control, GA_ROOT);
    auto shot = Grab(top);
    std::vector<std::uint32_t> px;
    if (!shot) return px;
    RECT r{}, t{};
    ::GetWindowRect(control, &r);
    ::GetWindowRect(top, &t);
    const int boxTop = (r.bottom - r.top - 13) / 2;
    for (int y = r.top - t.top; y < r.bottom - t.top; ++y)
      for (int x = r.left - t.left; x < r.right - t.left; ++x) {
        const int cx = x - (r.left - t.left), cy = y - (r.top - t.top) - boxTop;
        if (dotless && cx >= 3 && cx < 10 && cy >= 3 && cy < 10) continue;
        if (y >= 0 && x >= 0 && y < shot->Height() && x < shot->Width()) px.push_back(shot->Row(y)[x]);
      }
    return px;
  }
  // Pixels that differ strongly (more than 90 in a channel).
  static int Changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      int most = 0;
      for (int s : {0, 8, 16})
        most = std::max(most, std::abs(static_cast<int>((a[i] >> s) & 0xFF) - static_cast<int>((b[i] >> s) & 0xFF)));
      n += most > 90;
    }
    return n;
  }
  std::string Clip(const std::string& name) {
    testmedia::MediaSpec spec;
    spec.path = env_.Path(name);
    spec.duration = 1.0;
    spec.width = 320;
    spec.height = 180;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    return spec.path;
  }

  orv::test::ScratchEnv env_;
};

// Two listed files. From Metadata, Tab reaches Select All, Merge Selected
// and Output Format; each shows a mark while it has the focus, Space unticks
// and ticks the two boxes. The output-format dialog opens on the checked
// radio button, which shows the mark, and Down moves the focus and the mark
// to Audio; Tab leaves the modes for the lists and OK and comes round to Audio.
TEST_F(KeyboardFocusX11, EveryTabStopShowsTheFocusAndTheBoxesTakeSpace) {
  const std::string clips[2] = {Clip("first.mp4"), Clip("second.mp4")};
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  auto main = [&] { return dlg.GetSafeHwnd(); };
  auto item = [&](int id) { return ::GetDlgItem(main(), id); };
  auto dialog = [] { return ShownWindow(L"   Output Format"); };
  auto checked = [&](int id) { return ::IsDlgButtonChecked(main(), id) == BST_CHECKED; };
  std::vector<std::uint32_t> plainSelect, plainMerge, plainAudio, focusedVideo;
  struct Stop {
    int id;
    int marked;
  };
  std::vector<Stop> stops;
  bool selectAfterSpace = true, mergeAfterSpace = false, selectBack = false, serverFocusMain = false;
  bool videoFocused = false, audioFocused = false, audioChecked = false, serverFocusDialog = false;
  int videoMarked = -1, audioMarked = -1, videoLeft = -1;
  auto dlgItem = [&](int id) { return ::GetDlgItem(dialog(), id); };
  std::vector<std::uint32_t> plainFormat, plainBitrate, plainOk;
  int formatMarked = -1, bitrateMarked = -1, okMarked = -1;
  bool roundToAudio = false, backToOk = false;
  bool leftRow = false;
  std::vector<std::uint32_t> plainEdit;
  int editMarked = -1, editLeft = -1;
  auto rowEdit = [&] {
    CWnd* cell = theApp.m_pFileList ? theApp.m_pFileList->GetCellWindow(1, 1) : nullptr;
    return cell ? ::GetDlgItem(cell->GetSafeHwnd(), 1016) : nullptr;
  };
  X11Script s(server_->Display());
  s.Then([&] { return main() && Viewable(main()); },
         [&] {
           for (int i = 0; i < 2; ++i) {
             theApp.m_arrSourceFiles.Add(CString::FromUtf8(clips[i].c_str()));
             dlg.AddListRowFromFile(CString::FromUtf8(clips[i].c_str()), i);
           }
           return X11Script::Args{};
         });
  // The two boxes as they look without the focus.
  s.Then([&] { return ::IsWindowVisible(item(1020)) && checked(1020) && ShowsOwnRendering(main(), 5000); },
         [&] {
           plainSelect = Pixels(item(1020));
           plainMerge = Pixels(item(1027));
           plainEdit = Pixels(rowEdit());
           ::SetFocus(item(1025));  // Metadata, the stop before them
           return X11Script::Args{"key", "Tab"};
         });
  s.Then([&] { return ::GetFocus() == item(1020) && ShowsOwnRendering(main(), 5000); },
         [&] {
           serverFocusMain = ServerFocus() == orv::platform::X11WindowOf(main());
           stops.push_back({1020, Changed(plainSelect, Pixels(item(1020)))});
           return X11Script::Args{"key", "space"};
         });
  s.Then([&] { return !checked(1020); },
         [&] {
           selectAfterSpace = checked(1020);
           return X11Script::Args{"key", "space"};
         });
  s.Then([&] { return checked(1020); },
         [&] {
           selectBack = true;
           return X11Script::Args{"key", "Tab"};
         });
  s.Then([&] { return ::GetFocus() == item(1027) && ShowsOwnRendering(main(), 5000); },
         [&] {
           stops.push_back({1027, Changed(plainMerge, Pixels(item(1027)))});
           return X11Script::Args{"key", "space"};
         });
  s.Then([&] { return checked(1027); },
         [&] {
           mergeAfterSpace = checked(1027);
           return X11Script::Args{"key", "space"};
         });
  s.Then([&] { return !checked(1027); }, [&] { return X11Script::Args{"key", "Tab"}; });
  s.Then([&] { return ::GetFocus() == item(1021); }, [&] { return X11Script::Args{"key", "space"}; });
  // The output-format dialog, opened by Space on its button, with the focus
  // on its checked radio button, Video; Down takes it to Audio.
  s.Then([&] { return dialog() && Viewable(dialog()) && ShowsOwnRendering(dialog(), 5000); },
         [&] {
           serverFocusDialog = ServerFocus() == orv::platform::X11WindowOf(dialog());
           videoFocused = ::GetFocus() == ::GetDlgItem(dialog(), 1135);
           focusedVideo = Pixels(::GetDlgItem(dialog(), 1135), true);
           plainAudio = Pixels(::GetDlgItem(dialog(), 1136), true);
           return X11Script::Args{"key", "Down"};
         });
  s.Then([&] {
    return ::GetFocus() == ::GetDlgItem(dialog(), 1136) && ShowsOwnRendering(dialog(), 5000);
  },
         [&] {
           audioFocused = true;
           audioChecked = ::IsDlgButtonChecked(dialog(), 1136) == BST_CHECKED;
           // Outside the dot: Video with the focus against Audio without it,
           // Audio now against Video then, Video now against Audio then.
           videoMarked = Changed(plainAudio, focusedVideo);
           audioMarked = Changed(focusedVideo, Pixels(::GetDlgItem(dialog(), 1136), true));
           videoLeft = Changed(plainAudio, Pixels(::GetDlgItem(dialog(), 1135), true));
           orv::image::SaveSurface(*Grab(dialog()), std::string(::testing::TempDir()) + "output_format_focus.png");
           plainFormat = Pixels(dlgItem(1262));
           plainOk = Pixels(dlgItem(3));
           return X11Script::Args{"key", "Tab"};
         });
  // The modes are one stop: Tab goes on to the two lists and OK, each
  // showing the focus, and round to the checked mode; Shift+Tab goes back.
  s.Then([&] { return ::GetFocus() == dlgItem(1262) && ShowsOwnRendering(dialog(), 5000); },
         [&] {
           formatMarked = Changed(plainFormat, Pixels(dlgItem(1262)));
           plainBitrate = Pixels(dlgItem(1263));
           return X11Script::Args{"key", "Tab"};
         });
  s.Then([&] { return ::GetFocus() == dlgItem(1263) && ShowsOwnRendering(dialog(), 5000); },
         [&] {
           bitrateMarked = Changed(plainBitrate, Pixels(dlgItem(1263)));
           return X11Script::Args{"key", "Tab"};
         });
  s.Then([&] { return ::GetFocus() == dlgItem(3) && ShowsOwnRendering(dialog(), 5000); },
         [&] {
           okMarked = Changed(plainOk, Pixels(dlgItem(3)));
           return X11Script::Args{"key", "Tab"};
         });
  s.Then([&] { return ::GetFocus() == dlgItem(1136); },
         [&] {
           roundToAudio = ::IsDlgButtonChecked(dialog(), 1136) == BST_CHECKED;
           return X11Script::Args{"key", "shift+Tab"};
         });
  s.Then([&] { return ::GetFocus() == dlgItem(3); },
         [&] {
           backToOk = true;
           return X11Script::ClickOn(dlgItem(1000));
         });
  // A row's Edit is its last stop: Tab from the row's box marks it, and Tab
  // goes on to the window's next stop, taking the mark along.
  s.Then([&] { return !dialog() && rowEdit(); },
         [&] {
           ::SetFocus(::GetDlgItem(::GetParent(rowEdit()), IDC_ROW_SELECT));
           return X11Script::Args{"key", "Tab"};
         });
  s.Then([&] { return ::GetFocus() == rowEdit() && ShowsOwnRendering(main(), 5000); },
         [&] {
           editMarked = Changed(plainEdit, Pixels(rowEdit()));
           return X11Script::Args{"key", "Tab"};
         });
  s.Then([&] { return ::GetFocus() != rowEdit() && ShowsOwnRendering(main(), 5000); },
         [&] {
           HWND f = ::GetFocus();
           leftRow = f && ::GetParent(f) == main() && (::GetWindowLongPtr(f, GWL_STYLE) & WS_TABSTOP);
           editLeft = Changed(plainEdit, Pixels(rowEdit()));
           dlg.EndDialog(IDCANCEL);
           return X11Script::Args{};
         });
  ASSERT_TRUE(s.Run([&] { dlg.DoModal(); },
                    [&] {
                      if (HWND w = dialog()) ::SendMessage(w, WM_COMMAND, 1000, 0);
                      if (dlg.GetSafeHwnd()) dlg.EndDialog(IDCANCEL);
                    },
                    120000))
      << "stopped before action " << s.Next();
  EXPECT_TRUE(serverFocusMain) << "the main window had not the server's focus";
  ASSERT_EQ(stops.size(), 2u);
  for (const Stop& stop : stops) EXPECT_GT(stop.marked, 20) << "check box " << stop.id << " shows no focus";
  EXPECT_FALSE(selectAfterSpace) << "Space did not untick Select All";
  EXPECT_TRUE(mergeAfterSpace) << "Space did not tick Merge Selected";
  EXPECT_TRUE(selectBack);
  EXPECT_TRUE(serverFocusDialog) << "the dialog had not the server's focus";
  EXPECT_TRUE(videoFocused) << "the dialog did not open on Video";
  EXPECT_GT(videoMarked, 20) << "the focused Video radio shows no focus";
  EXPECT_TRUE(audioFocused);
  EXPECT_TRUE(audioChecked);
  EXPECT_EQ(audioMarked, 0) << "the focused Audio radio does not look as the focused Video one did";
  EXPECT_EQ(videoLeft, 0) << "Video keeps a dot or a mark after the focus left it";
  EXPECT_GT(editMarked, 20) << "the focused Edit of a row shows no focus";
  EXPECT_GT(formatMarked, 20) << "the focused Format Type list shows no focus";
  EXPECT_GT(bitrateMarked, 20) << "the focused Bitrate list shows no focus";
  EXPECT_GT(okMarked, 20) << "the focused OK shows no focus";
  EXPECT_TRUE(roundToAudio) << "Tab came round to an unchecked mode";
  EXPECT_TRUE(backToOk);
  EXPECT_TRUE(leftRow) << "Tab on a row's last stop did not go on to the window's next stop";
  EXPECT_EQ(editLeft, 0) << "a row's Edit keeps its mark after the focus left it";
}

// One row, Tab to Convert, the row removed with its remove mark: the empty
// page hides Convert, the focus leaves it for a shown control, and Return
// then opens no destination dialog.
TEST_F(KeyboardFocusX11, ReturnAfterTheListEmptiesPressesNoHiddenConvert) {
  const std::string clip = Clip("één clip.mp4");
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  auto main = [&] { return dlg.GetSafeHwnd(); };
  auto convert = [&] { return ::GetDlgItem(main(), IDC_MAIN_CONVERT); };
  auto destination = [] { return ShownWindow(L"   Destination Path"); };
  auto row = [] {
    CListCtrlCustom* list = theApp.m_pFileList;
    CWnd* cell = list && list->GetSafeHwnd() && list->GetItemCount() > 0 ? list->GetCellWindow(0, 1) : nullptr;
    return cell ? cell->GetSafeHwnd() : nullptr;
  };
  bool onConvert = false, focusShown = false, opened = false;
  HWND afterReturn = nullptr;
  X11Script s(server_->Display());
  s.Then([&] { return main() && Viewable(main()); },
         [&] {
           theApp.m_arrSourceFiles.Add(CString::FromUtf8(clip.c_str()));
           dlg.AddListRowFromFile(CString::FromUtf8(clip.c_str()), 0);
           return X11Script::Args{};
         });
  s.Then([&] { return row() && ::IsWindowVisible(convert()) && ShowsOwnRendering(main(), 5000); },
         [&] {
           ::SetFocus(::GetNextDlgTabItem(main(), convert(), TRUE));
           return X11Script::Args{"key", "Tab"};
         });
  s.Then([&] { return ::GetFocus() == convert(); },
         [&] {
           onConvert = true;
           return X11Script::ClickOn(::GetDlgItem(row(), 1001));
         });
  s.Then([&] { return !row() && !::IsWindowVisible(convert()) && ShowsOwnRendering(main(), 5000); },
         [&] {
           HWND f = ::GetFocus();
           focusShown = f && ::IsWindowVisible(f) && ::IsWindowEnabled(f) && ::GetAncestor(f, GA_ROOT) == main();
           afterReturn = f;
           return X11Script::Args{"key", "Return"};
         });
  // A Tab after it: once the focus moves in the main window, Return was
  // handled and opened nothing.
  s.Then([&] { return true; }, [&] { return X11Script::Args{"key", "Tab"}; });
  s.Then([&] { return destination() || (::GetFocus() != afterReturn && ::IsChild(main(), ::GetFocus())); },
         [&] {
           opened = destination() != nullptr;
           if (HWND d = destination()) ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
           return X11Script::Args{};
         });
  s.Then([&] { return !destination(); },
         [&] {
           dlg.EndDialog(IDCANCEL);
           return X11Script::Args{};
         });
  ASSERT_TRUE(s.Run([&] { dlg.DoModal(); },
                    [&] {
                      if (HWND d = destination()) ::SendMessage(d, WM_COMMAND, IDCANCEL, 0);
                      if (dlg.GetSafeHwnd()) dlg.EndDialog(IDCANCEL);
                    },
                    120000))
      << "stopped before action " << s.Next();
  EXPECT_TRUE(onConvert);
  EXPECT_TRUE(focusShown) << "the focus stayed on a hidden or disabled control";
  EXPECT_FALSE(opened) << "Return pressed the hidden Convert button";
}

}  // namespace
