/*
 * Draws a push button from pictures blended beforehand, so that a paint is a plain copy. Load
 * turns a resource into a GDI+ bitmap; the first CtlColor that finds a normal image captures the
 * ground under the button and renders the faces through RenderFace. DrawItem then points
 * m_pCurrentPicture at a face by state and PaintPicture copies it. An alternate image has to be
 * loaded before that first CtlColor, because m_bPicturesReady ends the rendering for good. The
 * tooltip lives apart from this and is rebuilt on hover from the stored text.
 */
#include "controls/CGdipButton.h"

#include <cstring>

#include "controls/CMemDCg.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/ole/ole.h"

namespace {

// Falls back to 96 when there is no display DC or it reports no resolution, so callers can divide
// by the result.
int DisplayDpi() {
  HDC dc = ::CreateDC(L"DISPLAY", nullptr, nullptr, nullptr);
  int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
  if (dc) ::DeleteDC(dc);
  return dpi > 0 ? dpi : 96;
}

// Brightening (x1.05 + 0.05) and grey (0.3 R + 0.59 G + 0.11 B) of the faces.
const Gdiplus::ColorMatrix kBright = {{{1.05f, 0, 0, 0, 0},
                                       {0, 1.05f, 0, 0, 0},
                                       {0, 0, 1.05f, 0, 0},
                                       {0, 0, 0, 1, 0},
                                       {0.05f, 0.05f, 0.05f, 0, 1}}};
// Rows are the source channels and columns the results, so the three equal columns give red, green
// and blue the same sum: pure red (255, 0, 0) becomes about 76 in each. Alpha passes through
// unchanged, which keeps the transparent parts transparent.
const Gdiplus::ColorMatrix kGrey = {{{0.3f, 0.3f, 0.3f, 0, 0},
                                     {0.59f, 0.59f, 0.59f, 0, 0},
                                     {0.11f, 0.11f, 0.11f, 0, 0},
                                     {0, 0, 0, 1, 0},
                                     {0, 0, 0, 0, 1}}};

}  // namespace

// Negative because GDI reads a negative font height as character height without the internal
// leading. At 96 dpi, 10 points give MulDiv(10, 96, 72) = 13, returned as -13.
int font_height_from_points(int points) { return -::MulDiv(points, DisplayDpi(), 72); }

// Takes a height of either sign. At 96 dpi, -13 gives -9.75, rounded to -10 and returned as 10,
// the size it was made from.
int font_points_from_height(int height) {
  int p = ::MulDiv(height, 72, DisplayDpi());
  return p < 0 ? -p : p;
}

// Replaces whatever was loaded before: the old bitmap goes first, so a failed load leaves the
// object empty rather than holding the previous image.
BOOL CGdiPlusBitmapResource::Load(LPCTSTR name, LPCTSTR type, HMODULE module) {
  Clear();
  if (!module) module = ::GetModuleHandleW(nullptr);
  HRSRC res = ::FindResourceW(module, name, type);
  if (!res) return FALSE;
  DWORD size = ::SizeofResource(module, res);
  if (size == 0) return FALSE;
  const void* bytes = ::LockResource(::LoadResource(module, res));
  if (!bytes) return FALSE;
  // The stream needs a movable global block, which resource memory is not, so the bytes are copied
  // into one.
  m_hBuffer = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!m_hBuffer) return FALSE;
  void* dst = ::GlobalLock(m_hBuffer);
  if (dst) {
    std::memcpy(dst, bytes, size);
    IStream* stream = nullptr;
    // FALSE keeps the block ours when the stream is released; Clear frees it after the bitmap that
    // reads from it.
    if (::CreateStreamOnHGlobal(m_hBuffer, FALSE, &stream) == S_OK) {
      m_pBitmap = Gdiplus::Bitmap::FromStream(stream, FALSE);
      stream->Release();
      // FromStream can return an object even for bytes that are no image, so the status decides as
      // well as the pointer.
      if (m_pBitmap && m_pBitmap->GetLastStatus() == Gdiplus::Ok) return TRUE;
    }
  }
  Clear();
  return FALSE;
}

