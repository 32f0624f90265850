// CWnd: the handle map, AfxWndProc, message routing, reflection, creation
// and subclassing.
#include "platform/afx/afx_wnd.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/afx/afx_dialog.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

namespace orv::platform {
void SetThreadCreateHook(std::function<void(HWND)> hook);  // window.cpp
}

namespace {

// `permanent` points to objects owned elsewhere, while `temporary` owns the wrappers made by
// FromHandle. The mutex is not recursive, so code holding it must not call a method that locks it
// again.
struct HandleMap {
  std::mutex mu;
  std::unordered_map<HWND, CWnd*> permanent;
  std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
};

// The map is never freed, so window objects destroyed during program exit can still use it.
HandleMap& Map() {
  static auto* m = new HandleMap;
  return *m;
}

// The messages being handled on this thread (innermost last), for Default().
thread_local std::vector<MSG> t_current;

// The CWnd waiting for its window in CreateEx (the create hook binds it).
thread_local CWnd* t_wndInit = nullptr;

}  // namespace

// ---- handle map ---------------------------------------------------------------

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (m_hWnd) {
    // The handle is kept in a local because UnsubclassWindow clears m_hWnd before DestroyWindow
    // needs it.
    HWND h = m_hWnd;
    if (::IsWindow(h) && FromHandlePermanent(h) == this) {
      // The object goes first: stop routing to it, then destroy the window.
      UnsubclassWindow();
      ::DestroyWindow(h);
    } else {
      // The window is gone or the map names another object, so only this object's own link is
      // removed and no window is destroyed.
      Detach();
    }
  }
}

// Finds only objects bound through Attach, not temporary wrappers. Routing depends on this, since
// a plain wrapper has no handlers of a derived class.
CWnd* PASCAL CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::mutex> lk(Map().mu);
  auto it = Map().permanent.find(hwnd);
  return it == Map().permanent.end() ? nullptr : it->second;
}

// Gives null only for a null handle; otherwise it returns the bound object or makes a wrapper. The
// map owns that wrapper and may drop it once the window is gone, or when Attach binds a real
// object, so callers should not keep the pointer.
CWnd* PASCAL CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  std::lock_guard<std::mutex> lk(Map().mu);
  auto it = Map().permanent.find(hwnd);
  if (it != Map().permanent.end()) return it->second;
  auto& temp = Map().temporary;
  // Drop wrappers of windows that are gone, so the map stays small.
  if (temp.size() > 64) {
    for (auto t = temp.begin(); t != temp.end();) {
      if (!::IsWindow(t->first)) {
        // Clearing the handle first makes the wrapper's destructor do nothing. Otherwise it would
        // call FromHandlePermanent and lock the mutex this thread already holds.
        t->second->m_hWnd = nullptr;
        t = temp.erase(t);
      } else {
        ++t;
      }
    }
  }
  // The subscript creates an empty slot for an unknown handle, and the test below then fills it.
  auto& slot = temp[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

// Binds without touching the window procedure, so messages do not reach this object until it is
// subclassed. It fails if this object already has a window.
BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd) return FALSE;
  std::lock_guard<std::mutex> lk(Map().mu);
  auto it = Map().temporary.find(hwnd);
  if (it != Map().temporary.end()) {
    // As in FromHandle, the wrapper must lose its handle before it is erased under the lock.
    it->second->m_hWnd = nullptr;
    Map().temporary.erase(it);
  }
  Map().permanent[hwnd] = this;
  m_hWnd = hwnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) {
    std::lock_guard<std::mutex> lk(Map().mu);
    auto it = Map().permanent.find(h);
    // The entry is removed only if it still names this object. A later Attach by another object
    // may have replaced it, and that binding must survive.
    if (it != Map().permanent.end() && it->second == this) Map().permanent.erase(it);
  }
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  // Runs after the binding but before the procedure is swapped, so an override can use m_hWnd
  // while messages still go to the old procedure.
  PreSubclassWindow();
  auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
  // If AfxWndProc was already installed, storing it as the super procedure would make
  // DefWindowProc call back into it without end.
  if (old != &AfxWndProc) m_pfnSuper = old;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  HWND h = ::GetDlgItem(parent->GetSafeHwnd(), static_cast<int>(id));
  return h ? SubclassWindow(h) : FALSE;
}

