// The trackbar ("msctls_trackbar32"): channel, thumb and tick marks, moved
// by clicks, drags and keys, with WM_HSCROLL/WM_VSCROLL to the parent and
// NM_CUSTOMDRAW stages around the painting.
#pragma once

#include "platform/comctl/customdraw.h"
#include "platform/user/window.h"

// Defines the window class name, style bits, message numbers, scroll codes and custom-draw item
// numbers shared by the trackbar and its users. Styles go in at window creation, TBM_ messages are
// sent to the control, and TB_ codes come back in the low word of the scroll message's wParam.
#define TRACKBAR_CLASS L"msctls_trackbar32"

inline constexpr DWORD TBS_AUTOTICKS = 0x0001;
inline constexpr DWORD TBS_VERT = 0x0002;
// Zero styles such as this one cannot be tested with &; they hold when the opposite bit, here
// TBS_VERT, is clear.
inline constexpr DWORD TBS_HORZ = 0x0000;
inline constexpr DWORD TBS_TOP = 0x0004;
inline constexpr DWORD TBS_BOTTOM = 0x0000;
// The same bit as TBS_TOP, read as left when the control is vertical.
inline constexpr DWORD TBS_LEFT = 0x0004;
inline constexpr DWORD TBS_RIGHT = 0x0000;
inline constexpr DWORD TBS_BOTH = 0x0008;
inline constexpr DWORD TBS_NOTICKS = 0x0010;
inline constexpr DWORD TBS_ENABLESELRANGE = 0x0020;
inline constexpr DWORD TBS_FIXEDLENGTH = 0x0040;
inline constexpr DWORD TBS_NOTHUMB = 0x0080;

// Numbers from WM_USER up belong to the window class, so they mean this only when sent to a
// trackbar.
inline constexpr UINT TBM_GETPOS = WM_USER;
inline constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
inline constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
inline constexpr UINT TBM_GETTIC = WM_USER + 3;
inline constexpr UINT TBM_SETTIC = WM_USER + 4;
inline constexpr UINT TBM_SETPOS = WM_USER + 5;
inline constexpr UINT TBM_SETRANGE = WM_USER + 6;
inline constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
inline constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
inline constexpr UINT TBM_CLEARTICS = WM_USER + 9;
inline constexpr UINT TBM_GETNUMTICS = WM_USER + 16;
inline constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
inline constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
inline constexpr UINT TBM_GETPAGESIZE = WM_USER + 22;
inline constexpr UINT TBM_SETLINESIZE = WM_USER + 23;
inline constexpr UINT TBM_GETLINESIZE = WM_USER + 24;
inline constexpr UINT TBM_GETTHUMBRECT = WM_USER + 25;
inline constexpr UINT TBM_GETCHANNELRECT = WM_USER + 26;

// Scroll codes a trackbar sends (TB_* = SB_*).
inline constexpr int TB_LINEUP = 0;
inline constexpr int TB_LINEDOWN = 1;
inline constexpr int TB_PAGEUP = 2;
inline constexpr int TB_PAGEDOWN = 3;
// Sent once on release, while TB_THUMBTRACK follows the changes during the drag.
inline constexpr int TB_THUMBPOSITION = 4;
inline constexpr int TB_THUMBTRACK = 5;
inline constexpr int TB_TOP = 6;
inline constexpr int TB_BOTTOM = 7;
inline constexpr int TB_ENDTRACK = 8;

// dwItemSpec of the trackbar's custom-draw items.
inline constexpr DWORD_PTR TBCD_TICS = 0x0001;
// The numbers are not the paint order, which is tics, channel, thumb.
inline constexpr DWORD_PTR TBCD_THUMB = 0x0002;
inline constexpr DWORD_PTR TBCD_CHANNEL = 0x0003;
