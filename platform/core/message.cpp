// Message core: window table, per-thread queues, posted and sent messages,
// and the messages a queue generates (WM_PAINT, WM_TIMER).
#include "platform/core/message.h"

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

#include "platform/core/handle_table.h"
#include "platform/core/platform_internal.h"
#include "platform/core/thread.h"

namespace orv::platform::detail {

// A message sent from one thread to a window of another. Shared by the sender
// (which waits for `done`) and the receiving queue.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // Holding the sender's queue by shared_ptr keeps its condition variable valid for Complete(),
  // even if the sender has timed out and its thread has ended while the handler still runs.
  std::shared_ptr<Queue> sender;
  LRESULT result = 0;
  bool done = false;  // guarded by CoreMutex; set once, by Complete()
};

namespace {

// Zero until the window layer installs itself (constant-initialised, so it is
// in place before any static constructor runs).
constinit WindowLayerHooks g_hooks;

// These wrappers give neutral answers while no window layer is installed: cursor at (0,0), no
// children, nothing to paint. They run with the core lock held, and std::mutex is not recursive,
// so a hook must not lock it again.
POINT CursorPosLocked() { return g_hooks.cursorPos ? g_hooks.cursorPos() : POINT{0, 0}; }
bool IsChildLocked(HWND parent, HWND h) { return g_hooks.isChild && g_hooks.isChild(parent, h); }
HWND FindPaintWindowLocked(Queue& q) { return g_hooks.findPaintWindow ? g_hooks.findPaintWindow(q) : nullptr; }
void NoteRetrievedLocked(Queue& q, const MSG& m, wchar_t ch) {
  if (g_hooks.noteRetrieved) g_hooks.noteRetrieved(q, m, ch);
}

using Clock = std::chrono::steady_clock;

// `mu` guards both maps and the contents of the queues. `nextTid` is atomic because ids are also
// drawn without the lock, and it starts at 1 because 0 in t_tid means "no id yet".
struct Core {
  std::mutex mu;
  WindowTable windows;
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

// Ties the queue's teardown to thread exit. After EndCurrentThread the pointer is already null, so
// the destructor does not tear down twice.
struct QueueHolder {
  std::shared_ptr<Queue> q;
  ~QueueHolder() {
    // Backstop for threads not started by AfxBeginThread (std::thread, main).
    if (q) {
      std::lock_guard<std::mutex> lk(C().mu);
      TearDownLocked(*q);
      q.reset();
    }
    // Set even if the thread had no queue, so a thread-local destructor that runs later gets null
    // from CurrentQueue(true) instead of a new queue that nothing would tear down.
    t_ended = true;
  }
};
thread_local QueueHolder t_queue;

// ---- helpers (lock held unless stated) -------------------------------------

void Complete(SentMessage& sm, LRESULT result) {
  // The first completion wins. If a handler calls ReplyMessage(5) and then returns 9, the sender
  // gets 5 and the second call does nothing. The same test discards a reply that arrives after a
  // timeout.
  if (sm.done) return;
  sm.result = result;
  sm.done = true;
  // The sender sleeps on its own queue's condition variable, not on one of the message, so this is
  // the one that has to be signalled.
  sm.sender->cv.notify_all();
}

using Invocation = std::function<LRESULT()>;

// A kInvokePosted entry owns a heap-allocated Invocation through lParam. Removing such an entry
// without dispatching it must go through here, or the callable leaks.
void DropPosted(MSG& m) {
  if (m.message == kInvokePosted && m.lParam) delete reinterpret_cast<Invocation*>(m.lParam);
}

// Frees the window's slot and releases/discards everything queued for it.
void RemoveWindowLocked(HWND h, bool releaseInflight) {
  CoreWindow* wp = C().windows.Find(HV(h));
  if (!wp) return;
  // The hook runs while the handle still resolves; after Remove() below it is stale.
  if (wp->real && g_hooks.forgetWindow) g_hooks.forgetWindow(h, *wp);
  // `w` keeps the CoreWindow, and through it the owner queue that `q` refers to, alive for the
  // rest of the function.
  std::shared_ptr<CoreWindow> w = C().windows.Remove(HV(h));
  Queue& q = *w->owner;
  RemoveTimersLocked(q, h);
  for (auto it = q.sent.begin(); it != q.sent.end();) {
    if ((*it)->hwnd == h) {
      Complete(**it, 0);
      it = q.sent.erase(it);
    } else {
      ++it;
    }
  }
  // Without this flag a handler that destroys its own window can still return a real result to its
  // sender. Foreign destruction and thread teardown set it, so the sender is released with 0 at
  // once.
  if (releaseInflight) {
    for (auto& sm : q.inflight) {
      if (sm->hwnd == h) Complete(*sm, 0);
    }
  }
  // Keyboard input stays: it goes to whatever has the focus when taken.
  auto gone = [h](const QueuedMsg& m) { return m.msg.hwnd == h && !m.toFocus; };
  // Payloads are freed in a separate pass first, because remove_if overwrites the removed entries
  // and their pointers would be lost.
  for (QueuedMsg& m : q.posted) {
    if (gone(m)) DropPosted(m.msg);
  }
  q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), gone), q.posted.end());
  q.cv.notify_all();  // a GetMessage filtered on this window must return -1
}

