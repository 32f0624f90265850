// Internals shared by message.cpp and thread.cpp. Not part of the public API.
//
// Locking: one process-wide mutex (CoreMutex) guards every table and queue of
// the platform layer. It is never held while user code (a window handler, a
// thread function) runs. Each waiting thread sleeps on a condition variable of
// its own (its queue's, or a local one for plain waits) that the waker
// notifies under the same mutex, so there is no lock ordering to get wrong.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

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

// What a thread needs to run; owned by its ThreadObject while suspended, then
// by the running thread.
struct ThreadStart {
  std::shared_ptr<ThreadObject> object;
  AFX_THREADPROC proc;
  LPVOID param;
  CWinThread* owner;
  DWORD tid;
};

struct ThreadObject final : KObject {
  ThreadObject() : KObject(Kind::Thread) {}
  DWORD tid = 0;
  DWORD exitCode = STILL_ACTIVE;
  DWORD suspendCount = 0;
  std::unique_ptr<ThreadStart> pending;  // set while created suspended
};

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
