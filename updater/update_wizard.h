// The Update button's entry: runs the update wizard modally.
#pragma once

#include <functional>

#include "platform/afxwin.h"

// Messages the wizard's workers post to its pages.
inline constexpr UINT WM_UPDATE_CHECKED = WM_APP + 0x270;   // wParam the check's result
inline constexpr UINT WM_UPDATE_PROGRESS = WM_APP + 0x271;  // wParam seconds, lParam bytes received
inline constexpr UINT WM_UPDATE_DONE = WM_APP + 0x272;      // wParam the download's result

// TRUE only after Finish with a verified installer: the caller then closes
// its windows, quits and calls StartDownloadedUpdate.
// `running`, when given, points at the sheet while it is up.
class CUpdatePropertySheet;
BOOL RunUpdateWizard(CWnd* parent, CUpdatePropertySheet** running = nullptr);
// Starts the verified installer (hashed again first); FALSE when none. A
// verified installer that cannot be started is told in the failure box.
BOOL StartDownloadedUpdate();

// The box that tells why an installer was not started (the program's
// failure box once installed; the framework's box with the error icon before).
void SetUpdateFailureBox(std::function<void(const CString& text)> box);
void ShowUpdateFailure(const CString& text);
