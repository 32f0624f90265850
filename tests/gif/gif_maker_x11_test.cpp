// The GIF maker on a real X server, driven by xdotool through the main
// window's GIF Maker mode: the chooser's OK opens the page, Generate without
// a source says so, the clip is chosen in the real open dialog, a start past
// the clip's end names the bounds, a start typed with its colons over the
// selected field (and a length likewise) is taken, and the clip at 320x180
// goes through the destination and folder dialogs and "Saving Gif" to its end
// message and a looping GIF of the typed length that starts at the typed time. The clicks run from a timer on the
// window thread, so they also reach the modal boxes the clicks open.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "app/BrannochApp.h"
#include "app/job_runner.h"
#include "controls/CDropButton.h"
#include "controls/CDropList.h"
#include "gif/GifGenerator.h"
#include "gif/GifOption.h"
#include "platform/comdlg/commdlg.h"
#include "platform/backend/x11_backend.h"
#include "platform/image/image.h"
#include "platform/sys/shell.h"
#include "platform/testing/test_driver.h"
#include "tests/app/app_test_env.h"
#include "tests/app/jobs_test_support.h"
#include "tests/support/badge.h"
#include "tests/support/x11_script.h"
#include "tests/support/x11_session.h"
#include "tools/testmedia/testmedia.h"
#include "ui/CBrannochDlg.h"
#include "app/jobs_common.h"

namespace {

using orv::test::OnPath;
using orv::test::PumpUntil;
using orv::test::X11Test;

CString TextOf(HWND h) {
  WCHAR buffer[512] = {};
  ::GetWindowTextW(h, buffer, 512);
  return CString(buffer);
}

HWND TopLevel(const wchar_t* title) {
  HWND h = ::FindWindow(nullptr, title);
  return h && ::IsWindowVisible(h) ? h : nullptr;
}

// One user action: taken once `ready` holds; its xdotool arguments are made then.
struct Action {
  std::function<bool()> ready;
  std::function<std::vector<std::string>()> xdotool;
};

struct Script {
  std::vector<Action> actions;
  std::size_t next = 0;
  pid_t running = -1;
  std::string display;
};
Script* g_script = nullptr;

void CALLBACK RunScript(HWND, UINT, UINT_PTR, DWORD) {
  Script& s = *g_script;
  if (s.running > 0) {
    int status = 0;
    if (::waitpid(s.running, &status, WNOHANG) == 0) return;
    s.running = -1;
  }
  if (s.next >= s.actions.size() || !s.actions[s.next].ready()) return;
  std::vector<std::string> args = s.actions[s.next++].xdotool();
  if (args.empty()) return;  // a step that only looks
  args.insert(args.begin(), "xdotool");
  s.running = orv::test::Spawn(args, {"DISPLAY=" + s.display});
}

std::vector<std::string> ClickOn(HWND h) {
  RECT r{};
  ::GetWindowRect(h, &r);
  return {"mousemove", "--sync", std::to_string((r.left + r.right) / 2), std::to_string((r.top + r.bottom) / 2),
          "click", "1"};
}

class GifMakerX11 : public X11Test {};

std::vector<std::string> ClickAtPoint(POINT p) {
  return {"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "click", "1"};
}

// Clears a text field the pointer has clicked into and types a new text.
std::vector<std::string> Retype(const std::string& text) {
  return {"key", "--repeat", "120", "End", "BackSpace", "type", "--delay", "20", text};
}

// Ctrl+A in the clicked field, then the text typed over the selection. The
// End keys first do nothing there; on a loaded machine the window the box
// left may take the keyboard back a moment after the field took the click.
std::vector<std::string> SelectAllAndType(const std::string& text) {
  return {"key", "--repeat", "10", "--delay", "30", "End", "key", "ctrl+a", "type", "--delay", "20", text};
}

TEST_F(GifMakerX11, VideoClipFromTheChooserToALoopingGif) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  testmedia::MediaSpec clip;
  // A name with letters beyond ASCII, typed into the real open dialog. (xdotool
  // types a capital "Ü" as "ü": the lower case keeps the typed path the file's.)
  const std::string stem = NonAsciiTypingHolds() ? "\xC3\xBC" "berblick \xC3\xB1" : "clip";
  clip.path = env.Path(stem + ".mp4");
  clip.duration = 12.0;
  clip.width = 640;
  clip.height = 360;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(clip, &error)) << error;
  const std::string out = env.Path("D");
  std::filesystem::create_directories(out);
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  if (!app.m_pGifOptionDlg) app.m_pGifOptionDlg = new GifOption(nullptr);

