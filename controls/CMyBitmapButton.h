// The preview's play/pause and sound buttons (bitmap buttons kept by the
// application object and bound to each window that shows them). The button
// itself steers the preview: a press is recognised by its control id, the
// face and the application's preview state change, and the player is asked
// to pause, resume, mute or restart. The parent still gets its BN_CLICKED.
#pragma once

#include "platform/afxwin.h"

class CMyBitmapButton : public CBitmapButton {
  DECLARE_DYNAMIC(CMyBitmapButton)
 public:
  // The faces: the play triangle (playing), the pause bars (paused or
  // stopped), the replay arrow, sound on, sound off.
  enum Face : UINT { kPlay = 206, kPause = 207, kReplay = 234, kSound = 208, kMuted = 210 };

  CMyBitmapButton() = default;
  ~CMyBitmapButton() override;

  // Loads one bitmap into all four states and repaints; FALSE when the
  // bitmap is missing (the face stays).
  BOOL ShowFace(UINT bitmapId);
  UINT Face() const { return m_nFace; }

  // A quick second press is a press, not a double click.
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnDestroy();

  bool m_bHover = false;
  TRACKMOUSEEVENT m_tme{};
  UINT m_nFace = 0;

  DECLARE_MESSAGE_MAP()

 private:
  void PressPlay(bool playerWindow);
  void PressGifPlay();
  void PressSound();
  void CancelTracking();
};