// Restores the earlier procedure, if one was saved, and unbinds. The window itself lives on and
// its handle is returned.
HWND CWnd::UnsubclassWindow() {
  if (m_hWnd && m_pfnSuper) ::SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
  m_pfnSuper = nullptr;
  return Detach();
}

void CWnd::DetachOnDestroy() {
  // The link is cut before PostNcDestroy, so if that deletes the object, the destructor finds
  // m_hWnd null and leaves the window alone.
  UnsubclassWindow();
  PostNcDestroy();  // may delete this
}

// ---- routing -----------------------------------------------------------------------

namespace orv::afx {
void ForgetSystemMenu(HWND hwnd);  // afx_menu.cpp
}

namespace {

LRESULT ReportWndProcException(HWND hwnd, UINT message, const char* what) {
  std::fprintf(stderr, "orvandel: an action failed: %s\n", what);
  // The message box runs its own message loop, so further failures can arrive while it is open.
  // They are printed but do not open a second box.
  thread_local bool reporting = false;
  if (!reporting && message != WM_PAINT && message != WM_NCDESTROY && message != WM_DESTROY) {
    reporting = true;
    const CString text = CString(L"The action could not be completed.\n\n") + CString(what);
    HWND owner = ::IsWindow(hwnd) ? ::GetAncestor(hwnd, GA_ROOT) : nullptr;
    ::MessageBoxW(owner, text, nullptr, MB_OK | MB_ICONERROR);
    reporting = false;
  }
  // Without this the area stays invalid, and the failed WM_PAINT would be sent again and again.
  if (message == WM_PAINT && ::IsWindow(hwnd)) ::ValidateRect(hwnd, nullptr);
  // The value -1 from WM_CREATE makes window creation fail; for other messages 0 is returned.
  return message == WM_CREATE ? -1 : 0;
}

}  // namespace

// The message is recorded so that Default() and ReflectLastMsg can find it, then handed to the
// bound object. Handlers may send further messages, which nest as deeper entries on the same
// stack.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (!wnd) return ::DefWindowProc(hwnd, message, wParam, lParam);
  t_current.push_back(MSG{hwnd, message, wParam, lParam, 0, POINT{0, 0}});
  struct Pop {
    // The destructor removes the entry on every way out, including exceptions the handler below
    // does not catch.
    ~Pop() { t_current.pop_back(); }
  } pop;
  LRESULT r = 0;
  try {
    r = wnd->WindowProc(message, wParam, lParam);
  } catch (const std::exception& e) {
    // As the framework does: the failed action is reported and the window
    // (and what the user built in it) lives on.
    r = ReportWndProcException(hwnd, message, e.what());
  }
  if (message == WM_NCDESTROY) orv::afx::ForgetSystemMenu(hwnd);
  // The handler may already have detached or deleted the object, so the pointer is only compared
  // with the map, not used, until the match is proved. DetachOnDestroy may delete it, so nothing
  // may touch wnd afterwards.
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == wnd) wnd->DetachOnDestroy();
  return r;
}

// Points into a vector that can grow when a nested message arrives, so the pointer must not be
// kept across calls that send messages.
const MSG* PASCAL CWnd::GetCurrentMessage() { return t_current.empty() ? nullptr : &t_current.back(); }

// Passes on the message as it first arrived, so changes a handler made to its own arguments have
// no effect here. Outside message handling it returns 0.
LRESULT CWnd::Default() {
  const MSG* m = GetCurrentMessage();
  return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed control keeps its built-in behaviour through the saved procedure. Without one,
  // the system default applies.
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  // The default procedure runs only when no handler took the message, so a handler that still
  // wants it must call Default().
  if (!OnWndMsg(message, wParam, lParam, &r)) r = DefWindowProc(message, wParam, lParam);
  return r;
}

