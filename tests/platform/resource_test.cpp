// Resources embedded from res/ (the demo set, ids 9000-9199) and the
// resource compiler's parsers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/res/dialog_template.h"
#include "platform/gdi/gdi.h"
#include "platform/image/image.h"
#include "platform/res/rescomp/rescomp.h"
#include "platform/res/resources.h"
#include "tests/platform/gdi_test_util.h"

using namespace orv::gdi::test;

namespace {

// The demo pattern drawn by mkres: quadrants red, green / blue, white.
COLORREF PatternAt(int x, int y) {
  // The 8 x 6 picture splits at x = 4 and y = 3: (3, 2) is red, (4, 2) green, (3, 3) blue and (4,
  // 3) white.
  return y < 3 ? (x < 4 ? kRed : RGB(0, 255, 0)) : (x < 4 ? kBlue : kWhite);
}

TEST(Resource, TypedDataByIdNameAndCase) {
  HMODULE exe = GetModuleHandle(nullptr);
  ASSERT_NE(exe, nullptr);
  HRSRC r = FindResource(exe, MAKEINTRESOURCE(9100), L"PNG");
  ASSERT_NE(r, nullptr);
  // A null module, the id written as "#9100" and a lower-case type must all lead to the same
  // resource handle.
  EXPECT_EQ(FindResource(nullptr, L"#9100", L"png"), r);
  const void* data = LockResource(LoadResource(exe, r));
  orv::image::Image im;
  ASSERT_TRUE(orv::image::Decode(data, SizeofResource(exe, r), &im));
  ASSERT_EQ(im.width, 8);
  ASSERT_EQ(im.height, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      // Pixels are packed as 0xAARRGGBB but a COLORREF keeps red in its low byte, so the channels
      // are taken apart and put together again by RGB.
      std::uint32_t p = im.At(x, y);
      EXPECT_EQ(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF), PatternAt(x, y));
      // Only the last row is half transparent. Its colours still match the pattern above, so the
      // decoder must not premultiply them by alpha.
      EXPECT_EQ(p >> 24, y == 5 ? 128u : 255u);
    }
  HRSRC text = FindResource(nullptr, L"demotext", L"TEXT");
  ASSERT_NE(text, nullptr);
  // The length comes from SizeofResource, so the raw data needs no terminator.
  std::string s(static_cast<const char*>(LockResource(LoadResource(nullptr, text))), SizeofResource(nullptr, text));
  EXPECT_EQ(s, "Orvandel demo resource\n");
  // RT_BITMAP holds a packed DIB, as in Win32.
  const auto* bih = static_cast<const BITMAPINFOHEADER*>(
      LockResource(LoadResource(nullptr, FindResource(nullptr, MAKEINTRESOURCE(9101), RT_BITMAP))));
  ASSERT_NE(bih, nullptr);
  EXPECT_EQ(bih->biWidth, 8);
  EXPECT_EQ(bih->biBitCount, 24);
  // The type is part of the key: 9100 exists as a PNG but not as a bitmap.
  EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(9100), RT_BITMAP), nullptr);
  EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(1), L"PNG"), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);
}

TEST(Resource, Strings) {
  // max counts the terminator, so a limit of 3 leaves room for two characters of "Demo" and the
  // call returns 2.
  struct Case {
    UINT id;
    int max;
    const wchar_t* text;
    int ret;
  } cases[] = {
      {9000, 64, L"Demo", 4},
      {9000, 3, L"De", 2},  // truncated, terminated
      {9002, 64, L"Caf\u00e9 \u2713", 6},
      {9003, 64, L"Tab\tand\nnewline", 15},
      {9004, 64, L"", 0},
      {9099, 64, L"", 0},  // missing
  };
  for (const Case& c : cases) {
    // The buffer starts filled so that the empty and missing strings pass only if LoadString
    // really writes a terminator.
    WCHAR buf[64] = L"junk";
    EXPECT_EQ(LoadString(nullptr, c.id, buf, c.max), c.ret) << c.id;
    EXPECT_STREQ(buf, c.text) << c.id;
  }
  LPCWSTR direct = nullptr;
  // With a size of 0, LoadString stores a pointer to the resource's own text instead of copying
  // it. That text need not be terminated, so the next line builds the string from the returned
  // length, 8.
  EXPECT_EQ(LoadString(nullptr, 9001, reinterpret_cast<LPWSTR>(&direct), 0), 8);
  EXPECT_EQ(std::wstring(direct, 8), L"Orvandel");
}

