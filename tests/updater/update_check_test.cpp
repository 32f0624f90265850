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
#include "updater/update_key.h"
#include "updater/update_list.h"
#include "updater/update_wizard.h"

namespace {

using orv::test::HttpsServer;
using orv::test::ReadFile;
using orv::update::ChooseUpdates;
using orv::update::ParseVersion;
using Mode = HttpsServer::Mode;

// Adds nothing to the shared fixture but its own suite name; the server, the publishing helpers
// and updater_ used below come from UpdaterFixture.
class UpdateCheck : public orv::test::UpdaterFixture {};

// RFC 8032 section 7.1, test 2: its private half is printed in the RFC.
constexpr const char* kRfcSeed = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
// The public half that belongs to kRfcSeed. As anyone can sign with that seed, the updater must
// refuse this key wherever it is configured.
constexpr const char* kRfcPublic = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";

// A build configured with its own key takes that one whatever the setting says.
#define SKIP_WHEN_A_KEY_IS_BUILT_IN()                                                  \
  if (!orv::update::BuiltInPublicKey().empty()) GTEST_SKIP() << "this build has a key"

// Asks done every 10 ms until the ceiling is reached. The last call after the loop catches a
// condition that became true during the final sleep, so a slow machine does not cause a false
// failure.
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
    // The optional is dereferenced without a check because every installed version in the table
    // has four numeric parts.
    const auto choice = ChooseUpdates(c.list, *ParseVersion(c.installed));
    // Writes a candidate back in the form of a list line, and a missing one as an empty string, so
    // both can be compared with the table.
    auto text = [](const std::optional<orv::update::Candidate>& k) {
      return k ? orv::update::FormatVersion(k->version) + " " + k->file : std::string();
    };
    EXPECT_EQ(text(choice.major), c.major) << c.installed << " / " << c.list;
    EXPECT_EQ(text(choice.minor), c.minor) << c.installed << " / " << c.list;
  }
  EXPECT_FALSE(ParseVersion("2.0.1"));
  EXPECT_FALSE(ParseVersion("a.b.c.d"));
}

// The order is built-in key, key file, setting. A refused key ends the search: with the RFC key in
// the file and a good key in the setting, the result is no key, not the setting's. Blank settings
// count as not given, and a valid key comes back trimmed and in lower case.
TEST(UpdateKey, TheFirstGivenKeyIsUsedAndAPublishedOrMalformedOneIsRefused) {
  // 64 hex digits make the 32 bytes of an Ed25519 key, so these two are well formed. The table's
  // "short" has 63 digits, and "not hex" uses g.
  const std::string good(64, 'a');
  const std::string other(64, 'b');
  struct Case {
    const char* what;
    std::string builtIn;
    std::optional<std::string> file, setting;
    std::string key;
    const char* refused;  // part of the reason, "" for none
  } cases[] = {
      {"nothing given", "", std::nullopt, std::nullopt, "", ""},
      {"empty setting", "", std::nullopt, std::string("  \n"), "", ""},
      {"built in", good, other, other, good, ""},
      {"file before setting", "", other + "\n", good, other, ""},
      {"setting, upper case", "", std::nullopt, std::string(64, 'C'), std::string(64, 'c'), ""},
      {"rfc key built in", kRfcPublic, std::nullopt, good, "", "built-in update key is a published test key"},
      {"rfc key in the file", "", std::string(kRfcPublic) + "\n", good, "", "update key file is a published test key"},
      {"rfc key set, upper case", "", std::nullopt, "3D4017C3E843895A92B70AA74D1B7EBC9C982CCF2EC4968CC0CD55F12AF4660C",
       "", "published test key"},
      {"rfc test 1", "", std::nullopt, std::string("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"),
       "", "published test key"},
      {"short", "", std::nullopt, std::string(63, 'a'), "", "not an Ed25519 public key"},
      {"not hex", "", std::string(64, 'g'), good, "", "not an Ed25519 public key"},
  };
  for (const Case& c : cases) {
    const auto choice = orv::update::ChooseUpdateKey(c.builtIn, c.file, c.setting);
    EXPECT_EQ(choice.key, c.key) << c.what;
    // A non-empty entry needs to appear somewhere in the reason. An empty one is compared exactly,
    // because find with an empty text would succeed on any reason.
    if (*c.refused)
      EXPECT_NE(choice.refused.find(c.refused), std::string::npos) << c.what << ": " << choice.refused;
    else
      EXPECT_EQ(choice.refused, "") << c.what;
  }
  EXPECT_TRUE(orv::update::IsPublishedTestKey(kRfcPublic));
  EXPECT_FALSE(orv::update::IsPublishedTestKey(good));
}

