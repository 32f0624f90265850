// Fonts (fontconfig + FreeType), text output, measurement and DrawText.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"

namespace orv::gdi::detail {

namespace {

// The mutex is allocated once and never deleted, so it stays usable while static objects are being
// destroyed at exit. It is not recursive: functions marked "FtMutex held" must not call InstanceOf
// or RunAdvances, which lock it themselves.
std::mutex& FtMutex() {
  static auto* m = new std::mutex;
  return *m;
}

// The lambda runs once, on the first call, and starts FreeType and fontconfig together.
FT_Library Library() {  // FtMutex held
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    FT_Init_FreeType(&l);
    FcInit();
    std::atexit(FcFini);  // releases fontconfig's process-wide configuration
    return l;
  }();
  return lib;
}

// The one place where Windows face names meet installed fonts.
std::string FamilyFor(const wchar_t* face, BYTE pitchAndFamily) {
  // The name is lowercased because the table keys are lowercase, which makes the match
  // case-insensitive. A null face leaves the string empty and ends up in the pitch and family
  // branch below.
  std::wstring f;
  for (const wchar_t* p = face; p && *p; ++p) f += static_cast<wchar_t>(std::towlower(*p));
  static const std::map<std::wstring, std::string> kMap = {
      {L"arial", "Liberation Sans"},
      {L"ms shell dlg", "Liberation Sans"},
      {L"ms shell dlg 2", "Liberation Sans"},
      {L"segoe ui", "Liberation Sans"},
      {L"tahoma", "Liberation Sans"},
      {L"ms sans serif", "Liberation Sans"},
      {L"microsoft sans serif", "Liberation Sans"},
      {L"system", "Liberation Sans"},
      {L"times new roman", "Liberation Serif"},
      {L"courier new", "Liberation Mono"},
      {L"courier", "Liberation Mono"},
      {L"terminal", "Liberation Mono"},
      {L"fixedsys", "Liberation Mono"},
      {L"consolas", "Liberation Mono"},
  };
  auto it = kMap.find(f);
  if (it != kMap.end()) return it->second;
  // With no name, the low two bits give the pitch and the high four bits the family. For example
  // 0x31 (FF_MODERN with FIXED_PITCH) gives Liberation Mono and 0x12 (FF_ROMAN with
  // VARIABLE_PITCH) gives Liberation Serif.
  if (f.empty()) {
    if ((pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) return "Liberation Mono";
    if ((pitchAndFamily & 0xF0) == FF_ROMAN) return "Liberation Serif";
    return "Liberation Sans";
  }
  std::string utf8;
  // An unmapped name goes to fontconfig in UTF-8, in its lowercased form. Each wchar_t is taken as
  // a whole code point: U+00E9 becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
  for (wchar_t c : f) {
    std::uint32_t u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
      utf8 += static_cast<char>(u);
    } else if (u < 0x800) {
      utf8 += static_cast<char>(0xC0 | (u >> 6));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (u >> 12));
      utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (u >> 18));
      utf8 += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return utf8;  // fontconfig's best match decides
}

// An empty file means that nothing was found. Weight and slant describe the font that was found,
// on fontconfig's own scale, so that Realize can compare them with what was asked for.
struct Match {
  std::string file, family;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
  int slant = FC_SLANT_ROMAN;
};

// fontconfig's best scalable match for the pattern at that weight (null when
// none); the caller destroys both.
FcPattern* FcBestScalable(FcPattern* pat, int weight) {  // FtMutex held
  // LOGFONT weights use the OpenType scale and fontconfig has another: 400 becomes 80 and 700
  // becomes 200.
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions to have been applied to the pattern first; they add the
  // configured aliases and fill in unset properties.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  return FcFontMatch(nullptr, pat, &res);
}

Match FcLookup(const std::string& family, int weight, bool italic) {  // FtMutex held
  // Called for its side effect: fontconfig has to be initialised before a pattern is matched.
  Library();
  Match m;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  if (FcPattern* found = FcBestScalable(pat, weight)) {
    FcChar8* s = nullptr;
    // The returned string belongs to the pattern, so it is copied into the Match before
    // FcPatternDestroy releases it.
    if (FcPatternGetString(found, FC_FILE, 0, &s) == FcResultMatch) m.file = reinterpret_cast<const char*>(s);
    if (FcPatternGetString(found, FC_FAMILY, 0, &s) == FcResultMatch) m.family = reinterpret_cast<const char*>(s);
    // A property the pattern lacks leaves the default from Match in place.
    FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &m.weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &m.slant);
    FcPatternDestroy(found);
  }
  FcPatternDestroy(pat);
  return m;
}

// A font file that has the character, as fontconfig picks one for it; empty
// when none on the system does.
Match FcLookupChar(std::uint32_t c, int weight) {  // FtMutex held
  Library();
  Match m;
  FcPattern* pat = FcPatternCreate();
  FcCharSet* want = FcCharSetCreate();
  FcCharSetAddChar(want, c);
  FcPatternAddCharSet(pat, FC_CHARSET, want);
  if (FcPattern* found = FcBestScalable(pat, weight)) {
    FcCharSet* has = nullptr;
    FcChar8* s = nullptr;
    // The best match may still lack it: only a font that has it is taken.
    if (FcPatternGetCharSet(found, FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar(has, c) &&
        FcPatternGetString(found, FC_FILE, 0, &s) == FcResultMatch) {
      // Only file and index are filled in; family, weight and slant keep their defaults, and
      // GetGlyph does not read them.
      m.file = reinterpret_cast<const char*>(s);
      FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
    }
    FcPatternDestroy(found);
  }
  FcCharSetDestroy(want);
  FcPatternDestroy(pat);
  return m;
}

// Reads a font file once and shares the bytes between the faces opened from it, at whatever size.
// Entries stay for the life of the process. A file that cannot be opened gives null and is not
// remembered, so the next call tries again.
std::shared_ptr<std::vector<FT_Byte>> FileBytes(const std::string& path) {  // FtMutex held
  static std::map<std::string, std::shared_ptr<std::vector<FT_Byte>>> cache;
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto data = std::make_shared<std::vector<FT_Byte>>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  cache[path] = data;
  return data;
}

// A rendered character. left runs from the pen to the first bitmap column, and top runs from the
// baseline up to the first row. cov holds w * h coverage bytes, row by row, from 0 to 255. A
// default Glyph has no ink and no advance.
struct Glyph {
  int left = 0, top = 0, w = 0, h = 0, advance = 0;
  std::vector<std::uint8_t> cov;
};

// FreeType does not copy the memory a face is opened from, so data has to outlive face. The
// destructor body runs before the members are destroyed, which keeps the bytes alive during
// FT_Done_Face.
struct Face {
  FT_Face face = nullptr;
  std::shared_ptr<std::vector<FT_Byte>> data;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

// Opens a new face at a fixed pixel size, or returns null when the file is unreadable, empty or
// refused by FreeType. Each result has its own FT_Face and therefore its own size, while the file
// bytes are shared through FileBytes.
std::unique_ptr<Face> OpenFace(const std::string& file, int index, int ppem) {  // FtMutex held
  auto bytes = FileBytes(file);
  if (!bytes || bytes->empty()) return nullptr;
  auto f = std::make_unique<Face>();
  f->data = bytes;
  if (FT_New_Memory_Face(Library(), bytes->data(), static_cast<FT_Long>(bytes->size()), index, &f->face)) {
    f->face = nullptr;
    return nullptr;
  }
  // A width of 0 tells FreeType to use the same value as the height.
  FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(ppem));
  return f;
}

}  // namespace

