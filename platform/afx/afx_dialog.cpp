// CDialog, CDialogEx and dialog data exchange.
#include "platform/afx/afx_dialog.h"

#include <cerrno>
#include <cwchar>
#include <cwctype>

#include "platform/afx/afx_app.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

// ---- data exchange -------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = ::GetDlgItem(m_pDlgWnd->GetSafeHwnd(), id);
  // Kept even when GetDlgItem finds nothing, so Fail and DDV_MaxChars act on the control of the
  // latest DDX call; a DDV call therefore has to follow the DDX call of its own value directly.
  m_hWndLastControl = h;
  return h;
}

// Returns normally instead of throwing, so the remaining DDX and DDV calls of the exchange still
// run, and a later failure moves the focus again.
void CDataExchange::Fail() {
  m_bFailed = TRUE;
  if (m_hWndLastControl) ::SetFocus(m_hWndLastControl);
}

void AFXAPI DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  HWND h = dx->PrepareCtrl(id);
  if (!h) return;
  if (control.m_hWnd == h) return;
  if (control.m_hWnd) {
    if (::IsWindow(control.m_hWnd) && CWnd::FromHandlePermanent(control.m_hWnd) == &control) {
      control.UnsubclassWindow();  // bound to another live window: move it here
    } else {
      control.Detach();  // its window went away without telling it
    }
  }
  if (CWnd::FromHandlePermanent(h)) return;  // another object owns the control
  control.SubclassWindow(h);
}

namespace {

CString TextOf(HWND h) {
  CString s;
  CWnd::FromHandle(h)->GetWindowText(s);
  return s;
}

// Accepts the text when the whole of it, less outer blanks, is one decimal number: " 12 " gives
// 12, while "12a", an empty field and a value outside long long give false and leave out
// unchanged.
bool ParseLong(const CString& text, long long& out, bool allowSign) {
  CString t = text;
  t.Trim();
  if (t.IsEmpty()) return false;
  wchar_t* end = nullptr;
  // wcstoll sets errno on overflow but does not clear it, so an old error would otherwise reject
  // good input.
  errno = 0;
  long long v = std::wcstoll(t.GetString(), &end, 10);
  if (errno || !end || *end != 0) return false;
  // wcstoll takes a minus sign, and -1 cast to UINT would become 4294967295.
  if (!allowSign && t[0] == L'-') return false;
  out = v;
  return true;
}

// Saving parses the control's text into value, loading formats value into the control; on bad text
// value keeps what it had.
template <class T>
void TextInt(CDataExchange* dx, int id, T& value, bool isSigned) {
  HWND h = dx->PrepareEditCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) {
    long long v;
    if (!ParseLong(TextOf(h), v, isSigned)) {
      ::MessageBox(dx->m_pDlgWnd->GetSafeHwnd(), L"Please enter an integer.", nullptr, MB_ICONEXCLAMATION);
      dx->Fail();
      return;
    }
    value = static_cast<T>(v);
  } else {
    CString s;
    if (isSigned) {
      s.Format(L"%lld", static_cast<long long>(value));
    } else {
      s.Format(L"%llu", static_cast<unsigned long long>(value));
    }
    ::SetWindowText(h, s);
  }
}

template <class T>
void TextFloat(CDataExchange* dx, int id, T& value, int digits) {
  HWND h = dx->PrepareEditCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) {
    CString t = TextOf(h);
    t.Trim();
    wchar_t* end = nullptr;
    double v = std::wcstod(t.GetString(), &end);
    if (t.IsEmpty() || !end || *end != 0) {
      ::MessageBox(dx->m_pDlgWnd->GetSafeHwnd(), L"Please enter a number.", nullptr, MB_ICONEXCLAMATION);
      dx->Fail();
      return;
    }
    value = static_cast<T>(v);
  } else {
    CString s;
    // digits counts significant digits: with 6, 0.1f shows as 0.1 and 1234567 as 1.23457e+06.
    s.Format(L"%.*g", digits, static_cast<double>(value));
    ::SetWindowText(h, s);
  }
}

}  // namespace

void AFXAPI DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND h = dx->PrepareEditCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) {
    value = TextOf(h);
  } else {
    ::SetWindowText(h, value);
  }
}

void AFXAPI DDX_Text(CDataExchange* dx, int id, int& value) { TextInt(dx, id, value, true); }
void AFXAPI DDX_Text(CDataExchange* dx, int id, UINT& value) { TextInt(dx, id, value, false); }
void AFXAPI DDX_Text(CDataExchange* dx, int id, long& value) { TextInt(dx, id, value, true); }
void AFXAPI DDX_Text(CDataExchange* dx, int id, double& value) { TextFloat(dx, id, value, 15); }
void AFXAPI DDX_Text(CDataExchange* dx, int id, float& value) { TextFloat(dx, id, value, 6); }

void AFXAPI DDX_Check(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) {
    value = static_cast<int>(::SendMessage(h, BM_GETCHECK, 0, 0));
  } else {
    ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>(value), 0);
  }
}

