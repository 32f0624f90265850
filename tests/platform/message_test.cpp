// Message core: SendMessage across threads, re-entrancy, queue order,
// filters, stale handles, destroy/thread-end while senders wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/message.h"
#include "platform/afx/afx_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

// The ids start above WM_USER so they cannot collide with system messages such as WM_DESTROY,
// which the same handlers receive. PeekMessageTest writes WM_USER + 1 and + 2 as literals, the
// same values as kPing and kEcho.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kEcho = WM_USER + 2;
constexpr UINT kPosted1 = WM_USER + 10;
constexpr UINT kPosted2 = WM_USER + 11;
constexpr UINT kSent = WM_USER + 12;

// Truncates to whole milliseconds, so the tests ask for slightly less than the nominal wait: 90
// for a 100 ms sleep, 45 for a 50 ms timeout, 25 for 30 ms.
long long MsSince(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Polls pred every millisecond; false if it is still false after timeoutMs.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 10000) {
  auto t0 = Clock::now();
  // The predicate runs on the calling thread, which SentMessageQueued relies on because it looks
  // at the caller's own queue. It is tested before the clock, so a condition that already holds
  // returns without sleeping.
  while (!pred()) {
    if (MsSince(t0) > timeoutMs) return false;
    Sleep(1);
  }
  return true;
}

// True once a message sent by another thread waits in the calling thread's
// queue (GetQueueStatus serves nothing, so it is still waiting afterwards).
bool SentMessageQueued() { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; }

// A thread that owns one window and pumps messages until WM_QUIT.
class PumpThread {
 public:
  // Blocks until the new thread has created its window and handed back the handle and thread id,
  // so hwnd() and tid() are valid as soon as the constructor returns.
  explicit PumpThread(WindowHandler handler) {
    std::promise<std::pair<HWND, DWORD>> ready;
    auto fut = ready.get_future();
    // The lambda is mutable because it moves the handler out of its capture and fulfils the
    // captured promise; both change the closure.
    thread_ = std::thread([handler = std::move(handler), ready = std::move(ready)]() mutable {
      // The window is created on this thread because the creating thread owns it, and its handler
      // must run where the messages are pumped.
      HWND h = CreateMessageWindow(std::move(handler));
      ready.set_value({h, GetCurrentThreadId()});
      MSG msg;
      while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    });
    std::tie(hwnd_, tid_) = fut.get();
  }
  // Destroying a std::thread that is still joinable terminates the process, so the destructor
  // joins. A PumpThread declared after the locals its handler captures is joined before they go
  // away.
  ~PumpThread() { Stop(); }
  PumpThread(const PumpThread&) = delete;
  PumpThread& operator=(const PumpThread&) = delete;

  // Posts WM_QUIT (after everything already posted) and joins.
  void Stop() {
    // Makes a second call a no-op, so a test may call Stop() itself and still run the destructor.
    if (!thread_.joinable()) return;
    // Addressed to the thread, not the window, so it still ends the loop after the window was
    // destroyed. PostQuitMessage would quit the calling thread's loop instead.
    PostThreadMessage(tid_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }
  DWORD tid() const { return tid_; }

 private:
  std::thread thread_;
  HWND hwnd_ = nullptr;
  DWORD tid_ = 0;
};

// ---- SendMessage -------------------------------------------------------------

TEST(SendMessageTest, CrossThreadBlocksUntilOwnerRanHandlerAndReturnsItsResult) {
  std::atomic<DWORD> handlerTid{0};
  std::atomic<bool> handlerInSend{false};
  std::atomic<bool> handlerDone{false};
  PumpThread owner([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m != kPing) return 0;
    handlerTid = GetCurrentThreadId();
    handlerInSend = InSendMessage() != FALSE;
    // The delay makes an early return visible: a SendMessage that did not wait would come back
    // with handlerDone still false and far less than 90 ms elapsed.
    Sleep(100);
    handlerDone = true;
    return static_cast<LRESULT>(w) * 1000 + l;
  });
  ASSERT_TRUE(IsWindow(owner.hwnd()));
  EXPECT_EQ(GetWindowThreadProcessId(owner.hwnd(), nullptr), owner.tid());

  auto t0 = Clock::now();
  LRESULT r = SendMessage(owner.hwnd(), kPing, 4, 2);
  EXPECT_TRUE(handlerDone.load());  // returned only after the handler finished
  EXPECT_GE(MsSince(t0), 90);
  // The handler computes 4 * 1000 + 2, so both parameters and the result have crossed the threads.
  EXPECT_EQ(r, 4002);
  EXPECT_EQ(handlerTid.load(), owner.tid());
  EXPECT_NE(owner.tid(), GetCurrentThreadId());
  EXPECT_TRUE(handlerInSend.load());
  EXPECT_FALSE(InSendMessage());
}

