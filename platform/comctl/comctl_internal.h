// Helpers shared by the common controls: per-window state in the first
// extra slot, the control's font, notifications to the parent.
#pragma once

#include <string>
#include <utility>

#include "platform/comctl/commctrl.h"
#include "platform/gdi/gdi.h"
#include "platform/user/dialog.h"
#include "platform/user/input.h"

namespace orv::comctl {

template <class T>
T* StateOf(HWND h) {
  return reinterpret_cast<T*>(::GetWindowLongPtr(h, 0));
}

inline DWORD StyleOf(HWND h) { return static_cast<DWORD>(::GetWindowLongPtr(h, GWL_STYLE)); }

inline HFONT FontOf(HWND h) {
  HFONT f = reinterpret_cast<HFONT>(::SendMessage(h, WM_GETFONT, 0, 0));
  return f ? f : static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

int TextHeightOf(HWND h);

// Sends WM_NOTIFY to the parent with the header filled in.
LRESULT NotifyParent(HWND h, NMHDR& hdr, UINT code);

// Registers one class of this layer (idempotent), one LONG_PTR of extra bytes.
void RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style = CS_DBLCLKS);

void RegisterListView();
void RegisterHeader();
void RegisterTreeView();
void RegisterToolTips();
void RegisterProgress();
void RegisterTrackbar();

int CopyText(const std::wstring& text, LPWSTR buf, int max);

// A handler per message: a sorted table the window procedures look up.
template <class State>
struct MessageHandler {
  UINT message;
  LRESULT (*handler)(HWND, State&, UINT, WPARAM, LPARAM);
};

template <class State, std::size_t N>
LRESULT Dispatch(const MessageHandler<State> (&table)[N], HWND h, State& s, UINT msg, WPARAM w, LPARAM l) {
  for (const MessageHandler<State>& e : table) {
    if (e.message == msg) return e.handler(h, s, msg, w, l);
  }
  return ::DefWindowProc(h, msg, w, l);
}

// Runs WM_NCCREATE / WM_NCDESTROY for a control whose state is a `State`
// and passes everything else to `table`.
template <class State, std::size_t N>
LRESULT ControlProc(const MessageHandler<State> (&table)[N], HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    ::SetWindowLongPtr(h, 0, reinterpret_cast<LONG_PTR>(new State));
    return ::DefWindowProc(h, msg, w, l);
  }
  State* s = StateOf<State>(h);
  if (!s) return ::DefWindowProc(h, msg, w, l);
  if (msg == WM_NCDESTROY) {
    LRESULT r = Dispatch(table, h, *s, msg, w, l);
    ::SetWindowLongPtr(h, 0, 0);
    delete s;
    return r;
  }
  return Dispatch(table, h, *s, msg, w, l);
}

}  // namespace orv::comctl
