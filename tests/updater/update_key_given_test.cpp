// A build configured with its own update key (this program is compiled with
// one, as -DORV_UPDATE_PUBLIC_KEY=... would): that key verifies the
// release, and no setting can put another in its place.
#include <gtest/gtest.h>

#include "tests/updater/updater_fixture.h"
#include "updater/update_key.h"

namespace {

// The seed of the key this test program is built with (CMakeLists.txt).
constexpr const char* kBuildSeed = "cb8f732e4eb778114da11595583cee5855b3200210343d35706201412802edee";

class GivenKey : public orv::test::UpdaterFixture {};

TEST_F(GivenKey, TheBuildsKeyVerifiesAndASettingCannotReplaceIt) {
  orv::test::SigningKey release(kBuildSeed);
  ASSERT_EQ(std::string(orv::update::BuiltInPublicKey()), release.publicHex);
  Serve();
  struct Case {
    const char* setting;  // "" none, "other" the test's own signer
    bool signedByRelease;
    int result;
  } cases[] = {{"", true, CAutoUpdater::kDownloaded},
               {"other", true, CAutoUpdater::kDownloaded},
               {"other", false, CAutoUpdater::kFailed}};
  for (const Case& c : cases) {
    SetKeySetting(*c.setting ? orv::test::Signer().publicHex : std::string());
    signer_ = c.signedByRelease ? &release : &orv::test::Signer();
    PublishList("2.0.1.6 a.bin\n");
    PublishRelease("2.0.1.6", "a.bin", "release build");
    ASSERT_EQ(updater_->CheckForUpdate(CAutoUpdater::UpdateBaseUrl()), CAutoUpdater::kMinor);
    EXPECT_EQ(updater_->DownloadUpdate(CAutoUpdater::UpdateBaseUrl(), {}), c.result)
        << c.setting << " " << c.signedByRelease << ": " << CString(updater_->GetLastErrorText()).ToUtf8();
    EXPECT_EQ(updater_->WasRefused(), c.result != CAutoUpdater::kDownloaded);
  }
}

}  // namespace
