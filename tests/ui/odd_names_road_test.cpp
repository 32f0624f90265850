// Every file name a user can have, carried headless through the main
// window's roads as a user takes them: Add through the real open-file
// dialog (the folder typed, several names typed, a name that is not UTF-8
// clicked), the rows and their thumbnails, Convert into a folder with odd
// characters, then Merge; the outputs are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/control_ids.h"
#include "platform/afxwin.h"
#include "platform/sys/strconv.h"
#include "tests/support/main_window_fixture.h"
#include "tests/support/odd_names.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"

namespace {

namespace fs = std::filesystem;
namespace ids = orv::platform;
using orv::platform::from_utf8;
using orv::platform::to_utf8;
using orv::test::ServeUntil;
using orv::test::TextOf;

std::vector<std::wstring> ListRows(HWND list) {
  std::vector<std::wstring> out;
  const int n = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    std::wstring s(static_cast<std::size_t>(::SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1, L'\0');
    ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(s.size() - 1);
    out.push_back(s);
  }
  return out;
}

class OddNamesRoad : public orv::test::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    theApp.m_arrSourceFiles.RemoveAll();
    theApp.m_arrJobStatus.RemoveAll();
    theApp.m_arrResultFiles.RemoveAll();
    theApp.m_arrThumbnails.RemoveAll();
    orv::platform::SetFileDialogHook(nullptr);
    // The destination has the characters that matter to filter graphs too.
    out = env.Path("out \xC3\x9C [1],a;b='c' %d");
    fs::create_directories(out);
  }
  void Retype(HWND edit, const std::wstring& text) {
    d.Click(edit);
    d.Key(VK_END);
    d.KeyWithShift(VK_HOME);
    d.Type(text);
  }
  static bool Idle() { return theApp.m_bBusy == 0 && theApp.m_pLoadThread == nullptr; }
  // Add → the open-file dialog; `act` works in it; then the load is waited for.
  void Add(int button, std::function<void(HWND)> act) {
    d.Then([this, button] { ClickMain(button); });
    d.Then([this, act] {
      HWND box = d.FindTopLevel(ids::kOpenCaption);
      if (!box) {
        for (const auto& m : orv::platform::MessageBoxLog()) ADD_FAILURE() << to_utf8(m.caption) << ": " << to_utf8(m.text);
        HWND other = ::GetForegroundWindow();
        ADD_FAILURE() << "listed " << theApp.m_arrSourceFiles.GetSize() << ", in front: " << TextOf(other).ToUtf8()
                      << ": " << TextOf(::GetDlgItem(other, 1264)).ToUtf8();
      }
      ASSERT_NE(box, nullptr);
      act(box);
    });
    d.Then([] { EXPECT_TRUE(ServeUntil(Idle, 300000)); });
  }
  void StartConvert() {
    d.Then([this] { ClickMain(IDC_MAIN_CONVERT); });
    d.Then([this] { d.Click(d.Find(1261)); });
    d.Then([this] { d.Click(d.Find(IDOK)); });
  }
  void ReadResults() {
    // The result list opens inside this wait and the next step reads it.
    d.Then([this] {
      resultsRead = false;
      EXPECT_TRUE(ServeUntil([this] { return resultsRead || ResultsUp(); }, 600000));
    });
    d.Then([this] {
      HWND box = d.FindTopLevel(L"List Of Converted File(s)");
      ASSERT_NE(box, nullptr);
      CListCtrl* list = static_cast<CListCtrl*>(CWnd::FromHandle(d.FindById(box, 1064)));
      results.clear();
      for (int i = 0; i < list->GetItemCount(); ++i) results.push_back(list->GetItemText(i, 2).ToUtf8());
      d.Click(d.FindById(box, IDOK));
      resultsRead = true;
    });
  }
  std::vector<std::string> Made() const {
    std::vector<std::string> made;
    for (const auto& e : fs::directory_iterator(fs::path(out))) made.push_back(e.path().native());
    std::sort(made.begin(), made.end());
    return made;
  }
  std::vector<std::string> results;
  bool resultsRead = false;
};

