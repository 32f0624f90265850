/*
 * Downloads over HTTPS through libcurl behind WinINet-style calls, with MFC-style classes on top.
 * Limits set on a session are copied into the connections and requests opened from it; a request
 * reaches the network in Start, either straight from a URL or through connect, open and send. No
 * thread runs in the background: Pump advances a transfer while a caller is inside Start or
 * InternetReadFile, with OnWrite filling a buffer that InternetReadFile drains. Handles are
 * pointers checked against g_handles, and ErrorOf turns transfer results into the error codes that
 * the MFC classes throw as exceptions.
 */
#include "platform/inet/wininet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "platform/sys/strconv.h"

IMPLEMENT_DYNAMIC(CInternetException, CException)
IMPLEMENT_DYNAMIC(CInternetFile, CObject)
IMPLEMENT_DYNAMIC(CInternetSession, CObject)

namespace {

using orv::inet::TransferLimits;

// Lookup proves only that a handle exists, so the calls that need a certain kind compare this
// themselves.
enum class Kind { Session, Connection, Request };

// One record serves all three kinds; a session uses only the kind and the limits. Start gives
// libcurl the address of this object, so it must stay where it was allocated until the destructor
// has run.
struct Handle {
  Kind kind;
  TransferLimits limits;
  // Connection
  std::string host;
  INTERNET_PORT port = 0;
  // Request
  std::string url;
  // Stays true for InternetOpenUrlW, where the protocol list given to libcurl rejects other
  // schemes; HttpOpenRequestW sets it from its flags.
  bool secure = true;
  // Both curl handles are null until Start and are owned by this record.
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  std::string buffer;  // received, not yet read
  // Index of the first unread byte in buffer; never above buffer.size(), and equal to it when all
  // has been read.
  std::size_t offset = 0;
  // Body bytes accepted over the whole transfer, including those already read and dropped from
  // buffer, so the cap applies to the total.
  std::uint64_t received = 0;
  bool started = false;
  // Set only by Pump when libcurl reports the end, good or bad; result and status are filled at
  // the same moment.
  bool done = false;
  bool headersDone = false;
  bool capHit = false;
  CURLcode result = CURLE_OK;
  long status = 0;
  char errorText[CURL_ERROR_SIZE] = {};

  // The easy handle must leave the multi handle before either is cleaned up. The null checks cover
  // handles that were never started or whose set-up failed half way.
  ~Handle() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
  }
};

// Guards the set only, not the records in it. A handle must not be closed while another call is
// still using it.
std::mutex g_handlesLock;
std::set<Handle*> g_handles;

// The pointer is compared but not dereferenced, so a closed or made-up handle gives null here.
Handle* Lookup(HINTERNET h) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  auto* p = static_cast<Handle*>(h);
  return g_handles.count(p) ? p : nullptr;
}

// Ownership passes from the unique_ptr to the set's raw pointer; InternetCloseHandle is what
// deletes it.
HINTERNET Register(std::unique_ptr<Handle> h) {
  std::lock_guard<std::mutex> lock(g_handlesLock);
  Handle* p = h.release();
  g_handles.insert(p);
  return p;
}

// libcurl's global set-up has to come before its other calls; call_once makes a second thread wait
// until the first has finished it.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Returning fewer bytes than were offered makes libcurl end the transfer with CURLE_WRITE_ERROR.
// With a cap of 1000 and 900 received, a chunk of 100 is taken, while one of 101 is refused whole
// and sets capHit.
size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* h = static_cast<Handle*>(user);
  const size_t n = size * count;
  // The cap holds for every response, with or without a length.
  if (h->received + n > h->limits.maxBytes) {
    h->capHit = true;
    return 0;
  }
  // Space is reclaimed only once the reader has taken everything. With 100 bytes buffered and
  // offset 100, a 50-byte chunk leaves 50 bytes at offset 0; with offset 40 it is appended, giving
  // 150 bytes and the same offset.
  if (h->offset > 0 && h->offset == h->buffer.size()) {
    h->buffer.clear();
    h->offset = 0;
  }
  h->buffer.append(data, n);
  h->received += n;
  return n;
}

