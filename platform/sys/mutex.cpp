#include "platform/sys/mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/sys/fileapi.h"
#include "platform/core/handle_table.h"
#include "platform/core/platform_internal.h"
#include "platform/sys/paths.h"
#include "platform/sys/strconv.h"
#include "platform/sys/sysfolders.h"

namespace orv::platform {

namespace {

struct MutexState {
  std::string name;  // "" for an unnamed mutex
  int lockFd = -1;
  std::thread::id owner;  // guarded by Registry().lock
  DWORD recursion = 0;
  ~MutexState();
};

struct Registry {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<MutexState>> named;
  detail::HandleTable<MutexState, 0xE> handles;
};

Registry& Reg() {
  static auto* r = new Registry;  // never destroyed: handles may outlive statics
  return *r;
}

// Runs without Reg().lock held: every owner drops its last reference after
// releasing it.
MutexState::~MutexState() {
  if (lockFd >= 0) ::close(lockFd);  // ends this process's share of the lock
  if (!name.empty()) {
    std::lock_guard<std::mutex> lk(Reg().lock);
    auto it = Reg().named.find(name);
    if (it != Reg().named.end() && it->second.expired()) Reg().named.erase(it);
  }
}

std::string LockFileName(std::string_view name) {
  for (std::string_view prefix : {"Global\\", "Local\\"}) {
    if (name.substr(0, prefix.size()) == prefix) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  static const char* kHex = "0123456789abcdef";
  std::string out = "mutex-";
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
        c == '-') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  if (out.size() > 200) {  // keep under NAME_MAX: a prefix plus a stable hash
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ULL;
    std::string hash;
    for (int i = 0; i < 16; ++i) hash.push_back(kHex[(h >> (60 - 4 * i)) & 15]);
    out = out.substr(0, 150) + "~" + hash;
  }
  return out;
}

int OpenLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Takes this process's shared lock on the mutex's file; sets existed when
// another process holds it. Creators are serialised by the folder's gate lock,
// and only they ever take the exclusive lock, so the exclusive probe followed
// by the downgrade to shared cannot race with another creator.
int AcquireNamed(std::string_view name, bool& existed) {
  const std::string folder = MutexLockFolder();
  if (folder.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  const int gate = OpenLockFile(join_path(folder, std::string_view("gate.lock")));
  if (gate < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    return -1;
  }
  while (::flock(gate, LOCK_EX) != 0 && errno == EINTR) {
  }
  int fd = OpenLockFile(join_path(folder, LockFileName(name)));
  if (fd < 0) {
    SetLastError(Win32ErrorFromErrno(errno));
  } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    existed = false;
  } else if (errno == EWOULDBLOCK) {
    existed = true;
  } else {
    SetLastError(Win32ErrorFromErrno(errno));
    ::close(fd);
    fd = -1;
  }
  if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    SetLastError(Win32ErrorFromErrno(errno));
    ::close(fd);
    fd = -1;
  }
  ::close(gate);
  return fd;
}

HANDLE Insert(Registry& r, std::shared_ptr<MutexState> s) {
  std::uintptr_t h = r.handles.Insert(std::move(s));
  if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return reinterpret_cast<HANDLE>(h);
}

HANDLE Create(bool initialOwner, const std::string& name, bool openOnly) {
  Registry& r = Reg();
  std::shared_ptr<MutexState> state;  // declared first: dropped after the lock is released
  std::lock_guard<std::mutex> lk(r.lock);
  if (!name.empty()) {
    auto it = r.named.find(name);
    if (it != r.named.end()) state = it->second.lock();
    if (state) {  // already open in this process
      HANDLE h = Insert(r, state);
      if (h) SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
  }
  state = std::make_shared<MutexState>();
  bool existed = false;
  if (!name.empty()) {
    state->lockFd = AcquireNamed(name, existed);
    if (state->lockFd < 0) return nullptr;
    if (openOnly && !existed) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;  // state's destructor drops the lock
    }
    state->name = name;
    r.named[name] = state;
  }
  if (initialOwner && !existed) {
    state->owner = std::this_thread::get_id();
    state->recursion = 1;
  }
  HANDLE h = Insert(r, state);
  if (h) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

std::string MutexLockFolder() {
  // Beside the per-user data the locks guard (working folders, snapshots):
  // every session of the user, whatever its runtime folder, finds them there.
  if (const std::string data = ProgramDataFolder(); !data.empty()) {
    std::string f = join_path(data, std::string_view("locks"));
    if (EnsurePrivateFolder(f)) return f;
  }
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  if (rt && rt[0] == '/') {
    std::string f = join_path(std::string_view(rt), std::string_view("orvandel"));
    if (EnsurePrivateFolder(f)) return f;
  }
  std::string tmp = "/tmp/orvandel-" + std::to_string(::getuid());
  if (EnsurePrivateFolder(tmp)) return tmp;
  std::string cache = XdgCacheHome();
  if (!cache.empty()) {
    std::string f = join_path(cache, std::string_view("orvandel/locks"));
    if (EnsurePrivateFolder(f)) return f;
  }
  return {};
}

namespace detail {

bool CloseMutexIfOurs(HANDLE h) {
  std::shared_ptr<MutexState> s;  // declared first: dropped after the lock is released
  std::lock_guard<std::mutex> lk(Reg().lock);
  s = Reg().handles.Remove(detail::handle_value(h));
  return s != nullptr;
}

}  // namespace detail

namespace {
// CloseHandle (the message core) hands the handles it does not know to us.
[[maybe_unused]] const bool g_mutexCloserSet = (detail::SetSystemHandleCloser(&CloseSystemHandle), true);
}  // namespace

}  // namespace orv::platform

using namespace orv::platform;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  return Create(initialOwner != FALSE, name ? name : "", false);
}
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  return Create(initialOwner != FALSE, name ? to_utf8(name) : std::string(), false);
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE h = Create(false, to_utf8(name), true);
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL ReleaseMutex(HANDLE mutex) {
  std::lock_guard<std::mutex> lk(Reg().lock);
  MutexState* s = Reg().handles.Find(detail::handle_value(mutex));
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (s->recursion == 0 || s->owner != std::this_thread::get_id()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--s->recursion == 0) s->owner = std::thread::id();
  return TRUE;
}

BOOL CloseMutexHandle(HANDLE mutex) {
  if (detail::CloseMutexIfOurs(mutex)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
