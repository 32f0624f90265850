// Timers, the drivable clock and the per-thread idle hook.
#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/core/message.h"
#include "platform/core/platform_internal.h"

namespace orv::platform::detail {

namespace {
thread_local IdleHook t_idleHook;
// Shared by all threads, so generated ids differ between threads too.
std::atomic<UINT_PTR> g_nextThreadTimerId{0x7FFF0001};
}  // namespace

// Re-entrant on purpose: a hook step may open a modal loop whose idle time
// runs the hook again.
bool RunIdleHook() {
  if (!t_idleHook) return false;
  IdleHook hook = t_idleHook;  // the hook may replace itself
  return hook();
}

// Timers produce messages on demand instead of queueing them. The earliest due timer wins; on a
// tie, the one that comes first in the list.
bool TakeTimerLocked(Queue& q, MSG* out, bool remove) {
  // Mouse hovers are the window layer's timers.
  if (WindowHooks().takeHover && WindowHooks().takeHover(q, out, remove)) return true;
  if (q.timers.empty()) return false;
  const std::uint64_t now = ::GetTickCount64();
  Timer* best = nullptr;
  for (Timer& t : q.timers) {
    if (t.due <= now && (!best || t.due < best->due)) best = &t;
  }
  if (!best) return false;
  *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now),
             POINT{0, 0}};
  // Counted from now, so missed ticks collapse into one. With interval 100, due 1000 and now 1350,
  // one message results and the next is due at 1450. Without remove, the same timer is found
  // again.
  if (remove) best->due = now + best->interval;
  return true;
}

// A time already past is returned as it is, meaning a timer is ready now.
std::uint64_t NextTimerDueLocked(Queue& q) {
  std::uint64_t best = WindowHooks().nextHoverDue ? WindowHooks().nextHoverDue(q) : UINT64_MAX;
  for (const Timer& t : q.timers) best = std::min(best, t.due);
  return best;
}

void RemoveTimersLocked(Queue& q, HWND hwnd) {
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
                 q.timers.end());
}

}  // namespace orv::platform::detail

using namespace orv::platform::detail;

namespace orv::platform {

// Affects only the calling thread; an empty hook makes RunIdleHook return false.
void SetThreadIdleHook(IdleHook hook) { t_idleHook = std::move(hook); }

}  // namespace orv::platform

// A window timer goes into the queue of the window's owner, which may not be the calling thread.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Queue* q = nullptr;
  if (hwnd) {
    CoreWindow* w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    q = w->owner.get();
  } else {
    q = CurrentQueue(true);
    if (!q) return 0;
    // Without a window, the caller's id counts only if it names an existing thread timer. Passing
    // 7 when no such timer exists creates one under a generated id, which the caller must keep for
    // KillTimer.
    if (id == 0 || std::none_of(q->timers.begin(), q->timers.end(),
                                [id](const Timer& t) { return !t.hwnd && t.id == id; }))
      id = g_nextThreadTimerId.fetch_add(1);
  }
  elapseMs = std::clamp(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  const std::uint64_t due = ::GetTickCount64() + elapseMs;
  for (Timer& t : q->timers) {
    if (t.hwnd == hwnd && t.id == id) {
      t.interval = elapseMs;
      t.proc = proc;
      t.due = due;
      // The owner may be asleep until a later time. If it sleeps until 5000 and this timer is due
      // at 1200, it must wake to shorten its wait.
      q->cv.notify_all();
      return hwnd ? 1 : id;
    }
  }
  q->timers.push_back(Timer{hwnd, id, elapseMs, proc, due});
  q->cv.notify_all();
  // A new window timer with id 0 reports 1, because 0 means failure.
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Queue* q = nullptr;
  if (hwnd) {
    CoreWindow* w = FindWindowLocked(hwnd);
    if (!w) return FALSE;
    q = w->owner.get();
  } else {
    // Does not create a queue: a thread without one has no timers to kill.
    q = CurrentQueue(false);
  }
  if (!q) return FALSE;
  auto it = std::find_if(q->timers.begin(), q->timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == q->timers.end()) return FALSE;
  q->timers.erase(it);
  return TRUE;
}
