// GDI objects, stock objects, device contexts and their state, clipping.
#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/gdi/gdi_internal.h"

namespace orv::gdi {

// Negative sizes are clamped to 0. The buffer gets one extra pixel, so even a 0 x 0 surface owns
// storage and row0_ points at real memory. Each pixel takes 4 bytes whatever the mono flag says,
// so a surface 100 wide has a stride of 400.
Surface::Surface(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.assign(static_cast<std::size_t>(width_) * height_ + 1, 0);
  row0_ = reinterpret_cast<std::uint8_t*>(pixels_.data());
  stride_ = static_cast<std::ptrdiff_t>(width_) * 4;
}

// Wraps memory owned by someone else: just the pointer is stored, so the caller must keep the
// pixels alive as long as the surface. The stride is signed, which lets rows run downwards in
// memory, and borrowed_ makes Resize refuse to replace the buffer.
Surface::Surface(void* row0, int width, int height, std::ptrdiff_t strideBytes)
    : width_(width), height_(height), stride_(strideBytes), row0_(static_cast<std::uint8_t*>(row0)),
      borrowed_(true) {}

// Keeps the overlapping top-left part and zeroes the rest. Going from 100 x 50 to 60 x 80 copies
// 60 pixels of each of 50 rows and leaves 30 blank rows below. A real size change moves the
// storage, so row pointers taken earlier become invalid.
bool Surface::Resize(int width, int height) {
  if (borrowed_) return false;
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == width_ && height == height_) return true;
  std::vector<std::uint32_t> next(static_cast<std::size_t>(width) * height + 1, 0);
  int cw = std::min(width, width_), ch = std::min(height, height_);
  // Rows are copied one at a time because the old and new widths differ. This has to come before
  // the swap and the new stride, since Row(y) still has to address the old buffer.
  for (int y = 0; y < ch; ++y)
    std::memcpy(next.data() + static_cast<std::size_t>(y) * width, Row(y), static_cast<std::size_t>(cw) * 4);
  pixels_.swap(next);
  width_ = width;
  height_ = height;
  row0_ = reinterpret_cast<std::uint8_t*>(pixels_.data());
  stride_ = static_cast<std::ptrdiff_t>(width_) * 4;
  return true;
}

}  // namespace orv::gdi

