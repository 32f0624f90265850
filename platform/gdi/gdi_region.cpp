// Regions as bands of spans, the region API and rectangle helpers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/gdi/gdi_internal.h"

namespace orv::gdi::detail {

namespace {

// Decides whether a point inside or outside each operand belongs to the result. With both flags
// false, every mode answers false, which CombineSpans depends on: once the last edge is passed, no
// output span can still be open.
bool OpKeeps(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;  // RGN_COPY
  }
}

// Merges two sorted span lists in one sweep. An index counts edges rather than spans: even values
// are left edges, odd ones right edges, so i = 3 means a[1].x1. For a = [0,10) and b = [5,15),
// RGN_XOR switches on at 0, off at 5, on at 10 and off at 15, giving [0,5) and [10,15).
std::vector<Span> CombineSpans(const std::vector<Span>& a, const std::vector<Span>& b, int mode) {
  std::vector<Span> out;
  std::size_t i = 0, j = 0;
  bool inA = false, inB = false;
  int start = 0;
  bool on = false;
  // Sweep every span edge in x order.
  while (true) {
    int xa = INT_MAX, xb = INT_MAX;
    if (i < a.size() * 2) xa = (i % 2 == 0) ? a[i / 2].x0 : a[i / 2].x1;
    if (j < b.size() * 2) xb = (j % 2 == 0) ? b[j / 2].x0 : b[j / 2].x1;
    if (xa == INT_MAX && xb == INT_MAX) break;
    int x = std::min(xa, xb);
    // Both lists may have an edge at this x, and both flags must change before the mode is
    // evaluated. With RGN_OR, [0,5) and [5,10) then stay on across 5 and come out as one span.
    if (xa == x) {
      inA = (i % 2 == 0);
      ++i;
    }
    if (xb == x) {
      inB = (j % 2 == 0);
      ++j;
    }
    bool now = OpKeeps(mode, inA, inB);
    if (now && !on) {
      start = x;
      on = true;
    } else if (!now && on) {
      // A zero-width result can occur when one list holds touching spans. RGN_XOR of {[0,5),
      // [5,10)} with [0,10) switches on at 5 and off again at the same x, and this test drops it.
      if (x > start) {
        // Touching spans within one input switch the output off and on again at the same x;
        // extending the previous span keeps the result in its shortest form.
        if (!out.empty() && out.back().x1 == start)
          out.back().x1 = x;
        else
          out.push_back({start, x});
      }
      on = false;
    }
  }
  return out;
}

}  // namespace

void Region::SetRect(const RECT& r) {
  bands_.clear();
  // An empty or inverted rectangle leaves the region empty. Corners are not swapped here, so
  // callers that accept them in any order go through NormalRect first.
  if (r.right > r.left && r.bottom > r.top) bands_.push_back({r.top, r.bottom, {{r.left, r.right}}});
}

int Region::Type() const {
  if (bands_.empty()) return NULLREGION;
  // One band with one span identifies a rectangle only because PushBand joins stacked bands with
  // identical spans.
  return (bands_.size() == 1 && bands_[0].spans.size() == 1) ? SIMPLEREGION : COMPLEXREGION;
}

RECT Region::Bounds() const {
  if (bands_.empty()) return RECT{0, 0, 0, 0};
  // Bands run top to bottom, so the first and last give the vertical extent. Horizontally every
  // band must be checked, but just its outer spans, which exist because bands without spans are
  // not stored.
  RECT r{INT_MAX, bands_.front().top, INT_MIN, bands_.back().bottom};
  for (const Band& b : bands_) {
    r.left = std::min<LONG>(r.left, b.spans.front().x0);
    r.right = std::max<LONG>(r.right, b.spans.back().x1);
  }
  return r;
}

const Band* Region::BandAt(int y) const {
  // Finds the first band whose bottom lies below y, which needs bands in ascending order. With
  // bands [0,10) and [20,30), y = 10 lands on the second band, and the top check then rejects it
  // as lying in the gap.
  auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](int v, const Band& b) { return v < b.bottom; });
  if (it == bands_.end() || y < it->top) return nullptr;
  return &*it;
}

bool Region::Contains(int x, int y) const {
  const Band* b = BandAt(y);
  if (!b) return false;
  for (const Span& s : b->spans)
    if (x >= s.x0 && x < s.x1) return true;
  return false;
}

