// Fonts, text output and DrawText: metrics by their rules, text by its
// extent and a loose pixel match, DrawText flags by the rectangles.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_surface.h"
#include "tests/platform/gdi_test_util.h"

using namespace orv::gdi::test;

namespace {

// Checks fonts and text output by relations between measurements rather than by stored pictures,
// since glyph shapes depend on the installed fonts. A Font is created, selected into a DC and then
// measured with Extent or Metrics, which both answer for whatever font is selected at that moment.
// Expected boxes are built from those measurements and compared with DrawText's calculated
// rectangle or with the ink found on a Canvas. A stock font is selected again where a Font would
// otherwise be deleted while still in use.
struct Font {
  explicit Font(int height, const wchar_t* face = L"Arial", int weight = FW_NORMAL, BOOL underline = FALSE)
      : h(CreateFontW(height, 0, 0, 0, weight, FALSE, underline, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face)) {}
  ~Font() { DeleteObject(h); }
  HFONT h;
};

// The size starts at zero, so a failed measurement shows up as an empty extent and not as a random
// number.
SIZE Extent(HDC dc, const std::wstring& s) {
  SIZE sz{};
  GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
  return sz;
}

TEXTMETRICW Metrics(HDC dc) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  return tm;
}

TEST(GdiFont, FaceMappingIsOnePlace) {
  struct Case {
    const wchar_t* face;
    const char* family;
  } cases[] = {
      {L"Arial", "Liberation Sans"},       {L"MS Shell Dlg", "Liberation Sans"},
      {L"MS Shell Dlg 2", "Liberation Sans"}, {L"Segoe UI", "Liberation Sans"},
      {L"Times New Roman", "Liberation Serif"}, {L"Courier New", "Liberation Mono"},
      {L"DejaVu Sans", "DejaVu Sans"},
  };
  for (const Case& c : cases) {
    Font f(-12, c.face);
    // The face name is narrowed character by character for the failure message, which works
    // because the names in the table are plain ASCII.
    EXPECT_EQ(orv::gdi::FontFamilyOf(f.h), c.family) << std::string(c.face, c.face + wcslen(c.face));
  }
  Font unknown(-12, L"No Such Face 42");
  EXPECT_FALSE(orv::gdi::FontFamilyOf(unknown.h).empty());  // fontconfig's best match
  Font regular(-12), bold(-12, L"Arial", FW_BOLD);
  // Bold has to come from a font file of its own, not from the regular file thickened while
  // drawing.
  EXPECT_NE(orv::gdi::FontFileOf(regular.h), orv::gdi::FontFileOf(bold.h));
}

TEST(GdiFont, HeightRules) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A negative height asks for the character size without internal leading and must match exactly.
  // A positive one asks for the whole cell, where rounding to a pixel size may miss by one.
  for (int h : {8, 11, 12, 13, 16, 20, 32}) {
    SCOPED_TRACE(h);
    Font neg(-h);
    SelectObject(dc, neg.h);
    TEXTMETRICW tm = Metrics(dc);
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, h);  // negative: character height
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    Font pos(h);
    SelectObject(dc, pos.h);
    EXPECT_NEAR(Metrics(dc).tmHeight, h, 1);  // positive: cell height
  }
  // MulDiv(9, 96, 72) rounds: 9 points at 96 dpi is a 12-pixel character.
  EXPECT_EQ(-MulDiv(9, GetDeviceCaps(dc, LOGPIXELSY), 72), -12);
  // The way back from 12 pixels at 96 dpi to 9 points, with the sign kept.
  EXPECT_EQ(MulDiv(-12, 72, 96), -9);
  Font dlg(-11, L"MS Shell Dlg");
  SelectObject(dc, dlg.h);
  TEXTMETRICW tm = Metrics(dc);
  EXPECT_GE(tm.tmAveCharWidth, 4);
  EXPECT_LE(tm.tmAveCharWidth, 7);
  EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
  WCHAR face[LF_FACESIZE];
  // The count includes the terminator: 12 characters plus 1. The name returned is the one that was
  // asked for, not the family it was mapped to.
  EXPECT_EQ(GetTextFaceW(dc, LF_FACESIZE, face), 13);
  EXPECT_STREQ(face, L"MS Shell Dlg");
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteDC(dc);
}

