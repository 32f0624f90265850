// The editor's Watermark tab (view 4): a picture or one line of text placed
// with a box on the preview. A text is only recorded in the file's edit
// record (the conversion's filter chain draws it); a picture gets a pre-pass
// command line that the conversion runs before the file's own conversion.
#pragma once

#include "app/records.h"
#include "controls/CBitmapSlider.h"
#include "controls/CDropButton.h"
#include "controls/CIconButton.h"
#include "controls/CMyBitmapButton.h"
#include "controls/CXColorStatic.h"
#include "controls/editcolor.h"
#include "platform/afx/afx_dialog.h"
#include "platform/gdiplus/gdiplus.h"

class Watermark : public CDialogEx {
  DECLARE_DYNAMIC(Watermark)
 public:
  static void CommitWatermarkEntry();
  static void RemoveWatermarkEntry(int index);
  // An applied mark's look and place into the file's record, and its entry
  // (with the picture's pre-pass) stored: OK's work, also done by the
  // editor's Close -> Yes.
  static void StoreAppliedMark();
  // Every tab's OK and the editor's Close -> Yes: the file's entry renewed
  // from the applied mark (its pre-pass naming the working file), or none
  // when no mark is applied.
  static void CommitMarkOfFile();
  enum { IDD = 145 };
  static constexpr int kView = 4;
  // The preview the box is placed on, in pixels.
  static constexpr int kPreviewWidth = 401;
  static constexpr int kPreviewHeight = 228;
  // The smallest font size the shrink-to-fit goes down to.
  static constexpr int kSmallestFontSize = 8;

  explicit Watermark(CWnd* parent = nullptr);
  ~Watermark() override = default;

  // The pre-pass command line of the current file into
  // CBrannochApp::m_vecWatermarkPrepassArgs (a picture only).
  void BuildImageWatermarkArgs();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  afx_msg void OnDestroy();
  afx_msg void OnBnClickedBrowseImage();
  afx_msg void OnEnChangeText();
  afx_msg void OnBnClickedAddText();
  afx_msg void OnBnClickedAddImage();
  afx_msg LRESULT OnPlayerNotify(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnJobProgress(WPARAM wParam, LPARAM lParam);
  afx_msg void OnBnClickedApply();
  afx_msg void OnBnClickedOk();
  afx_msg LRESULT OnDropListSelect(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnSliderMoved(WPARAM wParam, LPARAM lParam);

 private:
  bool ShowsReset();
  bool MirrorRefuses();
  void CheckKind(bool image);
  void ShowImageControls(bool image);
  // A handle size of 0 keeps the default: a 10 x 20 text box with 16-pixel
  // handles would be all handles and could never be moved.
  void NewTracker(const CRect& rc, UINT style, int handleSize = 0);
  void DropTracker();
  // The live values as they are now, to the playing preview.
  void ShowLive();
  // The box or the text colour differs from what ShowLive last sent.
  bool LiveMoved() const;
  // The typed text measured and fitted (or refused).
  void TakeText();
  // Measures the text at the current face and size into the text box; the
  // margin is the one for the size unless `margin` is given.
  void MeasureText(const CString& text, int margin = -1);
  void FitTrackerToText(const CString& text);
  // Lowers the size in steps of 2 while the box is too wide and a tracker
  // exists; false when it is still too wide at the smallest size.
  bool ShrinkToFit(const CString& text);
  bool LoadPicture(const CString& path);
  void Apply();
  void Reset();

  CBrush m_brBack{0x6C6060};
  CBrush m_brPanel{0x564C4C};
  CBrush m_brEdit{0x423838};
  editcolor m_edit;
  CXColorStatic m_stcPlayerFrame, m_stcTime, m_stcSettings, m_stcImageLabel, m_stcTextLabel, m_stcEditLabel,
      m_stcFontLabel, m_stcOpacityLabel, m_stcLine1, m_stcLine2;
  CBitmapSlider m_sldSeek, m_sldOpacity;
  CMyBitmapButton m_btnBrowse;
  CIconButton m_btnApply, m_btnOk;
  CDropButton m_btnFont, m_btnSize, m_btnColour;
  CFont m_fontLabel, m_fontDrop;
  // The last text that fitted the preview: what a refused one goes back to.
  CString m_strFittedText;
  bool m_bRestoringText = false;
  CRect m_rcShown;
  int m_clrShown[3] = {255, 255, 255};

  DECLARE_MESSAGE_MAP()
};

// The index of the first GDI+ image encoder whose MIME type is `mime`, its
// CLSID copied into *clsid; -1 when there is none.
int GetEncoderClsid(const WCHAR* mime, CLSID* clsid);
