// InitCommonControlsEx and the helpers the common controls share.
#include "platform/comctl/commctrl.h"

#include <algorithm>
#include <mutex>

#include "platform/comctl/comctl_internal.h"
#include "platform/res/resources.h"

namespace orv::comctl {

// Registers the window classes of the common controls and gives those controls shared help with
// text height, parent notifications and string copies. Both public init functions end in one
// guarded block, so repeated or concurrent calls register the classes a single time. Text is
// measured in a temporary memory DC, whose old font is selected back before the DC is deleted.
int TextHeightOf(HWND h) {
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, FontOf(h));
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  // At least 1, even when the metrics stay zeroed.
  return std::max<int>(1, tm.tmHeight);
}

LRESULT NotifyParent(HWND h, NMHDR& hdr, UINT code) {
  hdr.hwndFrom = h;
  hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(h));
  hdr.code = code;
  HWND parent = ::GetParent(h);
  return parent ? ::SendMessage(parent, WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr)) : 0;
}

void RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT style) {
  WNDCLASS wc{};
  wc.style = style | CS_GLOBALCLASS;
  wc.lpfnWndProc = proc;
  // Room for the state pointer that StateOf reads at offset 0.
  wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  ::RegisterClass(&wc);
}

int CopyText(const std::wstring& text, LPWSTR buf, int max) {
  if (!buf || max <= 0) return 0;
  // One place is kept for the terminator: "Hello" with max 4 copies "Hel" and returns 3.
  int n = std::min<int>(static_cast<int>(text.size()), max - 1);
  std::copy_n(text.c_str(), n, buf);
  buf[n] = 0;
  return n;
}

}  // namespace orv::comctl

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) {
  if (!icc) return FALSE;
  // Every class at once: they are cheap, and a window may hold several kinds.
  static std::once_flag once;
  std::call_once(once, [] {
    orv::comctl::RegisterListView();
    orv::comctl::RegisterHeader();
    orv::comctl::RegisterTreeView();
    orv::comctl::RegisterToolTips();
    orv::comctl::RegisterProgress();
    orv::comctl::RegisterTrackbar();
  });
  return TRUE;
}

void InitCommonControls() {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
}
