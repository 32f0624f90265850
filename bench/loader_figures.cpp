// orv-bench-loader: what adding files costs, the former way (an engine run
// per film-strip frame, the thumbnail through the image library) next to
// the loader's way (every picture from one open of the file, or one per
// lane), on the same generated clips in the same process. Each run is a
// whole add of its files as the program makes it: the add dialog's check,
// the row probe, the strip and the thumbnail. The two ways alternate;
// prints medians with min and max of wall and CPU time, the ratio, the date
// and the cores allowed.
//
//   build/bench/orv-bench-loader [--runs N] [--quick] [--cache DIR] [--old-set] [--former] [--strip-cost]
//
// The default clips are footage like a user's (bench/add_clips.h: grain,
// 720p30 at 4 Mb/s, 1080p30 at 8 Mb/s, a key frame every 250 pictures, AAC,
// every file a different clip), made once into $TMPDIR/orv-bench-cache/sets
// (DIR/sets with --cache, as orv-bench-add-x11 keeps them);
// the former way runs beside them only with --former (an engine run per
// strip frame of such footage takes minutes). --old-set takes the earlier
// nearly still clips (25 fps, about 0.1 Mb/s, copies of two clips) from DIR
// (default $TMPDIR/orv-bench-loader), both ways. --strip-cost prints what
// one strip costs on one core.
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/MediaLoader.h"
#include "app/frame_grab.h"
#include "app/frontend.h"
#include "app/probe.h"
#include "bench/add_clips.h"
#include "bench/loader_old_way.h"
#include "bench/strip_floor.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace fs = std::filesystem;

