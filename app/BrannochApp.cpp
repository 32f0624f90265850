#include "app/BrannochApp.h"

#include <cstdio>

#include "app/job_runner.h"
#include "app/preview_thread.h"
#include "editor/Trim.h"
#include "gif/GifGenerator.h"
#include "gif/GifOption.h"
#include "gif/MetaDataAdd.h"
#include "platform/afx/afx_msgmap.h"
#include "platform/sys/mutex.h"
#include "platform/sys/sysfolders.h"
#include "player/player.h"
#include "ui/CBrannochDlg.h"
#include "ui/ProgressAddFile.h"
#include "ui/SaveLocation.h"
#include "ui/dialog_helpers.h"
#include "updater/CAutoUpdater.h"
#include "updater/update_wizard.h"

// Constructed before the program's entry, like every framework application.
CBrannochApp theApp;

namespace {

// The windows the lower layers ask for: the job runner's progress window and
// failure and warning boxes, and the Trim tab's destination dialog.
void InstallWindowHooks() {
  InstallJobProgressWindow();
  InstallEditorBoxes();
  orv::jobs::SetFailureBox([](const CString& text) { ShowFailure(text); });
  orv::jobs::SetWarningBox([](const CString& text) { ShowMessage(text); });
  SetUpdateFailureBox([](const CString& text) { ShowFailure(text); });
  Trim::s_chooseDestination = [](CWnd*) {
    theApp.m_bSaveLocationAccepted = 0;
    SaveLocation where(nullptr);
    return where.DoModal() == IDOK && theApp.m_bSaveLocationAccepted == 1;
  };
}

}  // namespace

BEGIN_MESSAGE_MAP(CBrannochApp, CWinApp)
  ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CBrannochApp::CBrannochApp() : CWinApp(nullptr) {
  m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART;
  m_fnStartPreview = [] { StartPreviewThread(); };
  m_fnTogglePreviewPause = [] { return player_toggle_pause(); };
  m_fnTogglePreviewMute = [] { player_toggle_mute(); };
  m_fnStopPreview = [] { player_stop(); };
}

CBrannochApp::~CBrannochApp() = default;

BOOL CBrannochApp::InitInstance() {
  INITCOMMONCONTROLSEX icc;
  icc.dwSize = sizeof(icc);  // 8
  icc.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&icc);

  // Single instance: a second start ends here, with no window; a user who
  // started it from a terminal is told why. The handle is kept open until
  // the process ends.
  HANDLE instanceMutex = CreateMutexW(nullptr, TRUE, L"zelq");
  if (instanceMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
    if (instanceMutex == nullptr)
      std::fprintf(stderr, "orvandel: cannot make sure only one copy runs (error %u); not starting.\n",
                   static_cast<unsigned>(GetLastError()));
    else
      std::fprintf(stderr, "orvandel: another copy is already running for this user.\n");
    return FALSE;
  }
  // This is the only copy: whatever is in the working folders was left by a
  // run that ended without its clean-up.
  orv::platform::RemoveStaleWorkingFiles();

  CWinApp::InitInstance();
  AfxEnableControlContainer();

  SetRegistryKey(L"Local AppWizard-Generated Applications");

  ReadProductInfo();

  m_pAutoUpdater = new CAutoUpdater;
  m_pGifDlg = new GifGenerator(nullptr);
  m_pMetadataDlg = new MetaDataAdd(nullptr);
  m_pGifOptionDlg = new GifOption(nullptr);
  InstallWindowHooks();

  {
    CBrannochDlg dlg(nullptr);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog object goes with this scope: nothing may reach it after.
    m_pMainWnd = nullptr;
  }
  return FALSE;
}

namespace {

template <typename Page>
void DeletePage(Page*& page) {
  if (page && page->GetSafeHwnd()) page->DestroyWindow();
  delete page;
  page = nullptr;
}

}  // namespace

int CBrannochApp::ExitInstance() {
  // A player still running when the process ends would use SDL after its
  // teardown: stop it and wait.
  StopPreviewByUser(5000);
  DrainMessageQueue();
  // An installer the update wizard verified starts once every window is gone.
  StartDownloadedUpdate();
  // The pages made at start-up outlive the main window; their windows, if
  // any are left, go with them.
  DeletePage(m_pGifDlg);
  DeletePage(m_pMetadataDlg);
  DeletePage(m_pGifOptionDlg);
  return CWinApp::ExitInstance();
}