TEST(Resource, Bitmaps) {
  HINSTANCE exe = GetModuleHandle(nullptr);
  HBITMAP bm = LoadBitmap(exe, MAKEINTRESOURCE(9101));
  ASSERT_NE(bm, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  // The DC's first bitmap is kept so that it can be selected again at the end; a bitmap should not
  // be deleted while a DC still holds it.
  HGDIOBJ old = SelectObject(dc, bm);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPixel(dc, x, y), PatternAt(x, y));
  HBITMAP mono = LoadBitmap(exe, MAKEINTRESOURCE(9102));
  BITMAP info;
  GetObject(mono, sizeof info, &info);
  EXPECT_EQ(info.bmBitsPixel, 1);
  SelectObject(dc, mono);
  EXPECT_EQ(GetPixel(dc, 0, 0), kWhite);
  EXPECT_EQ(GetPixel(dc, 1, 0), kBlack);
  EXPECT_EQ(GetPixel(dc, 0, 1), kBlack);
  // Stretched on load, and loaded from a file.
  HBITMAP big = static_cast<HBITMAP>(LoadImage(exe, MAKEINTRESOURCE(9101), IMAGE_BITMAP, 16, 12, 0));
  SelectObject(dc, big);
  // Twice the size, so (15, 11) comes from source pixel (7, 5), which is white, and (7, 5) from
  // (3, 2), which is red.
  EXPECT_EQ(GetPixel(dc, 15, 11), kWhite);
  EXPECT_EQ(GetPixel(dc, 7, 5), kRed);
  orv::image::Image im;
  im.width = 2;
  im.height = 1;
  // One blue and one yellow pixel, as 0xAARRGGBB. Mixing up red and blue on the way through the
  // file would change both.
  im.pixels = {0xFF0000FF, 0xFFFFFF00};
  // The process id keeps test processes running at the same time from sharing the file.
  auto path = std::filesystem::temp_directory_path() / ("orv_res_test_" + std::to_string(::getpid()) + ".bmp");
  ASSERT_TRUE(orv::image::EncodeFile(im, path.string()));
  std::string narrow = path.string();
  // Each byte becomes one wide character, which relies on the temporary path being plain ASCII.
  std::wstring wpath(narrow.begin(), narrow.end());
  HBITMAP file = static_cast<HBITMAP>(LoadImage(nullptr, wpath.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(file, nullptr);
  SelectObject(dc, file);
  EXPECT_EQ(GetPixel(dc, 0, 0), kBlue);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 0));
  std::filesystem::remove(path);
  // Takes the last loaded bitmap out of the DC, so that all four can be deleted below.
  SelectObject(dc, old);
  DeleteDC(dc);
  for (HBITMAP h : {bm, mono, big, file}) DeleteObject(h);
  EXPECT_EQ(LoadBitmap(exe, MAKEINTRESOURCE(9100)), nullptr);  // a PNG is not a BITMAP
}

TEST(Resource, IconsAndCursors) {
  HINSTANCE exe = GetModuleHandle(nullptr);
  HICON icon = LoadIcon(exe, MAKEINTRESOURCE(9103));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIcon(exe, MAKEINTRESOURCE(9103)), icon);  // shared
  SIZE sz = orv::res::IconSize(icon);
  EXPECT_EQ(sz.cx, 32);
  Canvas c(32, 32);
  DrawIconEx(c.dc, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL);
  EXPECT_EQ(c.At(16, 16), kBlue);
  EXPECT_EQ(c.At(0, 0), kWhite);  // transparent border
  // The 16 px image has a green centre where the 32 px one is blue, so the pixel check below tells
  // the smaller image from a shrunken large one.
  HICON small = static_cast<HICON>(LoadImage(exe, MAKEINTRESOURCE(9103), IMAGE_ICON, 16, 16, 0));
  EXPECT_EQ(orv::res::IconSize(small).cx, 16);
  // Wipes the large icon, whose pixels would otherwise still show around or under the small one.
  c.Fill(kWhite);
  DrawIcon(c.dc, 0, 0, small);
  EXPECT_EQ(c.At(8, 8), RGB(0, 0xC0, 0));
  HICON scaled = static_cast<HICON>(LoadImage(exe, MAKEINTRESOURCE(9103), IMAGE_ICON, 24, 24, 0));
  EXPECT_EQ(orv::res::IconSize(scaled).cy, 24);
  EXPECT_TRUE(DestroyIcon(small));
  EXPECT_TRUE(DestroyIcon(scaled));
  EXPECT_TRUE(DestroyIcon(icon));  // shared: stays valid
  EXPECT_EQ(orv::res::IconSize(icon).cx, 32);

  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  EXPECT_EQ(orv::res::StockCursorId(arrow), 32512u);
  EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), arrow);
  EXPECT_EQ(orv::res::StockCursorId(LoadCursor(nullptr, IDC_IBEAM)), 32513u);
  // A null instance means the system's cursors, and 1 is not one of their ids.
  EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_NE(LoadIcon(nullptr, IDI_APPLICATION), nullptr);
  HCURSOR cur = LoadCursor(exe, MAKEINTRESOURCE(9104));
  ASSERT_NE(cur, nullptr);
  ICONINFO ii{};
  ASSERT_TRUE(GetIconInfo(cur, &ii));
  // FALSE marks a cursor, for which the hotspot fields hold the resource's own point.
  EXPECT_FALSE(ii.fIcon);
  EXPECT_EQ(ii.xHotspot, 3u);
  EXPECT_EQ(ii.yHotspot, 4u);
  // GetIconInfo hands out new bitmaps that the caller must delete.
  DeleteObject(ii.hbmColor);
  DeleteObject(ii.hbmMask);
}

