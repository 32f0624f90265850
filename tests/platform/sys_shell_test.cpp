// ShellExecute: recorded calls, the argument vector, Windows-style results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/shell.h"
#include "platform/sys/strconv.h"
#include "tests/platform/sys_test_env.h"

namespace {

using orv::platform::from_utf8;
using orv::platform::ShellExecuteCall;
using orv::test::SysTest;

constexpr int kShowNormal = 1;  // SW_SHOWNORMAL

// ShellExecute returns a number dressed as a handle: above 32 means success, anything up to 32 is
// an error code such as SE_ERR_FNF. The cast makes both comparable.
INT_PTR Code(HINSTANCE h) { return reinterpret_cast<INT_PTR>(h); }

class SysShell : public SysTest {
 protected:
  void Record() {
    // The callback keeps a pointer to this fixture. TearDown installs an empty recorder before the
    // fixture is destroyed, so no later call can reach a dead calls_.
    orv::platform::SetShellExecuteRecorder([this](const ShellExecuteCall& c) { calls_.push_back(c); });
  }
  std::vector<ShellExecuteCall> calls_;
};

// One valid file name, as it has no slash, filled with spaces, quotes and shell syntax. If a shell
// ever parsed it, the touch command inside would leave a file called pwned, which
// RunsTheOpenerWithoutAShell looks for.
const std::string kNasty = "help file; $(touch pwned) & 'x' \"y\" `z`.htm";

TEST_F(SysShell, RecordsTheArgumentVector) {
  WriteText(Path(kNasty), "<html/>");
  Record();
  EXPECT_GT(Code(ShellExecuteW(nullptr, L"open", from_utf8(Path(kNasty)).c_str(), nullptr, nullptr, kShowNormal)), 32);
  ASSERT_EQ(calls_.size(), 1u);
  EXPECT_EQ(calls_[0].argv, (std::vector<std::string>{"xdg-open", Path(kNasty)}));
  EXPECT_EQ(calls_[0].verb, "open");
  EXPECT_EQ(calls_[0].show, kShowNormal);

  // A relative name is made absolute against the folder; parameters split by Win32 rules.
  orv::platform::SetShellOpener({"/usr/bin/opener", "--new"});
  EXPECT_GT(Code(ShellExecuteA(nullptr, "Open", kNasty.c_str(), "-a \"b c\" d\\\"e", root_.c_str(), 5)), 32);
  ASSERT_EQ(calls_.size(), 2u);
  // The opener's own words come first, then the file, then the split parameters: the quoted b c
  // stays one argument, and the escaped quote in d\"e becomes a literal one.
  EXPECT_EQ(calls_[1].argv, (std::vector<std::string>{"/usr/bin/opener", "--new", Path(kNasty), "-a", "b c", "d\"e"}));

  EXPECT_GT(Code(ShellExecuteW(nullptr, nullptr, L"https://example.org/support?a=1&b=2", nullptr, nullptr, 5)), 32);
  ASSERT_EQ(calls_.size(), 3u);
  // The address must pass through untouched: it is not joined to a folder, and its ? and & are
  // kept.
  EXPECT_EQ(calls_[2].argv.back(), "https://example.org/support?a=1&b=2");
}

TEST_F(SysShell, WindowsStyleFailures) {
  Record();
  struct Case {
    const wchar_t* verb;
    std::string file;
    const wchar_t* dir;
    INT_PTR want;
  };
  // Case keeps only a bare pointer to the folder, so this string has to live as long as the table.
  const std::wstring missingDir = from_utf8(Path("none"));
  WriteText(Path("there.txt"), "");
  // A missing folder gives SE_ERR_PNF, and a missing file in an existing folder gives SE_ERR_FNF.
  // The last two rows use a file that exists, so only the verb or the working folder can be the
  // cause.
  const Case cases[] = {
      {L"open", Path("missing/help.chm"), nullptr, SE_ERR_PNF},
      {L"open", Path("help.chm"), nullptr, SE_ERR_FNF},  // a missing help file: the call fails quietly
      {L"open", "", nullptr, SE_ERR_FNF},                // an empty support link
      {L"print", Path("there.txt"), nullptr, SE_ERR_NOASSOC},
      {L"open", Path("there.txt"), missingDir.c_str(), SE_ERR_PNF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Code(ShellExecuteW(nullptr, c.verb, from_utf8(c.file).c_str(), nullptr, c.dir, kShowNormal)), c.want);
  }
  EXPECT_TRUE(calls_.empty());  // nothing ran

  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  const std::wstring missing = from_utf8(Path("gone.exe"));
  info.lpFile = missing.c_str();
  EXPECT_FALSE(ShellExecuteExW(&info));
  // The extended form reports the same failure twice, as a last error and as a code in hInstApp,
  // and both have to agree.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Code(info.hInstApp), SE_ERR_FNF);
}

TEST_F(SysShell, RunsTheOpenerWithoutAShell) {
  WriteText(Path(kNasty), "<html/>");
  const std::string out = Path("argv.out");
  // The helper's argv mode writes every argument it receives to out, each followed by a NUL, so
  // the file shows exactly how the name was passed.
  orv::platform::SetShellOpener({SYS_TEST_HELPER, "argv", out});
  ASSERT_GT(Code(ShellExecuteA(nullptr, "open", Path(kNasty).c_str(), nullptr, root_.c_str(), kShowNormal)), 32);
  // ShellExecute does not hand back a process to wait for, so the test polls. The helper writes to
  // a .part file and renames it, so once out exists it is complete.
  for (int i = 0; i < 6000 && ::access(out.c_str(), F_OK) != 0; ++i)  // up to a minute
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadText(out), Path(kNasty) + std::string(1, '\0'));  // exactly one argument
  // A shell would have created the file in its working folder: either root_, which was passed as
  // the folder, or the test's own current one. Both are checked.
  EXPECT_NE(::access(Path("pwned").c_str(), F_OK), 0);
  EXPECT_NE(::access("pwned", F_OK), 0);

  orv::platform::SetShellOpener({Path("no-such-opener")});
  // The file exists, so the code reflects an opener that cannot be started.
  EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", Path(kNasty).c_str(), nullptr, nullptr, kShowNormal)), SE_ERR_NOASSOC);
}

TEST(SysShellSplit, CommandLineRules) {
  using orv::platform::SplitCommandLine;
  struct Case {
    const char* text;
    std::vector<std::string> args;
  };
  // Backslashes are literal unless a quote follows: a\\b keeps both, while \\"a b" gives one
  // backslash and then opens a quoted part, so the result is \a b. A doubled quote inside quotes
  // yields one quote, and an empty pair of quotes still counts as an argument.
  const Case cases[] = {
      {"", {}},
      {"  a   b\t c ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\\\b \\\"q\\\" \"x\"\"y\"", {"a\\\\b", "\"q\"", "x\"y"}},
      {"\\\\\"a b\"", {"\\a b"}},
      {"\"\"", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitCommandLine(c.text), c.args);
  }
}

}  // namespace
