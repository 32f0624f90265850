// The dialog manager: dialogs created from templates (platform/
// dialog_template.h records, sizes in dialog units), the dialog procedure
// protocol, the modal loop, dialog keys and the dialog helper functions.
#pragma once

#include <string>
#include <vector>

#include "platform/user/input.h"
#include "platform/user/paint.h"
#include "platform/native/window_controls.h"

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles.
inline constexpr DWORD DS_ABSALIGN = 0x0001;
inline constexpr DWORD DS_SYSMODAL = 0x0002;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_FIXEDSYS = 0x0008;
inline constexpr DWORD DS_NOFAILCREATE = 0x0010;
inline constexpr DWORD DS_LOCALEDIT = 0x0020;
inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_NOIDLEMSG = 0x0100;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;
inline constexpr DWORD DS_CONTROL = 0x0400;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr DWORD DS_CENTERMOUSE = 0x1000;
inline constexpr DWORD DS_CONTEXTHELP = 0x2000;
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

inline constexpr UINT DM_GETDEFID = WM_USER + 0;
inline constexpr UINT DM_SETDEFID = WM_USER + 1;
inline constexpr UINT DM_REPOSITION = WM_USER + 2;
inline constexpr WORD DC_HASDEFID = 0x534B;

// Window extra values of a dialog (GetWindowLongPtr).
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_DLGPROC = 8;
inline constexpr int DWLP_USER = 16;
inline constexpr int DLGWINDOWEXTRA = 30;

// WM_GETDLGCODE results.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

// Dialog box command ids.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDCLOSE = 8;
inline constexpr int IDHELP = 9;
inline constexpr int IDC_STATIC = -1;

// MessageBox.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;

// Headless: records the box (see orv::platform::MessageBoxLog) and returns
// the answer set by SetMessageBoxAnswer (default: IDOK, or IDYES for the
// yes/no kinds).
int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);
#define MessageBoxW MessageBox

// ---- dialog procedures ------------------------------------------------------------
// DefDlgProc calls the dialog procedure (DWLP_DLGPROC) first; when it returns
// TRUE the message is handled (the result is DWLP_MSGRESULT, or the returned
// value for WM_CTLCOLOR*, WM_INITDIALOG and the other messages that return a
// value directly). Otherwise: WM_CLOSE becomes IDCANCEL, focus is kept on the
// last focused control across activation, DM_GETDEFID/DM_SETDEFID, WM_NEXTDLGCTL,
// the dialog background is painted with COLOR_3DFACE (WM_CTLCOLORDLG asked first).
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
#define DefDlgProcW DefDlgProc

// Ends a dialog: DialogBox* return `result`; a modal loop watching the
// dialog (orv::platform::RunDialogModalLoop) stops. The dialog is hidden when
// its loop ends. From another thread the call is posted and returns TRUE.
BOOL EndDialog(HWND dialog, INT_PTR result);

// Keyboard handling of a dialog for a message retrieved from the queue: Tab
// and Shift+Tab move the focus among WS_TABSTOP controls, arrows move within
// a group, Enter presses the default button (IDOK when none), Esc sends
// IDCANCEL, Space on a button presses it (the button does it), mnemonics are
// not handled. Controls take keys they ask for in WM_GETDLGCODE. Returns
// TRUE when the message was handled (dispatched or consumed).
BOOL IsDialogMessage(HWND dialog, LPMSG msg);
#define IsDialogMessageW IsDialogMessage

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// Dialog units to pixels with the dialog's font base units: x * baseX / 4,
// y * baseY / 8 (MulDiv).
BOOL MapDialogRect(HWND dialog, LPRECT rect);
// Base units of the system font (LOWORD x, HIWORD y).
LONG GetDialogBaseUnits();

BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and unchecks the other buttons of first..last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
BOOL SetDlgItemText(HWND dialog, int id, LPCTSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPTSTR buffer, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// *translated FALSE when the text is not a number (or out of range).
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
#define SetDlgItemTextW SetDlgItemText
#define GetDlgItemTextW GetDlgItemText
#define SendDlgItemMessageW SendDlgItemMessage

namespace orv::platform {

// A dialog description, the same data as a template record of res/dialogs/.
// Positions and sizes are in dialog units.
struct DialogItem {
  std::wstring className;  // "Button", "Static", "Edit", ... or a registered class
  std::wstring text;       // caption; "#<id>" for a resource id
  int id = 0;
  DWORD style = 0;  // WS_CHILD is always added; WS_VISIBLE as given
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
};
struct DialogDesc {
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::wstring caption;
  std::wstring fontFace;  // with DS_SETFONT
  int pointSize = 8;
  int weight = 400;
  bool italic = false;
  std::vector<DialogItem> items;
};

// Creates a dialog window (class "#32770", or the dialog's own window when
// the framework subclasses it through the create hook): the font (DS_SETFONT,
// else the system font) gives the base units, every control is created and
// gets WM_SETFONT, then WM_INITDIALOG is sent (wParam the first tab stop);
// when it returns nonzero, the focus goes to that control. DS_CENTER centres
// on the owner (or the screen). WS_VISIBLE shows it at the end.
HWND CreateDialogFromDesc(const DialogDesc& desc, HWND parent, DLGPROC proc, LPARAM param);

// Looks a dialog template up by id in the embedded resources (platform/
// dialog_template.h). False when there is none.
bool FindDialogDesc(int id, DialogDesc* out);

// Runs a modal loop for a dialog until EndDialog (or its destruction): the
// owner stays disabled by the caller, sent messages are served, idle hooks
// run. Each retrieved message goes to `preTranslate` first (return true to
// swallow it), then IsDialogMessage when dialogKeys (the framework does that
// in CDialog::PreTranslateMessage instead), then Translate/Dispatch. A
// WM_QUIT ends the loop and is posted again. Returns the EndDialog result
// (-1 when the dialog vanished or the loop was quit).
INT_PTR RunDialogModalLoop(HWND dialog, const std::function<bool(MSG*)>& preTranslate, bool dialogKeys = true);
// What a modal window holds while it runs. Its owner is the top-level window
// of `requested`, else the active window, else `fallback`; a hidden one gives
// way to the first shown window up its owner chain (a box asked for by a
// progress window that is about to go, or by a hidden front end, still sits
// over a window the user sees). The owner, every window up its owner chain
// and every other shown window the top of that chain owns are disabled:
// nothing under the modal window takes input, and a box owned by a progress
// window also holds the main window behind it.
class ModalHold {
 public:
  ModalHold(HWND requested, HWND fallback);
  ~ModalHold() { Release(); }
  ModalHold(const ModalHold&) = delete;
  ModalHold& operator=(const ModalHold&) = delete;
  HWND Owner() const { return owner_; }
  // Enables again what the hold disabled (once).
  void Release();
  // The window that takes the activation back once the modal one ends: the
  // window active before it when that is still shown and enabled, else the
  // owner or the first shown, enabled window up its owner chain.
  HWND Heir() const;

 private:
  HWND owner_ = nullptr;
  HWND before_ = nullptr;
  std::vector<HWND> disabled_;
};
// Input that starts an action (a press, a key, a character, the wheel) for a
// window that is disabled, or inside one, by now: it was queued before a modal
// window disabled it, and must not reach it from that modal window's loop.
bool InputForDisabledWindow(const MSG& m);
// True (and the result) once EndDialog was called for the dialog.
bool DialogEnded(HWND dialog, INT_PTR* result);
// Makes a description findable by FindDialogDesc (before the embedded templates).
void RegisterDialogDesc(const DialogDesc& desc);

// Recorded MessageBox calls, oldest first.
struct MessageBoxRecord {
  std::wstring text;
  std::wstring caption;
  UINT type;
};
std::vector<MessageBoxRecord> MessageBoxLog();
void ClearMessageBoxLog();
// 0 = the default answer.
void SetMessageBoxAnswer(int answer);

}  // namespace orv::platform

HWND CreateDialogParam(HINSTANCE instance, LPCTSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
inline HWND CreateDialog(HINSTANCE instance, LPCTSTR templateName, HWND parent, DLGPROC proc) {
  return CreateDialogParam(instance, templateName, parent, proc, 0);
}
INT_PTR DialogBoxParam(HINSTANCE instance, LPCTSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
inline INT_PTR DialogBox(HINSTANCE instance, LPCTSTR templateName, HWND parent, DLGPROC proc) {
  return DialogBoxParam(instance, templateName, parent, proc, 0);
}
#define CreateDialogParamW CreateDialogParam
#define DialogBoxParamW DialogBoxParam