// A font realised at one pixel size, with its metrics and rendered glyphs. Realize sets the
// metrics before it hands the instance out, and they are then read without the lock. The faces and
// the glyph cache grow on demand and need FtMutex.
struct FontInstance {
  // Stays null when no font file could be opened; GetGlyph then returns blank glyphs and the
  // metrics keep the defaults below.
  std::unique_ptr<Face> primary;
  std::unique_ptr<Face> fallback;  // opened when a character is missing
  bool fallbackTried = false;
  // Faces found for characters neither has (CJK, emoji), by font file.
  std::map<std::string, std::unique_ptr<Face>> byChar;
  std::string family, file;
  int ppem = 12;
  bool synthBold = false, synthItalic = false, aliased = false;
  int ascent = 0, descent = 0, height = 0, internalLeading = 0, externalLeading = 0;
  int aveCharWidth = 0, maxCharWidth = 0, weight = FW_NORMAL;
  // underlinePos counts pixels down from the baseline, while strikePos counts pixels up from it.
  int underlinePos = 1, underlineThickness = 1, strikePos = 0, strikeThickness = 1;
  bool fixedPitch = false;
  std::unordered_map<std::uint32_t, Glyph> glyphs;  // element references stay valid

  const Glyph& GetGlyph(std::uint32_t c);  // FtMutex held
};

namespace {

// Turns a glyph index into a coverage bitmap. If loading fails the glyph is blank with no advance;
// if only rendering fails it has no ink but keeps its advance, so the text after it stays in
// place.
Glyph RenderGlyph(FontInstance& fi, FT_Face face, FT_UInt index) {
  Glyph g;
  FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | (fi.aliased ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Glyph(face, index, flags)) return g;
  FT_GlyphSlot slot = face->glyph;
  // Slant and weight are changed on the outline, so this has to happen before FT_Render_Glyph
  // replaces it with a bitmap.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (fi.synthItalic) {
      // The matrix is in 16.16 fixed point. 0x366A / 0x10000 is about 0.21, so a point 10 pixels
      // above the baseline moves about 2 pixels to the right and the baseline itself stays put.
      FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
      FT_Outline_Transform(&slot->outline, &shear);
    }
    // The strength is in 1/64 pixel: one 24th of the em, but at least half a pixel. At 24 ppem it
    // is 64, one full pixel; below 12 ppem the minimum of 32 applies.
    if (fi.synthBold) FT_Outline_Embolden(&slot->outline, std::max(32, fi.ppem * 64 / 24));
  }
  // The advance comes in 1/64 pixel and is rounded to whole pixels: 480 (7.5 pixels) gives (480 +
  // 32) >> 6 = 8. Synthetic bold adds one pixel for the thicker strokes, and Realize adds the same
  // pixel to the average and maximum widths.
  g.advance = static_cast<int>((slot->advance.x + 32) >> 6) + (fi.synthBold ? 1 : 0);
  if (FT_Render_Glyph(slot, fi.aliased ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL)) return g;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.w = static_cast<int>(bm.width);
  g.h = static_cast<int>(bm.rows);
  g.cov.assign(static_cast<std::size_t>(g.w) * g.h, 0);
  for (int y = 0; y < g.h; ++y) {
    // Rows are stepped by pitch, not by width, because FreeType may pad them; pitch is signed, so
    // the offset is computed as signed too.
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < g.w; ++x) {
      // Monochrome bitmaps pack eight pixels into a byte, leftmost in the top bit: x = 10 tests
      // byte 1 with mask 0x20. They are expanded to 0 or 255 so that drawing handles one format.
      std::uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0) : row[x];
      g.cov[static_cast<std::size_t>(y) * g.w + x] = v;
    }
  }
  return g;
}

}  // namespace