// The same road under each locale a user may have: numbers handed to the
// engine never take the decimal comma of de_DE.
class OddNamesRoadIn : public OddNamesRoad, public ::testing::WithParamInterface<const char*> {
 protected:
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    OddNamesRoad::TearDown();
  }
};

TEST_P(OddNamesRoadIn, EveryNameIsAddedConvertedAndMerged) {
  if (!orv::test::UseLocale(GetParam(), env.root())) GTEST_SKIP() << GetParam() << " cannot be made here";
  const std::string folder = env.Path("\xC3\x9C" "berblick \xC3\xB1");
  std::map<std::string, std::string> clips;  // label -> path
  for (const auto& n : orv::test::OddNames()) clips[n.label] = orv::test::MakeClip(folder + "/" + n.stem + ".mp4", 1.0);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<std::string> listed, thumbnails;
  std::vector<std::wstring> shownInDialog;

  // Add: the folder typed into the name field, then every typeable name at once.
  Add(1200, [&](HWND box) {
    d.Type(from_utf8(folder));
    d.Key(VK_RETURN);
    shownInDialog = ListRows(::GetDlgItem(box, ids::kIdFiles));
    std::wstring line;
    for (const auto& n : orv::test::OddNames()) {
      const std::string label = n.label;
      if (label != "invalid" && label != "quotes") line += L"\"" + from_utf8(n.stem + ".mp4") + L"\" ";
    }
    Retype(::GetDlgItem(box, ids::kIdFileName), line);
    d.Key(VK_RETURN);
  });
  // Add again: the name with quotes typed alone; then the name that is not UTF-8 clicked.
  Add(IDC_MAIN_ADD_FILE, [&](HWND box) {
    Retype(::GetDlgItem(box, ids::kIdPath), from_utf8(clips["quotes"]));
    d.Key(VK_RETURN);
  });
  Add(IDC_MAIN_ADD_FILE, [&](HWND box) {
    Retype(::GetDlgItem(box, ids::kIdPath), from_utf8(folder));
    d.Key(VK_RETURN);
    HWND files = ::GetDlgItem(box, ids::kIdFiles);
    const std::vector<std::wstring> rows = ListRows(files);
    const auto at = std::find(rows.begin(), rows.end(), from_utf8("bad \xFF\xFE name.mp4"));
    ASSERT_NE(at, rows.end());
    ::SendMessage(files, LB_SETTOPINDEX, static_cast<WPARAM>(at - rows.begin()), 0);
    const int h = static_cast<int>(::SendMessage(files, LB_GETITEMHEIGHT, 0, 0));
    const int top = static_cast<int>(::SendMessage(files, LB_GETTOPINDEX, 0, 0));
    d.DoubleClick(d.ScreenPoint(files, POINT{10, static_cast<int>(at - rows.begin() - top) * h + h / 2}));
  });
  d.Then([&] {
    for (int i = 0; i < theApp.m_arrSourceFiles.GetSize(); ++i) listed.push_back(theApp.m_arrSourceFiles[i].ToUtf8());
    for (int i = 0; i < theApp.m_arrThumbnails.GetSize(); ++i) thumbnails.push_back(theApp.m_arrThumbnails[i].ToUtf8());
  });
  StartConvert();
  ReadResults();
  std::vector<std::string> converted, convertResults;
  std::vector<testmedia::MediaInfo> convertedInfo;
  d.Then([&] {
    converted = Made();
    convertResults = results;
    for (const std::string& p : converted) {
      convertedInfo.push_back(testmedia::probe_media(p));
      fs::remove(fs::path(p));
    }
  });
  // Merge every row into one.
  d.Then([&] { ClickMain(1027); });
  StartConvert();
  ReadResults();
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());

  std::vector<std::string> want;
  for (const auto& [label, path] : clips) want.push_back(path);
  std::sort(want.begin(), want.end());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, want);
  std::vector<std::wstring> wantShown;
  for (const std::string& p : want) wantShown.push_back(from_utf8(p.substr(folder.size() + 1)));
  std::sort(shownInDialog.begin(), shownInDialog.end());
  EXPECT_EQ(shownInDialog, wantShown);
  EXPECT_EQ(thumbnails.size(), want.size());
  for (const std::string& t : thumbnails) EXPECT_FALSE(t.empty());

  // One output for each name, read back.
  EXPECT_EQ(convertResults, std::vector<std::string>(want.size(), "Completed"));
  ASSERT_EQ(converted.size(), want.size());
  for (std::size_t i = 0; i < converted.size(); ++i) {
    SCOPED_TRACE(converted[i]);
    EXPECT_LE(fs::path(converted[i]).filename().native().size(), 255u);
    const testmedia::MediaInfo& info = convertedInfo[i];
    ASSERT_TRUE(info.opened) << info.error;
    EXPECT_NE(info.find(AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_NEAR(info.duration, 1.0, 0.3);
  }
  const std::vector<std::string> merged = Made();
  ASSERT_EQ(merged.size(), 1u);
  const testmedia::MediaInfo info = testmedia::probe_media(merged.front());
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_NEAR(info.duration, static_cast<double>(want.size()), 1.0);
}

ORV_IN_ROAD_LOCALES(OddNamesRoadIn);

// A path near the 4,096 bytes Linux allows: the clip at the end of one is
// typed into the open-file dialog, listed and converted; a destination so
// deep that the output's path would pass the limit ends in "Failed" in the
// result list, and the row stays for another try.
TEST_F(OddNamesRoad, APathNearTheLimitIsConvertedAndATooDeepDestinationFails) {
  const auto deepFolder = [](std::string path, std::size_t atLeast) {
    // Folders of 250 bytes, the last one as long as the length wanted leaves.
    while (path.size() + 252 < atLeast) path += "/" + std::string(250, 'd');
    path += "/" + std::string(atLeast - path.size() - 1, 'e');
    fs::create_directories(fs::path(path));
    return path;
  };
  const std::string deep = deepFolder(env.Path("\xC3\x9C" "ber"), 4000);
  const std::string clip = orv::test::MakeClip(deep + "/\xC3\xA9t\xC3\xA9 clip.mp4", 1.0);
  ASSERT_LT(clip.size(), 4096u);
  ASSERT_GT(clip.size(), 4000u);
  CBrannochDlg dlg;
  theApp.m_pMainWnd = &dlg;
  std::vector<std::string> listed, firstResults, secondResults, made, boxes;
  std::string chosenFolder;
  Add(1200, [&](HWND box) {
    Retype(::GetDlgItem(box, ids::kIdPath), from_utf8(clip));
    d.Key(VK_RETURN);
  });
  d.Then([&] {
    for (int i = 0; i < theApp.m_arrSourceFiles.GetSize(); ++i) listed.push_back(theApp.m_arrSourceFiles[i].ToUtf8());
  });
  StartConvert();
  ReadResults();
  d.Then([&] {
    firstResults = results;
    made = Made();
    // Now a destination where the output's path would pass 4,096 bytes.
    out = deepFolder(env.Path("o"), 4090);
    orv::platform::ClearMessageBoxLog();
  });
  StartConvert();
  ReadResults();
  d.Then([&] {
    secondResults = results;
    chosenFolder = theApp.m_strOutputFolder.ToUtf8();
    for (const auto& m : orv::platform::MessageBoxLog()) boxes.push_back(to_utf8(m.text));
    listed.push_back(std::to_string(theApp.m_arrSourceFiles.GetSize()));
  });
  CloseWithYes();
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  EXPECT_FALSE(d.Stuck());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], clip);
  EXPECT_EQ(firstResults, std::vector<std::string>{"Completed"});
  ASSERT_EQ(made.size(), 1u);
  const testmedia::MediaInfo info = testmedia::probe_media(made[0]);
  ASSERT_TRUE(info.opened) << info.error;
  EXPECT_NEAR(info.duration, 1.0, 0.3);
  // The deep folder chosen in the browser is the one used (past 260
  // characters it was lost, and the output went to the folder shown before);
  // the job there is reported failed, nothing is left in it, the row stays.
  EXPECT_EQ(chosenFolder, out);
  EXPECT_EQ(secondResults, std::vector<std::string>{"Failed: The output's folder and name are too long for the system."});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(listed[1], "1");
  EXPECT_TRUE(fs::is_empty(fs::path(out)));
}

}  // namespace