TEST(SendMessageTest, SameThreadCallsHandlerDirectlyWithoutPumping) {
  const DWORD self = GetCurrentThreadId();
  DWORD seenTid = 0;
  // Starts as TRUE so that the later EXPECT_FALSE passes only if the handler ran and overwrote it.
  BOOL seenInSend = TRUE;
  HWND h = CreateMessageWindow([&](HWND hwnd, UINT m, WPARAM w, LPARAM) -> LRESULT {
    seenTid = GetCurrentThreadId();
    seenInSend = InSendMessage();
    if (m == kPing && w > 0) return SendMessage(hwnd, kPing, w - 1, 0) + 1;  // nested, same thread
    return 1;
  });
  ASSERT_NE(h, nullptr);
  // Each level adds 1 to the reply of the next: w = 0 gives 1, w = 1 gives 2, and so on up to 6
  // for w = 5. This thread never pumps, so the handler must have been called directly.
  EXPECT_EQ(SendMessage(h, kPing, 5, 0), 6);
  EXPECT_EQ(seenTid, self);
  EXPECT_FALSE(seenInSend);
  EXPECT_TRUE(DestroyWindow(h));
}

TEST(SendMessageTest, HandlerOnOwnerSendsBackToBlockedSendersWindow) {
  const DWORD mainTid = GetCurrentThreadId();
  std::atomic<DWORD> backTid{0};
  HWND a = CreateMessageWindow([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m != kEcho) return 0;
    // Records where the echo runs. It has to be the main thread, which at that moment is itself
    // blocked in SendMessage to b and must serve incoming sends while it waits.
    backTid = GetCurrentThreadId();
    return static_cast<LRESULT>(w) * 2;
  });
  ASSERT_NE(a, nullptr);
  PumpThread b([a](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m != kPing) return 0;
    // The main thread is blocked sending to us; this must not deadlock.
    return SendMessage(a, kEcho, w, 0) + 1;
  });
  // The ping of 21 comes back to window a as an echo, is doubled to 42, and b adds 1.
  EXPECT_EQ(SendMessage(b.hwnd(), kPing, 21, 0), 43);
  EXPECT_EQ(backTid.load(), mainTid);
  b.Stop();
  EXPECT_TRUE(DestroyWindow(a));
}

TEST(SendMessageTest, DeepPingPongBetweenTwoThreads) {
  const DWORD mainTid = GetCurrentThreadId();
  std::atomic<int> wrongThread{0};
  // Window a is created before b exists, so its handler reads b's handle through this atomic,
  // which is filled in before the first ping.
  std::atomic<HWND> bHwnd{nullptr};
  HWND a = CreateMessageWindow([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m != kPing) return 0;
    if (GetCurrentThreadId() != mainTid) ++wrongThread;
    return w == 0 ? 1 : SendMessage(bHwnd.load(), kPing, w - 1, 0) + 1;
  });
  std::atomic<DWORD> bTid{0};
  PumpThread b([&, a](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (m != kPing) return 0;
    if (GetCurrentThreadId() != bTid.load()) ++wrongThread;
    return w == 0 ? 1 : SendMessage(a, kPing, w - 1, 0) + 1;
  });
  // Both values must be set before the first ping: b's handler compares its thread with bTid, and
  // a's handler sends to bHwnd.
  bTid = b.tid();
  bHwnd = b.hwnd();
  // The count goes down by one per hop: b handles 25, 23, ... 1 and a handles 24, 22, ... 0. Every
  // send nests inside the one before, 13 handlers deep on each thread, and the replies add up to
  // 26.
  EXPECT_EQ(SendMessage(b.hwnd(), kPing, 25, 0), 26);
  EXPECT_EQ(wrongThread.load(), 0);
  b.Stop();
  DestroyWindow(a);
}

