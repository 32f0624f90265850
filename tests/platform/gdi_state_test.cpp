// DrawState's looks, frame controls and mapped bitmaps, checked as pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/res/resources.h"
#include "tests/platform/gdi_test_util.h"

namespace orv::gdi::test {
namespace {

// A 6 x 4 bitmap: a black 2 x 2 square at (1, 1) in white, and a grey pixel.
HBITMAP SquareBitmap() {
  std::vector<std::uint32_t> px(6 * 4, 0xFFFFFFFFu);
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 3; ++x) px[y * 6 + x] = 0xFF000000u;
  return CreateBitmap(6, 4, 1, 32, px.data());
}

// A light icon: an opaque white 2 x 2 square at (1, 1) on transparency.
HICON LightIcon() {
  std::vector<std::uint32_t> px(4 * 4, 0);
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 3; ++x) px[y * 4 + x] = 0xFFFFFFFFu;
  ICONINFO ii{TRUE, 0, 0, CreateBitmap(4, 4, 1, 1, nullptr), CreateBitmap(4, 4, 1, 32, px.data())};
  HICON icon = CreateIconIndirect(&ii);
  DeleteObject(ii.hbmMask);
  DeleteObject(ii.hbmColor);
  return icon;
}

TEST(DrawStateTest, EachLookOfABitmap) {
  const COLORREF hi = GetSysColor(COLOR_3DHILIGHT), sh = GetSysColor(COLOR_3DSHADOW);
  const std::map<COLORREF, char> legend = {{kBlack, '#'}, {kWhite, '.'}, {kBlue, '-'}, {kRed, 'r'}};
  HBITMAP bmp = SquareBitmap();
  HBRUSH red = CreateSolidBrush(kRed);
  struct Case {
    UINT look;
    std::vector<std::string> art;
  };
  const Case cases[] = {
      {DSS_NORMAL, {"--------", "-......-", "-.##...-", "-.##...-", "-......-", "--------"}},
      // The union look keeps every other pixel, the rest shows through.
      {DSS_UNION, {"--------", "-.-.-.--", "--#-.-.-", "-.-#-.--", "--.-.-.-", "--------"}},
      // Mono paints the shape (the dark pixels) in the brush's colour only.
      {DSS_MONO, {"--------", "--------", "--rr----", "--rr----", "--------", "--------"}},
  };
  for (const Case& c : cases) {
    Canvas cv(8, 6, kBlue);
    ASSERT_TRUE(DrawStateW(cv.dc, red, nullptr, reinterpret_cast<LPARAM>(bmp), 0, 1, 1, 0, 0, DST_BITMAP | c.look));
    EXPECT_EQ(cv.Art(legend), c.art) << c.look;
  }
  // Disabled: the shape embossed, the highlight one pixel down and right.
  Canvas cv(8, 6, kBlue);
  ASSERT_TRUE(DrawStateW(cv.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(bmp), 0, 1, 1, 0, 0,
                         DST_BITMAP | DSS_DISABLED));
  EXPECT_EQ(cv.Art({{kBlue, '-'}, {hi, 'h'}, {sh, 's'}}),
            (std::vector<std::string>{"--------", "--------", "--ss----", "--ssh---", "---hh---", "--------"}));
  DeleteObject(red);
  DeleteObject(bmp);
}

TEST(DrawStateTest, ALightIconKeepsItsShapeWhenDisabled) {
  // A white icon (a monochrome copy of the skin's light icons) must not
  // vanish: its opaque pixels are its shape.
  HICON icon = LightIcon();
  const COLORREF hi = GetSysColor(COLOR_3DHILIGHT), sh = GetSysColor(COLOR_3DSHADOW);
  Canvas cv(6, 6, kBlue);
  ASSERT_TRUE(DrawStateW(cv.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 0, 0, 0, 0,
                         DST_ICON | DSS_DISABLED));
  EXPECT_EQ(cv.Art({{kBlue, '-'}, {hi, 'h'}, {sh, 's'}}),
            (std::vector<std::string>{"------", "-ss---", "-ssh--", "--hh--", "------", "------"}));
  // Normal: the icon itself, its transparent parts untouched.
  Canvas n(6, 6, kBlue);
  ASSERT_TRUE(DrawStateW(n.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(icon), 0, 2, 2, 0, 0, DST_ICON));
  EXPECT_EQ(n.Art({{kBlue, '-'}, {kWhite, '.'}}),
            (std::vector<std::string>{"------", "------", "------", "---..-", "---..-", "------"}));
  DestroyIcon(icon);
}

