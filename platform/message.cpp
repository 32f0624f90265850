// Message core: window table, per-thread queues, posted and sent messages.
#include "platform/message.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/handle_table.h"
#include "platform/platform_internal.h"
#include "platform/thread.h"

namespace orv::platform::detail {
namespace {

using Clock = std::chrono::steady_clock;

struct Queue;

// A message sent from one thread to a window of another. Shared by the sender
// (which waits for `done`) and the receiving queue.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::shared_ptr<Queue> sender;
  LRESULT result = 0;
  bool done = false;  // guarded by CoreMutex; set once, by Complete()
};

struct Queue {
  explicit Queue(DWORD t) : tid(t) {}
  const DWORD tid;
  std::condition_variable cv;  // the owner thread sleeps here, whatever it waits for
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;          // incoming, not started
  // ServeOneSent() pushes here before it calls a handler and takes the entry out afterwards. A
  // handler that itself waits in this layer can serve another message, so the last entry is the
  // innermost one, which is the one ReplyMessage answers.
  std::vector<std::shared_ptr<SentMessage>> inflight;     // incoming, handler running (stack)
  bool quitPending = false;
  int quitCode = 0;
  bool dead = false;
};

struct Window {
  std::shared_ptr<const WindowHandler> handler;  // copied out before each call
  std::shared_ptr<Queue> owner;
  bool destroying = false;  // WM_DESTROY/WM_NCDESTROY in progress on the owner
};

constexpr unsigned kWindowTag = 1;

struct Core {
  std::mutex mu;
  HandleTable<Window, kWindowTag> windows;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
  std::atomic<DWORD> nextTid{1};
};

// Never destroyed: threads may still use the layer while statics are torn down.
Core& C() {
  static Core* core = new Core;
  return *core;
}

// ---- per-thread state ------------------------------------------------------

thread_local DWORD t_tid = 0;
thread_local bool t_ended = false;  // queue removed; no new one is created
thread_local int t_inSend = 0;      // depth of cross-thread sent messages being handled

void TearDownLocked(Queue& q);

struct QueueHolder {
  std::shared_ptr<Queue> q;
  ~QueueHolder() {
    // Backstop for threads not started by AfxBeginThread (std::thread, main).
    if (q) {
      std::lock_guard<std::mutex> lk(C().mu);
      TearDownLocked(*q);
      q.reset();
    }
    t_ended = true;
  }
};
thread_local QueueHolder t_queue;

DWORD CurrentTid() {
  if (t_tid == 0) t_tid = C().nextTid.fetch_add(1, std::memory_order_relaxed);
  return t_tid;
}

// Lock held. The calling thread's queue, created when `create` is set.
Queue* CurrentQueue(bool create) {
  if (t_queue.q) return t_queue.q.get();
  if (!create || t_ended) return nullptr;
  DWORD tid = CurrentTid();
  auto& slot = C().queues[tid];
  if (!slot) slot = std::make_shared<Queue>(tid);
  t_queue.q = slot;
  return slot.get();
}

// ---- helpers (lock held unless stated) -------------------------------------

std::uintptr_t HV(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

// The pointer is good only while the lock is held. Once it is released another thread can remove
// the window, so callers copy the handler's shared_ptr before unlocking.
Window* FindWindowLocked(HWND h) { return h ? C().windows.Find(HV(h)) : nullptr; }

void Complete(SentMessage& sm, LRESULT result) {
  // The first completion wins. A handler may have replied early, its window may have been removed,
  // or the sender may have timed out, and a later result must not overwrite the one already given.
  if (sm.done) return;
  sm.result = result;
  sm.done = true;
  sm.sender->cv.notify_all();
}

void PostLocked(Queue& q, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  q.posted.push_back(MSG{hwnd, msg, w, l, ::GetTickCount(), POINT{0, 0}});
  q.cv.notify_all();
}

// Frees the window's slot and releases/discards everything queued for it.
void RemoveWindowLocked(HWND h, bool releaseInflight) {
  std::shared_ptr<Window> w = C().windows.Remove(HV(h));
  if (!w) return;
  Queue& q = *w->owner;
  for (auto it = q.sent.begin(); it != q.sent.end();) {
    if ((*it)->hwnd == h) {
      // The sender blocks until `done` is set, so a message that has not started must be answered
      // with 0 before it is dropped; otherwise an untimed SendMessage would wait forever.
      Complete(**it, 0);
      it = q.sent.erase(it);
    } else {
      ++it;
    }
  }
  // False when the owner destroys its own window, so that a handler still on the stack can return
  // its real result. The other removals answer its sender with 0 now.
  if (releaseInflight) {
    for (auto& sm : q.inflight) {
      if (sm->hwnd == h) Complete(*sm, 0);
    }
  }
  q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(),
                                [h](const MSG& m) { return m.hwnd == h; }),
                 q.posted.end());
  q.cv.notify_all();  // a GetMessage filtered on this window must return -1
}