// Walks the siblings from the group's first button in z-order up to the next WS_GROUP window. With
// three adjacent radio buttons and the second checked, saving gives 1; loading with -1 clears all
// three.
void AFXAPI DDX_Radio(CDataExchange* dx, int id, int& value) {
  HWND h = dx->PrepareCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (HWND c = h; c; c = ::GetWindow(c, GW_HWNDNEXT), ++index) {
    if (c != h && (::GetWindowLongPtr(c, GWL_STYLE) & WS_GROUP)) break;
    LRESULT code = ::SendMessage(c, WM_GETDLGCODE, 0, 0);
    if (!(code & DLGC_RADIOBUTTON)) continue;
    if (dx->m_bSaveAndValidate) {
      if (::SendMessage(c, BM_GETCHECK, 0, 0) == BST_CHECKED) value = index;
    } else {
      ::SendMessage(c, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
    }
  }
}

// No selection reads as CB_ERR, which is -1, and loading -1 clears the selection, so -1 survives a
// round trip.
void AFXAPI DDX_CBIndex(CDataExchange* dx, int id, int& index) {
  HWND h = dx->PrepareCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) {
    index = static_cast<int>(::SendMessage(h, CB_GETCURSEL, 0, 0));
  } else {
    ::SendMessage(h, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

void AFXAPI DDX_LBIndex(CDataExchange* dx, int id, int& index) {
  HWND h = dx->PrepareCtrl(id);
  if (!h) return;
  if (dx->m_bSaveAndValidate) {
    index = static_cast<int>(::SendMessage(h, LB_GETCURSEL, 0, 0));
  } else {
    ::SendMessage(h, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  }
}

// Loading limits what can be typed; saving still checks the length, since EM_LIMITTEXT does not
// restrict text set by the program.
void AFXAPI DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars) {
  if (dx->m_bSaveAndValidate) {
    if (value.GetLength() > maxChars) dx->Fail();
  } else if (HWND h = dx->LastControl()) {  // the edit the value was exchanged with
    ::SendMessage(h, EM_LIMITTEXT, static_cast<WPARAM>(maxChars), 0);
  }
}

// Both bounds are allowed: with 1 and 10, 0 and 11 fail. A failure shows no message here, it just
// marks the exchange and moves the focus. Loading checks nothing.
void AFXAPI DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal) {
  if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal)) dx->Fail();
}

void AFXAPI DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal) {
  if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal)) dx->Fail();
}

void AFXAPI DDV_MinMaxDouble(CDataExchange* dx, const double& value, double minVal, double maxVal) {
  if (dx->m_bSaveAndValidate && (value < minVal || value > maxVal)) dx->Fail();
}

// ---- CDialog ------------------------------------------------------------------------

CDialog::CDialog() = default;

CDialog::CDialog(UINT idTemplate, CWnd* parent)
    : m_nIDHelp(idTemplate), m_lpszTemplateName(MAKEINTRESOURCE(static_cast<WORD>(idTemplate))) {
  m_pParentWnd = parent;
}

// Keeps the pointer, not a copy. CreateFromTemplate accepts integer resource ids alone, so a
// dialog given a real string name does not open.
CDialog::CDialog(LPCTSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName) { m_pParentWnd = parent; }

CDialog::~CDialog() {
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    HWND h = m_hWnd;
    // Taken off the window first, so the messages of DestroyWindow do not reach an object whose
    // derived parts are already gone.
    UnsubclassWindow();
    ::DestroyWindow(h);
  }
}

BOOL CDialog::CreateFromTemplate(HWND owner, bool modal) {
  orv::platform::DialogDesc desc;
  if (!m_lpszTemplateName || !IS_INTRESOURCE(m_lpszTemplateName) ||
      !orv::platform::FindDialogDesc(static_cast<int>(reinterpret_cast<ULONG_PTR>(m_lpszTemplateName)), &desc)) {
    return FALSE;
  }
  if (m_hWnd && !::IsWindow(m_hWnd)) Detach();
  if (m_hWnd) return FALSE;  // already has a window
  if (modal) desc.style &= ~WS_CHILD;
  // The hook ties this object to the window while it is being created, so that WM_INITDIALOG
  // already reaches WindowProc here; it is taken off right after, before another window can be
  // caught.
  AfxHookWindowCreate(this);
  HWND h = orv::platform::CreateDialogFromDesc(desc, owner, nullptr, 0);
  AfxUnhookWindowCreate();
  return h != nullptr && h == m_hWnd;
}

BOOL CDialog::Create(UINT idTemplate, CWnd* parent) {
  return Create(MAKEINTRESOURCE(static_cast<WORD>(idTemplate)), parent);
}

BOOL CDialog::Create(LPCTSTR templateName, CWnd* parent) {
  m_lpszTemplateName = templateName;
  if (IS_INTRESOURCE(templateName)) m_nIDHelp = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(templateName));
  // A null parent keeps the one given to the constructor; without either, the main window becomes
  // the owner.
  if (parent) m_pParentWnd = parent;
  CWnd* owner = m_pParentWnd;
  if (!owner && AfxGetApp()) owner = AfxGetApp()->m_pMainWnd;
  m_bModal = false;
  return CreateFromTemplate(owner ? owner->GetSafeHwnd() : nullptr, false);
}

