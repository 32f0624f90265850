/*
 * Works out the interface language from the environment and keeps an optional override for each
 * thread. GetUserDefaultUILanguage takes the first variable whose locale name FromLocaleName can
 * map, and the other default getters forward to it. The environment is read again on each such
 * call, so a change shows up in threads without an override.
 */
#include "platform/sys/locale.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

thread_local LANGID t_uiLanguage = 0;  // 0: not set, follow the user default

// Returns 0 for a language not in the table, which sends the caller on to the next variable.
LANGID FromLocaleName(std::string_view name) {
  // "zh_CN.UTF-8@x" -> language "zh", territory "CN"
  name = name.substr(0, name.find_first_of(".@"));
  std::string_view lang = name.substr(0, name.find('_'));
  std::string_view terr = name.find('_') == name.npos ? std::string_view{} : name.substr(name.find('_') + 1);
  struct Entry {
    const char* lang;
    WORD primary;
  };
  static constexpr Entry kLanguages[] = {
      {"zh", LANG_CHINESE},  {"de", LANG_GERMAN},   {"en", LANG_ENGLISH},  {"es", LANG_SPANISH},
      {"fr", LANG_FRENCH},   {"it", LANG_ITALIAN},  {"ja", LANG_JAPANESE}, {"ko", LANG_KOREAN},
      {"pt", LANG_PORTUGUESE}, {"ru", LANG_RUSSIAN},
  };
  for (const Entry& e : kLanguages) {
    if (lang != e.lang) continue;
    WORD sub = SUBLANG_DEFAULT;
    if (e.primary == LANG_CHINESE) {
      // A bare "zh" or another territory falls to simplified: (2 << 10) | 4 = 0x0804.
      sub = terr == "TW"   ? SUBLANG_CHINESE_TRADITIONAL
            : terr == "HK" ? SUBLANG_CHINESE_HONGKONG
            : terr == "SG" ? SUBLANG_CHINESE_SINGAPORE
                           : SUBLANG_CHINESE_SIMPLIFIED;
    } else if (e.primary == LANG_ENGLISH && terr == "GB") {
      sub = SUBLANG_ENGLISH_UK;
    }
    return MAKELANGID(e.primary, sub);
  }
  return 0;
}

}  // namespace

LANGID GetUserDefaultUILanguage() {
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string_view first(v);
    first = first.substr(0, first.find(':'));  // LANGUAGE is a list
    // Ends the search instead of skipping the variable: LC_ALL=C gives English (US) even when LANG
    // is de_DE.
    if (first == "C" || first == "POSIX" || first.rfind("C.", 0) == 0) break;
    if (LANGID id = FromLocaleName(first)) return id;
  }
  return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

LANGID GetSystemDefaultUILanguage() { return GetUserDefaultUILanguage(); }
LANGID GetUserDefaultLangID() { return GetUserDefaultUILanguage(); }
LANGID GetSystemDefaultLangID() { return GetUserDefaultUILanguage(); }

LANGID SetThreadUILanguage(LANGID lang) {
  t_uiLanguage = lang;
  return GetThreadUILanguage();
}

LANGID GetThreadUILanguage() { return t_uiLanguage ? t_uiLanguage : GetUserDefaultUILanguage(); }
