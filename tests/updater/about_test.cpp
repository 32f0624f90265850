// The About box and the licence viewer, driven as a user would (headless).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <filesystem>
#include <vector>

#include "app/BrannochApp.h"
#include "platform/comctl/commctrl.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/image/image.h"
#include "platform/sys/registry.h"
#include "platform/sys/shell.h"
#include "platform/testing/test_driver.h"
#include "tests/app/app_test_env.h"
#include "ui/CAboutDlg.h"
#include "ui/CEulaDlg.h"
#include "ui/ResultDialog.h"

namespace {

using orv::platform::ShellExecuteCall;
using orv::platform::test::Driver;
using orv::test::ScratchEnv;

// GetWindowsProductName reads ProductName here before it tries kOld. With 19 characters under this
// key and "Old" under the other, the longer name from here is the one returned.
constexpr const wchar_t* kNt = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const wchar_t* kOld = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const wchar_t* kProduct = L"SOFTWARE\\Kestrowyn\\Pellavine";

// Gives each test its own scratch environment with a registered product, and catches whatever the
// program would hand to the shell in opened_ instead of letting it start. Tests queue their clicks
// with driver_.Then before calling DoModal, because DoModal does not return until the box is
// closed, so the queued steps are what operate it and close it.
class AboutBox : public ::testing::Test {
 protected:
  // GDI+ is started once for the whole suite. The token has to outlive the single tests because
  // GdiplusShutdown needs the same value, which is why token_ is static.
  static void SetUpTestSuite() {
    Gdiplus::GdiplusStartupInput in;
    Gdiplus::GdiplusStartup(&token_, &in, nullptr);
    InitCommonControls();
  }
  static void TearDownTestSuite() { Gdiplus::GdiplusShutdown(token_); }
  // The order matters: the environment must exist before the product and the system name are
  // written, and ReadProductInfo must come after those writes, or theApp would keep the values of
  // an earlier test.
  void SetUp() override {
    env_ = std::make_unique<ScratchEnv>();
    orv::test::RegisterTestProduct(*env_, "2.4.1.7", "Ultimate");
    orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kNt, L"ProductName", L"Debian GNU/Linux 12 (bookworm)");
    theApp.ReadProductInfo();
    theApp.m_bBusy = 0;
    // The recorder holds a pointer to this fixture, so TearDown has to take it off before the
    // fixture is destroyed.
    orv::platform::SetShellExecuteRecorder([this](const ShellExecuteCall& c) { opened_.push_back(c.file); });
  }
  void TearDown() override {
    orv::platform::SetShellExecuteRecorder({});
    env_.reset();
  }
  std::wstring Text(int id) const {
    // The zeroed buffer makes a control without text compare as an empty string. A text of more
    // than 511 characters would be cut, since one place goes to the terminator.
    wchar_t buf[512] = {};
    ::GetWindowTextW(driver_.Find(id), buf, 512);
    return buf;
  }
  // Pixels of the link's rectangle close to a colour.
  int PixelsNear(HWND dlg, int id, COLORREF want) const {
    RECT rc;
    HWND h = ::GetDlgItem(dlg, id);
    ::GetWindowRect(h, &rc);
    // GetWindowRect answers in screen coordinates while ClientPixel is asked with coordinates
    // inside the dialog, so the corner is converted first and the loops add their offsets to it.
    POINT tl{rc.left, rc.top};
    ::ScreenToClient(dlg, &tl);
    int n = 0;
    for (int y = 0; y < rc.bottom - rc.top; ++y) {
      for (int x = 0; x < rc.right - rc.left; ++x) {
        const COLORREF c = driver_.ClientPixel(dlg, tl.x + x, tl.y + y);
        // A pixel counts when red, green and blue each differ by less than 40, which lets in
        // slightly blended letter edges. The two link colours cannot be confused: 0xDC0000 has red
        // 0 and 0x800080 has red 128, so no pixel is near both. A white background fails for both
        // on green, 255 against 0.
        if (std::abs(GetRValue(c) - GetRValue(want)) < 40 && std::abs(GetGValue(c) - GetGValue(want)) < 40 &&
            std::abs(GetBValue(c) - GetBValue(want)) < 40)
          ++n;
      }
    }
    return n;
  }
  static ULONG_PTR token_;
  std::unique_ptr<ScratchEnv> env_;
  // What the recorder was asked to open, in order. It keeps growing through a test, so the checks
  // count entries from the start or clear it first.
  std::vector<std::string> opened_;
  Driver driver_;
};
ULONG_PTR AboutBox::token_ = 0;

