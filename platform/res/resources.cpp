// Resource lookup over the generated table, strings, bitmaps, icons, cursors.
#include "platform/res/resources.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/gdi/gdi_internal.h"
#include "platform/image/image.h"
#include "platform/res/resources_internal.h"

using orv::res::detail::kModule;
using orv::res::detail::ResourceEntry;
namespace gd = orv::gdi::detail;

namespace {

// Only a non-null marker: the functions here test a module handle for null at most and never
// dereference it.
HMODULE const kExe = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x00400000));

// A resource name or type in comparable form: id counts when isId is true, str otherwise.
struct ResName {
  bool isId = true;
  WORD id = 0;
  std::wstring str;  // upper case
};

ResName NameOf(LPCWSTR p) {
  ResName n;
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(p);
  // MAKEINTRESOURCE packs an id into the pointer value itself, so anything below 0x10000 is a
  // number and must not be dereferenced.
  if ((v >> 16) == 0) {
    n.id = static_cast<WORD>(v);
    return n;
  }
  if (p[0] == L'#') {
    unsigned long id = 0;
    // "#123" builds up 1, 12, 123. A non-digit or a value above 65535 ("#70000") yields the string
    // name "#", which matches only an entry called exactly that. Checking the range after each
    // digit also keeps id from overflowing. A lone "#" gives id 0.
    for (const wchar_t* q = p + 1; *q; ++q) {
      if (*q < L'0' || *q > L'9') return ResName{false, 0, L"#"};
      id = id * 10 + static_cast<unsigned long>(*q - L'0');
      if (id > 0xFFFF) return ResName{false, 0, L"#"};
    }
    n.id = static_cast<WORD>(id);
    return n;
  }
  n.isId = false;
  for (const wchar_t* q = p; *q; ++q) n.str += static_cast<wchar_t>(std::towupper(*q));
  return n;
}

// An id never matches an entry that has a string name, and a string never matches an entry known
// by id. n.str is already upper case from NameOf, so only the entry's side is folded here.
bool Matches(const ResName& n, const wchar_t* entryStr, WORD entryId) {
  if (n.isId) return !entryStr && entryId == n.id;
  if (!entryStr) return false;
  std::wstring e;
  for (const wchar_t* q = entryStr; *q; ++q) e += static_cast<wchar_t>(std::towupper(*q));
  return e == n.str;
}

// An HRSRC is the address of a table entry, so a range check against the table is enough to turn
// null and foreign handles into nullptr.
const ResourceEntry* Entry(HRSRC h) {
  auto* e = reinterpret_cast<const ResourceEntry*>(h);
  if (!e || e < kModule.entries || e >= kModule.entries + kModule.entryCount) return nullptr;
  return e;
}

// Linear scan in which the first entry matching both type and name wins. MAKEINTRESOURCE(0) is a
// null pointer and is refused here, while the string "#0" still reaches id 0.
const ResourceEntry* Find(LPCWSTR name, LPCWSTR type) {
  if (!name || !type) return nullptr;
  ResName n = NameOf(name), t = NameOf(type);
  for (std::size_t i = 0; i < kModule.entryCount; ++i) {
    const ResourceEntry& e = kModule.entries[i];
    if (Matches(t, e.typeName, e.typeId) && Matches(n, e.name, e.nameId)) return &e;
  }
  return nullptr;
}

