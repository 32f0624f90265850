// The file names users have, for the tests that carry names through the
// program's roads, and the process locales those tests run under.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/sanitizer_build.h"

namespace orv::test {

struct OddName {
  const char* label;
  std::string stem;  // UTF-8 bytes, or any bytes for the invalid one
};

// Stems (an extension is added by the test). Every one is a valid Linux name.
inline std::vector<OddName> OddNames() {
  std::string longStem;
  while (longStem.size() < 251 - 2) longStem += "\xC3\xA9";  // "é" to 250 bytes: 255 with ".mp4"
  longStem += "x";
  return {
      {"umlaut", "\xC3\x9C" "berblick \xC3\xB1"},
      {"japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {"emoji", "clip \xF0\x9F\x8E\xAC"},
      {"quotes", "it's \"quoted\""},
      {"percent", "100% %d %s"},
      {"graph", "[a] b,c;d:e=f\\g"},
      {"dash", "-leading"},
      {"long", longStem},
      {"invalid", "bad \xFF\xFE name"},
  };
}

// Sets the process locale (LC_ALL) by name; "de_DE.UTF-8" (a decimal comma)
// is built when the system lacks it, once per user into a shared folder
// (localedef takes many CPU seconds; every test process would pay them).
// False when it cannot be had: the caller skips that locale.
inline bool UseLocale(const std::string& name, const std::string& scratch) {
  if (std::setlocale(LC_ALL, name.c_str())) return true;
  if (name != "de_DE.UTF-8") return false;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/orv-test-locales-" + std::to_string(::getuid());
  const std::string made = folder + "/de_DE.UTF-8";
  if (::access((made + "/LC_NUMERIC").c_str(), R_OK) != 0) {
    // Built beside and renamed in, so a process beside never reads half a locale.
    const std::string part = scratch + "/locale_part";
    const std::string cmd = "mkdir -p '" + folder + "' '" + scratch + "' && rm -rf '" + part + "' && localedef -i de_DE -f UTF-8 '" +
                            part + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0 && ::access((part + "/LC_NUMERIC").c_str(), R_OK) != 0) return false;
    if (std::rename(part.c_str(), made.c_str()) != 0) std::system(("rm -rf '" + part + "'").c_str());
  }
  ::setenv("LOCPATH", folder.c_str(), 1);
  return std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

// The locales a name road runs under: plain C, UTF-8, and a decimal comma.
// The sanitizer build, which watches memory rather than numbers and names,
// takes the decimal comma alone (UTF-8 names and a comma for a point).
inline std::vector<const char*> RoadLocales() {
  if (SanitizerRuntimeLoaded()) return {"de_DE.UTF-8"};
  return {"C", "C.UTF-8", "de_DE.UTF-8"};
}
inline std::string LocaleTestName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The process in a locale for one test; "C" again after it.
class ScopedLocale {
 public:
  ScopedLocale(const std::string& name, const std::string& scratch) : ok_(UseLocale(name, scratch)) {}
  ~ScopedLocale() { std::setlocale(LC_ALL, "C"); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

}  // namespace orv::test

// A suite of TEST_Ps whose parameter is one of RoadLocales().
#define ORV_IN_ROAD_LOCALES(Suite) \
  INSTANTIATE_TEST_SUITE_P(Locales, Suite, ::testing::ValuesIn(orv::test::RoadLocales()), orv::test::LocaleTestName)
