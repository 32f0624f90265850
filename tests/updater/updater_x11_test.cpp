// The update wizard and the About box on a real X server, used by a person
// through xdotool: the wizard against the local HTTPS server, Finish
// starting the verified installer once; the About box's support link and
// its licence.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <chrono>
#include <thread>

#include "platform/backend/x11_backend.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/image/image.h"
#include "platform/comctl/commctrl.h"
#include "platform/sys/shell.h"
#include "tests/support/x11_session.h"
#include "tests/updater/updater_fixture.h"
#include "ui/CAboutDlg.h"
#include "ui/dialog_helpers.h"
#include "updater/update_wizard.h"

// Last: its macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status
#undef Bool
#undef None

namespace {

using orv::test::PumpUntil;
using orv::test::Spawn;
using orv::test::X11Test;
using orv::test::HttpsServer;

class UpdaterOnX11 : public orv::test::UpdaterFixtureOn<X11Test> {
 protected:
  // Runs xdotool from the person's thread (the GUI thread is in a modal loop).
  int Person(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    // A ceiling that a loaded machine's TLS handshake and first page stay within.
    args.insert(args.begin(), "120");
    args.insert(args.begin(), "timeout");
    pid_t pid = Spawn(args, {"DISPLAY=" + X11Test::server_->Display()});
    int st = -1;
    if (pid > 0) ::waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  // Waits (from the person's thread) until a window shows and can be used.
  static bool Ready(HWND h, int ceilingMs = 120000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ceilingMs);
    while (std::chrono::steady_clock::now() < end) {
      if (h && ::IsWindowVisible(h) && ::IsWindowEnabled(h)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool PressAt(HWND h) {
    RECT r;
    ::GetWindowRect(h, &r);
    return Person({"mousemove", std::to_string((r.left + r.right) / 2), std::to_string((r.top + r.bottom) / 2),
                   "click", "1"}) == 0;
  }
};

// Back from the finished download, Next, Cancel: each page tells what goes
// on: the first page offers Next and Cancel again (no Back), the download
// page starts over (its texts and its bar of a new download), Cancel ends it.
TEST_F(UpdaterOnX11, BackNextAndCancelKeepThePagesTrue) {
  if (!orv::test::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  auto& server = Serve();
  PublishList("2.0.1.6 Setup.sh\n");
  const std::string installer = StubInstaller(env_->Path("ran.txt"));
  PublishRelease("2.0.1.6", "Setup.sh", installer);
  auto text = [](HWND h) {
    wchar_t buf[256] = {};
    ::GetWindowTextW(h, buf, 256);
    return std::wstring(buf);
  };
  auto until = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  };
  std::atomic<int> reached{0};
  std::wstring restarted;
  std::thread person([&] {
    if (Person({"search", "--sync", "--onlyvisible", "--name", "^Update Wizard$"}) != 0) return;
    HWND sheet = ::FindWindow(nullptr, L"Update Wizard");
    auto item = [&](int id) { return ::GetDlgItem(sheet, id); };
    if (!Ready(item(ID_WIZNEXT)) || !PressAt(item(ID_WIZNEXT))) return;
    if (!Ready(item(ID_WIZFINISH))) return;
    reached = 1;
    // The next download stalls, so that Cancel meets it running.
    server.Put("/upgrade/orvandel/Setup.sh", installer, HttpsServer::Mode::Slow);
    if (!PressAt(item(ID_WIZBACK))) return;
    if (!until([&] {
          return ::IsWindowVisible(item(IDCANCEL)) && !::IsWindowVisible(item(ID_WIZBACK)) &&
                 ::IsWindowVisible(item(ID_WIZNEXT)) && ::IsWindowEnabled(item(ID_WIZNEXT));
        }))
      return;
    reached = 2;
    if (!PressAt(item(ID_WIZNEXT))) return;
    HWND page = nullptr;
    if (!until([&] {
          page = ::FindWindowEx(sheet, nullptr, nullptr, nullptr);
          for (; page; page = ::FindWindowEx(sheet, page, nullptr, nullptr))
            if (::IsWindowVisible(page) && ::GetDlgItem(page, 1051)) break;
          return page && text(::GetDlgItem(page, 1051)) == L"Please wait process will take few second or minute" &&
                 ::SendMessage(::GetDlgItem(page, 1050), PBM_GETPOS, 0, 0) == 0 &&
                 !::IsWindowVisible(item(ID_WIZFINISH)) && ::IsWindowVisible(item(IDCANCEL));
        }))
      return;
    restarted = text(::GetDlgItem(page, 1117)) + L"|" + text(::GetDlgItem(page, 1118));
    reached = 3;
    PressAt(item(IDCANCEL));
  });
  const BOOL finished = RunUpdateWizard(nullptr);
  person.join();
  EXPECT_EQ(reached.load(), 3);
  EXPECT_EQ(restarted, L"Downloading files...|Downloading under progress...");
  EXPECT_FALSE(finished);
  EXPECT_EQ(theApp.m_bUpdateCancelled.load(), 1);
}

TEST_F(UpdaterOnX11, APersonUpdatesThroughTheWizard) {
  if (!orv::test::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Serve();
  PublishList("2.0.1.6 Setup.sh\n2.0.0.9 Old.sh\n");
  const std::string marker = env_->Path("ran.txt");
  PublishRelease("2.0.1.6", "Setup.sh", StubInstaller(marker));
  std::atomic<bool> sawFound{false}, sawDone{false};
  std::thread person([&] {
    if (Person({"search", "--sync", "--onlyvisible", "--name", "^Update Wizard$"}) != 0) return;
    HWND sheet = ::FindWindow(nullptr, L"Update Wizard");
    HWND next = ::GetDlgItem(sheet, ID_WIZNEXT);
    if (!Ready(next)) return;
    sawFound = true;
    PressAt(next);
    HWND finish = ::GetDlgItem(sheet, ID_WIZFINISH);
    if (!Ready(finish)) return;
    sawDone = true;
    PressAt(finish);
  });
  const BOOL finished = RunUpdateWizard(nullptr);
  person.join();
  EXPECT_TRUE(sawFound.load());
  EXPECT_TRUE(sawDone.load());
  ASSERT_TRUE(finished);
  ASSERT_TRUE(StartDownloadedUpdate());
  EXPECT_TRUE(PumpUntil([&] { return orv::test::ReadFile(marker) == "ran 0\n"; }));
  ::waitpid(-1, nullptr, WNOHANG);
}

// The downloaded installer is altered before Finish: Finish tells why in
// the program's failure box, titled as an error, while the wizard is still
// up; Cancel then ends it and nothing is started.
TEST_F(UpdaterOnX11, AnInstallerAlteredBeforeFinishIsToldBeforeAnythingCloses) {
  if (!orv::test::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  // The box's badge is a GDI+ picture, as at the program's start.
  Gdiplus::GdiplusStartupInput in;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &in, nullptr);
  SetUpdateFailureBox([](const CString& text) { ShowFailure(text); });
  Serve();
  PublishList("2.0.1.6 Setup.sh\n");
  const std::string marker = env_->Path("ran.txt");
  PublishRelease("2.0.1.6", "Setup.sh", StubInstaller(marker));
  std::atomic<bool> sawBox{false}, wizardUpAtBox{false};
  std::wstring told;
  std::thread person([&] {
    if (Person({"search", "--sync", "--onlyvisible", "--name", "^Update Wizard$"}) != 0) return;
    HWND sheet = ::FindWindow(nullptr, L"Update Wizard");
    HWND next = ::GetDlgItem(sheet, ID_WIZNEXT);
    if (!Ready(next)) return;
    PressAt(next);
    HWND finish = ::GetDlgItem(sheet, ID_WIZFINISH);
    if (!Ready(finish)) return;
    std::ofstream(theApp.m_strInstallerPath.ToUtf8(), std::ios::app) << "echo altered\n";
    PressAt(finish);
    if (Person({"search", "--sync", "--onlyvisible", "--name", "^Error$"}) != 0) return;
    HWND box = ::FindWindow(nullptr, L"Error");
    HWND ok = ::GetDlgItem(box, IDOK);
    if (!Ready(ok)) return;
    wchar_t text[512] = {};
    ::GetWindowTextW(::GetDlgItem(box, 1264), text, 512);
    told = text;
    wizardUpAtBox = ::IsWindowVisible(sheet) != FALSE;
    sawBox = true;
    PressAt(ok);
    HWND cancel = ::GetDlgItem(sheet, IDCANCEL);
    if (Ready(cancel)) PressAt(cancel);
  });
  const BOOL finished = RunUpdateWizard(nullptr);
  person.join();
  SetUpdateFailureBox({});
  ASSERT_TRUE(sawBox.load());
  EXPECT_FALSE(finished);
  EXPECT_TRUE(wizardUpAtBox.load());
  EXPECT_EQ(told.rfind(L"The update was not installed. ", 0), 0u) << CString(told.c_str()).ToUtf8();
  EXPECT_NE(told.find(L"was changed after it was checked"), std::wstring::npos) << CString(told.c_str()).ToUtf8();
  EXPECT_FALSE(StartDownloadedUpdate());
  EXPECT_FALSE(std::filesystem::exists(marker));
  Gdiplus::GdiplusShutdown(token);
}

// The wizard by the keys alone. The first page opens with the focus and the
// default frame on Next once the update is found, so Return goes on; Finish
// takes them when the download is done; Alt+B and Alt+N go back and on.
// Finish on an installer altered meanwhile is told in a box titled as an
// error; Back then has the focus, and Return, Return again download anew.
TEST_F(UpdaterOnX11, TheKeysLeadThroughTheWizardAndBackToADownloadAgain) {
  if (!orv::test::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Gdiplus::GdiplusStartupInput in;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &in, nullptr);
  SetUpdateFailureBox([](const CString& text) { ShowFailure(text); });
  Serve();
  PublishList("2.0.1.6 Setup.sh\n");
  PublishRelease("2.0.1.6", "Setup.sh", StubInstaller(env_->Path("ran.txt")));
  const std::string display = X11Test::server_->Display();
  auto until = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  };
  auto usable = [](HWND h) { return ::IsWindowVisible(h) && ::IsWindowEnabled(h); };
  std::vector<std::string> steps;  // what held, in order
  std::wstring boxText;
  int nextMarked = -1, cancelMarked = -1;
  bool serverFocus = false;
  // The person's part, from the shown wizard on; each step that held is noted.
  auto walk = [&](HWND sheet) {
    auto item = [&](int id) { return ::GetDlgItem(sheet, id); };
    // The button's own word on the focus (the focus is the GUI thread's).
    auto focusOn = [&](int id) {
      return until([&] { return usable(item(id)) && (::SendMessage(item(id), BM_GETSTATE, 0, 0) & BST_FOCUS); });
    };
    auto isDefault = [&](int id) { return (::GetWindowLongPtr(item(id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON; };
    if (!focusOn(ID_WIZNEXT) || !isDefault(ID_WIZNEXT)) return;
    steps.push_back("next");
    // What the server shows: the sheet has its focus, and Next (not Cancel)
    // the dotted focus line down its left side.
    Display* dpy = XOpenDisplay(display.c_str());
    if (dpy) {
      ::Window f = 0;
      int revert = 0;
      XGetInputFocus(dpy, &f, &revert);
      serverFocus = f == orv::platform::X11WindowOf(sheet);
      // The column 4 pixels in from the left (where a focused default
      // button's dotted line runs) against the face just left of it.
      auto marked = [&](HWND button) {
        RECT b{}, t{};
        ::GetWindowRect(button, &b);
        ::GetWindowRect(sheet, &t);
        const int h = b.bottom - b.top;
        XImage* img = XGetImage(dpy, orv::platform::X11WindowOf(sheet), b.left - t.left + 3, b.top - t.top, 2,
                                static_cast<unsigned>(h), AllPlanes, ZPixmap);
        if (!img) return -1;
        const unsigned long face = XGetPixel(img, 0, h / 2);
        int n = 0;
        for (int y = 6; y < h - 6; ++y) n += XGetPixel(img, 1, y) != face;
        XDestroyImage(img);
        return n;
      };
      // The focus state comes before the paint that shows it: wait for the paint.
      until([&] { return (nextMarked = marked(item(ID_WIZNEXT))) > 3; });
      cancelMarked = marked(item(IDCANCEL));
      XCloseDisplay(dpy);
    }
    if (Person({"key", "Return"}) != 0 || !focusOn(ID_WIZFINISH) || !isDefault(ID_WIZFINISH)) return;
    steps.push_back("finish");
    if (Person({"key", "alt+b"}) != 0 || !focusOn(ID_WIZNEXT) || ::IsWindowVisible(item(ID_WIZBACK))) return;
    steps.push_back("alt+b");
    if (Person({"key", "alt+n"}) != 0 || !focusOn(ID_WIZFINISH)) return;
    steps.push_back("alt+n");
    std::ofstream(theApp.m_strInstallerPath.ToUtf8(), std::ios::app) << "echo altered\n";
    if (Person({"key", "Return"}) != 0) return;
    if (Person({"search", "--sync", "--onlyvisible", "--name", "^Error$"}) != 0) return;
    HWND box = ::FindWindow(nullptr, L"Error");
    if (!Ready(::GetDlgItem(box, IDOK))) return;
    wchar_t text[512] = {};
    ::GetWindowTextW(::GetDlgItem(box, 1264), text, 512);
    boxText = text;
    steps.push_back("error box");
    PressAt(::GetDlgItem(box, IDOK));
    if (!focusOn(ID_WIZBACK) || ::IsWindowVisible(item(ID_WIZFINISH))) return;
    steps.push_back("back");
    if (Person({"key", "Return"}) != 0 || !focusOn(ID_WIZNEXT)) return;
    if (Person({"key", "Return"}) != 0 || !focusOn(ID_WIZFINISH)) return;
    steps.push_back("downloaded again");
    Person({"key", "Escape"});
  };
  std::thread person([&] {
    if (Person({"search", "--sync", "--onlyvisible", "--name", "^Update Wizard$"}) != 0) return;
    HWND sheet = ::FindWindow(nullptr, L"Update Wizard");
    walk(sheet);
    // Wherever the walk stopped, the wizard ends.
    for (const wchar_t* title : {L"Error", L"Information"})
      if (HWND box = ::FindWindow(nullptr, title)) ::PostMessage(box, WM_COMMAND, IDOK, 0);
    if (::IsWindow(sheet)) ::PostMessage(sheet, WM_COMMAND, IDCANCEL, 0);
  });
  const BOOL finished = RunUpdateWizard(nullptr);
  person.join();
  SetUpdateFailureBox({});
  Gdiplus::GdiplusShutdown(token);
  EXPECT_EQ(steps, (std::vector<std::string>{"next", "finish", "alt+b", "alt+n", "error box", "back",
                                             "downloaded again"}));
  EXPECT_TRUE(serverFocus) << "the wizard had not the server's keyboard focus";
  EXPECT_GT(nextMarked, 3) << "Next shows no focus";
  EXPECT_EQ(cancelMarked, 0) << "Cancel shows a focus it has not";
  EXPECT_NE(boxText.find(L"was changed after it was checked"), std::wstring::npos) << CString(boxText.c_str()).ToUtf8();
  EXPECT_FALSE(finished);
  EXPECT_EQ(theApp.m_bUpdateCancelled.load(), 1);
}

TEST_F(UpdaterOnX11, AnUntrustedServerLeavesOnlyCancel) {
  if (!orv::test::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Serve("untrusted");
  PublishList("2.0.1.6 Setup.sh\n");
  std::atomic<bool> nextHidden{false};
  std::thread person([&] {
    if (Person({"search", "--sync", "--onlyvisible", "--name", "^Update Wizard$"}) != 0) return;
    HWND sheet = ::FindWindow(nullptr, L"Update Wizard");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && ::IsWindowVisible(::GetDlgItem(sheet, ID_WIZNEXT)))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    nextHidden = !::IsWindowVisible(::GetDlgItem(sheet, ID_WIZNEXT));
    PressAt(::GetDlgItem(sheet, IDCANCEL));
  });
  EXPECT_FALSE(RunUpdateWizard(nullptr));
  person.join();
  EXPECT_TRUE(nextHidden.load());
  EXPECT_EQ(theApp.m_bUpdateCancelled.load(), 1);
}

TEST_F(UpdaterOnX11, APersonOpensTheSupportLinkFromTheAboutBox) {
  if (!orv::test::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Gdiplus::GdiplusStartupInput in;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &in, nullptr);
  theApp.ReadProductInfo();
  std::vector<std::string> opened;
  std::mutex lock;
  orv::platform::SetShellExecuteRecorder([&](const orv::platform::ShellExecuteCall& c) {
    std::lock_guard<std::mutex> g(lock);
    opened.push_back(c.file);
  });
  CAboutDlg dlg;
  std::atomic<bool> shown{false};
  std::thread person([&] {
    if (Person({"search", "--sync", "--onlyvisible", "--name", "^About$"}) != 0) return;
    HWND box = ::FindWindow(nullptr, L"About");
    if (!Ready(::GetDlgItem(box, 1177))) return;
    shown = true;
    PressAt(::GetDlgItem(box, 1171));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && dlg.m_bLinkVisited == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PressAt(::GetDlgItem(box, 1177));
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  person.join();
  orv::platform::SetShellExecuteRecorder({});
  Gdiplus::GdiplusShutdown(token);
  EXPECT_TRUE(shown.load());
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "https://orvandel.example.org/support");
}

TEST_F(UpdaterOnX11, APersonReadsTheLicenceFromTheAboutBox) {
  if (!orv::test::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Gdiplus::GdiplusStartupInput in;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &in, nullptr);
  theApp.ReadProductInfo();
  for (const char* name : {"eula.dat", "License.htm"})
    std::filesystem::copy_file(std::string(ORV_DATA_STAGE) + "/" + name, env_->Path("install/") + name,
                               std::filesystem::copy_options::overwrite_existing);
  // As on a desktop without xdg-open: the licence shows in the program's viewer.
  orv::platform::SetShellOpener({"orvandel-no-such-opener"});
  CAboutDlg dlg;
  std::atomic<bool> viewerShown{false};
  std::atomic<int> rows{0};
  std::wstring first;
  std::thread person([&] {
    if (Person({"search", "--sync", "--onlyvisible", "--name", "^About$"}) != 0) return;
    HWND box = ::FindWindow(nullptr, L"About");
    if (!Ready(::GetDlgItem(box, 1000))) return;
    PressAt(::GetDlgItem(box, 1000));
    if (Person({"search", "--sync", "--onlyvisible", "--name", "^View User License$"}) != 0) return;
    HWND viewer = ::FindWindow(nullptr, L"View User License");
    HWND close = ::GetDlgItem(viewer, IDOK);
    if (!Ready(close)) return;
    viewerShown = true;
    HWND list = ::GetDlgItem(viewer, 1281);
    rows = static_cast<int>(::SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
    wchar_t buf[256] = {};
    LVITEMW item{};
    item.iSubItem = 0;
    item.pszText = buf;
    item.cchTextMax = 256;
    ::SendMessage(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    first = buf;
    PressAt(close);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end && ::IsWindow(viewer) && ::IsWindowVisible(viewer))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PressAt(::GetDlgItem(box, 1177));
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  person.join();
  orv::platform::SetShellOpener({});
  Gdiplus::GdiplusShutdown(token);
  EXPECT_TRUE(viewerShown.load());
  EXPECT_GT(rows.load(), 10);
  EXPECT_EQ(first, L"Orvandel - licence");
}

}  // namespace
