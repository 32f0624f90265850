// File functions in the Win32 manner, on Linux paths ('/' separated; the W
// forms convert with the lossless UTF-8 rules of platform/strconv.h, the A
// forms take UTF-8 as it is).
//
// Symbolic links are never followed by the enumeration and attribute calls:
// GetFileAttributes and FindFirstFile/FindNextFile report a link as
// FILE_ATTRIBUTE_REPARSE_POINT (never FILE_ATTRIBUTE_DIRECTORY, even when it
// points at a folder), DeleteFile removes the link itself and RemoveDirectory
// refuses it (ERROR_DIRECTORY). So a tree walk that descends only into
// FILE_ATTRIBUTE_DIRECTORY entries never leaves the tree.
//
// Other Linux forms:
//  * names that start with '.' carry FILE_ATTRIBUTE_HIDDEN; devices, pipes and
//    sockets FILE_ATTRIBUTE_SYSTEM; a file or folder without the owner's write
//    permission FILE_ATTRIBUTE_READONLY (DeleteFile still removes it).
//  * wildcard matching ('*', '?') ignores ASCII case, as on Windows; "x.*"
//    also matches "x", so "*.*" matches every name. Entries come sorted by
//    name (ASCII case ignored), "." and ".." first.
//  * CopyFile gives the copy the source's permissions plus the owner's write
//    permission (the copy belongs to the program) and the source's times.
//    Replacing an existing file goes through a temporary file in the target
//    folder and a rename, so a link at the target is replaced, not written
//    through.
//  * Handles of CreateFile and FindFirstFile are slot + generation values of
//    tables of their own (stale handles fail with ERROR_INVALID_HANDLE).
//    CloseHandle (platform/thread.h) does not know file handles yet: close
//    them with CloseFileHandle (or orv::platform::CloseSystemHandle).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/win_types.h"

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD IO_REPARSE_TAG_SYMLINK = 0xA000000C;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;  // IO_REPARSE_TAG_SYMLINK for a link
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];  // always empty
};
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];  // UTF-8, cut at a character boundary if longer
  CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATA* LPWIN32_FIND_DATA;

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;  // the last write time (Linux keeps no creation time here)
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};
enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel };

// Copies a regular file. failIfExists: ERROR_FILE_EXISTS when newName exists
// (also as a dangling link), and the existing file is left untouched.
BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists);
BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists);

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
inline constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
inline constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x00000004;  // not supported
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

// Without MOVEFILE_REPLACE_EXISTING an existing target fails with
// ERROR_ALREADY_EXISTS (checked atomically). MOVEFILE_COPY_ALLOWED moves a
// regular file across file systems by copy and delete. MoveFile is MoveFileEx
// with MOVEFILE_COPY_ALLOWED, as in Win32.
BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags);
BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags);
BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName);
BOOL MoveFileA(LPCSTR existingName, LPCSTR newName);

// A folder fails with ERROR_ACCESS_DENIED.
BOOL DeleteFileW(LPCWSTR name);
BOOL DeleteFileA(LPCSTR name);
// ERROR_ALREADY_EXISTS when the name exists, ERROR_PATH_NOT_FOUND when the
// parent folder is missing. security is ignored.
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security);
// Only an empty folder (ERROR_DIR_NOT_EMPTY); not a file or link (ERROR_DIRECTORY).
BOOL RemoveDirectoryW(LPCWSTR name);
BOOL RemoveDirectoryA(LPCSTR name);

// INVALID_FILE_ATTRIBUTES (and ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND)
// when the name does not exist.
DWORD GetFileAttributesW(LPCWSTR name);
DWORD GetFileAttributesA(LPCSTR name);
BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info);
BOOL GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info);
// TRUE when the name exists (a link counts, even a dangling one).
BOOL PathFileExistsW(LPCWSTR path);
BOOL PathFileExistsA(LPCSTR path);

// pattern: "folder/name-pattern"; wildcards only in the last part. No match:
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND when the
// folder does not exist). The listing is taken when FindFirstFile runs.
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data);
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);

// ---- file handles ----
inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;
inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

struct OVERLAPPED;  // overlapped I/O is not supported: pass null
typedef OVERLAPPED* LPOVERLAPPED;

// Share modes and attributes are accepted and ignored; of the flags only
// FILE_FLAG_DELETE_ON_CLOSE acts. CREATE_ALWAYS and OPEN_ALWAYS on an existing
// file succeed with GetLastError() ERROR_ALREADY_EXISTS, as in Win32.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size);
BOOL CloseFileHandle(HANDLE file);

// Plain (TCHAR = wchar_t) names.
inline BOOL CopyFile(LPCWSTR a, LPCWSTR b, BOOL failIfExists) { return CopyFileW(a, b, failIfExists); }
inline BOOL MoveFile(LPCWSTR a, LPCWSTR b) { return MoveFileW(a, b); }
inline BOOL MoveFileEx(LPCWSTR a, LPCWSTR b, DWORD flags) { return MoveFileExW(a, b, flags); }
inline BOOL DeleteFile(LPCWSTR name) { return DeleteFileW(name); }
inline BOOL CreateDirectory(LPCWSTR name, LPSECURITY_ATTRIBUTES sa) { return CreateDirectoryW(name, sa); }
inline BOOL RemoveDirectory(LPCWSTR name) { return RemoveDirectoryW(name); }
inline DWORD GetFileAttributes(LPCWSTR name) { return GetFileAttributesW(name); }
inline BOOL GetFileAttributesEx(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  return GetFileAttributesExW(name, level, info);
}
inline BOOL PathFileExists(LPCWSTR path) { return PathFileExistsW(path); }
inline HANDLE FindFirstFile(LPCWSTR pattern, LPWIN32_FIND_DATAW data) { return FindFirstFileW(pattern, data); }
inline BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATAW data) { return FindNextFileW(find, data); }
inline HANDLE CreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                         DWORD flags, HANDLE templateFile) {
  return CreateFileW(name, access, share, sa, disposition, flags, templateFile);
}

namespace orv::platform {

// The Win32 error for an errno value of a call on path (ENOENT gives
// ERROR_PATH_NOT_FOUND when the parent folder is missing, else
// ERROR_FILE_NOT_FOUND).
DWORD Win32ErrorFromErrno(int err, std::string_view path = {});

// Size of a file in bytes (links followed), -1 when it cannot be read.
std::int64_t FileLength(std::string_view path);

// Reads a whole file; false (errno set) on failure.
bool ReadWholeFile(const std::string& path, std::string& out);
// Writes a file through a temporary file in the same folder, then renames it
// over path (readers see the old or the new content, never a part). mode is
// the new file's permission bits. false (errno set) on failure.
bool WriteFileAtomically(const std::string& path, std::string_view content, unsigned mode = 0600);

// Creates a folder and its missing parents (new ones with mode). true when
// the folder exists afterwards.
bool MakeDirectories(const std::string& path, unsigned mode = 0700);

// Closes a handle of the system services (mutex or file handle): the hook for
// CloseHandle. false when the handle is none of theirs.
bool CloseSystemHandle(HANDLE handle);

}  // namespace orv::platform
