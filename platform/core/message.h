// Message core: windows as handle-table entries, one message queue per thread,
// posted and sent messages, Win32 semantics (see the notes at each function).
//
// Threading model
//  * Every window belongs to the thread that created it (its owner). Its
//    handler only ever runs on that thread.
//  * Each thread has one message queue, created lazily on the first call that
//    needs it (CreateMessageWindow, PostQuitMessage, PeekMessage, GetMessage,
//    a cross-thread SendMessage, MsgWaitForMultipleObjects...). Threads started
//    with CreateThread (or the framework's AfxBeginThread) get theirs before
//    it returns, so one can PostThreadMessage to them at once.
//  * A queue holds posted messages (FIFO), incoming sent messages (FIFO) and
//    the quit flag of PostQuitMessage.
//  * Incoming sent messages are served (their handler runs) whenever the owner
//    thread calls GetMessage, PeekMessage, MsgWaitForMultipleObjects or is
//    itself blocked in a cross-thread SendMessage. They are always served
//    before a posted message is returned. Plain waits (WaitForSingleObject,
//    Sleep) do NOT serve them, exactly as in Win32: a thread that waits for a
//    worker which sends to it must use MsgWaitForMultipleObjects.
//  * When a thread ends, its queue is removed and the windows it still owns
//    are destroyed silently (no WM_DESTROY); threads blocked sending to them
//    are released with 0.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/win_types.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// Handler of a window. A window procedure pointer converts to it implicitly.
using WindowHandler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// Creates a message-only window owned by the calling thread. No creation
// messages (WM_CREATE...) are sent. Returns NULL if the handler is empty.
HWND CreateMessageWindow(WindowHandler handler);

// Destroys a window. Windows made by CreateWindowEx (platform/user/window.h): the
// destroy cascade (owned windows first, then WM_DESTROY to the window and its
// children parent first, then WM_NCDESTROY children first); from another
// thread the destruction is posted to the owner thread and TRUE returned at
// once. Message windows (CreateMessageWindow):
//  * On the owner thread: the handler receives WM_DESTROY then WM_NCDESTROY
//    (IsWindow is still TRUE during them), then the handle becomes stale.
//  * From any other thread: the handle becomes stale at once and the handler
//    is not called again (it cannot run on a foreign thread).
// In both cases, pending sent messages to the window are released with 0 and
// its pending posted messages are discarded. A foreign DestroyWindow also
// releases, with 0, a sender whose message the handler is running right now
// (the handler's later result is dropped). Returns FALSE for a stale/null
// handle or a window that is already being destroyed.
BOOL DestroyWindow(HWND hwnd);

BOOL IsWindow(HWND hwnd);

// Thread id of the window's owner, 0 for a stale handle. *processId gets the
// process id when non-null.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

// Posts to the queue of the window's owner thread. FALSE for a stale or null
// handle (unlike Win32, NULL does not mean "current thread").
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Posts a thread message (hwnd NULL). FALSE if the thread has no queue (the
// calling thread's own queue is created on demand).
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);

// Sets the quit flag of the calling thread's queue. WM_QUIT (wParam = exitCode)
// is returned by GetMessage/PeekMessage once no posted message matching their
// filter is left.
void PostQuitMessage(int exitCode);

// On the owner thread: calls the handler directly. From another thread: queues
// the message to the owner, blocks until its handler has run and returns its
// result; while blocked, serves messages sent to the calling thread (so a
// handler that sends back does not deadlock). Returns 0 for a stale/null
// handle, and if the window is destroyed or its thread ends before the reply.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// SendMessage with a time limit (milliseconds, INFINITE allowed). Returns
// nonzero and stores the result in *result (when non-null) on success. On
// timeout returns 0 with GetLastError() == ERROR_TIMEOUT; a message not yet
// started is withdrawn from the target queue, one already running completes
// but its result is dropped. SMTO_BLOCK: do not serve incoming sent messages
// while waiting.
LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                           UINT timeoutMs, PDWORD_PTR result);

// Filters (PeekMessage/GetMessage): hwnd NULL = any message of the thread,
// hwnd (HWND)-1 = thread messages only, otherwise messages of that window and
// its children (which must belong to the calling thread). min == max == 0 =
// any message. WM_QUIT matches every filter.
//
// Order of retrieval: posted messages (input included) in FIFO order, then
// WM_QUIT, then a generated WM_PAINT (parents before children; it comes back
// until the window is validated), then a due WM_TIMER.

