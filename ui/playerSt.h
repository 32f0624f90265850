// The preview window: one listed file playing in a small dark dialog with
// its picture (view 0), play/pause and sound buttons, the time as position
// "/" duration and a seek bar. A row's thumbnail opens it modally.
#pragma once

#include "controls/CGdipButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class playerSt : public CDialogEx {
  DECLARE_DYNAMIC(playerSt)
 public:
  enum { IDD = 150 };

  explicit playerSt(CWnd* parent = nullptr);
  ~playerSt() override;

  // A row's preview: the file probed, the window run modally with the file
  // playing in it. -1 without a window: busy, or the file cannot be read
  // (the user is told).
  static INT_PTR OpenForPreview(const CString& path, CWnd* parent = nullptr);

  // The longest wait for the player when the window closes.
  static constexpr DWORD kStopWaitMs = 5000;

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;

  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnBnClickedCancel();
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg LRESULT OnPlayerNotify(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  CGdipButton m_btnClose;
  CBrush m_brBackground;
  CXColorStatic m_stcTime;
  CXColorStatic m_stcTitleBar;
  CString m_strTotal;
  CString m_strTimeLine;
  CXColorStatic m_stcCaption;
};
