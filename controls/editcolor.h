// The skin's plain edit: a one-pixel frame in the skin's border colour;
// the read-only path fields (the subtitle file 1049, 1076 and 1077) take no
// clicks, so neither focus nor a caret lands in them.
#pragma once

#include "platform/afxwin.h"

class editcolor : public CEdit {
  DECLARE_DYNAMIC(editcolor)
 public:
  static constexpr COLORREF kFrame = 0x6C6060;

  editcolor() = default;
  ~editcolor() override = default;

  // Whether a click on the control with this id is ignored.
  static bool IgnoresClicks(int id) { return id == 1049 || id == 1076 || id == 1077; }

 protected:
  afx_msg void OnNcPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()
};
