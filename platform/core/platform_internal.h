// Internals of the message core (message.cpp, thread.cpp, timer.cpp), and what
// the layers above build on: the window layer derives its window record from
// CoreWindow and plugs its behaviour in through WindowLayerHooks. Not part of
// the public API.
//
// Locking: one process-wide mutex (CoreMutex) guards every table and queue of
// the platform layer. It is never held while user code (a window handler, a
// thread function) runs. Each waiting thread sleeps on a condition variable of
// its own (its queue's, or a local one for plain waits) that the waker
// notifies under the same mutex, so there is no lock ordering to get wrong.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/handle_table.h"
#include "platform/core/message.h"
#include "platform/core/thread.h"
#include "platform/core/win_types.h"

namespace orv::platform::detail {

std::mutex& CoreMutex();

// ---- kernel objects (thread.cpp) -------------------------------------------

struct KObject {
  enum class Kind { Thread, Event };
  explicit KObject(Kind k) : kind(k) {}
  virtual ~KObject() = default;

  const Kind kind;
  bool signaled = false;                          // guarded by CoreMutex
  std::vector<std::condition_variable*> waiters;  // registered by blocked waits

  void Signal();  // lock held: sets signaled and wakes the registered waiters
};

struct EventObject final : KObject {
  explicit EventObject(bool manual) : KObject(Kind::Event), manualReset(manual) {}
  const bool manualReset;
};

struct ThreadObject;

// The object a thread belongs to (the framework's CWinThread): asked, once the
// thread function returned and before the thread counts as ended, whether it
// deletes itself, and deleted then.
struct ThreadOwner {
  void* object = nullptr;
  bool (*autoDelete)(void* object) = nullptr;
  void (*destroy)(void* object) = nullptr;
};

using ThreadProc = UINT (*)(LPVOID);

// What a thread needs to run; owned by its ThreadObject while suspended, then
// by the running thread.
struct ThreadStart {
  std::shared_ptr<ThreadObject> object;
  ThreadProc proc;
  LPVOID param;
  ThreadOwner owner;
  DWORD tid;
};

struct ThreadObject final : KObject {
  ThreadObject() : KObject(Kind::Thread) {}
  DWORD tid = 0;
  DWORD exitCode = STILL_ACTIVE;
  DWORD suspendCount = 0;
  std::unique_ptr<ThreadStart> pending;  // set while created suspended
};

// Creates a thread running proc(param), with its queue ready. *handle and *tid
// are written (under the lock) before the thread can run, so an owner that the
// thread deletes may pass its own members. CREATE_SUSPENDED in flags holds it
// until ResumeThread. False (last error set, *handle null) on failure.
bool StartThread(ThreadProc proc, LPVOID param, DWORD flags, ThreadOwner owner, HANDLE* handle, DWORD* tid);
// Whether a handle is a live kernel object of this table.
bool IsKernelHandle(HANDLE h);
// Files and mutexes live in the system services' own tables: CloseHandle
// hands them a handle it does not know (platform/sys sets this).
void SetSystemHandleCloser(bool (*closer)(HANDLE));

// Lock held. Resolves handles; false (and ERROR_INVALID_HANDLE) if any is bad.
bool ResolveKernelHandles(DWORD count, const HANDLE* handles,
                          std::vector<std::shared_ptr<KObject>>& out);

// Lock held. Index of the satisfied object (waitAll: 0 when all are
// signalled), consuming auto-reset events; -1 if the wait is not satisfied.
int TryAcquire(const std::vector<std::shared_ptr<KObject>>& objects, bool waitAll);

// Registers a condition variable on a set of objects for the lifetime of the
// guard. Construct and destroy with the lock held.
class WaiterRegistration {
 public:
  WaiterRegistration(const std::vector<std::shared_ptr<KObject>>& objects, std::condition_variable* cv);
  ~WaiterRegistration();
  WaiterRegistration(const WaiterRegistration&) = delete;
  WaiterRegistration& operator=(const WaiterRegistration&) = delete;

 private:
  const std::vector<std::shared_ptr<KObject>>& objects_;
  std::condition_variable* cv_;
};

struct SentMessage;
struct Queue;

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT interval;
  TIMERPROC proc;
  std::uint64_t due;
  bool pending = false;  // a WM_TIMER for it was generated and not yet dispatched
};

// A posted message. Keyboard input is posted with `toFocus`: its window is
// the thread's focus window (else its active window) when the thread takes
// it, so keys typed right after a click reach what the click focused, however
// late the thread gets to them. `ch` is the character the key types.
struct QueuedMsg {
  MSG msg;
  bool toFocus = false;
  wchar_t ch = 0;
};

struct Queue {
  explicit Queue(DWORD t) : tid(t) {}
  const DWORD tid;
  std::condition_variable cv;  // the owner thread sleeps here, whatever it waits for
  std::deque<QueuedMsg> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;       // incoming, not started
  std::vector<std::shared_ptr<SentMessage>> inflight;  // incoming, handler running (stack)
  bool quitPending = false;
  int quitCode = 0;
  bool dead = false;