TEST(Resource, DemoDialogTemplate) {
  const orv::platform::DialogTemplate* d = orv::platform::FindDialogTemplate(9000);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->caption, L"Demo");
  EXPECT_STREQ(d->fontFace, L"MS Shell Dlg");
  EXPECT_EQ(d->pointSize, 8);
  EXPECT_EQ(d->cx, 240);
  // Compares the whole value, 0x80C800C0, so an extra style bit fails as well as a missing one.
  EXPECT_EQ(d->style, 0x80000000u | 0x00C00000u | 0x00080000u | 0x80u | 0x40u);  // popup caption sysmenu modalframe setfont
  ASSERT_EQ(d->itemCount, 14);
  // Finds a control by id, or null if there is none. The checks below use the results for 1002,
  // 1007, 1009 and 1010 directly, so the template must contain those ids.
  auto item = [&](int id) -> const orv::platform::DialogItemTemplate* {
    for (int i = 0; i < d->itemCount; ++i)
      if (d->items[i].id == id) return &d->items[i];
    return nullptr;
  };
  const auto* ok = item(1);
  ASSERT_NE(ok, nullptr);
  EXPECT_STREQ(ok->className, L"Button");
  EXPECT_EQ(ok->style, 0x40000000u | 0x10000000u | 0x00010000u | 0x1u);  // child visible tabstop defpush
  // A static control's type is a number in the low five bits, not a set of flags, so it is masked
  // out and compared whole. Buttons below do the same with four bits.
  EXPECT_EQ(item(1010)->style & 0x1Fu, 0xDu);     // SS_OWNERDRAW
  EXPECT_EQ(item(1009)->style & 0x100u, 0x100u);  // SS_NOTIFY
  EXPECT_STREQ(item(1002)->className, L"Edit");
  EXPECT_EQ(item(1007)->style & 0xFu, 0x9u);  // BS_AUTORADIOBUTTON
  // The same record behind RT_DIALOG.
  HRSRC r = FindResource(nullptr, MAKEINTRESOURCE(9000), RT_DIALOG);
  // Compares addresses: both ways in must reach one record, not equal copies.
  EXPECT_EQ(LockResource(LoadResource(nullptr, r)), d);
  EXPECT_EQ(orv::platform::FindDialogTemplate(9999), nullptr);
}

