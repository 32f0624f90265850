// Fills, frames, lines, shapes and pixels.
#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_internal.h"

namespace orv::gdi::detail {

// Turns GDI drawing calls into pixel writes. A typical call looks up its DC, maps logical
// coordinates to device pixels, takes a lock whose Target supplies surface and clip, and builds a
// Paint from a brush or pen colour. Filled areas and wide strokes are reduced to row spans, which
// FillSpan clips and combines with the destination through Rop2, while thin lines are plotted
// pixel by pixel. Pen, brush, raster mode and current position live in the DC, so results depend
// on earlier calls; successive LineTo calls also share a dash phase that MoveToEx resets.
// Rectangles and spans are half-open, excluding right and bottom.
std::uint32_t Rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  switch (code) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFFFFu;
    case 0x55: return ~d;
    case 0x66: return s ^ d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x33: return ~s;
    case 0x44: return s & ~d;
    case 0x5A: return p ^ d;
    case 0xAA: return d;
    default: break;
  }
  // Minterms of the truth table: bit (P<<2 | S<<1 | D) of the code.
  std::uint32_t r = 0;
  // Code 0xE2 has bits 1, 5, 6 and 7 set, so the four terms reduce to (~s & d) | (p & s): the
  // pattern shows where the source is set and the destination survives elsewhere.
  for (int i = 0; i < 8; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  // The complements also set the top byte, so a caller storing the result masks it to 24 bits.
  return r;
}

// R2_ codes start at 1, so subtracting 1 gives a four-entry truth table. R2_NOT is 6, giving 0101:
// the terms for bits 0 and 2 combine to ~d whatever the pen is. As in Rop3, the top byte may come
// back set.
std::uint32_t Rop2(int rop2, std::uint32_t pen, std::uint32_t d) {
  if (rop2 == R2_COPYPEN) return pen;
  unsigned code = static_cast<unsigned>(rop2 - 1) & 0xF;  // bit (P<<1 | D)
  std::uint32_t r = 0;
  for (int i = 0; i < 4; ++i) {
    if (!((code >> i) & 1)) continue;
    r |= ((i & 2) ? pen : ~pen) & ((i & 1) ? d : ~d);
  }
  return r;
}

