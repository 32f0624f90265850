#include "app/MediaLoader.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/BrannochApp.h"
#include "app/frame_grab.h"
#include "app/frontend.h"
#include "app/jobs_common.h"
#include "app/kept_openings.h"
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
  // A long file widens the step so that the capped strip still reaches its
  // end: the strip and its drag mapping span the whole duration.
  const long long perFrame = (static_cast<long long>(d) + kMaxStripFrames - 1) / kMaxStripFrames;
  plan.step = static_cast<int>(std::max<long long>(plan.step, perFrame - 1));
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

CString MediaLoader::AudioThumbnail() {
  const CString install = orv::jobs::InstallFolder();
  const CString audio = install.IsEmpty() ? CString() : orv::jobs::JoinPath(install, L"audio.bmp");
  return !audio.IsEmpty() && GetFileAttributesW(audio.GetString()) != INVALID_FILE_ATTRIBUTES ? audio
                                                                                              : PlaceholderThumbnail();
}

namespace {

// Where the row picture of file `index` goes; empty without a working Music
// folder.
CString RowPicturePathOf(int index) {
  const CString music = orv::jobs::WorkingFolder(CSIDL_COMMON_MUSIC);
  if (music.IsEmpty()) return CString();
  CString name;
  name.Format(L"%d.png", index);
  return orv::jobs::JoinPath(music, name);
}

CString PlayMarkPath() {
  const CString install = orv::jobs::InstallFolder();
  return install.IsEmpty() ? CString() : orv::jobs::JoinPath(install, L"play.png");
}

}  // namespace

CString MediaLoader::RowThumbnailOf(const CString& frame, int index, bool soundOnly) {
  if (frame.IsEmpty()) return soundOnly ? AudioThumbnail() : PlaceholderThumbnail();
  const CString target = RowPicturePathOf(index);
  if (target.IsEmpty()) return PlaceholderThumbnail();
  return orv::loader::WritePlayMarked(frame, PlayMarkPath(), target) ? target : PlaceholderThumbnail();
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

// An add opens a decoder per file, and each takes its picture buffers
// (megabytes each, zeroed) anew. Handed back to the system when a decoder
// closes, every one is faulted in again by the next: on a virtual machine
// that costs more than decoding a key frame. During a load freed memory
// stays in the process for the next decoder; it is given back after.
void KeepPictureMemory() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
  });
}

// A thread of the load's pool (and the picture writers it starts, which
// take its priority) gives way to the window: with every core decoding, a
// click waited for a decoder's time slice to end. A nicer thread loses
// nothing while the window is idle.
void YieldToTheWindow() {
  const id_t self = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, self);
  if (errno == 0) ::setpriority(PRIO_PROCESS, self, std::min(now + 5, 19));
}

// The cores this process may run on.
int UsableCores() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return 1;
  return std::max(1, CPU_COUNT(&allowed));
}

// One file of a load as the pool works on it; the counts and flags under
// the pool's lock.
struct FileWork {
  std::unique_ptr<LoadedRow> row;
  orv::loader::GrabPlan plan;
  MediaLoader::StripPlan strip;
  orv::loader::GrabSessionPtr grab;
  std::atomic<int> handled{0};
  orv::loader::GrabOutcome outcome;
  int pieces = 0, nextPiece = 0, piecesLeft = 0;
  bool begun = false;    // its pieces may be taken
  bool done = false;     // its pictures are written (or it was left out)
  bool skipped = false;  // left out by a stop
};

// The load's work queue: the files in order, each first probed and opened
// (its thumbnail taken), then its strip pieces; a thread of the pool takes
// a piece of the earliest file that has one left, else begins the next
// file, so no thread waits on a slow file while there is work.
struct LoadPool {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::unique_ptr<FileWork>> files;
  int nextFile = 0;
  int beginning = 0;  // files being probed and opened
  bool stopping = false;
};

}  // namespace

