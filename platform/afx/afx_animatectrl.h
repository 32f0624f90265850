// CAnimateCtrl: an animation control holder. No clip format is played: Open
// answers FALSE, so a window that uses one shows nothing there.
#pragma once

#include "platform/afx/afx_wnd.h"

class CAnimateCtrl : public CWnd {
  DECLARE_DYNAMIC(CAnimateCtrl)
 public:
  CAnimateCtrl() = default;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create(WC_STATIC, L"", style, rect, parent, id);
  }
  BOOL Open(LPCTSTR) { return FALSE; }
  BOOL Open(UINT) { return FALSE; }
  BOOL Play(UINT, UINT, UINT) { return FALSE; }
  BOOL Stop() { return TRUE; }
  BOOL Close() { return TRUE; }
  BOOL Seek(UINT) { return FALSE; }
};