namespace {

bool HatchBit(int hatch, int x, int y) {
  // Masking gives a repeating 8x8 cell for negative offsets too: -1 & 7 is 7, so the hatch
  // continues without a seam across the brush origin.
  x &= 7;
  y &= 7;
  switch (hatch) {
    case HS_HORIZONTAL: return y == 0;
    case HS_VERTICAL: return x == 0;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 0 || y == 0;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
  }
}

// C++ remainders take the sign of the dividend, so -1 % 8 is -1 and has to be lifted to 7 before
// it can index a row. m must be positive; BrushPaint marks zero-sized patterns as none so they
// never get here.
inline int Mod(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

// Returns false where the paint leaves the destination alone, in which case *out is not written.
// The tests run from none to solid to hatch, and what remains is a pattern, so pattern must be
// non-null by then.
bool Paint::At(int x, int y, std::uint32_t* out) const {
  if (none) return false;
  if (solid) {
    *out = color;
    return true;
  }
  if (hatch >= 0) {
    if (HatchBit(hatch, x - org.x, y - org.y)) {
      *out = fore;
      return true;
    }
    // Gaps between hatch lines show the destination when the background mode is transparent.
    if (backTransparent) return false;
    *out = back;
    return true;
  }
  const Surface& s = *pattern;
  std::uint32_t v = s.Row(Mod(y - org.y, s.Height()))[Mod(x - org.x, s.Width())] & 0xFFFFFF;
  // A monochrome pattern carries no colours of its own: zero bits take the DC's text colour and
  // non-zero bits its background colour, as set up in BrushPaint.
  if (patternMono) v = v ? back : fore;
  *out = v;
  return true;
}

// The colour is reduced to 24 bits or to a mono value here, because the fast path in FillSpan
// stores it without masking.
Paint SolidPaint(std::uint32_t color, bool monoTarget) {
  Paint p;
  p.none = false;
  p.color = monoTarget ? MonoOf(color) : (color & 0xFFFFFF);
  return p;
}

// Resolves a brush against the DC's current colours, background mode and origin, so the Paint is a
// snapshot to be built anew for each call. A null brush or BS_NULL gives the default Paint, which
// draws nothing.
Paint BrushPaint(const DCObj& dc, const BrushObj* b, bool monoTarget) {
  Paint p;
  if (!b || b->style == BS_NULL) return p;
  auto conv = [&](COLORREF c) { return monoTarget ? MonoOf(ToPixel(c)) : ToPixel(c); };
  // Tested before the style, since this brush takes its colour from the DC and not from the brush
  // object.
  if (b->dcBrush) return SolidPaint(ToPixel(dc.st.dcBrushColor), monoTarget);
  if (b->style == BS_SOLID) return SolidPaint(ToPixel(b->color), monoTarget);
  p.none = false;
  p.solid = false;
  // Hatches and patterns are anchored to the brush origin and not to the shape, so neighbouring
  // fills line up.
  p.org = dc.st.brushOrg;
  if (b->style == BS_HATCHED) {
    p.hatch = b->hatch;
    p.fore = conv(b->color);
    p.back = conv(dc.st.bkColor);
    p.backTransparent = dc.st.bkMode == TRANSPARENT;
  } else {
    p.pattern = b->pattern;
    p.patternMono = b->pattern->mono;
    p.fore = conv(dc.st.textColor);
    p.back = conv(dc.st.bkColor);
    if (!p.pattern || p.pattern->Width() == 0 || p.pattern->Height() == 0) p.none = true;
  }
  return p;
}

// Paints x0 up to but not including x1 on row y, cut to the clip. The other fill helpers all end
// here, so they need no horizontal clipping of their own.
void FillSpan(Target& t, int y, int x0, int x1, const Paint& p, int rop2) {
  if (p.none || x1 <= x0) return;
  const Band* b = t.clip.BandAt(y);
  if (!b) return;
  for (const Span& s : b->spans) {
    // Spans in a band run left to right, so once one starts at or past x1 the rest cannot overlap.
    if (s.x0 >= x1) break;
    int a = std::max(x0, s.x0), e = std::min(x1, s.x1);
    if (a >= e) continue;
    std::uint32_t* px = t.Pixel(a, y);
    // A plain copy of one colour needs neither the destination nor a per-pixel Paint lookup. Other
    // cases go through At, which may skip pixels.
    if (p.solid && rop2 == R2_COPYPEN) {
      std::fill(px, px + (e - a), p.color);
      continue;
    }
    for (int x = a; x < e; ++x, ++px) {
      std::uint32_t c;
      if (!p.At(x, y, &c)) continue;
      *px = Rop2(rop2, c, *px) & 0xFFFFFF;
    }
  }
}

// Walks only the clip bands that overlap the rectangle, so rows far outside the clip cost nothing.
// An empty or inverted rectangle draws nothing.
void FillRectDevice(Target& t, const RECT& r, const Paint& p, int rop2) {
  if (p.none || r.right <= r.left || r.bottom <= r.top) return;
  for (const Band& b : t.clip.Bands()) {
    if (b.bottom <= r.top) continue;
    // Bands are ordered top to bottom, which makes it valid to stop here.
    if (b.top >= r.bottom) break;
    int y0 = std::max<int>(b.top, r.top), y1 = std::min<int>(b.bottom, r.bottom);
    for (int y = y0; y < y1; ++y) FillSpan(t, y, r.left, r.right, p, rop2);
  }
}

// Each span is painted separately, so the region's spans must not overlap: with an XOR or NOT mode
// a pixel covered twice would return to its old value.
void FillRegionDevice(Target& t, const Region& r, const Paint& p, int rop2) {
  if (p.none) return;
  for (const Band& b : r.Bands())
    for (int y = b.top; y < b.bottom; ++y)
      for (const Span& s : b.spans) FillSpan(t, y, s.x0, s.x1, p, rop2);
}

namespace {

// ---- helpers ------------------------------------------------------------------------

HBRUSH ResolveBrushHandle(HBRUSH h) {
  std::uintptr_t v = HV(h);
  // Win32 lets callers pass a system colour index plus one in place of a brush handle.
  // COLOR_WINDOW + 1 is 6, which becomes GetSysColorBrush(5).
  if (v >= 1 && v <= 31) return GetSysColorBrush(static_cast<int>(v - 1));
  return h;
}

RECT DeviceRect(const DCState& st, const RECT& r) {
  POINT a = ToDevice(st, r.left, r.top), b = ToDevice(st, r.right, r.bottom);
  return NormalRect(a.x, a.y, b.x, b.y);
}

// The current pen reduced to what the drawing code needs, with the colour already converted for
// the target.
struct PenInfo {
  bool none = true;
  std::uint32_t color = 0;
  int width = 1;
  int style = PS_SOLID;  // PS_STYLE_MASK part
};

// A missing pen and a PS_NULL pen both report none. When none is false, dc.st.pen is known to be
// non-null, and the shape functions rely on that when they read its style again.
PenInfo PenOf(const DCObj& dc, bool mono) {
  PenInfo pi;
  const PenObj* p = dc.st.pen.get();
  if (!p) return pi;
  pi.style = p->style & PS_STYLE_MASK;
  if (pi.style == PS_NULL) return pi;
  pi.none = false;
  std::uint32_t c = ToPixel(p->dcPen ? dc.st.dcPenColor : p->color);
  pi.color = mono ? MonoOf(c) : c;
  // Width 0 means the thinnest line in GDI, so it is raised to one pixel and takes the cosmetic
  // path.
  pi.width = std::max(1, p->width);
  return pi;
}

void Plot(Target& t, int x, int y, std::uint32_t c, int rop2) {
  if (!t.clip.Contains(x, y)) return;
  std::uint32_t* px = t.Pixel(x, y);
  *px = Rop2(rop2, c, *px) & 0xFFFFFF;
}

// Dash patterns of cosmetic styled pens, in pixels (on, off, on, off...).
const std::vector<int>& StylePattern(int style) {
  static const std::vector<int> kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6}, kDashDotDot{9, 3, 3, 3, 3, 3},
      kSolid{};
  // PS_SOLID and PS_INSIDEFRAME fall to the empty pattern, whose period of 0 turns dashing off in
  // CosmeticLine.
  switch (style) {
    case PS_DASH: return kDash;
    case PS_DOT: return kDot;
    case PS_DASHDOT: return kDashDot;
    case PS_DASHDOTDOT: return kDashDotDot;
    default: return kSolid;
  }
}

// One-pixel line from a to b, b excluded (Bresenham). step: position in the
// dash pattern, carried from segment to segment.
void CosmeticLine(Target& t, const DCObj& dc, const PenInfo& pen, POINT a, POINT b, int* step) {
  const std::vector<int>& pat = StylePattern(pen.style);
  int period = 0;
  for (int v : pat) period += v;
  std::uint32_t bk = t.mono ? MonoOf(ToPixel(dc.st.bkColor)) : ToPixel(dc.st.bkColor);
  // Wholly outside the clip on one side: nothing to plot (keeps huge lines cheap).
  RECT cb = t.clip.Bounds();
  if ((a.x < cb.left && b.x < cb.left) || (a.x >= cb.right && b.x >= cb.right) || (a.y < cb.top && b.y < cb.top) ||
      (a.y >= cb.bottom && b.y >= cb.bottom)) {
    *step += std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    // The skipped step count is the longer axis distance, exactly the number of pixels the loop
    // would have visited, so dashes keep their phase when the line comes back into view.
    return;
  }
  // dy is held negative so that one error term serves both axes. From (0,0) to (4,2), dx is 4, dy
  // is -2 and err starts at 2; the loop plots (0,0), (1,1), (2,1) and (3,2), then stops on
  // reaching the excluded end.
  int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
  int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int err = dx + dy;
  int x = a.x, y = a.y;
  while (x != b.x || y != b.y) {
    bool on = true;
    if (period) {
      int pos = *step % period;
      // Finds the dash element under the current step; even entries are drawn and odd ones are
      // gaps. For PS_DASHDOT the period is 24, so step 40 gives 16; taking off 9 and 6 leaves 1,
      // which falls in the 3-pixel dot.
      for (std::size_t i = 0; i < pat.size(); ++i) {
        if (pos < pat[i]) {
          on = (i % 2 == 0);
          break;
        }
        pos -= pat[i];
      }
      ++*step;
    }
    // In OPAQUE mode the gaps are painted in the background colour, through the same raster mode
    // as the dashes; otherwise they are left untouched.
    if (on)
      Plot(t, x, y, pen.color, dc.st.rop2);
    else if (dc.st.bkMode == OPAQUE)
      Plot(t, x, y, bk, dc.st.rop2);
    // Doubled once before either test, so that the y decision still uses the error from before the
    // x step. Both axes may advance in one turn, giving a diagonal step.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Pixels whose centres lie strictly within width/2 of segment ab (round caps).
// Odd widths centre on pixel centres, even widths on pixel corners.
void AddStroke(std::vector<std::vector<Span>>& rows, int top, POINT a, POINT b, int width) {
  double off = (width % 2) ? 0.5 : 0.0;
  double ax = a.x + off, ay = a.y + off, bx = b.x + off, by = b.y + off;
  double r = width / 2.0;
  double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
  int y0 = static_cast<int>(std::floor(std::min(ay, by) - r)) - 1;
  int y1 = static_cast<int>(std::ceil(std::max(ay, by) + r)) + 1;
  // The stroke is convex, so each row meets it in at most one interval, lo to hi. Both end discs
  // and the segment body widen that interval.
  for (int y = y0; y <= y1; ++y) {
    double cy = y + 0.5;
    // Starting with lo above hi represents an empty row; it stays so unless a disc or the body
    // contributes.
    double lo = 1e300, hi = -1e300;
    auto disc = [&](double cx0, double cy0) {
      // h is the squared half-chord of the disc at this row's centre; zero or less means the row
      // misses or merely touches it.
      double h = r * r - (cy - cy0) * (cy - cy0);
      if (h <= 0) return;
      double s = std::sqrt(h);
      lo = std::min(lo, cx0 - s);
      hi = std::max(hi, cx0 + s);
    };
    disc(ax, ay);
    disc(bx, by);
    if (len2 > 0) {
      // Band of the segment body: |cross| < r*len and 0 <= t <= 1.
      double len = std::sqrt(len2);
      // The body interval starts unbounded and is narrowed by two slabs, one across the line and
      // one along it. Setting bl to 1e300 marks it empty in the cases where a division by zero
      // must be avoided.
      double bl = -1e300, bh = 1e300;
      if (dy != 0) {
        // cross = (x - ax)*dy - (cy - ay)*dx, linear in x.
        double c0 = -(cy - ay) * dx - ax * dy;
        double xa = (-r * len - c0) / dy, xb = (r * len - c0) / dy;
        bl = std::max(bl, std::min(xa, xb));
        bh = std::min(bh, std::max(xa, xb));
      } else if (std::abs(cy - ay) >= r) {
        bl = 1e300;
      }
      if (dx != 0) {
        // t = ((x - ax)*dx + (cy - ay)*dy) / len2 in [0, 1].
        double xa = ax - (cy - ay) * dy / dx, xb = ax + (len2 - (cy - ay) * dy) / dx;
        bl = std::max(bl, std::min(xa, xb));
        bh = std::min(bh, std::max(xa, xb));
      } else {
        double tnum = (cy - ay) * dy;
        if (tnum < 0 || tnum > len2) bl = 1e300;
      }
      if (bl < bh) {
        lo = std::min(lo, bl);
        hi = std::max(hi, bh);
      }
    }
    if (lo >= hi) continue;
    // Converts the open interval to pixels whose centres lie strictly inside. For a width 3 dot at
    // x = 0, the middle row runs from -1 to 2, giving x0 = -1 and x1 = 2, so pixels -1, 0 and 1.
    int x0 = static_cast<int>(std::floor(lo - 0.5)) + 1;
    int x1 = static_cast<int>(std::ceil(hi - 0.5));
    if (x1 <= x0) continue;
    int idx = y - top;
    if (idx < 0 || idx >= static_cast<int>(rows.size())) continue;
    rows[idx].push_back({x0, x1});
  }
}

// Union of round-capped strokes along a path, as a region.
Region WideStroke(const std::vector<POINT>& path, int width) {
  if (path.empty()) return Region();
  int ymin = path[0].y, ymax = path[0].y;
  for (const POINT& p : path) {
    ymin = std::min<int>(ymin, p.y);
    ymax = std::max<int>(ymax, p.y);
  }
  // Leaves width + 2 spare rows above the path and, through the row count below, as many beneath
  // it, which is more than the half width plus one row that AddStroke scans.
  int top = ymin - width - 2;
  std::vector<std::vector<Span>> rows(ymax - ymin + 2 * width + 5);
  // A path of a single point has no segments, so it is drawn as a round dot.
  if (path.size() == 1) AddStroke(rows, top, path[0], path[0], width);
  for (std::size_t i = 0; i + 1 < path.size(); ++i) AddStroke(rows, top, path[i], path[i + 1], width);
  // Segments overlap at their joints. Merging sorted spans that overlap or touch, such as 0-3 and
  // 3-5 into 0-5, leaves each pixel covered once, so raster modes that read the destination act
  // once per pixel.
  for (auto& row : rows) {
    std::sort(row.begin(), row.end(), [](const Span& a, const Span& b) { return a.x0 < b.x0; });
    std::vector<Span> merged;
    for (const Span& s : row) {
      if (!merged.empty() && s.x0 <= merged.back().x1)
        merged.back().x1 = std::max(merged.back().x1, s.x1);
      else
        merged.push_back(s);
    }
    row.swap(merged);
  }
  return Region::FromRows(top, rows);
}

// Draws a device-space path with the DC's pen (closed: back to the start).
void StrokePath(Target& t, DCObj& dc, const std::vector<POINT>& path, bool closed) {
  PenInfo pen = PenOf(dc, t.mono);
  if (pen.none || path.empty()) return;
  if (pen.width <= 1) {
    // The dash phase starts afresh for each path and is shared by its segments, including the
    // closing one. It is separate from the DC's styleStep used by LineTo.
    int step = 0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) CosmeticLine(t, dc, pen, path[i], path[i + 1], &step);
    if (closed && path.size() > 1) CosmeticLine(t, dc, pen, path.back(), path.front(), &step);
    return;
  }
  std::vector<POINT> p = path;
  // Appending the start point lets the closing segment join the same union. Wide strokes are
  // filled in one colour whatever the dash style.
  if (closed) p.push_back(path.front());
  FillRegionDevice(t, WideStroke(p, pen.width), SolidPaint(pen.color, t.mono), dc.st.rop2);
}

// Pixels of r that have a 4-neighbour outside r removed.
Region Erode(const Region& r) {
  Region e = r;
  const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  // A pixel survives if it is also in the region shifted one step each way, meaning that all four
  // neighbours were present. A 3x3 square keeps only its centre.
  for (auto& v : d) {
    Region s = r;
    s.Offset(v[0], v[1]);
    e.Intersect(s);
  }
  return e;
}

// Shared body of Ellipse and RoundRect: shape(box) gives the filled pixels.
template <class Shape>
BOOL DrawRounded(HDC h, int l, int t0, int r, int b, Shape shape) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  Locked lk(*dc);
  if (!lk.ok()) return FALSE;
  Target& t = lk.target();
  POINT a = ToDevice(dc->st, l, t0), c = ToDevice(dc->st, r, b);
  RECT box = NormalRect(a.x, a.y, c.x, c.y);
  PenInfo pen = PenOf(*dc, t.mono);
  Paint brush = BrushPaint(*dc, dc->st.brush.get(), t.mono);
  // Without a pen the shape loses its last column and row, the same convention as in Rectangle.
  if (pen.none) {
    FillRegionDevice(t, shape(RECT{box.left, box.top, box.right - 1, box.bottom - 1}), brush, dc->st.rop2);
    return TRUE;
  }
  int w = pen.width;
  bool inside = (dc->st.pen->style & PS_STYLE_MASK) == PS_INSIDEFRAME;
  RECT outerBox = box, innerBox = box;
  // A wide pen straddles the edge: half goes outward and the rest inward. For width 4, h1 is 1 and
  // the inner box shrinks by 2; the one-pixel erosion below supplies the fourth pixel.
  // PS_INSIDEFRAME moves the whole width inward.
  if (!inside && w > 1) {
    int h1 = (w - 1) / 2;
    InflateRect(&outerBox, h1, h1);
    InflateRect(&innerBox, -(w - 1 - h1), -(w - 1 - h1));
  } else if (w > 1) {
    InflateRect(&innerBox, -(w - 1), -(w - 1));
  }
  Region outer = shape(outerBox);
  // When the pen is too thick to leave an inner box, the interior is empty and the whole outer
  // shape takes the pen colour.
  Region interior = IsRectEmpty(&innerBox) ? Region() : Erode(shape(innerBox));
  FillRegionDevice(t, interior, brush, dc->st.rop2);
  // The ring excludes the interior just filled, so no pixel passes through the raster mode twice.
  FillRegionDevice(t, Region::Combine(outer, interior, RGN_DIFF), SolidPaint(pen.color, t.mono), dc->st.rop2);
  return TRUE;
}

}  // namespace

}  // namespace orv::gdi::detail

