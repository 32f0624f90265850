// DrawState's looks, DrawFrameControl and CreateMappedBitmap, on the public
// GDI calls: content is drawn into a scratch surface (over black and over
// white, which gives its colour and coverage), then laid on the target with
// AlphaBlend so clipping and origins apply as for any other drawing.
#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_surface.h"
#include "platform/res/resources.h"

namespace {

// A 32-bit scratch bitmap in a memory DC, its pixels reachable as one run.
struct Scratch {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  // Shared ownership keeps the memory behind `bits` valid for as long as this object lives.
  orv::gdi::SurfacePtr surface;
  std::uint32_t* bits = nullptr;
  int w = 0, h = 0;
  // Failure leaves the handles or `bits` null instead of throwing, so Ok() has to be checked
  // before Fill() or any access to `bits`.
  Scratch(HDC like, int width, int height) : w(width), h(height) {
    dc = CreateCompatibleDC(like);
    bmp = CreateBitmap(w, h, 1, 32, nullptr);
    surface = bmp ? orv::gdi::SurfaceOfBitmap(bmp) : nullptr;
    // Only tightly packed, top-down rows can be walked as one run: a width of 10 needs a stride of
    // exactly 40. Any other layout leaves `bits` null and Ok() false.
    if (surface && surface->Stride() == static_cast<std::ptrdiff_t>(w) * 4) bits = surface->Row(0);
    if (dc && bmp) old = SelectObject(dc, bmp);
  }
  // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
  // into a DC.
  ~Scratch() {
    if (dc && old) SelectObject(dc, old);
    if (bmp) DeleteObject(bmp);
    if (dc) DeleteDC(dc);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  bool Ok() const { return dc && bmp && bits; }
  void Fill(std::uint32_t v) { std::fill(bits, bits + static_cast<std::size_t>(w) * h, v); }
};

// The arguments of one DrawStateW call. `type` decides how `data` is read: a string pointer, an
// HICON, an HBITMAP, or a value passed on to `proc`.
struct Content {
  UINT type;
  LPARAM data;
  WPARAM wdata;
  DRAWSTATEPROC proc;
  UINT flags;
};

// A nonzero `wdata` is the length, so the string then needs no terminator; zero means it is
// null-terminated. A null pointer gives an empty string.
std::wstring TextOf(const Content& c) {
  auto s = reinterpret_cast<LPCWSTR>(c.data);
  if (!s) return {};
  return c.wdata ? std::wstring(s, c.wdata) : std::wstring(s);
}

UINT TextFormat(const Content& c) {
  UINT f = DT_SINGLELINE | DT_NOCLIP | DT_TOP;
  // Plain text shows ampersands as they are; for DST_PREFIXTEXT, DrawTextW turns them into
  // underlines.
  if (c.type == DST_TEXT) f |= DT_NOPREFIX;
  if (c.flags & DSS_HIDEPREFIX) f |= DT_HIDEPREFIX;
  if (c.flags & DSS_PREFIXONLY) f |= DT_PREFIXONLY;
  if (c.flags & DSS_RIGHT) f |= DT_RIGHT;
  return f;
}

// Size used when the caller passes zero for cx or cy. It stays 0 x 0 for a handle that can't be
// queried and for types without a size of their own.
SIZE NaturalSize(HDC dc, const Content& c) {
  SIZE s{0, 0};
  switch (c.type) {
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      std::wstring t = TextOf(c);
      RECT r{0, 0, 0, 0};
      // DT_CALCRECT only measures, with the font now selected in `dc`. Right alignment is taken
      // out because the starting rectangle has no width to align in.
      DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, (TextFormat(c) & ~DT_RIGHT) | DT_CALCRECT);
      s = SIZE{r.right - r.left, r.bottom - r.top};
      break;
    }
    case DST_ICON: {
      ICONINFO ii{};
      if (GetIconInfo(reinterpret_cast<HICON>(c.data), &ii)) {
        BITMAP bm{};
        HBITMAP b = ii.hbmColor ? ii.hbmColor : ii.hbmMask;
        // An icon without a colour bitmap stacks its two masks in one bitmap, so a 32 x 64 mask
        // means a 32 x 32 icon.
        if (GetObjectW(b, sizeof bm, &bm)) s = SIZE{bm.bmWidth, ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2};
        // GetIconInfo hands out new bitmaps that the caller must delete.
        if (ii.hbmColor) DeleteObject(ii.hbmColor);
        if (ii.hbmMask) DeleteObject(ii.hbmMask);
      }
      break;
    }
    case DST_BITMAP: {
      BITMAP bm{};
      if (GetObjectW(reinterpret_cast<HBITMAP>(c.data), sizeof bm, &bm)) s = SIZE{bm.bmWidth, bm.bmHeight};
      break;
    }
    default:
      break;
  }
  return s;
}