// Called by libcurl once per header line. A 302 followed by a 200 leaves headersDone false at the
// first blank line and sets it at the second, so Start does not return on the redirect.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* h = static_cast<Handle*>(user);
  const size_t n = size * count;
  // The blank line after the last header block of the final response.
  if (n <= 2 && (data[0] == '\r' || data[0] == '\n')) {
    long code = 0;
    curl_easy_getinfo(h->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 300 || code >= 400) h->headersDone = true;
  }
  return n;
}

// A non-zero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK. The flag is read through a
// pointer copied with the limits, so it must outlive every handle that holds it.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* h = static_cast<Handle*>(user);
  return (h->limits.cancel && h->limits.cancel->load() != 0) ? 1 : 0;
}

// Returns 0 when nothing has failed so far, which includes a transfer that is still running, as
// result is CURLE_OK until the end.
DWORD ErrorOf(const Handle& h) {
  // An error status comes first: the size cap also stops an error page that
  // is longer than the file asked for.
  long status = h.status;
  // Pump stores the status only at the end. Start may ask as soon as the headers are in, so the
  // live value is taken from libcurl then.
  if (status == 0 && h.easy) curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status == 404) return ERROR_INTERNET_ITEM_NOT_FOUND;
  if (status >= 400) return ERROR_HTTP_INVALID_SERVER_RESPONSE;
  if (h.capHit) return ERROR_FILE_TOO_LARGE;
  switch (h.result) {
    case CURLE_OK:
      return 0;
    case CURLE_TOO_MANY_REDIRECTS:
      return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    case CURLE_ABORTED_BY_CALLBACK:
      return ERROR_INTERNET_OPERATION_CANCELLED;
    case CURLE_PEER_FAILED_VERIFICATION:
      // libcurl uses one code for an untrusted issuer and for a wrong host name; its message text
      // is what tells them apart here.
      return std::string_view(h.errorText).find("name") != std::string_view::npos ? ERROR_INTERNET_SEC_CERT_CN_INVALID
                                                                                  : ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CACERT_BADFILE:
      return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
      return ERROR_INTERNET_SECURE_FAILURE;
    case CURLE_HTTP_RETURNED_ERROR:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_WRITE_ERROR:
    // Reported when the announced length is already over the cap, so capHit is still false.
    case CURLE_FILESIZE_EXCEEDED:
      return ERROR_FILE_TOO_LARGE;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return ERROR_INTERNET_CONNECTION_ABORTED;
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

// Runs the transfer until `until` holds or it ends.
template <typename Pred>
void Pump(Handle& h, Pred until) {
  // When the condition already holds, for example with unread bytes in the buffer, this returns
  // without touching the network.
  while (!h.done && !until()) {
    int running = 0;
    curl_multi_perform(h.multi, &running);
    int left = 0;
    // The queue is emptied in full; the completion message carries the only final result code.
    while (CURLMsg* msg = curl_multi_info_read(h.multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        h.result = msg->data.result;
        curl_easy_getinfo(h.easy, CURLINFO_RESPONSE_CODE, &h.status);
        h.done = true;
      }
    }
    // Tested again before waiting, because the callbacks may have met the condition during
    // curl_multi_perform.
    if (h.done || until()) break;
    // Waits for socket activity, at most 200 ms, so that timeouts and the cancel flag still get
    // attention on a silent connection.
    curl_multi_poll(h.multi, nullptr, 0, 200, nullptr);
  }
}

// Sets up the transfer and runs it until the final headers or the end. The body is then pulled by
// InternetReadFile, though some of it may already be in the buffer.
bool Start(Handle& h) {
  InitCurlOnce();
  h.easy = curl_easy_init();
  h.multi = curl_multi_init();
  if (!h.easy || !h.multi) {
    SetLastError(ERROR_INTERNET_OUT_OF_HANDLES);
    return false;
  }
  CURL* e = h.easy;
  curl_easy_setopt(e, CURLOPT_URL, h.url.c_str());
  // HTTPS only, also after a redirect; verification cannot be turned off.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 3L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // This value is a lower bound, so newer TLS versions can still be negotiated.
  curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!h.limits.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, h.limits.caFile.c_str());
  // Makes a status of 400 or above end the transfer as an error instead of delivering the error
  // page as the file.
  curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
  // Keeps libcurl from using signals for timeouts, which do not suit a program with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, h.limits.connectTimeoutMs);
  if (h.limits.totalTimeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, h.limits.totalTimeoutMs);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, h.limits.lowSpeedTimeS);
  // Refuses early when the server announces too long a body; OnWrite covers responses that
  // announce nothing.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(h.limits.maxBytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &h);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &h);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &h);
  // libcurl leaves progress reporting off by default, and OnProgress, and with it cancelling,
  // would not be called.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, h.errorText);
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Orvandel-Update");
  curl_multi_add_handle(h.multi, e);
  // Set before pumping, so a request that failed on the network cannot be sent a second time.
  h.started = true;
  Pump(h, [&] { return h.headersDone; });
  const DWORD error = ErrorOf(h);
  if (error != 0) {
    SetLastError(error);
    return false;
  }
  return true;
}

