/*
 * Puts a frame window in the place of a window with native scroll bars and keeps two skin bars in
 * step with it. SkinWnd builds the frame, moves the window inside and hooks its window procedure;
 * SkinScrollWndProc then places the bars when the window recalculates its client area and posts a
 * layout for the clipping child. Scroll state reaches the bars through SyncBar, called on erase
 * messages, after relayed scrolls and from a timer, while input on the bars goes back through
 * Relay. A frame ends either in UnskinWndScroll or, when the wrapped window is destroyed, through
 * a posted message that ends in PostNcDestroy.
 */
#include "controls/CSkinScrollWnd.h"

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CSkinScrollWnd, CWnd)

BEGIN_MESSAGE_MAP(CSkinScrollWnd, CWnd)
  ON_WM_SIZE()
  ON_WM_VSCROLL()
  ON_WM_HSCROLL()
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_MESSAGE(WM_SKINSCROLL_LAYOUT, OnLayout)
  ON_MESSAGE(WM_SKINSCROLL_LAYOUT + 1, OnDestroyFrame)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

constexpr UINT_PTR kSyncTimer = 100;
constexpr UINT kHorzId = 100, kVertId = 101, kLimitId = 200;

// While a window is wrapped its GWLP_USERDATA slot holds the frame pointer, and zero means not
// wrapped. The window's own code must therefore leave that slot alone.
CSkinScrollWnd* FrameOf(HWND window) {
  return reinterpret_cast<CSkinScrollWnd*>(::GetWindowLongPtr(window, GWLP_USERDATA));
}

// fMask and nTrackPos are left out, so a thumb drag that has not yet moved nPos counts as no
// change.
bool SameState(const SCROLLINFO& a, const SCROLLINFO& b) {
  return a.nMax == b.nMax && a.nMin == b.nMin && a.nPos == b.nPos && a.nPage == b.nPage;
}

LRESULT CALLBACK SkinScrollWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CSkinScrollWnd* frame = FrameOf(hwnd);
  if (!frame) return ::DefWindowProc(hwnd, message, wParam, lParam);
  // Copied first because the WM_DESTROY branch still has to call the old procedure after the frame
  // has let go of the window.
  WNDPROC old = frame->m_pfnOldWndProc;
  if (message == WM_DESTROY) {
    frame->ReleaseFromDestroy();
    return ::CallWindowProc(old, hwnd, message, wParam, lParam);
  }
  // The window handles the message first, so the code below sees the outcome: after WM_NCCALCSIZE,
  // rgrc[0] has become the new client rectangle.
  LRESULT result = ::CallWindowProc(old, hwnd, message, wParam, lParam);
  frame->ArmSync();
  // Relay and OnLayout set m_bUpdating while they act on the window. Stopping here keeps a move
  // made by OnLayout from posting yet another layout.
  if (frame->m_bUpdating) return result;
  const LONG_PTR style = ::GetWindowLongPtr(hwnd, GWL_STYLE);
  const LONG_PTR exStyle = ::GetWindowLongPtr(hwnd, GWL_EXSTYLE);
  if (message == WM_ERASEBKGND) {
    if (style & WS_VSCROLL) frame->SyncBar(SB_VERT, false);
    if (style & WS_HSCROLL) frame->SyncBar(SB_HORZ, false);
  } else if (message == WM_NCCALCSIZE && wParam) {
    const RECT k = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
    const int w = frame->m_nBarWidth;
    const bool left = (exStyle & WS_EX_LEFTSCROLLBAR) != 0;
    const bool both = (style & WS_VSCROLL) && (style & WS_HSCROLL);
    // 0 is no corner, 1 a corner at the left and 2 one at the right; OnPaint picks its bitmap cell
    // by this value.
    frame->m_nCorner = both ? (left ? 1 : 2) : 0;
    if (style & WS_VSCROLL) {
      // The arrow cells fall outside the frame: only the track shows. A thin
      // bar hides no more than its arrows, so the thumb's caps stay in view
      // and its length is its share of what shows.
      const int cell = frame->m_sbVert.CellSize();
      // A cell of 10 hides 10 pixels at each end, a cell of 16 hides 15. With k.bottom at 200 the
      // second case gives a right-hand bar 230 high, from -15 to 215.
      const int hidden = cell < 13 ? cell : 15;
      if (left)
        frame->m_sbVert.MoveWindow(k.left - w, 0, w, k.bottom);
      else
        frame->m_sbVert.MoveWindow(k.right, -hidden, w, k.bottom + 2 * hidden);
      frame->m_sbVert.ShowWindow(SW_SHOW);
    } else {
      frame->m_sbVert.ShowWindow(SW_HIDE);
    }
    if (style & WS_HSCROLL) {
      int x = left ? k.left : 0;
      frame->m_sbHorz.MoveWindow(x, k.bottom, k.right - x, w);
      frame->m_sbHorz.ShowWindow(SW_SHOW);
    } else {
      frame->m_sbHorz.ShowWindow(SW_HIDE);
    }
    // Posted, so that the clipping child and the window are moved only after this size calculation
    // is over. The two masked style bits serve as flags: nonzero means a vertical bar, and a bar
    // on the left.
    frame->PostMessage(WM_SKINSCROLL_LAYOUT, style & WS_VSCROLL, exStyle & WS_EX_LEFTSCROLLBAR);
  }
  return result;
}

}  // namespace

