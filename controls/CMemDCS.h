// The bitmap scroll bar's off-screen surface: drawing goes to a bitmap of
// the rectangle's size, copied once to the target when the object ends.
#pragma once

#include "platform/afxwin.h"

class CMemDCS : public CDC {
 public:
  CMemDCS(CDC* target, const CRect& rect);
  ~CMemDCS() override;
  CMemDCS(const CMemDCS&) = delete;
  CMemDCS& operator=(const CMemDCS&) = delete;

 private:
  CBitmap m_bitmap;
  CBitmap* m_pOldBitmap = nullptr;
  CDC* m_pDC;
  CRect m_rect;
};
