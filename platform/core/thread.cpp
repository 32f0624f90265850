// Kernel objects (threads, events), waits, CWinThread, time.
#include "platform/core/thread.h"
#include "platform/sys/fileapi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/handle_table.h"
#include "platform/core/platform_internal.h"
#include "platform/user/window_internal.h"

namespace orv::platform::detail {

namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kKernelTag = 2;

HandleTable<KObject, kKernelTag>& Kernel() {
  static auto* table = new HandleTable<KObject, kKernelTag>;  // never destroyed, like the core
  return *table;
}

std::uintptr_t HV(HANDLE h) { return reinterpret_cast<std::uintptr_t>(h); }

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

void ThreadMain(std::unique_ptr<ThreadStart> start) {
  AdoptThread(start->tid);
  const UINT code = start->proc(start->param);
  // The owner may only be touched before the thread counts as ended: once the
  // handle is signalled a waiter may delete it.
  CWinThread* owner = start->owner;
  const bool autoDelete = owner && owner->m_bAutoDelete;
  EndCurrentThread();
  if (autoDelete) delete owner;
  std::shared_ptr<ThreadObject> object = std::move(start->object);
  start.reset();
  std::lock_guard<std::mutex> lk(CoreMutex());
  object->exitCode = code;
  object->Signal();
}

// Starts the OS thread; false if it could not be created.
bool Launch(std::unique_ptr<ThreadStart>& start) {
  try {
    std::thread t(ThreadMain, std::move(start));
    t.detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

void KObject::Signal() {
  signaled = true;
  for (std::condition_variable* cv : waiters) cv->notify_all();
}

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
void Consume(KObject& o) {
  if (o.kind == KObject::Kind::Event && !static_cast<EventObject&>(o).manualReset) o.signaled = false;
}
}  // namespace

int TryAcquire(const std::vector<std::shared_ptr<KObject>>& objects, bool waitAll) {
  if (waitAll) {
    for (const auto& o : objects) {
      if (!o->signaled) return -1;
    }
    for (const auto& o : objects) Consume(*o);
    return 0;
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->signaled) {
      Consume(*objects[i]);
      return static_cast<int>(i);
    }
  }
  return -1;
}

WaiterRegistration::WaiterRegistration(const std::vector<std::shared_ptr<KObject>>& objects,
                                       std::condition_variable* cv)
    : objects_(objects), cv_(cv) {
  for (const auto& o : objects_) o->waiters.push_back(cv_);
}

WaiterRegistration::~WaiterRegistration() {
  for (const auto& o : objects_) {
    auto& w = o->waiters;
    for (auto it = w.begin(); it != w.end(); ++it) {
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
thread_local DWORD t_lastError = ERROR_SUCCESS;
}
DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

// ---- CWinThread ------------------------------------------------------------

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}

CWinThread::~CWinThread() {
  if (m_hThread) ::CloseHandle(m_hThread);  // stale (already closed) is harmless
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT, void*) {
  if (!m_pfnThreadProc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = std::make_shared<ThreadObject>();
  auto start = std::make_unique<ThreadStart>(
      ThreadStart{object, m_pfnThreadProc, m_pThreadParams, this, AllocateThreadId()});
  object->tid = start->tid;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    if (m_hThread && Kernel().Find(HV(m_hThread))) {  // already has a live thread
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    std::uintptr_t h = Kernel().Insert(object);
    if (!h) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    PrepareThreadQueue(start->tid);
    m_hThread = reinterpret_cast<HANDLE>(h);
    m_nThreadID = start->tid;
    if (createFlags & CREATE_SUSPENDED) {
      object->suspendCount = 1;
      object->pending = std::move(start);
      return TRUE;
    }
  }
  // From here on `this` may be deleted by the thread itself (auto-delete).
  HANDLE h = m_hThread;
  DWORD tid = start->tid;
  if (Launch(start)) return TRUE;
  std::lock_guard<std::mutex> lk(CoreMutex());
  DiscardThreadQueue(tid);
  Kernel().Remove(HV(h));
  m_hThread = nullptr;
  m_nThreadID = 0;
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return FALSE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

BOOL CWinThread::SetThreadPriority(int priority) {
  priority_ = priority;
  return TRUE;
}

int CWinThread::GetThreadPriority() const { return priority_; }

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize,
                           DWORD createFlags, void* security) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* t = new CWinThread(proc, param);
  t->SetThreadPriority(priority);
  if (!t->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
    delete t;
    return nullptr;
  }
  // Created suspended first so that the priority and flags are in place before
  // the thread can run (and possibly delete itself).
  if (!(createFlags & CREATE_SUSPENDED) && t->ResumeThread() == 0xFFFFFFFF) {
    delete t;  // never started: deleting cancels it
    return nullptr;
  }
  return t;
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
    if (previous > 0 && --t->suspendCount == 0) start = std::move(t->pending);
  }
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
    lk.unlock();
    // Files and mutexes live in the system services' own tables.
    if (handle && orv::platform::CloseSystemHandle(handle)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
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
  WaiterRegistration reg(objects, &cv);
  const bool timed = timeoutMs != INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timed ? timeoutMs : 0);
  for (;;) {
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
  std::lock_guard<std::mutex> lk(CoreMutex());
  orv::platform::detail::WakeAllQueues();
}

bool IsVirtualClock() { return g_virtualClock.load(); }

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

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }
