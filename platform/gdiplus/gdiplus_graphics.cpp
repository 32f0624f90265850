// Graphics over cairo: each call wraps the target's pixels (a DC's surface
// under its lock, or a bitmap's premultiplied copy) in a cairo surface,
// draws, and hands the touched box back (alpha bytes cleared on a DC, as
// GDI keeps them; bitmap pixels un-premultiplied).
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#include "platform/gdi/gdi_internal.h"
#include "platform/gdiplus/gdiplus_internal.h"

namespace Gdiplus {
namespace {

// Counts the GdiplusBase objects alive: both constructors add one, the destructor takes one off,
// and LiveObjectCount at the end of the file reads it. It is atomic because objects may be made
// and freed on several threads without a common lock.
std::atomic<std::size_t> g_live{0};
std::mutex g_startMutex;
// The tokens handed out and not yet shut down, guarded by g_startMutex together with g_nextToken.
// The library counts as started for as long as this set has an entry.
std::set<ULONG_PTR> g_tokens;
ULONG_PTR g_nextToken = 1;
// Mirrors whether g_tokens is non-empty. It is written only under g_startMutex but is atomic, so
// that constructors can ask Started() without taking the mutex.
std::atomic<bool> g_started{false};

// The area a drawing callback touched, as two corners in user space and not as origin and size.
// Draw uses it to limit which pixels it hands back, so a box that is too small leaves drawn pixels
// unprocessed.
struct Box {
  double x0, y0, x1, y1;
};

// Cairo takes straight (not premultiplied) components from 0 to 1 and does the premultiplying
// itself, so alpha 128 is passed as about 0.502 and the colour bytes are not scaled by it.
void SetColor(cairo_t* cr, const Color& c) {
  cairo_set_source_rgba(cr, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0, c.GetA() / 255.0);
}

}  // namespace

namespace detail {
bool Started() { return g_started.load(); }
}  // namespace detail

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  // The arguments are all checked before anything is written or registered, so a failed call
  // leaves the caller's variables and the token set as they were.
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  if (output) *output = GdiplusStartupOutput{};
  std::lock_guard<std::mutex> lock(g_startMutex);
  *token = g_nextToken++;
  // Each successful call adds a token of its own, so startups nest: two calls give tokens 1 and 2,
  // and the library stays started until both have been shut down.
  g_tokens.insert(*token);
  g_started = true;
  return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
  std::lock_guard<std::mutex> lock(g_startMutex);
  // Erasing a token that is unknown or already shut down does nothing, so a repeated shutdown
  // cannot end a startup that someone else still holds. With tokens {1, 2}, shutting down 1 twice
  // leaves {2} and the flag true.
  g_tokens.erase(token);
  g_started = !g_tokens.empty();
}

GdiplusBase::GdiplusBase() { ++g_live; }
// A copy is an object of its own and its destructor will decrement, so it must be counted here.
// Without this the unsigned counter would wrap below zero once copies die.
GdiplusBase::GdiplusBase(const GdiplusBase&) { ++g_live; }
GdiplusBase::~GdiplusBase() { --g_live; }

// ---- image attributes ---------------------------------------------------------------
ImageAttributes::ImageAttributes() {
  // A constructor cannot return a status, so the failure is parked in last_ for GetLastStatus. The
  // other classes here do the same, and the flat API's Made relies on it.
  if (!detail::Started()) last_ = GdiplusNotInitialized;
}
ImageAttributes::~ImageAttributes() = default;
ImageAttributes* ImageAttributes::Clone() const { return new ImageAttributes(*this); }
// Records failures only, so a later success does not wipe out an earlier error that nobody has
// read yet. The status is passed through to let callers write return Fail(...).
Status ImageAttributes::Fail(Status s) const {
  if (s != Ok) last_ = s;
  return s;
}
// Reading clears the status: after a failure the first call gives the error and the second gives
// Ok. That is why last_ changes even in a const method.
Status ImageAttributes::GetLastStatus() const {
  Status s = last_;
  last_ = Ok;
  return s;
}

Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags flags, ColorAdjustType type) {
  // The alternate-gray mode needs a second matrix for the grays, and this call has no parameter
  // for one, so it is refused instead of being stored half-described.
  if (!matrix || flags == ColorMatrixFlagsAltGray || type >= ColorAdjustTypeCount) return Fail(InvalidParameter);
  // Bitmaps take the default category's matrix unless they have their own;
  // only images are drawn with attributes here, so both mean the same.
  if (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap) return Ok;
  matrix_ = *matrix;
  flags_ = flags;
  hasMatrix_ = true;
  return Ok;
}
Status ImageAttributes::ClearColorMatrix(ColorAdjustType type) {
  if (type == ColorAdjustTypeDefault || type == ColorAdjustTypeBitmap) hasMatrix_ = false;
  return Ok;
}
Status ImageAttributes::SetColorKey(const Color& low, const Color& high, ColorAdjustType type) {
  if (type >= ColorAdjustTypeCount) return Fail(InvalidParameter);
  // Categories other than default and bitmap are accepted but have no effect, for the same reason
  // as in SetColorMatrix.
  if (type != ColorAdjustTypeDefault && type != ColorAdjustTypeBitmap) return Ok;
  // The bounds are kept as packed ARGB and compared channel by channel in Apply. They are not put
  // in order, so a channel whose low bound is above its high bound makes the key match nothing.
  keyLow_ = low.GetValue();
  keyHigh_ = high.GetValue();
  hasKey_ = true;
  return Ok;
}
Status ImageAttributes::ClearColorKey(ColorAdjustType type) {
  if (type == ColorAdjustTypeDefault || type == ColorAdjustTypeBitmap) hasKey_ = false;
  return Ok;
}

