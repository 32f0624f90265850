/*
 * Draws a track bar through the control's custom-draw notifications, with a progress fill in the
 * channel and an outlined thumb. OnCustomDraw asks for item stages and sends the channel to
 * DrawChannel and the thumb to DrawThumb, while the setters store a value and call Redraw to bring
 * those notifications about. DrawChannel first puts the parent's background behind the control,
 * then DrawChannelFill and DrawGradientRect paint the fill up to FilledRight. Hovering and
 * flashing both work by changing m_clrThumb, so the mouse handler leaves that colour alone while
 * m_bFlashing is set.
 */
#include "controls/CProSliderCtrl.h"

#include <algorithm>

#include "app/BrannochApp.h"
#include "controls/CTransparentHelper.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CProSliderCtrl, CSliderCtrl)

BEGIN_MESSAGE_MAP(CProSliderCtrl, CSliderCtrl)
  ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, OnCustomDraw)
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {
constexpr UINT_PTR kFlashTimer = 62467;
}

CProSliderCtrl::~CProSliderCtrl() {
  // The DC exists only after a first channel paint. Its old bitmap goes back in before the DC is
  // deleted, so that m_bmpBackground is no longer selected when its own destructor frees it.
  if (m_dcBackground.GetSafeHdc()) {
    m_dcBackground.SelectObject(m_pOldBackground);
    m_dcBackground.DeleteDC();
  }
}

void CProSliderCtrl::Redraw() {
  // Setting the same range again with redraw on makes the track bar draw itself anew, which runs
  // OnCustomDraw with the new values. Before the window exists the setters just store.
  if (m_hWnd) SetRange(GetRangeMin(), GetRangeMax(), TRUE);
}

COLORREF CProSliderCtrl::SetChannelColour(COLORREF c) {
  COLORREF old = std::exchange(m_clrChannel, c);
  Redraw();
  return old;
}

COLORREF CProSliderCtrl::SetThumbColour(COLORREF c) {
  COLORREF old = std::exchange(m_clrThumbNormal, c);
  m_clrThumb = c;
  Redraw();
  return old;
}

COLORREF CProSliderCtrl::SetSelectionColour(COLORREF c) {
  COLORREF old = std::exchange(m_clrSelection, c);
  Redraw();
  return old;
}

void CProSliderCtrl::SetProgressRange(int minimum, int maximum) {
  m_nProgressMin = minimum;
  m_nProgressMax = maximum;
  Redraw();
}

void CProSliderCtrl::SetProgress(int value) {
  m_nProgress = value;
  Redraw();
}

int CProSliderCtrl::StepProgress() {
  int old = m_nProgress;
  int next = old + m_nStep;
  const int top = m_hWnd ? GetRangeMax() : 0;
  // Wraps at the top of the slider's range: with a maximum of 100 and a step of 10, 95 becomes 105
  // and then 5, and 90 becomes 0. Without a window top is 0 and the value passes through
  // unchanged.
  if (next >= top) next -= top;
  SetProgress(next);
  return old;
}

void CProSliderCtrl::SetGradient(int on) {
  m_bGradient = on;
  Redraw();
}

void CProSliderCtrl::ToggleFlash() {
  if (m_bFlashing) {
    KillTimer(kFlashTimer);
    m_clrThumb = m_clrSavedThumb;
    m_clrChannel = m_clrSavedChannel;
    m_bFlashing = 0;
    Redraw();
  } else {
    // The colours are saved before the timer starts because OnTimer overwrites both members; the
    // other branch restores them from these copies.
    m_clrSavedThumb = m_clrThumb;
    m_clrSavedChannel = m_clrChannel;
    SetTimer(kFlashTimer, 1000, nullptr);
    m_bFlashing = 1;
  }
}

void CProSliderCtrl::OnTimer(UINT_PTR id) {
  if (id == kFlashTimer) {
    m_clrThumb = 0x281819;
    m_clrChannel = 0x281819;
    m_nFlashPhase = !m_nFlashPhase;
    Redraw();
  }
  CSliderCtrl::OnTimer(id);
}

void CProSliderCtrl::OnLButtonDown(UINT flags, CPoint point) {
  // A flashing slider swallows the click, so its thumb can't be dragged.
  if (m_bFlashing) return;
  CSliderCtrl::OnLButtonDown(flags, point);
}