// Converts the wide path to UTF-8 by hand, turning backslashes into slashes on the way. For
// example U+00E9 takes the two-byte branch and becomes C3 A9. False means the file could not be
// opened.
bool ReadFile(LPCWSTR path, std::vector<std::uint8_t>* out) {
  std::string p;
  for (const wchar_t* q = path; *q; ++q) {
    std::uint32_t u = static_cast<std::uint32_t>(*q);
    if (u == L'\\') u = L'/';
    if (u < 0x80) {
      p += static_cast<char>(u);
    } else if (u < 0x800) {
      p += static_cast<char>(0xC0 | (u >> 6));
      p += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      p += static_cast<char>(0xE0 | (u >> 12));
      p += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      p += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      p += static_cast<char>(0xF0 | (u >> 18));
      p += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      p += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      p += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Nearest-pixel scaled copy.
orv::gdi::SurfacePtr Scaled(const orv::gdi::Surface& s, int w, int h) {
  auto out = std::make_shared<orv::gdi::Surface>(w, h);
  out->mono = s.mono;
  // The integer division rounds down, so a source index stays below the source size: going from 48
  // to 32 pixels, x = 31 reads column 31 * 48 / 32 = 46.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out->Row(y)[x] = s.Row(y * s.Height() / h)[x * s.Width() / w];
  return out;
}

std::shared_ptr<gd::IconObj> IconFromImage(const orv::image::Image& im, POINT hotspot, bool isIcon) {
  auto icon = std::make_shared<gd::IconObj>();
  icon->isIcon = isIcon;
  icon->hotspot = hotspot;
  icon->width = im.width;
  icon->height = im.height;
  icon->color = std::make_shared<orv::gdi::Surface>(im.width, im.height);
  icon->mask = std::make_shared<orv::gdi::Surface>(im.width, im.height);
  icon->mask->mono = true;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      std::uint32_t v = im.At(x, y);
      icon->color->Row(y)[x] = v;
      // The mask follows the AND mask convention: white where the picture is fully transparent,
      // black elsewhere. An alpha of 1 already counts as opaque here; the finer alpha survives
      // only in the color surface.
      icon->mask->Row(y)[x] = (v >> 24) ? 0u : 0xFFFFFFu;
    }
  icon->hasAlpha = true;
  return icon;
}

// The entry of an ICO/CUR file nearest to cx x cy (0: the first's size, or
// 32 with LR_DEFAULTSIZE), scaled to that size when it differs.
HICON IconFromFileBytes(const std::uint8_t* data, std::size_t size, int cx, int cy, UINT flags, bool wantCursor) {
  std::vector<orv::image::IconEntry> entries;
  bool isCursor = false;
  if (!orv::image::DecodeIcons(data, size, &entries, &isCursor)) return nullptr;
  if (cx == 0) cx = (flags & LR_DEFAULTSIZE) ? 32 : entries[0].image.width;
  if (cy == 0) cy = (flags & LR_DEFAULTSIZE) ? 32 : entries[0].image.height;
  // Distance is the width difference plus the height difference, and a tie goes to the earlier
  // entry. For 40 x 40, entries of 32 x 32 and 48 x 48 both score 16, so whichever comes first in
  // the file is used.
  auto best = std::min_element(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
    return std::abs(a.image.width - cx) + std::abs(a.image.height - cy) <
           std::abs(b.image.width - cx) + std::abs(b.image.height - cy);
  });
  auto icon = IconFromImage(best->image, best->hotspot, !(wantCursor || isCursor));
  if (icon->width != cx || icon->height != cy) {
    // Must run before width and height are overwritten, since it divides by the old size: a hot
    // spot at x = 12 in a 48-pixel cursor lands on 12 * 32 / 48 = 8 at 32 pixels.
    icon->hotspot = POINT{icon->hotspot.x * cx / icon->width, icon->hotspot.y * cy / icon->height};
    icon->color = Scaled(*icon->color, cx, cy);
    icon->mask = Scaled(*icon->mask, cx, cy);
    icon->width = cx;
    icon->height = cy;
  }
  return gd::NewIcon(icon);
}

// Takes over the surface: without scaling, the monochrome step rewrites its pixels in place, so
// callers must pass one nobody else uses. A cx or cy of 0 keeps that dimension.
HBITMAP BitmapFromSurface(orv::gdi::SurfacePtr s, int cx, int cy, UINT flags) {
  if (!s) return nullptr;
  if ((cx > 0 && cx != s->Width()) || (cy > 0 && cy != s->Height()))
    s = Scaled(*s, cx > 0 ? cx : s->Width(), cy > 0 ? cy : s->Height());
  if (flags & LR_MONOCHROME) {
    for (int y = 0; y < s->Height(); ++y)
      for (int x = 0; x < s->Width(); ++x) s->Row(y)[x] = gd::MonoOf(s->Row(y)[x]);
    s->mono = true;
  }
  return gd::NewBitmap(std::move(s));
}

// Simple system pictures: filled shapes on transparency.
orv::image::Image StockPicture(UINT id, bool cursor) {
  orv::image::Image im;
  im.width = im.height = 32;
  im.hasAlpha = true;
  im.pixels.assign(32 * 32, 0);
  // Pixels start as 0, fully transparent; put makes a pixel opaque and ignores coordinates outside
  // the 32 x 32 square.
  auto put = [&](int x, int y, std::uint32_t c) {
    if (x >= 0 && y >= 0 && x < 32 && y < 32) im.At(x, y) = c | 0xFF000000u;
  };
  if (cursor) {  // an arrow, black with a white edge
    // Row y runs from x = 0 to y / 2 + 1. Row 10 covers 0 to 6, with white at 0 and 6 and black
    // between; row 16 is all white and closes the shape. The id plays no part, so the system
    // cursors look alike.
    for (int y = 0; y < 17; ++y)
      for (int x = 0; x <= y / 2 + 1 && x < 12; ++x) put(x, y, (x == 0 || x == y / 2 + 1 || y == 16) ? 0xFFFFFF : 0);
    return im;
  }
  std::uint32_t fill = 0x3C78D8;  // blue: application, question, asterisk
  if (id == 32513) fill = 0xD83C3C;  // hand / error
  if (id == 32515) fill = 0xF0C020;  // exclamation / warning
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      int dx = x - 16, dy = y - 16;
      // The strict comparison keeps the disc within rows and columns 2 to 30: (16, 1) gives 225
      // and is left out, (16, 2) gives 196 and is filled.
      if (dx * dx + dy * dy < 15 * 15) put(x, y, fill);
    }
  for (int y = 8; y < 24; ++y) put(15, y, 0xFFFFFF), put(16, y, 0xFFFFFF);
  return im;
}

