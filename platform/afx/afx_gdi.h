// The framework's GDI object and DC classes: thin wrappers over platform/gdi.h.
//
// FromHandle returns a temporary wrapper (one per handle, per thread) that
// lives until AfxDeleteTempMaps (run at idle by the message loops).
#pragma once

#include "platform/afx/afx_object.h"
#include "platform/afx/afx_string.h"
#include "platform/gdi/gdi.h"
#include "platform/user/paint.h"
#include "platform/res/resources.h"

class CWnd;

// Owns at most one GDI handle. The Create functions of the derived classes pass their new handle
// to Attach, so creating again on the same wrapper replaces and deletes the earlier object, and a
// failed creation returns FALSE and keeps it.
class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  CGdiObject() = default;
  // Deletes the object if one is still held. Call Detach first when the handle must outlive the
  // wrapper, and select the object out of its DC before this runs.
  ~CGdiObject() override { DeleteObject(); }
  // Two wrappers with the same handle would both delete it, so copying is ruled out.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  // Null means empty. The member is public, and a handle written here directly is deleted by the
  // destructor just like an attached one.
  HGDIOBJ m_hObject = nullptr;
  // Lends the handle to plain GDI calls; ownership stays with the wrapper.
  operator HGDIOBJ() const { return m_hObject; }  // NOLINT
  // Null for a null object, as in the framework.
  HGDIOBJ GetSafeHandle() const {
    // A compiler may assume that this is not null and drop the test. Reading the pointer back
    // through a volatile local keeps the test in the code.
    const void* volatile self = this;
    return self ? m_hObject : nullptr;
  }

  BOOL Attach(HGDIOBJ h);
  // Gives the handle up without deleting it; from here on the caller must free it.
  HGDIOBJ Detach();
  // FALSE when the wrapper is empty. It is empty afterwards whether or not the system call
  // succeeds.
  BOOL DeleteObject();
  // The buffer must suit the kind of object held, such as a LOGPEN for a pen; GetLogPen,
  // GetLogBrush, GetLogFont and GetBitmap pass the matching size.
  int GetObject(int size, LPVOID buffer) const { return ::GetObjectW(m_hObject, size, buffer); }
  BOOL CreateStockObject(int index);
  UINT GetObjectType() const { return static_cast<UINT>(::GetObjectType(m_hObject)); }
  // Null for a null handle. The wrapper does not own the handle and must not be kept beyond the
  // next clearing of the temporary maps.
  static CGdiObject* PASCAL FromHandle(HGDIOBJ h);
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  CPen() = default;
  // A constructor cannot report failure, so test m_hObject when the pen might not have been
  // created.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }  // NOLINT
  BOOL CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
  BOOL CreatePenIndirect(LPLOGPEN lp) { return Attach(::CreatePenIndirect(lp)); }
  int GetLogPen(LOGPEN* lp) const { return GetObject(sizeof(LOGPEN), lp); }
  // The downcast holds because CGdiObject::FromHandle makes a CPen for a pen handle; the other
  // derived classes use the same scheme.
  static CPen* PASCAL FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }  // NOLINT
  BOOL CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
  BOOL CreateHatchBrush(int hatch, COLORREF color) { return Attach(::CreateHatchBrush(hatch, color)); }
  // Returns FALSE for a null bitmap. The inline "class" declares CBitmap here, ahead of its
  // definition further down.
  BOOL CreatePatternBrush(class CBitmap* bitmap);
  BOOL CreateBrushIndirect(const LOGBRUSH* lb) { return Attach(::CreateBrushIndirect(lb)); }
  // Takes the system colour as it is at the time of the call. The brush is an ordinary one that
  // the wrapper owns, and it does not follow later colour changes.
  BOOL CreateSysColorBrush(int index) { return Attach(::CreateSolidBrush(::GetSysColor(index))); }
  int GetLogBrush(LOGBRUSH* lb) const { return GetObject(sizeof(LOGBRUSH), lb); }
  static CBrush* PASCAL FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
};

