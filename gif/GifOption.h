// The GIF source chooser (video or images), shown modally by Gif Maker; OK
// stores the choice in the application object.
#pragma once

#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class GifOption : public CDialogEx {
  DECLARE_DYNAMIC(GifOption)
 public:
  enum { IDD = 231 };
  // The message map and the handlers use these numbers as literals, so a change to one of them
  // must be repeated there.
  enum { IDC_VIDEO_RADIO = 1136, IDC_IMAGES_RADIO = 1137, IDC_OPTION_OK = 1255, IDC_OPTION_CANCEL = 1001 };

  explicit GifOption(CWnd* parent = nullptr);
  ~GifOption() override = default;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg void OnBnClickedVideoGif();
  afx_msg void OnBnClickedImagesGif();
  afx_msg void OnBnClickedOk();
  afx_msg void OnBnClickedCancel();
  afx_msg void OnNothing() {}
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

  // OnCtlColor returns the handles of these brushes to Windows, which paints with them later; they
  // must live as long as the window.
  CBrush m_brBody;
  CBrush m_brRadio;
  CXColorStatic m_stcTitle, m_stcTitleBand, m_stcPrompt, m_stcVideo, m_stcImages;
  // Bound to consecutive control ids: 1256 to 1259 for the inner ones, 1260 to 1262 for the outer
  // ones.
  CXColorStatic m_stcInner[4], m_stcOuter[3];
  CGdipButton m_btnCancel;
  CIconButton m_btnOk;
  CStatic m_stcSpare;

  DECLARE_MESSAGE_MAP()
};
