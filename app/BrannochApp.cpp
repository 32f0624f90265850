#include "app/BrannochApp.h"

#include "gif/GifGenerator.h"
#include "gif/GifOption.h"
#include "gif/MetaDataAdd.h"
#include "platform/mutex.h"
#include "ui/CBrannochDlg.h"
#include "updater/CAutoUpdater.h"

// Constructed before the program's entry, like every framework application.
CBrannochApp theApp;

CBrannochApp::CBrannochApp() : CWinApp(nullptr) {}

CBrannochApp::~CBrannochApp() = default;

BOOL CBrannochApp::InitInstance() {
  // Single instance: a second start ends here, silently. The handle is kept
  // open until the process ends.
  HANDLE instanceMutex = CreateMutexW(nullptr, TRUE, L"zelq");
  if (instanceMutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return FALSE;

  CWinApp::InitInstance();

  ReadProductInfo();

  m_pAutoUpdater = new CAutoUpdater;
  m_pGifDlg = new GifGenerator(nullptr);
  m_pMetadataDlg = new MetaDataAdd(nullptr);
  m_pGifOptionDlg = new GifOption(nullptr);

  {
    CBrannochDlg dlg(nullptr);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog object goes with this scope: nothing may reach it after.
    m_pMainWnd = nullptr;
  }
  return FALSE;
}

int CBrannochApp::ExitInstance() {
  DrainMessageQueue();
  return CWinApp::ExitInstance();
}