// Recolours one straight ARGB pixel. The colour key goes first and sees the original colour; a
// pixel it matches becomes fully transparent and never reaches the matrix. DrawImageCore
// premultiplies the result afterwards, so a premultiplied pixel must not be passed in.
ARGB ImageAttributes::Apply(ARGB p) const {
  if (hasKey_) {
    bool in = true;
    // Shifts 0, 8 and 16 visit blue, green and red; alpha takes no part in the key. With the range
    // F0F0F0 to FFFFFF, the pixel 80F5F5F5 matches and becomes 0, while FFF5E0F5 stays because its
    // green E0 is below F0.
    for (int c = 0; c < 24; c += 8) {
      unsigned v = (p >> c) & 0xFF;
      in = in && v >= ((keyLow_ >> c) & 0xFF) && v <= ((keyHigh_ >> c) & 0xFF);
    }
    if (in) return 0;
  }
  if (!hasMatrix_) return p;
  // The pixel as a row vector in the order red, green, blue, alpha, 1. The constant 1 makes the
  // matrix's fifth row a plain offset added to each output channel.
  float in[5] = {((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, (p & 0xFF) / 255.0f, (p >> 24) / 255.0f,
                 1.0f};
  // Exact float comparison is sound here, because equal bytes divided by the same number give
  // equal floats. A gray pixel therefore skips the matrix altogether, including its alpha column.
  if (flags_ == ColorMatrixFlagsSkipGrays && in[0] == in[1] && in[1] == in[2]) return p;
  BYTE out[4];
  for (int j = 0; j < 4; ++j) {
    float v = 0;
    for (int i = 0; i < 5; ++i) v += in[i] * matrix_.m[i][j];
    // Clamping comes before the conversion, since a sum outside 0 to 1 would not fit a byte. With
    // an identity matrix whose alpha factor is 0.5, alpha 255 gives 127.5, which lround takes to
    // 128.
    out[j] = static_cast<BYTE>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  }
  return Color::MakeARGB(out[3], out[0], out[1], out[2]);
}

// ---- brushes and pens -------------------------------------------------------------------
Brush::~Brush() = default;
// Clears the status on reading, like ImageAttributes::GetLastStatus, so a caller must keep the
// value if it needs it twice.
Status Brush::GetLastStatus() const {
  Status s = last_;
  last_ = Ok;
  return s;
}

SolidBrush::SolidBrush(const Color& color) : color_(color) {
  if (!detail::Started()) last_ = GdiplusNotInitialized;
}
Brush* SolidBrush::Clone() const { return new SolidBrush(*this); }
Status SolidBrush::GetColor(Color* color) const {
  // A null pointer is reported through the return value alone; last_ is left untouched.
  if (!color) return InvalidParameter;
  *color = color_;
  return Ok;
}
Status SolidBrush::SetColor(const Color& color) {
  color_ = color;
  return Ok;
}

LinearGradientBrush::LinearGradientBrush(const PointF& p1, const PointF& p2, const Color& c1, const Color& c2)
    : p1_(p1), p2_(p2), c1_(c1), c2_(c2) {
  if (!detail::Started()) last_ = GdiplusNotInitialized;
  if (p1.X == p2.X && p1.Y == p2.Y) last_ = OutOfMemory;  // GDI+'s answer for a degenerate line
  // The rectangle is the bounding box of the colour line, so a horizontal or vertical line gives
  // it a zero side: (10,20) to (60,20) yields x 10, y 20, width 50, height 0.
  rect_ = RectF(std::min(p1.X, p2.X), std::min(p1.Y, p2.Y), std::fabs(p2.X - p1.X), std::fabs(p2.Y - p1.Y));
}
LinearGradientBrush::LinearGradientBrush(const Point& p1, const Point& p2, const Color& c1, const Color& c2)
    : LinearGradientBrush(PointF(p1), PointF(p2), c1, c2) {}
LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, LinearGradientMode mode)
    : LinearGradientBrush(rect, c1, c2,
                          mode == LinearGradientModeVertical           ? 90.0f
                          : mode == LinearGradientModeForwardDiagonal  ? 45.0f
                          : mode == LinearGradientModeBackwardDiagonal ? 135.0f
                                                                       : 0.0f) {}
LinearGradientBrush::LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, LinearGradientMode mode)
    : LinearGradientBrush(RectF(rect), c1, c2, mode) {}
LinearGradientBrush::LinearGradientBrush(const Rect& rect, const Color& c1, const Color& c2, REAL angle, BOOL scalable)
    : LinearGradientBrush(RectF(rect), c1, c2, angle, scalable) {}
LinearGradientBrush::LinearGradientBrush(const RectF& rect, const Color& c1, const Color& c2, REAL angle, BOOL)
    : rect_(rect), c1_(c1), c2_(c2) {
  // Both checks only set the status, and the later one wins. FromAngle still runs after a failure,
  // so the end points hold values in any case.
  if (!detail::Started()) last_ = GdiplusNotInitialized;
  if (rect.Width <= 0 || rect.Height <= 0) last_ = OutOfMemory;
  FromAngle(rect, angle);
}

