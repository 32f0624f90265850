/*
 * Shows a picture in an owner-drawn static and lets the user drag the application's shared tracker
 * over it to place a crop, a watermark or an overlay. Images reach m_picture from a file, a memory
 * block or a stream, and DrawItem paints them with the guides on top. The edit state lives in the
 * application object: its mode flags, together with which of its picture members this control is,
 * decide what a press means. OnLButtonDown runs the drag, has the helpers in orv::controls correct
 * the result, and writes tracker, selection and sizes back to that object.
 */
#include "controls/CPictureCtrl.h"

#include <chrono>
#include <thread>
#include <vector>

#include "app/BrannochApp.h"
#include "controls/CMemDCC.h"
#include "controls/picture_tracking.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CPictureCtrl, CStatic)

BEGIN_MESSAGE_MAP(CPictureCtrl, CStatic)
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_MOUSEMOVE()
  ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

namespace {
constexpr COLORREF kGuide = RGB(0x03, 0xC9, 0x10);

CBrannochApp* AppObject() { return static_cast<CBrannochApp*>(AfxGetApp()); }

void Line(CDC* dc, int x1, int y1, int x2, int y2) {
  dc->MoveTo(x1, y1);
  dc->LineTo(x2, y2);
}
}  // namespace

CRectTracker* CPictureCtrl::Tracker() const {
  CBrannochApp* app = AppObject();
  // A rectangle without positive width counts as no tracker, so callers test for null alone.
  if (!app || !app->m_pTracker || app->m_pTracker->m_rect.Width() <= 0) return nullptr;
  return app->m_pTracker;
}

BOOL CPictureCtrl::ShowPicture(LPCWSTR path) { return orv::controls::ShowPictureIn(m_hWnd, m_picture, path); }

void CPictureCtrl::FreeData() {
  m_picture.Clear();
  if (m_hWnd) Invalidate(FALSE);
}

