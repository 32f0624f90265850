// The dialog manager: creation from descriptions, DefDlgProc, the modal
// loop, dialog keys, tab order and the dialog helper functions.
#include "platform/user/dialog.h"

#include "platform/backend/backend.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>

#include "platform/user/window_internal.h"


using namespace orv::platform::detail;

namespace {

// Stored at creation to mean that no default id was set. DM_GETDEFID treats it and 0 alike and
// then asks the child controls which of them is the default button.
constexpr LONG_PTR kDefIdNone = -1;

// The mutex guards the other three fields. It is not recursive, so nothing called while it is held
// may come back through the registry.
struct DialogRegistry {
  std::mutex mu;
  std::map<int, orv::platform::DialogDesc> descs;
  std::vector<orv::platform::MessageBoxRecord> boxes;
  // 0 means no preset answer: MessageBox then shows a window or picks a reply from the button set.
  int answer = 0;
};

// The registry is created on first use and never deleted, so it stays usable while static objects
// are destroyed at exit.
DialogRegistry& Reg() {
  static auto* r = new DialogRegistry;
  return *r;
}

// Base units of a font: the average width of the alphabet and the height.
SIZE BaseUnits(HFONT font) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(SYSTEM_FONT));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  SIZE sz{};
  static const wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  ::GetTextExtentPoint32W(dc, kAlphabet, 52, &sz);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  // sz.cx / 26 is twice the average width of the 52 letters, so adding 1 and halving rounds to the
  // nearest pixel: 364 gives 14, then 7, while 390 gives 15, then 8.
  SIZE base{(sz.cx / 26 + 1) / 2, tm.tmHeight};
  // At least 1 in each direction, so a failed measurement cannot collapse the layout to nothing,
  // and MapDialogRect can read 0 as "no units stored".
  if (base.cx <= 0) base.cx = 1;
  if (base.cy <= 0) base.cy = 1;
  return base;
}

// Tests only the window's own style bits, neither those of its parents nor WS_TABSTOP.
bool IsTabCandidate(HWND h) {
  LONG_PTR st = GetWindowLongPtr(h, GWL_STYLE);
  return (st & WS_VISIBLE) && !(st & WS_DISABLED);
}

// Visible, enabled descendants in z-order, entering WS_EX_CONTROLPARENT children.
void Flatten(HWND parent, std::vector<HWND>& out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG_PTR st = GetWindowLongPtr(c, GWL_STYLE);
    // A hidden or disabled container is skipped with everything inside it.
    if (!(st & WS_VISIBLE) || (st & WS_DISABLED)) continue;
    // Only the contents of such a container go into the list, never the container itself, so it
    // cannot receive the focus from Tab.
    if (GetWindowLongPtr(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
      Flatten(c, out);
    } else {
      out.push_back(c);
    }
  }
}

void DlgSetFocus(HWND ctl) {
  if (!ctl) return;
  // Controls that support a selection get all their text selected before the focus arrives, so
  // typing replaces it. RestoreFocus calls SetFocus directly instead and leaves the selection as
  // it was.
  if (::SendMessage(ctl, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessage(ctl, EM_SETSEL, 0, -1);
  SetFocus(ctl);
}

// The letter a control's caption underlines ("&Next >": 'n'), lower-cased; 0 for none.
wchar_t MnemonicOf(HWND h) {
  const int n = GetWindowTextLength(h);
  if (n <= 0) return 0;
  // One extra character for the terminator; the text is then cut to the length actually copied.
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowText(h, text.data(), n + 1)));
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    // A doubled ampersand is a literal one, so both are skipped: "A && &B" gives 'b'. An ampersand
    // at the very end has no letter after it and is ignored.
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towlower(text[i + 1]));
  }
  return 0;
}

// Alt and a caption's underlined letter: a button is pressed, a label gives
// the focus to the control after it. True when a control took it.
bool PressMnemonic(HWND dialog, wchar_t typed) {
  const wchar_t want = static_cast<wchar_t>(std::towlower(typed));
  std::vector<HWND> all;
  Flatten(dialog, all);
  // Candidates are tried in tab order and the first one that can act wins, so of two buttons
  // sharing a letter only the earlier is reached.
  for (std::size_t i = 0; i < all.size(); ++i) {
    HWND h = all[i];
    if (MnemonicOf(h) != want) continue;
    const LRESULT code = ::SendMessage(h, WM_GETDLGCODE, 0, 0);
    // A label cannot take the focus itself. If no tab stop follows it, the search goes on, since a
    // later control may carry the same letter.
    if (code & DLGC_STATIC) {
      for (std::size_t k = i + 1; k < all.size(); ++k)
        if (GetWindowLongPtr(all[k], GWL_STYLE) & WS_TABSTOP) {
          DlgSetFocus(all[k]);
          return true;
        }
      continue;
    }
    if (code & DLGC_BUTTON) {
      ::SendMessage(h, BM_CLICK, 0, 0);
      return true;
    }
    // Any other control with a matching caption just receives the focus.
    DlgSetFocus(h);
    return true;
  }
  return false;
}