void TearDownLocked(Queue& q) {
  // Makes teardown idempotent: DiscardThreadQueue, EndCurrentThread and the QueueHolder destructor
  // can each reach it for the same queue.
  if (q.dead) return;
  q.dead = true;
  auto it = C().queues.find(q.tid);
  // The identity check leaves the map alone if another queue is now registered under this id.
  if (it != C().queues.end() && it->second.get() == &q) C().queues.erase(it);

  // Handles are collected first because RemoveWindowLocked changes the table, which ForEach
  // forbids during the walk.
  std::vector<HWND> owned;
  C().windows.ForEach([&](std::uintptr_t h, const std::shared_ptr<CoreWindow>& w) {
    if (w->owner.get() == &q) owned.push_back(reinterpret_cast<HWND>(h));
  });
  for (HWND h : owned) RemoveWindowLocked(h, true);

  for (auto& sm : q.sent) Complete(*sm, 0);
  q.sent.clear();
  // Catches senders whose window was removed earlier without releasing them. The entries stay
  // listed; `finish` in ServeOneSent looks up its own entry and erases it.
  for (auto& sm : q.inflight) Complete(*sm, 0);
  for (QueuedMsg& m : q.posted) DropPosted(m.msg);
  q.posted.clear();
  q.quitPending = false;
  q.timers.clear();
}

// Calls a window's handler, running carried calls (kInvokeMessage) instead of
// showing them to the window procedure. No lock held.
LRESULT CallHandler(const WindowHandler& handler, HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == kInvokeMessage && l) return (*reinterpret_cast<Invocation*>(l))();
  return handler(h, msg, w, l);
}

