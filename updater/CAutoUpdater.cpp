/*
 * Finds, downloads and starts program updates. CheckForUpdate reads the server's version list and
 * remembers the minor and major files on offer. DownloadUpdate relies on that choice: it fetches
 * the signed list of sums, streams the installer into a folder of its own and keeps it when size
 * and hash match the signed entry. StartInstaller hashes the file once more and runs it from the
 * descriptor it has just hashed. The application's cancel flag is handed to the transfers and also
 * read between steps of the download.
 */
#include "updater/CAutoUpdater.h"

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "app/BrannochApp.h"
#include "app/product_info.h"
#include "platform/sys/fileapi.h"
#include "platform/sys/paths.h"
#include "platform/sys/registry.h"
#include "platform/sys/strconv.h"
#include "platform/sys/sysfolders.h"
#include "updater/update_key.h"
#include "updater/update_list.h"

extern char** environ;

namespace {

using orv::platform::to_utf8;
using orv::update::Version;

constexpr const wchar_t* kDefaultServer = L"https://update.kestrowyn.com/upgrade/";
constexpr std::uint64_t kListCap = 4096;
constexpr std::uint64_t kSumsCap = 64 * 1024;
// 2 << 30 bytes is 2 GiB; a signed entry that states more is refused before the installer is
// requested.
constexpr std::uint64_t kInstallerCap = 2ull << 30;

std::optional<std::wstring> ProductValue(const wchar_t* name) {
  return orv::platform::RegistryReadString(HKEY_LOCAL_MACHINE, kProductKeyPath, name);
}

CString ReasonOf(DWORD error) { return InternetErrorText(error); }

void RemoveTree(const std::string& folder) {
  // An empty name means there is no download folder, the usual state before the first download.
  // Errors of the removal itself go into `ec` and are dropped.
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// Where the downloads go: one private folder per download under it.
std::string DownloadRoot() {
  const std::string cache = orv::platform::XdgCacheHome();
  return cache.empty() ? std::string() : cache + "/orvandel/updates";
}

// The install folder's key file, when there is one of a sane size.
std::optional<std::string> ReadKeyFile() {
  const auto folder = ProductValue(L"Path");
  if (!folder || folder->empty()) return std::nullopt;
  const std::string path = orv::platform::join_path(to_utf8(*folder), std::string(orv::update::kKeyFileName));
  std::string text;
  struct stat st {};
  // A missing, oversized or non-regular file gives no value, just as if there were no key file.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 4096) return std::nullopt;
  if (!orv::platform::ReadWholeFile(path, text)) return std::nullopt;
  return text;
}

}  // namespace

CAutoUpdater::CAutoUpdater()
    : m_strRegistryKey(kProductKeyPath), m_session(nullptr, 1, INTERNET_OPEN_TYPE_PRECONFIG) {
  m_hInternet = InternetOpenW(L"AutoUpdateAgent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
}

CAutoUpdater::~CAutoUpdater() {
  // An open remote file is released before the session it was opened from.
  if (m_pRemoteFile) delete m_pRemoteFile;
  if (m_hInternet) InternetCloseHandle(m_hInternet);
  m_session.Close();
}

CString CAutoUpdater::GetProductRegistryKey() { return kProductKeyPath; }

CString CAutoUpdater::ReadInstalledVersion(const CString& keyPath) {
  // Read-only: the checker never changes the product key.
  auto v = orv::platform::RegistryReadString(HKEY_LOCAL_MACHINE, static_cast<LPCWSTR>(keyPath), L"Version");
  return v ? CString(v->c_str()) : CString();
}

CString CAutoUpdater::UpdateBaseUrl() {
  auto v = ProductValue(L"UpdateServer");
  return v && !v->empty() ? CString(v->c_str()) : CString(kDefaultServer);
}

void CAutoUpdater::ReadSettings() {
  auto ca = ProductValue(L"UpdateCAFile");
  m_caFile = ca ? to_utf8(*ca) : std::string();
  const auto setting = ProductValue(L"UpdatePublicKey");
  // Three sources are offered: the built-in key, the key file and the registry value. If the
  // choice leaves no key, its `refused` text becomes the reason NotSetUpText shows.
  const auto choice = orv::update::ChooseUpdateKey(
      orv::update::BuiltInPublicKey(), ReadKeyFile(),
      setting ? std::optional<std::string>(to_utf8(*setting)) : std::nullopt);
  m_publicKey = choice.key;
  m_keyProblem = choice.refused;
  auto timeout = orv::platform::RegistryReadDword(HKEY_LOCAL_MACHINE, kProductKeyPath, L"UpdateTimeoutSeconds");
  // Values from 1 to 300 seconds are used as they are; 0, 301 or a missing value gives 30.
  m_timeoutSeconds = timeout && *timeout > 0 && *timeout <= 300 ? static_cast<long>(*timeout) : 30;
  auto exe = ProductValue(L"ExeName");
  m_strExeName = exe ? CString(exe->c_str()) : CString();
}

orv::inet::TransferLimits CAutoUpdater::Limits(std::uint64_t maxBytes) const {
  orv::inet::TransferLimits limits;
  limits.caFile = m_caFile;
  limits.connectTimeoutMs = 10000;
  limits.lowSpeedTimeS = m_timeoutSeconds;
  limits.maxBytes = maxBytes;
  // A pointer, not a copy, so a cancel made during a transfer can be seen by it.
  limits.cancel = &App().m_bUpdateCancelled;
  return limits;
}

// The result is the same object as m_pRemoteFile. Release it through the member and set that to
// null, as Fetch does, or the next call would delete it a second time.
CInternetFile* CAutoUpdater::OpenRemoteFile(const CString& url, BOOL& ok, LONGLONG& size, std::uint64_t maxBytes) {
  ok = FALSE;
  size = 0;
  delete m_pRemoteFile;
  m_pRemoteFile = nullptr;
  // Set before OpenURL, since the cap differs from one request to the next.
  m_session.SetLimits(Limits(maxBytes));
  try {
    m_pRemoteFile = m_session.OpenURL(url, 1, INTERNET_FLAG_RELOAD | INTERNET_FLAG_TRANSFER_BINARY);
  } catch (CInternetException* e) {
    m_dwLastError = e->m_dwError;
    // MFC exceptions are caught by pointer and have to be freed with Delete.
    e->Delete();
    return nullptr;
  }
  size = m_pRemoteFile->GetLength();
  ok = TRUE;
  return m_pRemoteFile;
}

bool CAutoUpdater::Fetch(const CString& url, std::uint64_t maxBytes, std::string& body) {
  BOOL ok = FALSE;
  LONGLONG size = 0;
  CInternetFile* file = OpenRemoteFile(url, ok, size, maxBytes);
  if (!ok || !file) return false;
  bool good = true;
  try {
    body = file->ReadAll();
  } catch (CInternetException* e) {
    // A failure while reading looks to the caller like one on opening: false, with the code kept
    // for ReasonOf.
    m_dwLastError = e->m_dwError;
    e->Delete();
    good = false;
  }
  delete m_pRemoteFile;
  m_pRemoteFile = nullptr;
  return good;
}

CString CAutoUpdater::NotSetUpText() const {
  return m_keyProblem.empty()
             ? CString(L"Updates are not set up for this build: it was given no key to check them with.")
             : L"Updates are not set up for this build: " + CString::FromUtf8(m_keyProblem) +
                   L", so no update can be trusted.";
}

void CAutoUpdater::PruneDownloads() {
  // Earlier downloads (the one that ran, a refused or abandoned one) are not
  // needed once a new check starts; a running installer keeps its open file.
  const std::string root = DownloadRoot();
  if (root.empty()) return;
  std::error_code ec;
  // The error_code forms do not throw, so a root that does not exist yet simply ends the loop.
  for (auto it = std::filesystem::directory_iterator(root, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // rfind from position 0 tests for the prefix, the one DownloadUpdate gives its folders; the
    // folder of the current download is passed over.
    if (name.rfind("dl-", 0) != 0 || it->path().string() == m_downloadFolder) continue;
    // is_directory follows links, hence the separate test that leaves a link alone.
    if (!it->is_directory(ec) || it->is_symlink(ec)) continue;
    RemoveTree(it->path().string());
  }
}

int CAutoUpdater::CheckForUpdate(LPCTSTR baseUrl) {
  m_strLastError.Empty();
  m_dwLastError = 0;
  m_bRefused = FALSE;
  ReadSettings();
  // Without a key no result could be checked later, so this stops before any request is made.
  if (m_publicKey.empty()) {
    m_strLastError = NotSetUpText();
    return kNotSetUp;
  }
  PruneDownloads();
  if (!m_hInternet || !InternetGetConnectedState(nullptr, 0)) {
    m_strLastError = L"No internet connection is available. Updates cannot be checked.";
    return kOffline;
  }
  // The returns above leave the choice of an earlier check as it was; from here on it is replaced.
  m_bMinorFound = m_bMajorFound = FALSE;
  m_strMinorVersion.Empty();
  m_strMinorFile.Empty();
  m_strMajorVersion.Empty();
  m_strMajorFile.Empty();
  m_strRegistryKey = GetProductRegistryKey();
  const CString installedText = ReadInstalledVersion(m_strRegistryKey);
  const auto installed = orv::update::ParseVersion(to_utf8(static_cast<LPCWSTR>(installedText)));
  // The name goes into the request URL and later into the name of the local file, so it is checked
  // before either is built.
  if (!installed || !orv::update::IsSafeName(to_utf8(static_cast<LPCWSTR>(m_strExeName)))) {
    m_strLastError = L"The installed version could not be found. Updates cannot be checked.";
    return kNoVersion;
  }
  const CString base = baseUrl ? CString(baseUrl) : UpdateBaseUrl();
  std::string list;
  // With the name "Foo" this asks for Foo/Foo.txt under the base, so the base address has to end
  // in a slash as the default does.
  if (!Fetch(base + m_strExeName + L"/" + m_strExeName + L".txt", kListCap, list)) {
    m_strLastError = L"The update server could not be reached: " + ReasonOf(m_dwLastError) + L".";
    return kUnreachable;
  }
  const orv::update::ListChoice choice = orv::update::ChooseUpdates(list, *installed);
  if (choice.major) {
    m_bMajorFound = TRUE;
    m_strMajorVersion = CString::FromUtf8(orv::update::FormatVersion(choice.major->version));
    m_strMajorFile = CString::FromUtf8(choice.major->file);
  }
  if (choice.minor) {
    m_bMinorFound = TRUE;
    m_strMinorVersion = CString::FromUtf8(orv::update::FormatVersion(choice.minor->version));
    m_strMinorFile = CString::FromUtf8(choice.minor->file);
  }
  if (m_bMajorFound && m_bMinorFound) return kBoth;
  if (m_bMajorFound) return kMajor;
  if (m_bMinorFound) return kMinor;
  return kNone;
}

int CAutoUpdater::DownloadUpdate(LPCTSTR baseUrl, const Progress& progress) {
  m_strLastError.Empty();
  // The path and hash of an earlier download are forgotten first, so a failure further down leaves
  // nothing for StartInstaller to start.
  App().m_strInstallerPath.Empty();
  m_verifiedHash.clear();
  m_verifiedSize = 0;
  // Set again for a bad signature, a missing entry or a wrong hash; network and disk errors leave
  // it FALSE, so a caller can tell the two apart.
  m_bRefused = FALSE;
  DiscardDownload();
  PruneDownloads();
  ReadSettings();
  if (m_publicKey.empty()) {
    m_strLastError = NotSetUpText();
    return kFailed;
  }
  if (!m_hInternet || !InternetGetConnectedState(nullptr, 0)) {
    m_strLastError = L"No internet connection is available.";
    return 4;
  }
  // When the check found both kinds, the major update is the one downloaded.
  const CString version = m_bMajorFound ? m_strMajorVersion : m_strMinorVersion;
  const CString file = m_bMajorFound ? m_strMajorFile : m_strMinorFile;
  const std::string file8 = to_utf8(static_cast<LPCWSTR>(file));
  const auto v = orv::update::ParseVersion(to_utf8(static_cast<LPCWSTR>(version)));
  if (!v || !orv::update::IsSafeName(file8) || !orv::update::IsSafeName(to_utf8(static_cast<LPCWSTR>(m_strExeName)))) {
    m_strLastError = L"No update was chosen.";
    return kNoConnection;
  }
  if (App().m_bUpdateCancelled.load() != 0) return kNoConnection;
  const CString base = (baseUrl ? CString(baseUrl) : UpdateBaseUrl()) + m_strExeName + L"/";

  // The signed list of sums first: nothing is downloaded that it does not name.
  std::string sums, signature;
  if (!Fetch(base + m_strExeName + L".sums", kSumsCap, sums)) {
    m_strLastError = L"The update's checksums could not be fetched: " + ReasonOf(m_dwLastError) + L".";
    return kNoConnection;
  }
  if (!Fetch(base + m_strExeName + L".sums.sig", 64, signature)) {
    m_strLastError = L"The signature of the update's checksums could not be fetched: " + ReasonOf(m_dwLastError) +
                     L". The update was not downloaded.";
    return kNoConnection;
  }
  // The signature covers the bytes as fetched, so the list must reach this call unchanged, and it
  // is parsed only afterwards.
  if (!orv::update::VerifySignature(m_publicKey, sums, signature)) {
    m_strLastError = L"The update's checksum list is not signed by the publisher. The update was not downloaded.";
    m_bRefused = TRUE;
    return kFailed;
  }
  // Looked up by version and file name together, so an entry for another version does not vouch
  // for this file.
  const auto entry = orv::update::FindSums(sums, *v, file8);
  if (!entry || entry->size == 0 || entry->size > kInstallerCap) {
    m_strLastError = L"The update is not listed in its signed checksum list. The update was not downloaded.";
    m_bRefused = TRUE;
    return kFailed;
  }
  m_nInstallerSize = entry->size;

  // A private folder of this user, named at random.
  const std::string root = DownloadRoot();
  std::string folder = root + "/dl-XXXXXX";
  // mkdtemp replaces the six X characters in place, so `folder` holds the real name afterwards.
  if (root.empty() || !orv::platform::EnsurePrivateFolder(root) || ::mkdtemp(folder.data()) == nullptr) {
    m_strLastError = L"No private folder could be made for the download.";
    return kFailed;
  }
  // Recorded before the file is made, so DiscardDownload can remove the folder on the failures
  // that follow.
  m_downloadFolder = folder;
  const std::string path = folder + "/" + to_utf8(static_cast<LPCWSTR>(m_strExeName)) + ".exe";
  // O_EXCL makes the open fail if the name already exists. The descriptor is opened for reading
  // too, as HashFile reads the file back through it, and the file is not executable until its hash
  // has matched.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    DiscardDownload();
    m_strLastError = L"The download could not be saved.";
    return kFailed;
  }

  BOOL ok = FALSE;
  LONGLONG announced = 0;
  CInternetFile* remote = OpenRemoteFile(base + file, ok, announced, entry->size);
  bool good = ok && remote;
  std::uint64_t total = 0;
  const auto start = std::chrono::steady_clock::now();
  std::vector<char> chunk(4096);
  while (good) {
    UINT got = 0;
    try {
      got = remote->Read(chunk.data(), static_cast<UINT>(chunk.size()));
    } catch (CInternetException* e) {
      m_dwLastError = e->m_dwError;
      e->Delete();
      good = false;
      break;
    }
    // Zero bytes is the end of the data; a file that stopped short is caught by the size
    // comparison below.
    if (got == 0) break;
    // A partial write, as on a full disk, counts as a failure.
    if (::write(fd, chunk.data(), got) != static_cast<ssize_t>(got)) {
      good = false;
      break;
    }
    total += got;
    // Rounded to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
    const int elapsed = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() / 1000.0 + 0.5);
    if (App().m_bUpdateCancelled.load() != 0) break;
    if (progress) progress(total, elapsed);
  }
  delete m_pRemoteFile;
  m_pRemoteFile = nullptr;
  // Read once into a local, so the tests below agree even if the flag changes in between.
  const bool cancelled = App().m_bUpdateCancelled.load() != 0;
  std::optional<std::pair<std::string, std::uint64_t>> hashed;
  // The hash is taken from the file as written, not from the chunks as received. If fsync fails,
  // `hashed` stays empty and the download counts as incomplete.
  if (good && !cancelled && ::fsync(fd) == 0) hashed = orv::update::HashFile(fd);
  ::close(fd);
  if (cancelled) {
    DiscardDownload();
    m_strLastError = L"The download was cancelled.";
    return kNoConnection;
  }
  if (!good || !hashed) {
    DiscardDownload();
    m_strLastError = m_dwLastError == ERROR_INTERNET_OPERATION_CANCELLED
                         ? CString(L"The download was cancelled.")
                         : L"The download did not complete" +
                               (m_dwLastError ? L": " + ReasonOf(m_dwLastError) : CString()) + L".";
    return kFailed;
  }
  if (hashed->second != entry->size || hashed->first != entry->sha256) {
    DiscardDownload();
    m_strLastError = L"The downloaded file does not match its published checksum. It was deleted.";
    m_bRefused = TRUE;
    return kFailed;
  }
  ::chmod(path.c_str(), 0700);
  // Kept for the second check in OpenVerifiedInstaller. The path is published last, so a non-empty
  // m_strInstallerPath set here stands for a file that matched.
  m_verifiedHash = entry->sha256;
  m_verifiedSize = entry->size;
  App().m_strInstallerPath = CString::FromUtf8(path);
  return kDownloaded;
}

void CAutoUpdater::DiscardDownload() {
  RemoveTree(m_downloadFolder);
  m_downloadFolder.clear();
}

// Returns an open descriptor that the caller must close, or -1 with the reason in `why`.
int CAutoUpdater::OpenVerifiedInstaller(CString* why) const {
  const CString installer = App().m_strInstallerPath;
  if (installer.IsEmpty() || m_verifiedHash.empty()) {
    *why = L"No checked installer is there to start.";
    return -1;
  }
  // Not close-on-exec: fexecve of a script hands the kernel this descriptor.
  const int fd = ::open(installer.ToUtf8().c_str(), O_RDONLY | O_NOFOLLOW);
  if (fd < 0) {
    *why = errno == ENOENT ? L"The downloaded installer " + installer +
                                 L" was not found. It may have been moved or deleted."
                           : L"The downloaded installer " + installer + L" could not be opened (" +
                                 CString::FromUtf8(std::strerror(errno)) + L").";
    return -1;
  }
  struct stat st {};
  // Asked of the descriptor rather than the path, so the answers concern the same file that is
  // hashed and then run.
  const bool own = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  const auto hashed = own ? orv::update::HashFile(fd) : std::nullopt;
  if (!hashed || hashed->first != m_verifiedHash || hashed->second != m_verifiedSize) {
    ::close(fd);
    *why = L"The downloaded installer was changed after it was checked, so it was not started. "
           L"Download the update again.";
    return -1;
  }
  return fd;
}

// An empty text means the installer could be started now. The descriptor is closed at once, so
// StartInstaller goes through the whole check again.
CString CAutoUpdater::InstallerProblem() const {
  CString why;
  const int fd = OpenVerifiedInstaller(&why);
  if (fd >= 0) ::close(fd);
  return why;
}

BOOL CAutoUpdater::StartInstaller() {
  CString why;
  const int fd = OpenVerifiedInstaller(&why);
  if (fd < 0) {
    m_strLastError = why;
    return FALSE;
  }
  std::string path = App().m_strInstallerPath.ToUtf8();
  // Built before the fork: in a program with threads the child should not allocate memory between
  // fork and exec.
  std::vector<char*> argv{path.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Together with the next call this closes the descriptors from 3 up except `fd`. With fd 7 it
    // closes 3 to 6 and the next one 8 and above; with fd 3 there is nothing below to close.
    if (fd > 3) ::close_range(3, static_cast<unsigned>(fd - 1), 0);
    ::close_range(static_cast<unsigned>(fd + 1), ~0u, 0);
    ::setsid();
    ::fexecve(fd, argv.data(), environ);
    ::_exit(127);
  }
  // Saved at once, because close may change errno.
  const int forkError = errno;
  ::close(fd);
  // This covers a failed fork. An fexecve that fails shows just as exit status 127 of the child,
  // so TRUE means the child was created.
  if (pid < 0) {
    m_strLastError = L"The installer could not be started (" + CString::FromUtf8(std::strerror(forkError)) + L").";
    return FALSE;
  }
  // Forgotten after the start, so a second call finds no checked installer and reports that.
  App().m_strInstallerPath.Empty();
  m_verifiedHash.clear();
  return TRUE;
}
