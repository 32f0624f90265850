// Process-wide facts: the executable's path, the temporary folder, the
// current folder.
#pragma once

#include <string>

#include "platform/core/win_types.h"

// The executable's full path (/proc/self/exe, or the override below). module
// is accepted and ignored: the program is a single module. Returns the length
// copied without the terminator; a short buffer gets the cut path, size is
// returned and GetLastError() is ERROR_INSUFFICIENT_BUFFER (Win32 rules). The
// A form counts bytes and never cuts inside a UTF-8 character.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size);

// The program's private temporary folder with a trailing '/':
// $XDG_CACHE_HOME/orvandel/tmp/ (created, mode 0700). Not the shared /tmp, so
// a fixed file name there cannot be taken over by another user. Returns the
// length without the terminator, or the size needed (with it) when size is
// too small; 0 on failure.
DWORD GetTempPathW(DWORD size, LPWSTR path);
DWORD GetTempPathA(DWORD size, LPSTR path);

// Win32 buffer rules: length without the terminator, or the size needed
// (with it) when size is too small.
DWORD GetCurrentDirectoryW(DWORD size, LPWSTR path);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR path);
BOOL SetCurrentDirectoryW(LPCWSTR path);
BOOL SetCurrentDirectoryA(LPCSTR path);

DWORD GetCurrentProcessId();

inline DWORD GetModuleFileName(HMODULE module, LPWSTR path, DWORD size) {
  return GetModuleFileNameW(module, path, size);
}
inline DWORD GetTempPath(DWORD size, LPWSTR path) { return GetTempPathW(size, path); }
inline DWORD GetCurrentDirectory(DWORD size, LPWSTR path) { return GetCurrentDirectoryW(size, path); }
inline BOOL SetCurrentDirectory(LPCWSTR path) { return SetCurrentDirectoryW(path); }

namespace orv::platform {

// The executable's path (native), "" when unknown.
std::string ModuleFilePath();
// Makes GetModuleFileName report path instead (tests place a configure.ini
// "beside the executable" this way); "" restores the real one.
void SetModuleFilePathOverride(const std::string& path);
// GetTempPath's folder without the trailing '/', "" on failure.
std::string TempFolder();

}  // namespace orv::platform
