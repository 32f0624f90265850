// The list of converted files shown after each run, with a link that opens
// the output folder.
#pragma once

#include <vector>

#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class ResultDialog : public CDialogEx {
  DECLARE_DYNAMIC(ResultDialog)
 public:
  enum { IDD = 277 };

  explicit ResultDialog(CWnd* parent = nullptr);
  ~ResultDialog() override = default;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The rows the list shows: {serial, file, status}. Statuses are matched
  // to the files by their place among the files that got a job.
  struct Row {
    CString serial, file, status;
  };
  static std::vector<Row> ResultRows();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void FillList();
  void FitStatusColumn();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  afx_msg void OnStnClickedOpenFolder();
  afx_msg void OnCustomDrawResults(NMHDR* nm, LRESULT* result);

  CListCtrl m_lstResults;
  CXColorStatic m_stcBand, m_stcTitle, m_stcLines[3];
  CIconButton m_btnOk;
  CBrush m_brBody;
  CFont m_fontLink;
  HCURSOR m_hLinkCursor = nullptr;

  DECLARE_MESSAGE_MAP()
};