TEST(SendMessageTest, ManySendersWithReentrantEchoes) {
  constexpr int kSenders = 6;
  constexpr int kRounds = 200;
  std::atomic<int> posted{0};
  PumpThread hub([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == kPosted1) {
      ++posted;
      return 0;
    }
    if (m != kPing) return 0;
    // Ask the sender's own window (blocked sender) to double it.
    return SendMessage(reinterpret_cast<HWND>(l), kEcho, w, 0) + 1;
  });
  std::atomic<int> failures{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      const DWORD self = GetCurrentThreadId();
      HWND mine = CreateMessageWindow([&, self](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
        // The echo must run on the sender's own thread although that thread is blocked in its send
        // to the hub.
        if (GetCurrentThreadId() != self) ++failures;
        return m == kEcho ? static_cast<LRESULT>(w) * 2 : 0;
      });
      for (int i = 0; i < kRounds; ++i) {
        // Values of different senders never overlap, since i stays below 200, so a reply delivered
        // to the wrong sender shows up. Sender 2 in round 5 sends 20005, gets it echoed as 40010
        // and expects 40011.
        WPARAM w = static_cast<WPARAM>(s * 10000 + i);
        if (SendMessage(hub.hwnd(), kPing, w, reinterpret_cast<LPARAM>(mine)) != static_cast<LRESULT>(w) * 2 + 1)
          ++failures;
        if (!PostMessage(hub.hwnd(), kPosted1, 0, 0)) ++failures;
      }
      DestroyWindow(mine);
    });
  }
  for (auto& t : senders) t.join();
  // All senders have been joined, so their 1200 posts are in the queue ahead of WM_QUIT, and the
  // hub counts each of them before its loop ends.
  hub.Stop();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(posted.load(), kSenders * kRounds);
}

TEST(SendMessageTest, TimeoutWithdrawsMessageFromBusyOwner) {
  std::atomic<int> calls{0};
  HANDLE resume = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::promise<HWND> ready;
  std::thread owner([&] {
    // Counts every message it gets, whatever the id, so the expected total of 1 also rules out a
    // late delivery of the timed-out send.
    HWND h = CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      ++calls;
      return 9;
    });
    ready.set_value(h);
    // Holds the owner outside any message function, so the first send finds nobody to serve it and
    // has to time out.
    WaitForSingleObject(resume, INFINITE);  // busy: not pumping
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    // Now pump for real to serve the second, successful send.
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  });
  HWND h = ready.get_future().get();

  // A nonzero start value shows that the failed call itself sets the result to 0.
  DWORD_PTR result = 123;
  auto t0 = Clock::now();
  EXPECT_EQ(SendMessageTimeout(h, kPing, 0, 0, SMTO_NORMAL, 50, &result), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_GE(MsSince(t0), 45);
  EXPECT_EQ(result, 0u);

  SetEvent(resume);
  // Here the return value only tells success from failure; the handler's 9 arrives through result.
  EXPECT_NE(SendMessageTimeout(h, kPing, 0, 0, SMTO_NORMAL, 10000, &result), 0);
  EXPECT_EQ(result, 9u);
  EXPECT_EQ(calls.load(), 1);  // the timed-out message was never handled
  PostThreadMessage(GetWindowThreadProcessId(h, nullptr), WM_QUIT, 0, 0);
  owner.join();
  CloseHandle(resume);
}

TEST(SendMessageTest, ReplyMessageReleasesSenderBeforeHandlerReturns) {
  HANDLE senderBack = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // The starting values are the failing ones, so the checks at the end cannot pass unless the
  // handler ran and stored its own.
  std::atomic<DWORD> waitResult{WAIT_FAILED};
  std::atomic<BOOL> secondReply{TRUE};
  PumpThread owner([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m != kPing) return 0;
    ReplyMessage(11);
    // The sender already has its answer, so this second reply is refused and 11 stands.
    secondReply = ReplyMessage(12);
    // Only possible because the sender has been released already.
    waitResult = WaitForSingleObject(senderBack, 10000);
    return 99;  // dropped
  });
  EXPECT_EQ(SendMessage(owner.hwnd(), kPing, 0, 0), 11);
  // The event is set only after SendMessage has returned, so the handler's wait can succeed only
  // if the sender was let go while the handler was still running.
  SetEvent(senderBack);
  // Joining first guarantees that the handler has stored waitResult before it is read.
  owner.Stop();
  EXPECT_EQ(waitResult.load(), WAIT_OBJECT_0);
  EXPECT_FALSE(secondReply.load());
  EXPECT_FALSE(ReplyMessage(1));  // not handling a sent message here
  CloseHandle(senderBack);
}

// ---- queue order -----------------------------------------------------------

