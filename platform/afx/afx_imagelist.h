// CImageList: an owned HIMAGELIST.
#pragma once

#include "platform/afx/afx_gdi.h"
#include "platform/comctl/commctrl.h"

// Holds at most one handle and destroys it in the destructor. Copying is deleted because two
// objects holding one handle would both destroy it.
class CImageList {
 public:
  CImageList() = default;
  ~CImageList() { DeleteImageList(); }
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
    // The held list goes first, so if creation then fails the object is left empty and the old
    // images are gone.
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
  }
  BOOL DeleteImageList() {
    // FALSE means there was nothing to destroy. Together with the reset to null below, it lets the
    // destructor run after an explicit delete.
    if (!m_hImageList) return FALSE;
    ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
    return TRUE;
  }
  // Takes over ownership of the handle. A null list just empties the object and returns FALSE.
  BOOL Attach(HIMAGELIST list) {
    DeleteImageList();
    m_hImageList = list;
    return list != nullptr;
  }
  // Gives up the handle without destroying it; from here the caller has to.
  HIMAGELIST Detach() { return std::exchange(m_hImageList, nullptr); }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  operator HIMAGELIST() const { return m_hImageList; }  // NOLINT

  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  BOOL SetImageCount(UINT count) { return ImageList_SetImageCount(m_hImageList, count); }
  int Add(CBitmap* bitmap, CBitmap* mask) {
    return ImageList_Add(m_hImageList, Handle(bitmap), Handle(mask));
  }
  // Pixels of the mask colour become transparent, in place of a separate mask bitmap.
  int Add(CBitmap* bitmap, COLORREF mask) { return ImageList_AddMasked(m_hImageList, Handle(bitmap), mask); }
  BOOL Replace(int index, CBitmap* bitmap, CBitmap* mask) {
    return ImageList_Replace(m_hImageList, index, Handle(bitmap), Handle(mask));
  }
  BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
  BOOL Draw(CDC* dc, int index, POINT pt, UINT style) {
    return ImageList_Draw(m_hImageList, index, dc ? dc->GetSafeHdc() : nullptr, pt.x, pt.y, style);
  }
  COLORREF SetBkColor(COLORREF c) { return ImageList_SetBkColor(m_hImageList, c); }
  COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
  BOOL GetIconSize(int* cx, int* cy) const { return ImageList_GetIconSize(m_hImageList, cx, cy); }

  HIMAGELIST m_hImageList = nullptr;

 private:
  // Lets Add and Replace accept a null CBitmap, such as an absent mask, and pass on a null handle.
  static HBITMAP Handle(CBitmap* b) { return b ? static_cast<HBITMAP>(b->GetSafeHandle()) : nullptr; }
};
