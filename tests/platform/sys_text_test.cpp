// UTF-8 / wide conversions, path pieces and interface languages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sys/locale.h"
#include "platform/sys/paths.h"
#include "platform/sys/strconv.h"

namespace {

using orv::platform::from_utf8;
using orv::platform::to_utf8;

// Characters of one, two, three and four UTF-8 bytes in one string, so each sequence length is
// converted in both directions.
const std::string kMixed = "Vid\xC3\xA9o \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x8E\xAC.mp4";  // é, 中文, 🎬
const std::wstring kMixedW = L"Vid\u00e9o \u4e2d\u6587 \U0001F3AC.mp4";

TEST(SysText, NonAsciiRoundTrip) {
  EXPECT_EQ(from_utf8(kMixed), kMixedW);
  EXPECT_EQ(to_utf8(kMixedW), kMixed);
}

TEST(SysText, InvalidBytesSurviveARoundTripUnlessStrict) {
  // The literal is split after \xFF because a hex escape takes every hex digit that follows, and
  // the b would become part of it.
  const std::string raw = "a\xFF" "b\xC3(\xED\xA0\x80z";  // stray byte, cut sequence, encoded surrogate
  const std::wstring w = from_utf8(raw);
  // The lenient conversion has to carry each bad byte through the wide string in a form that
  // to_utf8 can turn back, or a file name that is not valid UTF-8 could no longer be found under
  // its converted name.
  EXPECT_EQ(to_utf8(w), raw);
  std::wstring strict;
  EXPECT_FALSE(orv::platform::from_utf8_strict(raw, strict));
  // Lone surrogates that carry no byte become U+FFFD.
  EXPECT_EQ(to_utf8(std::wstring{L'x', static_cast<wchar_t>(0xD800)}), "x\xEF\xBF\xBD");
}

TEST(SysText, CutToBytesKeepsWholeCharacters) {
  const struct {
    std::string text;
    // The limit counts UTF-8 bytes, not wide characters. In kMixed the é fills bytes 4 and 5, so a
    // limit of 4 falls back to the three bytes of Vid. The first Chinese character ends at byte 10
    // and the second at 13, so a limit of 12 keeps only the first.
    std::size_t max;
    std::string want;
  } cases[] = {
      {kMixed, 100, kMixed},
      {kMixed, 4, "Vid"},                         // not half of the é
      {kMixed, 5, "Vid\xC3\xA9"},
      {kMixed, 12, "Vid\xC3\xA9o \xE4\xB8\xAD"},  // not part of 文
      {"a\xFF\xFE" "b", 3, "a\xFF\xFE"},          // an escaped byte is one byte
      {"abc", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max);
    EXPECT_EQ(to_utf8(orv::platform::cut_to_utf8_bytes(from_utf8(c.text), c.max)), c.want);
  }
}

TEST(SysText, WinApiBufferRules) {
  // -1: terminator converted and counted; size 0 asks the size.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, kMixed.c_str(), -1, nullptr, 0), static_cast<int>(kMixedW.size() + 1));
  wchar_t w[64];
  // CP_ACP gives the same result as CP_UTF8: here the system code page is UTF-8.
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, kMixed.c_str(), -1, w, 64), static_cast<int>(kMixedW.size() + 1));
  EXPECT_EQ(std::wstring(w), kMixedW);

  char n[64];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, kMixedW.c_str(), -1, n, 64, nullptr, nullptr),
            static_cast<int>(kMixed.size() + 1));
  EXPECT_EQ(std::string(n), kMixed);

  // Cleared first, so that the error read after the next call must come from that call.
  SetLastError(0);
  // A buffer that is too small makes the whole call fail with 0 instead of returning a shortened
  // text.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, kMixedW.c_str(), -1, n, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  BOOL used = TRUE;
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"a", -1, n, 4, nullptr, &used), 0);  // not allowed for CP_UTF8
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The flag turns the lenient handling of bad bytes, as checked in
  // InvalidBytesSurviveARoundTripUnlessStrict, into a failure.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, w, 64), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // Other code pages are refused outright, even for a plain ASCII letter that would convert the
  // same way.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, w, 64), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // An explicit length converts exactly that many units, without a terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 2, w, 64), 2);
}

TEST(SysPaths, Pieces) {
  using namespace orv::platform;
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
    const char* base;
    const char* ext;
  };
  // The extension is what follows the last dot of the name, without the dot, so My Video.final.mp4
  // keeps My Video.final as its base. The folder comes without its closing slash, except for the
  // root, where nothing else would remain.
  const Case cases[] = {
      {"/home/u/My Video.final.mp4", "My Video.final.mp4", "/home/u", "My Video.final", "mp4"},
      {"clip.ts", "clip.ts", "", "clip", "ts"},
      {"/a.b/noext", "noext", "/a.b", "noext", ""},  // a dot in a folder is no extension
      {"/x", "x", "/", "x", ""},
      {"/dir/", "", "/dir", "", ""},
      {"name.", "name.", "", "name", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_name_of(std::string_view(c.path)), c.name);
    EXPECT_EQ(folder_of(std::string_view(c.path)), c.folder);
    EXPECT_EQ(base_name_of(std::string_view(c.path)), c.base);
    EXPECT_EQ(extension_of(std::string_view(c.path)), c.ext);
  }
  EXPECT_EQ(file_name_of(std::wstring_view(L"/v/\u4e2d.mkv")), L"\u4e2d.mkv");
  EXPECT_EQ(extension_of(std::wstring_view(L"/v/\u4e2d.mkv")), L"mkv");
  // Exactly one slash ends up between the parts, whether both sides bring one or neither does; an
  // empty part adds none.
  EXPECT_EQ(join_path(std::string_view("/a/"), std::string_view("/b")), "/a/b");
  EXPECT_EQ(join_path(std::string_view("/a"), std::string_view("b")), "/a/b");
  EXPECT_EQ(join_path(std::string_view(""), std::string_view("b")), "b");
  EXPECT_EQ(join_path(std::wstring_view(L"/a"), std::wstring_view(L"")), L"/a");
}

TEST(SysLocale, ThreadLanguageIsPerThread) {
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::unsetenv("LANGUAGE");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  // With the other locale variables unset above, LANG alone decides the result; LC_ALL, for one,
  // would otherwise take precedence over it.
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  EXPECT_EQ(MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), 0x0804);
  // 2052 is 0x0804 in decimal, the same identifier that MAKELANGID builds in the line above.
  EXPECT_EQ(SetThreadUILanguage(2052), 2052);
  EXPECT_EQ(GetThreadUILanguage(), 2052);
  LANGID other = 0;
  // The thread is joined at once, so other is written before it is read and the captured reference
  // stays valid.
  std::thread([&] { other = GetThreadUILanguage(); }).join();
  EXPECT_EQ(other, 0x0409);  // another thread keeps the user default
  // Zero drops this thread's own choice, and the user default applies again.
  SetThreadUILanguage(0);
  EXPECT_EQ(GetThreadUILanguage(), 0x0409);

  ::setenv("LANG", "zh_CN.UTF-8", 1);
  // The environment is read anew on each call: the same process gets a different answer after each
  // change of LANG.
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0804);
  ::setenv("LANG", "zh_TW.UTF-8", 1);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0404);
  ::setenv("LANG", "C", 1);
  // The C locale names no language and falls back to the same identifier as en_US.
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
}

}  // namespace