// TRUE means handled, with the answer in result. Commands and notifications take their own routes
// because they may first be offered to the control that sent them.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT dummy = 0;
  if (!result) result = &dummy;
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *result = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_NOTIFY) {
    LRESULT r = 0;
    if (OnNotify(wParam, lParam, &r)) {
      *result = r;
      return TRUE;
    }
    return FALSE;
  }
  AFX_MSGCALL call{message, wParam, lParam, 0, 0, 0};
  UINT key = message;
  // The seven colour messages share one map key, and the offset tells the kind: WM_CTLCOLORSTATIC
  // minus WM_CTLCOLORMSGBOX gives 6.
  if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
    key = WM_CTLCOLOR;
    call.code = message - WM_CTLCOLORMSGBOX;
  }
  if (DispatchToMap(key, call)) {
    *result = call.result;
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  HWND ctl = reinterpret_cast<HWND>(lParam);
  // The handle is set when a control sent the command and null for menus and accelerators. A bound
  // control gets the first chance, and the map of this window is tried only if it declines.
  if (ctl) {
    CWnd* child = FromHandlePermanent(ctl);
    LRESULT r = 0;
    if (child && child != this && child->OnChildNotify(WM_COMMAND, wParam, lParam, &r)) return TRUE;
  }
  AFX_MSGCALL call{WM_COMMAND, wParam, lParam, id, code, 0};
  return DispatchToMap(WM_COMMAND, call);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* nm = reinterpret_cast<NMHDR*>(lParam);
  if (!nm) return FALSE;
  CWnd* child = FromHandlePermanent(nm->hwndFrom);
  // When the control takes the notification, its answer goes straight into result and this
  // window's map is not consulted.
  if (child && child != this && child->OnChildNotify(WM_NOTIFY, wParam, lParam, result)) return TRUE;
  AFX_MSGCALL call{WM_NOTIFY, wParam, lParam, static_cast<UINT>(nm->idFrom), nm->code, 0};
  if (DispatchToMap(WM_NOTIFY, call)) {
    if (result) *result = call.result;
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The control's own map comes first (ON_WM_DRAWITEM_REFLECT), then DrawItem.
  if (ReflectChildNotify(message, wParam, lParam, result)) return TRUE;
  // Only owner drawing has this second step; other messages the control's map does not take go
  // back to the parent.
  if (message != WM_DRAWITEM || !OnReflectedDrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam))) return FALSE;
  if (result) *result = TRUE;
  return TRUE;
}

// Lets a control handle a message that was sent to its parent. Adding WM_REFLECT_BASE to the key
// keeps it apart from the same message sent to the control itself, for example by its own
// children. Messages not listed in the switch are never reflected.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  AFX_MSGCALL call{message, wParam, lParam, 0, 0, 0};
  UINT key;
  switch (message) {
    case WM_COMMAND:
      key = WM_REFLECT_BASE + WM_COMMAND;
      call.id = LOWORD(wParam);
      call.code = HIWORD(wParam);
      break;
    case WM_NOTIFY: {
      auto* nm = reinterpret_cast<NMHDR*>(lParam);
      if (!nm) return FALSE;
      key = WM_REFLECT_BASE + WM_NOTIFY;
      call.code = nm->code;
      call.id = static_cast<UINT>(nm->idFrom);
      break;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      key = WM_REFLECT_BASE + WM_CTLCOLOR;
      call.code = message - WM_CTLCOLORMSGBOX;
      break;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_DELETEITEM:
    case WM_COMPAREITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_PARENTNOTIFY: key = WM_REFLECT_BASE + message; break;
    default: return FALSE;
  }
  if (!DispatchToMap(key, call)) return FALSE;
  if (result) *result = call.result;
  return TRUE;
}

// Offers the message its parent is handling right now to the child, with the original arguments.
// It therefore works only from inside a handler. FALSE means the child has no bound object or did
// not take it, and the caller should go on with Default().
BOOL PASCAL CWnd::ReflectLastMsg(HWND child, LRESULT* result) {
  CWnd* c = FromHandlePermanent(child);
  const MSG* m = GetCurrentMessage();
  if (!c || !m) return FALSE;
  LRESULT r = 0;
  BOOL ok = c->OnChildNotify(m->message, m->wParam, m->lParam, &r);
  if (ok && result) *result = r;
  return ok;
}

