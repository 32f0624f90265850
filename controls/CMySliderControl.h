// A track bar whose channel area shows its parent's background, saved at its
// first channel paint; only the white parts of the channel stay drawn.
#pragma once

#include "platform/afxwin.h"

class CMySliderControl : public CSliderCtrl {
  DECLARE_DYNAMIC(CMySliderControl)
 public:
  CMySliderControl() = default;
  ~CMySliderControl() override;

 protected:
  afx_msg void OnCustomDraw(NMHDR* nm, LRESULT* result);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  void SaveParentBackground(const CRect& client);

  CDC m_dcBackground;
  CBitmap m_bmpBackground;
  CBitmap* m_pOldBitmap = nullptr;
  CPen m_pens[5];  // kept as the control declares them; never created

  DECLARE_MESSAGE_MAP()
};
