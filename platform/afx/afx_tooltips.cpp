// EnableToolTips: one tooltip per thread follows the pointer over windows
// that enabled tooltips; OnToolHitTest names the tool under it (by default
// the child control there) and the window answers TTN_NEEDTEXT.
#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "platform/afx/afx_wnd.h"
#include "platform/comctl/commctrl.h"

namespace {

// Guards the set returned by Enabled(), which every thread shares. The tooltip state itself is per
// thread and takes no lock.
std::mutex g_enabledMutex;
// Takes no lock of its own, so callers hold g_enabledMutex around each use. The set is never freed
// and stays usable during program exit.
std::set<HWND>& Enabled() {
  static auto* set = new std::set<HWND>;
  return *set;
}

// `current` describes a tool registered with `tip` only while `has` is true; otherwise its
// contents are stale.
struct ThreadTip {
  HWND tip = nullptr;
  TOOLINFO current{};
  bool has = false;
};
thread_local ThreadTip g_tip;

bool IsEnabled(HWND h) {
  std::lock_guard<std::mutex> lk(g_enabledMutex);
  return Enabled().count(h) != 0;
}

// The search starts at h itself. It ends at the first window without WS_CHILD, because GetParent
// on a popup gives its owner, whose setting must not apply.
HWND EnabledAncestor(HWND h) {
  for (; h; h = (::GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD) ? ::GetParent(h) : nullptr) {
    if (IsEnabled(h)) return h;
  }
  return nullptr;
}

void DropTool() {
  if (g_tip.has && ::IsWindow(g_tip.tip)) ::SendMessage(g_tip.tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&g_tip.current));
  g_tip.has = false;
}

}  // namespace

// The result is the previous setting, not success: enabling a window for the first time returns
// FALSE.
BOOL CWnd::EnableToolTips(BOOL enable) {
  if (!m_hWnd) return FALSE;
  InitCommonControls();
  std::lock_guard<std::mutex> lk(g_enabledMutex);
  const bool was = Enabled().count(m_hWnd) != 0;
  if (enable) Enabled().insert(m_hWnd);
  else Enabled().erase(m_hWnd);
  return was;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFO* ti) const {
  HWND child = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE);
  if (!child || child == m_hWnd) return -1;
  const int id = ::GetDlgCtrlID(child);
  // Controls without a usable id, such as static labels with id -1, count as no tool.
  if (id == 0 || id == -1) return -1;
  if (ti) {
    ti->hwnd = m_hWnd;
    ti->uId = reinterpret_cast<UINT_PTR>(child);
    ti->uFlags = TTF_IDISHWND;
    ti->lpszText = LPSTR_TEXTCALLBACK;
  }
  return id;
}

// Called for every message the framework pre-translates.
void AfxRelayToolTipMessage(const MSG* msg) {
  if (msg->message != WM_MOUSEMOVE && msg->message != WM_LBUTTONDOWN && msg->message != WM_RBUTTONDOWN &&
      msg->message != WM_MOUSELEAVE) {
    return;
  }
  HWND owner = EnabledAncestor(msg->hwnd);
  if (!owner) {
    if (g_tip.has) {
      ::SendMessage(g_tip.tip, TTM_POP, 0, 0);
      DropTool();
    }
    return;
  }
  CWnd* wnd = CWnd::FromHandle(owner);
  POINT p{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
  ::MapWindowPoints(msg->hwnd, owner, &p, 1);
  TOOLINFO ti{};
  ti.cbSize = sizeof ti;
  const INT_PTR hit = wnd->OnToolHitTest(CPoint(p), &ti);
  // The tip is owned by the root window and dies with it, so the stored handle may be stale. A new
  // tip knows no tools, hence `has` is reset.
  if (!g_tip.tip || !::IsWindow(g_tip.tip)) {
    g_tip.tip = ::CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, TOOLTIPS_CLASS, L"", WS_POPUP, 0, 0, 0, 0,
                                 ::GetAncestor(owner, GA_ROOT), nullptr, nullptr, nullptr);
    g_tip.has = false;
  }
  if (hit < 0) {
    DropTool();
  } else if (!g_tip.has || g_tip.current.hwnd != ti.hwnd || g_tip.current.uId != ti.uId) {
    // The old tool goes first, since DropTool finds it through g_tip.current, which the next line
    // overwrites.
    DropTool();
    g_tip.current = ti;
    g_tip.has = ::SendMessage(g_tip.tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
  }
  MSG copy = *msg;
  ::SendMessage(g_tip.tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
}