// Walks through one box from opening to closing, then opens a second one to show that the visited
// state belongs to the dialog object and is not kept between boxes.
TEST_F(AboutBox, ShowsTheProductAndSystemAndOpensTheLinks) {
  orv::test::ScratchEnv::WriteText(env_->Path("install/License.htm"), "<html>licence</html>");
  CAboutDlg dlg;
  driver_.Then([&] {
    HWND h = driver_.FindTopLevel(L"About");
    // A failed ASSERT returns from this lambda, not from the test, so the steps below it do not
    // run on a null window.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Text(1283), L"About");
    EXPECT_EQ(Text(1173), L"Orvandel");
    EXPECT_EQ(Text(1161), L"Edition :");
    EXPECT_EQ(Text(1164), L"Ultimate");
    EXPECT_EQ(Text(1165), L"2.4.1.7");
    EXPECT_EQ(Text(1167), L"O. S. :");
    EXPECT_EQ(Text(1169), L"Debian GNU/Linux 12 (bookworm)");
    const std::wstring version = Text(1170);
    // Just the separator is looked for, so the check does not depend on the exact version text of
    // the system the test runs on.
    EXPECT_NE(version.find(L". "), std::wstring::npos) << CString(version.c_str()).ToUtf8();
    driver_.SaveWindow(h, ::testing::TempDir() + "about_box.png");
    // A COLORREF holds blue in its high byte, so 0xDC0000 is red 0, green 0, blue 220: the colour
    // of a link not yet visited. More than 5 such pixels means that the text was really drawn.
    const int blue = PixelsNear(h, 1171, 0xDC0000);
    EXPECT_GT(blue, 5);
    EXPECT_EQ(PixelsNear(h, 1171, 0x800080), 0);

    // Busy: View User License does nothing.
    theApp.m_bBusy = 1;
    driver_.Click(driver_.Find(1000));
    EXPECT_TRUE(opened_.empty());
    // theApp is shared by all tests in the process, so the flag is put back here; SetUp clears it
    // as well in case a test ended early.
    theApp.m_bBusy = 0;
    driver_.AdvanceClock(1000);  // a second press, not a double click
    driver_.Click(driver_.Find(1000));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], env_->Path("install") + "/License.htm");

    driver_.Click(driver_.Find(1171));
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[1], "https://orvandel.example.org/support");
    EXPECT_EQ(dlg.m_bLinkVisited, 1);
    // The click marks the link as visited at once, but its new colour shows after the repaint, so
    // pending messages are run before the pixels are counted again.
    driver_.RunUntilIdle();
    EXPECT_GT(PixelsNear(h, 1171, 0x800080), 5);
    EXPECT_EQ(PixelsNear(h, 1171, 0xDC0000), 0);
    driver_.Click(driver_.Find(1177));
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_FALSE(driver_.Stuck());

  // A new box starts blue again; the band's close button also closes it.
  CAboutDlg again;
  driver_.Then([&] {
    EXPECT_EQ(again.m_bLinkVisited, 0);
    EXPECT_GT(PixelsNear(driver_.FindTopLevel(L"About"), 1171, 0xDC0000), 5);
    driver_.Click(driver_.Find(1001));
  });
  EXPECT_EQ(again.DoModal(), IDOK);
}