using namespace orv::gdi;
using namespace orv::gdi::detail;

// ---- fills --------------------------------------------------------------------------------

int FillRect(HDC h, const RECT* rc, HBRUSH brush) {
  auto dc = FindDC(h);
  auto b = Get<BrushObj>(ResolveBrushHandle(brush));
  if (!dc || !rc || !b) return FALSE;
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  // Uses R2_COPYPEN, so the DC's raster mode has no effect on this call. An empty rectangle still
  // reports success.
  FillRectDevice(l.target(), DeviceRect(dc->st, *rc), BrushPaint(*dc, b.get(), l.target().mono), R2_COPYPEN);
  return TRUE;
}

int FrameRect(HDC h, const RECT* rc, HBRUSH brush) {
  auto dc = FindDC(h);
  auto b = Get<BrushObj>(ResolveBrushHandle(brush));
  if (!dc || !rc || !b) return FALSE;
  RECT r = DeviceRect(dc->st, *rc);
  if (IsRectEmpty(&r)) return TRUE;
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  Paint p = BrushPaint(*dc, b.get(), l.target().mono);
  // The border is one device pixel thick whatever the mapping, since it is measured after
  // conversion.
  Region ring = Region::Combine(Region(r), Region(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}), RGN_DIFF);
  FillRegionDevice(l.target(), ring, p, R2_COPYPEN);
  return TRUE;
}