  CBrannochDlg dlg;
  ASSERT_TRUE(dlg.Create(CBrannochDlg::IDD));
  app.m_pMainWnd = &dlg;
  dlg.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(dlg.GetSafeHwnd()); }));
  ASSERT_TRUE(ShowsOwnRendering(dlg.GetSafeHwnd()));

  auto page = [&] { return app.m_pGifDlg ? app.m_pGifDlg->GetSafeHwnd() : nullptr; };
  auto item = [&](int id) { return ::GetDlgItem(page(), id); };
  auto shown = [&](const wchar_t* title) {
    HWND h = TopLevel(title);
    return h && Viewable(h) ? h : nullptr;
  };
  auto resolution = [&]() -> CDropButton* { return app.m_pGifDlg->DropButton(GifGenerator::IDC_RESOLUTION); };
  std::vector<CString> seen;
  bool done = false, progressSeen = false;
  std::vector<CString> pageTexts;
  const std::string progressPng = std::string(::testing::TempDir()) + "gif_maker_x11_progress.png";
  auto closeBox = [&](bool last) {
    return Action{[&, last] {
                    HWND box = shown(L"Generate GIF");
                    if (!box) return false;
                    seen.push_back(TextOf(::GetDlgItem(box, 1264)));
                    if (last) done = true;
                    return true;
                  },
                  [&] { return ClickOn(::GetDlgItem(TopLevel(L"Generate GIF"), IDOK)); }};
  };
  Script script;
  // A typed text that has not come out (a loaded machine lost a key of the
  // person's): after a while the click at action `again` and the typing are
  // done again, a few times at most.
  auto typedOrAgain = [&](int id, const wchar_t* want, std::size_t again) {
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    auto tries = std::make_shared<int>(0);
    return [&, id, want, again, since, tries] {
      if (TextOf(item(id)) == want) return true;
      const auto now = std::chrono::steady_clock::now();
      if (*since == std::chrono::steady_clock::time_point{}) *since = now;
      if (now - *since > std::chrono::seconds(3) && ++*tries < 4) {
        *since = {};
        script.next = again;
      }
      return false;
    };
  };
  script.display = server_->Display();
  script.actions = {
      {[] { return true; }, [&] { return ClickOn(dlg.GetDlgItem(1022)->GetSafeHwnd()); }},
      {[&] { return shown(L"GIF Maker") != nullptr; }, [&] { return ClickOn(::GetDlgItem(TopLevel(L"GIF Maker"), 1255)); }},
      {[&] { return page() && ::IsWindowVisible(page()); },
       [&] {
         for (int id : {1076, 1078, 1079}) pageTexts.push_back(TextOf(item(id)));
         pageTexts.push_back(TextOf(resolution()->GetSafeHwnd()));
         return ClickOn(item(IDOK));
       }},
      closeBox(false),
      // The real open dialog: the clip's path typed as its file name.
      {[&] { return !TopLevel(L"Generate GIF"); }, [&] { return ClickOn(item(1075)); }},
      {[&] { return shown(L"Open") != nullptr; }, [&] { return ClickOn(::GetDlgItem(TopLevel(L"Open"), 1148)); }},
      {[] { return true; }, [&] { return Retype(clip.path); }},
      {[] { return true; }, [] { return std::vector<std::string>{"key", "Return"}; }},
      {[&] { return TextOf(item(1076)).Find(CString::FromUtf8((stem + ".mp4").c_str())) >= 0; }, [&] { return ClickOn(item(1078)); }},
      {[] { return true; }, [] { return Retype("000010"); }},
      {[&] { return TextOf(item(1078)) == L"00:00:10"; }, [&] { return ClickOn(item(IDOK)); }},
      closeBox(false),
      // The time typed as it is shown, over the whole field (Ctrl+A); the
      // length likewise.
      {[&] { return !TopLevel(L"Generate GIF"); }, [&] { return ClickOn(item(1078)); }},
      {[&] { return ::GetFocus() == item(1078); }, [] { return SelectAllAndType("00:00:08"); }},
      {typedOrAgain(1078, L"00:00:08", 12), [&] { return ClickOn(item(1079)); }},
      {[&] { return ::GetFocus() == item(1079); }, [] { return SelectAllAndType("03"); }},
      {typedOrAgain(1079, L"03", 14), [&] { return ClickOn(resolution()->GetSafeHwnd()); }},
      {[&] { return resolution()->GetDropList() && ::IsWindowVisible(resolution()->GetDropList()->m_hWnd); },
       [&] {
         CDropList* list = resolution()->GetDropList();
         POINT p{20, list->ItemHeight() / 2};  // "320x180", the first item
         ::ClientToScreen(list->m_hWnd, &p);
         return ClickAtPoint(p);
       }},
      {[&] { return TextOf(resolution()->GetSafeHwnd()) == L"320x180"; }, [&] { return ClickOn(item(IDOK)); }},
      // The destination dialog, its Browse and the real folder dialog.
      {[&] { return shown(L"   Destination Path") != nullptr; },
       [&] { return ClickOn(::GetDlgItem(TopLevel(L"   Destination Path"), 1261)); }},
      {[&] { return shown(L"Browse For Folder") != nullptr; },
       [&] { return ClickOn(::GetDlgItem(TopLevel(L"Browse For Folder"), 1152)); }},
      {[] { return true; }, [&] { return Retype(out); }},
      {[&] { return TextOf(::GetDlgItem(TopLevel(L"Browse For Folder"), 1152)) == CString::FromUtf8(out.c_str()); },
       [&] { return ClickOn(::GetDlgItem(TopLevel(L"Browse For Folder"), IDOK)); }},
      {[&] { return !TopLevel(L"Browse For Folder") && shown(L"   Destination Path"); },
       [&] { return ClickOn(::GetDlgItem(TopLevel(L"   Destination Path"), IDOK)); }},
      {[&] {
         HWND p = shown(L"Saving Gif");
         if (!p) return TopLevel(L"Generate GIF") != nullptr;  // a quick run: the end message came first
         progressSeen = TextOf(::GetDlgItem(p, 1265)) == L"Saving Gif";
         if (auto pic = Grab(p)) orv::image::SaveSurface(*pic, progressPng);
         return true;
       },
       [] { return std::vector<std::string>{}; }},
      closeBox(true),
  };
  // A quick run can hide the progress before the script looks: its showing
  // is read from the messages too.
  orv::platform::test::MessageSpy spy;
  g_script = &script;
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 50, RunScript);
  const bool finished = PumpUntil(
      [&] { return done && script.running < 0 && !TopLevel(L"Generate GIF") && app.m_bBusy.load() == 0; }, 240000);
  ::KillTimer(nullptr, timer);
  g_script = nullptr;
  for (const auto& e : spy.Entries())
    if (e.message == WM_SHOWWINDOW && e.wParam && ::IsWindow(e.hwnd) && TextOf(e.hwnd) == L"Saving Gif") progressSeen = true;
  EXPECT_TRUE(finished) << "stopped before action " << script.next << " page " << page() << " start "
                        << TextOf(item(1078)).ToUtf8() << " length " << TextOf(item(1079)).ToUtf8();

  EXPECT_EQ(pageTexts, (std::vector<CString>{L"Select a video file", L"00:00:00", L"04", L"640x360"}));
  const std::string gif = out + "/" + stem + "_1.gif";
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], CString(L"Select a file to create GIF."));
  EXPECT_EQ(seen[1], CString(L"Duration is out of range. Enter value between <00:00:00> and <00:00:12>."));
  EXPECT_EQ(seen[2], CString(L"GIF created successfully.\n") + CString::FromUtf8(gif.c_str()));
  EXPECT_TRUE(progressSeen);
  jobs_test::GifInfo info;
  ASSERT_TRUE(jobs_test::ReadGif(gif, &info));
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.loop, 0);
  EXPECT_NEAR(std::accumulate(info.delays.begin(), info.delays.end(), 0), 300, 20);
  // It starts at 8 s: its first frame's square stands where the clip's
  // frame at 8 s has it, scaled to the GIF's 320 of 640.
  testmedia::DecodedFrame first;
  ASSERT_TRUE(testmedia::decode_video_frame(gif, 0.0, &first, nullptr));
  const auto square = testmedia::find_square(first.image);
  ASSERT_TRUE(square.has_value());
  const int at8 = testmedia::pattern_layout(640, 360, 8 * 25).square.x / 2;
  EXPECT_NEAR(square->x, at8, 4) << "the clip's square at 0 s is at 0, at 6 s at "
                                 << testmedia::pattern_layout(640, 360, 6 * 25).square.x / 2;
  EXPECT_FALSE(std::filesystem::exists(orv::jobs::CopyFolder().ToUtf8() + "/Gif.mp4"));
  if (page()) {
    ASSERT_TRUE(ShowsOwnRendering(dlg.GetSafeHwnd()));
    orv::image::SaveSurface(*Grab(dlg.GetSafeHwnd()), std::string(::testing::TempDir()) + "gif_maker_x11.png");
  }
  if (app.m_pGifDlg && app.m_pGifDlg->GetSafeHwnd()) app.m_pGifDlg->DestroyWindow();
  delete app.m_pGifOptionDlg;
  app.m_pGifOptionDlg = nullptr;
  app.m_bGifMode = 0;
  app.m_pMainWnd = nullptr;
  dlg.DestroyWindow();
}

