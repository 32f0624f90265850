// Update regions, paint order, window DCs and the default frame/background.
#include "platform/user/paint.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/gdi_surface.h"
#include "platform/user/scroll_internal.h"
#include "platform/user/window_internal.h"

namespace orv::platform::detail {

// ---- RectSet --------------------------------------------------------------

bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Edges are half-open, so rectangles that only touch do not overlap: {0,0,10,10} and {10,0,20,10}
// give left 10 and right 10. That result is turned into all zeros, so callers never get an
// inverted rectangle.
RECT RectIntersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (RectEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

RECT RectOffset(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

bool RectContains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The box may hold points outside the set: {0,0,10,10} and {20,20,30,30} give {0,0,30,30}. The
// empty case returns early because front() needs at least one element.
RECT RectSet::Bounds() const {
  if (rects_.empty()) return RECT{0, 0, 0, 0};
  RECT b = rects_.front();
  for (const RECT& r : rects_) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

namespace {
// Pieces of a that are not in b (up to four).
void SubtractInto(const RECT& a, const RECT& b, std::vector<RECT>& out) {
  // b may reach far beyond a; from here on only the overlap i counts, so the pieces stay inside a.
  RECT i = RectIntersect(a, b);
  if (RectEmpty(i)) {
    out.push_back(a);
    return;
  }
  // The top and bottom strips take a's full width and the side strips only i's height, so no two
  // pieces overlap. For a {0,0,10,10} and b {3,3,6,6}: {0,0,10,3}, {0,6,10,10}, {0,3,3,6},
  // {6,3,10,6}.
  if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}
}  // namespace

// Keeps the rectangles disjoint: the new one is cut by each rectangle already held, and only what
// remains is appended. With {0,0,10,10} in the set, adding {5,0,15,10} stores just {10,0,15,10}.
void RectSet::Add(const RECT& r) {
  if (RectEmpty(r)) return;
  std::vector<RECT> pieces{r};
  for (const RECT& have : rects_) {
    std::vector<RECT> next;
    for (const RECT& p : pieces) SubtractInto(p, have, next);
    pieces.swap(next);
    // Nothing is left of r, so it was covered already and the set stays as it is.
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

void RectSet::Subtract(const RECT& r) {
  if (RectEmpty(r) || rects_.empty()) return;
  std::vector<RECT> next;
  for (const RECT& have : rects_) SubtractInto(have, r, next);
  rects_.swap(next);
}

void RectSet::Intersect(const RECT& r) {
  std::vector<RECT> next;
  for (const RECT& have : rects_) {
    RECT i = RectIntersect(have, r);
    if (!RectEmpty(i)) next.push_back(i);
  }
  rects_.swap(next);
}

// An empty s empties this set as well, which is how an empty clip ends up as "draw nothing".
void RectSet::Intersect(const RectSet& s) {
  std::vector<RECT> next;
  for (const RECT& have : rects_) {
    for (const RECT& o : s.rects_) {
      RECT i = RectIntersect(have, o);
      if (!RectEmpty(i)) next.push_back(i);  // pieces of disjoint sets stay disjoint
    }
  }
  rects_.swap(next);
}

void RectSet::Offset(int dx, int dy) {
  for (RECT& r : rects_) r = RectOffset(r, dx, dy);
}

bool RectSet::Contains(POINT p) const {
  for (const RECT& r : rects_) {
    if (RectContains(r, p)) return true;
  }
  return false;
}

bool RectSet::Intersects(const RECT& r) const {
  for (const RECT& have : rects_) {
    if (!RectEmpty(RectIntersect(have, r))) return true;
  }
  return false;
}

namespace {

// Null gives an empty set, not "everything"; callers for which null means the whole client area
// test for it themselves. Going through Add keeps the set disjoint even if the region's rectangles
// overlap.
RectSet FromRegion(HRGN rgn) {
  RectSet s;
  if (!rgn) return s;
  for (const RECT& r : orv::gdi::RegionRects(rgn)) s.Add(r);
  return s;
}

// The caller owns the returned region and deletes it, as MakeWindowDC and GetUpdateRgn do.
HRGN ToRegion(const RectSet& s) {
  const auto& v = s.Rects();
  return orv::gdi::CreateRgnFromRects(v.empty() ? nullptr : v.data(), v.size());
}

// w.client is held in the parent's client coordinates; this is the same size moved to 0,0. A
// client of {10,30,210,130} gives {0,0,200,100}.
RECT ClientArea(const Window& w) { return RECT{0, 0, w.client.right - w.client.left, w.client.bottom - w.client.top}; }

// The counterpart of SetNeedsPaintLocked. The flag drops only when the update region, the frame
// and the internal paint are all settled, and testing the flag first keeps paintCount from being
// decremented twice for one window.
void ClearNeedsPaintLocked(Window& w) {
  if (w.needsPaint && w.update.Empty() && !w.ncPaint && !w.internalPaint) {
    w.needsPaint = false;
    --w.owner->paintCount;
  }
}

// Auto stops at a window with WS_CLIPCHILDREN, judged anew at each level; All descends regardless
// of that style; None stays in the window itself.
enum class Kids { Auto, All, None };

// Declared ahead because it and the sibling code below call each other. The default for restack
// belongs to this declaration.
void InvalidateSetLocked(Window& w, const RectSet& area, bool erase, Kids kids, bool restack = true);

// `part` (in w's parent's client coordinates) is drawn again in the visible
// sibling s, frame included where it lies outside s's client area.
void InvalidateSiblingPartLocked(Window& s, RectSet part, bool erase) {
  part.Intersect(s.rect);
  if (part.Empty()) return;
  // s.rect and s.client are both in the parent's coordinates, so what lies outside the client is
  // the frame.
  RectSet outside = part;
  outside.Subtract(s.client);
  if (!outside.Empty()) {
    s.ncPaint = true;
    SetNeedsPaintLocked(s);
  }
  part.Offset(-s.client.left, -s.client.top);
  // No restacking from here: RestackAboveLocked already visits each visible sibling above, so
  // doing it again per sibling would repeat that walk.
  InvalidateSetLocked(s, part, erase, Kids::All, false);
}

// A window that does not clip its siblings paints over those above it, at
// its level and at each ancestor's: they are drawn again there, after it
// (paints go bottom first), so the z-order holds on the screen.
void RestackAboveLocked(const Window& w, const RectSet& area, bool erase) {
  // From w's client coordinates into its parent's, where the siblings' rectangles live.
  RectSet part = area;
  part.Offset(w.client.left, w.client.top);
  const Window* cur = &w;
  while (cur->parent && !part.Empty()) {
    Window* par = FindRealLocked(cur->parent);
    if (!par) return;
    if (!(cur->style & WS_CLIPSIBLINGS)) {
      for (HWND s : par->children) {
        if (s == cur->self) break;  // siblings above come first
        Window* sw = FindRealLocked(s);
        if (sw && (sw->style & WS_VISIBLE)) InvalidateSiblingPartLocked(*sw, part, erase);
      }
    }
    // Nothing of the child shows outside the parent's client area, so the part is cut to it before
    // it moves up one level into the grandparent's coordinates.
    part.Intersect(ClientArea(*par));
    part.Offset(par->client.left, par->client.top);
    cur = par;
  }
}

void InvalidateSetLocked(Window& w, const RectSet& area, bool erase, Kids kids, bool restack) {
  RectSet a = area;
  a.Intersect(ClientArea(w));
  if (!a.Empty()) {
    w.update.Add(a);
    // Erase is only ever switched on here; a later invalidation without it does not cancel an
    // earlier request.
    if (erase) w.erase = true;
    SetNeedsPaintLocked(w);
    // A hidden window draws nothing over its siblings, so they need no repaint.
    if (restack && VisibleLocked(&w)) RestackAboveLocked(w, a, erase);
  }
  const bool recurse = kids == Kids::All || (kids == Kids::Auto && !(w.style & WS_CLIPCHILDREN));
  if (!recurse || a.Empty()) return;
  for (HWND c : w.children) {
    Window* cw = FindRealLocked(c);
    // A hidden child is skipped together with its whole subtree.
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    RectSet part = a;
    part.Intersect(cw->rect);
    if (part.Empty()) continue;
    // Child rect {10,10,60,60}, client {12,12,58,58}, area {0,0,100,100}: the part is
    // {10,10,60,60}, its two-pixel rim marks the frame, and the shift by -12 gives {-2,-2,48,48},
    // which the recursive call cuts to {0,0,46,46}.
    RectSet outside = part;
    outside.Subtract(cw->client);
    if (!outside.Empty()) {  // the child's frame is under the area too
      cw->ncPaint = true;
      SetNeedsPaintLocked(*cw);
    }
    part.Offset(-cw->client.left, -cw->client.top);
    // The parent's own pass covers the children's siblings.
    InvalidateSetLocked(*cw, part, erase, kids, false);
  }
}

// A null area settles everything, the frame and the internal paint included. With an area only
// that part of the update region goes, so the window may stay flagged for its frame.
void ValidateSetLocked(Window& w, const RectSet* area) {
  if (area) {
    w.update.Subtract(*area);
  } else {
    w.update.Clear();
    w.ncPaint = false;
    w.internalPaint = false;
  }
  // With no area left there is nothing to erase; a leftover flag would carry over into the next
  // invalidation that did not ask for it.
  if (w.update.Empty()) w.erase = false;
  ClearNeedsPaintLocked(w);
}

// DC bookkeeping: which window a DC draws into.
std::mutex& DcMutex() {
  // Never deleted, so a DC released while static objects are being destroyed still finds a live
  // mutex.
  static auto* m = new std::mutex;
  return *m;
}
// What a window DC may have drawn: its top-level window and the bounds of its
// clip on that surface, reported to the backend when the DC is released.
struct DcTarget {
  HWND hwnd;
  HWND root;
  // In the coordinates of the root's surface, not of the window.
  RECT bounds;
};
// MakeWindowDC adds an entry and ReleaseDC removes it; hold DcMutex for each access.
std::unordered_map<HDC, DcTarget>& DcWindows() {
  static auto* m = new std::unordered_map<HDC, DcTarget>;
  return *m;
}

// A shared 1x1 surface for windows whose root has none, so that the caller still gets a DC.
// MakeWindowDC empties the clip along with it.
orv::gdi::SurfacePtr DummySurface() {
  static auto* s = new orv::gdi::SurfacePtr(std::make_shared<orv::gdi::Surface>(1, 1));
  return *s;
}

// Makes a DC on a window (client or whole window) clipped to the visible
// part, intersected with `extra` when given (area coordinates).
HDC MakeWindowDC(HWND hwnd, bool whole, const RectSet* extra, bool excludeExtra = false, bool forceClipChildren = false) {
  orv::gdi::SurfacePtr surface;
  POINT origin{0, 0}, screen{0, 0};
  RectSet vis;
  HWND root = nullptr;
  {
    // All that depends on the window tree is read under this one lock. It is dropped before the DC
    // is made and before DcMutex is taken, so the two mutexes are not nested here.
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return nullptr;
    // The region comes back relative to the top left of the chosen area, the same coordinates as
    // extra, so the two combine without a shift.
    vis = VisibleRegionLocked(*w, whole, forceClipChildren || (w->style & WS_CLIPCHILDREN), &origin);
    if (extra) {
      if (excludeExtra) {
        vis.Subtract(*extra);
      } else {
        vis.Intersect(*extra);
      }
    }
    surface = SurfaceOfLocked(*w);
    screen = whole ? WindowOriginLocked(*w) : ClientOriginLocked(*w);
    root = RootLocked(hwnd);
  }
  if (!surface) {
    surface = DummySurface();
    vis.Clear();
  }
  HRGN clip = ToRegion(vis);
  HDC dc = orv::gdi::CreateSurfaceDC(surface, origin, clip, screen);
  ::DeleteObject(clip);
  if (dc) {
    std::lock_guard<std::mutex> lk(DcMutex());
    // Shifted by the origin into surface coordinates: bounds {0,0,50,30} at origin 20,40 are
    // stored as {20,40,70,70}.
    DcWindows()[dc] = DcTarget{hwnd, root, RectOffset(vis.Bounds(), origin.x, origin.y)};
  }
  return dc;
}

void SendEraseIfNeeded(HWND hwnd, HDC dc) { ::SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0); }

}  // namespace

// Set update, ncPaint or internalPaint before calling: without one of them this does nothing. A
// window already flagged is not counted again, and the owner's queue is woken only on the first
// change.
void SetNeedsPaintLocked(Window& w) {
  if (!w.needsPaint && (!w.update.Empty() || w.ncPaint || w.internalPaint)) {
    w.needsPaint = true;
    ++w.owner->paintCount;
    w.owner->cv.notify_all();
  }
}

void InvalidateLocked(Window& w, const RECT* rc, bool erase, bool children) {
  RectSet area(rc ? *rc : ClientArea(w));
  InvalidateSetLocked(w, area, erase, children ? Kids::Auto : Kids::None);
}

void InvalidateParentAreaLocked(HWND parent, const RECT& area) {
  if (!parent) return;  // top-level windows: the screen is composed, nothing to repaint
  Window* p = FindRealLocked(parent);
  if (!p) return;
  // A child's rectangle is in its parent's client coordinates already. What
  // was under it shows again in the parent and in the siblings below.
  RectSet a(area);
  // Kids::All reaches the siblings even when the parent has WS_CLIPCHILDREN, and erase is on
  // because the background shows where the child was.
  InvalidateSetLocked(*p, a, true, Kids::All);
  // The parent's own frame may have been covered (children drawn over it
  // never happens: children are clipped to the parent's client area).
}

namespace {
// Looks at the window before its children, and at the children from the back of the list, the
// bottom one first, so upper windows paint later. A window of another queue is not returned, but
// its children are still searched.
HWND FindPaintIn(HWND h, Queue& q) {
  Window* w = FindRealLocked(h);
  if (!w || !(w->style & WS_VISIBLE) || w->minimized) return nullptr;
  if (w->owner.get() == &q && w->needsPaint) return h;
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    if (HWND r = FindPaintIn(*it, q)) return r;
  }
  return nullptr;
}
}  // namespace

// Null does not prove that paintCount is zero: InvalidateSetLocked flags hidden windows too, and
// this search passes over them.
HWND FindPaintWindowLocked(Queue& q) {
  for (HWND t : TopLevels()) {
    if (HWND r = FindPaintIn(t, q)) return r;
  }
  return nullptr;
}

// Only the top-level window's surface is used, so the walk goes up to the root. The result is null
// when an ancestor is gone or the root has no surface yet.
orv::gdi::SurfacePtr SurfaceOfLocked(const Window& w) {
  const Window* cur = &w;
  while (cur->parent) {
    const Window* p = FindRealLocked(cur->parent);
    if (!p) return nullptr;
    cur = p;
  }
  return cur->surface;
}

void EnsureSurfaceLocked(Window& w) {
  if (w.parent) return;
  // A window of zero size still gets a 1x1 surface.
  int cx = std::max(1, static_cast<int>(w.rect.right - w.rect.left));
  int cy = std::max(1, static_cast<int>(w.rect.bottom - w.rect.top));
  if (!w.surface) {
    w.surface = std::make_shared<orv::gdi::Surface>(cx, cy);
    return;
  }
  // The size is compared and changed under the surface's own mutex; an unchanged size leaves the
  // surface alone.
  std::lock_guard<std::mutex> lk(w.surface->mutex);
  if (w.surface->Width() != cx || w.surface->Height() != cy) w.surface->Resize(cx, cy);
}

// Works in screen coordinates, where all ancestors and siblings compare directly, and moves the
// result back to the area's top left at the end. If an ancestor is missing it returns early and
// leaves surfaceOrigin untouched, so callers initialise it.
RectSet VisibleRegionLocked(const Window& w, bool wholeWindow, bool clipChildren, POINT* surfaceOrigin) {
  RectSet vis;
  const Window* root = &w;
  while (root->parent) {
    const Window* p = FindRealLocked(root->parent);
    if (!p) return vis;
    root = p;
  }
  POINT co = ClientOriginLocked(w);
  POINT wo = WindowOriginLocked(w);
  RECT areaScreen = wholeWindow ? RECT{wo.x, wo.y, wo.x + (w.rect.right - w.rect.left), wo.y + (w.rect.bottom - w.rect.top)}
                                : RECT{co.x, co.y, co.x + (w.client.right - w.client.left), co.y + (w.client.bottom - w.client.top)};
  // Filled in before the visibility test, so a hidden window gets its origin too. A root at
  // 100,100 and an area at 130,150 give 30,50.
  if (surfaceOrigin) *surfaceOrigin = POINT{areaScreen.left - root->rect.left, areaScreen.top - root->rect.top};
  if (!VisibleLocked(&w)) return vis;
  vis.Add(areaScreen);
  const Window* cur = &w;
  while (cur->parent) {
    const Window* par = FindRealLocked(cur->parent);
    if (!par) break;
    POINT pc = ClientOriginLocked(*par);
    // One pass per ancestor: cut to its client area, then take out the siblings above the window
    // on the path at that level.
    vis.Intersect(RECT{pc.x, pc.y, pc.x + (par->client.right - par->client.left), pc.y + (par->client.bottom - par->client.top)});
    if (cur->style & WS_CLIPSIBLINGS) {
      for (HWND s : par->children) {
        if (s == cur->self) break;  // siblings above come first
        const Window* sw = FindRealLocked(s);
        if (sw && (sw->style & WS_VISIBLE)) vis.Subtract(RectOffset(sw->rect, pc.x, pc.y));
      }
    }
    cur = par;
  }
  // The surface holds nothing beyond the root's own rectangle.
  vis.Intersect(root->rect);
  if (clipChildren) {
    for (HWND c : w.children) {
      const Window* cw = FindRealLocked(c);
      // Children are placed from the client origin even when the area is the whole window.
      if (cw && (cw->style & WS_VISIBLE)) vis.Subtract(RectOffset(cw->rect, co.x, co.y));
    }
  }
  vis.Offset(-areaScreen.left, -areaScreen.top);
  return vis;
}

// ---- default frame and background --------------------------------------------

LRESULT DefNcPaint(HWND hwnd) {
  DWORD style, exStyle;
  RECT wr, cr;
  bool active;
  std::wstring text;
  {
    // Copied under the lock and drawn without it: DrawWindowScrollBars takes CoreMutex itself, and
    // a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return 0;
    style = w->style;
    exStyle = w->exStyle;
    wr = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    cr = RectOffset(w->client, -w->rect.left, -w->rect.top);
    active = w->owner->active == hwnd;
    text = w->text;
  }
  // The client area fills the window, so there is no frame to draw.
  if (cr.left == wr.left && cr.top == wr.top && cr.right == wr.right && cr.bottom == wr.bottom) return 0;
  RectSet clientArea(cr);
  // The client area is taken out of the clip, so the frame drawing below cannot touch the window's
  // content.
  HDC dc = MakeWindowDC(hwnd, true, &clientArea, /*exclude=*/true, true);
  if (!dc) return 0;
  // rc shrinks as each layer is drawn, so the order has to run from the outside in: border,
  // caption, then the inner edges.
  RECT rc = wr;
  int b = 0;
  if (style & WS_THICKFRAME) {
    b = GetSystemMetrics(SM_CXFRAME);
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    b = GetSystemMetrics(SM_CXDLGFRAME);
  }
  if (b > 0) {
    ::DrawEdge(dc, &rc, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // The raised edge has already taken two pixels on each side; each turn fills one more ring. A
    // frame of 4 needs two turns.
    for (int i = 2; i < b; ++i) {
      ::FrameRect(dc, &rc, ::GetSysColorBrush(COLOR_3DFACE));
      ::InflateRect(&rc, -1, -1);
    }
  } else if (style & WS_BORDER) {
    ::FrameRect(dc, &rc, ::GetSysColorBrush(COLOR_WINDOWFRAME));
    ::InflateRect(&rc, -1, -1);
  }
  // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared; a
  // window with just a border has no caption.
  if ((style & WS_CAPTION) == WS_CAPTION) {
    RECT cap{rc.left, rc.top, rc.right, rc.top + GetSystemMetrics(SM_CYCAPTION)};
    ::FillRect(dc, &cap, ::GetSysColorBrush(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_CAPTIONTEXT));
    HGDIOBJ old = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
    RECT tr = cap;
    tr.left += 4;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    ::SelectObject(dc, old);
    rc.top = cap.bottom;
  }
  if (exStyle & WS_EX_CLIENTEDGE) ::DrawEdge(dc, &rc, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  if (exStyle & WS_EX_STATICEDGE) ::DrawEdge(dc, &rc, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  if (style & (WS_VSCROLL | WS_HSCROLL)) DrawWindowScrollBars(hwnd, dc);
  ::ReleaseDC(hwnd, dc);
  return 0;
}

// Returns 0 when the class has no brush, which BeginPaint passes on as fErase TRUE. The fill names
// the whole client area; the DC's clip limits it to the part being painted.
LRESULT DefEraseBackground(HWND hwnd, HDC dc) {
  HBRUSH brush;
  RECT cr;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return 0;
    brush = w->cls->background;
    cr = ClientArea(*w);
  }
  if (!brush || !dc) return 0;
  ::FillRect(dc, &cr, brush);
  return 1;
}

}  // namespace orv::platform::detail

using namespace orv::platform::detail;

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps) return nullptr;
  *ps = PAINTSTRUCT{};
  RectSet upd;
  bool erase, nc;
  {
    // The pending state is copied and cleared under one lock, before any message goes out. What a
    // handler invalidates during this paint therefore stays pending for the next one.
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return nullptr;
    upd = w->update;
    // The window may have shrunk since the area was invalidated.
    upd.Intersect(ClientArea(*w));
    erase = w->erase;
    nc = w->ncPaint;
    w->update.Clear();
    w->erase = false;
    w->ncPaint = false;
    w->internalPaint = false;
    ClearNeedsPaintLocked(*w);
  }
  // Sent without the lock, since DefNcPaint takes it. A wParam of 1 stands for the whole frame
  // instead of a region handle.
  if (nc) ::SendMessage(hwnd, WM_NCPAINT, 1, 0);
  // An empty update region gives a DC on which nothing shows.
  HDC dc = MakeWindowDC(hwnd, false, &upd);
  if (!dc) return nullptr;
  ps->hdc = dc;
  ps->rcPaint = upd.Bounds();
  ps->fErase = erase ? TRUE : FALSE;
  if (erase) ps->fErase = ::SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

// Only releases the DC; BeginPaint has already validated the window.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  ::ReleaseDC(hwnd, ps->hdc);
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  if (!hwnd) {
    for (HWND t : TopLevels()) {
      if (Window* w = FindRealLocked(t)) InvalidateLocked(*w, nullptr, erase != FALSE, true);
    }
    return TRUE;
  }
  Window* w = FindRealLocked(hwnd);
  if (!w) return FALSE;
  InvalidateLocked(*w, rect, erase != FALSE, true);
  return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
  // Converted before the lock is taken, since this needs no window state.
  RectSet area = FromRegion(rgn);
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return FALSE;
  InvalidateSetLocked(*w, area, erase != FALSE, Kids::Auto);
  return TRUE;
}

// Settles this window alone; the children's update regions are left as they are.
BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return FALSE;
  if (rect) {
    RectSet a(*rect);
    ValidateSetLocked(*w, &a);
  } else {
    ValidateSetLocked(*w, nullptr);
  }
  return TRUE;
}

BOOL ValidateRgn(HWND hwnd, HRGN rgn) {
  if (!rgn) return ValidateRect(hwnd, nullptr);
  RectSet area = FromRegion(rgn);
  std::lock_guard<std::mutex> lk(CoreMutex());
  Window* w = FindRealLocked(hwnd);
  if (!w) return FALSE;
  ValidateSetLocked(*w, &area);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  RectSet upd;
  bool needErase;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return FALSE;
    upd = w->update;
    needErase = w->erase;
    // The request is used up here, so the next BeginPaint does not erase a second time. The update
    // region itself stays pending.
    if (erase && needErase) w->erase = false;
  }
  if (rect) *rect = upd.Bounds();
  if (erase && needErase && !upd.Empty()) {
    HDC dc = MakeWindowDC(hwnd, false, &upd);
    if (dc) {
      SendEraseIfNeeded(hwnd, dc);
      ::ReleaseDC(hwnd, dc);
    }
  }
  return upd.Empty() ? FALSE : TRUE;
}

// GetUpdateRect runs first for its erase step; the region is then read again, as the WM_ERASEBKGND
// handler may have changed it. With a null rgn the erase still happens and the result is ERROR.
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase) {
  RECT b;
  BOOL any = GetUpdateRect(hwnd, &b, erase);
  if (!rgn) return ERROR;
  RectSet upd;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return ERROR;
    upd = w->update;
  }
  HRGN r = ToRegion(upd);
  int type = ::CombineRgn(rgn, r, nullptr, RGN_COPY);
  ::DeleteObject(r);
  return any ? type : NULLREGION;
}

