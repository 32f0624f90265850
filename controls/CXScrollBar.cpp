/*
 * Draws and runs a scroll bar of its own: two arrow buttons, a track and a thumb of fixed length.
 * The position, 0 to m_nRange, and the thumb's pixel offset are two views of one state;
 * ThumbFromPosition and PositionFromThumb convert between them. Mouse, key and timer input changes
 * one, brings the other in line and tells the owner through WM_HSCROLL or WM_VSCROLL. Painting
 * goes through Draw, which uses bitmaps that ColourThumbBitmaps has recoloured beforehand. Create
 * comes first, since it fixes the orientation and loads the track.
 */
#include "controls/CXScrollBar.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "controls/CColor.h"
#include "controls/CMemDCS.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CXScrollBar, CWnd)

BEGIN_MESSAGE_MAP(CXScrollBar, CWnd)
  ON_WM_PAINT()
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_WM_TIMER()
  ON_WM_SETCURSOR()
  ON_WM_LBUTTONDBLCLK()
  ON_WM_ERASEBKGND()
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  ON_WM_KILLFOCUS()
  ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

namespace {

constexpr UINT_PTR kRepeatTimer = 1, kDelayTimer = 2, kThumbHoverTimer = 3, kArrowHoverTimer = 4;
constexpr COLORREF kFrame = 0x76554C;
// These near-black colours mark the thumb bitmaps' replaceable parts and are matched exactly, so a
// resource must hold them unaltered.
constexpr COLORREF kHotThumbMark = 0x010000, kGripMark = 0x020000, kLeftMark = 0x030000, kRightMark = 0x040000;
constexpr COLORREF kGrip = 0x5B5B5B;
constexpr COLORREF kPlainThumb = 0x8C8080;  // the face while no thumb colour is set
constexpr COLORREF kArrowGlyph = 0xB4AFB0;

// Replaces colours of a bitmap in place.
template <typename F>
void MapPixels(CBitmap& bmp, F&& f) {
  BITMAP bm{};
  if (!bmp.GetSafeHandle() || !bmp.GetBitmap(&bm)) return;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(&bmp);
  for (int y = 0; y < bm.bmHeight; ++y)
    for (int x = 0; x < bm.bmWidth; ++x) {
      COLORREF c = dc.GetPixel(x, y);
      COLORREF n = f(x, y, c);
      // Unchanged pixels are not written, so a mapper that returns its input only reads the
      // bitmap.
      if (n != c) dc.SetPixel(x, y, n);
    }
  dc.SelectObject(old);
}

// A copy of a loaded bitmap resource, so the copy can be recoloured.
BOOL LoadCopy(CBitmap& out, UINT id) {
  out.DeleteObject();
  return out.LoadBitmap(id);
}

}  // namespace

CXScrollBar::CXScrollBar() {
  OSVERSIONINFO vi{};
  vi.dwOSVersionInfoSize = sizeof(vi);
  if (::GetVersionEx(&vi) && vi.dwPlatformId == VER_PLATFORM_WIN32_NT && vi.dwMajorVersion > 5) m_crHighlight = 0xF9C678;
}

CXScrollBar::~CXScrollBar() {
  // Cursors from LoadCursorW are shared and must not be destroyed, so only one flagged as owned is
  // freed.
  if (m_bOwnHand && m_hHand) ::DestroyCursor(m_hHand);
}

void CXScrollBar::LoadHandCursor() {
  if (m_hHand) return;
  m_hHand = ::LoadCursorW(nullptr, IDC_HAND);
  if (!m_hHand) {
    // The skin's own link cursor instead of a system program's resources.
    m_hHand = ::LoadCursorW(::GetModuleHandleW(nullptr), MAKEINTRESOURCE(271));
  }
}

