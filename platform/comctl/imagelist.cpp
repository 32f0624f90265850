// Image lists over premultiplied 32-bit pixel rows, drawn with AlphaBlend
// through one DIB section per list that is refreshed when the list changes.
#include "platform/comctl/imagelist.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Stores each image as its own pixel vector and draws from one tall DIB section in which the
// images are stacked. Bitmaps come in through ReadPixels and Cut, and Append or ImageList_Replace
// stores the result. A change to the images sets dirty, and the next draw has Refresh rebuild the
// DIB; code that changes images without setting it would keep drawing old pixels. The bits pointer
// belongs to dib and dies with it, and ImageList_Destroy frees both the DIB and the list.
struct IMAGELIST {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<std::vector<std::uint32_t>> images;  // cx * cy each, top-down
  HBITMAP dib = nullptr;                             // cx x (cy * count) copy
  void* bits = nullptr;
  bool dirty = true;
};

namespace {

// Top-down 32-bit pixels of a bitmap; false when it cannot be read.
bool ReadPixels(HBITMAP bmp, int* w, int* h, std::vector<std::uint32_t>* px) {
  BITMAP bm{};
  if (!bmp || !::GetObjectW(bmp, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = bm.bmWidth;
  // A negative height asks for top-down rows, so pixel (x, y) is at y * width + x, as Cut expects.
  bi.bmiHeader.biHeight = -bm.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  px->assign(static_cast<std::size_t>(bm.bmWidth) * static_cast<std::size_t>(bm.bmHeight), 0);
  HDC dc = ::CreateCompatibleDC(nullptr);
  // GetDIBits requires that the bitmap isn't selected into a device context, so callers must
  // deselect it before adding it.
  int lines = ::GetDIBits(dc, bmp, 0, static_cast<UINT>(bm.bmHeight), px->data(), &bi, DIB_RGB_COLORS);
  ::DeleteDC(dc);
  *w = bm.bmWidth;
  *h = bm.bmHeight;
  return lines > 0;
}

// AlphaBlend expects colour channels already multiplied by alpha. Adding 127 rounds to nearest:
// channel 201 at alpha 128 gives 25855 / 255 = 101, where plain truncation would give 100.
std::uint32_t Premultiply(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 255) return p;
  auto ch = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255; };
  return (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// A COLORREF keeps red in its low byte and the pixels keep blue there, so the channels are swapped
// before comparing. Pure red turns from 0x0000FF into 0xFF0000.
std::uint32_t ColorKey(COLORREF c) {
  return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (static_cast<std::uint32_t>(GetGValue(c)) << 8) |
         GetBValue(c);
}

// Cuts a strip into images: alpha kept for a 32-bit list whose bitmap carries
// any, else opaque; mask pixels that are white, or equal to the key, clear.
bool Cut(HIMAGELIST l, HBITMAP image, HBITMAP mask, COLORREF key, std::vector<std::vector<std::uint32_t>>* out) {
  int w = 0, h = 0, mw = 0, mh = 0;
  std::vector<std::uint32_t> px, mp;
  if (!ReadPixels(image, &w, &h, &px)) return false;
  const bool haveMask = mask && ReadPixels(mask, &mw, &mh, &mp);
  // Masking with 0xFE drops the ILC_MASK bit and leaves the colour depth. If no pixel of the whole
  // strip has alpha, the bitmap counts as opaque; taking its zeros literally would make it
  // invisible.
  const bool useAlpha = (l->flags & 0xFE) == ILC_COLOR32 &&
                        std::any_of(px.begin(), px.end(), [](std::uint32_t p) { return (p >> 24) != 0; });
  // Leftover columns are dropped: a strip 70 wide with cx 16 yields 4 images. One narrower than cx
  // still yields one, with the remainder transparent.
  const int n = std::max(1, w / l->cx);
  for (int k = 0; k < n; ++k) {
    std::vector<std::uint32_t> img(static_cast<std::size_t>(l->cx) * static_cast<std::size_t>(l->cy), 0);
    // Extra rows of a tall bitmap are cropped, and rows missing from a short one stay transparent.
    for (int y = 0; y < std::min(h, l->cy); ++y) {
      for (int x = 0; x < l->cx && k * l->cx + x < w; ++x) {
        const int sx = k * l->cx + x;
        std::uint32_t p = px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(sx)];
        bool clear = false;
        // The mask decides wherever it covers the pixel; the key is consulted only elsewhere.
        if (haveMask && sx < mw && y < mh) {
          clear = (mp[static_cast<std::size_t>(y) * static_cast<std::size_t>(mw) + static_cast<std::size_t>(sx)] & 0xFFFFFF) == 0xFFFFFF;
        } else if (key != CLR_NONE) {
          clear = (p & 0xFFFFFF) == ColorKey(key);
        }
        // A clear pixel must be zero in its colour channels too, since premultiplied colour left
        // under zero alpha would still be added to the target.
        if (clear) p = 0;
        else p = useAlpha ? Premultiply(p) : (p | 0xFF000000u);
        img[static_cast<std::size_t>(y) * static_cast<std::size_t>(l->cx) + static_cast<std::size_t>(x)] = p;
      }
    }
    out->push_back(std::move(img));
  }
  return true;
}

// Cuts into a temporary first, so a failed read leaves the list as it was. Adding a strip of 2 to
// a list of 3 returns 3, the index of the first new image.
int Append(HIMAGELIST l, HBITMAP image, HBITMAP mask, COLORREF key) {
  if (!l) return -1;
  std::vector<std::vector<std::uint32_t>> cut;
  if (!Cut(l, image, mask, key, &cut)) return -1;
  const int first = static_cast<int>(l->images.size());
  for (auto& c : cut) l->images.push_back(std::move(c));
  l->dirty = true;
  return first;
}

// Does nothing while the DIB is current. An empty list gives false, and after a failed creation
// dirty is still set, so the next draw tries again.
bool Refresh(HIMAGELIST l) {
  if (!l->dirty && l->dib) return true;
  if (l->dib) ::DeleteObject(l->dib);
  l->dib = nullptr;
  const int n = static_cast<int>(l->images.size());
  if (n == 0) return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = l->cx;
  bi.bmiHeader.biHeight = -(l->cy * n);
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  l->dib = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &l->bits, nullptr, 0);
  if (!l->dib) return false;
  auto* dst = static_cast<std::uint32_t*>(l->bits);
  // Each copy starts where the last one ended. Rows of 32-bit pixels have no padding, so image k
  // begins at row k * cy.
  for (const auto& img : l->images) dst = std::copy(img.begin(), img.end(), dst);
  l->dirty = false;
  return true;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int /*cGrow*/) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* l = new IMAGELIST;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  l->images.reserve(static_cast<std::size_t>(std::max(0, cInitial)));
  return l;
}