// Serves pending sent messages, then looks for a posted message matching the
// filter. PM_REMOVE removes it, PM_NOREMOVE leaves it queued. Returns FALSE
// when none matches (or the filter window is not a window of this thread).
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeFlags);

// Blocks (serving sent messages) until a matching posted message or WM_QUIT
// arrives and removes it. Returns 0 for WM_QUIT, >0 for another message, -1 if
// the filter window is not (or stops being) a window of the calling thread.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax);

// Calls the handler of msg->hwnd and returns its result. Returns 0 without
// calling anything for thread messages (hwnd NULL), stale handles and windows
// of other threads. A WM_TIMER whose lParam is a TIMERPROC calls that instead.
LRESULT DispatchMessage(const MSG* msg);

// Turns a WM_KEYDOWN that types a character into a posted WM_CHAR (see
// platform/user/input.h). TRUE when a character was posted.
BOOL TranslateMessage(const MSG* msg);

// The default window procedure (platform/user/window.h lists what it does).
LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// TRUE while the calling thread runs the handler of a message sent from
// another thread (also in nested calls made from that handler).
BOOL InSendMessage();

// Replies early to the cross-thread sent message being handled by the calling
// thread; the sender is released with `result` and the handler's own return
// value is then dropped. FALSE if there is no such message or it was already
// replied to.
BOOL ReplyMessage(LRESULT result);

// QS_* bits of what is in the calling thread's queue (QS_POSTMESSAGE and
// QS_ALLPOSTMESSAGE for posted messages or a pending quit, QS_SENDMESSAGE for
// incoming sent messages), masked by `flags`. Both words of the result carry
// the same bits (no "new since last call" tracking). Serves nothing.
DWORD GetQueueStatus(UINT flags);

// Waits for the kernel objects (see platform/core/thread.h) or for input in the
// calling thread's queue, serving incoming sent messages meanwhile.
// Returns WAIT_OBJECT_0 + i for a signalled object (with waitAll: all of them
// and input available, returns WAIT_OBJECT_0), WAIT_OBJECT_0 + count when a
// posted message or a quit is in the queue and wakeMask has a bit other than
// QS_SENDMESSAGE (the queue is inspected as it is, like MWMO_INPUTAVAILABLE:
// messages already there when the wait starts count), WAIT_TIMEOUT, or
// WAIT_FAILED for a bad handle or count > MAXIMUM_WAIT_OBJECTS.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs,
                                DWORD wakeMask);

// Thread id of the calling thread (assigned by this layer; never 0, never
// reused during the process).
DWORD GetCurrentThreadId();

// ---- timers ----------------------------------------------------------------------------------
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
// Timers fire as WM_TIMER when the thread's queue has nothing else to return
// (after posted messages, input and paints), at most one pending per timer,
// and are rescheduled from the time the message is retrieved. With a TIMERPROC
// the WM_TIMER carries it in lParam and DispatchMessage calls it. Setting an
// existing (hwnd, id) timer replaces it. With hwnd NULL the id is chosen and
// returned. Time comes from GetTickCount (see SetVirtualClock).
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
inline constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
inline constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// Blocks until the thread's queue has something to return (serving sent
// messages meanwhile), or until the thread's idle hook did something.
BOOL WaitMessage();

namespace orv::platform {

// The clock behind GetTickCount, timers, hover and double clicks. By default
// it is the monotonic system clock. A test switches it to a virtual clock
// that only moves when AdvanceClock is called (waiting loops wake up then).
void SetVirtualClock(bool on, std::uint64_t startMs = 1000000);
bool IsVirtualClock();
void AdvanceClock(DWORD ms);

// Called by a thread's message loops (GetMessage, WaitMessage, the modal
// loops) when its queue is empty, before they block. Return true if it did
// something (the loop looks at the queue again). One hook per thread; an
// empty function removes it. The test driver uses it to run scripted steps
// inside modal loops.
using IdleHook = std::function<bool()>;
void SetThreadIdleHook(IdleHook hook);

}  // namespace orv::platform
