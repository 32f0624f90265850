// CWinApp, the framework's thread loop and global functions.
#include "platform/afx/afx_app.h"

#include "platform/afx/afx_msgmap.h"
#include "platform/sys/process.h"
#include "platform/sys/registry.h"
#include "platform/res/resources.h"

namespace {
// Set by the CWinApp constructor; the object constructed last is the one registered.
CWinApp* g_app = nullptr;
// The thread object whose loop runs on this thread, or null outside such a loop; AfxGetThread then
// falls back to the application.
thread_local CWinThread* t_thread = nullptr;
}  // namespace

// ---- CWinThread defaults (declared in platform/thread.h) ----------------------------

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return m_nExitCode; }

BOOL CWinThread::PreTranslateMessage(MSG* msg) { return AfxPreTranslateMessage(msg); }

BOOL CWinThread::PumpMessage() {
  MSG msg;
  // GetMessage gives 0 for WM_QUIT and -1 on an error; both end the loop. The wParam of WM_QUIT is
  // the exit code that ExitInstance later returns.
  if (::GetMessage(&msg, nullptr, 0, 0) <= 0) {
    m_nExitCode = static_cast<int>(msg.wParam);
    return FALSE;
  }
  if (!PreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  return TRUE;
}

BOOL CWinThread::OnIdle(LONG) {
  // Returning FALSE ends the idle loop in Run, so this happens once each time the queue is found
  // empty, not over and over.
  AfxDeleteTempMaps();
  return FALSE;
}

// The previous thread object is put back afterwards, so a nested Run leaves the outer one in
// place. ExitInstance is called here, which is why AfxWinMain calls it itself only when
// InitInstance fails.
int CWinThread::Run() {
  CWinThread* prev = t_thread;
  t_thread = this;
  for (;;) {
    MSG msg;
    LONG idle = 0;
    // PM_NOREMOVE leaves the message for PumpMessage to take. Idle work goes on while the queue is
    // empty and OnIdle returns TRUE; after that PumpMessage waits.
    while (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idle++)) {
    }
    if (!PumpMessage()) break;
  }
  t_thread = prev;
  return ExitInstance();
}

