// INI files through the private-profile functions.
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/ini.h"
#include "platform/sys/strconv.h"
#include "tests/platform/sys_test_env.h"

namespace {

using orv::platform::from_utf8;
using orv::test::SysTest;

// Writes a small settings file for each test and reads or edits it through the private-profile
// calls. The file is awkward on purpose: the same key stands in two sections and twice in one,
// with blanks, quotes and text after a number. Get covers single values, while the tests that list
// names or change the file make the calls themselves. After the edits the raw text is read back
// too, because the lines that were not touched must survive as they were.
class SysIni : public SysTest {
 protected:
  void SetUp() override {
    SysTest::SetUp();
    file_ = Path("configure.ini");
    WriteText(file_,
              "; settings of the converter\r\n"
              "[Other]\r\n"
              "language=English\r\n"
              "[Settings]\r\n"
              "  Language = Chinese  \r\n"
              "transcodemode=External\r\n"
              "quoted=\"  spaced  \"\r\n"
              "count=42abc\r\n"
              "neg=-3\r\n"
              "language=second\r\n");
  }
  // size must not exceed the 300 characters of buf; a smaller one makes the call cut the value.
  std::string Get(const char* section, const char* key, const char* def = "", DWORD size = 300) {
    char buf[300];
    DWORD n = GetPrivateProfileStringA(section, key, def, buf, size, file_.c_str());
    // The count leaves out the final null, so it equals the string's length. This would not hold
    // for lists, which contain nulls inside.
    EXPECT_EQ(n, std::string(buf).size());
    return buf;
  }
  std::string file_;
};

TEST_F(SysIni, ReadsLikeWindows) {
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    std::string want;
  };
  const Case cases[] = {
      {"Settings", "language", "", "Chinese"},  // names ignore case, blanks dropped, first wins
      {"SETTINGS", "TranscodeMode", "", "External"},
      {"Settings", "quoted", "", "  spaced  "},
      {"Settings", "missing", "dflt  ", "dflt"},  // default loses trailing blanks
      {"Nope", "language", "", ""},
      {"Other", "language", "x", "English"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(Get(c.section, c.key, c.def), c.want);
  }
  // Four places hold 3 characters and the null, so "External" comes back as "Ext".
  EXPECT_EQ(Get("Settings", "transcodemode", "", 4), "Ext");  // cut to size - 1

  // Reading stops at the first character that is no digit, so 42abc gives 42. A negative number
  // gives 0, and the default 7 is used only when the key is missing.
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "count", 7, file_.c_str()), 42u);
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "neg", 7, file_.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileIntA("Settings", "none", 7, file_.c_str()), 7u);

  wchar_t w[64];
  const std::wstring wf = from_utf8(file_);
  EXPECT_EQ(GetPrivateProfileStringW(L"Settings", L"language", L"", w, 64, wf.c_str()), 7u);
  EXPECT_EQ(std::wstring(w), L"Chinese");
  // A missing file is treated like a missing key: the default is copied, and its length 4 is
  // returned.
  EXPECT_EQ(GetPrivateProfileStringW(L"Settings", L"language", L"none", w, 64, from_utf8(Path("no.ini")).c_str()), 4u);
  EXPECT_EQ(std::wstring(w), L"none");
}

TEST_F(SysIni, ListsSectionsAndKeys) {
  char buf[300];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, file_.c_str());
  // Each name ends with a null and the count includes those: 5 + 1 + 8 + 1 = 15. The explicit
  // length is needed because a plain literal would stop at the first null.
  EXPECT_EQ(std::string(buf, n), std::string("Other\0Settings\0", 15));
  n = GetPrivateProfileStringA("Other", nullptr, "", buf, sizeof buf, file_.c_str());
  // Reading one place past n shows the extra null that closes the list: 8 letters and two nulls
  // make 10.
  EXPECT_EQ(std::string(buf, n + 1), std::string("language\0\0", 10));
}

TEST_F(SysIni, WriteKeepsTheRestOfTheFile) {
  ASSERT_TRUE(WritePrivateProfileStringA("Settings", "LANGUAGE", "English", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Settings", "new", "1", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Fresh", "k", "v", file_.c_str()));
  // A null key removes the whole section, whereas a null value with a key, as in the next call,
  // removes just that key.
  ASSERT_TRUE(WritePrivateProfileStringA("Other", nullptr, nullptr, file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Settings", "neg", nullptr, file_.c_str()));
  EXPECT_EQ(Get("Settings", "language"), "English");
  EXPECT_EQ(Get("Settings", "new"), "1");
  EXPECT_EQ(Get("Fresh", "k"), "v");
  // The default "gone" can come back only if the entry is really missing; an empty default could
  // not show that.
  EXPECT_EQ(Get("Other", "language", "gone"), "gone");
  EXPECT_EQ(Get("Settings", "neg", "gone"), "gone");
  const std::string text = ReadText(file_);
  EXPECT_EQ(text.rfind("; settings of the converter\r\n", 0), 0u);  // comment and line ends kept
  EXPECT_NE(text.find("count=42abc\r\n"), std::string::npos);
  EXPECT_NE(text.find("Language=English\r\n"), std::string::npos);  // the key keeps its spelling

  const std::string fresh = Path("fresh.ini");
  // The file does not exist yet, so the call has to create it. The text is stored as UTF-8, three
  // bytes for each of the two characters, with no byte order mark and with plain \n line ends, as
  // there are no others to keep.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Settings", L"language", L"\u4e2d\u6587", from_utf8(fresh).c_str()));
  EXPECT_EQ(ReadText(fresh), "[Settings]\nlanguage=\xE4\xB8\xAD\xE6\x96\x87\n");
}

}  // namespace
