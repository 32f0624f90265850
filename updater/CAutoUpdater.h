// The update checker and downloader: created once at start-up and kept by
// the application object for the whole run.
//
// The server keeps its version list (<ExeName>/<ExeName>.txt, lines
// "a.b.c.d <file>") and publishes beside it <ExeName>.sums (lines
// "a.b.c.d <sha256> <size> <file>") with its Ed25519 signature
// <ExeName>.sums.sig. A download is kept only when the signature verifies
// with the build's update key (updater/update_key.h), the chosen version and file have
// a line, and the file has exactly that size and hash. Everything goes over
// verified HTTPS (platform/inet/wininet.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/afx/afx_string.h"
#include "platform/inet/wininet.h"

class CAutoUpdater {
 public:
  // Results of CheckForUpdate.
  // kNotSetUp: the build trusts no update key, so nothing is asked.
  enum { kMinor = 1, kMajor = 2, kBoth = 3, kOffline = 4, kUnreachable = 5, kNotSetUp = 6, kNoVersion = 8, kNone = 9 };
  // Results of DownloadUpdate.
  enum { kDownloaded = 0, kNoConnection = 5, kFailed = 7 };

  CAutoUpdater();
  virtual ~CAutoUpdater();
  CAutoUpdater(const CAutoUpdater&) = delete;
  CAutoUpdater& operator=(const CAutoUpdater&) = delete;

  static CString GetProductRegistryKey();
  static CString ReadInstalledVersion(const CString& keyPath);
  // The product key's "UpdateServer" (a https URL ending in "/upgrade/"),
  // else the program's own server.
  static CString UpdateBaseUrl();

  // Opens a URL through the session with a body cap; NULL (ok FALSE) on
  // failure, the failure's code in m_dwLastError.
  CInternetFile* OpenRemoteFile(const CString& url, BOOL& ok, LONGLONG& size, std::uint64_t maxBytes);
  int CheckForUpdate(LPCTSTR baseUrl);

  // received bytes, elapsed seconds; called on the downloading thread.
  using Progress = std::function<void(std::uint64_t received, int elapsedSeconds)>;
  int DownloadUpdate(LPCTSTR baseUrl, const Progress& progress);

  // Hashes the verified installer again and starts that same open file
  // (fork + fexecve, its path as the only argument, no shell). FALSE when
  // nothing verified is there or the file changed.
  BOOL StartInstaller();
  // Why the verified installer cannot be started now, in the user's words
  // ("" when it can): not there, changed since it was checked, not a file.
  CString InstallerProblem() const;
  // Removes the download folder (after a failed or refused start).
  void DiscardDownload();
  // Removes the folders of earlier downloads, all but the current one.
  void PruneDownloads();
  void CloseSession() { m_session.Close(); }

  CString GetOfferedVersion() const { return m_bMajorFound ? m_strMajorVersion : m_strMinorVersion; }
  std::uint64_t GetInstallerSize() const { return m_nInstallerSize; }
  // A sentence for the user about the last failure ("" when none).
  const CString& GetLastErrorText() const { return m_strLastError; }
  DWORD GetLastInternetError() const { return m_dwLastError; }
  // The last download was refused: unsigned, unlisted or not matching its sum.
  BOOL WasRefused() const { return m_bRefused; }

 protected:
  orv::inet::TransferLimits Limits(std::uint64_t maxBytes) const;
  bool Fetch(const CString& url, std::uint64_t maxBytes, std::string& body);
  void ReadSettings();
  CString NotSetUpText() const;
  // The verified installer opened for reading and hashed again; -1 and the
  // reason when it is not the file that was checked.
  int OpenVerifiedInstaller(CString* why) const;

  CString m_strRegistryKey;
  CString m_strExeName;
  CString m_strMinorVersion;
  CString m_strMinorFile;
  CString m_strMajorVersion;
  CString m_strMajorFile;
  CInternetSession m_session;
  CInternetFile* m_pRemoteFile = nullptr;
  std::uint64_t m_nInstallerSize = 0;
  BOOL m_bMinorFound = FALSE;
  BOOL m_bMajorFound = FALSE;
  HINTERNET m_hInternet = nullptr;

  std::string m_caFile;
  std::string m_publicKey;
  std::string m_keyProblem;
  BOOL m_bRefused = FALSE;
  long m_timeoutSeconds = 30;
  std::string m_verifiedHash;
  std::uint64_t m_verifiedSize = 0;
  std::string m_downloadFolder;
  CString m_strLastError;
  DWORD m_dwLastError = 0;
};
