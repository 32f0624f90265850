#include "tests/updater/updater_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sys/registry.h"
#include "updater/update_list.h"

namespace orv::test {

TestPki* UpdaterFixture::pki_ = nullptr;
SigningKey* UpdaterFixture::signer_ = nullptr;

namespace {
constexpr const wchar_t* kKey = L"SOFTWARE\\Kestrowyn\\Pellavine";
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }
}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void UpdaterFixture::SetUpTestSuite() {
  pki_ = new TestPki;
  signer_ = new SigningKey;
}

void UpdaterFixture::TearDownTestSuite() {
  delete pki_;
  delete signer_;
  pki_ = nullptr;
  signer_ = nullptr;
}

void UpdaterFixture::SetUp() {
  env_ = std::make_unique<ScratchEnv>();
  RegisterTestProduct(*env_, "2.0.1.5", "Standard");
  ScratchEnv::WriteText(env_->Path("ca.pem"), pki_->caPem);
  using orv::platform::RegistryWriteDword;
  using orv::platform::RegistryWriteString;
  RegistryWriteString(HKEY_LOCAL_MACHINE, kKey, L"UpdateCAFile", W(env_->Path("ca.pem")));
  RegistryWriteString(HKEY_LOCAL_MACHINE, kKey, L"UpdatePublicKey", W(signer_->publicHex));
  RegistryWriteDword(HKEY_LOCAL_MACHINE, kKey, L"UpdateTimeoutSeconds", 2);
  theApp.m_bUpdateCancelled = 0;
  theApp.m_bUpdateRunning = 0;
  theApp.m_strInstallerPath.Empty();
  updater_ = std::make_unique<CAutoUpdater>();
  saved_ = theApp.m_pAutoUpdater;
  theApp.m_pAutoUpdater = updater_.get();
}

void UpdaterFixture::TearDown() {
  theApp.m_pAutoUpdater = saved_;
  updater_.reset();
  server_.reset();
  theApp.m_bUpdateCancelled = 0;
  theApp.m_strInstallerPath.Empty();
  env_.reset();
}

HttpsServer& UpdaterFixture::Serve(const std::string& which) {
  if (which == "wronghost")
    server_ = std::make_unique<HttpsServer>(pki_->wrongHostCertPem, pki_->wrongHostKeyPem);
  else if (which == "untrusted")
    server_ = std::make_unique<HttpsServer>(pki_->rogueCertPem, pki_->rogueKeyPem);
  else
    server_ = std::make_unique<HttpsServer>(pki_->goodCertPem, pki_->goodKeyPem);
  SetServer(server_->BaseUrl());
  return *server_;
}

void UpdaterFixture::SetServer(const std::string& base) {
  orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kKey, L"UpdateServer", W(base));
}

void UpdaterFixture::SetInstalledVersion(const std::string& version) {
  if (version.empty())
    orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kKey, L"Version", L"");
  else
    orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kKey, L"Version", W(version));
}

void UpdaterFixture::PublishList(const std::string& list) { server_->Put("/upgrade/orvandel/orvandel.txt", list); }

void UpdaterFixture::PublishRelease(const std::string& version, const std::string& file, const std::string& content,
                                    HttpsServer::Mode mode) {
  const std::string sums = version + " " + orv::update::Sha256Hex(content) + " " + std::to_string(content.size()) +
                           " " + file + "\n";
  server_->Put("/upgrade/orvandel/orvandel.sums", sums);
  server_->Put("/upgrade/orvandel/orvandel.sums.sig", signer_->Sign(sums));
  server_->Put("/upgrade/orvandel/" + file, content, mode);
}

std::string UpdaterFixture::StubInstaller(const std::string& marker) const {
  return "#!/bin/sh\necho \"ran $#\" >> '" + marker + "'\n";
}

int UpdaterFixture::DownloadedFiles() const {
  int n = 0;
  std::error_code ec;
  const std::string root = env_->Path("cache/orvandel/updates");
  if (!std::filesystem::exists(root)) return 0;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) ++n;
  }
  return n;
}

}  // namespace orv::test
