// The text push button of the dark skin (owner-drawn): a flat face whose
// colour follows from the caption, the caption in m_crText, an optional icon
// and a one-pixel frame.
#pragma once

#include "controls/focus_mark.h"
#include "platform/afxwin.h"

class CIconButton : public CButton {
  DECLARE_DYNAMIC(CIconButton)
 public:
  CIconButton();
  ~CIconButton() override = default;

  void SetCaptionFont();
  void UpdateCaptionFont();
  void SetFaceColor(COLORREF color, BOOL redraw = TRUE);
  void DisableAndRepaint();
  void EnableAndRepaint();
  void SetIconId(int id) { m_nIconId = id; }
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // The face colour of a caption; CLR_INVALID for captions drawn unfilled.
  static COLORREF FaceColorOf(const CString& caption, bool trimTabShown);

  int m_nIconWidth;
  int m_nIconHeight;
  int m_nIconId = 0;
  COLORREF m_crText;
  CFont m_fontCaption;

 protected:
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnSetFocus(CWnd* old);
  afx_msg void OnKillFocus(CWnd* next);
  void RepaintGround();
  void MakeFont(int height);

  COLORREF m_crFace = 0;
  // Icons and brushes made once, not per paint.
  HICON m_hIcon = nullptr;
  int m_nLoadedIconId = 0;
  FocusCue m_focusCue;

  DECLARE_MESSAGE_MAP()
};
