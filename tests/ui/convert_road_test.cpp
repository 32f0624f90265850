// The convert road through the real common dialogs (no answer hooks), driven
// headless as a user: Add through the open-file dialog from a deep folder (a
// folder typed and Return goes there, then three names), and the destination
// dialog's Browse through the real folder browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
#include "ui/SaveLocation.h"

namespace {

namespace fs = std::filesystem;
using orv::platform::test::Driver;
namespace ids = orv::platform;

std::wstring TextOf(HWND h) {
  wchar_t buffer[4096] = {};
  ::GetWindowTextW(h, buffer, 4096);
  return buffer;
}

std::vector<std::wstring> ListRows(HWND list) {
  std::vector<std::wstring> out;
  const int n = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    wchar_t buf[512] = {};
    ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    out.emplace_back(buf);
  }
  return out;
}

// Serves messages (the loading thread's rows) until done holds.
bool ServeUntil(const std::function<bool()>& done, int ceilingMs = 120000) {
  const DWORD end = GetTickCount() + static_cast<DWORD>(ceilingMs);
  MSG msg;
  while (!done()) {
    if (static_cast<int>(GetTickCount() - end) > 0) return false;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (!AfxGetThread()->PreTranslateMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
      }
    }
    Sleep(5);
  }
  return true;
}

class ConvertRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
    theApp.m_arrSourceFiles.RemoveAll();
    theApp.m_arrThumbnails.RemoveAll();
    orv::platform::SetFileDialogHook(nullptr);
    orv::platform::SetFolderDialogHook(nullptr);
  }
  // A user selects the field's text and types over it.
  void Retype(HWND edit, const std::wstring& text) {
    d.Click(edit);
    d.Key(VK_END);
    d.KeyWithShift(VK_HOME);
    d.Type(text);
  }
  orv::test::ScratchEnv env;
  Driver d;
};