namespace orv::gdi::detail {

namespace {

constexpr int kStockCount = 20;
constexpr int kSysColorCount = 31;
HGDIOBJ g_stock[kStockCount];
HGDIOBJ g_sysBrush[kSysColorCount];
HGDIOBJ g_defaultBitmap;  // 1x1 monochrome, the initial bitmap of memory DCs

// The screen size has its own mutex, so it can be read without taking the GDI lock.
std::mutex g_screenMutex;
SIZE g_screen{1920, 1080};

// Classic light scheme.
const COLORREF kSysColors[kSysColorCount] = {
    RGB(200, 200, 200),  // COLOR_SCROLLBAR
    RGB(0, 0, 0),        // COLOR_BACKGROUND
    RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
    RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
    RGB(240, 240, 240),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(100, 100, 100),  // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
    RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
    RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
    RGB(171, 171, 171),  // COLOR_APPWORKSPACE
    RGB(0, 120, 215),    // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240),  // COLOR_BTNFACE
    RGB(160, 160, 160),  // COLOR_BTNSHADOW
    RGB(109, 109, 109),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105),  // COLOR_3DDKSHADOW
    RGB(227, 227, 227),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
    RGB(0, 0, 0),        // 25 (unused)
    RGB(0, 102, 204),    // COLOR_HOTLIGHT
    RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
    RGB(0, 120, 215),    // COLOR_MENUHILIGHT
    RGB(240, 240, 240),  // COLOR_MENUBAR
};

std::shared_ptr<FontObj> StockFont(const wchar_t* face, int height, int weight, BYTE pitch) {
  auto f = std::make_shared<FontObj>();
  f->lf.lfHeight = height;
  f->lf.lfWeight = weight;
  f->lf.lfCharSet = DEFAULT_CHARSET;
  f->lf.lfPitchAndFamily = pitch;
  std::wcsncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
  return f;
}

// Runs once, from the static in Objects(), and often while the caller already holds GdiMutex
// (InitState does). It therefore inserts straight into the new table; going through AddObject or a
// Create function would lock the same non-recursive mutex again, or re-enter the static that is
// still being initialised.
ObjectTable* MakeTable() {
  auto* t = new ObjectTable;  // never destroyed: handles stay valid until exit
  auto add = [&](std::shared_ptr<GdiObject> o) {
    // The stock flag makes DeleteObject succeed without removing the object, keeps it out of
    // LiveObjectCount, and lets the default bitmap be selected into many memory DCs at once.
    o->stock = true;
    return reinterpret_cast<HGDIOBJ>(t->Insert(std::move(o)));
  };
  auto brush = [&](COLORREF c, UINT style = BS_SOLID) {
    auto b = std::make_shared<BrushObj>();
    b->style = style;
    b->color = c;
    return add(b);
  };
  auto pen = [&](COLORREF c, int style = PS_SOLID) {
    auto p = std::make_shared<PenObj>();
    p->style = style;
    p->color = c;
    return add(p);
  };
  g_stock[WHITE_BRUSH] = brush(RGB(255, 255, 255));
  g_stock[LTGRAY_BRUSH] = brush(RGB(192, 192, 192));
  g_stock[GRAY_BRUSH] = brush(RGB(128, 128, 128));
  g_stock[DKGRAY_BRUSH] = brush(RGB(64, 64, 64));
  g_stock[BLACK_BRUSH] = brush(RGB(0, 0, 0));
  g_stock[NULL_BRUSH] = brush(0, BS_NULL);
  g_stock[WHITE_PEN] = pen(RGB(255, 255, 255));
  g_stock[BLACK_PEN] = pen(RGB(0, 0, 0));
  g_stock[NULL_PEN] = pen(0, PS_NULL);
  g_stock[OEM_FIXED_FONT] = add(StockFont(L"Terminal", 12, FW_NORMAL, FIXED_PITCH | FF_MODERN));
  g_stock[ANSI_FIXED_FONT] = add(StockFont(L"Courier", 13, FW_NORMAL, FIXED_PITCH | FF_MODERN));
  g_stock[ANSI_VAR_FONT] = add(StockFont(L"MS Sans Serif", 13, FW_NORMAL, VARIABLE_PITCH | FF_SWISS));
  g_stock[SYSTEM_FONT] = add(StockFont(L"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS));
  g_stock[DEVICE_DEFAULT_FONT] = add(StockFont(L"System", 16, FW_BOLD, VARIABLE_PITCH | FF_SWISS));
  g_stock[SYSTEM_FIXED_FONT] = add(StockFont(L"Fixedsys", 15, FW_NORMAL, FIXED_PITCH | FF_MODERN));
  // A negative height asks for a character height of 11 pixels, while the positive heights above
  // are cell heights, as LOGFONT defines them.
  g_stock[DEFAULT_GUI_FONT] = add(StockFont(L"MS Shell Dlg", -11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS));
  {
    // These two carry a flag instead of a colour of their own. One shared object serves all DCs,
    // and the colour set by SetDCBrushColor or SetDCPenColor is kept in each DC's state.
    auto b = std::make_shared<BrushObj>();
    b->dcBrush = true;
    g_stock[DC_BRUSH] = add(b);
    auto p = std::make_shared<PenObj>();
    p->dcPen = true;
    g_stock[DC_PEN] = add(p);
  }
  for (int i = 0; i < kSysColorCount; ++i) g_sysBrush[i] = brush(kSysColors[i]);
  {
    // A real 1 x 1 bitmap lets a fresh memory DC have a surface before the caller selects one. It
    // is monochrome, as in Win32, so GetDeviceCaps reports 1 bit per pixel until then.
    auto bm = std::make_shared<BitmapObj>();
    bm->surface = std::make_shared<Surface>(1, 1);
    bm->surface->mono = true;
    g_defaultBitmap = add(bm);
  }
  return t;
}

using DCTable = orv::platform::detail::HandleTable<DCObj, kDcTag>;
// Allocated and never freed, so DC handles can still be looked up while other static objects are
// being destroyed at exit. Callers hold GdiMutex around each use of the table.
DCTable& DCs() {
  static auto* t = new DCTable;
  return *t;
}

// Display DCs share one surface as long as the screen size stays the same. After SetScreenSize the
// next call makes a blank surface of the new size; DCs created earlier keep the old one alive
// through their own pointer.
SurfacePtr DisplaySurface() {
  static std::mutex m;
  static SurfacePtr s;
  std::lock_guard<std::mutex> lock(m);
  SIZE sz = GetScreenSize();
  if (!s || s->Width() != sz.cx || s->Height() != sz.cy) s = std::make_shared<Surface>(sz.cx, sz.cy);
  return s;
}

// Loads the default pen, brush and font, storing both handle and object: the handle is what
// SelectObject hands back, the pointer keeps the object alive. Takes GdiMutex, so the caller must
// not hold it. Objects() comes before the g_stock reads because its first call fills that array.
void InitState(DCState& st) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  ObjectTable& t = Objects();
  st.penHandle = g_stock[BLACK_PEN];
  st.pen = std::static_pointer_cast<PenObj>(t.Get(HV(st.penHandle)));
  st.brushHandle = g_stock[WHITE_BRUSH];
  st.brush = std::static_pointer_cast<BrushObj>(t.Get(HV(st.brushHandle)));
  st.fontHandle = g_stock[SYSTEM_FONT];
  st.font = std::static_pointer_cast<FontObj>(t.Get(HV(st.fontHandle)));
}

HDC AddDC(std::shared_ptr<DCObj> dc) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  return reinterpret_cast<HDC>(DCs().Insert(std::move(dc)));
}

// Runs f(DCObj&) on a live DC; returns onError for a stale handle.
template <class F, class R>
R WithDC(HDC h, F f, R onError) {
  // FindDC returns a shared pointer and has released GdiMutex by the time f runs. The DC thus
  // survives a DeleteDC on another thread during the call, and f may take GdiMutex itself, as
  // RestoreDC does. The type of onError fixes the return type.
  auto dc = FindDC(h);
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return onError;
  }
  return f(*dc);
}

// Stands for "no clip" where a region operation needs a real operand, such as subtracting a
// rectangle from everything. At 2^28 in each direction it exceeds usual surfaces, yet its width of
// 2^29 still fits in a LONG.
const RECT kHuge{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28};

// Type of the clip as drawing would see it.
int EffectiveClipType(DCObj& dc) {
  // Locked builds the combined clip from the surface bounds, the system clip and the application
  // clip. The clip functions return this type, so a non-empty region lying wholly outside the
  // surface is still reported as an empty clip.
  Locked l(dc);
  if (!l.ok()) return ERROR;
  return l.target().clip.Type();
}

// Records which DC holds the bitmap, so that SelectObject can refuse it to a second one. Callers
// hold GdiMutex. Stock bitmaps are skipped because several DCs share them.
void MarkSelected(const std::shared_ptr<BitmapObj>& bm, std::uintptr_t dc) {
  if (bm && !bm->stock) bm->selectedIn = dc;
}

}  // namespace

