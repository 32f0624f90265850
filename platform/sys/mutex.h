// Named mutexes across processes (CreateMutex), for the single-instance guard.
//
// A named mutex exists while some handle to it is open in some process of the
// same user. Each process that has it open holds a shared flock on a lock file
// <folder>/mutex-<name>, where <folder> is $XDG_RUNTIME_DIR/orvandel, else the
// private folder /tmp/orvandel-<uid>, else $XDG_CACHE_HOME/orvandel/locks. The
// lock ends when the process's last handle is closed or the process dies, so
// a crashed first instance never blocks a new one. The "Global\" and "Local\"
// prefixes name the same (per-user) namespace.
//
// Ownership (initial owner, ReleaseMutex) is tracked inside the process only;
// waiting on a mutex handle is not supported.
//
// CloseHandle (platform/thread.h) does not know these handles yet: close them
// with CloseMutexHandle (or orv::platform::CloseSystemHandle). The lock file
// is opened close-on-exec: programs started by the process do not hold it.
#pragma once

#include <string>

#include "platform/core/win_types.h"

// NULL on failure. When a mutex of that name already exists (in this or
// another process) the result is a handle to it and GetLastError() is
// ERROR_ALREADY_EXISTS (initialOwner is then ignored); otherwise
// GetLastError() is ERROR_SUCCESS. security is ignored.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name) {
  return CreateMutexW(security, initialOwner, name);
}
// NULL with ERROR_FILE_NOT_FOUND when no mutex of that name exists.
HANDLE OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
// FALSE with ERROR_NOT_OWNER when the calling thread does not own it.
BOOL ReleaseMutex(HANDLE mutex);
BOOL CloseMutexHandle(HANDLE mutex);

inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
inline constexpr DWORD SYNCHRONIZE = 0x00100000;

namespace orv::platform {
// The folder of the lock files ("" when none can be made private).
std::string MutexLockFolder();
}  // namespace orv::platform

namespace orv::platform::detail {
// CloseSystemHandle's part: closes h when it is a mutex handle.
bool CloseMutexIfOurs(HANDLE h);
}  // namespace orv::platform::detail
