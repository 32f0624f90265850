// The output-format dialog: device presets or advanced video and audio
// settings, for all files or for one file.
#pragma once

#include <map>
#include <memory>
#include <span>

#include "app/records.h"
#include "controls/CDropButton.h"
#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class AdvancedSetting : public CDialogEx {
  DECLARE_DYNAMIC(AdvancedSetting)
 public:
  enum { IDD = 149 };

  explicit AdvancedSetting(CWnd* parent = nullptr);
  ~AdvancedSetting() override;

  // The main window's Output Format button: the choice for all files.
  static INT_PTR OpenForAllFiles();
  // A row's settings icon: the choice for that row's file, kept by its full
  // path. Rows of other files and the choice for all files stay.
  static INT_PTR OpenForFile(const CString& path);
  // Shows choice s on the row panel h of the file at path (a row added after
  // a choice for all files gets it too); true when its size wants an estimate.
  static bool ShowChoiceOnRow(HWND h, const CString& path, AdvancedSet& s, bool perFile);
  // A row added after a choice for all files: the choice shown on it, with
  // the size estimate that choice gives its file.
  static void ShowChoiceOnAddedRow(HWND h, const CString& path, const AdvancedSet& choice);

  // The list button of a control id, null until created.
  CDropButton* List(int id) const;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  afx_msg void OnBnClickedOk();
  afx_msg void OnBnClickedClose();
  afx_msg void OnStnClickedDefaultPresets();
  afx_msg void OnStnClickedAdvancedSettings();
  afx_msg void OnBnClickedMobileDevice();
  afx_msg void OnBnClickedVideo();
  afx_msg void OnBnClickedAudio();
  afx_msg LRESULT OnDropListSelect(WPARAM id, LPARAM index);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

 private:
  CDropButton* Make(int id, const CString& caption, int maxHeight);
  void Fill(int id, std::span<const wchar_t* const> items);
  void SetCaption(int id, const CString& caption);
  CString Caption(int id) const;
  void ShowList(int id, bool show);
  void ShowItem(int id, bool show);
  void SetText(int id, const wchar_t* text);
  void StyleTabs(bool presets);
  void RestoreSelections();
  void FillCodecLists(const CString& format, bool atPick);
  void CreateAdvancedLists(bool atOpening);
  void ApplyAudioLayout(bool audioMode);
  void ShowAdvancedVideo(bool show);
  void HalfHeight();
  void FullHeight();
  void ChooseMode(int mode);
  void ShowPresetLists(int mode);
  void UpdateRows();
  int GetStoredMode(int* tab);

  CBrush m_brBackground;
  CBrush m_brRadio;
  CRect m_rcFull;
  CGdipButton m_btnClose;
  CIconButton m_btnOk;
  std::map<int, std::unique_ptr<CXColorStatic>> m_labels;
  std::map<int, std::unique_ptr<CDropButton>> m_lists;
  bool m_bAdvancedCreatedLater = false;
};
