/*
 * Binds to UXTHEME.DLL at run time and draws theme parts through the function pointers it finds
 * there. Open calls Load, which checks the user's scheme and fetches the entry points, and then
 * opens a theme for the window. The drawing calls return E_FAIL while no theme is held, so a
 * caller can fall back to its own drawing. Unload returns the object to its initial state.
 */
#include "controls/ThemeLibrary.h"

#include <cwchar>

#include "platform/sys/registry.h"

ThemeLibrary::~ThemeLibrary() { Unload(); }

BOOL ThemeLibrary::IsThemeSchemeActive() {
  OSVERSIONINFO vi{};
  vi.dwOSVersionInfoSize = sizeof(vi);
  if (!::GetVersionEx(&vi) || vi.dwMajorVersion <= 4) return FALSE;
  HKEY key = nullptr;
  if (::RegOpenKeyEx(HKEY_CURRENT_USER, L"Control Panel\\Appearance", 0, KEY_READ, &key) != ERROR_SUCCESS) return FALSE;
  wchar_t value[100] = {};
  // One character of the zero-filled buffer is held back, so the text stays terminated even if the
  // registry value has no final null. A value that does not fit makes the query fail, which counts
  // as no active scheme.
  DWORD size = sizeof(value) - sizeof(wchar_t);
  DWORD type = 0;
  LSTATUS rc = ::RegQueryValueEx(key, L"Current", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
  ::RegCloseKey(key);
  return rc == ERROR_SUCCESS && std::wcscmp(value, L"Windows Standard") != 0;
}

BOOL ThemeLibrary::Load() {
  m_bThemesActive = IsThemeSchemeActive();
  if (!m_bThemesActive) return FALSE;
  m_hModule = ::LoadLibrary(L"UXTHEME.DLL");
  if (!m_hModule) return FALSE;
  auto get = [this](const char* name) { return reinterpret_cast<void*>(::GetProcAddress(m_hModule, name)); };
  m_pOpenThemeData = reinterpret_cast<OpenFn>(get("OpenThemeData"));
  m_pDrawThemeBackground = reinterpret_cast<DrawBackgroundFn>(get("DrawThemeBackground"));
  m_pCloseThemeData = reinterpret_cast<CloseFn>(get("CloseThemeData"));
  m_pDrawThemeText = reinterpret_cast<AnyFn>(get("DrawThemeText"));
  m_pDrawThemeEdge = reinterpret_cast<AnyFn>(get("DrawThemeEdge"));
  m_pDrawThemeIcon = reinterpret_cast<AnyFn>(get("DrawThemeIcon"));
  m_pGetThemeBackgroundContentRect = reinterpret_cast<ContentRectFn>(get("GetThemeBackgroundContentRect"));
  m_pGetThemeBackgroundRegion = reinterpret_cast<AnyFn>(get("GetThemeBackgroundRegion"));
  m_pGetThemeBackgroundExtent = reinterpret_cast<AnyFn>(get("GetThemeBackgroundExtent"));
  m_bLoaded = m_pOpenThemeData && m_pDrawThemeBackground && m_pCloseThemeData && m_pDrawThemeText &&
              m_pDrawThemeEdge && m_pDrawThemeIcon && m_pGetThemeBackgroundContentRect &&
              m_pGetThemeBackgroundRegion && m_pGetThemeBackgroundExtent;
  // The nine entry points are taken all or none: a single missing one releases the library again.
  if (!m_bLoaded) Unload();
  return m_bLoaded;
}

BOOL ThemeLibrary::Open(HWND wnd, LPCWSTR classList) {
  if (m_bOpened) Unload();
  if (!Load()) return FALSE;
  m_hWnd = wnd;
  m_hTheme = m_pOpenThemeData(wnd, classList);
  // A null handle means no theme data for this class list; the library stays bound, so Themed()
  // can be TRUE while IsOpen() is FALSE.
  m_bOpened = m_hTheme != nullptr;
  return m_bOpened;
}

void ThemeLibrary::Unload() {
  // The theme is closed before the library is freed, because the close function lives in that
  // library. Clearing the handles afterwards makes a repeated call harmless, such as the one from
  // the destructor.
  if (m_hTheme && m_pCloseThemeData) m_pCloseThemeData(m_hTheme);
  if (m_hModule) ::FreeLibrary(m_hModule);
  m_hTheme = nullptr;
  m_hModule = nullptr;
  m_hWnd = nullptr;
  m_bOpened = m_bLoaded = m_bThemesActive = FALSE;
  m_pOpenThemeData = nullptr;
  m_pDrawThemeBackground = nullptr;
  m_pCloseThemeData = nullptr;
  m_pDrawThemeText = m_pDrawThemeEdge = m_pDrawThemeIcon = nullptr;
  m_pGetThemeBackgroundContentRect = nullptr;
  m_pGetThemeBackgroundRegion = m_pGetThemeBackgroundExtent = nullptr;
}

HRESULT ThemeLibrary::DrawBackground(HDC dc, const RECT& rect, int part, int state, const RECT* clip) {
  if (!m_hTheme || !m_pDrawThemeBackground) return E_FAIL;
  // Grows the rectangle by one on each side: 10,10,50,30 is drawn as 9,9,51,31. The clip rectangle
  // is passed on unchanged.
  RECT r{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
  return m_pDrawThemeBackground(m_hTheme, dc, part, state, &r, clip);
}

HRESULT ThemeLibrary::GetContentRect(HDC dc, int part, int state, const RECT& bounds, RECT* content) {
  if (!m_hTheme || !m_pGetThemeBackgroundContentRect) return E_FAIL;
  return m_pGetThemeBackgroundContentRect(m_hTheme, dc, part, state, &bounds, content);
}
