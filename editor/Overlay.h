// The editor's Overlay tab (view 7): a second video or an animated GIF laid
// over the edited video in a rectangle drawn on the preview, at an opacity.
// Apply renders it at once through the job runner; the output becomes the
// working file, and Reset goes back to the file it was made from.
#pragma once


#include "app/job_runner.h"
#include "controls/CBitmapSlider.h"
#include "controls/CIconButton.h"
#include "controls/CMyBitmapButton.h"
#include "controls/CXColorStatic.h"
#include "controls/editcolor.h"
#include "editor/tab_common.h"
#include "platform/afx/afx_dialog.h"

class Overlay : public CDialogEx {
  DECLARE_DYNAMIC(Overlay)
 public:
  enum { IDD = 148 };
  static constexpr int kView = 7;

  explicit Overlay(CWnd* parent = nullptr);
  ~Overlay() override;

  // What the chosen overlay video holds; the edited file's fields in the
  // application object are never touched by it.
  struct ProbeResult {
    bool valid = false;
    int width = 0;
    int height = 0;
    int seconds = 0;
  };
  static ProbeResult ProbeOverlayFile(const CString& path);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  afx_msg void OnBnClickedBrowseVideo();
  afx_msg void OnBnClickedBrowseGif();
  afx_msg void OnBnClickedApply();
  afx_msg void OnBnClickedOk();
  afx_msg LRESULT OnPlayerNotify(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnJobProgress(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnJobFinished(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSliderMoved(WPARAM wParam, LPARAM lParam);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  bool RefusedWhileApplied();
  // A tracker over the whole preview, the live rectangle at its start.
  void NewTracker(bool wholePreview);
  // The live values as they are now, to the playing preview.
  void ShowLive();
  // Reads the first frame of the chosen file into the live thumbnail; false
  // when no frame could be read.
  bool ReadFirstFrame(const CString& path, bool gif);
  void Apply();
  void Reset();
  bool StartApply();
  void JobEnded(const orv::jobs::JobResult& result);
  void EnableInputs(BOOL on);
  void Commit();

  CBrush m_brBack{0x6C6060};
  CBrush m_brEdit{0x423838};
  CXColorStatic m_stcPlayerBar, m_stcTime, m_stcSettings, m_stcVideoLabel, m_stcGifLabel, m_stcOpacityLabel;
  CXColorStatic m_stcSeparators[2];
  editcolor m_edtVideo, m_edtGif;
  CMyBitmapButton m_btnBrowseVideo, m_btnBrowseGif;
  CBitmapSlider m_sldSeek, m_sldOpacity;
  CIconButton m_btnApply, m_btnOk;
  CRect m_rcShown;  // the box ShowLive last sent
};