std::string Utf8(LPCWSTR text) { return text ? orv::platform::to_utf8(text) : std::string(); }

}  // namespace

namespace orv::inet {

// On a request already started, the byte cap and cancel flag take effect at once, since the
// callbacks read them from the handle; the timeouts and CA file were handed to libcurl in Start.
BOOL InternetSetTransferLimits(HINTERNET handle, const TransferLimits& limits) {
  Handle* h = Lookup(handle);
  if (!h) return FALSE;
  h->limits = limits;
  return TRUE;
}

}  // namespace orv::inet

BOOL InternetGetConnectedState(LPDWORD flags, DWORD) {
  if (flags) *flags = INTERNET_CONNECTION_LAN;
  return TRUE;
}

// The agent, access type and proxy arguments are ignored; requests carry the fixed user agent set
// in Start.
HINTERNET InternetOpenW(LPCWSTR, DWORD, LPCWSTR, LPCWSTR, DWORD) {
  InitCurlOnce();
  auto h = std::make_unique<Handle>();
  h->kind = Kind::Session;
  return Register(std::move(h));
}

HINTERNET InternetOpenUrlW(HINTERNET session, LPCWSTR url, LPCWSTR, DWORD, DWORD, DWORD_PTR) {
  Handle* s = Lookup(session);
  if (!s || s->kind != Kind::Session) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  auto h = std::make_unique<Handle>();
  h->kind = Kind::Request;
  h->limits = s->limits;
  h->url = Utf8(url);
  // Registered only after a successful start, so a failed request is freed here and the caller
  // never gets a handle to close.
  if (!Start(*h)) return nullptr;
  return Register(std::move(h));
}

// Only records host, port and limits; no network traffic happens before the request is sent. Port
// 0 selects 443.
HINTERNET InternetConnectW(HINTERNET session, LPCWSTR server, INTERNET_PORT port, LPCWSTR, LPCWSTR, DWORD service,
                           DWORD, DWORD_PTR) {
  Handle* s = Lookup(session);
  if (!s || s->kind != Kind::Session || service != INTERNET_SERVICE_HTTP || !server || !*server) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  auto h = std::make_unique<Handle>();
  h->kind = Kind::Connection;
  h->limits = s->limits;
  h->host = Utf8(server);
  h->port = port ? port : INTERNET_DEFAULT_HTTPS_PORT;
  return Register(std::move(h));
}

HINTERNET HttpOpenRequestW(HINTERNET connection, LPCWSTR verb, LPCWSTR objectName, LPCWSTR, LPCWSTR, LPCWSTR*,
                           DWORD flags, DWORD_PTR) {
  Handle* c = Lookup(connection);
  // A null verb counts as GET.
  if (!c || c->kind != Kind::Connection || (verb && std::wstring_view(verb) != L"GET")) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  auto h = std::make_unique<Handle>();
  h->kind = Kind::Request;
  h->limits = c->limits;
  h->secure = (flags & INTERNET_FLAG_SECURE) != 0;
  std::string object = Utf8(objectName);
  // The path must start with a slash to follow the port: "a.bin" becomes "/a.bin", and an empty
  // name becomes "/".
  if (object.empty() || object[0] != '/') object.insert(0, "/");
  h->url = "https://" + c->host + ":" + std::to_string(c->port) + object;
  return Register(std::move(h));
}

