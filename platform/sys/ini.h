// INI files through the private-profile functions (configure.ini beside the
// executable holds [Settings] language and transcodemode).
//
// Win32 rules kept: section and key names ignore ASCII case, the first
// occurrence wins, blanks around names and values are dropped, a value in
// matching single or double quotes loses them, a null section lists the
// section names and a null key the section's keys (each null-terminated, one
// more null at the end), the default loses trailing blanks, and a value that
// does not fit is cut (the result is then size - 1, or size - 2 for lists).
// Lines starting with ';' or '#' are comments. The file is UTF-8 (a UTF-8 or
// UTF-16LE byte-order mark is understood). A name without a '/' is taken
// relative to the current folder (Win32 would look in the Windows folder).
#pragma once

#include <optional>
#include <string>

#include "platform/core/win_types.h"

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out, DWORD size,
                               LPCWSTR fileName);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                               LPCSTR fileName);
// The leading decimal digits of the value ("12abc" -> 12, "abc" -> 0); a
// negative value gives 0; a missing key gives defaultValue.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT_PTR defaultValue, LPCWSTR fileName);
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT_PTR defaultValue, LPCSTR fileName);
// value null deletes the key, key null deletes the section. The file is
// rewritten through a temporary file and a rename (created when missing);
// other lines, comments and the line ending style are kept.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName);

inline DWORD GetPrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out, DWORD size,
                                     LPCWSTR fileName) {
  return GetPrivateProfileStringW(section, key, defaultValue, out, size, fileName);
}
inline UINT GetPrivateProfileInt(LPCWSTR section, LPCWSTR key, INT_PTR defaultValue, LPCWSTR fileName) {
  return GetPrivateProfileIntW(section, key, defaultValue, fileName);
}
inline BOOL WritePrivateProfileString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  return WritePrivateProfileStringW(section, key, value, fileName);
}

namespace orv::platform {
// The value of [section] key in an INI file (UTF-8), nullopt when the file or
// key is missing.
std::optional<std::string> ReadIniValue(const std::string& fileName, const std::string& section,
                                        const std::string& key);
}  // namespace orv::platform
