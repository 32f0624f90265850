// The framework's worker thread: CWinThread and AfxBeginThread, on top of the
// message core's threads (platform/core/thread.h).
#pragma once

#include "platform/afx/afx_object.h"
#include "platform/core/message.h"
#include "platform/core/thread.h"
#include "platform/core/win_types.h"

typedef UINT (*AFX_THREADPROC)(LPVOID);

class CWnd;

// A worker thread, shaped like MFC's CWinThread.
//
// Lifetime (read this before using m_bAutoDelete):
//  * m_bAutoDelete is TRUE by default, as in MFC: when the thread function
//    returns, the thread's queue is removed, then the object deletes itself
//    (its destructor closes m_hThread), then the thread counts as ended.
//    So for a thread started running (no CREATE_SUSPENDED) with auto-delete,
//    the pointer AfxBeginThread returns may already dangle when you get it:
//    only compare it with nullptr. Reading m_hThread/m_nThreadID from it is a
//    use-after-free race.
//  * To wait for a thread or read its exit code, start it with
//    CREATE_SUSPENDED, set m_bAutoDelete = FALSE, then ResumeThread(); wait on
//    m_hThread, then delete the object yourself. m_bAutoDelete is read once,
//    on the worker, after the thread function returns, so it must not change
//    after ResumeThread.
//  * With m_bAutoDelete FALSE the object must outlive the thread (wait for
//    m_hThread before deleting it). Deleting a thread that was created
//    suspended and never resumed cancels it: its function never runs.
//  * m_hThread stays valid while the object lives (auto-delete: until the
//    thread ends). After that it is stale, not reused: waits on a copy of it
//    return WAIT_FAILED.
//  * An exception escaping the thread function terminates the process.
// A command target so that the application object can carry a message map.
class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread();
  CWinThread(AFX_THREADPROC proc, LPVOID param);
  ~CWinThread() override;

  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  // Creates the OS thread (MFC's two-step creation: new CWinThread(proc,
  // param), set members, then CreateThread). flags may hold CREATE_SUSPENDED;
  // stackSize and security are accepted and ignored. FALSE on failure or if
  // the object already has a thread.
  BOOL CreateThread(DWORD createFlags = 0, UINT stackSize = 0, void* security = nullptr);

  // Decrements the suspend count; the thread starts when it reaches 0.
  // Returns the previous count (0 = was not suspended), 0xFFFFFFFF on error.
  DWORD ResumeThread();

  // Priority is recorded but has no effect on scheduling.
  BOOL SetThreadPriority(int priority);
  int GetThreadPriority() const;

  operator HANDLE() const { return m_hThread; }

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;

  // The framework's thread protocol (platform/afx/afx_app.h): a thread with a
  // message loop runs InitInstance, then Run (its loop, until WM_QUIT), then
  // ExitInstance. Defaults: InitInstance FALSE, Run pumps with
  // PreTranslateMessage and OnIdle, ExitInstance returns the quit code.
  virtual BOOL InitInstance();
  virtual int ExitInstance();
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL PumpMessage();
  virtual BOOL OnIdle(LONG count);
  CWnd* GetMainWnd() { return m_pMainWnd; }
  CWnd* m_pMainWnd = nullptr;
  int m_nExitCode = 0;

 private:
  int priority_ = THREAD_PRIORITY_NORMAL;
};

// Creates a CWinThread running proc(param). With CREATE_SUSPENDED the thread
// does not start before ResumeThread. priority, stackSize and security are
// accepted and ignored. Returns nullptr on failure (proc null, no resources).
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, void* security = nullptr);

// Creates an object of a CWinThread class (DECLARE_DYNCREATE) and runs it on
// a new thread: InitInstance, then Run (which ends with ExitInstance) when it
// returns TRUE, else ExitInstance; the result is the thread's exit code. The
// same lifetime rules as above (auto-delete by default). nullptr when the
// class cannot be created or is not a CWinThread.
CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                           DWORD createFlags = 0, void* security = nullptr);
