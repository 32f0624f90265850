// The information box; the caller writes the text and title code into the
// application object before DoModal (or calls ShowMessage).
#pragma once

#include "controls/CGdipButton.h"
#include "controls/CIconButton.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

class MSGdialog : public CDialogEx {
  DECLARE_DYNAMIC(MSGdialog)
 public:
  enum { IDD = 236 };

  explicit MSGdialog(CWnd* parent = nullptr);
  ~MSGdialog() override = default;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The title of a code of CBrannochApp::m_nMessageTitle.
  static CString TitleOf(int code);
  // The title shown: a failure box is never titled "Information".
  static CString TitleFor(int code, bool failure);

  // A failure's box: the error badge in place of the information badge.
  bool m_bFailure = false;
  static constexpr int kInformationPicture = 256;
  static constexpr int kFailurePicture = 257;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);

  CXColorStatic m_stcLineLeft, m_stcLineBottom, m_stcLineRight, m_stcTitle, m_stcBand, m_stcText;
  CIconButton m_btnOk;
  CGdipButton m_btnPicture;
  CBrush m_brBody;

  DECLARE_MESSAGE_MAP()
};