// Cache behind LR_SHARED and the system images, keyed by type, name, cx, cy and flags. mu guards
// the map; entries are never removed, so a handle once given out is given again.
struct Shared {
  std::mutex mu;
  std::map<std::tuple<UINT, std::wstring, int, int, UINT>, HANDLE> handles;
};
Shared& SharedImages() {
  // Allocated once and never deleted, so the cache is still usable while other static objects are
  // being destroyed at exit.
  static auto* s = new Shared;
  return *s;
}

// Gives the two spellings of an id one cache key: MAKEINTRESOURCE(101) and the string "#101" both
// become "#101".
std::wstring KeyOf(LPCWSTR name) {
  ResName n = NameOf(name);
  return n.isId ? L"#" + std::to_wstring(n.id) : n.str;
}

// Both callers hold Shared::mu, so the lock order is Shared::mu first, then GdiMutex. Taking them
// the other way round elsewhere could deadlock. A stockId of 0 marks the object as stock without
// giving it a system number.
void MarkStock(HANDLE h, UINT stockId) {
  std::lock_guard<std::mutex> lock(gd::GdiMutex());
  if (gd::GdiObject* o = gd::Objects().Find(gd::HV(h))) {
    o->stock = true;
    if (o->type == gd::kObjIcon && stockId) static_cast<gd::IconObj*>(o)->stockId = stockId;
  }
}