// The id is asked for with a message, so the dialog's own procedure can answer instead of
// DefDlgProc. Without DC_HASDEFID in the high word the id falls back to IDOK. The result is null
// when the dialog has no control with that id.
HWND FindDefaultButton(HWND dlg) {
  LRESULT def = ::SendMessage(dlg, DM_GETDEFID, 0, 0);
  int id = HIWORD(static_cast<DWORD_PTR>(def)) == DC_HASDEFID ? LOWORD(static_cast<DWORD_PTR>(def)) : IDOK;
  return GetDlgItem(dlg, id);
}

}  // namespace

// ---- creation ---------------------------------------------------------------------

namespace orv::platform {

void RegisterDialogDesc(const DialogDesc& desc) {
  std::lock_guard<std::mutex> lk(Reg().mu);
  // Registering an id again replaces its earlier description.
  Reg().descs[desc.id] = desc;
}

// A registered description takes precedence over one from the resources. The lock covers only the
// map lookup and is released before the resources are searched. `out` may be null when only
// existence matters for a registered id.
bool FindDialogDesc(int id, DialogDesc* out) {
  {
    std::lock_guard<std::mutex> lk(Reg().mu);
    auto it = Reg().descs.find(id);
    if (it != Reg().descs.end()) {
      if (out) *out = it->second;
      return true;
    }
  }
  return FindDialogDescFromResources(id, out);
}

// Creates the window hidden, then its controls, then sends WM_INITDIALOG, sets the focus and shows
// it. Returns null when creation fails or when the dialog was destroyed during initialisation.
// Once the window exists it owns the font, which DefDlgProc deletes on WM_NCDESTROY.
HWND CreateDialogFromDesc(const DialogDesc& desc, HWND parent, DLGPROC proc, LPARAM param) {
  HFONT font = nullptr;
  if (desc.style & DS_SETFONT) {
    // Converts points to pixels at 96 per inch: 9 points become 12. The negative height asks for
    // character height rather than cell height.
    font = ::CreateFontW(-MulDiv(desc.pointSize, 96, 72), 0, 0, 0, desc.weight, desc.italic ? TRUE : FALSE, FALSE,
                         FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_DONTCARE, desc.fontFace.c_str());
  }
  SIZE base = BaseUnits(font);
  // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
  // height, rounded by MulDiv: with a base of 7 by 16, 50 units across are 88 pixels and 14 units
  // down are 28.
  auto du = [&](int v, bool horizontal) { return MulDiv(v, horizontal ? base.cx : base.cy, horizontal ? 4 : 8); };

  // WS_VISIBLE is held back until the controls exist and WM_INITDIALOG has run, so the dialog
  // never appears half built.
  DWORD style = desc.style & ~WS_VISIBLE;
  // The template's size is that of the client area; the frame and caption are added to it to get
  // the window size.
  RECT rc{0, 0, du(desc.cx, true), du(desc.cy, false)};
  ::AdjustWindowRectEx(&rc, style, FALSE, desc.exStyle);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  int x = du(desc.x, true), y = du(desc.y, false);
  if (!(style & WS_CHILD)) {
    // Centring uses the full window size on the whole screen: a 400 pixel wide dialog on a 1024
    // pixel screen starts at 312. A child dialog skips this block because its position is already
    // relative to its parent.
    if (desc.style & DS_CENTER) {
      RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      x = area.left + (area.right - area.left - w) / 2;
      y = area.top + (area.bottom - area.top - h) / 2;
    } else if (parent && !(desc.style & DS_ABSALIGN)) {
      // The template position counts from the parent's client area, but a top-level window is
      // placed in screen coordinates. DS_ABSALIGN says the position is in screen coordinates
      // already.
      POINT o{0, 0};
      ClientToScreen(parent, &o);
      x += o.x;
      y += o.y;
    }
  }
  HWND dlg = CreateWindowEx(desc.exStyle | WS_EX_CONTROLPARENT, WC_DIALOG, desc.caption.c_str(), style, x, y, w, h,
                            parent, nullptr, nullptr, nullptr);
  if (!dlg) {
    // No window has taken the font over yet, so it must be freed here.
    if (font) ::DeleteObject(font);
    return nullptr;
  }
  {
    // The lock is held only while the fields are filled in. The messages sent below must run
    // without it, because handlers such as WM_GETFONT lock the same non-recursive mutex.
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* win = FindRealLocked(dlg);
    if (win) {
      win->isDialog = true;
      win->dlgFont = font;
      win->dlgBaseX = base.cx;
      win->dlgBaseY = base.cy;
      win->dlgEnded = false;
      if (win->extra.size() < 4) win->extra.resize(4, 0);
      win->extra[DWLP_DLGPROC / 8] = reinterpret_cast<LONG_PTR>(proc);
      // Slot 3 of the 8-byte extra slots is byte offset 24, the offset DM_GETDEFID and DM_SETDEFID
      // use.
      win->extra[3] = kDefIdNone;
    }
  }
  if (font) ::SendMessage(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (const DialogItem& item : desc.items) {
    HWND c = CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), item.text.c_str(),
                            item.style | WS_CHILD, du(item.x, true), du(item.y, false), du(item.cx, true),
                            du(item.cy, false), dlg, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(item.id)),
                            nullptr, nullptr);
    if (!c) {
      // With DS_NOFAILCREATE a control that cannot be created is left out and the rest of the
      // dialog is still built; otherwise one failure discards the whole dialog.
      if (!(desc.style & DS_NOFAILCREATE)) {
        DestroyWindow(dlg);
        return nullptr;
      }
      continue;
    }
    ::SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(SYSTEM_FONT)), FALSE);
  }
  // WM_INITDIALOG receives the control that would get the focus by default.
  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  // A FALSE reply means the procedure has set the focus itself, so it is left alone. The handler
  // may also have destroyed the dialog, hence the IsWindow checks here and below.
  if (::SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && IsWindow(dlg)) {
    first = GetNextDlgTabItem(dlg, nullptr, FALSE);  // OnInitDialog may have changed the controls
    // A dialog that opens on a button opens on its default one, so the
    // button Return presses is the one that shows the focus.
    if (first && (::SendMessage(first, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
      HWND def = FindDefaultButton(dlg);
      if (def && IsTabCandidate(def)) first = def;
    }
    if (first) DlgSetFocus(first);
  }
  if (!IsWindow(dlg)) return nullptr;
  if (desc.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOWNORMAL);
  return dlg;
}

// False covers both a dialog still running and a window that no longer exists; *result is written
// only when true is returned.
bool DialogEnded(HWND dialog, INT_PTR* result) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(dialog);
  if (!w || !w->dlgEnded) return false;
  if (result) *result = w->dlgResult;
  return true;
}

