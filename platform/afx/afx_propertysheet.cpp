/*
 * Runs a set of pages, held as plain pointers, inside one modal dialog whose template is built at
 * run time. DoModal measures the page templates, registers a matching sheet template and enters
 * the dialog loop; OnInitDialog then shows the start page. Pages are created and shown by
 * SetActivePage, which the wizard buttons reach through OnCommand and Navigate, and callers reach
 * directly or by PSM_SETCURSEL. The active page is asked before the sheet leaves it, finishes or
 * cancels, and may refuse. m_pages and m_nActive are shared by all of these steps.
 */
#include "platform/afx/afx_propertysheet.h"

#include <algorithm>

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

BEGIN_MESSAGE_MAP(CPropertySheet, CDialog)
  ON_MESSAGE(PSM_SETWIZBUTTONS, OnSetWizButtons)
  ON_MESSAGE(PSM_PRESSBUTTON, OnPressButton)
  ON_MESSAGE(PSM_SETCURSEL, OnSetCurSel)
  ON_MESSAGE(PSM_SETFINISHTEXTW, OnSetFinishText)
END_MESSAGE_MAP()

namespace {
// The sheet's own template is made at DoModal time; the id is private.
constexpr int kSheetTemplateId = 0x7F00;
// Must differ from the wizard button ids 0x3023 to 0x3025, which live in the same dialog.
constexpr int kSeparatorId = 0x3026;
}  // namespace

// Zeroing the header leaves dwFlags at 0, so a sheet is not a wizard until SetWizardMode is
// called.
CPropertySheet::CPropertySheet() : m_psh{} { m_psh.dwSize = sizeof(PROPSHEETHEADER); }

CPropertySheet::CPropertySheet(UINT idCaption, CWnd* parent, UINT selectPage) : CPropertySheet() {
  m_strCaption.LoadString(idCaption);
  m_pParentWnd = parent;
  m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage) : CPropertySheet() {
  m_strCaption = caption ? caption : L"";
  m_pParentWnd = parent;
  m_psh.nStartPage = selectPage;
}

CPropertySheet::~CPropertySheet() = default;

// Null and repeated pages are ignored, so a page has one index and GetPageIndex is unambiguous.
// The pointer is kept but never deleted here.
void CPropertySheet::AddPage(CPropertyPage* page) {
  if (page && std::find(m_pages.begin(), m_pages.end(), page) == m_pages.end()) m_pages.push_back(page);
}

void CPropertySheet::RemovePage(int index) {
  if (index < 0 || index >= GetPageCount()) return;
  CPropertyPage* page = m_pages[static_cast<std::size_t>(index)];
  // The page's window goes, but the page object remains the caller's.
  if (page->m_hWnd) page->DestroyWindow();
  m_pages.erase(m_pages.begin() + index);
  // Removing the last of three pages while it is active takes m_nActive from 2 to 1; removing a
  // lone active page gives -1, the value for no page.
  if (m_nActive >= GetPageCount()) m_nActive = GetPageCount() - 1;
}

// Answers null for an index out of range, -1 included, so GetActivePage is null until a page has
// been shown.
CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), page);
  return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

// Works before the window exists too: DoModal copies m_strCaption into the template.
void CPropertySheet::SetTitle(LPCTSTR text, UINT) {
  m_strCaption = text ? text : L"";
  if (m_hWnd) SetWindowText(m_strCaption);
}