// Guards the object table, the DC table and the selectedIn marks of bitmaps. It is not recursive:
// GetObj, AddObject, FindDC, InitState and AddDC take it themselves, so none of them may be called
// with it held. It is never freed, which keeps it usable during exit.
std::mutex& GdiMutex() {
  static auto* m = new std::mutex;
  return *m;
}

// The first call also fills g_stock, g_sysBrush and g_defaultBitmap, so code must get here before
// reading those arrays. Static initialisation makes that first call thread-safe, but using the
// returned table still needs GdiMutex.
ObjectTable& Objects() {
  static ObjectTable* t = MakeTable();
  return *t;
}

// The shared pointer stays valid after the lock is dropped, even if the handle is deleted
// meanwhile. Returns null for a handle the table does not know and leaves the last error to the
// caller.
std::shared_ptr<GdiObject> GetObj(HGDIOBJ h) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  return Objects().Get(HV(h));
}

// The table takes over the reference and the handle names it from then on. When Insert gives 0,
// the result is a null handle with the last error set, so the Create functions can return it as it
// is.
HGDIOBJ AddObject(std::shared_ptr<GdiObject> obj) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  std::uintptr_t v = Objects().Insert(std::move(obj));
  if (!v) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return reinterpret_cast<HGDIOBJ>(v);
}

std::shared_ptr<DCObj> FindDC(HDC h) {
  std::lock_guard<std::mutex> lock(GdiMutex());
  return DCs().Get(HV(h));
}

std::shared_ptr<FontObj> DefaultFont() {
  std::lock_guard<std::mutex> lock(GdiMutex());
  return std::static_pointer_cast<FontObj>(Objects().Get(HV(g_stock[SYSTEM_FONT])));
}

// The result is in device coordinates relative to the DC's origin, not to the surface. For a 100 x
// 80 surface and origin (10, 20) the bounds are {-10, -20, 90, 60}. The system clip and the
// application clip are both in that space and can only shrink it.
Region ComputeClip(const DCObj& dc, const Surface& s) {
  POINT o = dc.kind == DCObj::Kind::Surface ? dc.origin : POINT{0, 0};
  Region clip(RECT{-o.x, -o.y, s.Width() - o.x, s.Height() - o.y});
  if (dc.kind == DCObj::Kind::Surface && dc.sysClip) clip.Intersect(*dc.sysClip);
  if (dc.st.clip) clip.Intersect(*dc.st.clip);
  return clip;
}

// Locks the DC's target surface, plus a second one when an operation needs both, and takes a
// snapshot of origin, clip and mono flag for drawing. keep_ holds the surface alive meanwhile. If
// the DC has no target nothing is locked, so callers test ok() before using target().
Locked::Locked(DCObj& dc, Surface* other) {
  keep_ = dc.Target();
  if (!keep_) return;
  // Two different surfaces are locked together with std::lock, so threads copying A to B and B to
  // A cannot deadlock. If both are the same surface it is locked once, because locking a
  // std::mutex twice on one thread is undefined.
  if (other && other != keep_.get()) {
    a_ = std::unique_lock<std::mutex>(keep_->mutex, std::defer_lock);
    b_ = std::unique_lock<std::mutex>(other->mutex, std::defer_lock);
    std::lock(a_, b_);
  } else {
    a_ = std::unique_lock<std::mutex>(keep_->mutex);
  }
  target_.s = keep_.get();
  target_.origin = dc.kind == DCObj::Kind::Surface ? dc.origin : POINT{0, 0};
  target_.clip = ComputeClip(dc, *keep_);
  target_.mono = keep_->mono;
}

Locked::~Locked() = default;

HBITMAP NewBitmap(SurfacePtr surface) {
  auto bm = std::make_shared<BitmapObj>();
  bm->surface = std::move(surface);
  return static_cast<HBITMAP>(AddObject(bm));
}

HBITMAP NewBitmap32(int w, int h) {
  // The product is computed in 64 bits so that large sizes cannot wrap an int before the test. The
  // limit is 2^28 pixels: 16384 x 16384 is just accepted, 16385 x 16384 is not.
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > (1LL << 28)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewBitmap(std::make_shared<Surface>(w, h));
}

HICON NewIcon(std::shared_ptr<IconObj> icon) { return static_cast<HICON>(AddObject(std::move(icon))); }

// Icons live in the same table as pens and bitmaps, so the type is checked before the cast. A
// handle of another kind gives null, just like a stale one.
std::shared_ptr<IconObj> GetIcon(HICON h) {
  auto o = GetObj(h);
  if (!o || o->type != kObjIcon) return nullptr;
  return std::static_pointer_cast<IconObj>(o);
}

}  // namespace orv::gdi::detail

using namespace orv::gdi;
using namespace orv::gdi::detail;