bool Region::Intersects(const RECT& r) const {
  if (r.right <= r.left || r.bottom <= r.top) return false;
  for (const Band& b : bands_) {
    if (b.bottom <= r.top || b.top >= r.bottom) continue;
    for (const Span& s : b.spans)
      if (s.x1 > r.left && s.x0 < r.right) return true;
  }
  return false;
}

void Region::Offset(int dx, int dy) {
  for (Band& b : bands_) {
    b.top += dy;
    b.bottom += dy;
    for (Span& s : b.spans) {
      s.x0 += dx;
      s.x1 += dx;
    }
  }
}

std::vector<RECT> Region::Rects() const {
  std::vector<RECT> out;
  for (const Band& b : bands_)
    for (const Span& s : b.spans) out.push_back(RECT{s.x0, b.top, s.x1, b.bottom});
  return out;
}

// Comparing band by band works as a shape comparison only while both regions are split in the same
// way, hence the merging in PushBand and CombineSpans.
bool Region::operator==(const Region& o) const {
  if (bands_.size() != o.bands_.size()) return false;
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    if (bands_[i].top != o.bands_[i].top || bands_[i].bottom != o.bands_[i].bottom ||
        bands_[i].spans != o.bands_[i].spans)
      return false;
  }
  return true;
}

// Bands must be pushed from top to bottom without overlap, since only the last one is examined.
// Empty spans or heights are dropped, so callers can pass blank rows freely.
void Region::PushBand(int top, int bottom, std::vector<Span> spans) {
  if (spans.empty() || bottom <= top) return;
  if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
    bands_.back().bottom = bottom;
    return;
  }
  bands_.push_back({top, bottom, std::move(spans)});
}

// Cuts the plane into horizontal slabs at every band edge of either operand and merges the spans
// slab by slab. Bands [0,10) and [5,15) give slabs [0,5), [5,10) and [10,15), with both operands
// present only in the middle one. The result is built separately, so it may be assigned over an
// operand.
Region Region::Combine(const Region& a, const Region& b, int mode) {
  Region out;
  if (mode == RGN_COPY) return a;
  std::vector<int> ys;
  ys.reserve((a.bands_.size() + b.bands_.size()) * 2);
  for (const Band& x : a.bands_) {
    ys.push_back(x.top);
    ys.push_back(x.bottom);
  }
  for (const Band& x : b.bands_) {
    ys.push_back(x.top);
    ys.push_back(x.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  static const std::vector<Span> kNone;
  std::size_t ia = 0, ib = 0;
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    int y0 = ys[k], y1 = ys[k + 1];
    while (ia < a.bands_.size() && a.bands_[ia].bottom <= y0) ++ia;
    while (ib < b.bands_.size() && b.bands_[ib].bottom <= y0) ++ib;
    // The loops above skipped bands ending at or before y0. As ys holds every band edge, a band
    // that starts by y0 covers the whole slab, so testing its top is enough.
    const std::vector<Span>& sa = (ia < a.bands_.size() && a.bands_[ia].top <= y0) ? a.bands_[ia].spans : kNone;
    const std::vector<Span>& sb = (ib < b.bands_.size() && b.bands_[ib].top <= y0) ? b.bands_[ib].spans : kNone;
    if (sa.empty() && sb.empty()) continue;
    // Slabs split by an edge that made no difference to the result are joined again in PushBand.
    out.PushBand(y0, y1, CombineSpans(sa, sb, mode));
  }
  return out;
}

Region Region::FromRows(int top, const std::vector<std::vector<Span>>& rows) {
  Region out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int y = top + static_cast<int>(i);
    out.PushBand(y, y + 1, rows[i]);
  }
  return out;
}

Region Region::FromRects(const RECT* rects, std::size_t n) {
  Region out;
  // Each rectangle is merged into the union so far, so overlaps and duplicates are absorbed and
  // empty or inverted rectangles add nothing. The accumulated region is rebuilt each time, so cost
  // climbs quickly with n.
  for (std::size_t i = 0; i < n; ++i) out = Combine(out, Region(rects[i]), RGN_OR);
  return out;
}

