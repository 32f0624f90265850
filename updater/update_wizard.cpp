#include "updater/update_wizard.h"

#include "app/BrannochApp.h"
#include "updater/CAutoUpdater.h"
#include "updater/CUpdatePropertySheet.h"

BOOL RunUpdateWizard(CWnd* parent, CUpdatePropertySheet** running) {
  CBrannochApp& app = App();
  if (!app.m_pAutoUpdater) return FALSE;
  // Each wizard starts clean: no stale cancel, running flag or installer.
  app.m_bUpdateCancelled = 0;
  app.m_bUpdateRunning = 0;
  app.m_strInstallerPath.Empty();
  CUpdatePropertySheet sheet(L"Update Wizard", parent, 0);
  sheet.m_psh.dwFlags |= PSH_WIZARD;
  if (running) *running = &sheet;
  const INT_PTR result = sheet.DoModal();
  if (running) *running = nullptr;
  app.m_bUpdateRunning = 0;
  const BOOL finished = result == ID_WIZFINISH && app.m_bUpdateCancelled.load() == 0 &&
                        !app.m_strInstallerPath.IsEmpty();
  if (!finished) {
    app.m_pAutoUpdater->DiscardDownload();
    app.m_strInstallerPath.Empty();
  }
  return finished;
}

namespace {
std::function<void(const CString&)>& FailureBox() {
  static std::function<void(const CString&)> box;
  return box;
}
}  // namespace

void SetUpdateFailureBox(std::function<void(const CString& text)> box) { FailureBox() = std::move(box); }

void ShowUpdateFailure(const CString& text) {
  if (FailureBox())
    FailureBox()(text);
  else
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

BOOL StartDownloadedUpdate() {
  CAutoUpdater* updater = App().m_pAutoUpdater;
  if (!updater) return FALSE;
  updater->CloseSession();
  const bool verified = !App().m_strInstallerPath.IsEmpty();
  if (updater->StartInstaller()) return TRUE;
  // Finish checked it; whatever came between is still told.
  if (verified) ShowUpdateFailure(L"The update was not installed. " + updater->GetLastErrorText());
  // Refused (changed since it was checked) or not started: it is of no more use.
  updater->DiscardDownload();
  App().m_strInstallerPath.Empty();
  return FALSE;
}
