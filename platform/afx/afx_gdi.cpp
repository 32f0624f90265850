// GDI object and DC wrappers.
#include "platform/afx/afx_gdi.h"

#include <memory>
#include <unordered_map>

#include "platform/afx/afx_wnd.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)
IMPLEMENT_DYNAMIC(CDC, CObject)
IMPLEMENT_DYNAMIC(CPaintDC, CDC)
IMPLEMENT_DYNAMIC(CClientDC, CDC)
IMPLEMENT_DYNAMIC(CWindowDC, CDC)

namespace {

// Temporary wrappers: they never own their handle.
struct TempObjects {
  std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>> objects;
  std::unordered_map<HDC, std::unique_ptr<CDC>> dcs;
  // The wrappers' destructors run after this body. Without Detach, ~CGdiObject would delete GDI
  // objects that belong to someone else.
  ~TempObjects() {
    for (auto& [h, o] : objects) o->Detach();
    for (auto& [h, d] : dcs) d->Detach();
  }
};
// One set of maps per thread, so a wrapper pointer must stay on the thread that asked for it.
thread_local TempObjects t_temp;

// Returns the wrapper already stored for h, or makes one. T decides the class only when the
// wrapper is made; later calls cast what is there.
template <class T>
T* TempOf(HGDIOBJ h) {
  auto& slot = t_temp.objects[h];
  if (!slot) {
    slot = std::make_unique<T>();
    slot->m_hObject = h;
  }
  return static_cast<T*>(slot.get());
}

}  // namespace

// A named struct outside the unnamed namespace, because CDC declares it a friend to let it set
// temporary_.
struct AfxTempDCs {
  static CDC* Get(HDC h) {
    auto& slot = t_temp.dcs[h];
    if (!slot) {
      slot = std::make_unique<CDC>();
      slot->m_hDC = slot->m_hAttribDC = h;
      slot->temporary_ = true;
    }
    return slot.get();
  }
};

// Handles are taken out before the wrappers are destroyed, so the GDI objects and DCs live on.
// Pointers obtained from FromHandle dangle afterwards.
void AFXAPI AfxDeleteTempMaps() {
  for (auto& [h, o] : t_temp.objects) o->Detach();
  t_temp.objects.clear();
  for (auto& [h, d] : t_temp.dcs) d->Detach();
  t_temp.dcs.clear();
}

// ---- CGdiObject ---------------------------------------------------------------

BOOL CGdiObject::Attach(HGDIOBJ h) {
  // A null handle, as from a failed create call, returns FALSE and leaves the present object in
  // place; otherwise the old object is deleted before the new one is stored.
  if (!h) return FALSE;
  DeleteObject();
  m_hObject = h;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // The member is cleared first, so the wrapper is empty even when the system refuses the
  // deletion.
  HGDIOBJ h = Detach();
  return ::DeleteObject(h);
}

BOOL CGdiObject::CreateStockObject(int index) { return Attach(::GetStockObject(index)); }

CGdiObject* PASCAL CGdiObject::FromHandle(HGDIOBJ h) {
  if (!h) return nullptr;
  // The wrapper class follows the handle's real type, which is what the static_casts in the
  // derived FromHandle functions rely on.
  switch (::GetObjectType(h)) {
    case OBJ_PEN: return TempOf<CPen>(h);
    case OBJ_BRUSH: return TempOf<CBrush>(h);
    case OBJ_FONT: return TempOf<CFont>(h);
    case OBJ_BITMAP: return TempOf<CBitmap>(h);
    case OBJ_REGION: return TempOf<CRgn>(h);
    default: return TempOf<CGdiObject>(h);
  }
}

BOOL CBrush::CreatePatternBrush(CBitmap* bitmap) {
  return bitmap ? Attach(::CreatePatternBrush(static_cast<HBITMAP>(bitmap->m_hObject))) : FALSE;
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* lf, CDC* dc) {
  // Works on a copy, so the caller's LOGFONT keeps its height in tenths of a point. At 96 dpi a
  // height of 90 (9 points) gives 90 * 96 / 720 = 12, stored as -12; the minus sign asks for
  // character height instead of cell height.
  LOGFONT l = *lf;
  int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
  // lfHeight holds tenths of a point here, as in the framework.
  l.lfHeight = -MulDiv(l.lfHeight < 0 ? -l.lfHeight : l.lfHeight, dpi, 720);
  return CreateFontIndirect(&l);
}

