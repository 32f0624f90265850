// The run-time binding to the visual-styles library. This system has none:
// loading finds no library, so Themed() is FALSE and callers take their
// classic drawing path.
#pragma once

#include "platform/afxwin.h"

using HTHEME = HANDLE;

// Owns one module handle and one theme handle, and releases both in its destructor.
class ThemeLibrary {
 public:
  ThemeLibrary() = default;
  ~ThemeLibrary();
  // A copy would close the same theme and free the same module a second time.
  ThemeLibrary(const ThemeLibrary&) = delete;
  ThemeLibrary& operator=(const ThemeLibrary&) = delete;

  static BOOL IsThemeSchemeActive();
  BOOL Load();
  BOOL Open(HWND wnd, LPCWSTR classList = L"Button");
  void Unload();
  // Needs both flags, since Load sets m_bThemesActive before it looks for the library. It does not
  // say that a theme handle is held; IsOpen does.
  BOOL Themed() const { return m_bThemesActive && m_bLoaded; }
  BOOL IsOpen() const { return m_bOpened; }

  HRESULT DrawBackground(HDC dc, const RECT& rect, int part, int state, const RECT* clip);
  HRESULT GetContentRect(HDC dc, int part, int state, const RECT& bounds, RECT* content);

 private:
  using OpenFn = HTHEME (*)(HWND, LPCWSTR);
  using CloseFn = HRESULT (*)(HTHEME);
  using DrawBackgroundFn = HRESULT (*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
  using ContentRectFn = HRESULT (*)(HTHEME, HDC, int, int, const RECT*, RECT*);
  using AnyFn = void (*)();

  BOOL m_bThemesActive = FALSE;
  BOOL m_bOpened = FALSE;
  // Set by Open and valid only while m_hModule stays loaded.
  HTHEME m_hTheme = nullptr;
  HWND m_hWnd = nullptr;
  HMODULE m_hModule = nullptr;
  BOOL m_bLoaded = FALSE;
  OpenFn m_pOpenThemeData = nullptr;
  DrawBackgroundFn m_pDrawThemeBackground = nullptr;
  CloseFn m_pCloseThemeData = nullptr;
  // AnyFn is a placeholder type: Load tests such pointers for null, and a call would first need a
  // cast to the real signature.
  AnyFn m_pDrawThemeText = nullptr;
  AnyFn m_pDrawThemeEdge = nullptr;
  AnyFn m_pDrawThemeIcon = nullptr;
  ContentRectFn m_pGetThemeBackgroundContentRect = nullptr;
  AnyFn m_pGetThemeBackgroundRegion = nullptr;
  AnyFn m_pGetThemeBackgroundExtent = nullptr;
};