void TearDownLocked(Queue& q) {
  if (q.dead) return;
  q.dead = true;
  auto it = C().queues.find(q.tid);
  // The map entry may be one of the last references, so the caller must hold its own shared_ptr
  // during the teardown. The identity test avoids erasing a different queue stored under the same
  // id.
  if (it != C().queues.end() && it->second.get() == &q) C().queues.erase(it);

  // Handles are collected first because RemoveWindowLocked() changes the table that ForEach is
  // walking.
  std::vector<HWND> owned;
  C().windows.ForEach([&](std::uintptr_t h, const std::shared_ptr<Window>& w) {
    if (w->owner.get() == &q) owned.push_back(reinterpret_cast<HWND>(h));
  });
  for (HWND h : owned) RemoveWindowLocked(h, true);

  for (auto& sm : q.sent) Complete(*sm, 0);
  q.sent.clear();
  for (auto& sm : q.inflight) Complete(*sm, 0);
  q.posted.clear();
  q.quitPending = false;
}

// Runs one incoming sent message, if any. Called with `lk` held; unlocks it
// around the handler. Returns false when nothing was pending.
bool ServeOneSent(std::unique_lock<std::mutex>& lk, Queue& q) {
  if (q.sent.empty()) return false;
  std::shared_ptr<SentMessage> sm = std::move(q.sent.front());
  q.sent.pop_front();

  Window* w = FindWindowLocked(sm->hwnd);
  if (!w || w->owner.get() != &q) {
    Complete(*sm, 0);
    return true;
  }
  std::shared_ptr<const WindowHandler> handler = w->handler;
  q.inflight.push_back(sm);
  ++t_inSend;

  auto finish = [&](LRESULT r) {
    --t_inSend;
    auto pos = std::find(q.inflight.begin(), q.inflight.end(), sm);
    if (pos != q.inflight.end()) q.inflight.erase(pos);
    Complete(*sm, r);
  };

  // The handler may post, send or destroy windows, and each of those takes this mutex, which is
  // not recursive, so the handler has to run unlocked.
  lk.unlock();
  LRESULT r;
  try {
    r = (*handler)(sm->hwnd, sm->message, sm->wParam, sm->lParam);
  } catch (...) {
    // The lock is taken again before rethrowing because finish() changes shared state and callers
    // expect `lk` held whenever control comes back to them.
    lk.lock();
    finish(0);  // never leave the sender hanging
    throw;
  }
  lk.lock();
  finish(r);
  return true;
}

struct Filter {
  enum class Mode { Any, ThreadOnly, Window } mode = Mode::Any;
  HWND hwnd = nullptr;
  UINT min = 0;
  UINT max = 0;
};

HWND ThreadOnlyFilter() { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)); }

// False if hwnd is neither NULL, (HWND)-1 nor a window of queue q.
bool MakeFilter(HWND hwnd, UINT min, UINT max, const Queue& q, Filter& f) {
  f.min = min;
  f.max = max;
  if (hwnd == nullptr) {
    f.mode = Filter::Mode::Any;
    return true;
  }
  if (hwnd == ThreadOnlyFilter()) {
    f.mode = Filter::Mode::ThreadOnly;
    return true;
  }
  Window* w = FindWindowLocked(hwnd);
  if (!w || w->owner.get() != &q) return false;
  f.mode = Filter::Mode::Window;
  f.hwnd = hwnd;
  return true;
}