// Runs one incoming sent message, if any. Called with `lk` held; unlocks it
// around the handler. Returns false when nothing was pending.
bool ServeOneSent(std::unique_lock<std::mutex>& lk, Queue& q) {
  if (q.sent.empty()) return false;
  // The message leaves the queue before the lock is dropped, so a nested ServeOneSent, reached
  // when the handler itself sends or peeks, cannot run it a second time.
  std::shared_ptr<SentMessage> sm = std::move(q.sent.front());
  q.sent.pop_front();

  CoreWindow* w = FindWindowLocked(sm->hwnd);
  if (!w || w->owner.get() != &q) {
    Complete(*sm, 0);
    return true;
  }
  // The window may be destroyed while the lock is off. This reference keeps the handler object
  // alive until the call returns.
  std::shared_ptr<const WindowHandler> handler = w->handler;
  // Nested sends push further entries, so the back of `inflight` is the innermost message being
  // handled, the one ReplyMessage answers.
  q.inflight.push_back(sm);
  ++t_inSend;

  // Must be called with the lock held. It searches for its own entry by identity and accepts that
  // it may be missing.
  auto finish = [&](LRESULT r) {
    --t_inSend;
    auto pos = std::find(q.inflight.begin(), q.inflight.end(), sm);
    if (pos != q.inflight.end()) q.inflight.erase(pos);
    Complete(*sm, r);
  };

  lk.unlock();
  LRESULT r;
  try {
    r = CallHandler(*handler, sm->hwnd, sm->message, sm->wParam, sm->lParam);
  } catch (...) {
    // The lock is retaken before rethrowing, because `finish` needs it and callers expect `lk` to
    // be held when control comes back.
    lk.lock();
    finish(0);  // never leave the sender hanging
    throw;
  }
  lk.lock();
  finish(r);
  return true;
}

// A retrieval filter in resolved form. `hwnd` is meaningful in Window mode alone; `min` and `max`
// apply in all modes.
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
  CoreWindow* w = FindWindowLocked(hwnd);
  if (!w || w->owner.get() != &q) return false;
  f.mode = Filter::Mode::Window;
  f.hwnd = hwnd;
  return true;
}

// Both bounds are inclusive and 0/0 accepts everything. With min 5 and max 8, messages 5 to 8
// pass; with min 5 and max 0 nothing does.
bool InRange(UINT m, const Filter& f) { return (f.min == 0 && f.max == 0) || (m >= f.min && m <= f.max); }

bool Matches(const MSG& m, const Filter& f) {
  // Tested before window and range, so a WM_QUIT that was posted like an ordinary message also
  // passes whatever filter is in use.
  if (m.message == WM_QUIT) return true;
  if (f.mode == Filter::Mode::ThreadOnly && m.hwnd != nullptr) return false;
  if (f.mode == Filter::Mode::Window && m.hwnd != f.hwnd && !IsChildLocked(f.hwnd, m.hwnd)) return false;
  return InRange(m.message, f);
}

// Window test for generated messages. ThreadOnly refuses them because the messages checked here
// carry a window.
bool WindowFilterOk(HWND h, const Filter& f) {
  if (f.mode == Filter::Mode::ThreadOnly) return false;
  if (f.mode == Filter::Mode::Window) return h == f.hwnd;
  return true;
}

// Posted messages first (FIFO), then the quit flag, then a WM_PAINT, then a
// due timer. Generated messages are never stored: WM_PAINT comes back until
// the window is validated.
bool TakeMessage(Queue& q, const Filter& f, MSG* out, bool remove) {
  for (auto it = q.posted.begin(); it != q.posted.end();) {
    if (it->toFocus) {
      // Keyboard input gets its target when it is looked at, not when it was posted: the focus
      // window, else the active one, else the window it was posted to if that still exists. Keys
      // typed before a focus change thus follow the focus.
      HWND to = q.focus ? q.focus : q.active;
      if (to && FindWindowLocked(to)) it->msg.hwnd = to;
      // Dropping happens even on a peek, since an entry without a live target could not be
      // delivered later either.
      if (!FindWindowLocked(it->msg.hwnd)) {
        it = q.posted.erase(it);  // no window of this thread to take it
        continue;
      }
    }
    if (Matches(it->msg, f)) {
      *out = it->msg;
      if (remove) {
        // Copied out first because erase() invalidates `it`.
        const wchar_t ch = it->ch;
        q.posted.erase(it);
        NoteRetrievedLocked(q, *out, ch);
      }
      return true;
    }
    ++it;
  }
  // Reached when no posted message matched, so quit waits behind those. A peek leaves the flag
  // set; a removing call clears it, so WM_QUIT is returned once per PostQuitMessage.
  if (q.quitPending) {
    *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, ::GetTickCount(), CursorPosLocked()};
    if (remove) q.quitPending = false;
    return true;
  }
  // The counter avoids asking the window layer to search when nothing needs painting. `remove`
  // plays no part here, as there is no stored entry to delete.
  if (q.paintCount > 0 && InRange(WM_PAINT, f)) {
    HWND h = FindPaintWindowLocked(q);
    if (h && WindowFilterOk(h, f)) {
      *out = MSG{h, WM_PAINT, 0, 0, ::GetTickCount(), CursorPosLocked()};
      return true;
    }
  }
  // TakeTimerLocked can yield either of these two messages. It is first called with false to look,
  // and called again with true once the filter accepts the message and the caller wants it
  // removed.
  if (InRange(WM_TIMER, f) || InRange(WM_MOUSEHOVER, f)) {
    MSG m;
    if (TakeTimerLocked(q, &m, false) && (m.hwnd == nullptr ? f.mode != Filter::Mode::Window
                                                            : WindowFilterOk(m.hwnd, f)) &&
        InRange(m.message, f)) {
      if (remove) TakeTimerLocked(q, &m, true);
      *out = m;
      return true;
    }
  }
  return false;
}