namespace {

using orv::bench::Of;
using orv::bench::Stats;
using orv::bench::Text;

struct Clip {
  std::string name;
  int width, height;
  double seconds;
};

struct Sample {
  double wall = 0, cpu = 0;
};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Sample Measure(const std::function<void()>& run) {
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  run();
  Sample s;
  s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.cpu = CpuSeconds() - cpu;
  return s;
}

// The add dialog's check of each file: its duration; for the loader the
// openings are kept, as the dialog's check keeps them.
std::vector<int> Check(const std::vector<CString>& files, bool keep = false) {
  std::vector<int> seconds;
  for (const CString& f : files) seconds.push_back(orv::probe::CheckFile(f, keep).seconds);
  return seconds;
}

void OldWay(const std::vector<CString>& files) {
  const std::vector<int> seconds = Check(files);
  for (size_t i = 0; i < files.size(); ++i) orv::bench::LoadFileOldWay(files[i], static_cast<int>(i), seconds[i]);
}

void NewWay(const std::vector<CString>& files) {
  LoadRequest request;
  request.paths = files;
  request.durations = Check(files, true);
  MediaLoader loader;
  loader.LoadPendingFiles(request);
}

// One file's strip on one core: the pictures decoded and the CPU time.
void StripCost(const CString& file, int seconds, const std::string& home) {
  const MediaLoader::StripPlan strip = MediaLoader::PlanStrip(seconds);
  const std::string folder = home + "/strip-cost";
  fs::remove_all(folder);
  fs::create_directories(folder);
  orv::loader::GrabPlan plan;
  plan.seconds = MediaLoader::StripSeconds(strip);
  plan.folder = CString::FromUtf8(folder.c_str());
  plan.threads = 1;
  orv::loader::GrabOutcome outcome;
  const Sample s = Measure([&] { outcome = orv::loader::GrabFrames(file, plan); });
  std::printf("| %s | %d | %d | %.3f | %.3f |\n", file.ToUtf8().c_str(), outcome.stripFrames, outcome.decoded, s.wall,
              s.cpu);
}

// Thread CPU seconds of one call, on the calling thread only.
double ThreadCpu(const std::function<void()>& run) {
  timespec a{}, b{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
  run();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
  return static_cast<double>(b.tv_sec - a.tv_sec) + static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
}

// Where one file's add goes, each step on one thread: the dialog's check,
// the opening with its stream read, the row probe, the thumbnail, the strip
// (with its openings, pictures decoded and the pictures it shows), the
// row's picture with the play mark, next to the decoding floors F_exact
// (what a frame-exact strip must decode) and F_full (every picture once).
void Breakdown(const CString& file, const std::string& home) {
  const orv::probe::FileCheck check = orv::probe::CheckFile(file);
  const double checkCpu = ThreadCpu([&] { orv::probe::CheckFile(file); });
  double openCpu = 0, rowCpu = 0;
  {
    AVFormatContext* fmt = nullptr;
    openCpu = ThreadCpu([&] {
      if (avformat_open_input(&fmt, file.ToUtf8().c_str(), nullptr, nullptr) >= 0) avformat_find_stream_info(fmt, nullptr);
    });
    if (fmt) {
      rowCpu = ThreadCpu([&] {
        CBrannochFrontEnd probe;
        probe.ProbeRowInfo(file, fmt);
      });
      avformat_close_input(&fmt);
    }
  }
  const std::string folder = home + "/breakdown";
  fs::remove_all(folder);
  fs::create_directories(folder);
  orv::loader::GrabPlan thumb;
  thumb.thumbnail = CString::FromUtf8((folder + "/thumb.png").c_str());
  thumb.threads = 1;
  orv::loader::GrabOutcome t;
  // The writer thread's share is not on this thread: the grab's own
  // figures are process CPU, measured alone.
  const double thumbCpu = Measure([&] { t = orv::loader::GrabFrames(file, thumb); }).cpu - openCpu;
  const MediaLoader::StripPlan strip = MediaLoader::PlanStrip(check.seconds);
  orv::loader::GrabPlan plan;
  plan.seconds = MediaLoader::StripSeconds(strip);
  plan.folder = CString::FromUtf8(folder.c_str());
  plan.threads = 1;
  orv::loader::GrabOutcome o;
  const double stripCpu = Measure([&] { o = orv::loader::GrabFrames(file, plan); }).cpu - openCpu;
  const double rowCpu2 = ThreadCpu([&] { MediaLoader::RowThumbnailOf(thumb.thumbnail, 0); });
  const orv::bench::DecodeFloor floor = orv::bench::MeasureDecodeFloor(file.ToUtf8(), plan.seconds, true);
  // The load takes over the check's opening: its own is not in the add.
  const double add = checkCpu + rowCpu + thumbCpu + stripCpu + rowCpu2;
  std::printf("| %s | %.3f | %.3f | %.3f | %.3f (%d) | %.3f | %.3f | %d | %d | %d | %.3f (%d) | %.3f (%d) | %.2f | %.2f |\n",
              fs::path(file.ToUtf8()).filename().c_str(), checkCpu, openCpu, rowCpu, thumbCpu, t.decoded, rowCpu2,
              stripCpu, o.stripFrames, o.openings, o.decoded, floor.exactCpu, floor.exactPictures, floor.fullCpu,
              floor.fullPictures, floor.exactCpu > 0 ? add / floor.exactCpu : 0.0,
              floor.fullCpu > 0 ? add / floor.fullCpu : 0.0);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  bool quick = false, oldSet = false, former = false, stripCost = false, breakdown = false, makeOnly = false;
  std::vector<std::string> sets = orv::bench::DefaultSets();
  std::string cache = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp")) +
                      "/orv-bench-loader";
  std::string setsCache;  // the sets' folders: DIR/sets and DIR/film, as orv-bench-add-x11 has them
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--quick") quick = true;
    else if (a == "--cache" && i + 1 < argc) cache = setsCache = argv[++i];
    else if (a == "--old-set") oldSet = former = true;
    else if (a == "--former") former = true;
    else if (a == "--strip-cost") stripCost = true;
    else if (a == "--breakdown") breakdown = true;
    else if (a == "--make") makeOnly = true;
    else if (a == "--sets" && i + 1 < argc) {
      sets.clear();
      std::string list = argv[++i];
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) sets.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else {
      std::fprintf(stderr,
                   "usage: %s [--runs N] [--quick] [--cache DIR] [--old-set] [--former] [--strip-cost] [--breakdown]\n"
                   "       [--sets k30,k60,...] [--make]\n",
                   argv[0]);
      return 2;
    }
  }
  av_log_set_level(AV_LOG_QUIET);
  // The program's working folders of its own, away from the user's.
  const std::string home = cache + "/home";
  fs::create_directories(home);
  for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) setenv(v, home.c_str(), 1);
  fs::create_directories(cache);

