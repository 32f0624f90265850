// CWinThread's thread half and AfxBeginThread; the message-loop half (Run,
// PumpMessage, OnIdle) is in afx_app.cpp.
#include "platform/afx/afx_thread.h"

#include "platform/core/platform_internal.h"

using namespace orv::platform::detail;

namespace {

bool AutoDeletes(void* object) { return static_cast<CWinThread*>(object)->m_bAutoDelete != FALSE; }
void Destroy(void* object) { delete static_cast<CWinThread*>(object); }

// The thread function of a thread made from its runtime class.
UINT RunThreadObject(LPVOID param) {
  auto* t = static_cast<CWinThread*>(param);
  return static_cast<UINT>(t->InitInstance() ? t->Run() : t->ExitInstance());
}

// Started suspended first so that the priority and flags are in place before
// the thread can run (and possibly delete itself).
CWinThread* Start(CWinThread* t, int priority, UINT stackSize, DWORD createFlags, void* security) {
  t->SetThreadPriority(priority);
  if (!t->CreateThread(createFlags | CREATE_SUSPENDED, stackSize, security)) {
    delete t;
    return nullptr;
  }
  if (!(createFlags & CREATE_SUSPENDED) && t->ResumeThread() == 0xFFFFFFFF) {
    delete t;  // never started: deleting cancels it
    return nullptr;
  }
  return t;
}

}  // namespace

CWinThread::CWinThread() = default;

CWinThread::CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}

CWinThread::~CWinThread() {
  if (m_hThread) ::CloseHandle(m_hThread);  // stale (already closed) is harmless
}

BOOL CWinThread::CreateThread(DWORD createFlags, UINT, void*) {
  if (!m_pfnThreadProc || IsKernelHandle(m_hThread)) {  // none to run, or already has a live thread
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The members are written before the thread can run and delete `this`.
  return StartThread(m_pfnThreadProc, m_pThreadParams, createFlags, ThreadOwner{this, AutoDeletes, Destroy}, &m_hThread,
                     &m_nThreadID)
             ? TRUE
             : FALSE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }

BOOL CWinThread::SetThreadPriority(int priority) {
  priority_ = priority;
  return TRUE;
}

int CWinThread::GetThreadPriority() const { return priority_; }

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, int priority, UINT stackSize, DWORD createFlags,
                           void* security) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Start(new CWinThread(proc, param), priority, stackSize, createFlags, security);
}

CWinThread* AfxBeginThread(CRuntimeClass* threadClass, int priority, UINT stackSize, DWORD createFlags,
                           void* security) {
  CObject* object = threadClass && threadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread)) ? threadClass->CreateObject()
                                                                                          : nullptr;
  auto* t = dynamic_cast<CWinThread*>(object);
  if (!t) {
    delete object;
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  t->m_pfnThreadProc = RunThreadObject;
  t->m_pThreadParams = t;
  return Start(t, priority, stackSize, createFlags, security);
}
