// Fonts, families and string formats of GDI+ (the drawing is in
// gdiplus_graphics.cpp).
#include <cwctype>

#include "platform/gdi/gdi_surface.h"
#include "platform/gdiplus/gdiplus_internal.h"

namespace Gdiplus {

namespace {

// Holds the state behind GDI+ fonts, families and string formats, and asks the platform's GDI text
// layer for what only a realised font can tell. Constructors don't throw: they store a status in
// last_, which GetLastStatus hands out, so the library has to be started before an object is
// built. Families are kept by name only, and Font passes that name to a LOGFONT when it needs
// metrics. MetricsOf is the shared route to real font heights, for sizing a font taken from GDI as
// well as for line heights.
std::string Utf8Lower(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) {
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // Two-byte form: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | ((c >> 12) & 0x0F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes from 0x80 up are where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The realised font's metrics, from a LOGFONT through the platform's text.
TEXTMETRICW MetricsOf(const LOGFONTW& lf) {
  // Starts zeroed, so if no metrics are written the height stays 0, which FromLogFont turns into
  // InvalidParameter.
  TEXTMETRICW tm{};
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  GetTextMetricsW(dc, &tm);
  // The font must be out of the DC before it is deleted, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
  return tm;
}

}  // namespace

// ---- families -------------------------------------------------------------------------
FontFamily::FontFamily() { last_ = detail::Started() ? Ok : GdiplusNotInitialized; }
// A null name is treated as an empty one. Whether such a font is installed isn't checked here;
// IsAvailable does that.
FontFamily::FontFamily(const WCHAR* name, const void*) : name_(name ? name : L"") {
  if (!detail::Started())
    last_ = GdiplusNotInitialized;
  else if (name_.empty())
    last_ = InvalidParameter;
}
Status FontFamily::GetFamilyName(WCHAR name[LF_FACESIZE], WORD) const {
  if (!name) return last_ = InvalidParameter;
  // Cuts a long name so that the terminator still fits in the caller's LF_FACESIZE array.
  std::size_t n = std::min<std::size_t>(name_.size(), LF_FACESIZE - 1);
  name_.copy(name, n);
  name[n] = 0;
  return Ok;
}
// Font creation falls back to another family when the name is unknown, so success proves nothing.
// The family really found is compared with the one asked for, ignoring case.
BOOL FontFamily::IsAvailable() const {
  if (name_.empty()) return FALSE;
  HFONT f = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, name_.c_str());
  std::string found = orv::gdi::FontFamilyOf(f);
  DeleteObject(f);
  return Lower(found) == Utf8Lower(name_);
}
// Built on the first call and shared afterwards, so callers must not delete it. Its status is set
// during that call, which therefore has to come after start-up.
const FontFamily* FontFamily::GenericSansSerif() {
  static const FontFamily f(L"DejaVu Sans");
  return &f;
}
const FontFamily* FontFamily::GenericSerif() {
  static const FontFamily f(L"DejaVu Serif");
  return &f;
}
const FontFamily* FontFamily::GenericMonospace() {
  static const FontFamily f(L"DejaVu Sans Mono");
  return &f;
}
// Reading resets the status to Ok, except for GdiplusNotInitialized and InvalidParameter, which
// stay for the life of the object.
Status FontFamily::GetLastStatus() const {
  Status s = last_;
  if (s != GdiplusNotInitialized && s != InvalidParameter) last_ = Ok;
  return s;
}

// ---- fonts ------------------------------------------------------------------------------
Font::Font(const WCHAR* family, REAL emSize, INT style, Unit unit, const void*)
    : family_(family ? family : L""), size_(emSize), style_(style), unit_(unit) {
  // A missing start-up is reported ahead of bad arguments. The negated comparison also rejects a
  // NaN size, which emSize <= 0 would let through.
  if (!detail::Started())
    last_ = GdiplusNotInitialized;
  else if (family_.empty() || !(emSize > 0) || unit == UnitDisplay)
    last_ = InvalidParameter;
}
// A null family travels on as a null name, becomes empty and ends as InvalidParameter.
Font::Font(const FontFamily* family, REAL emSize, INT style, Unit unit)
    : Font(family ? family->Name().c_str() : nullptr, emSize, style, unit) {}
// The DC is only tested for null; the metrics come from a DC that MetricsOf makes itself.
Font::Font(HDC dc, HFONT font) {
  LOGFONTW lf{};
  if (!detail::Started()) {
    last_ = GdiplusNotInitialized;
  } else if (!dc || !font || !GetObjectW(font, sizeof lf, &lf)) {
    last_ = InvalidParameter;
  } else {
    FromLogFont(lf);
  }
}
Font::Font(HDC dc, const LOGFONTW* logfont) {
  if (!detail::Started())
    last_ = GdiplusNotInitialized;
  else if (!dc || !logfont)
    last_ = InvalidParameter;
  else
    FromLogFont(*logfont);
}
// With a null DC the current font isn't asked for, and the delegated constructor reports
// InvalidParameter.
Font::Font(HDC dc) : Font(dc, dc ? static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT)) : nullptr) {}