HBRUSH CWnd::OnCtlColor(CDC*, CWnd* wnd, UINT) {
  LRESULT r = 0;
  // The handle test stops a window from reflecting its own colour message to itself, as happens
  // with a dialog's background.
  if (wnd && wnd->m_hWnd != m_hWnd && ReflectLastMsg(wnd->m_hWnd, &r)) return reinterpret_cast<HBRUSH>(r);
  return reinterpret_cast<HBRUSH>(Default());
}

void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
  // For menus hwndItem holds a menu handle, not a window, so there is no control to ask.
  if (dis && dis->CtlType != ODT_MENU && ReflectLastMsg(dis->hwndItem)) return;
  Default();
}

void CWnd::OnMeasureItem(int id, LPMEASUREITEMSTRUCT) {
  // The structure names no window, so the control is looked up by its id.
  if (ReflectLastMsg(::GetDlgItem(m_hWnd, id))) return;
  Default();
}

// `bar` may be any control (a trackbar), so it is read as the CWnd it is.
void CWnd::OnHScroll(UINT, UINT, CScrollBar* bar) {
  // A null bar means the window's own scroll bar moved, and no control is involved.
  if (bar && ReflectLastMsg(reinterpret_cast<CWnd*>(bar)->m_hWnd)) return;
  Default();
}

void CWnd::OnVScroll(UINT, UINT, CScrollBar* bar) {
  if (bar && ReflectLastMsg(reinterpret_cast<CWnd*>(bar)->m_hWnd)) return;
  Default();
}

// Unbinding the object is not done here but in AfxWndProc, after this handler has returned.
void CWnd::OnNcDestroy() { Default(); }

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Offers the message to the target and then to each parent until one consumes it.
BOOL PASCAL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
    CWnd* w = FromHandlePermanent(h);
    if (w && w->PreTranslateMessage(msg)) return TRUE;
    // Tested after the window had its turn, so the stop window and the top-level window are still
    // asked. Without the style test, GetParent would lead from a popup to its owner.
    if (h == stop || !(::GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD)) break;
  }
  return FALSE;
}

void AfxRelayToolTipMessage(const MSG* msg);  // afx_tooltips.cpp

BOOL AFXAPI AfxPreTranslateMessage(MSG* msg) {
  // Messages posted to the thread have no window, so there is nobody to offer them to.
  if (!msg || !msg->hwnd) return FALSE;
  // Comes before the walk, so the tooltip also sees mouse messages that a window then consumes.
  AfxRelayToolTipMessage(msg);
  return CWnd::WalkPreTranslateTree(nullptr, msg);
}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
  ON_WM_CTLCOLOR()
  ON_WM_DRAWITEM()
  ON_WM_MEASUREITEM()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

// ---- creation -------------------------------------------------------------------------

LPCTSTR AFXAPI AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::mutex mu;
  static auto* names = new std::set<std::wstring>;
  std::wstring name = L"Afx:" + std::to_wstring(classStyle) + L":" +
                      std::to_wstring(reinterpret_cast<ULONG_PTR>(cursor)) + L":" +
                      std::to_wstring(reinterpret_cast<ULONG_PTR>(background)) + L":" +
                      std::to_wstring(reinterpret_cast<ULONG_PTR>(icon));
  std::lock_guard<std::mutex> lk(mu);
  // Equal arguments give an equal name, so a class is registered once and reused. The returned
  // pointer remains valid because set elements do not move and the set is never freed.
  auto it = names->find(name);
  if (it != names->end()) return it->c_str();
  WNDCLASS wc{classStyle, ::DefWindowProc, 0, 0, nullptr, icon, cursor, background, nullptr, name.c_str()};
  ::RegisterClass(&wc);
  return names->insert(name).first->c_str();
}