  // Window half.
  std::vector<Timer> timers;
  int paintCount = 0;  // windows of this thread that need WM_PAINT
  HWND focus = nullptr;
  HWND active = nullptr;
  BYTE keys[256] = {};  // GetKeyState: as of the last key/mouse message retrieved
  wchar_t keyChars[256] = {};  // the character of the last press of each key retrieved
  DWORD lastPos = 0;
  LONG lastTime = 0;
  int modalDepth = 0;
};


// A window as the message core sees it: its owner thread and its handler.
// The window layer's record (platform/user/window_internal.h) derives from it.
struct CoreWindow {
  virtual ~CoreWindow() = default;
  std::shared_ptr<const WindowHandler> handler;  // copied out before each call
  std::shared_ptr<Queue> owner;
  bool destroying = false;  // WM_DESTROY/WM_NCDESTROY in progress on the owner
  bool real = false;        // made by CreateWindowEx (a platform/user Window)
};

constexpr unsigned kWindowTag = 1;
using WindowTable = HandleTable<CoreWindow, kWindowTag>;

WindowTable& Windows();
// Lock held.
CoreWindow* FindWindowLocked(HWND h);
std::uintptr_t HV(HWND h);
// Lock held. The calling thread's queue, created when `create` is set.
Queue* CurrentQueue(bool create);
std::shared_ptr<Queue> CurrentQueueShared();
DWORD CurrentTid();
// Lock held: posts a message to a queue (pt = cursor position).
void PostLocked(Queue& q, HWND hwnd, UINT msg, WPARAM w, LPARAM l);
// Lock held: posts keyboard input, for the focus window as of its retrieval
// (hwnd is the one it goes to when the thread has neither focus nor active
// window then).
void PostInputLocked(Queue& q, HWND hwnd, UINT msg, WPARAM w, LPARAM l, wchar_t ch);
// Lock held: posts a message to be taken before the keyboard input queued
// so far and before every queued message `isInput` calls input (the mouse's),
// as a posted message is taken before input.
void PostAheadOfInputLocked(Queue& q, HWND hwnd, UINT msg, WPARAM w, LPARAM l, bool (*isInput)(UINT message));
// Lock held: wakes every queue (the clock moved, input arrived).
void WakeAllQueues();

// The internal message that carries a call to a window's own thread: lParam
// points to a std::function<LRESULT()> that lives on the sender's stack.
constexpr UINT kInvokeMessage = 0x03FE;
// Posted form: lParam is a heap std::function<LRESULT()> owned by the message.
constexpr UINT kInvokePosted = 0x03FD;
// Runs fn on the window's thread: directly when called there, else by a
// synchronous send. Returns 0 if the window is gone.
LRESULT RunOnWindowThread(HWND hwnd, const std::function<LRESULT()>& fn);
// Posts fn to the window's thread (runs when it pumps). FALSE if gone.
BOOL PostToWindowThread(HWND hwnd, std::function<LRESULT()> fn);
// True when hwnd belongs to the calling thread.
bool OnOwnerThread(HWND hwnd);


// Lock held: a due timer of this queue, marked pending; false if none. Also
// fires due mouse hovers (posting WM_MOUSEHOVER).
bool TakeTimerLocked(Queue& q, MSG* out, bool remove);
std::uint64_t NextTimerDueLocked(Queue& q);  // UINT64_MAX when none
void RemoveTimersLocked(Queue& q, HWND hwnd);

// Per-thread idle hook (message.h); runs it when set, without the lock.
bool RunIdleHook();

// What the window layer adds to the core: painting, hovering, the cursor, the
// window tree and the destroy cascade of real windows. Installed by the window
// layer before its first window exists; until then (and in programs without
// windows, such as the engine) no entry is set and the core behaves as if no
// window needs painting, hovers or has children.
struct WindowLayerHooks {
  POINT (*cursorPos)() = nullptr;                            // lock held
  BOOL (*destroyRealWindow)(HWND) = nullptr;                 // no lock
  bool (*isChild)(HWND parent, HWND h) = nullptr;            // lock held
  HWND (*findPaintWindow)(Queue& q) = nullptr;               // lock held
  void (*noteRetrieved)(Queue& q, const MSG& m, wchar_t ch) = nullptr;  // lock held
  bool (*rerouteMouse)(const MSG& m, MSG* out) = nullptr;    // no lock
  void (*forgetWindow)(HWND h, CoreWindow& w) = nullptr;     // lock held, real windows
  bool (*takeHover)(Queue& q, MSG* out, bool remove) = nullptr;  // lock held
  std::uint64_t (*nextHoverDue)(Queue& q) = nullptr;         // lock held; UINT64_MAX when none
};
void SetWindowLayerHooks(const WindowLayerHooks& hooks);
const WindowLayerHooks& WindowHooks();

// ---- per-thread message state (message.cpp) --------------------------------

DWORD AllocateThreadId();
// Lock held: creates the queue of a thread that has not started yet.
void PrepareThreadQueue(DWORD tid);
// Lock held: removes the queue of a thread that will never start.
void DiscardThreadQueue(DWORD tid);
// On a freshly started thread: takes the pre-assigned id and queue.
void AdoptThread(DWORD tid);
// On an ending thread: removes its queue and destroys its windows (releasing
// their senders with 0). Later message calls on this thread fail.
void EndCurrentThread();

}  // namespace orv::platform::detail