// A download cut off at 40 %: its header says 12 seconds, its pictures end
// near 4.8. A GIF from 00:00:08 for 3 seconds, typed on the screen, is told
// as a failure with where the pictures end, with the error badge as the
// server shows it; no destination is asked for and no GIF is left anywhere.
TEST_F(GifMakerX11, AClipPastWhereACutOffSourceEndsIsAFailureOnTheScreen) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  using orv::test::X11Script;
  namespace fs = std::filesystem;
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  testmedia::MediaSpec clip;
  clip.path = env.Path("cut.mkv");
  clip.duration = 12.0;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(clip, &error)) << error;
  fs::resize_file(clip.path, fs::file_size(clip.path) * 2 / 5);
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  if (!app.m_pGifOptionDlg) app.m_pGifOptionDlg = new GifOption(nullptr);
  CBrannochDlg dlg;
  ASSERT_TRUE(dlg.Create(CBrannochDlg::IDD));
  app.m_pMainWnd = &dlg;
  dlg.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(dlg.GetSafeHwnd()); }));

  auto page = [&] { return app.m_pGifDlg ? app.m_pGifDlg->GetSafeHwnd() : nullptr; };
  auto item = [&](int id) { return ::GetDlgItem(page(), id); };
  CString told;
  orv::test::Badge badge = orv::test::Badge::None;
  bool askedWhere = false;
  const std::string png = std::string(::testing::TempDir()) + "gif_maker_x11_cut_off.png";
  X11Script s(server_->Display());
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(dlg.GetDlgItem(1022)->GetSafeHwnd()); });
  s.Then([&] { return orv::test::ShownWindow(L"GIF Maker") != nullptr; },
         [&] { return X11Script::ClickOn(::GetDlgItem(orv::test::ShownWindow(L"GIF Maker"), 1255)); });
  s.Then([&] { return page() && ::IsWindowVisible(page()); }, [&] { return X11Script::ClickOn(item(1075)); });
  s.Then([&] { return orv::test::ShownWindow(L"Open") != nullptr; },
         [&] { return X11Script::Retype(::GetDlgItem(orv::test::ShownWindow(L"Open"), 1148), clip.path); });
  s.Then([] { return true; }, [] { return X11Script::Args{"key", "Return"}; });
  auto chosen = [&] { return !orv::test::ShownWindow(L"Open") && TextOf(item(1076)).Find(L"cut.mkv") >= 0; };
  s.TypeInto(chosen, [&] { return item(1078); }, "00:00:08");
  s.TypeInto([] { return true; }, [&] { return item(1079); }, "03");
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(item(IDOK)); });
  s.Then(
      [&] {
        HWND box = orv::test::ShownWindow(L"Generate GIF");
        return box && ShowsOwnRendering(box, 5000);
      },
      [&] {
        HWND box = orv::test::ShownWindow(L"Generate GIF");
        told = TextOf(::GetDlgItem(box, 1264));
        askedWhere = orv::test::ShownWindow(L"   Destination Path") != nullptr;
        if (auto shown = Grab(box)) {
          badge = orv::test::BadgeIn(*shown, orv::test::BadgePlace(box));
          orv::image::SaveSurface(*shown, png);
        }
        return X11Script::ClickOn(::GetDlgItem(box, IDOK));
      });
  s.Then([] { return !orv::test::ShownWindow(L"Generate GIF"); }, [] { return X11Script::Args{}; });
  const bool done = s.Run(
      {},
      [&] {
        for (const wchar_t* t : {L"Generate GIF", L"   Destination Path", L"Open"})
          if (HWND h = orv::test::ShownWindow(t)) ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
      },
      120000);
  EXPECT_TRUE(done) << "stopped before action " << s.Next();

  const CString head = L"GIF not created. The pictures of cut.mkv end at 0:04.";
  EXPECT_EQ(told.Left(head.GetLength()), head) << told.ToUtf8();
  EXPECT_NE(told.Find(L"though the file says it runs to 0:12: a GIF from 00:00:08 for 3 seconds cannot be made of it."),
            -1)
      << told.ToUtf8();
  EXPECT_EQ(badge, orv::test::Badge::Failure) << orv::test::BadgeName(badge) << "; see " << png;
  EXPECT_FALSE(askedWhere);
  EXPECT_EQ(app.m_bBusy.load(), 0);
  for (const auto& e : fs::recursive_directory_iterator(env.root(), fs::directory_options::skip_permission_denied))
    EXPECT_NE(e.path().extension(), ".gif") << e.path();

  if (app.m_pGifDlg && app.m_pGifDlg->GetSafeHwnd()) app.m_pGifDlg->DestroyWindow();
  delete app.m_pGifOptionDlg;
  app.m_pGifOptionDlg = nullptr;
  app.m_bGifMode = 0;
  app.m_pMainWnd = nullptr;
  dlg.DestroyWindow();
}

}  // namespace

