// Threads, kernel objects and waits in the Win32/MFC manner.
//
// Kernel objects (threads, events) live in a process-wide handle table of
// their own; a HANDLE is a slot + generation, so a stale handle (closed, or
// belonging to a deleted thread object) makes the calls below fail harmlessly
// (WAIT_FAILED / FALSE / ERROR_INVALID_HANDLE) instead of touching a reused
// object. Handles cannot be duplicated: each HANDLE value is the only
// reference a caller holds, and CloseHandle ends it.
#pragma once

#include "platform/core/message.h"
#include "platform/core/win_types.h"

typedef DWORD(CALLBACK* LPTHREAD_START_ROUTINE)(LPVOID);

// Starts a thread running start(param), its message queue ready, so one can
// PostThreadMessage to it at once. With CREATE_SUSPENDED in flags it does not
// run before ResumeThread; closing the only handle of a thread that never ran
// cancels it. stackSize and security are accepted and ignored. Returns the
// thread handle (close it with CloseHandle) and *threadId when non-null; null
// on failure. The framework's thread object is CWinThread (platform/afx/afx_thread.h).
HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD threadId);

// Thread handles: signalled when the thread has ended (after its queue is
// removed and, with auto-delete, its CWinThread deleted).
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);  // STILL_ACTIVE while running

// Events. name must be null (named events are not supported).
HANDLE CreateEvent(void* security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Closes a kernel object handle. FALSE for a stale/null handle.
BOOL CloseHandle(HANDLE handle);

// Plain waits: they do not serve sent messages (use MsgWaitForMultipleObjects
// on a thread that owns windows other threads send to). An auto-reset event is
// reset by the wait it satisfies. Return WAIT_OBJECT_0 (+ index), WAIT_TIMEOUT,
// or WAIT_FAILED for a bad handle / count.
DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs);

// Sleep(0) yields. Does not serve messages.
void Sleep(DWORD ms);
// Milliseconds of a monotonic clock; wraps after ~49.7 days like Win32.
DWORD GetTickCount();
std::uint64_t GetTickCount64();