// Publishes a perfectly good release and then takes the key away. Both check and download must say
// that updates are not set up, and the zero hit counts show that this is decided before any
// request goes out.
TEST_F(UpdateCheck, WithNoKeyUpdatesAreNotSetUpAndNothingIsAsked) {
  // Stands in the test body itself because GTEST_SKIP returns from the function it is used in. A
  // built-in key comes before the setting, so the refusals tested here could not arise.
  SKIP_WHEN_A_KEY_IS_BUILT_IN();
  auto& server = Serve();
  PublishList("2.0.1.6 a.bin\n");
  PublishRelease("2.0.1.6", "a.bin", "installer");
  SetKeySetting("");
  EXPECT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kNotSetUp);
  EXPECT_NE(updater_->GetLastErrorText().Find(L"Updates are not set up for this build"), -1);
  // Called although no check succeeded, to show that the download tests for a key on its own and
  // does not rely on the check having done so.
  EXPECT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kFailed);
  EXPECT_NE(updater_->GetLastErrorText().Find(L"not set up"), -1);
  for (const char* path : {"/upgrade/orvandel/orvandel.txt", "/upgrade/orvandel/orvandel.sums",
                           "/upgrade/orvandel/orvandel.sums.sig", "/upgrade/orvandel/a.bin"})
    EXPECT_EQ(server.Hits(path), 0) << path;
}

TEST_F(UpdateCheck, TheRfcTestKeyIsRefusedEvenForAReleaseItSigned) {
  SKIP_WHEN_A_KEY_IS_BUILT_IN();
  orv::test::SigningKey rfc(kRfcSeed);
  // Proves that seed and public constant belong together; otherwise the refusal below could be for
  // a key that did not sign the release.
  ASSERT_EQ(rfc.publicHex, kRfcPublic);
  auto& server = Serve();
  // Set before the release is published, so its checksums carry a valid signature by the RFC key.
  // The refusal is then due to the key being published, not to a bad signature.
  signer_ = &rfc;
  PublishList("2.0.1.6 a.bin\n");
  PublishRelease("2.0.1.6", "a.bin", "an installer anyone could sign");
  struct Case {
    const char* where;
  } cases[] = {{"setting"}, {"key file"}};
  for (const Case& c : cases) {
    const std::string where = c.where;
    const std::string file = env_->Path("install/update-key.pub");
    if (where == "setting") {
      SetKeySetting(kRfcPublic);
    } else {
      // The setting now holds a good key, while the file holds the published one. The file comes
      // first and its refusal is final, so the good setting must not rescue it.
      SetKeySetting(orv::test::Signer().publicHex);
      orv::test::ScratchEnv::WriteText(file, std::string(kRfcPublic) + "\n");
    }
    EXPECT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kNotSetUp) << where;
    EXPECT_NE(updater_->GetLastErrorText().Find(L"published test key"), -1) << where;
    EXPECT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kFailed) << where;
    EXPECT_TRUE(theApp.m_strInstallerPath.IsEmpty()) << where;
    // Takes the key file away again so that it cannot affect a later case. Where the file was
    // never written, remove simply returns false.
    std::filesystem::remove(file);
  }
  EXPECT_EQ(server.Hits("/upgrade/orvandel/orvandel.txt"), 0);
  EXPECT_EQ(server.Hits("/upgrade/orvandel/orvandel.sums"), 0);
}