BOOL InvertRect(HDC h, const RECT* rc) {
  auto dc = FindDC(h);
  if (!dc || !rc) return FALSE;
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  // R2_NOT ignores the paint colour, but the Paint must not be none or nothing would be touched.
  // Calling this twice restores the pixels.
  FillRectDevice(l.target(), DeviceRect(dc->st, *rc), SolidPaint(0, false), R2_NOT);
  return TRUE;
}

BOOL DrawFocusRect(HDC h, const RECT* rc) {
  auto dc = FindDC(h);
  if (!dc || !rc) return FALSE;
  RECT r = DeviceRect(dc->st, *rc);
  if (IsRectEmpty(&r)) return TRUE;
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  Target& t = l.target();
  // Inverts every other pixel, chosen by device coordinate parity and not by position in the
  // rectangle, so a second identical call hits the same pixels and erases the first.
  auto dot = [&](int x, int y) {
    if (((x + y) & 1) == 0 && t.clip.Contains(x, y)) *t.Pixel(x, y) = (*t.Pixel(x, y) ^ 0xFFFFFF) & 0xFFFFFF;
  };
  for (int x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    // Guards a rectangle one pixel high, whose top and bottom rows coincide and would cancel out.
    // The vertical loop skips both rows for the same reason, and its own test covers a width of
    // one.
    if (r.bottom - 1 > r.top) dot(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    if (r.right - 1 > r.left) dot(r.right - 1, y);
  }
  return TRUE;
}

BOOL PatBlt(HDC h, int x, int y, int width, int height, DWORD rop) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  // Bits 16 to 23 hold the truth table. Shifting by 2 lines up the entries with source set against
  // those with it clear, and any difference means the source matters. 0x5A gives 0x12 both ways
  // and passes; 0xCC gives 0x33 against 0 and is refused.
  std::uint8_t code = static_cast<std::uint8_t>(rop >> 16);
  // Source-dependent operations need BitBlt.
  if (((code >> 2) & 0x33) != (code & 0x33)) return FALSE;
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  Target& t = l.target();
  RECT r = DeviceRect(dc->st, RECT{x, y, x + width, y + height});
  Paint p = BrushPaint(*dc, dc->st.brush.get(), t.mono);
  // A plain pattern copy uses the span filler, so transparent hatch gaps and null brushes leave
  // the destination as it is.
  if (code == 0xF0) {
    FillRectDevice(t, r, p, R2_COPYPEN);
    return TRUE;
  }
  for (const Band& b : t.clip.Bands()) {
    for (int yy = std::max<int>(b.top, r.top); yy < std::min<int>(b.bottom, r.bottom); ++yy) {
      for (const Span& s : b.spans) {
        for (int xx = std::max<int>(s.x0, r.left); xx < std::min<int>(s.x1, r.right); ++xx) {
          std::uint32_t pc = 0;
          // Pixels the brush does not paint count as pattern 0 and are still processed, so that
          // operations such as inverting the destination work with a null brush.
          if (!p.At(xx, yy, &pc)) pc = 0;
          std::uint32_t* px = t.Pixel(xx, yy);
          std::uint32_t v = Rop3(code, pc, 0, *px) & 0xFFFFFF;
          *px = t.mono ? MonoOf(v) : v;
        }
      }
    }
  }
  return TRUE;
}

