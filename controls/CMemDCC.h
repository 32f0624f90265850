// An off-screen DC over a rectangle of a target DC: drawing goes to a
// compatible bitmap in the target's coordinates, and the destructor copies
// it to the target once (no flicker), then frees the bitmap.
#pragma once

#include <memory>

#include "platform/afxwin.h"

class CMemDCC : public CDC {
 public:
  CMemDCC(CDC* target, const RECT& rect);
  ~CMemDCC() override;
  CMemDCC(const CMemDCC&) = delete;
  CMemDCC& operator=(const CMemDCC&) = delete;

 private:
  CDC* m_pTarget;
  CRect m_rect;
  std::unique_ptr<CBitmap> m_bitmap;
  HGDIOBJ m_oldBitmap = nullptr;
};