BOOL CXScrollBar::Create(DWORD style, const RECT& rect, CWnd* owner, UINT id) {
  m_pOwner = owner;
  LoadHandCursor();
  // Creating the window already sends WM_SIZE, whose handler places the thumb, so orientation and
  // thumb size must be set before.
  m_bHorizontal = (style & kVertical) == 0;
  if (!m_bHorizontal) {
    m_nBitmapWidth = 12;
    m_nBitmapHeight = 26;
  }
  LPCTSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, IDC_ARROW));
  if (!CWnd::Create(cls, L"", style & ~kVertical, rect, owner, id)) return FALSE;
  // The track comes first because the thumb's end pixels borrow its colours.
  LoadCopy(m_bmpTrack, m_bHorizontal ? 153 : 156);
  ColourThumbBitmaps();
  GetClientRect(&m_rectClient);
  ThumbFromPosition();
  return TRUE;
}

BOOL CXScrollBar::CreateFromStatic(DWORD style, CWnd* owner, UINT placeholderId, UINT id) {
  CWnd* ph = owner ? owner->GetDlgItem(static_cast<int>(placeholderId)) : nullptr;
  if (!ph) return FALSE;
  CRect r;
  ph->GetWindowRect(&r);
  owner->ScreenToClient(&r);
  // The placeholder is only hidden; it supplies the rectangle, turned from screen to owner
  // coordinates.
  ph->ShowWindow(SW_HIDE);
  return Create(style, r, owner, id);
}

void CXScrollBar::SetScrollRange(int minimum, int maximum, BOOL redraw) {
  m_nMinPos = minimum;
  m_nMaxPos = maximum;
  // Positions count from 0 and not from minimum: a range of 10 to 60 gives 0 to 50.
  m_nRange = std::abs(maximum - minimum);
  m_nPos = std::clamp(m_nPos, 0, m_nRange);
  ThumbFromPosition();
  if (redraw && m_hWnd) Invalidate();
}

int CXScrollBar::SetScrollPos(int position, BOOL redraw) {
  int old = m_nPos;
  // The owner is not notified here, only of user input, so it may call this from its own scroll
  // handler without a loop.
  m_nPos = std::clamp(position, 0, m_nRange);
  ThumbFromPosition();
  if (redraw && m_hWnd) Invalidate();
  return old;
}

void CXScrollBar::SetThumbColor(COLORREF color) {
  m_crThumb = color;
  m_bThumbColor = color != static_cast<COLORREF>(-1);
  if (m_hWnd) {
    ColourThumbBitmaps();
    Invalidate();
  }
}

void CXScrollBar::EnableThumbColor(BOOL enable) {
  m_bThumbColor = enable && m_crThumb != static_cast<COLORREF>(-1);
  ColourThumbBitmaps();
  if (m_hWnd) Invalidate();
}

int CXScrollBar::TrackLength() const {
  int len = m_bHorizontal ? m_rectClient.Width() : m_rectClient.Height();
  int along = m_bHorizontal ? m_nBitmapWidth : m_nBitmapHeight;
  // Two arrows and the thumb itself, all of the same length, take up three lengths: a vertical bar
  // 178 high with a 26-pixel thumb has 100 pixels of travel.
  return len - 3 * along;
}

// A zero range or a bar shorter than three thumbs has no travel: the
// position then stays 0 instead of dividing by it.
void CXScrollBar::PositionFromThumb() {
  int along = m_bHorizontal ? m_nBitmapWidth : m_nBitmapHeight;
  int track = TrackLength();
  // With 100 pixels of travel, range 50 and the thumb at 66 behind a 26-pixel arrow, 40 * 50 / 100
  // gives position 20; ThumbFromPosition turns 20 back into 66.
  int pos = 0;
  if (m_nRange != 0 && track > 0)
    pos = static_cast<int>(static_cast<double>(m_nThumbLeft - along) * m_nRange / track + 0.5);
  m_nPos = std::clamp(pos, 0, m_nRange);
}