// Looks in the cache, then tries the primary face, the DejaVu Sans fallback and last a
// per-character fontconfig search. The result is cached even when it is blank, so each character
// is resolved once per instance. The reference stays valid as long as the instance does.
const Glyph& FontInstance::GetGlyph(std::uint32_t c) {
  auto it = glyphs.find(c);
  if (it != glyphs.end()) return it->second;
  // A byte of a name that is no UTF-8 (carried as a surrogate escape) shows
  // as the replacement character, as file managers show it.
  if (c >= 0xDC80 && c <= 0xDCFF) {
    // The recursion ends after one step, since 0xFFFD lies outside the escape range. The copy
    // gives the escape its own cache entry.
    Glyph replacement = GetGlyph(0xFFFD);
    return glyphs.emplace(c, std::move(replacement)).first->second;
  }
  Glyph g;
  // Control characters below 0x20, and any character when no font was opened, get a blank glyph
  // with zero advance.
  if (c >= 0x20 && primary) {
    FT_Face face = primary->face;
    FT_UInt idx = FT_Get_Char_Index(face, c);
    if (!idx) {
      if (!fallbackTried) {
        // Set before the lookup, so a fallback that is missing or cannot be opened is not searched
        // for again by this instance.
        fallbackTried = true;
        Match m = FcLookup("DejaVu Sans", weight, false);
        // If the match is the primary file itself, opening it again could not supply the missing
        // character.
        if (!m.file.empty() && m.file != file) fallback = OpenFace(m.file, m.index, ppem);
      }
      if (fallback) {
        FT_UInt fidx = FT_Get_Char_Index(fallback->face, c);
        if (fidx) {
          face = fallback->face;
          idx = fidx;
        }
      }
    }
    if (!idx) {
      // Letters the UI fonts lack (Japanese, emoji): whichever font has them.
      const Match m = FcLookupChar(c, weight);
      if (!m.file.empty()) {
        // The face is kept by file name, so later characters found in the same file reuse it. If
        // opening failed the entry stays null and is tried again for the next character that leads
        // here.
        auto& other = byChar[m.file];
        if (!other) other = OpenFace(m.file, m.index, ppem);
        if (other) {
          if (const FT_UInt oidx = FT_Get_Char_Index(other->face, c)) {
            face = other->face;
            idx = oidx;
          }
        }
      }
    }
    // If no font had the character, face is still the primary one and idx is 0, which draws that
    // font's missing-character glyph.
    g = RenderGlyph(*this, face, idx);
  }
  return glyphs.emplace(c, std::move(g)).first->second;
}

namespace {

// Turns a LOGFONT into an instance, sharing one between requests that come down to the same file,
// size and style. The file and the pixel size must be known before the cache key can be built, so
// a new instance is begun first and dropped when a cached one turns up.
std::shared_ptr<FontInstance> Realize(const LOGFONTW& lf) {  // FtMutex held
  // The cache holds weak pointers: an instance lives as long as a FontObj or a caller holds it,
  // and is built anew after that.
  static std::map<std::string, std::weak_ptr<FontInstance>> cache;
  int weight = lf.lfWeight ? static_cast<int>(lf.lfWeight) : FW_NORMAL;
  bool italic = lf.lfItalic != 0;
  std::string family = FamilyFor(lf.lfFaceName, lf.lfPitchAndFamily);
  Match m = FcLookup(family, weight, italic);
  auto fi = std::make_shared<FontInstance>();
  fi->family = m.family;
  fi->file = m.file;
  fi->weight = weight;
  // Bold is synthesised only when at least 600 was asked for and the font found is lighter than
  // demibold. A request for 700 that finds a regular face (80) is emboldened; one that finds a
  // real bold (200) is not.
  fi->synthBold = weight >= FW_SEMIBOLD && m.weight < FC_WEIGHT_DEMIBOLD;
  fi->synthItalic = italic && m.slant == FC_SLANT_ROMAN;
  fi->aliased = lf.lfQuality == NONANTIALIASED_QUALITY;
  // Metrics in font units, from the OS/2 Windows metrics as GDI uses them.
  auto probe = OpenFace(m.file, m.index, 12);
  // Without a usable font the instance is returned with default metrics and no primary face, and
  // it is not cached.
  if (!probe) return fi;
  FT_Face face = probe->face;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  double units = face->units_per_EM ? face->units_per_EM : 2048;
  // FreeType gives the descender as a negative number, while the Windows descent is positive,
  // hence the sign change when the OS/2 table is absent.
  double winAsc = os2 ? os2->usWinAscent : face->ascender;
  double winDesc = os2 ? os2->usWinDescent : -face->descender;
  // The sum divides the cell height below, so it must not be zero.
  if (winAsc + winDesc <= 0) winAsc = units, winDesc = 0;
  int ppem;
  // A negative lfHeight is the em height; a positive one is the cell height, ascent plus descent,
  // and 0 asks for a 16-pixel cell. With 2048 units per em and winAsc + winDesc = 2288, -13 gives
  // 13 ppem and 16 gives 16 * 2048 / 2288, rounded to 14.
  if (lf.lfHeight < 0)
    ppem = -lf.lfHeight;
  else
    ppem = static_cast<int>(std::lround((lf.lfHeight ? lf.lfHeight : 16) * units / (winAsc + winDesc)));
  ppem = std::clamp(ppem, 1, 2000);
  // The key has to name whatever changes the instance. The weight is included because the fallback
  // lookups and tmWeight use it. Underline and strikeout are left out, since they are read from
  // the LOGFONT when drawing, so fonts that differ only there share an instance.
  std::string key = m.file + "#" + std::to_string(m.index) + "@" + std::to_string(ppem) + (fi->synthBold ? "b" : "") +
                    (fi->synthItalic ? "i" : "") + (fi->aliased ? "a" : "") + "w" + std::to_string(weight);
  auto cached = cache[key].lock();
  if (cached) return cached;
  fi->ppem = ppem;
  double scale = ppem / units;
  // Ascent and descent are rounded separately and then added, so the height is exactly their sum.
  // With winAsc 1854, winDesc 434 and 14 ppem they become 13 and 3, which gives a height of 16 and
  // an internal leading of 2.
  fi->ascent = static_cast<int>(std::lround(winAsc * scale));
  fi->descent = static_cast<int>(std::lround(winDesc * scale));
  fi->height = fi->ascent + fi->descent;
  fi->internalLeading = std::max(0, fi->height - ppem);
  if (hhea) {
    // Line spacing already covered by the Windows metrics is taken off the font's line gap. If
    // both sets of metrics span 2288 units and the gap is 67, 32 ppem leaves 67 * 32 / 2048,
    // rounded to 1 pixel. Negative results become 0.
    double gap = hhea->Line_Gap - ((winAsc + winDesc) - (hhea->Ascender - hhea->Descender));
    fi->externalLeading = std::max(0, static_cast<int>(std::lround(gap * scale)));
  }
  fi->aveCharWidth = os2 && os2->xAvgCharWidth > 0 ? static_cast<int>(std::lround(os2->xAvgCharWidth * scale))
                                                   : std::max(1, ppem / 2);
  fi->maxCharWidth = static_cast<int>(std::lround(face->max_advance_width * scale));
  // FreeType measures upwards, so a position below the baseline is negative and the sign is
  // turned. Clamping to 1..descent - 1 keeps the top of the line below the baseline and within the
  // cell; the inner max keeps the range valid when the descent is 1 or less.
  fi->underlinePos = std::clamp(static_cast<int>(std::lround(-face->underline_position * scale)), 1,
                                std::max(1, fi->descent - 1));
  fi->underlineThickness = std::max(1, static_cast<int>(std::lround(face->underline_thickness * scale)));
  if (os2 && os2->yStrikeoutSize > 0) {
    fi->strikePos = static_cast<int>(std::lround(os2->yStrikeoutPosition * scale));
    fi->strikeThickness = std::max(1, static_cast<int>(std::lround(os2->yStrikeoutSize * scale)));
  } else {
    fi->strikePos = fi->ascent / 3;
  }
  fi->fixedPitch = FT_IS_FIXED_WIDTH(face);
  if (fi->synthBold) {
    fi->aveCharWidth += 1;
    fi->maxCharWidth += 1;
  }
  // The probe was opened at 12 pixels for its unscaled metrics; glyphs come from a second face at
  // the final size. The instance enters the cache only once it is complete.
  fi->primary = OpenFace(m.file, m.index, ppem);
  cache[key] = fi;
  return fi;
}

// Realises the font on first use and keeps the result in the FontObj. It takes FtMutex itself, so
// callers must not hold it.
std::shared_ptr<FontInstance> InstanceOf(FontObj& f) {
  std::lock_guard<std::mutex> lock(FtMutex());
  if (!f.inst) f.inst = Realize(f.lf);
  return f.inst;
}

std::shared_ptr<FontObj> FontOfDC(const DCObj& dc) { return dc.st.font ? dc.st.font : DefaultFont(); }

// Advances of a run (tab stops relative to the run's start when tabWidth > 0).
std::vector<int> RunAdvances(FontInstance& fi, int extra, const wchar_t* text, std::size_t n, int tabWidth) {
  std::vector<int> adv(n);
  std::lock_guard<std::mutex> lock(FtMutex());
  int x = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(text[i]);
    int a;
    // A tab runs to the next multiple of tabWidth: with stops 40 apart, x = 55 advances by 25, and
    // x = 40, already on a stop, by a full 40. The extra spacing is not added to such tabs. With
    // tabWidth 0 a tab is an ordinary control character of zero advance plus extra.
    if (c == L'\t' && tabWidth > 0)
      a = (x / tabWidth + 1) * tabWidth - x;
    else
      a = fi.GetGlyph(c).advance + extra;
    adv[i] = a;
    x += a;
  }
  return adv;
}