void CGdiPlusBitmapResource::Clear() {
  // The bitmap goes before the block it reads from. The pointer is then nulled because the base
  // destructor deletes it once more after this class's destructor has called Clear.
  delete m_pBitmap;
  m_pBitmap = nullptr;
  if (m_hBuffer) {
    ::GlobalUnlock(m_hBuffer);
    ::GlobalFree(m_hBuffer);
    m_hBuffer = nullptr;
  }
}

void CGdipButton::Face::Free() {
  // GDI does not delete a bitmap that is still selected into a DC, so the old one is selected back
  // and the DC deleted before the bitmap. A face that was never made passes through unharmed, and
  // a freed one can be made again.
  if (dc.GetSafeHdc()) {
    if (old) ::SelectObject(dc.GetSafeHdc(), old);
    dc.DeleteDC();
  }
  bitmap.DeleteObject();
  old = nullptr;
}

IMPLEMENT_DYNAMIC(CGdipButton, CButton)

BEGIN_MESSAGE_MAP(CGdipButton, CButton)
  ON_WM_CTLCOLOR_REFLECT()
  ON_WM_ERASEBKGND()
  ON_MESSAGE(WM_MOUSEHOVER, OnMouseHover)
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
END_MESSAGE_MAP()

CGdipButton::~CGdipButton() {
  DeleteToolTip();
  // Face has no destructor of its own, and its members would be destroyed bitmap first, while the
  // DC still has it selected.
  for (Face* f : {&m_dcBackground, &m_dcNormal, &m_dcNormalHover, &m_dcAlternate, &m_dcAlternateHover, &m_dcGrey})
    f->Free();
}

BOOL CGdipButton::LoadNormalImage(UINT id, LPCTSTR type) {
  m_pNormalImage = std::make_unique<CGdiPlusBitmapResource>();
  return m_pNormalImage->LoadById(id, type);
}

BOOL CGdipButton::LoadAlternateImage(UINT id, LPCTSTR type) {
  m_bHasAlternate = TRUE;
  m_pAlternateImage = std::make_unique<CGdiPlusBitmapResource>();
  return m_pAlternateImage->LoadById(id, type);
}

// The state is kept even without a window; FALSE then just says that nothing was invalidated.
BOOL CGdipButton::SetImageState(int state) {
  m_nImageState = state;
  m_bGreyed = state == 2;
  return m_hWnd ? ::InvalidateRect(m_hWnd, nullptr, TRUE) : FALSE;
}

void CGdipButton::SetToggleMode(BOOL on) {
  // Without an alternate image the call changes nothing. Otherwise it picks the face at once but
  // invalidates nothing, so the change shows at the next paint.
  if (!m_bHasAlternate) return;
  m_bToggle = on;
  m_pCurrentPicture = on ? &m_dcAlternate : &m_dcNormal;
}

void CGdipButton::CreateToolTip() {
  if (m_pToolTip || !m_hWnd) return;
  auto tip = std::make_unique<CToolTipCtrl>();
  // The member is set only after Create succeeds, so a failed attempt leaves it null and a later
  // call tries again.
  if (!tip->Create(this, 0)) return;
  tip->Activate(TRUE);
  m_pToolTip = std::move(tip);
}

void CGdipButton::SetToolTipText(const CString& text, BOOL activate) {
  if (text.IsEmpty()) return;
  CreateToolTip();
  m_strToolTip = text;
  if (!m_pToolTip) return;  // no window yet: the text waits for the first hover
  // A control just created has no tool yet; later calls only replace the text. The tool id 1 must
  // be the same in AddTool and UpdateTipText.
  if (m_pToolTip->GetToolCount() == 0) {
    CRect rc;
    GetClientRect(&rc);
    m_pToolTip->AddTool(this, text, &rc, 1);
  }
  m_pToolTip->UpdateTipText(text, this, 1);
  m_pToolTip->SetDelayTime(2000);
  m_pToolTip->Activate(activate);
}