void CXScrollBar::ThumbFromPosition() {
  int along = m_bHorizontal ? m_nBitmapWidth : m_nBitmapHeight;
  int track = std::max(0, TrackLength());
  m_nThumbLeft = along;
  if (m_nRange != 0) m_nThumbLeft = along + static_cast<int>(static_cast<double>(m_nPos) * track / m_nRange + 0.5);
  UpdateThumbRect();
  // Drawing at once, not waiting for WM_PAINT, keeps the thumb with the mouse during a drag.
  if (m_hWnd && ::IsWindowVisible(m_hWnd)) {
    CClientDC dc(this);
    Draw(&dc);
  }
}

void CXScrollBar::UpdateThumbRect() {
  const CRect& k = m_rectClient;
  if (m_nRange == 0 || k.left < 0) {
    // An empty rectangle holds no point, so a bar without range has no thumb to hit.
    m_rectThumb.SetRect(-1, -1, -1, -1);
  } else if (m_bHorizontal) {
    m_rectThumb.SetRect(k.left + m_nThumbLeft, k.top, k.left + m_nThumbLeft + m_nBitmapWidth, k.bottom);
  } else {
    m_rectThumb.SetRect(k.left, k.top + m_nThumbLeft, k.right, k.top + m_nThumbLeft + m_nBitmapHeight);
  }
  int a = m_bHorizontal ? m_nBitmapWidth : m_nBitmapHeight;
  // Both arrow pairs are set in either orientation; callers pick theirs by m_bHorizontal.
  m_rectLeftArrow.SetRect(k.left, k.top, k.left + a, k.bottom);
  m_rectRightArrow.SetRect(k.right - a, k.top, k.right, k.bottom);
  m_rectUpArrow.SetRect(k.left, k.top, k.right, k.top + a);
  m_rectDownArrow.SetRect(k.left, k.bottom - a, k.right, k.bottom);
}

// The faces are built once per colour and colouring state: a mouse move
// only picks between the two built faces.
void CXScrollBar::ColourThumbBitmaps() {
  COLORREF face = m_bThumbColor ? m_crThumb : kPlainThumb;
  int state = (m_bThumbColor ? 1 : 0) | (m_bHorizontal ? 2 : 0);
  if (state == m_nBuiltState && face == m_crBuilt && m_bmpThumb.GetSafeHandle()) return;
  m_nBuiltState = state;
  m_crBuilt = face;
  ++m_nThumbBuilds;
  UINT id = m_bHorizontal ? 152 : 138;
  // Both faces are loaded afresh because an earlier recolouring has overwritten the marker pixels.
  LoadCopy(m_bmpThumb, id);
  LoadCopy(m_bmpThumbHot, id);
  // The marker pixels of the thumb's ends take the track's colour of their row.
  BITMAP tb{};
  std::vector<COLORREF> trackRow;
  if (m_bmpTrack.GetSafeHandle() && m_bmpTrack.GetBitmap(&tb)) {
    int n = m_bHorizontal ? tb.bmHeight : tb.bmWidth;
    trackRow.assign(static_cast<std::size_t>(n), 0);
    // This pass changes nothing; it notes a colour for each row across the bar, the last pixel
    // along the bar winning.
    MapPixels(m_bmpTrack, [&](int x, int y, COLORREF c) {
      trackRow[static_cast<std::size_t>(m_bHorizontal ? y : x)] = c;
      return c;
    });
  }
  auto trackAt = [&](int across) {
    return trackRow.empty() ? COLORREF{0x423838} : trackRow[std::min<std::size_t>(across, trackRow.size() - 1)];
  };
  auto map = [&](COLORREF body) {
    // body is captured by value since it is a parameter that is gone once the mapper has been
    // returned.
    return [&, body](int x, int y, COLORREF c) -> COLORREF {
      int across = m_bHorizontal ? y : x;
      if (c == kHotThumbMark) return body;
      if (c == kGripMark) return kGrip;
      if (m_bDarkMarker && (c == kLeftMark || c == kRightMark)) return trackAt(across);
      return c;
    };
  };
  MapPixels(m_bmpThumbHot, map(m_crHotThumb));
  MapPixels(m_bmpThumb, map(face));
  // The grip shading of the track before the thumb, from the thumb colour.
  m_bmpGrip.DeleteObject();
  if (m_bThumbColor && m_bThumbGripper && LoadCopy(m_bmpGrip, m_bHorizontal ? 153 : 156)) {
    CColor base(m_crThumb);
    auto shade = [&](float l) {
      CColor c;
      // The shades keep the thumb's hue at half its saturation and darken from the first row
      // inward.
      c.SetHLS(base.GetHue(), l, base.GetSaturation() / 2);
      return c.GetRGB();
    };
    const COLORREF s0 = shade(0.92f), s1 = shade(0.87f), s2 = shade(0.8f);
    MapPixels(m_bmpGrip, [&](int x, int y, COLORREF) {
      int across = m_bHorizontal ? y : x;
      return across == 0 ? s0 : across == 1 ? s1 : s2;
    });
  }
}