BOOL ImageList_Destroy(HIMAGELIST l) {
  if (!l) return FALSE;
  if (l->dib) ::DeleteObject(l->dib);
  delete l;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST l) { return l ? static_cast<int>(l->images.size()) : 0; }

BOOL ImageList_SetImageCount(HIMAGELIST l, UINT count) {
  if (!l) return FALSE;
  // Existing images are kept, and added ones are all zero, which means fully transparent.
  l->images.resize(count, std::vector<std::uint32_t>(static_cast<std::size_t>(l->cx) * static_cast<std::size_t>(l->cy), 0));
  l->dirty = true;
  return TRUE;
}

BOOL ImageList_GetIconSize(HIMAGELIST l, int* cx, int* cy) {
  if (!l) return FALSE;
  if (cx) *cx = l->cx;
  if (cy) *cy = l->cy;
  return TRUE;
}

int ImageList_Add(HIMAGELIST l, HBITMAP image, HBITMAP mask) {
  // The mask is ignored unless the list was created with ILC_MASK. The null test on l is needed
  // here because the flags are read before Append makes its own check.
  return Append(l, image, (l && (l->flags & ILC_MASK)) ? mask : nullptr, CLR_NONE);
}

int ImageList_AddMasked(HIMAGELIST l, HBITMAP image, COLORREF mask) { return Append(l, image, nullptr, mask); }

BOOL ImageList_Replace(HIMAGELIST l, int index, HBITMAP image, HBITMAP mask) {
  if (!l || index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
  std::vector<std::vector<std::uint32_t>> cut;
  if (!Cut(l, image, (l->flags & ILC_MASK) ? mask : nullptr, CLR_NONE, &cut) || cut.empty()) return FALSE;
  // Only the first image cut from the bitmap is used, even if it is wide enough for several.
  l->images[static_cast<std::size_t>(index)] = std::move(cut.front());
  l->dirty = true;
  return TRUE;
}

BOOL ImageList_Remove(HIMAGELIST l, int index) {
  if (!l) return FALSE;
  if (index == -1) {
    l->images.clear();
  } else {
    if (index < 0 || index >= static_cast<int>(l->images.size())) return FALSE;
    // Later images move down by one, so indices a caller has stored past this one change.
    l->images.erase(l->images.begin() + index);
  }
  l->dirty = true;
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST l, COLORREF color) {
  if (!l) return CLR_NONE;
  COLORREF old = l->bk;
  // The colour is applied at draw time and isn't part of the DIB, so dirty stays untouched.
  l->bk = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST l) { return l ? l->bk : CLR_NONE; }

BOOL ImageList_DrawEx(HIMAGELIST l, int index, HDC dc, int x, int y, int dx, int dy, COLORREF bk, COLORREF /*fg*/,
                      UINT style) {
  if (!l || !dc || index < 0 || index >= static_cast<int>(l->images.size()) || !Refresh(l)) return FALSE;
  // Zero or negative sizes mean the full image, and larger ones are cut to it. With cy 16, drawing
  // 20 rows of image 2 would otherwise run on into image 3 of the stack.
  const int w = dx > 0 ? std::min(dx, l->cx) : l->cx, h = dy > 0 ? std::min(dy, l->cy) : l->cy;
  // Resolved before the CLR_NONE test, because the list's own background may be CLR_NONE.
  if (bk == CLR_DEFAULT) bk = l->bk;
  if (bk != CLR_NONE && !(style & ILD_TRANSPARENT)) {
    HBRUSH b = ::CreateSolidBrush(bk);
    RECT r{x, y, x + w, y + h};
    ::FillRect(dc, &r, b);
    ::DeleteObject(b);
  }
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, l->dib);
  // The constant alpha scales the per-pixel alpha: 128 is about half strength and 192 about three
  // quarters. ILD_BLEND50 wins if both blend bits are set.
  BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>((style & ILD_BLEND50) ? 128 : (style & ILD_BLEND25) ? 192 : 255),
                   AC_SRC_ALPHA};
  BOOL ok = ::AlphaBlend(dc, x, y, w, h, mem, 0, index * l->cy, w, h, bf);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  return ok;
}

BOOL ImageList_Draw(HIMAGELIST l, int index, HDC dc, int x, int y, UINT style) {
  // Zero sizes select the full image, and CLR_DEFAULT selects the list's background colour.
  return ImageList_DrawEx(l, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}
