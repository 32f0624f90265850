// The update wizard's second page: downloads the installer with progress.
#pragma once

#include <cstdint>

#include "controls/CXColorStatic.h"
#include "platform/afx/afx_progressctrl.h"
#include "platform/afx/afx_propertypage.h"

// Runs one download at a time for the wizard and shows its progress and outcome. Showing the page
// resets the result and arms a timer, the timer starts the worker, and the worker's messages come
// back through OnProgress and OnDone. The worker must be joined before its object is deleted or
// another download starts.
class CUpdateThread;

class CUpdateFinalPage : public CPropertyPage {
  DECLARE_DYNAMIC(CUpdateFinalPage)
 public:
  enum { IDD = 264 };
  CUpdateFinalPage();
  ~CUpdateFinalPage() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnQueryCancel() override;
  BOOL OnWizardFinish() override;
  // The download's result once it has come (-1 while none).
  int GetDownloadResult() const { return m_nResult; }

  CProgressCtrl m_progress;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnProgress(WPARAM seconds, LPARAM received);
  afx_msg LRESULT OnDone(WPARAM result, LPARAM);
  DECLARE_MESSAGE_MAP()
  void JoinDownload();
  void ShowSheetButton(int id, bool show);
  void ShowDownloadStarting();
  void OfferBackAfterFailure();

  CBrush m_brBack, m_brBack2, m_brOther;
  COLORREF m_crBack = 0x6C6060, m_crBack2 = 0x6C6060;
  CStatic m_picture;
  CBitmap m_bmPicture;
  CXColorStatic m_stTitle, m_stStatus, m_stSaving, m_stElapsedLabel, m_stRateLabel, m_stFinal, m_stElapsed;
  // Owned by the page; non-null from the timer's start of the worker until JoinDownload has waited
  // for it.
  CUpdateThread* m_pThread = nullptr;
  int m_nResult = -1;
  // Keeps the bar's range within an int: 3221225472 bytes divided by 1024 gives 3145728 units.
  std::uint64_t m_nScale = 1;  // bytes per bar unit
  CString m_strRunningTitle, m_strRunningStatus, m_strRunningFinal;
};
