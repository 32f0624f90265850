/*
 * Answers Windows shell-folder requests with paths under the user's home and XDG directories. The
 * SHGetFolderPath entry points go through Resolve, which strips the flags and has ShellFolder name
 * and create the folder. A missing base folder travels as an empty string, handed on by Under,
 * until Resolve turns it into E_FAIL. The fonts folder is also filled with links to installed
 * faces, picked from one table. The clean-up helpers build on the same base folders, so moving one
 * changes what they delete or accept.
 */
#include "platform/sys/sysfolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/sys/fileapi.h"
#include "platform/sys/paths.h"
#include "platform/sys/strconv.h"

namespace orv::platform {

namespace {

// A relative value counts as unset, since paths built on it would depend on the current directory.
std::string AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] == '/' ? std::string(v) : std::string();
}

// An empty base gives an empty result, not a relative path: with neither a home folder nor
// XDG_DATA_HOME, ProgramDataFolder and the folders below it come out empty.
std::string Under(const std::string& base, const char* rel) {
  return base.empty() ? std::string() : join_path(base, std::string_view(rel));
}

// XDG_<NAME>_DIR from the environment or user-dirs.dirs; "" when not set.
std::string UserDir(const char* var) {
  if (std::string v = AbsoluteEnv(var); !v.empty()) return v;
  std::string text;
  if (!ReadWholeFile(join_path(XdgConfigHome(), std::string_view("user-dirs.dirs")), text)) return {};
  // The opening quote is part of the prefix, so an unquoted value does not match and is passed
  // over.
  const std::string prefix = std::string(var) + "=\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, prefix.size()) != prefix) continue;
    line.remove_prefix(prefix.size());
    std::size_t q = line.find('"');
    if (q == std::string_view::npos) continue;
    line = line.substr(0, q);
    // With HOME=/home/u, "$HOME/Docs" becomes /home/u/Docs, and "$HOME/" loses its slash and
    // becomes the home folder itself.
    if (line.substr(0, 5) == "$HOME") {
      std::string home = HomeFolder();
      if (home.empty()) return {};
      std::string out = home + std::string(line.substr(5));
      while (out.size() > 1 && out.back() == '/') out.pop_back();
      return out;
    }
    // A relative or empty value is skipped and the search goes on with later lines.
    if (!line.empty() && line.front() == '/') return std::string(line);
  }
  return {};
}

// Pairs a requested file name with substitutes in order of preference. Unused slots of faces are
// null, and FreeFaceFor stops at the first null.
struct FaceRule {
  const char* file;        // name asked for in the fonts folder
  const char* faces[3];    // installed faces, first found wins
};

constexpr const char* kSans = "liberation2/LiberationSans-Regular.ttf";
constexpr const char* kSansBold = "liberation2/LiberationSans-Bold.ttf";
constexpr const char* kSerif = "liberation2/LiberationSerif-Regular.ttf";
constexpr const char* kMono = "liberation2/LiberationMono-Regular.ttf";
constexpr const char* kDejaVu = "dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuBold = "dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kDejaVuSerif = "dejavu/DejaVuSerif.ttf";
constexpr const char* kDejaVuMono = "dejavu/DejaVuSansMono.ttf";

// Face names + ".ttf" as the watermark chains build them, in both spellings,
// and the Windows file names of the same faces.
constexpr FaceRule kFaces[] = {
    {"Arial.ttf", {kSans, kDejaVu}},
    {"arial.ttf", {kSans, kDejaVu}},
    {"arialbd.ttf", {kSansBold, kDejaVuBold}},
    {"Times New Roman.ttf", {kSerif, kDejaVuSerif}},
    {"times new roman.ttf", {kSerif, kDejaVuSerif}},
    {"times.ttf", {kSerif, kDejaVuSerif}},
    {"Verdana.ttf", {kDejaVu, kSans}},
    {"verdana.ttf", {kDejaVu, kSans}},
    {"Segoe UI.ttf", {kDejaVu, kSans}},
    {"segoe ui.ttf", {kDejaVu, kSans}},
    {"segoeui.ttf", {kDejaVu, kSans}},
    {"Tahoma.ttf", {kDejaVu, kSans}},
    {"tahoma.ttf", {kDejaVu, kSans}},
    {"Courier New.ttf", {kMono, kDejaVuMono}},
    {"cour.ttf", {kMono, kDejaVuMono}},
};

constexpr const char* kFontRoots[] = {"/usr/share/fonts/truetype/", "/usr/local/share/fonts/truetype/"};

