// The common-controls demo on a real X server: shown exactly as it renders
// headless, its controls used with xdotool, the tooltip shown as a window
// of its own, and the file dialog and the wizard answered from the keyboard
// while their modal loops run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/x11_backend.h"
#include "platform/comdlg/commdlg.h"
#include "platform/image/image.h"
#include "platform/testing/test_driver.h"
#include "tests/platform/comctl_demo.h"
#include "tests/support/x11_session.h"

namespace {

using comctl_demo::CComctlDemoDlg;
using orv::test::PumpUntil;

class ComctlDemoX11Test : public orv::test::X11Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    {
      orv::platform::test::Driver d;
      CComctlDemoDlg headless;
      ASSERT_TRUE(headless.Create(9001));
      headless.ShowWindow(SW_SHOW);
      d.RunUntilIdle();
      headless_ = orv::platform::CaptureWindow(headless.m_hWnd);
      headless.DestroyWindow();
    }
    ASSERT_TRUE(headless_);
    X11Test::SetUp();
  }

  POINT Screen(CWnd& w, POINT client) {
    w.ClientToScreen(&client);
    return client;
  }
  bool ClickAt(POINT p) { return X11Test::ClickAt(p.x, p.y); }
  // xdotool of its own that waits for a window by title and then types the
  // keys (through XTEST, to the focused window, as a keyboard would) while
  // this thread is inside that window's modal loop. The titles are the
  // test's own constants.
  pid_t AnswerLater(const std::wstring& title, const std::string& keys) {
    const std::string script = "xdotool search --sync --onlyvisible --name '^" + CString(title.c_str()).ToUtf8() +
                               "$' >/dev/null && xdotool key " + keys;
    return orv::test::Spawn({"sh", "-c", script}, {"DISPLAY=" + server_->Display()});
  }
  int Reap(pid_t pid) {
    int status = -1;
    if (!PumpUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; })) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  orv::gdi::SurfacePtr headless_;
};

TEST_F(ComctlDemoX11Test, ShownAsRenderedAndUsedWithTheMouseAndKeys) {
  if (!orv::test::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  CComctlDemoDlg dlg;
  ASSERT_TRUE(dlg.Create(9001));
  HWND h = dlg.GetSafeHwnd();
  auto shown = ShowOnScreen(h, 40, 30, "comctl_demo_x11.png");
  ASSERT_TRUE(shown);
  EXPECT_EQ(orv::test::DifferingPixels(*shown, *headless_), 0) << "pixels that differ from the headless rendering";

  // The tree, the icon list and the trackbar.
  HTREEITEM mkv = dlg.m_tree.GetNextSiblingItem(dlg.m_tree.GetChildItem(dlg.m_tree.GetRootItem()));
  CRect r;
  ASSERT_TRUE(dlg.m_tree.GetItemRect(mkv, &r, TRUE));
  ASSERT_TRUE(ClickAt(Screen(dlg.m_tree, r.CenterPoint())));
  ASSERT_TRUE(PumpUntil([&] { return dlg.status == L"tree: MKV"; })) << CString(dlg.status.c_str()).ToUtf8();
  ASSERT_TRUE(dlg.m_list.GetItemRect(2, &r, LVIR_ICON));
  ASSERT_TRUE(ClickAt(Screen(dlg.m_list, r.CenterPoint())));
  ASSERT_TRUE(PumpUntil([&] { return dlg.status == L"list: Clip 3"; })) << CString(dlg.status.c_str()).ToUtf8();
  ASSERT_TRUE(Click(dlg.m_slider.m_hWnd));
  ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == dlg.m_slider.m_hWnd; }));
  ASSERT_TRUE(Xdo({"key", "End"}));
  ASSERT_TRUE(PumpUntil([&] { return dlg.status == L"trackbar: 100"; })) << CString(dlg.status.c_str()).ToUtf8();
  EXPECT_EQ(dlg.m_progress.GetPos(), 100);

  // Resting on the PNG button shows its tooltip as a window of its own.
  POINT png = Screen(dlg.m_png, dlg.m_png.FaceRect().CenterPoint());
  ASSERT_TRUE(Xdo({"mousemove", "--sync", std::to_string(png.x), std::to_string(png.y), "mousemove", "--sync",
                   std::to_string(png.x + 1), std::to_string(png.y)}));
  ASSERT_TRUE(PumpUntil([&] { return dlg.m_tip.IsWindowVisible() && Viewable(dlg.m_tip.m_hWnd); }));
  CString tip;
  dlg.m_tip.GetWindowText(tip);
  EXPECT_EQ(tip, CString(L"A PNG button"));

  // The file dialog, cancelled from the keyboard.
  pid_t answer = AnswerLater(orv::platform::kOpenCaption, "Escape");
  ASSERT_GT(answer, 0);
  ASSERT_TRUE(Click(dlg.GetDlgItem(3006)->m_hWnd));
  ASSERT_TRUE(PumpUntil([&] { return dlg.status == L"file: cancelled"; })) << CString(dlg.status.c_str()).ToUtf8();
  EXPECT_EQ(Reap(answer), 0);

  // The wizard: Enter presses Next on page one, then Finish on page two.
  answer = AnswerLater(L"Demo Wizard", "Return Return");
  ASSERT_GT(answer, 0);
  ASSERT_TRUE(Click(dlg.GetDlgItem(3009)->m_hWnd));
  ASSERT_TRUE(PumpUntil([&] { return dlg.status == L"wizard: finished"; })) << CString(dlg.status.c_str()).ToUtf8();
  EXPECT_EQ(Reap(answer), 0);
  dlg.DestroyWindow();
}

