// CProgressCtrl: the progress bar over the PBM_ messages.
#pragma once

#include "platform/afx/afx_wnd.h"
#include "platform/comctl/commctrl.h"

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)
 public:
  CProgressCtrl() = default;
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // Registers the common control classes, which must exist before a PROGRESS_CLASS window can be
    // created.
    InitCommonControls();
    return CWnd::Create(PROGRESS_CLASS, L"", style, rect, parent, id);
  }
  void SetRange(short low, short high) {
    // Both limits share one lParam, 16 bits each: 0 and 100 give 0x00640000. Limits beyond 32767
    // need SetRange32.
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(low), static_cast<WORD>(high)));
  }
  void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
  void GetRange(int& low, int& high) const {
    // Zeroed first, so both limits read 0 if the message leaves the structure untouched.
    PBRANGE r{};
    SendMessage(PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&r));
    low = r.iLow;
    high = r.iHigh;
  }
  int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS, 0, 0)); }
  // The result is the position before the change, not the new one.
  int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos), 0)); }
  int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta), 0)); }
  int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step), 0)); }
  // Advances by the amount last given to SetStep, so set that first.
  int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT, 0, 0)); }
  COLORREF SetBarColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(PBM_SETBARCOLOR, 0, static_cast<LPARAM>(c))); }
  COLORREF SetBkColor(COLORREF c) { return static_cast<COLORREF>(SendMessage(PBM_SETBKCOLOR, 0, static_cast<LPARAM>(c))); }
};