TEST(GdiFont, ExtentsAddUpWithoutKerning) {
  HDC dc = CreateCompatibleDC(nullptr);
  Font f(-16);
  SelectObject(dc, f.h);
  SIZE av = Extent(dc, L"AV"), a = Extent(dc, L"A"), v = Extent(dc, L"V");
  EXPECT_EQ(av.cx, a.cx + v.cx);
  EXPECT_EQ(av.cy, Metrics(dc).tmHeight);
  EXPECT_LT(Extent(dc, L"iiii").cx, Extent(dc, L"WWWW").cx);
  SIZE narrow{};
  // The length counts bytes, not letters: the accented letter takes two, so four letters are
  // passed as 5.
  GetTextExtentPoint32A(dc, "Caf\xc3\xa9", 5, &narrow);  // A forms read UTF-8
  EXPECT_EQ(narrow.cx, Extent(dc, L"Caf\u00e9").cx);
  int fit = 0, partial[5];
  SIZE sz;
  // The limit is exactly the width of "hel", so three characters fit. The partial widths are still
  // filled for all five, and the last equals the full width.
  GetTextExtentExPointW(dc, L"hello", 5, Extent(dc, L"hel").cx, &fit, partial, &sz);
  EXPECT_EQ(fit, 3);
  EXPECT_EQ(partial[4], sz.cx);
  SetTextCharacterExtra(dc, 2);
  // The extra space follows each character, the last one included: 2 characters x 2 pixels = 4.
  EXPECT_EQ(Extent(dc, L"AV").cx, av.cx + 4);
  SetTextCharacterExtra(dc, 0);
  Font bold(-16, L"Arial", FW_BOLD);
  SelectObject(dc, bold.h);
  int wide = Extent(dc, L"Hello world").cx;
  SelectObject(dc, f.h);
  EXPECT_GT(wide, Extent(dc, L"Hello world").cx);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteDC(dc);
}

TEST(GdiText, TextOutStaysInItsCell) {
  Canvas c(80, 30);
  Font f(-16);
  SelectObject(c.dc, f.h);
  SetBkMode(c.dc, TRANSPARENT);
  SIZE sz = Extent(c.dc, L"Hg");
  TextOutW(c.dc, 5, 4, L"Hg", 2);
  RECT ink = c.Ink(kWhite);
  EXPECT_GE(ink.left, 5);
  // One pixel of slack on the right allows for a smoothed glyph edge that leans over its cell.
  EXPECT_LE(ink.right, 5 + sz.cx + 1);
  EXPECT_GE(ink.top, 4);
  EXPECT_LE(ink.bottom, 4 + sz.cy);
  // The limits above would also hold for an almost empty picture, so the ink must be wider than
  // half the cell.
  EXPECT_GT(ink.right - ink.left, sz.cx / 2);
  // Loose pixel match: full black in the stems, some grey from antialiasing.
  int black = 0, grey = 0;
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      COLORREF p = c.At(x, y);
      if (p == kBlack) ++black;
      else if (p != kWhite) ++grey;
    }
  EXPECT_GT(black, 20);
  EXPECT_GT(grey, 5);
  // OPAQUE fills exactly the cell behind the text.
  c.Fill(kWhite);
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, kRed);
  SetTextColor(c.dc, kBlue);
  TextOutW(c.dc, 5, 4, L"Hg", 2);
  // The background is painted over the whole cell, so the ink box now equals the extent exactly,
  // with no slack. The corner (5,4) has no glyph on it and shows the pure background colour.
  ExpectRect(c.Ink(kWhite), 5, 4, 5 + sz.cx, 4 + sz.cy);
  EXPECT_EQ(c.At(5, 4), kRed);
  // Alignment moves the reference point: right/bottom.
  c.Fill(kWhite);
  SetTextAlign(c.dc, TA_RIGHT | TA_BOTTOM);
  TextOutW(c.dc, 70, 28, L"Hg", 2);
  // With right and bottom alignment the point (70,28) is the far corner of the cell, so the text
  // extends left and up from it.
  ExpectRect(c.Ink(kWhite), 70 - sz.cx, 28 - sz.cy, 70, 28);
  SetTextAlign(c.dc, TA_LEFT | TA_TOP);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