TEST(QueueTest, PostedMessagesAreFifoAcrossWindowAndThreadMessages) {
  std::vector<WPARAM> dispatched;
  HWND h = CreateMessageWindow([&](HWND, UINT, WPARAM w, LPARAM) -> LRESULT {
    dispatched.push_back(w);
    return 0;
  });
  std::vector<WPARAM> expectedWindow;
  for (WPARAM i = 0; i < 200; ++i) {
    // Every third number goes to the thread and the rest to the window: 67 thread messages and 133
    // window messages share one queue.
    if (i % 3 == 0) {
      ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), kPosted1, i, 0));
    } else {
      ASSERT_TRUE(PostMessage(h, kPosted1, i, 0));
      expectedWindow.push_back(i);
    }
  }
  MSG msg;
  WPARAM next = 0;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    EXPECT_EQ(msg.wParam, next);
    // The handle tells the two kinds apart again: multiples of 3 must come out with no window, the
    // others with h.
    EXPECT_EQ(msg.hwnd, next % 3 == 0 ? nullptr : h);
    ++next;
    DispatchMessage(&msg);  // thread messages (hwnd NULL) are not dispatched
  }
  EXPECT_EQ(next, 200u);
  EXPECT_EQ(dispatched, expectedWindow);
  DestroyWindow(h);
}

TEST(QueueTest, PostsFromSeveralThreadsKeepEachProducersOrder) {
  constexpr int kProducers = 4;
  constexpr int kEach = 500;
  std::vector<std::pair<int, int>> seen;  // touched only by the owner thread
  PumpThread owner([&](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    // WPARAM names the producer and LPARAM its running number. Producers may interleave freely;
    // only the order within each one is checked.
    if (m == kPosted1) seen.emplace_back(static_cast<int>(w), static_cast<int>(l));
    return 0;
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i) PostMessage(owner.hwnd(), kPosted1, p, i);
    });
  }
  for (auto& t : producers) t.join();
  owner.Stop();  // WM_QUIT is queued after every message above
  ASSERT_EQ(seen.size(), static_cast<size_t>(kProducers * kEach));
  std::vector<int> next(kProducers, 0);
  for (auto [p, i] : seen) {
    // Each producer's numbers must run on without gap or repeat. Together with the total of 2000
    // checked above, this means that no post was lost or doubled.
    EXPECT_EQ(i, next[p]) << "producer " << p;
    next[p] = i + 1;
  }
}

TEST(QueueTest, SentMessagesAreServedBeforePostedOnes) {
  std::vector<UINT> log;  // touched only by the owner thread until it is joined
  std::promise<HWND> ready;
  std::thread owner([&] {
    HWND h = CreateMessageWindow([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
      log.push_back(m);
      return m == kSent ? 7 : 0;
    });
    ready.set_value(h);
    // Posted messages arrive first, then the sent one; only then pump.
    ASSERT_TRUE(WaitUntil(SentMessageQueued));
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
  });
  HWND h = ready.get_future().get();
  // Both posts are made before the sender thread starts, and the owner does not pump until it sees
  // the sent message, so all three are waiting when its loop begins.
  ASSERT_TRUE(PostMessage(h, kPosted1, 0, 0));
  ASSERT_TRUE(PostMessage(h, kPosted2, 0, 0));
  LRESULT sentResult = 0;
  std::thread sender([&] { sentResult = SendMessage(h, kSent, 0, 0); });
  // Returns once the handler has replied, which also makes sentResult readable here. WM_QUIT is
  // posted only afterwards, so it lands behind the two posted messages.
  sender.join();
  EXPECT_EQ(sentResult, 7);
  PostThreadMessage(GetWindowThreadProcessId(h, nullptr), WM_QUIT, 0, 0);
  owner.join();
  // The owner leaves without calling DestroyWindow, so no WM_DESTROY appears in the log.
  EXPECT_EQ(log, (std::vector<UINT>{kSent, kPosted1, kPosted2}));
}

// ---- GetMessage / PeekMessage ----------------------------------------------