TEST(ResourceCompiler, DialogSyntax) {
  orv::rescomp::Dialog d;
  std::string err;
  ASSERT_TRUE(orv::rescomp::ParseDialog(
      "dialog 7  # comment\n"
      "size 1 2 30 40\n"
      "caption \"Say \\\"hi\\\"\"\n"
      "control IDC_STATIC static \"a\" 0 0 10 8\n"
      "control 5 button \"b\" 0 0 10 8 BS_CHECKBOX | NOT WS_VISIBLE exstyle WS_EX_CLIENTEDGE\n"
      "control 6 \"My.Class\" \"\" 0 0 1 1 0x20\n",
      "t.dlg", &d, &err))
      << err;
  EXPECT_EQ(d.id, 7);
  // Popup, border and system menu: 0x80000000 + 0x00800000 + 0x00080000.
  EXPECT_EQ(d.style, 0x80880000u);  // the default dialog style, no font: no DS_SETFONT
  EXPECT_EQ(d.caption, L"Say \"hi\"");
  ASSERT_EQ(d.items.size(), 3u);
  // IDC_STATIC is -1, the shared id of controls that are never looked up.
  EXPECT_EQ(d.items[0].id, -1);
  // The source says "static"; known class names are stored in their usual spelling.
  EXPECT_EQ(d.items[0].className, L"Static");
  // Controls start from child and visible, 0x50000000. NOT takes away 0x10000000 and BS_CHECKBOX
  // adds 2.
  EXPECT_EQ(d.items[1].style, 0x40000002u);  // WS_VISIBLE removed, WS_CHILD kept
  EXPECT_EQ(d.items[1].exStyle, 0x200u);
  EXPECT_EQ(d.items[2].className, L"My.Class");
  EXPECT_EQ(d.items[2].style, 0x50000020u);

  struct Bad {
    const char* text;
    const char* where;
  } bad[] = {
      {"size 0 0 1 1\n", "t.dlg:1:"},
      {"dialog 1\nsize 0 0 1 1\nbogus 3\n", "t.dlg:3: unknown keyword"},
      {"dialog 1\nsize 0 0 1 1\nstyle WS_NOPE\n", "t.dlg:3: unknown style"},
      {"dialog 1\nsize 0 0 1 1\nstyle WS_POPUP |\n", "t.dlg:3:"},
      {"dialog 1\nsize 0 0 0 5\n", "t.dlg:2:"},
      {"dialog 1\nsize 0 0 1 1\ncontrol 3 Button \"a\" 0 0 1 1\ncontrol 3 Button \"b\" 0 0 1 1\n", "t.dlg:4: control id 3"},
      {"dialog 1\nsize 0 0 1 1\ncaption \"open\n", "t.dlg:3: unterminated"},
      {"dialog 1\ncontrol 3 Button \"a\" 0 0 1\n", "t.dlg:2: usage"},
      {"dialog 1\n", "no 'size'"},
  };
  for (const Bad& b : bad) {
    // Cleared so that a message left by an earlier case cannot satisfy the search.
    err.clear();
    EXPECT_FALSE(orv::rescomp::ParseDialog(b.text, "t.dlg", &d, &err)) << b.text;
    EXPECT_NE(err.find(b.where), std::string::npos) << err;
  }
}

TEST(ResourceCompiler, StringsListsAndGeneratedText) {
  std::map<unsigned, std::wstring> strings;
  std::string err;
  // The blank line is skipped, and the two bytes C3 A9 are read as UTF-8 for one character.
  ASSERT_TRUE(orv::rescomp::ParseStrings("1 \"a\\tb\"\n\n2 \"Caf\xc3\xa9\"\n", "s.txt", &strings, &err)) << err;
  EXPECT_EQ(strings[1], L"a\tb");
  EXPECT_EQ(strings[2], L"Caf\u00e9");
  // A fresh map, so the only clash on id 1 is the one within this text.
  std::map<unsigned, std::wstring> twice;
  EXPECT_FALSE(orv::rescomp::ParseStrings("1 \"a\"\n1 \"b\"\n", "s.txt", &twice, &err));
  EXPECT_NE(err.find("s.txt:2:"), std::string::npos);
  std::vector<orv::rescomp::ResourceItem> items;
  ASSERT_TRUE(orv::rescomp::ParseResourceList("5 png a.png\nLogo Custom b.bin\n", "r.txt", &items, &err)) << err;
  // Types and names are stored in upper case, whatever the list uses.
  EXPECT_EQ(items[0].type, "PNG");
  EXPECT_EQ(items[1].name, "LOGO");
  EXPECT_FALSE(orv::rescomp::ParseResourceList("5 PNG a.png\n5 PNG b.png\n", "r.txt", &items, &err));
  EXPECT_FALSE(orv::rescomp::ParseResourceList("5 PNG\n", "r.txt", &items, &err));
  // Escapes in generated literals are fixed-width, so no digit runs on.
  orv::rescomp::Inputs in;
  // The literal is split so that the compiler does not read the following digits as part of the
  // hex escapes.
  in.strings[3] = L"\x01" L"1\u00e9" L"9\u2713";
  std::string src = orv::rescomp::Generate(in);
  // An octal escape ends after three digits, so \0011 reads as character 1 and then the digit 1.
  // In the same way \351 is 0xE9, followed by a plain 9.
  EXPECT_NE(src.find("L\"\\0011\\3519\\u2713\""), std::string::npos) << src;
}

}  // namespace