TEST_F(UpdateCheck, TheInstallFoldersKeyFileVerifiesAndComesBeforeTheSetting) {
  SKIP_WHEN_A_KEY_IS_BUILT_IN();
  Serve();
  // The line end after the digits is on purpose: a key file written by an ordinary tool has one,
  // and it must not make the key malformed.
  orv::test::ScratchEnv::WriteText(env_->Path("install/update-key.pub"), orv::test::Signer().publicHex + "\n");
  // A setting naming another key does not replace the installed one.
  orv::test::SigningKey stranger;
  SetKeySetting(stranger.publicHex);
  PublishList("2.0.1.6 a.bin\n");
  PublishRelease("2.0.1.6", "a.bin", "signed by the release key");
  ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor);
  // This download is what proves which key was used. The sums are signed by the release key, so
  // checking them with the stranger's key from the setting would fail.
  EXPECT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kDownloaded)
      << CString(updater_->GetLastErrorText()).ToUtf8();
}

// Cleaning up is the job of the next check, not of the download itself, because the installer may
// still be running from its folder. Folders named dl- are removed; other files beside them stay.
TEST_F(UpdateCheck, EarlierDownloadsAreRemovedOnceANewCheckStarts) {
  Serve();
  const std::string marker = env_->Path("ran.txt");
  PublishList("2.0.1.6 a.sh\n");
  PublishRelease("2.0.1.6", "a.sh", StubInstaller(marker));
  // Left by earlier runs: a download that ran and one abandoned half-way.
  const std::string root = env_->Path("cache/orvandel/updates");
  orv::test::ScratchEnv::WriteText(root + "/dl-ran123/orvandel.exe", "old installer");
  orv::test::ScratchEnv::WriteText(root + "/dl-half45/orvandel.exe", "half");
  // Not the updater's: kept.
  orv::test::ScratchEnv::WriteText(root + "/notes.txt", "mine");
  ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor);
  EXPECT_EQ(DownloadFolders(), 0);
  EXPECT_TRUE(std::filesystem::exists(root + "/notes.txt"));

  // Two downloads in a row keep one folder; after the installer ran, the next check removes it.
  ASSERT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kDownloaded);
  ASSERT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kDownloaded);
  // The second download replaces the first one's folder instead of adding to it.
  EXPECT_EQ(DownloadFolders(), 1);
  EXPECT_EQ(DownloadedFiles(), 2);  // the installer and notes.txt
  ASSERT_TRUE(updater_->StartInstaller());
  // The installer runs as a process of its own, so StartInstaller returns before the marker is
  // written and the test has to wait for it.
  ASSERT_TRUE(WaitFor([&] { return ReadFile(marker) == "ran 0\n"; })) << ReadFile(marker);
  ::waitpid(-1, nullptr, WNOHANG);
  // A second updater object plays the next run of the program: it knows nothing of the folder that
  // updater_ downloaded to and must find it on disk.
  CAutoUpdater next;
  theApp.m_pAutoUpdater = &next;
  ASSERT_EQ(next.CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor);
  // Put back while next is still alive, so theApp is not left pointing at an object that has gone
  // out of scope.
  theApp.m_pAutoUpdater = updater_.get();
  EXPECT_EQ(DownloadFolders(), 0);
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
    // The kNone case has nothing on offer, so the offered version is not looked at there.
    if (*c.offered) {
      EXPECT_EQ(updater_->GetOfferedVersion(), CString::FromUtf8(c.offered));
    }
  }
  // Nothing is copied into the current folder.
  EXPECT_FALSE(std::filesystem::exists("orvandel"));
}

// Without an installed version there is nothing to compare with, so the check ends before it
// contacts the server, even though the list holds a release.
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
  // The filler lines are 41 bytes each, so the loop stops after 122 of them at 5002 bytes. The
  // newer release comes after that point: reading just the first part of the list would report no
  // update, whereas the expected result is a failure with its own error code.
  list += "2.0.1.6 a.exe\n";
  PublishList(list);
  EXPECT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kUnreachable);
  EXPECT_EQ(updater_->GetLastInternetError(), ERROR_FILE_TOO_LARGE);
}

// Four ways in which a connection must fail: a certificate from the rogue CA, one for another
// host, a proper server that redirects to plain HTTP, and a plain HTTP address from the start. The
// user sees the same "could not be reached" result for all four.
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
    // Points the updater at the same port but with http, so the address itself has to be turned
    // down. It is set after Serve, as the port is known from then on.
    if (how == "http") SetServer("http://127.0.0.1:" + std::to_string(server.Port()) + "/upgrade/");
    EXPECT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kUnreachable) << how;
    EXPECT_NE(updater_->GetLastErrorText().Find(L"could not be reached"), -1) << how;
  }
}

