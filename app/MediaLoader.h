// The single media loader: probes added files, makes their thumbnails and
// extracts their film-strip frames (created by the main window's set-up).
#pragma once

#include "app/probe.h"
#include "platform/core/win_types.h"

class MediaLoader {
 public:
  MediaLoader() = default;

  int m_bCaptureFailed = 0;
  int m_nVideoStream = 0;
  int m_nAudioStream = 0;
  HWND m_hNotifyWnd = nullptr;
  int m_bNoVideo = 0;

  // Stream indices and the no-video flag of one file.
  void ReadMediaInfo(const CString& path) { ReadMediaInfoProbe(path, m_nVideoStream, m_nAudioStream, m_bNoVideo); }
};
