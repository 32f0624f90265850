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

class UpdaterFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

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
  // Files under the updater's download folders.
  int DownloadedFiles() const;

  static TestPki* pki_;
  static SigningKey* signer_;
  std::unique_ptr<ScratchEnv> env_;
  std::unique_ptr<HttpsServer> server_;
  std::unique_ptr<CAutoUpdater> updater_;
  CAutoUpdater* saved_ = nullptr;
};

std::string ReadFile(const std::string& path);

}  // namespace orv::test
