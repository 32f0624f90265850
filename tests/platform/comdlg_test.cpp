// The common dialogs driven as a user does (typing paths, clicking lists,
// Up, OK, Cancel, keys), and their scripted-answer hooks with the result
// buffer rules: single and multiple files, a buffer too small, the colour
// and folder answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/afxwin.h"
#include "platform/sys/strconv.h"
#include "platform/testing/test_driver.h"
#include "tests/support/odd_names.h"

namespace {

namespace fs = std::filesystem;
using orv::platform::test::Driver;
namespace ids = orv::platform;

// Gives each test its own folder tree and a driver that plays the user. A modal call does not
// return until its dialog closes, so a test first hands its script to d.Then and then makes the
// modal call. The script notes what it sees in locals captured by reference, and most checks come
// after the modal call returns.
struct DialogFixture : ::testing::Test {
  Driver d;
  std::wstring root;
  void SetUp() override {
    // The process id and the test's name are both in the folder name, so test processes running
    // side by side do not share a tree.
    fs::path p = fs::path(::testing::TempDir()) /
                 ("comdlg" + std::to_string(::getpid()) +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Leftovers from an earlier run under the same process id would add rows to the lists, so the
    // tree is emptied first.
    fs::remove_all(p);
    fs::create_directories(p / "sub");
    // The expected rows in the tests come from this set: two videos and one text file at the root,
    // and one video in "sub".
    for (const char* name : {"a.mp4", "b.mp4", "notes.txt", "sub/c.mp4"}) std::ofstream(p / name) << "x";
    root = p.wstring();
    // Several tests compare the log's size with an exact count, so boxes from an earlier test must
    // not be in it.
    orv::platform::ClearMessageBoxLog();
  }
  void TearDown() override {
    // The save dialog test sets the answer to IDNO, and the setting lives outside the fixture, so
    // it is put back for the next test.
    orv::platform::SetMessageBoxAnswer(0);
    std::error_code ec;
    // With an error code passed in, a failed removal does not throw out of TearDown.
    fs::remove_all(fs::path(root), ec);
  }
  // Looks the window up by its caption at the moment of the call, so it has to be called from a
  // script, while the dialog is up.
  HWND Dialog(LPCWSTR caption) const { return d.FindTopLevel(caption); }
  // Replaces an edit's text by typing, as a user selects all and types.
  void Retype(HWND edit, const std::wstring& text) {
    d.Click(edit);
    // The click leaves the caret wherever it landed. End moves it behind the last character, so
    // that Shift+Home then selects the whole text and the first typed character replaces it.
    d.Key(VK_END);
    d.KeyWithShift(VK_HOME);
    d.Type(text);
  }
  // Clicks the middle of a row counted from 0, 10 pixels in from the left. With rows 20 pixels
  // high, row 1 is clicked at y = 1 * 20 + 10 = 30. Scrolling is not taken into account, so the
  // list must stand at its top and the row must be in view.
  void ClickRow(HWND list, int row, bool twice = false) {
    const int h = static_cast<int>(::SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    const POINT p = d.ScreenPoint(list, POINT{10, row * h + h / 2});
    if (twice) d.DoubleClick(p);
    else d.Click(p);
  }
  // Copies the rows in the order the list holds them, so a test can compare both names and order.
  static std::vector<std::wstring> Rows(HWND list) {
    std::vector<std::wstring> out;
    const int n = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT is given no buffer size, so these 256 characters must hold the longest row and
      // its ending 0.
      wchar_t buf[256] = {};
      ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
      out.emplace_back(buf);
    }
    return out;
  }
  static std::wstring Text(HWND h) {
    // GetWindowText cuts the text at 1,023 characters and a 0, so this helper suits the short
    // paths and not the nearly 4,096-byte ones.
    wchar_t buf[1024] = {};
    ::GetWindowText(h, buf, 1024);
    return buf;
  }
};

TEST_F(DialogFixture, OpenDialogNavigatesByTypingClicksAndUp) {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, L"Video|*.mp4|All files|*.*||");
  // Filled by the script and compared after DoModal, when the dialog's own windows can no longer
  // be asked.
  std::vector<std::wstring> folders, files, filesAll, inSub;
  std::wstring pathAfterUp;
  d.Then([&] {
    HWND box = Dialog(ids::kOpenCaption);
    // A failed ASSERT inside the script returns from the lambda only, and the test body goes on
    // after DoModal.
    ASSERT_NE(box, nullptr);
    Retype(::GetDlgItem(box, ids::kIdPath), root);
    d.Key(VK_RETURN);  // Enter in the path field goes there
    folders = Rows(::GetDlgItem(box, ids::kIdFolders));
    files = Rows(::GetDlgItem(box, ids::kIdFiles));
    // The filter list follows the arrow keys.
    d.Click(::GetDlgItem(box, ids::kIdFileName));
    d.Key(VK_TAB);  // to the filter list
    d.Key(VK_DOWN);
    filesAll = Rows(::GetDlgItem(box, ids::kIdFiles));
    // Back to the first filter, so that row 1 of the file list is b.mp4 again and the filter index
    // checked at the end is 1.
    d.Key(VK_UP);
    ClickRow(::GetDlgItem(box, ids::kIdFolders), 0, true);  // into "sub"
    inSub = Rows(::GetDlgItem(box, ids::kIdFiles));
    d.Click(::GetDlgItem(box, ids::kIdUp));
    // Read straight after Up, to show that the path field follows the folder as well as the lists
    // do.
    pathAfterUp = Text(::GetDlgItem(box, ids::kIdPath));
    ClickRow(::GetDlgItem(box, ids::kIdFiles), 1);  // b.mp4 into the name field
    d.Click(::GetDlgItem(box, IDOK));
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(d.Stuck());
  EXPECT_EQ(folders, std::vector<std::wstring>{L"sub"});
  EXPECT_EQ(files, (std::vector<std::wstring>{L"a.mp4", L"b.mp4"}));
  EXPECT_EQ(filesAll, (std::vector<std::wstring>{L"a.mp4", L"b.mp4", L"notes.txt"}));
  EXPECT_EQ(inSub, std::vector<std::wstring>{L"c.mp4"});
  EXPECT_EQ(pathAfterUp, root);
  // The path is joined with a forward slash, although the code calls the Windows style interface.
  EXPECT_EQ(dlg.GetPathName(), root + L"/b.mp4");
  EXPECT_EQ(dlg.GetFileName(), L"b.mp4");
  EXPECT_EQ(dlg.GetFileExt(), L"mp4");
  EXPECT_EQ(dlg.GetFolderPath(), root);
  // The filter index counts from 1, so "Video", the first pair in the filter string, is 1 and not
  // 0.
  EXPECT_EQ(dlg.m_ofn.nFilterIndex, 1u);
}

// The filter list is a drop-down: it opens under its field, a pick filters
// the files, keys move and take, Esc closes the list and not the dialog.
TEST_F(DialogFixture, FilterListDropsDownAndFiltersTheFiles) {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, L"Video|*.mp4|Text|*.txt|All files|*.*||");
  std::vector<std::wstring> video, text, all;
  std::vector<std::pair<int, int>> notes;
  bool droppedAtClick = false, belowField = false, stillOpenAfterEsc = false, closedByEsc = false;
  // Both start at -1, which is neither of the expected values (2 and 0), so a script that stopped
  // early cannot pass by accident.
  int afterEsc = -1, droppedAfterOutside = -1;
  d.Then([&] {
    HWND box = Dialog(ids::kOpenCaption);
    ASSERT_NE(box, nullptr);
    HWND filter = ::GetDlgItem(box, ids::kIdFilter);
    HWND files = ::GetDlgItem(box, ids::kIdFiles);
    Retype(::GetDlgItem(box, ids::kIdPath), root);
    d.Key(VK_RETURN);
    video = Rows(files);
    // The spy has to exist before the click, because the first notification expected below is the
    // one for the field getting the focus.
    orv::platform::test::MessageSpy spy(box);
    d.Click(filter);
    droppedAtClick = ::SendMessage(filter, CB_GETDROPPEDSTATE, 0, 0) != 0;
    // The list window: the topmost visible popup over the field.
    RECT fr{};
    ::GetWindowRect(filter, &fr);
    // The point lies 4 pixels under the field, where the dialog's other controls would be if no
    // list had opened. The check below therefore rules out the field and the dialog themselves and
    // compares the edges.
    HWND list = ::WindowFromPoint(POINT{fr.left + 10, fr.bottom + 4});
    RECT lr{};
    ::GetWindowRect(list, &lr);
    belowField = list != filter && list != box && lr.top == fr.bottom && lr.left == fr.left;
    const int rowHeight = static_cast<int>(::SendMessage(filter, CB_GETITEMHEIGHT, 0, 0));
    // The list's rows start 1 pixel below its top, and "Text" is row 1. With rows 16 pixels high
    // the click lands at 1 + 16 + 8 = 25, the middle of that row.
    d.Click(POINT{lr.left + 10, lr.top + 1 + rowHeight + rowHeight / 2});  // "Text"
    text = Rows(files);
    // The notifications are taken now, before the keyboard part, so that only those of the mouse
    // pick are compared. Commands from the dialog's other controls are left out by their id.
    for (const auto& n : orv::platform::test::CommandsOf(spy, box))
      if (n.first == ids::kIdFilter) notes.push_back(n);
    // F4 opens, Down moves, Enter takes: "All files".
    d.Key(VK_F4);
    // The list opens on the current pick, "Text" at index 1, so one Down reaches "All files" at
    // index 2.
    d.Key(VK_DOWN);
    d.Key(VK_RETURN);
    all = Rows(files);
    // Alt+Down opens; Esc closes the list only; nothing changed.
    d.KeyDown(VK_MENU);
    d.Key(VK_DOWN);
    d.KeyUp(VK_MENU);
    // Moves the mark in the open list from index 2 to 1. Esc must then drop that move, which is
    // why the selection read below is still expected to be 2.
    d.Key(VK_UP);
    d.Key(VK_ESCAPE);
    closedByEsc = ::SendMessage(filter, CB_GETDROPPEDSTATE, 0, 0) == 0;
    stillOpenAfterEsc = ::IsWindowVisible(box) != FALSE;
    afterEsc = static_cast<int>(::SendMessage(filter, CB_GETCURSEL, 0, 0));
    // A press outside closes it without a pick.
    d.Key(VK_F4);
    // The file list is another control of the same dialog, so this press shows that the drop-down
    // closes without the dialog closing too.
    d.Click(d.CenterOf(files));
    droppedAfterOutside = static_cast<int>(::SendMessage(filter, CB_GETDROPPEDSTATE, 0, 0));
    d.Click(::GetDlgItem(box, IDCANCEL));
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(droppedAtClick);
  EXPECT_TRUE(belowField);
  EXPECT_EQ(video, (std::vector<std::wstring>{L"a.mp4", L"b.mp4"}));
  EXPECT_EQ(text, std::vector<std::wstring>{L"notes.txt"});
  EXPECT_EQ(all, (std::vector<std::wstring>{L"a.mp4", L"b.mp4", L"notes.txt"}));
  const int id = ids::kIdFilter;
  // The order is part of the check: the pick is confirmed, the list closes, and only then is the
  // change reported. A handler for CBN_SELCHANGE therefore runs with the list already closed.
  EXPECT_EQ(notes, (std::vector<std::pair<int, int>>{{id, CBN_SETFOCUS},
                                                     {id, CBN_DROPDOWN},
                                                     {id, CBN_SELENDOK},
                                                     {id, CBN_CLOSEUP},
                                                     {id, CBN_SELCHANGE}}));
  EXPECT_TRUE(closedByEsc);
  EXPECT_TRUE(stillOpenAfterEsc);
  EXPECT_EQ(afterEsc, 2);
  EXPECT_EQ(droppedAfterOutside, 0);
}

TEST_F(DialogFixture, OpenDialogTakesAFullPathAndSeveralQuotedNames) {
  // A full file path pasted into the path field answers at once.
  CFileDialog one(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, L"All files|*.*||");
  // The path field gets a file here and not a folder. One Enter must then end the dialog, because
  // the script does nothing more to close it.
  d.Then([&] {
    Retype(::GetDlgItem(Dialog(ids::kOpenCaption), ids::kIdPath), root + L"/sub/c.mp4");
    d.Key(VK_RETURN);
  });
  ASSERT_EQ(one.DoModal(), IDOK);
  EXPECT_EQ(one.GetPathName(), root + L"/sub/c.mp4");

  std::vector<wchar_t> buffer(65537, L'\0');
  CFileDialog many(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, L"Video|*.mp4||");
  // The caller's own buffer takes the place of the dialog's. nMaxFile counts characters, not
  // bytes, and the vector must outlive the dialog and the reading of its answer.
  many.m_ofn.lpstrFile = buffer.data();
  many.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  many.m_ofn.lpstrInitialDir = root.c_str();
  int boxes = 0;
  d.Then([&] {
    HWND name = ::GetDlgItem(Dialog(ids::kOpenCaption), ids::kIdFileName);
    Retype(name, L"\"a.mp4\" \"missing.mp4\"");
    d.Key(VK_RETURN);  // a missing file is refused with a message, the dialog stays
    // Counted between the two tries, so the 1 expected below belongs to the missing file.
    boxes = static_cast<int>(orv::platform::MessageBoxLog().size());
    // Retype replaces the refused text. If the dialog had closed on the first try, this second
    // answer could not be given and DoModal would not return both files.
    Retype(name, L"\"a.mp4\" \"b.mp4\"");
    d.Key(VK_RETURN);
  });
  ASSERT_EQ(many.DoModal(), IDOK);
  EXPECT_EQ(boxes, 1);
  // The folder, then each name, each ended by a 0, and one more 0.
  std::wstring raw(buffer.data(), root.size() + 1 + 6 + 6 + 1);
  // The literal holds zeros inside, so its length is given: 1 for the 0 after the folder, 6 for
  // each name with its 0, and 1 for the last 0, which makes 14. Without the length the string
  // would end at its first character.
  EXPECT_EQ(raw, root + std::wstring(L"\0a.mp4\0b.mp4\0\0", 14));
  std::vector<std::wstring> paths;
  // GetNextPathName moves pos on by one name and leaves it null after the last, which ends the
  // loop.
  for (POSITION pos = many.GetStartPosition(); pos;) paths.push_back(many.GetNextPathName(pos).GetString());
  EXPECT_EQ(paths, (std::vector<std::wstring>{root + L"/a.mp4", root + L"/b.mp4"}));
  EXPECT_EQ(many.GetFolderPath(), root);
}

// The Open button does what Enter does in the field the user typed into: a
// folder's path opens the folder, a file's name is the answer.
TEST_F(DialogFixture, OpenButtonGoesToATypedFolderAndTakesATypedName) {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, L"Video|*.mp4|All files|*.*||");
  std::vector<std::wstring> filesAtRoot, filesInSub;
  std::wstring pathAtRoot, pathInSub, nameAfterFolder;
  bool openAfterFolder = false, openAfterPath = false;
  d.Then([&] {
    HWND box = Dialog(ids::kOpenCaption);
    ASSERT_NE(box, nullptr);
    // A whole folder path goes into the file name field on purpose: the dialog has to notice that
    // it names a folder and must not answer with it.
    Retype(::GetDlgItem(box, ids::kIdFileName), root);
    d.Click(::GetDlgItem(box, IDOK));
    // IsWindow comes first because the button could have closed the dialog, and the handle would
    // then name no window.
    openAfterFolder = ::IsWindow(box) && ::IsWindowVisible(box);
    pathAtRoot = Text(::GetDlgItem(box, ids::kIdPath));
    filesAtRoot = Rows(::GetDlgItem(box, ids::kIdFiles));
    // The folder path must be gone from the name field once it has been followed, or the next
    // press of Open would act on it again.
    nameAfterFolder = Text(::GetDlgItem(box, ids::kIdFileName));
    // The folder field typed into, then Open: the same as Enter there.
    Retype(::GetDlgItem(box, ids::kIdPath), root + L"/sub");
    d.Click(::GetDlgItem(box, IDOK));
    openAfterPath = ::IsWindow(box) && ::IsWindowVisible(box);
    pathInSub = Text(::GetDlgItem(box, ids::kIdPath));
    filesInSub = Rows(::GetDlgItem(box, ids::kIdFiles));
    // A bare name, so the answer shows that it is joined to the folder now open, "sub", and not to
    // the one the dialog started in.
    Retype(::GetDlgItem(box, ids::kIdFileName), L"c.mp4");
    d.Click(::GetDlgItem(box, IDOK));
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(d.Stuck());
  EXPECT_TRUE(openAfterFolder);
  EXPECT_EQ(pathAtRoot, root);
  EXPECT_EQ(filesAtRoot, (std::vector<std::wstring>{L"a.mp4", L"b.mp4"}));
  EXPECT_EQ(nameAfterFolder, L"");
  EXPECT_TRUE(openAfterPath);
  EXPECT_EQ(pathInSub, root + L"/sub");
  EXPECT_EQ(filesInSub, std::vector<std::wstring>{L"c.mp4"});
  EXPECT_EQ(dlg.GetPathName(), root + L"/sub/c.mp4");
}

// Every name a user can have, under every locale: the folder typed and
// opened, listed, a sub-folder double-clicked and left, names typed (several
// at once), a name that is not UTF-8 clicked, a path of nearly 4,096 bytes
// typed. The names the dialog answers are the files on the disk.
TEST_F(DialogFixture, EveryNameIsListedAndTakenUnderEveryLocale) {
  using orv::platform::from_utf8;
  using orv::platform::to_utf8;
  // The literal is split after \x9C because a hex escape takes in as many hex digits as follow,
  // and the "be" of the next word are hex digits.
  const std::string base = to_utf8(root) + "/\xC3\x9C" "berblick \xC3\xB1";
  fs::create_directories(fs::path(base + "/\xE6\x97\xA5 [x]"));
  // Holds the names as the list should show them: each file's bytes turned into wide text by
  // from_utf8.
  std::vector<std::wstring> expected;
  std::wstring invalid;
  for (const auto& n : orv::test::OddNames()) {
    std::ofstream(base + "/" + n.stem + ".mp4") << "x";
    expected.push_back(from_utf8(n.stem + ".mp4"));
    // This name's bytes are not valid UTF-8, so its wide form is kept from the conversion to find
    // its row later.
    if (std::string(n.label) == "invalid") invalid = expected.back();
  }
  // The list's own order is not what is tested here, so both sides are sorted before they are
  // compared.
  std::sort(expected.begin(), expected.end());
  // Nested folders of 250 bytes each to a path of some 4,000 bytes.
  std::string deep = base;
  while (deep.size() < 3800) deep += "/" + std::string(125, 'd') + std::string(125, 'e');
  fs::create_directories(fs::path(deep));
  // Each turn of the loop adds 251 bytes, so the folder ends between 3,800 and 4,050 bytes. The
  // slash and the file name add 15, which gives 4,065 at most and stays under 4,096.
  const std::string deepFile = deep + "/\xC3\xA9t\xC3\xA9 deep.mp4";
  std::ofstream(deepFile) << "x";
  const std::wstring folder = from_utf8(base);

  for (const char* locale : {"C", "C.UTF-8", "de_DE.UTF-8"}) {
    SCOPED_TRACE(locale);
    // A locale the machine cannot provide is passed over with a printed line, so the test does not
    // fail for lack of it.
    if (!orv::test::UseLocale(locale, to_utf8(root))) {
      std::printf("locale %s cannot be made here: not tried\n", locale);
      continue;
    }
    // A new zeroed buffer for each locale, so that no name from the round before can be read as an
    // answer.
    std::vector<wchar_t> buffer(65537, L'\0');
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, L"All files|*.*||");
    dlg.m_ofn.lpstrFile = buffer.data();
    dlg.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    std::vector<std::wstring> files, folders, inSub;
    std::wstring pathInSub, pathAfterUp, nameAfterClick;
    d.Then([&] {
      HWND box = Dialog(ids::kOpenCaption);
      ASSERT_NE(box, nullptr);
      Retype(::GetDlgItem(box, ids::kIdPath), folder);
      d.Key(VK_RETURN);
      files = Rows(::GetDlgItem(box, ids::kIdFiles));
      folders = Rows(::GetDlgItem(box, ids::kIdFolders));
      ClickRow(::GetDlgItem(box, ids::kIdFolders), 1, true);  // "日 [x]", after the deep folder
      pathInSub = Text(::GetDlgItem(box, ids::kIdPath));
      inSub = Rows(::GetDlgItem(box, ids::kIdFiles));
      d.Click(::GetDlgItem(box, ids::kIdUp));
      pathAfterUp = Text(::GetDlgItem(box, ids::kIdPath));
      // The row of the name that is not UTF-8, clicked.
      const std::vector<std::wstring> now = Rows(::GetDlgItem(box, ids::kIdFiles));
      const auto at = std::find(now.begin(), now.end(), invalid);
      // Without this check a missing name would give the row behind the last one, and the click
      // would land on nothing.
      ASSERT_NE(at, now.end());
      ClickRow(::GetDlgItem(box, ids::kIdFiles), static_cast<int>(at - now.begin()));
      nameAfterClick = Text(::GetDlgItem(box, ids::kIdFileName));
      // The focus is still in the file list after the click, so this also shows that Enter there
      // accepts the picked file.
      d.Key(VK_RETURN);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(d.Stuck());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, expected);
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[1], from_utf8("\xE6\x97\xA5 [x]"));
    EXPECT_EQ(pathInSub, folder + L"/" + folders[1]);
    EXPECT_TRUE(inSub.empty());
    EXPECT_EQ(pathAfterUp, folder);
    EXPECT_EQ(nameAfterClick, invalid);
    // The bytes FF and FE must come back unchanged after going to wide text and back. A
    // replacement character in their place would name a file that is not on the disk.
    EXPECT_EQ(to_utf8(dlg.GetPathName().GetString()), base + "/bad \xFF\xFE name.mp4");
    EXPECT_TRUE(fs::exists(fs::path(to_utf8(dlg.GetPathName().GetString()))));

    // Several typed names at once, each with the characters that matter.
    std::vector<std::wstring> typed;
    std::wstring line;
    for (const auto& n : orv::test::OddNames()) {
      const std::string label = n.label;
      if (label == "invalid" || label == "quotes") continue;  // not typeable / the list's own quote
      typed.push_back(folder + L"/" + from_utf8(n.stem + ".mp4"));
      // Each name is quoted and followed by a space, so the line also ends in a space, which must
      // not count as one more name.
      line += L"\"" + from_utf8(n.stem + ".mp4") + L"\" ";
    }
    std::vector<wchar_t> many(65537, L'\0');
    CFileDialog several(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, L"All files|*.*||");
    several.m_ofn.lpstrFile = many.data();
    several.m_ofn.nMaxFile = static_cast<DWORD>(many.size());
    several.m_ofn.lpstrInitialDir = folder.c_str();
    d.Then([&] {
      Retype(::GetDlgItem(Dialog(ids::kOpenCaption), ids::kIdFileName), line);
      d.Key(VK_RETURN);
    });
    ASSERT_EQ(several.DoModal(), IDOK);
    std::vector<std::wstring> paths;
    for (POSITION pos = several.GetStartPosition(); pos;) paths.push_back(several.GetNextPathName(pos).GetString());
    // The answers are expected in the order typed, so neither side is sorted here.
    EXPECT_EQ(paths, typed);
    for (const std::wstring& p : paths) EXPECT_TRUE(fs::exists(fs::path(to_utf8(p))));

    // The name with quotes typed alone (as a path, and as a name: it is no
    // list); the deep path typed whole.
    const std::string quoted = base + "/it's \"quoted\".mp4";
    // Each case gives the field to type into, the text, and the full path expected. The middle one
    // types a bare name and expects it joined to the starting folder.
    const struct {
      int field;
      std::string typed, want;
    } singles[] = {{ids::kIdPath, quoted, quoted}, {ids::kIdFileName, "it's \"quoted\".mp4", quoted},
                   {ids::kIdPath, deepFile, deepFile}};
    for (const auto& one_case : singles) {
      const std::string& want = one_case.want;
      CFileDialog one(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT, L"All files|*.*||");
      // Room for the longest case, the deep path of at most 4,065 bytes, with its ending 0.
      std::vector<wchar_t> b(8192, L'\0');
      one.m_ofn.lpstrFile = b.data();
      one.m_ofn.nMaxFile = static_cast<DWORD>(b.size());
      one.m_ofn.lpstrInitialDir = folder.c_str();
      d.Then([&] {
        Retype(::GetDlgItem(Dialog(ids::kOpenCaption), one_case.field), from_utf8(one_case.typed));
        d.Key(VK_RETURN);
      });
      // The size of the wanted path is printed on failure, which tells the deep case from the
      // short quoted ones.
      ASSERT_EQ(one.DoModal(), IDOK) << want.size();
      EXPECT_EQ(to_utf8(one.GetPathName().GetString()), want);
    }
  }
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_ALL, "C");
}

// Ctrl and Shift clicks pick several files as in any file list: the name
// field shows them quoted, the answer is those files (a name with quotes of
// its own among them too), and the rows show picked.
// Names too long for the lists' rows keep their ends in view: two that
// differ only in the extension look different, in the folder list too.
TEST_F(DialogFixture, LongNamesShowTheirEndsInTheRows) {
  using orv::platform::from_utf8;
  using orv::platform::to_utf8;
  std::string utf8;
  while (utf8.size() < 240) utf8 += "\xC3\xA9";
  // The loop stops at 240 bytes, which is 120 characters of two bytes each. A four-byte ending
  // makes 244, still within the 255 bytes a file name may commonly have on Linux.
  const std::wstring stem = from_utf8(utf8);
  const std::string folder = to_utf8(root) + "/" + utf8;
  for (const char* ext : {".mp4", ".mov"}) std::ofstream(folder + ext) << "x";
  fs::create_directories(folder + " one");
  fs::create_directories(folder + " two");
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, L"Video|*.mp4;*.mov||");
  dlg.m_ofn.lpstrInitialDir = root.c_str();
  std::vector<std::vector<COLORREF>> fileRows, folderRows;
  // Reads each pixel of one row, from y = row * h up to but not including (row + 1) * h, over the
  // full client width. The row must be in view.
  const auto rowPixels = [this](HWND list, int row) {
    RECT rc{};
    ::GetClientRect(list, &rc);
    const int h = static_cast<int>(::SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
    std::vector<COLORREF> px;
    for (int y = row * h; y < (row + 1) * h; ++y)
      for (int x = 0; x < rc.right; ++x) px.push_back(d.ClientPixel(list, x, y));
    return px;
  };
  d.Then([&] {
    HWND box = Dialog(ids::kOpenCaption);
    ASSERT_NE(box, nullptr);
    HWND files = ::GetDlgItem(box, ids::kIdFiles), folders = ::GetDlgItem(box, ids::kIdFolders);
    // Finds the row by its full name, so the test does not depend on how the two names are sorted.
    // LB_GETTEXT gives the whole name, even where the drawn row is shortened.
    const auto rowOf = [](HWND list, const std::wstring& name) {
      const std::vector<std::wstring> shown = Rows(list);
      const auto at = std::find(shown.begin(), shown.end(), name);
      EXPECT_NE(at, shown.end());
      return static_cast<int>(at - shown.begin());
    };
    // The two names share their first 120 characters. If the rows were cut at the end, both would
    // draw the same pixels and the comparison below would fail.
    for (const wchar_t* ext : {L".mov", L".mp4"}) fileRows.push_back(rowPixels(files, rowOf(files, stem + ext)));
    for (const wchar_t* end : {L" one", L" two"}) folderRows.push_back(rowPixels(folders, rowOf(folders, stem + end)));
    d.Click(::GetDlgItem(box, IDCANCEL));
  });
  dlg.DoModal();
  EXPECT_FALSE(d.Stuck());
  ASSERT_EQ(fileRows.size(), 2u);
  // Written with EXPECT_TRUE, so a failure does not print two vectors of thousands of colours.
  EXPECT_TRUE(fileRows[0] != fileRows[1]);
  ASSERT_EQ(folderRows.size(), 2u);
  EXPECT_TRUE(folderRows[0] != folderRows[1]);
}

TEST_F(DialogFixture, CtrlAndShiftClicksPickSeveralFiles) {
  using orv::platform::from_utf8;
  using orv::platform::to_utf8;
  const std::string folder = to_utf8(root) + "/\xC3\x9C" "berblick \xC3\xB1";
  fs::create_directories(fs::path(folder));
  // The script refers to these by index: 1 has quotes of its own, 2 ends the Shift range, 3 and 4
  // hold characters outside ASCII. The list may sort them differently, so rows are looked up by
  // name.
  const std::vector<std::string> names = {"a.mp4", "it's \"quoted\".mp4", "z.mp4", "\xE6\x97\xA5\xE6\x9C\xAC.mp4",
                                          "clip \xF0\x9F\x8E\xAC.mp4"};
  for (const std::string& n : names) std::ofstream(folder + "/" + n) << "x";
  std::vector<wchar_t> buffer(65537, L'\0');
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, L"Video|*.mp4||");
  dlg.m_ofn.lpstrFile = buffer.data();
  dlg.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  dlg.m_ofn.lpstrInitialDir = root.c_str();
  std::vector<std::wstring> rows, fields;
  std::vector<bool> highlighted;
  d.Then([&] {
    HWND box = Dialog(ids::kOpenCaption);
    ASSERT_NE(box, nullptr);
    ClickRow(::GetDlgItem(box, ids::kIdFolders), 1, true);  // into "Überblick ñ", after "sub"
    HWND files = ::GetDlgItem(box, ids::kIdFiles), field = ::GetDlgItem(box, ids::kIdFileName);
    rows = Rows(files);
    // Gives the row by searching the list as read after entering the folder. A name that is not
    // there would give the number of rows, one past the last.
    auto row = [&](const std::string& n) {
      return static_cast<int>(std::find(rows.begin(), rows.end(), from_utf8(n)) - rows.begin());
    };
    // Holds the key down around one click and then notes the name field, so each entry in fields
    // shows the state after that step. The plain clicks that only reset the pick are not noted.
    auto with = [&](int vk, const std::string& n) {
      d.KeyDown(vk);
      ClickRow(files, row(n));
      d.KeyUp(vk);
      fields.push_back(Text(field));
    };
    ClickRow(files, row("a.mp4"));
    fields.push_back(Text(field));
    with(VK_CONTROL, names[3]);  // 日本.mp4 added
    with(VK_CONTROL, names[1]);  // the quoted name added
    with(VK_CONTROL, names[3]);  // 日本.mp4 taken off again
    ClickRow(files, row("a.mp4"));  // a plain click: that one alone, the anchor
    with(VK_SHIFT, names[2]);       // a.mp4 down to z.mp4
    const int h = static_cast<int>(::SendMessage(files, LB_GETITEMHEIGHT, 0, 0));
    // The pixel at x = 1 is the row's background left of its text, so it tells whether the row is
    // picked without reading any letters.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
      highlighted.push_back(d.ClientPixel(files, 1, i * h + h / 2) == ::GetSysColor(COLOR_HIGHLIGHT));
    // Shift+Up from the caret shortens the range by one; Ctrl+A takes all; then the three wanted.
    d.KeyDown(VK_SHIFT);
    d.Key(VK_UP);
    d.KeyUp(VK_SHIFT);
    fields.push_back(Text(field));
    d.KeyDown(VK_CONTROL);
    // The key code of a letter is its capital in ASCII, so 'A' stands for the key and no Shift is
    // meant.
    d.Key('A');  // every row
    d.KeyUp(VK_CONTROL);
    fields.push_back(Text(field));
    // A plain click drops the pick of every row and leaves this name alone, so the two Ctrl clicks
    // after it build the final three.
    ClickRow(files, row(names[1]));
    with(VK_CONTROL, names[4]);
    with(VK_CONTROL, names[3]);
    d.Click(::GetDlgItem(box, IDOK));
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(d.Stuck());
  ASSERT_EQ(rows.size(), names.size());
  // The rows in the list's order, each wanted set written as the rows stand.
  auto quoted = [&](std::vector<std::string> picked) {
    std::vector<std::wstring> in;
    for (const std::wstring& r : rows)
      if (std::find(picked.begin(), picked.end(), to_utf8(r)) != picked.end()) in.push_back(r);
    std::wstring out;
    // A name's own quotes are not escaped, so the text alone is ambiguous. The check on the
    // returned paths shows that such a name is still answered correctly.
    for (const std::wstring& r : in) out += (out.empty() ? L"\"" : L" \"") + r + L"\"";
    return in.size() == 1 ? in[0] : out;
  };
  // Lists the names from one row to another, both included, in the list's order. The from row must
  // not stand below the to row, or the result is empty.
  auto range = [&](const std::string& from, const std::string& to) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::wstring& r : rows) {
      if (to_utf8(r) == from) in = true;
      if (in) out.push_back(to_utf8(r));
      if (to_utf8(r) == to) break;
    }
    return out;
  };
  std::vector<std::string> shortened = range("a.mp4", names[2]);
  // Shift+Up moved the end of the range from z.mp4 to the row above, so the last name goes and the
  // anchor at a.mp4 stays.
  shortened.pop_back();
  EXPECT_EQ(fields, (std::vector<std::wstring>{from_utf8("a.mp4"), quoted({"a.mp4", names[3]}),
                                               quoted({"a.mp4", names[3], names[1]}), quoted({"a.mp4", names[1]}),
                                               quoted(range("a.mp4", names[2])), quoted(shortened), quoted(names),
                                               quoted({names[1], names[4]}), quoted({names[1], names[4], names[3]})}));
  // Checks the rows outside the range too, so a highlight left over from the earlier Ctrl clicks
  // would be caught.
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const auto r = range("a.mp4", names[2]);
    EXPECT_EQ(highlighted[static_cast<std::size_t>(i)], std::find(r.begin(), r.end(), to_utf8(rows[static_cast<std::size_t>(i)])) != r.end())
        << to_utf8(rows[static_cast<std::size_t>(i)]);
  }
  std::vector<std::string> paths, want;
  for (POSITION pos = dlg.GetStartPosition(); pos;) paths.push_back(to_utf8(dlg.GetNextPathName(pos).GetString()));
  // The outer loop goes over the rows, so the wanted paths come in list order, although the files
  // were clicked in another order.
  for (const std::wstring& r : rows)
    for (const std::string& n : {names[1], names[3], names[4]})
      if (to_utf8(r) == n) want.push_back(folder + "/" + n);
  EXPECT_EQ(paths, want);
  for (const std::string& p : paths) EXPECT_TRUE(fs::exists(fs::path(p))) << p;
}

// Each kind of dialog opens in the folder it was last answered in (a
// cancel leaves that as it was); a folder the caller names wins, and a
// folder gone since is not opened.
TEST_F(DialogFixture, EachKindOfDialogOpensWhereItWasLastAnswered) {
  // Opens one dialog, notes the folder it starts in, lets act finish it, and returns that folder.
  // act has to close the dialog, or DoModal does not come back.
  auto startsIn = [&](LPCWSTR filter, LPCWSTR initial, const std::function<void(HWND)>& act) {
    CFileDialog dlg(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, filter);
    dlg.m_ofn.lpstrInitialDir = initial;
    std::wstring at;
    d.Then([&] {
      HWND box = Dialog(ids::kOpenCaption);
      // Read before act runs, so moving about in the dialog does not change the result.
      at = Text(::GetDlgItem(box, ids::kIdPath));
      act(box);
    });
    dlg.DoModal();
    return at;
  };
  auto cancel = [&](HWND box) { d.Click(::GetDlgItem(box, IDCANCEL)); };
  const wchar_t* video = L"Video|*.mp4||";
  const wchar_t* pictures = L"Pictures|*.png;*.jpg||";
  // Sets the memory for the video filter: the file in "sub" is double-clicked, which answers the
  // dialog there.
  startsIn(video, nullptr, [&](HWND box) {
    Retype(::GetDlgItem(box, ids::kIdPath), root + L"/sub");
    d.Key(VK_RETURN);
    ClickRow(::GetDlgItem(box, ids::kIdFiles), 0, true);  // c.mp4
  });
  EXPECT_EQ(startsIn(video, nullptr, [&](HWND box) {
              d.Click(::GetDlgItem(box, ids::kIdUp));  // moved, then cancelled
              cancel(box);
            }),
            root + L"/sub");
  EXPECT_EQ(startsIn(video, nullptr, cancel), root + L"/sub");
  // This filter has not been answered in this test, so its starting folder shows that the video
  // answer is kept apart. The value also serves below as the folder used when nothing valid is
  // remembered.
  const std::wstring elsewhere = startsIn(pictures, nullptr, cancel);
  EXPECT_NE(elsewhere, root + L"/sub");
  // The named folder is followed even though "sub" is remembered for this filter.
  EXPECT_EQ(startsIn(video, root.c_str(), cancel), root);
  std::error_code ec;
  fs::remove_all(fs::path(root) / "sub", ec);
  // The remembered folder no longer exists, so the dialog has to start where one without a memory
  // does.
  EXPECT_EQ(startsIn(video, nullptr, cancel), elsewhere);
  EXPECT_FALSE(d.Stuck());
}

// Without a buffer of the caller's the dialog still answers a path of
// nearly 4,096 bytes, and a pick of many names (it was taken for a cancel).
TEST_F(DialogFixture, ItsOwnBufferHoldsALongPathAndManyNames) {
  using orv::platform::to_utf8;
  std::string deep = to_utf8(root);
  while (deep.size() < 3700) deep += "/" + std::string(124, 'd') + "\xC3\xA9";  // the whole path stays within 4,095 bytes
  fs::create_directories(fs::path(deep));
  // The name is 120 letters, then 60 accented letters of two bytes each, then the extension: 244
  // bytes but only 184 characters. The folder ends at 3,826 bytes at most, so with the slash the
  // whole path is at most 4,071.
  const std::string file = deep + "/" + std::string(240 - 2 * 60, 'f') + [] {
    std::string e;
    for (int i = 0; i < 60; ++i) e += "\xC3\xA9";
    return e;
  }() + ".mp4";
  std::ofstream(file) << "x";
  // Checks the setup first, so a file system that refuses such a path is not taken for a fault of
  // the dialog.
  ASSERT_TRUE(fs::exists(fs::path(file))) << file.size();
  CFileDialog one(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, L"All files|*.*||");
  d.Then([&] {
    Retype(::GetDlgItem(Dialog(ids::kOpenCaption), ids::kIdPath), orv::platform::from_utf8(file));
    d.Key(VK_RETURN);
  });
  ASSERT_EQ(one.DoModal(), IDOK) << file.size();
  EXPECT_EQ(to_utf8(one.GetPathName().GetString()), file);

  std::wstring line;
  std::vector<std::wstring> want;
  // The 40 names alone come to 1,750 characters, before the folder and the zeros between them.
  // That is far over MAX_PATH, which is 260.
  for (int i = 0; i < 40; ++i) {
    const std::wstring name = L"a rather long name for a clip, number " + std::to_wstring(i) + L".mp4";
    std::ofstream(fs::path(root) / name) << "x";
    line += L"\"" + name + L"\" ";
    want.push_back(root + L"/" + name);
  }
  CFileDialog many(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, L"All files|*.*||");
  many.m_ofn.lpstrInitialDir = root.c_str();
  d.Then([&] {
    Retype(::GetDlgItem(Dialog(ids::kOpenCaption), ids::kIdFileName), line);
    d.Key(VK_RETURN);
  });
  ASSERT_EQ(many.DoModal(), IDOK);
  std::vector<std::wstring> paths;
  for (POSITION pos = many.GetStartPosition(); pos;) paths.push_back(many.GetNextPathName(pos).GetString());
  EXPECT_EQ(paths, want);
  EXPECT_FALSE(d.Stuck());
}

TEST_F(DialogFixture, SaveDialogAddsTheExtensionAndAsksBeforeReplacing) {
  // FALSE asks for the save dialog. The "mp4" is the extension added to a name typed without one,
  // which turns "a" into a.mp4 before the check for an existing file.
  CFileDialog save(FALSE, L"mp4", nullptr, OFN_OVERWRITEPROMPT, L"Video|*.mp4||");
  save.m_ofn.lpstrInitialDir = root.c_str();
  std::size_t asked = 0;
  d.Then([&] {
    HWND box = Dialog(ids::kSaveCaption);
    ASSERT_NE(box, nullptr);
    // The answer has to be set before Enter, because the question is answered by this setting and
    // not by a click from the script.
    orv::platform::SetMessageBoxAnswer(IDNO);
    Retype(::GetDlgItem(box, ids::kIdFileName), L"a");
    d.Key(VK_RETURN);  // a.mp4 exists: "no" keeps the dialog open
    // Noted before the second name is typed: nothing called new.mp4 exists, so that name is to
    // pass without a question.
    asked = orv::platform::MessageBoxLog().size();
    Retype(::GetDlgItem(box, ids::kIdFileName), L"new");
    d.Key(VK_RETURN);
  });
  ASSERT_EQ(save.DoModal(), IDOK);
  EXPECT_EQ(asked, 1u);
  EXPECT_EQ(save.GetPathName(), root + L"/new.mp4");
  EXPECT_FALSE(fs::exists(fs::path(root) / "new.mp4"));  // the dialog only names the file

  CFileDialog cancelled(TRUE);
  d.Then([&] { d.Key(VK_ESCAPE); });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

TEST_F(DialogFixture, HookAnswersWithoutAWindowByTheBufferRules) {
  std::vector<bool> opens;
  // With a hook set, the dialog functions take their answer from it, so no script is queued in
  // this test. The 2 at the end of the answer is the filter index it reports.
  orv::platform::SetFileDialogHook([&](const OPENFILENAMEW& ofn, bool open) {
    opens.push_back(open);
    EXPECT_TRUE(ofn.Flags & OFN_ALLOWMULTISELECT);
    return orv::platform::FileDialogAnswer{true, {L"/m/x.avi", L"/m/y.avi", L"/m/z.avi"}, 2};
  });
  wchar_t small[16] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = small;
  ofn.nMaxFile = 16;
  ofn.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // A buffer too small gets the needed size in its first element: 2 for the folder, 1 for its 0,
  // three names of 5 characters with a 0 each, and a last 0, which is 22 against the 16 given.
  EXPECT_EQ(static_cast<std::size_t>(small[0]), std::wstring(L"/m").size() + 1 + 3 * 6 + 1);

  wchar_t big[64] = {};
  ofn.lpstrFile = big;
  ofn.nMaxFile = 64;
  // The same structure is used again with only the buffer changed, as a caller would do after
  // learning the needed size.
  ASSERT_TRUE(GetOpenFileNameW(&ofn));
  EXPECT_EQ(std::wstring(big, 24), std::wstring(L"/m\0x.avi\0y.avi\0z.avi\0\0", 24));
  // The first name starts at index 3, after the two characters of "/m" and the 0 behind them.
  EXPECT_EQ(ofn.nFileOffset, 3);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  // The hook ran for both calls, so the small buffer is found out only after the answer is known.
  EXPECT_EQ(opens, (std::vector<bool>{true, true}));

  orv::platform::SetFileDialogHook([](const OPENFILENAMEW&, bool) {
    return orv::platform::FileDialogAnswer{true, {L"/m/name.with.dots.mkv"}, 0};
  });
  CFileDialog single(TRUE);
  ASSERT_EQ(single.DoModal(), IDOK);
  EXPECT_EQ(single.GetPathName(), L"/m/name.with.dots.mkv");
  EXPECT_EQ(single.GetFileTitle(), L"name.with.dots");
  // The offset is that of the first character behind the last dot. The name starts at 3 and
  // "name.with.dots" takes 14, so the dot is at 17 and the extension at 18.
  EXPECT_EQ(single.m_ofn.nFileExtension, 18);
  // The hook outlives the test, and the fixture does not clear it. Left in place, it would answer
  // the dialogs of later tests without a window.
  orv::platform::SetFileDialogHook(nullptr);
}

TEST_F(DialogFixture, ColorDialogPicksABasicColourAndTakesTypedValues) {
  CColorDialog dlg(RGB(255, 0, 0));
  std::wstring redAtStart, redAfterClick;
  COLORREF preview = 0;
  d.Then([&] {
    HWND box = Dialog(ids::kColorCaption);
    ASSERT_NE(box, nullptr);
    redAtStart = Text(::GetDlgItem(box, ids::kIdRed));
    HWND grid = ::GetDlgItem(box, ids::kIdColorGrid);
    RECT rc{};
    ::GetClientRect(grid, &rc);
    // Cell 12 (row 1, column 4) is cyan.
    const int cw = rc.right / 8, ch = rc.bottom / 9;
    d.Click(d.ScreenPoint(grid, POINT{4 * cw + cw / 2, ch + ch / 2}));
    redAfterClick = Text(::GetDlgItem(box, ids::kIdRed));
    // Only red is typed over, so the result mixes the clicked colour's green and blue with the
    // typed value: 12, 255, 255.
    Retype(::GetDlgItem(box, ids::kIdRed), L"12");
    HWND view = ::GetDlgItem(box, ids::kIdPreview);
    ::GetClientRect(view, &rc);
    // Read before OK is pressed, to show that the preview follows the typing at once.
    preview = d.ClientPixel(view, rc.right / 2, rc.bottom / 2);
    // Must come after the typing, since it stores the colour as it stands then. The saved entry 0
    // is checked once the dialog has closed.
    d.Click(::GetDlgItem(box, ids::kIdAddCustom));
    d.Click(::GetDlgItem(box, IDOK));
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(redAtStart, L"255");
  EXPECT_EQ(redAfterClick, L"0");
  EXPECT_EQ(preview, RGB(12, 255, 255));
  EXPECT_EQ(dlg.GetColor(), RGB(12, 255, 255));
  EXPECT_EQ(CColorDialog::GetSavedCustomColors()[0], RGB(12, 255, 255));

  CColorDialog cancelled(RGB(1, 2, 3));
  d.Then([&] { d.Key(VK_ESCAPE); });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  // A cancel leaves the colour the dialog was given.
  EXPECT_EQ(cancelled.GetColor(), RGB(1, 2, 3));

  orv::platform::SetColorDialogHook([](const CHOOSECOLORW& cc) {
    // The exclusive or flips all bits of red, green and blue, so white becomes black. This proves
    // that the hook both sees the starting colour and sets the result.
    return orv::platform::ColorDialogAnswer{true, cc.rgbResult ^ 0xFFFFFF};
  });
  CColorDialog scripted(RGB(255, 255, 255));
  EXPECT_EQ(scripted.DoModal(), IDOK);
  EXPECT_EQ(scripted.GetColor(), RGB(0, 0, 0));
  orv::platform::SetColorDialogHook(nullptr);
}

// The browse dialog has no field for a starting folder, so it is set through this callback once
// the window is ready. TRUE tells BFFM_SETSELECTION that data is a path string and not an item
// list.
int CALLBACK StartIn(HWND dlg, UINT msg, LPARAM, LPARAM data) {
  if (msg == BFFM_INITIALIZED) ::SendMessage(dlg, BFFM_SETSELECTION, TRUE, data);
  return 0;
}

TEST_F(DialogFixture, FolderBrowserOpensFoldersAndAnswersAnItemList) {
  wchar_t name[MAX_PATH] = {};
  BROWSEINFOW bi{};
  bi.lpszTitle = L"Select a folder to save converted File";
  bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
  bi.pszDisplayName = name;
  bi.lpfn = StartIn;
  // Only the pointer is passed, so root must not change while the dialog is up.
  bi.lParam = reinterpret_cast<LPARAM>(root.c_str());
  std::vector<std::wstring> listed;
  d.Then([&] {
    HWND box = Dialog(ids::kFolderCaption);
    ASSERT_NE(box, nullptr);
    listed = Rows(::GetDlgItem(box, ids::kIdFolders));
    // The double click goes into "sub", so OK answers the folder now open, not a row picked in it.
    ClickRow(::GetDlgItem(box, ids::kIdFolders), 0, true);
    d.Click(::GetDlgItem(box, IDOK));
  });
  PIDLIST_ABSOLUTE pidl = SHBrowseForFolderW(&bi);
  ASSERT_NE(pidl, nullptr);
  EXPECT_EQ(listed, std::vector<std::wstring>{L"sub"});
  wchar_t path[MAX_PATH] = {};
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, path));
  EXPECT_EQ(std::wstring(path), root + L"/sub");
  EXPECT_EQ(std::wstring(name), L"sub");
  // The item list belongs to the caller, who frees it after the path has been read from it.
  CoTaskMemFree(pidl);

  // A folder typed into the path field; a missing one is refused first.
  bi.lpfn = nullptr;
  d.Then([&] {
    HWND field = ::GetDlgItem(Dialog(ids::kFolderCaption), ids::kIdPath);
    Retype(field, root + L"/nowhere");
    d.Key(VK_RETURN);
    Retype(field, root);
    // Enter on an existing folder ends this dialog, while in the file dialogs it only opens the
    // folder.
    d.Key(VK_RETURN);
  });
  pidl = SHBrowseForFolderW(&bi);
  ASSERT_NE(pidl, nullptr);
  ASSERT_TRUE(SHGetPathFromIDListW(pidl, path));
  EXPECT_EQ(std::wstring(path), root);
  // One box for the missing folder, and none from the first dialog or from the accepted path.
  EXPECT_EQ(orv::platform::MessageBoxLog().size(), 1u);
  CoTaskMemFree(pidl);

  d.Then([&] { d.Click(::GetDlgItem(Dialog(ids::kFolderCaption), IDCANCEL)); });
  EXPECT_EQ(SHBrowseForFolderW(&bi), nullptr);
  // A cancelled dialog gives a null item list, and asking for the path of that must fail and not
  // crash.
  EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
}

}  // namespace