bool Cross(const CoreWindow& w) { return w.owner->tid != CurrentTid(); }

// Shared by SendMessage and SendMessageTimeout. Returns false on failure or
// timeout (last error set), true with *out set otherwise.
bool SendImpl(HWND hwnd, UINT msg, WPARAM w, LPARAM l, UINT flags, DWORD timeoutMs, LRESULT* out) {
  *out = 0;
  std::unique_lock<std::mutex> lk(C().mu);
  CoreWindow* win = FindWindowLocked(hwnd);
  if (!win) {
    ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // Same thread: the handler is called directly, with no queueing. The lock must be dropped first,
  // because the handler may call back into functions here that take it.
  if (!Cross(*win)) {
    std::shared_ptr<const WindowHandler> handler = win->handler;
    lk.unlock();
    *out = CallHandler(*handler, hwnd, msg, w, l);
    return true;
  }
  // The sender needs a queue of its own even if it has never read messages, because it sleeps on
  // that queue's condition variable.
  Queue* self = CurrentQueue(true);
  if (!self) {  // the calling thread is past its end
    ::SetLastError(ERROR_INVALID_THREAD_ID);
    return false;
  }
  // Keeps the receiving queue alive for the timeout path below, even if its window is destroyed or
  // its thread ends during the wait.
  std::shared_ptr<Queue> target = win->owner;
  auto sm = std::make_shared<SentMessage>(SentMessage{hwnd, msg, w, l, t_queue.q});
  target->sent.push_back(sm);
  target->cv.notify_all();

  const bool timed = timeoutMs != INFINITE;
  // Fixed once, so early wakeups and time spent serving other messages do not extend the limit.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timed ? timeoutMs : 0);
  for (;;) {
    if (sm->done) break;
    // Serving here is what lets two threads send to each other without both blocking. `continue`
    // rechecks `done` first, since the reply may have come while the lock was off.
    if (!(flags & SMTO_BLOCK) && ServeOneSent(lk, *self)) continue;
    if (timed) {
      if (Clock::now() >= deadline) {
        // Still found in `sent` means the handler has not started, so the message is withdrawn.
        // Otherwise the receiver has already taken it and just the reply is cancelled.
        auto pos = std::find(target->sent.begin(), target->sent.end(), sm);
        if (pos != target->sent.end()) target->sent.erase(pos);
        sm->done = true;  // a running handler's later reply is dropped
        ::SetLastError(ERROR_TIMEOUT);
        return false;
      }
      // One condition variable covers both events the loop cares about: a reply from Complete()
      // and a new message sent to this thread.
      self->cv.wait_until(lk, deadline);
    } else {
      self->cv.wait(lk);
    }
  }
  *out = sm->result;
  return true;
}

// Sleeps on the queue until woken or until the next timer is due (real
// clock; the virtual clock wakes every queue when it moves).
void WaitOnQueue(std::unique_lock<std::mutex>& lk, Queue& q) {
  std::uint64_t due = NextTimerDueLocked(q);
  if (due == UINT64_MAX || orv::platform::IsVirtualClock()) {
    q.cv.wait(lk);
    return;
  }
  std::uint64_t now = ::GetTickCount64();
  // An overdue timer returns at once so the caller can retrieve it. It also protects the unsigned
  // subtraction below: due 1500 and now 1200 give 300 ms, but due 1200 and now 1201 would wrap to
  // a huge wait.
  if (due <= now) return;
  q.cv.wait_for(lk, std::chrono::milliseconds(due - now));
}

// Looks without taking anything and applies no filter. Sent messages are not counted, so callers
// check `sent` themselves.
bool HasInputLocked(Queue& q) {
  if (!q.posted.empty() || q.quitPending) return true;
  if (q.paintCount > 0 && FindPaintWindowLocked(q)) return true;
  MSG m;
  return TakeTimerLocked(q, &m, false);
}

}  // namespace

