// The picture push button of the dark skin: its faces (normal, brightened
// hover, alternate, grey) are rendered once from PNG resources with GDI+ over
// the parent's pixels, so transparent parts show the skin.
#pragma once

#include <memory>

#include "controls/focus_mark.h"
#include "platform/afxwin.h"
#include "platform/gdiplus/gdiplus.h"

// Font heights from point sizes at the display's resolution (LOGPIXELSY).
int font_height_from_points(int points);
int font_points_from_height(int height);

// A GDI+ bitmap made from a typed resource; the bytes live in a locked
// global block for as long as the bitmap reads them.
class CGdiPlusBitmap {
 public:
  CGdiPlusBitmap() = default;
  virtual ~CGdiPlusBitmap() { delete m_pBitmap; }
  CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
  CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;
  Gdiplus::Bitmap* GetBitmap() const { return m_pBitmap; }
  Gdiplus::Bitmap* m_pBitmap = nullptr;
};

class CGdiPlusBitmapResource : public CGdiPlusBitmap {
 public:
  ~CGdiPlusBitmapResource() override { Clear(); }
  BOOL Load(LPCTSTR name, LPCTSTR type, HMODULE module = nullptr);
  BOOL LoadById(UINT id, LPCTSTR type, HMODULE module = nullptr) {
    return Load(MAKEINTRESOURCE(static_cast<WORD>(id)), type, module);
  }
  void Clear();
  HGLOBAL m_hBuffer = nullptr;
};

class CGdipButton : public CButton {
  DECLARE_DYNAMIC(CGdipButton)
 public:
  CGdipButton() = default;
  ~CGdipButton() override;

  // FALSE when the resource is missing or is no image.
  BOOL LoadNormalImage(UINT id, LPCTSTR type);
  BOOL LoadAlternateImage(UINT id, LPCTSTR type);
  // 0 normal, 1 alternate, 2 grey.
  BOOL SetImageState(int state);
  void SetToggleMode(BOOL on);
  void SetToolTipText(const CString& text, BOOL activate = TRUE);
  void SetToolTipText(UINT id, BOOL activate = TRUE);
  CToolTipCtrl* GetToolTip() const { return m_pToolTip.get(); }
  void DeleteToolTip();
  // The parent's pixels under the button taken again from `source` (a DC of
  // the parent's client area); the faces already rendered keep theirs.
  void SetBackground(CDC* source);
  void PaintBackground(CDC* dc);
  void PaintPicture(CDC* dc);

  BOOL PreTranslateMessage(MSG* msg) override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;

 protected:
  void PreSubclassWindow() override;
  afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg LRESULT OnMouseHover(WPARAM, LPARAM);
  afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
  void CreateToolTip();
  void RenderFace(CDC& mem, CDC& face, Gdiplus::Bitmap* image, const Gdiplus::ColorMatrix* matrix, int w, int h);

  BOOL m_bHasAlternate = FALSE;
  BOOL m_bPicturesReady = FALSE;
  BOOL m_bGreyed = FALSE;
  BOOL m_bToggle = FALSE;
  BOOL m_bHover = TRUE;
  int m_nImageState = 0;
  std::unique_ptr<CGdiPlusBitmapResource> m_pAlternateImage;
  std::unique_ptr<CGdiPlusBitmapResource> m_pNormalImage;
  CString m_strToolTip;
  std::unique_ptr<CToolTipCtrl> m_pToolTip;  // created on first need
  // Each face DC keeps its bitmap selected; the pair is freed together. The
  // bitmap selected before is kept as a handle: the CBitmap* SelectObject
  // returns is a temporary freed at idle.
  struct Face {
    CDC dc;
    CBitmap bitmap;
    HGDIOBJ old = nullptr;
    bool Ready() const { return dc.GetSafeHdc() != nullptr; }
    void Free();
    // A face of w x h like `like`, its bitmap selected.
    void Make(CDC* like, int w, int h);
  };
  // m_dcBackground from `source` at the button's place in the parent.
  void CaptureBackground(CDC* source, int w, int h);
  Face m_dcBackground, m_dcNormal, m_dcNormalHover, m_dcAlternate, m_dcAlternateHover, m_dcGrey;
  Face* m_pCurrentPicture = nullptr;
  FocusCue m_focusCue;

  DECLARE_MESSAGE_MAP()
};