namespace {

// A keyboard user in the GIF source chooser: with a choice clicked, Right
// takes the other choice and Left comes back; Return is OK with the choice
// the dots show.
TEST_F(GifMakerX11, TheChooserTakesItsChoiceByTheArrows) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  const wchar_t* title = L"GIF Maker";
  auto box = [&] { return orv::test::ShownWindow(title); };
  auto checked = [&](int id) { return box() && ::IsDlgButtonChecked(box(), id) == BST_CHECKED; };
  bool images = false, video = false;
  orv::test::X11Script s(server_->Display());
  s.Then([&] { return box() && Viewable(box()) && checked(1136); },
         [&] { return orv::test::X11Script::ClickOn(::GetDlgItem(box(), 1136)); });
  s.Then([&] { return box() && ::GetFocus() == ::GetDlgItem(box(), 1136); },
         [&] { return orv::test::X11Script::Args{"key", "Right"}; });
  s.Then([&] { return checked(1137) && !checked(1136); },
         [&] {
           images = ::GetFocus() == ::GetDlgItem(box(), 1137);
           if (images) orv::image::SaveSurface(*Grab(box()), std::string(::testing::TempDir()) + "gif_chooser_keys.png");
           return orv::test::X11Script::Args{"key", "Left"};
         });
  s.Then([&] { return checked(1136) && !checked(1137); },
         [&] {
           video = true;
           return orv::test::X11Script::Args{"key", "Escape"};
         });
  GifOption chooser(nullptr);
  const bool done = s.Run([&] { chooser.DoModal(); },
                          [&] {
                            if (HWND h = box()) ::EndDialog(h, IDCANCEL);
                          },
                          60000);
  EXPECT_TRUE(done) << "stopped before action " << s.Next();
  EXPECT_TRUE(images) << "Right did not take the images choice with the focus";
  EXPECT_TRUE(video) << "Left did not come back to the video choice";
}

}  // namespace