namespace {
// The owner chain of a top-level window, itself first (bounded: a chain set
// by hand could loop).
std::vector<HWND> OwnerChain(HWND top) {
  std::vector<HWND> chain;
  for (HWND h = top; h && chain.size() < 64; h = ::GetWindow(h, GW_OWNER)) {
    if (std::find(chain.begin(), chain.end(), h) != chain.end()) break;
    chain.push_back(h);
  }
  return chain;
}
}  // namespace

// Chooses the owner for a modal dialog and disables the windows that must not take input
// meanwhile. The requested window is considered first, then the one active before, then the
// fallback; for each, the first visible window up its owner chain is taken, so a hidden requested
// window yields to its visible owner.
ModalHold::ModalHold(HWND requested, HWND fallback) {
  before_ = ::GetActiveWindow();
  // Raises a child control to its top-level window and turns a dead handle into null.
  auto root = [](HWND h) { return h && ::IsWindow(h) ? ::GetAncestor(h, GA_ROOT) : nullptr; };
  const HWND asked[] = {root(requested), root(before_), root(fallback)};
  for (HWND a : asked) {
    for (HWND h : OwnerChain(a))
      if (::IsWindowVisible(h)) {
        owner_ = h;
        break;
      }
    if (owner_) break;
  }
  // Nothing visible was found in any chain, so the first existing candidate serves as owner even
  // though it is hidden.
  if (!owner_)
    for (HWND a : asked)
      if (a) {
        owner_ = a;
        break;
      }
  if (!owner_) return;
  std::vector<HWND> hold = OwnerChain(owner_);
  // The other windows the top of the chain owns (a progress window beside a
  // box the main window owns), but not its tooltips and drop-down lists.
  {
    // The list is completed under the lock, but the windows are disabled after it is released,
    // because EnableWindow sends messages whose handlers may need the same mutex.
    std::lock_guard<std::mutex> lk(CoreMutex());
    for (HWND t : TopLevels()) {
      Window* w = FindRealLocked(t);
      if (!w || !(w->style & WS_VISIBLE) || (w->exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE))) continue;
      if (OwnedByLocked(hold.back(), t) && std::find(hold.begin(), hold.end(), t) == hold.end()) hold.push_back(t);
    }
  }
  // Only windows that were enabled are remembered. With nested dialogs the inner hold therefore
  // does not re-enable a window that the outer one disabled.
  for (HWND h : hold)
    if (::IsWindowEnabled(h)) {
      ::EnableWindow(h, FALSE);
      disabled_.push_back(h);
    }
}

