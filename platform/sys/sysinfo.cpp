/*
 * Answers Win32 system queries on Linux. Version data comes from uname, message texts from a fixed
 * English table, and dates from a parser with its own calendar arithmetic. Library loading refuses
 * every name, so callers end up in their fallback. Failures are reported through SetLastError and
 * a zero result, except in the date parser, which returns an HRESULT and writes its output only on
 * success.
 */
#include "platform/sys/sysinfo.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD kMidNotFound = 317;  // ERROR_MR_MID_NOT_FOUND
constexpr DWORD kProcNotFound = 127;  // ERROR_PROC_NOT_FOUND

// Null means there is no text for the code. The texts carry no line end, since FormatMessageW
// appends it.
const wchar_t* SystemText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return L"The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return L"The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return L"The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES: return L"The system cannot open the file.";
    case ERROR_ACCESS_DENIED: return L"Access is denied.";
    case ERROR_INVALID_HANDLE: return L"The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return L"Not enough memory resources are available to process this command.";
    case ERROR_WRITE_FAULT: return L"The system cannot write to the specified device.";
    case ERROR_READ_FAULT: return L"The system cannot read from the specified device.";
    case ERROR_SHARING_VIOLATION:
      return L"The process cannot access the file because it is being used by another process.";
    case ERROR_HANDLE_EOF: return L"Reached the end of the file.";
    case ERROR_NOT_SUPPORTED: return L"The request is not supported.";
    case ERROR_FILE_EXISTS: return L"The file exists.";
    case ERROR_INVALID_PARAMETER: return L"The parameter is incorrect.";
    case ERROR_DISK_FULL: return L"There is not enough space on the disk.";
    case ERROR_INSUFFICIENT_BUFFER: return L"The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME: return L"The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_MOD_NOT_FOUND: return L"The specified module could not be found.";
    case kProcNotFound: return L"The specified procedure could not be found.";
    case ERROR_DIR_NOT_EMPTY: return L"The directory is not empty.";
    case ERROR_BAD_PATHNAME: return L"The specified path is invalid.";
    case ERROR_ALREADY_EXISTS: return L"Cannot create a file when that file already exists.";
    case ERROR_FILENAME_EXCED_RANGE: return L"The filename or extension is too long.";
    case ERROR_MORE_DATA: return L"More data is available.";
    case ERROR_NO_MORE_ITEMS: return L"No more data is available.";
    case ERROR_DIRECTORY: return L"The directory name is invalid.";
    case ERROR_INVALID_WINDOW_HANDLE: return L"Invalid window handle.";
    case ERROR_INVALID_THREAD_ID: return L"Invalid thread identifier.";
    case ERROR_TIMEOUT: return L"This operation returned because the timeout period expired.";
    default: return nullptr;
  }
}

DWORD CopyOut(const std::wstring& text, LPWSTR buffer, DWORD size) {
  // The terminator must fit as well: a 3-character text needs size 4 and returns 3. When it does
  // not fit, nothing is written.
  if (!buffer || text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, as it indexes the table; the caller checks that first.
int DaysIn(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 30 December 1899 to y-m-d (proleptic Gregorian).
long DayNumber(int y, int m, int d) {
  // Counts in years that start in March, so that the leap day comes last and one formula gives the
  // month offsets. For 1970-01-01, yy becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 *
  // 146097 + 135080 - 719468 = 0.
  auto civil = [](long yy, long mm, long dd) {  // days since 1970-01-01
    yy -= mm <= 2;
    // Division rounds toward zero; subtracting 399 makes negative years round down, which keeps
    // yoe within 0 to 399.
    const long era = (yy >= 0 ? yy : yy - 399) / 400;
    const long yoe = yy - era * 400;
    const long doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  };
  // 30 December 1899 is day 0, so 1 January 1900 is day 2.
  return civil(y, m, d) - civil(1899, 12, 30);
}

}  // namespace

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  unsigned major = 0, minor = 0, build = 0;
  utsname u{};
  // Parsing stops at the first mismatch and leaves the remaining numbers 0, so "1.2-x" gives
  // 1.2.0. A failed uname gives 0.0.0 and still TRUE.
  if (::uname(&u) == 0) std::sscanf(u.release, "%u.%u.%u", &major, &minor, &build);
  info->dwMajorVersion = major;
  info->dwMinorVersion = minor;
  info->dwBuildNumber = build;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->szCSDVersion[0] = 0;
  // The fields below lie beyond the end of the smaller structure, so they are written only when
  // the size says they exist.
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<OSVERSIONINFOEXW*>(info);
    ex->wServicePackMajor = ex->wServicePackMinor = ex->wSuiteMask = 0;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, void*) {
  // Tested first, so it wins when FORMAT_MESSAGE_FROM_SYSTEM is set too.
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    if (!source) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return CopyOut(static_cast<LPCWSTR>(source), buffer, size);
  }
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
    SetLastError(kMidNotFound);  // no message tables in modules
    return 0;
  }
  const wchar_t* text = SystemText(messageId);
  if (!text) {
    SetLastError(kMidNotFound);
    return 0;
  }
  // The line end counts: "Access is denied." has 17 characters, so the result is 19 and size must
  // be at least 20.
  return CopyOut(std::wstring(text) + L"\r\n", buffer, size);
}