// Holds the owner, creates the dialog, runs the message loop until EndDialog, then releases the
// owner and destroys the window. Returns the EndDialog value, or -1 when the window could not be
// created. The members stay readable afterwards, since the object outlives its window.
INT_PTR CDialog::DoModal() {
  CWnd* main = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
  orv::platform::ModalHold hold(m_pParentWnd ? m_pParentWnd->GetSafeHwnd() : nullptr,
                                main && main != this ? main->GetSafeHwnd() : nullptr);
  const HWND owner = hold.Owner();
  m_bModal = true;
  m_nModalResult = -1;
  if (!CreateFromTemplate(owner, true)) {
    hold.Release();
    m_bModal = false;
    return -1;
  }
  HWND self = m_hWnd;
  INT_PTR ended = 0;
  // OnInitDialog may already have called EndDialog; such a dialog must not flash up on the screen.
  if (::IsWindow(self) && !orv::platform::DialogEnded(self, &ended) && !::IsWindowVisible(self)) {
    ::ShowWindow(self, SW_SHOWNORMAL);
  }
  INT_PTR r = orv::platform::RunDialogModalLoop(self, [](MSG* m) { return AfxPreTranslateMessage(m) != FALSE; }, false);
  m_nModalResult = static_cast<int>(r);
  // Released before the dialog goes away: while the owner is still disabled, the system would pass
  // activation to some other window.
  hold.Release();
  if (::IsWindow(self)) {
    ::SetWindowPos(self, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (::GetActiveWindow() == self)
      if (HWND heir = hold.Heir(); heir && heir != self) ::SetActiveWindow(heir);
    ::DestroyWindow(self);
  }
  m_bModal = false;
  return r;
}

void CDialog::EndDialog(int result) {
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

// TRUE lets the dialog manager set the initial focus; an override that sets the focus itself
// returns FALSE, and calls this one to load the controls.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // Failed validation keeps the dialog open for correction.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  const bool key = msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST;
  const bool mouse = msg->message >= WM_MOUSEFIRST && msg->message <= WM_MOUSELAST;
  if (!key && !mouse) return FALSE;
  // TRUE means IsDialogMessage has already processed the message, and the caller must not dispatch
  // it again.
  return ::IsDialogMessage(m_hWnd, msg);
}

// A dialog that set-up neither showed nor moved, and whose owner is
// disabled (a modal one) or that has none, opens centred over its owner or
// on the screen: its template's place is relative to nothing a user sees.
void CDialog::CenterAfterInit(const RECT& before) {
  RECT now{};
  ::GetWindowRect(m_hWnd, &now);
  if ((GetStyle() & (WS_VISIBLE | WS_CHILD)) || (GetStyle() & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN))) return;
  if (now.left != before.left || now.top != before.top) return;
  HWND owner = ::GetWindow(m_hWnd, GW_OWNER);
  if (owner && ::IsWindowEnabled(owner)) return;
  CenterWindow();
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    RECT before{};
    ::GetWindowRect(m_hWnd, &before);
    // Position and visibility are read before OnInitDialog, which may change both or even destroy
    // the window, hence the IsWindow test after it.
    const bool wasHidden = !(GetStyle() & WS_VISIBLE);
    const BOOL focus = OnInitDialog();
    if (wasHidden && m_hWnd && ::IsWindow(m_hWnd)) CenterAfterInit(before);
    return focus;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

// ---- CDialogEx ------------------------------------------------------------------------

void CDialogEx::SetBackgroundColor(COLORREF color, BOOL repaint) {
  m_brBkgr.DeleteObject();
  m_brBkgr.CreateSolidBrush(color);
  if (repaint && m_hWnd) Invalidate();
}

HBRUSH CDialogEx::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // Colours the dialog's own surface alone; statics and other controls ask with their own codes
  // and get the base answer.
  if (ctlColor == CTLCOLOR_DLG && m_brBkgr.m_hObject) return static_cast<HBRUSH>(m_brBkgr.m_hObject);
  return CDialog::OnCtlColor(dc, wnd, ctlColor);
}

BOOL CDialogEx::OnEraseBkgnd(CDC* dc) {
  if (!m_brBkgr.m_hObject) return CDialog::OnEraseBkgnd(dc);
  CRect rc;
  GetClientRect(&rc);
  dc->FillRect(&rc, &m_brBkgr);
  return TRUE;
}

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
  ON_WM_CTLCOLOR()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  const UINT id = LOWORD(wParam);
  // Menu and accelerator commands only, below the system command range.
  if (lParam != 0 || HIWORD(wParam) != 0 || id >= 0xF000) return FALSE;
  CWinThread* thread = AfxGetThread();
  return thread && thread->OnCmdMsg(id, 0, nullptr, nullptr);
}