// The load that runs, as its entry points reach it.
struct MediaLoader::LoadRun {
  LoadPool& pool;
  HWND progress = nullptr;
  std::atomic<FileWork*> working{nullptr};  // the file the add loop is at
  std::atomic<int> range{0};                // its bar's span
};

int MediaLoader::UpdateExtractProgress(int position) {
  if (!m_pRun) return 0;
  if (App().m_bAbortRequested == 1) {
    {
      std::lock_guard<std::mutex> hold(m_pRun->pool.lock);
      m_pRun->pool.stopping = true;
    }
    m_pRun->pool.changed.notify_all();
  }
  PostProgressBar(m_pRun->progress, position, m_pRun->range);
  return 0;
}

int MediaLoader::ExtractStripFrames() {
  CBrannochApp& app = App();
  app.m_bFrameExtractAborted = 0;
  FileWork* f = m_pRun ? m_pRun->working.load() : nullptr;
  if (!f) return 0;
  // Read once the file is probed: its plan no longer changes.
  const bool strip = !f->plan.seconds.empty();
  std::unique_lock<std::mutex> hold(m_pRun->pool.lock);
  while (!f->done) {
    hold.unlock();
    if (strip) UpdateExtractProgress(f->handled);
    hold.lock();
    if (!f->done) m_pRun->pool.changed.wait_for(hold, std::chrono::milliseconds(200));
  }
  hold.unlock();
  if (strip) UpdateExtractProgress(f->handled);
  if (f->outcome.stopped) app.m_bFrameExtractAborted = 1;
  return 0;
}

