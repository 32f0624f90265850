// The test driver for window tests: finds windows, injects mouse and
// keyboard input, drives the clock, runs the thread's messages until idle,
// records messages (MessageSpy) and saves the screen or a window as PNG.
//
// Use it on the thread that owns the windows under test. It switches the
// clock to the virtual clock (timers fire only when AdvanceClock moves it).
//
// Modal loops: a DoModal call blocks the test, so the steps that should run
// inside the loop are queued first with Then(); whenever a message loop of
// the thread (a modal loop, GetMessage, WaitMessage) finds the queue empty,
// the driver runs the next step, and the loop processes what the step did
// before the next one. Steps queued from inside a step run before the steps
// queued earlier (so a step that opens a nested modal dialog queues what
// happens inside it). A loop that goes idle with no step left is a bug in
// the test: the driver records it (Stuck()) and ends the active modal dialog
// with -1 so the test does not hang.
//
//   driver.Then([&] { driver.Type(L"abc"); });
//   driver.Then([&] { driver.Click(driver.Find(IDOK)); });
//   EXPECT_EQ(dlg.DoModal(), IDOK);
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/input.h"
#include "platform/user/window.h"

namespace orv::platform::test {

class Driver {
 public:
  Driver();
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // ---- finding windows ----
  // A visible top-level window with that title (topmost first), or null.
  HWND FindTopLevel(LPCWSTR title) const;
  // A descendant of `root` with that control id (depth first), or null.
  HWND FindById(HWND root, int id) const;
  // A control of the active window (or the topmost visible top-level window).
  HWND Find(int id) const;
  // The window's rectangle centre, in screen coordinates.
  POINT CenterOf(HWND hwnd) const;
  // A point given in a window's client coordinates, in screen coordinates.
  POINT ScreenPoint(HWND hwnd, POINT client) const;

  // ---- input (each event is followed by RunUntilIdle) ----
  void MoveTo(POINT screen);
  void ButtonDown(POINT screen, MouseButton button = MouseButton::Left);
  void ButtonUp(POINT screen, MouseButton button = MouseButton::Left);
  void Click(POINT screen, MouseButton button = MouseButton::Left);
  void Click(HWND hwnd) { Click(CenterOf(hwnd)); }
  void DoubleClick(POINT screen);
  // Press at `from`, move in `steps` steps, release at `to`.
  void Drag(POINT from, POINT to, int steps = 4);
  void Wheel(POINT screen, int delta);
  void KeyDown(int vk, wchar_t ch = 0);
  void KeyUp(int vk);
  void Key(int vk, wchar_t ch = 0);  // down and up
  void KeyWithShift(int vk);
  // Types each character (Shift for capitals), as key presses with WM_CHAR.
  void Type(const std::wstring& text);

  // ---- running ----
  // Serves the thread's sent, posted and generated (paint, timer) messages
  // until none is left, with the framework's pre-translation. Returns the
  // number of messages handled. A WM_QUIT stays pending.
  int RunUntilIdle(int maxMessages = 100000);
  // Moves the virtual clock and runs until idle (timers due fire once each).
  void AdvanceClock(DWORD ms);
  // Moves the clock in steps of `step` ms, running until idle after each.
  void AdvanceClockBy(DWORD totalMs, DWORD step);

  // ---- steps for modal loops ----
  void Then(std::function<void()> step);
  std::size_t PendingSteps() const;
  bool Stuck() const { return stuck_; }

  // ---- pixels ----
  bool SaveScreen(const std::string& pngPath) const;
  bool SaveWindow(HWND hwnd, const std::string& pngPath) const;
  // COLORREF of a screen pixel (composed) or of a window pixel in its client
  // coordinates (read from its surface).
  COLORREF ScreenPixel(int x, int y) const;
  COLORREF ClientPixel(HWND hwnd, int x, int y) const;

 private:
  bool OnIdle();
  std::deque<std::function<void()>> steps_;
  bool stuck_ = false;
  int depth_ = 0;
  std::size_t insertAt_ = 0;
};

// Records the messages windows receive (all windows, or those added).
class MessageSpy {
 public:
  struct Entry {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  MessageSpy();  // records every window's messages
  explicit MessageSpy(HWND only);
  ~MessageSpy();
  MessageSpy(const MessageSpy&) = delete;
  MessageSpy& operator=(const MessageSpy&) = delete;

  void Watch(HWND hwnd);
  void Clear();
  std::vector<Entry> Entries() const;
  // The messages (numbers only), optionally of one window and only those in
  // `keep` (empty = all).
  std::vector<UINT> Messages(HWND hwnd = nullptr, const std::vector<UINT>& keep = {}) const;
  std::size_t Count(UINT message, HWND hwnd = nullptr) const;
  // Index of the first entry with that message (and window), -1 if none.
  int IndexOf(UINT message, HWND hwnd = nullptr) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// WM_COMMAND notifications a parent got: (id, code) pairs.
std::vector<std::pair<int, int>> CommandsOf(const MessageSpy& spy, HWND parent);

}  // namespace orv::platform::test
