// The common dialogs: open and save (GetOpenFileName/GetSaveFileName), the
// colour dialog (ChooseColor) and the folder browser (SHBrowseForFolder,
// SHGetPathFromIDList, CoTaskMemFree), with their Win32 records and values.
//
// The dialogs are real windows made of the platform's controls. Tests that
// only need an answer script it with the hooks at the end: while a hook is
// set no window opens, and the answer goes through the same result rules.
// Paths use '/'; a name the user gives is only ever used as a path.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/user/dialog.h"
#include "platform/user/window.h"

// ---- open and save --------------------------------------------------------------
inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_SHOWHELP = 0x00000010;
inline constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
inline constexpr DWORD OFN_NOVALIDATE = 0x00000100;
inline constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
inline constexpr DWORD OFN_EXTENSIONDIFFERENT = 0x00000400;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_CREATEPROMPT = 0x00002000;
inline constexpr DWORD OFN_NOREADONLYRETURN = 0x00008000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_NODEREFERENCELINKS = 0x00100000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;
inline constexpr DWORD OFN_DONTADDTORECENT = 0x02000000;
inline constexpr DWORD OFN_FORCESHOWHIDDEN = 0x10000000;

// CommDlgExtendedError codes.
inline constexpr DWORD CDERR_DIALOGFAILURE = 0xFFFF;
inline constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
inline constexpr DWORD CDERR_INITIALIZATION = 0x0002;
inline constexpr DWORD FNERR_SUBCLASSFAILURE = 0x3001;
inline constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
inline constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs "text\0pattern;pattern\0", ending "\0\0"
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based
  LPWSTR lpstrFile;    // in: initial name; out: the path(s)
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
typedef OPENFILENAMEW OPENFILENAME;
typedef OPENFILENAMEW* LPOPENFILENAMEW;
typedef OPENFILENAMEW* LPOPENFILENAME;

// TRUE with the answer in lpstrFile: one file as its full path; several
// (OFN_ALLOWMULTISELECT) as the folder, then each name, each ended by a 0,
// with one more 0 at the end. A buffer too small gives FALSE with
// FNERR_BUFFERTOOSMALL and the characters needed in the first WORD.
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
#define GetOpenFileName GetOpenFileNameW
#define GetSaveFileName GetSaveFileNameW
DWORD CommDlgExtendedError();

// ---- colour ------------------------------------------------------------------------
inline constexpr DWORD CC_RGBINIT = 0x00000001;
inline constexpr DWORD CC_FULLOPEN = 0x00000002;
inline constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
inline constexpr DWORD CC_SHOWHELP = 0x00000008;
inline constexpr DWORD CC_ENABLEHOOK = 0x00000010;
inline constexpr DWORD CC_SOLIDCOLOR = 0x00000080;
inline constexpr DWORD CC_ANYCOLOR = 0x00000100;

typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct CHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;  // 16 colours
  DWORD Flags;
  LPARAM lCustData;
  LPCCHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
};
typedef CHOOSECOLORW CHOOSECOLOR;
typedef CHOOSECOLORW* LPCHOOSECOLORW;
typedef CHOOSECOLORW* LPCHOOSECOLOR;

BOOL ChooseColorW(LPCHOOSECOLORW cc);
#define ChooseColor ChooseColorW

// The 48 basic colours of the colour dialog, row by row (8 a row).
const COLORREF* BasicColors();

// ---- folder browser -------------------------------------------------------------
struct SHITEMID {
  WORD cb;
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

typedef int(CALLBACK* BFFCALLBACK)(HWND, UINT, LPARAM, LPARAM);

inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x00000001;
inline constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x00000002;
inline constexpr UINT BIF_STATUSTEXT = 0x00000004;
inline constexpr UINT BIF_EDITBOX = 0x00000010;
inline constexpr UINT BIF_VALIDATE = 0x00000020;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x00000040;
inline constexpr UINT BIF_USENEWUI = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
inline constexpr UINT BIF_NONEWFOLDERBUTTON = 0x00000200;

inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SELCHANGED = 2;
inline constexpr UINT BFFM_SETSELECTIONW = WM_USER + 103;
inline constexpr UINT BFFM_SETSELECTION = BFFM_SETSELECTIONW;

struct BROWSEINFOW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;  // MAX_PATH characters: the chosen folder's name
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
typedef BROWSEINFOW BROWSEINFO;
typedef BROWSEINFOW* LPBROWSEINFOW;
typedef BROWSEINFOW* LPBROWSEINFO;

// The chosen folder as an item list (free it with CoTaskMemFree), or null.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW bi);
// Copies the folder's path (MAX_PATH characters at most); FALSE for null.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path);
// The same into a buffer of `chars` (a Linux folder can be far longer than
// MAX_PATH); FALSE when it does not fit.
inline constexpr DWORD GPFIDL_DEFAULT = 0;
BOOL SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE pidl, LPWSTR path, DWORD chars, DWORD flags);
#define SHBrowseForFolder SHBrowseForFolderW
#define SHGetPathFromIDList SHGetPathFromIDListW

void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* p);

namespace orv::platform {

// Scripted answers for headless tests: each hook gets the request and
// returns the answer instead of a window opening. Null removes the hook.
struct FileDialogAnswer {
  bool ok = false;
  std::vector<std::wstring> paths;  // full paths; several share one folder
  DWORD filterIndex = 0;            // 0 keeps the request's
};
void SetFileDialogHook(std::function<FileDialogAnswer(const OPENFILENAMEW&, bool open)> hook);

struct ColorDialogAnswer {
  bool ok = false;
  COLORREF color = 0;
};
void SetColorDialogHook(std::function<ColorDialogAnswer(const CHOOSECOLORW&)> hook);

struct FolderDialogAnswer {
  bool ok = false;
  std::wstring path;
};
void SetFolderDialogHook(std::function<FolderDialogAnswer(const BROWSEINFOW&)> hook);

// The captions of the dialogs' windows (for tests and for finding them).
inline constexpr const wchar_t* kOpenCaption = L"Open";
inline constexpr const wchar_t* kSaveCaption = L"Save As";
inline constexpr const wchar_t* kColorCaption = L"Color";
inline constexpr const wchar_t* kFolderCaption = L"Browse For Folder";

// Control ids of the dialogs' windows.
inline constexpr int kIdPath = 1152;     // folder path field
inline constexpr int kIdUp = 1153;       // Up
inline constexpr int kIdFolders = 1120;  // folder list
inline constexpr int kIdFiles = 1121;    // file list
inline constexpr int kIdFileName = 1148; // file name field
inline constexpr int kIdFilter = 1136;   // filter list
inline constexpr int kIdColorGrid = 720; // basic and custom colours
inline constexpr int kIdRed = 706;
inline constexpr int kIdGreen = 707;
inline constexpr int kIdBlue = 708;
inline constexpr int kIdPreview = 709;
inline constexpr int kIdAddCustom = 712;

}  // namespace orv::platform
