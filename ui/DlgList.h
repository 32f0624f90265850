// One file row of the main window's list (a child panel embedded in a list
// cell). The row belongs to its file's full path, kept with the panel: two
// files of one name in two folders are two rows of their own.
#pragma once

#include <memory>

#include "controls/CDropButton.h"
#include "controls/CIconButton.h"
#include "controls/CPictureCtrl.h"
#include "controls/CXColorStatic.h"
#include "platform/afx/afx_dialog.h"

// Sent by a row to the main window: wParam the action, lParam the panel.
inline constexpr UINT WM_ROW_ACTION = WM_USER + 130;

class DlgList : public CDialogEx {
  DECLARE_DYNAMIC(DlgList)
 public:
  enum { IDD = 134 };
  enum RowAction { kRowChecked = 1, kRowRemove = 2, kRowEdit = 3, kRowPreview = 4, kRowSettings = 5 };

  explicit DlgList(CWnd* parent = nullptr);
  ~DlgList() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  // Tab past the row's last stop (or back past its first) to the main window's.
  bool TabOutOfRow(const MSG* msg);
  // Each info icon shows only beside a text (a song has no resolution).
  // Call after the panel's texts change.
  static void FitInfoIcons(HWND panel);

  // The row's file.
  CString m_strSourcePath;
  // The chosen output size ("Resolution : w x h") or device, what Convert
  // scales the source to before the edits. The Target label shows the size
  // the file's edits leave of it.
  CString m_strTarget;
  // Keeps `chosen` as the row's choice and shows its label; a panel that is
  // no row gets the text only.
  static void ShowTarget(HWND panel, const CString& chosen);
  // The Target label again, after the file's edits changed.
  void ShowOutputPicture();
  // Whether the file has a picture to edit: a file with sound only is told
  // so (and marked invalid); the picture's size goes to m_nVideoWidth and
  // m_nVideoHeight; m_bSingleStreamSource notes a file of one stream.
  static bool HasVideoStream(const CString& path);
  // The front end's probe of the file (its duration and streams, for the
  // preview); m_bNoVideoStream notes a file without a picture. False when
  // it cannot be read or holds neither picture nor sound. No message.
  static bool ProbeStreams(const CString& path);
  int m_nVideoStream = -1;
  int m_nAudioStream = -1;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnBnClickedSelect();
  // Select All follows the rows: the main window counts the ticked ones.
  void RecountChecked();
  afx_msg void OnStnClickedRemove();
  afx_msg void OnBnClickedEdit();
  void NoteOriginalInfo();
  afx_msg void OnStnClickedThumbnail();
  afx_msg void OnStnClickedSettings();
  afx_msg LRESULT OnDropListSelect(WPARAM id, LPARAM index);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);

  CXColorStatic m_stcFrame, m_stcLineBlue, m_stcLineOrange, m_stcSeparator;
  CIconButton m_btnEdit;
  // The row's output format (1270): a label that never opens.
  std::unique_ptr<CDropButton> m_pFormatButton;

 public:
  CPictureCtrl m_picThumbnail;

 protected:
  CBrush m_brBackground;
  // The texts stand on the frame 1083: their ground is the frame's colour.
  CBrush m_brFrame;
  // "Source"/"Output" labels, and the name and detail texts.
  CFont m_fontLabel, m_fontText;
  // The settings and remove icons and the info icons 1007-1013, flattened
  // onto the frame's colour.
  CBitmap m_bmSettings, m_bmRemove;
  CBitmap m_bmInfo[7];
  // The file name, shown when the pointer rests on the name.
  CToolTipCtrl m_tooltip;
  CString m_strTipText;

  DECLARE_MESSAGE_MAP()
};
