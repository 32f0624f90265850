// Resources of the executable in the Win32 manner, compiled from res/ at
// build time (see res/README.md): typed binary resources (FindResource...),
// the string table (LoadString), bitmaps, icons, cursors and dialog
// templates (platform/dialog_template.h).
//
// There is one module, the executable: every HMODULE/HINSTANCE argument may
// be null or GetModuleHandle(null) and names the same resources. Resource
// memory is static: LockResource pointers stay valid for the whole run and
// FreeResource does nothing.
//
// Storage of the kinds (what LockResource returns):
//   "PNG" (and any custom type)  the file as it is
//   RT_BITMAP                    a packed DIB (the .bmp without its 14-byte file header), as Win32
//   RT_GROUP_ICON / RT_GROUP_CURSOR  the whole .ico / .cur file
//   RT_DIALOG                    a const orv::platform::DialogTemplate*
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/core/win_types.h"

ORV_DECLARE_HANDLE(HRSRC);

inline LPWSTR MAKEINTRESOURCEW(WORD id) { return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(id)); }
#define MAKEINTRESOURCE MAKEINTRESOURCEW

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_HTML MAKEINTRESOURCE(23)
#define RT_MANIFEST MAKEINTRESOURCE(24)

// The executable's module handle for null (or the program's own name);
// null for any other name.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
#define GetModuleHandle GetModuleHandleW

// name and type: MAKEINTRESOURCE ids, strings (compared without case), or
// "#123" strings for id 123. Null when there is no such resource.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC res);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC res);
BOOL FreeResource(HGLOBAL data);
#define FindResource FindResourceW
#define FindResourceEx FindResourceExW

// Copies string `id` (truncated to bufferMax - 1 characters, always
// terminated) and returns its length; 0 when there is none. bufferMax 0:
// stores a read-only pointer to the string in *(LPCWSTR*)buffer.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
#define LoadString LoadStringW

// A new 32-bit bitmap from an RT_BITMAP resource (a 1-bit black and white
// one stays monochrome). Null instance (OBM_ system bitmaps) is not supported.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
#define LoadBitmap LoadBitmapW

inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x00000000;
inline constexpr UINT LR_MONOCHROME = 0x00000001;
inline constexpr UINT LR_COPYRETURNORG = 0x00000004;
inline constexpr UINT LR_COPYDELETEORG = 0x00000008;
inline constexpr UINT LR_LOADFROMFILE = 0x00000010;
inline constexpr UINT LR_LOADTRANSPARENT = 0x00000020;
inline constexpr UINT LR_DEFAULTSIZE = 0x00000040;
inline constexpr UINT LR_VGACOLOR = 0x00000080;
inline constexpr UINT LR_LOADMAP3DCOLORS = 0x00001000;
inline constexpr UINT LR_CREATEDIBSECTION = 0x00002000;
inline constexpr UINT LR_SHARED = 0x00008000;

// Bitmaps (.bmp) and icons/cursors (.ico/.cur) from resources or, with
// LR_LOADFROMFILE, from a file path (name). Icons: the entry nearest to
// cx x cy (0: the icon's own size, 32 x 32 with LR_DEFAULTSIZE), scaled when
// it differs. Bitmaps: cx/cy non-zero stretch. LR_SHARED gives the same
// handle on every call, and destroying it does nothing.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
#define LoadImage LoadImageW
// Copies (and scales) a bitmap or icon; LR_COPYDELETEORG deletes the original.
HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags);

// Shared 32 x 32 icons. instance null: the system icons below (drawn by this
// layer: simple, recognisable shapes).
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
#define LoadIcon LoadIconW
// Shared cursors. instance null: the system cursors below; they are stub
// images (a cursor is never drawn headless), told apart by
// orv::res::StockCursorId.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
#define LoadCursor LoadCursorW

#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_SHIELD MAKEINTRESOURCE(32518)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)

namespace orv::res {
// The IDC_/IDI_ number of a system cursor or icon (32512 for IDC_ARROW), 0
// for any other handle.
UINT StockCursorId(HCURSOR cursor);
// Size of an icon or cursor (0, 0 for a bad handle).
SIZE IconSize(HICON icon);
// The picture of a cursor or icon, row by row as 0xAARRGGBB with straight
// alpha (the AND mask gives the alpha where the image has none), and its hot
// spot. False for a bad handle.
bool CursorPixels(HCURSOR cursor, std::vector<std::uint32_t>* argb, SIZE* size, POINT* hotspot);
}  // namespace orv::res
