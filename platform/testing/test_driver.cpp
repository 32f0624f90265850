// The test driver and the message spy.
#include "platform/testing/test_driver.h"

#include <algorithm>
#include <cwctype>

#include "platform/afx/afx_gdi.h"
#include "platform/afx/afx_wnd.h"
#include "platform/backend/backend.h"
#include "platform/image/image.h"
#include "platform/user/window_internal.h"

namespace orv::platform::test {

namespace {

// Walks the z-order from the top; minimized windows are skipped although they can count as
// visible.
HWND TopMostVisible() {
  HWND found = nullptr;
  for (HWND h = ::GetTopWindow(nullptr); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (::IsWindowVisible(h) && !::IsIconic(h)) {
      found = h;
      break;
    }
  }
  return found;
}

// Pixels hold red in bits 16 to 23 while COLORREF holds it in the low byte, so 0x112233 becomes
// 0x332211. The top byte is dropped.
COLORREF ToColorRef(std::uint32_t px) {
  return RGB(static_cast<BYTE>((px >> 16) & 0xFF), static_cast<BYTE>((px >> 8) & 0xFF), static_cast<BYTE>(px & 0xFF));
}

}  // namespace

Driver::Driver() {
  SetVirtualClock(true);
  SetThreadIdleHook([this] { return OnIdle(); });
}

Driver::~Driver() {
  // The hook captures this, so it goes first: nothing below may run a queued step on a
  // half-destroyed driver.
  SetThreadIdleHook(nullptr);
  // Leave nothing behind for the next test: windows, capture, pressed buttons.
  std::vector<HWND> mine;
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND h, LPARAM p) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&mine));
  // Destroying one window can take others with it, so IsWindow skips those already gone.
  for (HWND h : mine) {
    if (::IsWindow(h)) ::DestroyWindow(h);
  }
  ::ReleaseCapture();
  POINT p;
  ::GetCursorPos(&p);
  // A negative value has the high bit set, which means the button is down.
  if (::GetAsyncKeyState(VK_LBUTTON) < 0) InjectMouseButton(p, MouseButton::Left, false);
  for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
    if (::GetAsyncKeyState(vk) < 0) InjectKey(vk, false);
  }
  MSG m;
  while (::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  AfxDeleteTempMaps();
  SetVirtualClock(false);
}

// Runs one queued step per call and returns true, or returns false when nothing is queued and no
// modal loop is running. A modal loop left without steps is ended and noted in stuck_.
bool Driver::OnIdle() {
  if (steps_.empty()) {
    bool modal;
    {
      // The lock covers just the read of modalDepth and is released before the window calls below.
      std::lock_guard<std::mutex> lk(detail::CoreMutex());
      detail::Queue* q = detail::CurrentQueue(false);
      modal = q && q->modalDepth > 0;
    }
    if (!modal) return false;
    // Nothing left to do inside a modal loop: end it rather than hang.
    stuck_ = true;
    HWND active = ::GetActiveWindow();
    if (!active) active = TopMostVisible();
    if (active) ::EndDialog(active, -1);
    return true;
  }
  // Taken off the queue before it runs: a step that opens a modal loop re-enters OnIdle, which
  // must see the next step and not this one.
  std::function<void()> step = std::move(steps_.front());
  steps_.pop_front();
  // Steps queued by this step run before the ones queued earlier (a step
  // that opens a nested modal loop brings the steps for it).
  std::size_t savedInsert = insertAt_;
  ++depth_;
  insertAt_ = 0;
  step();
  --depth_;
  insertAt_ = savedInsert;
  return true;
}

// Outside a step this appends. Inside one it inserts at insertAt_, which counts up: with B
// waiting, a step that adds C and then D leaves C, D, B.
void Driver::Then(std::function<void()> step) {
  if (depth_ > 0) {
    // A nested modal loop may already have consumed steps added earlier, so the position is held
    // within the queue.
    std::size_t at = std::min(insertAt_++, steps_.size());
    steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(at), std::move(step));
  } else {
    steps_.push_back(std::move(step));
  }
}

std::size_t Driver::PendingSteps() const { return steps_.size(); }

HWND Driver::FindTopLevel(LPCWSTR title) const {
  for (HWND h = ::GetTopWindow(nullptr); h; h = ::GetWindow(h, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(h)) continue;
    wchar_t buf[512];
    ::GetWindowText(h, buf, 512);
    if (!title || std::wstring(buf) == title) return h;
  }
  return nullptr;
}