HANDLE LoadImageUncached(LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  // Owns the file contents that data points into on the file path, so it has to live until
  // decoding is done. Table data is static and needs no owner.
  std::vector<std::uint8_t> bytes;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  if (flags & LR_LOADFROMFILE) {
    // A value below 0x10000 is an id rather than a path, and ReadFile would dereference it.
    if (!name || reinterpret_cast<ULONG_PTR>(name) >> 16 == 0 || !ReadFile(name, &bytes)) return nullptr;
    data = bytes.data();
    size = bytes.size();
  } else {
    LPCWSTR rt = type == IMAGE_BITMAP ? RT_BITMAP : type == IMAGE_ICON ? RT_GROUP_ICON : RT_GROUP_CURSOR;
    const ResourceEntry* e = Find(name, rt);
    if (!e) return nullptr;
    data = static_cast<const std::uint8_t*>(e->data);
    size = e->size;
  }
  if (type == IMAGE_BITMAP) {
    bool mono = false;
    orv::gdi::SurfacePtr s;
    if (flags & LR_LOADFROMFILE) {
      orv::image::Image im;
      // Bytes not detected as BMP are refused before decoding, so a PNG renamed to .bmp returns
      // null.
      if (orv::image::DetectFormat(data, size) != orv::image::Format::Bmp || !orv::image::Decode(data, size, &im))
        return nullptr;
      s = std::make_shared<orv::gdi::Surface>(im.width, im.height);
      for (int y = 0; y < im.height; ++y) std::memcpy(s->Row(y), &im.pixels[static_cast<std::size_t>(y) * im.width], im.width * 4u);
    } else {
      // Resource bitmaps have no file header, hence the separate decoder. It also reports whether
      // the DIB was monochrome, which the file branch does not track.
      s = gd::SurfaceFromPackedDIB(data, size, &mono);
      if (s) s->mono = mono;
    }
    return BitmapFromSurface(std::move(s), cx, cy, flags);
  }
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) return IconFromFileBytes(data, size, cx, cy, flags, type == IMAGE_CURSOR);
  return nullptr;
}

HICON StockIcon(LPCWSTR name, bool cursor) {
  ResName n = NameOf(name);
  if (!n.isId) return nullptr;
  UINT id = n.id;
  // Accepts just the IDC_ and IDI_ numbers that resources.h defines; 32647 is a gap in the cursor
  // range.
  bool known = cursor ? ((id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651 && id != 32647))
                      : (id >= 32512 && id <= 32518);
  if (!known) return nullptr;
  Shared& sh = SharedImages();
  // Held from lookup to insertion, so two threads asking for the same image cannot each create
  // one.
  std::lock_guard<std::mutex> lock(sh.mu);
  // The lower-case prefix keeps these keys apart from those of LoadImageW, whose names are
  // upper-cased or start with "#".
  auto key = std::make_tuple(cursor ? IMAGE_CURSOR : IMAGE_ICON, L"stock#" + std::to_wstring(id), 0, 0, 0u);
  auto it = sh.handles.find(key);
  if (it != sh.handles.end()) return static_cast<HICON>(it->second);
  auto icon = IconFromImage(StockPicture(id, cursor), POINT{0, 0}, !cursor);
  HICON h = gd::NewIcon(icon);
  MarkStock(h, id);
  sh.handles[key] = h;
  return h;
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (!moduleName) return kExe;
  SetLastError(126);  // ERROR_MOD_NOT_FOUND
  return nullptr;
}

HRSRC FindResourceW(HMODULE, LPCWSTR name, LPCWSTR type) {
  const ResourceEntry* e = Find(name, type);
  // The same error is set whether the type or the name was not found.
  if (!e) SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
  return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(e));
}

// The type comes before the name here, the reverse of FindResourceW, so the two are swapped in the
// call. The language is ignored.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD) { return FindResourceW(module, name, type); }

// The HGLOBAL is the same entry pointer as the HRSRC, which is why LockResource can run it through
// Entry again.
HGLOBAL LoadResource(HMODULE, HRSRC res) { return Entry(res) ? static_cast<HGLOBAL>(res) : nullptr; }

