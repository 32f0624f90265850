// Registry in a file store: missing product key, round trips, read-only
// opening, the file format, and writers in two processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/registry.h"
#include "platform/sys/strconv.h"
#include "tests/platform/sys_test_env.h"
#include "tools/register/orv_register.h"

namespace {

using orv::platform::RegistryReadString;
using orv::test::SysTest;

constexpr const wchar_t* kProduct = L"SOFTWARE\\Kestrowyn\\Pellavine";
constexpr LSTATUS kOk = static_cast<LSTATUS>(ERROR_SUCCESS);

// What the application's product reader does: a cleared buffer of 1024
// characters, the value queried as a string; empty when the key is missing.
std::wstring ReadProductValue(const wchar_t* name) {
  std::wstring out;
  // key is assigned only when the open succeeds, so the query and the close both stay inside the
  // branch; a failed open returns the still empty out.
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_READ, &key) == kOk) {
    // The query's result is not checked. The zeroed buffer covers that case: if nothing is written
    // into it, it reads as an empty string, so a missing value and a missing key look the same to
    // the caller.
    wchar_t buf[1024] = {};
    // The size goes in as bytes, not characters: with a four-byte wchar_t it is 4096 for the 1024
    // characters.
    DWORD size = sizeof buf;
    RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &size);
    out = buf;
    RegCloseKey(key);
  }
  return out;
}

class SysRegistry : public SysTest {};

TEST_F(SysRegistry, MissingProductKeyGivesEmptyValues) {
  HKEY key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_READ, &key), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(ReadProductValue(L"Version"), L"");
  EXPECT_EQ(ReadProductValue(L"Edition"), L"");
  // SetUp unsets ORVANDEL_REGISTRY and points XDG_CONFIG_HOME at Path("config"), so this is the
  // default location below the configuration folder.
  EXPECT_EQ(orv::platform::RegistryStorePath(), Path("config/orvandel/registry"));
}

