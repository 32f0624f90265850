// The editor's Audio tab (view 6): keeps the file's own sound or takes
// another file's, at one of eleven volume steps. Apply renders at once
// through the job runner; the result becomes the working file, Reset goes
// back to the file before it.
#pragma once

#include "app/job_runner.h"
#include "controls/CBitmapSlider.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "editor/job_tab.h"
#include "platform/afx/afx_dialog.h"

class AudioVolume : public CDialogEx {
  DECLARE_DYNAMIC(AudioVolume)
 public:
  enum { IDD = 147 };
  static constexpr int kView = 6;

  explicit AudioVolume(CWnd* parent = nullptr);
  ~AudioVolume() override;

  // Reads the chosen file: it must hold a sound the engine can decode and a
  // duration. Sets m_nAudioFileDuration (0 on failure) and m_strInfoName;
  // a failure also leaves "Couldn't find stream information." and the
  // invalid-file flag in the application object. True when usable.
  static bool ProbeAudioFile(const CString& path);
  // The number beside the volume slider for a step: the gain in percent.
  static CString VolumeValueText(int step);
  static constexpr int kVolumeValueId = 1268;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  afx_msg void OnBnClickedOriginalAudio();
  afx_msg void OnBnClickedAddNewAudio();
  afx_msg void OnBnClickedBrowse();
  afx_msg void OnBnClickedApply();
  afx_msg void OnBnClickedOk();
  afx_msg LRESULT OnJobProgress(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnJobFinished(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPlayerNotify(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnVolumeMoved(WPARAM id, LPARAM pos);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnDestroy();

 private:
  bool OriginalSelected();
  bool StartApply();
  void JobEnded(const orv::jobs::JobResult& result);
  void EnableChoice(BOOL on);
  void ShowVolume(int step);
  void ShowVolumeValue();

  orv::editor::RenderTabControls m_c;
  CBrush m_brPanel{0x564C4C};
  CXColorStatic m_stcLabels[4];
  CBitmapSlider m_sldVolume;
  CXColorStatic m_stcVolume;

  DECLARE_MESSAGE_MAP()
};