class CDC;

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)
 public:
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }  // NOLINT
  // Here lfHeight is in logical units and passed on as it is; CreatePointFontIndirect is the one
  // that converts from points.
  BOOL CreateFontIndirect(const LOGFONT* lf) { return Attach(::CreateFontIndirectW(lf)); }
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, LPCTSTR face) {
    return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                                outPrecision, clipPrecision, quality, pitchAndFamily, face));
  }
  // pointSize in tenths of a point; at 96 dpi unless a DC says otherwise.
  BOOL CreatePointFont(int pointSize, LPCTSTR face, CDC* dc = nullptr);
  // Reads lfHeight as tenths of a point, ignores its sign and leaves *lf unchanged. The dpi comes
  // from dc, or is 96 when dc is null.
  BOOL CreatePointFontIndirect(const LOGFONT* lf, CDC* dc = nullptr);
  int GetLogFont(LOGFONT* lf) const { return GetObject(sizeof(LOGFONT), lf); }
  static CFont* PASCAL FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)
 public:
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT
  // From the executable's resources (a null module would mean the system's).
  BOOL LoadBitmap(UINT id) { return LoadBitmap(MAKEINTRESOURCE(static_cast<WORD>(id))); }
  // GetModuleHandleW(nullptr) names the running executable, so name is looked up in its own
  // resources.
  BOOL LoadBitmap(LPCTSTR name) { return Attach(::LoadBitmapW(::GetModuleHandleW(nullptr), name)); }
  BOOL CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits) {
    return Attach(::CreateBitmap(w, h, planes, bpp, bits));
  }
  BOOL CreateBitmapIndirect(LPBITMAP bm) { return Attach(::CreateBitmapIndirect(bm)); }
  // Pass the DC that the bitmap will be shown on. A new memory DC holds a monochrome bitmap, and a
  // bitmap made compatible with it is monochrome too.
  BOOL CreateCompatibleBitmap(CDC* dc, int w, int h);
  int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
  CSize GetBitmapDimension() const;
  // count is in bytes, and the result is the number of bytes copied, 0 on failure.
  DWORD GetBitmapBits(DWORD count, LPVOID bits) const {
    return static_cast<DWORD>(::GetBitmapBits(static_cast<HBITMAP>(m_hObject), static_cast<LONG>(count), bits));
  }
  DWORD SetBitmapBits(DWORD count, const void* bits) {
    return static_cast<DWORD>(::SetBitmapBits(static_cast<HBITMAP>(m_hObject), count, bits));
  }
  static CBitmap* PASCAL FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)
 public:
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }  // NOLINT
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(LPCRECT rc) { return Attach(::CreateRectRgnIndirect(rc)); }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
  BOOL CreateEllipticRgnIndirect(LPCRECT rc) { return Attach(::CreateEllipticRgnIndirect(rc)); }
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
  }
  BOOL CreatePolygonRgn(LPPOINT pts, int count, int mode) { return Attach(::CreatePolygonRgn(pts, count, mode)); }
  // Writes into the region this wrapper already holds and creates none, so call one of the Create
  // functions first, for instance with an empty rectangle. The result is the region type code, or
  // ERROR.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(static_cast<HRGN>(m_hObject), a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                        b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
  }
  // RGN_COPY reads just the first source, so the second may be null. This region must exist
  // already.
  int CopyRgn(const CRgn* src) { return CombineRgn(src, nullptr, RGN_COPY); }
  // Reshapes the existing region and keeps its handle, whereas CreateRectRgn would delete it and
  // make another.
  void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(static_cast<HRGN>(m_hObject), l, t, r, b); }
  void SetRectRgn(LPCRECT rc) { SetRectRgn(rc->left, rc->top, rc->right, rc->bottom); }
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(static_cast<HRGN>(m_hObject), dx, dy); }
  int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(static_cast<HRGN>(m_hObject), x, y); }
  BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
  BOOL RectInRegion(LPCRECT rc) const { return ::RectInRegion(static_cast<HRGN>(m_hObject), rc); }
  int GetRgnBox(LPRECT rc) const { return ::GetRgnBox(static_cast<HRGN>(m_hObject), rc); }
  // Unlike the sources of CombineRgn, o is dereferenced without a test and must not be null.
  BOOL EqualRgn(const CRgn* o) const { return ::EqualRgn(static_cast<HRGN>(m_hObject), static_cast<HRGN>(o->m_hObject)); }
  static CRgn* PASCAL FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }
};

