// WinINet over libcurl: the calls the update checker makes, and the MFC
// internet session, file and exception classes.
//
// Every transfer is HTTPS only, redirects included (at most 3), with the
// peer's certificate and host name always verified and TLS 1.2 or later;
// there is no flag or option that turns verification off. A handle carries
// its limits (orv::inet::TransferLimits): the CA bundle to trust (empty: the
// system's store), a connect timeout, a low-speed timeout, a total timeout,
// a byte cap enforced as data arrives (a response without a length is cut
// too) and a cancel flag polled while the transfer runs. HTTP statuses of
// 400 and above are failures. The limits of the InternetOpen handle (or of a
// CInternetSession) are copied into the handles opened from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/afx/afx_exception.h"
#include "platform/afx/afx_string.h"
#include "platform/core/win_types.h"

typedef void* HINTERNET;
typedef WORD INTERNET_PORT;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_HTTPS_PORT = 443;

inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_SECURE = 0x00800000;
inline constexpr DWORD INTERNET_FLAG_KEEP_CONNECTION = 0x00400000;
inline constexpr DWORD INTERNET_FLAG_NO_AUTO_REDIRECT = 0x00200000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_TRANSFER_BINARY = 0x00000002;
inline constexpr DWORD INTERNET_FLAG_RESYNCHRONIZE = 0x00000800;
inline constexpr DWORD INTERNET_FLAG_HYPERLINK = 0x00000400;
inline constexpr DWORD INTERNET_FLAG_NEED_FILE = 0x00000010;

inline constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;

inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
inline constexpr DWORD ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
inline constexpr DWORD ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
inline constexpr DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr DWORD ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr DWORD ERROR_INTERNET_ITEM_NOT_FOUND = 12028;
inline constexpr DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr DWORD ERROR_INTERNET_SEC_CERT_CN_INVALID = 12038;
inline constexpr DWORD ERROR_INTERNET_INVALID_CA = 12045;
inline constexpr DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
inline constexpr DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
inline constexpr DWORD ERROR_INTERNET_SECURE_FAILURE = 12175;

namespace orv::inet {

struct TransferLimits {
  std::string caFile;             // PEM bundle to trust; empty: the system's store
  long connectTimeoutMs = 10000;  // TCP and TLS set-up
  long lowSpeedTimeS = 30;        // fails when under 1 byte/s for this long
  long totalTimeoutMs = 0;        // whole transfer; 0: no total bound
  std::uint64_t maxBytes = 16u << 20;  // body cap, checked as data arrives
  const std::atomic<std::int32_t>* cancel = nullptr;  // non-zero stops the transfer
};

// Sets the limits of an InternetOpen, connect or request handle (handles
// opened from it later copy them). FALSE for an unknown handle.
BOOL InternetSetTransferLimits(HINTERNET handle, const TransferLimits& limits);

}  // namespace orv::inet

// The connection state cannot be known ahead on Linux: always TRUE with
// INTERNET_CONNECTION_LAN; a transfer reports what really happened.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);
HINTERNET InternetOpenW(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR proxyBypass, DWORD flags);
// Starts the GET and returns once the response's headers have arrived (or
// the transfer ended); NULL with GetLastError() on failure.
HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD headersLength, DWORD flags,
                           DWORD_PTR context);
// A connection to an HTTPS server: the port must be given with
// INTERNET_FLAG_SECURE on the request (there is no plain HTTP).
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR user, LPCWSTR password,
                           DWORD service, DWORD flags, DWORD_PTR context);
// Only "GET"; a request without INTERNET_FLAG_SECURE fails at send time
// (ERROR_INTERNET_UNRECOGNIZED_SCHEME).
HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                           LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags, DWORD_PTR context);
BOOL HttpSendRequestW(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                      DWORD optionalLength);
// Blocks until data, the end (0 bytes read, TRUE) or a failure (FALSE).
BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read);
// HTTP_QUERY_CONTENT_LENGTH or HTTP_QUERY_STATUS_CODE with HTTP_QUERY_FLAG_NUMBER
// (a DWORD); FALSE (ERROR_HTTP_HEADER_NOT_FOUND) when the server sent no length.
BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index);
BOOL InternetCloseHandle(HINTERNET handle);

inline constexpr DWORD ERROR_HTTP_HEADER_NOT_FOUND = 12150;

inline HINTERNET InternetOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass, DWORD flags) {
  return InternetOpenW(agent, accessType, proxy, bypass, flags);
}
inline HINTERNET InternetOpenUrl(HINTERNET session, LPCWSTR url, LPCWSTR headers, DWORD length, DWORD flags,
                                 DWORD_PTR context) {
  return InternetOpenUrlW(session, url, headers, length, flags, context);
}

// ---- MFC ----

class CInternetException : public CException {
  DECLARE_DYNAMIC(CInternetException)
 public:
  explicit CInternetException(DWORD error) : m_dwError(error) {}
  BOOL GetErrorMessage(LPTSTR buffer, UINT maxChars, UINT* helpContext = nullptr) const override;
  DWORD m_dwError;
  DWORD_PTR m_dwContext = 0;
};

[[noreturn]] void AfxThrowInternetException(DWORD_PTR context, DWORD error);

// The text of a WinINet error code ("The operation timed out" ...).
CString InternetErrorText(DWORD error);

class CInternetFile : public CObject {
  DECLARE_DYNAMIC(CInternetFile)
 public:
  ~CInternetFile() override;
  CInternetFile(const CInternetFile&) = delete;
  CInternetFile& operator=(const CInternetFile&) = delete;

  // Bytes read (0 at the end); throws CInternetException on a failure.
  UINT Read(void* buffer, UINT count);
  // The whole rest of the body as bytes; throws on a failure.
  std::string ReadAll();
  // The length the server announced, -1 when it sent none.
  LONGLONG GetLength() const;
  void Close();
  HINTERNET GetHandle() const { return m_hFile; }

 protected:
  friend class CInternetSession;
  CInternetFile(HINTERNET file, DWORD_PTR context) : m_hFile(file), m_dwContext(context) {}
  HINTERNET m_hFile;
  DWORD_PTR m_dwContext;
};

class CInternetSession : public CObject {
  DECLARE_DYNAMIC(CInternetSession)
 public:
  explicit CInternetSession(LPCTSTR agent = nullptr, DWORD_PTR context = 1,
                            DWORD accessType = INTERNET_OPEN_TYPE_PRECONFIG, LPCTSTR proxy = nullptr,
                            LPCTSTR bypass = nullptr, DWORD flags = 0);
  ~CInternetSession() override;
  CInternetSession(const CInternetSession&) = delete;
  CInternetSession& operator=(const CInternetSession&) = delete;

  // Throws CInternetException* on failure (delete it with Delete()).
  CInternetFile* OpenURL(LPCTSTR url, DWORD_PTR context = 1, DWORD flags = 0, LPCTSTR headers = nullptr,
                         DWORD headersLength = 0);
  void SetLimits(const orv::inet::TransferLimits& limits);
  // Closes the handle; a later OpenURL opens a new one with the same limits.
  void Close();
  operator HINTERNET() const { return m_hSession; }

 private:
  void Reopen();
  HINTERNET m_hSession = nullptr;
  DWORD_PTR m_dwContext;
  CString m_strAgent;
  orv::inet::TransferLimits m_limits;
};
