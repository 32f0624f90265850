#include "controls/picture_tracking.h"

#include <algorithm>
#include <cmath>

namespace orv::controls {

namespace {

// The earlier rectangle pulled inside the display against the new one's
// overshoots, keeping its size.
CRect PullInside(CRect fallback, const CRect& tracked, int width, int height) {
  if (tracked.left < 0) fallback.OffsetRect(-fallback.left, 0);
  if (tracked.top < 0) fallback.OffsetRect(0, -fallback.top);
  if (tracked.bottom > height) fallback.OffsetRect(0, height - fallback.bottom);
  if (tracked.right > width) fallback.OffsetRect(width - fallback.right, 0);
  // A fallback larger than the display still starts at its edge.
  if (fallback.left < 0) fallback.OffsetRect(-fallback.left, 0);
  if (fallback.top < 0) fallback.OffsetRect(0, -fallback.top);
  return fallback;
}

// Pixels to the crop's units: 2/3 across and 5/8 down on the 390 x 226
// display, in proportion on another.
CRect CropUnits(const CRect& r, CSize display) {
  const auto x = [&](int v) { return static_cast<int>(v * 780LL / (3LL * display.cx)); };
  const auto y = [&](int v) { return static_cast<int>(v * 1130LL / (8LL * display.cy)); };
  return CRect(x(r.left), y(r.top), x(r.right), y(r.bottom));
}

}  // namespace

CropDrag CropFromDrag(CRect tracked, CRect before, double scaleX, double scaleY, int videoWidth, int videoHeight,
                      CSize display) {
  if (display.cx <= 0 || display.cy <= 0) display = CSize(390, 226);
  tracked.NormalizeRect();
  // A drag that ends a pixel or two past the left or top edge means the edge.
  if (tracked.left == -1 || tracked.left == -2) tracked.left = 0;
  if (tracked.top == -1 || tracked.top == -2) tracked.top = 0;
  CropDrag out;
  out.tracker = tracked;
  CRect fallback = PullInside(before, tracked, display.cx, display.cy);
  out.selection = CropUnits(tracked, display);
  if (out.selection.left < 0 || out.selection.top < 0 || out.selection.right > 260 || out.selection.bottom > 142 ||
      tracked.bottom > display.cy + 2 || tracked.right > display.cx || tracked.left < 0 || tracked.top < 0) {
    out.tracker = fallback;
    out.selection = CropUnits(fallback, display);
    if (out.selection.right >= 260) out.selection.right = 259;
    if (out.selection.bottom > 141) out.selection.bottom = 139;
  }
  if (out.selection.left < 0) {
    out.selection.left = 0;
    out.tracker.left = 0;
  }
  if (out.selection.top < 0) {
    out.selection.top = 0;
    out.tracker.top = 0;
  }
  out.widthPx = static_cast<int>(scaleX * out.selection.Width());
  out.heightPx = static_cast<int>(out.selection.Height() * scaleY);
  // The whole width or height of the display is the whole picture's.
  if (out.tracker.Width() == display.cx) out.widthPx = videoWidth;
  if (out.tracker.Height() >= display.cy - 1 && out.tracker.Height() <= display.cy + 3) out.heightPx = videoHeight;
  return out;
}

namespace {

bool WholeSpan(const CRect& picture, CSize control) {
  return picture.Width() <= 0 || picture.Height() <= 0 || control.cx <= 0 || control.cy <= 0;
}

int Scaled(int v, int from, int to) {
  const long long n = static_cast<long long>(v) * to;
  // Rounded to the nearest, so a rect mapped there and back stays put.
  return static_cast<int>(n >= 0 ? (2 * n + from) / (2 * from) : -((-2 * n + from) / (2 * from)));
}

}  // namespace

CRect ToWholeControl(const CRect& shown, const CRect& picture, CSize control) {
  if (WholeSpan(picture, control)) return shown;
  const auto x = [&](int v) { return Scaled(v - picture.left, picture.Width(), control.cx); };
  const auto y = [&](int v) { return Scaled(v - picture.top, picture.Height(), control.cy); };
  return CRect(x(shown.left), y(shown.top), x(shown.right), y(shown.bottom));
}

CRect ToShownPicture(const CRect& whole, const CRect& picture, CSize control) {
  if (WholeSpan(picture, control)) return whole;
  const auto x = [&](int v) { return picture.left + Scaled(v, control.cx, picture.Width()); };
  const auto y = [&](int v) { return picture.top + Scaled(v, control.cy, picture.Height()); };
  return CRect(x(whole.left), y(whole.top), x(whole.right), y(whole.bottom));
}

PlacementDrag PlacementFromDrag(CRect tracked, CRect before, PlacementKind kind) {
  tracked.NormalizeRect();
  auto units = [](const CRect& r) {
    int x = r.left * 2 / 3, y = r.top * 5 / 8;
    return CRect(x, y, r.right * 2 / 3 - x, r.bottom * 5 / 8 - y - 2);
  };
  PlacementDrag out;
  out.tracker = tracked;
  out.placement = tracked;
  out.selection = units(tracked);
  const int maxHeight = kind == PlacementKind::TextWatermark ? 140 : 142;
  const CRect& s = out.selection;
  if (s.left < 0 || s.top < 0 || s.right > 267 || s.bottom > maxHeight || tracked.bottom > kPlacementHeight ||
      tracked.right > kPlacementWidth ||
      tracked.left < 0 || tracked.top < 0) {
    // Refused for every kind: the placement follows the restored box (the
    // jobs would otherwise use the refused one).
    out.refused = true;
    out.tracker = PullInside(before, tracked, 401, 228);
    out.placement = out.tracker;
    out.selection = units(out.tracker);
  }
  return out;
}

StripDrag StripFromDrag(CRect tracked, CRect before, int durationSeconds, CSize strip) {
  tracked.NormalizeRect();
  StripDrag out;
  out.tracker = tracked;
  CRect& t = out.tracker;
  const int width = std::max(1, static_cast<int>(strip.cx));
  const int height = static_cast<int>(strip.cy);
  if (t.bottom > height || t.right > width || t.top != 0) {
    t.top = before.top;
    t.bottom = before.bottom;
    if (t.left > 0 && t.left < t.right && t.right < width) {
      // the horizontal extent is kept
    } else if (t.left < 0) {
      t.left = 0;
      t.right = std::min(static_cast<int>(t.right), width);
    } else {
      t.left = before.left;
      t.right = before.right;
    }
  }
  if (t.left < 0) t.left = 0;
  if (t.right > width) t.right = width;
  const double duration = std::max(0, durationSeconds);
  // The second nearest the edge: a mark dropped on a tick names that tick's
  // second, though its pixel lies a hair before it.
  out.startSeconds = static_cast<int>(std::lround(t.left / static_cast<double>(width) * duration));
  out.endSeconds = static_cast<int>(std::lround(t.right / static_cast<double>(width) * duration));
  return out;
}

}  // namespace orv::controls