// The colour line crosses the rectangle's centre at the angle and spans the
// projections of its corners, so the corners get the end colours.
void LinearGradientBrush::FromAngle(const RectF& r, REAL angle) {
  // The angle is in degrees and, with y growing downwards, turns clockwise on screen. (dx, dy) is
  // the unit vector along the colour line, so 0 runs left to right and 90 runs top to bottom.
  double a = angle * M_PI / 180.0, dx = std::cos(a), dy = std::sin(a);
  double cx = r.X + r.Width / 2.0, cy = r.Y + r.Height / 2.0;
  // Zero is a sound start for both limits: the corners lie symmetrically about the centre, so
  // their projections always fall on both sides of it or on it.
  double lo = 0, hi = 0;
  for (double x : {r.X - cx, r.X + r.Width - cx})
    for (double y : {r.Y - cy, r.Y + r.Height - cy}) {
      // The dot product is the corner's signed distance along the line. For a 100 by 50 rectangle
      // at the origin and 45 degrees, the extremes are about -53.03 and 53.03, which puts the end
      // points at (12.5, -12.5) and (87.5, 62.5), outside the rectangle itself.
      double t = x * dx + y * dy;
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
  p1_ = PointF(static_cast<REAL>(cx + dx * lo), static_cast<REAL>(cy + dy * lo));
  p2_ = PointF(static_cast<REAL>(cx + dx * hi), static_cast<REAL>(cy + dy * hi));
}

Brush* LinearGradientBrush::Clone() const { return new LinearGradientBrush(*this); }
Status LinearGradientBrush::GetLinearColors(Color* colors) const {
  // The caller must supply room for two colours; the start colour is written first, then the end
  // colour.
  if (!colors) return InvalidParameter;
  colors[0] = c1_;
  colors[1] = c2_;
  return Ok;
}
Status LinearGradientBrush::SetLinearColors(const Color& c1, const Color& c2) {
  c1_ = c1;
  c2_ = c2;
  return Ok;
}
Status LinearGradientBrush::GetRectangle(RectF* rect) const {
  if (!rect) return InvalidParameter;
  *rect = rect_;
  return Ok;
}
Status LinearGradientBrush::SetWrapMode(WrapMode mode) {
  // Clamp is not a legal wrap mode for a gradient brush, so the old mode stays in force. Of the
  // modes that are stored, SetBrush repeats the gradient for tile and mirrors it for the others.
  if (mode == WrapModeClamp) return InvalidParameter;
  wrap_ = mode;
  return Ok;
}

Pen::Pen(const Color& color, REAL width) : color_(color), width_(width) {
  if (!detail::Started()) last_ = GdiplusNotInitialized;
  // Written as a negated comparison so that a NaN width is caught too, which width < 0 would let
  // through. Zero is allowed, and Stroke widens it to one unit.
  if (!(width >= 0)) last_ = InvalidParameter;
}
// The pen keeps a colour, not the brush, so the brush may be changed or deleted afterwards. A
// gradient brush gives its start colour. A null brush fails both casts and ends in
// InvalidParameter, like a brush of an unknown kind.
Pen::Pen(const Brush* brush, REAL width) : Pen(Color(), width) {
  if (const auto* s = dynamic_cast<const SolidBrush*>(brush)) {
    s->GetColor(&color_);
  } else if (const auto* g = dynamic_cast<const LinearGradientBrush*>(brush)) {
    Color c[2];
    g->GetLinearColors(c);
    color_ = c[0];
  } else {
    last_ = InvalidParameter;
  }
}
Pen* Pen::Clone() const { return new Pen(*this); }
Status Pen::SetWidth(REAL width) {
  if (!(width >= 0)) return InvalidParameter;
  width_ = width;
  return Ok;
}
Status Pen::SetColor(const Color& color) {
  color_ = color;
  return Ok;
}
Status Pen::GetColor(Color* color) const {
  if (!color) return InvalidParameter;
  *color = color_;
  return Ok;
}
Status Pen::GetLastStatus() const {
  Status s = last_;
  last_ = Ok;
  return s;
}

// ---- paths ---------------------------------------------------------------------------------
GraphicsPath::GraphicsPath(FillMode fillMode) : fillMode_(fillMode) {
  if (!detail::Started()) last_ = GdiplusNotInitialized;
}
GraphicsPath* GraphicsPath::Clone() const { return new GraphicsPath(*this); }
// Gives the point list that the next line segment should extend. A new figure begins after
// StartFigure, on an empty path, and behind a closed figure or an ellipse, whose two stored points
// are box corners and must not be mixed with line points.
std::vector<PointF>& GraphicsPath::OpenFigure() {
  if (startNew_ || figures_.empty() || figures_.back().closed || figures_.back().ellipse) {
    figures_.emplace_back();
    startNew_ = false;
  }
  return figures_.back().points;
}
Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
  auto& pts = OpenFigure();
  // The start point is dropped when the figure already ends there, so (0,0)-(10,0) followed by
  // (10,0)-(10,5) stores three points. If it differs, it is appended, and the gap between the two
  // segments becomes a line of the figure.
  if (pts.empty() || pts.back().X != x1 || pts.back().Y != y1) pts.emplace_back(x1, y1);
  pts.emplace_back(x2, y2);
  return Ok;
}
Status GraphicsPath::AddLine(INT x1, INT y1, INT x2, INT y2) {
  return AddLine(static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
}
Status GraphicsPath::AddLine(const Point& p1, const Point& p2) { return AddLine(p1.X, p1.Y, p2.X, p2.Y); }
Status GraphicsPath::AddLine(const PointF& p1, const PointF& p2) { return AddLine(p1.X, p1.Y, p2.X, p2.Y); }
Status GraphicsPath::AddLines(const PointF* points, INT count) {
  // At least two points are needed for one segment. The error is both kept in last_ and returned,
  // and the path is left unchanged.
  if (!points || count < 2) return last_ = InvalidParameter;
  // Neighbouring segments share an end point and AddLine drops the repeat, so a fresh figure ends
  // up with exactly count points.
  for (INT i = 1; i < count; ++i) AddLine(points[i - 1], points[i]);
  return Ok;
}
Status GraphicsPath::AddLines(const Point* points, INT count) {
  if (!points || count < 2) return last_ = InvalidParameter;
  for (INT i = 1; i < count; ++i) AddLine(points[i - 1], points[i]);
  return Ok;
}
Status GraphicsPath::AddRectangle(const RectF& r) {
  Figure f;
  f.points = {PointF(r.X, r.Y), PointF(r.X + r.Width, r.Y), PointF(r.X + r.Width, r.Y + r.Height),
              PointF(r.X, r.Y + r.Height)};
  // A rectangle is a closed figure of its own, so later lines start a new one, and a figure that
  // was open before it can no longer be continued.
  f.closed = true;
  figures_.push_back(std::move(f));
  return Ok;
}
Status GraphicsPath::AddRectangle(const Rect& r) { return AddRectangle(RectF(r)); }
Status GraphicsPath::AddEllipse(const RectF& r) {
  Figure f;
  // Only the two opposite corners of the bounding box are stored, flagged by ellipse; AddFigures
  // turns them into a curve. Code that walks the points must test that flag first.
  f.points = {PointF(r.X, r.Y), PointF(r.X + r.Width, r.Y + r.Height)};
  f.closed = true;
  f.ellipse = true;
  figures_.push_back(std::move(f));
  return Ok;
}
Status GraphicsPath::AddEllipse(INT x, INT y, INT width, INT height) {
  return AddEllipse(RectF(Rect(x, y, width, height)));
}
Status GraphicsPath::StartFigure() {
  startNew_ = true;
  return Ok;
}
Status GraphicsPath::CloseFigure() {
  // Marks the last figure only and does nothing on an empty path. No startNew_ is needed, because
  // OpenFigure already refuses to extend a closed figure.
  if (!figures_.empty()) figures_.back().closed = true;
  return Ok;
}
Status GraphicsPath::Reset() {
  figures_.clear();
  startNew_ = true;
  return Ok;
}
INT GraphicsPath::GetPointCount() const {
  std::size_t n = 0;
  // An ellipse counts as the 13 points GDI+ uses for it, four Bézier arcs of three points each
  // plus the start, though only two are stored here. A path with one rectangle and one ellipse
  // reports 4 + 13 = 17.
  for (const Figure& f : figures_) n += f.ellipse ? 13 : f.points.size();
  return static_cast<INT>(n);
}
Status GraphicsPath::SetFillMode(FillMode mode) {
  fillMode_ = mode;
  return Ok;
}
Status GraphicsPath::GetLastStatus() const {
  Status s = last_;
  last_ = Ok;
  return s;
}

// ---- graphics ------------------------------------------------------------------------------
Graphics::Graphics(HDC dc) : dc_(dc) {
  // The handle is only checked here. Draw looks it up again on every call, so a DC that has gone
  // in the meantime shows up as InvalidParameter there.
  if (!detail::Started())
    last_ = GdiplusNotInitialized;
  else if (!orv::gdi::detail::FindDC(dc))
    last_ = InvalidParameter;
}
Graphics::Graphics(Image* image) : image_(image) {
  // The order of the tests matters: the image is not touched unless the library is started and the
  // pointer is non-null. Draw goes back to the image on every call, so it must outlive this
  // object.
  if (!detail::Started())
    last_ = GdiplusNotInitialized;
  else if (!image || image->Data().width <= 0)
    last_ = InvalidParameter;
}
// The result is non-null even for a bad DC; the caller has to ask GetLastStatus to learn of a
// failure, and owns the object.
Graphics* Graphics::FromHDC(HDC dc) { return new Graphics(dc); }
Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }
Graphics::~Graphics() = default;

Status Graphics::SetStatus(Status s) const {
  if (s != Ok) last_ = s;
  return s;
}
Status Graphics::GetLastStatus() const {
  Status s = last_;
  last_ = Ok;
  return s;
}