WindowTable& Windows() { return C().windows; }

std::uintptr_t HV(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

CoreWindow* FindWindowLocked(HWND h) { return h ? C().windows.Find(HV(h)) : nullptr; }

void SetWindowLayerHooks(const WindowLayerHooks& hooks) {
  std::lock_guard<std::mutex> lk(C().mu);
  g_hooks = hooks;
}

const WindowLayerHooks& WindowHooks() { return g_hooks; }

DWORD CurrentTid() {
  // Relaxed order is enough because the counter has to give unique numbers, not to publish other
  // data.
  if (t_tid == 0) t_tid = C().nextTid.fetch_add(1, std::memory_order_relaxed);
  return t_tid;
}

Queue* CurrentQueue(bool create) {
  // Creation writes the shared queue map, so callers hold the core lock. Once created or adopted,
  // the queue is found through the thread-local pointer without a map lookup.
  if (t_queue.q) return t_queue.q.get();
  if (!create || t_ended) return nullptr;
  DWORD tid = CurrentTid();
  auto& slot = C().queues[tid];
  // An entry may already exist under this id, made by PrepareThreadQueue; it is then used as it
  // is, with whatever was posted to it.
  if (!slot) slot = std::make_shared<Queue>(tid);
  t_queue.q = slot;
  return slot.get();
}

std::shared_ptr<Queue> CurrentQueueShared() {
  CurrentQueue(true);
  return t_queue.q;
}

void PostLocked(Queue& q, HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  // Time and cursor position are recorded at posting, so a message read late still reports when
  // and where it arose.
  q.posted.push_back(QueuedMsg{MSG{hwnd, msg, w, l, ::GetTickCount(), CursorPosLocked()}});
  q.cv.notify_all();
}

void PostInputLocked(Queue& q, HWND hwnd, UINT msg, WPARAM w, LPARAM l, wchar_t ch) {
  // The `true` marks the entry as toFocus, so TakeMessage chooses the window later. `ch` travels
  // along for the noteRetrieved hook.
  q.posted.push_back(QueuedMsg{MSG{hwnd, msg, w, l, ::GetTickCount(), CursorPosLocked()}, true, ch});
  q.cv.notify_all();
}

void PostAheadOfInputLocked(Queue& q, HWND hwnd, UINT msg, WPARAM w, LPARAM l, bool (*isInput)(UINT message)) {
  // Inserts before the first input entry and keeps the order of the rest. A queue of posted A, key
  // K, posted B becomes A, new, K, B; with no input queued the message goes to the end.
  const auto at = std::find_if(q.posted.begin(), q.posted.end(),
                               [&](const QueuedMsg& m) { return m.toFocus || isInput(m.msg.message); });
  q.posted.insert(at, QueuedMsg{MSG{hwnd, msg, w, l, ::GetTickCount(), CursorPosLocked()}});
  q.cv.notify_all();
}

void WakeAllQueues() {
  // Walks the queue map without locking, so the caller must hold CoreMutex. Woken threads recheck
  // their own conditions and may go back to sleep.
  for (auto& [tid, q] : C().queues) q->cv.notify_all();
}

bool OnOwnerThread(HWND hwnd) {
  std::lock_guard<std::mutex> lk(C().mu);
  CoreWindow* w = FindWindowLocked(hwnd);
  return w && !Cross(*w);
}

// Runs `fn` directly on the owner thread. From another thread it travels as kInvokeMessage, which
// CallHandler intercepts before the window procedure. A stale handle gives 0, the same as a call
// that returned 0.
LRESULT RunOnWindowThread(HWND hwnd, const std::function<LRESULT()>& fn) {
  bool cross;
  {
    std::lock_guard<std::mutex> lk(C().mu);
    CoreWindow* w = FindWindowLocked(hwnd);
    if (!w) return 0;
    cross = Cross(*w);
  }
  if (!cross) return fn();
  Invocation copy = fn;
  return ::SendMessage(hwnd, kInvokeMessage, 0, reinterpret_cast<LPARAM>(&copy));
}

BOOL PostToWindowThread(HWND hwnd, std::function<LRESULT()> fn) {
  // Once posted, the queue entry owns this object: DispatchMessage takes it over when it runs it,
  // and DropPosted deletes it if the entry is discarded. For a stale handle it is freed below.
  auto* heap = new Invocation(std::move(fn));
  std::lock_guard<std::mutex> lk(C().mu);
  CoreWindow* w = FindWindowLocked(hwnd);
  if (!w) {
    delete heap;
    return FALSE;
  }
  PostLocked(*w->owner, hwnd, kInvokePosted, 0, reinterpret_cast<LPARAM>(heap));
  return TRUE;
}

std::mutex& CoreMutex() { return C().mu; }

DWORD AllocateThreadId() { return C().nextTid.fetch_add(1, std::memory_order_relaxed); }

// Registers the queue before the thread runs, so messages posted to the id meanwhile are kept
// until AdoptThread picks the queue up. Writes the map, so the caller holds the lock.
void PrepareThreadQueue(DWORD tid) { C().queues[tid] = std::make_shared<Queue>(tid); }

void DiscardThreadQueue(DWORD tid) {
  auto it = C().queues.find(tid);
  if (it == C().queues.end()) return;
  // This reference is needed because TearDownLocked erases the map's own one while still using the
  // queue.
  std::shared_ptr<Queue> q = it->second;
  TearDownLocked(*q);
}

// Has to run in the new thread before anything asks for its id or queue; otherwise CurrentTid
// would already have assigned a different number.
void AdoptThread(DWORD tid) {
  t_tid = tid;
  std::lock_guard<std::mutex> lk(C().mu);
  auto it = C().queues.find(tid);
  if (it != C().queues.end()) t_queue.q = it->second;
}

void EndCurrentThread() {
  std::lock_guard<std::mutex> lk(C().mu);
  if (t_queue.q) {
    TearDownLocked(*t_queue.q);
    // Clearing the pointer and then setting t_ended means that later calls on this thread find no
    // queue and cannot create one.
    t_queue.q.reset();
  }
  t_ended = true;
}

void RemoveWindowForDestroyLocked(HWND h) { RemoveWindowLocked(h, false); }
void RemoveWindowForeignLocked(HWND h) { RemoveWindowLocked(h, true); }

}  // namespace orv::platform::detail

