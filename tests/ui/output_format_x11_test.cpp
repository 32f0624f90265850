// The output format road on a real X server, driven by xdotool as a user
// takes it: one listed clip, Output Format → Video → MKV at 1280x720 → OK,
// then Add File with a clip of another size, Convert, Save, the result list;
// both outputs are read back: Matroska at the chosen size.
#include <gtest/gtest.h>

#include <filesystem>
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

class OutputFormatX11 : public orv::test::X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
    orv::test::RegisterTestProduct(env_, "3.1.0.2", "Home");
    out_ = env_.Path("out folder");
    fs::create_directories(out_);
    orv::platform::SetFolderDialogHook([this](const BROWSEINFOW&) {
      orv::platform::FolderDialogAnswer a;
      a.ok = true;
      a.path = CString::FromUtf8(out_.c_str()).Str();
      return a;
    });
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
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    return spec.path;
  }
  static int RowCount() {
    CListCtrlCustom* list = theApp.m_pFileList;
    return list && list->GetSafeHwnd() ? list->GetItemCount() : 0;
  }
  static HWND Dialog() { return ShownWindow(L"   Output Format"); }
  static CDropButton* Drop(int id) {
    HWND button = Dialog() ? ::GetDlgItem(Dialog(), id) : nullptr;
    return button ? static_cast<CDropButton*>(CWnd::FromHandlePermanent(button)) : nullptr;
  }
  // A drop list `id` opened, then its item `text` clicked.
  void Pick(X11Script& s, int id, const wchar_t* text) {
    s.Then([id] { return Drop(id) && ::IsWindowVisible(Drop(id)->GetSafeHwnd()); },
           [id] { return X11Script::ClickOn(Drop(id)->GetSafeHwnd()); });
    s.Then([id] { return Drop(id)->IsDropListShown(); },
           [id, text] {
             CDropList* list = Drop(id)->GetDropList();
             const int i = list->FindStringExact(-1, text);
             CRect r;
             list->GetWindowRect(&r);
             return X11Script::ClickAt(POINT{r.left + 20, r.top + i * list->ItemHeight() + list->ItemHeight() / 2});
           });
    s.Then([id, text] { return TextOf(Drop(id)->GetSafeHwnd()) == text; }, [] { return X11Script::Args{}; });
  }

  orv::test::ScratchEnv env_;
  std::string out_;
};

TEST_F(OutputFormatX11, MkvForAllThenALateFileBothWriteMatroska) {
  const std::string first = Clip("first.mp4", 320, 180);
  const std::string late = Clip("late clip.mp4", 480, 270);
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
  for (const char* name : {"first_1.MKV", "late clip_1.MKV"}) {
    SCOPED_TRACE(name);
    const auto info = testmedia::probe_media(out_ + "/" + name, testmedia::Count::Frames);
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_EQ(info.format_name, "matroska,webm");
    const auto* v = info.find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->width, 1280);
    EXPECT_EQ(v->height, 720);
    EXPECT_GT(v->frames, 20);
    EXPECT_NE(info.find(AVMEDIA_TYPE_AUDIO), nullptr);
  }
}

}  // namespace
