// Threads in the framework's manner, kernel-object waits, events, time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

#include "platform/core/message.h"
#include "platform/afx/afx_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock keeps changes of the system time out of the result. The cast drops fractions,
// so 59.9 ms reads as 59.
long long MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Written by the worker and read by the test, hence the atomics. The worker holds a plain pointer
// to it, so it must outlive the thread. firstMessage stays 0 unless GetMessage delivers something
// other than WM_QUIT.
struct RunProbe {
  std::atomic<bool> ran{false};
  std::atomic<DWORD> tid{0};
  std::atomic<WPARAM> firstMessage{0};
};

// Records that it ran, then reads the first message of its queue.
UINT ProbeProc(LPVOID p) {
  auto* probe = static_cast<RunProbe*>(p);
  probe->tid = GetCurrentThreadId();
  probe->ran = true;
  MSG msg;
  // Blocks until something is posted, so a test that resumes this thread must also post to it or
  // the thread does not end.
  if (GetMessage(&msg, nullptr, 0, 0) > 0) probe->firstMessage = msg.wParam;
  return 17;
}

TEST(AfxBeginThreadTest, CreateSuspendedDoesNotRunBeforeResumeThread) {
  RunProbe probe;
  CWinThread* t = AfxBeginThread(ProbeProc, &probe, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  // Must be switched off before the thread runs. Otherwise the object could delete itself at the
  // end of the thread, and the later reads of m_hThread and m_nThreadID would touch freed memory.
  t->m_bAutoDelete = FALSE;
  ASSERT_NE(t->m_hThread, nullptr);
  ASSERT_NE(t->m_nThreadID, 0u);
  EXPECT_NE(t->m_nThreadID, GetCurrentThreadId());

  // Its queue exists already: posting before it runs works.
  EXPECT_TRUE(PostThreadMessage(t->m_nThreadID, WM_USER, 1234, 0));

  // Gives a thread that was wrongly started time to set ran before the check.
  Sleep(100);
  EXPECT_FALSE(probe.ran.load());
  EXPECT_EQ(WaitForSingleObject(t->m_hThread, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  EXPECT_EQ(t->ResumeThread(), 1u);  // previous suspend count
  EXPECT_EQ(WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.ran.load());
  EXPECT_EQ(probe.tid.load(), t->m_nThreadID);
  // The value posted while the thread was suspended, so the queue kept it until ProbeProc read it.
  EXPECT_EQ(probe.firstMessage.load(), 1234u);
  EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
  EXPECT_EQ(code, 17u);
  EXPECT_EQ(t->ResumeThread(), 0u);  // not suspended (any more)

  // Its queue is gone with it.
  EXPECT_FALSE(PostThreadMessage(t->m_nThreadID, WM_USER, 0, 0));
  delete t;
}

UINT WaitOnEventProc(LPVOID p) {
  WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
  return 3;
}

TEST(AfxBeginThreadTest, WaitForSingleObjectTimesOutWhileRunningAndSucceedsAtEnd) {
  // Manual reset and initially unset: the worker stays blocked until SetEvent, which keeps the
  // timeout check below from racing with its end.
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  CWinThread* t = AfxBeginThread(WaitOnEventProc, go, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  // Copied because t is deleted further down while the handle value is still needed for the checks
  // on a closed handle.
  HANDLE h = t->m_hThread;

  auto t0 = Clock::now();
  EXPECT_EQ(WaitForSingleObject(h, 60), WAIT_TIMEOUT);
  // 55 instead of 60 leaves room for timer granularity and for the fraction MsSince drops.
  EXPECT_GE(MsSince(t0), 55);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // stays signalled
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 3u);

  delete t;  // closes h
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(GetExitCodeThread(h, &code));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(ResumeThread(h), 0xFFFFFFFFu);
  CloseHandle(go);
}

// A CWinThread whose destruction is observable.
class ProbeThread : public CWinThread {
 public:
  ProbeThread(AFX_THREADPROC proc, LPVOID param, HANDLE deleted)
      : CWinThread(proc, param), deleted_(deleted) {}
  // Signals from within the destructor, so a waiter learns of the deletion without touching the
  // object. The event is borrowed: whoever created it closes it, and only after this has run.
  ~ProbeThread() override { SetEvent(deleted_); }

 private:
  HANDLE deleted_;
};

UINT CountProc(LPVOID p) {
  ++*static_cast<std::atomic<int>*>(p);
  return 0;
}

TEST(AfxBeginThreadTest, AutoDeleteThreadDeletesItself) {
  std::atomic<int> runs{0};
  HANDLE deleted = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // Must come from new, since the thread object deletes itself.
  auto* t = new ProbeThread(CountProc, &runs, deleted);
  EXPECT_TRUE(t->m_bAutoDelete);  // the framework's default
  ASSERT_TRUE(t->CreateThread());
  t = nullptr;  // may be gone already: never touch it again
  // Waits on the event and not on the thread handle, which belongs to the object that is about to
  // vanish.
  EXPECT_EQ(WaitForSingleObject(deleted, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(runs.load(), 1);
  CloseHandle(deleted);

  // Fire-and-forget workers through AfxBeginThread itself.
  std::atomic<int> count{0};
  // The workers point at count on this stack, so the test waits below until all 16 have added to
  // it, for at most 10 seconds.
  for (int i = 0; i < 16; ++i) ASSERT_NE(AfxBeginThread(CountProc, &count), nullptr);
  auto t0 = Clock::now();
  while (count.load() < 16 && MsSince(t0) < 10000) Sleep(1);
  EXPECT_EQ(count.load(), 16);
}

TEST(AfxBeginThreadTest, DeletingANeverResumedThreadCancelsIt) {
  RunProbe probe;
  CWinThread* t = AfxBeginThread(ProbeProc, &probe, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  // Id and handle are copied first, because the checks after the delete can no longer read them
  // from t.
  const DWORD tid = t->m_nThreadID;
  HANDLE h = t->m_hThread;
  EXPECT_TRUE(PostThreadMessage(tid, WM_USER, 0, 0));
  delete t;
  Sleep(50);
  EXPECT_FALSE(probe.ran.load());
  EXPECT_FALSE(PostThreadMessage(tid, WM_USER, 0, 0));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
  EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
}

UINT QuitLoopProc(LPVOID p) {
  auto* count = static_cast<std::atomic<int>*>(p);
  MSG msg;
  // GetMessage returns 0 for WM_QUIT, which ends the loop and leaves the quit code in msg.wParam.
  // Here WM_CLOSE with 42 becomes PostQuitMessage(42), then exit code 42.
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_USER) ++*count;
    if (msg.message == WM_CLOSE) PostQuitMessage(static_cast<int>(msg.wParam));
  }
  return static_cast<UINT>(msg.wParam);  // the quit code
}

TEST(AfxBeginThreadTest, WorkerMessageLoopEndsOnPostQuitMessage) {
  std::atomic<int> count{0};
  CWinThread* t = AfxBeginThread(QuitLoopProc, &count, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  // Posted messages keep their order, so all 50 are counted before the WM_CLOSE behind them ends
  // the loop.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(PostThreadMessage(t->m_nThreadID, WM_USER, 0, 0));
  ASSERT_TRUE(PostThreadMessage(t->m_nThreadID, WM_CLOSE, 42, 0));
  ASSERT_EQ(WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(count.load(), 50);
  delete t;
}

UINT OwnWindowProc(LPVOID p) {
  *static_cast<HWND*>(p) = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
  return 0;
}

TEST(AfxBeginThreadTest, WindowsOfAnEndedThreadAreGone) {
  // The worker writes h through a pointer to this stack. It is read only after the wait has shown
  // that the thread ended.
  HWND h = nullptr;
  CWinThread* t = AfxBeginThread(OwnWindowProc, &h, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(t->m_hThread, 10000), WAIT_OBJECT_0);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendMessage(h, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  delete t;
}

TEST(ThreadIdTest, IdsAreStableAndDistinct) {
  const DWORD self = GetCurrentThreadId();
  EXPECT_NE(self, 0u);
  EXPECT_EQ(GetCurrentThreadId(), self);
  // Sized up front, so each thread writes its own element and nothing reallocates; no lock is
  // needed.
  std::vector<DWORD> ids(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&ids, i] { ids[i] = GetCurrentThreadId(); });
  for (auto& t : threads) t.join();
  std::set<DWORD> unique(ids.begin(), ids.end());
  unique.insert(self);
  // Eight threads and this one. A thread may end before the next starts, so its id must not be
  // handed out again at once.
  EXPECT_EQ(unique.size(), 9u);
  EXPECT_EQ(unique.count(0u), 0u);
}

// ---- events and waits ----------------------------------------------------------

TEST(EventTest, ManualAndAutoResetAndMultipleWaits) {
  // The second argument selects manual reset, the third the initial state.
  HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoEv = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(manual, nullptr);
  ASSERT_NE(autoEv, nullptr);
  EXPECT_EQ(CreateEvent(nullptr, TRUE, FALSE, "named"), nullptr);

  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);  // initially set
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);   // consumed by the wait
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  HANDLE both[2] = {manual, autoEv};
  SetEvent(autoEv);
  // Only autoEv, at index 1, is set, so the result is WAIT_OBJECT_0 + 1. The wait resets it, and
  // the same call then times out.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(autoEv);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);  // manual not set
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);  // the failed wait-all consumed nothing
  SetEvent(autoEv);
  SetEvent(manual);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);

  // A wait woken from another thread; one SetEvent releases one waiter of an auto-reset event.
  ResetEvent(manual);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(autoEv, 60000) == WAIT_OBJECT_0) ++woken;
    });
  }
  Sleep(50);
  SetEvent(autoEv);
  auto t0 = Clock::now();
  while (woken.load() < 1 && MsSince(t0) < 30000) Sleep(1);
  // Time for a second waiter to show up if one SetEvent had wrongly released two.
  Sleep(50);
  EXPECT_EQ(woken.load(), 1);  // one SetEvent, one waiter released
  t0 = Clock::now();
  // Setting an event that is already set adds nothing, so two calls in a row might release just
  // one waiter. Hence the repetition until all three have counted.
  while (woken.load() < 3 && MsSince(t0) < 30000) {
    SetEvent(autoEv);  // no-op while still set; the next waiter takes it
    Sleep(5);
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);

  EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_FALSE(CloseHandle(manual));
  EXPECT_FALSE(SetEvent(manual));
  // One closed handle fails the whole wait, although autoEv is still open.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_FAILED);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_TRUE(CloseHandle(autoEv));
}

TEST(TimeTest, SleepAdvancesTickCount) {
  DWORD t0 = GetTickCount();
  std::uint64_t t64 = GetTickCount64();
  Sleep(50);
  // Subtracting as DWORD stays right when the 32-bit counter wraps between the two readings.
  EXPECT_GE(static_cast<DWORD>(GetTickCount() - t0), 45u);
  EXPECT_GE(GetTickCount64() - t64, 45u);
  Sleep(0);
}

}  // namespace
