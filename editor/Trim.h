// The editor's Trim tab (view 1): plays the file in its preview with the
// film strip under it, marks up to six segments on the strip and saves,
// merges or deletes them through the job runner (the preview plays again
// once a job is over).
#pragma once

#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "app/job_runner.h"
#include "app/records.h"
#include "controls/CBitmapSlider.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class Trim : public CDialogEx {
  DECLARE_DYNAMIC(Trim)
 public:
  enum { IDD = 129 };

  explicit Trim(CWnd* parent = nullptr);
  ~Trim() override = default;

  afx_msg void OnBnClickedSave();

  // The frames side by side in one image `height` high on black, in `rows`
  // rows (at most one a frame) of equal height: each frame made 8-bit BGR
  // (a deeper one scaled down, not clipped) and scaled to its row's height
  // with its aspect kept. Empty frames are left out; empty when none is left.
  static cv::Mat ComposeStrip(const std::vector<cv::Mat>& frames, int height, int rows);
  // The bmp, jpeg, gif, tif and png files of a folder (extensions in any
  // case), into m_vecFileList by name, numbers counted ("2.jpeg" before
  // "10.jpeg"). A folder that cannot be searched empties the list, puts the
  // system's text for the error in CBrannochApp::m_strMessage and gives FALSE.
  BOOL ListFolderImages(const CString& folder);
  std::vector<CString> m_vecFileList;  // full paths

  // The destination question before a save (the main window sets its Save
  // Location dialog here); true when the user accepted a folder.
  static std::function<bool(CWnd* parent)> s_chooseDestination;

  // The effect pass of one cut: the file's other edits rendered from `input`
  // (the cut, or its watermark pre-pass) into `output`, appended to
  // m_vecEffectPassJobs. FALSE when it cannot be built from these files.
  static BOOL BuildEffectCommand(const FileOutputSet& cut, const CString& input, const CString& output);
  // The film strip of the file the preview plays, grabbed anew (no job for a
  // file of 10 s or less); composed and shown when the job ends. A Delete
  // runs it once the shortened file is the working file.
  orv::jobs::JobSpec BuildFilmStrip();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  afx_msg void OnBnClickedTrim();
  afx_msg void OnBnClickedDelete();
  afx_msg void OnBnClickedReset();
  afx_msg void OnBnClickedMerge();
  afx_msg LRESULT OnJobFinished(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnJobProgress(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnTrimTimeline(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnTrimStripReady(WPARAM wParam, LPARAM lParam);
  // Kept free in the tab's message range: nothing sends it.
  static constexpr UINT WM_TRIM_REPAINT = WM_USER + 112;
  afx_msg LRESULT OnTrimRepaint(WPARAM, LPARAM);
  afx_msg LRESULT OnPlayerNotify(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  DECLARE_MESSAGE_MAP()

 private:
  void LabelTicks();
  void ShowSegments();
  void SetBusyLook(bool busy);
  void JobEnded(const orv::jobs::JobResult& result);
  BOOL StartTrimJobs(bool deleting, bool merge);

  CBrush m_brBackground;
  CBrush m_brMerge;
  CIconButton m_btnTrim;
  CIconButton m_btnDelete;
  CIconButton m_btnReset;
  CIconButton m_btnSave;
  CXColorStatic m_stcTicks[7];
  CXColorStatic m_stcSegments[6];
  CXColorStatic m_stcMergeLabel;
  CXColorStatic m_stcTrimArea;
  CXColorStatic m_stcTimeline;
  CXColorStatic m_stcPlayerBar;
  CXColorStatic m_stcPlayerTime;
  CBitmapSlider m_sldSeek;
  CBitmapSlider m_sldZoom;
};