TEST(GetMessageTest, PostQuitMessageEndsLoopAfterPendingPostedMessages) {
  std::vector<UINT> got;
  HWND h = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  PostMessage(h, kPosted1, 0, 0);
  PostMessage(h, kPosted2, 0, 0);
  // The quit is kept pending and not queued in line: it is handed out only when no posted message
  // is left, which is why the post after it still comes first.
  PostQuitMessage(7);
  PostMessage(h, kSent, 0, 0);  // posted after the quit, still delivered before it
  MSG msg;
  BOOL r;
  // The test is for greater than 0 because GetMessage returns 0 for WM_QUIT but -1 for an invalid
  // window handle, which a plain truth test would take for a message.
  while ((r = GetMessage(&msg, nullptr, 0, 0)) > 0) {
    got.push_back(msg.message);
    DispatchMessage(&msg);
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(got, (std::vector<UINT>{kPosted1, kPosted2, kSent}));
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // quit consumed
  DestroyWindow(h);
}

TEST(GetMessageTest, HandlerOnWorkerThreadQuitsItsLoop) {
  std::atomic<int> handled{0};
  std::promise<HWND> ready;
  std::atomic<WPARAM> exitCode{0};
  std::thread worker([&] {
    HWND h = CreateMessageWindow([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
      ++handled;
      // PostQuitMessage acts on the thread that calls it. The handler runs on the worker, so it is
      // the worker's loop that ends.
      if (m == WM_CLOSE) PostQuitMessage(3);
      return 0;
    });
    ready.set_value(h);
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    // When the loop ends, msg holds the WM_QUIT message, and its wParam is the code given to
    // PostQuitMessage.
    exitCode = msg.wParam;
    // Destroyed on the owning thread, so the handler still gets WM_DESTROY and WM_NCDESTROY, the
    // last two of the four messages counted below.
    DestroyWindow(h);
  });
  HWND h = ready.get_future().get();
  PostMessage(h, kPosted1, 0, 0);
  PostMessage(h, WM_CLOSE, 0, 0);
  worker.join();
  EXPECT_EQ(exitCode.load(), 3u);
  EXPECT_EQ(handled.load(), 4);  // kPosted1, WM_CLOSE, WM_DESTROY, WM_NCDESTROY
}

TEST(PeekMessageTest, NoRemoveRemoveAndWindowRangeThreadFilters) {
  auto nop = [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; };
  HWND w1 = CreateMessageWindow(nop);
  HWND w2 = CreateMessageWindow(nop);
  // As a filter this special value means messages without a window. It is not a window handle, and
  // HandleTest checks that IsWindow rejects it.
  const HWND threadOnly = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
  // The four messages differ in target or number so that each filter below can pick out exactly
  // one. Their wParam repeats the offset from WM_USER.
  PostMessage(w1, WM_USER + 1, 1, 0);
  PostMessage(w2, WM_USER + 2, 2, 0);
  PostThreadMessage(GetCurrentThreadId(), WM_USER + 3, 3, 0);
  PostMessage(w1, WM_USER + 10, 10, 0);

  MSG msg{};
  // PM_NOREMOVE leaves the message at the head.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_EQ(msg.hwnd, w1);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_NE(GetQueueStatus(QS_POSTMESSAGE) & QS_POSTMESSAGE, 0u);

  // Window filter skips messages of other windows and thread messages.
  ASSERT_TRUE(PeekMessage(&msg, w2, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2u);
  EXPECT_EQ(msg.hwnd, w2);
  // Empty for w2 although messages for w1 and for the thread are still queued.
  EXPECT_FALSE(PeekMessage(&msg, w2, 0, 0, PM_REMOVE));

  // (HWND)-1: thread messages only.
  ASSERT_TRUE(PeekMessage(&msg, threadOnly, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 3u);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_FALSE(PeekMessage(&msg, threadOnly, 0, 0, PM_NOREMOVE));

  // Range filter skips WM_USER+1 and takes WM_USER+10.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 5, WM_USER + 20, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 10u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER + 5, WM_USER + 20, PM_REMOVE));

  // What is left is the message peeked without removal at the start.
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  // Checks the whole value, so neither the recent nor the current half may still report anything.
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);

  // WM_QUIT matches every filter; PM_NOREMOVE keeps the quit pending.
  PostQuitMessage(5);
  // Neither the window nor the range would match a posted message here, yet the pending quit is
  // returned.
  ASSERT_TRUE(PeekMessage(&msg, w1, WM_USER + 100, WM_USER + 200, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 5u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

  DestroyWindow(w1);
  DestroyWindow(w2);
}

TEST(PeekMessageTest, ServesSentMessagesEvenWithNoRemove) {
  std::atomic<bool> handled{false};
  std::promise<HWND> ready;
  std::thread owner([&] {
    HWND h = CreateMessageWindow([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
      if (m == kSent) handled = true;
      return 0;
    });
    ready.set_value(h);
    // Without this wait the peek could run before the send arrives, and handled would still be
    // false.
    ASSERT_TRUE(WaitUntil(SentMessageQueued));
    MSG msg;
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));  // no posted message, but...
    EXPECT_TRUE(handled.load());                                   // ...the sent one was served
    DestroyWindow(h);
  });
  HWND h = ready.get_future().get();
  // Returns only because the owner's PeekMessage serves the message; the owner never runs a
  // message loop.
  SendMessage(h, kSent, 0, 0);
  owner.join();
  EXPECT_TRUE(handled.load());
}

// ---- handles ---------------------------------------------------------------

TEST(HandleTest, NullStaleAndGarbageHandlesAreHarmless) {
  int calls = 0;
  auto handler = [&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
    ++calls;
    return 42;
  };
  EXPECT_EQ(SendMessage(nullptr, kPing, 0, 0), 0);
  EXPECT_FALSE(PostMessage(nullptr, kPing, 0, 0));
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_FALSE(DestroyWindow(nullptr));
  // An empty handler is refused at creation, so no window can exist without something to call.
  EXPECT_EQ(CreateMessageWindow(WindowHandler{}), nullptr);

  HWND h = CreateMessageWindow(handler);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(SendMessage(h, kPing, 0, 0), 42);
  EXPECT_TRUE(DestroyWindow(h));
  // Snapshot taken after the destroy. The handler must not be called again, so any later send that
  // reached it through a dead handle would raise the count.
  const int callsAtDestroy = calls;  // includes WM_DESTROY, WM_NCDESTROY

  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendMessage(h, kPing, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessage(h, kPing, 0, 0));
  EXPECT_FALSE(DestroyWindow(h));
  EXPECT_EQ(GetWindowThreadProcessId(h, nullptr), 0u);
  DWORD_PTR res = 1;
  EXPECT_EQ(SendMessageTimeout(h, kPing, 0, 0, SMTO_NORMAL, 100, &res), 0);
  // Built by hand to stand for a message taken from the queue before its window was destroyed.
  MSG stale{h, kPing, 0, 0, 0, {0, 0}};
  EXPECT_EQ(DispatchMessage(&stale), 0);
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, h, 0, 0, PM_REMOVE));
  // An invalid window handle must give the error value at once; waiting for a message that can
  // never come would hang the test.
  EXPECT_EQ(GetMessage(&msg, h, 0, 0), -1);

  // The slot is reused with a new generation: the old handle stays stale.
  HWND h2 = CreateMessageWindow(handler);
  ASSERT_NE(h2, nullptr);
  EXPECT_NE(h2, h);
  EXPECT_TRUE(IsWindow(h2));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SendMessage(h, kPing, 0, 0), 0);
  EXPECT_EQ(calls, callsAtDestroy);

  // Garbage values and handles of the other table never resolve.
  HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Three kinds of bad value: an arbitrary number, the special filter value of PeekMessage, and a
  // live handle that belongs to an event.
  for (HWND bad : {reinterpret_cast<HWND>(0x1234), reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)),
                   reinterpret_cast<HWND>(ev)}) {
    EXPECT_FALSE(IsWindow(bad));
    EXPECT_EQ(SendMessage(bad, kPing, 0, 0), 0);
    EXPECT_FALSE(PostMessage(bad, kPing, 0, 0));
  }
  // The reverse case: a live window handle is not something that can be waited on.
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(h2), 0), WAIT_FAILED);
  EXPECT_FALSE(PostThreadMessage(0xFFFFFF00u, kPing, 0, 0));
  EXPECT_EQ(calls, callsAtDestroy);
  CloseHandle(ev);
  DestroyWindow(h2);
}