int Sum(const std::vector<int>& v) {
  int s = 0;
  for (int a : v) s += a;
  return s;
}

// Mixes c over d by coverage a, channel by channel; 0 gives d and 255 gives c. Adding 127 rounds
// to nearest: s = 0, dv = 255 and a = 128 give (255 * 127 + 127) / 255 = 127. The top byte of the
// result is 0.
inline std::uint32_t Blend(std::uint32_t d, std::uint32_t c, unsigned a) {
  std::uint32_t out = 0;
  for (int ch = 0; ch < 3; ++ch) {
    unsigned s = (c >> (8 * ch)) & 0xFF, dv = (d >> (8 * ch)) & 0xFF;
    out |= ((s * a + dv * (255 - a) + 127) / 255) << (8 * ch);
  }
  return out;
}

}  // namespace

TextMetricsLite FontMetrics(const DCObj& dc) {
  auto fi = InstanceOf(*FontOfDC(dc));
  return TextMetricsLite{fi->height, fi->ascent, fi->descent, fi->aveCharWidth, fi->externalLeading};
}

std::vector<int> Advances(const DCObj& dc, const wchar_t* text, std::size_t n) {
  auto fi = InstanceOf(*FontOfDC(dc));
  return RunAdvances(*fi, dc.st.charExtra, text, n, 0);
}

// Draws one run in device coordinates: the background, then the glyphs, then the underline and
// strikeout lines. If advances is null the run is measured here; otherwise it must hold n entries.
// underlineChars holds indices into text.
void DrawRunDevice(Target& t, const DCObj& dc, int x, int baseline, const wchar_t* text, std::size_t n,
                   const int* advances, const std::vector<std::size_t>* underlineChars) {
  auto font = FontOfDC(dc);
  auto fi = InstanceOf(*font);
  std::vector<int> own;
  if (!advances) {
    own = RunAdvances(*fi, dc.st.charExtra, text, n, 0);
    advances = own.data();
  }
  // Pointers are collected under the lock and used after it is released. That works because the
  // cache erases nothing, the map does not move its elements when it grows, and fi keeps the
  // instance alive.
  std::vector<const Glyph*> glyphs(n);
  {
    std::lock_guard<std::mutex> lock(FtMutex());
    for (std::size_t i = 0; i < n; ++i) glyphs[i] = &fi->GetGlyph(static_cast<std::uint32_t>(text[i]));
  }
  int total = 0;
  for (std::size_t i = 0; i < n; ++i) total += advances[i];
  auto conv = [&](COLORREF c) { return t.mono ? MonoOf(ToPixel(c)) : ToPixel(c); };
  std::uint32_t color = conv(dc.st.textColor);
  // The box spans the whole cell and must be painted before the glyphs, or it would cover them.
  if (dc.st.bkMode == OPAQUE && total > 0)
    FillRectDevice(t, RECT{x, baseline - fi->ascent, x + total, baseline + fi->descent}, SolidPaint(conv(dc.st.bkColor), false),
                   R2_COPYPEN);
  int pen = x;
  for (std::size_t i = 0; i < n; ++i) {
    const Glyph& g = *glyphs[i];
    // top counts upwards while device y grows downwards, hence the subtraction. left may be
    // negative, so a glyph can begin before the pen.
    int gx = pen + g.left, gy = baseline - g.top;
    for (int yy = 0; yy < g.h; ++yy) {
      const Band* band = t.clip.BandAt(gy + yy);
      if (!band) continue;
      for (const Span& sp : band->spans) {
        // Limits the row to the overlap of glyph and clip span, both half-open: a glyph at 10 with
        // width 8 and a span 14..30 give pixels 14 to 17.
        int a = std::max(sp.x0, gx), e = std::min(sp.x1, gx + g.w);
        for (int xx = a; xx < e; ++xx) {
          unsigned cov = g.cov[static_cast<std::size_t>(yy) * g.w + (xx - gx)];
          if (!cov) continue;
          std::uint32_t* px = t.Pixel(xx, gy + yy);
          // A monochrome target has no in-between colours, so coverage of at least half sets the
          // text colour and less keeps the pixel.
          if (t.mono)
            *px = cov >= 128 ? color : (*px & 0xFFFFFF);
          else
            *px = cov == 255 ? color : Blend(*px, color, cov);
        }
      }
    }
    // The pen moves by the given advance, not the glyph's own, so caller spacing and tab stops
    // take effect.
    pen += advances[i];
  }
  Paint line = SolidPaint(color, false);
  // Read from the LOGFONT, because the instance may be shared with fonts that are not underlined.
  if (font->lf.lfUnderline)
    FillRectDevice(t, RECT{x, baseline + fi->underlinePos, x + total, baseline + fi->underlinePos + fi->underlineThickness},
                   line, R2_COPYPEN);
  if (font->lf.lfStrikeOut)
    FillRectDevice(t, RECT{x, baseline - fi->strikePos, x + total, baseline - fi->strikePos + fi->strikeThickness}, line,
                   R2_COPYPEN);
  if (underlineChars) {
    for (std::size_t idx : *underlineChars) {
      if (idx >= n) continue;
      int cx = x;
      // The character's left edge is the sum of the advances before it. Its underline is always
      // one pixel thick, unlike the font's own.
      for (std::size_t i = 0; i < idx; ++i) cx += advances[i];
      FillRectDevice(t, RECT{cx, baseline + fi->underlinePos, cx + advances[idx], baseline + fi->underlinePos + 1}, line,
                     R2_COPYPEN);
    }
  }
}

}  // namespace orv::gdi::detail

