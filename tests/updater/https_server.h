// A small HTTPS server for the updater's tests, on 127.0.0.1 only, with
// certificates made in the test: a CA the client is told to trust, a rogue
// CA it is not, and server certificates for this host, for another host
// name and from the rogue CA. Ed25519 key pairs for the signed checksums.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv::test {

struct TestPki {
  TestPki();
  ~TestPki();
  TestPki(const TestPki&) = delete;
  TestPki& operator=(const TestPki&) = delete;

  // PEM texts.
  std::string caPem, goodCertPem, goodKeyPem, wrongHostCertPem, wrongHostKeyPem, rogueCertPem, rogueKeyPem;
};

// Ed25519: the public key as 64 hex digits and a signer.
struct SigningKey {
  SigningKey();
  // The key of a fixed 32-byte seed (64 hex digits).
  explicit SigningKey(const std::string& seedHex);
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;
  std::string publicHex;
  std::string Sign(const std::string& message) const;
  void* key = nullptr;
};

class HttpsServer {
 public:
  enum class Mode { Ok, Truncate, Slow, Endless, RedirectToHttp, NotFound, RedirectLoop };
  HttpsServer(const std::string& certPem, const std::string& keyPem);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  int Port() const { return port_; }
  std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_) + "/upgrade/"; }
  void Put(const std::string& path, std::string body, Mode mode = Mode::Ok);
  // Requests that reached a path.
  int Hits(const std::string& path) const;

 private:
  struct Route {
    std::string body;
    Mode mode = Mode::Ok;
  };
  void AcceptLoop();
  void Serve(int fd);

  void* ctx_ = nullptr;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  mutable std::mutex lock_;
  std::map<std::string, Route> routes_;
  std::map<std::string, int> hits_;
  std::vector<std::thread> connections_;
};

}  // namespace orv::test
