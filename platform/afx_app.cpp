// CWinApp, the framework's thread loop and global functions.
#include "platform/afx_app.h"

#include "platform/resources.h"

namespace {
CWinApp* g_app = nullptr;
// Set while Run or AfxWinMain is active on this thread. When it is null, AfxGetThread falls back
// to the application object.
thread_local CWinThread* t_thread = nullptr;
}  // namespace

// ---- CWinThread defaults (declared in platform/thread.h) ----------------------------

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::ExitInstance() { return m_nExitCode; }

BOOL CWinThread::PreTranslateMessage(MSG* msg) { return AfxPreTranslateMessage(msg); }

BOOL CWinThread::PumpMessage() {
  MSG msg;
  // WM_QUIT makes GetMessage return 0. Its wParam, the PostQuitMessage code, is stored for
  // ExitInstance to return.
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
  // Temporary objects from CWnd::FromHandle may go away here, so don't keep such a pointer across
  // messages. Returning FALSE ends the idle round.
  AfxDeleteTempMaps();
  return FALSE;
}

int CWinThread::Run() {
  CWinThread* prev = t_thread;
  t_thread = this;
  for (;;) {
    MSG msg;
    LONG idle = 0;
    // PM_NOREMOVE leaves the message for PumpMessage. OnIdle gets 0, 1, 2... until it returns
    // FALSE or a message arrives; PumpMessage then blocks in GetMessage.
    while (!::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idle++)) {
    }
    if (!PumpMessage()) break;
  }
  t_thread = prev;
  return ExitInstance();
}

BOOL AFXAPI AfxPumpMessage() {
  CWinThread* t = AfxGetThread();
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

CWinApp::CWinApp(LPCTSTR appName) {
  if (appName) appName_ = appName;
  // Points into appName_'s buffer, so changing appName_ later would leave it dangling.
  m_pszAppName = appName_.IsEmpty() ? nullptr : appName_.GetString();
  m_hInstance = ::GetModuleHandleW(nullptr);
  g_app = this;
}

CWinApp::~CWinApp() {
  // A later-constructed application object may have replaced this one; its registration must
  // survive.
  if (g_app == this) g_app = nullptr;
}

int CWinApp::ExitInstance() { return m_nExitCode; }

int CWinApp::Run() { return CWinThread::Run(); }

CWinApp* AFXAPI AfxGetApp() { return g_app; }

CWnd* AFXAPI AfxGetMainWnd() {
  CWinThread* t = AfxGetThread();
  return t ? t->m_pMainWnd : nullptr;
}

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
  t_thread = app;
  int code;
  if (app->InitInstance()) {
    code = app->Run();
  } else {
    // Run already ends with ExitInstance, so only a failed InitInstance calls it here.
    code = app->ExitInstance();
  }
  t_thread = nullptr;
  return code;
}

// CString::LoadString lives here, next to the resources it reads.
BOOL CString::LoadString(UINT id) {
  LPCWSTR p = nullptr;
  // With a size of 0, LoadStringW stores a pointer to the resource text itself and returns its
  // length. That text need not be null-terminated, hence the counted copy below.
  int n = ::LoadStringW(nullptr, id, reinterpret_cast<LPWSTR>(&p), 0);
  if (n <= 0 || !p) {
    Empty();
    return FALSE;
  }
  *this = CString(p, n);
  return TRUE;
}