using namespace orv::platform::detail;

HWND CreateMessageWindow(WindowHandler handler) {
  if (!handler) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto w = std::make_shared<CoreWindow>();
  w->handler = std::make_shared<const WindowHandler>(std::move(handler));
  std::lock_guard<std::mutex> lk(C().mu);
  // Called for its side effect as well: on success t_queue.q is set, and that becomes the window's
  // owner.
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
  CoreWindow* w = FindWindowLocked(hwnd);
  // The `destroying` test makes a DestroyWindow issued from inside the WM_DESTROY or WM_NCDESTROY
  // handler fail instead of recursing.
  if (!w || w->destroying) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->real) {
    lk.unlock();
    return g_hooks.destroyRealWindow ? g_hooks.destroyRealWindow(hwnd) : FALSE;
  }
  // The handler may not run on a foreign thread, so the window is removed without the destroy
  // messages.
  if (Cross(*w)) {
    RemoveWindowLocked(hwnd, /*releaseInflight=*/true);
    return TRUE;
  }
  w->destroying = true;
  std::shared_ptr<const WindowHandler> handler = w->handler;
  lk.unlock();
  // Frees the slot after both handler calls, also when one of them throws. It is declared after
  // `lk` and so destroyed before it, which means the lock is still there to be retaken and is
  // released afterwards by `lk` itself.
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
  CoreWindow* w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (processId) *processId = static_cast<DWORD>(::getpid());
  return w->owner->tid;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lk(C().mu);
  CoreWindow* w = FindWindowLocked(hwnd);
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
  // Another thread must already have a queue. The calling thread's own is created if missing, so a
  // thread can post to itself before its first message loop.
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
  // A flag rather than a queued message, so messages posted after this call are still returned
  // ahead of WM_QUIT.
  q->quitPending = true;
  q->quitCode = exitCode;
  q->cv.notify_all();
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r;
  // The status can be ignored because SendImpl sets `r` to 0 before it can fail.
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
  // Drained before the filter is built, because these handlers run with the lock off and may
  // destroy the filter window.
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
    return -1;
  }
  std::unique_lock<std::mutex> lk(C().mu);
  Queue* q = CurrentQueue(true);
  if (!q) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return -1;
  }
  for (;;) {
    if (ServeOneSent(lk, *q)) continue;
    // Rebuilt on each round, since the filter window can be destroyed whenever the lock is
    // released. That is how a blocked call comes to return -1.
    Filter f;
    if (!MakeFilter(hwnd, msgFilterMin, msgFilterMax, *q, f)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
    if (TakeMessage(*q, f, msg, true)) return msg->message == WM_QUIT ? 0 : 1;
    // The hook runs unlocked so that it can post, send or create windows.
    lk.unlock();
    bool did = RunIdleHook();
    lk.lock();
    if (did) continue;
    // Messages may have arrived while the lock was off, and their notification found nobody
    // waiting. Sleeping without this second look could miss them. It peeks, and the next round
    // does the removal.
    if (!q->sent.empty() || TakeMessage(*q, f, msg, false)) continue;
    WaitOnQueue(lk, *q);
  }
}

