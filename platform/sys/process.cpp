/*
 * Answers Win32 style questions about the running process with Linux calls. The paths are fetched
 * as narrow strings, converted to wide text for the W forms, and handed to one of two copy helpers
 * that differ in what a short buffer gets. Between the inner functions and the exported ones an
 * empty string means failure, which the exported ones turn into a last error and 0. The override
 * of the executable's path is shared state, read and written under its mutex.
 */
#include "platform/sys/process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <vector>

#include "platform/sys/fileapi.h"
#include "platform/sys/paths.h"
#include "platform/sys/strconv.h"
#include "platform/sys/sysfolders.h"

namespace orv::platform {

namespace {

std::mutex& OverrideMutex() {
  // Allocated once and not freed, so it can still be used by code that runs during static
  // destruction.
  static auto* m = new std::mutex;
  return *m;
}
std::string& Override() {
  static auto* s = new std::string;
  return *s;
}

// Win32 "get a string" rules for the module path: cut to size - 1, return size.
template <class C>
DWORD CopyCut(const std::basic_string<C>& s, C* out, DWORD size) {
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Strictly less, to leave room for the terminator: 5 characters need a size of 6.
  if (s.size() < size) {
    std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(C));
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(s.size());
  }
  std::size_t n = size - 1;
  // s[n] is the first byte to be dropped. While it is a UTF-8 continuation byte, the cut moves
  // back to the start of that character: "aé" (61 C3 A9) with size 3 starts at n = 2 and ends at n
  // = 1, leaving "a". Wide text skips this step.
  if constexpr (sizeof(C) == 1) {
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(out, s.data(), n * sizeof(C));
  out[n] = 0;
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

// Rules of GetTempPath / GetCurrentDirectory: the size needed when short.
template <class C>
DWORD CopyOrNeed(const std::basic_string<C>& s, C* out, DWORD size) {
  // The needed size counts the terminator, the length returned on success does not. Nothing is
  // written in this case.
  if (s.size() + 1 > size || !out) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(C));
  return static_cast<DWORD>(s.size());
}

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    // ERANGE means only that the buffer is too small, so it is doubled; other errors end in "".
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

}  // namespace

std::string ModuleFilePath() {
  {
    std::lock_guard<std::mutex> lk(OverrideMutex());
    if (!Override().empty()) return Override();
  }
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink adds no terminator and cuts silently, so a completely filled buffer may hold a cut
    // path. Only a shorter result proves that the path is whole.
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

void SetModuleFilePathOverride(const std::string& path) {
  std::lock_guard<std::mutex> lk(OverrideMutex());
  Override() = path;
}

std::string TempFolder() {
  std::string cache = XdgCacheHome();
  if (cache.empty()) return {};
  std::string f = join_path(cache, std::string_view("orvandel/tmp"));
  return EnsurePrivateFolder(f) ? f : std::string();
}

}  // namespace orv::platform

using namespace orv::platform;

DWORD GetModuleFileNameA(HMODULE, LPSTR path, DWORD size) {
  std::string p = ModuleFilePath();
  if (p.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return CopyCut(p, path, size);
}

DWORD GetModuleFileNameW(HMODULE, LPWSTR path, DWORD size) {
  std::string p = ModuleFilePath();
  if (p.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // Converted before the copy, so size and result count wide characters, not UTF-8 bytes.
  return CopyCut(from_utf8(p), path, size);
}

DWORD GetTempPathA(DWORD size, LPSTR path) {
  std::string f = TempFolder();
  if (f.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // The '/' is added before measuring, so the needed size includes it.
  return CopyOrNeed(f + "/", path, size);
}

DWORD GetTempPathW(DWORD size, LPWSTR path) {
  std::string f = TempFolder();
  if (f.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return CopyOrNeed(from_utf8(f + "/"), path, size);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR path) {
  std::string f = CurrentFolder();
  if (f.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return CopyOrNeed(f, path, size);
}

DWORD GetCurrentDirectoryW(DWORD size, LPWSTR path) {
  std::string f = CurrentFolder();
  if (f.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return CopyOrNeed(from_utf8(f), path, size);
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (::chdir(path) == 0) return TRUE;
  SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : errno == ENOTDIR ? ERROR_DIRECTORY : Win32ErrorFromErrno(errno));
  return FALSE;
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The temporary UTF-8 string lives until the call has returned, which keeps the pointer valid.
  return SetCurrentDirectoryA(to_utf8(path).c_str());
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