// Follows one update from check to start: the file must be byte for byte what was published, lie
// in a new folder that its owner alone can enter, and be startable a single time.
TEST_F(UpdateCheck, AVerifiedDownloadLandsInAPrivateFolderAndStartsOnce) {
  Serve();
  const std::string marker = env_->Path("ran.txt");
  const std::string installer = StubInstaller(marker);
  PublishList("2.0.1.6 Setup-2.0.1.6.sh\n");
  PublishRelease("2.0.1.6", "Setup-2.0.1.6.sh", installer);
  ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor);
  // Counts the progress callbacks. How many come depends on how the data arrives, so at least one
  // is all that is asked.
  int calls = 0;
  ASSERT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), [&](std::uint64_t, int) { ++calls; }),
            CAutoUpdater::kDownloaded)
      << CString(updater_->GetLastErrorText()).ToUtf8();
  EXPECT_GE(calls, 1);
  const std::string path = theApp.m_strInstallerPath.ToUtf8();
  EXPECT_EQ(ReadFile(path), installer);
  struct stat st {};
  ASSERT_EQ(::stat(std::filesystem::path(path).parent_path().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: 0700 gives the owner full access
  // and everyone else none, so other users cannot swap the installer between check and start.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // rfind from position 0 is a prefix test; the rest of the folder name differs from download to
  // download.
  EXPECT_EQ(path.rfind(env_->Path("cache/orvandel/updates/dl-"), 0), 0u) << path;

  ASSERT_TRUE(updater_->StartInstaller());
  ASSERT_TRUE(WaitFor([&] { return ReadFile(marker) == "ran 0\n"; })) << ReadFile(marker);
  ::waitpid(-1, nullptr, WNOHANG);
  // Started once: the path is used up.
  EXPECT_FALSE(updater_->StartInstaller());
}

// Between a successful download and the start, the installer is overwritten with another script.
// The start must notice this by checking the file again, not by trusting the result of the
// download.
TEST_F(UpdateCheck, AFileChangedAfterItsCheckIsNotStarted) {
  Serve();
  const std::string marker = env_->Path("ran.txt");
  PublishList("2.0.1.6 a.sh\n");
  PublishRelease("2.0.1.6", "a.sh", StubInstaller(marker));
  ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor);
  ASSERT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kDownloaded);
  orv::test::ScratchEnv::WriteText(theApp.m_strInstallerPath.ToUtf8(), "#!/bin/sh\necho evil >> '" + marker + "'\n");
  EXPECT_FALSE(updater_->StartInstaller());
  // The program's start of the update refuses it too, and deletes it.
  EXPECT_FALSE(StartDownloadedUpdate());
  EXPECT_EQ(DownloadedFiles(), 0);
  // Gives a script that was started by mistake time to write the marker, as its absence straight
  // after the call would prove little.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// Breaks a release in one way per round and expects the same outcome: a failed download, no
// installer path, no file left behind, an error text, and nothing to start.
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
    // The length stays at 300000 bytes, so a size check passes and the checksum alone can tell the
    // difference.
    if (name == "tampered") server.Put("/upgrade/orvandel/a.bin", std::string(300000, 'j'));
    // 64 bytes is the right length for an Ed25519 signature, so this is refused by verification
    // and not for its size.
    if (name == "bad signature") server.Put("/upgrade/orvandel/orvandel.sums.sig", std::string(64, 'x'));
    if (name == "missing") server.Put("/upgrade/orvandel/a.bin", "", Mode::NotFound);
    if (name == "no line") {
      // Hash, size and file name are right and the list is properly signed, but the line is for
      // 2.0.1.7. The version is part of what must match, so a line for another release does not
      // vouch for this one.
      const std::string sums = "2.0.1.7 " + orv::update::Sha256Hex(good) + " 300000 a.bin\n";
      server.Put("/upgrade/orvandel/orvandel.sums", sums);
      server.Put("/upgrade/orvandel/orvandel.sums.sig", signer_->Sign(sums));
    }
    // The check succeeds in every round because the version list is intact; the faults lie in the
    // sums, their signature or the installer.
    ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor) << name;
    EXPECT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kFailed) << name;
    EXPECT_TRUE(theApp.m_strInstallerPath.IsEmpty()) << name;
    EXPECT_EQ(DownloadedFiles(), 0) << name;
    EXPECT_FALSE(updater_->GetLastErrorText().IsEmpty()) << name;
    EXPECT_FALSE(updater_->StartInstaller()) << name;
    // In these two cases the checksums fail before the installer is needed, and the hit count
    // shows that it was never requested.
    if (name == "bad signature" || name == "no line") {
      EXPECT_EQ(server.Hits("/upgrade/orvandel/a.bin"), 0) << name;
    }
  }
}

