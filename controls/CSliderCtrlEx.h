// A track bar whose channel area is painted with colour bands (a colour or
// a gradient per range of values) under its own tick marks and thumb; it can
// report position changes to a callback.
#pragma once

#include <vector>

#include "platform/afxwin.h"
#include "platform/ole/ole.h"

class CSliderCtrlEx : public CSliderCtrl {
  DECLARE_DYNAMIC(CSliderCtrlEx)
 public:
  struct clrRange {
    int lval, hval;
    COLORREF strColor, endColor;
  };
  using PosCallback = void (*)(UINT_PTR first, UINT_PTR second, int position, int reserved);

  CSliderCtrlEx();
  ~CSliderCtrlEx() override;

  BOOL AddColor(int low, int high, COLORREF start, COLORREF end);
  BOOL AddColor(int low, int high, COLORREF colour) { return AddColor(low, high, colour, colour); }
  void ClearColors() { m_ranges.clear(); }
  const std::vector<clrRange>& Colors() const { return m_ranges; }
  void SetCallback(PosCallback fn, UINT_PTR first, UINT_PTR second);
  void ClearCallback() { SetCallback(nullptr, 0, 0); }
  int SetRangeErrorMode(int mode);
  void SetExtendColors(BOOL on) { m_bExtendColors = on; }
  void SetDumpBitmaps(BOOL on) { m_bDumpBitmaps = on; }

  // These clear the bands when the range grows past them.
  void SetRange(int minimum, int maximum, BOOL redraw = FALSE);
  void SetRangeMin(int minimum, BOOL redraw = FALSE);
  void SetRangeMax(int maximum, BOOL redraw = FALSE);
  void Refresh() { CSliderCtrl::SetRange(GetRangeMin(), GetRangeMax(), TRUE); }

  static BOOL SaveBitmap(LPCTSTR fileName, HBITMAP bitmap, HPALETTE palette);
  // Where the dump files go: the program's Pictures working folder.
  static CString DumpFolder();

 protected:
  void DrawBands(CDC* dc, const CRect& client);
  void FillSpan(CDC* dc, const CRect& r, COLORREF a, COLORREF b, bool vertical);
  void Dump(LPCTSTR name, HBITMAP bmp);
  afx_msg void OnCustomDraw(NMHDR* nm, LRESULT* result);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);

  std::vector<clrRange> m_ranges;
  BOOL m_bPressed = FALSE;
  BOOL m_bExtendColors = TRUE;
  BOOL m_bDumpBitmaps = FALSE;
  PosCallback m_pCallback = nullptr;
  UINT_PTR m_p1 = 0, m_p2 = 0;
  int m_nLastPos = static_cast<int>(0xFA0A1F01);
  int m_nRangeErrorMode = 0;
  HMODULE m_hMsimg32 = nullptr;
  void* m_pGradientFill = nullptr;

  DECLARE_MESSAGE_MAP()
};