TEST(DrawStateTest, TextLooksAndPrefix) {
  HFONT font = CreateFontW(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, L"DejaVu Sans");
  auto draw = [&](UINT flags, LPCWSTR text) {
    auto cv = std::make_unique<Canvas>(60, 24, kBlue);
    SelectObject(cv->dc, font);
    SetTextColor(cv->dc, kWhite);
    SetBkMode(cv->dc, OPAQUE);  // the look is always transparent
    SetBkColor(cv->dc, kRed);
    EXPECT_TRUE(DrawStateW(cv->dc, nullptr, nullptr, reinterpret_cast<LPARAM>(text), 0, 4, 4, 0, 0, flags));
    return cv;
  };
  auto normal = draw(DST_TEXT, L"Add");
  auto prefix = draw(DST_PREFIXTEXT, L"&Add");
  RECT a = normal->Ink(kBlue), b = prefix->Ink(kBlue);
  EXPECT_EQ(a.left, 4);
  EXPECT_GT(b.bottom, a.bottom);  // the underline under "A"
  EXPECT_EQ(a.right, b.right);    // the "&" takes no room
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 60; ++x) EXPECT_NE(normal->At(x, y), kRed);
  // Disabled text: only blends of the highlight and the shadow on blue.
  auto off = draw(DST_PREFIXTEXT | DSS_DISABLED, L"Add");
  int shadow = 0, light = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 60; ++x) {
      COLORREF p = off->At(x, y);
      if (p == GetSysColor(COLOR_3DSHADOW)) ++shadow;
      if (p == GetSysColor(COLOR_3DHILIGHT)) ++light;
      if (p != kBlue) {
        EXPECT_EQ(GetRValue(p), GetGValue(p)) << x << "," << y;  // grey over blue: R == G
      }
    }
  EXPECT_GT(shadow, 10);
  EXPECT_GT(light, 3);
  DeleteObject(font);
}

BOOL CALLBACK Bar(HDC dc, LPARAM, WPARAM, int cx, int cy) {
  RECT r{0, 0, cx, cy / 2};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  return TRUE;
}

TEST(DrawStateTest, CallbackAndBadArguments) {
  Canvas cv(6, 6, kWhite);
  HBRUSH red = CreateSolidBrush(kRed);
  ASSERT_TRUE(DrawStateW(cv.dc, red, Bar, 0, 0, 1, 1, 4, 4, DST_COMPLEX | DSS_MONO));
  EXPECT_EQ(cv.Art({{kWhite, '.'}, {kRed, 'r'}}),
            (std::vector<std::string>{"......", ".rrrr.", ".rrrr.", "......", "......", "......"}));
  EXPECT_FALSE(DrawStateW(cv.dc, red, Bar, 0, 0, 0, 0, 0, 0, DST_COMPLEX));  // a callback needs a size
  EXPECT_FALSE(DrawStateW(cv.dc, red, nullptr, 0, 0, 0, 0, 0, 0, DST_ICON));
  EXPECT_FALSE(DrawStateW(nullptr, red, Bar, 0, 0, 0, 0, 4, 4, DST_COMPLEX));
  DeleteObject(red);
}

