/*
 * Fills an install folder and records it in the registry store. DefaultProductRegistration and
 * DefaultDataFolder supply starting values, which the caller may change before handing the whole
 * record to RegisterProduct. That function creates the folder, copies the data files, and then
 * writes the product values and the system name, in that order. The first step to fail ends the
 * run, and what was done before it is not undone.
 */
#include "tools/register/orv_register.h"

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/sys/fileapi.h"
#include "platform/sys/paths.h"
#include "platform/sys/strconv.h"
#include "platform/sys/sysfolders.h"

namespace orv::tools {

using orv::platform::from_utf8;

ProductRegistration DefaultProductRegistration() {
  ProductRegistration r;
  r.installFolder = orv::platform::ProgramDataFolder();
  return r;
}

namespace {
bool IsFolder(const std::string& p) {
  struct stat st;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

std::string DefaultDataFolder(const std::string& exePath, const std::string& buildData) {
  // The layout is judged from an absolute path alone. For /opt/x/bin/orv-register the folder is
  // /opt/x/bin, its last part is "bin", and the candidate is /opt/x/share/orvandel.
  if (!exePath.empty() && exePath[0] == '/') {
    const std::string_view bin = orv::platform::folder_of(std::string_view(exePath));
    if (orv::platform::file_name_of(bin) == "bin") {
      const std::string data = orv::platform::join_path(orv::platform::folder_of(bin), "share/orvandel");
      if (IsFolder(data)) return data;
    }
  }
  return !buildData.empty() && IsFolder(buildData) ? buildData : std::string();
}

std::string SystemProductName(const std::string& osReleasePath) {
  std::string text;
  if (!orv::platform::ReadWholeFile(osReleasePath, text)) return "Linux";
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    // The last line may lack a newline; its end is then the end of the text, and the pos set below
    // passes text.size() and stops the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    // rfind with position 0 can match at the start of the line alone, so the key inside another
    // line is not taken.
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string v = line.substr(12);
    // Strips one pair of matching quotes: "Debian" in quotes becomes Debian. The size test keeps a
    // lone quote character from counting as both ends of a pair. Backslash escapes inside are left
    // as they are.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    if (!v.empty()) return v;
  }
  return "Linux";
}

namespace {

bool CopyDataFiles(const std::string& from, const std::string& to, std::string* error) {
  DIR* d = ::opendir(from.c_str());
  if (!d) {
    if (error) *error = "cannot read the data folder " + from;
    return false;
  }
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    const std::string src = orv::platform::join_path(from, std::string(e->d_name));
    struct stat st;
    // Skips subfolders, including "." and "..", and entries that cannot be examined. A link to a
    // regular file is copied, since stat follows it.
    if (::stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const std::string dst = orv::platform::join_path(to, std::string(e->d_name));
    if (!CopyFileA(src.c_str(), dst.c_str(), FALSE)) {
      if (error) *error = "cannot copy " + src;
      // The remaining files are still copied after a failure, so *error ends up naming the last
      // file that failed.
      ok = false;
      continue;
    }
    // A read-only file (the update key) stays read-only; a later copy replaces it by rename.
    ::chmod(dst.c_str(), st.st_mode & 0777);
  }
  ::closedir(d);
  return ok;
}

}  // namespace

LSTATUS RegisterProduct(const ProductRegistration& reg, std::string* error) {
  if (reg.installFolder.empty() || reg.installFolder[0] != '/') {
    if (error) *error = "the install folder must be an absolute path";
    return static_cast<LSTATUS>(ERROR_BAD_PATHNAME);
  }
  if (!orv::platform::MakeDirectories(reg.installFolder, 0755)) {
    if (error) *error = "cannot create the install folder " + reg.installFolder;
    return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  }
  // A folder registered as its own data is complete already.
  std::error_code ec;
  // The install folder exists by now, so the two can be compared as file system objects rather
  // than as text. The ec form does not throw; a failed comparison gives false and the copy is
  // tried.
  const bool same = !reg.dataFolder.empty() && std::filesystem::equivalent(reg.dataFolder, reg.installFolder, ec);
  // Copying comes before the registry writes, so a failed copy leaves the product key untouched.
  if (!reg.dataFolder.empty() && !same && !CopyDataFiles(reg.dataFolder, reg.installFolder, error))
    return static_cast<LSTATUS>(ERROR_WRITE_FAULT);
  const std::pair<const wchar_t*, std::string> values[] = {
      {L"Path", reg.installFolder}, {L"Version", reg.version}, {L"Edition", reg.edition},
      {L"ExeName", reg.exeName},    {L"SupLink", reg.supportLink},
  };
  for (const auto& [name, value] : values) {
    // Values are written one at a time; a failure returns at once and those already written stay
    // in the store.
    LSTATUS rc = orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kProductKey, name, from_utf8(value));
    if (rc != static_cast<LSTATUS>(ERROR_SUCCESS)) {
      if (error) *error = "cannot write the registry store " + orv::platform::RegistryStorePath();
      return rc;
    }
  }
  if (reg.writeSystemName) {
    LSTATUS rc = orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                                    L"ProductName", from_utf8(SystemProductName()));
    if (rc != static_cast<LSTATUS>(ERROR_SUCCESS)) {
      if (error) *error = "cannot write the registry store " + orv::platform::RegistryStorePath();
      return rc;
    }
  }
  return static_cast<LSTATUS>(ERROR_SUCCESS);
}

}  // namespace orv::tools