// Draws the content at (0, 0) of a cx x cy area of `dc`.
bool DrawContent(HDC dc, HDC like, const Content& c, int cx, int cy) {
  switch (c.type) {
    case DST_TEXT:
    case DST_PREFIXTEXT: {
      std::wstring t = TextOf(c);
      // A scratch DC starts with default settings, so the font and text colour come from the
      // target. On the direct path both DCs are the same and already hold them.
      if (like != dc) {
        SelectObject(dc, GetCurrentObject(like, OBJ_FONT));
        SetTextColor(dc, GetTextColor(like));
      }
      // The background must stay untouched, or the black and white copies would not differ around
      // the letters and the whole box would count as covered.
      int oldMode = SetBkMode(dc, TRANSPARENT);
      RECT r{0, 0, cx, cy};
      DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, TextFormat(c));
      SetBkMode(dc, oldMode);
      return true;
    }
    case DST_ICON:
      // Zero sizes without DI_DEFAULTSIZE draw the icon at its own size, so cx and cy do not scale
      // it.
      return DrawIconEx(dc, 0, 0, reinterpret_cast<HICON>(c.data), 0, 0, 0, nullptr, DI_NORMAL) != FALSE;
    case DST_BITMAP: {
      HDC src = CreateCompatibleDC(like);
      HGDIOBJ old = SelectObject(src, reinterpret_cast<HBITMAP>(c.data));
      // An opaque copy looks the same over black and over white, so a bitmap's coverage is full
      // and DrawStateW takes its shape from brightness instead.
      BOOL ok = BitBlt(dc, 0, 0, cx, cy, src, 0, 0, SRCCOPY);
      SelectObject(src, old);
      DeleteDC(src);
      return ok != FALSE;
    }
    case DST_COMPLEX:
      // DrawStateW runs the callback twice when it needs scratch surfaces, so both runs must draw
      // the same thing for their difference to give the coverage.
      return c.proc && c.proc(dc, c.data, c.wdata, cx, cy);
    default:
      return false;
  }
}

// Only a solid brush has one colour to give; a null, hatched or pattern brush yields `fallback`.
COLORREF BrushColor(HBRUSH b, COLORREF fallback) {
  LOGBRUSH lb{};
  if (b && GetObjectW(b, sizeof lb, &lb) && lb.lbStyle == BS_SOLID) return lb.lbColor;
  return fallback;
}

