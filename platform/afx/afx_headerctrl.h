// CHeaderCtrl: the header control over the HDM_ messages.
#pragma once

#include "platform/afx/afx_wnd.h"
#include "platform/comctl/commctrl.h"

// Each method is one message to the bound window, so Create or Attach must come first. CListCtrl
// keeps one as a member and attaches it to the header its own list view made.
class CHeaderCtrl : public CWnd {
  DECLARE_DYNAMIC(CHeaderCtrl)
 public:
  CHeaderCtrl() = default;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The header's window class must be registered before the window is made, or creation fails.
    InitCommonControls();
    return CWnd::Create(WC_HEADER, L"", style, rect, parent, id);
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT, 0, 0)); }
  // Returns the new item's index, or -1 on failure.
  int InsertItem(int pos, HDITEM* item) {
    return static_cast<int>(SendMessage(HDM_INSERTITEMW, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(item)));
  }
  BOOL DeleteItem(int pos) { return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(pos), 0)); }
  // Set item->mask first: it selects which fields the control fills in.
  BOOL GetItem(int pos, HDITEM* item) const {
    return static_cast<BOOL>(SendMessage(HDM_GETITEMW, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(item)));
  }
  BOOL SetItem(int pos, HDITEM* item) {
    return static_cast<BOOL>(SendMessage(HDM_SETITEMW, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(item)));
  }
  BOOL GetItemRect(int pos, LPRECT rect) const {
    return static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(pos), reinterpret_cast<LPARAM>(rect)));
  }
  // Reads info->pt in client coordinates and writes the flags and item index back into the same
  // struct.
  int HitTest(LPHDHITTESTINFO info) { return static_cast<int>(SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(info))); }
};