bool IsRegularFile(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Points folder/name at target unless it already does; a file the user put
// there is left alone.
void EnsureLink(const std::string& folder, const std::string& name, const std::string& target) {
  const std::string path = join_path(folder, name);
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) return;
    // readlink cuts a long value off without an error. The spare bytes let a longer link show as
    // longer: for a 10-character target the buffer holds 12, so a 15-character link gives n = 12
    // and no false match.
    std::vector<char> buf(target.size() + 2);
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n == static_cast<ssize_t>(target.size()) && target.compare(0, target.size(), buf.data(), n) == 0) return;
  }
  // New link under a temporary name, then renamed over: never a moment without one.
  std::string tmp = join_path(folder, "." + name + ".link-" + std::to_string(::getpid()));
  ::unlink(tmp.c_str());
  if (::symlink(target.c_str(), tmp.c_str()) != 0) return;
  if (::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}

// Returns empty when the folder cannot be named or made. A rule with no installed face is passed
// over, and a link from an earlier call stays as it was.
std::string FontsFolder() {
  std::string folder = Under(ProgramDataFolder(), "fonts");
  if (folder.empty() || !MakeDirectories(folder)) return {};
  for (const FaceRule& rule : kFaces) {
    std::string target = FreeFaceFor(rule.file);
    if (!target.empty()) EnsureLink(folder, rule.file, target);
  }
  return folder;
}

// S_OK with the native path, or a failure.
HRESULT Resolve(int csidlWithFlags, std::string& out) {
  // Flags go first so that a combined value still matches: 0x8014 (CSIDL_FONTS with
  // CSIDL_FLAG_CREATE) becomes 0x0014.
  const int csidl = csidlWithFlags & ~CSIDL_FLAG_MASK;
  out.clear();
  // ShellFolder returns an empty string both for an unknown folder and for one that cannot be
  // made; this list tells E_INVALIDARG from E_FAIL. A folder added to ShellFolder must be added
  // here too.
  switch (csidl) {
    case CSIDL_COMMON_VIDEO:
    case CSIDL_COMMON_PICTURES:
    case CSIDL_COMMON_MUSIC:
    case CSIDL_FONTS:
    case CSIDL_PERSONAL:
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
    case CSIDL_PROFILE:
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
      out = ShellFolder(csidl, true);
      return out.empty() ? E_FAIL : S_OK;
    default:
      return E_INVALIDARG;
  }
}

}  // namespace

std::string HomeFolder() {
  if (std::string h = AbsoluteEnv("HOME"); !h.empty()) return h;
  std::vector<char> buf(16384);
  struct passwd pw;
  struct passwd* res = nullptr;
  // getpwuid_r can return 0 with res null when the user has no entry, so both are checked. The
  // strings of pw lie in buf, and the returned std::string copies pw_dir before buf is freed.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir &&
      res->pw_dir[0] == '/')
    return res->pw_dir;
  return {};
}

std::string XdgConfigHome() {
  std::string v = AbsoluteEnv("XDG_CONFIG_HOME");
  return v.empty() ? Under(HomeFolder(), ".config") : v;
}
std::string XdgDataHome() {
  std::string v = AbsoluteEnv("XDG_DATA_HOME");
  return v.empty() ? Under(HomeFolder(), ".local/share") : v;
}
std::string XdgCacheHome() {
  std::string v = AbsoluteEnv("XDG_CACHE_HOME");
  return v.empty() ? Under(HomeFolder(), ".cache") : v;
}
std::string ProgramDataFolder() { return Under(XdgDataHome(), "orvandel"); }

std::string ShellFolder(int csidl, bool create) {
  std::string f;
  switch (csidl & ~CSIDL_FLAG_MASK) {
    case CSIDL_COMMON_VIDEO: f = Under(ProgramDataFolder(), "work/Videos"); break;
    case CSIDL_COMMON_PICTURES: f = Under(ProgramDataFolder(), "work/Pictures"); break;
    case CSIDL_COMMON_MUSIC: f = Under(ProgramDataFolder(), "work/Music"); break;
    // Returns early because FontsFolder creates the folder itself; without create, no link is
    // touched.
    case CSIDL_FONTS: return create ? FontsFolder() : Under(ProgramDataFolder(), "fonts");
    case CSIDL_PERSONAL:
      f = UserDir("XDG_DOCUMENTS_DIR");
      if (f.empty()) f = Under(HomeFolder(), "Documents");
      break;
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      f = UserDir("XDG_DESKTOP_DIR");
      if (f.empty()) f = Under(HomeFolder(), "Desktop");
      break;
    case CSIDL_PROFILE: f = HomeFolder(); break;
    case CSIDL_APPDATA: f = XdgConfigHome(); break;
    case CSIDL_LOCAL_APPDATA: f = XdgDataHome(); break;
    default: return {};
  }
  if (create && !f.empty() && !MakeDirectories(f)) return {};
  return f;
}

bool EnsurePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  std::string parent(folder_of(path));
  if (!parent.empty() && !MakeDirectories(parent)) return false;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat does not follow a link in the last part, so a link to a folder is refused even when its
  // target belongs to the user.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  // An existing folder is tightened: mode 0755 & 077 leaves 055, so it is set to 0700.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