// Runs fn(cr) on the target; fn returns the box it touched, in the user
// space it was given.
template <class Fn>
Status Graphics::Draw(Fn&& fn) {
  // Only a missing startup or a missing target stops a draw. Any other error still waiting in
  // last_ does not, so one failed call does not block those after it.
  if (last_ == GdiplusNotInitialized || (!dc_ && !image_)) return SetStatus(last_ != Ok ? last_ : InvalidParameter);
  // Every call gets a fresh cairo context with default settings, so the modes of this Graphics are
  // applied each time. This happens before fn runs, which lets a callback override them, as Clear
  // does with the operator.
  auto setup = [this](cairo_t* cr) {
    cairo_set_antialias(cr, smoothing_ == SmoothingModeAntiAlias || smoothing_ == SmoothingModeHighQuality
                                ? CAIRO_ANTIALIAS_DEFAULT
                                : CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, compositing_ == CompositingModeSourceCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
  };
  if (image_) {
    detail::ImageData& d = image_->Data();
    // The lock is tried, not waited for: a bitmap in use by another call gives ObjectBusy at once.
    // DrawImageCore already holds the source's lock at this point, and since neither lock waits,
    // two threads drawing A onto B and B onto A cannot deadlock.
    std::unique_lock<std::mutex> busy(d.busy, std::try_to_lock);
    if (!busy) return SetStatus(ObjectBusy);
    if (d.locked) return SetStatus(WrongState);
    cairo_surface_t* target = d.Surface();
    if (!target) return SetStatus(OutOfMemory);
    cairo_t* cr = cairo_create(target);
    setup(cr);
    Box b = fn(cr);
    cairo_destroy(cr);
    // Rounding outwards keeps partly covered edge pixels: a box from 2.3 to 5.6 is taken back as 2
    // to 6.
    d.TakeBack(static_cast<int>(std::floor(b.x0)), static_cast<int>(std::floor(b.y0)),
               static_cast<int>(std::ceil(b.x1)), static_cast<int>(std::ceil(b.y1)));
    return Ok;
  }
  auto dc = orv::gdi::detail::FindDC(dc_);
  if (!dc) return SetStatus(InvalidParameter);
  // The lock must last as long as cairo may touch the pixels. It is declared before the surface
  // below, so the surface is destroyed first and the lock released after it.
  orv::gdi::detail::Locked locked(*dc);
  if (!locked.ok()) return SetStatus(Win32Error);
  orv::gdi::detail::Target& t = locked.target();
  orv::gdi::Surface& s = *t.s;
  // With everything clipped away the call succeeds without running fn, so callers must not rely on
  // side effects of their callback.
  if (t.clip.Empty()) return Ok;
  // Wraps the DC's own pixel memory without copying, so cairo draws straight into it. RGB24 uses
  // 32 bits per pixel with the top byte unused, which is why that byte has to be cleaned up after
  // drawing.
  detail::SurfaceHandle surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(s.Row(0)),
                                                                    CAIRO_FORMAT_RGB24, s.Width(), s.Height(),
                                                                    static_cast<int>(s.Stride())));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return SetStatus(GenericError);
  cairo_t* cr = cairo_create(surface.get());
  // The clip rectangles are shifted by the target's origin into surface pixels, so they must be
  // added before cairo_translate below. cairo_clip also uses up the path, leaving fn to start with
  // an empty one.
  for (const RECT& r : t.clip.Rects())
    cairo_rectangle(cr, r.left + t.origin.x, r.top + t.origin.y, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
  const auto& st = dc->st;
  // The offset from the caller's coordinates to surface pixels. With a target origin of 10, a
  // viewport origin of 5 and a window origin of 2 it is 13, so x = 4 lands on pixel column 17.
  double ox = t.origin.x + st.viewportOrg.x - st.windowOrg.x, oy = t.origin.y + st.viewportOrg.y - st.windowOrg.y;
  cairo_translate(cr, ox, oy);
  setup(cr);
  Box b = fn(cr);
  cairo_destroy(cr);
  // Makes cairo finish any pending drawing before the loop below reads and changes the pixels
  // directly.
  cairo_surface_flush(surface.get());
  // Back to GDI's rule: 0 in the alpha byte of what was drawn.
  RECT cb = t.clip.Bounds();
  // Moves the box from user space to surface pixels with the same offset, rounds it outwards and
  // cuts it to the clip's bounding box and then to the surface. A left edge of 3.4 with offset 13
  // becomes column 16. The final cut keeps the loops inside the pixel memory.
  int x0 = std::max<int>(cb.left + t.origin.x, static_cast<int>(std::floor(b.x0 + ox)));
  int y0 = std::max<int>(cb.top + t.origin.y, static_cast<int>(std::floor(b.y0 + oy)));
  int x1 = std::min<int>(cb.right + t.origin.x, static_cast<int>(std::ceil(b.x1 + ox)));
  int y1 = std::min<int>(cb.bottom + t.origin.y, static_cast<int>(std::ceil(b.y1 + oy)));
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, s.Width()), y1 = std::min(y1, s.Height());
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* row = s.Row(y);
    for (int x = x0; x < x1; ++x) {
      row[x] &= 0x00FFFFFFu;
      // Cairo may have written blended colours into a monochrome surface, so each touched pixel is
      // put through MonoOf, after its alpha byte has been cleared.
      if (s.mono) row[x] = orv::gdi::detail::MonoOf(row[x]);
    }
  }
  return Ok;
}

Status Graphics::Clear(const Color& color) {
  return Draw([&](cairo_t* cr) {
    // Overrides the compositing mode that setup chose. With the blending operator a transparent
    // colour would change nothing, whereas a clear has to replace what is there, alpha included.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetColor(cr, color);
    cairo_paint(cr);
    double x0, y0, x1, y1;
    // The paint covers the whole clip, so the clip's extents are the touched box. Cairo reports
    // them in user space, which is what Draw expects.
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return Box{x0, y0, x1, y1};
  });
}

namespace {

// Puts the path's figures into cr (offset: pixel-centre shift for strokes).
void AddFigures(cairo_t* cr, const GraphicsPath& path, double offset) {
  for (const GraphicsPath::Figure& f : path.Figures()) {
    if (f.points.empty()) continue;
    if (f.ellipse) {
      double x = f.points[0].X + offset, y = f.points[0].Y + offset;
      double w = f.points[1].X - f.points[0].X, h = f.points[1].Y - f.points[0].Y;
      // An empty or inverted box draws nothing. It must be skipped before scaling, since a zero
      // scale would put the cairo context into an error state.
      if (w <= 0 || h <= 0) continue;
      cairo_save(cr);
      // Builds the ellipse as a unit circle under a moved and scaled matrix. A 40 by 20 box at
      // (10,20) with offset 0.5 gets centre (30.5, 30.5) and scale (20, 10). The matrix is
      // restored before any stroking, so the pen's width is not stretched with it.
      cairo_translate(cr, x + w / 2, y + h / 2);
      cairo_scale(cr, w / 2, h / 2);
      // Starts the arc without a current point; otherwise cairo would draw a line from the end of
      // the previous figure to the arc's start.
      cairo_new_sub_path(cr);
      cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
      cairo_close_path(cr);
      cairo_restore(cr);
      continue;
    }
    cairo_move_to(cr, f.points[0].X + offset, f.points[0].Y + offset);
    for (std::size_t i = 1; i < f.points.size(); ++i) cairo_line_to(cr, f.points[i].X + offset, f.points[i].Y + offset);
    if (f.closed) cairo_close_path(cr);
  }
}

// A brush as a cairo source; false for an unknown brush.
bool SetBrush(cairo_t* cr, const Brush* brush) {
  // A null brush fails both casts and so falls through to false, just as an unknown kind does. The
  // context's source is then left unchanged.
  if (const auto* s = dynamic_cast<const SolidBrush*>(brush)) {
    Color c;
    s->GetColor(&c);
    SetColor(cr, c);
    return true;
  }
  if (const auto* g = dynamic_cast<const LinearGradientBrush*>(brush)) {
    Color c[2];
    g->GetLinearColors(c);
    PointF a = g->Start(), b = g->End();
    cairo_pattern_t* p = cairo_pattern_create_linear(a.X, a.Y, b.X, b.Y);
    // The loop index doubles as the stop's offset: the first colour sits at 0, the start point,
    // and the second at 1, the end point.
    for (int i = 0; i < 2; ++i)
      cairo_pattern_add_color_stop_rgba(p, i, c[i].GetR() / 255.0, c[i].GetG() / 255.0, c[i].GetB() / 255.0,
                                        c[i].GetA() / 255.0);
    cairo_pattern_set_extend(p, g->GetWrapMode() == WrapModeTile ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_REFLECT);
    cairo_set_source(cr, p);
    // cairo_set_source holds its own reference, so this drops only ours and the pattern lives on
    // for as long as the context needs it.
    cairo_pattern_destroy(p);
    return true;
  }
  return false;
}

}  // namespace