  struct Case {
    std::string name;
    std::vector<CString> files;
    int runs;
  };
  std::vector<Case> cases;
  if (oldSet) {
    const std::vector<Clip> clips = {{"720p-10s.mp4", 1280, 720, 10.0}, {"1080p-60s.mp4", 1920, 1080, 60.0}};
    for (const Clip& c : clips) {
      const std::string path = cache + "/" + c.name;
      if (fs::exists(path)) continue;
      std::fprintf(stderr, "making %s ...\n", path.c_str());
      std::string error;
      if (!orv::bench::MakeAddClip(path, c.width, c.height, c.seconds, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
      }
    }
    auto copies = [&](const std::string& clip, int n, const std::string& stem) {
      std::vector<CString> files;
      for (int i = 0; i < n; ++i) {
        const std::string p = cache + "/" + stem + std::to_string(i) + fs::path(clip).extension().string();
        if (!fs::exists(p)) fs::copy_file(cache + "/" + clip, p);
        files.push_back(CString::FromUtf8(p.c_str()));
      }
      return files;
    };
    cases = {
        {"1 clip, 10 s 720p", {CString::FromUtf8((cache + "/720p-10s.mp4").c_str())}, runs},
        {"1 clip, 60 s 1080p", {CString::FromUtf8((cache + "/1080p-60s.mp4").c_str())}, runs},
    };
    if (!quick) {
      std::vector<CString> thirty = copies("720p-10s.mp4", 26, "a720-");
      for (const CString& f : copies("1080p-60s.mp4", 4, "b1080-")) thirty.push_back(f);
      cases.push_back({"30 clips (26 × 10 s 720p, 4 × 60 s 1080p)", thirty, std::max(1, std::min(runs, 3))});
    }
  } else {
    const std::string tmp = std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : std::string("/tmp");
    for (const std::string& name : sets) {
      const orv::bench::ClipSet* set = orv::bench::FindSet(name);
      if (!set) {
        std::fprintf(stderr, "no clip set %s\n", name.c_str());
        return 2;
      }
      const std::string dir = (setsCache.empty() ? tmp + "/orv-bench-cache" : setsCache) +
                              (set->filmOfIssue55 ? "/film" : "/sets");
      fs::create_directories(dir);
      std::string error;
      if (!orv::bench::MakeClipSet(*set, dir, &error, quick ? "s" : "sl")) {
        std::fprintf(stderr, "%s: %s\n", dir.c_str(), error.c_str());
        return 1;
      }
      auto some = [&](int width, int n) {
        std::vector<CString> files;
        for (const orv::bench::FilmClip& c : orv::bench::ClipsOf(*set))
          if (c.width == width && static_cast<int>(files.size()) < n)
            files.push_back(CString::FromUtf8((dir + "/" + c.name).c_str()));
        return files;
      };
      const std::string t = set->title + ": ";
      cases.push_back({t + "1 × 10 s 720p", some(1280, 1), runs});
      if (!quick) {
        cases.push_back({t + "1 × 60 s 1080p", some(1920, 1), runs});
        cases.push_back({t + "30 × 10 s 720p", some(1280, 30), std::max(1, std::min(runs, 3))});
        cases.push_back({t + "5 × 60 s 1080p", some(1920, 5), std::max(1, std::min(runs, 3))});
      }
    }
    if (makeOnly) return 0;
  }

  if (breakdown) {
    std::printf("| file | check CPU s | open + streams (the check's, not in the add) | row probe | thumbnail (pictures) | row picture | strip | "
                "strip frames | openings | pictures decoded | F_exact (pictures) | F_full (pictures) | add ÷ F_exact | "
                "add ÷ F_full |\n|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Case& c : cases)
      if (c.files.size() == 1) Breakdown(c.files[0], home);
    return 0;
  }
  if (stripCost) {
    std::printf("| file | frames | pictures decoded | wall s | CPU s |\n|---|---|---|---|---|\n");
    for (const Case& c : cases)
      if (c.files.size() == 1) StripCost(c.files[0], Check(c.files)[0], home);
    return 0;
  }

  cpu_set_t allowed;
  const int cores = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof(date), "%Y-%m-%d", std::gmtime(&now));
  std::printf("\n%s, %d core%s allowed, wall and CPU seconds per add, median (min–max)\n\n", date, cores,
              cores == 1 ? "" : "s");
  std::printf("| files | runs | former wall | former CPU | loader wall | loader CPU | faster (wall, CPU) |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Case& c : cases) {
    std::vector<double> oldWall, oldCpu, newWall, newCpu;
    NewWay(c.files);  // warms the file cache for both
    for (int r = 0; r < c.runs; ++r) {
      // Alternated, so neither way gets the quieter moments.
      const bool oldFirst = r % 2 == 0;
      for (int k = 0; k < 2; ++k) {
        if ((k == 0) == oldFirst) {
          if (!former) continue;
          const Sample s = Measure([&] { OldWay(c.files); });
          oldWall.push_back(s.wall);
          oldCpu.push_back(s.cpu);
        } else {
          const Sample s = Measure([&] { NewWay(c.files); });
          newWall.push_back(s.wall);
          newCpu.push_back(s.cpu);
        }
      }
    }
    const Stats ow = Of(oldWall), oc = Of(oldCpu), nw = Of(newWall), nc = Of(newCpu);
    if (!former)
      std::printf("| %s | %d | – | – | %s | %s | – |\n", c.name.c_str(), c.runs, Text(nw).c_str(), Text(nc).c_str());
    else
      std::printf("| %s | %d | %s | %s | %s | %s | %.1f×, %.1f× |\n", c.name.c_str(), c.runs, Text(ow).c_str(),
                  Text(oc).c_str(), Text(nw).c_str(), Text(nc).c_str(), nw.median > 0 ? ow.median / nw.median : 0.0,
                  nc.median > 0 ? oc.median / nc.median : 0.0);
    std::fflush(stdout);
  }
  return 0;
}