TEST_F(ConvertRoadTest, AddFromADeepFolderTypedIntoTheNameFieldListsAllThreeFiles) {
  // Folder and names together far beyond one path's 260 characters.
  fs::path folder = env.Path("clips");
  for (int i = 0; i < 6; ++i) folder /= std::string(40, static_cast<char>('a' + i));
  fs::create_directories(folder);
  for (const char* name : {"a.mp4", "b.mkv", "c.avi"}) {
    testmedia::MediaSpec spec;
    spec.path = (folder / name).string();
    spec.duration = 1.0;
    spec.width = 160;
    spec.height = 120;
    std::string error;
    ASSERT_TRUE(testmedia::make_media(spec, &error)) << error;
  }
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  bool stayed = false;
  std::vector<std::wstring> files;
  std::wstring shownFolder, nameAfter;
  std::vector<std::wstring> listed;
  int untouchedTools = 0;
  d.Then([&] { d.Click(d.FindById(dlg.m_hWnd, 1200)); });
  d.Then([&] {
    HWND box = d.FindTopLevel(ids::kOpenCaption);
    ASSERT_NE(box, nullptr);
    // The name field has the focus; a folder typed there and Return go there.
    d.Type(folder.wstring());
    d.Key(VK_RETURN);
    stayed = ::IsWindow(box) && ::IsWindowVisible(box);
    shownFolder = TextOf(::GetDlgItem(box, ids::kIdPath));
    files = ListRows(::GetDlgItem(box, ids::kIdFiles));
    nameAfter = TextOf(::GetDlgItem(box, ids::kIdFileName));
    Retype(::GetDlgItem(box, ids::kIdFileName), L"\"a.mp4\" \"b.mkv\" \"c.avi\"");
    d.Key(VK_RETURN);
  });
  d.Then([&] {
    EXPECT_TRUE(ServeUntil([] { return theApp.m_bBusy == 0 && theApp.m_pLoadThread == nullptr; }));
    for (int i = 0; i < static_cast<int>(theApp.m_arrSourceFiles.GetSize()); ++i)
      listed.push_back(theApp.m_arrSourceFiles[i].Str());
    d.RunUntilIdle();
    const std::string png = std::string(::testing::TempDir()) + "convert_road_rows.png";
    d.SaveScreen(png);
    std::printf("rows screenshot: %s\n", png.c_str());
    // The list tools show over their bands, also after every row was laid
    // out (the bands went back behind each new row and painted over them).
    for (int id : {IDC_MAIN_ADD_FILE, IDC_MAIN_CONVERT, 1021}) {
      RECT r;
      ::GetWindowRect(d.FindById(dlg.m_hWnd, id), &r);
      ::ScreenToClient(dlg.m_hWnd, reinterpret_cast<POINT*>(&r));
      ::ScreenToClient(dlg.m_hWnd, reinterpret_cast<POINT*>(&r) + 1);
      int bandPixels = 0;
      for (int x = r.left + 2; x < r.right - 2; ++x) {
        const COLORREF c = d.ClientPixel(dlg.m_hWnd, x, (r.top + r.bottom) / 2);
        bandPixels += c == 0x564C4C || c == 0x423838;
      }
      untouchedTools += bandPixels > (r.right - r.left) * 9 / 10;
    }
  });
  d.Then([&] { d.Click(d.FindById(dlg.m_hWnd, IDCANCEL)); });
  d.Then([&] { d.Click(d.Find(IDCANCEL)); });  // Yes
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_TRUE(stayed) << "Return on a folder ended the dialog";
  EXPECT_EQ(shownFolder, folder.wstring());
  EXPECT_EQ(files, (std::vector<std::wstring>{L"a.mp4", L"b.mkv", L"c.avi"}));
  EXPECT_EQ(nameAfter, L"");
  EXPECT_EQ(listed, (std::vector<std::wstring>{(folder / "a.mp4").wstring(), (folder / "b.mkv").wstring(),
                                               (folder / "c.avi").wstring()}));
  EXPECT_EQ(untouchedTools, 0) << "a list tool shows only its band";
  EXPECT_FALSE(d.Stuck());
}

TEST_F(ConvertRoadTest, BrowseOpensTheFolderBrowserAndTakesATypedFolder) {
  const std::string out = env.Path("out folder");
  fs::create_directories(out);
  SaveLocation where(nullptr);
  bool browserShown = false;
  std::wstring title, shown, before, startedAt;
  UINT defaultBox = BST_CHECKED;
  d.Then([&] {
    before = TextOf(d.Find(1286));
    d.Click(d.Find(1261));
  });
  d.Then([&] {
    HWND browser = d.FindTopLevel(ids::kFolderCaption);
    ASSERT_NE(browser, nullptr) << "the folder browser did not stay open";
    browserShown = ::IsWindowVisible(browser);
    startedAt = TextOf(::GetDlgItem(browser, ids::kIdPath));
    title = TextOf(::GetDlgItem(browser, 14146));
    Retype(::GetDlgItem(browser, ids::kIdPath), CString::FromUtf8(out.c_str()).Str());
    d.Key(VK_RETURN);
  });
  d.Then([&] {
    shown = TextOf(d.Find(1286));
    defaultBox = ::IsDlgButtonChecked(where.m_hWnd, 1020);
    d.Click(d.Find(IDOK));
  });
  EXPECT_EQ(where.DoModal(), IDOK);
  EXPECT_TRUE(browserShown);
  // It opens at the folder the destination shows (the documents folder).
  EXPECT_FALSE(before.empty());
  EXPECT_EQ(startedAt, before);
  EXPECT_EQ(title, L"Select a folder to save converted File");
  EXPECT_EQ(shown, CString::FromUtf8(out.c_str()).Str());
  EXPECT_EQ(defaultBox, static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(theApp.m_strOutputFolder, CString::FromUtf8(out.c_str()));
  EXPECT_FALSE(d.Stuck());
}

}  // namespace
