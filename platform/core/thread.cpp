// Kernel objects (threads, events), waits, time.
#include "platform/core/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/handle_table.h"
#include "platform/core/platform_internal.h"

namespace orv::platform::detail {

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kKernelTag = 2;

// Detached threads may still reach the table while the process shuts down, which is why it is
// allocated once and left in place. Except in IsKernelHandle, callers here take CoreMutex before
// using it.
HandleTable<KObject, kKernelTag>& Kernel() {
  static auto* table = new HandleTable<KObject, kKernelTag>;  // never destroyed, like the core
  return *table;
}

std::uintptr_t HV(HANDLE h) { return reinterpret_cast<std::uintptr_t>(h); }

// Lock held. Null for a null, stale or non-thread handle. The kind test must precede the cast,
// because threads and events share one table and static_pointer_cast checks nothing. The returned
// reference keeps the object alive even if its handle is closed meanwhile.
std::shared_ptr<ThreadObject> FindThreadLocked(HANDLE h) {
  std::shared_ptr<KObject> o = h ? Kernel().Get(HV(h)) : nullptr;
  if (!o || o->kind != KObject::Kind::Thread) return nullptr;
  return std::static_pointer_cast<ThreadObject>(o);
}

std::shared_ptr<EventObject> FindEventLocked(HANDLE h) {
  std::shared_ptr<KObject> o = h ? Kernel().Get(HV(h)) : nullptr;
  if (!o || o->kind != KObject::Kind::Event) return nullptr;
  return std::static_pointer_cast<EventObject>(o);
}

// Body of each OS thread started by Launch. The order is fixed: run the procedure, ask the owner
// about auto-delete, tear down the queue and windows, destroy the owner, and only then publish the
// exit code and signal.
void ThreadMain(std::unique_ptr<ThreadStart> start) {
  // StartThread already prepared this id and queue, so messages posted before the thread first ran
  // are waiting here.
  AdoptThread(start->tid);
  // Stays 1 when the procedure throws, so GetExitCodeThread reports 1 for a task that stopped on
  // an exception.
  UINT code = 1;
  // A worker's failure ends the worker, never the whole program (and the
  // user's list with it).
  try {
    code = start->proc(start->param);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "orvandel: a background task stopped: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "orvandel: a background task stopped on an unknown error\n");
  }
  // The owner may only be touched before the thread counts as ended: once the
  // handle is signalled a waiter may delete it.
  const ThreadOwner owner = start->owner;
  const bool autoDelete = owner.object && owner.autoDelete && owner.autoDelete(owner.object);
  // Runs before the owner is destroyed, so the thread's windows go away while the owner object
  // still exists.
  EndCurrentThread();
  if (autoDelete && owner.destroy) owner.destroy(owner.object);
  // Keeps the kernel object alive past start.reset(), even if its handle was closed long ago.
  // Declared before the lock guard, it drops its reference after the mutex is released.
  std::shared_ptr<ThreadObject> object = std::move(start->object);
  start.reset();
  std::lock_guard<std::mutex> lk(CoreMutex());
  // Written before Signal under the same lock, so a waiter that sees the thread signalled also
  // reads its final exit code, not STILL_ACTIVE.
  object->exitCode = code;
  object->Signal();
}

// Starts the OS thread; false if it could not be created.
bool Launch(std::unique_ptr<ThreadStart>& start) {
  // The start record is moved out whether or not creation succeeds. Callers must therefore save
  // what they need from it, such as the tid, before calling.
  try {
    std::thread t(ThreadMain, std::move(start));
    t.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

// Each waiter is woken, but each must retake CoreMutex and call TryAcquire. With two threads
// waiting on one auto-reset event, the first to get the lock consumes it and the other sleeps
// again. Without waiters the flag simply stays set; repeated signals do not add up.
void KObject::Signal() {
  signaled = true;
  for (std::condition_variable* cv : waiters) cv->notify_all();
}

// Fills out with strong references, so an object outlives a CloseHandle issued while a wait on it
// is in progress. On failure out may hold the objects resolved before the bad handle.
bool ResolveKernelHandles(DWORD count, const HANDLE* handles,
                          std::vector<std::shared_ptr<KObject>>& out) {
  out.clear();
  out.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<KObject> o = handles[i] ? Kernel().Get(HV(handles[i])) : nullptr;
    if (!o) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    out.push_back(std::move(o));
  }
  return true;
}

namespace {
// Only auto-reset events are cleared by a wait. Threads and manual-reset events stay signalled and
// satisfy any number of later waits.
void Consume(KObject& o) {
  if (o.kind == KObject::Kind::Event && !static_cast<EventObject&>(o).manualReset) o.signaled = false;
}
}  // namespace

int TryAcquire(const std::vector<std::shared_ptr<KObject>>& objects, bool waitAll) {
  if (waitAll) {
    // All objects are checked before one is consumed. If auto-reset event A is set and B is not,
    // the result is -1 and A stays set for other waiters.
    for (const auto& o : objects) {
      if (!o->signaled) return -1;
    }
    for (const auto& o : objects) Consume(*o);
    return 0;
  }
  // The lowest signalled index wins and only that object is consumed. With objects 1 and 2 of
  // three signalled, this returns 1 and leaves object 2 signalled.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->signaled) {
      Consume(*objects[i]);
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Keeps a reference to the vector, not a copy, so the vector and the condition variable must both
// outlive the guard. An object listed twice gets two entries.
WaiterRegistration::WaiterRegistration(const std::vector<std::shared_ptr<KObject>>& objects,
                                       std::condition_variable* cv)
    : objects_(objects), cv_(cv) {
  for (const auto& o : objects_) o->waiters.push_back(cv_);
}

WaiterRegistration::~WaiterRegistration() {
  for (const auto& o : objects_) {
    auto& w = o->waiters;
    for (auto it = w.begin(); it != w.end(); ++it) {
      // Removes one entry per listed object, matching the constructor's pushes, so duplicates
      // balance out and registrations made by other waits remain.
      if (*it == cv_) {
        w.erase(it);
        break;
      }
    }
  }
}

}  // namespace orv::platform::detail

using namespace orv::platform::detail;

// ---- last error ------------------------------------------------------------

namespace {
// One value per thread, so a failure on one thread cannot overwrite the error another is about to
// read.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}
DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

// ---- threads ---------------------------------------------------------------

namespace {
// Atomic because CloseHandle reads it after giving up CoreMutex. While it is null, a handle
// missing from the kernel table is simply invalid.
std::atomic<bool (*)(HANDLE)> g_systemCloser{nullptr};
}  // namespace

namespace orv::platform::detail {

void SetSystemHandleCloser(bool (*closer)(HANDLE)) { g_systemCloser.store(closer); }

// Takes CoreMutex itself, so it must not be called with the lock held.
bool IsKernelHandle(HANDLE h) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  return h && Kernel().Find(HV(h));
}

// The table and the start record share the kernel object, so closing the handle of a running
// thread does not free what ThreadMain will signal.
bool StartThread(ThreadProc proc, LPVOID param, DWORD flags, ThreadOwner owner, HANDLE* handle, DWORD* tid) {
  auto object = std::make_shared<ThreadObject>();
  auto start = std::make_unique<ThreadStart>(ThreadStart{object, proc, param, owner, AllocateThreadId()});
  object->tid = start->tid;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    std::uintptr_t h = Kernel().Insert(object);
    if (!h) {
      *handle = nullptr;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return false;
    }
    // Under the same lock as the insertion, so no other thread can see the handle without its
    // queue.
    PrepareThreadQueue(start->tid);
    *handle = reinterpret_cast<HANDLE>(h);
    *tid = start->tid;
    if (flags & CREATE_SUSPENDED) {
      object->suspendCount = 1;
      // The object now owns a start record that refers back to the object. ResumeThread or
      // CloseHandle breaks this cycle by moving the record out.
      object->pending = std::move(start);
      return true;
    }
  }
  // From here on the owner may be deleted by the thread itself (auto-delete):
  // *handle and *tid are not touched again on success.
  const std::uintptr_t h = HV(*handle);
  // Launch empties start, so the id needed to undo the queue is saved first.
  const DWORD id = start->tid;
  if (Launch(start)) return true;
  std::lock_guard<std::mutex> lk(CoreMutex());
  // The thread never ran, so its queue and handle are taken back here.
  DiscardThreadQueue(id);
  Kernel().Remove(h);
  *handle = nullptr;
  *tid = 0;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return false;
}

}  // namespace orv::platform::detail

HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE h = nullptr;
  DWORD tid = 0;
  // The empty ThreadOwner makes ThreadMain skip the auto-delete steps.
  if (!StartThread(start, param, flags, ThreadOwner{}, &h, &tid)) return nullptr;
  if (threadId) *threadId = tid;
  return h;
}