BOOL CPictureCtrl::LoadFromBuffer(const BYTE* data, size_t size) {
  if (!data) {
    ::SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  if (!m_picture.LoadBytes(data, size)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (m_hWnd) {
    Invalidate(FALSE);
    // Paints before returning; Invalidate alone would leave the new picture waiting for the
    // message loop.
    UpdateWindow();
  }
  return TRUE;
}

BOOL CPictureCtrl::LoadFromStream(IStream* stream) {
  if (!stream) {
    ::SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  // The stream may stand anywhere after earlier use, so reading begins with a seek to its start.
  LARGE_INTEGER start{};
  if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) {
    ::SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  std::vector<BYTE> bytes;
  BYTE block[4096];
  for (;;) {
    ULONG got = 0;
    const HRESULT hr = stream->Read(block, sizeof block, &got);
    if (FAILED(hr)) {
      ::SetLastError(ERROR_READ_FAULT);
      return FALSE;
    }
    bytes.insert(bytes.end(), block, block + got);
    // A block that is not full ends the loop. 10000 bytes arrive as 4096, 4096 and 1808; exactly
    // 8192 bytes need a third read that returns 0.
    if (got < sizeof block) break;
  }
  return LoadFromBuffer(bytes.data(), bytes.size());
}

// Green corners, side ticks (crop only) and a centre cross over the tracker
// of the tab that edits on this control.
void CPictureCtrl::DrawGuides(CDC* dc, const CRect&) {
  CBrannochApp* app = AppObject();
  CRectTracker* tracker = Tracker();
  if (!app || !tracker) return;
  // Each mode counts only on its own control, so a live crop draws nothing on the overlay preview.
  // A text watermark gets no guides, because mark also asks for m_bWatermarkImage.
  const bool crop = app->m_bCropLive && this == &app->m_picCropOriginal;
  const bool mark = app->m_bWatermarkEditing && app->m_bWatermarkImage && this == &app->m_picWatermarkPreview;
  const bool overlay = app->m_bOverlayLive && this == &app->m_picOverlayPreview;
  if (!crop && !mark && !overlay) return;
  CRect r = tracker->m_rect;
  r.NormalizeRect();
  const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
  // Midpoints of the sides: a box from 40 to 240 has mx = 40 + 200 / 2 = 140.
  const int mx = l + (rt - l) / 2, my = t + (b - t) / 2;
  CPen thick, thin;
  thick.CreatePen(PS_SOLID, 4, kGuide);
  thin.CreatePen(PS_SOLID, 2, kGuide);
  // The pens are local objects and must be out of the DC before they are destroyed; RestoreDC puts
  // the earlier pen back.
  int saved = dc->SaveDC();
  dc->SelectObject(&thick);
  if (crop) {
    Line(dc, l, my - 10, l, my + 10);
    Line(dc, rt, my - 10, rt, my + 10);
    Line(dc, mx - 10, t, mx + 10, t);
    Line(dc, mx - 10, b, mx + 10, b);
  }
  // Two arms of 20 pixels run inward from each corner along the sides.
  Line(dc, l, t, l + 20, t);
  Line(dc, l, t, l, t + 20);
  Line(dc, rt, t, rt - 20, t);
  Line(dc, rt, t, rt, t + 20);
  Line(dc, l, b, l + 20, b);
  Line(dc, l, b, l, b - 20);
  Line(dc, rt, b, rt - 20, b);
  Line(dc, rt, b, rt, b - 20);
  dc->SelectObject(&thin);
  Line(dc, mx, my - 10, mx, my + 10);
  Line(dc, mx - 10, my, mx + 10, my);
  dc->RestoreDC(saved);
}

void CPictureCtrl::OnLButtonDown(UINT flags, CPoint point) {
  CBrannochApp* app = AppObject();
  CRectTracker* tracker = Tracker();
  if (app && tracker && tracker->HitTest(point) != CRectTracker::hitNothing) {
    // Track changes m_rect in place, so the old box is copied first; the helpers compare the two.
    const CRect before = tracker->m_rect;
    if (app->m_bCropLive && this == &app->m_picCropOriginal) {
      Invalidate(FALSE);
      app->m_rcSelectionPrev = app->m_rcSelection;
      // Track runs its own message loop and comes back when the drag ends, so the lines below see
      // the final box.
      tracker->Track(this, point, TRUE);
      // The crop's own source size (the Crop tab reads it): a full side is all
      // of it. The units span the picture, which may stand between bars.
      CRect picture = app->m_rcCropPicture;
      // With no picture area recorded, the whole client area stands in for it.
      if (picture.IsRectEmpty()) GetClientRect(&picture);
      CRect tracked = tracker->m_rect, was = before;
      // CropFromDrag gets both boxes relative to the picture's corner. With the picture at x = 50,
      // a box at 80 goes in as 30, and the result is moved back by 50 before it becomes the
      // tracker again.
      tracked.OffsetRect(-picture.TopLeft());
      was.OffsetRect(-picture.TopLeft());
      auto crop = orv::controls::CropFromDrag(tracked, was, app->m_dCropScaleX, app->m_dCropScaleY,
                                              app->m_nCropSourceWidth, app->m_nCropSourceHeight, picture.Size());
      crop.tracker.OffsetRect(picture.TopLeft());
      tracker->m_rect = crop.tracker;
      app->m_rcSelection = crop.selection;
      app->m_dPlacementWidth = crop.selection.Width();
      app->m_dPlacementHeight = crop.selection.Height();
      app->m_strCropWidth.Format(L"%d", crop.widthPx);
      app->m_strCropHeight.Format(L"%d", crop.heightPx);
      if (CWnd* label = GetParent() ? GetParent()->GetDlgItem(1070) : nullptr) {
        label->SetWindowText(app->m_strCropWidth + L" x " + app->m_strCropHeight);
        label->Invalidate();
      }
      app->m_bCropChanged = 1;
    } else {
      using orv::controls::PlacementKind;
      // Unlike in DrawGuides, the image flag is not asked for here, so text watermarks can be
      // dragged too.
      const bool mark = app->m_bWatermarkEditing && this == &app->m_picWatermarkPreview;
      const bool overlay = app->m_bOverlayLive && this == &app->m_picOverlayPreview;
      if (mark || overlay) {
        Invalidate(FALSE);
        app->m_rcSelectionPrev = app->m_rcSelection;
        // Overlay wins if both modes are on; the image flag then separates the two watermark
        // kinds.
        const PlacementKind kind = overlay ? PlacementKind::Overlay
                                   : app->m_bWatermarkImage ? PlacementKind::ImageWatermark
                                                            : PlacementKind::TextWatermark;
        // Set only while a text box is being dragged, and cleared as soon as Track returns.
        if (kind == PlacementKind::TextWatermark) app->m_bTracking = 1;
        // The last argument allows the box to be turned inside out; a text box may not be.
        tracker->Track(this, point, kind != PlacementKind::TextWatermark);
        app->m_bTracking = 0;
        // The text is drawn by the editor over the preview: it follows the box.
        if (kind == PlacementKind::TextWatermark && app->m_pEditorDlg)
          if (HWND editor = ::GetAncestor(m_hWnd, GA_ROOT)) ::InvalidateRect(editor, nullptr, TRUE);
        // The overlay's player takes the new place before the next frame.
        if (kind == PlacementKind::Overlay) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const CRect picture = app->m_rcPlacementPicture;
        // Both boxes go through the same conversion, so the drag is measured in one coordinate
        // system; the result is converted back for the tracker.
        auto placed = orv::controls::PlacementFromDrag(orv::controls::ToWholeControl(tracker->m_rect, picture),
                                                       orv::controls::ToWholeControl(before, picture), kind);
        tracker->m_rect = orv::controls::ToShownPicture(placed.tracker, picture);
        // Stored as right, left, top, bottom.
        app->m_rcPlacement = CRect(placed.placement.right, placed.placement.left, placed.placement.top,
                                   placed.placement.bottom);
        // Sizes come from placed.placement, not from m_rcPlacement, whose sides are stored out of
        // order. A placement with left 10 and right 110 gives 100 here, while the stored rectangle
        // would give -100.
        app->m_dPlacementWidth = placed.placement.Width();
        app->m_dPlacementHeight = placed.placement.Height();
        app->m_rcSelection = placed.selection;
      }
    }
    Invalidate(FALSE);
  }
  // A press on a picture does not seek the player: only the Trim strip does.
  CStatic::OnLButtonDown(flags, point);
}

BOOL CPictureCtrl::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  CBrannochApp* app = AppObject();
  CRectTracker* tracker = Tracker();
  // With the film strip shown only its band takes the tracker's cursors.
  if (app && tracker && app->m_bTrimStripShown && !app->m_bLargePreview) {
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    // Outside the band the cursor is left as it is: neither the tracker nor the base class sets
    // one.
    if (!orv::controls::InStripBand(p)) return FALSE;
    if (wnd == this && orv::controls::OnStripHandle(tracker->HitTest(p)) && tracker->SetCursor(this, hitTest))
      return TRUE;
    return CStatic::OnSetCursor(wnd, hitTest, message);
  }
  if (app && tracker && wnd == this && !app->m_bLargePreview &&
      (app->m_bCropLive || (app->m_bWatermarkEditing && app->m_bWatermarkImage) || app->m_bOverlayLive) &&
      tracker->SetCursor(this, hitTest))
    return TRUE;
  return CStatic::OnSetCursor(wnd, hitTest, message);
}

// Reports the background as erased, so no blank fill flickers between two frames.
BOOL CPictureCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

CPictureCtrl::~CPictureCtrl() {
  if (m_bLeaveRequested && m_hWnd && ::IsWindow(m_hWnd)) {
    // m_tme still holds the size and window of the request, so only the flags change to cancel it.
    m_tme.dwFlags = TME_LEAVE | TME_CANCEL;
    ::TrackMouseEvent(&m_tme);
  }
}

void CPictureCtrl::PreSubclassWindow() {
  CStatic::PreSubclassWindow();
  m_bLeaveRequested = FALSE;
  // The static's type is one value within SS_TYPEMASK, so the old type is cleared before
  // owner-draw is set; without it DrawItem would not be called.
  ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
}

void CPictureCtrl::DrawItem(LPDRAWITEMSTRUCT dis) {
  orv::controls::DrawPictureOn(CDC::FromHandle(dis->hDC), CRect(dis->rcItem), m_picture,
                               [this](CDC* dc, const CRect& rc) { DrawGuides(dc, rc); }, m_bKeepAspect);
}

void CPictureCtrl::OnMouseMove(UINT flags, CPoint point) {
  if (!m_bLeaveRequested) {
    m_tme = TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
    // Keeps the call's result, so a refused request is tried again at the next move.
    m_bLeaveRequested = ::TrackMouseEvent(&m_tme);
  }
  CStatic::OnMouseMove(flags, point);
}

LRESULT CPictureCtrl::OnMouseLeave(WPARAM, LPARAM) { return 0; }
