// A person's actions on the test's X server, taken one after another from a
// timer on the window thread, so they also reach the modal loops (message
// boxes, file dialogs, a modal window itself) that earlier actions open.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/afxwin.h"

namespace orv::test {

class X11Script {
 public:
  using Args = std::vector<std::string>;
  explicit X11Script(std::string display) : display_(std::move(display)) {}
  X11Script(const X11Script&) = delete;
  X11Script& operator=(const X11Script&) = delete;

  // Once `ready` holds (and the previous action's xdotool has ended), `act`
  // runs and returns the xdotool arguments of the action; none: nothing to run.
  void Then(std::function<bool()> ready, std::function<Args()> act);
  // `act` again and again (each once the last one's xdotool has ended)
  // until `done` holds.
  void Until(std::function<bool()> done, std::function<Args()> act);
  // Once `ready` holds, types `text` into the edit `edit` names; types it
  // again while the edit still shows something else a few seconds later (a
  // loaded server can take the click before the window is where it shows,
  // or lose a key), so the next action sees the whole text.
  void TypeInto(std::function<bool()> ready, std::function<HWND()> edit, const std::string& text);
  // Once the destination dialog shows: its Browse, `folder` typed into the
  // folder browser, OK there, then OK in the destination dialog.
  void ChooseDestination(const std::string& folder);
  // Runs `body` (a modal window, say) with the script going, then serves the
  // thread's messages until every action has been taken. False when the
  // ceiling passed first; from then on `giveUp` runs on every tick, to end
  // what `body` still shows.
  bool Run(const std::function<void()>& body, const std::function<void()>& giveUp = {}, int ceilingMs = 120000);
  // The index of the next action (for failure messages).
  std::size_t Next() const { return next_; }

  // xdotool arguments: a click on a window's centre, or on a point of the screen.
  static Args ClickOn(HWND h);
  static Args ClickAt(POINT p);
  // A drag with button 1 held, in a few steps.
  static Args Drag(POINT from, POINT to);
  // Replaces an edit's text by typing, as a person does.
  static Args Retype(HWND edit, const std::string& text);

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
  void Step();
  void StepOnce();

  struct Action {
    std::function<bool()> ready;
    std::function<Args()> act;
    std::function<bool()> until;  // set for a repeated action
  };
  std::string display_;
  std::vector<Action> actions_;
  std::size_t next_ = 0;
  pid_t running_ = -1;
  bool stepping_ = false;
  std::chrono::steady_clock::time_point deadline_{};
  std::function<void()> giveUp_;
  bool gaveUp_ = false;
};

// A visible top-level window with this title; null when there is none.
HWND ShownWindow(const wchar_t* title);
// The text of a window.
std::wstring TextOf(HWND h);
// The row of a list box that reads `text`; -1 when none does.
int ListRowOf(HWND list, const std::wstring& text);
// The middle of a list box's row on the screen, a little in from its left.
POINT ListRowPoint(HWND list, int row);

}  // namespace orv::test
