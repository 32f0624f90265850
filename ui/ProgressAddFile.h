// The progress window of every long run (created modeless, reused). It never
// drives the work: the starter shows it and sets the title, workers post
// their texts to it, and the starter's progress handler moves the bar.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "controls/CBitmapSlider.h"
#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class ProgressAddFile : public CDialogEx {
  DECLARE_DYNAMIC(ProgressAddFile)
 public:
  enum { IDD = 227 };
  enum { IDC_LINE = 1249, IDC_COUNTER = 1252, IDC_TITLE = 1265, IDC_BAR = 1250 };

  // Posted by workers: wParam the control id, lParam a CString* the window
  // takes over; and wParam 1 show, 0 hide.
  static constexpr UINT WM_PROGRESS_TEXT = WM_APP + 0x220;
  static constexpr UINT WM_PROGRESS_SHOW = WM_APP + 0x221;
  // wParam the bar's position, lParam its range (shows the bar).
  static constexpr UINT WM_PROGRESS_BAR = WM_APP + 0x222;
  // Posted to itself as the stop question opens: the question's box is
  // known from its first message on.
  static constexpr UINT WM_PROGRESS_QUESTION = WM_APP + 0x223;

  explicit ProgressAddFile(CWnd* parent = nullptr);
  ~ProgressAddFile() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // From any thread: false when the window is gone (nothing is leaked).
  static bool PostText(HWND progress, int id, const CString& text);
  static bool PostShow(HWND progress, bool show);

  void SetTitle(const CString& title);
  // The text as it fits `width` pixels in `dc`'s font: a longer one keeps
  // its "Label: " and the name's start and end around an ellipsis.
  static CString FitLine(CDC& dc, const CString& text, int width);
  void ShowBar(bool show);

  // The mode field of the running engine job (set by the starter while its
  // batch runs, null otherwise): the stop question pauses it (1) and Yes
  // stops it (2) at once.
  std::atomic<int32_t>* m_pJobMode = nullptr;
  // The pause (true: wait, false: go on) and stop of the job runner's job,
  // which every window's question holds and stops (nothing when none runs).
  std::function<void(bool)> m_fnPauseJob;
  std::function<void()> m_fnStopJob;

  // A window made with new: destroyed and deleted now, or, while the stop
  // question is open, hidden with the question closed and deleted once the
  // question's loop has ended.
  void DestroyWhenDone();

  // The stop question ("Do you want to stop the process?"): the job waits
  // while it is open; Yes stops it. True when the user answered Yes. A job
  // that ends meanwhile (its window hidden, destroyed or deleted) closes the
  // question, and there is nothing left to stop: false.
  bool AskToStop();

  CBitmapSlider m_sldBar;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
  void CancelByKey();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnBnClickedCancel();
  afx_msg void OnBnClickedTitleCancel();
  afx_msg LRESULT OnProgressText(WPARAM id, LPARAM text);
  afx_msg LRESULT OnProgressShow(WPARAM show, LPARAM);
  afx_msg LRESULT OnProgressBar(WPARAM pos, LPARAM range);
  afx_msg LRESULT OnQuestionOpen(WPARAM, LPARAM);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnDestroy();
  // The job ended while the question is open: the question goes.
  void CloseQuestion();
  HWND FindQuestion() const;

  CXColorStatic m_stcLine, m_stcCounter, m_stcBand;
  CGdipButton m_btnTitleCancel;
  CBrush m_brBody;
  CXColorStatic m_stcLineLeft, m_stcLineBottom, m_stcLineRight;
  CIconButton m_btnCancel;
  CXColorStatic m_stcTitle;
  CFont m_fontLine;  // of the first line and the counter, to measure with
  bool m_bAsking = false;
  bool m_bDestroyAfterQuestion = false;
  bool m_bDeleteOnDestroy = false;
  // Of the open question only (AskToStop resets them): its box, the boxes
  // already open when it was asked, whether the job ended meanwhile, and
  // AskToStop's own flag that this object still exists.
  HWND m_hQuestion = nullptr;
  std::vector<HWND> m_vecBoxesBefore;
  bool m_bJobEnded = false;
  bool* m_pAskerAlive = nullptr;
  void PostNcDestroy() override;

  DECLARE_MESSAGE_MAP()
};

// Makes the job runner show a ProgressAddFile for its jobs (the application
// does it once at start).
void InstallJobProgressWindow();
