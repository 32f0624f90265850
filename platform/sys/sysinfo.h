// System information and libraries: GetVersionEx, FormatMessage, the
// library loader, GetCurrentThread, VarDateFromStr.
//
// LoadLibrary: the platform has no Windows system libraries to load, so every
// name gives NULL (ERROR_MOD_NOT_FOUND) and callers take their own fallback;
// GetProcAddress and FreeLibrary accept only what LoadLibrary returned.
#pragma once

#include <string>

#include "platform/core/win_types.h"
#include "platform/sys/locale.h"

typedef INT_PTR(CALLBACK* FARPROC)();

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
typedef OSVERSIONINFOEXW OSVERSIONINFOEX;
typedef OSVERSIONINFOW OSVERSIONINFO;
typedef OSVERSIONINFOW* LPOSVERSIONINFOW;
typedef OSVERSIONINFOW* LPOSVERSIONINFO;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

inline constexpr BYTE VER_NT_WORKSTATION = 1;
// The kernel's release (uname) as major.minor.build; VER_PLATFORM_WIN32_NT.
// dwOSVersionInfoSize must be that of OSVERSIONINFO or OSVERSIONINFOEX (the
// extended fields are filled then); FALSE (ERROR_INVALID_PARAMETER) otherwise.
BOOL GetVersionExW(LPOSVERSIONINFOW info);
inline BOOL GetVersionEx(LPOSVERSIONINFO info) { return GetVersionExW(info); }

inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

// FORMAT_MESSAGE_FROM_SYSTEM: the system's text for an error code, ending in
// "\r\n" (inserts are not expanded), into `buffer` of `size` characters.
// FORMAT_MESSAGE_FROM_STRING: `source` (a LPCWSTR) copied. Returns the
// number of characters, 0 on failure (ERROR_MR_MID_NOT_FOUND for an unknown
// code, ERROR_INSUFFICIENT_BUFFER when it does not fit).
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     void* arguments);
inline DWORD FormatMessage(DWORD flags, const void* source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                           DWORD size, void* arguments) {
  return FormatMessageW(flags, source, messageId, languageId, buffer, size, arguments);
}

HMODULE LoadLibraryW(LPCWSTR name);
HMODULE LoadLibraryA(LPCSTR name);
inline HMODULE LoadLibrary(LPCWSTR name) { return LoadLibraryW(name); }
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);

// The pseudo handle of the calling thread ((HANDLE)-2), as the API has it.
HANDLE GetCurrentThread();

typedef double DATE;  // days since 30 December 1899, time as the fraction
typedef DWORD LCID;
inline constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
// Dates as people write them: "2024-03-05", "2024-03-05 14:30[:15]",
// "3/5/2024 [2:30[:15] [PM]]" (month first), "14:30" alone (day 0).
// DISP_E_TYPEMISMATCH for anything else, including impossible dates.
HRESULT VarDateFromStr(LPCWSTR text, LCID lcid, DWORD flags, DATE* out);
