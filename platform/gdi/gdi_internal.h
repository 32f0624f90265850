// Internals of the drawing half, shared by gdi*.cpp, image.cpp and
// resources.cpp. Not part of the public API.
//
// Locking: GdiMutex() guards both handle tables, region contents, bitmap
// selection and DC bookkeeping. It is a leaf lock for lookups only: it is
// released before any surface mutex is taken. Font realisation and glyph
// caches sit behind their own mutex in gdi_text.cpp (also a leaf).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_surface.h"
#include "platform/core/handle_table.h"

namespace orv::gdi::detail {

std::mutex& GdiMutex();

// ---- regions: horizontal bands of sorted, disjoint [x0, x1) spans ------------
struct Span {
  int x0, x1;
  bool operator==(const Span&) const = default;
};
struct Band {
  int top, bottom;
  std::vector<Span> spans;
};

class Region {
 public:
  Region() = default;
  explicit Region(const RECT& r) { SetRect(r); }
  void SetRect(const RECT& r);
  void Clear() { bands_.clear(); }
  bool Empty() const { return bands_.empty(); }
  int Type() const;  // NULLREGION, SIMPLEREGION, COMPLEXREGION
  RECT Bounds() const;
  bool Contains(int x, int y) const;
  bool Intersects(const RECT& r) const;
  void Offset(int dx, int dy);
  std::vector<RECT> Rects() const;
  const std::vector<Band>& Bands() const { return bands_; }
  // The band holding row y, or null.
  const Band* BandAt(int y) const;

  static Region Combine(const Region& a, const Region& b, int mode);
  void Intersect(const RECT& r) { *this = Combine(*this, Region(r), RGN_AND); }
  void Intersect(const Region& r) { *this = Combine(*this, r, RGN_AND); }
  bool operator==(const Region& o) const;

  // Builds a region from per-row spans (rows need not be contiguous; spans
  // of a row must be sorted and disjoint).
  static Region FromRows(int top, const std::vector<std::vector<Span>>& rows);
  static Region FromRects(const RECT* rects, std::size_t n);