// Nothing is erased here; DrawChannel supplies the background.
BOOL CProSliderCtrl::OnEraseBkgnd(CDC*) { return FALSE; }

void CProSliderCtrl::OnMouseMove(UINT flags, CPoint point) {
  CRect t;
  GetThumbRect(&t);
  // The hot area is 2 px wider than the thumb on each side, but starts 6 px lower and ends 2 px
  // higher. A thumb at 10..21 by 2..22 reacts within 8..23 by 8..20.
  t.InflateRect(2, 0);
  t.top += 6;
  t.bottom -= 2;
  COLORREF want = t.PtInRect(point) ? m_clrThumbHot : m_clrThumbNormal;
  if (want != m_clrThumb && !m_bFlashing) {
    m_clrThumb = want;
    Redraw();
  }
  CSliderCtrl::OnMouseMove(flags, point);
}

int CProSliderCtrl::FilledRight(const CRect& channel) const {
  if (m_nProgressMax == 0) return 9;
  // Multiplies before dividing to keep the fraction: a channel 200 wide at 50 of 100 gives 9 + 100
  // = 109. A zero maximum would divide by zero, hence the early return with the empty position.
  return 9 + channel.Width() * m_nProgress / m_nProgressMax;
}

void CProSliderCtrl::DrawThumb(CDC* dc, const CRect& r, BOOL selected) {
  CBrush b(selected ? ::GetSysColor(COLOR_HIGHLIGHT) : ::GetSysColor(COLOR_BTNFACE));
  CPen p(PS_SOLID, 1, m_clrThumb);
  CBrush* ob = dc->SelectObject(&b);
  CPen* op = dc->SelectObject(&p);
  dc->RoundRect(&r, CPoint(2, 2));
  // The old pen and brush go back in before b and p are destroyed at the end of the scope; GDI
  // can't delete an object that is still selected.
  dc->SelectObject(op);
  dc->SelectObject(ob);
}

void CProSliderCtrl::DrawGradientRect(CDC* dc, CRect r, COLORREF c, BOOL both) {
  const bool vertical = (GetStyle() & TBS_VERT) != 0;
  // Paints nested rectangles, each smaller and lighter than the last, until nothing is left. A
  // horizontal fill 10 px high takes five passes: 10, 8, 6, 4 and 2.
  while (!r.IsRectEmpty()) {
    CBrush b(c);
    CPen p(PS_SOLID, 1, c);
    CBrush* ob = dc->SelectObject(&b);
    CPen* op = dc->SelectObject(&p);
    dc->RoundRect(&r, CPoint(1, 1));
    dc->SelectObject(op);
    dc->SelectObject(ob);
    if (both)
      r.DeflateRect(1, 1);
    else if (vertical)
      r.DeflateRect(1, 0);
    else
      r.DeflateRect(0, 1);
    both = FALSE;
    // A component stops rising above 245, so that adding 10 can't overflow a byte: 245 becomes
    // 255, 246 stays.
    auto up = [](int v) { return v <= 245 ? v + 10 : v; };
    c = RGB(up(GetRValue(c)), up(GetGValue(c)), up(GetBValue(c)));
  }
}

void CProSliderCtrl::DrawChannelFill(CDC* dc, CRect r, COLORREF c, BOOL both, BOOL axis, int step) {
  {
    CBrush b(c);
    CPen p(PS_SOLID, 1, c);
    CBrush* ob = dc->SelectObject(&b);
    CPen* op = dc->SelectObject(&p);
    dc->RoundRect(&r, CPoint(0, 0));
    dc->SelectObject(op);
    dc->SelectObject(ob);
  }
  if (both)
    r.DeflateRect(1, 1);
  else if (axis)
    r.DeflateRect(1, 0);
  else
    r.DeflateRect(0, 1);
  // The inner colour drops red and caps green at 128 and blue at 240. The default 0xF08000 is
  // already at both caps, so its gradient starts from the same colour.
  COLORREF next = RGB(0, std::min(128, GetGValue(c) + step), std::min(240, GetBValue(c) + step));
  if (!r.IsRectEmpty() && m_bGradient) DrawGradientRect(dc, r, next, both);
}

