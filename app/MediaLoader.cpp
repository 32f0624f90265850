#include "app/MediaLoader.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/BrannochApp.h"
#include "app/frame_grab.h"
#include "app/frontend.h"
#include "app/jobs_common.h"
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

CString MediaLoader::ThumbnailPathOf(int index) {
  const CString folder = orv::jobs::WorkingFolder(CSIDL_COMMON_PICTURES);
  if (folder.IsEmpty()) return CString();
  CString name;
  name.Format(L"%d.png", index);
  return orv::jobs::JoinPath(folder, name);
}

CString MediaLoader::CreateThumbnail(const CString& path, int index) {
  const CString target = ThumbnailPathOf(index);
  if (target.IsEmpty()) return CString();
  orv::loader::GrabPlan plan;
  plan.thumbnail = target;
  return orv::loader::GrabFrames(path, plan).thumbnail ? target : CString();
}

CString MediaLoader::PlaceholderThumbnail() {
  const CString install = orv::jobs::InstallFolder();
  return install.IsEmpty() ? CString() : orv::jobs::JoinPath(install, L"dummy.bmp");
}

CString MediaLoader::RowThumbnailOf(const CString& frame, int index) {
  if (frame.IsEmpty()) return PlaceholderThumbnail();
  const CString music = orv::jobs::WorkingFolder(CSIDL_COMMON_MUSIC);
  if (music.IsEmpty()) return PlaceholderThumbnail();
  CString name;
  name.Format(L"%d.png", index);
  const CString target = orv::jobs::JoinPath(music, name);
  const CString install = orv::jobs::InstallFolder();
  const CString mark = install.IsEmpty() ? CString() : orv::jobs::JoinPath(install, L"play.png");
  return orv::loader::WritePlayMarked(frame, mark, target) ? target : PlaceholderThumbnail();
}

std::vector<int> MediaLoader::StripSeconds(const StripPlan& plan) {
  std::vector<int> seconds;
  for (int j = 0; j < plan.frames; ++j) seconds.push_back(StripFrameSecond(plan, j));
  return seconds;
}

namespace {

// Waits while the stop question is open; true when the load is to stop.
bool WaitAndCheckStop() {
  CBrannochApp& app = App();
  while (app.m_bWorkPaused == 1 && app.m_bAbortRequested == 0) Sleep(20);
  return app.m_bAbortRequested == 1;
}

}  // namespace

namespace {

// The cores this process may run on.
int UsableCores() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return 1;
  return std::max(1, CPU_COUNT(&allowed));
}

// One file's pictures, grabbed on a thread of its own while the loader
// waits for the files before it.
struct FileGrab {
  orv::loader::GrabPlan plan;
  MediaLoader::StripPlan strip;
  std::atomic<int> handled{0};
  orv::loader::GrabOutcome outcome;
  std::thread worker;
};

}  // namespace

int MediaLoader::LoadPendingFiles(const LoadRequest& request) {
  CBrannochApp& app = App();
  const int total = static_cast<int>(request.paths.size());
  const int first = std::max(0, request.first);
  if (first >= total) return 0;
  // A few files at once within the cores; each decoder then keeps to one.
  // Fewer files than cores share the rest out among their key-frame groups.
  const int cores = UsableCores();
  const int lanes = std::min({cores, total - first, 8});
  std::vector<std::unique_ptr<LoadedRow>> rows(static_cast<std::size_t>(total));
  std::vector<std::unique_ptr<FileGrab>> grabs(static_cast<std::size_t>(total));
  std::atomic<int> shown{-1};  // the file the progress window names
  const HWND progress = request.progress;

  // Probes file i here (the row texts go through the application object),
  // then starts its grab.
  auto start = [&](int i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const CString& path = request.paths[k];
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

    auto grab = std::make_unique<FileGrab>();
    FileGrab* g = grab.get();
    g->plan.thumbnail = ThumbnailPathOf(i);
    g->plan.threads = lanes > 1 ? 1 : 0;
    g->plan.lanes = std::max(1, std::min(cores, 8) / lanes);
    // An audio-only file has no film strip, but a row.
    if (row->videoStream >= 0) g->strip = PlanStrip(k < request.durations.size() ? request.durations[k] : 0);
    if (g->strip.frames > 0) {
      g->plan.folder = StripFolderOf(path);
      if (!g->plan.folder.IsEmpty()) {
        CreateDirectoryW(g->plan.folder.GetString(), nullptr);  // an existing folder is reused
        g->plan.seconds = StripSeconds(g->strip);
      }
    }
    rows[k] = std::move(row);
    grabs[k] = std::move(grab);
    g->worker = std::thread([g, i, path, progress, &shown] {
      g->outcome = orv::loader::GrabFrames(path, g->plan, [&](int handled) {
        g->handled = handled;
        if (handled > 0 && shown == i) PostProgressBar(progress, handled, g->strip.range);
        return !WaitAndCheckStop();
      });
    });
  };

  int handled = 0;
  int next = first;
  for (int i = first; i < total; ++i) {
    if (WaitAndCheckStop()) break;
    const std::size_t k = static_cast<std::size_t>(i);
    const CString& path = request.paths[k];
    PostProgressText(progress, kProgressLine, CString(L"Adding File: ") + orv::jobs::FileNameOf(path));
    CString counter;
    counter.Format(L"(%d/%d)", i + 1, total);
    PostProgressText(progress, kProgressCounter, counter);
    while (next < total && next < i + lanes) start(next++);

    FileGrab& g = *grabs[k];
    shown = i;
    if (!g.plan.seconds.empty()) PostProgressBar(progress, g.handled, g.strip.range);
    g.worker.join();
    if (!g.plan.seconds.empty()) PostProgressBar(progress, g.handled, g.strip.range);
    // A stop leaves this file and the ones after it out.
    if (g.outcome.stopped || WaitAndCheckStop()) break;
    std::unique_ptr<LoadedRow> posted = std::move(rows[k]);
    if (g.outcome.thumbnail) posted->frame = g.plan.thumbnail;
    posted->thumbnail = RowThumbnailOf(posted->frame, i);
    grabs[k].reset();
    ++handled;
    if (::PostMessage(request.notify, WM_ADD_LIST_ROW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(posted.get())))
      posted.release();
  }
  // After a stop: the grabs still on end at their next frame; the files
  // that get no row leave no thumbnail behind.
  for (std::unique_ptr<FileGrab>& g : grabs) {
    if (!g) continue;
    if (g->worker.joinable()) g->worker.join();
    if (g->outcome.thumbnail) DeleteFileW(g->plan.thumbnail);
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

UINT ProbeFilesThread(LPVOID param) {
  std::unique_ptr<ProbeRequest> request(static_cast<ProbeRequest*>(param));
  int valid = 0;
  for (const CString& path : request->paths) {
    if (valid >= request->room) break;
    if (WaitAndCheckStop()) {
      request->stopped = true;
      break;
    }
    request->checks.push_back(orv::probe::CheckFile(path));
    if (request->checks.back().valid) ++valid;
  }
  if (WaitAndCheckStop()) request->stopped = true;
  if (::PostMessage(request->notify, WM_FILES_PROBED, 0, reinterpret_cast<LPARAM>(request.get()))) request.release();
  return 0;
}