// Enables the windows in the reverse order of disabling, skipping those destroyed meanwhile. The
// list is then emptied, so a second call does nothing.
void ModalHold::Release() {
  for (auto it = disabled_.rbegin(); it != disabled_.rend(); ++it)
    if (::IsWindow(*it)) ::EnableWindow(*it, TRUE);
  disabled_.clear();
}

// The window to activate after the dialog: the one active before if it can still be used, else the
// nearest usable owner. Call it after Release(), since a window that is still disabled does not
// qualify.
HWND ModalHold::Heir() const {
  auto usable = [](HWND h) { return h && ::IsWindow(h) && ::IsWindowVisible(h) && ::IsWindowEnabled(h); };
  if (usable(before_)) return before_;
  for (HWND h : OwnerChain(owner_))
    if (usable(h)) return h;
  return nullptr;
}

// Pumps the messages of the whole thread, not just the dialog's, until EndDialog has been called.
// Returns its result, or -1 when the window is gone or being destroyed or when WM_QUIT arrives.
INT_PTR RunDialogModalLoop(HWND dialog, const std::function<bool(MSG*)>& preTranslate, bool dialogKeys) {
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(dialog);
    if (!w) return -1;
    // EndDialog reads this count to decide whether to hide the dialog itself or leave that to the
    // code after the loop.
    ++w->owner->modalDepth;
  }
  // Lowers the count on every way out of the loop, exceptions included. It goes through the
  // thread's queue because the dialog window may no longer exist by then.
  struct Depth {
    ~Depth() {
      std::lock_guard<std::mutex> lk(CoreMutex());
      if (Queue* q = CurrentQueue(false)) --q->modalDepth;
    }
  } depth;
  for (;;) {
    {
      // Checked before each message is fetched, so an ended dialog handles nothing more and the
      // messages still queued stay for the outer loop. Destruction is tested first and wins over a
      // stored result.
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(dialog);
      if (!w || w->destroying) return -1;
      if (w->dlgEnded) return w->dlgResult;
    }
    MSG m;
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      WaitMessage();
      continue;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));  // the outer loop must see it too
      return -1;
    }
    // The order matters: input for disabled windows is dropped first, so that neither the
    // pre-translation hook nor the dialog keys can act on it.
    if (InputForDisabledWindow(m)) continue;
    if (preTranslate && preTranslate(&m)) continue;
    // IsDialogMessage also dispatches messages that are not dialog keys, so TRUE means the message
    // is finished and must not be dispatched again.
    if (dialogKeys && IsDialogMessage(dialog, &m)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// Returns a copy, which later boxes do not change.
std::vector<MessageBoxRecord> MessageBoxLog() {
  std::lock_guard<std::mutex> lk(Reg().mu);
  return Reg().boxes;
}

void ClearMessageBoxLog() {
  std::lock_guard<std::mutex> lk(Reg().mu);
  Reg().boxes.clear();
}

// A nonzero answer is returned for every following MessageBox call, without a window, until it is
// set back to 0.
void SetMessageBoxAnswer(int answer) {
  std::lock_guard<std::mutex> lk(Reg().mu);
  Reg().answer = answer;
}

}  // namespace orv::platform

using orv::platform::DialogDesc;

HWND CreateDialogParam(HINSTANCE, LPCTSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  DialogDesc d;
  // Only numeric template ids are supported; a template given by name fails with the same error as
  // an unknown id.
  if (!IS_INTRESOURCE(templateName) ||
      !orv::platform::FindDialogDesc(static_cast<int>(reinterpret_cast<ULONG_PTR>(templateName)), &d)) {
    SetLastError(1812);  // ERROR_RESOURCE_DATA_NOT_FOUND
    return nullptr;
  }
  return orv::platform::CreateDialogFromDesc(d, parent, proc, param);
}

