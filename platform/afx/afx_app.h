// CWinApp and the framework's global functions (AfxGetApp, AfxMessageBox...).
//
// The application object is a global `CWinApp`-derived instance; its
// constructor registers it. AfxWinMain() runs InitInstance, then Run (the
// message loop) when InitInstance returned TRUE, then ExitInstance, and
// returns the exit code.
#pragma once

#include "platform/afx/afx_wnd.h"
#include "platform/afx/afx_thread.h"

// The framework's standard help command.
inline constexpr UINT ID_HELP = 0xE146;

// m_dwRestartManagerSupportFlags. Headless there is no restart manager: the
// flags are kept for the code that reads them.
inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;
inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RECOVERY = 0x02;
inline constexpr DWORD AFX_RESTART_MANAGER_AUTOSAVE_AT_RESTART = 0x04;
inline constexpr DWORD AFX_RESTART_MANAGER_AUTOSAVE_AT_INTERVAL = 0x08;
inline constexpr DWORD AFX_RESTART_MANAGER_REOPEN_PREVIOUS_FILES = 0x10;
inline constexpr DWORD AFX_RESTART_MANAGER_RESTORE_AUTOSAVED_FILES = 0x20;
inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_NO_AUTOSAVE =
    AFX_RESTART_MANAGER_SUPPORT_RESTART | AFX_RESTART_MANAGER_REOPEN_PREVIOUS_FILES;
inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_ALL_ASPECTS =
    AFX_RESTART_MANAGER_SUPPORT_RESTART | AFX_RESTART_MANAGER_SUPPORT_RECOVERY |
    AFX_RESTART_MANAGER_AUTOSAVE_AT_RESTART | AFX_RESTART_MANAGER_AUTOSAVE_AT_INTERVAL |
    AFX_RESTART_MANAGER_REOPEN_PREVIOUS_FILES | AFX_RESTART_MANAGER_RESTORE_AUTOSAVED_FILES;

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;

  // Profile settings go under HKEY_CURRENT_USER\Software\<key>\<profile
  // name> (the application name, else the executable's name).
  void SetRegistryKey(LPCTSTR key);
  void SetRegistryKey(UINT idKey);
  LPCTSTR m_pszRegistryKey = nullptr;
  LPCTSTR m_pszProfileName = nullptr;
  // The profile values (need SetRegistryKey first; without it reads give the
  // default and writes fail).
  CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def = nullptr);
  UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int def);
  BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
  BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);

  DWORD m_dwRestartManagerSupportFlags = 0;

  // ID_HELP: there is no help viewer headless; the command is only counted.
  afx_msg void OnHelp();
  int m_nHelpRequests = 0;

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

 protected:
  DECLARE_MESSAGE_MAP()

 private:
  CString appName_;
  CString registryKey_;
  CString profileName_;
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

// OLE controls are not hosted: nothing to enable.
inline void AFXAPI AfxEnableControlContainer(void* containerManager = nullptr) { (void)containerManager; }