// ---- destroy / thread end while senders wait --------------------------------

TEST(DestroyTest, ForeignDestroyReleasesSenderQueuedToBusyOwner) {
  std::atomic<int> calls{0};
  HANDLE queued = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE resume = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::promise<HWND> ready;
  // Starts as TRUE so that only a peek that really found the queue empty passes the check below.
  std::atomic<BOOL> leftover{TRUE};
  std::thread owner([&] {
    HWND h = CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      ++calls;
      return 5;
    });
    ready.set_value(h);
    ASSERT_TRUE(WaitUntil(SentMessageQueued));
    // Tells the main thread that the send is waiting in this queue, so the destroy hits a blocked
    // sender and not one that has yet to send.
    SetEvent(queued);
    WaitForSingleObject(resume, INFINITE);  // busy, not pumping
    MSG msg;
    // Runs after the window is gone. It would both return a leftover posted message and serve a
    // leftover sent one, which the count in calls would show.
    leftover = PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
  });
  HWND h = ready.get_future().get();
  ASSERT_TRUE(PostMessage(h, kPosted1, 0, 0));
  // Starts at -1 so that the 0 of a released sender differs from a result never written.
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = SendMessage(h, kSent, 0, 0); });
  ASSERT_EQ(WaitForSingleObject(queued, 10000), WAIT_OBJECT_0);

  EXPECT_TRUE(DestroyWindow(h));  // from a thread that is not the owner
  sender.join();                  // released, not hanging
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(IsWindow(h));

  SetEvent(resume);
  owner.join();
  EXPECT_FALSE(leftover.load());  // the posted message went with the window
  // Since the count includes every message, this also shows that a destroy from another thread
  // delivers no WM_DESTROY to the handler.
  EXPECT_EQ(calls.load(), 0);     // handler never ran on a foreign thread
  CloseHandle(queued);
  CloseHandle(resume);
}

