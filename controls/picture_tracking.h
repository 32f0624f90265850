// What a drag of the selection tracker on a preview means: the crop box in
// preview units (260 x 140 for the 390 x 227 display), the watermark and
// overlay placement (401 x 228) and the trim segment on the 879-px strip.
// A drag that leaves the display is refused: the earlier rectangle comes
// back, moved inside the display with its size kept.
#pragma once

#include "platform/afxwin.h"

namespace orv::controls {

struct CropDrag {
  CRect tracker;    // where the tracker ends up
  CRect selection;  // preview units
  int widthPx = 0;  // selection size in the video's pixels
  int heightPx = 0;
};
// `display`: the preview's client size in pixels, which the dialog units
// give (390 x 226 at 13 units per 8 vertically; fewer on other fonts).
CropDrag CropFromDrag(CRect tracked, CRect before, double scaleX, double scaleY, int videoWidth, int videoHeight,
                      CSize display = CSize(390, 226));

enum class PlacementKind { TextWatermark, ImageWatermark, Overlay };
struct PlacementDrag {
  CRect tracker;
  CRect placement;  // display pixels
  CRect selection;  // x, y, w, h in preview units (left, top, right, bottom hold them)
  bool refused = false;
};
PlacementDrag PlacementFromDrag(CRect tracked, CRect before, PlacementKind kind);

// The display the placements are kept in: the whole output frame.
inline constexpr int kPlacementWidth = 401;
inline constexpr int kPlacementHeight = 228;
// An upright picture is shown at its own shape, `picture` being its span in
// the control's client area: the placements map that span to the whole
// display, as a landscape picture fills it. An empty span keeps the
// control's pixels as they are.
CRect ToWholeControl(const CRect& shown, const CRect& picture, CSize display = {kPlacementWidth, kPlacementHeight});
CRect ToShownPicture(const CRect& whole, const CRect& picture, CSize display = {kPlacementWidth, kPlacementHeight});

struct StripDrag {
  CRect tracker;
  int startSeconds = 0;
  int endSeconds = 0;
};
// The strip's pointer band (y 19..38) and the tracker parts that move a
// segment there: its edges and its inside.
inline bool InStripBand(CPoint p) { return p.y >= 19 && p.y <= 38; }
inline bool OnStripHandle(int hit) {
  return hit == CRectTracker::hitLeft || hit == CRectTracker::hitRight || hit == CRectTracker::hitMiddle;
}

// `strip` is the strip's drawn client size: the band the tracker must keep to.
StripDrag StripFromDrag(CRect tracked, CRect before, int durationSeconds, CSize strip);

}  // namespace orv::controls