// Binds the object while its window is being created, so that it already receives the messages
// sent during creation, before CreateWindowEx returns. The object waits in a thread-local pointer
// until the hook picks it up.
void AFXAPI AfxHookWindowCreate(CWnd* wnd) {
  t_wndInit = wnd;
  orv::platform::SetThreadCreateHook([](HWND hwnd) {
    CWnd* self = t_wndInit;
    if (!self) return;
    t_wndInit = nullptr;  // only the first window created
    // An object whose earlier window no longer exists is freed from that handle, so it can be used
    // for a new one. An object with a living window is left as it is.
    if (self->m_hWnd && !::IsWindow(self->m_hWnd)) self->Detach();
    if (self->m_hWnd) return;
    self->Attach(hwnd);
    // The procedure of the window's class is saved before it is replaced, so DefWindowProc can
    // still reach the built-in behaviour.
    self->m_pfnSuper = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hwnd, GWLP_WNDPROC));
    ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc));
  });
}

void AFXAPI AfxUnhookWindowCreate() {
  t_wndInit = nullptr;
  orv::platform::SetThreadCreateHook(nullptr);
}

// An override may change any field of cs, or return FALSE to cancel the creation. A missing class
// name is replaced by a default class with an arrow cursor and the window background.
BOOL CWnd::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                                        reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1)));
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int w, int h,
                    HWND parent, HMENU idOrMenu, LPVOID param) {
  // The fields follow the order of CREATESTRUCT, which puts height before width and y before x.
  CREATESTRUCT cs{param, nullptr, idOrMenu, parent, h, w, y, x, static_cast<LONG>(style), windowName, className, exStyle};
  if (!PreCreateWindow(cs)) return FALSE;
  AfxHookWindowCreate(this);
  HWND hwnd = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y,
                               cs.cx, cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
  // If creation failed before the hook ran, the object would still be waiting and would be bound
  // to the next window made on this thread.
  AfxUnhookWindowCreate();
  // Success also requires that the object is still bound to this window, since a handler may have
  // unbound it during creation.
  return hwnd != nullptr && m_hWnd == hwnd;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                    UINT id, LPVOID param) {
  // Turns the right and bottom sides into width and height. For a child window the id travels in
  // the menu argument.
  return CreateEx(exStyle, className, windowName, style, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent->GetSafeHwnd(),
                  reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), param);
}

// Adds WS_CHILD whatever style is passed, so popups must go through CreateEx. The last argument is
// ignored.
BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*) {
  return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id);
}

BOOL CWnd::DestroyWindow() {
  if (!m_hWnd) return FALSE;
  return ::DestroyWindow(m_hWnd);
}

// ---- helpers ----------------------------------------------------------------------------

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  // The exchange has no return value; a failed check is reported through the flag in dx.
  return dx.m_bFailed ? FALSE : TRUE;
}

namespace {
BOOL ModifyLong(HWND h, int index, DWORD remove, DWORD add, UINT swp) {
  DWORD old = static_cast<DWORD>(::GetWindowLongPtr(h, index));
  // Bits are removed before others are added, so a bit in both masks ends up set. From 5, removing
  // 4 and adding 2 gives 3.
  DWORD now = (old & ~remove) | add;
  if (now == old) return FALSE;
  ::SetWindowLongPtr(h, index, static_cast<LONG>(now));
  // Extra flags such as SWP_FRAMECHANGED make the window apply the new style; position, size and
  // stacking order stay as they are.
  if (swp) ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swp);
  return TRUE;
}
}  // namespace

// FALSE means that no bit changed, in which case the window is not touched.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags) { return ModifyLong(m_hWnd, GWL_STYLE, remove, add, swpFlags); }
BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags) {
  return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, swpFlags);
}

void CWnd::GetWindowText(CString& text) const {
  int n = ::GetWindowTextLength(m_hWnd);
  LPWSTR buf = text.GetBufferSetLength(n);
  ::GetWindowText(m_hWnd, buf, n + 1);
  text.ReleaseBuffer();
}