// The open dialog on the X server: Shift+End from the first file picks down
// to the last and scrolls there; the server shows the bar's thumb at the
// bottom, where the rows are.
class OpenDialogX11 : public orv::test::X11Test {};

TEST_F(OpenDialogX11, ShiftEndBringsTheThumbToTheEnd) {
  if (!orv::test::OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(::testing::TempDir()) / ("shift_end_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < 40; ++i) std::ofstream(folder / ("clip" + std::to_string(100 + i) + ".mp4")) << "x";
  const std::wstring initial = folder.wstring();
  std::vector<wchar_t> buffer(65537, L'\0');
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST, L"Video|*.mp4||");
  dlg.m_ofn.lpstrFile = buffer.data();
  dlg.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  dlg.m_ofn.lpstrInitialDir = initial.c_str();
  const std::string display = server_->Display();
  auto xdo = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "20", "xdotool"});
    const pid_t pid = orv::test::Spawn(args, {"DISPLAY=" + display});
    int st = -1;
    if (pid > 0) ::waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
  };
  auto until = [](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return done();
  };
  int reached = 0, top = -1;
  unsigned long topBefore = 0, bottomBefore = 0, topAfter = 0, bottomAfter = 0;
  std::thread person([&] {
    HWND box = nullptr;
    if (!until([&] { return (box = ::FindWindow(nullptr, orv::platform::kOpenCaption)) && ::IsWindowVisible(box); }))
      return;
    HWND files = ::GetDlgItem(box, orv::platform::kIdFiles);
    if (!until([&] { return ::SendMessage(files, LB_GETCOUNT, 0, 0) == 40; })) return;
    const unsigned long xid = orv::platform::X11WindowOf(box);
    RECT b{}, f{};
    ::GetWindowRect(box, &b);
    ::GetWindowRect(files, &f);
    // The bar's column, at a thumb's height below its top arrow and above its bottom one.
    const int x = f.right - 8 - b.left, yTop = f.top + 24 - b.top, yBottom = f.bottom - 24 - b.top;
    // A window just mapped on a busy machine is black until painted: wait for the bar.
    if (!until([&] {
          const unsigned long t = PixelAt(xid, x, yTop), b = PixelAt(xid, x, yBottom);
          return t != 0xFFFFFFFF && b != 0xFFFFFFFF && t != b;
        }))
      return;
    topBefore = PixelAt(xid, x, yTop);
    bottomBefore = PixelAt(xid, x, yBottom);
    const int h = static_cast<int>(::SendMessage(files, LB_GETITEMHEIGHT, 0, 0));
    if (!xdo({"mousemove", "--sync", std::to_string(f.left + 10), std::to_string(f.top + h / 2), "click", "1"})) return;
    if (!until([&] { return ::SendMessage(files, LB_GETSEL, 0, 0) > 0; })) return;
    reached = 1;
    if (!xdo({"key", "shift+End"})) return;
    if (!until([&] { return ::SendMessage(files, LB_GETTOPINDEX, 0, 0) > 0; })) return;
    top = static_cast<int>(::SendMessage(files, LB_GETTOPINDEX, 0, 0));
    reached = 2;
    until([&] { return PixelAt(xid, x, yBottom) == topBefore && PixelAt(xid, x, yTop) == bottomBefore; });
    topAfter = PixelAt(xid, x, yTop);
    bottomAfter = PixelAt(xid, x, yBottom);
    if (auto shown = GrabXid(xid))
      orv::image::SaveSurface(*shown, std::string(::testing::TempDir()) + "open_shift_end_x11.png");
    xdo({"key", "Escape"});
  });
  dlg.DoModal();
  person.join();
  ASSERT_EQ(reached, 2);
  EXPECT_GT(top, 0);
  EXPECT_NE(topBefore, bottomBefore) << "no thumb at the top before";
  EXPECT_EQ(bottomAfter, topBefore) << "the thumb did not come down";
  EXPECT_EQ(topAfter, bottomBefore);
  fs::remove_all(folder);
}

}  // namespace
