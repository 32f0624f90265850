// The video editor window; it shows one tab page at a time.
#pragma once

#include "controls/CGdipButton.h"
#include "controls/CXColorStatic.h"
#include "controls/editcolor.h"
#include "editor/tab_common.h"
#include "platform/afx/afx_dialog.h"
#include "platform/gdiplus/gdiplus.h"

class Editor : public CDialogEx {
  DECLARE_DYNAMIC(Editor)
 public:
  enum { IDD = 142 };

  explicit Editor(CWnd* parent = nullptr);
  ~Editor() override;

  // The file row's Edit: opens the editor modally on that file. IDCANCEL
  // when the editor was closed, -1 when it could not open (busy, no file).
  static INT_PTR OpenForFile(const CString& path, CWnd* parent);

  // The seven tab labels, left to right.
  static constexpr int kTabLabels[7] = {1031, 1032, 1034, 1035, 1036, 1038, 1037};

  afx_msg void OnBnClickedClose();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // The window manager's close takes the close button's road: ignored while
  // a tab's job runs, asked about unsaved edits otherwise.
  void OnCancel() override;

  afx_msg void OnStnClickedTrim();
  afx_msg void OnStnClickedCrop();
  afx_msg void OnStnClickedEffects();
  afx_msg void OnStnClickedWatermark();
  afx_msg void OnStnClickedSubtitle();
  afx_msg void OnStnClickedAudio();
  afx_msg void OnStnClickedOverlay();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnNcPaint() {}
  afx_msg void OnPaint();
  afx_msg LRESULT OnTabDone(WPARAM view, LPARAM);
  // Kept free in the editor's message range: nothing sends it.
  static constexpr UINT WM_EDITOR_RESERVED = WM_USER + 109;
  afx_msg LRESULT OnEditorReserved(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  // The tab button of tab i (0 Trim ... 6 Overlay, in label order).
  void SwitchTab(int tab);
  bool AskToKeepSegments();
  void DestroyTabs();
  void ColourLabels(int current);
  void CommitEditedFile();
  // Stores the applied edits of the file (record and watermark entry) as
  // the tabs' OK does; nothing when no edit is applied.
  void CommitEdits();
  // The same commit for a file opened with stored edits that were reset
  // since: the record is stored as it now stands.
  void CommitStoredEdits();

  // GDI+ for the editor's own pictures, whoever opened it: started before
  // the close button loads its image, shut down after the button is gone.
  struct GdiplusSession {
    GdiplusSession() {
      Gdiplus::GdiplusStartupInput in;
      Gdiplus::GdiplusStartup(&token, &in, nullptr);
    }
    ~GdiplusSession() {
      if (token) Gdiplus::GdiplusShutdown(token);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    ULONG_PTR token = 0;
  };
  GdiplusSession m_gdiplus;
  CBrush m_brBackground;
  CGdipButton m_btnClose;
  CXColorStatic m_stcTopBar;
  CXColorStatic m_stcTitle;
  CXColorStatic m_stcTabStrip;
  CXColorStatic m_stcTabs[7];
  // The hidden area the tab pages are placed over.
  editcolor m_edtTabHost;
  int m_nCurrentTab = -1;
  orv::editor::StoredRecords m_stStoredAtOpen;
  CString m_strWorkingAtOpen;  // the working file the editor opened with
};