void CGdipButton::SetToolTipText(UINT id, BOOL activate) {
  CString text;
  text.LoadString(id);
  if (!text.IsEmpty()) SetToolTipText(text, activate);
}

void CGdipButton::DeleteToolTip() {
  if (m_pToolTip && m_pToolTip->m_hWnd) m_pToolTip->DestroyWindow();
  m_pToolTip.reset();
}

void CGdipButton::Face::Make(CDC* like, int w, int h) {
  dc.CreateCompatibleDC(like);
  // Made like the source DC, not like the new memory DC: that one starts with a monochrome bitmap
  // and would give a monochrome face.
  bitmap.CreateCompatibleBitmap(like, w, h);
  old = ::SelectObject(dc.GetSafeHdc(), bitmap.GetSafeHandle());
}

void CGdipButton::CaptureBackground(CDC* source, int w, int h) {
  CWnd* parent = GetParent();
  if (!parent) return;
  CRect wr;
  GetWindowRect(&wr);
  // From here wr is in the parent's client coordinates, which `source` must use too: a button at
  // (40, 10) copies from (40, 10) to (0, 0).
  parent->ScreenToClient(&wr);
  m_dcBackground.Make(source, w, h);
  m_dcBackground.dc.BitBlt(0, 0, w, h, source, wr.left, wr.top, SRCCOPY);
}

void CGdipButton::SetBackground(CDC* source) {
  if (!source || !m_hWnd) return;
  m_dcBackground.Free();
  CRect rc;
  GetClientRect(&rc);
  CaptureBackground(source, rc.Width(), rc.Height());
}

