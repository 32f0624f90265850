// The X11 display: every top-level window is an X window, its surface is put
// on the screen where it changed, and X input comes in through Inject*. One
// thread of the backend owns the X connection and sleeps in poll() on it, so
// an idle program uses no CPU; the window threads keep their own queues.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/backend/backend.h"

namespace orv::platform {

// Opens the display (null or empty: $DISPLAY). Null when it cannot be opened
// (the reason in *error).
std::unique_ptr<Backend> MakeX11Backend(const char* display, std::string* error);

// The environment variable that keeps the program on the headless screen.
inline constexpr const char* kHeadlessVariable = "ORVANDEL_HEADLESS";

// Set to 1, surfaces go to the server with XPutImage even where MIT-SHM
// works (as on a remote display).
inline constexpr const char* kNoShmVariable = "ORVANDEL_NO_SHM";
// Does the current backend put surfaces through MIT-SHM?
bool X11PutsWithShm();

// The X window of a top-level window (0 when it has none or the backend is
// not X11); for tests that look at the X side.
unsigned long X11WindowOf(HWND hwnd);

// For tests: called on the X thread before it handles an X event of a
// top-level window (the event's type, the window), so that a test can hold
// the thread there and order its work against the window threads'. An empty
// function removes it.
void SetX11EventHook(std::function<void(int type, HWND hwnd)> hook);

enum class DisplayChoice { X11, Headless, NoDisplay };
// Installs the backend for a program start: headless when ORVANDEL_HEADLESS=1,
// X11 when $DISPLAY opens; NoDisplay (nothing installed, reason in *error)
// otherwise.
DisplayChoice ChooseDisplay(std::string* error);

namespace x11 {
// The virtual-key code of an X key symbol (0 when it has none).
int VirtualKeyOf(unsigned long keysym);
}  // namespace x11

}  // namespace orv::platform
