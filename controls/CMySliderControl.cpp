/*
 * Draws the slider over its parent's background through custom draw. The pre-paint stage asks for
 * item notices, the thumb is left to the control, and the channel stage lays in the background
 * before the control draws its channel. The saved background is made at the first channel draw and
 * reused until destruction.
 */
#include "controls/CMySliderControl.h"

#include "controls/CTransparentHelper.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CMySliderControl, CSliderCtrl)

BEGIN_MESSAGE_MAP(CMySliderControl, CSliderCtrl)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CMySliderControl::~CMySliderControl() {
  // The old bitmap goes back first, so that m_bmpBackground is no longer selected when its own
  // destructor deletes it.
  if (m_dcBackground.GetSafeHdc()) {
    m_dcBackground.SelectObject(m_pOldBitmap);
    m_dcBackground.DeleteDC();
  }
}

BOOL CMySliderControl::OnEraseBkgnd(CDC*) { return FALSE; }

// The parent paints its own background into the saved picture: reading the
// parent's pixels back would give the slider's own pixels over it.
void CMySliderControl::SaveParentBackground(const CRect& client) {
  CClientDC own(this);
  m_dcBackground.CreateCompatibleDC(&own);
  m_bmpBackground.CreateCompatibleBitmap(&own, client.Width(), client.Height());
  m_pOldBitmap = m_dcBackground.SelectObject(&m_bmpBackground);
  PaintParentBackground(this, &m_dcBackground);
}

void CMySliderControl::OnCustomDraw(NMHDR* nm, LRESULT* result) {
  auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(nm);
  if (cd->dwDrawStage == CDDS_PREPAINT) {
    *result = CDRF_NOTIFYITEMDRAW;
    return;
  }
  if (cd->dwDrawStage != CDDS_ITEMPREPAINT) return;
  if (cd->dwItemSpec == TBCD_THUMB) {
    *result = CDRF_DODEFAULT;
    return;
  }
  if (cd->dwItemSpec != TBCD_CHANNEL) return;
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  if (!m_dcBackground.GetSafeHdc()) SaveParentBackground(client);
  CDC* dc = CDC::FromHandle(cd->hdc);
  // These colours decide how the one-bit mask expands on this DC: set bits become black, clear
  // bits white.
  COLORREF oldBk = dc->SetBkColor(RGB(0, 0, 0));
  COLORREF oldText = dc->SetTextColor(RGB(255, 255, 255));
  {
    CDC copy, maskDC;
    copy.CreateCompatibleDC(dc);
    maskDC.CreateCompatibleDC(dc);
    CBitmap copyBmp, maskBmp;
    copyBmp.CreateCompatibleBitmap(dc, w, h);
    maskBmp.CreateBitmap(w, h, 1, 1, nullptr);
    CBitmap* oc = copy.SelectObject(&copyBmp);
    CBitmap* om = maskDC.SelectObject(&maskBmp);
    copy.BitBlt(0, 0, w, h, dc, 0, 0, SRCCOPY);
    // Copying to the one-bit bitmap sets the bits whose source pixel equals this background
    // colour, here white.
    copy.SetBkColor(RGB(255, 255, 255));
    maskDC.BitBlt(0, 0, w, h, &copy, 0, 0, SRCCOPY);
    // XOR, AND, XOR merges the two pictures without a branch per pixel. A white pixel has an
    // expanded mask of 0, so the last XOR gives white again; any other pixel keeps background ^
    // copy, and the second XOR with copy leaves the background.
    dc->BitBlt(0, 0, w, h, &m_dcBackground, 0, 0, SRCCOPY);
    dc->BitBlt(0, 0, w, h, &copy, 0, 0, SRCINVERT);
    dc->BitBlt(0, 0, w, h, &maskDC, 0, 0, SRCAND);
    dc->BitBlt(0, 0, w, h, &copy, 0, 0, SRCINVERT);
    // The bitmaps are destroyed before the DCs, being declared later, so they must be deselected
    // here.
    copy.SelectObject(oc);
    maskDC.SelectObject(om);
  }
  dc->SetBkColor(oldBk);
  dc->SetTextColor(oldText);
  *result = CDRF_DODEFAULT;
}