TEST_F(SysRegistry, RoundTripThroughTheFile) {
  HKEY key;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Local AppWizard-Generated Applications\\Orvandel", 0,
                            nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, &disposition),
            kOk);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The text is made of characters that mean something in the store's own format: the equals sign,
  // brackets, semicolon, a line break and the percent sign that starts an escape. They must be
  // escaped on writing, or a single value would be read back as several lines.
  const std::wstring text = L"D:\u4e2d\u6587 = [x]; #\nline2 100%";
  // Registry sizes are bytes and include the terminator. The text has 24 characters, so 25 units
  // are stored, which is 100 bytes with a four-byte wchar_t.
  ASSERT_EQ(RegSetValueExW(key, L"Odd=Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            kOk);
  const DWORD number = 0xDEADBEEF;
  ASSERT_EQ(RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), kOk);
  // A null name addresses the key's default value, which is read back below under the empty name.
  // Five units are the four letters and the terminator.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"dflt"), 5 * sizeof(wchar_t)), kOk);
  RegCloseKey(key);

  orv::platform::SetRegistryStorePath(Path("config/orvandel/registry"));  // forces a fresh read of the file
  const std::wstring sub = L"SOFTWARE\\local appwizard-generated applications\\ORVANDEL";  // case ignored
  EXPECT_EQ(RegistryReadString(HKEY_CURRENT_USER, sub, L"odd=name"), text);
  EXPECT_EQ(RegistryReadString(HKEY_CURRENT_USER, sub, L""), L"dflt");
  EXPECT_EQ(orv::platform::RegistryReadDword(HKEY_CURRENT_USER, sub, L"count"), 0xDEADBEEF);

  // Size rules: null data asks the size; a short buffer gets ERROR_MORE_DATA and the size.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_QUERY_VALUE, &key), kOk);
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExW(key, L"Odd=Name", nullptr, &type, nullptr, &size), kOk);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, (text.size() + 1) * sizeof(wchar_t));
  wchar_t small[4];
  // size is both input and output, and the query above left the full length in it, so it has to be
  // set again before each call. Four units cannot hold the 25 needed, and the call reports the
  // needed size, not the size it was given.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExW(key, L"Odd=Name", nullptr, nullptr, reinterpret_cast<LPBYTE>(small), &size),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, (text.size() + 1) * sizeof(wchar_t));
  char narrow[64];
  size = sizeof narrow;
  // The narrow call returns the same stored value as UTF-8. The two Chinese characters take three
  // bytes each, so the 24 characters become 28 bytes plus the terminator, well within the 64
  // offered.
  EXPECT_EQ(RegQueryValueExA(key, "Odd=Name", nullptr, nullptr, reinterpret_cast<LPBYTE>(narrow), &size), kOk);
  EXPECT_EQ(std::string(narrow), orv::platform::to_utf8(text));
  EXPECT_EQ(RegQueryValueExW(key, L"absent", nullptr, nullptr, nullptr, nullptr),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));

  wchar_t name[64];
  DWORD chars = 64;
  // The key now holds three values, the default one included, so the valid indexes are 0 to 2 and
  // index 3 below is the first past the end.
  EXPECT_EQ(RegEnumValueW(key, 1, name, &chars, nullptr, &type, nullptr, nullptr), kOk);
  EXPECT_EQ(std::wstring(name), L"Count");
  EXPECT_EQ(type, REG_DWORD);
  // The length is in characters here and is overwritten with the length of the returned name, so
  // it is reset before the next enumeration call.
  chars = 64;
  EXPECT_EQ(RegEnumValueW(key, 3, name, &chars, nullptr, nullptr, nullptr, nullptr),
            static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS));
  RegCloseKey(key);
  // The handle value is still in the variable after the close, and using it again must be reported
  // as an error instead of being accepted.
  EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));

  HKEY software;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &software), kOk);
  chars = 64;
  // Lookup ignores case, but enumeration returns the spelling used when the key was created, not
  // the one in sub that opened it later.
  EXPECT_EQ(RegEnumKeyExW(software, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), kOk);
  EXPECT_EQ(std::wstring(name), L"Local AppWizard-Generated Applications");
  RegCloseKey(software);

  // Opened with the right to set values and nothing else, which is enough for deleting one.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, sub.c_str(), 0, KEY_SET_VALUE, &key), kOk);
  EXPECT_EQ(RegDeleteValueW(key, L"COUNT"), kOk);
  EXPECT_EQ(RegDeleteValueW(key, L"COUNT"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  RegCloseKey(key);
  EXPECT_FALSE(orv::platform::RegistryReadDword(HKEY_CURRENT_USER, sub, L"count"));
}

TEST_F(SysRegistry, ReadOnlyOpeningWorksWithoutWriteAccess) {
  // The value has to be stored before the switch to read-only, because the same write is refused
  // afterwards.
  ASSERT_EQ(orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kProduct, L"Version", L"1.0.0.0"), kOk);
  orv::platform::SetRegistryReadOnly(true);  // as a user who cannot write the store
  HKEY key;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_READ, &key), kOk);
  RegCloseKey(key);
  EXPECT_EQ(ReadProductValue(L"Version"), L"1.0.0.0");
  // The key that just opened with KEY_READ is refused with this wider access mask: the refusal
  // comes at opening, before any write is tried.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProduct, 0, 0x2001F, &key), static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kProduct, L"Version", L"2"),
            static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  // Switched back so that the refusal checked next can only come from the access the key was
  // opened with, not from the state of the store.
  orv::platform::SetRegistryReadOnly(false);

  // A key opened for reading refuses changes even on a writable store.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProduct, 0, KEY_READ, &key), kOk);
  EXPECT_EQ(RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"2"), 2 * sizeof(wchar_t)),
            static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  RegCloseKey(key);
  EXPECT_EQ(ReadProductValue(L"Version"), L"1.0.0.0");
}