BOOL FillRgn(HDC h, HRGN rgn, HBRUSH brush) {
  auto dc = FindDC(h);
  auto b = Get<BrushObj>(ResolveBrushHandle(brush));
  auto r = CopyRegion(rgn);
  if (!dc || !b || !r) return FALSE;
  // Regions convert by translation alone. The offset is applied to the copy, so the caller's
  // region keeps its logical position.
  r->Offset(dc->st.viewportOrg.x - dc->st.windowOrg.x, dc->st.viewportOrg.y - dc->st.windowOrg.y);
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  FillRegionDevice(l.target(), *r, BrushPaint(*dc, b.get(), l.target().mono), R2_COPYPEN);
  return TRUE;
}

BOOL PaintRgn(HDC h, HRGN rgn) {
  auto dc = FindDC(h);
  auto r = CopyRegion(rgn);
  if (!dc || !r) return FALSE;
  r->Offset(dc->st.viewportOrg.x - dc->st.windowOrg.x, dc->st.viewportOrg.y - dc->st.windowOrg.y);
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  // Differs from FillRgn in taking both the brush and the raster mode from the DC.
  FillRegionDevice(l.target(), *r, BrushPaint(*dc, dc->st.brush.get(), l.target().mono), dc->st.rop2);
  return TRUE;
}

