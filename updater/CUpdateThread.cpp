/*
 * Runs one download on a worker thread and reports back by posted messages. The constructor passes
 * the object itself as the thread parameter, ThreadProc turns it back and calls Run, and Run
 * always ends by posting a result.
 */
#include "updater/CUpdateThread.h"

#include "app/BrannochApp.h"
#include "updater/CAutoUpdater.h"
#include "updater/CUpdateFinalPage.h"
#include "updater/update_wizard.h"

IMPLEMENT_DYNAMIC(CUpdateThread, CWinThread)

CUpdateThread::CUpdateThread(CUpdateFinalPage* page, CPropertySheet* sheet)
    : CWinThread(&CUpdateThread::ThreadProc, nullptr),
      m_pPage(page),
      m_pSheet(sheet),
      m_hPage(page ? page->GetSafeHwnd() : nullptr) {
  m_pThreadParams = this;
  // The object outlives its thread, so whoever created it must delete it.
  m_bAutoDelete = FALSE;
}

// The framework's threads run a function: this one runs the thread's protocol.
UINT CUpdateThread::ThreadProc(LPVOID self) {
  auto* thread = static_cast<CUpdateThread*>(self);
  return thread->InitInstance() ? static_cast<UINT>(thread->Run()) : 0;
}

int CUpdateThread::Run() {
  // Only posts: the page's controls belong to the GUI thread.
  App().m_bUpdateRunning = 1;
  // Stays the result when there is no updater, so the page still gets its done message.
  int result = CAutoUpdater::kFailed;
  if (CAutoUpdater* updater = App().m_pAutoUpdater) {
    const HWND page = m_hPage;
    result = updater->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), [page](std::uint64_t received, int seconds) {
      ::PostMessage(page, WM_UPDATE_PROGRESS, static_cast<WPARAM>(seconds), static_cast<LPARAM>(received));
    });
  }
  // Cleared before the post, so the done handler finds the flag already down.
  App().m_bUpdateRunning = 0;
  ::PostMessage(m_hPage, WM_UPDATE_DONE, static_cast<WPARAM>(result), 0);
  return 0;
}