void CXScrollBar::DrawArrow(CDC* dc, const CRect& r, BOOL pressed, BOOL hot, int direction) {
  dc->FillSolidRect(&r, 0x423838);
  // A small triangle pointing along the bar (the arrow faces have no images).
  CPoint c = r.CenterPoint();
  if (pressed) c.Offset(1, 1);
  POINT tri[3];
  // With the centre at (10, 10) the left arrow has its tip at (8, 10) and its base at x 12 from y
  // 7 to 13.
  const int s = 3;
  switch (direction) {
    case 0: tri[0] = {c.x - s + 1, c.y}; tri[1] = {c.x + s - 1, c.y - s}; tri[2] = {c.x + s - 1, c.y + s}; break;
    case 1: tri[0] = {c.x + s - 1, c.y}; tri[1] = {c.x - s + 1, c.y - s}; tri[2] = {c.x - s + 1, c.y + s}; break;
    case 2: tri[0] = {c.x, c.y - s + 1}; tri[1] = {c.x - s, c.y + s - 1}; tri[2] = {c.x + s, c.y + s - 1}; break;
    default: tri[0] = {c.x, c.y + s - 1}; tri[1] = {c.x - s, c.y - s + 1}; tri[2] = {c.x + s, c.y - s + 1}; break;
  }
  CBrush glyph(hot ? m_crHighlight : kArrowGlyph);
  CPen pen(PS_SOLID, 1, hot ? m_crHighlight : kArrowGlyph);
  CBrush* ob = dc->SelectObject(&glyph);
  CPen* op = dc->SelectObject(&pen);
  dc->Polygon(tri, 3);
  // The old pen and brush go back before the local ones are destroyed at the end of the method.
  dc->SelectObject(op);
  dc->SelectObject(ob);
  CRect f = r;
  if (pressed) f.OffsetRect(1, 1);
  if (hot) {
    CRect a = r, b = r;
    a.DeflateRect(1, 1);
    b.OffsetRect(1, 1);
    CBrush hb(m_crHighlight);
    dc->FrameRect(&a, &hb);
    dc->FrameRect(&b, &hb);
  } else {
    CBrush fb(kFrame);
    dc->FrameRect(&f, &fb);
  }
}

