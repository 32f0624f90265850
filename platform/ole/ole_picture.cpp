// OLE pictures: bitmaps and icons, loaded from a stream (BMP, JPEG, PNG, ICO
// and the first frame of a GIF through the project's decoders) or wrapped
// around an existing handle.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/image/image.h"
#include "platform/ole/gif_decoder.h"
#include "platform/ole/ole.h"
#include "platform/ole/ole_internal.h"

// Wraps a bitmap or icon handle in a reference-counted picture that reports its size in HIMETRIC,
// draws itself and writes itself to a stream. OleLoadPicture reads a stream into memory, decodes
// it to a bitmap and keeps the file's bytes beside it; OleCreatePictureIndirect wraps a handle the
// caller already has. Both pass the new object through Hand, which leaves the caller holding the
// one reference. Pixel sizes are fixed at construction, and both the size getters and Render
// derive their HIMETRIC figures from them and the screen's DPI.
const IID IID_IPicture{0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

namespace {

constexpr DWORD kPictureScalable = 0x1;
constexpr DWORD kPictureTransparent = 0x2;

// The screen's LOGPIXELSX or LOGPIXELSY, for HIMETRIC sizes.
int ScreenDpi(int index) {
  // Measured once and kept for the life of the process. With no display DC, or a zero answer, 96
  // is used, so callers can divide by the result.
  static const std::pair<int, int> dpi = [] {
    HDC dc = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    int x = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0, y = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc) DeleteDC(dc);
    return std::pair<int, int>{x > 0 ? x : 96, y > 0 ? y : 96};
  }();
  return index == LOGPIXELSY ? dpi.second : dpi.first;
}

class Picture final : public orv::ole::detail::ComObject<IPicture> {
 public:
  Picture(SHORT type, HGDIOBJ handle, bool own, int width, int height, bool alpha)
      : ComObject({&IID_IUnknown, &IID_IPicture}),
        type_(type),
        handle_(handle),
        own_(own),
        width_(width),
        height_(height),
        alpha_(alpha) {}

  // Empty for a picture made around an existing handle, which is how SaveAsFile knows there is no
  // file to repeat.
  std::vector<std::uint8_t> original;  // the loaded file's bytes
  bool keepOriginal = false;

  // The handle stays the picture's: when own_ is set it dies with the last Release, so a caller
  // must not delete it or use it after that.
  HRESULT get_Handle(OLE_HANDLE* handle) override {
    if (!handle) return E_POINTER;
    *handle = reinterpret_cast<OLE_HANDLE>(handle_);
    return S_OK;
  }
  HRESULT get_hPal(OLE_HANDLE* palette) override {
    if (!palette) return E_POINTER;
    *palette = 0;
    return S_OK;
  }
  HRESULT get_Type(SHORT* type) override {
    if (!type) return E_POINTER;
    *type = type_;
    return S_OK;
  }
  // 2540 HIMETRIC units make an inch, so 96 pixels at 96 DPI give 2540, and 100 pixels give 2646
  // after rounding.
  HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) override {
    if (!width) return E_POINTER;
    *width = MulDiv(width_, 2540, ScreenDpi(LOGPIXELSX));
    return S_OK;
  }
  HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) override {
    if (!height) return E_POINTER;
    *height = MulDiv(height_, 2540, ScreenDpi(LOGPIXELSY));
    return S_OK;
  }

  HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC xSrc, OLE_YPOS_HIMETRIC ySrc,
                 OLE_XSIZE_HIMETRIC cxSrc, OLE_YSIZE_HIMETRIC cySrc, LPCRECT) override {
    if (!dc || !handle_) return E_INVALIDARG;
    if (cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0) return E_INVALIDARG;
    // An icon is drawn whole into the target rectangle; the source area is not used beyond the
    // zero check above.
    if (type_ == PICTYPE_ICON)
      return DrawIconEx(dc, x, y, static_cast<HICON>(handle_), cx, cy, 0, nullptr, DI_NORMAL) ? S_OK : E_FAIL;
    LONG hmW = 0, hmH = 0;
    get_Width(&hmW);
    get_Height(&hmH);
    // These two are the divisors of the conversions below, so a picture without a size has to stop
    // here.
    if (hmW <= 0 || hmH <= 0) return E_FAIL;
    // HIMETRIC runs upwards from the bottom edge; pixels run down from the top.
    int sx = MulDiv(xSrc, width_, hmW);
    int sw = MulDiv(cxSrc, width_, hmW);
    // For a picture 50 pixels high at 96 DPI, hmH is 1323. The upright call, ySrc 1323 with cySrc
    // -1323, gives sy 0 and sh 50. With ySrc 0 and cySrc 1323 it gives sy 50 and sh -50, the
    // flipped case.
    int sy = MulDiv(hmH - ySrc, height_, hmH);
    int sh = MulDiv(-cySrc, height_, hmH);
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return E_FAIL;
    HGDIOBJ old = SelectObject(mem, handle_);
    BOOL ok;
    // AlphaBlend does not mirror, so flipped or negative extents take the StretchBlt path, which
    // copies the pixels without blending.
    if (alpha_ && sw > 0 && sh > 0 && cx > 0 && cy > 0) {
      ok = AlphaBlend(dc, x, y, cx, cy, mem, sx, sy, sw, sh, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
    } else {
      // The stretch mode belongs to the caller's DC, so it is put back after the copy.
      int oldMode = SetStretchBltMode(dc, HALFTONE);
      // A negative source height is a picture drawn upside down.
      ok = sh < 0 ? StretchBlt(dc, x, y + cy - 1, cx, -cy, mem, sx, sy + sh, sw, -sh, SRCCOPY)
                  : StretchBlt(dc, x, y, cx, cy, mem, sx, sy, sw, sh, SRCCOPY);
      SetStretchBltMode(dc, oldMode);
    }
    // The bitmap must leave the memory DC before that is deleted; while selected there it could
    // not be selected into another DC or deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    return ok ? S_OK : E_FAIL;
  }

  HRESULT set_hPal(OLE_HANDLE) override { return S_OK; }
  // Render uses a temporary DC and deletes it before returning, so there is no current one to
  // report.
  HRESULT get_CurDC(HDC* dc) override {
    if (!dc) return E_POINTER;
    *dc = nullptr;
    return S_OK;
  }
  HRESULT SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
  HRESULT get_KeepOriginalFormat(BOOL* keep) override {
    if (!keep) return E_POINTER;
    *keep = keepOriginal ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT put_KeepOriginalFormat(BOOL keep) override {
    keepOriginal = keep != FALSE;
    return S_OK;
  }
  HRESULT PictureChanged() override { return S_OK; }

  HRESULT SaveAsFile(LPSTREAM stream, BOOL saveMemCopy, LONG* bytes) override {
    if (bytes) *bytes = 0;
    if (!stream) return E_POINTER;
    std::vector<std::uint8_t> file;
    // The stored bytes are written unchanged, in whatever format they were loaded, when either
    // flag asks for them. Otherwise a bitmap is encoded afresh as BMP from its present pixels.
    if (!original.empty() && (saveMemCopy || keepOriginal)) {
      file = original;
    } else if (type_ == PICTYPE_BITMAP) {
      orv::image::Image img;
      if (!orv::image::FromBitmap(static_cast<HBITMAP>(handle_), &img, !alpha_)) return E_FAIL;
      img.hasAlpha = alpha_;
      if (!orv::image::Encode(img, orv::image::Format::Bmp, &file)) return E_FAIL;
    } else {
      return E_NOTIMPL;
    }
    ULONG written = 0;
    HRESULT hr = stream->Write(file.data(), static_cast<ULONG>(file.size()), &written);
    // The count is reported even when the write failed, and a short write that claimed success is
    // turned into an error below.
    if (bytes) *bytes = static_cast<LONG>(written);
    if (SUCCEEDED(hr) && written != file.size()) hr = STG_E_MEDIUMFULL;
    return hr;
  }

  HRESULT get_Attributes(DWORD* attributes) override {
    if (!attributes) return E_POINTER;
    *attributes = kPictureScalable | (alpha_ || type_ == PICTYPE_ICON ? kPictureTransparent : 0);
    return S_OK;
  }

 private:
  // Private, so a picture cannot live on the stack or be deleted directly; Release is the way out.
  ~Picture() override {
    if (own_ && handle_) {
      if (type_ == PICTYPE_ICON)
        DestroyIcon(static_cast<HICON>(handle_));
      else
        DeleteObject(handle_);
    }
  }

  SHORT type_;
  HGDIOBJ handle_;
  bool own_;
  int width_, height_;
  bool alpha_;
};

// A new picture starts with one reference. QueryInterface adds the caller's and Release drops the
// first; if riid is not answered, that Release deletes the picture together with a handle it owns.
HRESULT Hand(Picture* p, REFIID riid, LPVOID* out) {
  HRESULT hr = p->QueryInterface(riid, out);
  p->Release();
  return hr;
}

}  // namespace