Status Graphics::Stroke(const Pen* pen, const GraphicsPath& path) {
  if (!pen) return SetStatus(InvalidParameter);
  Color color;
  pen->GetColor(&color);
  // A stroke is at least one unit wide, so a pen of width 0 still draws a visible line.
  double width = std::max(1.0, static_cast<double>(pen->GetWidth()));
  // Cairo's whole coordinates lie on pixel edges, while by default GDI+ puts them at pixel
  // centres. Shifting by 0.5 makes a one-wide line at y = 5 cover 5 to 6, one full pixel row,
  // instead of straddling 4.5 to 5.5. The half-pixel modes keep the edge meaning and need no
  // shift.
  double offset = pixelOffset_ == PixelOffsetModeHalf || pixelOffset_ == PixelOffsetModeHighQuality ? 0.0 : 0.5;
  return Draw([&](cairo_t* cr) {
    SetColor(cr, color);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    AddFigures(cr, path, offset);
    double x0, y0, x1, y1;
    // The extents must be asked for before cairo_stroke, which clears the path. The box returned
    // below is one unit larger on each side as a margin for edge pixels.
    cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    cairo_stroke(cr);
    return Box{x0 - 1, y0 - 1, x1 + 1, y1 + 1};
  });
}

Status Graphics::Fill(const Brush* brush, const GraphicsPath& path) {
  if (!brush) return SetStatus(InvalidParameter);
  return Draw([&](cairo_t* cr) {
    if (!SetBrush(cr, brush)) return Box{0, 0, 0, 0};
    // The rule decides what overlapping figures do. With one rectangle inside another, even-odd
    // leaves a hole, while winding fills both, because AddRectangle lists the corners in the same
    // direction each time.
    cairo_set_fill_rule(cr, path.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    // Fills take no half-pixel shift: the coordinates are the area's edges, so x = 2 with width 4
    // covers exactly columns 2 to 5.
    AddFigures(cr, path, 0.0);
    double x0, y0, x1, y1;
    cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    cairo_fill(cr);
    return Box{x0 - 1, y0 - 1, x1 + 1, y1 + 1};
  });
}

Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  GraphicsPath p;
  p.AddLine(x1, y1, x2, y2);
  return Stroke(pen, p);
}
Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
  return DrawLine(pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2), static_cast<REAL>(y2));
}
Status Graphics::DrawLine(const Pen* pen, const Point& p1, const Point& p2) {
  return DrawLine(pen, p1.X, p1.Y, p2.X, p2.Y);
}
Status Graphics::DrawLine(const Pen* pen, const PointF& p1, const PointF& p2) {
  return DrawLine(pen, p1.X, p1.Y, p2.X, p2.Y);
}
Status Graphics::DrawLines(const Pen* pen, const Point* points, INT count) {
  GraphicsPath p;
  // The path is local, so its own status would be lost; the error is recorded on this Graphics
  // instead.
  if (p.AddLines(points, count) != Ok) return SetStatus(InvalidParameter);
  return Stroke(pen, p);
}
Status Graphics::DrawRectangle(const Pen* pen, const RectF& r) {
  GraphicsPath p;
  p.AddRectangle(r);
  return Stroke(pen, p);
}
Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL w, REAL h) {
  return DrawRectangle(pen, RectF(x, y, w, h));
}
Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT w, INT h) {
  return DrawRectangle(pen, RectF(Rect(x, y, w, h)));
}
Status Graphics::DrawRectangle(const Pen* pen, const Rect& r) { return DrawRectangle(pen, RectF(r)); }
Status Graphics::DrawEllipse(const Pen* pen, INT x, INT y, INT w, INT h) {
  GraphicsPath p;
  p.AddEllipse(x, y, w, h);
  return Stroke(pen, p);
}
Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
  if (!path) return SetStatus(InvalidParameter);
  return Stroke(pen, *path);
}
Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
  GraphicsPath p;
  p.AddRectangle(r);
  return Fill(brush, p);
}
Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h) {
  return FillRectangle(brush, RectF(x, y, w, h));
}
Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT w, INT h) {
  return FillRectangle(brush, RectF(Rect(x, y, w, h)));
}
Status Graphics::FillRectangle(const Brush* brush, const Rect& r) { return FillRectangle(brush, RectF(r)); }
Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT w, INT h) {
  GraphicsPath p;
  p.AddEllipse(x, y, w, h);
  return Fill(brush, p);
}
Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
  if (!path) return SetStatus(InvalidParameter);
  return Fill(brush, *path);
}

