/*
 * Parks opened demuxer contexts in one process-wide list, each with its path and the identity its
 * file had on disk when parked. Ownership passes from the caller to the list and on to whoever
 * takes the opening. One mutex guards the list; stat calls and closing run outside it.
 */
#include "app/kept_openings.h"

#include <sys/stat.h>

#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace orv::loader {

namespace {

// Each holds a file descriptor and the packets the stream reading kept.
constexpr std::size_t kMostKept = 48;

struct Kept {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
  AVFormatContext* fmt = nullptr;
};

std::mutex& KeptLock() {
  static std::mutex m;
  return m;
}

std::vector<Kept>& KeptList() {
  // Never deleted, so the list stays usable during static destruction at exit.
  static auto* kept = new std::vector<Kept>;
  return *kept;
}

bool Identify(const std::string& path, Kept* out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  out->device = st.st_dev;
  out->inode = st.st_ino;
  out->size = st.st_size;
  out->changed = st.st_mtim;
  return true;
}

// Device and inode expose a file replaced under the same path, size and time one rewritten in
// place.
bool Same(const Kept& a, const Kept& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && a.changed.tv_sec == b.changed.tv_sec &&
         a.changed.tv_nsec == b.changed.tv_nsec;
}

}  // namespace

void KeepOpening(const CString& path, AVFormatContext* fmt) {
  if (!fmt) return;
  Kept k;
  k.path = path.ToUtf8();
  k.fmt = fmt;
  if (Identify(k.path, &k)) {
    std::lock_guard<std::mutex> hold(KeptLock());
    if (KeptList().size() < kMostKept) {
      KeptList().push_back(k);
      return;
    }
  }
  avformat_close_input(&k.fmt);
}

AVFormatContext* TakeOpening(const CString& path) {
  Kept now;
  now.path = path.ToUtf8();
  Kept found;
  {
    std::lock_guard<std::mutex> hold(KeptLock());
    std::vector<Kept>& list = KeptList();
    // A path kept twice has two entries; the older is taken and the other stays.
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->path == now.path) {
        found = *it;
        list.erase(it);
        break;
      }
  }
  if (!found.fmt) return nullptr;
  if (!Identify(now.path, &now) || !Same(now, found)) {
    avformat_close_input(&found.fmt);
    return nullptr;
  }
  return found.fmt;
}

void DropOpenings() {
  std::vector<Kept> dropped;
  {
    std::lock_guard<std::mutex> hold(KeptLock());
    // Swapping empties the list under the lock, so the closing below holds up no other thread.
    dropped.swap(KeptList());
  }
  for (Kept& k : dropped) avformat_close_input(&k.fmt);
}

}  // namespace orv::loader
