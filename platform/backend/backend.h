// The display behind the window layer, kept behind a small interface: the
// headless backend (the default) composes top-level windows on a virtual
// screen; a later X11 backend maps them to real windows. Input comes in
// through orv::platform::Inject* (platform/input.h) from either.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/gdi/gdi_surface.h"
#include "platform/user/window.h"

namespace orv::platform {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual SIZE ScreenSize() const = 0;
  // Does a person see the windows (MessageBox waits for an answer then)?
  virtual bool ShowsWindows() const { return false; }
  // A top-level window was created, moved, resized, shown, hidden,
  // activated or destroyed (called on any thread, no lock held).
  virtual void WindowChanged(HWND toplevel) = 0;
  // Pixels of a top-level window's surface changed (window coordinates); a
  // DC on it was released. Called on the drawing thread, no lock held.
  virtual void SurfaceDamaged(HWND /*toplevel*/, const RECT& /*area*/) {}
  // The cursor shape changed (SetCursor).
  virtual void CursorChanged(HCURSOR /*cursor*/) {}
  // The clipboard's text (platform/backend/clipboard.h); the default keeps it
  // in the process. Called on window threads.
  virtual bool SetClipboardText(const std::wstring& text);
  virtual std::optional<std::wstring> GetClipboardText();

 private:
  std::mutex clipMutex_;
  std::optional<std::wstring> clip_;
};

// The headless backend: a virtual screen of `size` (1280 x 800 by default).
std::unique_ptr<Backend> MakeHeadlessBackend(SIZE size = SIZE{1280, 800});
// Installs a backend (null: the headless default). Call before windows exist.
void SetBackend(std::unique_ptr<Backend> backend);
Backend& CurrentBackend();

// The screen as the user would see it: the desktop colour, then every visible
// top-level window that is not minimised, bottom of the z-order first.
orv::gdi::SurfacePtr ComposeScreen();
// A copy of a window's pixels (its window rectangle, frame included).
orv::gdi::SurfacePtr CaptureWindow(HWND hwnd);

}  // namespace orv::platform