BOOL InvertRgn(HDC h, HRGN rgn) {
  auto dc = FindDC(h);
  auto r = CopyRegion(rgn);
  if (!dc || !r) return FALSE;
  r->Offset(dc->st.viewportOrg.x - dc->st.windowOrg.x, dc->st.viewportOrg.y - dc->st.windowOrg.y);
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  FillRegionDevice(l.target(), *r, SolidPaint(0, false), R2_NOT);
  return TRUE;
}

BOOL FrameRgn(HDC h, HRGN rgn, HBRUSH brush, int width, int height) {
  auto dc = FindDC(h);
  auto b = Get<BrushObj>(ResolveBrushHandle(brush));
  auto r = CopyRegion(rgn);
  if (!dc || !b || !r || width < 0 || height < 0) return FALSE;
  r->Offset(dc->st.viewportOrg.x - dc->st.windowOrg.x, dc->st.viewportOrg.y - dc->st.windowOrg.y);
  // The frame: pixels of the region within width/height of its outside.
  Region inner = *r;
  // Intersecting every horizontal shift keeps pixels with at least width region pixels on both
  // sides; the next loop does the same vertically. A span of 10 pixels with width 2 keeps offsets
  // 2 to 7. If both sizes are 0, the inner region equals the whole and no frame is drawn.
  for (int dx = -width; dx <= width; ++dx) {
    Region s = *r;
    s.Offset(dx, 0);
    inner.Intersect(s);
  }
  for (int dy = -height; dy <= height; ++dy) {
    Region s = *r;
    s.Offset(0, dy);
    inner.Intersect(s);
  }
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  FillRegionDevice(l.target(), Region::Combine(*r, inner, RGN_DIFF), BrushPaint(*dc, b.get(), l.target().mono),
                   R2_COPYPEN);
  return TRUE;
}

// ---- lines -----------------------------------------------------------------------------

BOOL MoveToEx(HDC h, int x, int y, LPPOINT old) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  if (old) *old = dc->st.curPos;
  dc->st.curPos = POINT{x, y};
  // A new starting point begins a new line, so its dashes start from the first element.
  dc->styleStep = 0;
  return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  POINT from = ToDevice(dc->st, dc->st.curPos.x, dc->st.curPos.y), to = ToDevice(dc->st, x, y);
  // The position is stored in logical units, after the old one has been read and before the lock,
  // so it advances even if locking fails or the pen draws nothing.
  dc->st.curPos = POINT{x, y};
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  PenInfo pen = PenOf(*dc, l.target().mono);
  if (pen.none) return TRUE;
  // Thin lines bypass StrokePath so that the DC's styleStep carries the dash pattern from one
  // LineTo to the next.
  if (pen.width <= 1)
    CosmeticLine(l.target(), *dc, pen, from, to, &dc->styleStep);
  else
    StrokePath(l.target(), *dc, {from, to}, false);
  return TRUE;
}

