#include "app/MediaLoader.h"

#include <cstdio>
#include <memory>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/jobs_common.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysfolders.h"

namespace {

constexpr int kMaxStripFrames = 300;
// The progress window's first line and counter (template 227).
constexpr UINT kProgressText = WM_APP + 0x220;
constexpr int kProgressLine = 1249;
constexpr int kProgressCounter = 1252;

void PostProgressText(HWND progress, int id, const CString& text) {
  if (!progress) return;
  auto copy = std::make_unique<CString>(text);
  if (::PostMessage(progress, kProgressText, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(copy.get())))
    copy.release();
}

}  // namespace

int MediaLoader::StripFrameCount(int durationSeconds) {
  if (durationSeconds <= 0) return 0;
  const int frames = durationSeconds / 3 + 1;
  return frames > kMaxStripFrames ? kMaxStripFrames : frames;
}

CString MediaLoader::CreateThumbnail(const CString& path, int index) {
  const CString folder = orv::jobs::WorkingFolder(CSIDL_COMMON_PICTURES);
  if (folder.IsEmpty()) return CString();
  // OpenCV's FFmpeg backend reads the file as a file: the default backend
  // took names for pipeline descriptions.
  cv::VideoCapture capture(path.ToUtf8(), cv::CAP_FFMPEG);
  cv::Mat frame;
  if (!capture.isOpened() || !capture.read(frame) || frame.empty()) return CString();
  cv::Mat small;
  cv::resize(frame, small, cv::Size(309, 210), 0, 0, cv::INTER_LINEAR);
  CString name;
  name.Format(L"%d.png", index);
  const CString target = orv::jobs::JoinPath(folder, name);
  const CString temporary = target + L".part.png";
  if (!cv::imwrite(temporary.ToUtf8(), small)) {
    DeleteFileW(temporary);
    return CString();
  }
  if (std::rename(temporary.ToUtf8().c_str(), target.ToUtf8().c_str()) != 0) {
    DeleteFileW(temporary);
    return CString();
  }
  return target;
}

int MediaLoader::LoadPendingFiles(const LoadRequest& request) {
  CBrannochApp& app = App();
  const int total = static_cast<int>(request.paths.size());
  int handled = 0;
  for (int i = request.first; i < total; ++i) {
    while (app.m_bWorkPaused == 1 && app.m_bAbortRequested == 0) Sleep(20);
    if (app.m_bAbortRequested == 1) break;
    const CString& path = request.paths[static_cast<std::size_t>(i)];
    PostProgressText(request.progress, kProgressLine, CString(L"Adding File: ") + orv::jobs::FileNameOf(path));
    CString counter;
    counter.Format(L"(%d/%d)", i + 1, total);
    PostProgressText(request.progress, kProgressCounter, counter);

    app.m_strInfoName.Empty();
    app.m_strInfoTime.Empty();
    app.m_strInfoResolution.Empty();
    app.m_strInfoSize.Empty();
    CBrannochFrontEnd probe;
    probe.ProbeRowInfo(path);
    auto row = std::make_unique<LoadedRow>();
    row->index = i;
    row->path = path;
    row->name = orv::jobs::FileNameOf(path);
    row->time = app.m_strInfoTime;
    row->resolution = app.m_strInfoResolution;
    row->size = app.m_strInfoSize;
    row->videoStream = probe.m_nProbedVideoStream;
    row->audioStream = probe.m_nProbedAudioStream;
    row->thumbnail = CreateThumbnail(path, i);
    ++handled;
    if (::PostMessage(request.notify, WM_ADD_LIST_ROW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(row.get())))
      row.release();
  }
  return handled;
}

UINT LoadFileThread(LPVOID param) {
  std::unique_ptr<LoadRequest> request(static_cast<LoadRequest*>(param));
  CBrannochApp& app = App();
  MediaLoader own;
  MediaLoader* loader = app.m_pMediaLoader ? app.m_pMediaLoader : &own;
  const int handled = loader->LoadPendingFiles(*request);
  ::PostMessage(request->notify, WM_LOAD_FINISHED, static_cast<WPARAM>(handled), 0);
  return 0;
}
