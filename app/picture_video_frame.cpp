// The picture control's video-frame forms. They live with the loader's frame
// reader (the controls library links only the platform).
#include "app/frame_grab.h"
#include "app/jobs_common.h"
#include "controls/CPictureCtrl.h"
#include "platform/sys/sysfolders.h"

namespace {

// The first frame of a video as a picture of the working Pictures folder;
// empty when the video cannot be read.
CString FirstFramePicture(const CString& videoPath) {
  const CString pictures = orv::jobs::WorkingFolder(CSIDL_COMMON_PICTURES);
  if (pictures.IsEmpty()) return CString();
  const CString target = orv::jobs::JoinPath(pictures, L"first frame.png");
  return orv::loader::CaptureThumbnail(videoPath, target) ? target : CString();
}

}  // namespace

void CPictureCtrl::ShowVideoFrame(const CString& videoPath) {
  const CString frame = FirstFramePicture(videoPath);
  if (!frame.IsEmpty()) ShowPicture(frame);
}

void CPictureCtrl::ShowVideoFrameWithPlayIcon(const CString& videoPath) {
  const CString frame = FirstFramePicture(videoPath);
  if (frame.IsEmpty()) return;
  const CString install = orv::jobs::InstallFolder();
  const CString mark = install.IsEmpty() ? CString() : orv::jobs::JoinPath(install, L"play.png");
  const CString marked = orv::jobs::JoinPath(orv::jobs::WorkingFolder(CSIDL_COMMON_PICTURES), L"first frame play.bmp");
  if (orv::loader::WritePlayMarked(frame, mark, marked)) ShowPicture(marked);
}