HRESULT OleLoadPicture(LPSTREAM stream, LONG size, BOOL runMode, REFIID riid, LPVOID* picture) {
  if (!picture) return E_POINTER;
  *picture = nullptr;
  if (!stream) return E_POINTER;
  // Read in chunks: the size given is a limit, not something to allocate.
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[8192];
  // A size of 0 or less reads to the end of the stream. A size of 10000 asks for 8192 bytes and
  // then 1808. The bytes stay consumed even if decoding fails later.
  for (std::size_t left = size > 0 ? static_cast<std::size_t>(size) : SIZE_MAX; left > 0;) {
    ULONG got = 0;
    HRESULT hr = stream->Read(chunk, static_cast<ULONG>(std::min(left, sizeof chunk)), &got);
    if (FAILED(hr)) return hr;
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    left -= got;
  }
  orv::image::Image img;
  if (orv::image::IsGif(bytes.data(), bytes.size())) {
    orv::image::GifAnimation gif;
    if (!orv::image::DecodeGif(bytes.data(), bytes.size(), &gif)) return CTL_E_INVALIDPICTURE;
    // The picture is the first image at its own size, as a frame cut out of
    // an animation is placed by its owner at the frame's position.
    const orv::image::GifFrame& f = gif.frames.front();
    // The frame is clipped to the canvas, since At is called with canvas coordinates. A frame from
    // (10,5) to (60,45) on a 50 by 40 canvas becomes 40 by 35 pixels.
    RECT r{std::max<LONG>(f.rect.left, 0), std::max<LONG>(f.rect.top, 0), std::min<LONG>(f.rect.right, gif.width),
           std::min<LONG>(f.rect.bottom, gif.height)};
    if (r.right <= r.left || r.bottom <= r.top) return CTL_E_INVALIDPICTURE;
    img.width = r.right - r.left;
    img.height = r.bottom - r.top;
    img.hasAlpha = f.canvas.hasAlpha;
    img.pixels.reserve(static_cast<std::size_t>(img.width) * img.height);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) img.pixels.push_back(f.canvas.At(x, y));
  } else if (!orv::image::Decode(bytes.data(), bytes.size(), &img)) {
    return CTL_E_INVALIDPICTURE;
  }
  HBITMAP bitmap = orv::image::ToBitmap(img, img.hasAlpha);
  if (!bitmap) return E_OUTOFMEMORY;
  auto* p = new Picture(PICTYPE_BITMAP, bitmap, true, img.width, img.height, img.hasAlpha);
  p->original = std::move(bytes);
  // With runMode set the bytes are still kept, but SaveAsFile then needs saveMemCopy to use them.
  p->keepOriginal = !runMode;
  return Hand(p, riid, picture);
}

