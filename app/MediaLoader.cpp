#include "app/MediaLoader.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <memory>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "app/BrannochApp.h"
#include "app/frontend.h"
#include "app/jobs_common.h"
#include "app/jobs_grab_gif_meta.h"
#include "engine/ffmpeg.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/sysfolders.h"

namespace {

// The progress window's first line and counter (template 227).
constexpr UINT kProgressText = WM_APP + 0x220;
constexpr int kProgressLine = 1249;
constexpr int kProgressCounter = 1252;

// The bar's position and range (the progress window's WM_PROGRESS_BAR).
constexpr UINT kProgressBar = WM_APP + 0x222;

void PostProgressBar(HWND progress, int pos, int range) {
  if (progress) ::PostMessage(progress, kProgressBar, static_cast<WPARAM>(pos), static_cast<LPARAM>(range));
}

void PostProgressText(HWND progress, int id, const CString& text) {
  if (!progress) return;
  auto copy = std::make_unique<CString>(text);
  if (::PostMessage(progress, kProgressText, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(copy.get())))
    copy.release();
}

}  // namespace

MediaLoader::MediaLoader() : m_pJob(std::make_unique<TranscodeJob>()) {}

MediaLoader::~MediaLoader() = default;

std::atomic<int32_t>* MediaLoader::PrepareJob() {
  m_pJob->mode = TRANSCODE_MODE_SILENT;
  return &m_pJob->mode;
}

MediaLoader::StripPlan MediaLoader::PlanStrip(int d) {
  StripPlan plan;
  if (d <= 0) return plan;
  if (d < 180)
    plan.step = 2;
  else if (d > 180 && d < 360)
    plan.step = 5;
  else if (d > 360 && d < 540)
    plan.step = 10;
  else if (d > 540 && d < 720)
    plan.step = 15;
  else
    plan.step = 25;
  // Frames j = 0, 1, ... while j * (step + 1) < d; in 64 bits, d may be huge.
  const long long frames = (static_cast<long long>(d) + plan.step) / (plan.step + 1);
  plan.frames = static_cast<int>(std::min<long long>(frames, kMaxStripFrames));
  plan.range = std::min(d / plan.step, kMaxStripFrames);
  return plan;
}

int MediaLoader::StripFrameSecond(const StripPlan& plan, int index) {
  return index == 0 ? 1 : index * (plan.step + 1) - 1;
}

CString MediaLoader::StripFolderOf(const CString& path) {
  const CString pictures = orv::jobs::WorkingFolder(CSIDL_COMMON_PICTURES);
  if (pictures.IsEmpty()) return CString();
  return orv::jobs::JoinPath(pictures, orv::jobs::FileNameOf(path));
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

namespace {

// Waits while the stop question is open; true when the load is to stop.
bool WaitAndCheckStop() {
  CBrannochApp& app = App();
  while (app.m_bWorkPaused == 1 && app.m_bAbortRequested == 0) Sleep(20);
  return app.m_bAbortRequested == 1;
}

}  // namespace

MediaLoader::Strip MediaLoader::ExtractStripFrames(const CString& path, int durationSeconds, HWND progress) {
  const StripPlan plan = PlanStrip(durationSeconds);
  if (plan.frames == 0) return Strip::Done;
  const CString folder = StripFolderOf(path);
  if (folder.IsEmpty()) return Strip::Done;
  CreateDirectoryW(folder.GetString(), nullptr);  // an existing folder is reused
  PostProgressBar(progress, 0, plan.range);
  for (int j = 0; j < plan.frames; ++j) {
    if (WaitAndCheckStop()) return Strip::Stopped;
    EngineArgList list = orv::jobs::FrameGrabArgv(path, folder, j, StripFrameSecond(plan, j));
    std::vector<std::string> args;
    for (const CString& a : list) args.push_back(a.ToUtf8());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int result = ffmpeg_main(m_pJob.get(), static_cast<int>(args.size()), argv.data());
    PostProgressBar(progress, j + 1, plan.range);
    if (App().m_bAbortRequested == 1) return Strip::Stopped;
    if (result == TRANSCODE_ABORT) return Strip::Aborted;
  }
  return Strip::Done;
}

int MediaLoader::LoadPendingFiles(const LoadRequest& request) {
  CBrannochApp& app = App();
  const int total = static_cast<int>(request.paths.size());
  int handled = 0;
  for (int i = request.first; i < total; ++i) {
    if (WaitAndCheckStop()) break;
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
    // An audio-only file has no film strip, but a row.
    if (row->videoStream >= 0) {
      const std::size_t k = static_cast<std::size_t>(i);
      const Strip strip = ExtractStripFrames(path, k < request.durations.size() ? request.durations[k] : 0,
                                             request.progress);
      // A stop leaves this file and the ones after it out. A grab the engine
      // gave up on only ends the strip: the file is still listed.
      if (strip == Strip::Stopped) break;
    }
    row->thumbnail = CreateThumbnail(path, i);
    // No row is handed over while the stop question is open; a Yes drops
    // this file with the rest.
    if (WaitAndCheckStop()) break;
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
