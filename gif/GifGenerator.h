// The GIF maker page of the main window (view 8): a clip of one video (start
// and length) or a series of pictures made into an animated GIF by one
// engine job on the job runner. The object is made at start-up; each entry
// into the GIF Maker mode makes a fresh one whose window is a child of the
// main window in place of the file list.
#pragma once

#include <memory>

#include "controls/CBitmapSlider.h"
#include "controls/CDropButton.h"
#include "controls/CEditVC.h"
#include "controls/CIconButton.h"
#include "controls/CMyBitmapButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class GifGenerator : public CDialogEx {
  DECLARE_DYNAMIC(GifGenerator)
 public:
  enum { IDD = 151 };
  static constexpr int kView = 8;
  enum {
    IDC_SOURCE = 1076,
    IDC_BROWSE = 1075,
    IDC_START = 1078,
    IDC_LENGTH = 1079,
    IDC_FRAME_ORDER = 1074,
    IDC_FPS = 1199,
    IDC_RESOLUTION = 1200,
    IDC_SEEK = 1168
  };

  explicit GifGenerator(CWnd* parent = nullptr);
  ~GifGenerator() override;

  // The main window's GIF Maker mode after the chooser's OK: the old page's
  // window goes and a fresh page takes the place of the file list.
  static void OpenPage(CWnd* mainWindow);

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // Writes gif.avi at fps frames a second from the chosen pictures; it
  // becomes the engine's input and sets the GIF's length.
  void WriteImagesVideo(int fps);
  // The chosen pictures as 100 x 50 thumbnails, four to a row.
  void FillFrameOrderList();

  CDropButton* DropButton(int id) { return id == IDC_FPS ? m_pFpsButton.get() : m_pResolutionButton.get(); }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnBnClickedBrowse();
  afx_msg void OnBnClickedGenerate();
  afx_msg void OnBnClickedCancel();
  afx_msg void OnPlay() {}
  afx_msg LRESULT OnDropListSelect(WPARAM id, LPARAM index);
  afx_msg LRESULT OnJobProgress(WPARAM wParam, LPARAM seconds);
  afx_msg LRESULT OnJobFinished(WPARAM number, LPARAM);
  afx_msg LRESULT OnPlayerNotify(WPARAM wParam, LPARAM lParam);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnPaint();
  afx_msg void OnNcPaint() {}
  afx_msg void OnDestroy();

  bool VideoMode() const;
  bool SourceChosen();
  // The images side of Browse: false when nothing new was chosen.
  bool ChooseImages();
  bool ChooseVideo();
  // The chosen source in the seek bar, the preview and edit 1076.
  void ShowSource(const CString& path);
  void RestartPreview();
  // The resolution list for a video of this size: each width with the
  // height the engine's width-kept scale gives it (the design's texts while
  // no video is chosen); the caption and the height follow the picked width.
  void ShowResolutions(int sourceWidth, int sourceHeight);
  // The checks of the typed start and length; the message, or empty.
  CString CheckVideoClip(const CString& start, const CString& length, int duration, int* lengthSeconds);
  void StartGifJob(int lengthSeconds);
  void SetInputsEnabled(bool enabled);
  // Images mode: the frame-order list grows to whole rows of thumbnails,
  // the preview and its player bar give up the room.
  void LayoutFrameOrder();
  void Say(const CString& text, int title = 5);

  CBrush m_brPage;
  CBrush m_brEdit;
  CListCtrl m_lstFrameOrder;
  CImageList m_imlSpare;
  CStatic m_stcSettings, m_stcFrameOrder;
  CEditVC m_edtSource, m_edtStart, m_edtLength;
  CIconButton m_btnGenerate;
  CXColorStatic m_stcLabels[5];
  std::unique_ptr<CDropButton> m_pFpsButton, m_pResolutionButton;
  CBitmapSlider m_sldSeek;
  CXColorStatic m_stcPlayerFrame, m_stcTime, m_stcBottomBar;
  CXColorStatic m_stcLines[2];
  CMyBitmapButton m_btnBrowse;
  int m_nSeekMax = 100, m_nSeekMin = 0, m_nSeekPos = 0;
  CFont m_fontLabel;
  CImageList m_imlThumbnails;
  // The frame-order list's scroll-bar skin (bitmap 219); the list's frame
  // draws from it, so it lives as long as the page.
  HBITMAP m_hScrollBitmap = nullptr;

  DECLARE_MESSAGE_MAP()
};