// Letters of file names beyond the UI fonts (Japanese, an emoji) are drawn
// from a font that has them, not as the empty box; a byte of a name that is
// no UTF-8 shows as the replacement character.
TEST(GdiText, LettersBeyondTheUiFontsDrawTheirOwnShapes) {
  const auto drawn = [](wchar_t ch) {
    Canvas c(40, 40);
    Font f(-24, L"Segoe UI");
    SelectObject(c.dc, f.h);
    SetBkMode(c.dc, TRANSPARENT);
    TextOutW(c.dc, 4, 4, &ch, 1);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    // Only white is in the legend and any other colour becomes '?', so the comparison is of shapes
    // and ignores the shade of each pixel.
    return c.Art({{kWhite, '.'}});
  };
  const auto missing = drawn(L'\x0378');  // no font has it: the empty box
  for (const wchar_t ch : {L'\x65E5', L'\x672C', L'\x8A9E', static_cast<wchar_t>(0x1F3AC)}) {
    SCOPED_TRACE(static_cast<unsigned>(ch));
    EXPECT_TRUE(drawn(ch) != missing);
  }
  EXPECT_TRUE(drawn(L'\x65E5') != drawn(L'\x672C'));
  EXPECT_TRUE(drawn(L'\xDCFF') == drawn(L'\xFFFD'));
  EXPECT_TRUE(drawn(L'\xDCFF') != missing);
}

TEST(GdiText, ExtTextOutOpaqueClippedAndUnderline) {
  Canvas c(60, 30);
  SetBkColor(c.dc, kRed);
  RECT r{3, 4, 20, 9};
  // With no string there are no glyphs to draw, and the call only fills the rectangle with the
  // background colour.
  ExtTextOutW(c.dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);  // the classic fast fill
  ExpectRect(c.Ink(kWhite), 3, 4, 20, 9);
  c.Fill(kWhite);
  Font f(-20);
  SelectObject(c.dc, f.h);
  SetBkMode(c.dc, TRANSPARENT);
  RECT clip{10, 0, 25, 30};
  // The text starts at x = 2, left of the clip, so without clipping its ink would begin before
  // column 10.
  ExtTextOutW(c.dc, 2, 2, ETO_CLIPPED, &clip, L"WWWW", 4, nullptr);
  RECT ink = c.Ink(kWhite);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 25);
  c.Fill(kWhite);
  Font under(-20, L"Arial", FW_NORMAL, TRUE);
  SelectObject(c.dc, under.h);
  TextOutW(c.dc, 2, 2, L"ab", 2);
  // Some row below the baseline is one solid line across the text.
  TEXTMETRICW tm = Metrics(c.dc);
  SIZE sz = Extent(c.dc, L"ab");
  bool line = false;
  // The search runs from the baseline to the bottom of the cell and stops at the first row that is
  // black over the full width. Neither "a" nor "b" reaches below the baseline, so only the
  // underline can fill such a row.
  for (int y = 2 + tm.tmAscent; y < 2 + tm.tmHeight && !line; ++y) {
    bool full = true;
    for (int x = 2; x < 2 + sz.cx; ++x) full = full && c.At(x, y) == kBlack;
    line = full;
  }
  EXPECT_TRUE(line);
  SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
}

// Gives each test a 200 x 80 canvas with a 14-pixel font already selected. The font is selected
// before lineH is read, because metrics describe the selected font, and the destructor puts a
// stock font back before f is deleted.
class DrawTextTest : public ::testing::Test {
 protected:
  DrawTextTest() : c(200, 80), f(-14) {
    SelectObject(c.dc, f.h);
    SetBkMode(c.dc, TRANSPARENT);
    lineH = Metrics(c.dc).tmHeight;
  }
  ~DrawTextTest() override { SelectObject(c.dc, GetStockObject(SYSTEM_FONT)); }
  // The rectangle is passed by value: DT_CALCRECT rewrites this copy to the measured size and
  // draws nothing. A length of -1 means the string ends at its terminator.
  RECT Calc(const std::wstring& s, UINT fmt, RECT r = RECT{10, 10, 110, 70}) {
    DrawTextW(c.dc, s.c_str(), -1, &r, fmt | DT_CALCRECT);
    return r;
  }
  // The canvas is whitened first, so that ink left by an earlier call is not measured. The default
  // box is 100 wide and 60 high, the numbers the alignment checks build on.
  RECT InkOf(const std::wstring& s, UINT fmt, RECT r = RECT{10, 10, 110, 70}) {
    c.Fill(kWhite);
    DrawTextW(c.dc, s.c_str(), -1, &r, fmt);
    return c.Ink(kWhite);
  }
  Canvas c;
  Font f;
  int lineH = 0;
};

