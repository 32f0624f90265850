/*
 * Works out the new position of a vertical scroll, keeps it inside the range and sets it on the
 * bar before the tree's own handler runs with the original arguments.
 */
#include "gif/Treelist.h"

#include <algorithm>

#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(Treelist, CTreeCtrl)

BEGIN_MESSAGE_MAP(Treelist, CTreeCtrl)
  ON_WM_VSCROLL()
END_MESSAGE_MAP()

void Treelist::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  if (GetScrollInfo(SB_VERT, &si)) {
    int at = si.nPos;
    switch (code) {
      case SB_LINEUP: at -= 1; break;
      case SB_LINEDOWN: at += 1; break;
      case SB_PAGEUP: at -= static_cast<int>(si.nPage); break;
      case SB_PAGEDOWN: at += static_cast<int>(si.nPage); break;
      case SB_THUMBTRACK: at = static_cast<int>(pos); break;
      default: break;
    }
    // For range 0 to 99 and page 10 the last position is 90. The lower bound comes second, so it
    // wins when everything fits.
    at = std::min(at, si.nMax - si.nMin - static_cast<int>(si.nPage) + 1);
    at = std::max(at, si.nMin);
    SCROLLINFO set{};
    set.cbSize = sizeof(set);
    set.fMask = SIF_POS;
    set.nPos = at;
    SetScrollInfo(SB_VERT, &set, TRUE);
  }
  CTreeCtrl::OnVScroll(code, pos, bar);
}
