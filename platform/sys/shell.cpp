/*
 * Starts the desktop's opener program on behalf of ShellExecute callers. The entry points bring
 * their arguments to UTF-8 and meet in Execute, which checks the request, builds an argument
 * vector and passes it to the recorder if one is set, else to Spawn. Results travel as plain ints,
 * 42 for success or an SE_ERR_* code, and become an HINSTANCE only at the outer edge. Recorder and
 * opener are shared state behind one mutex, copied out before use.
 */
#include "platform/sys/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "platform/sys/paths.h"
#include "platform/sys/strconv.h"

extern char** environ;

namespace orv::platform {

namespace {

struct Config {
  std::mutex lock;
  ShellExecuteRecorder recorder;
  std::vector<std::string> opener{"xdg-open"};
};

// Allocated on first use and never freed, so it stays valid for calls made while static objects
// are destroyed at exit.
Config& Cfg() {
  static auto* c = new Config;
  return *c;
}

HINSTANCE Result(int code) { return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(code)); }

// Folds only A-Z, independent of the locale; bytes of multi-byte characters must match exactly.
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool HasScheme(std::string_view f) {
  if (f.substr(0, 7) == "mailto:") return true;
  std::size_t colon = f.find("://");
  if (colon == f.npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = f[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

bool IsFolder(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The args entries borrow the strings of argv, which must stay unchanged until posix_spawnp
// returns.
int Spawn(const std::vector<std::string>& argv, const std::string& dir) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  if (::posix_spawn_file_actions_init(&fa) != 0) return SE_ERR_OOM;
  // The folder change happens in the child only; this process keeps its current folder.
  if (!dir.empty()) ::posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  ::posix_spawn_file_actions_addclosefrom_np(&fa, 3);  // the opener inherits no lock or file of ours
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&fa);
  // posix_spawnp returns the error number itself. An opener not found in PATH gives ENOENT and so
  // SE_ERR_NOASSOC.
  if (rc != 0) return rc == ENOMEM ? SE_ERR_OOM : rc == EACCES ? SE_ERR_ACCESSDENIED : SE_ERR_NOASSOC;
  // Without a wait the finished child would stay a zombie. The pid is captured by value because
  // the thread outlives this frame.
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 42;
}

// The order of the checks decides which error wins: verb, then file, then folder, then target.
int Execute(const char* verb, const char* file, const char* params, const char* dir, int show) {
  const std::string_view v = verb ? verb : "";
  if (!(v.empty() || SameAscii(v, "open") || SameAscii(v, "explore"))) return SE_ERR_NOASSOC;
  if (!file || !*file) return SE_ERR_FNF;
  const std::string folder = dir ? dir : "";
  if (!folder.empty() && !IsFolder(folder)) return SE_ERR_PNF;

  std::string target = file;
  if (!HasScheme(target)) {
    // The child changes into the folder, so a relative target would be resolved a second time
    // there. With folder "docs" and file "a.txt", the target lies in "docs" under the current
    // folder.
    if (target[0] != '/') {
      std::string base = folder;
      if (base.empty() || base[0] != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) return SE_ERR_PNF;
        base = base.empty() ? std::string(cwd) : join_path(std::string_view(cwd), base);
      }
      target = join_path(base, target);
    }
    struct stat st;
    // lstat does not follow a final link, so a dangling link counts as existing.
    if (::lstat(target.c_str(), &st) != 0) {
      std::string parent(folder_of(target));
      return parent.empty() || IsFolder(parent) ? SE_ERR_FNF : SE_ERR_PNF;
    }
  }

  ShellExecuteCall call{verb ? verb : "", file, params ? params : "", folder, show, {}};
  ShellExecuteRecorder recorder;
  {
    // Copied under the lock but used after its release, so a recorder can call the setters without
    // deadlocking on this non-recursive mutex.
    std::lock_guard<std::mutex> lk(Cfg().lock);
    call.argv = Cfg().opener;
    recorder = Cfg().recorder;
  }
  call.argv.push_back(target);
  for (std::string& p : SplitCommandLine(call.parameters)) call.argv.push_back(std::move(p));
  if (recorder) {
    recorder(call);
    return 42;
  }
  return Spawn(call.argv, folder);
}

}  // namespace

void SetShellExecuteRecorder(ShellExecuteRecorder recorder) {
  std::lock_guard<std::mutex> lk(Cfg().lock);
  Cfg().recorder = std::move(recorder);
}

void SetShellOpener(std::vector<std::string> command) {
  std::lock_guard<std::mutex> lk(Cfg().lock);
  // An empty vector is never stored: the target would otherwise come first in argv and be run as
  // the program.
  Cfg().opener = command.empty() ? std::vector<std::string>{"xdg-open"} : std::move(command);
}

// Each pass of the outer loop builds one argument. The push at its end is unconditional, so ""
// yields an empty argument, and an unclosed quote runs to the end of the text.
std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (true) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < text.size()) {
      const char c = text[i];
      // A run of backslashes matters only before a quote. Three and a quote give one backslash and
      // a literal quote; two and a quote give one backslash, and the quote is left for the next
      // pass to toggle grouping. In C:\dir the backslash stays.
      if (c == '\\') {
        std::size_t n = 0;
        while (i < text.size() && text[i] == '\\') ++n, ++i;
        if (i < text.size() && text[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (c == '"') {
        if (quoted && i + 1 < text.size() && text[i + 1] == '"') {  // "" inside quotes: a literal quote
          arg.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && (c == ' ' || c == '\t')) break;
      arg.push_back(c);
      ++i;
    }
    out.push_back(std::move(arg));
  }
  return out;
}

}  // namespace orv::platform

using namespace orv::platform;

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show) {
  return Result(Execute(verb, file, parameters, directory, show));
}

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show) {
  // These locals own the text the pointers below refer to, so they must live until Execute
  // returns.
  const std::string v = utf8_arg(verb), f = utf8_arg(file), p = utf8_arg(parameters), d = utf8_arg(directory);
  return Result(Execute(utf8_arg_ptr(verb, v), utf8_arg_ptr(file, f), utf8_arg_ptr(parameters, p),
                        utf8_arg_ptr(directory, d), show));
}

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  info->hInstApp = ShellExecuteW(info->hwnd, info->lpVerb, info->lpFile, info->lpParameters, info->lpDirectory,
                                 info->nShow);
  const auto code = reinterpret_cast<INT_PTR>(info->hInstApp);
  if (code > 32) return TRUE;
  // Translates the codes Execute can return; SE_ERR_NOASSOC takes the last branch.
  SetLastError(code == SE_ERR_FNF   ? ERROR_FILE_NOT_FOUND
               : code == SE_ERR_PNF ? ERROR_PATH_NOT_FOUND
               : code == SE_ERR_ACCESSDENIED ? ERROR_ACCESS_DENIED
               : code == SE_ERR_OOM ? ERROR_NOT_ENOUGH_MEMORY
                                    : ERROR_NO_ASSOCIATION);
  return FALSE;
}
