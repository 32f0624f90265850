/*
 * Answers HTTPS requests on a loopback port with bodies and faults chosen by the test, and makes
 * the certificates and Ed25519 keys the tests need. A certificate and key from TestPki go into
 * HttpsServer, whose constructor binds a free port and then starts the accepting thread. Every
 * accepted connection gets a thread of its own that reads one request, counts it, copies its route
 * under the lock and replies as the route's mode says. Put and Hits take the same lock, so routes
 * may change while the server runs. The destructor stops accepting first, then waits for the
 * connections, and frees the TLS context last.
 */
#include "tests/updater/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace orv::test {

namespace {

// BIO_get_mem_data gives a pointer into the BIO's own buffer, so the text is copied into the
// string before BIO_free. The null cipher means the key is written unencrypted, and no password is
// needed to load it.
std::string PemOfKey(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string s(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return s;
}

std::string PemOfCert(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  std::string s(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return s;
}

// Builds one extension from OpenSSL's configuration syntax. The context names issuer and subject
// because a value such as "hash" is worked out from the subject's public key. X509_add_ext stores
// a copy, so the extension is freed here.
void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for cn (a CA when san is null), signed by issuer (itself when null).
X509* MakeCert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuerKey, const char* san, long serial) {
  X509* cert = X509_new();
  // The version field counts from zero: 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago, so that a small clock difference does no harm, until 30 days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 30);
  // Must come before the extensions, since the subject key identifier added below is a hash of
  // this key.
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* ctxIssuer = issuer ? issuer : cert;
  if (san) {
    AddExt(cert, ctxIssuer, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(cert, ctxIssuer, NID_subject_alt_name, san);
    AddExt(cert, ctxIssuer, NID_ext_key_usage, "serverAuth");
  } else {
    AddExt(cert, ctxIssuer, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(cert, ctxIssuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  }
  AddExt(cert, ctxIssuer, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers names, dates and extensions; a change made
  // after it would make the certificate invalid.
  X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
  return cert;
}

// Sends the whole text, going on from off after a partial write. False means that the client hung
// up or the send timed out, which the Slow and Endless modes use as their sign to stop.
bool SendAll(SSL* ssl, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    const int n = SSL_write(ssl, data.data() + off, static_cast<int>(data.size() - off));
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The three server certificates share one key and differ in a single respect each, so a refused
// connection points to one cause: "wrong" has the right CA but another host name, "untrusted" has
// the right names but the rogue CA.
TestPki::TestPki() {
  EVP_PKEY* caKey = EVP_EC_gen("P-256");
  EVP_PKEY* rogueKey = EVP_EC_gen("P-256");
  EVP_PKEY* serverKey = EVP_EC_gen("P-256");
  X509* ca = MakeCert(caKey, "Orvandel Test CA", nullptr, nullptr, nullptr, 1);
  X509* rogue = MakeCert(rogueKey, "Rogue CA", nullptr, nullptr, nullptr, 2);
  X509* good = MakeCert(serverKey, "127.0.0.1", ca, caKey, "IP:127.0.0.1,DNS:localhost", 3);
  X509* wrong = MakeCert(serverKey, "elsewhere.example", ca, caKey, "DNS:elsewhere.example", 4);
  X509* untrusted = MakeCert(serverKey, "127.0.0.1", rogue, rogueKey, "IP:127.0.0.1,DNS:localhost", 5);
  caPem = PemOfCert(ca);
  goodCertPem = PemOfCert(good);
  wrongHostCertPem = PemOfCert(wrong);
  rogueCertPem = PemOfCert(untrusted);
  goodKeyPem = wrongHostKeyPem = rogueKeyPem = PemOfKey(serverKey);
  for (X509* c : {ca, rogue, good, wrong, untrusted}) X509_free(c);
  for (EVP_PKEY* k : {caKey, rogueKey, serverKey}) EVP_PKEY_free(k);
}

TestPki::~TestPki() = default;

namespace {
// Turns the 32 raw bytes into 64 lower-case digits, high half first: the byte 0x3d gives digits[3]
// and digits[13], so "3d".
std::string PublicHexOf(EVP_PKEY* k) {
  unsigned char raw[32];
  std::size_t n = sizeof raw;
  EVP_PKEY_get_raw_public_key(k, raw, &n);
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < n; ++i) {
    hex += digits[raw[i] >> 4];
    hex += digits[raw[i] & 15];
  }
  return hex;
}
}  // namespace

SigningKey::SigningKey() {
  EVP_PKEY* k = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  key = k;
  publicHex = PublicHexOf(k);
}

SigningKey::SigningKey(const std::string& seedHex) {
  unsigned char seed[32] = {};
  // Reads two digits per byte: i = 0 takes digits 0 and 1, i = 31 takes 62 and 63. A shorter text
  // ends the loop early and leaves the remaining bytes zero; a pair that does not start with a hex
  // digit makes stoi throw.
  for (std::size_t i = 0; i < sizeof seed && 2 * i + 1 < seedHex.size(); ++i)
    seed[i] = static_cast<unsigned char>(std::stoi(seedHex.substr(2 * i, 2), nullptr, 16));
  EVP_PKEY* k = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed);
  key = k;
  publicHex = PublicHexOf(k);
}

SigningKey::~SigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key)); }

std::string SigningKey::Sign(const std::string& message) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // No digest is named because Ed25519 does its own hashing and takes the message in one call. The
  // result is 64 raw bytes, not hex, so the string may contain zero bytes.
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key));
  unsigned char sig[64];
  std::size_t n = sizeof sig;
  EVP_DigestSign(ctx, sig, &n, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  EVP_MD_CTX_free(ctx);
  return std::string(reinterpret_cast<char*>(sig), n);
}

