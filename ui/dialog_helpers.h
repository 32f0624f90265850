// Small pieces every skinned dialog shares: dragging by the body, the keys a
// dialog must not act on, and the one road to the two message boxes.
#pragma once

#include "controls/group_bands.h"
#include "platform/afxwin.h"

class CXColorStatic;

// Posts WM_NCLBUTTONDOWN/HTCAPTION for a press at `point` (client
// coordinates), so a press anywhere on the body drags the window.
void DragByClientArea(CWnd* wnd, CPoint point);

// True for a WM_KEYDOWN of Enter, Esc, Space or an arrow key: for the main
// window and the windows inside it (row panels, pages, progress, preview),
// where Enter and Esc must end nothing; Space still reaches a focused button.
bool PassDialogKeys(const MSG* msg);

// True for a WM_KEYDOWN of Space or an arrow key only: the boxes and dialogs
// let Enter and Esc reach the dialog manager, which presses the default
// button (Return) or the Cancel/close (Esc, IDCANCEL).
bool PassButtonKeys(const MSG* msg);

// An arrow typed on a radio button of `dialog`: the focus goes to the next
// (Right, Down) or previous (Left, Up) radio button of its group, which is
// pressed, as the dialog manager does with radio buttons. True when it moved.
bool MoveAmongRadios(CWnd* dialog, const MSG* msg);

// The information box (MSGdialog) with `text` and a title code (0 gives
// "Information"). GUI thread only.
void ShowMessage(const CString& text, int titleCode = 0);
// The same box for a failure: the error badge, never the information one.
// The text says what failed and why, in the user's words.
void ShowFailure(const CString& text, int titleCode = 0);

// The shown progress window (ProgressAddFile) of work `owner`, a top-level
// window of this thread, started: owned by it directly or through other
// windows. Null when none shows.
HWND ShownProgressWindowOf(HWND owner);

// Opens a file, folder or link with the desktop's opener (ShellExecute).
// When no opener can be started (xdg-open is not installed) the information
// box says `noOpener`; a target that does not exist gives `missing` (both
// followed by the target). True when the opener started.
bool OpenOrSay(HWND owner, const CString& target, const CString& noOpener, const CString& missing);

// The yes/no box (YesNoMsg): true when the user answered Yes. The box's
// inverted codes (Yes = IDCANCEL) stay inside; the close button answers No
// unless closeAnswersYes. The close-button rule is reset to "No" after
// every box, so a later caller never inherits another's choice.
bool AskYesNo(const CString& question, int titleCode, bool closeAnswersYes = false, bool hideClose = false);

// The editor's messages and questions through the two boxes above.
void InstallEditorBoxes();

// The look both boxes share: the message on 0x6C6060 in white "Arial" 10,
// the title band and frame lines in 0x382423, the title in 0x7D6867; a
// message shorter than its place stands level with the box's `picture`.
void StyleMessageBoxBody(CDialog* box, CXColorStatic* text, CXColorStatic* title, CXColorStatic* band,
                         CXColorStatic* lines[3], CWnd* picture, const CString& message, const CString& titleText);