std::optional<Region> CopyRegion(HRGN h) {
  // The copy lets callers work on the contents after the lock is gone. Unlike WithRegion, a bad
  // handle is reported only through nullopt, without setting the last error.
  std::lock_guard<std::mutex> lock(GdiMutex());
  GdiObject* o = Objects().Find(HV(h));
  if (!o || o->type != OBJ_REGION) return std::nullopt;
  return static_cast<RegionObj*>(o)->rgn;
}

RECT NormalRect(int l, int t, int r, int b) {
  return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

namespace {

HRGN NewRegion(Region r) {
  auto obj = std::make_shared<RegionObj>();
  obj->rgn = std::move(r);
  return static_cast<HRGN>(AddObject(obj));
}

// Runs f on a live region object under the GDI lock.
template <class F>
auto WithRegion(HRGN h, F f, decltype(f(std::declval<Region&>())) onError) {
  // The mutex is not recursive and stays held while f runs, so f must not call CopyRegion,
  // NewRegion or anything else that takes GdiMutex.
  std::lock_guard<std::mutex> lock(GdiMutex());
  GdiObject* o = Objects().Find(HV(h));
  if (!o || o->type != OBJ_REGION) {
    SetLastError(ERROR_INVALID_HANDLE);
    return onError;
  }
  return f(static_cast<RegionObj*>(o)->rgn);
}

}  // namespace

// Pixels whose centre is inside the ellipse inscribed in [l, r) x [t, b),
// or the rounded rectangle with corner ellipses rx x ry.
Region RoundShape(const RECT& box, double rx, double ry) {
  std::vector<std::vector<Span>> rows;
  int w = box.right - box.left, h = box.bottom - box.top;
  if (w <= 0 || h <= 0) return Region();
  // Limiting the radii to half the box keeps the inner rectangle from inverting. At the full limit
  // it shrinks to a point and the shape is an ellipse.
  rx = std::min(rx, w / 2.0);
  ry = std::min(ry, h / 2.0);
  double innerL = box.left + rx, innerR = box.right - rx;
  double innerT = box.top + ry, innerB = box.bottom - ry;
  rows.resize(h);
  for (int y = box.top; y < box.bottom; ++y) {
    double cy = y + 0.5;
    double half;  // extent beyond the inner rectangle on this row
    if (cy >= innerT && cy <= innerB) {
      half = rx;
    } else {
      double dy = cy < innerT ? innerT - cy : cy - innerB;
      double f = ry > 0 ? 1.0 - (dy / ry) * (dy / ry) : -1.0;
      // Skipped rows stay empty in the list and vanish in FromRows.
      if (f < 0) continue;
      // Solves the ellipse equation for the half width at this height. In a 4 x 4 box with radii
      // 2, the top row has dy = 1.5 and f = 0.4375, so half is about 1.32 and the span is [1,3);
      // the next row has half about 1.94 and fills [0,4).
      half = rx * std::sqrt(f);
    }
    // Pixel x is in when its centre x + 0.5 lies in [innerL - half, innerR + half].
    int x0 = static_cast<int>(std::ceil(innerL - half - 0.5 - 1e-9));
    // The tiny tolerance keeps a centre lying exactly on the outline from being lost to rounding;
    // the + 1 turns the last included pixel into an exclusive end.
    int x1 = static_cast<int>(std::floor(innerR + half - 0.5 + 1e-9)) + 1;
    x0 = std::max<int>(x0, box.left);
    x1 = std::min<int>(x1, box.right);
    if (x1 > x0) rows[y - box.top].push_back({x0, x1});
  }
  return Region::FromRows(box.top, rows);
}

// Pixel centres (x, y) inside the polygon (vertices on pixel centres), with
// the top-left rule: left edges in, right edges out, top in, bottom out.
Region PolygonShape(const POINT* pts, const int* counts, int polys, int fillMode) {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  // Edges are stored pointing downwards, with dir remembering the original direction for the
  // winding count. Horizontal edges are left out: they have no single crossing per row and would
  // divide by zero in the interpolation.
  std::vector<Edge> edges;
  int ymin = INT_MAX, ymax = INT_MIN;
  const POINT* p = pts;
  for (int k = 0; k < polys; ++k) {
    int n = counts[k];
    for (int i = 0; i < n; ++i) {
      POINT a = p[i], b = p[(i + 1) % n];
      ymin = std::min<int>(ymin, a.y);
      ymax = std::max<int>(ymax, a.y);
      if (a.y == b.y) continue;
      if (a.y < b.y)
        edges.push_back({double(a.x), double(a.y), double(b.x), double(b.y), 1});
      else
        edges.push_back({double(b.x), double(b.y), double(a.x), double(a.y), -1});
    }
    p += n;
  }
  if (edges.empty()) return Region();
  std::vector<std::vector<Span>> rows(ymax - ymin + 1);
  std::vector<std::pair<double, int>> xs;
  for (int y = ymin; y <= ymax; ++y) {
    xs.clear();
    for (const Edge& e : edges) {
      // Taking the upper end and excluding the lower one counts a vertex shared by two stacked
      // edges once. It also leaves row ymax empty, which gives the bottom-out rule.
      if (y < e.y0 || y >= e.y1) continue;
      double x = e.x0 + (e.x1 - e.x0) * (y - e.y0) / (e.y1 - e.y0);
      xs.push_back({x, e.dir});
    }
    std::sort(xs.begin(), xs.end());
    std::vector<Span>& row = rows[y - ymin];
    int wind = 0;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].second;
      // For crossings at 0, 3, 6 and 10 from two nested shapes of equal direction, ALTERNATE fills
      // [0,3) and [6,10). WINDING counts 1, 2, 1 and fills all three gaps, which are joined below
      // into [0,10).
      bool inside = fillMode == WINDING ? wind != 0 : (i % 2 == 0);
      if (!inside) continue;
      int x0 = static_cast<int>(std::ceil(xs[i].first - 1e-9));
      // Rounding both ends up puts a pixel on the left edge inside and one on the right edge
      // outside; crossings at 0 and 4 give pixels 0 to 3.
      int x1 = static_cast<int>(std::ceil(xs[i + 1].first - 1e-9));
      if (x1 <= x0) continue;
      if (!row.empty() && row.back().x1 >= x0)
        row.back().x1 = std::max(row.back().x1, x1);
      else
        row.push_back({x0, x1});
    }
  }
  return Region::FromRows(ymin, rows);
}

}  // namespace orv::gdi::detail