// Returns -1 without opening a window when there are no pages or none of their templates yields a
// width.
INT_PTR CPropertySheet::DoModal() {
  if (m_pages.empty()) return -1;
  // The sheet is as large as its largest page, with the buttons below.
  orv::platform::DialogDesc sheet;
  sheet.id = kSheetTemplateId;
  int cx = 0, cy = 0;
  for (CPropertyPage* p : m_pages) {
    orv::platform::DialogDesc d;
    // A page counts towards the size if its template is given by integer id and is registered;
    // others are passed over.
    if (p->m_lpszTemplateName && IS_INTRESOURCE(p->m_lpszTemplateName) &&
        orv::platform::FindDialogDesc(static_cast<int>(reinterpret_cast<ULONG_PTR>(p->m_lpszTemplateName)), &d)) {
      cx = std::max(cx, d.cx);
      cy = std::max(cy, d.cy);
      // The first measured page that names a font sets the sheet's font. Dialog units scale with
      // the font, so the sizes taken from such a page hold for the sheet as well.
      if (sheet.fontFace.empty()) {
        sheet.fontFace = d.fontFace;
        sheet.pointSize = d.pointSize;
      }
    }
  }
  if (cx == 0) return -1;
  if (sheet.fontFace.empty()) sheet.fontFace = L"MS Shell Dlg";
  cx = std::max(cx, 212);
  sheet.cx = cx;
  // The 28 units below the pages hold the separator at cy + 2 and the buttons from cy + 8 to cy +
  // 22, with 6 units left under them.
  sheet.cy = cy + 28;
  sheet.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  sheet.caption = m_strCaption.GetString();
  auto add = [&](const wchar_t* cls, const wchar_t* text, int id, DWORD style, int x, int y, int w, int h) {
    sheet.items.push_back(orv::platform::DialogItem{cls, text, id, style, 0, x, y, w, h});
  };
  // Buttons are placed from the right edge inwards. For a wizard with cx = 300, right is 293, Help
  // starts at 243, Cancel at 188, Next at 131 and Back at 81.
  const int by = cy + 8, right = cx - 7;
  const bool help = (m_psh.dwFlags & PSH_HASHELP) != 0;
  const int helpX = right - 50;
  // A wizard keeps the Help button's place, as the system's sheets do; its
  // owner may move the buttons into it.
  const int cancelX = help || IsWizard() ? helpX - 55 : right - 50;
  add(L"Static", L"", kSeparatorId, SS_ETCHEDHORZ | WS_VISIBLE, 0, cy + 2, cx, 1);
  if (IsWizard()) {
    const int nextX = cancelX - 57;
    add(L"Button", L"< &Back", ID_WIZBACK, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, nextX - 50, by, 50, 14);
    add(L"Button", L"&Next >", ID_WIZNEXT, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, nextX, by, 50, 14);
    // Finish lies exactly over Next and starts hidden; OnSetWizButtons shows one or the other.
    add(L"Button", L"Finish", ID_WIZFINISH, BS_PUSHBUTTON | WS_TABSTOP, nextX, by, 50, 14);
  } else {
    add(L"Button", L"OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, cancelX - 55, by, 50, 14);
  }
  add(L"Button", L"Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE, cancelX, by, 50, 14);
  // Help is created even without PSH_HASHELP, just not visible, so its id can be looked up in
  // either case.
  add(L"Button", L"&Help", IDHELP, BS_PUSHBUTTON | WS_TABSTOP | (help ? WS_VISIBLE : 0), helpX, by, 50, 14);
  orv::platform::RegisterDialogDesc(sheet);
  m_lpszTemplateName = MAKEINTRESOURCE(kSheetTemplateId);
  // Forget the page of an earlier run. Otherwise SetActivePage could take the start page for the
  // one already shown and return without creating its window.
  m_nActive = -1;
  const INT_PTR r = CDialog::DoModal();
  // Page objects outlive the sheet's window, so they are put back to their unshown state and a
  // second DoModal starts afresh.
  for (CPropertyPage* p : m_pages) {
    if (p->m_hWnd && ::IsWindow(p->m_hWnd)) p->DestroyWindow();
    p->m_bFirstSetActive = true;
  }
  return r;
}

BOOL CPropertySheet::OnInitDialog() {
  CDialog::OnInitDialog();
  // Set before the first page is activated, so that the flags the page sets in its own OnSetActive
  // are the ones that last.
  if (IsWizard()) SetWizardButtons(PSWIZB_NEXT);
  // With three pages a start page of 9 becomes 2. The clamp needs at least one page, which DoModal
  // has checked.
  const int start = std::clamp<int>(static_cast<int>(m_psh.nStartPage), 0, GetPageCount() - 1);
  SetActivePage(start);
  // FALSE tells the dialog manager to leave the focus where SetActivePage put it.
  return FALSE;
}

// Switches pages in a fixed order: the current page agrees to leave, the next one gets its window,
// the current one is hidden, and then the next is asked to become active. FALSE means that the
// requested page was not activated.
BOOL CPropertySheet::SetActivePage(int index) {
  CPropertyPage* next = GetPage(index);
  if (!next || !m_hWnd) return FALSE;
  if (index == m_nActive) return TRUE;
  CPropertyPage* current = GetActivePage();
  // A refusal here comes before anything has changed, so the current page stays as it was.
  if (current && current->m_hWnd && !current->OnKillActive()) return FALSE;
  // A page's window is made on its first visit. Doing it before the current page is hidden keeps
  // that page on screen if creation fails.
  if (!next->m_hWnd && !next->CreatePage(this)) return FALSE;
  if (current && current->m_hWnd) current->ShowWindow(SW_HIDE);
  // Set before OnSetActive, so a page that calls back into the sheet from there finds itself
  // active.
  m_nActive = index;
  next->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A page that declines activation is skipped in the direction of travel, as Win32 does.
  if (!next->OnSetActive()) {
    next->ShowWindow(SW_HIDE);
    return FALSE;
  }
  next->ShowWindow(SW_SHOW);
  if (HWND first = ::GetNextDlgTabItem(next->m_hWnd, nullptr, FALSE)) ::SetFocus(first);
  return TRUE;
}

// Finds the page whose template id equals a value returned by OnWizardNext or OnWizardBack. If two
// pages share a template, the first one wins.
int CPropertySheet::IndexOfTemplate(LRESULT id) const {
  for (int i = 0; i < GetPageCount(); ++i) {
    if (reinterpret_cast<LRESULT>(m_pages[static_cast<std::size_t>(i)]->m_lpszTemplateName) == id) return i;
  }
  return -1;
}

// Target is the active page's answer: -1 stays, 0 moves by step, and another value names a page by
// template id. From page 1 with step 1, if page 2 declines, page 3 is tried next.
void CPropertySheet::Navigate(LRESULT target, int step) {
  if (target == -1) return;
  int index = target == 0 ? m_nActive + step : IndexOfTemplate(target);
  while (index >= 0 && index < GetPageCount()) {
    if (SetActivePage(index)) return;
    // A page asked for by id is tried once; its neighbours are no substitute.
    if (target != 0) return;
    index += step;
  }
}

// The page can keep the wizard open by returning FALSE from OnWizardFinish.
void CPropertySheet::Finish() {
  CPropertyPage* page = GetActivePage();
  if (page && !page->OnWizardFinish()) return;
  EndDialog(ID_WIZFINISH);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED || lParam == 0) {
    CPropertyPage* page = GetActivePage();
    switch (LOWORD(wParam)) {
      case ID_WIZNEXT:
        // PressButton sends WM_COMMAND without a real click, so the enabled state has to be tested
        // here or a disabled button would still act.
        if (page && ::IsWindowEnabled(::GetDlgItem(m_hWnd, ID_WIZNEXT))) Navigate(page->OnWizardNext(), 1);
        return TRUE;
      case ID_WIZBACK:
        if (page && ::IsWindowEnabled(::GetDlgItem(m_hWnd, ID_WIZBACK))) Navigate(page->OnWizardBack(), -1);
        return TRUE;
      case ID_WIZFINISH:
        if (::IsWindowEnabled(::GetDlgItem(m_hWnd, ID_WIZFINISH))) Finish();
        return TRUE;
      default: break;
    }
  }
  // OK, Cancel and all other commands go on to the base class.
  return CDialog::OnCommand(wParam, lParam);
}

void CPropertySheet::OnOK() {
  if (IsWizard()) {
    // Enter presses whichever of Next and Finish is shown.
    HWND finish = ::GetDlgItem(m_hWnd, ID_WIZFINISH);
    // PressButton comes back through OnCommand, so Enter does nothing while the button is
    // disabled.
    PressButton(finish && ::IsWindowVisible(finish) ? PSBTN_FINISH : PSBTN_NEXT);
    return;
  }
  CPropertyPage* page = GetActivePage();
  // The active page is asked first, and a refusal keeps the sheet open with nothing applied. Pages
  // never visited have no window and are left out of OnApply.
  if (page && !page->OnKillActive()) return;
  for (CPropertyPage* p : m_pages) {
    if (p->m_hWnd) p->OnApply();
  }
  EndDialog(IDOK);
}

void CPropertySheet::OnCancel() {
  CPropertyPage* page = GetActivePage();
  // The active page may veto the cancel; OnReset follows only once it has agreed.
  if (page && !page->OnQueryCancel()) return;
  if (page) page->OnReset();
  EndDialog(IDCANCEL);
}

// Flags describe the whole button state, not a change to it. PSWIZB_BACK | PSWIZB_FINISH (5)
// enables Back and shows an enabled Finish instead of Next; PSWIZB_DISABLEDFINISH alone (8) shows
// Finish greyed and disables Back.
LRESULT CPropertySheet::OnSetWizButtons(WPARAM, LPARAM l) {
  const DWORD flags = static_cast<DWORD>(l);
  HWND back = ::GetDlgItem(m_hWnd, ID_WIZBACK), next = ::GetDlgItem(m_hWnd, ID_WIZNEXT),
       finish = ::GetDlgItem(m_hWnd, ID_WIZFINISH);
  // A sheet that is not a wizard has no such buttons, and the message is ignored.
  if (!next || !finish) return 0;
  if (back) ::EnableWindow(back, (flags & PSWIZB_BACK) != 0);
  const bool finishing = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  // Finish takes Next's place; the one shown is the default button.
  ::ShowWindow(finish, finishing ? SW_SHOWNA : SW_HIDE);
  ::EnableWindow(finish, (flags & PSWIZB_FINISH) != 0);
  ::ShowWindow(next, finishing ? SW_HIDE : SW_SHOWNA);
  ::EnableWindow(next, (flags & PSWIZB_NEXT) != 0);
  SetDefID(finishing ? ID_WIZFINISH : ID_WIZNEXT);
  // The focus left on one of the sheet's own buttons (Cancel, while Next
  // waited) or on one now hidden goes to the default button once it can be
  // pressed, so that Return presses Next or Finish, not Cancel.
  HWND def = finishing ? finish : next;
  HWND focus = ::GetFocus();
  // With no focus window, the active window decides; the focus is not pulled away from another
  // window.
  const bool inSheet = focus ? (focus == m_hWnd || ::IsChild(m_hWnd, focus)) : ::GetActiveWindow() == m_hWnd;
  // A control inside a page has the page as its parent, so a user typing there keeps the focus.
  const bool looseFocus = !focus || focus == m_hWnd || ::GetParent(focus) == m_hWnd || !::IsWindowVisible(focus) ||
                          !::IsWindowEnabled(focus);
  // WM_NEXTDLGCTL, unlike a bare SetFocus, also keeps the default button's border in step with the
  // focus.
  if (inSheet && looseFocus && focus != def && ::IsWindowVisible(def) && ::IsWindowEnabled(def))
    ::SendMessage(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(def), TRUE);
  return 0;
}

LRESULT CPropertySheet::OnPressButton(WPARAM w, LPARAM) {
  int id = 0;
  switch (static_cast<int>(w)) {
    case PSBTN_BACK: id = ID_WIZBACK; break;
    case PSBTN_NEXT: id = ID_WIZNEXT; break;
    case PSBTN_FINISH: id = ID_WIZFINISH; break;
    case PSBTN_OK: id = IDOK; break;
    case PSBTN_CANCEL: id = IDCANCEL; break;
    default: return FALSE;
  }
  // Takes the same path as a click, so page vetoes and enabled checks still apply.
  SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, id)));
  return TRUE;
}

LRESULT CPropertySheet::OnSetCurSel(WPARAM w, LPARAM l) {
  // A window handle takes precedence over the index. The cast pointer is only compared with the
  // stored pages; no match gives index -1 and so FALSE.
  if (l) return SetActivePage(GetPageIndex(reinterpret_cast<CPropertyPage*>(CWnd::FromHandle(reinterpret_cast<HWND>(l)))));
  return SetActivePage(static_cast<int>(w));
}

LRESULT CPropertySheet::OnSetFinishText(WPARAM, LPARAM l) {
  if (HWND finish = ::GetDlgItem(m_hWnd, ID_WIZFINISH)) {
    ::SetWindowText(finish, l ? reinterpret_cast<LPCWSTR>(l) : L"");
    // Setting the text also puts Finish in Next's place and enables Back.
    OnSetWizButtons(0, PSWIZB_BACK | PSWIZB_FINISH);
  }
  return 0;
}
