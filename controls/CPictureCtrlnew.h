// An output-side picture control (Crop and Effects outputs, the Trim film
// strip): shows pictures like the preview control, without guides.
#pragma once

#include "controls/picture_file.h"
#include "platform/afxwin.h"

class CPictureCtrlnew : public CStatic {
  DECLARE_DYNAMIC(CPictureCtrlnew)
 public:
  CPictureCtrlnew() = default;
  ~CPictureCtrlnew() override = default;

  // Callable from any thread (the preview player calls it for every frame):
  // the file is decoded on the caller's thread, handed to the control under
  // its lock, and painted by the control's own thread. FALSE, with the
  // previous picture kept, when the file cannot be read or decoded, the
  // control is not bound to a window, or the display is suspended.
  BOOL ShowPicture(LPCWSTR path);
  // Drops the picture (the control then shows its background).
  void FreeData();
  BOOL HasPicture() const { return m_picture.HasPicture(); }

 protected:
  // Drawn over the picture in the same off-screen buffer.
  virtual void DrawGuides(CDC* dc, const CRect& client);

  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

  orv::controls::PictureSlot m_picture;
};