// Sets the support link in the registry to four values in turn and clicks it. The file path, the
// option-like text and the script address must open nothing; the mail address must be opened once.
// The web case is covered by the test above.
TEST_F(AboutBox, OnlyWebAndMailSupportLinksAreOpened) {
  for (const wchar_t* link : {L"file:///etc/passwd", L"-e /bin/sh", L"javascript:alert(1)", L"mailto:help@example.org"}) {
    opened_.clear();
    // Written before the dialog is created, so that this box works with the new value.
    orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kProduct, L"SupLink", link);
    CAboutDlg dlg;
    driver_.Then([&] {
      driver_.Click(driver_.Find(1171));
      // The closing click follows in the same step, so the box ends whether or not the link opened
      // anything.
      driver_.Click(driver_.Find(1177));
    });
    dlg.DoModal();
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test: the mail link gives 0 and the other three give npos.
    const bool mail = std::wstring(link).rfind(L"mailto:", 0) == 0;
    EXPECT_EQ(opened_.size(), mail ? 1u : 0u) << CString(link).ToUtf8();
  }
}

// Three cases: a name of 19 characters under the first key is taken; "Linux" with 5 is too short,
// so the second key's "Windows 98" is used; with neither key the answer is the text "Error".
TEST_F(AboutBox, TheSystemsNameComesFromTheFirstKeyWhenLongEnough) {
  struct Case {
    const wchar_t* first;  // nullptr: no key
    const wchar_t* second;
    const wchar_t* shown;
  } cases[] = {
      {L"Debian GNU/Linux 12", L"Old", L"Debian GNU/Linux 12"},
      {L"Linux", L"Windows 98", L"Windows 98"},
      {nullptr, nullptr, L"Error"},
  };
  for (const auto& c : cases) {
    // A fresh environment for each case keeps out the name that SetUp wrote and the names of the
    // case before. Without it the last case would find a name and not give "Error".
    ScratchEnv env;
    if (c.first) orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kNt, L"ProductName", c.first);
    if (c.second) orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kOld, L"ProductName", c.second);
    EXPECT_EQ(GetWindowsProductName(), CString(c.shown));
  }
}

