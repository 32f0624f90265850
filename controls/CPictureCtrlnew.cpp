/*
 * Paints pictures for the output side and handles two drags of the application's shared tracker:
 * the crop box on the crop output and the selection on the Trim film strip. A press is matched
 * against the application's mode flags and this control's address; the helper for that mode then
 * corrects the box Track leaves behind. Results go into the application object, and a strip drag
 * also moves the seek slider and the preview. Unlike the crop, the strip has its selection drawn
 * here, by DrawGuides.
 */
#include "controls/CPictureCtrlnew.h"

#include "app/BrannochApp.h"
#include "controls/CMemDCC.h"
#include "controls/picture_tracking.h"
#include "platform/afx/afx_msgmap.h"

IMPLEMENT_DYNAMIC(CPictureCtrlnew, CStatic)

BEGIN_MESSAGE_MAP(CPictureCtrlnew, CStatic)
  ON_WM_PAINT()
  ON_WM_ERASEBKGND()
  ON_WM_LBUTTONDOWN()
  ON_WM_SETCURSOR()
END_MESSAGE_MAP()

BOOL CPictureCtrlnew::ShowPicture(LPCWSTR path) { return orv::controls::ShowPictureIn(m_hWnd, m_picture, path); }

void CPictureCtrlnew::FreeData() {
  m_picture.Clear();
  if (m_hWnd) Invalidate(FALSE);
}

// The film strip shows its selection: the tracker drawn over the frames.
void CPictureCtrlnew::DrawGuides(CDC* dc, const CRect&) {
  auto* app = static_cast<CBrannochApp*>(AfxGetApp());
  // Only the film strip, while it is shown, gets the frame; other controls of this class leave
  // here.
  if (!app || this != &app->m_picTrimStrip || !app->m_bTrimStripShown || !app->m_pTracker) return;
  if (app->m_pTracker->m_rect.Width() <= 0) return;
  app->m_pTracker->Draw(dc);
  // A light frame inside the tracker's black one: it shows on dark frames too.
  CRect inner = app->m_pTracker->m_rect;
  // DeflateRect shrinks correctly only when left < right and top < bottom, which a dragged box
  // need not keep.
  inner.NormalizeRect();
  inner.DeflateRect(1, 1);
  CPen pen(PS_SOLID, 2, RGB(0, 170, 255));
  CPen* oldPen = dc->SelectObject(&pen);
  CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
  dc->Rectangle(inner);
  // The stock brush and the old pen go back before the local pen is destroyed, since a pen still
  // selected cannot be deleted.
  if (oldBrush) dc->SelectObject(oldBrush);
  if (oldPen) dc->SelectObject(oldPen);
}

// No separate erase, so the strip does not flash between pictures.
BOOL CPictureCtrlnew::OnEraseBkgnd(CDC*) { return TRUE; }

void CPictureCtrlnew::OnPaint() {
  orv::controls::PaintPicture(this, m_picture, [this](CDC* dc, const CRect& rc) { DrawGuides(dc, rc); });
}

namespace {
// A usable tracker also proves the application object is there, so callers test the tracker alone
// before using app.
CRectTracker* UsableTracker(CBrannochApp* app) {
  if (!app || !app->m_pTracker || app->m_pTracker->m_rect.Width() <= 0) return nullptr;
  return app->m_pTracker;
}
}  // namespace

void CPictureCtrlnew::OnLButtonDown(UINT flags, CPoint point) {
  auto* app = static_cast<CBrannochApp*>(AfxGetApp());
  CRectTracker* tracker = UsableTracker(app);
  if (tracker) {
    // Taken before Track overwrites m_rect; both helpers need the box as it was.
    const CRect before = tracker->m_rect;
    const int hit = tracker->HitTest(point);
    if (app->m_bCropLive && this == &app->m_picCropOutput && hit != CRectTracker::hitNothing) {
      Invalidate(FALSE);
      app->m_rcSelectionPrev = app->m_rcSelection;
      tracker->Track(this, point, TRUE);
      // The crop's own source size (the Crop tab reads it): a full side is all of it.
      CRect display;
      GetClientRect(&display);
      auto crop = orv::controls::CropFromDrag(tracker->m_rect, before, app->m_dCropScaleX, app->m_dCropScaleY,
                                              app->m_nCropSourceWidth, app->m_nCropSourceHeight, display.Size());
      tracker->m_rect = crop.tracker;
      app->m_rcSelection = crop.selection;
      app->m_dPlacementWidth = crop.selection.Width();
      app->m_dPlacementHeight = crop.selection.Height();
      if (CWnd* label = GetParent() ? GetParent()->GetDlgItem(1070) : nullptr) {
        CString text;
        text.Format(L"%dx%d", crop.widthPx, crop.heightPx);
        label->SetWindowText(text);
        label->Invalidate();
      }
      app->m_bCropChanged = 1;
    } else if (app->m_bTrimStripShown && this == &app->m_picTrimStrip && orv::controls::OnStripHandle(hit)) {
      tracker->Track(this, point, TRUE);
      // The band is the strip as drawn, not a fixed size.
      CRect drawn;
      GetClientRect(&drawn);
      // Turns the box into whole seconds of m_nDuration, using the strip's present size, and
      // returns the tracker to match.
      auto strip = orv::controls::StripFromDrag(tracker->m_rect, before, app->m_nDuration, drawn.Size());
      tracker->m_rect = strip.tracker;
      // The old and the new selection both repaint.
      Invalidate(FALSE);
      app->m_nTrimEnd = strip.endSeconds;
      app->m_nTrimStart = strip.startSeconds;
      app->m_sldTrimSeek.SetPos(strip.startSeconds);
      // The step is the distance from the old position, so it is computed before m_nPosition
      // changes: from second 12 to a start at 8 it is -4.
      const int step = strip.startSeconds - app->m_nPosition;
      app->m_nPosition = strip.startSeconds;
      // The callback is optional. It runs after the selection, slider and position are set, so it
      // finds them already up to date.
      if (app->m_fnSeekPreview) app->m_fnSeekPreview(step);
      app->m_bSeekDragging = 0;
    }
  }
  CStatic::OnLButtonDown(flags, point);
}

BOOL CPictureCtrlnew::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
  auto* app = static_cast<CBrannochApp*>(AfxGetApp());
  CRectTracker* tracker = UsableTracker(app);
  if (tracker && app->m_bTrimStripShown && !app->m_bLargePreview) {
    CPoint p;
    ::GetCursorPos(&p);
    ScreenToClient(&p);
    // Returning FALSE here skips the base class as well, so the cursor stays unchanged outside the
    // band.
    if (!orv::controls::InStripBand(p)) return FALSE;
    if (wnd == this && orv::controls::OnStripHandle(tracker->HitTest(p)) && tracker->SetCursor(this, hitTest)) return TRUE;
  }
  return CStatic::OnSetCursor(wnd, hitTest, message);
}
