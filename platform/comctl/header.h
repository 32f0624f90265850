// The header control ("SysHeader32"): column titles with sort marks, divider
// drags (HDN_BEGINTRACK/TRACK/ENDTRACK, HDN_ITEMCHANGED), divider double
// clicks and title clicks.
#pragma once

#include "platform/user/paint.h"
#include "platform/user/window.h"

// Sets out the message protocol between a header control and its owner. The owner sends HDM_
// messages, mostly with an HDITEMW whose mask names the fields in play. The control answers user
// actions with HDN_ notifications that carry an NMHEADERW. The numbers follow the public Windows
// definitions, so they must not be renumbered.
#define WC_HEADER L"SysHeader32"

inline constexpr DWORD HDS_HORZ = 0x0000;
inline constexpr DWORD HDS_BUTTONS = 0x0002;
inline constexpr DWORD HDS_HOTTRACK = 0x0004;
inline constexpr DWORD HDS_HIDDEN = 0x0008;
inline constexpr DWORD HDS_FULLDRAG = 0x0080;

inline constexpr UINT HDI_WIDTH = 0x0001;
// The same bit as HDI_WIDTH, because both describe the single field cxy.
inline constexpr UINT HDI_HEIGHT = HDI_WIDTH;
inline constexpr UINT HDI_TEXT = 0x0002;
inline constexpr UINT HDI_FORMAT = 0x0004;
inline constexpr UINT HDI_LPARAM = 0x0008;
inline constexpr UINT HDI_IMAGE = 0x0020;
inline constexpr UINT HDI_ORDER = 0x0080;

inline constexpr int HDF_LEFT = 0x0000;
inline constexpr int HDF_RIGHT = 0x0001;
inline constexpr int HDF_CENTER = 0x0002;
// Covers the two alignment bits. HDF_LEFT is zero, so test for it with (fmt & HDF_JUSTIFYMASK) ==
// HDF_LEFT.
inline constexpr int HDF_JUSTIFYMASK = 0x0003;
inline constexpr int HDF_IMAGE = 0x0800;
inline constexpr int HDF_STRING = 0x4000;
inline constexpr int HDF_OWNERDRAW = 0x8000;
inline constexpr int HDF_SORTUP = 0x0400;
inline constexpr int HDF_SORTDOWN = 0x0200;

inline constexpr UINT HDM_FIRST = 0x1200;
inline constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
inline constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;
inline constexpr UINT HDM_LAYOUT = HDM_FIRST + 5;
inline constexpr UINT HDM_HITTEST = HDM_FIRST + 6;
inline constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;
inline constexpr UINT HDM_INSERTITEMW = HDM_FIRST + 10;
inline constexpr UINT HDM_GETITEMW = HDM_FIRST + 11;
inline constexpr UINT HDM_SETITEMW = HDM_FIRST + 12;
// The names without a suffix map straight to the wide-character messages.
inline constexpr UINT HDM_INSERTITEM = HDM_INSERTITEMW;
inline constexpr UINT HDM_GETITEM = HDM_GETITEMW;
inline constexpr UINT HDM_SETITEM = HDM_SETITEMW;

// Codes count down from -300 and wrap as unsigned values: HDN_FIRST is 0xFFFFFED4, and
// HDN_ITEMCLICKW, 22 lower, is 0xFFFFFEBE. Compare them as UINT.
inline constexpr UINT HDN_FIRST = static_cast<UINT>(-300);
inline constexpr UINT HDN_ITEMCHANGINGW = HDN_FIRST - 20;
inline constexpr UINT HDN_ITEMCHANGEDW = HDN_FIRST - 21;
inline constexpr UINT HDN_ITEMCLICKW = HDN_FIRST - 22;
inline constexpr UINT HDN_ITEMDBLCLICKW = HDN_FIRST - 23;
inline constexpr UINT HDN_DIVIDERDBLCLICKW = HDN_FIRST - 25;
inline constexpr UINT HDN_BEGINTRACKW = HDN_FIRST - 26;
inline constexpr UINT HDN_ENDTRACKW = HDN_FIRST - 27;
inline constexpr UINT HDN_TRACKW = HDN_FIRST - 28;
inline constexpr UINT HDN_ITEMCHANGING = HDN_ITEMCHANGINGW;
inline constexpr UINT HDN_ITEMCHANGED = HDN_ITEMCHANGEDW;
inline constexpr UINT HDN_ITEMCLICK = HDN_ITEMCLICKW;
inline constexpr UINT HDN_ITEMDBLCLICK = HDN_ITEMDBLCLICKW;
inline constexpr UINT HDN_DIVIDERDBLCLICK = HDN_DIVIDERDBLCLICKW;
inline constexpr UINT HDN_BEGINTRACK = HDN_BEGINTRACKW;
inline constexpr UINT HDN_ENDTRACK = HDN_ENDTRACKW;
inline constexpr UINT HDN_TRACK = HDN_TRACKW;

// HitTest assigns exactly one of these values, so callers can compare with == and needn't mask.
inline constexpr UINT HHT_NOWHERE = 0x0001;
inline constexpr UINT HHT_ONHEADER = 0x0002;
inline constexpr UINT HHT_ONDIVIDER = 0x0004;

// Used in both directions: the mask selects what HDM_SETITEMW and HDM_INSERTITEMW read, and what
// HDM_GETITEMW writes.
struct HDITEMW {
  UINT mask;
  int cxy;
  // For HDM_GETITEMW this is the caller's own buffer, and cchTextMax gives its size in characters.
  LPWSTR pszText;
  HBITMAP hbm;
  int cchTextMax;
  int fmt;
  LPARAM lParam;
  int iImage;
  int iOrder;
};
typedef HDITEMW HDITEM;
typedef HDITEMW* LPHDITEM;

struct NMHEADERW {
  NMHDR hdr;
  int iItem;
  int iButton;
  // Points to a temporary of the sender, so copy what is needed before returning from the
  // notification.
  HDITEMW* pitem;
};
typedef NMHEADERW NMHEADER;
typedef NMHEADERW* LPNMHEADER;

// The sender sets pt in client coordinates; the control fills in flags and iItem, with -1 for no
// item.
struct HDHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
};
typedef HDHITTESTINFO* LPHDHITTESTINFO;