// Disables the owner windows, creates the dialog, runs its loop and then hands activation back.
// Returns -1 when the dialog cannot be created.
INT_PTR DialogBoxParam(HINSTANCE instance, LPCTSTR templateName, HWND parent, DLGPROC proc, LPARAM param) {
  orv::platform::ModalHold hold(parent, nullptr);
  HWND dlg = CreateDialogParam(instance, templateName, hold.Owner(), proc, param);
  if (!dlg) return -1;
  // A template without WS_VISIBLE is shown here, unless WM_INITDIALOG has already ended the
  // dialog; then it would only flash up.
  if (!(GetWindowLongPtr(dlg, GWL_STYLE) & WS_VISIBLE)) {
    bool ended;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(dlg);
      ended = !w || w->dlgEnded;
    }
    if (!ended) ShowWindow(dlg, SW_SHOWNORMAL);
  }
  INT_PTR r = orv::platform::RunDialogModalLoop(dlg, nullptr);
  // Owners are enabled before the dialog disappears. With the owner still disabled, the system
  // could not activate it and might pick another window.
  hold.Release();
  if (IsWindow(dlg)) {
    ShowWindow(dlg, SW_HIDE);
    DestroyWindow(dlg);
  }
  if (HWND heir = hold.Heir()) SetActiveWindow(heir);
  return r;
}

// ---- DefDlgProc ----------------------------------------------------------------------

namespace {
// For these messages the dialog procedure's return value is itself the answer. For others a
// nonzero return only means "handled", and the answer is in DWLP_MSGRESULT.
bool ReturnsDirectly(UINT msg) {
  switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_QUERYDRAGICON:
    case WM_INITDIALOG: return true;
    default: return false;
  }
}

void SaveFocus(HWND dlg) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(dlg);
  if (!w) return;
  HWND f = w->owner->focus;
  // Focus outside the dialog is not recorded, so an earlier saved control is kept.
  if (f && IsChildLocked(dlg, f)) w->dlgSavedFocus = f;
}

void RestoreFocus(HWND dlg) {
  HWND saved;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(dlg);
    if (!w) return;
    saved = w->dlgSavedFocus;
    // The saved handle may have been destroyed or moved to another parent since; it is then
    // dropped and the first tab stop is used.
    if (saved && !(FindRealLocked(saved) && IsChildLocked(dlg, saved))) saved = nullptr;
  }
  if (!saved || !IsTabCandidate(saved)) saved = GetNextDlgTabItem(dlg, nullptr, FALSE);
  if (saved) SetFocus(saved);
}
}  // namespace

LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dlg, DWLP_DLGPROC));
  if (proc) {
    // Cleared so that a procedure returning TRUE without setting a result answers 0, not a value
    // left by an earlier message. A nested message to the same dialog clears it too, so a
    // procedure should set it just before returning.
    SetWindowLongPtr(dlg, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(dlg, msg, wParam, lParam);
    if (r) return ReturnsDirectly(msg) ? r : GetWindowLongPtr(dlg, DWLP_MSGRESULT);
  }
  switch (msg) {
    case WM_ERASEBKGND: {
      auto dc = reinterpret_cast<HDC>(wParam);
      // Sent to the dialog itself, so its procedure can supply the background brush. The brush is
      // only borrowed and not deleted here.
      auto brush = reinterpret_cast<HBRUSH>(::SendMessage(dlg, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dlg)));
      if (!brush) brush = ::GetSysColorBrush(COLOR_3DFACE);
      RECT rc;
      GetClientRect(dlg, &rc);
      ::FillRect(dc, &rc, brush);
      return 1;
    }
    case WM_CLOSE: {
      // Closing is turned into a Cancel command and destroys nothing here. A disabled Cancel
      // button blocks it; a dialog without that button still gets the command, with a null control
      // handle.
      HWND cancel = GetDlgItem(dlg, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        ::SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        SaveFocus(dlg);
      } else {
        RestoreFocus(dlg);
      }
      return 0;
    // The dialog window does not keep the focus itself but passes it on to a control.
    case WM_SETFOCUS: RestoreFocus(dlg); return 0;
    case WM_KILLFOCUS: return 0;
    case WM_NEXTDLGCTL: {
      HWND target;
      // A nonzero low word of lParam means wParam is the handle of the control to focus; otherwise
      // wParam gives the direction, nonzero for the previous tab stop.
      if (LOWORD(lParam)) {
        target = reinterpret_cast<HWND>(wParam);
      } else {
        target = GetNextDlgTabItem(dlg, GetFocus(), wParam != 0);
      }
      DlgSetFocus(target);
      return 0;
    }
    case DM_GETDEFID: {
      LONG_PTR stored = GetWindowLongPtr(dlg, 24);
      if (stored != kDefIdNone && stored != 0) return MAKELONG(static_cast<WORD>(stored), DC_HASDEFID);
      // With no id stored, the first direct child that reports itself as the default push button
      // is used.
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (::SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
          return MAKELONG(static_cast<WORD>(GetDlgCtrlID(c)), DC_HASDEFID);
      }
      return 0;
    }
    case DM_SETDEFID: {
      // The id is stored first, then the buttons are restyled to match: making IDCANCEL the
      // default turns the OK button back into a plain one.
      SetWindowLongPtr(dlg, 24, static_cast<LONG_PTR>(wParam));
      for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        LRESULT code = ::SendMessage(c, WM_GETDLGCODE, 0, 0);
        // An owner-drawn button draws its own face: its style stays.
        if ((GetWindowLongPtr(c, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW) continue;
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
          ::SendMessage(c, BM_SETSTYLE, GetDlgCtrlID(c) == static_cast<int>(wParam) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                        TRUE);
        }
      }
      return TRUE;
    }
    case WM_GETFONT: {
      std::lock_guard<std::mutex> lk(CoreMutex());
      Window* w = FindRealLocked(dlg);
      return w ? reinterpret_cast<LRESULT>(w->dlgFont ? w->dlgFont : w->font) : 0;
    }
    // Sent after the children are destroyed, so no control still uses the font. The field is
    // cleared under the lock and the font deleted outside it, which prevents a second deletion.
    case WM_NCDESTROY: {
      HFONT f = nullptr;
      {
        std::lock_guard<std::mutex> lk(CoreMutex());
        Window* w = FindRealLocked(dlg);
        if (w) {
          f = w->dlgFont;
          w->dlgFont = nullptr;
        }
      }
      if (f) ::DeleteObject(f);
      return 0;
    }
    default: return DefWindowProc(dlg, msg, wParam, lParam);
  }
}

