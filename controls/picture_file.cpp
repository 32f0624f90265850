#include "controls/picture_file.h"

#include <string>

#include "app/BrannochApp.h"
#include "platform/sys/fileapi.h"
#include "platform/image/image.h"
#include "platform/sys/strconv.h"

namespace orv::controls {

int DrawPictureFile(HWND window, LPCWSTR path) {
  auto* app = static_cast<CBrannochApp*>(AfxGetApp());
  if (app && app->m_bSuspendDisplay) return 0;
  if (!path || !::IsWindow(window)) return 0;
  std::string bytes;
  if (!orv::platform::ReadWholeFile(orv::platform::to_utf8(path), bytes)) return 0;
  orv::image::Image image;
  if (!orv::image::Decode(bytes.data(), bytes.size(), &image) || image.Empty()) return 0;
  RECT rc{};
  ::GetClientRect(window, &rc);
  if (rc.right <= rc.left || rc.bottom <= rc.top) return 0;
  HBITMAP bitmap = orv::image::ToBitmap(image);
  if (!bitmap) return 0;
  HDC dc = ::GetDC(window);
  HDC mem = ::CreateCompatibleDC(dc);
  HGDIOBJ old = ::SelectObject(mem, bitmap);
  ::SetStretchBltMode(dc, HALFTONE);
  ::StretchBlt(dc, 0, 0, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, image.width, image.height, SRCCOPY);
  ::SelectObject(mem, old);
  ::DeleteDC(mem);
  ::ReleaseDC(window, dc);
  ::DeleteObject(bitmap);
  return 1;
}

}  // namespace orv::controls