namespace orv::gdi {

// Sizes below 1 are raised to 1, so the display surface is never empty. Existing display DCs keep
// the surface they were created with.
void SetScreenSize(int width, int height) {
  std::lock_guard<std::mutex> lock(g_screenMutex);
  g_screen = SIZE{std::max(1, width), std::max(1, height)};
}

SIZE GetScreenSize() {
  std::lock_guard<std::mutex> lock(g_screenMutex);
  return g_screen;
}

std::size_t LiveObjectCount() {
  std::lock_guard<std::mutex> lock(GdiMutex());
  std::size_t n = 0;
  // Stock objects are created once and stay for good. Leaving them out makes the count reflect
  // just the objects callers have created and not yet deleted.
  Objects().ForEach([&](std::uintptr_t, const std::shared_ptr<GdiObject>& o) {
    if (!o->stock) ++n;
  });
  return n;
}

std::size_t LiveDCCount() {
  std::lock_guard<std::mutex> lock(GdiMutex());
  return DCs().Size();
}

// Makes a DC that draws on a caller's surface with its (0, 0) at origin. screenOrigin is merely
// what GetDCOrgEx reports. The clip region is copied, so the caller keeps its handle and may
// delete it; if it cannot be copied, null is returned and no DC is registered.
HDC CreateSurfaceDC(SurfacePtr surface, POINT origin, HRGN clip, POINT screenOrigin) {
  if (!surface) return nullptr;
  auto dc = std::make_shared<DCObj>();
  dc->kind = DCObj::Kind::Surface;
  dc->fixedSurface = std::move(surface);
  dc->origin = origin;
  dc->screenOrigin = screenOrigin;
  if (clip) {
    dc->sysClip = CopyRegion(clip);
    if (!dc->sysClip) return nullptr;
  }
  InitState(dc->st);
  return AddDC(std::move(dc));
}

// Moves an existing surface DC to another part of its surface. The region is copied first, so a
// bad handle returns FALSE with the DC unchanged. Origin and clip then change together under the
// surface mutex, so drawing that holds it through Locked does not see one without the other.
BOOL SetSurfaceDCArea(HDC h, POINT origin, HRGN clip) {
  auto dc = FindDC(h);
  if (!dc || dc->kind != DCObj::Kind::Surface) return FALSE;
  std::optional<Region> r;
  if (clip) {
    r = CopyRegion(clip);
    if (!r) return FALSE;
  }
  std::lock_guard<std::mutex> lock(dc->fixedSurface->mutex);
  dc->origin = origin;
  dc->sysClip = std::move(r);
  return TRUE;
}

void ReleaseSurfaceDC(HDC dc) { DeleteDC(dc); }

SurfacePtr SurfaceOfDC(HDC h) {
  auto dc = FindDC(h);
  return dc ? dc->Target() : nullptr;
}

SurfacePtr SurfaceOfBitmap(HBITMAP h) {
  auto bm = Get<BitmapObj>(h);
  return bm ? bm->surface : nullptr;
}

HBITMAP CreateBitmapOnSurface(SurfacePtr surface) {
  if (!surface) return nullptr;
  return NewBitmap(std::move(surface));
}

}  // namespace orv::gdi

// ---- objects ----------------------------------------------------------------------------

HGDIOBJ GetStockObject(int index) {
  // Called for its side effect: the first call fills g_stock. An index within range that MakeTable
  // does not fill gives null.
  Objects();
  if (index < 0 || index >= kStockCount) return nullptr;
  return g_stock[index];
}

DWORD GetSysColor(int index) { return (index >= 0 && index < kSysColorCount) ? kSysColors[index] : 0; }

HBRUSH GetSysColorBrush(int index) {
  Objects();
  if (index < 0 || index >= kSysColorCount) return nullptr;
  return static_cast<HBRUSH>(g_sysBrush[index]);
}