using namespace orv::gdi;
using namespace orv::gdi::detail;

namespace orv::gdi {

// Gives the family fontconfig settled on, not the face name requested; empty for a handle that is
// no font.
std::string FontFamilyOf(HFONT font) {
  auto f = Get<FontObj>(font);
  return f ? InstanceOf(*f)->family : std::string();
}

std::string FontFileOf(HFONT font) {
  auto f = Get<FontObj>(font);
  return f ? InstanceOf(*f)->file : std::string();
}

}  // namespace orv::gdi

// ---- text output and measurement -------------------------------------------------------------

BOOL ExtTextOutW(HDC h, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const int* dx) {
  auto dc = FindDC(h);
  if (!dc) return FALSE;
  // Null text counts as empty, so a call can still fill the opaque rectangle.
  if (!text) count = 0;
  auto fi = InstanceOf(*FontOfDC(*dc));
  std::vector<int> adv;
  // Spacing given by the caller is used as it is, without the DC's extra character spacing.
  if (dx)
    adv.assign(dx, dx + count);
  else
    adv = RunAdvances(*fi, dc->st.charExtra, text, count, 0);
  int width = Sum(adv);
  UINT align = dc->st.textAlign;
  // In this mode the x and y arguments are ignored and the DC's current position is the reference
  // point.
  if (align & TA_UPDATECP) {
    x = dc->st.curPos.x;
    y = dc->st.curPos.y;
  }
  POINT ref = ToDevice(dc->st, x, y);
  int left = ref.x;
  // Horizontal alignment places the run around the reference point: with x = 100 and width 40, it
  // starts at 100 for left, 60 for right and 80 for centre.
  switch (align & (TA_LEFT | TA_RIGHT | TA_CENTER)) {
    case TA_RIGHT: left -= width; break;
    case TA_CENTER: left -= width / 2; break;
    default: break;
  }
  int baseline = ref.y;
  // TA_BASELINE contains the TA_BOTTOM bit, so masking with it tells the three vertical modes
  // apart. By default the reference is the top of the cell, and the baseline lies one ascent below
  // it.
  switch (align & TA_BASELINE) {
    case TA_BASELINE: break;
    case TA_BOTTOM: baseline -= fi->descent; break;
    default: baseline += fi->ascent; break;
  }
  // The current position moves past the run for left alignment and back for right; centred text
  // leaves it unchanged.
  if (align & TA_UPDATECP) {
    if ((align & (TA_LEFT | TA_RIGHT | TA_CENTER)) == TA_LEFT) dc->st.curPos.x += width;
    if ((align & (TA_LEFT | TA_RIGHT | TA_CENTER)) == TA_RIGHT) dc->st.curPos.x -= width;
  }
  Locked l(*dc);
  if (!l.ok()) return FALSE;
  Target& t = l.target();
  RECT drc{};
  if (rc) {
    POINT a = ToDevice(dc->st, rc->left, rc->top), b = ToDevice(dc->st, rc->right, rc->bottom);
    drc = NormalRect(a.x, a.y, b.x, b.y);
  }
  // Filled before the empty-text return, so a call with no characters still paints the rectangle.
  if (rc && (options & ETO_OPAQUE)) {
    std::uint32_t bk = t.mono ? MonoOf(ToPixel(dc->st.bkColor)) : ToPixel(dc->st.bkColor);
    FillRectDevice(t, drc, SolidPaint(bk, false), R2_COPYPEN);
  }
  if (count == 0) return TRUE;
  if (rc && (options & ETO_CLIPPED)) t.clip.Intersect(drc);
  DrawRunDevice(t, *dc, left, baseline, text, count, adv.data(), nullptr);
  return TRUE;
}