BOOL HttpSendRequestW(HINTERNET request, LPCWSTR, DWORD, LPVOID, DWORD) {
  Handle* h = Lookup(request);
  if (!h || h->kind != Kind::Request || h->started) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  if (!h->secure) {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return FALSE;
  }
  return Start(*h) ? TRUE : FALSE;
}

BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read) {
  if (read) *read = 0;
  Handle* h = Lookup(file);
  if (!h || h->kind != Kind::Request || !h->started) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  Pump(*h, [&] { return h->offset < h->buffer.size(); });
  const std::size_t have = h->buffer.size() - h->offset;
  // Bytes received before a failure are handed out first; the error appears once the buffer is
  // empty.
  if (have == 0 && h->done) {
    const DWORD error = ErrorOf(*h);
    if (error != 0) {
      SetLastError(error);
      return FALSE;
    }
    return TRUE;
  }
  // May return less than asked. With 100 bytes waiting and toRead 30, four calls give 30, 30, 30
  // and 10.
  const std::size_t n = std::min<std::size_t>(have, toRead);
  std::memcpy(buffer, h->buffer.data() + h->offset, n);
  h->offset += n;
  if (read) *read = static_cast<DWORD>(n);
  return TRUE;
}

BOOL HttpQueryInfoW(HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD) {
  Handle* h = Lookup(request);
  if (!h || h->kind != Kind::Request || !h->started || !buffer || !bufferLength ||
      *bufferLength < sizeof(DWORD) || !(infoLevel & HTTP_QUERY_FLAG_NUMBER)) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return FALSE;
  }
  DWORD value = 0;
  // The low 16 bits name the item and the flag sits above them: 0x20000005 gives 5, the content
  // length.
  switch (infoLevel & 0xFFFF) {
    case HTTP_QUERY_STATUS_CODE: {
      long code = 0;
      curl_easy_getinfo(h->easy, CURLINFO_RESPONSE_CODE, &code);
      value = static_cast<DWORD>(code);
      break;
    }
    case HTTP_QUERY_CONTENT_LENGTH: {
      curl_off_t length = -1;
      curl_easy_getinfo(h->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length < 0) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
      }
      // The result is a DWORD, so a longer length is reported as 4294967295 rather than wrapped to
      // a small number.
      value = static_cast<DWORD>(std::min<curl_off_t>(length, 0xFFFFFFFF));
      break;
    }
    default:
      SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
      return FALSE;
  }
  std::memcpy(buffer, &value, sizeof value);
  *bufferLength = sizeof value;
  return TRUE;
}

BOOL InternetCloseHandle(HINTERNET handle) {
  // The record leaves the set under the lock but is deleted after it, so closing a connection does
  // not hold up other handles. Closing the same handle again finds nothing and fails.
  Handle* h = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_handlesLock);
    auto it = g_handles.find(static_cast<Handle*>(handle));
    if (it == g_handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    h = *it;
    g_handles.erase(it);
  }
  delete h;
  return TRUE;
}

// ---- MFC ----

CString InternetErrorText(DWORD error) {
  // Codes without a text of their own, such as a wrong handle type, get the general sentence, so
  // the result is never empty.
  switch (error) {
    case ERROR_INTERNET_TIMEOUT:
      return L"The operation timed out";
    case ERROR_INTERNET_INVALID_URL:
      return L"The URL is invalid";
    case ERROR_INTERNET_UNRECOGNIZED_SCHEME:
      return L"The URL does not use a secure connection";
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return L"The server name could not be resolved";
    case ERROR_INTERNET_OPERATION_CANCELLED:
      return L"The operation was cancelled";
    case ERROR_INTERNET_CANNOT_CONNECT:
      return L"A connection with the server could not be established";
    case ERROR_INTERNET_CONNECTION_ABORTED:
      return L"The connection with the server was ended before the transfer finished";
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
      return L"The server's certificate does not name this server";
    case ERROR_INTERNET_INVALID_CA:
      return L"The server's certificate is not trusted";
    case ERROR_INTERNET_SECURE_FAILURE:
      return L"The secure connection could not be made";
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
      return L"The server returned an error";
    case ERROR_INTERNET_ITEM_NOT_FOUND:
      return L"The server has no such file (HTTP 404, not found)";
    case ERROR_HTTP_REDIRECT_FAILED:
      return L"The server redirected too many times";
    case ERROR_FILE_TOO_LARGE:
      return L"The server sent more data than expected";
    default:
      return L"An internet error occurred";
  }
}