namespace orv::platform::detail {
LRESULT CALLBACK DialogClassProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefDlgProc(h, m, w, l); }
}  // namespace orv::platform::detail

// Only records the result and never destroys the window: RunDialogModalLoop picks the result up on
// its next turn. A repeated call before that replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (!IsWindow(dialog)) return FALSE;
  if (!OnOwnerThread(dialog)) {
    // Never blocks: runs when the dialog's thread next pumps.
    return PostToWindowThread(dialog, [dialog, result]() -> LRESULT { return EndDialog(dialog, result); });
  }
  bool modal;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(dialog);
    if (!w) return FALSE;
    w->dlgEnded = true;
    w->dlgResult = result;
    modal = w->owner->modalDepth > 0;
    // The loop may be blocked in WaitMessage and would not look at dlgEnded without a new message.
    PostLocked(*w->owner, dialog, WM_NULL, 0, 0);  // wakes a modal loop
  }
  // A modeless dialog is hidden at once; a modal one by its loop's end.
  if (!modal) ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

// ---- dialog keys --------------------------------------------------------------------------

BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
  if (!msg || !dialog) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  switch (msg->message) {
    case WM_KEYDOWN: {
      const int vk = static_cast<int>(msg->wParam);
      // The control is asked first, with the actual message, whether it wants this key. If so, the
      // switch is left and the key is dispatched to it like any other message.
      LRESULT code = ::SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) break;
      HWND focus = GetFocus();
      switch (vk) {
        case VK_TAB: {
          // Leaves only the inner switch; the break after it then leads to the normal dispatch at
          // the end.
          if (code & DLGC_WANTTAB) break;
          HWND next = GetNextDlgTabItem(dialog, focus, GetKeyState(VK_SHIFT) < 0);
          DlgSetFocus(next);
          return TRUE;
        }
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          HWND next = GetNextDlgGroupItem(dialog, focus, vk == VK_LEFT || vk == VK_UP);
          if (next && next != focus) {
            DlgSetFocus(next);
            LRESULT nc = ::SendMessage(next, WM_GETDLGCODE, 0, 0);
            // Moving to an automatic radio button with an arrow key also selects it. Other
            // controls in the group just get the focus.
            if ((nc & DLGC_RADIOBUTTON) &&
                (GetWindowLongPtr(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
              ::SendMessage(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: {
          HWND btn = nullptr;
          // Return presses the focused push button even if another is the default; from any other
          // control it presses the default button.
          if (focus && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            btn = focus;
          } else {
            btn = FindDefaultButton(dialog);
          }
          int id = btn ? GetDlgCtrlID(btn) : IDOK;
          // When the button is disabled or hidden, the key is used up without a command. With no
          // button at all, IDOK is sent with a null handle.
          if (btn && (!IsWindowEnabled(btn) || !IsWindowVisible(btn))) return TRUE;
          ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(btn));
          return TRUE;
        }
        case VK_ESCAPE: {
          HWND cancel = GetDlgItem(dialog, IDCANCEL);
          // As with WM_CLOSE, a disabled Cancel button blocks the command.
          if (cancel && !IsWindowEnabled(cancel)) return TRUE;
          ::SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
          return TRUE;
        }
        default: break;
      }
      break;
    }
    case WM_SYSCHAR:
      if (PressMnemonic(dialog, static_cast<wchar_t>(msg->wParam))) return TRUE;
      break;
    case WM_CHAR: {
      LRESULT code = ::SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
      if (code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) break;
      if (msg->wParam == L'\t' && (code & DLGC_WANTTAB)) break;
      // These characters belong to the dialog keys handled above, so a control that did not ask
      // for them does not see them.
      if (msg->wParam == L'\t' || msg->wParam == L'\r' || msg->wParam == 0x1B) return TRUE;
      break;
    }
    default: break;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all;
  Flatten(dialog, all);
  if (all.empty()) return nullptr;
  auto isTab = [](HWND h) { return (GetWindowLongPtr(h, GWL_STYLE) & WS_TABSTOP) != 0; };
  const int n = static_cast<int>(all.size());
  int start;
  auto it = std::find(all.begin(), all.end(), control);
  // A control's own child (a combo box's edit field) counts as the control.
  for (HWND up = control; it == all.end() && up && up != dialog; up = GetParent(up)) {
    it = std::find(all.begin(), all.end(), up);
  }
  if (!control || it == all.end()) {
    // With 5 controls, going forward starts at 4 and the first step gives 0; going back starts at
    // 0 and the first step gives 4.
    start = previous ? 0 : n - 1;  // so the first step lands on the first/last item
  } else {
    start = static_cast<int>(it - all.begin());
  }
  // A group of radio buttons is one stop, its checked button: Tab from a
  // button of the group goes past the group, and a stop on a group lands on
  // the checked button (the arrows move within the group). A checked radio
  // button is a stop as on the desktop, where checking it sets WS_TABSTOP.
  auto isRadio = [](HWND h) { return (::SendMessage(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0; };
  // Walks back through the siblings to the nearest one with WS_GROUP, or to the first sibling if
  // none has it. That window identifies the group.
  auto groupHead = [](HWND h) {
    HWND head = h;
    while (head && !(GetWindowLongPtr(head, GWL_STYLE) & WS_GROUP)) {
      HWND prev = GetWindow(head, GW_HWNDPREV);
      if (!prev) break;
      head = prev;
    }
    return head;
  };
  auto inGroupOf = [&](HWND h, HWND head) { return GetParent(h) == GetParent(head) && groupHead(h) == head; };
  const HWND from = (control && it != all.end()) ? *it : nullptr;
  const HWND fromGroup = (from && isRadio(from)) ? groupHead(from) : nullptr;
  for (int step = 1; step <= n; ++step) {
    // The second modulo keeps the index from going negative: from 1, three steps back among 5
    // controls is -2, then 3. The last step, n, comes back to the starting control, so a lone tab
    // stop can return itself.
    int i = ((start + (previous ? -step : step)) % n + n) % n;
    HWND h = all[i];
    const bool radio = isRadio(h);
    if (radio && fromGroup && inGroupOf(h, fromGroup)) continue;
    if (!isTab(h) && !(radio && (::SendMessage(h, BM_GETCHECK, 0, 0) == BST_CHECKED))) continue;
    if (!radio) return h;
    const HWND head = groupHead(h);
    // Reaching any button of a group leads to its checked one; if none is checked, the button
    // reached is used.
    for (HWND r : all)
      if (isRadio(r) && inGroupOf(r, head) && ::SendMessage(r, BM_GETCHECK, 0, 0) == BST_CHECKED) return r;
    return h;
  }
  // No tab stop was found, so the focus stays where it was; this is null when no control was
  // given.
  return control;
}

// Works on the dialog's direct children only; a control nested deeper gives null, which
// IsDialogMessage takes as no move.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> kids;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
  auto it = std::find(kids.begin(), kids.end(), control);
  if (it == kids.end()) return nullptr;
  int idx = static_cast<int>(it - kids.begin());
  auto group = [&](int i) { return (GetWindowLongPtr(kids[i], GWL_STYLE) & WS_GROUP) != 0; };
  // A group runs from a WS_GROUP control up to the one before the next. With six children and
  // WS_GROUP on 0 and 3, starting from 4 gives 3 to 5, and going forward from 5 wraps to 3.
  int first = idx;
  while (first > 0 && !group(first)) --first;
  int last = idx + 1;
  while (last < static_cast<int>(kids.size()) && !group(last)) ++last;
  --last;
  const int size = last - first + 1;
  for (int step = 1; step <= size; ++step) {
    int off = ((idx - first + (previous ? -step : step)) % size + size) % size;
    HWND h = kids[first + off];
    // Hidden and disabled members are passed over; WS_TABSTOP is not needed for the arrow keys.
    if (IsTabCandidate(h)) return h;
  }
  return control;
}

// Converts dialog units to pixels in place, with the same factors CreateDialogFromDesc used for
// the controls. Fails for a window that is not a dialog.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect) return FALSE;
  int bx, by;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(dialog);
    if (!w || !w->isDialog) return FALSE;
    bx = w->dlgBaseX;
    by = w->dlgBaseY;
  }
  if (bx <= 0 || by <= 0) {  // not made from a template: the system font's units
    const LONG base = GetDialogBaseUnits();
    bx = LOWORD(base);
    by = HIWORD(base);
  }
  rect->left = MulDiv(rect->left, bx, 4);
  rect->right = MulDiv(rect->right, bx, 4);
  rect->top = MulDiv(rect->top, by, 8);
  rect->bottom = MulDiv(rect->bottom, by, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  SIZE b = BaseUnits(nullptr);
  // The width is in the low word and the height in the high word.
  return static_cast<LONG>(MAKELONG(static_cast<WORD>(b.cx), static_cast<WORD>(b.cy)));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND b = GetDlgItem(dialog, id);
  if (!b) return FALSE;
  ::SendMessage(b, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing control gives 0, the same as an unchecked one.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND b = GetDlgItem(dialog, id);
  return b ? static_cast<UINT>(::SendMessage(b, BM_GETCHECK, 0, 0)) : 0;
}

// Ids in the range without a control are skipped. A `check` outside the range leaves the whole
// group unchecked.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    if (HWND b = GetDlgItem(dialog, id)) ::SendMessage(b, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCTSTR text) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPTSTR buffer, int maxCount) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // Leaves an empty string, so the caller does not read old buffer contents.
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowText(c, buffer, maxCount));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits give different text: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when
  // not.
  std::wstring s = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemText(dialog, id, s.c_str());
}

// Accepts digits with white space around them and, if signed, a leading minus. It returns 0 on
// failure as well as for a real zero, so only `translated` tells them apart.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  int len = GetWindowTextLength(c);
  std::wstring s(static_cast<std::size_t>(len) + 1, L'\0');
  GetWindowText(c, s.data(), len + 1);
  s.resize(static_cast<std::size_t>(len));
  std::size_t i = 0;
  while (i < s.size() && std::iswspace(s[i])) ++i;
  bool neg = false;
  if (isSigned && i < s.size() && s[i] == L'-') {
    neg = true;
    ++i;
  }
  if (i >= s.size() || !std::iswdigit(s[i])) return 0;
  unsigned long long v = 0;
  for (; i < s.size() && std::iswdigit(s[i]); ++i) {
    v = v * 10 + static_cast<unsigned>(s[i] - L'0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
    if (v > 0xFFFFFFFFull) return 0;
  }
  while (i < s.size() && std::iswspace(s[i])) ++i;
  // Anything left after the number makes the whole text invalid: "12a" fails rather than giving
  // 12.
  if (i != s.size()) return 0;
  if (isSigned) {
    // The negative side reaches one further: "-2147483648" is accepted and "2147483648" is not.
    if ((!neg && v > 0x7FFFFFFFull) || (neg && v > 0x80000000ull)) return 0;
    if (translated) *translated = TRUE;
    // A negative number comes back as its two's complement bits, so "-5" gives 4294967291 until
    // the caller casts it to int.
    return static_cast<UINT>(neg ? -static_cast<long long>(v) : static_cast<long long>(v));
  }
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? ::SendMessage(c, msg, wParam, lParam) : 0;
}

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  std::unique_lock<std::mutex> lk(Reg().mu);
  // Logged before anything else, so the log also holds boxes that get a preset answer or are shown
  // on the display.
  Reg().boxes.push_back({text ? text : L"", caption ? caption : L"", type});
  if (Reg().answer) return Reg().answer;
  // The lock has to be released before the window is shown, since another MessageBox call while it
  // is open needs the same mutex.
  if (orv::platform::CurrentBackend().ShowsWindows()) {
    // A person answers it on the display.
    lk.unlock();
    return orv::platform::detail::ShowMessageBoxWindow(owner, text ? text : L"", caption ? caption : L"Error", type);
  }
  // The low four bits hold the button set, so icon flags do not matter: MB_YESNO with
  // MB_ICONQUESTION still answers IDYES.
  switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDOK;
  }
}