// ---- thread handles --------------------------------------------------------

DWORD ResumeThread(HANDLE thread) {
  std::unique_ptr<ThreadStart> start;
  DWORD previous;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    std::shared_ptr<ThreadObject> t = FindThreadLocked(thread);
    if (!t) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0xFFFFFFFF;
    }
    previous = t->suspendCount;
    // Only the step from 1 to 0 releases the start record. That call returns 1; a call on a thread
    // already running finds 0, changes nothing and returns 0.
    if (previous > 0 && --t->suspendCount == 0) start = std::move(t->pending);
  }
  // Launched after the lock is released, so creating the OS thread does not hold up the rest of
  // the platform layer.
  if (start) {
    DWORD tid = start->tid;
    if (!Launch(start)) {
      std::lock_guard<std::mutex> lk(CoreMutex());
      DiscardThreadQueue(tid);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0xFFFFFFFF;
    }
  }
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  std::shared_ptr<ThreadObject> t = FindThreadLocked(thread);
  if (!t || !exitCode) {
    // A bad handle takes precedence over a null exitCode when both are wrong.
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = t->exitCode;
  return TRUE;
}

// ---- events ----------------------------------------------------------------

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const char* name) {
  if (name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto e = std::make_shared<EventObject>(manualReset != FALSE);
  // Needs no lock, since no other thread can reach the event before it is inserted.
  e->signaled = initialState != FALSE;
  std::lock_guard<std::mutex> lk(CoreMutex());
  std::uintptr_t h = Kernel().Insert(std::move(e));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return reinterpret_cast<HANDLE>(h);
}

BOOL SetEvent(HANDLE event) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  std::shared_ptr<EventObject> e = FindEventLocked(event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Signal();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  std::shared_ptr<EventObject> e = FindEventLocked(event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->signaled = false;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  std::unique_ptr<ThreadStart> cancelled;  // destroyed after the lock is released
  std::unique_lock<std::mutex> lk(CoreMutex());
  std::shared_ptr<KObject> o = handle ? Kernel().Remove(HV(handle)) : nullptr;
  if (!o) {
    // The closer runs without CoreMutex, so it may take the lock itself.
    lk.unlock();
    // Files and mutexes live in the system services' own tables.
    bool (*closer)(HANDLE) = g_systemCloser.load();
    if (handle && closer && closer(handle)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // For a running thread, closing only drops the table entry. The thread carries on and its start
  // record keeps the object alive.
  if (o->kind == KObject::Kind::Thread) {
    auto& t = static_cast<ThreadObject&>(*o);
    if (t.pending) {  // closing the only handle of a never-started thread cancels it
      DiscardThreadQueue(t.tid);
      cancelled = std::move(t.pending);
    }
  }
  return TRUE;
}

// ---- waits -----------------------------------------------------------------

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> lk(CoreMutex());
  std::vector<std::shared_ptr<KObject>> objects;
  if (!ResolveKernelHandles(count, handles, objects)) return WAIT_FAILED;
  std::condition_variable cv;
  // Declared after the lock, the objects and the condition variable, so it is destroyed first: it
  // unregisters while the lock is held and all it refers to still exists.
  WaiterRegistration reg(objects, &cv);
  const bool timed = timeoutMs != INFINITE;
  // Measured on the real steady clock, so AdvanceClock does not shorten a wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timed ? timeoutMs : 0);
  for (;;) {
    // Tested before the deadline, so a timeout of 0 polls the current state and a signal arriving
    // right at the deadline still counts. The loop also absorbs spurious wakeups and signals
    // another waiter consumed first.
    int i = TryAcquire(objects, waitAll != FALSE);
    if (i >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    if (timed) {
      if (Clock::now() >= deadline) return WAIT_TIMEOUT;
      cv.wait_until(lk, deadline);
    } else {
      cv.wait(lk);
    }
  }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
  return WaitForMultipleObjects(1, &handle, FALSE, timeoutMs);
}

// ---- time ------------------------------------------------------------------

void Sleep(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  // INFINITE never returns; the loop repeats day-long sleeps.
  if (ms == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {
// The drivable clock (platform/input.h): plain atomics, because the clock is
// read with CoreMutex held.
std::atomic<bool> g_virtualClock{false};
std::atomic<std::uint64_t> g_virtualNow{0};
}  // namespace

namespace orv::platform {

void SetVirtualClock(bool on, std::uint64_t startMs) {
  g_virtualNow.store(startMs);
  g_virtualClock.store(on);
  // Waking under the lock means a thread that has just computed its sleep time from the old clock
  // cannot miss the notification.
  std::lock_guard<std::mutex> lk(CoreMutex());
  orv::platform::detail::WakeAllQueues();
}

bool IsVirtualClock() { return g_virtualClock.load(); }

// The added time shows in GetTickCount64 only while the virtual clock is on.
void AdvanceClock(DWORD ms) {
  g_virtualNow.fetch_add(ms);
  std::lock_guard<std::mutex> lk(CoreMutex());
  orv::platform::detail::WakeAllQueues();
}

}  // namespace orv::platform

std::uint64_t GetTickCount64() {
  if (g_virtualClock.load(std::memory_order_relaxed)) return g_virtualNow.load(std::memory_order_relaxed);
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// Keeps the low 32 bits: a tick count of 4294967301 reads as 5.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