BOOL TextOutW(HDC h, int x, int y, LPCWSTR text, int count) {
  // Checked before the cast, which would turn a negative count into a huge unsigned one.
  if (count < 0) return FALSE;
  return ExtTextOutW(h, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

BOOL GetTextExtentExPointW(HDC h, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT partial, LPSIZE size) {
  auto dc = FindDC(h);
  if (!dc || count < 0 || (count > 0 && !text)) return FALSE;
  auto fi = InstanceOf(*FontOfDC(*dc));
  std::vector<int> adv = RunAdvances(*fi, dc->st.charExtra, text, count, 0);
  // x is the running width and n the number of characters that fit. Advances of 7, 7 and 7 with
  // maxExtent 15 give partial widths 7, 14 and 21 and a fit of 2. The size covers the whole text
  // regardless of maxExtent.
  int x = 0, n = 0;
  for (int i = 0; i < count; ++i) {
    x += adv[i];
    if (partial) partial[i] = x;
    if (x <= maxExtent) n = i + 1;
  }
  if (fit) *fit = n;
  if (size) *size = SIZE{x, fi->height};
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC h, LPCWSTR text, int count, LPSIZE size) {
  return GetTextExtentExPointW(h, text, count, 0, nullptr, nullptr, size);
}

BOOL GetCharWidth32W(HDC h, UINT first, UINT last, LPINT widths) {
  auto dc = FindDC(h);
  if (!dc || !widths || last < first) return FALSE;
  auto fi = InstanceOf(*FontOfDC(*dc));
  std::lock_guard<std::mutex> lock(FtMutex());
  // The range includes last, so widths needs last - first + 1 entries. InstanceOf had to run
  // before the lock above, since it takes the same mutex.
  for (UINT c = first; c <= last; ++c) widths[c - first] = fi->GetGlyph(c).advance;
  return TRUE;
}

BOOL GetTextMetricsW(HDC h, LPTEXTMETRICW tm) {
  auto dc = FindDC(h);
  if (!dc || !tm) return FALSE;
  auto font = FontOfDC(*dc);
  auto fi = InstanceOf(*font);
  *tm = TEXTMETRICW{};
  tm->tmHeight = fi->height;
  tm->tmAscent = fi->ascent;
  tm->tmDescent = fi->descent;
  tm->tmInternalLeading = fi->internalLeading;
  tm->tmExternalLeading = fi->externalLeading;
  tm->tmAveCharWidth = fi->aveCharWidth;
  tm->tmMaxCharWidth = fi->maxCharWidth;
  tm->tmWeight = fi->weight;
  tm->tmOverhang = 0;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = font->lf.lfItalic ? 0xFF : 0;
  tm->tmUnderlined = font->lf.lfUnderline ? 0xFF : 0;
  tm->tmStruckOut = font->lf.lfStrikeOut ? 0xFF : 0;
  // TMPF_FIXED_PITCH is inverted in the Windows API: the bit is set for fonts whose pitch varies.
  // The family bits come from the request, not from the font found.
  tm->tmPitchAndFamily = static_cast<BYTE>((fi->fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                           (font->lf.lfPitchAndFamily & 0xF0));
  tm->tmCharSet = font->lf.lfCharSet;
  return TRUE;
}

// Reports the name stored in the LOGFONT, not the installed font that stands in for it. Without a
// buffer it returns the size needed, terminator included; otherwise the name is cut to fit, so
// "Arial" with count 4 gives "Ari" and returns 4.
int GetTextFaceW(HDC h, int count, LPWSTR face) {
  auto dc = FindDC(h);
  if (!dc) return 0;
  const wchar_t* name = FontOfDC(*dc)->lf.lfFaceName;
  int len = static_cast<int>(std::wcslen(name));
  if (!face) return len + 1;
  if (count <= 0) return 0;
  int n = std::min(len, count - 1);
  std::wmemcpy(face, name, n);
  face[n] = 0;
  return n + 1;
}

// ---- DrawText ----------------------------------------------------------------------------------

namespace {

// One output line. adv and width belong to the current text: whoever changes the text must measure
// again and adjust the underline indices.
struct TextLine {
  std::wstring text;
  std::vector<std::size_t> underline;  // indices of prefix-underlined characters
  std::vector<int> adv;
  int width = 0;
};

// "&x" underlines x, "&&" is "&", a trailing "&" disappears.
void StripPrefix(const std::wstring& in, UINT fmt, std::wstring* out, std::vector<std::size_t>* ul) {
  if (fmt & DT_NOPREFIX) {
    *out = in;
    return;
  }
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != L'&') {
      out->push_back(in[i]);
      continue;
    }
    if (i + 1 >= in.size()) break;
    if (in[i + 1] == L'&') {
      out->push_back(L'&');
      ++i;
      continue;
    }
    // The index is the position the next character will take in the output. "&File && E&xit"
    // becomes "File & Exit" with underlines at 0 and 8. With DT_HIDEPREFIX the ampersand is still
    // removed, but nothing is recorded.
    if (!(fmt & DT_HIDEPREFIX)) ul->push_back(out->size());
  }
}

// Bundles what measuring needs, so the wrapping and ellipsis helpers use the same spacing and tab
// width. It keeps a reference, so the FontInstance must outlive it.
class Layout {
 public:
  Layout(FontInstance& fi, int extra, int tabWidth) : fi_(fi), extra_(extra), tab_(tabWidth) {}
  void Measure(TextLine& l) {
    l.adv = RunAdvances(fi_, extra_, l.text.data(), l.text.size(), tab_);
    l.width = Sum(l.adv);
  }
  int Width(const std::wstring& s) { return Sum(RunAdvances(fi_, extra_, s.data(), s.size(), tab_)); }

 private:
  FontInstance& fi_;
  int extra_, tab_;
};

// Adjusts the underline indices after the middle or end of a line is cut: those below keepBelow
// stay, those from tailFrom on move by tailShift, and those in between are dropped.
void KeepUnderlines(TextLine& l, std::size_t keepBelow, std::size_t tailFrom, std::ptrdiff_t tailShift) {
  std::vector<std::size_t> ul;
  for (std::size_t i : l.underline) {
    if (i < keepBelow)
      ul.push_back(i);
    else if (i >= tailFrom)
      ul.push_back(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + tailShift));
  }
  l.underline.swap(ul);
}

// Shortens the line one character at a time until it fits with the dots added. With wordOnly it
// cuts only at spaces: "open the file" is tried as "open the...", "open..." and "...". It returns
// false only for empty text, which it leaves as it is.
bool EndEllipsis(Layout& lay, TextLine& l, int avail, bool wordOnly) {
  const std::wstring dots = L"...";
  for (std::size_t k = l.text.size(); k-- > 0;) {
    if (wordOnly && k > 0 && l.text[k] != L' ') continue;
    std::wstring head = l.text.substr(0, k);
    while (wordOnly && !head.empty() && head.back() == L' ') head.pop_back();
    // At k = 0 the dots are accepted even if they are wider than avail, so the result can still be
    // too wide.
    if (lay.Width(head + dots) <= avail || k == 0) {
      KeepUnderlines(l, head.size(), SIZE_MAX, 0);
      l.text = head + dots;
      lay.Measure(l);
      return true;
    }
  }
  if (wordOnly) return EndEllipsis(lay, l, avail, false);
  return false;
}

// Keeps the part from the last separator on and removes characters before it, one by one:
// "C:\dir\file.txt" is tried as "C:\di...\file.txt" and so on down to "...\file.txt".
void PathEllipsis(Layout& lay, TextLine& l, int avail, bool alsoEnd) {
  std::size_t sep = l.text.find_last_of(L"\\/");
  // Nothing stands before the separator that could be removed, so the line is shortened at its end
  // if that was asked for, and otherwise stays too wide.
  if (sep == std::wstring::npos || sep == 0) {
    if (alsoEnd) EndEllipsis(lay, l, avail, false);
    return;
  }
  std::wstring tail = l.text.substr(sep);
  for (std::size_t k = sep; k-- > 0;) {
    std::wstring cand = l.text.substr(0, k) + L"..." + tail;
    if (lay.Width(cand) <= avail || k == 0) {
      // The tail moves from sep to k + 3, behind the dots. With sep = 6 and k = 5 the shift is 2,
      // so an underline at 7 moves to 9.
      KeepUnderlines(l, k, sep, static_cast<std::ptrdiff_t>(k + 3) - static_cast<std::ptrdiff_t>(sep));
      l.text = cand;
      lay.Measure(l);
      if (l.width > avail && alsoEnd) EndEllipsis(lay, l, avail, false);
      return;
    }
  }
}

// Splits one paragraph into lines that fit `width` (breaking after spaces).
std::vector<TextLine> Wrap(Layout& lay, const TextLine& para, int width, bool breakWords) {
  std::vector<TextLine> out;
  const std::wstring& s = para.text;
  const std::vector<int>& adv = para.adv;
  std::size_t i = 0;
  // An empty paragraph still yields one line, which keeps blank lines in the output.
  if (s.empty()) {
    out.push_back(para);
    return out;
  }
  while (i < s.size()) {
    std::size_t start = i, end = s.size(), next = s.size();
    std::size_t lastSpace = std::wstring::npos;
    int x = 0;
    for (std::size_t j = start; j < s.size(); ++j) {
      // A space may run past the edge without breaking the line, and j > start puts at least one
      // character on each line, so the loop advances. With characters 10 wide and width 55, "aa bb
      // cc" breaks at the second c-word: the space at 5 is allowed to overhang, and the lines are
      // "aa bb" and "cc".
      if (x + adv[j] > width && j > start && s[j] != L' ') {
        if (lastSpace != std::wstring::npos) {
          end = lastSpace;
          next = lastSpace + 1;
        } else if (breakWords) {
          end = next = j;
        } else {
          // A word wider than the line is left whole and runs past the edge up to its next space.
          std::size_t k = s.find(L' ', j);
          end = k == std::wstring::npos ? s.size() : k;
          next = k == std::wstring::npos ? s.size() : k + 1;
        }
        break;
      }
      if (s[j] == L' ') lastSpace = j;
      x += adv[j];
    }
    TextLine l;
    // Spaces before the break are trimmed so they do not affect right or centre alignment; those
    // at the end of the paragraph are kept.
    std::size_t trimmed = end;
    while (trimmed > start && s[trimmed - 1] == L' ' && next != s.size()) --trimmed;
    l.text = s.substr(start, trimmed - start);
    for (std::size_t u : para.underline)
      if (u >= start && u < trimmed) l.underline.push_back(u - start);
    // The line is measured again instead of reusing the paragraph's advances, because tab stops
    // count from the start of each line.
    lay.Measure(l);
    out.push_back(std::move(l));
    while (next < s.size() && s[next] == L' ' && next > start) ++next;  // spaces at a soft break vanish
    i = next;
  }
  return out;
}

// Shared by the DrawText entry points: splits the text, strips prefixes, wraps, shortens, and then
// either reports the size or draws. writable is the caller's buffer for DT_MODIFYSTRING, or null.
// Invalid arguments give 0.
int DrawTextCore(HDC h, LPCWSTR str, int count, LPRECT rc, UINT fmt, LPDRAWTEXTPARAMS params, wchar_t* writable) {
  auto dc = FindDC(h);
  if (!dc || !rc || (!str && count != 0)) return 0;
  std::size_t n = count < 0 ? std::wcslen(str) : static_cast<std::size_t>(count);
  int tabChars = 8;
  // With DT_TABSTOP, bits 8 to 15 hold the tab size rather than flags, so they are cleared after
  // reading. In 0x0480 the 4 means four characters; left in place it would be taken for
  // DT_CALCRECT.
  if (fmt & DT_TABSTOP) {
    tabChars = (fmt >> 8) & 0xFF;
    fmt &= ~0xFF00u;
  }
  if (params && params->iTabLength > 0) tabChars = params->iTabLength;
  auto fi = InstanceOf(*FontOfDC(*dc));
  int lineH = fi->height + ((fmt & DT_EXTERNALLEADING) ? fi->externalLeading : 0);
  int tabW = (fmt & DT_EXPANDTABS) ? std::max(1, tabChars) * fi->aveCharWidth : 0;
  int lm = params ? params->iLeftMargin : 0, rm = params ? params->iRightMargin : 0;
  int left = rc->left + lm, right = rc->right - rm;
  int width = right - left;
  bool single = fmt & DT_SINGLELINE;
  Layout lay(*fi, dc->st.charExtra, tabW);

  // Paragraphs.
  std::vector<std::wstring> paras;
  std::wstring cur;
  for (std::size_t i = 0; i < n; ++i) {
    wchar_t c = str[i];
    // CR, LF and the pair CR LF each end one paragraph. In single-line mode the characters are
    // dropped and the text around them is joined without a space.
    if (c == L'\r' || c == L'\n') {
      if (single) continue;
      paras.push_back(cur);
      cur.clear();
      if (c == L'\r' && i + 1 < n && str[i + 1] == L'\n') ++i;
      continue;
    }
    cur.push_back(c);
  }
  // The last paragraph is added even when empty, so empty text has one line and "a" followed by a
  // line break has two.
  paras.push_back(cur);

  std::vector<TextLine> lines;
  bool wrap = (fmt & DT_WORDBREAK) && !single;
  for (const std::wstring& p : paras) {
    TextLine l;
    StripPrefix(p, fmt, &l.text, &l.underline);
    // Wrap reads the advances, so the paragraph must be measured first.
    lay.Measure(l);
    if (wrap) {
      for (TextLine& w : Wrap(lay, l, width, fmt & DT_EDITCONTROL)) lines.push_back(std::move(w));
    } else {
      lines.push_back(std::move(l));
    }
  }
  bool ellipsized = false;
  if (fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) {
    for (TextLine& l : lines) {
      if (l.width <= width) continue;
      ellipsized = true;
      // Path shortening takes precedence, with the end as a second resort if both flags are set.
      // Cutting at words applies only without DT_END_ELLIPSIS.
      if (fmt & DT_PATH_ELLIPSIS)
        PathEllipsis(lay, l, width, fmt & DT_END_ELLIPSIS);
      else
        EndEllipsis(lay, l, width, (fmt & DT_WORD_ELLIPSIS) && !(fmt & DT_END_ELLIPSIS));
    }
  }
  if (ellipsized && (fmt & DT_MODIFYSTRING) && writable && lines.size() == 1) {
    // Up to n + 4 characters are written back, so the caller's buffer needs room for four more
    // than the text. The terminator is added when it falls within that limit.
    std::size_t m = std::min(lines[0].text.size(), n + 4);
    std::wmemcpy(writable, lines[0].text.data(), m);
    if (m < n + 4) writable[m] = 0;
  }

  int total = static_cast<int>(lines.size()) * lineH;
  int y = rc->top;
  // Vertical alignment applies to single-line text only. In a rectangle from 0 to 30 with a line
  // height of 16, centring gives y = 7, and the result is 23, the distance from the top of the
  // rectangle to the bottom of the text.
  if (single && (fmt & DT_VCENTER))
    y = rc->top + (rc->bottom - rc->top - lineH) / 2;
  else if (single && (fmt & DT_BOTTOM))
    y = rc->bottom - lineH;
  int result = (single && (fmt & (DT_VCENTER | DT_BOTTOM))) ? y + total - rc->top : total;
  if (params) params->uiLengthDrawn = static_cast<UINT>(n);

  // Returns before the DC is locked, so nothing is drawn. Only right and bottom change: the width
  // becomes that of the widest line plus the margins.
  if (fmt & DT_CALCRECT) {
    int maxW = 0;
    for (const TextLine& l : lines) maxW = std::max(maxW, l.width);
    rc->right = rc->left + lm + maxW + rm;
    rc->bottom = rc->top + total;
    return result;
  }
  Locked lk(*dc);
  if (!lk.ok()) return 0;
  Target& t = lk.target();
  if (!(fmt & DT_NOCLIP)) {
    POINT a = ToDevice(dc->st, rc->left, rc->top), b = ToDevice(dc->st, rc->right, rc->bottom);
    t.clip.Intersect(NormalRect(a.x, a.y, b.x, b.y));
  }
  for (const TextLine& l : lines) {
    int x = left;
    if (fmt & DT_CENTER)
      x = left + (width - l.width) / 2;
    else if (fmt & DT_RIGHT)
      x = right - l.width;
    POINT d = ToDevice(dc->st, x, y);
    // The baseline is one ascent below the top of the line. Empty lines draw nothing but still
    // take up their height.
    if (!l.text.empty()) DrawRunDevice(t, *dc, d.x, d.y + fi->ascent, l.text.data(), l.text.size(), l.adv.data(), &l.underline);
    y += lineH;
  }
  return result;
}

}  // namespace