TEST(DrawFrameControlTest, PushButtonsChecksAndGlyphs) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE), hi = GetSysColor(COLOR_3DHILIGHT),
                 dark = GetSysColor(COLOR_3DDKSHADOW);
  Canvas cv(20, 12, kBlue);
  RECT r{0, 0, 20, 12};
  ASSERT_TRUE(DrawFrameControl(cv.dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_ADJUSTRECT));
  ExpectRect(r, 2, 2, 18, 10);
  EXPECT_EQ(cv.At(0, 0), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(cv.At(1, 1), hi);
  EXPECT_EQ(cv.At(19, 11), dark);
  EXPECT_EQ(cv.At(10, 6), face);
  r = RECT{0, 0, 20, 12};
  ASSERT_TRUE(DrawFrameControl(cv.dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_PUSHED));
  EXPECT_EQ(cv.At(0, 0), GetSysColor(COLOR_3DSHADOW));  // sunken
  EXPECT_EQ(cv.At(19, 11), hi);
  r = RECT{0, 0, 20, 12};
  ASSERT_TRUE(DrawFrameControl(cv.dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | DFCS_FLAT));
  EXPECT_EQ(cv.At(0, 0), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(cv.At(1, 1), face);

  // A check box: white inside, the mark in the window text colour.
  Canvas box(13, 13, kBlue);
  RECT b{0, 0, 13, 13};
  ASSERT_TRUE(DrawFrameControl(box.dc, &b, DFC_BUTTON, DFCS_BUTTONCHECK));
  EXPECT_EQ(box.At(0, 0), GetSysColor(COLOR_3DSHADOW));  // sunken
  EXPECT_EQ(box.At(6, 6), GetSysColor(COLOR_WINDOW));
  ASSERT_TRUE(DrawFrameControl(box.dc, &b, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
  int marks = 0;
  for (int y = 2; y < 11; ++y)
    for (int x = 2; x < 11; ++x) marks += box.At(x, y) == GetSysColor(COLOR_WINDOWTEXT);
  EXPECT_GT(marks, 6);

  // Caption and scroll buttons carry a glyph in the button text colour.
  for (UINT type : {DFC_CAPTION, DFC_SCROLL}) {
    Canvas g(16, 16, kBlue);
    RECT gr{0, 0, 16, 16};
    ASSERT_TRUE(DrawFrameControl(g.dc, &gr, type, type == DFC_CAPTION ? DFCS_CAPTIONCLOSE : DFCS_SCROLLDOWN));
    int glyph = 0;
    for (int y = 3; y < 13; ++y)
      for (int x = 3; x < 13; ++x) glyph += g.At(x, y) == GetSysColor(COLOR_BTNTEXT);
    EXPECT_GT(glyph, 6) << type;
  }
  RECT empty{5, 5, 5, 9};
  EXPECT_FALSE(DrawFrameControl(cv.dc, &empty, DFC_BUTTON, DFCS_BUTTONPUSH));
}

TEST(CreateMappedBitmapTest, MapsExactColoursOnly) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  HBITMAP original = LoadBitmapW(self, MAKEINTRESOURCEW(206));
  ASSERT_NE(original, nullptr);
  BITMAP bm{};
  GetObjectW(original, sizeof bm, &bm);
  std::vector<std::uint32_t> before(static_cast<std::size_t>(bm.bmWidth) * bm.bmHeight);
  GetBitmapBits(original, static_cast<LONG>(before.size() * 4), before.data());
  const std::uint32_t corner = before[0] & 0xFFFFFF;
  COLORMAP map[] = {{RGB((corner >> 16) & 0xFF, (corner >> 8) & 0xFF, corner & 0xFF), kRed}};
  HBITMAP mapped = CreateMappedBitmap(self, 206, 0, map, 1);
  ASSERT_NE(mapped, nullptr);
  std::vector<std::uint32_t> after(before.size());
  GetBitmapBits(mapped, static_cast<LONG>(after.size() * 4), after.data());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if ((before[i] & 0xFFFFFF) == corner) {
      EXPECT_EQ(after[i] & 0xFFFFFF, 0xFF0000u);
      ++changed;
    } else {
      EXPECT_EQ(after[i], before[i]);
    }
  }
  EXPECT_GT(changed, 0u);
  EXPECT_EQ(CreateMappedBitmap(self, 9159, 0, nullptr, 0), nullptr);  // no such bitmap
  DeleteObject(original);
  DeleteObject(mapped);
}

}  // namespace
}  // namespace orv::gdi::test