bool Matches(const MSG& m, const Filter& f) {
  if (m.message == WM_QUIT) return true;
  if (f.mode == Filter::Mode::ThreadOnly && m.hwnd != nullptr) return false;
  if (f.mode == Filter::Mode::Window && m.hwnd != f.hwnd) return false;
  // Both bounds 0 means no range. Otherwise the range is inclusive: with min 0 and max 5, message
  // 5 passes and 6 does not.
  if ((f.min != 0 || f.max != 0) && (m.message < f.min || m.message > f.max)) return false;
  return true;
}

// Posted messages first (FIFO), then the quit flag.
bool TakeMessage(Queue& q, const Filter& f, MSG* out, bool remove) {
  // Takes the oldest match, not the oldest entry. With A for one window and B for another queued
  // in that order, a filter on the second window returns B and leaves A in place.
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (Matches(*it, f)) {
      *out = *it;
      if (remove) q.posted.erase(it);
      return true;
    }
  }
  // Reached only when no posted message matched. Two posted messages and a pending quit therefore
  // come out as message, message, WM_QUIT to an unfiltered reader. A peek without removal leaves
  // the flag set, so the same quit is seen again.
  if (q.quitPending) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, ::GetTickCount(), POINT{0, 0}};
    if (remove) q.quitPending = false;
    return true;
  }
  return false;
}

bool Cross(const Window& w) { return w.owner->tid != CurrentTid(); }

// Shared by SendMessage and SendMessageTimeout. Returns false on failure or
// timeout (last error set), true with *out set otherwise.
bool SendImpl(HWND hwnd, UINT msg, WPARAM w, LPARAM l, UINT flags, DWORD timeoutMs, LRESULT* out) {
  *out = 0;
  std::unique_lock<std::mutex> lk(C().mu);
  Window* win = FindWindowLocked(hwnd);
  if (!win) {
    ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // A send within one thread is a plain call to the handler: it uses no queue, ignores the flags
  // and the timeout, and runs ahead of anything posted.
  if (!Cross(*win)) {
    std::shared_ptr<const WindowHandler> handler = win->handler;
    lk.unlock();
    *out = (*handler)(hwnd, msg, w, l);
    return true;
  }
  Queue* self = CurrentQueue(true);
  if (!self) {  // the calling thread is past its end
    ::SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  std::shared_ptr<Queue> target = win->owner;
  auto sm = std::make_shared<SentMessage>(SentMessage{hwnd, msg, w, l, t_queue.q});
  target->sent.push_back(sm);
  target->cv.notify_all();

  const bool timed = timeoutMs != INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timed ? timeoutMs : 0);
  for (;;) {
    if (sm->done) break;
    // Serving incoming messages while waiting lets two threads send to each other without
    // deadlock: each runs the other's message from inside its own wait. With SMTO_BLOCK the thread
    // only waits. The `continue` tests `done` again, since the lock was released while the handler
    // ran.
    if (!(flags & SMTO_BLOCK) && ServeOneSent(lk, *self)) continue;
    if (timed) {
      if (Clock::now() >= deadline) {
        // A message still in the queue is withdrawn, so its handler never runs. With a timeout of
        // 0 and nothing incoming to serve, the first pass gets here, removes the message it has
        // just queued and fails with ERROR_TIMEOUT.
        auto pos = std::find(target->sent.begin(), target->sent.end(), sm);
        if (pos != target->sent.end()) target->sent.erase(pos);
        sm->done = true;  // a running handler's later reply is dropped
        ::SetLastError(ERROR_TIMEOUT);
        return false;
      }
      self->cv.wait_until(lk, deadline);
    } else {
      self->cv.wait(lk);
    }
  }
  *out = sm->result;
  return true;
}

}  // namespace

std::mutex& CoreMutex() { return C().mu; }

DWORD AllocateThreadId() { return C().nextTid.fetch_add(1, std::memory_order_relaxed); }

// Touches the shared map without locking, so the caller must hold CoreMutex(). Creating the queue
// ahead of time lets other threads post to the id before the new thread adopts it.
void PrepareThreadQueue(DWORD tid) { C().queues[tid] = std::make_shared<Queue>(tid); }