HRESULT OleCreatePictureIndirect(LPPICTDESC desc, REFIID riid, BOOL own, LPVOID* picture) {
  if (!picture) return E_POINTER;
  *picture = nullptr;
  // No description gives an empty picture with no handle, which Render refuses.
  if (!desc) {
    auto* p = new Picture(PICTYPE_UNINITIALIZED, nullptr, false, 0, 0, false);
    return Hand(p, riid, picture);
  }
  // Covers the two UINTs and the first handle, 16 bytes with 8-byte pointers. The palette member
  // is not required because it is not read.
  if (desc->cbSizeofstruct < sizeof(UINT) * 2 + sizeof(void*)) return E_INVALIDARG;
  if (desc->picType == static_cast<UINT>(PICTYPE_BITMAP)) {
    BITMAP bm{};
    if (!desc->bmp.hbitmap || !GetObjectW(desc->bmp.hbitmap, sizeof bm, &bm)) return E_INVALIDARG;
    // Marked as having no alpha whatever its depth, so Render copies it opaquely. Without own, the
    // caller must keep the bitmap alive as long as the picture.
    auto* p = new Picture(PICTYPE_BITMAP, desc->bmp.hbitmap, own != FALSE, bm.bmWidth, bm.bmHeight, false);
    return Hand(p, riid, picture);
  }
  if (desc->picType == static_cast<UINT>(PICTYPE_ICON)) {
    ICONINFO info{};
    if (!desc->icon.hicon || !GetIconInfo(desc->icon.hicon, &info)) return E_INVALIDARG;
    BITMAP bm{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
    // An icon without a colour bitmap stacks its AND and XOR masks in one bitmap, so a mask 64
    // rows high is a 32-row icon.
    if (!info.hbmColor) bm.bmHeight /= 2;
    // GetIconInfo makes new bitmaps for the caller, so they are deleted here once measured; the
    // icon itself is untouched.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    auto* p = new Picture(PICTYPE_ICON, desc->icon.hicon, own != FALSE, bm.bmWidth, bm.bmHeight, true);
    return Hand(p, riid, picture);
  }
  return E_INVALIDARG;
}
