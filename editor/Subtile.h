// The editor's Subtitle tab (view 5): burns the cues of an .srt file into
// the picture with a chosen font, size and colour. Apply renders at once
// through the job runner; the result becomes the working file, Reset goes
// back to the file before it.
#pragma once

#include "app/job_runner.h"
#include "controls/CBitmapSlider.h"
#include "controls/CDropButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "editor/job_tab.h"
#include "platform/afx/afx_dialog.h"

class Subtile : public CDialogEx {
  DECLARE_DYNAMIC(Subtile)
 public:
  enum { IDD = 146 };
  static constexpr int kView = 5;
  static constexpr int kFontId = 1198;
  static constexpr int kSizeId = 1199;
  static constexpr int kColourId = 1279;
  static constexpr const wchar_t* kFonts[4] = {L"Arial", L"Verdana", L"Segoe UI", L"Times New Roman"};
  static constexpr const wchar_t* kSizes[10] = {L"8", L"10", L"12", L"14", L"16", L"18", L"20", L"22", L"24", L"26"};

  explicit Subtile(CWnd* parent = nullptr);
  ~Subtile() override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  afx_msg void OnBnClickedBrowse();
  afx_msg void OnBnClickedApply();
  afx_msg void OnBnClickedOk();
  afx_msg LRESULT OnDropListSelect(WPARAM id, LPARAM index);
  afx_msg LRESULT OnJobProgress(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnJobFinished(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPlayerNotify(WPARAM wParam, LPARAM lParam);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();

 private:
  void MakeDropButtons();
  bool StartApply();
  void JobEnded(const orv::jobs::JobResult& result);
  void EnableDropButtons(BOOL on);

  orv::editor::RenderTabControls m_c;
  CXColorStatic m_stcFileLabel, m_stcStyleLabel;
  CDropButton m_btnFont, m_btnSize, m_btnColour;

  DECLARE_MESSAGE_MAP()
};
