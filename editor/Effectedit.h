// The editor's Effects tab (view 3): brightness, contrast, saturation and
// gamma, and at most one named effect, shown live in the output preview
// while the file plays; Apply records them in the file's edit record, the
// conversion's filter chain renders them.
#pragma once

#include "app/records.h"
#include "controls/CBitmapSlider.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "editor/listEffect.h"
#include "platform/afx/afx_dialog.h"

class Effectedit : public CDialogEx {
  DECLARE_DYNAMIC(Effectedit)
 public:
  enum { IDD = 144 };
  static constexpr int kView = 3;
  static constexpr const wchar_t* kNames[9] = {L"None",    L"Gray",  L"Blur",     L"BGR",      L"Vignette",
                                               L"Mirror",  L"Sepia", L"Negative", L"Laplacian"};

  explicit Effectedit(CWnd* parent = nullptr);
  ~Effectedit() override = default;

  // The list itself: its skin frame has taken its control id.
  CListCtrl& EffectList() { return m_list; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  afx_msg void OnBnClickedApply();
  afx_msg void OnBnClickedOk();
  void OnClickList(int item);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg LRESULT OnSliderMoved(WPARAM id, LPARAM pos);
  afx_msg LRESULT OnPlayerNotify(WPARAM wParam, LPARAM lParam);
  afx_msg void OnDestroy();

  // The nine effects, item i with picture i modulo 8 (Laplacian shows None's).
  void FillEffectList();
  void StartSliders();
  void EnableSliders(BOOL on);
  void SetSwitches(int item);
  void RecordLive(AllEffectApplied& r);
  void ShowLiveSwitches();

  CBrush m_brBack{0x6C6060};
  CBrush m_brPanel{0x564C4C};
  CBitmapSlider m_sliders[4];
  CBitmapSlider m_sldSeek;
  CXColorStatic m_stcTime, m_stcTimeBox, m_stcPanel;
  CIconButton m_btnApply, m_btnOk;
  CBitmap m_bmListSkin;  // outlives the list's skin frame
  listEffect m_list;
  CImageList m_imgEffects;

  DECLARE_MESSAGE_MAP()
};
