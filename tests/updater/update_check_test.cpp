// The update checker against a local HTTPS server: versions, transport
// checks, the signed checksums and the verified start of the installer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/sys/registry.h"
#include "tests/updater/updater_fixture.h"
#include "updater/update_list.h"

namespace {

using orv::test::HttpsServer;
using orv::test::ReadFile;
using orv::update::ChooseUpdates;
using orv::update::ParseVersion;
using Mode = HttpsServer::Mode;

class UpdateCheck : public orv::test::UpdaterFixture {};

bool WaitFor(const std::function<bool()>& done, int ceilingMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(UpdateList, WholeVersionsAreComparedAndTheHighestNewerOneIsOffered) {
  struct Case {
    const char* installed;
    const char* list;
    const char* major;
    const char* minor;
  } cases[] = {
      {"2.0.1.5", "2.0.1.6 a.exe\n", "", "2.0.1.6 a.exe"},
      {"2.0.1.5", "3.0.0.0 b.exe\n", "3.0.0.0 b.exe", ""},
      {"2.0.1.5", "2.0.0.9 c.exe\n1.9.9.9 d.exe\n2.0.1.5 e.exe\n", "", ""},
      {"2.0.1.5", "2.0.1.7 b.exe\n2.0.1.6 a.exe\n", "", "2.0.1.7 b.exe"},
      {"2.0.1.5", "2.0.1.6 a.exe\r\n2.0.1.7 b.exe\r\n", "", "2.0.1.7 b.exe"},
      {"9.9.9.9", "10.0.0.0 big.exe\n", "10.0.0.0 big.exe", ""},
      {"2.0.1.5", "2.0.1\n2.0.2 x.exe\n", "", ""},
      // Names the server may not give are skipped.
      {"2.0.1.5", "2.0.1.6 ../../etc/x\n2.0.1.7 .hidden\n2.0.1.8 a b\n", "", ""},
      {"2.0.1.5", "2.0.1.9 Setup_2+1.run\n", "", "2.0.1.9 Setup_2+1.run"},
  };
  for (const auto& c : cases) {
    const auto choice = ChooseUpdates(c.list, *ParseVersion(c.installed));
    auto text = [](const std::optional<orv::update::Candidate>& k) {
      return k ? orv::update::FormatVersion(k->version) + " " + k->file : std::string();
    };
    EXPECT_EQ(text(choice.major), c.major) << c.installed << " / " << c.list;
    EXPECT_EQ(text(choice.minor), c.minor) << c.installed << " / " << c.list;
  }
  EXPECT_FALSE(ParseVersion("2.0.1"));
  EXPECT_FALSE(ParseVersion("a.b.c.d"));
}

TEST_F(UpdateCheck, TheServersListGivesTheResultCodes) {
  Serve();
  struct Case {
    const char* installed;
    const char* list;
    int result;
    const char* offered;
  } cases[] = {
      {"2.0.1.5", "2.0.1.6 a.exe\n2.0.0.9 c.exe\n", CAutoUpdater::kMinor, "2.0.1.6"},
      {"2.0.1.5", "2.0.0.9 c.exe\n", CAutoUpdater::kNone, ""},
      {"9.9.9.9", "10.0.0.0 b.exe\n", CAutoUpdater::kMajor, "10.0.0.0"},
      {"2.0.1.5", "3.0.0.0 b.exe\n2.0.2.0 m.exe\n", CAutoUpdater::kBoth, "3.0.0.0"},
  };
  for (const auto& c : cases) {
    SetInstalledVersion(c.installed);
    PublishList(c.list);
    EXPECT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), c.result) << c.list;
    if (*c.offered) {
      EXPECT_EQ(updater_->GetOfferedVersion(), CString::FromUtf8(c.offered));
    }
  }
  // Nothing is copied into the current folder.
  EXPECT_FALSE(std::filesystem::exists("orvandel"));
}

TEST_F(UpdateCheck, NoInstalledVersionAsksNothingOfTheServer) {
  auto& server = Serve();
  PublishList("2.0.1.6 a.exe\n");
  SetInstalledVersion("");
  EXPECT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kNoVersion);
  EXPECT_EQ(server.Hits("/upgrade/orvandel/orvandel.txt"), 0);
  EXPECT_FALSE(updater_->GetLastErrorText().IsEmpty());
}

TEST_F(UpdateCheck, AListOverItsSizeLimitIsRefused) {
  Serve();
  std::string list;
  while (list.size() <= 5000) list += "1.0.0.0 old-release-with-a-long-name.exe\n";
  list += "2.0.1.6 a.exe\n";
  PublishList(list);
  EXPECT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kUnreachable);
  EXPECT_EQ(updater_->GetLastInternetError(), ERROR_FILE_TOO_LARGE);
}

TEST_F(UpdateCheck, UntrustedWrongHostPlainAndDowngradedConnectionsAreRefused) {
  struct Case {
    const char* server;
    const char* how;
  } cases[] = {{"untrusted", "rogue CA"}, {"wronghost", "other name"}, {"good", "redirect"}, {"good", "http"}};
  for (const auto& c : cases) {
    auto& server = Serve(c.server);
    const std::string how = c.how;
    if (how == "redirect")
      server.Put("/upgrade/orvandel/orvandel.txt", "", Mode::RedirectToHttp);
    else
      PublishList("2.0.1.6 a.exe\n");
    if (how == "http") SetServer("http://127.0.0.1:" + std::to_string(server.Port()) + "/upgrade/");
    EXPECT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kUnreachable) << how;
    EXPECT_NE(updater_->GetLastErrorText().Find(L"could not be reached"), -1) << how;
  }
}

