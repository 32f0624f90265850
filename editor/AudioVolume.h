// The editor's Audio tab (view 6).
#pragma once

#include "platform/afx/afx_dialog.h"

class AudioVolume : public CDialogEx {
  DECLARE_DYNAMIC(AudioVolume)
 public:
  enum { IDD = 147 };

  explicit AudioVolume(CWnd* parent = nullptr);
  ~AudioVolume() override = default;

 protected:
  DECLARE_MESSAGE_MAP()
};