namespace {

// The extent of the preview's picture: the columns of its middle row and the
// rows of its middle column that are not the black of the bars (the test
// clip's ground is never black: its blue stays at 85).
struct PictureExtent {
  int width = 0, height = 0, left = 0;
};
PictureExtent ExtentOf(const orv::gdi::Surface& s) {
  auto lit = [](std::uint32_t p) { return (p & 0xFF) > 40 || ((p >> 8) & 0xFF) > 40 || ((p >> 16) & 0xFF) > 40; };
  PictureExtent e;
  const std::uint32_t* row = s.Row(s.Height() / 2);
  int first = -1;
  for (int x = 0; x < s.Width(); ++x)
    if (lit(row[x])) {
      if (first < 0) first = x;
      e.width = x - first + 1;
    }
  e.left = first;
  int top = -1;
  for (int y = 0; y < s.Height(); ++y)
    if (lit(s.Row(y)[s.Width() / 2])) {
      if (top < 0) top = y;
      e.height = y - top + 1;
    }
  return e;
}

std::vector<std::wstring> ListTexts(HWND list) {
  std::vector<std::wstring> out;
  const int n = static_cast<int>(::SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    std::wstring s(static_cast<std::size_t>(::SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)), L'\0');
    ::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    out.push_back(s);
  }
  return out;
}

