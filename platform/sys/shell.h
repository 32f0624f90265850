// ShellExecute: opening a file, folder or link with the desktop's opener.
//
// The opener (xdg-open unless set with SetShellOpener) is started with an
// argument vector: opener..., the file, then the parameters split by the
// Win32 command-line rules. No shell is involved, so spaces, quotes, ';', '$'
// or '&' in a name reach the opener as part of that one argument. A relative
// file name is made absolute against the given folder (else the current one),
// so it never starts with '-'. The opener runs with the given folder as its
// current folder, with no descriptor of this process other than 0, 1 and 2,
// and is not waited for (it is reaped in the background).
//
// Accepted verbs: null, "", "open", "explore" (ASCII case ignored); others
// give SE_ERR_NOASSOC. A name with a scheme ("https://...", "mailto:...") is
// passed as it is; any other name must exist (else SE_ERR_FNF, or SE_ERR_PNF
// when its folder is missing). The window and show arguments are accepted and
// ignored.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/win_types.h"

inline constexpr int SE_ERR_FNF = 2;
inline constexpr int SE_ERR_PNF = 3;
inline constexpr int SE_ERR_ACCESSDENIED = 5;
inline constexpr int SE_ERR_OOM = 8;
inline constexpr int SE_ERR_SHARE = 26;
inline constexpr int SE_ERR_ASSOCINCOMPLETE = 27;
inline constexpr int SE_ERR_NOASSOC = 31;

// The result converted to an integer is > 32 on success, else one of SE_ERR_*.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
inline HINSTANCE ShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                              int show) {
  return ShellExecuteW(owner, verb, file, parameters, directory, show);
}

inline constexpr ULONG_PTR SEE_MASK_DEFAULT = 0x00000000;
inline constexpr ULONG_PTR SEE_MASK_NOCLOSEPROCESS = 0x00000040;  // hProcess stays null: not supported
inline constexpr ULONG_PTR SEE_MASK_FLAG_NO_UI = 0x00000400;

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG_PTR fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;  // the ShellExecute result
  void* lpIDList;
  LPCWSTR lpClass;
  void* hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;
};
typedef SHELLEXECUTEINFOW SHELLEXECUTEINFO;
typedef SHELLEXECUTEINFOW* LPSHELLEXECUTEINFOW;

inline constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

// TRUE on success; FALSE with GetLastError() ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_NOT_ENOUGH_MEMORY or
// ERROR_NO_ASSOCIATION. hInstApp gets the ShellExecute result either way.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
inline BOOL ShellExecuteEx(SHELLEXECUTEINFOW* info) { return ShellExecuteExW(info); }

namespace orv::platform {

// What one ShellExecute call asked for, and the argument vector it runs.
struct ShellExecuteCall {
  std::string verb;
  std::string file;        // as given
  std::string parameters;  // as given
  std::string directory;   // as given
  int show = 0;
  std::vector<std::string> argv;  // opener..., target, parameters...
};
using ShellExecuteRecorder = std::function<void(const ShellExecuteCall&)>;

// While a recorder is set, calls that pass the checks are handed to it
// instead of running anything (and succeed). An empty function clears it.
void SetShellExecuteRecorder(ShellExecuteRecorder recorder);
// The opener's command vector; empty restores {"xdg-open"}.
void SetShellOpener(std::vector<std::string> command);

// Splits a parameter text by the Win32 command-line rules (blanks separate,
// double quotes group, backslashes escape a quote only).
std::vector<std::string> SplitCommandLine(std::string_view text);

}  // namespace orv::platform