// Holds one device context and forwards to the GDI functions. A wrapper filled by CreateDC or
// CreateCompatibleDC deletes its DC when destroyed; the window DC classes below give theirs back
// in their own destructors, and wrappers from FromHandle leave it alone.
class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  CDC() = default;
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // Drawing and queries in this class both use m_hDC. Attach and Detach set the two handles
  // together, so they stay equal unless a caller changes one.
  HDC m_hDC = nullptr;
  HDC m_hAttribDC = nullptr;
  operator HDC() const { return m_hDC; }  // NOLINT
  // Usable through a null pointer, by the same volatile test as CGdiObject::GetSafeHandle.
  HDC GetSafeHdc() const {
    const void* volatile self = this;
    return self ? m_hDC : nullptr;
  }
  static CDC* PASCAL FromHandle(HDC h);
  // Clears the calling thread's temporary GDI object wrappers as well as its DC wrappers.
  static void PASCAL DeleteTempMap();

  // Makes the wrapper responsible for the DC: unless it is detached, the destructor calls
  // DeleteDC, which does not suit a DC obtained from GetDC or BeginPaint.
  BOOL Attach(HDC dc);
  HDC Detach();
  BOOL DeleteDC();
  // A null dc gives a memory DC compatible with the screen. It starts with a 1 by 1 monochrome
  // bitmap, so select a bitmap into it before drawing.
  BOOL CreateCompatibleDC(CDC* dc) { return Attach(::CreateCompatibleDC(dc ? dc->m_hDC : nullptr)); }
  BOOL CreateDC(LPCTSTR driver, LPCTSTR device, LPCTSTR output, const void* init) {
    return Attach(::CreateDCW(driver, device, output, init));
  }
  // FALSE here; virtual so that a derived DC can answer otherwise.
  virtual BOOL IsPrinting() const { return FALSE; }
  CWnd* GetWindow() const;

  // Keep the returned number for RestoreDC, or pass -1 there to undo the latest save. Restoring
  // also brings back the selected objects.
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

  // Returns the object selected before as a temporary wrapper, or null when the call fails. Select
  // it back before the new object is destroyed, because a DC must not be left holding a deleted
  // object.
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  // Selecting a region makes it the clipping region. GDI takes a copy, so the region may be
  // deleted straight afterwards, and there is no old object to restore.
  int SelectObject(CRgn* rgn);
  CGdiObject* SelectObject(CGdiObject* obj);
  // Works on bare handles and makes no temporary wrapper, so the result is not affected when the
  // temporary maps are cleared.
  HGDIOBJ SelectObject(HGDIOBJ obj) { return ::SelectObject(m_hDC, obj); }
  CGdiObject* SelectStockObject(int index);
  CFont* GetCurrentFont() const;
  CBitmap* GetCurrentBitmap() const;
  CPen* GetCurrentPen() const;
  CBrush* GetCurrentBrush() const;

  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  UINT SetTextAlign(UINT a) { return ::SetTextAlign(m_hDC, a); }
  int SetROP2(int r) { return ::SetROP2(m_hDC, r); }
  int SetStretchBltMode(int m) { return ::SetStretchBltMode(m_hDC, m); }
  int SetPolyFillMode(int m) { return ::SetPolyFillMode(m_hDC, m); }
  int SetMapMode(int m) { return ::SetMapMode(m_hDC, m); }
  int GetMapMode() const { return ::GetMapMode(m_hDC); }
  // Has a visible effect only while the stock DC_BRUSH is selected; SetDCPenColor likewise needs
  // DC_PEN.
  COLORREF SetDCBrushColor(COLORREF c) { return ::SetDCBrushColor(m_hDC, c); }
  COLORREF SetDCPenColor(COLORREF c) { return ::SetDCPenColor(m_hDC, c); }

  // Returns the origin in force before the call, so that the caller can restore it. The other
  // setters below that return a CPoint or CSize follow this pattern.
  CPoint SetViewportOrg(int x, int y) {
    CPoint old;
    ::SetViewportOrgEx(m_hDC, x, y, &old);
    return old;
  }
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  // Extents count only in the MM_ISOTROPIC and MM_ANISOTROPIC mapping modes, so call SetMapMode
  // first. In isotropic mode set the window extent before this one.
  CSize SetViewportExt(int x, int y) {
    CSize old;
    ::SetViewportExtEx(m_hDC, x, y, &old);
    return old;
  }
  CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
  CSize GetViewportExt() const {
    CSize s;
    ::GetViewportExtEx(m_hDC, &s);
    return s;
  }
  CSize SetWindowExt(int x, int y) {
    CSize old;
    ::SetWindowExtEx(m_hDC, x, y, &old);
    return old;
  }
  CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
  CSize GetWindowExt() const {
    CSize s;
    ::GetWindowExtEx(m_hDC, &s);
    return s;
  }
  COLORREF GetNearestColor(COLORREF c) const { return ::GetNearestColor(m_hDC, c); }
  CPoint GetViewportOrg() const {
    CPoint p;
    ::GetViewportOrgEx(m_hDC, &p);
    return p;
  }
  // Moves the origin relative to where it is: from 10,10 an offset of 5,0 gives 15,10 and returns
  // 10,10.
  CPoint OffsetViewportOrg(int dx, int dy) {
    CPoint old;
    ::OffsetViewportOrgEx(m_hDC, dx, dy, &old);
    return old;
  }
  CPoint SetWindowOrg(int x, int y) {
    CPoint old;
    ::SetWindowOrgEx(m_hDC, x, y, &old);
    return old;
  }
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const {
    CPoint p;
    ::GetWindowOrgEx(m_hDC, &p);
    return p;
  }
  CPoint SetBrushOrg(int x, int y) {
    CPoint old;
    ::SetBrushOrgEx(m_hDC, x, y, &old);
    return old;
  }
  void LPtoDP(LPPOINT pts, int count = 1) const { ::LPtoDP(m_hDC, pts, count); }
  void DPtoLP(LPPOINT pts, int count = 1) const { ::DPtoLP(m_hDC, pts, count); }
  // A RECT is laid out as two points, left/top then right/bottom, so both corners are converted in
  // one call with a count of 2.
  void LPtoDP(LPRECT rc) const { ::LPtoDP(m_hDC, reinterpret_cast<LPPOINT>(rc), 2); }
  void DPtoLP(LPRECT rc) const { ::DPtoLP(m_hDC, reinterpret_cast<LPPOINT>(rc), 2); }

  int GetClipBox(LPRECT rc) const { return ::GetClipBox(m_hDC, rc); }
  // A null rgn removes the clipping region. GDI copies the region, so the caller still owns rgn.
  int SelectClipRgn(CRgn* rgn) { return ::SelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr); }
  // mode says how rgn combines with the present clipping; a null rgn is accepted only with
  // RGN_COPY.
  int SelectClipRgn(CRgn* rgn, int mode) {
    return ::ExtSelectClipRgn(m_hDC, rgn ? static_cast<HRGN>(rgn->m_hObject) : nullptr, mode);
  }
  // Can only narrow the clipping. To widen it again, restore a saved DC or select a new clipping
  // region.
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(LPCRECT rc) { return IntersectClipRect(rc->left, rc->top, rc->right, rc->bottom); }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(LPCRECT rc) { return ExcludeClipRect(rc->left, rc->top, rc->right, rc->bottom); }
  BOOL PtVisible(int x, int y) const { return ::PtVisible(m_hDC, x, y); }
  BOOL RectVisible(LPCRECT rc) const { return ::RectVisible(m_hDC, rc); }

  void FillRect(LPCRECT rc, CBrush* brush) { ::FillRect(m_hDC, rc, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr); }
  void FillSolidRect(LPCRECT rc, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  // Unlike FillRect, this dereferences brush without a test, so it must not be null.
  void FrameRect(LPCRECT rc, CBrush* brush) { ::FrameRect(m_hDC, rc, static_cast<HBRUSH>(brush->m_hObject)); }
  void InvertRect(LPCRECT rc) { ::InvertRect(m_hDC, rc); }
  // Drawn by XOR, so a second call with the same rectangle erases the first.
  void DrawFocusRect(LPCRECT rc) { ::DrawFocusRect(m_hDC, rc); }
  BOOL DrawEdge(LPRECT rc, UINT edge, UINT flags) { return ::DrawEdge(m_hDC, rc, edge, flags); }
  // The image type is added here, so flags should carry only the state, such as DSS_DISABLED. The
  // bitmap handle travels in the LPARAM that DrawStateW reads according to that type.
  BOOL DrawState(CPoint pt, CSize size, HBITMAP bitmap, UINT flags, HBRUSH brush = nullptr) {
    return ::DrawStateW(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(bitmap), 0, pt.x, pt.y, size.cx, size.cy,
                        flags | DST_BITMAP);
  }
  // brush has no default value, so a call that leaves it out resolves to an HBRUSH overload
  // without ambiguity.
  BOOL DrawState(CPoint pt, CSize size, CBitmap* bitmap, UINT flags, CBrush* brush) {
    return DrawState(pt, size, static_cast<HBITMAP>(bitmap->m_hObject), flags,
                     brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
  }
  BOOL DrawState(CPoint pt, CSize size, HICON icon, UINT flags, HBRUSH brush = nullptr) {
    return ::DrawStateW(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(icon), 0, pt.x, pt.y, size.cx, size.cy,
                        flags | DST_ICON);
  }
  BOOL DrawState(CPoint pt, CSize size, HICON icon, UINT flags, CBrush* brush) {
    return DrawState(pt, size, icon, flags, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
  }
  // A length of 0 tells the system to measure the zero-terminated text itself. With prefixText an
  // & underlines the next character; otherwise it is drawn as it is.
  BOOL DrawState(CPoint pt, CSize size, LPCTSTR text, UINT flags, BOOL prefixText = TRUE, int length = 0,
                 HBRUSH brush = nullptr) {
    return ::DrawStateW(m_hDC, brush, nullptr, reinterpret_cast<LPARAM>(text), static_cast<WPARAM>(length), pt.x,
                        pt.y, size.cx, size.cy, flags | (prefixText ? DST_PREFIXTEXT : DST_TEXT));
  }
  BOOL DrawState(CPoint pt, CSize size, LPCTSTR text, UINT flags, BOOL prefixText, int length, CBrush* brush) {
    return DrawState(pt, size, text, flags, prefixText, length,
                     brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
  }
  // DST_COMPLEX makes the system call proc to draw the image, handing it data unchanged.
  BOOL DrawState(CPoint pt, CSize size, DRAWSTATEPROC proc, LPARAM data, UINT flags, HBRUSH brush = nullptr) {
    return ::DrawStateW(m_hDC, brush, proc, data, 0, pt.x, pt.y, size.cx, size.cy, flags | DST_COMPLEX);
  }
  BOOL DrawState(CPoint pt, CSize size, DRAWSTATEPROC proc, LPARAM data, UINT flags, CBrush* brush) {
    return DrawState(pt, size, proc, data, flags, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr);
  }
  BOOL DrawFrameControl(LPRECT rc, UINT type, UINT state) { return ::DrawFrameControl(m_hDC, rc, type, state); }
  void Draw3dRect(LPCRECT rc, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  // Both pointers are dereferenced to reach the handle conversions, so neither may be null;
  // FrameRgn has the same rule.
  BOOL FillRgn(CRgn* rgn, CBrush* brush) { return ::FillRgn(m_hDC, *rgn, *brush); }
  BOOL FrameRgn(CRgn* rgn, CBrush* brush, int w, int h) { return ::FrameRgn(m_hDC, *rgn, *brush, w, h); }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(LPCRECT rc) { return Rectangle(rc->left, rc->top, rc->right, rc->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  BOOL RoundRect(LPCRECT rc, POINT p) { return RoundRect(rc->left, rc->top, rc->right, rc->bottom, p.x, p.y); }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(LPCRECT rc) { return Ellipse(rc->left, rc->top, rc->right, rc->bottom); }
  BOOL Polygon(const POINT* pts, int count) { return ::Polygon(m_hDC, pts, count); }
  BOOL Polyline(const POINT* pts, int count) { return ::Polyline(m_hDC, pts, count); }
  // Returns the position before the move. LineTo starts at the current position and moves it to
  // the line's end, so successive calls draw a connected path.
  CPoint MoveTo(int x, int y) {
    CPoint old;
    ::MoveToEx(m_hDC, x, y, &old);
    return old;
  }
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
  // Reports success or failure and not the colour actually set, which SetPixel returns.
  BOOL SetPixelV(int x, int y, COLORREF c) { return ::SetPixelV(m_hDC, x, y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }
  BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }

  // count is in characters, not bytes, and the text need not be zero-terminated.
  BOOL TextOut(int x, int y, LPCTSTR text, int count) { return ::TextOutW(m_hDC, x, y, text, count); }
  BOOL TextOut(int x, int y, const CString& text) { return TextOut(x, y, text, text.GetLength()); }
  // dx gives the advance of each character and needs count entries; null uses the font's own
  // spacing.
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rc, LPCTSTR text, UINT count, LPINT dx) {
    return ::ExtTextOutW(m_hDC, x, y, options, rc, text, count, dx);
  }
  BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rc, const CString& text, LPINT dx) {
    return ExtTextOut(x, y, options, rc, text, static_cast<UINT>(text.GetLength()), dx);
  }
  // A count of -1 means zero-terminated text. With DT_CALCRECT nothing is drawn and rc is resized
  // to fit instead.
  int DrawText(LPCTSTR text, int count, LPRECT rc, UINT format) { return ::DrawTextW(m_hDC, text, count, rc, format); }
  int DrawText(const CString& text, LPRECT rc, UINT format) { return DrawText(text, text.GetLength(), rc, format); }
  // Measures a single line in logical units with the font now selected, so select the font before
  // calling.
  CSize GetTextExtent(LPCTSTR text, int count) const {
    CSize s;
    ::GetTextExtentPoint32W(m_hDC, text, count, &s);
    return s;
  }
  CSize GetTextExtent(const CString& text) const { return GetTextExtent(text, text.GetLength()); }
  CSize GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
  BOOL GetTextMetrics(LPTEXTMETRIC tm) const { return ::GetTextMetricsW(m_hDC, tm); }
  int GetTextFace(int count, LPTSTR face) const { return ::GetTextFaceW(m_hDC, count, face); }
  int SetTextCharacterExtra(int extra) { return ::SetTextCharacterExtra(m_hDC, extra); }

  // src may be null for raster operations that read no source, such as BLACKNESS or PATCOPY.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, xs, ys, ws, hs, rop);
  }
  // src is dereferenced without a test, here and in AlphaBlend, so it must not be null.
  BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, UINT clr) {
    return ::TransparentBlt(m_hDC, x, y, w, h, src->m_hDC, xs, ys, ws, hs, clr);
  }
  BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, BLENDFUNCTION bf) {
    return ::AlphaBlend(m_hDC, x, y, w, h, src->m_hDC, xs, ys, ws, hs, bf);
  }
  // mesh is untyped because mode decides its contents: GRADIENT_RECT entries for the rectangle
  // modes, GRADIENT_TRIANGLE entries for the triangle mode. nm counts entries, not bytes.
  BOOL GradientFill(TRIVERTEX* v, ULONG nv, void* mesh, ULONG nm, DWORD mode) {
    return ::GradientFill(m_hDC, v, nv, mesh, nm, mode);
  }

 private:
  // Set by AfxTempDCs for wrappers made by FromHandle; it keeps ~CDC from deleting a DC that the
  // wrapper does not own.
  bool temporary_ = false;
  friend struct AfxTempDCs;
};

// BeginPaint/EndPaint for the window's WM_PAINT.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // Filled by BeginPaint and needed unchanged by EndPaint, so it lives as long as the wrapper. Its
  // rcPaint tells which area needs drawing.
  PAINTSTRUCT m_ps{};

 protected:
  // Keeps the handle and not the CWnd pointer, so the destructor can end the painting without
  // touching the CWnd object.
  HWND m_hWnd = nullptr;
};

// GetDC/ReleaseDC of the client area.
class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  // ReleaseDC needs the window that the DC was obtained from. Null stands for the screen.
  HWND m_hWnd = nullptr;
};

// GetWindowDC/ReleaseDC of the whole window.
class CWindowDC : public CDC {
  DECLARE_DYNAMIC(CWindowDC)
 public:
  explicit CWindowDC(CWnd* wnd);
  ~CWindowDC() override;

 protected:
  // Remembered for ReleaseDC. In this DC the origin is the window's top left corner, frame
  // included, and not that of the client area.
  HWND m_hWnd = nullptr;
};

// Deletes the temporary wrappers of the calling thread (CDC/CGdiObject::FromHandle).
void AFXAPI AfxDeleteTempMaps();