// Each failure names its cause: a signature the server does not have (its
// error page longer than the file asked for), a server that redirects in a loop.
TEST_F(UpdateCheck, FailuresNameTheirCause) {
  auto& server = Serve();
  PublishList("2.0.1.6 a.bin\n");
  PublishRelease("2.0.1.6", "a.bin", std::string(1000, 'i'));
  // Comes after PublishRelease, so it replaces the signature published there. The result is
  // kNoConnection here, while a bad signature gives kFailed.
  server.Put("/upgrade/orvandel/orvandel.sums.sig", "", Mode::NotFound);
  ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor);
  EXPECT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kNoConnection);
  EXPECT_EQ(updater_->GetLastInternetError(), ERROR_INTERNET_ITEM_NOT_FOUND);
  EXPECT_NE(updater_->GetLastErrorText().Find(L"HTTP 404, not found"), -1) << updater_->GetLastErrorText().ToUtf8();
  // It is the signature that is missing, not the list it signs.
  EXPECT_EQ(updater_->GetLastErrorText().Find(L"The signature of the update's checksums could not be fetched: "), 0)
      << updater_->GetLastErrorText().ToUtf8();

  // The route is changed while the server is running, and the same updater then reports the new
  // cause instead of repeating the 404.
  server.Put("/upgrade/orvandel/orvandel.txt", "", Mode::RedirectLoop);
  EXPECT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kUnreachable);
  EXPECT_EQ(updater_->GetLastInternetError(), ERROR_HTTP_REDIRECT_FAILED);
  EXPECT_NE(updater_->GetLastErrorText().Find(L"redirected too many times"), -1)
      << updater_->GetLastErrorText().ToUtf8();
}

TEST_F(UpdateCheck, AStalledServerTimesOutAndACancelStopsTheTransfer) {
  Serve();
  PublishList("2.0.1.6 a.bin\n");
  // The server announces 100000 bytes, sends 10 and then goes quiet, so the transfer can end
  // through a timeout or a cancel but not by completing.
  PublishRelease("2.0.1.6", "a.bin", std::string(100000, 'z'), Mode::Slow);
  ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor);
  EXPECT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), CAutoUpdater::kFailed);
  EXPECT_EQ(updater_->GetLastInternetError(), ERROR_INTERNET_TIMEOUT);
  EXPECT_EQ(DownloadedFiles(), 0);

  // A cancel from another thread while the server stalls.
  orv::platform::RegistryWriteDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kestrowyn\\Pellavine", L"UpdateTimeoutSeconds", 60);
  // The timeout has just been raised to 60 seconds, so when the transfer ends in under 30 it was
  // the cancel after 300 ms that stopped it. The flag is set from another thread because
  // DownloadUpdate blocks this one.
  std::thread canceller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    theApp.m_bUpdateCancelled = 1;
  });
  const auto start = std::chrono::steady_clock::now();
  const int result = updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {});
  // Joined before the checks, since destroying a thread that is still joinable ends the process.
  canceller.join();
  // Accepts any result but success: what matters is that a cancelled download leaves neither an
  // installer path nor a file.
  EXPECT_NE(result, CAutoUpdater::kDownloaded);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(theApp.m_strInstallerPath.IsEmpty());
  EXPECT_EQ(DownloadedFiles(), 0);
}

}  // namespace
