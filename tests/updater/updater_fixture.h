// The updater tests' scene: a scratch product key with the test's CA, key
// pair and timeout, a fresh checker in the application object, and helpers
// that publish a release on the test's HTTPS server.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/BrannochApp.h"
#include "tests/app/app_test_env.h"
#include "tests/updater/https_server.h"
#include "updater/CAutoUpdater.h"

namespace orv::test {

// The certificates and the signing key, made once per test program.
TestPki& Pki();
SigningKey& Signer();

class UpdaterScene {
 public:
  void Begin();
  void End();

  // Starts a server with the good, wrong-host or untrusted certificate.
  HttpsServer& Serve(const std::string& which = "good");
  // The version list, and a signed release of `version` as `file`.
  void PublishList(const std::string& list);
  void PublishRelease(const std::string& version, const std::string& file, const std::string& content,
                      HttpsServer::Mode mode = HttpsServer::Mode::Ok);
  void SetInstalledVersion(const std::string& version);
  void SetServer(const std::string& base);
  // A shell script that appends a line to `marker` when it runs.
  std::string StubInstaller(const std::string& marker) const;
  // Files under the updater's download folders, and those folders.
  int DownloadedFiles() const;
  int DownloadFolders() const;
  // The product key's "UpdatePublicKey" ("" removes the setting's key).
  void SetKeySetting(const std::string& hex);

  std::unique_ptr<ScratchEnv> env_;
  std::unique_ptr<HttpsServer> server_;
  std::unique_ptr<CAutoUpdater> updater_;
  CAutoUpdater* saved_ = nullptr;
  SigningKey* signer_ = nullptr;
};

template <typename Base = ::testing::Test>
class UpdaterFixtureOn : public Base, public UpdaterScene {
 protected:
  void SetUp() override {
    Base::SetUp();
    Begin();
  }
  void TearDown() override {
    End();
    Base::TearDown();
  }
};
using UpdaterFixture = UpdaterFixtureOn<>;

std::string ReadFile(const std::string& path);

}  // namespace orv::test
