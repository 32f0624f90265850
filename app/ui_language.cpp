/*
 * Chooses the calling thread's interface language by locating configure.ini in the executable's
 * folder, reading its language setting and mapping that text to a language identifier.
 */
#include "app/ui_language.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/fileapi.h"
#include "platform/sys/ini.h"
#include "platform/sys/locale.h"
#include "platform/sys/paths.h"
#include "platform/sys/process.h"
#include "platform/sys/strconv.h"

namespace {

// The executable's full path, however long (a cut path would name the
// wrong folder).
std::wstring ExecutablePath() {
  std::vector<WCHAR> buffer(300);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n proves it
    // whole; otherwise the buffer grows from 300 to 600, then 1200 and on.
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

LANGID UiLanguageForText(const char* text) {
  if (std::strcmp(text, "Chinese") == 0) return kLanguageChinesePrc;
  if (std::strcmp(text, "English") == 0) return kLanguageEnglishUs;
  return 0;
}

void SetUiLanguageFromConfig() {
  std::wstring exe = ExecutablePath();
  if (exe.empty()) return;
  std::wstring ini = orv::platform::join_path(orv::platform::folder_of(exe), L"configure.ini");
  if (GetFileAttributesW(ini.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  WCHAR value[300] = {};
  GetPrivateProfileStringW(L"Settings", L"language", L"", value, 300, ini.c_str());
  // UiLanguageForText compares narrow strings, so the wide value is converted first.
  std::string text = orv::platform::to_utf8(value);
  if (LANGID lang = UiLanguageForText(text.c_str())) SetThreadUILanguage(lang);
}