int DrawTextW(HDC h, LPCWSTR text, int count, LPRECT rc, UINT format) {
  // Const is cast away only under DT_MODIFYSTRING, where the caller must pass a writable buffer.
  return DrawTextCore(h, text, count, rc, format, nullptr,
                      (format & DT_MODIFYSTRING) ? const_cast<wchar_t*>(text) : nullptr);
}

int DrawTextExW(HDC h, LPWSTR text, int count, LPRECT rc, UINT format, LPDRAWTEXTPARAMS params) {
  if (params && params->cbSize != sizeof(DRAWTEXTPARAMS)) return 0;
  return DrawTextCore(h, text, count, rc, format, params, (format & DT_MODIFYSTRING) ? text : nullptr);
}

namespace {
// Decodes UTF-8 into one wchar_t per code point; a negative count means the text is
// null-terminated. Malformed input is not rejected: a stray continuation byte becomes a character
// of its own value, and a sequence cut off by the end yields the bits read so far.
std::wstring FromUtf8(LPCSTR s, int count) {
  std::wstring w;
  if (!s) return w;
  std::size_t n = count < 0 ? std::strlen(s) : static_cast<std::size_t>(count);
  for (std::size_t i = 0; i < n;) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::uint32_t u = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes. For 0xC3 0xA9 this gives 3, and the next byte makes it (3 << 6) | 0x29 = 0xE9.
    if (extra) u = c & (0x3F >> extra);
    ++i;
    for (int k = 0; k < extra && i < n; ++k, ++i) u = (u << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    w += static_cast<wchar_t>(u);
  }
  return w;
}
}  // namespace

BOOL TextOutA(HDC h, int x, int y, LPCSTR text, int count) {
  if (count < 0) return FALSE;
  std::wstring w = FromUtf8(text, count);
  // The count passed on is in wide characters, which can be fewer than the bytes received.
  return TextOutW(h, x, y, w.c_str(), static_cast<int>(w.size()));
}

BOOL GetTextExtentPoint32A(HDC h, LPCSTR text, int count, LPSIZE size) {
  if (count < 0) return FALSE;
  std::wstring w = FromUtf8(text, count);
  return GetTextExtentPoint32W(h, w.c_str(), static_cast<int>(w.size()), size);
}

int DrawTextA(HDC h, LPCSTR text, int count, LPRECT rc, UINT format) {
  std::wstring w = FromUtf8(text, count);
  // DT_MODIFYSTRING is removed because the shortened text would be written to the temporary wide
  // copy, not to the caller's string.
  return DrawTextW(h, w.c_str(), static_cast<int>(w.size()), rc, format & ~DT_MODIFYSTRING);
}

#if defined(__SANITIZE_ADDRESS__)
// fontconfig 2.14 loses a few bytes while parsing its configuration; that is
// not ours to fix. Weak, so a program's own suppression list takes over.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