// Packs alpha, red, green and blue from the top byte down, whereas a COLORREF keeps red in its
// lowest byte. RGB(255, 128, 0) at a = 128 becomes 0x80804000.
inline std::uint32_t Premultiplied(COLORREF c, unsigned a) {
  unsigned r = GetRValue(c) * a / 255, g = GetGValue(c) * a / 255, b = GetBValue(c) * a / 255;
  return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace

// Plain text, icons and bitmaps are drawn straight on the target. All else is drawn twice into
// scratch surfaces, reduced to coverage and ink, recoloured into `out`, and blended onto the
// target once.
BOOL DrawStateW(HDC dc, HBRUSH fore, DRAWSTATEPROC proc, LPARAM data, WPARAM wdata, int x, int y, int cx, int cy,
                UINT flags) {
  if (!dc) return FALSE;
  const Content c{flags & 0x000F, data, wdata, proc, flags};
  if (c.type > DST_BITMAP || (c.type == DST_COMPLEX && !proc) || (c.type != DST_COMPLEX && !data)) return FALSE;
  // Each missing dimension is filled in by itself: a 32 x 32 icon with cx = 0 and cy = 20 gets an
  // area of 32 x 20. A callback's drawing can't be measured, so it must come with both.
  if (cx == 0 || cy == 0) {
    if (c.type == DST_COMPLEX) return FALSE;
    SIZE s = NaturalSize(dc, c);
    if (cx == 0) cx = s.cx;
    if (cy == 0) cy = s.cy;
  }
  // An empty string measures zero wide and counts as success, while an image without a size is a
  // failure.
  if (cx <= 0 || cy <= 0) return c.type == DST_TEXT || c.type == DST_PREFIXTEXT;  // nothing to draw
  // Only these flags change the colours; the prefix and alignment flags are handled in TextFormat.
  const UINT look = flags & (DSS_UNION | DSS_DISABLED | DSS_MONO);

  // The normal look of a text, icon or bitmap goes straight to the target.
  if (look == 0 && c.type != DST_COMPLEX) {
    // The saved state undoes both the shifted origin and the narrowed clip. The origin moves
    // first, since the clip rectangle is given in the shifted coordinates, and the clip holds
    // DT_NOCLIP text inside the area.
    int saved = SaveDC(dc);
    OffsetViewportOrgEx(dc, x, y, nullptr);
    IntersectClipRect(dc, 0, 0, cx, cy);
    bool ok = DrawContent(dc, dc, c, cx, cy);
    RestoreDC(dc, saved);
    return ok;
  }

  Scratch black(dc, cx, cy), white(dc, cx, cy), out(dc, cx, cy);
  if (!black.Ok() || !white.Ok() || !out.Ok()) return FALSE;
  black.Fill(0xFF000000u);
  white.Fill(0xFFFFFFFFu);
  if (!DrawContent(black.dc, dc, c, cx, cy) || !DrawContent(white.dc, dc, c, cx, cy)) return FALSE;
  // GDI may batch its drawing, so it has to finish before the pixels are read through `bits`.
  GdiFlush();

  const bool text = c.type == DST_TEXT || c.type == DST_PREFIXTEXT;
  const COLORREF hi = GetSysColor(COLOR_3DHILIGHT), shadow = GetSysColor(COLOR_3DSHADOW);
  // The colour for DSS_MONO: that of a solid `fore` brush, otherwise the target's text colour.
  const COLORREF mono = BrushColor(fore, GetTextColor(dc));
  const std::size_t n = static_cast<std::size_t>(cx) * cy;
  // Coverage and the shape (ink) of each pixel.
  std::vector<std::uint8_t> cover(n), ink(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t b = black.bits[i], w = white.bits[i];
    // Over white a pixel is brighter than over black by the part of the background that shows
    // through. A black letter edge reading 0 over black and 191 over white has coverage 255 - 191
    // = 64. The three channels are averaged because smoothed text may cover them differently.
    int diff = ((static_cast<int>((w >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF)) +
                (static_cast<int>((w >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF)) +
                (static_cast<int>(w & 0xFF) - static_cast<int>(b & 0xFF))) / 3;
    unsigned a = static_cast<unsigned>(255 - std::clamp(diff, 0, 255));
    cover[i] = static_cast<std::uint8_t>(a);
    if (text || c.type == DST_ICON) {
      ink[i] = static_cast<std::uint8_t>(a);
    } else {
      // Bitmaps and callback drawings count as ink where they are darker than about half
      // brightness over white. Grey 127 sums to 381 and is ink; grey 128 sums to 384 and is not,
      // nor is any pixel left white.
      unsigned sum = ((w >> 16) & 0xFF) + ((w >> 8) & 0xFF) + (w & 0xFF);
      ink[i] = sum < 384 ? 255 : 0;
    }
  }

  std::fill(out.bits, out.bits + n, 0u);
  // Paints the ink in one colour into `out`, moved by (dx, dy). Whatever the shift pushes past the
  // area is cut off.
  auto lay = [&](int dx, int dy, COLORREF colour) {
    for (int j = 0; j < cy; ++j)
      for (int i = 0; i < cx; ++i) {
        int sx = i - dx, sy = j - dy;
        if (sx < 0 || sy < 0 || sx >= cx || sy >= cy) continue;
        unsigned a = ink[static_cast<std::size_t>(sy) * cx + sx];
        if (a == 0) continue;
        std::uint32_t& o = out.bits[static_cast<std::size_t>(j) * cx + i];
        std::uint32_t src = Premultiplied(colour, a);
        // src over o, both premultiplied
        unsigned inv = 255 - a;
        // Source plus what its coverage leaves of the old value. Grey 128 at a = 128 over opaque
        // white gives 64 + 255 * 127 / 255 = 191. The source is at most `a` and the rest at most
        // `inv`, so no channel spills into the next.
        auto ch = [&](int sh) {
          return ((src >> sh) & 0xFF) + (((o >> sh) & 0xFF) * inv) / 255;
        };
        o = (std::min(255u, ch(24)) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
      }
  };
  // The highlight goes down first so that the shadow covers it, leaving a light rim at the lower
  // right. DSS_DISABLED takes precedence over DSS_MONO.
  if (look & DSS_DISABLED) {
    lay(1, 1, hi);
    lay(0, 0, shadow);
  } else if (look & DSS_MONO) {
    lay(0, 0, mono);
  } else {
    // The content itself, premultiplied (its colour over black).
    for (std::size_t i = 0; i < n; ++i) out.bits[i] = (static_cast<std::uint32_t>(cover[i]) << 24) | (black.bits[i] & 0xFFFFFF);
  }
  // Clears every second pixel in a checkerboard, after the colours are settled, so the target
  // shows through: (0, 0) stays and (1, 0) goes.
  if (look & DSS_UNION) {
    for (int j = 0; j < cy; ++j)
      for (int i = 0; i < cx; ++i)
        if ((i + j) & 1) out.bits[static_cast<std::size_t>(j) * cx + i] = 0;
  }
  GdiFlush();
  // AC_SRC_ALPHA expects premultiplied colours, which is why `out` is built that way; 255 adds no
  // further fading.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  return AlphaBlend(dc, x, y, cx, cy, out.dc, 0, 0, cx, cy, bf);
}

// ---- frame controls ----------------------------------------------------------------

namespace {

void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Frame(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FrameRect(dc, &r, b);
  DeleteObject(b);
}

// The pen has the fill's colour so that the outline belongs to the shape. Both old objects are put
// back before the new ones are deleted.
void Shape(HDC dc, const std::vector<POINT>& pts, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  HPEN p = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
  Polygon(dc, pts.data(), static_cast<int>(pts.size()));
  SelectObject(dc, ob);
  SelectObject(dc, op);
  DeleteObject(b);
  DeleteObject(p);
}

void Stroke(HDC dc, std::initializer_list<POINT> pts, int width, COLORREF c) {
  HPEN p = CreatePen(PS_SOLID, width, c);
  HGDIOBJ op = SelectObject(dc, p);
  std::vector<POINT> v(pts);
  Polyline(dc, v.data(), static_cast<int>(v.size()));
  SelectObject(dc, op);
  DeleteObject(p);
}

// A raised, sunken or flat button face; returns its content rectangle.
RECT PushFace(HDC dc, RECT r, UINT state) {
  // A checked button looks pressed in as well, but on a lighter face.
  const bool pushed = (state & (DFCS_PUSHED | DFCS_CHECKED)) != 0;
  if (!(state & DFCS_TRANSPARENT)) Fill(dc, r, GetSysColor(pushed && (state & DFCS_CHECKED) ? COLOR_3DLIGHT : COLOR_BTNFACE));
  if (state & (DFCS_FLAT | DFCS_MONO)) {
    Frame(dc, r, GetSysColor((state & DFCS_MONO) ? COLOR_WINDOWFRAME : COLOR_3DSHADOW));
    InflateRect(&r, -1, -1);
  } else {
    // BF_ADJUST shrinks `r` to the inside of the edge, as InflateRect does for the flat frame, so
    // both ways return the area left for a glyph.
    DrawEdge(dc, &r, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
  }
  return r;
}

// Glyph colour; an inactive glyph gets the embossed highlight under it.
void Glyph(UINT state, const std::function<void(int off, COLORREF)>& draw) {
  // The highlight copy, one pixel down and right, must come first so that the shadow copy lies on
  // top.
  if (state & DFCS_INACTIVE) {
    draw(1, GetSysColor(COLOR_3DHILIGHT));
    draw(0, GetSysColor(COLOR_3DSHADOW));
  } else {
    draw(0, GetSysColor(COLOR_BTNTEXT));
  }
}

// A triangle pointing in `dir` (0 up, 1 down, 2 left, 3 right) centred in r.
void Arrow(HDC dc, const RECT& r, int dir, UINT state) {
  // In a 16 x 16 area s is 4 and the centre (8, 8), so the down arrow has corners (4, 6), (12, 6)
  // and (8, 11). The minimum of 2 keeps tiny arrows visible.
  int w = r.right - r.left, h = r.bottom - r.top, s = std::max(2, std::min(w, h) / 4);
  int mx = r.left + w / 2, my = r.top + h / 2;
  if (state & DFCS_PUSHED) ++mx, ++my;
  Glyph(state, [&](int o, COLORREF c) {
    int x = mx + o, y = my + o;
    std::vector<POINT> p;
    switch (dir) {
      case 0: p = {{x - s, y + s / 2}, {x + s, y + s / 2}, {x, y - s / 2 - 1}}; break;
      case 1: p = {{x - s, y - s / 2}, {x + s, y - s / 2}, {x, y + s / 2 + 1}}; break;
      case 2: p = {{x + s / 2, y - s}, {x + s / 2, y + s}, {x - s / 2 - 1, y}}; break;
      default: p = {{x - s / 2, y - s}, {x - s / 2, y + s}, {x + s / 2 + 1, y}}; break;
    }
    Shape(dc, p, c);
  });
}

void CaptionGlyph(HDC dc, const RECT& r, UINT kind, UINT state) {
  int w = r.right - r.left, h = r.bottom - r.top, s = std::max(2, std::min(w, h) * 3 / 10);
  int mx = r.left + w / 2, my = r.top + h / 2;
  if (state & DFCS_PUSHED) ++mx, ++my;
  int pen = std::max(1, std::min(w, h) / 8);
  Glyph(state, [&](int o, COLORREF c) {
    int x = mx + o, y = my + o;
    switch (kind) {
      case DFCS_CAPTIONCLOSE:
        // GDI lines leave out their end point, so each stroke runs one pixel further to keep the
        // cross even.
        Stroke(dc, {{x - s, y - s}, {x + s + 1, y + s + 1}}, pen, c);
        Stroke(dc, {{x + s, y - s}, {x - s - 1, y + s + 1}}, pen, c);
        break;
      case DFCS_CAPTIONMIN: Fill(dc, RECT{x - s, y + s - pen, x + s, y + s}, c); break;
      case DFCS_CAPTIONMAX:
        Frame(dc, RECT{x - s, y - s, x + s, y + s}, c);
        Fill(dc, RECT{x - s, y - s, x + s, y - s + pen + 1}, c);
        break;
      case DFCS_CAPTIONRESTORE:
        Frame(dc, RECT{x - s + 2, y - s, x + s, y + s - 2}, c);
        // Painting the face colour here hides the part of the rear window that the front one
        // overlaps, so the rear frame has to be drawn before it.
        Fill(dc, RECT{x - s, y - s + 2, x + s - 2, y + s}, GetSysColor(COLOR_BTNFACE));
        Frame(dc, RECT{x - s, y - s + 2, x + s - 2, y + s}, c);
        break;
      default: {  // help: a question mark
        int oldMode = SetBkMode(dc, TRANSPARENT);
        COLORREF oldColour = SetTextColor(dc, c);
        RECT t{x - s * 2, y - s * 2, x + s * 2, y + s * 2};
        DrawTextW(dc, L"?", 1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
        SetTextColor(dc, oldColour);
        SetBkMode(dc, oldMode);
        break;
      }
    }
  });
}

void CheckMark(HDC dc, const RECT& r, COLORREF c) {
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = r.left, y = r.top, pen = std::max(1, std::min(w, h) / 6);
  // Corners in tenths of the area: in 20 x 20 the mark runs (4, 10), (8, 14), (16, 6) with a pen
  // of 3.
  Stroke(dc, {{x + w * 2 / 10, y + h / 2}, {x + w * 4 / 10, y + h * 7 / 10}, {x + w * 8 / 10, y + h * 3 / 10}}, pen, c);
}

BOOL Button(HDC dc, LPRECT rc, UINT state) {
  const UINT kind = state & 0x00FF;
  // The kinds are tested as bits. DFCS_BUTTONCHECK is zero, so a check box is what remains after
  // the push and radio tests.
  if (kind & DFCS_BUTTONPUSH) {
    RECT content = PushFace(dc, *rc, state);
    // The caller's rectangle changes only here, and only on request.
    if (state & DFCS_ADJUSTRECT) *rc = content;
    return TRUE;
  }
  // Check boxes and radio buttons: a square box as large as fits, centred.
  int side = std::min(rc->right - rc->left, rc->bottom - rc->top);
  // In a 30 x 20 rectangle the side is 20 and the box starts 5 pixels in from the left.
  RECT box{rc->left + (rc->right - rc->left - side) / 2, rc->top + (rc->bottom - rc->top - side) / 2, 0, 0};
  box.right = box.left + side;
  box.bottom = box.top + side;
  const bool grey = (state & (DFCS_INACTIVE | DFCS_PUSHED)) != 0;
  const COLORREF inside = grey ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
  const COLORREF mark = (state & DFCS_INACTIVE) ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(COLOR_WINDOWTEXT);
  if (kind & DFCS_BUTTONRADIO) {
    HBRUSH b = CreateSolidBrush(inside);
    HPEN p = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
    HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, p);
    Ellipse(dc, box.left, box.top, box.right, box.bottom);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(b);
    DeleteObject(p);
    if (state & DFCS_CHECKED) {
      // The dot is inset by a quarter of the side: a 16-pixel circle gets a dot 8 across.
      int d = std::max(2, side / 4);
      HBRUSH m = CreateSolidBrush(mark);
      HPEN mp = CreatePen(PS_SOLID, 1, mark);
      ob = SelectObject(dc, m);
      op = SelectObject(dc, mp);
      Ellipse(dc, box.left + d, box.top + d, box.right - d, box.bottom - d);
      SelectObject(dc, ob);
      SelectObject(dc, op);
      DeleteObject(m);
      DeleteObject(mp);
    }
    return TRUE;
  }
  Fill(dc, box, inside);
  if (state & (DFCS_FLAT | DFCS_MONO)) {
    Frame(dc, box, GetSysColor(COLOR_3DSHADOW));
  } else {
    RECT e = box;
    DrawEdge(dc, &e, EDGE_SUNKEN, BF_RECT);
  }
  if (state & DFCS_CHECKED) CheckMark(dc, box, (kind & DFCS_BUTTON3STATE) ? GetSysColor(COLOR_3DSHADOW) : mark);
  return TRUE;
}

}  // namespace

BOOL DrawFrameControl(HDC dc, LPRECT rc, UINT type, UINT state) {
  if (!dc || !rc || rc->right <= rc->left || rc->bottom <= rc->top) return FALSE;
  switch (type) {
    case DFC_BUTTON:
      return Button(dc, rc, state);
    case DFC_CAPTION: {
      RECT content = PushFace(dc, *rc, state);
      CaptionGlyph(dc, content, state & 0xFF, state);
      return TRUE;
    }
    case DFC_SCROLL: {
      const UINT kind = state & 0xFF;
      if (kind == DFCS_SCROLLSIZEGRIP) {
        if (!(state & DFCS_TRANSPARENT)) Fill(dc, *rc, GetSysColor(COLOR_BTNFACE));
        int n = std::min(rc->right - rc->left, rc->bottom - rc->top);
        // The step is at least 3, so the loop ends even when n / 4 is zero. For n = 16 the ridges
        // lie at 4, 8 and 12, each a shadow line with a highlight one pixel nearer the corner.
        for (int d = n / 4; d < n; d += std::max(3, n / 4)) {
          Stroke(dc, {{rc->right - 1, rc->bottom - 1 - d}, {rc->right - 1 - d, rc->bottom - 1}}, 1,
                 GetSysColor(COLOR_3DSHADOW));
          Stroke(dc, {{rc->right - 1, rc->bottom - d}, {rc->right - d, rc->bottom - 1}}, 1,
                 GetSysColor(COLOR_3DHILIGHT));
        }
        return TRUE;
      }
      RECT content = PushFace(dc, *rc, state);
      // The four scroll arrow kinds equal Arrow's directions 0 to 3; a combo box button uses the
      // down arrow.
      int dir = kind == DFCS_SCROLLCOMBOBOX ? 1 : static_cast<int>(kind);
      if (dir > 3) return FALSE;
      Arrow(dc, content, dir, state);
      return TRUE;
    }
    case DFC_MENU:
    case DFC_POPUPMENU: {
      // Glyphs only, in black on what is there (as a menu draws them).
      const UINT kind = state & 0xFF;
      const COLORREF c = RGB(0, 0, 0);
      if (kind == DFCS_MENUCHECK) {
        CheckMark(dc, *rc, c);
      } else if (kind == DFCS_MENUBULLET) {
        int w = rc->right - rc->left, h = rc->bottom - rc->top, d = std::max(1, std::min(w, h) / 6);
        HBRUSH b = CreateSolidBrush(c);
        HGDIOBJ ob = SelectObject(dc, b);
        // Ellipse excludes its right and bottom edges, so the extra 1 makes the dot 2 * d + 1 wide
        // around the centre.
        Ellipse(dc, rc->left + w / 2 - d, rc->top + h / 2 - d, rc->left + w / 2 + d + 1, rc->top + h / 2 + d + 1);
        SelectObject(dc, ob);
        DeleteObject(b);
      } else {
        // Despite its name, DFCS_MENUARROWRIGHT is the arrow of right-to-left menus and points
        // left. Dropping DFCS_INACTIVE keeps Glyph to a single, unembossed pass.
        Arrow(dc, *rc, kind == DFCS_MENUARROWRIGHT ? 2 : 3, state & ~DFCS_INACTIVE);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// ---- mapped bitmaps ------------------------------------------------------------------

HBITMAP CreateMappedBitmap(HINSTANCE instance, INT_PTR id, UINT, LPCOLORMAP map, int count) {
  HBITMAP bmp = LoadBitmapW(instance, MAKEINTRESOURCEW(static_cast<WORD>(id)));
  if (!bmp) return nullptr;
  COLORMAP standard[] = {{RGB(0, 0, 0), GetSysColor(COLOR_BTNTEXT)},
                         {RGB(128, 128, 128), GetSysColor(COLOR_BTNSHADOW)},
                         {RGB(192, 192, 192), GetSysColor(COLOR_BTNFACE)},
                         {RGB(255, 255, 255), GetSysColor(COLOR_BTNHIGHLIGHT)}};
  // Without a usable map, black, the two greys and white turn into the button text, shadow, face
  // and highlight colours.
  if (!map || count <= 0) {
    map = standard;
    count = 4;
  }
  BITMAP bm{};
  if (!GetObjectW(bmp, sizeof bm, &bm) || bm.bmBitsPixel != 32) return bmp;  // a monochrome one maps nothing
  std::vector<std::uint32_t> px(static_cast<std::size_t>(bm.bmWidth) * bm.bmHeight);
  LONG bytes = static_cast<LONG>(px.size() * 4);
  // A short read returns the bitmap with its colours unchanged; the caller still gets a handle to
  // delete.
  if (GetBitmapBits(bmp, bytes, px.data()) != bytes) return bmp;
  // Swaps red and blue, as a pixel holds red in the higher byte: RGB(192, 128, 0) becomes
  // 0xC08000.
  auto asPixel = [](COLORREF c) {
    return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
           GetBValue(c);
  };
  for (std::uint32_t& p : px) {
    for (int i = 0; i < count; ++i)
      if ((p & 0xFFFFFF) == asPixel(map[i].from)) {
        // The top byte is kept. Stopping at the first match also keeps a new colour from being
        // mapped again: with black to white followed by white to grey, a black pixel ends up
        // white.
        p = (p & 0xFF000000u) | asPixel(map[i].to);
        break;
      }
  }
  SetBitmapBits(bmp, static_cast<DWORD>(bytes), px.data());
  return bmp;
}