void DiscardThreadQueue(DWORD tid) {
  auto it = C().queues.find(tid);
  if (it == C().queues.end()) return;
  std::shared_ptr<Queue> q = it->second;
  TearDownLocked(*q);
}

void AdoptThread(DWORD tid) {
  // Set before anything asks for an id; otherwise CurrentTid() would give this thread a new number
  // that does not match its prepared queue.
  t_tid = tid;
  std::lock_guard<std::mutex> lk(C().mu);
  auto it = C().queues.find(tid);
  if (it != C().queues.end()) t_queue.q = it->second;
}

void EndCurrentThread() {
  std::lock_guard<std::mutex> lk(C().mu);
  if (t_queue.q) {
    TearDownLocked(*t_queue.q);
    t_queue.q.reset();
  }
  t_ended = true;
}

}  // namespace orv::platform::detail

using namespace orv::platform::detail;

HWND CreateMessageWindow(WindowHandler handler) {
  if (!handler) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto w = std::make_shared<Window>();
  w->handler = std::make_shared<const WindowHandler>(std::move(handler));
  std::lock_guard<std::mutex> lk(C().mu);
  if (!CurrentQueue(true)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return nullptr;
  }
  w->owner = t_queue.q;
  std::uintptr_t h = C().windows.Insert(std::move(w));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return reinterpret_cast<HWND>(h);
}

BOOL DestroyWindow(HWND hwnd) {
  std::unique_lock<std::mutex> lk(C().mu);
  Window* w = FindWindowLocked(hwnd);
  // `destroying` rejects a nested DestroyWindow from the WM_DESTROY or WM_NCDESTROY handler, which
  // would otherwise send both messages again.
  if (!w || w->destroying) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // From another thread the window is removed at once and no WM_DESTROY is delivered. Senders
  // waiting on it, even on a handler that is already running, get 0.
  if (Cross(*w)) {
    RemoveWindowLocked(hwnd, /*releaseInflight=*/true);
    return TRUE;
  }
  w->destroying = true;
  std::shared_ptr<const WindowHandler> handler = w->handler;
  lk.unlock();
  // The window stays in the table during both messages, so the handler can still use its handle. A
  // destructor does the removal so that it happens even if the handler throws; being declared
  // after `lk`, it runs while `lk` still exists.
  struct Remover {
    std::unique_lock<std::mutex>& lk;
    HWND hwnd;
    ~Remover() {
      if (!lk.owns_lock()) lk.lock();
      RemoveWindowLocked(hwnd, /*releaseInflight=*/false);
    }
  } remover{lk, hwnd};
  (*handler)(hwnd, WM_DESTROY, 0, 0);
  (*handler)(hwnd, WM_NCDESTROY, 0, 0);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lk(C().mu);
  return FindWindowLocked(hwnd) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  std::lock_guard<std::mutex> lk(C().mu);
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = static_cast<DWORD>(::getpid());
  return w->owner->tid;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lk(C().mu);
  Window* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  PostLocked(*w->owner, hwnd, msg, wParam, lParam);
  return TRUE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lk(C().mu);
  Queue* q = nullptr;
  auto it = C().queues.find(threadId);
  if (it != C().queues.end()) {
    q = it->second.get();
  } else if (threadId != 0 && threadId == CurrentTid()) {
    q = CurrentQueue(true);
  }
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  PostLocked(*q, nullptr, msg, wParam, lParam);
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> lk(C().mu);
  Queue* q = CurrentQueue(true);
  if (!q) return;
  // Calling this again before the quit is read only replaces the exit code; one WM_QUIT is
  // delivered.
  q->quitPending = true;
  q->quitCode = exitCode;
  q->cv.notify_all();
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r;
  SendImpl(hwnd, msg, wParam, lParam, SMTO_NORMAL, INFINITE, &r);
  return r;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags,
                           UINT timeoutMs, PDWORD_PTR result) {
  LRESULT r;
  bool ok = SendImpl(hwnd, msg, wParam, lParam, flags, timeoutMs, &r);
  if (result) *result = ok ? static_cast<DWORD_PTR>(r) : 0;
  return ok ? 1 : 0;
}

BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::unique_lock<std::mutex> lk(C().mu);
  Queue* q = CurrentQueue(true);
  if (!q) return FALSE;
  while (ServeOneSent(lk, *q)) {
  }
  Filter f;
  if (!MakeFilter(hwnd, msgFilterMin, msgFilterMax, *q, f)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TakeMessage(*q, f, msg, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT msgFilterMin, UINT msgFilterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    // -1 is non-zero, so a message loop must compare with it and not just test for true.
    return -1;
  }
  std::unique_lock<std::mutex> lk(C().mu);
  Queue* q = CurrentQueue(true);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return -1;
  }
  // The filter is rebuilt on each pass because the window may be destroyed while a handler runs or
  // while the thread sleeps.
  for (;;) {
    if (ServeOneSent(lk, *q)) continue;
    Filter f;
    if (!MakeFilter(hwnd, msgFilterMin, msgFilterMax, *q, f)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    if (TakeMessage(*q, f, msg, true)) return msg->message == WM_QUIT ? 0 : 1;
    q->cv.wait(lk);
  }
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  std::unique_lock<std::mutex> lk(C().mu);
  Window* w = FindWindowLocked(msg->hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (Cross(*w)) return 0;
  std::shared_ptr<const WindowHandler> handler = w->handler;
  lk.unlock();
  return (*handler)(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL InSendMessage() { return t_inSend > 0 ? TRUE : FALSE; }

BOOL ReplyMessage(LRESULT result) {
  std::lock_guard<std::mutex> lk(C().mu);
  Queue* q = CurrentQueue(false);
  // Only the innermost running message can be answered, and only once. The reply frees the sender
  // while the handler goes on, and the handler's own return value is then dropped by Complete().
  // After the sender has timed out the message counts as done, so this returns FALSE.
  if (!q || q->inflight.empty() || q->inflight.back()->done) return FALSE;
  Complete(*q->inflight.back(), result);
  return TRUE;
}

DWORD GetQueueStatus(UINT flags) {
  std::lock_guard<std::mutex> lk(C().mu);
  Queue* q = CurrentQueue(false);
  if (!q) return 0;
  UINT bits = 0;
  if (!q->posted.empty() || q->quitPending) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (!q->sent.empty()) bits |= QS_SENDMESSAGE;
  bits &= flags;
  return MAKELONG(static_cast<WORD>(bits), static_cast<WORD>(bits));
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs,
                                DWORD wakeMask) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> lk(C().mu);
  std::vector<std::shared_ptr<KObject>> objects;
  if (!ResolveKernelHandles(count, handles, objects)) return WAIT_FAILED;
  Queue* q = CurrentQueue(true);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return WAIT_FAILED;
  }
  // Ties the objects to the condition variable that messages also signal, so one sleep covers
  // both. Declared after `lk`, it is destroyed while the lock is still held.
  WaiterRegistration reg(objects, &q->cv);
  // Sent messages are handled inside this wait and do not end it, so QS_SENDMESSAGE does not count
  // as wanted input.
  const bool wantInput = (wakeMask & ~QS_SENDMESSAGE) != 0;
  const bool timed = timeoutMs != INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timed ? timeoutMs : 0);
  for (;;) {
    if (ServeOneSent(lk, *q)) continue;
    const bool input = wantInput && (!q->posted.empty() || q->quitPending);
    if (waitAll) {
      // Input is tested first so that the objects are not acquired while the wait cannot finish
      // yet.
      if (input && (objects.empty() || TryAcquire(objects, true) >= 0)) return WAIT_OBJECT_0;
    } else {
      // With two handles, the second one being ready returns WAIT_OBJECT_0 + 1, and new input
      // returns WAIT_OBJECT_0 + 2. Objects are tried first, so they win when both are ready.
      int i = TryAcquire(objects, false);
      if (i >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
      if (input) return WAIT_OBJECT_0 + count;
    }
    if (timed) {
      // Checked after the tests above, so a timeout of 0 still polls once.
      if (Clock::now() >= deadline) return WAIT_TIMEOUT;
      q->cv.wait_until(lk, deadline);
    } else {
      q->cv.wait(lk);
    }
  }
}

DWORD GetCurrentThreadId() { return CurrentTid(); }