// A keyboard user and a 4:3 clip: Generate, once focused by its click, takes
// Space and Return as a click (each gives "Select a file to create GIF.");
// the clip's preview keeps its shape between bars, the size list reads the
// heights a 4:3 clip gets, and the GIF picked as "320x240" is made 320x240.
TEST_F(GifMakerX11, AFocusedGenerateTakesSpaceAndReturnAndAFourByThreeClipKeepsItsShape) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  using orv::test::X11Script;
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  testmedia::MediaSpec clip;
  clip.path = env.Path("square.mp4");
  clip.duration = 6.0;
  clip.width = 640;
  clip.height = 480;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(clip, &error)) << error;
  const std::string out = env.Path("D");
  std::filesystem::create_directories(out);
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  if (!app.m_pGifOptionDlg) app.m_pGifOptionDlg = new GifOption(nullptr);
  CBrannochDlg dlg;
  ASSERT_TRUE(dlg.Create(CBrannochDlg::IDD));
  app.m_pMainWnd = &dlg;
  dlg.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(dlg.GetSafeHwnd()); }));

  auto page = [&] { return app.m_pGifDlg ? app.m_pGifDlg->GetSafeHwnd() : nullptr; };
  auto item = [&](int id) { return ::GetDlgItem(page(), id); };
  auto box = [] { return orv::test::ShownWindow(L"Generate GIF"); };
  auto resolution = [&]() -> CDropButton* { return app.m_pGifDlg->DropButton(GifGenerator::IDC_RESOLUTION); };
  std::vector<CString> told;
  auto read = [&] {
    told.push_back(TextOf(::GetDlgItem(box(), 1264)));
    return true;
  };
  PictureExtent extent;
  std::vector<std::wstring> sizes;
  const std::string previewPng = std::string(::testing::TempDir()) + "gif_maker_x11_four_by_three.png";
  X11Script s(server_->Display());
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(dlg.GetDlgItem(1022)->GetSafeHwnd()); });
  s.Then([&] { return orv::test::ShownWindow(L"GIF Maker") != nullptr; },
         [&] { return X11Script::ClickOn(::GetDlgItem(orv::test::ShownWindow(L"GIF Maker"), 1255)); });
  s.Then([&] { return page() && ::IsWindowVisible(page()); }, [&] { return X11Script::ClickOn(item(IDOK)); });
  // The click's box closed by Return; then Space and Return on the button.
  s.Then([&] { return box() && read(); }, [] { return X11Script::Args{"key", "Return"}; });
  s.Then([&] { return !box() && ::GetFocus() == item(IDOK); }, [] { return X11Script::Args{"key", "space"}; });
  s.Then([&] { return box() && read(); }, [] { return X11Script::Args{"key", "Return"}; });
  s.Then([&] { return !box() && ::GetFocus() == item(IDOK); }, [] { return X11Script::Args{"key", "Return"}; });
  s.Then([&] { return box() && read(); }, [] { return X11Script::Args{"key", "Return"}; });
  s.Then([&] { return !box(); }, [&] { return X11Script::ClickOn(item(1075)); });
  s.Then([&] { return orv::test::ShownWindow(L"Open") != nullptr; },
         [&] { return X11Script::Retype(::GetDlgItem(orv::test::ShownWindow(L"Open"), 1148), clip.path); });
  s.Then([] { return true; }, [] { return X11Script::Args{"key", "Return"}; });
  // The first frame in the preview: its middle is the clip's, not the placeholder's.
  s.Then(
      [&] {
        if (orv::test::ShownWindow(L"Open") || TextOf(item(1076)).Find(L"square.mp4") < 0) return false;
        auto whole = Grab(dlg.GetSafeHwnd());
        if (!whole) return false;
        RECT main{}, pic{};
        ::GetWindowRect(dlg.GetSafeHwnd(), &main);
        ::GetWindowRect(app.m_picGifPreview.GetSafeHwnd(), &pic);
        auto shot = std::make_shared<orv::gdi::Surface>(pic.right - pic.left, pic.bottom - pic.top);
        for (int y = 0; y < shot->Height(); ++y)
          for (int x = 0; x < shot->Width(); ++x)
            shot->Row(y)[x] = whole->Row(y + pic.top - main.top)[x + pic.left - main.left];
        const std::uint32_t mid = shot->Row(shot->Height() / 2)[shot->Width() / 2];
        if ((mid & 0xFF) < 70 || (mid & 0xFF) > 100) return false;
        extent = ExtentOf(*shot);
        orv::image::SaveSurface(*Grab(dlg.GetSafeHwnd()), previewPng);
        return true;
      },
      [&] { return X11Script::ClickOn(resolution()->GetSafeHwnd()); });
  s.Then([&] { return resolution()->GetDropList() && ::IsWindowVisible(resolution()->GetDropList()->m_hWnd); },
         [&] {
           CDropList* list = resolution()->GetDropList();
           sizes = ListTexts(list->m_hWnd);
           POINT p{20, list->ItemHeight() / 2};  // the first item
           ::ClientToScreen(list->m_hWnd, &p);
           return X11Script::ClickAt(p);
         });
  s.Then([&] { return TextOf(resolution()->GetSafeHwnd()) == L"320x240"; },
         [&] { return X11Script::ClickOn(item(IDOK)); });
  s.ChooseDestination(out);
  s.Then([&] { return box() && read(); },
         [&] { return X11Script::ClickOn(::GetDlgItem(box(), IDOK)); });
  s.Then([&] { return !box() && app.m_bBusy.load() == 0; }, [] { return X11Script::Args{}; });
  const bool done = s.Run(
      {},
      [&] {
        for (const wchar_t* t : {L"Generate GIF", L"   Destination Path", L"Open"})
          if (HWND h = orv::test::ShownWindow(t)) ::PostMessage(h, WM_COMMAND, IDCANCEL, 0);
      },
      240000);
  EXPECT_TRUE(done) << "stopped before action " << s.Next() << " after " << told.size() << " boxes; box "
                    << box() << ", focus on " << ::GetDlgCtrlID(::GetFocus()) << " " << TextOf(::GetFocus()).ToUtf8() << " open " << orv::test::ShownWindow(L"Open") << " source "
                    << TextOf(item(1076)).ToUtf8();

  ASSERT_GE(told.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(told[i], CString(L"Select a file to create GIF.")) << i;
  // 4:3 between bars: e.g. 400 x 300 in the wide preview, not its whole width.
  ASSERT_GT(extent.height, 0);
  EXPECT_NEAR(static_cast<double>(extent.width) / extent.height, 4.0 / 3.0, 0.03)
      << extent.width << " x " << extent.height << "; see " << previewPng;
  EXPECT_GT(extent.left, 20) << "no bar on the left; see " << previewPng;
  EXPECT_EQ(sizes, (std::vector<std::wstring>{L"320x240", L"640x480", L"1280x960", L"1920x1440"}));
  const std::string gif = out + "/square_1.gif";
  ASSERT_EQ(told.size(), 4u);
  EXPECT_EQ(told[3], CString(L"GIF created successfully.\n") + CString::FromUtf8(gif.c_str()));
  jobs_test::GifInfo info;
  ASSERT_TRUE(jobs_test::ReadGif(gif, &info));
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 240);

  if (app.m_pGifDlg && app.m_pGifDlg->GetSafeHwnd()) app.m_pGifDlg->DestroyWindow();
  delete app.m_pGifOptionDlg;
  app.m_pGifOptionDlg = nullptr;
  app.m_bGifMode = 0;
  app.m_pMainWnd = nullptr;
  dlg.DestroyWindow();
}

}  // namespace