LPVOID LockResource(HGLOBAL data) {
  const ResourceEntry* e = Entry(static_cast<HRSRC>(data));
  // The const is cast away only to fit the signature; the data belongs to the static table and is
  // to be treated as read-only.
  return e ? const_cast<void*>(e->data) : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC res) {
  const ResourceEntry* e = Entry(res);
  return e ? e->size : 0;
}

// Resource memory is static, so there is nothing to release. In Win32 FALSE is this function's
// success value.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int bufferMax) {
  if (!buffer) return 0;
  const auto* begin = kModule.strings;
  const auto* end = begin + kModule.stringCount;
  // The binary search needs the generated strings sorted by ascending id.
  const auto* it = std::lower_bound(begin, end, id, [](const orv::res::detail::StringEntry& e, UINT v) { return e.id < v; });
  if (it == end || it->id != id) {
    if (bufferMax > 0) buffer[0] = 0;
    return 0;
  }
  // Has to come before the copy, where bufferMax - 1 would be -1. Here buffer is really the
  // address of a pointer and must have room for one.
  if (bufferMax == 0) {
    *reinterpret_cast<LPCWSTR*>(buffer) = it->text;
    return it->length;
  }
  if (bufferMax < 0) return 0;
  // Leaves room for the terminator: a 10-character string with bufferMax 5 copies 4 characters,
  // ends at buffer[4] and returns 4. With bufferMax 1 the result is an empty string and 0.
  int n = std::min(it->length, bufferMax - 1);
  std::wmemcpy(buffer, it->text, n);
  buffer[n] = 0;
  return n;
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  if (!instance) return nullptr;
  return static_cast<HBITMAP>(LoadImageUncached(name, IMAGE_BITMAP, 0, 0, 0));
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (!name) return nullptr;
  // Without an instance or a file the name means a system image, and the requested size and flags
  // are ignored. There are no system bitmaps.
  if (!instance && !(flags & LR_LOADFROMFILE)) {
    if (type == IMAGE_ICON) return StockIcon(name, false);
    if (type == IMAGE_CURSOR) return StockIcon(name, true);
    return nullptr;
  }
  if (!(flags & LR_SHARED)) return LoadImageUncached(name, type, cx, cy, flags);
  Shared& sh = SharedImages();
  // Stays locked during the load so that concurrent callers get one handle. std::mutex is not
  // recursive, so LoadImageUncached must not come back into this cache.
  std::lock_guard<std::mutex> lock(sh.mu);
  auto key = std::make_tuple(type, KeyOf(name) + ((flags & LR_LOADFROMFILE) ? L"@file" : L""), cx, cy,
                             flags & ~LR_SHARED);
  auto it = sh.handles.find(key);
  if (it != sh.handles.end()) return it->second;
  HANDLE h = LoadImageUncached(name, type, cx, cy, flags);
  // Failures are not cached, so a later call tries again.
  if (h) {
    MarkStock(h, 0);
    sh.handles[key] = h;
  }
  return h;
}

HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags) {
  HANDLE out = nullptr;
  if (type == IMAGE_BITMAP) {
    auto bm = gd::Get<gd::BitmapObj>(image);
    if (!bm) return nullptr;
    orv::gdi::SurfacePtr copy;
    {
      // The lock covers only the reading of the source pixels; what follows works on the private
      // copy.
      std::lock_guard<std::mutex> lock(bm->surface->mutex);
      const orv::gdi::Surface& s = *bm->surface;
      copy = Scaled(s, cx > 0 ? cx : s.Width(), cy > 0 ? cy : s.Height());
    }
    out = BitmapFromSurface(copy, 0, 0, flags);
    // The original is deleted only once the copy exists, so a failed copy leaves the caller's
    // handle alive.
    if (out && (flags & LR_COPYDELETEORG)) DeleteObject(image);
  } else if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    auto icon = gd::GetIcon(static_cast<HICON>(image));
    if (!icon) return nullptr;
    auto copy = std::make_shared<gd::IconObj>(*icon);
    // Copying the object brought its stock marks along. Without this reset StockCursorId would
    // report the copy of a system cursor as the system cursor itself.
    copy->stock = false;
    copy->stockId = 0;
    int w = cx > 0 ? cx : icon->width, h = cy > 0 ? cy : icon->height;
    if (w != icon->width || h != icon->height) {
      copy->color = Scaled(*icon->color, w, h);
      copy->mask = Scaled(*icon->mask, w, h);
      copy->width = w;
      copy->height = h;
    }
    if (flags & LR_MONOCHROME) {
      // If no scaling took place, copy still shares its color surface with the original. Scaling
      // to the same size makes a private one, so the loop below cannot alter the source icon.
      copy->color = Scaled(*copy->color, w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          std::uint32_t& v = copy->color->Row(y)[x];
          v = (v & 0xFF000000u) | gd::MonoOf(v);
        }
    }
    out = gd::NewIcon(copy);
    if (out && (flags & LR_COPYDELETEORG)) DestroyIcon(static_cast<HICON>(image));
  }
  return out;
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (!instance) return StockIcon(name, false);
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 32, 32, LR_SHARED));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  if (!instance) return StockIcon(name, true);
  // IconFromFileBytes turns 0 x 0 with LR_DEFAULTSIZE into 32 x 32. The cache key keeps the zeros
  // and the flag, so an explicit 32 x 32 request through LoadImageW gets a different handle.
  return static_cast<HCURSOR>(LoadImageW(instance, name, IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

namespace orv::res {

// Only StockIcon sets a non-zero stockId. IDC_IBEAM and IDI_HAND both report 32513, so the number
// alone does not tell a cursor from an icon.
UINT StockCursorId(HCURSOR cursor) {
  auto icon = gd::GetIcon(cursor);
  return icon ? icon->stockId : 0;
}

SIZE IconSize(HICON h) {
  auto icon = gd::GetIcon(h);
  return icon ? SIZE{icon->width, icon->height} : SIZE{0, 0};
}

bool CursorPixels(HCURSOR cursor, std::vector<std::uint32_t>* argb, SIZE* size, POINT* hotspot) {
  auto icon = gd::GetIcon(cursor);
  if (!icon || !icon->color || icon->width <= 0 || icon->height <= 0) return false;
  // Limits the size to what the color surface holds, so the returned size can be smaller than the
  // icon's stated one.
  const int w = std::min(icon->width, icon->color->Width()), h = std::min(icon->height, icon->color->Height());
  argb->assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint32_t v = icon->color->Row(y)[x];
      if (!icon->hasAlpha) {
        // A white mask pixel means transparent. Where there is no mask, or it is smaller than the
        // picture, the pixel counts as opaque.
        const bool clear = icon->mask && y < icon->mask->Height() && x < icon->mask->Width() &&
                           (icon->mask->Row(y)[x] & 0xFFFFFF) != 0;
        v = clear ? 0u : (v | 0xFF000000u);
      }
      (*argb)[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] = v;
    }
  }
  *size = SIZE{w, h};
  *hotspot = icon->hotspot;
  return true;
}

}  // namespace orv::res

namespace orv::platform {

// Binary search, which needs the generated dialogs in ascending id order. Gives null for an id
// that is not in the table.
const DialogTemplate* FindDialogTemplate(int id) {
  const DialogTemplate* begin = kModule.dialogs;
  const DialogTemplate* end = begin + kModule.dialogCount;
  const DialogTemplate* it =
      std::lower_bound(begin, end, id, [](const DialogTemplate& d, int v) { return d.id < v; });
  return (it != end && it->id == id) ? it : nullptr;
}

}  // namespace orv::platform