BOOL Polyline(HDC h, const POINT* pts, int count) {
  auto dc = FindDC(h);
  // Needs at least two points. The current position is neither read nor changed, unlike in
  // PolylineTo.
  if (!dc || !pts || count < 2) return FALSE;
  std::vector<POINT> path;
  for (int i = 0; i < count; ++i) path.push_back(ToDevice(dc->st, pts[i].x, pts[i].y));
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  StrokePath(l.target(), *dc, path, false);
  return TRUE;
}

BOOL PolylineTo(HDC h, const POINT* pts, DWORD count) {
  auto dc = FindDC(h);
  if (!dc || !pts || count == 0) return FALSE;
  // The current position is the implicit first point, so one supplied point is enough to draw a
  // segment. It must be read before the update below.
  std::vector<POINT> path{ToDevice(dc->st, dc->st.curPos.x, dc->st.curPos.y)};
  for (DWORD i = 0; i < count; ++i) path.push_back(ToDevice(dc->st, pts[i].x, pts[i].y));
  dc->st.curPos = pts[count - 1];
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  StrokePath(l.target(), *dc, path, false);
  return TRUE;
}

// ---- shapes -----------------------------------------------------------------------------

BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  POINT a = ToDevice(dc->st, left, top), c = ToDevice(dc->st, right, bottom);
  RECT r = NormalRect(a.x, a.y, c.x, c.y);
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  Target& t = l.target();
  PenInfo pen = PenOf(*dc, t.mono);
  Paint brush = BrushPaint(*dc, dc->st.brush.get(), t.mono);
  if (pen.none) {
    // With no outline to cover them, the last column and row are left unpainted.
    FillRectDevice(t, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, brush, dc->st.rop2);
    return TRUE;
  }
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return TRUE;
  bool inside = (dc->st.pen->style & PS_STYLE_MASK) == PS_INSIDEFRAME;
  // The frame lies wholly within the rectangle, so it is cut out as a ring of w pixels instead of
  // being stroked along the edge.
  if (inside && pen.width > 1) {
    int w = pen.width;
    RECT in{r.left + w, r.top + w, r.right - w, r.bottom - w};
    FillRectDevice(t, in, brush, dc->st.rop2);
    Region ring = Region::Combine(Region(r), Region(in), RGN_DIFF);
    FillRegionDevice(t, ring, SolidPaint(pen.color, t.mono), dc->st.rop2);
    return TRUE;
  }
  // The fill comes first so that a wide pen, which reaches further in than one pixel, ends up on
  // top.
  FillRectDevice(t, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, brush, dc->st.rop2);
  // Path points name pixels, so the exclusive right and bottom edges move in by one. Each thin
  // segment omits its end, so corners are drawn once: a 4x3 rectangle gives 3 + 2 + 3 + 2, or 10
  // pixels.
  std::vector<POINT> path{{r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
  if (pen.width <= 1 && (r.right - r.left == 1 || r.bottom - r.top == 1)) {
    // A one-pixel-wide rectangle is a single line; closing it would XOR twice.
    FillRectDevice(t, r, SolidPaint(pen.color, t.mono), dc->st.rop2);
    return TRUE;
  }
  StrokePath(t, *dc, path, true);
  return TRUE;
}

BOOL Ellipse(HDC h, int left, int top, int right, int bottom) {
  return DrawRounded(h, left, top, right, bottom, [](const RECT& box) {
    // The radii follow the box passed in, so the outer and inner shapes of a wide outline are both
    // full ellipses.
    return RoundShape(box, (box.right - box.left) / 2.0, (box.bottom - box.top) / 2.0);
  });
}

BOOL RoundRect(HDC h, int left, int top, int right, int bottom, int ew, int eh) {
  // Signs of the corner sizes are dropped and they are halved from diameters to radii. The same
  // radii apply to whichever box DrawRounded passes in, and they do not go through the coordinate
  // mapping.
  double rx = std::abs(ew) / 2.0, ry = std::abs(eh) / 2.0;
  return DrawRounded(h, left, top, right, bottom, [=](const RECT& box) { return RoundShape(box, rx, ry); });
}

BOOL PolyPolygon(HDC h, const POINT* pts, const int* counts, int polygons) {
  auto dc = FindDC(h);
  if (!dc || !pts || !counts || polygons <= 0) return FALSE;
  std::vector<POINT> dev;
  int total = 0;
  // All counts are checked before any point is read or pixel drawn, so a polygon with fewer than
  // two points fails the whole call with nothing changed.
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 2) return FALSE;
    total += counts[i];
  }
  for (int i = 0; i < total; ++i) dev.push_back(ToDevice(dc->st, pts[i].x, pts[i].y));
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  Target& t = l.target();
  // All polygons are filled as one shape, so the fill mode decides how overlaps and holes between
  // them come out.
  FillRegionDevice(t, PolygonShape(dev.data(), counts, polygons, dc->st.polyFillMode),
                   BrushPaint(*dc, dc->st.brush.get(), t.mono), dc->st.rop2);
  const POINT* p = dev.data();
  for (int i = 0; i < polygons; ++i) {
    // Outlines are stroked one polygon at a time over the fill, each closed on itself with its own
    // dash phase; p then moves to the next polygon's points.
    StrokePath(t, *dc, std::vector<POINT>(p, p + counts[i]), true);
    p += counts[i];
  }
  return TRUE;
}