// ---- images ------------------------------------------------------------------------------------
Status Graphics::DrawImageCore(Image* image, const RectF& dest, const RectF& src, const ImageAttributes* attributes) {
  if (!image) return SetStatus(InvalidParameter);
  detail::ImageData& d = image->Data();
  if (d.width <= 0 || d.locked) return SetStatus(d.locked ? WrongState : InvalidParameter);
  // Nothing to draw counts as success. This test also keeps the divisions by the destination size
  // further down away from zero. A negative destination size passes, and mirrors the image.
  if (dest.Width == 0 || dest.Height == 0 || src.Width <= 0 || src.Height <= 0) return Ok;
  // Drawing an image onto itself is refused before locking, since Draw would try to take the same
  // mutex that this function already holds.
  if (image == image_) return SetStatus(InvalidParameter);
  std::unique_lock<std::mutex> busy(d.busy, std::try_to_lock);
  if (!busy) return SetStatus(ObjectBusy);
  // The source area as a surface of its own, so the edges extend from it.
  int sx = static_cast<int>(std::floor(src.X)), sy = static_cast<int>(std::floor(src.Y));
  // The source area is widened to whole pixels and then cut to the image: x 2.5 with width 3 takes
  // columns 2 up to, not including, 6. The fraction lost here is put back in the pattern matrix.
  int sx1 = static_cast<int>(std::ceil(src.X + src.Width)), sy1 = static_cast<int>(std::ceil(src.Y + src.Height));
  sx = std::clamp(sx, 0, d.width), sy = std::clamp(sy, 0, d.height);
  sx1 = std::clamp(sx1, 0, d.width), sy1 = std::clamp(sy1, 0, d.height);
  // A source area that lies wholly outside the image draws nothing and succeeds.
  if (sx1 <= sx || sy1 <= sy) return Ok;
  detail::SurfaceHandle piece;
  cairo_surface_t* whole = d.Surface();
  if (!whole) return SetStatus(OutOfMemory);
  if (attributes && !attributes->Identity()) {
    piece.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sx1 - sx, sy1 - sy));
    auto* base = cairo_image_surface_get_data(piece.get());
    int stride = cairo_image_surface_get_stride(piece.get());
    for (int y = sy; y < sy1; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(base + static_cast<std::ptrdiff_t>(y - sy) * stride);
      // The key and the matrix are defined on straight colours, so they read the image's argb
      // values and not its cairo surface; the result is premultiplied afterwards, as an ARGB32
      // surface requires.
      for (int x = sx; x < sx1; ++x) row[x - sx] = detail::Premultiply(attributes->Apply(d.argb[d.Index(x, y)]));
    }
    // The pixels were written without cairo's knowledge, so it has to be told before the surface
    // is used as a source.
    cairo_surface_mark_dirty(piece.get());
  } else if (sx == 0 && sy == 0 && sx1 == d.width && sy1 == d.height) {
    // piece gives up one reference when it goes, so it takes an extra one here; otherwise it would
    // release the surface that belongs to the image.
    piece.reset(cairo_surface_reference(whole));
  } else {
    piece.reset(cairo_surface_create_for_rectangle(whole, sx, sy, sx1 - sx, sy1 - sy));
  }
  cairo_filter_t filter;
  switch (interpolation_) {
    case InterpolationModeNearestNeighbor:
      filter = CAIRO_FILTER_NEAREST;
      break;
    case InterpolationModeHighQuality:
    case InterpolationModeHighQualityBilinear:
    case InterpolationModeHighQualityBicubic:
    case InterpolationModeBicubic:
      filter = CAIRO_FILTER_GOOD;
      break;
    default:
      filter = CAIRO_FILTER_BILINEAR;
      break;
  }
  // Runs with the source's lock still held and piece still alive, because the callback reads the
  // source pixels through it.
  return Draw([&](cairo_t* cr) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(piece.get());
    // User space to pattern space: dest rect onto the source rect.
    cairo_matrix_t m;
    // Cairo applies these steps in reverse order of the calls: move by the destination origin,
    // scale, then add the source offset within the piece. With destination x 100 and width 40,
    // source x 10.5 and width 20, and sx 10, user x 120 goes to 20, to 10, to 10.5.
    cairo_matrix_init_translate(&m, src.X - sx, src.Y - sy);
    cairo_matrix_scale(&m, src.Width / dest.Width, src.Height / dest.Height);
    cairo_matrix_translate(&m, -dest.X, -dest.Y);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_filter(p, filter);
    // Samples beyond the edge repeat the edge pixels. Without this the filter would blend in
    // transparency, and a scaled image would have faded borders.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, p);
    // The matrix keeps the sign of a negative size, but the area to fill is put in order so that
    // the returned box has its smaller corner first.
    double x0 = std::min(dest.X, dest.X + dest.Width), y0 = std::min(dest.Y, dest.Y + dest.Height);
    double x1 = std::max(dest.X, dest.X + dest.Width), y1 = std::max(dest.Y, dest.Y + dest.Height);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    return Box{x0, y0, x1, y1};
  });
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
  // Tested here as well as in DrawImageCore, because the size is read from the image before that
  // call.
  if (!image) return SetStatus(InvalidParameter);
  auto w = static_cast<REAL>(image->GetWidth()), h = static_cast<REAL>(image->GetHeight());
  return DrawImageCore(image, RectF(x, y, w, h), RectF(0, 0, w, h), nullptr);
}
Status Graphics::DrawImage(Image* image, INT x, INT y) {
  return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y));
}
Status Graphics::DrawImage(Image* image, const Point& p) { return DrawImage(image, p.X, p.Y); }
Status Graphics::DrawImage(Image* image, const PointF& p) { return DrawImage(image, p.X, p.Y); }
Status Graphics::DrawImage(Image* image, const RectF& dest) {
  if (!image) return SetStatus(InvalidParameter);
  auto w = static_cast<REAL>(image->GetWidth()), h = static_cast<REAL>(image->GetHeight());
  return DrawImageCore(image, dest, RectF(0, 0, w, h), nullptr);
}
Status Graphics::DrawImage(Image* image, const Rect& dest) { return DrawImage(image, RectF(dest)); }
Status Graphics::DrawImage(Image* image, INT x, INT y, INT w, INT h) {
  return DrawImage(image, RectF(Rect(x, y, w, h)));
}
Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL w, REAL h) { return DrawImage(image, RectF(x, y, w, h)); }
Status Graphics::DrawImage(Image* image, INT x, INT y, INT srcx, INT srcy, INT srcw, INT srch, Unit unit) {
  if (unit != UnitPixel) return SetStatus(NotImplemented);
  // The destination takes the source's width and height, so this overload copies without scaling.
  return DrawImageCore(image, RectF(Rect(x, y, srcw, srch)), RectF(Rect(srcx, srcy, srcw, srch)), nullptr);
}
Status Graphics::DrawImage(Image* image, const Rect& dest, INT srcx, INT srcy, INT srcw, INT srch, Unit unit,
                           const ImageAttributes* attributes, DrawImageAbort, void*) {
  if (unit != UnitPixel) return SetStatus(NotImplemented);
  return DrawImageCore(image, RectF(dest), RectF(Rect(srcx, srcy, srcw, srch)), attributes);
}
Status Graphics::DrawImage(Image* image, const RectF& dest, REAL srcx, REAL srcy, REAL srcw, REAL srch, Unit unit,
                           const ImageAttributes* attributes, DrawImageAbort, void*) {
  if (unit != UnitPixel) return SetStatus(NotImplemented);
  return DrawImageCore(image, dest, RectF(srcx, srcy, srcw, srch), attributes);
}

// ---- text --------------------------------------------------------------------------------
// A laid-out string: its coverage (0..255 per pixel) and where it goes.
struct Graphics::TextLayout {
  // x and y place the coverage in user space; cover holds w times h bytes, row after row without
  // padding, and stays empty when there is nothing to draw. bounds is the measured box in
  // fractions and may differ from the coverage box, which spans the full layout width.
  int x = 0, y = 0, w = 0, h = 0;
  std::vector<std::uint8_t> cover;
  RectF bounds;
  INT fitted = 0, lines = 0;
};

REAL Graphics::GetDpiX() const {
  // An image target has no DC to ask, so it falls through to 96, as does a DC that reports no
  // positive value.
  int d = dc_ ? GetDeviceCaps(dc_, LOGPIXELSX) : 0;
  return d > 0 ? static_cast<REAL>(d) : 96.0f;
}
REAL Graphics::GetDpiY() const {
  int d = dc_ ? GetDeviceCaps(dc_, LOGPIXELSY) : 0;
  return d > 0 ? static_cast<REAL>(d) : 96.0f;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
  if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit) return SetStatus(InvalidParameter);
  textHint_ = hint;
  return Ok;
}