void CSkinScrollWnd::ReleaseFromDestroy() {
  if (m_hWrapped) {
    ::SetWindowLongPtr(m_hWrapped, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnOldWndProc));
    ::SetWindowLongPtr(m_hWrapped, GWLP_USERDATA, 0);
    m_hWrapped = nullptr;
  }
  // Tells PostNcDestroy to free the object. When the frame is itself being destroyed nothing is
  // posted, since its own PostNcDestroy is still to come and will see this flag.
  m_bDeleteSelf = true;
  if (!m_bDying && m_hWnd) PostMessage(WM_SKINSCROLL_LAYOUT + 1);
}

LRESULT CSkinScrollWnd::OnDestroyFrame(WPARAM, LPARAM) {
  DestroyWindow();  // PostNcDestroy deletes the frame
  return 0;
}

void CSkinScrollWnd::OnDestroy() {
  // A parent gets WM_DESTROY before its children do, so the flag is already set when the wrapped
  // window's destruction reaches ReleaseFromDestroy.
  m_bDying = true;
  CWnd::OnDestroy();
}

void CSkinScrollWnd::PostNcDestroy() {
  // SkinWndScroll and UnskinWndScroll delete the frame themselves after DestroyWindow. The flag is
  // false on those paths, which keeps the object from being deleted twice.
  if (m_bDeleteSelf) delete this;
}

bool CSkinScrollWnd::SyncBar(int bar, bool force) {
  CSkinScrollBar& skin = bar == SB_VERT ? m_sbVert : m_sbHorz;
  if (!m_hWrapped || !skin.m_hWnd) return false;
  SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, 0};
  if (!::GetScrollInfo(m_hWrapped, bar, &si)) return false;
  if (!force && SameState(si, skin.State())) return false;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  skin.SendMessage(SBM_SETSCROLLINFO, TRUE, reinterpret_cast<LPARAM>(&si));
  // With nMin 0, nMax 99 and a page of 100 everything fits and the bar is disabled; nMax 100
  // leaves one step to scroll and enables it.
  skin.EnableWindow(si.nMax >= static_cast<int>(si.nPage));
  return true;
}

// One timer at most: m_bSyncArmed stays set until OnTimer finds nothing left to do. If SetTimer
// fails the flag stays false, and the next message tries again.
void CSkinScrollWnd::ArmSync() {
  if (m_bSyncArmed || m_bSyncing || m_bDying || !m_hWnd) return;
  m_bSyncArmed = SetTimer(kSyncTimer, 500, nullptr) != 0;
}