namespace {
// Paints the parent before its children and the children bottom first. A window that is not
// visible ends the walk for its subtree.
void UpdateTree(HWND hwnd, bool children) {
  bool need;
  std::vector<HWND> kids;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w || !VisibleLocked(w)) return;
    need = w->needsPaint;
    // Handles are copied, not pointers: the WM_PAINT handler may destroy or reorder windows, and
    // each child is looked up again when its turn comes.
    if (children) kids.assign(w->children.rbegin(), w->children.rend());
  }
  if (need) ::SendMessage(hwnd, WM_PAINT, 0, 0);
  for (HWND c : kids) UpdateTree(c, true);
}
}  // namespace

BOOL UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  // Painting runs on the window's own thread; the handle is captured by value.
  RunOnWindowThread(hwnd, [hwnd]() -> LRESULT {
    UpdateTree(hwnd, true);
    return 0;
  });
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN rgn, UINT flags) {
  if (!hwnd) {
    std::vector<HWND> tops;
    {
      std::lock_guard<std::mutex> lk(CoreMutex());
      // Copied because each recursive call takes CoreMutex itself.
      tops = TopLevels();
    }
    for (HWND t : tops) RedrawWindow(t, nullptr, nullptr, flags | RDW_ALLCHILDREN);
    return TRUE;
  }
  RectSet area;
  bool whole = !rect && !rgn;
  if (rgn) area = FromRegion(rgn);
  // RDW_ALLCHILDREN wins when both child flags are given.
  Kids kids = (flags & RDW_ALLCHILDREN) ? Kids::All : (flags & RDW_NOCHILDREN) ? Kids::None : Kids::Auto;
  {
    std::lock_guard<std::mutex> lk(CoreMutex());
    Window* w = FindRealLocked(hwnd);
    if (!w) return FALSE;
    // A rectangle replaces the region when both are passed; with neither, the whole client area is
    // meant.
    if (rect) area = RectSet(*rect);
    if (whole) area = RectSet(ClientArea(*w));
    if (flags & RDW_INVALIDATE) {
      InvalidateSetLocked(*w, area, (flags & RDW_ERASE) != 0, kids);
      if (flags & RDW_FRAME) w->ncPaint = true;
      if (flags & RDW_INTERNALPAINT) w->internalPaint = true;
      // Needed even after InvalidateSetLocked: with an empty area the frame or the internal paint
      // may be the only reason to paint.
      SetNeedsPaintLocked(*w);
    }
    if (flags & RDW_VALIDATE) {
      w->update.Subtract(area);
      if (flags & RDW_NOERASE) w->erase = false;
      if (flags & RDW_NOFRAME) w->ncPaint = false;
      if (flags & RDW_NOINTERNALPAINT) w->internalPaint = false;
      if (w->update.Empty()) w->erase = false;
      ClearNeedsPaintLocked(*w);
    }
  }
  // Runs after the lock is released, as UpdateTree takes it for each window.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    RunOnWindowThread(hwnd, [hwnd, kids]() -> LRESULT {
      UpdateTree(hwnd, kids != Kids::None);
      return 0;
    });
  }
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  // A screen DC is not entered in DcWindows, so WindowFromDC gives null for it and ReleaseDC
  // reports no damage.
  if (!hwnd) return ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  return MakeWindowDC(hwnd, false, nullptr);
}