using namespace orv::gdi::detail;

// ---- rectangles ----------------------------------------------------------------------

BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom) {
  if (!rc) return FALSE;
  *rc = RECT{left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT rc) { return SetRect(rc, 0, 0, 0, 0); }
BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}
BOOL OffsetRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left += dx;
  rc->right += dx;
  rc->top += dy;
  rc->bottom += dy;
  return TRUE;
}
// Each side moves, so the width changes by twice dx. Negative values shrink the rectangle and can
// invert it, as nothing is clamped.
BOOL InflateRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left -= dx;
  rc->right += dx;
  rc->top -= dy;
  rc->bottom += dy;
  return TRUE;
}
BOOL IsRectEmpty(const RECT* rc) { return !rc || rc->right <= rc->left || rc->bottom <= rc->top; }
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // Built in a local first, so dst may be one of the inputs.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  // An empty input must not stretch the result: its coordinates are ignored and the other
  // rectangle is copied unchanged.
  bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
  if (ea && eb) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (ea) {
    *dst = *b;
  } else if (eb) {
    *dst = *a;
  } else {
    *dst = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                std::max(a->bottom, b->bottom)};
  }
  return TRUE;
}
// Cutting (0,0,4,10) from (0,0,10,10) leaves (4,0,10,10), while a hole in the middle or a corner
// bite leaves a unchanged. If b covers a completely, left moves to right and the empty result
// returns FALSE.
BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  RECT r = *a;
  RECT i;
  if (IntersectRect(&i, a, b)) {
    // Only a full cut through one side changes the rectangle.
    if (i.top == r.top && i.bottom == r.bottom) {
      if (i.left == r.left) r.left = i.right;
      else if (i.right == r.right) r.right = i.left;
    } else if (i.left == r.left && i.right == r.right) {
      if (i.top == r.top) r.top = i.bottom;
      else if (i.bottom == r.bottom) r.bottom = i.top;
    }
  }
  if (IsRectEmpty(&r)) {
    *dst = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL PtInRect(const RECT* rc, POINT pt) {
  return rc && pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}
// Compares coordinates only, so two empty rectangles at different positions are not equal.
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// ---- region API -----------------------------------------------------------------------

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return NewRegion(Region(NormalRect(left, top, right, bottom)));
}
HRGN CreateRectRgnIndirect(const RECT* rc) {
  if (!rc) return nullptr;
  return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}
HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  RECT box = NormalRect(left, top, right, bottom);
  return NewRegion(RoundShape(box, (box.right - box.left) / 2.0, (box.bottom - box.top) / 2.0));
}
HRGN CreateEllipticRgnIndirect(const RECT* rc) {
  if (!rc) return nullptr;
  return CreateEllipticRgn(rc->left, rc->top, rc->right, rc->bottom);
}
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ew, int eh) {
  // ew and eh are full widths and heights of the corner ellipse, so they are halved into radii;
  // their sign is ignored.
  return NewRegion(RoundShape(NormalRect(left, top, right, bottom), std::abs(ew) / 2.0, std::abs(eh) / 2.0));
}
HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
  if (!pts || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewRegion(PolygonShape(pts, &count, 1, fillMode));
}

// All handles are resolved and combined under a single lock, so no operand can change midway. dst
// must already be a region; its old contents are replaced, and it may also be a source.
int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
  if (mode < RGN_AND || mode > RGN_COPY) return ERROR;
  std::lock_guard<std::mutex> lock(GdiMutex());
  auto find = [](HRGN h) -> Region* {
    GdiObject* o = Objects().Find(HV(h));
    return (o && o->type == OBJ_REGION) ? &static_cast<RegionObj*>(o)->rgn : nullptr;
  };
  Region* d = find(dst);
  Region* a = find(src1);
  // RGN_COPY ignores src2, so reusing a lets a null or stale src2 pass the check below.
  Region* b = mode == RGN_COPY ? a : find(src2);
  if (!d || !a || !b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  *d = Region::Combine(*a, *b, mode);
  return d->Type();
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  return WithRegion(
      rgn,
      [&](Region& r) {
        r.SetRect(NormalRect(left, top, right, bottom));
        return TRUE;
      },
      FALSE);
}
int OffsetRgn(HRGN rgn, int dx, int dy) {
  return WithRegion(
      rgn,
      [&](Region& r) {
        r.Offset(dx, dy);
        return r.Type();
      },
      ERROR);
}
BOOL PtInRegion(HRGN rgn, int x, int y) {
  return WithRegion(rgn, [&](Region& r) { return r.Contains(x, y) ? TRUE : FALSE; }, FALSE);
}
BOOL RectInRegion(HRGN rgn, const RECT* rc) {
  if (!rc) return FALSE;
  // Region::Intersects treats an inverted rectangle as empty, so the corners are put in order
  // first.
  RECT n = NormalRect(rc->left, rc->top, rc->right, rc->bottom);
  return WithRegion(rgn, [&](Region& r) { return r.Intersects(n) ? TRUE : FALSE; }, FALSE);
}
int GetRgnBox(HRGN rgn, LPRECT rc) {
  if (!rc) return ERROR;
  return WithRegion(
      rgn,
      [&](Region& r) {
        *rc = r.Bounds();
        return r.Type();
      },
      ERROR);
}
BOOL EqualRgn(HRGN a, HRGN b) {
  // The two copies are taken under separate locks, one after the other, so passing the same handle
  // twice cannot deadlock.
  auto ra = CopyRegion(a), rb = CopyRegion(b);
  if (!ra || !rb) return ERROR;
  return *ra == *rb ? TRUE : FALSE;
}

DWORD GetRegionData(HRGN rgn, DWORD count, LPRGNDATA data) {
  auto r = CopyRegion(rgn);
  if (!r) return 0;
  std::vector<RECT> rects = r->Rects();
  DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  // A null or short buffer is left untouched and the required size returned, so a caller can ask
  // for the size first and then call again. Since the region may change between the calls, the
  // second result still has to be compared with count.
  if (!data || count < need) return need;
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = static_cast<DWORD>(rects.size());
  data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  data->rdh.rcBound = r->Bounds();
  if (!rects.empty()) std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
  return need;
}

namespace orv::gdi {

HRGN CreateRgnFromRects(const RECT* rects, std::size_t count) {
  return NewRegion(Region::FromRects(rects, count));
}

std::vector<RECT> RegionRects(HRGN rgn) {
  // A bad handle and an empty region both give an empty list.
  auto r = CopyRegion(rgn);
  return r ? r->Rects() : std::vector<RECT>{};
}

}  // namespace orv::gdi