// Searches depth first: a child's descendants come before its next sibling. The root itself is not
// tested.
HWND Driver::FindById(HWND root, int id) const {
  for (HWND c = ::GetWindow(root, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (::GetDlgCtrlID(c) == id) return c;
    if (HWND d = FindById(c, id)) return d;
  }
  return nullptr;
}

HWND Driver::Find(int id) const {
  HWND root = ::GetActiveWindow();
  if (!root || !::IsWindowVisible(root)) root = TopMostVisible();
  return root ? FindById(root, id) : nullptr;
}

POINT Driver::CenterOf(HWND hwnd) const {
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

POINT Driver::ScreenPoint(HWND hwnd, POINT client) const {
  ::ClientToScreen(hwnd, &client);
  return client;
}

void Driver::MoveTo(POINT screen) {
  InjectMouseMove(screen);
  RunUntilIdle();
}

void Driver::ButtonDown(POINT screen, MouseButton button) {
  MoveTo(screen);
  InjectMouseButton(screen, button, true);
  RunUntilIdle();
}

void Driver::ButtonUp(POINT screen, MouseButton button) {
  InjectMouseButton(screen, button, false);
  RunUntilIdle();
}

void Driver::Click(POINT screen, MouseButton button) {
  ButtonDown(screen, button);
  ButtonUp(screen, button);
}

void Driver::DoubleClick(POINT screen) {
  Click(screen);
  // This is the virtual clock, so the gap between the clicks does not depend on how fast the test
  // runs.
  AdvanceClock(50);
  Click(screen);
}

void Driver::Drag(POINT from, POINT to, int steps) {
  ButtonDown(from);
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    // Multiplied before dividing, so the last point is exactly the target: x from 0 to 10 in 4
    // steps gives 2, 5, 7, 10. At least one step is needed, or this would divide by zero.
    POINT p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
    MoveTo(p);
  }
  ButtonUp(to);
}

void Driver::Wheel(POINT screen, int delta) {
  InjectMouseWheel(screen, delta);
  RunUntilIdle();
}

void Driver::KeyDown(int vk, wchar_t ch) {
  InjectKey(vk, true, ch);
  RunUntilIdle();
}

void Driver::KeyUp(int vk) {
  InjectKey(vk, false);
  RunUntilIdle();
}

void Driver::Key(int vk, wchar_t ch) {
  KeyDown(vk, ch);
  KeyUp(vk);
}

void Driver::KeyWithShift(int vk) {
  KeyDown(VK_SHIFT);
  Key(vk);
  KeyUp(VK_SHIFT);
}

void Driver::Type(const std::wstring& text) {
  for (wchar_t ch : text) {
    int vk = 0xE7;  // VK_PACKET: a character without a key of its own
    bool shift = false;
    // Virtual key codes of letters and digits equal the uppercase ASCII codes, so 'b' goes out as
    // key 0x42 with the character 'b'.
    if (ch >= L'a' && ch <= L'z') {
      vk = ch - L'a' + 'A';
    } else if (ch >= L'A' && ch <= L'Z') {
      vk = ch;
      shift = true;
    } else if (ch >= L'0' && ch <= L'9') {
      vk = ch;
    } else if (ch == L' ') {
      vk = VK_SPACE;
    }
    if (shift) KeyDown(VK_SHIFT);
    Key(vk, ch);
    if (shift) KeyUp(VK_SHIFT);
  }
}

int Driver::RunUntilIdle(int maxMessages) {
  int n = 0;
  MSG m;
  // maxMessages ends the loop when handling messages keeps posting new ones.
  while (n < maxMessages && ::PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    // Put back with its exit code so that an enclosing or later message loop still sees it; it is
    // not counted.
    if (m.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    ++n;
    if (!AfxPreTranslateMessage(&m)) {
      ::TranslateMessage(&m);
      ::DispatchMessage(&m);
    }
  }
  return n;
}

void Driver::AdvanceClock(DWORD ms) {
  // The qualified name is needed: without it the member would call itself.
  orv::platform::AdvanceClock(ms);
  RunUntilIdle();
}

void Driver::AdvanceClockBy(DWORD totalMs, DWORD step) {
  step = std::max<DWORD>(step, 1);
  // 250 ms in steps of 100 advances by 100, 100 and 50, with messages handled at each intermediate
  // time.
  for (DWORD done = 0; done < totalMs; done += step) AdvanceClock(std::min(step, totalMs - done));
}

bool Driver::SaveScreen(const std::string& pngPath) const {
  orv::gdi::SurfacePtr s = ComposeScreen();
  return s && orv::image::SaveSurface(*s, pngPath, orv::image::Format::Png);
}

bool Driver::SaveWindow(HWND hwnd, const std::string& pngPath) const {
  orv::gdi::SurfacePtr s = CaptureWindow(hwnd);
  return s && orv::image::SaveSurface(*s, pngPath, orv::image::Format::Png);
}

COLORREF Driver::ScreenPixel(int x, int y) const {
  orv::gdi::SurfacePtr s = ComposeScreen();
  if (!s || x < 0 || y < 0 || x >= s->Width() || y >= s->Height()) return CLR_INVALID;
  return ToColorRef(s->Row(y)[x]);
}

COLORREF Driver::ClientPixel(HWND hwnd, int x, int y) const {
  orv::gdi::SurfacePtr s = CaptureWindow(hwnd);
  RECT wr{};
  ::GetWindowRect(hwnd, &wr);
  POINT c{x, y};
  ::ClientToScreen(hwnd, &c);
  // The image starts at the window's corner, not the client area's. With the window at (100, 100)
  // and its client area at (104, 123), client point (5, 5) is screen (109, 128) and image (9, 28).
  int px = c.x - wr.left, py = c.y - wr.top;
  if (!s || px < 0 || py < 0 || px >= s->Width() || py >= s->Height()) return CLR_INVALID;
  std::lock_guard<std::mutex> lk(s->mutex);
  return ToColorRef(s->Row(py)[px]);
}

// ---- message spy ----------------------------------------------------------------

struct MessageSpy::State {
  // Guards only and entries; all is set before the state is registered and not changed later.
  std::mutex mu;
  bool all = false;
  std::vector<HWND> only;
  std::vector<Entry> entries;
};

namespace {

struct SpyRegistry {
  std::mutex mu;
  std::vector<std::weak_ptr<MessageSpy::State>> spies;
};

SpyRegistry& Spies() {
  // Not deleted, so spies destroyed late at program exit still find it.
  static auto* r = new SpyRegistry;
  return *r;
}

void Observe(HWND h, UINT msg, WPARAM w, LPARAM l) {
  std::vector<std::shared_ptr<MessageSpy::State>> live;
  {
    // The registry lock is held just long enough to copy strong references. Entries are added
    // without it, and the state of a spy destroyed meanwhile lives until this call lets go.
    std::lock_guard<std::mutex> lk(Spies().mu);
    for (auto& wp : Spies().spies) {
      if (auto s = wp.lock()) live.push_back(std::move(s));
    }
  }
  for (auto& s : live) {
    std::lock_guard<std::mutex> lk(s->mu);
    if (s->all || std::find(s->only.begin(), s->only.end(), h) != s->only.end())
      s->entries.push_back(MessageSpy::Entry{h, msg, w, l});
  }
}

void Register(const std::shared_ptr<MessageSpy::State>& s) {
  std::lock_guard<std::mutex> lk(Spies().mu);
  // The first spy installs the observer and the destructor of the last removes it, both under the
  // registry lock, so that the list and the observer stay in step.
  if (Spies().spies.empty()) SetMessageObserver(Observe);
  Spies().spies.push_back(s);
}

}  // namespace

MessageSpy::MessageSpy() : state_(std::make_shared<State>()) {
  state_->all = true;
  Register(state_);
}

MessageSpy::MessageSpy(HWND only) : state_(std::make_shared<State>()) {
  state_->only.push_back(only);
  Register(state_);
}

MessageSpy::~MessageSpy() {
  std::lock_guard<std::mutex> lk(Spies().mu);
  auto& v = Spies().spies;
  // Expired entries go too. This spy's own state is still held by state_, so it can be locked and
  // matched by pointer.
  v.erase(std::remove_if(v.begin(), v.end(),
                         [this](const std::weak_ptr<State>& w) {
                           auto s = w.lock();
                           return !s || s == state_;
                         }),
          v.end());
  if (v.empty()) SetMessageObserver(nullptr);
}

void MessageSpy::Watch(HWND hwnd) {
  std::lock_guard<std::mutex> lk(state_->mu);
  state_->only.push_back(hwnd);
}

void MessageSpy::Clear() {
  std::lock_guard<std::mutex> lk(state_->mu);
  state_->entries.clear();
}

// Returns a copy taken under the lock, so callers can walk it while messages are still being
// recorded.
std::vector<MessageSpy::Entry> MessageSpy::Entries() const {
  std::lock_guard<std::mutex> lk(state_->mu);
  return state_->entries;
}

// A null hwnd means every window and an empty keep means every message; the order of arrival is
// kept.
std::vector<UINT> MessageSpy::Messages(HWND hwnd, const std::vector<UINT>& keep) const {
  std::vector<UINT> out;
  for (const Entry& e : Entries()) {
    if (hwnd && e.hwnd != hwnd) continue;
    if (!keep.empty() && std::find(keep.begin(), keep.end(), e.message) == keep.end()) continue;
    out.push_back(e.message);
  }
  return out;
}

std::size_t MessageSpy::Count(UINT message, HWND hwnd) const {
  std::size_t n = 0;
  for (const Entry& e : Entries()) {
    if (e.message == message && (!hwnd || e.hwnd == hwnd)) ++n;
  }
  return n;
}

// The index counts in the full Entries() list even when hwnd is given, so two results can be
// compared for order. The result is -1 when nothing matches.
int MessageSpy::IndexOf(UINT message, HWND hwnd) const {
  auto entries = Entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].message == message && (!hwnd || entries[i].hwnd == hwnd)) return static_cast<int>(i);
  }
  return -1;
}

std::vector<std::pair<int, int>> CommandsOf(const MessageSpy& spy, HWND parent) {
  std::vector<std::pair<int, int>> out;
  for (const auto& e : spy.Entries()) {
    // WM_COMMAND carries the control id in the low word and the notification code in the high
    // word: wParam 0x00010064 gives (100, 1).
    if (e.hwnd == parent && e.message == WM_COMMAND) out.emplace_back(LOWORD(e.wParam), HIWORD(e.wParam));
  }
  return out;
}

}  // namespace orv::platform::test
