// The wizard's download thread: runs the download and posts its result to
// the download page. The page joins it before it goes away.
#pragma once

#include "platform/afx/afx_thread.h"

class CUpdateFinalPage;
class CPropertySheet;

class CUpdateThread : public CWinThread {
  DECLARE_DYNAMIC(CUpdateThread)
 public:
  CUpdateThread(CUpdateFinalPage* page, CPropertySheet* sheet);
  BOOL InitInstance() override { return TRUE; }
  int Run() override;

  CUpdateFinalPage* m_pPage;
  CPropertySheet* m_pSheet;
  HWND m_hPage;

 private:
  static UINT ThreadProc(LPVOID self);
};