BOOL CFont::CreatePointFont(int pointSize, LPCTSTR face, CDC* dc) {
  LOGFONT lf{};
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = pointSize;
  lf.lfWeight = FW_NORMAL;
  if (face) {
    // Stops one short of LF_FACESIZE; the zeroed struct then supplies the terminator for a name
    // that is cut.
    for (int i = 0; i < LF_FACESIZE - 1 && face[i]; ++i) lf.lfFaceName[i] = face[i];
  }
  return CreatePointFontIndirect(&lf, dc);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int w, int h) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, w, h));
}

CSize CBitmap::GetBitmapDimension() const {
  // Zeroed first, so the size is 0 by 0 when GetBitmap fills in nothing.
  BITMAP bm{};
  GetBitmap(&bm);
  return CSize(bm.bmWidth, bm.bmHeight);
}

// ---- CDC ---------------------------------------------------------------------

CDC::~CDC() {
  // Wrappers from FromHandle are marked temporary and leave their DC alone; other wrappers delete
  // whatever DC they still hold.
  if (m_hDC && !temporary_) ::DeleteDC(m_hDC);
}

CDC* PASCAL CDC::FromHandle(HDC h) { return h ? AfxTempDCs::Get(h) : nullptr; }

void PASCAL CDC::DeleteTempMap() { AfxDeleteTempMaps(); }

BOOL CDC::Attach(HDC dc) {
  // Unlike CGdiObject::Attach, this does not delete a DC held before; the caller settles that
  // first.
  if (!dc) return FALSE;
  m_hDC = m_hAttribDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  return ::DeleteDC(Detach());
}

CWnd* CDC::GetWindow() const { return CWnd::FromHandle(::WindowFromDC(m_hDC)); }

CPen* CDC::SelectObject(CPen* pen) {
  // The previous pen comes back as a temporary wrapper, to be selected again before the new pen is
  // destroyed. It is valid until the temporary maps are cleared. The brush, font and bitmap
  // overloads work the same way.
  return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr)));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr)));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}
int CDC::SelectObject(CRgn* rgn) {
  // For a region the result is a region type code carried in the handle, not an object, so it is
  // cast to a number and not wrapped.
  return static_cast<int>(reinterpret_cast<INT_PTR>(::SelectObject(m_hDC, rgn ? rgn->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectObject(CGdiObject* obj) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, obj ? obj->m_hObject : nullptr));
}
CGdiObject* CDC::SelectStockObject(int index) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index))); }
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
CBitmap* CDC::GetCurrentBitmap() const {
  return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP)));
}
CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const {
  return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH)));
}

void CDC::FillSolidRect(LPCRECT rc, COLORREF color) {
  // Drawing no text with ETO_OPAQUE paints the rectangle in the background colour, so no brush is
  // needed; the old colour is put back afterwards.
  COLORREF old = ::SetBkColor(m_hDC, color);
  ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, rc, nullptr, 0, nullptr);
  ::SetBkColor(m_hDC, old);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, color);
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF tl, COLORREF br) {
  // The top and left lines stop one pixel short, leaving those corners to br. For a 10 by 10 box
  // at 0,0 the top covers x 0 to 8, while the right column x = 9 and the bottom row y = 9 run
  // their full length.
  FillSolidRect(x, y, cx - 1, 1, tl);
  FillSolidRect(x, y, 1, cy - 1, tl);
  FillSolidRect(x + cx - 1, y, 1, cy, br);
  FillSolidRect(x, y + cy - 1, cx, 1, br);
}

void CDC::Draw3dRect(LPCRECT rc, COLORREF tl, COLORREF br) {
  Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, tl, br);
}

// ---- window DCs ----------------------------------------------------------------

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
// EndPaint needs the same m_ps that BeginPaint filled. Detach then empties the wrapper, so ~CDC
// does not call DeleteDC on a DC that came from BeginPaint.
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

// A null wnd becomes a null window handle, for which GetDC returns the DC of the whole screen.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr) { Attach(::GetDC(m_hWnd)); }
// Detach passes the handle to ReleaseDC and clears the member in one step, so ~CDC finds nothing
// to delete.
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CWindowDC::CWindowDC(CWnd* wnd) : m_hWnd(wnd ? wnd->GetSafeHwnd() : nullptr) { Attach(::GetWindowDC(m_hWnd)); }
CWindowDC::~CWindowDC() { ::ReleaseDC(m_hWnd, Detach()); }