HMODULE LoadLibraryW(LPCWSTR) {
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE LoadLibraryA(LPCSTR) {
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR) {
  SetLastError(module ? kProcNotFound : ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL FreeLibrary(HMODULE) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2)); }

HRESULT VarDateFromStr(LPCWSTR text, LCID, DWORD, DATE* out) {
  if (!text || !out) return DISP_E_TYPEMISMATCH;
  std::string s;
  for (const wchar_t* p = text; *p; ++p) {
    // The scanning below works on bytes, so text outside ASCII is refused rather than cut down.
    if (*p > 0x7F) return DISP_E_TYPEMISMATCH;
    s.push_back(static_cast<char>(*p));
  }
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, n = 0;
  char ampm[3] = {};
  const char* rest = s.c_str();
  while (*rest == ' ') ++rest;
  bool haveDate = false;
  // %n stores the characters consumed and does not add to the count, so 3 means all three numbers
  // matched. "3/5/2024" fails here at the first '/' and is read by the next pattern as month 3,
  // day 5.
  if (std::sscanf(rest, "%4d-%2d-%2d%n", &y, &mo, &d, &n) == 3) {
    haveDate = true;
  } else if (std::sscanf(rest, "%2d/%2d/%4d%n", &mo, &d, &y, &n) == 3) {
    haveDate = true;
  }
  if (haveDate) {
    // Years below 100 are refused, so "3/5/24" fails instead of landing in the first century. The
    // month is tested before DaysIn uses it as an index.
    if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo)) return DISP_E_TYPEMISMATCH;
    rest += n;
    while (*rest == ' ' || *rest == 'T') ++rest;
  }
  bool haveTime = false;
  if (*rest) {
    n = 0;
    // For "14:30" this scan yields 2 and does not reach %n, so the shorter pattern is run from the
    // same place.
    int got = std::sscanf(rest, "%2d:%2d:%2d%n", &h, &mi, &sec, &n);
    if (got != 3) {
      sec = 0;
      n = 0;
      got = std::sscanf(rest, "%2d:%2d%n", &h, &mi, &n);
      if (got != 2) return DISP_E_TYPEMISMATCH;
    }
    rest += n;
    while (*rest == ' ') ++rest;
    if (*rest) {
      if (std::sscanf(rest, "%2[APMapm]", ampm) != 1 || rest[2] != 0) return DISP_E_TYPEMISMATCH;
      const bool pm = ampm[0] == 'P' || ampm[0] == 'p';
      if (h < 1 || h > 12) return DISP_E_TYPEMISMATCH;
      // 12 AM becomes 0, 12 PM stays 12 and 2 PM becomes 14.
      h = (h % 12) + (pm ? 12 : 0);
    }
    if (h > 23 || mi > 59 || sec > 59 || h < 0 || mi < 0 || sec < 0) return DISP_E_TYPEMISMATCH;
    haveTime = true;
  }
  // Both are false here when the text was empty or blank.
  if (!haveDate && !haveTime) return DISP_E_TYPEMISMATCH;
  const double day = haveDate ? static_cast<double>(DayNumber(y, mo, d)) : 0.0;
  // 14:30 is 52200 / 86400, about 0.604. On 29 December 1899 (day -1), 06:00 gives -1.25.
  const double frac = (h * 3600 + mi * 60 + sec) / 86400.0;
  // Before 1899-12-30 the fraction counts away from zero, as DATE has it.
  *out = day < 0 ? day - frac : day + frac;
  return S_OK;
}