 private:
  void PushBand(int top, int bottom, std::vector<Span> spans);
  std::vector<Band> bands_;
};

// ---- GDI objects ----------------------------------------------------------------
inline constexpr DWORD kObjIcon = 0x100;  // internal type of HICON / HCURSOR

struct GdiObject {
  explicit GdiObject(DWORD t) : type(t) {}
  virtual ~GdiObject() = default;
  const DWORD type;
  bool stock = false;
};

struct BrushObj final : GdiObject {
  BrushObj() : GdiObject(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  bool dcBrush = false;     // DC_BRUSH: colour comes from the DC
  SurfacePtr pattern;       // BS_PATTERN: private copy
  HBITMAP patternBitmap{};  // as given, for GetObject
};

struct PenObj final : GdiObject {
  PenObj() : GdiObject(OBJ_PEN) {}
  int style = PS_SOLID;  // full style word
  int width = 1;
  COLORREF color = 0;
  bool dcPen = false;
};

struct FontInstance;  // gdi_text.cpp
struct FontObj final : GdiObject {
  FontObj() : GdiObject(OBJ_FONT) {}
  LOGFONTW lf{};
  std::shared_ptr<FontInstance> inst;  // realised on first use
};

struct BitmapObj final : GdiObject {
  BitmapObj() : GdiObject(OBJ_BITMAP) {}
  SurfacePtr surface;
  bool dib = false;
  BITMAPINFOHEADER dibHeader{};
  void* dibBits = nullptr;
  std::vector<std::uint32_t> dibMemory;  // owned DIB section memory
  std::uintptr_t selectedIn = 0;         // DC handle value, 0 if none
};

struct RegionObj final : GdiObject {
  RegionObj() : GdiObject(OBJ_REGION) {}
  Region rgn;
};

struct IconObj final : GdiObject {
  IconObj() : GdiObject(kObjIcon) {}
  bool isIcon = true;
  int width = 0, height = 0;
  POINT hotspot{};
  SurfacePtr color;  // BGRA, alpha meaningful when hasAlpha
  SurfacePtr mask;   // AND mask (mono), same size
  bool hasAlpha = false;
  UINT stockId = 0;  // IDC_ / IDI_ number for system cursors and icons
};

constexpr unsigned kGdiTag = 3;
constexpr unsigned kDcTag = 4;
using ObjectTable = orv::platform::detail::HandleTable<GdiObject, kGdiTag>;
ObjectTable& Objects();  // lock GdiMutex

inline std::uintptr_t HV(const void* h) { return reinterpret_cast<std::uintptr_t>(h); }
template <class H>
inline H AsHandle(std::uintptr_t v) {
  return reinterpret_cast<H>(v);
}

// Looks up (locking GdiMutex) an object of a given kind; null for stale or
// mismatched handles.
std::shared_ptr<GdiObject> GetObj(HGDIOBJ h);
template <class T>
std::shared_ptr<T> Get(HGDIOBJ h) {
  return std::dynamic_pointer_cast<T>(GetObj(h));
}
HGDIOBJ AddObject(std::shared_ptr<GdiObject> obj);

// Pixels whose centres lie in the ellipse inscribed in box (rx, ry the half
// sizes) or the rounded rectangle with corner radii rx, ry.
Region RoundShape(const RECT& box, double rx, double ry);
// Pixel centres inside polygons whose vertices sit on pixel centres (left and
// top edges in, right and bottom out).
Region PolygonShape(const POINT* pts, const int* counts, int polys, int fillMode);

// A region's contents (copied under the lock), or nullopt.
std::optional<Region> CopyRegion(HRGN h);

// ---- device contexts ----------------------------------------------------------------
struct DCState {
  std::shared_ptr<PenObj> pen;
  HGDIOBJ penHandle{};
  std::shared_ptr<BrushObj> brush;
  HGDIOBJ brushHandle{};
  std::shared_ptr<FontObj> font;
  HGDIOBJ fontHandle{};
  std::shared_ptr<BitmapObj> bitmap;  // memory DCs
  HGDIOBJ bitmapHandle{};
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF dcBrushColor = RGB(255, 255, 255);
  COLORREF dcPenColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  int mapMode = MM_TEXT;
  UINT textAlign = TA_LEFT | TA_TOP;
  int charExtra = 0;
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT brushOrg{0, 0};
  POINT curPos{0, 0};
  std::optional<Region> clip;  // device coordinates
};

struct DCObj {
  enum class Kind { Memory, Surface, Display };
  Kind kind = Kind::Memory;
  DCState st;
  std::vector<DCState> saved;
  int styleStep = 0;  // position in the dash pattern of styled pens

  // Surface DCs: fixed surface; origin/sysClip guarded by surface->mutex.
  SurfacePtr fixedSurface;
  POINT origin{0, 0};
  std::optional<Region> sysClip;
  POINT screenOrigin{0, 0};

  // The surface drawn into now (memory DCs: the selected bitmap's).
  SurfacePtr Target() const { return kind == Kind::Memory ? (st.bitmap ? st.bitmap->surface : nullptr) : fixedSurface; }
};
std::shared_ptr<DCObj> FindDC(HDC h);

inline POINT ToDevice(const DCState& s, int x, int y) {
  return POINT{x - s.windowOrg.x + s.viewportOrg.x, y - s.windowOrg.y + s.viewportOrg.y};
}
inline POINT ToLogical(const DCState& s, int x, int y) {
  return POINT{x + s.windowOrg.x - s.viewportOrg.x, y + s.windowOrg.y - s.viewportOrg.y};
}
RECT NormalRect(int l, int t, int r, int b);

// ---- drawing targets (surface mutex held while one is alive) --------------------------
// What one drawing call may touch: device coordinates of the DC, clipped.
struct Target {
  Surface* s = nullptr;
  POINT origin{0, 0};
  Region clip;  // device coordinates, within the surface
  bool mono = false;
  std::uint32_t* Pixel(int x, int y) const { return s->Row(y + origin.y) + (x + origin.x); }
};

// Locks the DC's surface and computes its clip. Empty when the DC has no
// surface. Extra lock: another surface to lock at the same time (blits).
class Locked {
 public:
  Locked(DCObj& dc, Surface* other = nullptr);
  ~Locked();
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  bool ok() const { return target_.s != nullptr; }
  Target& target() { return target_; }