TEST(DestroyTest, ForeignDestroyReleasesSenderWhileHandlerRuns) {
  HANDLE entered = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  PumpThread owner([&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m != kSent) return 0;
    SetEvent(entered);
    // The wait is bounded, so if the sender is not released by the destroy, the handler returns 99
    // after 10 seconds and the test fails instead of hanging.
    WaitForSingleObject(release, 10000);
    return 99;  // too late: the sender was released with 0
  });
  std::atomic<LRESULT> result{-1};
  std::thread sender([&] { result = SendMessage(owner.hwnd(), kSent, 0, 0); });
  ASSERT_EQ(WaitForSingleObject(entered, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(DestroyWindow(owner.hwnd()));
  sender.join();  // joined while the handler is still blocked
  EXPECT_EQ(result.load(), 0);
  // Must come before Stop(), which joins the thread and would otherwise sit out the rest of the
  // handler's wait.
  SetEvent(release);
  owner.Stop();
  CloseHandle(entered);
  CloseHandle(release);
}

TEST(DestroyTest, OwnerDestroyDeliversDestroyMessagesAndKeepsReply) {
  std::vector<UINT> seen;
  std::vector<BOOL> aliveDuring;
  HWND h = CreateMessageWindow([&](HWND self, UINT m, WPARAM, LPARAM) -> LRESULT {
    seen.push_back(m);
    if (m == WM_DESTROY || m == WM_NCDESTROY) {
      // The handle has to stay valid through both messages, because handlers still use their
      // window while cleaning up.
      aliveDuring.push_back(IsWindow(self));
      EXPECT_FALSE(DestroyWindow(self));  // already being destroyed
    }
    return 0;
  });
  PostMessage(h, kPosted1, 0, 0);
  EXPECT_TRUE(DestroyWindow(h));
  // The posted kPosted1 is absent: the destroy discards it and does not deliver it first.
  EXPECT_EQ(seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  EXPECT_EQ(aliveDuring, (std::vector<BOOL>{TRUE, TRUE}));
  EXPECT_FALSE(IsWindow(h));
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // posted message discarded

  // A handler that destroys its own window still delivers its reply.
  PumpThread owner([](HWND self, UINT m, WPARAM, LPARAM) -> LRESULT {
    if (m != kSent) return 0;
    DestroyWindow(self);
    return 77;
  });
  // Unlike a destroy from another thread, which releases the sender with 0, the owner's own
  // destroy leaves the running handler's return value as the reply.
  EXPECT_EQ(SendMessage(owner.hwnd(), kSent, 0, 0), 77);
  EXPECT_FALSE(IsWindow(owner.hwnd()));
}

TEST(DestroyTest, ManySendersWhileWindowIsDestroyed) {
  PumpThread owner([](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == kPing ? 1 : 0; });
  std::atomic<int> bad{0};
  std::atomic<int> ok{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < 6; ++s) {
    senders.emplace_back([&] {
      // The limit only keeps the loop finite; the normal way out is the 0 that a send returns once
      // the window is gone.
      for (int i = 0; i < 100000; ++i) {
        LRESULT r = SendMessage(owner.hwnd(), kPing, 0, 0);
        if (r == 0) return;  // destroyed
        if (r != 1) ++bad;
        ++ok;
      }
    });
  }
  // Waits for over 200 replies from the six threads together, so that the destroy falls into the
  // middle of the traffic.
  ASSERT_TRUE(WaitUntil([&] { return ok.load() > 200; }));
  EXPECT_TRUE(DestroyWindow(owner.hwnd()));
  for (auto& t : senders) t.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(ThreadEndTest, EndingThreadReleasesSendersAndRemovesItsQueue) {
  std::atomic<int> calls{0};
  std::promise<std::pair<HWND, DWORD>> ready;
  std::thread owner([&] {
    HWND h = CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
      ++calls;
      return 5;
    });
    ready.set_value({h, GetCurrentThreadId()});
    // Waits for the send to arrive, so the thread ends with a sender still blocked on it.
    ASSERT_TRUE(WaitUntil(SentMessageQueued));
    // Leave without pumping and without destroying the window.
  });
  auto [h, tid] = ready.get_future().get();
  std::atomic<LRESULT> result{-1};
  // The init capture copies the handle into a variable of the lambda's own, because C++17 does not
  // let a lambda capture a structured binding directly.
  std::thread sender([&, h = h] { result = SendMessage(h, kSent, 0, 0); });
  // Joined before the owner on purpose: it comes back only if the end of the owner thread releases
  // the waiting send.
  sender.join();
  owner.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(calls.load(), 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(PostMessage(h, kPosted1, 0, 0));
  EXPECT_FALSE(PostThreadMessage(tid, kPosted1, 0, 0));
}

// ---- MsgWaitForMultipleObjects --------------------------------------------------

struct ProgressJob {
  HWND ui;
  // Written by the worker alone; the test reads it after the thread handle is signaled, so it
  // needs no lock.
  LRESULT sum = 0;
};

// Each send blocks until the UI thread serves it, so a plain wait for this thread would deadlock.
// The handler returns each number it gets, so sum becomes 1 + 2 + ... + 10 = 55, and the return
// value becomes the thread's exit code.
UINT ProgressWorker(LPVOID p) {
  auto* job = static_cast<ProgressJob*>(p);
  for (int i = 1; i <= 10; ++i) job->sum += SendMessage(job->ui, kPing, static_cast<WPARAM>(i), 0);
  PostMessage(job->ui, kPosted1, 0, 0);
  return 5;
}

TEST(MsgWaitTest, WaitingForWorkerServesItsSynchronousProgressReports) {
  const DWORD self = GetCurrentThreadId();
  std::vector<WPARAM> progress;
  int posted = 0;
  int wrongThread = 0;
  HWND ui = CreateMessageWindow([&](HWND, UINT m, WPARAM w, LPARAM) -> LRESULT {
    if (GetCurrentThreadId() != self) ++wrongThread;
    if (m == kPing) {
      progress.push_back(w);
      return static_cast<LRESULT>(w);
    }
    if (m == kPosted1) ++posted;
    return 0;
  });
  ProgressJob job{ui};
  // Started suspended so that m_bAutoDelete can be cleared first. Otherwise the thread object
  // could delete itself, and close its handle, while the test still waits on it.
  CWinThread* t = AfxBeginThread(ProgressWorker, &job, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(t, nullptr);
  t->m_bAutoDelete = FALSE;
  t->ResumeThread();
  HANDLE h = t->m_hThread;
  DWORD r;
  int inputWakes = 0;
  // With one handle, WAIT_OBJECT_0 means the worker has ended and WAIT_OBJECT_0 + 1 means that
  // something is in the queue.
  while ((r = MsgWaitForMultipleObjects(1, &h, FALSE, INFINITE, QS_ALLINPUT)) != WAIT_OBJECT_0) {
    ASSERT_EQ(r, WAIT_OBJECT_0 + 1);
    ++inputWakes;
    // PeekMessage serves the waiting kPing sends as a side effect and returns FALSE if nothing is
    // posted, so progress can be recorded without the loop body running.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  // The worker posts kPosted1 just before it ends, so the wait may report the thread handle with
  // that message still queued. This last drain picks it up.
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  EXPECT_EQ(progress, (std::vector<WPARAM>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(job.sum, 55);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(wrongThread, 0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 5u);
  // With auto-delete off the test owns the thread object, and it frees it only after the exit code
  // was read through its handle.
  delete t;
  DestroyWindow(ui);
}

TEST(MsgWaitTest, InputTimeoutAndBadHandles) {
  HANDLE ev = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  auto t0 = Clock::now();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 30, QS_ALLINPUT), WAIT_TIMEOUT);
  EXPECT_GE(MsSince(t0), 25);

  // Left unread until the PeekMessage below, so that each wait in between finds input in the
  // queue.
  PostThreadMessage(GetCurrentThreadId(), kPosted1, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  // Input is reported at the index after the last handle. With no handles that index is 0, so
  // WAIT_OBJECT_0 means input here.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  // A mask of only QS_SENDMESSAGE does not wake for posted input.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_SENDMESSAGE), WAIT_TIMEOUT);
  SetEvent(ev);
  // Now both the event and the posted message are ready, and the lower index, the event, is the
  // one reported.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  MSG msg;
  // Takes the message out again so that it does not stay in this thread's queue for a later test.
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

  HANDLE bad = reinterpret_cast<HANDLE>(0x4321);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &bad, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
  CloseHandle(ev);
  // The same handle value was accepted a moment ago; after CloseHandle it must fail at once and
  // not time out.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
}

}  // namespace