Status Graphics::LayOut(const WCHAR* string, INT length, const Font* font, const RectF& layout,
                        const StringFormat* format, TextLayout* out) const {
  // This method returns its errors without recording them; DrawString and MeasureString pass them
  // to SetStatus.
  if (last_ == GdiplusNotInitialized) return last_;
  if (!string || !font || !out || !font->IsAvailable() || length < -1) return InvalidParameter;
  // A length of -1 means the string ends at its first zero. With an explicit length, trailing
  // zeros are removed below, so a count that includes the terminator does not add characters.
  std::wstring text = length < 0 ? std::wstring(string) : std::wstring(string, static_cast<std::size_t>(length));
  while (!text.empty() && text.back() == 0) text.pop_back();
  const StringFormat plain;
  const StringFormat& f = format ? *format : plain;
  // A width of zero means the text is placed at a point instead of in a box. Wrapping, trimming
  // and clipping then do not apply, and the alignments work around that point.
  const bool boxed = layout.Width > 0;
  const bool clip = boxed && layout.Height > 0 && !(f.GetFormatFlags() & StringFormatFlagsNoClip);

  LOGFONTW lf{};
  // A negative height asks GDI for the em size and not the taller cell height. The minimum of 1
  // matters because 0 would select a default size. An em of 15.6 pixels gives -16.
  lf.lfHeight = -std::max<LONG>(1, std::lround(font->EmPixels(GetDpiY())));
  lf.lfWeight = (font->GetStyle() & FontStyleBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (font->GetStyle() & FontStyleItalic) ? 1 : 0;
  lf.lfUnderline = (font->GetStyle() & FontStyleUnderline) ? 1 : 0;
  lf.lfStrikeOut = (font->GetStyle() & FontStyleStrikeout) ? 1 : 0;
  lf.lfCharSet = DEFAULT_CHARSET;
  // Copies at most LF_FACESIZE - 1 characters; copy adds no terminator, so the name relies on lf
  // having been zeroed above.
  font->FamilyName().copy(lf.lfFaceName, std::min<std::size_t>(font->FamilyName().size(), LF_FACESIZE - 1));

  // With no prefix handling an ampersand is drawn as it is, with hide it is dropped, and with 0
  // DrawText underlines the character after it.
  UINT fmt = f.GetHotkeyPrefix() == HotkeyPrefixNone ? DT_NOPREFIX
             : f.GetHotkeyPrefix() == HotkeyPrefixHide ? DT_HIDEPREFIX
                                                      : 0;
  if (boxed && !(f.GetFormatFlags() & StringFormatFlagsNoWrap)) fmt |= DT_WORDBREAK;
  if (boxed && f.GetAlignment() == StringAlignmentCenter) fmt |= DT_CENTER;
  if (boxed && f.GetAlignment() == StringAlignmentFar) fmt |= DT_RIGHT;
  if (boxed) {
    switch (f.GetTrimming()) {
      case StringTrimmingEllipsisCharacter: fmt |= DT_END_ELLIPSIS; break;
      case StringTrimmingEllipsisWord: fmt |= DT_WORD_ELLIPSIS; break;
      case StringTrimmingEllipsisPath: fmt |= DT_PATH_ELLIPSIS; break;
      default: break;
    }
  }

  HDC mdc = CreateCompatibleDC(nullptr);
  HFONT hf = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(mdc, hf);
  TEXTMETRICW tm{};
  GetTextMetricsW(mdc, &tm);
  RECT calc{0, 0, boxed ? static_cast<LONG>(std::ceil(layout.Width)) : 0, 0};
  // Measures without drawing: the box keeps the given width as its wrapping limit and DrawText
  // sets the height from the lines. Empty text skips this and gets size 0 by 0, so no coverage is
  // made for it.
  if (!text.empty()) DrawTextW(mdc, text.c_str(), static_cast<int>(text.size()), &calc, fmt | DT_CALCRECT);
  const int tw = text.empty() ? 0 : calc.right - calc.left, th = text.empty() ? 0 : calc.bottom - calc.top;

  // Where the text's box lies, from the alignments.
  const double boxW = boxed ? layout.Width : 0, boxH = layout.Height > 0 ? layout.Height : th;
  // For room 100 and size 40 this gives 0, 30 or 60 for near, centre and far. With room 0, as for
  // text at a point, centre gives -20 and far -40, so the text is centred on the point or ends at
  // it.
  auto along = [](StringAlignment a, double room, double size) {
    return a == StringAlignmentCenter ? (room - size) / 2 : a == StringAlignmentFar ? room - size : 0.0;
  };
  const double ax = along(f.GetAlignment(), boxW, tw), ay = along(f.GetLineAlignment(), boxed || layout.Height > 0 ? boxH : 0, th);
  out->bounds = RectF(static_cast<REAL>(layout.X + ax), static_cast<REAL>(layout.Y + ay), static_cast<REAL>(tw),
                      static_cast<REAL>(th));
  if (clip) {
    REAL l = std::max(out->bounds.X, layout.X), t = std::max(out->bounds.Y, layout.Y);
    REAL r = std::min(out->bounds.X + out->bounds.Width, layout.X + layout.Width);
    REAL b = std::min(out->bounds.Y + out->bounds.Height, layout.Y + layout.Height);
    // When text and layout do not overlap, the differences are negative; they are raised to 0 so
    // the box is empty and not inverted.
    out->bounds = RectF(l, t, std::max<REAL>(0, r - l), std::max<REAL>(0, b - t));
  }
  out->fitted = static_cast<INT>(text.size());
  // Rounds up, so a partly filled line counts: height 32 with line height 16 gives 2, height 35
  // gives 3.
  out->lines = tm.tmHeight > 0 ? (th + tm.tmHeight - 1) / tm.tmHeight : 0;

  // The coverage: white text on black through the platform's text.
  out->x = static_cast<int>(std::lround(boxed ? layout.X : layout.X + ax));
  // For boxed text the x above leaves ax out, because the bitmap is as wide as the layout and
  // DrawText does the horizontal alignment inside it; adding ax would shift the text twice.
  // Vertically the bitmap is only as tall as the text, so ay has to be added here.
  out->y = static_cast<int>(std::lround(layout.Y + ay));
  out->w = boxed ? static_cast<int>(std::ceil(layout.Width)) : tw;
  out->h = th;
  out->cover.clear();
  if (out->w > 0 && out->h > 0) {
    HBITMAP bmp = CreateBitmap(out->w, out->h, 1, 32, nullptr);
    orv::gdi::SurfacePtr surface = bmp ? orv::gdi::SurfaceOfBitmap(bmp) : nullptr;
    if (!surface) {
      // GDI objects have to be deselected before they are deleted, hence the old font goes back
      // first. Every exit after the DC is created must go through this same release.
      SelectObject(mdc, oldFont);
      DeleteObject(hf);
      DeleteDC(mdc);
      if (bmp) DeleteObject(bmp);
      return OutOfMemory;
    }
    HGDIOBJ oldBmp = SelectObject(mdc, bmp);
    SetTextColor(mdc, RGB(255, 255, 255));
    SetBkMode(mdc, TRANSPARENT);
    RECT r{0, 0, out->w, out->h};
    // Uses the same flags as the measuring call, apart from DT_CALCRECT, so lines break and align
    // as they were measured.
    DrawTextW(mdc, text.c_str(), static_cast<int>(text.size()), &r, fmt);
    const bool oneBit =
        textHint_ == TextRenderingHintSingleBitPerPixel || textHint_ == TextRenderingHintSingleBitPerPixelGridFit;
    out->cover.resize(static_cast<std::size_t>(out->w) * out->h);
    for (int y = 0; y < out->h; ++y)
      for (int x = 0; x < out->w; ++x) {
        // White on black makes a colour channel equal to the coverage; green stands for all three.
        // The single-bit hints turn it into all or nothing, with 127 giving 0 and 128 giving 255.
        std::uint8_t c = static_cast<std::uint8_t>((surface->Row(y)[x] >> 8) & 0xFF);
        out->cover[static_cast<std::size_t>(y) * out->w + x] = oneBit ? (c >= 128 ? 255 : 0) : c;
      }
    if (clip) {  // nothing outside the layout rectangle
      for (int y = 0; y < out->h; ++y)
        for (int x = 0; x < out->w; ++x) {
          // A pixel is kept if its centre lies inside the layout. For x 10 and width 20.3 the
          // bitmap is 21 wide, and the last column, centred at 30.5, is cleared because the layout
          // ends at 30.3.
          double ux = out->x + x + 0.5, uy = out->y + y + 0.5;
          if (ux < layout.X || uy < layout.Y || ux > layout.X + layout.Width || uy > layout.Y + layout.Height)
            out->cover[static_cast<std::size_t>(y) * out->w + x] = 0;
        }
    }
    SelectObject(mdc, oldBmp);
    DeleteObject(bmp);
  }
  SelectObject(mdc, oldFont);
  DeleteObject(hf);
  DeleteDC(mdc);
  return Ok;
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const RectF& layout,
                            const StringFormat* format, const Brush* brush) {
  if (!brush) return SetStatus(InvalidParameter);
  TextLayout t;
  Status s = LayOut(string, length, font, layout, format, &t);
  if (s != Ok) return SetStatus(s);
  if (t.cover.empty()) return Ok;
  // Cairo wants each A8 row padded to its own stride, for example 12 bytes for a width of 10. The
  // coverage has no padding, so it is copied row by row.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, t.w);
  std::vector<unsigned char> a8(static_cast<std::size_t>(stride) * t.h, 0);
  for (int y = 0; y < t.h; ++y)
    std::copy_n(t.cover.begin() + static_cast<std::ptrdiff_t>(y) * t.w, t.w, a8.begin() + static_cast<std::ptrdiff_t>(y) * stride);
  // The surface uses a8's memory without copying it. a8 is declared first and so outlives the
  // mask.
  detail::SurfaceHandle mask(cairo_image_surface_create_for_data(a8.data(), CAIRO_FORMAT_A8, t.w, t.h, stride));
  if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return SetStatus(OutOfMemory);
  // The callback can only return a box, so an unknown brush is reported through this flag and
  // turned into InvalidParameter after Draw has returned.
  bool known = true;
  s = Draw([&](cairo_t* cr) {
    if (!SetBrush(cr, brush)) {
      known = false;
      return Box{0, 0, 0, 0};
    }
    // Paints the brush through the coverage, so partial coverage and the brush's own alpha
    // multiply. The position is in whole units, which keeps the glyph pixels from being resampled.
    cairo_mask_surface(cr, mask.get(), t.x, t.y);
    return Box{static_cast<double>(t.x), static_cast<double>(t.y), static_cast<double>(t.x + t.w),
               static_cast<double>(t.y + t.h)};
  });
  return s != Ok ? s : known ? Ok : SetStatus(InvalidParameter);
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                            const StringFormat* format, const Brush* brush) {
  // A layout of size zero is how LayOut recognises text placed at a point.
  return DrawString(string, length, font, RectF(origin.X, origin.Y, 0, 0), format, brush);
}

Status Graphics::DrawString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                            const Brush* brush) {
  return DrawString(string, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const RectF& layout,
                               const StringFormat* format, RectF* bounding, INT* codepointsFitted,
                               INT* linesFilled) const {
  if (!bounding) return SetStatus(InvalidParameter);
  TextLayout t;
  // Runs the full layout, including rendering the coverage that is then thrown away, so measuring
  // costs nearly as much as drawing. The results are written only when it succeeds.
  Status s = LayOut(string, length, font, layout, format, &t);
  if (s != Ok) return SetStatus(s);
  *bounding = t.bounds;
  if (codepointsFitted) *codepointsFitted = t.fitted;
  if (linesFilled) *linesFilled = t.lines;
  return Ok;
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                               RectF* bounding) const {
  return MeasureString(string, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, bounding);
}

Status Graphics::MeasureString(const WCHAR* string, INT length, const Font* font, const PointF& origin,
                               const StringFormat* format, RectF* bounding) const {
  return MeasureString(string, length, font, RectF(origin.X, origin.Y, 0, 0), format, bounding);
}

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
  if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) return SetStatus(InvalidParameter);
  // Default, low and high quality are folded into concrete modes before storing, so the filter
  // choice in DrawImageCore sees bilinear or high-quality bicubic in their place.
  interpolation_ = mode == InterpolationModeDefault || mode == InterpolationModeLowQuality ? InterpolationModeBilinear
                   : mode == InterpolationModeHighQuality ? InterpolationModeHighQualityBicubic
                                                          : mode;
  return Ok;
}
Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  if (mode < SmoothingModeDefault || mode > SmoothingModeAntiAlias) return SetStatus(InvalidParameter);
  // Folds the aliases in the same way, leaving only none or antialiased for the named modes. An
  // out-of-range value is refused above and keeps the old setting.
  smoothing_ = mode == SmoothingModeDefault || mode == SmoothingModeHighSpeed ? SmoothingModeNone
               : mode == SmoothingModeHighQuality                             ? SmoothingModeAntiAlias
                                                                              : mode;
  return Ok;
}
Status Graphics::SetCompositingMode(CompositingMode mode) {
  compositing_ = mode;
  return Ok;
}
Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode) {
  if (mode < PixelOffsetModeDefault || mode > PixelOffsetModeHalf) return SetStatus(InvalidParameter);
  // Stored as given; Stroke turns it into its half-pixel shift.
  pixelOffset_ = mode;
  return Ok;
}

}  // namespace Gdiplus

