// CWinApp and the framework's global functions (AfxGetApp, AfxMessageBox...).
//
// The application object is a global `CWinApp`-derived instance; its
// constructor registers it. AfxWinMain() runs InitInstance, then Run (the
// message loop) when InitInstance returned TRUE, then ExitInstance, and
// returns the exit code.
#pragma once

#include "platform/afx_wnd.h"
#include "platform/thread.h"

class CWinApp : public CWinThread {
 public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;

  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override;
  int Run() override;

  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszExeName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPCTSTR m_lpCmdLine = L"";
  int m_nCmdShow = SW_SHOWNORMAL;

  HICON LoadIcon(UINT id) const { return ::LoadIconW(m_hInstance, MAKEINTRESOURCE(static_cast<WORD>(id))); }
  HICON LoadIcon(LPCTSTR name) const { return ::LoadIconW(m_hInstance, name); }
  HCURSOR LoadCursor(UINT id) const { return ::LoadCursorW(m_hInstance, MAKEINTRESOURCE(static_cast<WORD>(id))); }
  HCURSOR LoadStandardCursor(LPCTSTR name) const { return ::LoadCursorW(nullptr, name); }
  HICON LoadStandardIcon(LPCTSTR name) const { return ::LoadIconW(nullptr, name); }

 private:
  CString appName_;
};

CWinApp* AFXAPI AfxGetApp();
CWnd* AFXAPI AfxGetMainWnd();
CWinThread* AFXAPI AfxGetThread();
HINSTANCE AFXAPI AfxGetInstanceHandle();
HINSTANCE AFXAPI AfxGetResourceHandle();
LPCTSTR AFXAPI AfxGetAppName();
// Headless: the box is recorded (orv::platform::MessageBoxLog) and the
// default answer returned (IDOK; see orv::platform::SetMessageBoxAnswer).
int AFXAPI AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AFXAPI AfxMessageBox(UINT idPrompt, UINT type = MB_OK, UINT helpId = 0);
// InitInstance, Run, ExitInstance of the application object.
int AFXAPI AfxWinMain();
// One message of the calling thread's loop: PreTranslateMessage through the
// windows it passes, else TranslateMessage/DispatchMessage. FALSE on WM_QUIT.
BOOL AFXAPI AfxPumpMessage();
