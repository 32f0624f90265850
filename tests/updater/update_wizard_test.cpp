// The update wizard driven as a user would, headless, against the local
// HTTPS server: what each page says, which buttons it offers, and what a
// Finish or a Cancel leaves behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/afx/afx_propertysheet.h"
#include "platform/image/image.h"
#include "platform/user/dialog.h"
#include "platform/testing/test_driver.h"
#include "tests/updater/updater_fixture.h"
#include "updater/update_key.h"
#include "updater/update_wizard.h"

namespace {

using orv::platform::test::Driver;
using orv::test::HttpsServer;
using orv::test::ReadFile;

// Each test queues one step per page with driver_.Then and then calls RunUpdateWizard, which
// blocks while those steps run; the checks after that call see what the wizard left behind.
class UpdateWizard : public orv::test::UpdaterFixture {
 protected:
  // Serves the driver's thread until done holds (the workers post to it).
  bool Until(const std::function<bool()>& done, int ceilingMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
    while (std::chrono::steady_clock::now() < end) {
      // Messages the workers posted are handled here, on the test's own thread, before the
      // condition is read; without this the pages would not change while the test waits.
      driver_.RunUntilIdle();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The condition is asked once more, because it may have come true during the last sleep; with
    // a ceiling of 0 this is the one time it is asked.
    return done();
  }
  std::wstring Text(int id) const {
    HWND h = driver_.Find(id);
    if (!h) return L"<none>";
    wchar_t buf[512] = {};
    ::GetWindowTextW(h, buf, 512);
    return buf;
  }
  // A control that does not exist counts as not shown, so EXPECT_FALSE(Shown(id)) holds for a
  // hidden button and for an absent one.
  bool Shown(int id) const {
    HWND h = driver_.Find(id);
    return h && ::IsWindowVisible(h);
  }
  bool Usable(int id) const { return Shown(id) && ::IsWindowEnabled(driver_.Find(id)); }
  void Save(const char* name) {
    if (HWND sheet = driver_.FindTopLevel(L"Update Wizard"))
      driver_.SaveWindow(sheet, ::testing::TempDir() + std::string(name) + ".png");
  }
  void PublishStub(HttpsServer::Mode mode = HttpsServer::Mode::Ok) {
    PublishList("2.0.1.6 Setup.sh\n2.0.0.9 Old.sh\n");
    PublishRelease("2.0.1.6", "Setup.sh", StubInstaller(env_->Path("ran.txt")), mode);
  }
  Driver driver_;
};

const std::wstring kFound = L"A new update 2.0.1.6 is available. Click Next to proceed further.";

TEST_F(UpdateWizard, AFoundUpdateDownloadsAndFinishStartsTheInstallerOnce) {
  Serve();
  PublishStub();
  driver_.Then([&] {
    EXPECT_TRUE(Until([&] { return Text(1044) == kFound; })) << CString(Text(1044).c_str()).ToUtf8();
    EXPECT_TRUE(Usable(ID_WIZNEXT));
    EXPECT_FALSE(Shown(ID_WIZBACK));
    // Next and Cancel sit in the place the sheet keeps for Help: Cancel at
    // the right edge, both whole inside the sheet, Next 21 px before Cancel.
    {
      HWND sheet = driver_.FindTopLevel(L"Update Wizard");
      RECT client{}, next{}, cancel{}, finish{};
      ::GetClientRect(sheet, &client);
      // The pairs hold pointers, so the loop fills the named rectangles. GetWindowRect gives
      // screen coordinates; mapping each as two points turns them into the sheet's client
      // coordinates, which the checks below compare.
      for (auto [id, r] : {std::pair{ID_WIZNEXT, &next}, std::pair{IDCANCEL, &cancel}, std::pair{ID_WIZFINISH, &finish}}) {
        ::GetWindowRect(driver_.Find(id), r);
        ::MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(r), 2);
      }
      EXPECT_GE(next.left, 0);
      EXPECT_LT(next.right, cancel.left);
      EXPECT_LE(cancel.right, client.right);
      // Together with the check above, this puts Cancel's right edge within the last 12 pixels of
      // the client area.
      EXPECT_GE(cancel.right, client.right - 12);
      EXPECT_EQ(next.left - finish.left, 65);  // Finish keeps the place Next had
    }
    Save("update_page1");
    driver_.Click(driver_.Find(ID_WIZNEXT));
  });
  driver_.Then([&] {
    EXPECT_EQ(Text(1117), L"Downloading files...");
    EXPECT_FALSE(Shown(ID_WIZNEXT));
    // The driver's clock is moved on by hand, while the wait that follows is counted in real time.
    driver_.AdvanceClock(1000);
    EXPECT_TRUE(Until([&] { return Usable(ID_WIZFINISH); }));
    EXPECT_EQ(Text(1051), L"Updates downloaded successfully.");
    EXPECT_EQ(Text(1118), L"Click Finish button to install the downloaded updates");
    EXPECT_FALSE(Shown(IDCANCEL));
    Save("update_page2");
    driver_.Click(driver_.Find(ID_WIZFINISH));
  });
  ASSERT_TRUE(RunUpdateWizard(nullptr));
  EXPECT_FALSE(driver_.Stuck());
  EXPECT_EQ(theApp.m_bUpdateCancelled.load(), 0);
  EXPECT_EQ(theApp.m_bUpdateRunning.load(), 0);
  // Finish only closes the wizard with a true result; the installer starts here, after the sheet
  // has gone.
  ASSERT_TRUE(StartDownloadedUpdate());
  const std::string marker = env_->Path("ran.txt");
  // The stub appends its argument count, so one start without arguments leaves exactly this line.
  // The installer is a process of its own, hence the wait.
  EXPECT_TRUE(Until([&] { return ReadFile(marker) == "ran 0\n"; })) << ReadFile(marker);
  ::waitpid(-1, nullptr, WNOHANG);
  EXPECT_EQ(server_->Hits("/upgrade/orvandel/Old.sh"), 0);
}

// The first turn fails on the server's certificate, the second on the empty installed version with
// a good server. Both must end on a first page that offers Cancel alone.
TEST_F(UpdateWizard, AnUntrustedServerOrNoInstalledVersionIsAnErrorWithNoWayOn) {
  for (const char* which : {"untrusted", "noversion"}) {
    Serve(std::string(which) == "untrusted" ? "untrusted" : "good");
    PublishStub();
    // This case has to stay last: nothing in the loop puts the version back.
    if (std::string(which) == "noversion") SetInstalledVersion("");
    driver_.Then([&] {
      EXPECT_TRUE(Until([&] { return !Shown(ID_WIZNEXT); }));
      const std::wstring text = Text(1044);
      EXPECT_TRUE(text.find(L"could not be") != std::wstring::npos) << which << ": " << CString(text.c_str()).ToUtf8();
      // A failed check must not read as if the program were up to date.
      EXPECT_EQ(text.find(L"latest updates"), std::wstring::npos);
      EXPECT_FALSE(Shown(ID_WIZBACK));
      driver_.Click(driver_.Find(IDCANCEL));
    });
    EXPECT_FALSE(RunUpdateWizard(nullptr)) << which;
    EXPECT_EQ(theApp.m_bUpdateCancelled.load(), 1);
  }
}

TEST_F(UpdateWizard, ABuildWithNoKeySaysUpdatesAreNotSetUp) {
  if (!orv::update::BuiltInPublicKey().empty()) GTEST_SKIP() << "this build has a key";
  auto& server = Serve();
  PublishStub();
  // Begin has stored the test signer's key, so it has to be emptied here for the build to have
  // none at all.
  SetKeySetting("");
  driver_.Then([&] {
    EXPECT_TRUE(Until([&] { return Text(1044).find(L"not set up") != std::wstring::npos; }))
        << CString(Text(1044).c_str()).ToUtf8();
    EXPECT_FALSE(Shown(ID_WIZNEXT));
    driver_.Click(driver_.Find(IDCANCEL));
  });
  EXPECT_FALSE(RunUpdateWizard(nullptr));
  // The missing key is told before the network is used: not even the list is requested.
  EXPECT_EQ(server.Hits("/upgrade/orvandel/orvandel.txt"), 0);
}

TEST_F(UpdateWizard, ATamperedInstallerOffersNoFinish) {
  Serve();
  PublishStub();
  // Only the installer is replaced. The sums and their signature still describe the stub, so the
  // signature verifies and it is the file's own check that fails.
  server_->Put("/upgrade/orvandel/Setup.sh", "#!/bin/sh\necho tampered\n");
  driver_.Then([&] {
    EXPECT_TRUE(Until([&] { return Usable(ID_WIZNEXT); }));
    driver_.Click(driver_.Find(ID_WIZNEXT));
  });
  driver_.Then([&] {
    driver_.AdvanceClock(1000);
    EXPECT_TRUE(Until([&] { return Text(1051) == L"The update could not be downloaded."; }));
    EXPECT_NE(Text(1118).find(L"checksum"), std::wstring::npos);
    // The heading says what happened, not that a download goes on.
    EXPECT_EQ(Text(1117), L"Download refused");
    EXPECT_FALSE(Shown(ID_WIZFINISH));
    EXPECT_TRUE(Usable(IDCANCEL));
    driver_.Click(driver_.Find(IDCANCEL));
  });
  EXPECT_FALSE(RunUpdateWizard(nullptr));
  // A refused download leaves nothing to start, even when the program's end asks for it.
  EXPECT_FALSE(StartDownloadedUpdate());
  EXPECT_EQ(DownloadedFiles(), 0);
  EXPECT_FALSE(std::filesystem::exists(env_->Path("ran.txt")));
}

// The installer checked at the download is changed or removed before Finish:
// Finish tells why in the error box while the wizard is still up, and the
// wizard stays with Cancel only; nothing is started, nothing is left. A change
// after Finish is told when the program's end would start the installer.
TEST_F(UpdateWizard, FinishWithAnInstallerChangedOrGoneSaysWhyBeforeAnythingCloses) {
  for (bool removed : {false, true}) {
    Serve();
    PublishStub();
    // Cleared in each turn, so that the count of one box below covers this turn alone.
    orv::platform::ClearMessageBoxLog();
    // Both are filled inside the step, because the sheet no longer exists once RunUpdateWizard
    // returns. The step holds them by reference, which works as it runs within that call.
    std::vector<orv::platform::MessageBoxRecord> boxes;
    bool sheetUpAtBox = false;
    driver_.Then([&] {
      EXPECT_TRUE(Until([&] { return Usable(ID_WIZNEXT); }));
      driver_.Click(driver_.Find(ID_WIZNEXT));
    });
    driver_.Then([&] {
      driver_.AdvanceClock(1000);
      // A failed ASSERT here leaves only this step, before the installer's path is used.
      ASSERT_TRUE(Until([&] { return Usable(ID_WIZFINISH); }));
      const std::string installer = theApp.m_strInstallerPath.ToUtf8();
      // The appended line leaves a script that could still run, so the marker file would show it
      // if the changed installer were started.
      if (removed)
        std::filesystem::remove(installer);
      else
        std::ofstream(installer, std::ios::app) << "echo altered\n";
      driver_.Click(driver_.Find(ID_WIZFINISH));
      boxes = orv::platform::MessageBoxLog();
      sheetUpAtBox = driver_.FindTopLevel(L"Update Wizard") != nullptr;
      EXPECT_EQ(Text(1117), L"Installer not started");
      EXPECT_EQ(Text(1051), L"The update was not installed.");
      EXPECT_FALSE(Shown(ID_WIZFINISH));
      EXPECT_TRUE(Usable(IDCANCEL));
      driver_.Click(driver_.Find(IDCANCEL));
    });
    EXPECT_FALSE(RunUpdateWizard(nullptr)) << removed;
    EXPECT_FALSE(StartDownloadedUpdate());
    ASSERT_EQ(boxes.size(), 1u) << removed;
    const std::wstring why = removed ? L" was not found. It may have been moved or deleted."
                                     : L"The downloaded installer was changed after it was checked, so it was not "
                                       L"started. Download the update again.";
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the sentence.
    EXPECT_EQ(boxes[0].text.rfind(L"The update was not installed. ", 0), 0u) << CString(boxes[0].text.c_str()).ToUtf8();
    EXPECT_NE(boxes[0].text.find(why), std::wstring::npos) << CString(boxes[0].text.c_str()).ToUtf8();
    // The mask keeps the icon bits and drops button and other flags: MB_ICONERROR is 0x10, so
    // 0x40010 & 0xF0 still gives 0x10.
    EXPECT_EQ(boxes[0].type & 0xF0, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(sheetUpAtBox);
    EXPECT_EQ(DownloadedFiles(), 0);
    EXPECT_FALSE(std::filesystem::exists(env_->Path("ran.txt")));
  }
  // Changed after Finish, before the program's end starts it: told all the same.
  Serve();
  PublishStub();
  orv::platform::ClearMessageBoxLog();
  driver_.Then([&] {
    EXPECT_TRUE(Until([&] { return Usable(ID_WIZNEXT); }));
    driver_.Click(driver_.Find(ID_WIZNEXT));
  });
  driver_.Then([&] {
    driver_.AdvanceClock(1000);
    ASSERT_TRUE(Until([&] { return Usable(ID_WIZFINISH); }));
    driver_.Click(driver_.Find(ID_WIZFINISH));
  });
  ASSERT_TRUE(RunUpdateWizard(nullptr));
  // Finish found the installer unchanged and raised no box, so the single box counted below comes
  // from StartDownloadedUpdate.
  EXPECT_TRUE(orv::platform::MessageBoxLog().empty());
  // The wizard has already accepted the file, so this change can be noticed only if the installer
  // is checked again at its start.
  std::ofstream(theApp.m_strInstallerPath.ToUtf8(), std::ios::app) << "echo altered\n";
  EXPECT_FALSE(StartDownloadedUpdate());
  const auto late = orv::platform::MessageBoxLog();
  ASSERT_EQ(late.size(), 1u);
  EXPECT_NE(late[0].text.find(L"was changed after it was checked"), std::wstring::npos);
  EXPECT_EQ(late[0].type & 0xF0, static_cast<UINT>(MB_ICONERROR));
  EXPECT_FALSE(std::filesystem::exists(env_->Path("ran.txt")));
  EXPECT_FALSE(driver_.Stuck());
}

TEST_F(UpdateWizard, CancelBeforeOrDuringTheDownloadKeepsTheProgramAndLeavesNoFile) {
  for (bool during : {false, true}) {
    Serve();
    // Slow keeps the transfer going long enough for the second turn to cancel in the middle of it.
    PublishStub(during ? HttpsServer::Mode::Slow : HttpsServer::Mode::Ok);
    driver_.Then([&] {
      EXPECT_TRUE(Until([&] { return Usable(ID_WIZNEXT); }));
      driver_.Click(driver_.Find(ID_WIZNEXT));
    });
    driver_.Then([&] {
      // The elapsed time reads from the page's showing, before the first count.
      EXPECT_EQ(Text(1104), L"Time elapsed:");
      EXPECT_TRUE(Shown(1104));
      EXPECT_EQ(Text(1055), L"0 sec");
      // The first turn cancels with the clock still at 0 sec, and the hit count at the end shows
      // that Setup.sh was never requested. The second waits until bytes are being counted, so a
      // worker is running when Cancel is clicked.
      if (during) {
        driver_.AdvanceClock(1000);
        EXPECT_TRUE(Until([&] { return Text(1055).find(L"copied") != std::wstring::npos; }));
        EXPECT_EQ(theApp.m_bUpdateRunning.load(), 1);
      }
      driver_.Click(driver_.Find(IDCANCEL));
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunUpdateWizard(nullptr)) << during;
    // The steps run inside RunUpdateWizard, so the 20 seconds cover the waits for the pages as
    // well as the stopping of the download.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(theApp.m_bUpdateCancelled.load(), 1);
    // The running flag is already down when the wizard returns, so the cancelled download does not
    // outlive it.
    EXPECT_EQ(theApp.m_bUpdateRunning.load(), 0);
    EXPECT_TRUE(theApp.m_strInstallerPath.IsEmpty());
    EXPECT_EQ(DownloadedFiles(), 0);
    if (!during) {
      EXPECT_EQ(server_->Hits("/upgrade/orvandel/Setup.sh"), 0);
    }
  }
  EXPECT_FALSE(driver_.Stuck());
}

}  // namespace
