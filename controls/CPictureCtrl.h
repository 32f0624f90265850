// A picture control of the previews: shows snapshot images, row thumbnails
// and placeholders, stretched to its client rectangle.
#pragma once

#include "controls/picture_file.h"
#include "platform/afxwin.h"
#include "platform/ole/ole.h"

class CPictureCtrl : public CStatic {
  DECLARE_DYNAMIC(CPictureCtrl)
 public:
  CPictureCtrl() = default;
  ~CPictureCtrl() override;

  // Callable from any thread (the preview player calls it for every frame):
  // the file is decoded on the caller's thread, handed to the control under
  // its lock, and painted by the control's own thread. FALSE, with the
  // previous picture kept, when the file cannot be read or decoded, the
  // control is not bound to a window, or the display is suspended.
  BOOL ShowPicture(LPCWSTR path);
  // Drops the picture (the control then shows its background).
  void FreeData();
  // An encoded image from a stream (read from its start) or from memory,
  // shown at once. FALSE with the last error set when there is no stream,
  // it cannot be read, or it holds no image; the previous picture stays.
  BOOL LoadFromStream(IStream* stream);
  BOOL LoadFromBuffer(const BYTE* data, size_t size);
  // The video's first frame, written to the working Pictures folder as
  // "first frame.png" and shown; the second form lays the install folder's
  // play.png over it first ("first frame play.bmp").
  void ShowVideoFrame(const CString& videoPath);
  void ShowVideoFrameWithPlayIcon(const CString& videoPath);
  BOOL HasPicture() const { return m_picture.HasPicture(); }
  // Shown at the picture's own shape between black bars, not stretched (a
  // preview of what an output of that shape will look like).
  void SetKeepAspect(bool keep) { m_bKeepAspect = keep; }

 protected:
  // Drawn over the picture in the same off-screen buffer.
  virtual void DrawGuides(CDC* dc, const CRect& client);

  // Owner-drawn: the static's paint reaches DrawItem.
  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT dis) override;
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg LRESULT OnMouseLeave(WPARAM, LPARAM);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
  DECLARE_MESSAGE_MAP()

  orv::controls::PictureSlot m_picture;
  bool m_bKeepAspect = false;

 private:
  // One leave notice asked for per window (nothing acts on it); cancelled
  // when the control goes.
  TRACKMOUSEEVENT m_tme{};
  BOOL m_bLeaveRequested = FALSE;

  // The tracker of the current tab when it is in use on this control.
  CRectTracker* Tracker() const;
};