void Font::FromLogFont(const LOGFONTW& lf) {
  family_ = lf.lfFaceName[0] ? lf.lfFaceName : L"DejaVu Sans";
  // A GDI height may be a cell height: the em is the cell less the leading.
  TEXTMETRICW tm = MetricsOf(lf);
  // A cell of 19 pixels with 3 of internal leading gives an em of 16.
  size_ = static_cast<REAL>(tm.tmHeight - tm.tmInternalLeading);
  unit_ = UnitPixel;
  // Weight shrinks to a single bold flag: 600 and above is bold, 500 is regular.
  style_ = (lf.lfWeight >= FW_SEMIBOLD ? FontStyleBold : 0) | (lf.lfItalic ? FontStyleItalic : 0) |
           (lf.lfUnderline ? FontStyleUnderline : 0) | (lf.lfStrikeOut ? FontStyleStrikeout : 0);
  if (!(size_ > 0)) last_ = InvalidParameter;
}

// Converts the em size to device pixels: 12 points at 96 dpi are 12 * 96 / 72 = 16.
REAL Font::EmPixels(REAL dpi) const {
  switch (unit_) {
    case UnitPoint: return size_ * dpi / 72.0f;
    case UnitInch: return size_ * dpi;
    case UnitDocument: return size_ * dpi / 300.0f;
    case UnitMillimeter: return size_ * dpi / 25.4f;
    default: return size_;  // world and pixel units are pixels here
  }
}

Status Font::GetFamily(FontFamily* family) const {
  if (!family) return last_ = InvalidParameter;
  *family = FontFamily(family_.c_str());
  return Ok;
}

REAL Font::GetHeight(REAL dpi) const {
  LOGFONTW lf{};
  // A negative height asks GDI for an em size rather than a cell height; 0.5 is added to round to
  // the nearest pixel.
  lf.lfHeight = -static_cast<LONG>(EmPixels(dpi) + 0.5f);
  lf.lfWeight = (style_ & FontStyleBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (style_ & FontStyleItalic) ? 1 : 0;
  // The copy adds no terminator; the zeroed LOGFONTW supplies it, as at most LF_FACESIZE - 1
  // characters are written.
  family_.copy(lf.lfFaceName, std::min<std::size_t>(family_.size(), LF_FACESIZE - 1));
  return static_cast<REAL>(MetricsOf(lf).tmHeight);
}

Status Font::GetLastStatus() const {
  Status s = last_;
  if (s != GdiplusNotInitialized && s != InvalidParameter) last_ = Ok;
  return s;
}

// ---- string formats ----------------------------------------------------------------------
StringFormat::StringFormat(INT flags, WORD) : flags_(flags) {}
// A null source leaves the default settings in place.
StringFormat::StringFormat(const StringFormat* format) {
  if (format) *this = *format;
}
const StringFormat* StringFormat::GenericDefault() {
  static const StringFormat f;
  return &f;
}
const StringFormat* StringFormat::GenericTypographic() {
  static const StringFormat f(StringFormatFlagsNoFitBlackBox | StringFormatFlagsLineLimit | StringFormatFlagsNoClip);
  return &f;
}
// Accepts the enum's range from Near to Far; a value outside it leaves the old alignment
// unchanged.
Status StringFormat::SetAlignment(StringAlignment a) {
  if (a < StringAlignmentNear || a > StringAlignmentFar) return InvalidParameter;
  align_ = a;
  return Ok;
}
Status StringFormat::SetLineAlignment(StringAlignment a) {
  if (a < StringAlignmentNear || a > StringAlignmentFar) return InvalidParameter;
  lineAlign_ = a;
  return Ok;
}
Status StringFormat::SetFormatFlags(INT flags) {
  flags_ = flags;
  return Ok;
}
Status StringFormat::SetTrimming(StringTrimming t) {
  if (t < StringTrimmingNone || t > StringTrimmingEllipsisPath) return InvalidParameter;
  trimming_ = t;
  return Ok;
}
Status StringFormat::SetHotkeyPrefix(HotkeyPrefix p) {
  if (p < HotkeyPrefixNone || p > HotkeyPrefixHide) return InvalidParameter;
  prefix_ = p;
  return Ok;
}

}  // namespace Gdiplus