// ---- flat API ----------------------------------------------------------------------------
using namespace Gdiplus;

namespace {
// Hands a new object out, or deletes it and gives its failure.
template <class T, class Out>
GpStatus Made(T* object, Out** out) {
  // Reading the status also clears it, so an object that is handed out starts with Ok. It has to
  // be read before the delete below. On failure the caller receives null and has nothing to free.
  Status s = object->GetLastStatus();
  if (s != Ok) {
    delete object;
    *out = nullptr;
    return s;
  }
  *out = object;
  return Ok;
}
}  // namespace

GpStatus GdipCreateFromHDC(HDC dc, GpGraphics** graphics) {
  return graphics ? Made(new Graphics(dc), graphics) : InvalidParameter;
}
GpStatus GdipDeleteGraphics(GpGraphics* graphics) {
  if (!graphics) return InvalidParameter;
  delete graphics;
  return Ok;
}
GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode) {
  return graphics ? graphics->SetSmoothingMode(mode) : InvalidParameter;
}
GpStatus GdipCreatePen1(ARGB color, REAL width, GpUnit unit, GpPen** pen) {
  if (!pen) return InvalidParameter;
  *pen = nullptr;
  // World and pixel units are treated alike, since the width goes to the stroke unchanged. The
  // output was set to null first, so it is defined on this exit too.
  if (unit != UnitWorld && unit != UnitPixel) return NotImplemented;
  return Made(new Pen(Color(color), width), pen);
}
GpStatus GdipDeletePen(GpPen* pen) {
  if (!pen) return InvalidParameter;
  delete pen;
  return Ok;
}
GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush) {
  return brush ? Made(new SolidBrush(Color(color)), brush) : InvalidParameter;
}
GpStatus GdipDeleteBrush(GpBrush* brush) {
  if (!brush) return InvalidParameter;
  delete brush;
  return Ok;
}
GpStatus GdipCreatePath(GpFillMode fillMode, GpPath** path) {
  return path ? Made(new GraphicsPath(fillMode), path) : InvalidParameter;
}
GpStatus GdipDeletePath(GpPath* path) {
  if (!path) return InvalidParameter;
  delete path;
  return Ok;
}
GpStatus GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2) {
  // The flat calls only test their handles and forward. A null handle has no object to hold an
  // error, so it is reported through the return value alone.
  return path ? path->AddLine(x1, y1, x2, y2) : InvalidParameter;
}
GpStatus GdipAddPathLineI(GpPath* path, INT x1, INT y1, INT x2, INT y2) {
  return path ? path->AddLine(x1, y1, x2, y2) : InvalidParameter;
}
GpStatus GdipStartPathFigure(GpPath* path) { return path ? path->StartFigure() : InvalidParameter; }
GpStatus GdipDrawPath(GpGraphics* graphics, GpPen* pen, GpPath* path) {
  // All three handles are tested before the call, so a null pen or path is not recorded on the
  // graphics object's status.
  return graphics && pen && path ? graphics->DrawPath(pen, path) : InvalidParameter;
}
GpStatus GdipDrawLineI(GpGraphics* graphics, GpPen* pen, INT x1, INT y1, INT x2, INT y2) {
  return graphics && pen ? graphics->DrawLine(pen, x1, y1, x2, y2) : InvalidParameter;
}
GpStatus GdipDrawRectangleI(GpGraphics* graphics, GpPen* pen, INT x, INT y, INT width, INT height) {
  return graphics && pen ? graphics->DrawRectangle(pen, x, y, width, height) : InvalidParameter;
}
GpStatus GdipFillRectangleI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height) {
  return graphics && brush ? graphics->FillRectangle(brush, x, y, width, height) : InvalidParameter;
}

namespace orv::gdiplus {
// Clones and other copies are included, so the count returns to zero only when each of them has
// been deleted as well. The counter is local to this source file, which is why the function has to
// live here.
std::size_t LiveObjectCount() { return Gdiplus::g_live.load(); }
}  // namespace orv::gdiplus