BOOL CSkinScrollWnd::SkinWnd(CWnd* window, HBITMAP bitmap) {
  if (!window || !window->m_hWnd) return FALSE;
  m_hBmp = bitmap;
  m_nBarWidth = 18;
  CWnd* parent = window->GetParent();
  CRect r;
  window->GetWindowRect(&r);
  if (parent) parent->ScreenToClient(&r);
  CRect w(0, 0, r.Width(), r.Height());
  DWORD style = WS_CHILD | 0x100;
  // Its own style bit: a window of a dialog not shown yet is still meant to show.
  if (window->GetStyle() & WS_VISIBLE) style |= WS_VISIBLE;
  DWORD exStyle = (window->GetExStyle() & WS_EX_TOOLWINDOW) ? (WS_EX_TOOLWINDOW | WS_EX_TOPMOST) : 0;
  // The sunken edge moves from the window to the frame, so that it runs round the skin bars too.
  if (window->GetExStyle() & WS_EX_CLIENTEDGE) {
    window->ModifyStyleEx(WS_EX_CLIENTEDGE, 0, SWP_FRAMECHANGED);
    exStyle |= WS_EX_CLIENTEDGE;
    w.right -= ::GetSystemMetrics(SM_CXEDGE) / 2;
    w.bottom -= ::GetSystemMetrics(SM_CXEDGE) / 2;
  }
  LPCTSTR cls = AfxRegisterWndClass(0);
  if (!CreateEx(exStyle, cls, L"SkinScrollBarFrame", style, r, parent, window->GetDlgCtrlID())) return FALSE;
  m_wndLimit.Create(nullptr, L"LIMIT", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, kLimitId);
  m_sbHorz.Create(WS_CHILD, CRect(0, 0, 0, 0), this, kHorzId);
  m_sbVert.Create(WS_CHILD | SBS_VERT, CRect(0, 0, 0, 0), this, kVertId);
  m_sbHorz.SetBitmap(bitmap);
  m_sbVert.SetBitmap(bitmap);
  // Set only now, so the sizing messages of the frame's own creation find no window to resize in
  // OnSize.
  m_hWrapped = window->m_hWnd;
  window->SetParent(&m_wndLimit);
  ::SetWindowLongPtr(m_hWrapped, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The frame pointer is stored before the procedure is swapped, because SkinScrollWndProc looks
  // it up on each message.
  m_pfnOldWndProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtr(m_hWrapped, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SkinScrollWndProc)));
  window->MoveWindow(&w);
  // SWP_FRAMECHANGED forces a WM_NCCALCSIZE through the new hook, and that is what places and
  // shows the skin bars.
  window->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  // Laid out now as well: until the posted layout runs, the clipping child
  // is empty and the window could not be seen or clicked.
  SendMessage(WM_SKINSCROLL_LAYOUT, window->GetStyle() & WS_VSCROLL, window->GetExStyle() & WS_EX_LEFTSCROLLBAR);
  ArmSync();
  // The wrapping left the parent's area under the frame to be painted: it is
  // painted now, with what lies in it, so that a repaint of the window right
  // after (a list just filled) is not erased by the parent's paint later.
  if (parent && (style & WS_VISIBLE))
    parent->RedrawWindow(&r, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return TRUE;
}

CSkinScrollWnd* SkinWndScroll(CWnd* window, HBITMAP bitmap) {
  auto* frame = new CSkinScrollWnd;
  if (!frame->SkinWnd(window, bitmap)) {
    if (frame->m_hWnd) frame->DestroyWindow();
    delete frame;
    return nullptr;
  }
  return frame;
}

BOOL UnskinWndScroll(CWnd* window) {
  if (!window || !window->m_hWnd) return TRUE;
  CSkinScrollWnd* frame = FrameOf(window->m_hWnd);
  if (!frame) return TRUE;
  CRect r;
  // The frame's present rectangle is used, so the window ends up where the frame is now, even if
  // it was moved or resized since wrapping.
  frame->GetWindowRect(&r);
  CWnd* parent = frame->GetParent();
  if (parent) parent->ScreenToClient(&r);
  ::SetWindowLongPtr(window->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frame->m_pfnOldWndProc));
  ::SetWindowLongPtr(window->m_hWnd, GWLP_USERDATA, 0);
  // Cleared before the window is moved out, which turns OnSize, OnLayout, Relay and SyncBar into
  // no-ops. The window must have left the frame before DestroyWindow, which destroys child windows
  // as well.
  frame->m_hWrapped = nullptr;
  window->SetParent(parent);
  window->MoveWindow(&r);
  frame->DestroyWindow();
  delete frame;
  return TRUE;
}