TEST_F(UpdateCheck, AVerifiedDownloadLandsInAPrivateFolderAndStartsOnce) {
  Serve();
  const std::string marker = env_->Path("ran.txt");
  const std::string installer = StubInstaller(marker);
  PublishList("2.0.1.6 Setup-2.0.1.6.sh\n");
  PublishRelease("2.0.1.6", "Setup-2.0.1.6.sh", installer);
  ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor);
  int calls = 0;
  ASSERT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), [&](std::uint64_t, int) { ++calls; }),
            CAutoUpdater::kDownloaded)
      << CString(updater_->GetLastErrorText()).ToUtf8();
  EXPECT_GE(calls, 1);
  const std::string path = theApp.m_strInstallerPath.ToUtf8();
  EXPECT_EQ(ReadFile(path), installer);
  struct stat st {};
  ASSERT_EQ(::stat(std::filesystem::path(path).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(path.rfind(env_->Path("cache/orvandel/updates/dl-"), 0), 0u) << path;

  ASSERT_TRUE(updater_->StartInstaller());
  ASSERT_TRUE(WaitFor([&] { return ReadFile(marker) == "ran 0\n"; })) << ReadFile(marker);
  ::waitpid(-1, nullptr, WNOHANG);
  // Started once: the path is used up.
  EXPECT_FALSE(updater_->StartInstaller());
}

TEST_F(UpdateCheck, AFileChangedAfterItsCheckIsNotStarted) {
  Serve();
  const std::string marker = env_->Path("ran.txt");
  PublishList("2.0.1.6 a.sh\n");
  PublishRelease("2.0.1.6", "a.sh", StubInstaller(marker));
  ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor);
  ASSERT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kDownloaded);
  orv::test::ScratchEnv::WriteText(theApp.m_strInstallerPath.ToUtf8(), "#!/bin/sh\necho evil >> '" + marker + "'\n");
  EXPECT_FALSE(updater_->StartInstaller());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(UpdateCheck, BrokenOrUnprovenDownloadsAreDeleted) {
  const std::string good = std::string(300000, 'i');
  struct Case {
    const char* name;
  } cases[] = {{"truncated"}, {"tampered"}, {"bad signature"}, {"no line"}, {"endless"}, {"missing"}};
  for (const auto& c : cases) {
    auto& server = Serve();
    const std::string name = c.name;
    PublishList("2.0.1.6 a.bin\n");
    PublishRelease("2.0.1.6", "a.bin", good,
                   name == "truncated" ? Mode::Truncate : name == "endless" ? Mode::Endless : Mode::Ok);
    if (name == "tampered") server.Put("/upgrade/orvandel/a.bin", std::string(300000, 'j'));
    if (name == "bad signature") server.Put("/upgrade/orvandel/orvandel.sums.sig", std::string(64, 'x'));
    if (name == "missing") server.Put("/upgrade/orvandel/a.bin", "", Mode::NotFound);
    if (name == "no line") {
      const std::string sums = "2.0.1.7 " + orv::update::Sha256Hex(good) + " 300000 a.bin\n";
      server.Put("/upgrade/orvandel/orvandel.sums", sums);
      server.Put("/upgrade/orvandel/orvandel.sums.sig", signer_->Sign(sums));
    }
    ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor) << name;
    EXPECT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kFailed) << name;
    EXPECT_TRUE(theApp.m_strInstallerPath.IsEmpty()) << name;
    EXPECT_EQ(DownloadedFiles(), 0) << name;
    EXPECT_FALSE(updater_->GetLastErrorText().IsEmpty()) << name;
    EXPECT_FALSE(updater_->StartInstaller()) << name;
    if (name == "bad signature" || name == "no line") {
      EXPECT_EQ(server.Hits("/upgrade/orvandel/a.bin"), 0) << name;
    }
  }
}

TEST_F(UpdateCheck, AStalledServerTimesOutAndACancelStopsTheTransfer) {
  Serve();
  PublishList("2.0.1.6 a.bin\n");
  PublishRelease("2.0.1.6", "a.bin", std::string(100000, 'z'), Mode::Slow);
  ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor);
  EXPECT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kFailed);
  EXPECT_EQ(updater_->GetLastInternetError(), ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(DownloadedFiles(), 0);

  // A cancel from another thread while the server stalls.
  orv::platform::RegistryWriteDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kestrowyn\\Pellavine", L"UpdateTimeoutSeconds", 60);
  std::thread canceller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    theApp.m_bUpdateCancelled = 1;
  });
  const auto start = std::chrono::steady_clock::now();
  const int result = updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {});
  canceller.join();
  EXPECT_NE(result, CAutoUpdater::kDownloaded);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(theApp.m_strInstallerPath.IsEmpty());
  EXPECT_EQ(DownloadedFiles(), 0);
}

}  // namespace