void CProSliderCtrl::DrawChannel(CDC* dc, const CRect& item) {
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  if (!m_dcBackground.GetSafeHdc()) {
    m_dcBackground.CreateCompatibleDC(dc);
    m_bmpBackground.CreateCompatibleBitmap(dc, w, h);
    m_pOldBackground = m_dcBackground.SelectObject(&m_bmpBackground);
    PaintParentBackground(this, &m_dcBackground);
  }
  // The control's pixels in the channel colour become the background.
  {
    CDC copy, maskDC;
    copy.CreateCompatibleDC(dc);
    maskDC.CreateCompatibleDC(dc);
    CBitmap cb, mb;
    cb.CreateCompatibleBitmap(dc, w, h);
    mb.CreateBitmap(w, h, 1, 1, nullptr);
    CBitmap* oc = copy.SelectObject(&cb);
    CBitmap* om = maskDC.SelectObject(&mb);
    copy.BitBlt(0, 0, w, h, dc, 0, 0, SRCCOPY);
    copy.SetBkColor(0x281819);
    // Copying to a monochrome bitmap turns pixels equal to the source's background colour white
    // and the others black. Copied back to colour, white takes the target's background colour and
    // black its text colour, which is why dc and bg get opposite pairs before the two AND copies.
    maskDC.BitBlt(0, 0, w, h, &copy, 0, 0, SRCCOPY);
    COLORREF ob = dc->SetBkColor(RGB(0, 0, 0));
    COLORREF ot = dc->SetTextColor(RGB(255, 255, 255));
    CDC bg;
    bg.CreateCompatibleDC(dc);
    CBitmap bgb;
    bgb.CreateCompatibleBitmap(dc, w, h);
    CBitmap* obg = bg.SelectObject(&bgb);
    bg.BitBlt(0, 0, w, h, &m_dcBackground, 0, 0, SRCCOPY);
    bg.SetBkColor(RGB(255, 255, 255));
    bg.SetTextColor(RGB(0, 0, 0));
    bg.BitBlt(0, 0, w, h, &maskDC, 0, 0, SRCAND);  // keep the background where the control had its channel colour
    dc->BitBlt(0, 0, w, h, &maskDC, 0, 0, SRCAND);  // clear those pixels of the control
    dc->BitBlt(0, 0, w, h, &bg, 0, 0, SRCPAINT);
    dc->SetBkColor(ob);
    dc->SetTextColor(ot);
    bg.SelectObject(obg);
    copy.SelectObject(oc);
    maskDC.SelectObject(om);
  }
  CRect ch = item;
  if (ch.Height() > ch.Width())
    ch.InflateRect(1, 0);
  else
    ch.InflateRect(0, 2);
  dc->DrawEdge(&ch, BDR_SUNKENOUTER, BF_RECT | BF_MONO);
  CRect fill = ch;
  fill.DeflateRect(1, 1);
  if (App().m_bSliderTabShown != 1) fill.left = item.right / 2;
  // At progress 0 this is 9, so a fill that starts at 9 or beyond is skipped by the test below.
  fill.right = std::min<LONG>(FilledRight(ch), client.right);
  if (fill.right > fill.left) DrawChannelFill(dc, fill, m_clrSelection, FALSE, FALSE, 20);
}

void CProSliderCtrl::OnCustomDraw(NMHDR* nm, LRESULT* result) {
  auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(nm);
  switch (cd->dwDrawStage) {
    // Without this answer the control sends no item stages, and neither the thumb nor the channel
    // would reach the code below.
    case CDDS_PREPAINT: *result = CDRF_NOTIFYITEMDRAW; return;
    case CDDS_PREERASE:
    case CDDS_POSTERASE: *result = CDRF_SKIPDEFAULT; return;
    case CDDS_ITEMPREPAINT: {
      CDC* dc = CDC::FromHandle(cd->hdc);
      if (cd->dwItemSpec == TBCD_THUMB) {
        DrawThumb(dc, CRect(cd->rc), (cd->uItemState & CDIS_SELECTED) != 0);
        *result = CDRF_SKIPDEFAULT;
        return;
      }
      if (cd->dwItemSpec == TBCD_CHANNEL) {
        DrawChannel(dc, CRect(cd->rc));
        *result = CDRF_SKIPDEFAULT;
        return;
      }
      *result = CDRF_DODEFAULT;
      return;
    }
    default: *result = CDRF_DODEFAULT;
  }
}