 private:
  SurfacePtr keep_;
  std::unique_lock<std::mutex> a_, b_;
  Target target_;
};
// The clip of a DC in device coordinates (lock of its surface held).
Region ComputeClip(const DCObj& dc, const Surface& s);

inline std::uint32_t ToPixel(COLORREF c) {
  return (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ToColorRef(std::uint32_t p) {
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
// Monochrome conversion of a drawing colour: white when bright.
inline std::uint32_t MonoOf(std::uint32_t p) {
  unsigned sum = ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
  return sum >= 384 ? 0xFFFFFFu : 0u;
}
std::uint32_t Rop3(std::uint8_t code, std::uint32_t p, std::uint32_t s, std::uint32_t d);
std::uint32_t Rop2(int rop2, std::uint32_t pen, std::uint32_t d);

// A brush as it paints: solid, or a pattern that depends on the pixel.
struct Paint {
  bool none = true;
  bool solid = true;
  std::uint32_t color = 0;
  // Pattern/hatch: colours of set and unset pattern bits (unsetTransparent:
  // hatch gaps in TRANSPARENT mode).
  SurfacePtr pattern;
  int hatch = -1;
  std::uint32_t fore = 0, back = 0;
  bool backTransparent = false;
  bool patternMono = false;
  POINT org{0, 0};
  // Colour at device pixel (x, y); false when nothing is drawn there.
  bool At(int x, int y, std::uint32_t* out) const;
};
Paint BrushPaint(const DCObj& dc, const BrushObj* brush, bool monoTarget);
Paint SolidPaint(std::uint32_t color, bool monoTarget);

// Writes one clipped horizontal span [x0, x1) of row y with the paint and ROP2.
void FillSpan(Target& t, int y, int x0, int x1, const Paint& p, int rop2);
// Fills a device rectangle (clipped).
void FillRectDevice(Target& t, const RECT& r, const Paint& p, int rop2);
// Fills every pixel of a region (device coordinates, clipped).
void FillRegionDevice(Target& t, const Region& r, const Paint& p, int rop2);

// ---- text (gdi_text.cpp) ------------------------------------------------------------
std::shared_ptr<FontObj> DefaultFont();
// Font metrics and run measurement for a DC's selected font.
struct TextMetricsLite {
  int height, ascent, descent, aveCharWidth, externalLeading;
};
TextMetricsLite FontMetrics(const DCObj& dc);
// Advance of each character (with character extra).
std::vector<int> Advances(const DCObj& dc, const wchar_t* text, std::size_t n);
// Draws a run with its left baseline point at device (x, baseline), no
// alignment, honouring bk mode (cell fill), underline/strike-out, and the
// given advances (null: the font's). Optional underline of single
// characters (prefix underline).
void DrawRunDevice(Target& t, const DCObj& dc, int x, int baseline, const wchar_t* text, std::size_t n,
                   const int* advances, const std::vector<std::size_t>* underlineChars);

// ---- bitmaps ------------------------------------------------------------------------
HBITMAP NewBitmap(SurfacePtr surface);
HBITMAP NewBitmap32(int w, int h);
// Pixels from a packed DIB (header + colour table + bits); nullptr on
// unsupported formats. topDown output.
SurfacePtr SurfaceFromDIB(const BITMAPINFO* bmi, const void* bits, std::size_t bitsSize);
// A packed DIB as stored in BMP files after the file header and in RT_BITMAP
// resources; size is checked. mono: set when it is a black/white 1-bit DIB.
SurfacePtr SurfaceFromPackedDIB(const void* data, std::size_t size, bool* mono);

// ---- icons --------------------------------------------------------------------------
HICON NewIcon(std::shared_ptr<IconObj> icon);
std::shared_ptr<IconObj> GetIcon(HICON h);

}  // namespace orv::gdi::detail
