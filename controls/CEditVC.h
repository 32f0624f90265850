// The skin's edit: its text line centred vertically, painted in the skin's
// colours, with the key filters of the GIF maker's start time (1078,
// "hh:mm:ss") and length (1079, seconds) for typed and pasted text.
#pragma once

#include "controls/CVEdit.h"

class CEditVC : public CVEdit {
  DECLARE_DYNAMIC(CEditVC)
 public:
  static constexpr int kStartTimeId = 1078;
  static constexpr int kGifLengthId = 1079;
  static constexpr int kSaveFolderId = 1286;
  // The face of the destination folder's field: grey, as a read-only field
  // is; only the folder picker sets it.
  static constexpr COLORREF kFolderFace = 0xD0CCCC;

  // Its frame and a little room for the text inside it at the sides.
  CEditVC() { m_sizeMinBorder = CSize(3, 1); }
  ~CEditVC() override = default;

  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnNcPaint();
  afx_msg UINT OnGetDlgCode();
  DECLARE_MESSAGE_MAP()

 private:
  bool Filtered() const;
  // The digit's effect on the field; TRUE when the key is swallowed.
  BOOL TypeDigit(wchar_t digit);
  BOOL TypeColon();
  CString TextBeforeSelection();
  void SetTextToEnd(const CString& text);
  void Tell(const wchar_t* text, int caption);
};
