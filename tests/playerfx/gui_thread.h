// A GUI thread owning a view window and its picture control, counting the
// position notices it is sent (WM_PLAYER_NOTIFY with lParam 0) and the
// start and end notices (lParam 6 and 7).
#pragma once

#include <atomic>
#include <thread>

#include "platform/core/message.h"
#include "platform/core/thread.h"
#include "player/view_notify.h"

struct GuiThread {
  std::atomic<HWND> window{nullptr}, control{nullptr};
  std::atomic<int> notices{0}, starts{0}, ends{0};
  std::atomic<DWORD> id{0};
  std::thread thread;

  GuiThread() {
    std::atomic<bool> ready{false};
    thread = std::thread([&] {
      id = GetCurrentThreadId();
      window = CreateMessageWindow([this](HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == orv::player::WM_PLAYER_NOTIFY && w == 0) {
          if (l == 0) ++notices;
          if (l == 6) ++starts;
          if (l == 7) ++ends;
        }
        return 0;
      });
      control = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
      ready = true;
      MSG msg;
      while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
    });
    while (!ready) std::this_thread::yield();
  }
  ~GuiThread() {
    PostThreadMessage(id, WM_QUIT, 0, 0);
    thread.join();
  }
};
