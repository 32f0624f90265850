// The main window as a user meets it: its empty look, the close question,
// Convert with nothing ticked, a batch of three converted with progress and
// results, a stop during the second job, and a damaged file in the batch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "platform/afxwin.h"
#include "platform/testing/test_driver.h"
#include "tests/app/app_test_env.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"
#include "ui/ProgressAddFile.h"

namespace {

namespace fs = std::filesystem;
using orv::platform::test::Driver;
using orv::platform::test::MessageSpy;

bool Near(COLORREF a, COLORREF b, int tol = 4) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tol && std::abs(GetGValue(a) - GetGValue(b)) <= tol &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tol;
}

// The file name of a listed path.
std::string NameOf(const CString& path) {
  const std::string u = path.ToUtf8();
  const auto slash = u.rfind('/');
  return slash == std::string::npos ? u : u.substr(slash + 1);
}

CString TextOf(HWND h) {
  WCHAR buffer[1024] = {};
  ::GetWindowTextW(h, buffer, 1024);
  return CString(buffer);
}

// Serves messages (modal loops opened on the way run the driver's steps)
// until done holds; false after the ceiling.
bool ServeUntil(const std::function<bool()>& done, int ceilingMs = 120000) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ceilingMs);
  MSG msg;
  while (!done()) {
    if (static_cast<int>(GetTickCount() - end) > 0) return false;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return false;
      if (!AfxGetThread()->PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
      if (done()) return true;
    }
    Sleep(5);
  }
  return true;
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
    out = env.Path("out");
    fs::create_directories(out);
    CBrannochApp& app = theApp;
    app.m_arrSourceFiles.RemoveAll();
    app.m_arrJobStatus.RemoveAll();
    app.m_arrResultFiles.RemoveAll();
    app.m_strOutputFormat.Empty();
    app.m_strTargetInfo.Empty();
    orv::platform::SetFolderDialogHook([this](const BROWSEINFOW&) {
      orv::platform::FolderDialogAnswer a;
      a.ok = true;
      a.path = CString::FromUtf8(out.c_str()).Str();
      return a;
    });
  }
  void TearDown() override { orv::platform::SetFolderDialogHook(nullptr); }

  std::string Clip(const std::string& name, double seconds) {
    testmedia::MediaSpec spec;
    spec.path = env.Path(name);
    spec.duration = seconds;
    spec.width = 160;
    spec.height = 120;
    std::string error;
    EXPECT_TRUE(testmedia::make_media(spec, &error)) << error;
    return spec.path;
  }

  // Files enter the list as the loader hands them over: listed, then a row.
  void List(CBrannochDlg& dlg, const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
      const CString path = CString::FromUtf8(p.c_str());
      theApp.m_arrSourceFiles.Add(path);
      dlg.AddListRowFromFile(path, static_cast<int>(theApp.m_arrSourceFiles.GetSize()) - 1);
    }
  }

  HWND Main() const { return theApp.m_pMainWnd ? theApp.m_pMainWnd->m_hWnd : nullptr; }
  void ClickMain(int id) { d.Click(d.FindById(Main(), id)); }

  // Convert → the destination dialog → Browse (the folder hook) → Save.
  void StartConvert() {
    d.Then([this] { ClickMain(IDC_MAIN_CONVERT); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([this] { d.Click(d.Find(IDOK)); });
  }

  // Reads the result list when it shows and closes it.
  void ReadResults() {
    d.Then([this] {
      HWND box = d.FindTopLevel(L"List Of Converted File(s)");
      ASSERT_NE(box, nullptr);
      CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(d.FindById(box, 1064)));
      for (int i = 0; i < list->GetItemCount(); ++i)
        results.push_back(NameOf(list->GetItemText(i, 1)) + " " + list->GetItemText(i, 2).ToUtf8());
      d.Click(d.FindById(box, IDOK));
      resultsRead = true;
    });
  }

  void CloseWithYes() {
    d.Then([this] { ClickMain(IDCANCEL); });
    d.Then([this] { d.Click(d.Find(IDCANCEL)); });
  }

  orv::test::ScratchEnv env;
  std::string out;
  Driver d;
  std::vector<std::string> results;
  bool resultsRead = false;
};

TEST_F(MainWindowTest, EmptyWindowLooksRightAndCloseAsksFirst) {
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool stayed = false;
  d.Then([&] {
    HWND main = Main();
    std::string png = std::string(::testing::TempDir()) + "main_window_empty.png";
    ASSERT_TRUE(d.SaveScreen(png));
    std::printf("main window screenshot: %s\n", png.c_str());
    EXPECT_EQ(TextOf(main), CString(L"Orvandel"));
    // Top bar, mode band, list header band, bottom band.
    EXPECT_TRUE(Near(d.ClientPixel(main, 400, 3), 0x372627)) << std::hex << d.ClientPixel(main, 400, 3);
    RECT mode{0, 39, 662, 85};
    MapDialogRect(main, &mode);
    EXPECT_TRUE(Near(d.ClientPixel(main, 600, (mode.top + mode.bottom) / 2), 0x484040));
    RECT bottom{0, 389, 662, 434};
    MapDialogRect(main, &bottom);
    EXPECT_TRUE(Near(d.ClientPixel(main, 300, bottom.top + 6), 0x564C4C)) << std::hex << d.ClientPixel(main, 300, bottom.top + 6);
    // Only the big Add shows in the list area; the list tools are hidden.
    EXPECT_TRUE(IsWindowVisible(d.FindById(main, 1200)));
    for (int id : {IDC_MAIN_ADD_FILE, IDC_MAIN_CONVERT, 1021, 1020, 1027, 1084, 1086})
      EXPECT_FALSE(IsWindowVisible(d.FindById(main, id))) << id;
    // The active mode's label.
    CWnd* label = CWnd::FromHandle(d.FindById(main, 1123));
    EXPECT_EQ(static_cast<CXColorStatic*>(label)->GetTextColor(), 0xFFB6B6u);
    // Enter and Esc do nothing, and the window goes idle.
    d.Key(VK_RETURN);
    d.Key(VK_ESCAPE);
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_LT(d.RunUntilIdle(), 100);
    ClickMain(IDCANCEL);
  });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Exit");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(d.FindById(box, 1264)), CString(L"Do you want to close the application?"));
    d.Click(d.FindById(box, IDOK));  // No
  });
  d.Then([&] {
    stayed = IsWindowVisible(Main()) && !d.FindTopLevel(L"Exit");
    ClickMain(IDCANCEL);
  });
  d.Then([&] { d.Click(d.Find(IDCANCEL)); });  // Yes
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  theApp.m_pMainWnd = nullptr;
  EXPECT_TRUE(stayed);
  EXPECT_FALSE(d.Stuck());
}

