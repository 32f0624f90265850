#include "updater/update_wizard.h"

#include "app/BrannochApp.h"
#include "updater/CAutoUpdater.h"
#include "updater/CUpdatePropertySheet.h"

BOOL RunUpdateWizard(CWnd* parent) {
  CBrannochApp& app = App();
  if (!app.m_pAutoUpdater) return FALSE;
  // Each wizard starts clean: no stale cancel, running flag or installer.
  app.m_bUpdateCancelled = 0;
  app.m_bUpdateRunning = 0;
  app.m_strInstallerPath.Empty();
  CUpdatePropertySheet sheet(L"Update Wizard", parent, 0);
  sheet.m_psh.dwFlags |= PSH_WIZARD;
  const INT_PTR result = sheet.DoModal();
  app.m_bUpdateRunning = 0;
  const BOOL finished = result == ID_WIZFINISH && app.m_bUpdateCancelled.load() == 0 &&
                        !app.m_strInstallerPath.IsEmpty();
  if (!finished) {
    app.m_pAutoUpdater->DiscardDownload();
    app.m_strInstallerPath.Empty();
  }
  return finished;
}

BOOL StartDownloadedUpdate() {
  CAutoUpdater* updater = App().m_pAutoUpdater;
  if (!updater) return FALSE;
  updater->CloseSession();
  if (updater->StartInstaller()) return TRUE;
  // Refused (changed since it was checked) or not started: it is of no more use.
  updater->DiscardDownload();
  App().m_strInstallerPath.Empty();
  return FALSE;
}