void CXScrollBar::Draw(CDC* target) {
  if (m_rectClient.IsRectEmpty()) return;
  CMemDCS dc(target, m_rectClient);
  const CRect& k = m_rectClient;
  CRect first = m_bHorizontal ? m_rectLeftArrow : m_rectUpArrow;
  CRect second = m_bHorizontal ? m_rectRightArrow : m_rectDownArrow;
  CRect track = k;
  if (m_bHorizontal) {
    track.left = first.right;
    track.right = second.left;
  } else {
    track.top = first.bottom;
    track.bottom = second.top;
  }
  CDC src;
  src.CreateCompatibleDC(&dc);
  // False means there was nothing to draw with, which lets the caller fill with a flat colour.
  auto blitStretched = [&](CBitmap& bmp, const CRect& to) {
    BITMAP bm{};
    if (to.IsRectEmpty() || !bmp.GetSafeHandle() || !bmp.GetBitmap(&bm)) return false;
    CBitmap* old = src.SelectObject(&bmp);
    dc.StretchBlt(to.left, to.top, to.Width(), to.Height(), &src, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    src.SelectObject(old);
    return true;
  };
  if (!blitStretched(m_bmpTrack, track)) dc.FillSolidRect(&track, 0x423838);
  if (m_bThumbColor && m_bThumbGripper && m_nRange != 0 && m_bmpGrip.GetSafeHandle()) {
    CRect before = track;
    // The shading runs to the thumb's middle, so no gap shows at its near end; the thumb is drawn
    // over the rest.
    CPoint mid = m_rectThumb.CenterPoint();
    if (m_bHorizontal)
      before.right = std::clamp(static_cast<int>(mid.x), static_cast<int>(track.left), static_cast<int>(track.right));
    else
      before.bottom = std::clamp(static_cast<int>(mid.y), static_cast<int>(track.top), static_cast<int>(track.bottom));
    blitStretched(m_bmpGrip, before);
  }
  DrawArrow(&dc, first, m_bArrowDown[0], m_bMouseOverArrow[0], m_bHorizontal ? 0 : 2);
  DrawArrow(&dc, second, m_bArrowDown[1], m_bMouseOverArrow[1], m_bHorizontal ? 1 : 3);
  if (m_nRange != 0) {
    // Keyboard focus counts as hot, so the look also tells which bar takes the keys.
    const BOOL hot = m_bMouseOverThumb || ::GetFocus() == m_hWnd;
    if (!blitStretched(hot ? m_bmpThumbHot : m_bmpThumb, m_rectThumb))
      dc.FillSolidRect(&m_rectThumb, hot ? m_crHotThumb : kPlainThumb);
    if (!m_bThumbColor && hot) {
      CBrush hb(m_crHighlight);
      CRect a = m_rectThumb;
      a.DeflateRect(1, 1);
      dc.FrameRect(&a, &hb);
      a.DeflateRect(1, 1);
      dc.FrameRect(&a, &hb);
    }
  }
  CBrush fb(kFrame);
  dc.FrameRect(&k, &fb);
}

void CXScrollBar::OnPaint() {
  CPaintDC dc(this);
  Draw(&dc);
}

// Draw covers the whole client area, so erasing first would only add flicker.
BOOL CXScrollBar::OnEraseBkgnd(CDC*) { return TRUE; }

void CXScrollBar::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  GetClientRect(&m_rectClient);
  ThumbFromPosition();
}

void CXScrollBar::OnSetFocus(CWnd* old) {
  CWnd::OnSetFocus(old);
  Invalidate();
}

void CXScrollBar::OnKillFocus(CWnd* next) {
  CWnd::OnKillFocus(next);
  Invalidate();
}

void CXScrollBar::Notify(UINT code) {
  if (!m_pOwner || !::IsWindow(m_pOwner->m_hWnd)) return;
  // The high word carries the position for tracking only, 16 bits at most; for the other codes the
  // owner has to ask the bar.
  WPARAM wp = code == SB_THUMBTRACK ? MAKEWPARAM(code, m_nPos) : code;
  m_pOwner->SendMessage(m_bHorizontal ? WM_HSCROLL : WM_VSCROLL, wp, reinterpret_cast<LPARAM>(m_hWnd));
}

void CXScrollBar::LineLeft() {
  // The position changes before the notice, so the owner reads the new one, and the thumb is
  // placed after it, so a correction by the owner shows. The notice goes out even at the end of
  // the range.
  if (m_nPos > 0) --m_nPos;
  Notify(m_bHorizontal ? SB_LINELEFT : SB_LINEUP);
  ThumbFromPosition();
}