BOOL Polygon(HDC h, const POINT* pts, int count) { return PolyPolygon(h, pts, &count, 1); }

// ---- pixels -------------------------------------------------------------------------------

COLORREF SetPixel(HDC h, int x, int y, COLORREF color) {
  auto dc = FindDC(h);
  if (!dc) return CLR_INVALID;
  Locked l(*dc);
  if (!l.ok()) return CLR_INVALID;
  POINT p = ToDevice(dc->st, x, y);
  Target& t = l.target();
  // A clipped pixel reports CLR_INVALID, the same value as a failed lookup or lock.
  if (!t.clip.Contains(p.x, p.y)) return CLR_INVALID;
  std::uint32_t v = t.mono ? MonoOf(ToPixel(color)) : ToPixel(color);
  *t.Pixel(p.x, p.y) = v;
  // Returns the colour actually stored, which on a mono target can differ from the one requested.
  return ToColorRef(v);
}

BOOL SetPixelV(HDC h, int x, int y, COLORREF color) { return SetPixel(h, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC h, int x, int y) {
  auto dc = FindDC(h);
  if (!dc) return CLR_INVALID;
  Locked l(*dc);
  if (!l.ok()) return CLR_INVALID;
  POINT p = ToDevice(dc->st, x, y);
  // Reading obeys the clip as well, so a pixel outside it cannot be queried.
  if (!l.target().clip.Contains(p.x, p.y)) return CLR_INVALID;
  return ToColorRef(*l.target().Pixel(p.x, p.y));
}

// ---- edges ------------------------------------------------------------------------------

BOOL DrawEdge(HDC h, LPRECT rc, UINT edge, UINT flags) {
  auto dc = FindDC(h);
  if (!dc || !rc) return FALSE;
  // A working copy that shrinks as rings are drawn; the caller's rectangle changes only under
  // BF_ADJUST.
  RECT r = *rc;
  // The brush lives for one fill and is deleted at once. Going through FillRect means these
  // coordinates are logical and get mapped there.
  auto fill = [&](const RECT& part, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(h, &part, b);
    DeleteObject(b);
  };
  // Colours of one ring: top/left and bottom/right.
  auto ring = [&](UINT raised, UINT sunken, COLORREF rtl, COLORREF rbr, COLORREF stl, COLORREF sbr) {
    // A ring that was not asked for returns before the rectangle shrinks, so the next ring takes
    // its place at the outer edge.
    if (!(edge & (raised | sunken)) || IsRectEmpty(&r)) return;
    // If both the raised and sunken bits are given, raised wins.
    COLORREF tl = (edge & raised) ? rtl : stl, br = (edge & raised) ? rbr : sbr;
    if (flags & BF_MONO) tl = br = GetSysColor(COLOR_WINDOWFRAME);
    else if (flags & BF_FLAT) tl = br = GetSysColor(COLOR_BTNSHADOW);
    // Top and left stop one pixel short, leaving the top-right and bottom-left corners to the
    // bottom and right colour.
    if (flags & BF_TOP) fill(RECT{r.left, r.top, r.right - 1, r.top + 1}, tl);
    if (flags & BF_LEFT) fill(RECT{r.left, r.top, r.left + 1, r.bottom - 1}, tl);
    if (flags & BF_BOTTOM) fill(RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
    if (flags & BF_RIGHT) fill(RECT{r.right - 1, r.top, r.right, r.bottom}, br);
    // Only sides that were drawn move in. With all four sides and both rings, a 20x20 rectangle
    // shrinks to 18x18 and then 16x16, which is the area BF_MIDDLE fills.
    if (flags & BF_LEFT) ++r.left;
    if (flags & BF_TOP) ++r.top;
    if (flags & BF_RIGHT) --r.right;
    if (flags & BF_BOTTOM) --r.bottom;
  };
  ring(BDR_RAISEDOUTER, BDR_SUNKENOUTER, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW),
       GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
  // Mono and flat edges are a single line, so the inner ring is skipped for them.
  if (!(flags & (BF_MONO | BF_FLAT)))
    ring(BDR_RAISEDINNER, BDR_SUNKENINNER, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW),
         GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
  if ((flags & BF_MIDDLE) && !IsRectEmpty(&r))
    fill(r, GetSysColor((flags & (BF_MONO | BF_FLAT)) ? COLOR_WINDOW : COLOR_BTNFACE));
  // Hands back what remains inside the drawn edges, ready for the caller to place content in.
  if (flags & BF_ADJUST) *rc = r;
  return TRUE;
}