int RemoveStaleWorkingFiles() {
  namespace fs = std::filesystem;
  int removed = 0;
  for (const char* rel : {"work/Videos", "work/Pictures", "work/Music"}) {
    const std::string folder = Under(ProgramDataFolder(), rel);
    struct stat st;
    // A working folder replaced by a link is not ours to empty.
    if (folder.empty() || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    std::error_code ec;
    // The entries are gathered first, because deleting while the iterator walks the folder could
    // make it skip some.
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(fs::path(folder), ec), end; !ec && it != end; it.increment(ec))
      entries.push_back(it->path());
    for (const fs::path& entry : entries) {
      std::error_code e2;
      // remove_all counts nested items too, so this adds one per top-level entry. On an error it
      // returns the largest uintmax_t, which is above 0, hence the test of e2.
      if (fs::remove_all(entry, e2) > 0 && !e2) ++removed;
    }
  }
  return removed;
}

bool IsInsideProgramFolders(const std::string& path, const std::vector<std::string>& extraRoots) {
  auto resolved = [](const std::string& p) -> std::string {
    char* r = ::realpath(p.c_str(), nullptr);
    if (!r) return {};
    std::string out = r;
    std::free(r);
    return out;
  };
  std::string name(file_name_of(path));
  // The last part is not resolved below, so "." and ".." are refused: they do not name an entry of
  // the folder that gets checked.
  if (path.empty() || path[0] != '/' || name.empty() || name == "." || name == "..") return false;
  // Just the containing folder is resolved, so a link is judged by where it lies and not by its
  // target.
  const std::string folder = resolved(std::string(folder_of(path)));
  if (folder.empty()) return false;
  std::vector<std::string> roots = extraRoots;
  roots.push_back(ProgramDataFolder());
  roots.push_back(Under(XdgCacheHome(), "orvandel"));
  for (const std::string& root : roots) {
    if (root.empty()) continue;
    const std::string r = resolved(root);
    // A root that does not exist matches nothing. A root of "/" is dropped, or entries directly in
    // "/" would pass.
    if (r.empty() || r == "/") continue;
    // The added '/' makes the match end at a whole folder name: root /d/orvandel covers files in
    // /d/orvandel/work but not in /d/orvandel2. The root itself does not match its own entry,
    // since its containing folder is /d.
    if (folder == r || folder.compare(0, r.size() + 1, r + "/") == 0) return true;
  }
  return false;
}

std::string FreeFaceFor(const std::string& faceFileName) {
  for (const FaceRule& rule : kFaces) {
    if (faceFileName != rule.file) continue;
    for (const char* face : rule.faces) {
      if (!face) break;
      // Both roots are tried before the next face, so for Arial.ttf Liberation in the second root
      // beats DejaVu in the first.
      for (const char* root : kFontRoots) {
        std::string p = std::string(root) + face;
        if (IsRegularFile(p)) return p;
      }
    }
  }
  return {};
}

}  // namespace orv::platform

using namespace orv::platform;

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR path) {
  if (!path) return E_INVALIDARG;
  // Emptied before a later step can fail, so a caller that ignores the result reads an empty
  // string.
  path[0] = 0;
  std::string f;
  HRESULT hr = Resolve(csidl, f);
  if (FAILED(hr)) return hr;
  if (f.size() >= MAX_PATH) return E_FAIL;
  std::memcpy(path, f.c_str(), f.size() + 1);
  return hr;
}

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  std::string f;
  HRESULT hr = Resolve(csidl, f);
  if (FAILED(hr)) return hr;
  std::wstring w = from_utf8(f);
  // The limit counts wide characters here, not UTF-8 bytes, so a path with accented letters can
  // fit here and be too long for SHGetFolderPathA.
  if (w.size() >= MAX_PATH) return E_FAIL;
  std::wmemcpy(path, w.c_str(), w.size() + 1);
  return hr;
}

BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR path, int csidl, BOOL create) {
  (void)create;  // every folder is created on demand
  return SHGetFolderPathA(owner, csidl, nullptr, 0, path) == S_OK;
}
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create) {
  (void)create;
  return SHGetFolderPathW(owner, csidl, nullptr, 0, path) == S_OK;
}

int SHCreateDirectoryExA(HWND, LPCSTR path, const SECURITY_ATTRIBUTES*) {
  if (!path || path[0] != '/') return static_cast<int>(ERROR_BAD_PATHNAME);
  struct stat st;
  if (::stat(path, &st) == 0) return static_cast<int>(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
  if (MakeDirectories(path, 0777)) return static_cast<int>(ERROR_SUCCESS);
  // errno is read right after the failing call; a call put in between could change it.
  return static_cast<int>(Win32ErrorFromErrno(errno, path));
}
int SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* sa) {
  if (!path) return static_cast<int>(ERROR_BAD_PATHNAME);
  return SHCreateDirectoryExA(owner, to_utf8(path).c_str(), sa);
}