HttpsServer::HttpsServer(const std::string& certPem, const std::string& keyPem) {
  // A client that hangs up mid-write must not end the test process.
  ::signal(SIGPIPE, SIG_IGN);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  ctx_ = ctx;
  BIO* cb = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
  X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
  BIO_free(cb);
  BIO* kb = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
  BIO_free(kb);
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  // The context holds its own references to certificate and key, so the local ones are released
  // here.
  X509_free(cert);
  EVP_PKEY_free(key);

  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, so test runs side by side do not collide. getsockname
  // reads the choice back after bind.
  addr.sin_port = 0;
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 16) != 0)
    throw std::runtime_error("bind");
  socklen_t len = sizeof addr;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started last, since the thread uses the listening socket and the TLS context at once.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpsServer::~HttpsServer() {
  stop_ = true;
  acceptor_.join();
  ::close(listen_);
  std::vector<std::thread> running;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // The threads are moved out under the lock but joined without it. Serve takes the same lock to
    // count its request, so joining while holding it could wait for ever.
    running.swap(connections_);
  }
  for (auto& t : running) t.join();
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

void HttpsServer::Put(const std::string& path, std::string body, Mode mode) {
  std::lock_guard<std::mutex> lock(lock_);
  routes_[path] = Route{std::move(body), mode};
}

int HttpsServer::Hits(const std::string& path) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = hits_.find(path);
  return it == hits_.end() ? 0 : it->second;
}

void HttpsServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listen_, POLLIN, 0};
    // A timeout and an error both go back to the loop condition, so the thread notices stop_
    // within about 50 ms.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(lock_);
    connections_.emplace_back([this, fd] { Serve(fd); });
  }
}

void HttpsServer::Serve(int fd) {
  // Five seconds for a single read or write keep a silent client from holding this thread, and
  // with it the destructor that joins it.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    std::string request;
    char buf[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    std::string path;
    // For "GET /a HTTP/1.1" the next space is at 6, so substr(4, 2) yields "/a". Another method
    // leaves the path empty, which finds no route unless one was put there.
    if (request.rfind("GET ", 0) == 0) path = request.substr(4, request.find(' ', 4) - 4);
    Route route{std::string(), Mode::NotFound};
    {
      std::lock_guard<std::mutex> lock(lock_);
      ++hits_[path];
      auto it = routes_.find(path);
      // The route is copied, so a Put during a slow reply cannot change the body being sent. A
      // path without a route keeps NotFound.
      if (it != routes_.end()) route = it->second;
    }
    const std::string& body = route.body;
    auto header = [](const char* status, const std::string& extra) {
      return std::string("HTTP/1.1 ") + status + "\r\n" + extra + "Connection: close\r\n\r\n";
    };
    // The client has nothing more to send after its request, so a readable socket is taken to mean
    // that it is closing. The 50 ms wait also paces the Slow loop, whose body is empty.
    auto clientGone = [&] {
      pollfd p{fd, POLLIN, 0};
      return ::poll(&p, 1, 50) > 0;
    };
    switch (route.mode) {
      case Mode::Ok:
        SendAll(ssl, header("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
        break;
      case Mode::NotFound: {
        // An error page as servers send one: longer than a small file asked for.
        const std::string page = "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1>"
                                 "<p>The requested URL was not found on this server.</p></body></html>\n";
        SendAll(ssl, header("404 Not Found", "Content-Type: text/html\r\nContent-Length: " +
                                                 std::to_string(page.size()) + "\r\n") +
                         page);
        break;
      }
      case Mode::RedirectLoop:
        SendAll(ssl, header("302 Found", "Location: https://127.0.0.1:" + std::to_string(port_) + path +
                                             "\r\nContent-Length: 0\r\n"));
        break;
      case Mode::Truncate:
        // Announces the full length but sends half, then closes: of 300000 bytes 150000 arrive.
        SendAll(ssl, header("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                         body.substr(0, body.size() / 2));
        break;
      case Mode::RedirectToHttp:
        SendAll(ssl, header("302 Found", "Location: http://127.0.0.1:" + std::to_string(port_) + path +
                                             "\r\nContent-Length: 0\r\n"));
        break;
      case Mode::Slow:
        // A little, then nothing until the client gives up.
        if (SendAll(ssl, header("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                             body.substr(0, std::min<std::size_t>(body.size(), 10)))) {
          while (!stop_ && !clientGone()) {
          }
        }
        break;
      case Mode::Endless: {
        // No length, no end: only the client's cap stops it.
        SendAll(ssl, header("200 OK", ""));
        const std::string chunk(16384, 'x');
        while (!stop_ && SendAll(ssl, chunk)) {
        }
        break;
      }
    }
    SSL_shutdown(ssl);
  }
  // SSL_free leaves a descriptor set with SSL_set_fd open, so the socket is closed separately
  // afterwards.
  SSL_free(ssl);
  ::close(fd);
}

}  // namespace orv::test