namespace {

// The stop road of "Saving Gif" with real keys, twice in one program: Esc
// opens the stop question and the job waits while it is open; Esc there
// answers No and the GIF is made (Return ends its message). The next
// Generate, Esc then Return (Yes): no GIF and no hidden part file of it is
// left, and the page is free again.
class GifStopX11 : public X11Test {};

TEST_F(GifStopX11, EscThenNoMakesTheGifEscThenYesLeavesNothing) {
  if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  namespace fs = std::filesystem;
  using orv::test::ShownWindow;
  using orv::test::X11Script;
  orv::test::ScratchEnv env;
  orv::test::RegisterTestProduct(env, "3.1.0.2", "Home");
  testmedia::MediaSpec clip;
  clip.path = env.Path("stop.mp4");
  clip.duration = 20.0;
  clip.width = 1280;
  clip.height = 720;
  std::string error;
  ASSERT_TRUE(testmedia::make_media(clip, &error)) << error;
  const std::string out = env.Path("G");
  fs::create_directories(out);
  orv::platform::SetFileDialogHook([&](const OPENFILENAMEW&, bool) {
    orv::platform::FileDialogAnswer a;
    a.ok = true;
    a.paths = {CString::FromUtf8(clip.path.c_str()).Str()};
    return a;
  });
  CBrannochApp& app = theApp;
  app.m_bBusy.store(0);
  if (!app.m_pGifOptionDlg) app.m_pGifOptionDlg = new GifOption(nullptr);
  CBrannochDlg dlg;
  ASSERT_TRUE(dlg.Create(CBrannochDlg::IDD));
  app.m_pMainWnd = &dlg;
  dlg.SetWindowPos(nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return Viewable(dlg.GetSafeHwnd()); }));

  auto page = [&] { return app.m_pGifDlg ? app.m_pGifDlg->GetSafeHwnd() : nullptr; };
  auto item = [&](int id) { return ::GetDlgItem(page(), id); };
  auto held = [] {
    const TranscodeJob* job = orv::jobs::RunningJob();
    return job && job->mode.load() == TRANSCODE_MODE_PAUSE;
  };
  bool heldOnNo = false, heldOnYes = false, goneAfterYes = false, pageFree = false;
  std::vector<CString> ends;
  // Every name in the folder, hidden part files too.
  std::vector<std::string> afterStop;
  X11Script s(server_->Display());
  s.Then([] { return true; }, [&] { return X11Script::ClickOn(dlg.GetDlgItem(1022)->GetSafeHwnd()); });
  s.Then([] { return ShownWindow(L"GIF Maker") != nullptr; },
         [] { return X11Script::ClickOn(::GetDlgItem(ShownWindow(L"GIF Maker"), 1255)); });
  s.Then([&] { return page() && ::IsWindowVisible(page()); }, [&] { return X11Script::ClickOn(item(1075)); });
  s.TypeInto([&] { return TextOf(item(1076)).Find(L"stop.mp4") >= 0; }, [&] { return item(1079); }, "12");
  auto generate = [&] {
    s.Then([&] { return !ShownWindow(L"Generate GIF") && app.m_bBusy.load() == 0; },
           [&] { return X11Script::ClickOn(item(IDOK)); });
    s.ChooseDestination(out);
  };
  auto stopQuestion = [&](const char* answer, bool* heldThen) {
    // The progress window focused (as a click on it would) and Esc.
    s.Then([&] { return Viewable(ShownWindow(L"Saving Gif")); },
           [] {
             const std::string xid = std::to_string(orv::platform::X11WindowOf(ShownWindow(L"Saving Gif")));
             return X11Script::Args{"windowfocus", "--sync", xid, "key", "Escape"};
           });
    s.Then([&] { return HasFocus(ShownWindow(L"Stop")) && held(); },
           [answer, heldThen] {
             *heldThen = true;
             return X11Script::Args{"key", answer};
           });
  };
  generate();
  stopQuestion("Escape", &heldOnNo);  // No
  s.Then([&] { return HasFocus(ShownWindow(L"Generate GIF")); },
         [&] {
           ends.push_back(TextOf(::GetDlgItem(ShownWindow(L"Generate GIF"), 1264)));
           return X11Script::Args{"key", "Return"};
         });
  generate();
  stopQuestion("Return", &heldOnYes);  // Yes
  s.Then([&] { return !ShownWindow(L"Stop") && app.m_bBusy.load() == 0; },
         [&] {
           goneAfterYes = !ShownWindow(L"Saving Gif") && !ShownWindow(L"Generate GIF");
           pageFree = ::IsWindowEnabled(item(1075)) != FALSE;
           for (const auto& e : fs::directory_iterator(out)) afterStop.push_back(e.path().filename().string());
           return X11Script::Args{};
         });
  const bool done = s.Run(
      {},
      [&] {
        for (const wchar_t* t : {L"Generate GIF", L"Stop", L"   Destination Path", L"Browse For Folder"})
          if (HWND h = ShownWindow(t)) ::PostMessage(h, WM_COMMAND, IDOK, 0);
      },
      240000);
  orv::platform::SetFileDialogHook(nullptr);
  EXPECT_TRUE(done) << "stopped before action " << s.Next();
  EXPECT_TRUE(heldOnNo);
  EXPECT_TRUE(heldOnYes);
  EXPECT_TRUE(goneAfterYes);
  EXPECT_TRUE(pageFree);
  const std::string gif = out + "/stop_1.gif";
  EXPECT_EQ(ends, std::vector<CString>{CString(L"GIF created successfully.\n") + CString::FromUtf8(gif.c_str())});
  EXPECT_EQ(afterStop, std::vector<std::string>{"stop_1.gif"});
  jobs_test::GifInfo info;
  ASSERT_TRUE(jobs_test::ReadGif(gif, &info));
  EXPECT_NEAR(std::accumulate(info.delays.begin(), info.delays.end(), 0), 1200, 20);
  EXPECT_FALSE(fs::exists(orv::jobs::CopyFolder().ToUtf8() + "/Gif.mp4"));
  if (app.m_pGifDlg && app.m_pGifDlg->GetSafeHwnd()) app.m_pGifDlg->DestroyWindow();
  delete app.m_pGifOptionDlg;
  app.m_pGifOptionDlg = nullptr;
  app.m_bGifMode = 0;
  app.m_pMainWnd = nullptr;
  dlg.DestroyWindow();
}

}  // namespace