void CSkinScrollWnd::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // The window gets the whole client size, bar strips included; OnLayout then clips those strips
  // away. A zero width or height leaves it at its last size.
  if (cx && cy && m_hWrapped) ::SetWindowPos(m_hWrapped, nullptr, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CSkinScrollWnd::OnLayout(WPARAM vertical, LPARAM left) {
  if (!m_hWrapped) return 0;
  m_bUpdating = TRUE;
  // With a 200 by 100 client area, w 18 and both bars shown, the clipping child becomes 182 by 82.
  // For a left bar it starts at x 18 and the window is set to -18 inside it, so the window's left
  // edge stays at the frame's.
  const int w = m_nBarWidth;
  CRect l;
  GetClientRect(&l);
  if (m_sbHorz.IsWindowVisible()) l.bottom -= w;
  if (vertical) {
    if (left)
      l.left += w;
    else
      l.right -= w;
  }
  m_wndLimit.MoveWindow(&l);
  ::SetWindowPos(m_hWrapped, nullptr, (left && vertical) ? -w : 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  m_bUpdating = FALSE;
  return 0;
}

void CSkinScrollWnd::Relay(UINT message, UINT code, UINT pos) {
  if (!m_hWrapped) return;
  m_bUpdating = TRUE;
  ::SendMessage(m_hWrapped, message, MAKEWPARAM(code, pos), 0);
  m_bUpdating = FALSE;
  // No write-back during a thumb drag, when the skin bar follows the mouse; the next other scroll
  // code brings the bar to the position the window really took.
  if (code != SB_THUMBTRACK) SyncBar(message == WM_VSCROLL ? SB_VERT : SB_HORZ, true);
}

void CSkinScrollWnd::OnVScroll(UINT code, UINT pos, CScrollBar*) { Relay(WM_VSCROLL, code, pos); }
void CSkinScrollWnd::OnHScroll(UINT code, UINT pos, CScrollBar*) { Relay(WM_HSCROLL, code, pos); }

void CSkinScrollWnd::OnTimer(UINT_PTR id) {
  if (id != kSyncTimer) return;
  m_bSyncing = true;
  // SyncBar stands before "|| changed" below so that the second bar is still copied when the first
  // one changed. A dragged bar is not touched, but it keeps the timer running.
  bool changed = false, dragging = false;
  for (CSkinScrollBar* bar : {&m_sbVert, &m_sbHorz}) {
    if (!bar->m_hWnd || !bar->IsWindowVisible()) continue;
    if (bar->IsDragging())
      dragging = true;
    else
      changed = SyncBar(bar == &m_sbVert ? SB_VERT : SB_HORZ, false) || changed;
  }
  m_bSyncing = false;
  // A look that found the bars in step ends the looks until the window's
  // next message.
  if (!changed && !dragging) {
    KillTimer(kSyncTimer);
    m_bSyncArmed = false;
  }
}

void CSkinScrollWnd::OnPaint() {
  // Constructed before the early return because CPaintDC validates the update region; without it
  // Windows would go on sending WM_PAINT.
  CPaintDC dc(this);
  if (!m_hBmp || m_nCorner == 0) return;
  const int w = m_nBarWidth;
  CRect rc;
  GetClientRect(&rc);
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  HGDIOBJ old = ::SelectObject(mem.m_hDC, m_hBmp);
  if (m_nCorner == 1)
    dc.BitBlt(0, rc.bottom - w, w, w, &mem, 4 * w, w, SRCCOPY);
  else
    dc.BitBlt(rc.right - w, rc.bottom - w, w, w, &mem, w, 0, SRCCOPY);
  ::SelectObject(mem.m_hDC, old);
}
