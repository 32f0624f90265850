// The timer-driven action list of window tests on a real X server.
#include "tests/support/x11_script.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>

#include "platform/comdlg/commdlg.h"
#include "tests/support/x11_session.h"

namespace orv::test {
namespace {
// Plays a queue of user actions against windows served by the calling thread. Run starts a 50 ms
// timer whose callback finds the script through this pointer, so one script runs at a time, and a
// tick takes at most one action. An action yields xdotool arguments; the child process they start
// must end before the queue moves on. The queue is filled before Run, while the helpers further
// down build arguments and look up windows, texts and list rows for the conditions.
X11Script* g_running = nullptr;
}

void X11Script::Then(std::function<bool()> ready, std::function<Args()> act) {
  actions_.push_back({std::move(ready), std::move(act), {}});
}

void X11Script::Until(std::function<bool()> done, std::function<Args()> act) {
  actions_.push_back({[] { return true; }, std::move(act), std::move(done)});
}

void X11Script::TypeInto(std::function<bool()> ready, std::function<HWND()> edit, const std::string& text) {
  // Both queued actions copy this pointer and run after TypeInto has returned, so the time of the
  // last typing lives on the heap and is shared by them.
  auto typedAt = std::make_shared<std::chrono::steady_clock::time_point>();
  auto type = [=] {
    *typedAt = std::chrono::steady_clock::now();
    return Retype(edit(), text);
  };
  Then(std::move(ready), type);
  const std::wstring wanted = CString::FromUtf8(text.c_str()).GetString();
  Until([=] { return TextOf(edit()) == wanted; },
        [=] {
          // Empty arguments start no process: the text is simply looked at again on the next tick,
          // until 5 seconds have passed since the last typing was begun.
          if (std::chrono::steady_clock::now() - *typedAt < std::chrono::seconds(5)) return Args{};
          std::printf("typing again: the edit shows \"%s\"\n", CString(TextOf(edit()).c_str()).ToUtf8().c_str());
          return type();
        });
}

void X11Script::ChooseDestination(const std::string& folder) {
  static constexpr const wchar_t* kDestination = L"   Destination Path";
  Then([] { return ShownWindow(kDestination) != nullptr; },
       [] { return ClickOn(::GetDlgItem(ShownWindow(kDestination), 1261)); });
  TypeInto([] { return ShownWindow(orv::platform::kFolderCaption) != nullptr; },
           [] { return ::GetDlgItem(ShownWindow(orv::platform::kFolderCaption), orv::platform::kIdPath); }, folder);
  // No condition of its own is needed: the action before it ends when the edit shows the whole
  // folder, so the browser is already up.
  Then([] { return true; }, [] { return ClickOn(::GetDlgItem(ShownWindow(orv::platform::kFolderCaption), IDOK)); });
  Then([] { return !ShownWindow(orv::platform::kFolderCaption) && ShownWindow(kDestination); },
       [] { return ClickOn(::GetDlgItem(ShownWindow(kDestination), IDOK)); });
}

void CALLBACK X11Script::Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_running) g_running->Step();
}

void X11Script::Step() {
  // A check or an action that serves messages must not take the next step.
  if (stepping_) return;
  stepping_ = true;
  StepOnce();
  stepping_ = false;
}

void X11Script::StepOnce() {
  if (gaveUp_ || std::chrono::steady_clock::now() > deadline_) {
    gaveUp_ = true;
    if (giveUp_) giveUp_();
    return;
  }
  if (running_ > 0) {
    int status = 0;
    // Zero means xdotool is still at work. Its exit status is not looked at; what the action
    // achieved is judged by the conditions that follow.
    if (::waitpid(running_, &status, WNOHANG) == 0) return;
    running_ = -1;
  }
  if (next_ >= actions_.size()) return;
  Action& action = actions_[next_];
  // The goal is checked before acting, so text that came out right the first time is not typed
  // again.
  if (action.until && action.until()) {
    ++next_;
    return;
  }
  if (!action.ready()) return;
  // A repeated action keeps its place in the queue; only its condition, checked above, moves the
  // script past it.
  if (!action.until) ++next_;
  Args args = action.act();
  if (args.empty()) return;
  args.insert(args.begin(), "xdotool");
  running_ = Spawn(args, {"DISPLAY=" + display_});
}

bool X11Script::Run(const std::function<void()>& body, const std::function<void()>& giveUp, int ceilingMs) {
  g_running = this;
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
  giveUp_ = giveUp;
  gaveUp_ = false;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, Tick);
  if (body) body();
  // The pump's ceiling starts afresh when the body returns, but the deadline was set before it, so
  // a slow body leaves the script less time. The wait also ends on giving up, hence the last check
  // of the flag.
  const bool done =
      !gaveUp_ && PumpUntil([&] { return gaveUp_ || (next_ >= actions_.size() && running_ < 0); }, ceilingMs) && !gaveUp_;
  ::KillTimer(nullptr, timer);
  g_running = nullptr;
  if (running_ > 0) {
    ::kill(running_, SIGKILL);
    ::waitpid(running_, nullptr, 0);
    running_ = -1;
  }
  return done;
}

X11Script::Args X11Script::ClickAt(POINT p) {
  return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "click", "1"};
}

X11Script::Args X11Script::ClickOn(HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  return ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

X11Script::Args X11Script::Drag(POINT from, POINT to) {
  Args a{"mousemove", "--sync", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"};
  for (int i = 1; i <= 4; ++i) {
    // Multiplying before dividing makes the last step land exactly on the target: from x 100 to
    // 200 the steps are 125, 150, 175 and 200.
    a.insert(a.end(), {"mousemove", "--sync", std::to_string(from.x + (to.x - from.x) * i / 4),
                       std::to_string(from.y + (to.y - from.y) * i / 4)});
  }
  a.insert(a.end(), {"mouseup", "1"});
  return a;
}

X11Script::Args X11Script::Retype(HWND edit, const std::string& text) {
  Args a = ClickOn(edit);
  // End and shift+Home select the line and BackSpace clears it. The text stays last because
  // xdotool's type command takes the arguments after it as text.
  a.insert(a.end(), {"key", "End", "shift+Home", "BackSpace", "type", "--delay", "10", text});
  return a;
}

HWND ShownWindow(const wchar_t* title) {
  HWND h = ::FindWindow(nullptr, title);
  return h && ::IsWindowVisible(h) ? h : nullptr;
}

std::wstring TextOf(HWND h) {
  // Holds 511 characters and the terminator; a longer text comes back cut.
  wchar_t buffer[512] = {};
  ::GetWindowText(h, buffer, 512);
  return buffer;
}

int ListRowOf(HWND list, const std::wstring& text) {
  const int n = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    // One character more than the row's length, for the terminator LB_GETTEXT writes; it is cut
    // off again before comparing.
    std::wstring row(static_cast<std::size_t>(::SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1,
                     L'\0');
    ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row.data()));
    row.resize(row.size() - 1);
    if (row == text) return i;
  }
  return -1;
}

POINT ListRowPoint(HWND list, int row) {
  RECT r{};
  ::SendMessage(list, LB_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r));
  // Still in the list's client coordinates: a row from y 32 to 48 with its left at 0 gives (12,
  // 40), which is then moved to the screen.
  POINT p{r.left + 12, (r.top + r.bottom) / 2};
  ::ClientToScreen(list, &p);
  return p;
}

}  // namespace orv::test