TEST_F(DrawTextTest, CalcRectBoundsTheText) {
  int w = Extent(c.dc, L"Hello").cx;
  ExpectRect(Calc(L"Hello", DT_SINGLELINE), 10, 10, 10 + w, 10 + lineH);
  ExpectRect(Calc(L"Hello\nHello there", 0), 10, 10, 10 + Extent(c.dc, L"Hello there").cx, 10 + 2 * lineH);
  // "\r\n" counts as one break and a lone "\r" as another, which gives three lines.
  ExpectRect(Calc(L"a\r\nb\rc", 0), 10, 10, 10 + std::max(Extent(c.dc, L"a").cx, Extent(c.dc, L"c").cx),
             10 + 3 * lineH);
  // Word break: three words in a box two words wide.
  RECT box{0, 0, Extent(c.dc, L"aaa bbb").cx, 100};
  RECT r = Calc(L"aaa bbb ccc", DT_WORDBREAK, box);
  EXPECT_EQ(r.bottom, 2 * lineH);
  // The space where the line was broken is not counted, so the width is that of "aaa bbb" alone.
  EXPECT_EQ(r.right, Extent(c.dc, L"aaa bbb").cx);
  // A word wider than the box widens it (unless DT_EDITCONTROL breaks it).
  RECT narrow{0, 0, 5, 100};
  EXPECT_EQ(Calc(L"Supercalifragilistic", DT_WORDBREAK, narrow).right, Extent(c.dc, L"Supercalifragilistic").cx);
  EXPECT_GT(Calc(L"Supercalifragilistic", DT_WORDBREAK | DT_EDITCONTROL, RECT{0, 0, 30, 100}).bottom, 2 * lineH);
  // Prefixes, tabs and the return value.
  EXPECT_EQ(Calc(L"&File", DT_SINGLELINE).right - 10, Extent(c.dc, L"File").cx);
  // A doubled "&" stands for one literal "&" and underlines nothing. Subtracting 10 removes the
  // left edge of the default box.
  EXPECT_EQ(Calc(L"a&&b", DT_SINGLELINE).right - 10, Extent(c.dc, L"a&b").cx);
  EXPECT_EQ(Calc(L"&File", DT_SINGLELINE | DT_NOPREFIX).right - 10, Extent(c.dc, L"&File").cx);
  TEXTMETRICW tm = Metrics(c.dc);
  // Tab stops are 8 average character widths apart. "a" is narrower than that, so "b" starts at
  // the first stop.
  EXPECT_EQ(Calc(L"a\tb", DT_SINGLELINE | DT_EXPANDTABS).right - 10, 8 * tm.tmAveCharWidth + Extent(c.dc, L"b").cx);
  RECT rr{0, 0, 100, 100};
  EXPECT_EQ(DrawTextW(c.dc, L"x\ny", -1, &rr, DT_CALCRECT), 2 * lineH);
  // The 3 and 4 are the left and right margins in pixels. Both are added to the calculated width,
  // and uiLengthDrawn is filled in by the call.
  DRAWTEXTPARAMS p{sizeof(DRAWTEXTPARAMS), 0, 3, 4, 0};
  WCHAR buf[] = L"Hello";
  rr = RECT{0, 0, 100, 100};
  DrawTextExW(c.dc, buf, -1, &rr, DT_CALCRECT | DT_SINGLELINE, &p);
  EXPECT_EQ(rr.right, 3 + w + 4);
  EXPECT_EQ(p.uiLengthDrawn, 5u);
}