// The text has two CRLF endings and one LF, and must give three rows: line ends are stripped, the
// blank line stays as an empty row, and the final line end adds no fourth. The second pass deletes
// the file and expects the viewer to open all the same, with no rows.
TEST_F(AboutBox, TheLicenceViewerListsTheAgreementLineByLine) {
  orv::test::ScratchEnv::WriteText(env_->Path("install/eula.dat"), "LICENCE AGREEMENT\r\n\r\nUse it well.\n");
  for (bool present : {true, false}) {
    if (!present) std::remove(env_->Path("install/eula.dat").c_str());
    CEulaDlg dlg;
    driver_.Then([&] {
      HWND viewer = driver_.FindTopLevel(L"View User License");
      ASSERT_NE(viewer, nullptr);
      // A popup with its system menu and no border of its own.
      EXPECT_EQ(::GetWindowLongPtr(viewer, GWL_STYLE) & (WS_BORDER | WS_SYSMENU), static_cast<LONG_PTR>(WS_SYSMENU));
      const int rows = dlg.m_list.GetItemCount();
      if (present) {
        ASSERT_EQ(rows, 3);
        EXPECT_EQ(dlg.m_list.GetItemText(0, 0), CString(L"LICENCE AGREEMENT"));
        EXPECT_EQ(dlg.m_list.GetItemText(1, 0), CString(L""));
        EXPECT_EQ(dlg.m_list.GetItemText(2, 0), CString(L"Use it well."));
        driver_.SaveWindow(driver_.FindTopLevel(L"View User License"), ::testing::TempDir() + "eula.png");
      } else {
        EXPECT_EQ(rows, 0);
      }
      driver_.Click(driver_.Find(IDOK));
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
  }
}

// The shipped licence document and page, as the build gathers them.
void InstallLicence(const ScratchEnv& env) {
  for (const char* name : {"eula.dat", "License.htm"}) {
    // copy_file throws when the staged file is not there, which fails the test instead of letting
    // it go on with an incomplete install folder.
    std::filesystem::copy_file(std::string(ORV_DATA_STAGE) + "/" + name, env.Path("install/") + name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

TEST_F(AboutBox, ViewUserLicenseOpensTheShippedLicenceOrShowsItWhereNoBrowserIs) {
  InstallLicence(*env_);
  // With an opener: the licence page of the install folder.
  CAboutDlg dlg;
  driver_.Then([&] {
    driver_.Click(driver_.Find(1000));
    driver_.Click(driver_.Find(1177));
  });
  dlg.DoModal();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], env_->Path("install") + "/License.htm");

  // No opener installed: the program's own viewer shows the same licence.
  orv::platform::SetShellExecuteRecorder({});
  // The recorder was taken off first because it would have caught the request before an opener was
  // looked for. With a program name that does not exist, opening the page fails and the viewer has
  // to step in.
  orv::platform::SetShellOpener({"orvandel-no-such-opener"});
  std::vector<CString> rows;
  CAboutDlg again;
  // Three separate steps, because each works on a window that the one before it brings up or
  // uncovers: the click shows the viewer, the next step reads and closes it, and the last closes
  // the About box beneath.
  driver_.Then([&] { driver_.Click(driver_.Find(1000)); });
  driver_.Then([&] {
    HWND viewer = driver_.FindTopLevel(L"View User License");
    ASSERT_NE(viewer, nullptr);
    // The About box creates this viewer itself, so the test has no dialog object to ask and
    // reaches the list through its window handle. The rows are copied out because the window is
    // gone by the time they are checked.
    auto* list = static_cast<CListCtrl*>(CWnd::FromHandle(driver_.FindById(viewer, 1281)));
    for (int i = 0; i < list->GetItemCount(); ++i) rows.push_back(list->GetItemText(i, 0));
    driver_.SaveWindow(viewer, ::testing::TempDir() + "licence_from_about.png");
    driver_.Click(driver_.FindById(viewer, IDOK));
  });
  driver_.Then([&] { driver_.Click(driver_.Find(1177)); });
  again.DoModal();
  orv::platform::SetShellOpener({});
  EXPECT_FALSE(driver_.Stuck());
  // An ASSERT, as the next line reads rows[0] and must not do so on an empty list.
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(rows[0], CString(L"Orvandel - licence"));
  const auto has = [&](const wchar_t* text) {
    for (const CString& r : rows)
      if (r.Find(text) >= 0) return true;
    return false;
  };
  EXPECT_TRUE(has(L"SPDX-License-Identifier: GPL-2.0-or-later"));
  EXPECT_TRUE(has(L"/usr/share/common-licenses/GPL-2"));
  EXPECT_TRUE(has(L"libx264"));
}

// The library table of the shipped licence, laid out with spaces for a
// fixed-width font, reads as a table in the viewer's own font: every row's
// licence starts at one place, right of the longest library name.
TEST_F(AboutBox, TheLicenceTableLinesUpInTheViewersFont) {
  InstallLicence(*env_);
  std::vector<std::pair<CString, CString>> table;  // library, licence as the file has them
  {
    std::ifstream in(env_->Path("install/eula.dat"));
    std::string line;
    while (std::getline(in, line)) {
      const std::size_t gap = line.find("  ");
      // Accepts a line whose name ends in at least two spaces and whose licence starts exactly at
      // column 18. A name of 4 characters followed by 14 spaces gives gap 4 and first text at 18,
      // so it is taken; ordinary sentences fail one of the conditions. The longest name that fits
      // has 16 characters.
      if (line.size() > 18 && gap != std::string::npos && gap < 18 && line.find_first_not_of(' ', gap) == 18)
        table.emplace_back(CString::FromUtf8(line.substr(0, gap)), CString::FromUtf8(line.substr(18)));
    }
  }
  // Guards the parsing above: if the file's layout changed and few lines matched, the later checks
  // would pass with almost nothing compared.
  ASSERT_GE(table.size(), 10u);
  std::vector<int> starts;
  int widestName = 0;
  CEulaDlg dlg;
  driver_.Then([&] {
    HWND viewer = driver_.FindTopLevel(L"View User License");
    ASSERT_NE(viewer, nullptr);
    CClientDC dc(&dlg.m_list);
    // A new device context does not start with the list's font, so that font is selected before
    // measuring; otherwise the widths would not be those on screen. The old one goes back before
    // the context is destroyed.
    CFont* old = dc.SelectObject(dlg.m_list.GetFont());
    std::size_t next = 0;
    for (int i = 0; i < dlg.m_list.GetItemCount() && next < table.size(); ++i) {
      const CString row = dlg.m_list.GetItemText(i, 0);
      const auto& [name, licence] = table[next];
      // Name and licence must match at the two ends of the row, while the spacing between them may
      // differ from the file. Rows are matched in file order, so a missing or altered row leaves
      // next where it is, and the size check after DoModal reports it.
      if (row.Right(licence.GetLength()) != licence || row.Left(name.GetLength()) != name) continue;
      // The width of everything before the licence is the place where the licence starts, in
      // pixels.
      starts.push_back(dc.GetTextExtent(row.Left(row.GetLength() - licence.GetLength())).cx);
      widestName = std::max(widestName, static_cast<int>(dc.GetTextExtent(name).cx));
      ++next;
    }
    dc.SelectObject(old);
    dlg.m_list.EnsureVisible(dlg.m_list.GetItemCount() - 1, FALSE);
    driver_.RunUntilIdle();
    driver_.SaveWindow(viewer, ::testing::TempDir() + "licence_table.png");
    driver_.Click(driver_.FindById(viewer, IDOK));
  });
  dlg.DoModal();
  ASSERT_EQ(starts.size(), table.size()) << "a table row is missing or changed";
  const auto [low, high] = std::minmax_element(starts.begin(), starts.end());
  EXPECT_LE(*high - *low, 2) << "the licences start between " << *low << " and " << *high << " pixels";
  // Even the leftmost licence must start to the right of the widest name, so that no name runs
  // into its neighbour column.
  EXPECT_GT(*low, widestName);
}

// With no recorder and no working opener, each of three clicks must end in an error box whose text
// still helps: the address, the missing licence, or the folder where the files are.
TEST_F(AboutBox, WhereNoOpenerIsInstalledTheLinksSaySo) {
  orv::platform::SetShellExecuteRecorder({});
  orv::platform::SetShellOpener({"orvandel-no-such-opener"});
  struct Case {
    const char* what;
    const wchar_t* says;
  } cases[] = {{"support", L"https://orvandel.example.org/support"},
               {"licence missing", L"The licence was not found"},
               {"click here", L"The files are in"}};
  for (const Case& c : cases) {
    const std::string what = c.what;
    std::wstring message;
    auto readBox = [&] {
      // Each is a failure to open: titled as an error.
      HWND box = driver_.FindTopLevel(L"Error");
      ASSERT_NE(box, nullptr) << what;
      wchar_t buf[512] = {};
      ::GetWindowTextW(driver_.FindById(box, 1264), buf, 512);
      message = buf;
      driver_.Click(driver_.FindById(box, IDOK));
    };
    if (what == "click here") {
      // The folder name contains a space, so the path in the message has to cope with one.
      theApp.m_strOutputFolder = CString::FromUtf8(env_->Path("out put"));
      std::filesystem::create_directories(env_->Path("out put"));
      ResultDialog results;
      driver_.Then([&] { driver_.Click(driver_.Find(1181)); });
      driver_.Then(readBox);
      results.DoModal();
      theApp.m_strOutputFolder.Empty();
    } else {
      CAboutDlg dlg;
      // The licence case works because this test puts neither the page nor the agreement into the
      // scratch install folder, so the viewer has nothing to show either.
      driver_.Then([&] { driver_.Click(driver_.Find(what == "support" ? 1171 : 1000)); });
      driver_.Then(readBox);
      driver_.Then([&] { driver_.Click(driver_.Find(1177)); });
      dlg.DoModal();
    }
    EXPECT_FALSE(driver_.Stuck()) << what;
    EXPECT_NE(message.find(c.says), std::wstring::npos) << what << ": " << CString(message.c_str()).ToUtf8();
    // xdg-open is expected just where the opener is what failed. For the licence the files
    // themselves are absent, and the message is about that.
    if (what != "licence missing") {
      EXPECT_NE(message.find(L"xdg-open"), std::wstring::npos) << what << ": " << CString(message.c_str()).ToUtf8();
    }
  }
  orv::platform::SetShellOpener({});
}

}  // namespace
