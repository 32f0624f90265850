// Shell folders (SHGetFolderPath) and where the program keeps its files.
//
// Where each folder lives (read from the environment at every call, so tests
// can point HOME and the XDG variables at a scratch folder):
//   CSIDL_PERSONAL          the user's real documents folder: $XDG_DOCUMENTS_DIR,
//                           else XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs,
//                           else $HOME/Documents
//   CSIDL_DESKTOPDIRECTORY  likewise XDG_DESKTOP_DIR, else $HOME/Desktop
//   CSIDL_PROFILE           $HOME
//   CSIDL_COMMON_VIDEO      <data>/work/Videos   } the program's own working
//   CSIDL_COMMON_PICTURES   <data>/work/Pictures } folders: working files never
//   CSIDL_COMMON_MUSIC      <data>/work/Music    } land among the user's files
//   CSIDL_FONTS             <data>/fonts: links under the face file names the
//                           filter chains ask for ("Arial.ttf", "arial.ttf",
//                           "Times New Roman.ttf"...) to the installed free faces
//                           (Liberation, DejaVu)
//   CSIDL_APPDATA           $XDG_CONFIG_HOME (else $HOME/.config)
//   CSIDL_LOCAL_APPDATA     $XDG_DATA_HOME (else $HOME/.local/share)
// where <data> is $XDG_DATA_HOME/orvandel. Every folder is created when it is
// missing (with or without CSIDL_FLAG_CREATE: the documents folder is the
// default destination and must exist), and the fonts folder's links are made
// or refreshed at each call. Paths carry no trailing '/'.
#pragma once

#include <string>
#include <vector>

#include "platform/core/win_types.h"

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_MYDOCUMENTS = CSIDL_PERSONAL;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_FONTS = 0x0014;
inline constexpr int CSIDL_APPDATA = 0x001a;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
inline constexpr int CSIDL_PROFILE = 0x0028;
inline constexpr int CSIDL_COMMON_MUSIC = 0x0035;
inline constexpr int CSIDL_COMMON_PICTURES = 0x0036;
inline constexpr int CSIDL_COMMON_VIDEO = 0x0037;
inline constexpr int CSIDL_FLAG_DONT_VERIFY = 0x4000;
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;
inline constexpr int CSIDL_FLAG_MASK = 0xFF00;

inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;
inline constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// path: a buffer of MAX_PATH characters. S_OK, E_INVALIDARG (unknown folder)
// or E_FAIL (no home folder, cannot create, path longer than MAX_PATH - 1);
// path is empty on failure.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, LPSTR path);
// TRUE when SHGetFolderPath gives S_OK (create is accepted: folders are always created).
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create);
// Creates a folder with its missing parents. ERROR_SUCCESS, ERROR_ALREADY_EXISTS
// (a folder), ERROR_FILE_EXISTS (a file), ERROR_BAD_PATHNAME (relative path)
// or the error of the failing step.
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* security);
int SHCreateDirectoryExA(HWND owner, LPCSTR path, const SECURITY_ATTRIBUTES* security);

inline HRESULT SHGetFolderPath(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path) {
  return SHGetFolderPathW(owner, csidl, token, flags, path);
}
inline BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int csidl, BOOL create) {
  return SHGetSpecialFolderPathW(owner, path, csidl, create);
}
inline int SHCreateDirectoryEx(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* security) {
  return SHCreateDirectoryExW(owner, path, security);
}

namespace orv::platform {

// Base folders ("" when there is no home folder). XDG variables count only
// when they hold an absolute path.
std::string HomeFolder();
std::string XdgConfigHome();
std::string XdgDataHome();
std::string XdgCacheHome();
// $XDG_DATA_HOME/orvandel: the program's per-user data (working folders,
// fonts folder, default install folder of a source build).
std::string ProgramDataFolder();
// The folder of a CSIDL value as SHGetFolderPath gives it (created, with the
// font links, when create is true); "" when unknown or not creatable.
std::string ShellFolder(int csidl, bool create);

// Makes path a folder that only the current user can use: creates it (0700)
// with its parents, and checks that it is a real folder (not a link) owned by
// the user with no access for others. false when that cannot be ensured.
bool EnsurePrivateFolder(const std::string& path);

// True when path (its folder resolved, links included; the last part itself
// not followed) lies inside the program's own folders: ProgramDataFolder(),
// $XDG_CACHE_HOME/orvandel (the temporary folder), or one of extraRoots (the
// install folder read from the registry, for instance). Clean-up code checks
// this before deleting anything.
bool IsInsideProgramFolders(const std::string& path, const std::vector<std::string>& extraRoots = {});

// Empties the program's working folders (those of CSIDL_COMMON_VIDEO,
// CSIDL_COMMON_PICTURES and CSIDL_COMMON_MUSIC): what a run that ended
// without its clean-up left there. Links are removed, never followed. Only
// for a start that holds the single-instance lock. Returns the number of
// entries removed.
int RemoveStaleWorkingFiles();

// Face file name -> installed free face (for the fonts folder), e.g.
// "Arial.ttf" -> "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf".
// "" when no candidate face is installed.
std::string FreeFaceFor(const std::string& faceFileName);

}  // namespace orv::platform