TEST_F(DrawTextTest, AlignmentShiftsTheSameInk) {
  RECT box{10, 10, 110, 70};
  int w = Extent(c.dc, L"Hello").cx;
  RECT left = InkOf(L"Hello", DT_SINGLELINE);
  RECT center = InkOf(L"Hello", DT_SINGLELINE | DT_CENTER);
  RECT right = InkOf(L"Hello", DT_SINGLELINE | DT_RIGHT);
  // Comparing ink with ink cancels the blank space in front of the "H", so the difference is the
  // shift alone: half of the free width, rounded down, for centring and all of it for right
  // alignment.
  EXPECT_EQ(center.left - left.left, (100 - w) / 2);
  EXPECT_EQ(right.left - left.left, 100 - w);
  EXPECT_EQ(center.top, left.top);
  RECT vcenter = InkOf(L"Hello", DT_SINGLELINE | DT_VCENTER);
  RECT bottom = InkOf(L"Hello", DT_SINGLELINE | DT_BOTTOM);
  EXPECT_EQ(vcenter.top - left.top, (60 - lineH) / 2);
  EXPECT_EQ(bottom.top - left.top, 60 - lineH);
  // The return value runs from the top of the box to the bottom of the text. With a 16-pixel line
  // it would be 22 + 16 = 38.
  EXPECT_EQ(DrawTextW(c.dc, L"Hello", -1, &box, DT_SINGLELINE | DT_VCENTER), (60 - lineH) / 2 + lineH);
  // Clipped to the rectangle unless DT_NOCLIP.
  RECT tiny{10, 10, 20, 15};
  RECT clipped = InkOf(L"Hello", DT_SINGLELINE, tiny);
  EXPECT_LE(clipped.right, 20);
  EXPECT_LE(clipped.bottom, 15);
  EXPECT_GT(InkOf(L"Hello", DT_SINGLELINE | DT_NOCLIP, tiny).right, 20);
}

TEST_F(DrawTextTest, PrefixUnderlinesOneCharacter) {
  RECT plain = InkOf(L"A", DT_SINGLELINE);
  RECT marked = InkOf(L"&A", DT_SINGLELINE);
  EXPECT_GT(marked.bottom, plain.bottom);  // the underline sits below the letter
  // DT_HIDEPREFIX still removes the "&" but leaves out the underline, so the ink ends where the
  // plain letter does.
  EXPECT_EQ(InkOf(L"&A", DT_SINGLELINE | DT_HIDEPREFIX).bottom, plain.bottom);
}

TEST_F(DrawTextTest, EllipsesFitTheWidth) {
  int width = Extent(c.dc, L"Hello wo").cx;
  RECT box{0, 0, width, 20};
  WCHAR text[64] = L"Hello world, this is long";
  // DT_MODIFYSTRING writes the shortened text back into the buffer, which therefore has to be a
  // writable array and not a literal.
  DrawTextW(c.dc, text, -1, &box, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  std::wstring shown = text;
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
  EXPECT_LE(Extent(c.dc, shown).cx, width);
  // Only the first four letters are checked, because how many more fit beside the dots depends on
  // the font's widths.
  EXPECT_EQ(shown.substr(0, 4), L"Hell");
  RECT calc{0, 0, width, 20};
  DrawTextW(c.dc, L"Hello world, this is long", -1, &calc, DT_SINGLELINE | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_LE(calc.right, width);

  WCHAR path[64] = L"C:\\Program Files\\Orvandel\\output\\clip.mp4";
  int pw = Extent(c.dc, L"C:\\Pro...\\clip.mp4").cx;
  RECT pbox{0, 0, pw, 20};
  DrawTextW(c.dc, path, -1, &pbox, DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING);
  std::wstring p = path;
  // The cut is made in the middle of the path and the last part is kept whole: 3 dots, a backslash
  // and 8 characters make 12.
  EXPECT_EQ(p.substr(p.size() - 12), L"...\\clip.mp4");
  EXPECT_EQ(p.substr(0, 2), L"C:");
  EXPECT_LE(Extent(c.dc, p).cx, pw);
  // Text that fits is left alone.
  WCHAR fits[16] = L"Hi";
  RECT wide{0, 0, 200, 20};
  DrawTextW(c.dc, fits, -1, &wide, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING);
  EXPECT_STREQ(fits, L"Hi");
}

}  // namespace
