// Framework basics: CPoint, CSize, CRect and the framework's small macros.
#pragma once

#include <utility>

#include "platform/gdi/gdi.h"
#include "platform/core/win_types.h"

#ifndef afx_msg
#define afx_msg
#endif
#ifndef AFXAPI
#define AFXAPI
#endif
#ifndef PASCAL
#define PASCAL
#endif
#ifndef AFX_CDECL
#define AFX_CDECL
#endif
#ifndef ASSERT
// The argument is dropped without being evaluated, so an expression with side effects must not
// stand inside it.
#define ASSERT(x) ((void)0)
#endif
#ifndef VERIFY
// Unlike ASSERT, this still evaluates its argument and only discards the value, so a needed call
// may stand inside it.
#define VERIFY(x) ((void)(x))
#endif
#ifndef ASSERT_VALID
#define ASSERT_VALID(x) ((void)0)
#endif
#ifndef TRACE
// The arguments vanish with the call, so nothing in them runs.
#define TRACE(...) ((void)0)
#endif
#ifndef UNUSED_ALWAYS
#define UNUSED_ALWAYS(x) ((void)(x))
#endif

class CSize;
class CRect;

// Adds no data to POINT. CRect depends on this when it views two of its coordinates as a CPoint.
class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int x0, int y0) : POINT{x0, y0} {}
  CPoint(POINT p) : POINT(p) {}  // NOLINT: implicit as in MFC
  CPoint(SIZE s) : POINT{s.cx, s.cy} {}
  // Unpacks mouse coordinates: x from the low word, y from the high word. The casts to short keep
  // the sign, so 0x0014FFF6 gives (-10, 20) and not (65526, 20). It is explicit so that a plain
  // integer does not turn into a point unnoticed.
  explicit CPoint(LPARAM l)
      : POINT{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(l))), static_cast<short>(HIWORD(static_cast<DWORD_PTR>(l)))} {}
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  void Offset(POINT p) { Offset(p.x, p.y); }
  void SetPoint(int x0, int y0) {
    x = x0;
    y = y0;
  }
  bool operator==(POINT p) const { return x == p.x && y == p.y; }
  bool operator!=(POINT p) const { return !(*this == p); }
  CPoint& operator+=(POINT p) {
    x += p.x;
    y += p.y;
    return *this;
  }
  CPoint& operator-=(POINT p) {
    x -= p.x;
    y -= p.y;
    return *this;
  }
  CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
  CPoint operator-(POINT p) const { return CPoint(x - p.x, y - p.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
};

// Has the same layout as SIZE and adds only operators and conversions.
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
  CSize(SIZE s) : SIZE(s) {}  // NOLINT
  CSize(POINT p) : SIZE{p.x, p.y} {}
  bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(SIZE s) const { return !(*this == s); }
  CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
  CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
  CSize& operator+=(SIZE s) {
    cx += s.cx;
    cy += s.cy;
    return *this;
  }
  void SetSize(int x, int y) {
    cx = x;
    cy = y;
  }
};

// Right and bottom lie just outside the area, so the width is right minus left. Nothing keeps the
// sides in order; until NormalizeRect is called, Width and Height may be negative.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT
  // The pointer is dereferenced at once and must not be null.
  CRect(LPCRECT r) : RECT(*r) {}     // NOLINT
  // Corner (10, 20) with size (30, 40) gives (10, 20, 40, 60).
  CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
  CRect(POINT tl, POINT br) : RECT{tl.x, tl.y, br.x, br.y} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // Returns a live view of left and top, not a copy, so writing to it moves that corner. It needs
  // the two fields to be adjacent and in the order of POINT.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
  const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
  // Integer division drops the fraction: sides 0 and 5 give 2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }

  // Empty means no positive width or no positive height. (5, 5, 5, 9) is empty but not null in the
  // sense of IsRectNull.
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  // Points on the left and top edges are inside; those on the right and bottom edges are not.
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  void SetRect(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  void SetRect(POINT tl, POINT br) { SetRect(tl.x, tl.y, br.x, br.y); }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void CopyRect(LPCRECT r) { *static_cast<RECT*>(this) = *r; }
  BOOL EqualRect(LPCRECT r) const { return ::EqualRect(this, r); }
  // Each side moves by the given amount, so dx = 2 makes the rectangle 4 wider. Negative values
  // shrink it.
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
  void InflateRect(int l, int t, int r, int b) {
    left -= l;
    top -= t;
    right += r;
    bottom += b;
  }
  // The argument serves as four separate margins, not as an area.
  void InflateRect(LPCRECT r) { InflateRect(r->left, r->top, r->right, r->bottom); }
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  void DeflateRect(SIZE s) { DeflateRect(s.cx, s.cy); }
  void DeflateRect(int l, int t, int r, int b) {
    left += l;
    top += t;
    right -= r;
    bottom -= b;
  }
  void DeflateRect(LPCRECT r) { DeflateRect(r->left, r->top, r->right, r->bottom); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
  void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
  void MoveToX(int x) {
    // The new right side needs the old width, so it is computed before left changes. Moving 10..30
    // to 100 sets right to 120, then left to 100.
    right = x + Width();
    left = x;
  }
  void MoveToY(int y) {
    bottom = y + Height();
    top = y;
  }
  void MoveToXY(int x, int y) {
    MoveToX(x);
    MoveToY(y);
  }
  void MoveToXY(POINT p) { MoveToXY(p.x, p.y); }
  // Makes width and height non-negative by swapping sides, as needed for a rectangle dragged up or
  // to the left.
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  // FALSE means the two do not overlap, and this rectangle is then empty.
  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
  // The result must be one rectangle, so b is cut away only where it spans a across its full width
  // or height; otherwise the result is a.
  BOOL SubtractRect(LPCRECT a, LPCRECT b) { return ::SubtractRect(this, a, b); }

  CRect& operator=(const RECT& r) {
    *static_cast<RECT*>(this) = r;
    return *this;
  }
  bool operator==(const RECT& r) const { return ::EqualRect(this, &r) != FALSE; }
  bool operator!=(const RECT& r) const { return !(*this == r); }
  void operator+=(POINT p) { OffsetRect(p); }
  void operator-=(POINT p) { OffsetRect(-p.x, -p.y); }
  // This rectangle is both a source and the destination. Without an overlap it ends up empty.
  void operator&=(const RECT& r) { ::IntersectRect(this, this, &r); }
  void operator|=(const RECT& r) { ::UnionRect(this, this, &r); }
  CRect operator+(POINT p) const {
    CRect c(*this);
    c.OffsetRect(p);
    return c;
  }
  CRect operator-(POINT p) const {
    CRect c(*this);
    c.OffsetRect(-p.x, -p.y);
    return c;
  }
  CRect operator&(const RECT& r) const {
    CRect c;
    ::IntersectRect(&c, this, &r);
    return c;
  }
  CRect operator|(const RECT& r) const {
    CRect c;
    ::UnionRect(&c, this, &r);
    return c;
  }
};