int MediaLoader::LoadPendingFiles(const LoadRequest& request) {
  CBrannochApp& app = App();
  const int total = static_cast<int>(request.paths.size());
  const int first = std::max(0, request.first);
  if (first >= total) return 0;
  // A thread per core even for one file: its strip pieces share them.
  const int workers = std::min(UsableCores(), 8);
  KeepPictureMemory();
  const HWND progress = request.progress;
  LoadPool pool;
  LoadRun run{pool, progress};
  m_pRun = &run;
  pool.files.resize(static_cast<std::size_t>(total));
  for (int i = first; i < total; ++i) pool.files[static_cast<std::size_t>(i)] = std::make_unique<FileWork>();
  pool.nextFile = first;
  std::mutex probeLock;  // the row texts go through the application object
  const std::shared_ptr<orv::loader::PicturePools> pictures = orv::loader::MakePicturePools();

  // Probes file i and opens it for its pictures: the row probe reads the
  // grab's own opening, which reads the streams once for both.
  auto begin = [&](int i, FileWork& f) {
    const std::size_t k = static_cast<std::size_t>(i);
    const CString& path = request.paths[k];
    auto row = std::make_unique<LoadedRow>();
    row->index = i;
    row->path = path;
    row->name = orv::jobs::FileNameOf(path);
    auto probe_row = [&](AVFormatContext* opened) {
      std::lock_guard<std::mutex> hold(probeLock);
      app.m_strInfoName.Empty();
      app.m_strInfoTime.Empty();
      app.m_strInfoResolution.Empty();
      app.m_strInfoSize.Empty();
      CBrannochFrontEnd probe;
      if (opened) probe.ProbeRowInfo(path, opened);
      else probe.ProbeRowInfo(path);
      row->time = app.m_strInfoTime;
      row->resolution = app.m_strInfoResolution;
      row->size = app.m_strInfoSize;
      row->videoStream = probe.m_nProbedVideoStream;
      row->audioStream = probe.m_nProbedAudioStream;
    };
    // The plan once the row tells whether the file has pictures.
    auto plan_of = [&](orv::loader::GrabPlan& plan) {
      plan.thumbnail = ThumbnailPathOf(i);
      plan.rowPicture = RowPicturePathOf(i);
      plan.playMark = PlayMarkPath();
      plan.threads = total - first > 1 ? 1 : 0;
      plan.lanes = workers;
      plan.pools = pictures;
      // An audio-only file has no film strip, but a row.
      if (row->videoStream >= 0) f.strip = PlanStrip(k < request.durations.size() ? request.durations[k] : 0);
      if (f.strip.frames > 0) {
        plan.folder = StripFolderOf(path);
        if (!plan.folder.IsEmpty()) {
          CreateDirectoryW(plan.folder.GetString(), nullptr);  // an existing folder is reused
          plan.seconds = StripSeconds(f.strip);
        }
      }
    };
    bool probed = false;
    FileWork* g = &f;
    f.grab = orv::loader::BeginGrab(
        path, f.plan,
        [this, g, &run](int handled) {
          g->handled = handled;
          if (handled > 0 && run.working == g) UpdateExtractProgress(handled);
          return !WaitAndCheckStop();
        },
        [&](AVFormatContext* opened, orv::loader::GrabPlan& plan) {
          probe_row(opened);
          probed = true;
          plan_of(plan);
          f.plan = plan;
        });
    if (!probed) {
      // A file the grab cannot read still gets its row (and no pictures).
      probe_row(nullptr);
      plan_of(f.plan);
    }
    f.row = std::move(row);
    f.pieces = orv::loader::StripPieces(*f.grab);
  };
  auto finish = [](FileWork& f) {
    f.outcome = orv::loader::EndGrab(*f.grab);
    f.grab.reset();
  };

  auto work = [&] {
    YieldToTheWindow();
    std::unique_lock<std::mutex> hold(pool.lock);
    for (;;) {
      FileWork* f = nullptr;
      int piece = -1;
      for (int i = first; i < pool.nextFile && !f; ++i) {
        FileWork& w = *pool.files[static_cast<std::size_t>(i)];
        if (w.begun && w.nextPiece < w.pieces) {
          f = &w;
          piece = w.nextPiece++;
        }
      }
      if (f) {
        hold.unlock();
        orv::loader::RunStripPiece(*f->grab, piece);
        const bool last = [&] {
          std::lock_guard<std::mutex> again(pool.lock);
          return --f->piecesLeft == 0;
        }();
        if (last) finish(*f);
        hold.lock();
        if (last) {
          f->done = true;
          pool.changed.notify_all();
        }
        continue;
      }
      if (pool.nextFile < total && !pool.stopping) {
        const int i = pool.nextFile++;
        FileWork& w = *pool.files[static_cast<std::size_t>(i)];
        ++pool.beginning;
        hold.unlock();
        const bool stop = WaitAndCheckStop();
        if (!stop) begin(i, w);
        if (!stop && w.pieces == 0) finish(w);
        hold.lock();
        --pool.beginning;
        if (stop) {
          pool.stopping = true;
          w.skipped = true;
          w.done = true;
        } else {
          w.piecesLeft = w.pieces;
          w.begun = true;
          w.done = w.pieces == 0;
        }
        pool.changed.notify_all();
        continue;
      }
      // The last pieces may still come from files being opened.
      if (pool.beginning == 0) return;
      pool.changed.wait(hold);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < workers; ++t) threads.emplace_back(work);

  int handled = 0;
  for (int i = first; i < total; ++i) {
    if (WaitAndCheckStop()) break;
    const std::size_t k = static_cast<std::size_t>(i);
    const CString& path = request.paths[k];
    PostProgressText(progress, kProgressLine, CString(L"Adding File: ") + orv::jobs::FileNameOf(path));
    CString counter;
    counter.Format(L"(%d/%d)", i + 1, total);
    PostProgressText(progress, kProgressCounter, counter);
    FileWork& f = *pool.files[k];
    m_bNoVideo = 0;
    app.m_strWorkingFile = path;
    {
      // Until the pool has probed it; files left out by a stop never are.
      std::unique_lock<std::mutex> hold(pool.lock);
      while (!f.begun && !f.done && !(pool.stopping && pool.nextFile <= i))
        pool.changed.wait_for(hold, std::chrono::milliseconds(200));
      if (!f.begun) break;
    }
    run.range = f.strip.range;
    run.working = &f;
    // A file without pictures has no strip, and is done once probed.
    m_bNoVideo = f.row->videoStream < 0 ? 1 : 0;
    if (m_bNoVideo == 0) ExtractStripFrames();
    // A stop leaves this file and the ones after it out.
    if (f.outcome.stopped || WaitAndCheckStop()) break;
    std::unique_ptr<LoadedRow> posted = std::move(f.row);
    if (f.outcome.thumbnail) posted->frame = f.plan.thumbnail;
    posted->thumbnail = f.outcome.thumbnail && f.outcome.rowPicture
                            ? f.plan.rowPicture
                            : RowThumbnailOf(posted->frame, i, posted->videoStream < 0 && posted->audioStream >= 0);
    ++handled;
    if (::PostMessage(request.notify, WM_ADD_LIST_ROW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(posted.get())))
      posted.release();
    f.outcome.thumbnail = f.outcome.rowPicture = false;  // the row has them now
  }
  // After a stop: the pieces still on end at their next frame, no file is
  // begun; the files that get no row leave no thumbnail behind.
  {
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.stopping = true;
  }
  pool.changed.notify_all();
  for (std::thread& t : threads) t.join();
  m_pRun = nullptr;
  for (int i = first; i < total; ++i) {
    FileWork& f = *pool.files[static_cast<std::size_t>(i)];
    if (f.outcome.thumbnail) DeleteFileW(f.plan.thumbnail);
    if (f.outcome.rowPicture) DeleteFileW(f.plan.rowPicture);
  }
  // Files checked but not loaded (a stop, a file listed twice) leave theirs.
  orv::loader::DropOpenings();
  malloc_trim(0);
  return handled;
}

IMPLEMENT_DYNCREATE(LoadFileThread, CWinThread)

int LoadFileThread::Run() {
  if (!m_pRequest) return 0;
  m_pRequest->notify = m_hNotifyWnd;
  CBrannochApp& app = App();
  MediaLoader own;
  MediaLoader* loader = app.m_pMediaLoader ? app.m_pMediaLoader : &own;
  const int handled = loader->LoadPendingFiles(*m_pRequest);
  ::PostMessage(m_hNotifyWnd, WM_LOAD_FINISHED, static_cast<WPARAM>(handled), 0);
  m_pRequest.reset();
  return 0;
}

UINT ProbeFilesThread(LPVOID param) {
  std::unique_ptr<ProbeRequest> request(static_cast<ProbeRequest*>(param));
  // A round of files is checked side by side, one a core (each check decodes
  // a few pictures); the results are taken in order, so at most a round's
  // worth is checked past the room.
  const std::size_t lanes = static_cast<std::size_t>(std::min(UsableCores(), 8));
  KeepPictureMemory();
  // What an earlier check kept and no load took is stale now.
  orv::loader::DropOpenings();
  const std::vector<CString>& paths = request->paths;
  int valid = 0;
  for (std::size_t next = 0; next < paths.size() && valid < request->room;) {
    if (WaitAndCheckStop()) {
      request->stopped = true;
      break;
    }
    const std::size_t n = std::min(lanes, paths.size() - next);
    std::vector<orv::probe::FileCheck> round(n);
    std::vector<std::thread> others;
    for (std::size_t k = 1; k < n; ++k)
      others.emplace_back([&round, &paths, next, k] { round[k] = orv::probe::CheckFile(paths[next + k], true); });
    round[0] = orv::probe::CheckFile(paths[next], true);
    for (std::thread& t : others) t.join();
    for (std::size_t k = 0; k < n && valid < request->room; ++k) {
      request->checks.push_back(round[k]);
      if (round[k].valid) ++valid;
    }
    next += n;
  }
  if (WaitAndCheckStop()) request->stopped = true;
  if (request->stopped) orv::loader::DropOpenings();
  if (::PostMessage(request->notify, WM_FILES_PROBED, 0, reinterpret_cast<LPARAM>(request.get()))) request.release();
  return 0;
}