int CWnd::GetDlgItemText(int id, CString& text) const {
  HWND c = ::GetDlgItem(m_hWnd, id);
  text.Empty();
  if (!c) return 0;
  // The control may have no bound object, and FromHandle then supplies a temporary wrapper.
  FromHandle(c)->GetWindowText(text);
  return text.GetLength();
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  ::SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const {
  return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessage(m_hWnd, WM_GETFONT, 0, 0)));
}

// Returns the icon that was set before; it is not destroyed here.
HICON CWnd::SetIcon(HICON icon, BOOL big) {
  return reinterpret_cast<HICON>(::SendMessage(m_hWnd, WM_SETICON, big ? 1 : 0, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL big) const {
  return reinterpret_cast<HICON>(::SendMessage(m_hWnd, WM_GETICON, big ? 1 : 0, 0));
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
  HWND after = insertAfter ? insertAfter->m_hWnd : nullptr;
  // The framework's &CWnd::wndTop... are not provided; HWND_* values pass through as pointers.
  return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}

void CWnd::ClientToScreen(LPRECT rc) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rc->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rc->right));
}

void CWnd::ScreenToClient(LPRECT rc) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rc->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rc->right));
}

// A popup centres over its owner while the owner is shown and not
// minimised, else on the screen; it is kept on the screen either way.
void CWnd::CenterWindow(CWnd* alternateOwner) {
  RECT me, area;
  ::GetWindowRect(m_hWnd, &me);
  const bool child = (GetStyle() & WS_CHILD) != 0;
  HWND owner = alternateOwner ? alternateOwner->m_hWnd : child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
  const RECT screen{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  if (!child && owner && (!::IsWindowVisible(owner) || ::IsIconic(owner))) owner = nullptr;
  // A child is centred in client coordinates, which start at 0, because its position is relative
  // to its parent. Popups use screen coordinates.
  if (child && owner) {
    ::GetClientRect(owner, &area);
  } else if (owner) {
    ::GetWindowRect(owner, &area);
  } else {
    area = screen;
  }
  int w = me.right - me.left, h = me.bottom - me.top;
  // Half of the spare room goes on each side: a width of 200 in an area from 0 to 800 gives x =
  // 300.
  int x = area.left + (area.right - area.left - w) / 2;
  int y = area.top + (area.bottom - area.top - h) / 2;
  if (!child) {
    // The lower bound is applied last, so a window larger than the screen keeps its left and top
    // edges visible. With a screen width of 1024 and a window width of 1200, the inner step gives
    // at most -176 and the outer one raises it to 0.
    x = std::max<int>(screen.left, std::min<int>(x, screen.right - w));
    y = std::max<int>(screen.top, std::min<int>(y, screen.bottom - h));
  }
  ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  // Detach takes the handle out of the CDC, so the object no longer holds a context that has been
  // given back.
  return ::ReleaseDC(m_hWnd, dc->Detach());
}

// Each child gets the message before its own descendants do. Without `deep`, only direct children
// are reached.
void CWnd::SendMessageToDescendants(UINT message, WPARAM w, LPARAM l, BOOL deep) {
  for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    ::SendMessage(c, message, w, l);
    if (deep) FromHandle(c)->SendMessageToDescendants(message, w, l, TRUE);
  }
}

// Checks the ids from first to last, both included, and returns 0 when none is checked.
int CWnd::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id) {
    if (::IsDlgButtonChecked(m_hWnd, id)) return id;
  }
  return 0;
}

namespace {
int ScrollLimitOf(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(hwnd, bar, &si)) return 0;
  // The highest position leaves a full page in view. Range 0 to 99 with page 10 gives 99 - 9 = 90;
  // without a page the limit is the maximum itself.
  const int page = si.nPage > 0 ? static_cast<int>(si.nPage) - 1 : 0;
  // A page larger than the range would push the limit below the minimum, so the minimum is
  // returned instead.
  return std::max(si.nMin, si.nMax - page);
}
}  // namespace

int CWnd::GetScrollLimit(int bar) const { return ScrollLimitOf(m_hWnd, bar); }
// The control is itself the scroll bar, so SB_CTL is asked for instead of one of a window's own
// bars.
int CScrollBar::GetScrollLimit() { return ScrollLimitOf(m_hWnd, SB_CTL); }