TEST_F(MainWindowTest, ConvertWithNothingTickedSaysSo) {
  const std::string a = Clip("a.mp4", 1.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  CString title, text;
  d.Then([&] {
    List(dlg, {a});
    EXPECT_TRUE(IsWindowVisible(d.FindById(Main(), IDC_MAIN_CONVERT)));
    EXPECT_EQ(IsDlgButtonChecked(Main(), 1020), BST_CHECKED);
    ClickMain(1020);  // Select All off: every row unticked
    ClickMain(IDC_MAIN_CONVERT);
  });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Convert File");
    ASSERT_NE(box, nullptr);
    text = TextOf(d.FindById(box, 1264));
    d.Click(d.FindById(box, IDOK));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(text, CString(L"No file selected for conversion."));
  EXPECT_EQ(d.FindTopLevel(L"   Destination Path"), nullptr);
  EXPECT_FALSE(d.Stuck());
}

TEST_F(MainWindowTest, ThreeFilesConvertWithProgressAndResults) {
  const std::vector<std::string> clips = {Clip("a.mp4", 2.0), Clip("b.mkv", 2.0), Clip("c.avi", 2.0)};
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  MessageSpy spy;
  d.Then([&] { List(dlg, clips); });
  StartConvert();
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead; })); });
  ReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  // The last listed file runs first.
  EXPECT_EQ(results, (std::vector<std::string>{"c.avi Completed", "b.mkv Completed", "a.mp4 Completed"}));
  EXPECT_GT(spy.Count(WM_USER + 1), 0u);
  for (const char* name : {"a_1.mp4", "b_1.mkv", "c_1.avi"}) {
    const auto info = testmedia::probe_media(out + "/" + name);
    EXPECT_TRUE(info.opened) << name;
  }
  EXPECT_FALSE(d.Stuck());
}

TEST_F(MainWindowTest, StopDuringTheSecondJobNoGoesOnYesStops) {
  const std::vector<std::string> clips = {Clip("a.mp4", 20.0), Clip("b.mp4", 20.0), Clip("c.mp4", 20.0)};
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool noKeptGoing = false;
  d.Then([&] { List(dlg, clips); });
  StartConvert();
  d.Then([&] {
    // The second job's line arrives as it starts.
    HWND progress = theApp.m_pProgressDlg->m_hWnd;
    ASSERT_TRUE(ServeUntil([&] { return TextOf(d.FindById(progress, 1249)).Find(L"b_1.mp4") >= 0; }));
    d.Click(d.FindById(progress, 1276));
  });
  d.Then([&] {
    HWND box = d.FindTopLevel(L"Stop");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(TextOf(d.FindById(box, 1264)), CString(L"Do you want to stop the process?"));
    d.Click(d.FindById(box, 1275));  // its close button answers No
  });
  d.Then([&] {
    noKeptGoing = IsWindowVisible(theApp.m_pProgressDlg->m_hWnd) && theApp.m_bAbortRequested == 0;
    d.Click(d.FindById(theApp.m_pProgressDlg->m_hWnd, 1263));
  });
  d.Then([&] { d.Click(d.FindById(d.FindTopLevel(L"Stop"), IDCANCEL)); });  // Yes
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead; })); });
  ReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_TRUE(noKeptGoing);
  EXPECT_EQ(results, (std::vector<std::string>{"c.mp4 Completed", "b.mp4 Aborted"}));
  EXPECT_FALSE(fs::exists(out + "/a_1.mp4"));
  EXPECT_FALSE(d.Stuck());
}

TEST_F(MainWindowTest, DamagedFileIsListedAndTheOthersConvert) {
  const std::string a = Clip("a.mp4", 1.0);
  const std::string broken = env.Path("broken.mp4");
  std::ofstream(broken) << "this is no media file\n";
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  d.Then([&] { List(dlg, {a, broken}); });
  StartConvert();
  d.Then([&] { EXPECT_TRUE(ServeUntil([&] { return resultsRead; })); });
  ReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_EQ(results, (std::vector<std::string>{"broken.mp4 Media information not found", "a.mp4 Completed"}));
  EXPECT_FALSE(fs::exists(out + "/broken_1.mp4"));
  EXPECT_TRUE(fs::exists(out + "/a_1.mp4"));
}

}  // namespace