BOOL WaitMessage() {
  std::unique_lock<std::mutex> lk(C().mu);
  Queue* q = CurrentQueue(true);
  if (!q) return FALSE;
  for (;;) {
    if (ServeOneSent(lk, *q)) continue;
    if (HasInputLocked(*q)) return TRUE;
    lk.unlock();
    bool did = RunIdleHook();
    lk.lock();
    if (did) return TRUE;  // the caller looks at its own state again (a modal loop's end)
    if (!q->sent.empty() || HasInputLocked(*q)) continue;
    WaitOnQueue(lk, *q);
  }
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  // Comes before the window test because a timer with a callback may have no window.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, ::GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  // The hook may redirect a message to another window, which is dispatched afresh, or swallow it
  // by giving a null window.
  if (g_hooks.rerouteMouse) {
    MSG routed;
    if (g_hooks.rerouteMouse(*msg, &routed)) return routed.hwnd ? DispatchMessage(&routed) : 0;
  }
  std::unique_lock<std::mutex> lk(C().mu);
  CoreWindow* w = FindWindowLocked(msg->hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (Cross(*w)) return 0;
  if (msg->message == kInvokePosted) {
    // Takes ownership, so the callable is freed after it runs, even if it throws. The window's
    // handler is not involved.
    std::unique_ptr<Invocation> fn(reinterpret_cast<Invocation*>(msg->lParam));
    lk.unlock();
    return fn ? (*fn)() : 0;
  }
  std::shared_ptr<const WindowHandler> handler = w->handler;
  lk.unlock();
  return CallHandler(*handler, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL InSendMessage() { return t_inSend > 0 ? TRUE : FALSE; }

BOOL ReplyMessage(LRESULT result) {
  std::lock_guard<std::mutex> lk(C().mu);
  Queue* q = CurrentQueue(false);
  // Answers the innermost message. The handler carries on afterwards, and its return value is
  // dropped by the `done` test in Complete().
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
  if (q->paintCount > 0 && FindPaintWindowLocked(*q)) bits |= QS_PAINT;
  MSG m;
  if (TakeTimerLocked(*q, &m, false)) bits |= QS_TIMER;
  bits &= flags;
  // The same bits go into both words: 0x0008 becomes 0x00080008.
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
  // Hooks the queue's condition variable up to the objects, so a single wait below reacts to both
  // signalled objects and queue activity.
  WaiterRegistration reg(objects, &q->cv);
  // Bits outside these three all count as interest in posted messages. A mask of QS_PAINT |
  // QS_TIMER therefore leaves posted messages unreported.
  const bool wantPosted = (wakeMask & ~(QS_SENDMESSAGE | QS_PAINT | QS_TIMER)) != 0;
  const bool wantPaint = (wakeMask & QS_PAINT) != 0;
  const bool wantTimer = (wakeMask & QS_TIMER) != 0;
  const bool timed = timeoutMs != INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timed ? timeoutMs : 0);
  for (;;) {
    if (ServeOneSent(lk, *q)) continue;
    MSG m;
    const bool input = (wantPosted && (!q->posted.empty() || q->quitPending)) ||
                       (wantPaint && q->paintCount > 0 && FindPaintWindowLocked(*q)) ||
                       (wantTimer && TakeTimerLocked(*q, &m, false));
    if (waitAll) {
      // Input is tested first, so TryAcquire is not called on the objects until the other half of
      // the condition holds.
      if (input && (objects.empty() || TryAcquire(objects, true) >= 0)) return WAIT_OBJECT_0;
    } else {
      // Objects take precedence over input. With count 2, results 0 and 1 name an object and 2
      // means input.
      int i = TryAcquire(objects, false);
      if (i >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
      if (input) return WAIT_OBJECT_0 + count;
    }
    // The sleep ends at the deadline or the next timer, whichever is earlier. The timer is due in
    // GetTickCount64 time, so the remaining milliseconds are added to the steady clock. With the
    // virtual clock, moving it wakes the queues instead.
    auto until = deadline;
    if (wantTimer && !orv::platform::IsVirtualClock()) {
      std::uint64_t due = NextTimerDueLocked(*q);
      if (due != UINT64_MAX) {
        std::uint64_t now = ::GetTickCount64();
        auto t = Clock::now() + std::chrono::milliseconds(due > now ? due - now : 0);
        if (!timed || t < until) until = t;
      }
    }
    if (timed || until != deadline) {
      // Checked after objects and input, so a timeout of 0 still makes one complete poll.
      if (timed && Clock::now() >= deadline) return WAIT_TIMEOUT;
      q->cv.wait_until(lk, until);
    } else {
      q->cv.wait(lk);
    }
  }
}

DWORD GetCurrentThreadId() { return CurrentTid(); }
