// The editor's Crop tab (view 2): a crop rectangle on the original preview,
// quarter turns and flips, shown live in the output preview while the file
// plays; Apply records them in the file's edit record, the conversion's
// filter chain renders them.
#pragma once

#include "app/records.h"
#include "controls/CBitmapSlider.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class CropEdit : public CDialogEx {
  DECLARE_DYNAMIC(CropEdit)
 public:
  // The live turns and flips into the record.
  static void RecordLiveTurns(AllEffectApplied& r);
  enum { IDD = 143 };
  static constexpr int kView = 2;

  explicit CropEdit(CWnd* parent = nullptr);
  ~CropEdit() override = default;

  // The full-frame selection of the original preview, in preview units.
  static CRect FullFrame() { return CRect(0, 0, 259, 139); }
  // The Original pane's picture, between its bars: where a fresh tracker stands.
  static CRect WholePicture();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  afx_msg void OnBnClickedRotateCw();
  afx_msg void OnBnClickedRotateAcw();
  afx_msg void OnBnClickedFlipVertical();
  afx_msg void OnBnClickedFlipHorizontal();
  afx_msg void OnBnClickedApply();
  afx_msg void OnBnClickedOk();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg LRESULT OnPlayerNotify(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();

  bool RefusedWhileApplied();
  // The live crop and turns to the preview; the crop only when the tracker
  // moved since it was last sent.
  void ShowLive(bool onlyWhenMoved);
  void NewTracker();
  void ShowSizeLabel(bool spaced);
  void Rotate(bool clockwise);
  void Flip(bool vertical);

  CBrush m_brBack{0x6C6060};
  CBrush m_brPanel{0x564C4C};
  CIconButton m_btnCw, m_btnAcw, m_btnFlipV, m_btnFlipH, m_btnApply, m_btnOk;
  CXColorStatic m_stcTime, m_stcTimeBox, m_stcPanel;
  CXColorStatic m_stcLabels[4];  // 1067 to 1070
  CBitmapSlider m_sldSeek;
  CString m_strWidth, m_strHeight;
  CRect m_rcShown;  // the tracker as the preview last had it

  DECLARE_MESSAGE_MAP()
};