void CGdipButton::PaintBackground(CDC* dc) {
  if (!m_dcBackground.Ready() || !m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  dc->BitBlt(0, 0, rc.Width(), rc.Height(), &m_dcBackground.dc, 0, 0, SRCCOPY);
}

void CGdipButton::PaintPicture(CDC* dc) {
  // State 1 without an alternate image points at a face never rendered.
  if (!m_pCurrentPicture || !m_pCurrentPicture->Ready() || !m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  dc->BitBlt(0, 0, rc.Width(), rc.Height(), &m_pCurrentPicture->dc, 0, 0, SRCCOPY);
}

void CGdipButton::PreSubclassWindow() {
  // Added here so that DrawItem is called whatever button type the window was created with.
  ModifyStyle(0, BS_OWNERDRAW, SWP_FRAMECHANGED);
  CButton::PreSubclassWindow();
}

BOOL CGdipButton::PreTranslateMessage(MSG* msg) {
  m_focusCue.See(msg, m_hWnd);
  // An owner-drawn button reports a double click as its own notification, so the second press is
  // turned into a plain one and two quick clicks count as two.
  if (msg->message == WM_LBUTTONDBLCLK) msg->message = WM_LBUTTONDOWN;
  if (m_pToolTip && m_pToolTip->m_hWnd) m_pToolTip->RelayEvent(msg);
  return CButton::PreTranslateMessage(msg);
}

LRESULT CGdipButton::OnMouseHover(WPARAM, LPARAM) {
  m_bHover = TRUE;
  Invalidate(TRUE);
  // The tooltip is made again so its tool follows the button's size.
  DeleteToolTip();
  // With no text stored this returns before creating anything, hence the check on the next line.
  SetToolTipText(CString(m_strToolTip), TRUE);
  if (m_pToolTip && m_pToolTip->m_hWnd) m_pToolTip->Update();
  return 0;
}

LRESULT CGdipButton::OnMouseLeave(WPARAM, LPARAM) {
  m_bHover = FALSE;
  Invalidate(TRUE);
  return 0;
}

// Composes one face in `mem`, which is scratch shared by all faces, and copies it to `target`,
// whose bitmap must already be made. The ground is laid first so that the image's alpha blends
// with it; this also wipes the previous face. The image is not stretched to w by h.
void CGdipButton::RenderFace(CDC& mem, CDC& target, Gdiplus::Bitmap* image, const Gdiplus::ColorMatrix* matrix,
                             int w, int h) {
  mem.BitBlt(0, 0, w, h, &m_dcBackground.dc, 0, 0, SRCCOPY);
  {
    // The inner scope ends the Graphics, and with it GDI+'s hold on the DC, before GDI copies from
    // the same DC.
    Gdiplus::Graphics g(mem.GetSafeHdc());
    int iw = static_cast<int>(image->GetWidth()), ih = static_cast<int>(image->GetHeight());
    if (matrix) {
      Gdiplus::ImageAttributes attrs;
      attrs.SetColorMatrix(matrix, Gdiplus::ColorMatrixFlagsDefault, Gdiplus::ColorAdjustTypeDefault);
      g.DrawImage(image, Gdiplus::Rect(0, 0, iw, ih), 0, 0, iw, ih, Gdiplus::UnitPixel, &attrs);
    } else {
      g.DrawImage(image, 0, 0);
    }
  }
  target.BitBlt(0, 0, w, h, &mem, 0, 0, SRCCOPY);
}

HBRUSH CGdipButton::CtlColor(CDC* dc, UINT) {
  // Without a normal image nothing is marked ready, so a later message tries again. The null brush
  // leaves the colouring to the default handling.
  if (m_bPicturesReady || !m_pNormalImage || !m_pNormalImage->GetBitmap() || !m_hWnd) return nullptr;
  CRect rc;
  GetClientRect(&rc);
  const int w = rc.Width(), h = rc.Height();
  auto make = [&](Face& f, CDC* like) { f.Make(like, w, h); };
  // A ground already given through SetBackground is kept; otherwise the parent's current pixels
  // are taken, so it has to be painted by now.
  if (!m_dcBackground.Ready()) {
    CClientDC pdc(GetParent());  // released when it goes out of scope
    CaptureBackground(&pdc, w, h);
  }
  // Its last face reaches the message's DC when it goes out of scope.
  CMemDCg mem(dc, rc, FALSE);
  Gdiplus::Bitmap* normal = m_pNormalImage->GetBitmap();
  if (!m_dcNormal.Ready()) {
    make(m_dcNormal, &mem);
    RenderFace(mem, m_dcNormal.dc, normal, nullptr, w, h);
    if (!m_dcNormalHover.Ready()) {
      make(m_dcNormalHover, &mem);
      RenderFace(mem, m_dcNormalHover.dc, normal, &kBright, w, h);
    }
    if (!m_dcGrey.Ready()) {
      make(m_dcGrey, &mem);
      RenderFace(mem, m_dcGrey.dc, normal, &kGrey, w, h);
    }
  }
  if (!m_dcAlternate.Ready() && m_bHasAlternate && m_pAlternateImage && m_pAlternateImage->GetBitmap()) {
    Gdiplus::Bitmap* alt = m_pAlternateImage->GetBitmap();
    make(m_dcAlternate, &mem);
    RenderFace(mem, m_dcAlternate.dc, alt, nullptr, w, h);
    make(m_dcAlternateHover, &mem);
    RenderFace(mem, m_dcAlternateHover.dc, alt, &kBright, w, h);
  }
  // A face chosen earlier, as by SetToggleMode, is kept.
  if (!m_pCurrentPicture) m_pCurrentPicture = &m_dcNormal;
  m_bPicturesReady = TRUE;
  return nullptr;
}

void CGdipButton::DrawItem(LPDRAWITEMSTRUCT dis) {
  // Grey wins over both toggle and hover.
  if (m_bGreyed) {
    m_pCurrentPicture = &m_dcGrey;
  } else {
    if (m_bToggle && (dis->itemState & ODS_SELECTED)) m_nImageState = m_nImageState == 0 ? 1 : 0;
    if (m_bHover) m_pCurrentPicture = m_nImageState == 0 ? &m_dcNormalHover : &m_dcAlternateHover;
  }
  CDC* dc = CDC::FromHandle(dis->hDC);
  PaintPicture(dc);
  // The mark goes on the target DC after the copy, so the stored faces stay free of it.
  if (m_focusCue.Shown(dis->itemState)) DrawFocusMark(dc, CRect(dis->rcItem));
}