BOOL CInternetException::GetErrorMessage(LPTSTR buffer, UINT maxChars, UINT* helpContext) const {
  if (helpContext) *helpContext = 0;
  if (!buffer || maxChars == 0) return FALSE;
  const CString text = InternetErrorText(m_dwError);
  // Leaves room for the terminator; maxChars is at least 1 here, so the subtraction cannot wrap.
  // With maxChars 10, "The URL is invalid" is cut to "The URL i".
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), maxChars - 1);
  std::wmemcpy(buffer, static_cast<LPCWSTR>(text), n);
  buffer[n] = 0;
  return TRUE;
}

// Throws a pointer to a heap object, as MFC does, so whoever catches it has to delete it.
void AfxThrowInternetException(DWORD_PTR context, DWORD error) {
  auto* e = new CInternetException(error);
  e->m_dwContext = context;
  throw e;
}

CInternetFile::~CInternetFile() { Close(); }

UINT CInternetFile::Read(void* buffer, UINT count) {
  DWORD got = 0;
  if (!m_hFile || !InternetReadFile(m_hFile, buffer, count, &got)) AfxThrowInternetException(m_dwContext, GetLastError());
  return got;
}

// If a read fails part way, the exception discards what was gathered; no partial body is returned.
std::string CInternetFile::ReadAll() {
  std::string all;
  char chunk[16384];
  for (;;) {
    const UINT got = Read(chunk, sizeof chunk);
    if (got == 0) break;
    all.append(chunk, got);
  }
  return all;
}

// Also -1 after Close. Lengths beyond a DWORD come back as 4294967295, the limit in
// HttpQueryInfoW.
LONGLONG CInternetFile::GetLength() const {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (!m_hFile || !HttpQueryInfoW(m_hFile, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr))
    return -1;
  return value;
}

// Clearing the handle makes a second call harmless, which the destructor relies on after an
// explicit Close.
void CInternetFile::Close() {
  if (m_hFile) InternetCloseHandle(m_hFile);
  m_hFile = nullptr;
}

CInternetSession::CInternetSession(LPCTSTR agent, DWORD_PTR context, DWORD, LPCTSTR, LPCTSTR, DWORD)
    : m_dwContext(context), m_strAgent(agent ? agent : L"") {
  Reopen();
}

CInternetSession::~CInternetSession() { Close(); }

// Opens a handle only when there is none, and applies m_limits either way, so limits set while the
// session was closed are not lost.
void CInternetSession::Reopen() {
  if (!m_hSession) m_hSession = InternetOpenW(m_strAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (m_hSession) orv::inet::InternetSetTransferLimits(m_hSession, m_limits);
}

// Files already open keep the copy they were given; the new limits reach those opened later.
void CInternetSession::SetLimits(const orv::inet::TransferLimits& limits) {
  m_limits = limits;
  if (m_hSession) orv::inet::InternetSetTransferLimits(m_hSession, m_limits);
}

// Open files hold their own records and stay usable after the session is closed.
void CInternetSession::Close() {
  if (m_hSession) InternetCloseHandle(m_hSession);
  m_hSession = nullptr;
}

CInternetFile* CInternetSession::OpenURL(LPCTSTR url, DWORD_PTR context, DWORD flags, LPCTSTR headers,
                                         DWORD headersLength) {
  Reopen();
  if (!m_hSession) AfxThrowInternetException(context, ERROR_INTERNET_OUT_OF_HANDLES);
  HINTERNET file = InternetOpenUrlW(m_hSession, url, headers, headersLength, flags, context);
  if (!file) AfxThrowInternetException(context, GetLastError());
  // The caller owns the returned file; deleting it closes the request handle.
  return new CInternetFile(file, context);
}
