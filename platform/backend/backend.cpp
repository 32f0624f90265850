// Backend selection, the headless backend and screen composition.
#include "platform/backend/backend.h"

#include "platform/backend/clipboard.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/user/window_internal.h"

namespace orv::platform {
namespace {

// A display with no screen behind it. WindowChanged has nothing to do because ComposeScreen reads
// the window table afresh on each call, and the clipboard is the base class's in-process store.
class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(SIZE size) : size_(size) {}
  SIZE ScreenSize() const override { return size_; }
  void WindowChanged(HWND) override {}

 private:
  SIZE size_;
};

// Allocated once and not deleted, so threads still running while static destructors run can go on
// locking it; Slot follows the same pattern.
std::mutex& BackendMutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::unique_ptr<Backend>& Slot() {
  static auto* b = new std::unique_ptr<Backend>;
  return *b;
}

// Copies a w x h block, testing each pixel against both surfaces, so offsets may be negative or
// run past an edge: with dx = -5, columns 0 to 4 are skipped and column 5 lands at 0. It takes no
// lock; callers hold the source's mutex.
void CopyInto(orv::gdi::Surface& dst, orv::gdi::Surface& src, int dx, int dy, int sx, int sy, int w, int h) {
  for (int y = 0; y < h; ++y) {
    int ty = dy + y, fy = sy + y;
    if (ty < 0 || ty >= dst.Height() || fy < 0 || fy >= src.Height()) continue;
    for (int x = 0; x < w; ++x) {
      int tx = dx + x, fx = sx + x;
      if (tx < 0 || tx >= dst.Width() || fx < 0 || fx >= src.Width()) continue;
      dst.Row(ty)[tx] = src.Row(fy)[fx];
    }
  }
}

}  // namespace

bool Backend::SetClipboardText(const std::wstring& text) {
  std::lock_guard<std::mutex> lk(clipMutex_);
  clip_ = text;
  return true;
}

// Returns nullopt until the first SetClipboardText; after that even an empty string counts as
// text.
std::optional<std::wstring> Backend::GetClipboardText() {
  std::lock_guard<std::mutex> lk(clipMutex_);
  return clip_;
}

bool SetClipboardText(const std::wstring& text) { return CurrentBackend().SetClipboardText(text); }

std::optional<std::wstring> GetClipboardText() { return CurrentBackend().GetClipboardText(); }

std::unique_ptr<Backend> MakeHeadlessBackend(SIZE size) { return std::make_unique<HeadlessBackend>(size); }

// Replacing a backend destroys the old one, which ends the references CurrentBackend handed out
// before.
void SetBackend(std::unique_ptr<Backend> backend) {
  std::lock_guard<std::mutex> lk(BackendMutex());
  Slot() = backend ? std::move(backend) : MakeHeadlessBackend();
  SIZE s = Slot()->ScreenSize();
  orv::gdi::SetScreenSize(s.cx, s.cy);
}

// Installs the headless default on first use. The lock covers only the lookup, not the caller's
// use of the reference.
Backend& CurrentBackend() {
  std::lock_guard<std::mutex> lk(BackendMutex());
  if (!Slot()) {
    Slot() = MakeHeadlessBackend();
    SIZE s = Slot()->ScreenSize();
    orv::gdi::SetScreenSize(s.cx, s.cy);
  }
  return *Slot();
}

orv::gdi::SurfacePtr ComposeScreen() {
  SIZE size = CurrentBackend().ScreenSize();
  auto screen = std::make_shared<orv::gdi::Surface>(size.cx, size.cy);
  const std::uint32_t desktop = ::GetSysColor(COLOR_DESKTOP);
  // COLORREF keeps red in the low byte, surface pixels keep it in bits 16 to 23: 0x112233 becomes
  // 0x332211.
  const std::uint32_t px = ((desktop & 0xFF) << 16) | (desktop & 0xFF00) | ((desktop >> 16) & 0xFF);
  for (int y = 0; y < size.cy; ++y) std::fill_n(screen->Row(y), size.cx, px);
  struct Layer {
    orv::gdi::SurfacePtr surface;
    RECT rect;
  };
  // Holding shared surfaces lets the pixels be copied after CoreMutex is released.
  std::vector<Layer> layers;
  {
    std::lock_guard<std::mutex> lk(detail::CoreMutex());
    const auto& tops = detail::TopLevels();
    // Walked in reverse so that higher windows are copied later and cover lower ones.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
      detail::Window* w = detail::FindRealLocked(*it);
      if (!w || !w->surface || !detail::VisibleLocked(w)) continue;
      layers.push_back({w->surface, w->rect});
    }
  }
  for (Layer& l : layers) {
    std::lock_guard<std::mutex> lk(l.surface->mutex);
    CopyInto(*screen, *l.surface, l.rect.left, l.rect.top, 0, 0, l.rect.right - l.rect.left, l.rect.bottom - l.rect.top);
  }
  return screen;
}

orv::gdi::SurfacePtr CaptureWindow(HWND hwnd) {
  orv::gdi::SurfacePtr src;
  POINT origin{};
  int w = 0, h = 0;
  {
    std::lock_guard<std::mutex> lk(detail::CoreMutex());
    detail::Window* win = detail::FindRealLocked(hwnd);
    if (!win) return nullptr;
    src = detail::SurfaceOfLocked(*win);
    detail::Window* root = win;
    while (root->parent) root = detail::FindRealLocked(root->parent);
    POINT o = detail::WindowOriginLocked(*win);
    // The surface is addressed from the root window's corner: a root at (100, 50) and a child at
    // (130, 90) give (30, 40).
    origin = POINT{o.x - root->rect.left, o.y - root->rect.top};
    w = win->rect.right - win->rect.left;
    h = win->rect.bottom - win->rect.top;
  }
  // An empty window still yields a 1 x 1 image; null is returned only for an unknown handle.
  auto out = std::make_shared<orv::gdi::Surface>(std::max(1, w), std::max(1, h));
  if (!src) return out;
  std::lock_guard<std::mutex> lk(src->mutex);
  CopyInto(*out, *src, 0, 0, origin.x, origin.y, w, h);
  return out;
}

}  // namespace orv::platform

namespace orv::platform::detail {

SIZE BackendScreenSize() { return CurrentBackend().ScreenSize(); }

void BackendWindowChanged(HWND toplevel) { CurrentBackend().WindowChanged(toplevel); }

void BackendSurfaceDamaged(HWND toplevel, const RECT& area) { CurrentBackend().SurfaceDamaged(toplevel, area); }

void BackendCursorChanged(HCURSOR cursor) { CurrentBackend().CursorChanged(cursor); }

}  // namespace orv::platform::detail