BOOL AFXAPI AfxPumpMessage() {
  CWinThread* t = AfxGetThread();
  // Goes through the virtual PumpMessage, so a thread class's own version is used. The plain loop
  // below serves when there is neither a thread object nor an application.
  if (t) return t->PumpMessage();
  MSG msg;
  if (::GetMessage(&msg, nullptr, 0, 0) <= 0) return FALSE;
  if (!AfxPreTranslateMessage(&msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  return TRUE;
}

// ---- CWinApp --------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

BEGIN_MESSAGE_MAP(CWinApp, CWinThread)
END_MESSAGE_MAP()

void CWinApp::OnHelp() { ++m_nHelpRequests; }

// The public pointers point into member strings, so they must be refreshed whenever those strings
// change. A null key becomes "" and still switches the profile functions on, since they test only
// the pointer.
void CWinApp::SetRegistryKey(LPCTSTR key) {
  registryKey_ = key ? key : L"";
  m_pszRegistryKey = registryKey_.GetString();
  if (m_pszAppName && *m_pszAppName) {
    profileName_ = m_pszAppName;
  } else if (m_pszExeName && *m_pszExeName) {
    profileName_ = m_pszExeName;
  } else {
    wchar_t path[1024] = {};
    DWORD n = ::GetModuleFileNameW(nullptr, path, 1024);
    CString full(path, static_cast<int>(n));
    // Keeps what follows the last slash. Without a slash ReverseFind gives -1, so Mid(0) keeps the
    // whole path.
    profileName_ = full.Mid(full.ReverseFind(L'/') + 1);
  }
  m_pszProfileName = profileName_.GetString();
}

void CWinApp::SetRegistryKey(UINT idKey) {
  CString s;
  s.LoadString(idKey);
  SetRegistryKey(s);
}

namespace {
// Builds Software\key\profile, plus \section when one is given. Both name pointers must be set;
// SetRegistryKey sets them together, and callers check the first.
std::wstring ProfileKey(const CWinApp& app, LPCTSTR section) {
  std::wstring k = L"Software\\";
  k += app.m_pszRegistryKey;
  k += L"\\";
  k += app.m_pszProfileName;
  if (section && *section) {
    k += L"\\";
    k += section;
  }
  return k;
}
}  // namespace

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR def) {
  if (m_pszRegistryKey && entry) {
    if (auto v = orv::platform::RegistryReadString(HKEY_CURRENT_USER, ProfileKey(*this, section), entry)) {
      return CString(v->c_str());
    }
  }
  return def ? CString(def) : CString();
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int def) {
  if (m_pszRegistryKey && entry) {
    if (auto v = orv::platform::RegistryReadDword(HKEY_CURRENT_USER, ProfileKey(*this, section), entry)) return *v;
  }
  // A negative default comes back as a large unsigned number; cast the result to int to get -1
  // again.
  return static_cast<UINT>(def);
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
  if (!m_pszRegistryKey || !entry) return FALSE;
  // A null value stores an empty string; it does not remove the entry.
  return orv::platform::RegistryWriteString(HKEY_CURRENT_USER, ProfileKey(*this, section), entry,
                                            value ? value : L"") == ERROR_SUCCESS;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
  if (!m_pszRegistryKey || !entry) return FALSE;
  return orv::platform::RegistryWriteDword(HKEY_CURRENT_USER, ProfileKey(*this, section), entry,
                                           static_cast<DWORD>(value)) == ERROR_SUCCESS;
}

CWinApp::CWinApp(LPCTSTR appName) {
  if (appName) appName_ = appName;
  // Points at the object's own copy, so the caller's buffer may go away. An empty name becomes
  // null, and SetRegistryKey then looks for another name.
  m_pszAppName = appName_.IsEmpty() ? nullptr : appName_.GetString();
  m_hInstance = ::GetModuleHandleW(nullptr);
  g_app = this;
}

CWinApp::~CWinApp() {
  // A later application object may have registered itself; it must stay registered.
  if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() { return m_nExitCode; }

int CWinApp::Run() { return CWinThread::Run(); }

CWinApp* AFXAPI AfxGetApp() { return g_app; }

CWnd* AFXAPI AfxGetMainWnd() {
  CWinThread* t = AfxGetThread();
  return t ? t->m_pMainWnd : nullptr;
}

// A thread without a running thread object gets the application here, so AfxGetMainWnd gives it
// the application's main window.
CWinThread* AFXAPI AfxGetThread() { return t_thread ? t_thread : g_app; }

HINSTANCE AFXAPI AfxGetInstanceHandle() { return ::GetModuleHandleW(nullptr); }
HINSTANCE AFXAPI AfxGetResourceHandle() { return ::GetModuleHandleW(nullptr); }

LPCTSTR AFXAPI AfxGetAppName() { return g_app && g_app->m_pszAppName ? g_app->m_pszAppName : L""; }

int AFXAPI AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  CWnd* main = AfxGetMainWnd();
  return ::MessageBox(main ? main->GetSafeHwnd() : nullptr, text, AfxGetAppName(), type);
}

int AFXAPI AfxMessageBox(UINT idPrompt, UINT type, UINT helpId) {
  CString s;
  s.LoadString(idPrompt);
  return AfxMessageBox(s, type, helpId);
}

int AFXAPI AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  // Set before InitInstance so that AfxGetThread already answers with this thread's object there;
  // Run later saves and restores the same value.
  t_thread = app;
  int code;
  if (app->InitInstance()) {
    code = app->Run();
  } else {
    code = app->ExitInstance();
  }
  t_thread = nullptr;
  return code;
}

// CString::LoadString lives here, next to the resources it reads.
BOOL CString::LoadString(UINT id) {
  LPCWSTR p = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource text in p instead of
  // copying it. That text need not end in a null, so the string is built from the returned length.
  int n = ::LoadStringW(nullptr, id, reinterpret_cast<LPWSTR>(&p), 0);
  if (n <= 0 || !p) {
    Empty();
    return FALSE;
  }
  *this = CString(p, n);
  return TRUE;
}