void CXScrollBar::LineRight() {
  if (m_nPos < m_nRange) ++m_nPos;
  Notify(m_bHorizontal ? SB_LINERIGHT : SB_LINEDOWN);
  ThumbFromPosition();
}

void CXScrollBar::OnLButtonDown(UINT, CPoint point) {
  KillTimer(kRepeatTimer);
  KillTimer(kDelayTimer);
  // With the capture the button's release arrives here even outside the window.
  SetCapture();
  SetFocus();
  CRect first = m_bHorizontal ? m_rectLeftArrow : m_rectUpArrow;
  CRect second = m_bHorizontal ? m_rectRightArrow : m_rectDownArrow;
  if (OverThumb(point)) {
    m_bThumbDown = TRUE;
  } else if (second.PtInRect(point) || first.PtInRect(point)) {
    m_bArrowDown[second.PtInRect(point) ? 1 : 0] = TRUE;
    // The first step waits for this delay or for a release over the arrow, whichever comes first.
    SetTimer(kDelayTimer, m_bHorizontal ? 200 : 150, nullptr);
  } else if (m_nRange != 0) {
    // The thumb's middle goes to the click; converting to a position and back then snaps it to a
    // valid place.
    m_nThumbLeft = m_bHorizontal ? point.x - m_nBitmapWidth / 2 : point.y - m_nBitmapHeight / 2;
    PositionFromThumb();
    ThumbFromPosition();
    Notify(SB_THUMBTRACK);
  }
  Invalidate();
}

void CXScrollBar::UpdateArrowHover(CPoint p) {
  CRect first = m_bHorizontal ? m_rectLeftArrow : m_rectUpArrow;
  CRect second = m_bHorizontal ? m_rectRightArrow : m_rectDownArrow;
  BOOL a = first.PtInRect(p), b = second.PtInRect(p);
  if (a != m_bMouseOverArrow[0] || b != m_bMouseOverArrow[1]) {
    m_bMouseOverArrow[0] = a;
    m_bMouseOverArrow[1] = b;
    Invalidate();
  }
  if (a || b)
    SetTimer(kArrowHoverTimer, 80, nullptr);
  else
    KillTimer(kArrowHoverTimer);
}

void CXScrollBar::OnMouseMove(UINT, CPoint point) {
  // A leave request is used up once WM_MOUSELEAVE arrives, so it is renewed on moves.
  TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 0};
  ::TrackMouseEvent(&tme);
  BOOL over = OverThumb(point);
  // Pressing the thumb alone moves nothing; the drag starts with the first move.
  if (m_bThumbDown) m_bDragging = TRUE;
  UpdateArrowHover(point);
  if (m_bDragging) {
    m_nThumbLeft = m_bHorizontal ? point.x - m_nBitmapWidth / 2 : point.y - m_nBitmapHeight / 2;
    int before = m_nPos;
    PositionFromThumb();
    ThumbFromPosition();
    // Several pixels can stand for one position, so the owner hears only of real changes.
    if (m_nPos != before) Notify(SB_THUMBTRACK);
    over = TRUE;
  }
  if (over != m_bMouseOverThumb) {
    m_bMouseOverThumb = over;
    Invalidate();
    if (over) SetTimer(kThumbHoverTimer, 50, nullptr);
  }
}

void CXScrollBar::OnLButtonUp(UINT, CPoint point) {
  ThumbFromPosition();
  KillTimer(kRepeatTimer);
  KillTimer(kDelayTimer);
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  BOOL wasFirst = m_bArrowDown[0], wasSecond = m_bArrowDown[1];
  // Cleared before the step below notifies the owner, whose handler then meets a bar with no arrow
  // held.
  m_bArrowDown[0] = m_bArrowDown[1] = FALSE;
  CRect first = m_bHorizontal ? m_rectLeftArrow : m_rectUpArrow;
  CRect second = m_bHorizontal ? m_rectRightArrow : m_rectDownArrow;
  // Releasing over the pressed arrow makes the step, one more after any repeats; releasing
  // elsewhere makes none.
  if (wasFirst && first.PtInRect(point))
    LineLeft();
  else if (wasSecond && second.PtInRect(point))
    LineRight();
  else if (OverThumb(point)) {
    m_bMouseOverThumb = TRUE;
    SetTimer(kThumbHoverTimer, 50, nullptr);
  }
  Invalidate();
  m_bThumbDown = FALSE;
  m_bDragging = FALSE;
}

