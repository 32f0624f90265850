/*
 * Builds the surroundings of an updater test: scratch folder, registry settings, local HTTPS
 * server and a CAutoUpdater installed in theApp. Begin comes first and writes the settings; Serve
 * then starts a server and stores its address, and the publishing methods put files on that
 * server, signed with signer_. End undoes the scene. The certificates and the default signing key
 * are made once and shared by all scenes, while folder, server and updater belong to one scene.
 */
#include "tests/updater/updater_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/comctl/commctrl.h"
#include "platform/sys/registry.h"
#include "updater/update_list.h"

namespace orv::test {


namespace {
constexpr const wchar_t* kKey = L"SOFTWARE\\Kestrowyn\\Pellavine";
// Widens byte by byte, which is right for ASCII only; a UTF-8 letter of two bytes would become two
// characters.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }
}  // namespace

// A file that cannot be opened reads as empty, so a test can poll for one that is not written yet.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TestPki& Pki() {
  static TestPki pki;
  return pki;
}

SigningKey& Signer() {
  static SigningKey key;
  return key;
}

void UpdaterScene::Begin() {
  // What the program's start-up does for the wizard's progress bar and the list.
  InitCommonControls();
  // Set anew for each scene, because a test may point signer_ at a key of its own.
  signer_ = &Signer();
  env_ = std::make_unique<ScratchEnv>();
  RegisterTestProduct(*env_, "2.0.1.5", "Standard");
  ScratchEnv::WriteText(env_->Path("ca.pem"), Pki().caPem);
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

// theApp gets its former pointer back before the updater is destroyed, so it never points at a
// freed object. The scratch folder goes last.
void UpdaterScene::End() {
  theApp.m_pAutoUpdater = saved_;
  updater_.reset();
  server_.reset();
  theApp.m_bUpdateCancelled = 0;
  theApp.m_strInstallerPath.Empty();
  env_.reset();
}

// Any other name gets the good certificate. A second call destroys the earlier server with all it
// published, so references to it end and the files must be published again.
HttpsServer& UpdaterScene::Serve(const std::string& which) {
  if (which == "wronghost")
    server_ = std::make_unique<HttpsServer>(Pki().wrongHostCertPem, Pki().wrongHostKeyPem);
  else if (which == "untrusted")
    server_ = std::make_unique<HttpsServer>(Pki().rogueCertPem, Pki().rogueKeyPem);
  else
    server_ = std::make_unique<HttpsServer>(Pki().goodCertPem, Pki().goodKeyPem);
  SetServer(server_->BaseUrl());
  return *server_;
}

void UpdaterScene::SetServer(const std::string& base) {
  orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kKey, L"UpdateServer", W(base));
}

void UpdaterScene::SetInstalledVersion(const std::string& version) {
  if (version.empty())
    orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kKey, L"Version", L"");
  else
    orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kKey, L"Version", W(version));
}

void UpdaterScene::PublishList(const std::string& list) { server_->Put("/upgrade/orvandel/orvandel.txt", list); }

void UpdaterScene::PublishRelease(const std::string& version, const std::string& file, const std::string& content,
                                    HttpsServer::Mode mode) {
  const std::string sums = version + " " + orv::update::Sha256Hex(content) + " " + std::to_string(content.size()) +
                           " " + file + "\n";
  server_->Put("/upgrade/orvandel/orvandel.sums", sums);
  server_->Put("/upgrade/orvandel/orvandel.sums.sig", signer_->Sign(sums));
  server_->Put("/upgrade/orvandel/" + file, content, mode);
}

std::string UpdaterScene::StubInstaller(const std::string& marker) const {
  return "#!/bin/sh\necho \"ran $#\" >> '" + marker + "'\n";
}

// Counts files at every depth; a folder not yet made counts as 0. Errors go to ec, so a failing
// walk ends the count instead of throwing.
int UpdaterScene::DownloadedFiles() const {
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

// Unlike DownloadedFiles, this looks at the top level only and counts folders, empty ones
// included.
int UpdaterScene::DownloadFolders() const {
  int n = 0;
  std::error_code ec;
  const std::string root = env_->Path("cache/orvandel/updates");
  if (!std::filesystem::exists(root)) return 0;
  for (auto it = std::filesystem::directory_iterator(root, ec); it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    if (it->is_directory()) ++n;
  }
  return n;
}

void UpdaterScene::SetKeySetting(const std::string& hex) {
  orv::platform::RegistryWriteString(HKEY_LOCAL_MACHINE, kKey, L"UpdatePublicKey", W(hex));
}

}  // namespace orv::test
