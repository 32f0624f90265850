#include "app/job_outcome.h"

#include <cmath>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "app/jobs_common.h"
#include "app/probe.h"
#include "engine/ffmpeg.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/paths.h"

namespace orv::jobs {

namespace {

bool Exists(const CString& path) { return GetFileAttributesW(path.GetString()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const CString& path) {
  const DWORD a = GetFileAttributesW(path.GetString());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

CString FolderOf(const CString& path) { return CString(platform::folder_of(std::wstring_view(path.Str()))); }

// Inputs the run opens as files: what follows "-i", unless it is a protocol
// ("concat:", "lavfi" sources and the like) or a device.
std::vector<CString> FileInputs(const std::vector<CString>& args) {
  std::vector<CString> inputs;
  bool lavfi = false;
  for (std::size_t k = 1; k + 1 < args.size(); ++k) {
    if (args[k] == L"-f" && args[k + 1] == L"lavfi") lavfi = true;
    if (args[k] != L"-i") continue;
    const CString& in = args[k + 1];
    const bool local = !in.IsEmpty() && in.GetAt(0) == L'/';
    if (local && !lavfi) inputs.push_back(in);
    lavfi = false;
  }
  return inputs;
}

CString OutputOf(const std::vector<CString>& args) {
  if (args.size() < 2) return CString();
  const CString& out = args.back();
  return !out.IsEmpty() && out.GetAt(0) == L'/' ? out : CString();
}

CString FolderText(const CString& folder) {
  // A folder deleted since it was chosen is not one the user can unlock.
  if (!Exists(folder)) return L"The folder " + folder + L" no longer exists.";
  return L"The folder " + folder + L" cannot be written to.";
}

bool Says(const std::string& line, const char* part) { return line.find(part) != std::string::npos; }

// What a listed file was when its row was made.
struct ListedSource {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  CString resolution;
};

std::mutex& ListedMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, ListedSource>& Listed() {
  static auto* listed = new std::map<std::string, ListedSource>;
  return *listed;
}

bool Identify(const std::string& path, ListedSource* out) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  out->device = st.st_dev;
  out->inode = st.st_ino;
  out->size = st.st_size;
  out->modified = st.st_mtim;
  return true;
}

// Another clip where the row's file was: the file is not the one listed and
// its picture is not the row's any more (a file cut or damaged meanwhile
// keeps its picture and is told by the run itself).
bool ReplacedSinceListed(const CString& path) {
  ListedSource then;
  {
    std::lock_guard<std::mutex> lock(ListedMutex());
    auto it = Listed().find(path.ToUtf8());
    if (it == Listed().end()) return false;
    then = it->second;
  }
  ListedSource now;
  if (!Identify(path.ToUtf8(), &now)) return false;
  if (now.device == then.device && now.inode == then.inode && now.size == then.size &&
      now.modified.tv_sec == then.modified.tv_sec && now.modified.tv_nsec == then.modified.tv_nsec)
    return false;
  orv::probe::EstimateRequest ask;
  ask.path = path;
  const orv::probe::SizeEstimate probed = orv::probe::EstimateOutputSizeOf(ask);
  if (probed.status == orv::probe::EstimateStatus::Unreadable) return false;
  return probed.resolutionText != then.resolution;
}

}  // namespace

void RememberListedSource(const CString& path, const CString& resolutionText) {
  ListedSource s;
  if (!Identify(path.ToUtf8(), &s)) return;
  s.resolution = resolutionText;
  std::lock_guard<std::mutex> lock(ListedMutex());
  Listed()[path.ToUtf8()] = s;
}

CString NotFoundText(const CString& path) {
  return FileNameOf(path) + L" was not found. It may have been moved or deleted.";
}

CString CheckBeforeRun(const std::vector<CString>& args) {
  for (const CString& in : FileInputs(args)) {
    if (!Exists(in)) return NotFoundText(in);
    if (ReplacedSinceListed(in))
      return FileNameOf(in) + L" has changed since it was added: it is another clip now. Add it again to convert it.";
  }
  const CString out = OutputOf(args);
  if (!out.IsEmpty()) {
    const CString folder = FolderOf(out);
    if (!folder.IsEmpty() && !IsFolder(folder)) return FolderText(folder);
    // A folder locked meanwhile (its mode, or immutable even for root).
    if (!folder.IsEmpty() && ::access(folder.ToUtf8().c_str(), W_OK | X_OK) != 0) return FolderText(folder);
  }
  return CString();
}

CString FailureCause(const std::vector<CString>& args, const TranscodeReport& report, int code) {
  const CString own = CheckBeforeRun(args);
  if (!own.IsEmpty()) return own;
  const std::string& line = report.error;
  const CString out = OutputOf(args);
  // The run may write under a temporary name beside the output: its folder names it.
  const bool aboutOutput = !out.IsEmpty() && Says(line, (FolderOf(out) + L"/").ToUtf8().c_str());
  if (Says(line, "No space left on device")) return L"The disk is full.";
  if (aboutOutput && Says(line, "File name too long"))
    return L"The output's folder and name are too long for the system.";
  if (aboutOutput && (Says(line, "Permission denied") || Says(line, "Operation not permitted") ||
                      Says(line, "Read-only file system") ||
                      Says(line, "Not a directory") || Says(line, "No such file or directory")))
    return FolderText(FolderOf(out));
  // The engine found no stream whose pictures or sound it could read: say so
  // of the file, not in the engine's words.
  if (Says(line, "Cannot determine format of input stream") || Says(line, "does not contain any stream")) {
    const std::vector<CString> inputs = FileInputs(args);
    const CString name = inputs.empty() ? CString(L"The source") : FileNameOf(inputs.front());
    return name + L" holds no picture or sound that can be read.";
  }
  // A decoder that gave up on its data in a damaged source: the damage is the cause.
  const bool decodeFailed = report.damaged && Says(line, "Error while decoding stream");
  if (!line.empty() && (report.error_tells_damage || decodeFailed))
    return L"the source is damaged or incomplete (" + CString::FromUtf8(line.c_str()) + L").";
  if (!line.empty()) return CString::FromUtf8(line.c_str());
  CString text;
  text.Format(L"the conversion ended with code %d.", code);
  return text;
}

bool MissingCodec(const TranscodeReport& report) { return report.missing_codec; }

CString ClockText(double seconds) {
  if (seconds < 0) seconds = 0;
  const long long hundredths = std::llround(seconds * 100);
  const long long minutes = hundredths / 6000;
  const long long rest = hundredths % 6000;
  CString text;
  if (rest % 100 == 0)
    text.Format(L"%lld:%02lld", minutes, rest / 100);
  else
    text.Format(L"%lld:%02lld.%02lld", minutes, rest / 100, rest % 100);
  return text;
}

CString ShortReadWarning(const TranscodeReport& report) {
  const double whole = report.source_seconds;
  const double read = report.read_seconds;
  // Markedly short: a tenth and at least half a second less than promised.
  if (whole > 0 && read >= 0 && read < whole * 0.9 && whole - read > 0.5)
    return L"the source ends at " + ClockText(read) + L" of " + ClockText(whole);
  if (report.damaged) return L"the source is damaged; the damaged parts were skipped or concealed";
  return CString();
}

CString WarningLine(const CString& warning) {
  if (warning.IsEmpty()) return CString();
  CString line = warning;
  line.SetAt(0, static_cast<wchar_t>(std::towupper(line[0])));
  return L"\n" + line + L".";
}

CString CompletedText(const CString& warning) {
  return warning.IsEmpty() ? CString(L"Completed") : CString(L"Completed \u2014 ") + warning;
}

}  // namespace orv::jobs