void CXScrollBar::OnTimer(UINT_PTR id) {
  CPoint p;
  ::GetCursorPos(&p);
  ScreenToClient(&p);
  switch (id) {
    case kDelayTimer:
      KillTimer(kDelayTimer);
      if (m_bArrowDown[0] || m_bArrowDown[1]) {
        StepTimerTick();
        SetTimer(kRepeatTimer, 50, nullptr);
      }
      return;
    case kRepeatTimer:
      StepTimerTick();
      return;
    case kThumbHoverTimer:
      if (!m_bDragging && !OverThumb(p)) {
        m_bMouseOverThumb = FALSE;
        KillTimer(kThumbHoverTimer);
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        Invalidate();
      }
      return;
    case kArrowHoverTimer:
      UpdateArrowHover(p);
      return;
    default:
      CWnd::OnTimer(id);
  }
}

void CXScrollBar::StepTimerTick() {
  CPoint p;
  ::GetCursorPos(&p);
  CRect wr;
  GetWindowRect(&wr);
  // Leaving the bar lets go of both arrows and so ends the repeat; elsewhere inside the bar it
  // goes on.
  if (!wr.PtInRect(p)) m_bArrowDown[0] = m_bArrowDown[1] = FALSE;
  if (m_bArrowDown[0]) LineLeft();
  if (m_bArrowDown[1]) LineRight();
  if (!m_bArrowDown[0] && !m_bArrowDown[1]) {
    KillTimer(kRepeatTimer);
    Invalidate();
  }
}

// Leaving ends the hot looks; the thumb keeps its faces.
void CXScrollBar::OnMouseLeave() {
  // A drag may go on outside the window and keeps the hot look.
  if (m_bDragging) return;
  m_bMouseOverThumb = FALSE;
  m_bMouseOverArrow[0] = m_bMouseOverArrow[1] = FALSE;
  // The thumb's hover timer may still run; its next tick finds the cursor off the thumb and stops
  // it.
  KillTimer(kArrowHoverTimer);
  Invalidate();
}

BOOL CXScrollBar::OnSetCursor(CWnd*, UINT, UINT) {
  CPoint p;
  ::GetCursorPos(&p);
  ScreenToClient(&p);
  ::SetCursor(OverThumb(p) && m_hHand ? m_hHand : ::LoadCursorW(nullptr, IDC_ARROW));
  return TRUE;
}

BOOL CXScrollBar::PreTranslateMessage(MSG* msg) {
  if (msg->message != WM_KEYDOWN || msg->hwnd != m_hWnd) return CWnd::PreTranslateMessage(msg);
  ThumbFromPosition();
  switch (msg->wParam) {
    case VK_HOME:
      // At 0 LineLeft cannot step further, so it serves to notify the owner and redraw.
      m_nPos = 0;
      LineLeft();
      return TRUE;
    case VK_END:
      m_nPos = m_nRange;
      LineRight();
      return TRUE;
    case VK_LEFT:
    case VK_UP:
      // The comparison pairs left with horizontal bars and up with vertical ones; the other key is
      // swallowed without a step.
      if ((msg->wParam == VK_LEFT) == static_cast<bool>(m_bHorizontal)) LineLeft();
      return TRUE;
    case VK_RIGHT:
    case VK_DOWN:
      if ((msg->wParam == VK_RIGHT) == static_cast<bool>(m_bHorizontal)) LineRight();
      return TRUE;
    default:
      return CWnd::PreTranslateMessage(msg);
  }
}