TEST_F(SysRegistry, HandWrittenStoreAndBadLinesAreTolerated) {
  const std::string store = Path("store.reg");
  // A bracketed line names a root and a key, and the lines after it are name=type:data, with %0a
  // standing for a line break. The last four lines are each unusable in their own way: no equals
  // sign, a number that does not parse, an unknown root, and a value below that root. None of them
  // may spoil the good values before them.
  WriteText(store,
            "; comment\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrowyn\\Pellavine]\n"
            "Version=sz:1.2.3.4\n"
            "Edition=sz:Pro%0aLine\n"
            "broken line\n"
            "Bad=dword:xyz\n"
            "[NOT_A_ROOT\\x]\n"
            "Lost=sz:nope\n");
  ::setenv("ORVANDEL_REGISTRY", store.c_str(), 1);
  // The variable takes precedence over the default path. SetUp recorded its earlier state, so
  // TearDown puts it back.
  EXPECT_EQ(orv::platform::RegistryStorePath(), store);
  EXPECT_EQ(ReadProductValue(L"Version"), L"1.2.3.4");
  EXPECT_EQ(ReadProductValue(L"Edition"), L"Pro\nLine");
  // A value whose data does not parse is reported as absent, not as an empty string or zero.
  EXPECT_FALSE(RegistryReadString(HKEY_LOCAL_MACHINE, kProduct, L"Bad"));
  // A change written by another process is seen without reopening.
  WriteText(store, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kestrowyn\\Pellavine]\nVersion=sz:9.9.9.9 newer\n");
  EXPECT_EQ(ReadProductValue(L"Version"), L"9.9.9.9 newer");
}

TEST_F(SysRegistry, WritersInTwoProcessesLoseNothing) {
  const std::string store = Path("shared.reg");
  orv::platform::SetRegistryStorePath(store);
  int a = -1, b = -1;
  // RunHelper blocks until its child exits, so each call gets a thread of its own; called in turn,
  // the two processes would never write at the same time.
  std::thread ta([&] { a = orv::test::RunHelper({"regwrite", store, "a", "40"}); });
  std::thread tb([&] { b = orv::test::RunHelper({"regwrite", store, "b", "40"}); });
  ta.join();
  tb.join();
  // -1 is both the starting value and RunHelper's failure result, so a helper that did not run
  // cannot pass for a success.
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 0);
  for (int i = 0; i < 40; ++i) {
    for (const char* p : {"a", "b"}) {
      // The helper names its values prefix plus index and stores the index, so a7 and b7 both hold
      // 7. All 80 are looked up; an update built on an outdated copy of the file would show as a
      // missing name.
      const std::wstring name = orv::platform::from_utf8(p + std::to_string(i));
      EXPECT_EQ(orv::platform::RegistryReadDword(HKEY_CURRENT_USER, L"Software\\T", name), static_cast<DWORD>(i))
          << p << i;
    }
  }
}

TEST_F(SysRegistry, RegisterToolWritesTheProductKey) {
  ASSERT_EQ(::mkdir(Path("res").c_str(), 0755), 0);
  // This folder plays the part of the shipped data files. The licence page must turn up in the
  // install folder afterwards, which the comparison with ReadText below confirms.
  WriteText(Path("res/License.htm"), "<p>licence</p>");
  orv::tools::ProductRegistration reg = orv::tools::DefaultProductRegistration();
  // The default install folder follows XDG_DATA_HOME, so registering here stays inside the scratch
  // folder.
  EXPECT_EQ(reg.installFolder, Path("data/orvandel"));
  reg.dataFolder = Path("res");
  std::string error;
  ASSERT_EQ(orv::tools::RegisterProduct(reg, &error), kOk) << error;
  EXPECT_EQ(ReadProductValue(L"Path"), orv::platform::from_utf8(Path("data/orvandel")));
  EXPECT_EQ(ReadProductValue(L"Version"), L"1.0.0.0");
  EXPECT_EQ(ReadProductValue(L"Edition"), L"Standard");
  EXPECT_EQ(ReadProductValue(L"ExeName"), L"orvandel");
  EXPECT_FALSE(ReadProductValue(L"SupLink").empty());
  EXPECT_EQ(ReadText(Path("data/orvandel/License.htm")), "<p>licence</p>");
  auto os = RegistryReadString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\MicroSoft\\Windows NT\\CurrentVersion", L"ProductName");
  ASSERT_TRUE(os);
  // The name depends on the machine running the test, so it only has to be non-empty; the exact
  // parsing is checked below on a file written for it.
  EXPECT_FALSE(os->empty());

  WriteText(Path("os-release"), "NAME=\"X\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  // PRETTY_NAME wins over NAME and loses its quotes; without a file the answer is the plain
  // "Linux".
  EXPECT_EQ(orv::tools::SystemProductName(Path("os-release")), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(orv::tools::SystemProductName(Path("none")), "Linux");
}

}  // namespace