BOOL DeleteObject(HGDIOBJ obj) {
  // Declared before the lock guard because locals are destroyed in reverse order: the mutex is
  // released first, then the last reference may go. An object still selected in a DC lives on
  // through the DC's own pointer, and only its handle dies.
  std::shared_ptr<GdiObject> removed;  // destroyed outside the lock
  std::lock_guard<std::mutex> lock(GdiMutex());
  GdiObject* o = Objects().Find(HV(obj));
  if (!o || o->type == kObjIcon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Deleting a stock object reports success but changes nothing, so callers may pass on whatever
  // handle they hold. The same goes for the NULL_PEN handle that CreatePen can return.
  if (o->stock) return TRUE;
  removed = Objects().Remove(HV(obj));
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ obj) {
  {
    std::lock_guard<std::mutex> lock(GdiMutex());
    // The object table is searched first, then the DC table. An icon is a live object but no GDI
    // type, so it yields 0 without setting the last error, unlike an unknown handle.
    if (GdiObject* o = Objects().Find(HV(obj))) return o->type == kObjIcon ? 0 : o->type;
    if (DCObj* dc = DCs().Find(HV(obj))) return dc->kind == DCObj::Kind::Memory ? OBJ_MEMDC : OBJ_DC;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

int GetObjectW(HGDIOBJ obj, int size, LPVOID buffer) {
  auto o = GetObj(obj);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // Follows the GetObject contract: with a null buffer it returns the size needed, otherwise it
  // copies at most size bytes and returns how many. A buffer that is too short receives a
  // truncated structure, and a size of 0 or less copies nothing.
  auto out = [&](const void* data, int n) {
    if (!buffer) return n;
    int c = std::min(size, n);
    if (c <= 0) return 0;
    std::memcpy(buffer, data, c);
    return c;
  };
  switch (o->type) {
    case OBJ_PEN: {
      auto* p = static_cast<PenObj*>(o.get());
      LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
      return out(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
      auto* b = static_cast<BrushObj*>(o.get());
      // lbHatch has two meanings: for a pattern brush it carries the bitmap handle, otherwise the
      // hatch index. CreateBrushIndirect reads it back the same way.
      LOGBRUSH lb{b->style, b->color,
                  b->style == BS_PATTERN ? reinterpret_cast<ULONG_PTR>(b->patternBitmap)
                                         : static_cast<ULONG_PTR>(b->hatch)};
      return out(&lb, sizeof lb);
    }
    case OBJ_FONT: return out(&static_cast<FontObj*>(o.get())->lf, sizeof(LOGFONTW));
    case OBJ_BITMAP: {
      auto* bm = static_cast<BitmapObj*>(o.get());
      const Surface& s = *bm->surface;
      BITMAP b{};
      b.bmWidth = s.Width();
      b.bmHeight = s.Height();
      b.bmPlanes = 1;
      b.bmBitsPixel = s.mono ? 1 : 32;
      // Monochrome rows are reported as 1 bit per pixel padded to 16 bits: a width of 17 gives (32
      // / 16) * 2 = 4 bytes. This is the Win32 view of the bitmap; the surface itself stores 4
      // bytes per pixel.
      b.bmWidthBytes = s.mono ? ((s.Width() + 15) / 16) * 2 : s.Width() * 4;
      b.bmBits = bm->dib ? bm->dibBits : nullptr;
      // A DIB section answers with the larger DIBSECTION if the buffer has room for it or if only
      // the size is asked. A caller passing sizeof(BITMAP) falls through and gets the plain
      // BITMAP, with bmBits pointing at the pixels.
      if (bm->dib && (size >= static_cast<int>(sizeof(DIBSECTION)) || !buffer)) {
        if (!buffer) return sizeof(DIBSECTION);
        DIBSECTION ds{};
        ds.dsBm = b;
        ds.dsBmih = bm->dibHeader;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(s.Width() * 4 * s.Height());
        return out(&ds, sizeof ds);
      }
      return out(&b, sizeof b);
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_shared<BrushObj>();
  b->color = color & 0x00FFFFFF;
  return static_cast<HBRUSH>(AddObject(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto b = std::make_shared<BrushObj>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color & 0x00FFFFFF;
  return static_cast<HBRUSH>(AddObject(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto bm = Get<BitmapObj>(bitmap);
  if (!bm) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto b = std::make_shared<BrushObj>();
  b->style = BS_PATTERN;
  b->patternBitmap = bitmap;
  {
    // Takes a private copy of the pixels while holding the source's mutex, so drawing into the
    // bitmap later, or deleting it, does not alter the brush. Rows are copied singly because a
    // borrowed source may have a different stride. The stored handle is only what GetObjectW
    // reports.
    std::lock_guard<std::mutex> lock(bm->surface->mutex);
    const Surface& s = *bm->surface;
    b->pattern = std::make_shared<Surface>(s.Width(), s.Height());
    b->pattern->mono = s.mono;
    for (int y = 0; y < s.Height(); ++y) std::memcpy(b->pattern->Row(y), s.Row(y), s.Width() * 4);
  }
  return static_cast<HBRUSH>(AddObject(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

HPEN CreatePen(int style, int width, COLORREF color) {
  // Only the line style is checked; other bits of style are kept in the pen. A null style gives
  // the shared stock pen. Widths below 1 become 1, and dashed or dotted styles are always 1 wide,
  // so CreatePen(PS_DASH, 5, c) makes a pen of width 1.
  int s = style & PS_STYLE_MASK;
  if (s > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (s == PS_NULL) return static_cast<HPEN>(GetStockObject(NULL_PEN));
  auto p = std::make_shared<PenObj>();
  p->style = style;
  p->width = std::max(1, width);
  if (s >= PS_DASH && s <= PS_DASHDOTDOT) p->width = 1;
  p->color = color & 0x00FFFFFF;
  return static_cast<HPEN>(AddObject(p));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = std::make_shared<FontObj>();
  f->lf = *lf;
  // The caller's structure may hold a face name without a terminator, so the last element is
  // forced to 0 before anything reads it as a string.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(AddObject(f));
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfUnderline = underline ? 1 : 0;
  lf.lfStrikeOut = strikeOut ? 1 : 0;
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // Copies at most LF_FACESIZE - 1 characters. Since lf starts zeroed, a longer name is cut but
  // still terminated, and a null face leaves the name empty.
  if (face) std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

// ---- DCs ------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC) {
  // The DC passed in is ignored, because the new one always starts on the 1 x 1 default bitmap.
  // InitState, the block below and AddDC each take GdiMutex in turn, so they must not be nested.
  auto dc = std::make_shared<DCObj>();
  dc->kind = DCObj::Kind::Memory;
  InitState(dc->st);
  {
    std::lock_guard<std::mutex> lock(GdiMutex());
    dc->st.bitmapHandle = g_defaultBitmap;
    dc->st.bitmap = std::static_pointer_cast<BitmapObj>(Objects().Get(HV(g_defaultBitmap)));
  }
  return AddDC(std::move(dc));
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const void*) {
  // A null or empty driver name is accepted as the display. Any other name must equal DISPLAY,
  // compared without regard to case.
  if (driver && *driver) {
    std::wstring d;
    for (const wchar_t* p = driver; *p; ++p) d += static_cast<wchar_t>(std::towupper(*p));
    if (d != L"DISPLAY") {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  auto dc = std::make_shared<DCObj>();
  dc->kind = DCObj::Kind::Display;
  dc->fixedSurface = DisplaySurface();
  InitState(dc->st);
  return AddDC(std::move(dc));
}

BOOL DeleteDC(HDC h) {
  std::shared_ptr<DCObj> dc;
  std::lock_guard<std::mutex> lock(GdiMutex());
  dc = DCs().Remove(HV(h));
  if (!dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Frees the bitmap for selection into another DC. The mark is cleared only if it names this DC,
  // so one set by a different DC stays.
  if (dc->st.bitmap && dc->st.bitmap->selectedIn == HV(h)) dc->st.bitmap->selectedIn = 0;
  return TRUE;
}

int SaveDC(HDC h) {
  return WithDC(
      h,
      [](DCObj& dc) {
        // Pushes a copy of the whole state and returns the new depth, which is the level RestoreDC
        // takes. Origin, screenOrigin and the system clip sit outside DCState, so saving and
        // restoring leave them alone.
        dc.saved.push_back(dc.st);
        return static_cast<int>(dc.saved.size());
      },
      0);
}

BOOL RestoreDC(HDC h, int level) {
  return WithDC(
      h,
      [&](DCObj& dc) {
        int depth = static_cast<int>(dc.saved.size());
        // Negative levels count back from the newest save. With depth 3, level -1 gives 3 - 1 + 1
        // = 3, the latest state, and level -3 gives 1, the oldest. Level 0 and anything outside 1
        // to depth fail without changing the DC.
        int target = level < 0 ? depth + level + 1 : level;
        if (level == 0 || target < 1 || target > depth) return FALSE;
        std::lock_guard<std::mutex> lock(GdiMutex());
        // The old mark is cleared before the new one is set, because both states often hold the
        // same bitmap and the other order would wipe its mark. The restored state and those saved
        // after it are dropped: restoring level 2 of 3 leaves one.
        if (dc.st.bitmap && dc.st.bitmap->selectedIn == HV(h)) dc.st.bitmap->selectedIn = 0;
        dc.st = dc.saved[target - 1];
        dc.saved.resize(target - 1);
        MarkSelected(dc.st.bitmap, HV(h));
        return TRUE;
      },
      FALSE);
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  auto dc = FindDC(h);
  auto o = GetObj(obj);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  DCState& st = dc->st;
  HGDIOBJ prev = nullptr;
  // The object's type decides which slot it goes into. The previous handle is returned so the
  // caller can select it back later. The DC keeps a shared pointer as well, so the selected object
  // outlives deletion of its handle.
  switch (o->type) {
    case OBJ_PEN:
      prev = st.penHandle;
      st.pen = std::static_pointer_cast<PenObj>(o);
      st.penHandle = obj;
      // Restarts the dash pattern, so that a newly selected pen does not continue at the previous
      // pen's position.
      dc->styleStep = 0;
      return prev;
    case OBJ_BRUSH:
      prev = st.brushHandle;
      st.brush = std::static_pointer_cast<BrushObj>(o);
      st.brushHandle = obj;
      return prev;
    case OBJ_FONT:
      prev = st.fontHandle;
      st.font = std::static_pointer_cast<FontObj>(o);
      st.fontHandle = obj;
      return prev;
    case OBJ_BITMAP: {
      // Only memory DCs can change bitmaps, and an ordinary bitmap may be in one DC at a time.
      // Selecting it again into the same DC is allowed: the mark is cleared and then set anew.
      if (dc->kind != DCObj::Kind::Memory) return nullptr;
      auto bm = std::static_pointer_cast<BitmapObj>(o);
      std::lock_guard<std::mutex> lock(GdiMutex());
      if (!bm->stock && bm->selectedIn && bm->selectedIn != HV(h)) return nullptr;
      prev = st.bitmapHandle;
      if (st.bitmap && st.bitmap->selectedIn == HV(h)) st.bitmap->selectedIn = 0;
      st.bitmap = bm;
      st.bitmapHandle = obj;
      MarkSelected(bm, HV(h));
      return prev;
    }
    case OBJ_REGION: {
      // A region is copied into the clip, not selected. The result is therefore the clip type cast
      // to a handle and must not be selected back.
      int r = SelectClipRgn(h, static_cast<HRGN>(obj));
      return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(r));
    }
    default: return nullptr;
  }
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  return WithDC(
      h,
      [&](DCObj& dc) -> HGDIOBJ {
        switch (type) {
          case OBJ_PEN: return dc.st.penHandle;
          case OBJ_BRUSH: return dc.st.brushHandle;
          case OBJ_FONT: return dc.st.fontHandle;
          case OBJ_BITMAP: return dc.st.bitmapHandle;
          default: return nullptr;
        }
      },
      static_cast<HGDIOBJ>(nullptr));
}

// Defines a function that stores v unchecked and returns the previous value, or onError for a
// stale handle. Settings with a limited range have handwritten setters below instead.
#define ORV_DC_SETTER(Name, Type, field, onError)                                          \
  Type Name(HDC h, Type v) {                                                             \
    return WithDC(                                                                       \
        h,                                                                               \
        [&](DCObj& dc) {                                                                 \
          Type old = dc.st.field;                                                        \
          dc.st.field = v;                                                               \
          return old;                                                                    \
        },                                                                               \
        static_cast<Type>(onError));                                                     \
  }
#define ORV_DC_GETTER(Name, Type, field, onError) \
  Type Name(HDC h) { return WithDC(h, [](DCObj& dc) { return dc.st.field; }, static_cast<Type>(onError)); }

ORV_DC_SETTER(SetTextColor, COLORREF, textColor, CLR_INVALID)
ORV_DC_GETTER(GetTextColor, COLORREF, textColor, CLR_INVALID)
ORV_DC_SETTER(SetBkColor, COLORREF, bkColor, CLR_INVALID)
ORV_DC_GETTER(GetBkColor, COLORREF, bkColor, CLR_INVALID)
ORV_DC_SETTER(SetDCBrushColor, COLORREF, dcBrushColor, CLR_INVALID)
ORV_DC_GETTER(GetDCBrushColor, COLORREF, dcBrushColor, CLR_INVALID)
ORV_DC_SETTER(SetDCPenColor, COLORREF, dcPenColor, CLR_INVALID)
ORV_DC_GETTER(GetDCPenColor, COLORREF, dcPenColor, CLR_INVALID)
ORV_DC_GETTER(GetBkMode, int, bkMode, 0)
ORV_DC_GETTER(GetTextAlign, UINT, textAlign, GDI_ERROR)
ORV_DC_SETTER(SetTextAlign, UINT, textAlign, GDI_ERROR)
ORV_DC_SETTER(SetTextCharacterExtra, int, charExtra, 0x80000000)
ORV_DC_GETTER(GetTextCharacterExtra, int, charExtra, 0x80000000)
ORV_DC_GETTER(GetROP2, int, rop2, 0)
ORV_DC_GETTER(GetStretchBltMode, int, stretchMode, 0)
ORV_DC_GETTER(GetPolyFillMode, int, polyFillMode, 0)
ORV_DC_GETTER(GetMapMode, int, mapMode, 0)

int SetBkMode(HDC h, int mode) {
  // This setter and the four after it reject values outside their range by returning 0 and leaving
  // the DC unchanged. Otherwise std::exchange stores the new value and gives back the old one.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return WithDC(h, [&](DCObj& dc) { return std::exchange(dc.st.bkMode, mode); }, 0);
}
int SetROP2(HDC h, int rop2) {
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  return WithDC(h, [&](DCObj& dc) { return std::exchange(dc.st.rop2, rop2); }, 0);
}
int SetStretchBltMode(HDC h, int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return WithDC(h, [&](DCObj& dc) { return std::exchange(dc.st.stretchMode, mode); }, 0);
}
int SetPolyFillMode(HDC h, int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return WithDC(h, [&](DCObj& dc) { return std::exchange(dc.st.polyFillMode, mode); }, 0);
}
int SetMapMode(HDC h, int mode) {
  if (mode != MM_TEXT) return 0;
  return WithDC(h, [&](DCObj& dc) { return std::exchange(dc.st.mapMode, mode); }, 0);
}

namespace {
// Shared by the origin functions: the member pointer picks which point of the state to change, and
// offset chooses between adding and replacing. The old value is written out first, so *old holds
// the point before the change. Nothing is written for a stale handle.
BOOL SetPoint(HDC h, POINT DCState::*field, int x, int y, LPPOINT old, bool offset) {
  return WithDC(
      h,
      [&](DCObj& dc) {
        POINT& p = dc.st.*field;
        if (old) *old = p;
        if (offset) {
          p.x += x;
          p.y += y;
        } else {
          p = POINT{x, y};
        }
        return TRUE;
      },
      FALSE);
}
BOOL GetPoint(HDC h, POINT DCState::*field, LPPOINT out) {
  if (!out) return FALSE;
  return WithDC(
      h,
      [&](DCObj& dc) {
        *out = dc.st.*field;
        return TRUE;
      },
      FALSE);
}
}  // namespace

BOOL SetViewportOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DCState::viewportOrg, x, y, old, false); }
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, LPPOINT old) {
  return SetPoint(h, &DCState::viewportOrg, dx, dy, old, true);
}
BOOL GetViewportOrgEx(HDC h, LPPOINT org) { return GetPoint(h, &DCState::viewportOrg, org); }
BOOL SetWindowOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DCState::windowOrg, x, y, old, false); }
BOOL OffsetWindowOrgEx(HDC h, int dx, int dy, LPPOINT old) {
  return SetPoint(h, &DCState::windowOrg, dx, dy, old, true);
}
BOOL GetWindowOrgEx(HDC h, LPPOINT org) { return GetPoint(h, &DCState::windowOrg, org); }
// Extents matter only in the scaled mapping modes, which DCs here do not
// take (SetMapMode keeps MM_TEXT): as in MM_TEXT, they stay 1 x 1.
static BOOL UnitExtent(HDC h, LPSIZE size) {
  // Setting an extent is accepted for a live DC, but the values are dropped. The old extent
  // reported is the fixed 1 x 1, and only a stale handle makes it fail.
  return WithDC(h, [&](DCObj&) {
    if (size) *size = SIZE{1, 1};
    return TRUE;
  }, FALSE);
}
BOOL SetWindowExtEx(HDC h, int, int, LPSIZE old) { return UnitExtent(h, old); }
BOOL GetWindowExtEx(HDC h, LPSIZE size) { return UnitExtent(h, size); }
BOOL SetViewportExtEx(HDC h, int, int, LPSIZE old) { return UnitExtent(h, old); }
BOOL GetViewportExtEx(HDC h, LPSIZE size) { return UnitExtent(h, size); }
// Every colour is exact on a 32-bit surface.
COLORREF GetNearestColor(HDC h, COLORREF color) {
  return WithDC(h, [&](DCObj&) { return static_cast<COLORREF>(color & 0x00FFFFFF); }, CLR_INVALID);
}
BOOL SetBrushOrgEx(HDC h, int x, int y, LPPOINT old) { return SetPoint(h, &DCState::brushOrg, x, y, old, false); }
BOOL GetBrushOrgEx(HDC h, LPPOINT org) { return GetPoint(h, &DCState::brushOrg, org); }
BOOL GetCurrentPositionEx(HDC h, LPPOINT pos) { return GetPoint(h, &DCState::curPos, pos); }

BOOL GetDCOrgEx(HDC h, LPPOINT org) {
  if (!org) return FALSE;
  return WithDC(
      h,
      [&](DCObj& dc) {
        *org = dc.kind == DCObj::Kind::Surface ? dc.screenOrigin : POINT{0, 0};
        return TRUE;
      },
      FALSE);
}

BOOL LPtoDP(HDC h, LPPOINT pts, int count) {
  return WithDC(
      h,
      [&](DCObj& dc) {
        // Converts the array in place with the DC's current origins. A count of 0 or less touches
        // nothing and still returns TRUE; for a positive count, pts must hold that many points.
        for (int i = 0; i < count; ++i) pts[i] = ToDevice(dc.st, pts[i].x, pts[i].y);
        return TRUE;
      },
      FALSE);
}
BOOL DPtoLP(HDC h, LPPOINT pts, int count) {
  return WithDC(
      h,
      [&](DCObj& dc) {
        for (int i = 0; i < count; ++i) pts[i] = ToLogical(dc.st, pts[i].x, pts[i].y);
        return TRUE;
      },
      FALSE);
}

int GetDeviceCaps(HDC h, int index) {
  auto dc = FindDC(h);
  if (!dc) return 0;
  SIZE screen = GetScreenSize();
  bool mono = false;
  if (auto s = dc->Target()) mono = s->mono;
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Millimetres at the fixed 96 dpi: pixels * 25.4 / 96, written as 254 / 960 to stay in
    // integers. 1920 pixels give 508 mm; 1080 give 285.75, which MulDiv rounds to 286. Changing
    // LOGPIXELSX or LOGPIXELSY means changing this too.
    case HORZSIZE: return MulDiv(screen.cx, 254, 960);
    case VERTSIZE: return MulDiv(screen.cy, 254, 960);
    case HORZRES:
    case DESKTOPHORZRES: return screen.cx;
    case VERTRES:
    case DESKTOPVERTRES: return screen.cy;
    case BITSPIXEL: return mono ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    case VREFRESH: return 60;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default: return 0;
  }
}

// ---- clipping -----------------------------------------------------------------------------

int SelectClipRgn(HDC h, HRGN rgn) { return ExtSelectClipRgn(h, rgn, RGN_COPY); }

int ExtSelectClipRgn(HDC h, HRGN rgn, int mode) {
  auto dc = FindDC(h);
  if (!dc || mode < RGN_AND || mode > RGN_COPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR;
  }
  // A null region removes the application clip, which makes sense only for RGN_COPY; other modes
  // return ERROR. The surface bounds and the system clip still apply afterwards.
  if (!rgn) {
    if (mode != RGN_COPY) return ERROR;
    dc->st.clip.reset();
    return EffectiveClipType(*dc);
  }
  auto r = CopyRegion(rgn);
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return ERROR;
  }
  if (mode == RGN_COPY) {
    dc->st.clip = std::move(*r);
  } else {
    // Without an application clip the other modes combine with the huge rectangle. RGN_DIFF thus
    // means everything except the region, and RGN_AND means the region itself.
    Region cur = dc->st.clip ? *dc->st.clip : Region(kHuge);
    dc->st.clip = Region::Combine(cur, *r, mode);
  }
  return EffectiveClipType(*dc);
}

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
  auto dc = FindDC(h);
  if (!dc) return ERROR;
  // The rectangle is converted to device units before it is stored, so moving the viewport or
  // window origin afterwards does not move the clip. With no clip set, the rectangle itself
  // becomes the clip.
  POINT a = ToDevice(dc->st, left, top), b = ToDevice(dc->st, right, bottom);
  Region r(NormalRect(a.x, a.y, b.x, b.y));
  dc->st.clip = dc->st.clip ? Region::Combine(*dc->st.clip, r, RGN_AND) : r;
  return EffectiveClipType(*dc);
}

int ExcludeClipRect(HDC h, int left, int top, int right, int bottom) {
  auto dc = FindDC(h);
  if (!dc) return ERROR;
  POINT a = ToDevice(dc->st, left, top), b = ToDevice(dc->st, right, bottom);
  Region r(NormalRect(a.x, a.y, b.x, b.y));
  dc->st.clip = Region::Combine(dc->st.clip ? *dc->st.clip : Region(kHuge), r, RGN_DIFF);
  return EffectiveClipType(*dc);
}

int OffsetClipRgn(HDC h, int dx, int dy) {
  auto dc = FindDC(h);
  if (!dc) return ERROR;
  // The offset is applied in device units, since that is how the clip is stored. With no
  // application clip there is nothing to move, and only the current type is returned.
  if (dc->st.clip) dc->st.clip->Offset(dx, dy);
  return EffectiveClipType(*dc);
}

int GetClipBox(HDC h, LPRECT rc) {
  auto dc = FindDC(h);
  if (!dc || !rc) return ERROR;
  Locked l(*dc);
  if (!l.ok()) return ERROR;
  // Bounds of the clip that drawing would use, including the surface edges and the system clip,
  // converted back to logical units. With the viewport origin at (10, 0) and the window origin at
  // (0, 0), a device left edge of 0 is reported as -10.
  RECT b = l.target().clip.Bounds();
  POINT a = ToLogical(dc->st, b.left, b.top), c = ToLogical(dc->st, b.right, b.bottom);
  *rc = RECT{a.x, a.y, c.x, c.y};
  return l.target().clip.Type();
}

int GetClipRgn(HDC h, HRGN rgn) {
  auto dc = FindDC(h);
  if (!dc) return -1;
  // Reports only the application clip, in device units; 0 means none is set and rgn is left
  // untouched. The region object is overwritten in place, so GdiMutex is held from the lookup
  // until the copy is done.
  if (!dc->st.clip) return 0;
  std::lock_guard<std::mutex> lock(GdiMutex());
  GdiObject* o = Objects().Find(HV(rgn));
  if (!o || o->type != OBJ_REGION) return -1;
  static_cast<RegionObj*>(o)->rgn = *dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC h, int x, int y) {
  auto dc = FindDC(h);
  // The result has three values: -1 for a stale DC, otherwise 1 or 0. A plain truth test would
  // take the error for visible.
  if (!dc) return -1;
  Locked l(*dc);
  POINT p = ToDevice(dc->st, x, y);
  return l.ok() && l.target().clip.Contains(p.x, p.y);
}

BOOL RectVisible(HDC h, const RECT* rc) {
  auto dc = FindDC(h);
  if (!dc || !rc) return FALSE;
  Locked l(*dc);
  // TRUE if some part of the rectangle lies in the effective clip, not necessarily all of it. It
  // is converted to device units first, because the clip is kept in them.
  POINT a = ToDevice(dc->st, rc->left, rc->top), b = ToDevice(dc->st, rc->right, rc->bottom);
  return l.ok() && l.target().clip.Intersects(NormalRect(a.x, a.y, b.x, b.y));
}
