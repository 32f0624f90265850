// The GIF source chooser (video or images), shown modally by Gif Maker.
#pragma once

#include "platform/afx/afx_dialog.h"

class GifOption : public CDialogEx {
  DECLARE_DYNAMIC(GifOption)
 public:
  enum { IDD = 231 };

  explicit GifOption(CWnd* parent = nullptr);
  ~GifOption() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