HDC GetWindowDC(HWND hwnd) {
  if (!hwnd) return ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  return MakeWindowDC(hwnd, true, nullptr);
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  if (!hwnd) return GetDC(nullptr);
  RectSet extra;
  bool useExtra = false, exclude = false;
  // A region counts only together with one of these two flags, and exclusion wins when both are
  // set.
  if (clip && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    extra = FromRegion(clip);
    useExtra = true;
    exclude = (flags & DCX_EXCLUDERGN) != 0;
  }
  return MakeWindowDC(hwnd, (flags & DCX_WINDOW) != 0, useExtra ? &extra : nullptr, exclude,
                      (flags & DCX_CLIPCHILDREN) != 0);
}

int ReleaseDC(HWND, HDC dc) {
  if (!dc) return 0;
  DcTarget target{};
  {
    std::lock_guard<std::mutex> lk(DcMutex());
    auto it = DcWindows().find(dc);
    if (it != DcWindows().end()) {
      target = it->second;
      // Removed before the DC is deleted: once deleted, its handle value could be given to a new
      // DC, whose entry this would then erase.
      DcWindows().erase(it);
    }
  }
  int r = ::DeleteDC(dc) ? 1 : 0;
  // Damage is reported after drawing has ended and outside DcMutex. A fully clipped DC has empty
  // bounds and reports nothing.
  if (target.root && !RectEmpty(target.bounds)) BackendSurfaceDamaged(target.root, target.bounds);
  return r;
}

HWND WindowFromDC(HDC dc) {
  std::lock_guard<std::mutex> lk(DcMutex());
  auto it = DcWindows().find(dc);
  return it == DcWindows().end() ? nullptr : it->second.hwnd;
}
