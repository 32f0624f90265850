/*
 * Implements Win32-style file calls on Linux system calls, turning errno values into Win32
 * last-error codes. The W entry points convert names to UTF-8 and hand over to the A forms or to
 * the same shared helper, so the real work happens on native byte strings. Open files and
 * directory searches live as shared objects in two handle tables guarded by one mutex, and a call
 * looks its object up under the lock and then works on it outside. Copies and whole-file writes
 * that replace a target build a temporary file beside it and rename it into place. During static
 * initialization CloseSystemHandle is registered as the closer for CloseHandle.
 */
#include "platform/sys/fileapi.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/handle_table.h"
#include "platform/core/platform_internal.h"
#include "platform/sys/mutex.h"
#include "platform/sys/paths.h"
#include "platform/sys/strconv.h"

using orv::platform::detail::HandleTable;

namespace orv::platform {

namespace {

// A null name becomes an empty string here, so entry points that must reject null test for it
// before converting.
std::string Native(LPCWSTR p) { return p ? to_utf8(p) : std::string(); }

// Tells a missing folder from a missing file after ENOENT. For "x/y.txt" with no folder "x" it
// returns true; a bare "y.txt" has no folder part and returns false, since it is relative to the
// current folder.
bool ParentMissing(std::string_view path) {
  std::string parent(folder_of(path));
  if (parent.empty()) return false;
  struct stat st;
  return ::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

// Always returns false, so a caller can write "return Fail(errno, path)" in a BOOL or bool
// function. The error arrives by value because the mapping may call stat, which can overwrite
// errno.
bool Fail(int err, std::string_view path = {}) {
  SetLastError(Win32ErrorFromErrno(err, path));
  return false;
}

// FILETIME counts 100 ns ticks from 1601, so the seconds are shifted by the epoch difference,
// scaled by 10,000,000, and the nanoseconds divided by 100. Unix time 0 gives 116444736000000000
// ticks, split into high 0x019DB1DE and low 0xD53E8000. Times before 1601 are clamped to 0.
FILETIME ToFileTime(const struct timespec& ts) {
  constexpr std::int64_t kEpochDiff = 11644473600LL;  // 1601 -> 1970, seconds
  const std::int64_t ticks = (static_cast<std::int64_t>(ts.tv_sec) + kEpochDiff) * 10000000LL + ts.tv_nsec / 100;
  const auto u = static_cast<std::uint64_t>(ticks < 0 ? 0 : ticks);
  return FILETIME{static_cast<DWORD>(u & 0xFFFFFFFF), static_cast<DWORD>(u >> 32)};
}

// Expects a stat taken without following links, otherwise the link branch cannot be reached. The
// name is the last path part alone. A file ".rc" with mode 0444 gives READONLY | HIDDEN = 3.
DWORD AttributesOf(const struct stat& st, std::string_view name) {
  DWORD a = 0;
  if (S_ISLNK(st.st_mode)) {
    a |= FILE_ATTRIBUTE_REPARSE_POINT;
  } else if (S_ISDIR(st.st_mode)) {
    a |= FILE_ATTRIBUTE_DIRECTORY;
  } else if (!S_ISREG(st.st_mode)) {
    a |= FILE_ATTRIBUTE_SYSTEM;
  }
  // Links are left out because their own permission bits say nothing about whether the target can
  // be written.
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= FILE_ATTRIBUTE_HIDDEN;
  // NORMAL stands alone: it is returned just when no other bit was set, as for a writable "a.txt".
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// ---- copying ----

bool CopyContent(int in, int out) {
  std::vector<char> buf(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // write may accept fewer bytes than asked, so the rest of the block is sent again from the
    // offset reached.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf.data() + off, static_cast<size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      off += w;
    }
  }
}

// Owns one descriptor and closes it on scope exit, which covers the early error returns. Copying
// is deleted because two owners would close the same number twice, possibly after it had been
// reused for another file.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

// Returns a template whose XXXXXX mkostemp overwrites in place, so callers pass a modifiable
// buffer and use the string afterwards as the real name. Staying in the target's folder keeps the
// final rename within one file system, where it can replace the target in a single step.
std::string TempNameIn(std::string_view target) {
  // Built in one step: assigning "." afterwards trips a false -Wrestrict in g++ 12.
  std::string_view folder = folder_of(target);
  return join_path(folder.empty() ? std::string(".") : std::string(folder), std::string(".orv-tmp-XXXXXX"));
}

// Copies to a new file, in place (failIfExists) or through a temporary file.
bool CopyRegular(const std::string& src, const std::string& dst, bool failIfExists) {
  Fd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return Fail(errno, src);
  struct stat st;
  if (::fstat(in.fd, &st) != 0) return Fail(errno, src);
  // Opening a folder read-only succeeds on Linux, so it has to be refused here; EISDIR maps to
  // ERROR_ACCESS_DENIED.
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  // Drops set-user-ID and set-group-ID and adds owner write: a source with mode 04555 yields 0755,
  // and 0444 yields 0644.
  const mode_t mode = (st.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID)) | S_IWUSR;
  // Captured before the content is read, because reading may itself update the source's access
  // time.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};

  if (failIfExists) {
    // O_EXCL makes the existence check and the creation one step, and it refuses a dangling link
    // as well. EEXIST is handled apart because the general mapping would give ERROR_ALREADY_EXISTS
    // instead of ERROR_FILE_EXISTS.
    Fd out(::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (out.fd < 0) {
      if (errno == EEXIST) {
        SetLastError(ERROR_FILE_EXISTS);
        return false;
      }
      return Fail(errno, dst);
    }
    // The mode given to open is cut by the umask, so fchmod sets the exact bits. If either step
    // fails the partial file is removed; errno is saved first because unlink may change it.
    if (!CopyContent(in.fd, out.fd) || ::fchmod(out.fd, mode) != 0) {
      const int err = errno;
      ::unlink(dst.c_str());
      return Fail(err, dst);
    }
    ::futimens(out.fd, times);
    return true;
  }

  struct stat dstSt;
  // lstat rather than stat: a link that points at a folder is not itself a folder, so it passes
  // and is replaced by the rename.
  if (::lstat(dst.c_str(), &dstSt) == 0 && S_ISDIR(dstSt.st_mode)) return Fail(EISDIR);
  std::string tmp = TempNameIn(dst);
  Fd out(::mkostemp(tmp.data(), O_CLOEXEC));
  if (out.fd < 0) return Fail(errno, dst);
  // The rename comes last, once content, mode and times are in place, so a failure in an earlier
  // step leaves the old target as it was and costs only the temporary file.
  if (!CopyContent(in.fd, out.fd) || ::fchmod(out.fd, mode) != 0 || ::futimens(out.fd, times) != 0 ||
      ::rename(tmp.c_str(), dst.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return Fail(err, dst);
  }
  return true;
}

// ---- find ----

bool WildMatch(std::wstring_view pat, std::wstring_view name) {
  auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
  std::size_t p = 0, n = 0, starP = std::wstring_view::npos, starN = 0;
  while (n < name.size()) {
    // The star test precedes the literal comparison, so a '*' in the pattern acts as a wildcard
    // even where the name itself contains one.
    if (p < pat.size() && pat[p] == L'*') {
      starP = p++;
      starN = n;
    } else if (p < pat.size() && (pat[p] == L'?' || fold(pat[p]) == fold(name[n]))) {
      ++p, ++n;
    } else if (starP != std::wstring_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == L'*') ++p;
  // The name is used up; after trailing stars are skipped, any pattern text left over means no
  // match.
  return p == pat.size();
}

bool PatternMatches(std::wstring_view pat, std::wstring_view name) {
  if (WildMatch(pat, name)) return true;
  // "x.*" also matches "x" (and so "*.*" matches every name)
  if (pat.size() >= 2 && pat.substr(pat.size() - 2) == L".*" && name.find(L'.') == name.npos)
    return WildMatch(pat.substr(0, pat.size() - 2), name);
  return false;
}

struct FindEntry {
  std::string name;  // native
  DWORD attributes;
  struct stat st;
};

// State behind a find handle: a snapshot of the matches, filled once by CollectMatches. Later
// steps just advance the index and never go back to the directory.
struct FindObject {
  std::vector<FindEntry> entries;
  std::size_t next = 0;  // entry returned by the next FindNextFile
};

constexpr unsigned kFindTag = 0xC;
constexpr unsigned kFileTag = 0xD;

// One lock for both handle tables. It and the tables are allocated once and never freed, so code
// running during static destruction can still use them.
std::mutex& TablesMutex() {
  static auto* m = new std::mutex;
  return *m;
}
HandleTable<FindObject, kFindTag>& FindTable() {
  static auto* t = new HandleTable<FindObject, kFindTag>;
  return *t;
}

// Fills out with at least one entry on true, which lets FindFirst read entry 0 unchecked; on false
// the last error is set. A pattern with nothing after its last '/' finds nothing.
bool CollectMatches(const std::string& pattern, std::vector<FindEntry>& out) {
  std::string folder(folder_of(pattern));
  std::string part(file_name_of(pattern));
  if (part.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  const std::string dirPath = folder.empty() ? std::string(".") : folder;
  // Without wildcards the name is looked up directly, with no directory scan, so its case must
  // match exactly on a case-sensitive file system.
  if (part.find_first_of("*?") == std::string::npos) {
    struct stat st;
    if (::lstat(pattern.c_str(), &st) != 0) return Fail(errno, pattern);
    out.push_back(FindEntry{part, AttributesOf(st, part), st});
    return true;
  }
  DIR* dir = ::opendir(dirPath.c_str());
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
    return false;
  }
  const int dfd = ::dirfd(dir);
  const std::wstring wpat = from_utf8(part);
  while (dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (!PatternMatches(wpat, from_utf8(name))) continue;
    struct stat st;
    // Resolves the name relative to the open directory, so the entry examined belongs to the
    // folder being listed even if its path is renamed meanwhile. Links are described, not
    // followed.
    if (::fstatat(dfd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished meanwhile
    out.push_back(FindEntry{std::move(name), 0, st});
    // Set after the push because the name has been moved into the entry; the local string can no
    // longer be relied on.
    out.back().attributes = AttributesOf(st, out.back().name);
  }
  ::closedir(dir);
  auto rank = [](const std::string& n) { return n == "." ? 0 : n == ".." ? 1 : 2; };
  std::sort(out.begin(), out.end(), [&](const FindEntry& a, const FindEntry& b) {
    if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
    const int c = ::strcasecmp(a.name.c_str(), b.name.c_str());
    // Names equal apart from case fall back to byte order, so "A" comes before "a" and the result
    // does not depend on readdir's order.
    return c != 0 ? c < 0 : a.name < b.name;
  });
  if (out.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  return true;
}

// Fills the fields that the W and A structures share; the Fill overloads add the name. The
// creation time is a copy of the last write time.
template <class Data>
void FillCommon(const FindEntry& e, Data* d) {
  d->dwFileAttributes = e.attributes;
  d->ftLastWriteTime = ToFileTime(e.st.st_mtim);
  d->ftLastAccessTime = ToFileTime(e.st.st_atim);
  d->ftCreationTime = d->ftLastWriteTime;
  // Folders report size 0. Other sizes are split into two halves: 5 GiB is 0x140000000, giving
  // high 1 and low 0x40000000.
  const auto size = static_cast<std::uint64_t>(S_ISDIR(e.st.st_mode) ? 0 : e.st.st_size);
  d->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFF);
  d->dwReserved0 = S_ISLNK(e.st.st_mode) ? IO_REPARSE_TAG_SYMLINK : 0;
  d->dwReserved1 = 0;
  d->cAlternateFileName[0] = 0;
}

void Fill(const FindEntry& e, WIN32_FIND_DATAW* d) {
  FillCommon(e, d);
  std::wstring w = from_utf8(e.name);
  w.resize(std::min<std::size_t>(w.size(), MAX_PATH - 1));
  std::copy(w.begin(), w.end(), d->cFileName);
  d->cFileName[w.size()] = 0;
}

void Fill(const FindEntry& e, WIN32_FIND_DATAA* d) {
  FillCommon(e, d);
  // Leaves room for the terminator, then steps back while the first dropped byte is a UTF-8
  // continuation byte. With MAX_PATH 260, 258 ASCII bytes followed by a two-byte character start
  // at n = 259 and end at 258, dropping that character whole.
  std::size_t n = std::min<std::size_t>(e.name.size(), MAX_PATH - 1);
  while (n < e.name.size() && n > 0 && (static_cast<unsigned char>(e.name[n]) & 0xC0) == 0x80) --n;
  std::memcpy(d->cFileName, e.name.data(), n);
  d->cFileName[n] = 0;
}

// Entry 0 goes straight to the caller, so the stored index starts at 1. The directory is read
// before the lock is taken, which keeps slow disk work from blocking other handle calls.
template <class Data>
HANDLE FindFirst(const std::string& pattern, Data* data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  auto obj = std::make_shared<FindObject>();
  if (!CollectMatches(pattern, obj->entries)) return INVALID_HANDLE_VALUE;
  Fill(obj->entries[0], data);
  obj->next = 1;
  std::lock_guard<std::mutex> lk(TablesMutex());
  std::uintptr_t h = FindTable().Insert(std::move(obj));
  if (!h) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(h);
}

template <class Data>
BOOL FindNext(HANDLE find, Data* data) {
  // The shared pointer keeps the search alive after the lock is released, even if another thread
  // closes the handle in the meantime.
  std::shared_ptr<FindObject> obj;
  {
    std::lock_guard<std::mutex> lk(TablesMutex());
    obj = FindTable().Get(detail::handle_value(find));
  }
  if (!obj || !data) {
    SetLastError(obj ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The index is not moved at the end, so repeated calls keep returning ERROR_NO_MORE_FILES.
  if (obj->next >= obj->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(obj->entries[obj->next++], data);
  return TRUE;
}

// ---- file handles ----

struct FileObject {
  int fd = -1;
  std::string deleteOnClose;
  ~FileObject() {
    if (fd >= 0) ::close(fd);
    if (!deleteOnClose.empty()) ::unlink(deleteOnClose.c_str());
  }
};

HandleTable<FileObject, kFileTag>& FileTable() {
  static auto* t = new HandleTable<FileObject, kFileTag>;
  return *t;
}

// Looks up a handle and sets ERROR_INVALID_HANDLE when it is unknown, so callers just return FALSE
// on null. The result must be held for the whole operation, as it keeps the descriptor open.
std::shared_ptr<FileObject> GetFile(HANDLE h) {
  std::shared_ptr<FileObject> f;
  {
    std::lock_guard<std::mutex> lk(TablesMutex());
    f = FileTable().Get(detail::handle_value(h));
  }
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

HANDLE OpenFile(const std::string& name, DWORD access, DWORD disposition, DWORD flags) {
  const bool rd = access & (GENERIC_READ | GENERIC_ALL | 0x1u);
  const bool wr = access & (GENERIC_WRITE | GENERIC_ALL | 0x2u | 0x4u);
  // Access that names neither reading nor writing still opens read-only, since open needs some
  // mode.
  int o = O_CLOEXEC | (rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW: o |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: o |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: o |= O_CREAT; break;
    case TRUNCATE_EXISTING: o |= O_TRUNC; break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // POSIX leaves O_TRUNC on a read-only open unspecified, so CREATE_ALWAYS and TRUNCATE_EXISTING
  // require write access.
  if ((o & O_TRUNC) && !wr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  struct stat before;
  // Has to be sampled before open, because O_CREAT would make the file exist either way.
  const bool existed = ::stat(name.c_str(), &before) == 0;
  auto obj = std::make_shared<FileObject>();
  obj->fd = ::open(name.c_str(), o, 0666);
  if (obj->fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : Win32ErrorFromErrno(errno, name));
    return INVALID_HANDLE_VALUE;
  }
  // Recorded after the open succeeded; set earlier, a failed open would delete the existing file
  // when obj is destroyed.
  if (flags & FILE_FLAG_DELETE_ON_CLOSE) obj->deleteOnClose = name;
  std::uintptr_t h;
  {
    std::lock_guard<std::mutex> lk(TablesMutex());
    h = FileTable().Insert(std::move(obj));
  }
  if (!h) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return INVALID_HANDLE_VALUE;
  }
  const bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  // Done last so that no earlier step overwrites it: success also reports through the last error,
  // and a freshly created file clears any stale code.
  SetLastError(reportExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(h);
}

}  // namespace

// Several errno values share one code, and unlisted ones become ERROR_ACCESS_DENIED. The path
// matters for ENOENT alone; without it the answer is ERROR_FILE_NOT_FOUND. Callers needing another
// code, such as ERROR_FILE_EXISTS for EEXIST, test errno before calling.
DWORD Win32ErrorFromErrno(int err, std::string_view path) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ParentMissing(path) ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EIO: return ERROR_WRITE_FAULT;
    default: return ERROR_ACCESS_DENIED;
  }
}

std::int64_t FileLength(std::string_view path) {
  struct stat st;
  // The view need not end in a zero byte, so it is copied into a string for stat. A folder also
  // gives -1.
  if (::stat(std::string(path).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return st.st_size;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.fd < 0) return false;
  // The old content is dropped once the file is open: a failed open leaves out untouched, while a
  // failed read leaves the part read so far.
  out.clear();
  char buf[1 << 14];
  for (;;) {
    ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

bool WriteFileAtomically(const std::string& path, std::string_view content, unsigned mode) {
  std::string tmp = TempNameIn(path);
  Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (fd.fd < 0) return false;
  // mkostemp creates the file with mode 0600, so the requested bits are set explicitly, unaffected
  // by the umask.
  bool ok = ::fchmod(fd.fd, mode) == 0;
  for (std::size_t off = 0; ok && off < content.size();) {
    ssize_t w = ::write(fd.fd, content.data() + off, content.size() - off);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) ok = false;
    else off += static_cast<std::size_t>(w);
  }
  // fsync precedes the rename so that the new name does not point at data still waiting to reach
  // the disk.
  ok = ok && ::fsync(fd.fd) == 0 && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    const int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
  }
  return ok;
}

bool MakeDirectories(const std::string& path, unsigned mode) {
  struct stat st;
  if (path.empty()) return false;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  std::string parent(folder_of(path));
  // Creates parents first: for "a/b/c" with only "a" present, "a/b" is made and then "a/b/c". The
  // comparison with path ends the recursion where a path is its own parent.
  if (!parent.empty() && parent != path && !MakeDirectories(parent, mode)) return false;
  if (::mkdir(path.c_str(), mode) == 0) return true;
  // Another process may have created the folder after the stat above; that counts as success as
  // long as it is a folder.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Tries the file table first, then the mutex code, after releasing the table lock. Search handles
// are not looked up in their table here; they are closed with FindClose.
bool CloseSystemHandle(HANDLE handle) {
  {
    std::lock_guard<std::mutex> lk(TablesMutex());
    if (FileTable().Remove(detail::handle_value(handle))) return true;
  }
  return detail::CloseMutexIfOurs(handle);
}

namespace {
// CloseHandle (the message core) hands the handles it does not know to us.
[[maybe_unused]] const bool g_closerSet = (detail::SetSystemHandleCloser(&CloseSystemHandle), true);
}  // namespace

}  // namespace orv::platform

using namespace orv::platform;

BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists) {
  if (!existingName || !newName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CopyRegular(existingName, newName, failIfExists != FALSE);
}
BOOL CopyFileW(LPCWSTR existingName, LPCWSTR newName, BOOL failIfExists) {
  if (!existingName || !newName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return CopyRegular(Native(existingName), Native(newName), failIfExists != FALSE);
}

BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags) {
  if (!existingName || !newName || (flags & MOVEFILE_DELAY_UNTIL_REBOOT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat src;
  if (::lstat(existingName, &src) != 0) return Fail(errno, existingName);
  const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  int rc;
  if (replace) {
    struct stat dst;
    // Replacing a folder is refused up front, since rename could otherwise put a folder in place
    // of an empty one.
    if (::lstat(newName, &dst) == 0 && S_ISDIR(dst.st_mode)) return Fail(EACCES);
    rc = ::rename(existingName, newName);
  } else {
    // RENAME_NOREPLACE lets the kernel check for the target and rename in one step.
    rc = ::renameat2(AT_FDCWD, existingName, AT_FDCWD, newName, RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {  // file system without the flag
      struct stat dst;
      if (::lstat(newName, &dst) == 0) {
        errno = EEXIST;
      } else {
        rc = ::rename(existingName, newName);
      }
    }
  }
  if (rc == 0) return TRUE;
  // rename cannot cross file systems, so a regular file is copied and the source removed after the
  // copy succeeded. Folders, links and other kinds end in ERROR_NOT_SAME_DEVICE.
  if (errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && S_ISREG(src.st_mode)) {
    if (!CopyRegular(existingName, newName, !replace)) return FALSE;
    ::unlink(existingName);
    return TRUE;
  }
  // The source was found above, so ENOENT is judged by the target's folder.
  return Fail(errno, newName);
}
BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
  if (!existingName || !newName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return MoveFileExA(Native(existingName).c_str(), Native(newName).c_str(), flags);
}
BOOL MoveFileA(LPCSTR existingName, LPCSTR newName) {
  return MoveFileExA(existingName, newName, MOVEFILE_COPY_ALLOWED);
}
BOOL MoveFileW(LPCWSTR existingName, LPCWSTR newName) {
  return MoveFileExW(existingName, newName, MOVEFILE_COPY_ALLOWED);
}

BOOL DeleteFileA(LPCSTR name) {
  if (!name) return Fail(EINVAL);
  struct stat st;
  if (::lstat(name, &st) != 0) return Fail(errno, name);
  // lstat does not report a link to a folder as a folder, so such a link goes on to unlink.
  if (S_ISDIR(st.st_mode)) return Fail(EACCES);
  return ::unlink(name) == 0 ? TRUE : Fail(errno, name);
}
BOOL DeleteFileW(LPCWSTR name) { return name ? DeleteFileA(Native(name).c_str()) : Fail(EINVAL); }

BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  if (!name) return Fail(EINVAL);
  if (::mkdir(name, 0777) == 0) return TRUE;
  // ENOENT from mkdir means a missing parent, so it is turned into ENOTDIR to yield
  // ERROR_PATH_NOT_FOUND.
  return Fail(errno == ENOENT ? ENOTDIR : errno, name);
}
BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES sa) {
  return name ? CreateDirectoryA(Native(name).c_str(), sa) : Fail(EINVAL);
}

BOOL RemoveDirectoryA(LPCSTR name) {
  if (!name) return Fail(EINVAL);
  if (::rmdir(name) == 0) return TRUE;
  if (errno == ENOTDIR) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  // POSIX lets rmdir report a non-empty folder as either EEXIST or ENOTEMPTY; both end as
  // ERROR_DIR_NOT_EMPTY.
  return Fail(errno == EEXIST ? ENOTEMPTY : errno, name);
}
BOOL RemoveDirectoryW(LPCWSTR name) { return name ? RemoveDirectoryA(Native(name).c_str()) : Fail(EINVAL); }

DWORD GetFileAttributesA(LPCSTR name) {
  struct stat st;
  if (!name || ::lstat(name, &st) != 0) {
    Fail(name ? errno : EINVAL, name ? name : "");
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(st, file_name_of(std::string_view(name)));
}
DWORD GetFileAttributesW(LPCWSTR name) {
  if (!name) {
    Fail(EINVAL);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesA(Native(name).c_str());
}

BOOL GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (!name || !info || level != GetFileExInfoStandard) return Fail(EINVAL);
  struct stat st;
  if (::lstat(name, &st) != 0) return Fail(errno, name);
  auto* d = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  FindEntry e{std::string(file_name_of(std::string_view(name))), 0, st};
  e.attributes = AttributesOf(st, e.name);
  WIN32_FIND_DATAA tmp;
  // Goes through a temporary find record so that times, size and attributes agree with what a
  // directory search reports.
  FillCommon(e, &tmp);
  d->dwFileAttributes = tmp.dwFileAttributes;
  d->ftCreationTime = tmp.ftCreationTime;
  d->ftLastAccessTime = tmp.ftLastAccessTime;
  d->ftLastWriteTime = tmp.ftLastWriteTime;
  d->nFileSizeHigh = tmp.nFileSizeHigh;
  d->nFileSizeLow = tmp.nFileSizeLow;
  return TRUE;
}
BOOL GetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  return name ? GetFileAttributesExA(Native(name).c_str(), level, info) : Fail(EINVAL);
}

BOOL PathFileExistsA(LPCSTR path) {
  struct stat st;
  return path && ::lstat(path, &st) == 0 ? TRUE : FALSE;
}
BOOL PathFileExistsW(LPCWSTR path) { return path ? PathFileExistsA(Native(path).c_str()) : FALSE; }

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern) {
    Fail(EINVAL);
    return INVALID_HANDLE_VALUE;
  }
  return FindFirst(pattern, data);
}
HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
  if (!pattern) {
    Fail(EINVAL);
    return INVALID_HANDLE_VALUE;
  }
  return FindFirst(Native(pattern), data);
}
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data) { return FindNext(find, data); }
BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) { return FindNext(find, data); }
BOOL FindClose(HANDLE find) {
  std::lock_guard<std::mutex> lk(TablesMutex());
  if (FindTable().Remove(detail::handle_value(find))) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                   HANDLE) {
  if (!name) {
    Fail(EINVAL);
    return INVALID_HANDLE_VALUE;
  }
  return OpenFile(name, access, disposition, flags);
}
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
  if (!name) {
    Fail(EINVAL);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(Native(name).c_str(), access, share, sa, disposition, flags, templateFile);
}

// Issues one successful read, so fewer bytes than asked may arrive. End of file is TRUE with a
// count of 0.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  if (overlapped || (!buffer && toRead)) return Fail(EINVAL);
  ssize_t n;
  do n = ::read(f->fd, buffer, toRead);
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (read) *read = 0;
    SetLastError(errno == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
    return FALSE;
  }
  if (read) *read = static_cast<DWORD>(n);
  return TRUE;
}

// Unlike ReadFile, loops until everything is written. On an error the count tells how much went
// out before it.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  if (overlapped || (!buffer && toWrite)) return Fail(EINVAL);
  DWORD done = 0;
  while (done < toWrite) {
    ssize_t w = ::write(f->fd, static_cast<const char*>(buffer) + done, toWrite - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) {
      if (written) *written = done;
      return Fail(errno);
    }
    done += static_cast<DWORD>(w);
  }
  if (written) *written = done;
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) return Fail(EINVAL);
  off_t pos = ::lseek(f->fd, static_cast<off_t>(distance.QuadPart), whence);
  if (pos < 0) return Fail(errno);
  if (newPosition) newPosition->QuadPart = pos;
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  LARGE_INTEGER d, out;
  // With a high part the two halves form one signed 64-bit distance: high -1 and low -10 combine
  // to -10. Without it the low part is sign-extended, so a negative LONG still moves backwards.
  d.QuadPart = distanceHigh ? static_cast<LONGLONG>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                    static_cast<DWORD>(distance))
                            : distance;
  if (!SetFilePointerEx(file, d, &out, method)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = out.HighPart;
  SetLastError(ERROR_SUCCESS);  // lets a caller tell a real 0xFFFFFFFF position from failure
  return out.LowPart;
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  // Seeking by 0 from the current position just reads it; ftruncate then cuts the file there, or
  // extends it with zeros, without moving the position.
  off_t pos = ::lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(f->fd, pos) != 0) return Fail(errno);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  return ::fsync(f->fd) == 0 ? TRUE : Fail(errno);
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  auto f = GetFile(file);
  if (!f) return FALSE;
  if (!size) return Fail(EINVAL);
  struct stat st;
  if (::fstat(f->fd, &st) != 0) return Fail(errno);
  size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(file, &s)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(s.HighPart);
  // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE, so the cleared error marks it as a real
  // size.
  SetLastError(ERROR_SUCCESS);
  return s.LowPart;
}

BOOL CloseFileHandle(HANDLE file) {
  std::lock_guard<std::mutex> lk(TablesMutex());
  if (FileTable().Remove(detail::handle_value(file))) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
